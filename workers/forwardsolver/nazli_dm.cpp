#include "workers/forwardsolver/nazli_dm.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "workers/forwardsolver/solver_messages.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace sn = SharedNames;
using qvdb::Query;
using qvdb::Table;
using qvdb::TableError;
using qvdb::Value;

namespace
{

constexpr char kCatalogueIndex[] = "WNsXr";
// Positions of the catalogue fields copied into a computed record (FNs .. FW).
constexpr int kFirstCopied = 1;
constexpr int kLastCopied = 8;
// Conversion points are lifted off the reflector by this many z resolution steps so that
// they are drawn above it.
constexpr float kConvPointLift = 1.8f;

Value Int(std::int64_t v)
{
    return Value(v);
}

// A station position of the current catalogue record: a null has no place to trace from or
// to, and is refused with the ray it belongs to rather than read as 0.
BCFPoint Station(Table& catalogue, const char* x, const char* z)
{
    try {
        return BCFPoint(static_cast<float>(catalogue.FieldByName(x).AsNumber()),
                        static_cast<float>(catalogue.FieldByName(z).AsNumber()), 0.0f);
    } catch (const TableError& e) {
        throw TableError(e.kind(), "ray " + catalogue.FieldByName("FR").AsString() + " of " +
                                       catalogue.TableName() + ": " + e.what());
    }
}

} // namespace

TNazliDM::TNazliDM()
{
    // Numbers in SQL texts, settings and the log use the full stop.
    std::setlocale(LC_NUMERIC, "C");
}

TNazliDM::~TNazliDM()
{
    CloseTables();
}

std::string TNazliDM::NodeFolder() const
{
    return Project ? Project->NodeDir : std::string();
}

bool TNazliDM::InversionProject() const
{
    return Project != nullptr && Project->IsInvProj();
}

int TNazliDM::OpenTables()
{
    p_tabSRC.SetDatabaseName(Project ? Project->GetObsrvDir() : std::string());
    p_tabSRC.SetTableName(sn::kRayTimeTable);
    p_tabSRC.SetReadOnly(true);
    const std::string node = NodeFolder();
    p_tabRCat.SetDatabaseName(node);
    p_tabRCat.SetTableName(sn::kRayTimeTable);
    p_tabPath.SetDatabaseName(node);
    p_tabPath.SetTableName(sn::kRayPathTable);
    p_tabVideo.SetDatabaseName(node);
    p_tabVideo.SetTableName(sn::kVideoTable);
    p_tabConvp.SetDatabaseName(node);
    p_tabConvp.SetTableName("convpoint.db");

    SetErrorText({});
    auto fail = [this](int code) {
        CloseTables();
        return code;
    };
    if (Project == nullptr || node.empty())
        return fail(nazli::sidComputedCatalogue);
    // The results of an earlier run stay until a run of this program replaces them.
    if (!DBFileExists(&p_tabRCat) && !TryCreate(p_tabRCat))
        return fail(nazli::sidComputedCatalogue);
    if (!DBFileExists(&p_tabPath) && !TryCreate(p_tabPath))
        return fail(nazli::sidRayPathTable);
    if (!TryOpen(p_tabSRC))
        return fail(nazli::sidOpenCatalogue);
    try {
        if (p_tabSRC.IsEmpty())
            return fail(InversionProject() ? nazli::sidSrtEmpty : nazli::sidSpreadEmpty);
        p_tabSRC.SetIndexName(kCatalogueIndex);
        p_tabSRC.First();
    } catch (const TableError& e) {
        SetErrorText(e.what());
        return fail(nazli::sidOpenCatalogue);
    }
    if (!TryOpen(p_tabRCat))
        return fail(nazli::sidComputedCatalogue);
    if (!TryOpen(p_tabPath))
        return fail(nazli::sidRayPathTable);
    return 0;
}

void TNazliDM::CloseTables()
{
    for (Table* t : {&p_tabSRC, &p_tabRCat, &p_tabPath, &p_tabVideo, &p_tabConvp})
        t->Close();
}

bool TNazliDM::TryCreate(Table& table)
{
    if (CreateDBTable(&table))
        return true;
    SetErrorText(qvdb::LastError());
    return false;
}

bool TNazliDM::TryOpen(Table& table)
{
    try {
        table.Open();
        return true;
    } catch (const TableError& e) {
        SetErrorText(e.what());
        return false;
    }
}

