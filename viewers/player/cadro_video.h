// The recorded wavefronts of a forward-problem node ("video.db") read track by track: one wave
// and one source at a time, the rows of a track in the order of their arrival times (index
// "WNsT"), each row one arrival at a grid node of the incident or the secondary leg. Qt-free,
// so the player's data module and its tests share it.
#pragma once

#include "foundation/dbtables/table.h"
#include "outside/geometry/geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A track: the wave code (FW) and the source number (FNs).
struct TCadroTrack {
    std::int32_t wave = 0;
    std::int32_t source = 0;
    bool operator==(const TCadroTrack&) const = default;
};

// One recorded arrival: the node and its leg apart, so an incident arrival at node 0 stays
// incident.
struct TCadroArrival {
    float time = 0.0f;
    std::int32_t node = 0;
    bool secondary = false;
};

class TCadroVideo
{
  public:
    TCadroVideo();
    // Closes the table; with DeleteOnClose set, removes "video.db" from the node folder.
    ~TCadroVideo();
    TCadroVideo(const TCadroVideo&) = delete;
    TCadroVideo& operator=(const TCadroVideo&) = delete;

    // Opens "video.db" of the node folder read-only on its index "WNsT"; a missing or empty
    // table is a failure. False with the reason in Reason().
    bool OpenVideo(const std::string& nodeFolder);
    // The distinct wave codes, ascending, as text; false (and the reason) when none or on a
    // database error.
    bool GetWaveList(std::vector<std::string>& list);
    // The distinct source numbers of the wave, ascending.
    bool GetSourceList(std::vector<std::string>& list, std::int32_t wave);
    // Restricts the table to the track and reads its source position from "src.db" of the
    // observation folder. Selecting the current track again goes back to its first row. On
    // false no track is selected any more, so nothing of another track is delivered.
    bool SelectTrack(const TCadroTrack& key, const std::string& obsFolder);
    // The selected track's next row; false at its end or with no track selected. Rows whose
    // node lies outside 0 .. nodeCount - 1 are skipped.
    bool NextArrival(TCadroArrival& arrival, int nodeCount);

    const std::optional<TCadroTrack>& CurrentTrack() const { return current_; }
    const BCFPoint& SourcePos() const { return sourcePos_; }
    const std::string& Reason() const { return reason_; }
    const std::string& NodeFolder() const { return folder_; }

    // Set by the window's close when the user does not keep the record.
    bool DeleteOnClose = false;

  private:
    bool Fail(const std::string& reason);
    bool DistinctList(std::vector<std::string>& list, const std::string& field,
                      std::optional<std::int32_t> wave);

    qvdb::Table table_;
    std::string folder_;
    bool pending_ = false;
    std::optional<TCadroTrack> current_;
    BCFPoint sourcePos_;
    std::string reason_;
};
