#include "impex/common/vorlen_import.h"

#include "foundation/base/files.h"
#include "foundation/base/string_list.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "impex/common/import_steps.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/folders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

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
    BCFPoint p(static_cast<float>(x), static_cast<float>(z), 0.0f);
    if (model.InsideGrid(p, true) == 0)
        return false;
    sx = p.x;
    sz = p.y;
    return true;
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
    if (!project_.Init(node_))
        return std::string(kTextProjectFile);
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
        for (; !q.Eof(); q.Next())
            shots.push_back({static_cast<int>(q.Fields(0).AsInteger()), q.Fields(1).AsFloat(),
                             q.Fields(2).AsFloat()});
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
        for (; !q.Eof(); q.Next())
            stations.push_back({static_cast<int>(q.Fields(0).AsInteger()), q.Fields(1).AsFloat(),
                                q.Fields(2).AsFloat()});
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

    Report(kBuilding);
    ObservationTablesBuilder builder(node_, project_, model);
    if (!guard_.PutAside())
        return ImportStep::Fatal(InternalText(kErrVorlenTables, guard_.Error()));
    if (builder.CreateTables() != 0)
        return ImportStep::Fatal(std::string(kTextCreateTables) + "\n" +
                                 InternalText(kErrVorlenTables, builder.Error()));
    if (const int code = builder.OpenCatalogue())
        return ImportStep::Fatal(InternalText(code, builder.Error()));

    std::unordered_map<int, const Point*> sources;
    std::unordered_set<int> receivers;
    int stage = kErrVorlenSrc;
    try {
        for (const Point& p : shots) {
            builder.AppendPoint(0, p.id, p.x, p.z);
            sources.emplace(p.id, &p);
        }
        stage = kErrVorlenRcv;
        for (const Point& p : kept) {
            builder.AppendPoint(1, p.id, p.x, p.z);
            receivers.insert(p.id);
        }
    } catch (const qvdb::TableError& e) {
        builder.Close();
        return ImportStep::Fatal(InternalText(stage, e.what()));
    }

    // Picks in wave, shot and station order; a pick of a skipped station, or of a shot the
    // geometry lacks, has no place in the catalogue.
    qvdb::Query q(mapFolder);
    q.AddSql("SELECT FFid, FNp, FX, FZ, FT, FW  FROM " +
             qvdb::QuotedTablePath(qvos::JoinPath(mapFolder, kPicks)));
    q.AddSql("WHERE  (FW IN  (" + WaveListText(request.waves) + "))");
    q.AddSql("ORDER BY FW, FFid, FX");
    stage = kErrVorlenPicks;
    try {
        q.Open();
        if (q.Eof()) {
            builder.Close();
            return ImportStep::Fatal(InternalText(kErrVorlenPicks, {}));
        }
        TCSRTRec pick;
        for (; !q.Eof(); q.Next()) {
            stage = kErrVorlenPicks;
            const int shot = static_cast<int>(q.Fields(0).AsInteger());
            const int station = static_cast<int>(q.Fields(1).AsInteger());
            const auto src = sources.find(shot);
            if (src == sources.end() || receivers.count(station) == 0)
                continue;
            float rx = 0.0f;
            float rz = 0.0f;
            if (!Snap(model, q.Fields(2).AsFloat(), q.Fields(3).AsFloat(), rx, rz)) {
                // The pick's own position is taken as it stands when it lies off the model.
                rx = static_cast<float>(q.Fields(2).AsFloat());
                rz = static_cast<float>(q.Fields(3).AsFloat());
            }
            pick.Wave = static_cast<std::int16_t>(q.Fields(5).AsInteger());
            pick.SrcNum = shot;
            pick.SrcX = src->second->x;
            pick.SrcZ = src->second->z;
            pick.RcvNum = station;
            pick.RcvX = rx;
            pick.RcvZ = rz;
            pick.ObsTime = q.Fields(4).AsFloat();
            stage = kErrVorlenCatalogue;
            builder.AppendCouple(pick);
        }
        q.Close();
        stage = kErrVorlenCatalogue;
        if (!builder.Finish())
            return ImportStep::Fatal(InternalText(kErrVorlenCatalogue, builder.Error()));
    } catch (const qvdb::TableError& e) {
        q.Close();
        builder.Close();
        return ImportStep::Fatal(InternalText(stage, e.what()));
    }
    counts_[0] = builder.Sources();
    counts_[1] = builder.Receivers();
    counts_[2] = builder.Couples();

    std::string reason;
    if (needsTxs &&
        !CopyTxsIntoNode(qvos::JoinPath(mapFolder, txsName), node_, request.waves.front(), reason))
        return ImportStep::Fatal(InternalText(kErrVorlenTxs, reason));

    guard_.Release();
    importedMap_ = request.map;
    result_ = kImported;
    return ImportStep::Done();
}

VorlenImport::Result VorlenImport::Close(std::string* error)
{
    closed_ = true;
    const std::string problem =
        CloseImport(guard_, node_, started_ && result_ == kImported, kModule, importedMap_);
    if (error)
        *error = problem;
    return result_;
}

} // namespace qvimpex