int TNazliDM::CountSources()
{
    try {
        Query q(p_tabSRC.DatabaseName());
        q.SetSql("SELECT DISTINCT  FNs  FROM \"" + p_tabSRC.TableName() + "\"");
        q.Open();
        const auto n = q.RecordCount();
        q.Close();
        return static_cast<int>(n);
    } catch (const TableError& e) {
        SetErrorText(e.what());
        return 0;
    }
}

int TNazliDM::CountRays(int waveKey)
{
    p_tabSRC.SetRange({Int(waveKey)}, {Int(waveKey)});
    const auto n = p_tabSRC.RecordCount();
    p_tabSRC.CancelRange();
    return static_cast<int>(n);
}

int TNazliDM::CatalogueWaveKey() const
{
    return InversionProject() ? WaveId : 0;
}

void TNazliDM::BeginWave()
{
    zeroTimePicks_ = 0;
    firstSourcePending_ = false;
    const Value wave = Int(WaveId);
    // Paths first: they are found through the rays of the catalogue.
    {
        Query q(p_tabPath);
        q.SetSql("DELETE  FROM \"" + p_tabPath.TableName() +
                 "\"  WHERE  FR  IN  (SELECT  FR  FROM  \"" + p_tabRCat.TableName() +
                 "\"  WHERE  FW = :w)");
        q.SetParam("w", wave);
        q.ExecSql();
    }
    for (Table* t : {&p_tabConvp, &p_tabVideo, &p_tabRCat}) {
        if (!t->Active())
            continue;
        Query q(*t);
        q.SetSql("DELETE  FROM \"" + t->TableName() + "\"  WHERE  FW = :w");
        q.SetParam("w", wave);
        q.ExecSql();
    }
}

bool TNazliDM::FirstSource()
{
    const Value key = Int(CatalogueWaveKey());
    p_tabSRC.SetRange({key}, {key});
    if (p_tabSRC.IsEmpty())
        return false;
    p_tabSRC.First();
    firstSourcePending_ = true;
    return true;
}

bool TNazliDM::NextSource(int& sourceId, BCFPoint& source, int& raysToTrace)
{
    const Value key = Int(CatalogueWaveKey());
    if (firstSourcePending_) {
        firstSourcePending_ = false;
        if (p_tabSRC.Eof())
            return false;
    } else {
        // The records after the current source's: the next source of the wave, if any.
        p_tabSRC.SetRange({key, Int(std::int64_t(currentSource_) + 1)}, {key});
        if (p_tabSRC.Eof())
            return false;
    }
    const int id = static_cast<int>(p_tabSRC.FieldByName("FNs").AsInteger());
    p_tabSRC.SetRange({key, Int(id)}, {key, Int(id)});
    raysToTrace = static_cast<int>(p_tabSRC.RecordCount());
    currentSource_ = id;
    if (raysToTrace == 0)
        return false;
    p_tabSRC.First();
    sourceId = id;
    source = Station(p_tabSRC, "FXs", "FZs");
    return true;
}

std::vector<BCFPoint> TNazliDM::WaveSources()
{
    std::vector<BCFPoint> out;
    if (!FirstSource())
        return out;
    int id = 0;
    int rays = 0;
    BCFPoint source;
    while (NextSource(id, source, rays))
        out.push_back(source);
    FirstSource();
    return out;
}

bool TNazliDM::NextReceiver(BCFPoint& receiver, bool first)
{
    if (!first)
        p_tabSRC.Next();
    if (p_tabSRC.Eof())
        return false;
    receiver = Station(p_tabSRC, "FXr", "FZr");
    return true;
}

void TNazliDM::RecordWavefront(const TCEikonal& field, char leg)
{
    if (!p_tabVideo.Active())
        throw TableError(TableError::Kind::State, "the wavefront table is not open");
    const int kind = WaveId % 10;
    const bool head = WaveId != 0 && (kind == 2 || kind == 3);
    const Value wave = Int(WaveId);
    const Value source = Int(currentSource_);
    const Value legText = Value(std::string(1, leg));
    qvdb::Transaction tr(p_tabVideo);
    const TCWaveFront& front = field.Front;
    for (std::size_t place = 1; place < front.size(); ++place) {
        const TCWFRec& r = front[place];
        // A head wave's reflecting row carries the seeded first-leg times, not the wave.
        if (head && Nz > 0 && r.node % Nz == SkipRow)
            continue;
        p_tabVideo.AppendRecord(
            {wave, source, legText, Int(std::int64_t(place)), Int(r.node), Value(double(r.time))});
    }
    tr.Commit();
}

