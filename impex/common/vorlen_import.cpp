#include "impex/common/vorlen_import.h"

#include "foundation/base/files.h"
#include "foundation/base/string_list.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "impex/common/import_steps.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/srt_text.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qvimpex
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kModule = "ZENDA";
constexpr const char* kPicks = "lam.db";

// The position as the 32-bit floats the tables hold, snapped onto the model edges; false
// when it lies outside the model.
bool Snap(const BCQuasiGrid& model, double x, double z, float& sx, float& sz)
{
    // A scaled position past the floats' range lies outside any model.
    if (!(std::fabs(x) <= std::numeric_limits<float>::max()) ||
        !(std::fabs(z) <= std::numeric_limits<float>::max()))
        return false;
    BCFPoint p(static_cast<float>(x), static_cast<float>(z), 0.0f);
    if (model.InsideGrid(p, true) == 0)
        return false;
    sx = p.x;
    sz = p.y;
    return true;
}

// A value of the product's tables the import cannot take: none (it would read as 0), text that
// is no number, an identifier that is not whole or beyond 32 bits, a position no float holds. A bad
// value of the product's data, which the user mends there, not a failure of the import.
struct BadValue {
    const char* what; // "an ID", "a position", "a time"
    const char* fault;
    std::int64_t row;
    std::string field; // with its value as read, when it holds one

    BadValue(const char* what, const char* fault, std::int64_t row, const qvdb::Field& f)
        : what(what), fault(fault), row(row),
          field(f.IsNull() ? f.Name() : f.Name() + " = " + f.AsString())
    {
    }

    ImportStep Refusal(const char* holder) const
    {
        return ImportStep::Refused(fmt::format(kTextBadValue, holder, what, fault, row, field));
    }
};

double RequiredNumber(const qvdb::Field& f, std::int64_t row, const char* what = "a position")
{
    if (f.IsNull())
        throw BadValue(what, "has no value", row, f);
    try {
        return f.AsNumber();
    } catch (const qvdb::TableError&) {
        throw BadValue(what, "is not a number", row, f);
    }
}

// A position the tables can hold: a finite number within the range of their 32-bit floats.
double RequiredPosition(const qvdb::Field& f, std::int64_t row)
{
    const double v = RequiredNumber(f, row);
    if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
        throw BadValue("a position", "is out of the range of a position", row, f);
    return v;
}

int RequiredIdentifier(const qvdb::Field& f, std::int64_t row)
{
    if (f.IsNull())
        throw BadValue("an ID", "has no value", row, f);
    // An identifier of 3.5 names no shot or station: it is not rounded onto another one.
    constexpr const char* kNotWhole = "is not a whole number";
    if (const auto* d = std::get_if<double>(&f.AsValue());
        d != nullptr && std::isfinite(*d) && *d != std::trunc(*d))
        throw BadValue("an ID", kNotWhole, row, f);
    constexpr const char* kOutOfRange = "is out of the range of an identifier";
    std::int64_t v = 0;
    try {
        v = f.AsInteger();
    } catch (const qvdb::TableError&) {
        // Text is told as the number it holds, if any.
        const auto* text = std::get_if<std::string>(&f.AsValue());
        const std::optional<double> d = text ? qvos::ParseDouble(*text) : std::nullopt;
        if (text != nullptr && !d)
            throw BadValue("an ID", "is not a number", row, f);
        throw BadValue("an ID", d && *d != std::trunc(*d) ? kNotWhole : kOutOfRange, row, f);
    }
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        throw BadValue("an ID", kOutOfRange, row, f);
    return static_cast<int>(v);
}

// A pick of the T-map as the catalogue takes it.
struct PickRow {
    int shot = 0;
    int station = 0;
    double x = 0.0;
    double z = 0.0;
    double time = 0.0;
    int wave = 0;
};

