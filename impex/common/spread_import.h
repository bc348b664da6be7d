// The spread import from SR0 text, free of windows: the file goes into the node's temporary
// table "raytemp.db" (one transaction), and the import builds the node's "src.db", "rcv.db"
// and a default ray catalogue "raytime.db" for the first-arrival wave (wave 0, no times) from
// it. The node's earlier tables are put aside before the first write and come back whenever
// the import does not complete. The importer's window only calls this class; tests drive it.
// A point above the model's surface by no more than the larger of the project's Z resolution
// and half the step its coordinates were written with is placed on the surface, so the spread
// exporter's file (rounded to the display formats) imports back into another node.
#pragma once

#include "impex/common/node_table_guard.h"
#include "impex/common/observation_tables.h"
#include "impex/common/srt_import.h"
#include "model/project/project.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvimpex
{

class SpreadImport
{
  public:
    // Results reported to the project manager at close.
    enum Result : std::uint16_t { kImported = 0, kNotImported = 1, kFailed = 2 };

    // The stage a long step has reached, for the status line.
    enum Stage {
        kCopying = 0,    // the file into the temporary table
        kSourceList = 1, // the sources and receivers
        kBuilding = 2,   // the ray catalogue
    };
    using StageSink = std::function<void(Stage)>;

    explicit SpreadImport(std::string nodeFolder);
    // An import that did not complete is undone (Close).
    ~SpreadImport();
    SpreadImport(const SpreadImport&) = delete;
    SpreadImport& operator=(const SpreadImport&) = delete;

    // The node's earlier observation tables, when an importer died before it could give them
    // back, then the project of the node; empty text, or the message that ends the program.
    std::string Start();
    // Told after a successful start when tables an importer left aside were given back.
    const std::string& StartNotice() const { return startNotice_; }
    const TCQV2Project& Project() const { return project_; }
    const std::string& NodeFolder() const { return node_; }
    void SetStageSink(StageSink sink) { stage_ = std::move(sink); }

    // Reads the SR0 file into the temporary table. A refused file leaves no file loaded and
    // the window ready for another; a failure of the temporary table is fatal.
    ImportStep LoadFile(const std::string& sr0Path);
    bool FileLoaded() const { return loaded_; }
    const std::string& Sr0Path() const { return sr0Path_; }

    // The import of the loaded file; fatal for any failure (the node keeps its tables).
    ImportStep Import();
    // The record counts of "src.db", "rcv.db" and "raytime.db" after a completed import.
    std::int64_t SourceCount() const { return counts_[0]; }
    std::int64_t ReceiverCount() const { return counts_[1]; }
    std::int64_t RayCount() const { return counts_[2]; }
    // The distinct sources of the last import, ascending.
    const std::vector<int>& Sources() const { return sources_; }

    Result GetResult() const { return result_; }
    // The window closes: an import that did not complete gives the node its earlier tables
    // back, the temporary table goes, and a completed import is recorded in the node's
    // settings ("SRIMPORT"). Returns the result for the project manager; a failure to
    // restore or record goes to *error.
    Result Close(std::string* error = nullptr);

  private:
    ImportStep ReadIntoTemp();
    ImportStep Fail(std::string text);

    void Report(Stage stage) const
    {
        if (stage_)
            stage_(stage);
    }

    std::string node_;
    StageSink stage_;
    TCQV2Project project_;
    NodeTableGuard guard_;
    std::string startNotice_;
    bool started_ = false;
    bool loaded_ = false;
    bool closed_ = false;
    Result result_ = kNotImported;
    std::string sr0Path_;
    StepsByLine written_;
    std::vector<int> sources_;
    std::int64_t counts_[3] = {0, 0, 0};
};

} // namespace qvimpex