void TNazliDM::WriteRay(const TCRayPath& path, float time, float convX, float convZ, float convT)
{
    if (path.empty())
        return;
    const int ray = ++RayCounter;
    const bool inversion = InversionProject();
    const bool convPoint = inversion && WaveId % 10 == 1;
    if (convPoint && !p_tabConvp.Active())
        throw TableError(TableError::Kind::State, "the conversion-point table is not open");

    // Computed catalogue record: the pair's fields copied by position, then the results.
    std::vector<Value> record(static_cast<std::size_t>(p_tabRCat.FieldCount()));
    record[0] = Int(ray);
    for (int i = kFirstCopied; i <= kLastCopied; ++i)
        record[static_cast<std::size_t>(i)] = p_tabSRC.Fields(i).AsValue();
    Value ea(0.0);
    Value er(0.0);
    if (inversion) {
        const double to = p_tabSRC.FieldByName("FTo").AsFloat();
        if (!std::isfinite(to)) {
            // No time at all (the tables take no infinity): the copy keeps none and has no
            // error either, counted as a pick without an observed time.
            record[static_cast<std::size_t>(p_tabRCat.FieldIndex("FTo"))] = Value();
            ea = Value();
            er = Value();
            ++zeroTimePicks_;
        } else {
            ea = Value(to - double(time));
            // A pick without an observed time has no relative error; it is counted for the log.
            if (to > 0.0)
                er = Value((to - double(time)) / to);
            else
                ++zeroTimePicks_;
        }
    }
    record[static_cast<std::size_t>(p_tabRCat.FieldIndex("FTc"))] = Value(double(time));
    record[static_cast<std::size_t>(p_tabRCat.FieldIndex("FEa"))] = ea;
    record[static_cast<std::size_t>(p_tabRCat.FieldIndex("FEr"))] = er;
    record[static_cast<std::size_t>(p_tabRCat.FieldIndex("FW"))] = Int(WaveId);

    qvdb::Transaction pathWrite(p_tabPath);
    qvdb::Transaction catalogueWrite(p_tabRCat);
    p_tabRCat.AppendRecord(std::span<const Value>(record));

    // The tracer gives each point the time of the segment that leaves it towards the source;
    // the table holds the time from the source.
    const std::size_t n = path.size();
    double fromSource = 0.0;
    for (std::size_t k = n; k-- > 0;) {
        const TCRayPoint& p = path[k];
        fromSource += double(p.t);
        p_tabPath.AppendRecord({Int(ray), Int(std::int64_t(n - k)), Value(double(p.x)),
                                Value(double(p.z)), Value(k == n - 1 ? 0.0 : fromSource),
                                Int(p.cell)});
    }
    std::optional<qvdb::Transaction> convWrite;
    if (convPoint) {
        convWrite.emplace(p_tabConvp);
        const float lift = kConvPointLift * Project->Resolution.y;
        p_tabConvp.AppendRecord({Int(ray), Int(WaveId), Value(double(convX)),
                                 Value(double(convZ + lift)), Value(double(convT)),
                                 p_tabSRC.FieldByName("FNr").AsValue()});
    }
    pathWrite.Commit();
    if (convWrite)
        convWrite->Commit();
    catalogueWrite.Commit();

    if (Coverage != nullptr)
        for (std::size_t k = 0; k + 1 < n; ++k)
            if (path[k].cell >= 0 && path[k].cell < CoverageSize)
                Coverage[path[k].cell] += 1.0f;
}

bool TNazliDM::RenewResultTables()
{
    SetErrorText({});
    p_tabRCat.Close();
    p_tabPath.Close();
    return TryCreate(p_tabRCat) && TryCreate(p_tabPath) && TryOpen(p_tabRCat) && TryOpen(p_tabPath);
}

bool TNazliDM::OpenVideoTable()
{
    SetErrorText({});
    p_tabVideo.Close();
    return TryCreate(p_tabVideo) && TryOpen(p_tabVideo);
}

bool TNazliDM::OpenConvPointTable()
{
    SetErrorText({});
    p_tabConvp.Close();
    return TryCreate(p_tabConvp) && TryOpen(p_tabConvp);
}

void TNazliDM::ClearResultTables()
{
    for (Table* t : {&p_tabRCat, &p_tabPath, &p_tabVideo, &p_tabConvp}) {
        if (!DBFileExists(t))
            continue;
        ClearTable(t);
        if (t->Active())
            t->Refresh();
    }
}

void TNazliDM::DeleteEmptyResultTables()
{
    for (Table* t : {&p_tabRCat, &p_tabPath, &p_tabVideo, &p_tabConvp}) {
        t->Close();
        if (!DBFileExists(t))
            continue;
        // Open, count and close; anything that fails counts as empty.
        if (DBFileExistsAndFilled(t, false) <= 0)
            RemoveTable(t);
    }
}