// Why a pick of the map has no place in the catalogue.
enum class PickPlace {
    kTaken,
    kThinned,   // its station is skipped by the receiver step, as asked
    kNoShot,    // its shot is not in the geometry's shot table
    kNoStation, // its station is not in the geometry's station table
};

// The picks left out for want of their shot or station.
struct LeftOut {
    std::int64_t noShot = 0;
    std::int64_t noStation = 0;
    std::int64_t read = 0; // every pick of the waves

    // What the user and the import record are told; empty when nothing was left out.
    std::string Text() const
    {
        std::string text;
        if (noShot > 0)
            text = fmt::format("{} of {} picks left out: their shot is not in the shot table.",
                               noShot, read);
        if (noStation > 0)
            text += fmt::format("{}{} of {} picks left out: their station is not in the station "
                                "table.",
                                text.empty() ? "" : " ", noStation, read);
        return text;
    }
};

// The map's picks of the waves (a list for the SQL text) in wave, shot and station order,
// those `place` takes only, counting those left out for want of their shot or station. A
// pick without a valid time is refused with its shot and station, as the geometry's faults
// are, before anything is written.
ImportStep ReadPicks(const std::string& mapFolder, const std::string& waveList,
                     const std::function<PickPlace(int shot, int station)>& place,
                     std::vector<PickRow>& picks, LeftOut& left)
{
    qvdb::Query q(mapFolder);
    q.AddSql("SELECT FFid, FNp, FX, FZ, FT, FW  FROM " +
             qvdb::QuotedTablePath(qvos::JoinPath(mapFolder, kPicks)));
    q.AddSql("WHERE  (FW IN  (" + waveList + "))");
    q.AddSql("ORDER BY FW, FFid, FX");
    bool any = false;
    try {
        q.Open();
        for (std::int64_t row = 1; !q.Eof(); q.Next(), ++row) {
            any = true;
            ++left.read;
            PickRow r;
            r.shot = RequiredIdentifier(q.Fields(0), row);
            r.station = RequiredIdentifier(q.Fields(1), row);
            const PickPlace where = place(r.shot, r.station);
            if (where == PickPlace::kNoShot)
                ++left.noShot;
            else if (where == PickPlace::kNoStation)
                ++left.noStation;
            if (where != PickPlace::kTaken)
                continue;
            const qvdb::Field& time = q.Fields(4);
            r.time = time.IsNull() ? -1.0 : RequiredNumber(time, row, "a time");
            if (!IsObservedTime(r.time))
                return ImportStep::Refused(ImportText(kTextPickTime, {r.shot, r.station}) + "\n" +
                                           (time.IsNull() ? std::string("( no time )")
                                                          : fmt::format("( time = {} )", r.time)));
            r.x = RequiredPosition(q.Fields(2), row);
            r.z = RequiredPosition(q.Fields(3), row);
            r.wave = RequiredIdentifier(q.Fields(5), row);
            picks.push_back(r);
        }
    } catch (const BadValue& bad) {
        return bad.Refusal("pick");
    } catch (const qvdb::TableError& e) {
        return ImportStep::Fatal(InternalText(kErrVorlenPicks, e.what()));
    }
    if (!any)
        return ImportStep::Fatal(InternalText(kErrVorlenPicks, {}));
    return ImportStep::Done();
}

} // namespace

bool IsHeadWave(int wave)
{
    const int digit = std::abs(wave) % 10;
    return digit == 2 || digit == 3;
}

VorlenImport::VorlenImport(std::string nodeFolder)
    : node_(std::move(nodeFolder)), guard_(node_, kObservationTables)
{
}

VorlenImport::~VorlenImport()
{
    if (!closed_)
        Close();
}

std::string VorlenImport::Start()
{
    if (std::string error = RecoverNodeTables(guard_, &startNotice_); !error.empty())
        return error;
    if (std::string refusal; !project_.Init(node_, &refusal))
        return ProjectReadText(kTextProjectFile, refusal);
    if (!waves_.LoadVorlenWaves(qvos::JoinPath(project_.VorlenIMap, "waves.atr")))
        return std::string(kTextWaveFile);
    BCStringList list;
    F_GetDirList(qvos::JoinPath(project_.VorlenIMap, "T*"), &list);
    maps_.assign(list.begin(), list.end());
    if (maps_.empty())
        return std::string(kTextNoTMap);
    started_ = true;
    return {};
}

