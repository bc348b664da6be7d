/*
 * Reads a node's video.db through a read-only table on the index "WNsT", narrowed to one wave and
 * one source at a time. OpenVideo comes first: it records the folder that the list queries use and
 * drops any selected track. SelectTrack narrows the table to a track and looks up that source's
 * position. NextArrival then walks the track's rows, and the pending_ flag makes its first call
 * deliver the row the table already stands on. Each failure stores a reason that Reason() returns.
 */
#include "viewers/player/cadro_video.h"

#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace
{

using qvdb::Value;

constexpr char kTrackIndex[] = "WNsT";

Value Int(std::int64_t v)
{
    return Value(v);
}

// The query is closed on every way out, as the table layer leaves it open on a raise.
struct ClosingQuery {
    qvdb::Query& q;
    ~ClosingQuery() { q.Close(); }
};

} // namespace

TCadroVideo::TCadroVideo() = default;

TCadroVideo::~TCadroVideo()
{
    // The table is closed before its file is removed, and a removal error goes into ec instead of
    // being thrown.
    table_.Close();
    if (DeleteOnClose && !folder_.empty()) {
        // The record is gone either way for the user; a file that cannot be removed stays.
        std::error_code ec;
        std::filesystem::remove(qvos::JoinPath(folder_, SharedNames::kVideoTable), ec);
    }
}

bool TCadroVideo::Fail(const std::string& reason)
{
    reason_ = reason;
    return false;
}

bool TCadroVideo::OpenVideo(const std::string& nodeFolder)
{
    // The earlier record's state is dropped first, so a failed open leaves no track selected.
    reason_.clear();
    folder_ = nodeFolder;
    current_.reset();
    pending_ = false;
    table_.Close();
    const std::string path = qvos::JoinPath(nodeFolder, SharedNames::kVideoTable);
    // A read-only open must not leave an empty file where there was none.
    std::error_code ec;
    // ec takes any filesystem error, and such an error then counts as a missing file.
    if (!std::filesystem::is_regular_file(path, ec))
        return Fail(path + " does not exist.");
    try {
        table_.SetDatabaseName(nodeFolder);
        table_.SetTableName(SharedNames::kVideoTable);
        table_.SetReadOnly(true);
        table_.Open();
        if (table_.IsEmpty()) {
            table_.Close();
            return Fail(path + " holds no record.");
        }
        // The index is set only once the table is known to hold rows; SetRange in SelectTrack
        // depends on its key order, wave first, then source.
        table_.SetIndexName(kTrackIndex);
    } catch (const qvdb::TableError& e) {
        table_.Close();
        return Fail(e.what());
    }
    return true;
}

bool TCadroVideo::DistinctList(std::vector<std::string>& list, const std::string& field,
                               std::optional<std::int32_t> wave)
{
    reason_.clear();
    list.clear();
    qvdb::Query q(folder_);
    ClosingQuery closing{q};
    try {
        // The field name goes into the SQL text as it is; only FW and FNs are passed in here.
        q.AddSql(fmt::format("SELECT  DISTINCT {}  FROM  \"{}\"", field, SharedNames::kVideoTable));
        if (wave) {
            q.AddSql("WHERE  FW = :FW");
            q.SetParam("FW", Int(*wave));
        }
        // The lists are shown in the order of their codes.
        q.AddSql("ORDER BY " + field);
        q.Open();
        for (; !q.Eof(); q.Next())
            list.push_back(std::to_string(q.FieldByName(field).AsInteger()));
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
    // An empty result is also a failure, so the caller gets a reason to show for an empty list.
    if (list.empty())
        return Fail("No track is recorded.");
    return true;
}

bool TCadroVideo::GetWaveList(std::vector<std::string>& list)
{
    return DistinctList(list, "FW", std::nullopt);
}

bool TCadroVideo::GetSourceList(std::vector<std::string>& list, std::int32_t wave)
{
    return DistinctList(list, "FNs", wave);
}

bool TCadroVideo::SelectTrack(const TCadroTrack& key, const std::string& obsFolder)
{
    reason_.clear();
    if (!table_.Active())
        return Fail("The video record is not open.");
    try {
        // Selecting the same track again rewinds to its first row and keeps the source position
        // found before; pending_ is false when the range holds no rows.
        if (current_ && *current_ == key) {
            table_.First();
            pending_ = !table_.Eof();
            return true;
        }
        // Whatever fails below, no row of the track before is delivered any more.
        current_.reset();
        pending_ = false;
        // With equal start and end keys, the range holds exactly the rows of this wave and source.
        table_.SetRange({Int(key.wave), Int(key.source)}, {Int(key.wave), Int(key.source)});
        if (table_.Eof())
            return Fail(fmt::format("Wave {}, source {} is not recorded.", key.wave, key.source));

        qvdb::Query q(obsFolder);
        ClosingQuery closing{q};
        q.AddSql(fmt::format("SELECT  FX, FZ  FROM  \"{}\"", SharedNames::kSourceTable));
        q.AddSql("WHERE  FN = :FN");
        q.SetParam("FN", Int(key.source));
        q.Open();
        if (q.Eof())
            return Fail(fmt::format("Source {} is not in the spread.", key.source));
        sourcePos_ = BCFPoint(static_cast<float>(q.FieldByName("FX").AsFloat()),
                              static_cast<float>(q.FieldByName("FZ").AsFloat()), 0.0f);
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
    // The track counts as selected only once both its rows and its source have been found.
    current_ = key;
    pending_ = true;
    return true;
}

bool TCadroVideo::NextArrival(TCadroArrival& arrival, int nodeCount)
{
    if (!current_ || !table_.Active())
        return false;
    try {
        for (;;) {
            // The first call after a select takes the row the range starts on; each later call
            // moves to the next row first.
            if (pending_)
                pending_ = false;
            else
                table_.Next();
            if (table_.Eof())
                return false;
            const std::int64_t node = table_.FieldByName("FAi").AsInteger();
            // A row whose node lies outside the grid is skipped, and the walk goes on to the next
            // row.
            if (node < 0 || node >= nodeCount)
                continue;
            arrival.node = static_cast<std::int32_t>(node);
            arrival.time = static_cast<float>(table_.FieldByName("FT").AsFloat());
            const std::optional<long long> kind =
                qvos::ParseInt(qvos::Trim(table_.FieldByName("FIS").AsString()));
            // The leg is incident only when FIS reads as 0: "0" or " 0 " gives incident, while "1"
            // or text that reads as no number gives secondary.
            arrival.secondary = !kind || *kind != 0;
            return true;
        }
    } catch (const qvdb::TableError& e) {
        // A database error ends the track the same way its last row does; Reason() then holds the
        // error.
        reason_ = e.what();
        return false;
    }
}