std::string TNazliDM::ErrorText() const
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorText_;
}

void TNazliDM::SetErrorText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    errorText_ = text;
}

namespace nazli
{

namespace
{

// Texts of the faults the string table has no text for, in its words.
constexpr char kNotFiniteVelocity[] =
    "Grid cell with infinite or undefined velocity is discovered in grid.   Application "
    "terminates.";
constexpr char kNegativeVelocity[] =
    "Grid cell with negative velocity is discovered in grid.   Application terminates.";
constexpr char kVelocityTooFast[] =
    "Grid cell with velocity above the project's velocity range is discovered in grid";
constexpr char kOthersBelowIt[] = " (the other cells fall below its resolution)";
constexpr char kTerminates[] = ".   Application terminates.";
constexpr char kMissingVelocity[] =
    "Grid cell without velocity (empty in the model table) is discovered in grid.   "
    "Application terminates.";
constexpr char kVelocityBelowResolution[] =
    "Grid cell with velocity below resolution (0.00001 of the greatest velocity) is discovered "
    "in grid.   Application terminates.";

// True when every cell but the fast one lies at or below its resolution (0.00001 of its
// velocity, as the grid takes it); a second fast cell does not.
bool OthersBelowResolution(const BCQuasiGrid& grid, int fast)
{
    const std::vector<float>& vv = grid.GetVV();
    const float res = vv[static_cast<std::size_t>(fast)] * 0.00001f;
    const int nz = grid.GetNz();
    const int end = (grid.GetNx() - 1) * nz;
    for (int i = 1; i < end; ++i)
        if (i % nz != 0 && i != fast && vv[static_cast<std::size_t>(i)] > res)
            return false;
    return true;
}

} // namespace

std::string CheckCellVelocities(const BCQuasiGrid& grid, float projectVMax)
{
    using Fault = BCQuasiGrid::VelocityFault;
    const Fault fault = grid.FindVelocityFault(projectVMax);
    const std::string cell = "Cell of " + grid.DescribeCellVelocity(fault.node) + ".";
    switch (fault.kind) {
    case Fault::None:
        return {};
    case Fault::NotPositive:
        if (grid.GetVV()[static_cast<std::size_t>(fault.node)] < 0.0f)
            return std::string(kNegativeVelocity) + "\n" + cell;
        return std::string(NazliString(sidZeroVelocity)) + "\n" + cell;
    case Fault::NotFinite:
        return std::string(kNotFiniteVelocity) + "\n" + cell;
    case Fault::BelowResolution:
        if (fault.greatest < 0) {
            char bound[32];
            std::snprintf(bound, sizeof bound, "%g", static_cast<double>(projectVMax));
            return std::string(kVelocityBelowResolution) + "\n" + cell +
                   "\nGreatest: the project's velocity bound " + bound + ".";
        }
        // The slow cells are sound when the greatest is beyond what the project allows: that
        // one is the fault.
        if (projectVMax > 0.0f &&
            grid.GetVV()[static_cast<std::size_t>(fault.greatest)] > projectVMax) {
            char bound[32];
            std::snprintf(bound, sizeof bound, "%g", static_cast<double>(projectVMax));
            return std::string(kVelocityTooFast) +
                   (OthersBelowResolution(grid, fault.greatest) ? kOthersBelowIt : "") +
                   kTerminates + "\nCell of " + grid.DescribeCellVelocity(fault.greatest) +
                   ".\nThe project's velocity bound: " + bound + ".";
        }
        return std::string(kVelocityBelowResolution) + "\n" + cell + "\nGreatest: cell of " +
               grid.DescribeCellVelocity(fault.greatest) + ".";
    }
    return {};
}

std::string CheckMissingVelocities(const BCQuasiGrid& grid, const std::string& folder)
{
    // Column 4 of the model table is the node's velocity, records in node order.
    qvdb::Table model(folder, SharedNames::kModelTable);
    model.SetReadOnly(true);
    model.Open();
    const int nz = grid.GetNz();
    const int end = (grid.GetNx() - 1) * nz;
    int node = 0;
    for (model.First(); !model.Eof() && node < end; model.Next(), ++node) {
        // Nodes of the bottom row own no cell: their velocity is never used.
        if (node % nz == 0 || !model.Fields(4).IsNull())
            continue;
        std::string where = grid.DescribeCellVelocity(node);
        where = where.substr(0, where.rfind(", velocity "));
        return std::string(kMissingVelocity) + "\nCell of " + where + ".";
    }
    return {};
}

} // namespace nazli