std::string VorlenImport::MapFolder(const std::string& map) const
{
    return qvos::JoinPath(project_.VorlenIMap, map);
}

std::string VorlenImport::GeometryTable(const char* name) const
{
    // The product keeps its geometry two levels above the map folder.
    fs::path maps(qvos::ToNativeSeparators(project_.VorlenIMap));
    if (!maps.has_filename())
        maps = maps.parent_path();
    return (maps.parent_path().parent_path() / "Geometry" / name).string();
}

std::string VorlenImport::WaveListText(const std::vector<int>& waves) const
{
    std::string text;
    for (const int w : waves)
        text += (text.empty() ? "" : ",") + std::to_string(w);
    return text;
}

std::optional<std::vector<int>> VorlenImport::MapWaves(const std::string& map) const
{
    std::vector<int> waves;
    try {
        qvdb::Query q(MapFolder(map));
        q.AddSql("SELECT DISTINCT FW  FROM " +
                 qvdb::QuotedTablePath(qvos::JoinPath(MapFolder(map), kPicks)));
        q.Open();
        for (; !q.Eof(); q.Next())
            waves.push_back(static_cast<int>(q.Fields(0).AsInteger()));
    } catch (const qvdb::TableError&) {
        // Held or damaged by the product: the user is told the map is locked.
        return std::nullopt;
    }
    if (waves.empty())
        return std::nullopt;
    std::sort(waves.begin(), waves.end());
    return waves;
}

ImportStep VorlenImport::Fail(std::string text)
{
    ImportStep step = ImportStep::Fatal(std::move(text));
    if (const std::string problem = UndoImport(guard_, node_); !problem.empty())
        step.message += "\n" + problem;
    result_ = kFailed;
    return step;
}

ImportStep VorlenImport::ReadShots(const Request& request, std::vector<Point>& shots) const
{
    const std::string picks = qvos::JoinPath(MapFolder(request.map), kPicks);
    qvdb::Query q(MapFolder(request.map));
    q.AddSql("SELECT FFid, FXs, FZs  FROM  " + qvdb::QuotedTablePath(GeometryTable("shots.db")));
    q.AddSql("WHERE  FFid  IN (");
    q.AddSql("   SELECT  DISTINCT  FFid  FROM " + qvdb::QuotedTablePath(picks));
    q.AddSql("   WHERE   (FW  IN  (" + WaveListText(request.waves) + "))");
    q.AddSql(")");
    q.AddSql("ORDER BY FXs");
    try {
        q.Open();
        for (std::int64_t row = 1; !q.Eof(); q.Next(), ++row)
            shots.push_back({RequiredIdentifier(q.Fields(0), row),
                             RequiredPosition(q.Fields(1), row),
                             RequiredPosition(q.Fields(2), row)});
    } catch (const BadValue& bad) {
        return bad.Refusal("source");
    } catch (const qvdb::TableError& e) {
        return ImportStep::Fatal(InternalText(kErrVorlenShots, e.what()));
    }
    if (shots.empty())
        return ImportStep::Fatal(InternalText(kErrVorlenShots, {}));
    return ImportStep::Done();
}

