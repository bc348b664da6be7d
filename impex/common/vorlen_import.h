// The observation import from the Vorlen product, free of windows: the T-maps of the project's
// Vorlen map folder, the waves of a map's picks, and the import of the checked waves into the
// node's "src.db", "rcv.db" and "raytime.db" from the map's "lam.db" and the product's shot
// and station geometry. Positions of the geometry are scaled by the project's factors and
// snapped onto the model edges; receivers may be thinned by a step along x. The node's earlier
// tables are put aside before the first write and come back whenever the import does not
// complete. The importer's window only calls this class; tests drive it.
#pragma once

#include "impex/common/node_table_guard.h"
#include "impex/common/srt_import.h"
#include "model/project/project.h"
#include "model/project/waves.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvimpex
{

inline constexpr std::string_view kTextNoTMap = "No Vorlen T-Map found in specified folder.";
inline constexpr std::string_view kTextMapLocked =
    "T-Map is locked. Probably it is being processed by Vorlen LAM Editor.";
inline constexpr std::string_view kTextTxsMissing =
    "Refraction TX-curve description file not found.";
inline constexpr std::string_view kTextSourceOutside =
    "A source found that falls outside model grid\n( ID = %d ).";
inline constexpr std::string_view kTextSourceTooClose =
    "A source found that generates resolution error\n( ID = %d ).";
inline constexpr std::string_view kTextReceiverOutside =
    "A receiver found that falls outside model grid\n( ID = %d ).";
inline constexpr std::string_view kTextReceiverTooClose =
    "A receiver found that generates resolution error ( ID = %d ).";
inline constexpr std::string_view kTextPickTime =
    "A pick found without a valid time\n( source ID = %d, receiver ID = %d ).";
// What holds the value ("source", "receiver", "pick"), what the value is ("an ID", "a
// position", "a time") and what is wrong with it, the row of its query, the field and the value
// as read ("FFid = 3.5"; the field alone when it holds none).
inline constexpr std::string_view kTextBadValue = "A {} found with {} that {}\n( row {}: {} ).";
inline constexpr std::string_view kTextCreateTables = "Error creating Observation Database table.";

// Codes of "Internal import error [%d]." of this import.
enum VorlenErrorCode : int {
    kErrVorlenShots = 101,     // the shot query
    kErrVorlenStations = 102,  // the station query
    kErrVorlenSrc = 103,       // writing "src.db"
    kErrVorlenRcv = 104,       // writing "rcv.db"
    kErrVorlenPicks = 105,     // the pick query
    kErrVorlenCatalogue = 106, // writing "raytime.db"
    kErrVorlenTables = 107,    // making the node's tables
    kErrVorlenTxs = 108,       // the TXS file cannot be copied into the node
};

// A wave whose TX-curve set description the node needs in horizon mode (last digit 2 or 3).
bool IsHeadWave(int wave);

class VorlenImport
{
  public:
    enum Result : std::uint16_t { kImported = 0, kNotImported = 1, kFailed = 2 };
    enum Stage { kSources = 0, kReceivers = 1, kBuilding = 2 };
    using StageSink = std::function<void(Stage)>;

    struct Request {
        std::string map;        // the T-map folder's name
        std::vector<int> waves; // the checked waves
        bool tomography = true; // else one horizon wave, the only one in waves
        float step = 0.0f;      // receiver sampling step, 0 for none
    };

    explicit VorlenImport(std::string nodeFolder);
    ~VorlenImport();
    VorlenImport(const VorlenImport&) = delete;
    VorlenImport& operator=(const VorlenImport&) = delete;

    // The node's tables an importer that died left aside, the project, the Vorlen wave list
    // and the T-maps; empty text, or the message that ends the program.
    std::string Start();
    const std::string& StartNotice() const { return startNotice_; }
    const TCQV2Project& Project() const { return project_; }
    const TCQV2Waves& Waves() const { return waves_; }
    const std::string& NodeFolder() const { return node_; }
    // The T-map folders ("T*", any case), by name without regard to case.
    const std::vector<std::string>& Maps() const { return maps_; }
    std::string MapFolder(const std::string& map) const;
    // The waves of the map's picks, ascending; nothing for a map whose "lam.db" is empty or
    // cannot be read (the product holds it).
    std::optional<std::vector<int>> MapWaves(const std::string& map) const;

    void SetStageSink(StageSink sink) { stage_ = std::move(sink); }
    // Refused steps leave the node as it was and the window usable; fatal ones end in result 2
    // with the node's tables as before.
    ImportStep Import(const Request& request);
    std::int64_t SourceCount() const { return counts_[0]; }
    std::int64_t ReceiverCount() const { return counts_[1]; }
    std::int64_t RayCount() const { return counts_[2]; }

    Result GetResult() const { return result_; }
    // The window closes: an import that did not complete gives the node its earlier tables
    // back; a completed one is recorded in "SRIMPORT" with "ZENDA" and the map's name.
    Result Close(std::string* error = nullptr);

  private:
    // A shot or station: the product's position as read, and the scaled, snapped one.
    struct Point {
        int id = 0;
        double rawX = 0.0;
        double rawZ = 0.0;
        float x = 0.0f;
        float z = 0.0f;
    };
    ImportStep Fail(std::string text);
    ImportStep Run(const Request& request);
    ImportStep ReadShots(const Request& request, std::vector<Point>& shots) const;
    ImportStep ReadStations(const Request& request, std::vector<Point>& kept) const;
    std::string GeometryTable(const char* name) const;
    std::string WaveListText(const std::vector<int>& waves) const;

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
    std::vector<std::string> maps_;
    bool started_ = false;
    bool closed_ = false;
    Result result_ = kNotImported;
    std::int64_t counts_[3] = {0, 0, 0};
};

} // namespace qvimpex
