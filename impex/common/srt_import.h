// The observation import from SRT text, free of windows: the file goes into the node's
// temporary table "raytemp.db" (one transaction), its waves are matched with the project's
// wave list, and the import builds the node's "src.db", "rcv.db" and "raytime.db" from the
// checked waves, thinning the receivers of each source to a step when asked. The node's
// earlier tables are put aside before the first write and come back whenever the import does
// not complete. The window of the importer only calls this class; tests drive it directly.
// A point above the model's surface by no more than the larger of the project's Z resolution
// and half the step its coordinates were written with is placed on the surface: the suite's writers
// (the ray exporter's simulated data, the SRT data adapter) round what they write, and their
// files import back into another node.
#pragma once

#include "foundation/dbtables/table.h"
#include "impex/common/node_table_guard.h"
#include "impex/common/observation_tables.h"
#include "model/project/project.h"
#include "model/project/waves.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvimpex
{

// The path with its extension replaced by ext (".srt"); a name whose extension is ext in
// another case keeps it, since on this system it names another file.
std::string WithExtension(const std::string& path, std::string_view ext);

// How a step of the import ended.
struct ImportStep {
    bool ok = true;
    // Only closing remains: the node's tables are as before the import, the temporary table
    // is gone, and the result is 2.
    bool fatal = false;
    // What the user is told; empty for a step that ends silently.
    std::string message;

    static ImportStep Done() { return {}; }
    static ImportStep Refused(std::string text) { return {false, false, std::move(text)}; }
    static ImportStep Fatal(std::string text) { return {false, true, std::move(text)}; }
};

class SrtObservationImport
{
  public:
    // Results reported to the project manager at close.
    enum Result : std::uint16_t { kImported = 0, kNotImported = 1, kFailed = 2 };

    // The stage a long step has reached, for the status line.
    enum Stage {
        kCopying = 0,    // the file into the temporary table
        kWaveList = 1,   // the waves of the file
        kDropWaves = 3,  // the picks of unchecked waves
        kSourceList = 4, // the sources
        kThinning = 5,   // the receiver step
        kBuilding = 6,   // the node's tables
    };
    using StageSink = std::function<void(Stage)>;

    explicit SrtObservationImport(std::string nodeFolder);
    // An import that did not complete is undone (Close).
    ~SrtObservationImport();
    SrtObservationImport(const SrtObservationImport&) = delete;
    SrtObservationImport& operator=(const SrtObservationImport&) = delete;

    // The node's earlier observation tables, when an importer died before it could give them
    // back, then the project of the node and its wave list; empty text, or the message that
    // ends the program.
    std::string Start();
    // What the user is told after a successful start: that the tables an importer left aside
    // were given back; empty when there were none.
    const std::string& StartNotice() const { return startNotice_; }
    const TCQV2Project& Project() const { return project_; }
    const TCQV2Waves& Waves() const { return waves_; }
    const std::string& NodeFolder() const { return node_; }
    void SetStageSink(StageSink sink) { stage_ = std::move(sink); }

    // Reads the SRT file into the temporary table and lists its waves. A refused file leaves
    // no file loaded; a failure of the temporary table is fatal.
    ImportStep LoadFile(const std::string& srtPath);
    bool FileLoaded() const { return loaded_; }
    const std::string& SrtPath() const { return srtPath_; }
    // Every wave of the file, ascending, and those of them the project lists.
    const std::vector<int>& FileWaves() const { return fileWaves_; }
    const std::vector<int>& ListedWaves() const { return listed_; }
    // Some wave of the file is not in the project's list (its picks are left out).
    bool HasUnlistedWaves() const { return unlisted_; }

    // A horizon of a head monotype wave needs the TXS file of its TX-curve set.
    static bool NeedsTxs(bool tomography, int horizonWave)
    {
        return !tomography && horizonWave % 10 == 2;
    }
    // 0 (no thinning) or more than the project's X resolution.
    bool StepAcceptable(float step) const;

    struct Request {
        std::vector<int> waves; // checked, in list order
        float step = 0.0f;      // receiver step; 0 keeps every receiver
        bool tomography = true;
        int horizonWave = 0;
        std::string txsPath; // when NeedsTxs
    };
    // The import. Refused (nothing changed) for no wave, a step too small or a missing TXS
    // file; fatal for any failure once it has begun.
    ImportStep Import(const Request& request);
    // Catalogue records after a completed import.
    std::int64_t RecordCount() const { return recordCount_; }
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
    ImportStep MakeWaveList();
    ImportStep Fail(std::string text);
    ImportStep FailInternal(int code, const std::string& reason);
    void SampleReceivers(qvdb::Table& temp, const std::vector<int>& waves, float step);
    bool CopyTxs(const std::string& txsPath, int wave, std::string& reason) const;

    void Report(Stage stage) const
    {
        if (stage_)
            stage_(stage);
    }

    std::string node_;
    StageSink stage_;
    TCQV2Project project_;
    TCQV2Waves waves_;
    NodeTableGuard guard_;
    std::string startNotice_;
    bool started_ = false;
    bool loaded_ = false;
    bool closed_ = false;
    Result result_ = kNotImported;
    std::string srtPath_;
    StepsByLine written_;
    std::vector<int> fileWaves_;
    std::vector<int> listed_;
    bool unlisted_ = false;
    std::vector<int> sources_;
    std::int64_t recordCount_ = 0;
};

} // namespace qvimpex