ImportStep VorlenImport::ReadStations(const Request& request, std::vector<Point>& stations) const
{
    const std::string picks = qvos::JoinPath(MapFolder(request.map), kPicks);
    qvdb::Query q(MapFolder(request.map));
    q.AddSql("SELECT FNp, FXp, FZp  FROM  " + qvdb::QuotedTablePath(GeometryTable("stations.db")));
    q.AddSql("WHERE  FNp  IN (");
    q.AddSql("   SELECT  DISTINCT  FNp  FROM " + qvdb::QuotedTablePath(picks));
    q.AddSql("   WHERE   (FW  IN  (" + WaveListText(request.waves) + "))");
    q.AddSql(")");
    q.AddSql("ORDER BY FXp");
    try {
        q.Open();
        for (std::int64_t row = 1; !q.Eof(); q.Next(), ++row)
            stations.push_back({RequiredIdentifier(q.Fields(0), row),
                                RequiredPosition(q.Fields(1), row),
                                RequiredPosition(q.Fields(2), row)});
    } catch (const BadValue& bad) {
        return bad.Refusal("receiver");
    } catch (const qvdb::TableError& e) {
        return ImportStep::Fatal(InternalText(kErrVorlenStations, e.what()));
    }
    if (stations.empty())
        return ImportStep::Fatal(InternalText(kErrVorlenStations, {}));
    return ImportStep::Done();
}

ImportStep VorlenImport::Import(const Request& request)
{
    if (!started_ || result_ != kNotImported)
        return ImportStep::Refused({});
    ImportStep step;
    try {
        step = Run(request);
    } catch (const std::exception& e) {
        // Whatever else went wrong: the node gets its tables back all the same.
        step = ImportStep::Fatal(std::string(kTextUnknownImportError) + "\n" + e.what());
    }
    if (!step.ok && step.fatal)
        return Fail(step.message);
    return step;
}

ImportStep VorlenImport::Run(const Request& request)
{
    if (request.waves.empty())
        return ImportStep::Refused(std::string(kTextNoWaveChecked));
    const std::string mapFolder = MapFolder(request.map);
    const bool needsTxs = !request.tomography && IsHeadWave(request.waves.front());
    const std::string txsName = std::to_string(request.waves.front()) + ".txs";
    std::error_code ec;
    if (needsTxs && !fs::is_regular_file(qvos::JoinPath(mapFolder, txsName), ec))
        return ImportStep::Refused(std::string(kTextTxsMissing));
    const float xres = project_.Resolution.x;
    if (request.step != 0.0f && !(request.step > xres + 0.00001f))
        return ImportStep::Refused(std::string(kTextStepTooSmall));

    BCQuasiGrid model;
    if (std::string error = LoadImportModel(project_, model); !error.empty())
        return ImportStep::Fatal(std::move(error));

    // Shots, checked in the order of x before anything is written.
    Report(kSources);
    std::vector<Point> shots;
    if (ImportStep s = ReadShots(request, shots); !s.ok)
        return s;
    float last = std::numeric_limits<float>::lowest();
    for (Point& p : shots) {
        if (!Snap(model, p.rawX * project_.Scale.x, p.rawZ * project_.Scale.y, p.x, p.z))
            return ImportStep::Refused(ImportText(kTextSourceOutside, {p.id}));
        if (p.x - last < xres)
            return ImportStep::Refused(ImportText(kTextSourceTooClose, {p.id}));
        last = p.x;
    }

    // Stations: the sampling step thins them before the resolution check.
    Report(kReceivers);
    std::vector<Point> stations;
    if (ImportStep s = ReadStations(request, stations); !s.ok)
        return s;
    std::vector<Point> kept;
    last = std::numeric_limits<float>::lowest();
    for (Point p : stations) {
        if (!Snap(model, p.rawX * project_.Scale.x, p.rawZ * project_.Scale.y, p.x, p.z))
            return ImportStep::Refused(ImportText(kTextReceiverOutside, {p.id}));
        if (request.step > 0.0f && p.x - last < request.step)
            continue;
        if (p.x - last < xres)
            return ImportStep::Refused(ImportText(kTextReceiverTooClose, {p.id}));
        kept.push_back(p);
        last = p.x;
    }

    // Picks, read and checked before anything is written; a pick of a skipped station, or of
    // a shot or station the geometry lacks, has no place in the catalogue. The ones the
    // geometry lacks are counted and told.
    std::unordered_map<int, const Point*> sources;
    for (const Point& p : shots)
        sources.emplace(p.id, &p);
    std::unordered_set<int> receivers;
    for (const Point& p : kept)
        receivers.insert(p.id);
    std::unordered_set<int> allStations;
    for (const Point& p : stations)
        allStations.insert(p.id);
    std::vector<PickRow> picks;
    const auto place = [&](int shot, int station) {
        if (sources.count(shot) == 0)
            return PickPlace::kNoShot;
        if (allStations.count(station) == 0)
            return PickPlace::kNoStation;
        return receivers.count(station) != 0 ? PickPlace::kTaken : PickPlace::kThinned;
    };
    LeftOut left;
    if (ImportStep s = ReadPicks(mapFolder, WaveListText(request.waves), place, picks, left); !s.ok)
        return s;

    Report(kBuilding);
    ObservationTablesBuilder builder(node_, project_, model);
    if (!guard_.PutAside())
        return ImportStep::Fatal(guard_.Error());
    if (builder.CreateTables() != 0)
        return ImportStep::Fatal(std::string(kTextCreateTables) + "\n" +
                                 InternalText(kErrVorlenTables, builder.Error()));
    if (const int code = builder.OpenCatalogue())
        return ImportStep::Fatal(InternalText(code, builder.Error()));

    int stage = kErrVorlenSrc;
    try {
        for (const Point& p : shots)
            builder.AppendPoint(0, p.id, p.x, p.z);
        stage = kErrVorlenRcv;
        for (const Point& p : kept)
            builder.AppendPoint(1, p.id, p.x, p.z);
        stage = kErrVorlenCatalogue;
        TCSRTRec pick;
        for (const PickRow& r : picks) {
            const Point& src = *sources.at(r.shot);
            float rx = 0.0f;
            float rz = 0.0f;
            if (!Snap(model, r.x, r.z, rx, rz)) {
                // The pick's own position is taken as it stands when it lies off the model.
                rx = static_cast<float>(r.x);
                rz = static_cast<float>(r.z);
            }
            pick.Wave = static_cast<std::int16_t>(r.wave);
            pick.SrcNum = r.shot;
            pick.SrcX = src.x;
            pick.SrcZ = src.z;
            pick.RcvNum = r.station;
            pick.RcvX = rx;
            pick.RcvZ = rz;
            pick.ObsTime = r.time;
            builder.AppendCouple(pick);
        }
        if (!builder.Finish())
            return ImportStep::Fatal(InternalText(kErrVorlenCatalogue, builder.Error()));
    } catch (const qvdb::TableError& e) {
        builder.Close();
        return ImportStep::Fatal(InternalText(stage, e.what()));
    }
    counts_[0] = builder.Sources();
    counts_[1] = builder.Receivers();
    counts_[2] = builder.Couples();

    std::string reason;
    if (needsTxs) {
        // The node's earlier TX-curve set comes back with its tables if the import fails.
        if (!guard_.Keep(std::to_string(request.waves.front()) + ".txs"))
            return ImportStep::Fatal(InternalText(kErrVorlenTxs, guard_.Error()));
        if (!CopyTxsIntoNode(qvos::JoinPath(mapFolder, txsName), node_, request.waves.front(),
                             reason))
            return ImportStep::Fatal(InternalText(kErrVorlenTxs, reason));
    }

    if (std::string error = CommitImport(guard_, node_, kModule, request.map, left.Text());
        !error.empty())
        return ImportStep::Fatal(std::move(error));
    result_ = kImported;
    ImportStep done = ImportStep::Done();
    done.message = left.Text();
    return done;
}

VorlenImport::Result VorlenImport::Close(std::string* error)
{
    closed_ = true;
    const std::string problem = CloseImport(guard_, node_, started_ && result_ == kImported);
    if (error)
        *error = problem;
    return result_;
}

} // namespace qvimpex
