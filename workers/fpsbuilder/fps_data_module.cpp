/*
 * TDM0 holds a node's six tables: three read-only observation tables (sources, receivers,
 * catalogue) and three the builders write (dvc, the eik time fields, the fps feasible points). At
 * start-up, CheckTables uses the files on disk and a fingerprint of the inputs to decide what can
 * be reused, and sets params' stale flags. Cleanup later removes whatever is still flagged stale.
 * Each builder table is first created and then opened. Fields are written to and read from eik,
 * and points are written to fps, where a reduction marks a few rows per ray. SetDatabase must come
 * before any opening, and the fingerprint needs project, curve and params set. The StepWalk
 * queries kept in walks_ are dropped by every CloseTables.
 */
#include "workers/fpsbuilder/fps_data_module.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "workers/fpsbuilder/hfps_params.h"
#include "workers/fpsbuilder/input_fingerprint.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace sn = SharedNames;

TDM0::TDM0()
{
    // Numbers in SQL texts and settings are read and written with a full stop.
    std::setlocale(LC_NUMERIC, "C");
    // Only the names are set here; SetDatabase supplies the folder.
    p_tabSrc.SetTableName(sn::kSourceTable);
    p_tabRcv.SetTableName(sn::kReceiverTable);
    p_tabDev.SetTableName(sn::kDvcTable);
    p_tabFPS.SetTableName(sn::kFpsTable);
    p_tabCat.SetTableName(sn::kRayTimeTable);
    p_tabEik.SetTableName(sn::kEikTable);
    // The observation tables belong to other modules: the builders only read them.
    p_tabSrc.SetReadOnly(true);
    p_tabRcv.SetReadOnly(true);
    p_tabCat.SetReadOnly(true);
}

TDM0::~TDM0()
{
    CloseTables(kTabAll);
}

void TDM0::SetDatabase(const std::string& nodeFolder)
{
    folder_ = nodeFolder;
    for (qvdb::Table* t : {&p_tabSrc, &p_tabRcv, &p_tabDev, &p_tabFPS, &p_tabCat, &p_tabEik}) {
        // Each table is closed first so it does not stay open in the previous folder.
        t->Close();
        t->SetDatabaseName(nodeFolder);
    }
}

// Places 1 to 6 give the opening order: source, receiver, catalogue, dvc, eik, fps; any other
// number falls to fps.
qvdb::Table* TDM0::TableAt(int place)
{
    switch (place) {
    case 1:
        return &p_tabSrc;
    case 2:
        return &p_tabRcv;
    case 3:
        return &p_tabCat;
    case 4:
        return &p_tabDev;
    case 5:
        return &p_tabEik;
    default:
        return &p_tabFPS;
    }
}

namespace
{
// The open bit of each place of the opening order.
constexpr std::uint8_t kPlaceBits[6] = {kTabSrc, kTabRcv, kTabCat, kTabDev, kTabEik, kTabFps};
} // namespace

// Returns 0 when every requested table is open, otherwise the place of the first one that failed:
// a failing catalogue gives 3. Tables already open are skipped.
int TDM0::OpenTables(std::uint8_t bits)
{
    for (int place = 1; place <= 6; ++place) {
        if ((bits & kPlaceBits[place - 1]) == 0)
            continue;
        qvdb::Table* t = TableAt(place);
        if (t->Active())
            continue;
        if (!OpenDBTable(t, false)) {
            // The error text is saved and put back after the close, so the caller still sees why
            // the opening failed.
            const std::string why = qvdb::LastError();
            // A failure closes every table, including those that were open before this call.
            CloseTables(kTabAll);
            qvdb::SetLastError(why);
            return place;
        }
    }
    return 0;
}

void TDM0::CloseTables(std::uint8_t bits)
{
    // The walks are queries over these tables, so they are dropped before any table closes.
    for (auto& w : walks_)
        w.reset();
    for (int place = 1; place <= 6; ++place)
        if ((bits & kPlaceBits[place - 1]) != 0)
            TableAt(place)->Close();
}

void TDM0::CheckTables()
{
    CloseTables(kTabDev | kTabEik | kTabFps);
    // Fields count as reusable only when both eik and dvc pass the fill check and the stored
    // fingerprint matches the current inputs.
    bool fieldsValid =
        DBFileExistsAndFilled(&p_tabEik, false) > 0 && DBFileExistsAndFilled(&p_tabDev, false) > 0;
    // Fields of other inputs (another model or grid, curve, spread or catalogue), or of a run
    // that did not finish, are not reused.
    fieldsValid = fieldsValid && FieldsMatchInputs();
    if (!fieldsValid) {
        // Stale fields mark the points stale too, and all three builder tables are removed.
        params->fieldsStale = 1;
        params->pointsStale = 1;
        RemoveTable(&p_tabDev);
        RemoveTable(&p_tabEik);
        RemoveTable(&p_tabFPS);
        return;
    }
    params->fieldsStale = 0;
    // With fields reusable, points are reused only when fps also passes the fill check.
    if (DBFileExistsAndFilled(&p_tabFPS, false) > 0) {
        params->pointsStale = 0;
    } else {
        params->pointsStale = 1;
        RemoveTable(&p_tabFPS);
    }
}

void TDM0::Cleanup()
{
    CloseTables(kTabDev | kTabEik | kTabFps);
    // Without params there are no stale flags to act on.
    if (params == nullptr)
        return;
    // Failures are left as they are: the next start-up checks the tables again.
    if (params->fieldsStale != 0) {
        RemoveTable(&p_tabDev);
        RemoveTable(&p_tabEik);
        RemoveTable(&p_tabFPS);
    } else if (params->pointsStale != 0) {
        RemoveTable(&p_tabFPS);
    }
}

// Returns -1 when dvc cannot be created, an OpenTables place on an opening failure, -2 when
// building fails, and 0 otherwise. Only dvc stays open afterwards.
int TDM0::MakePointTable()
{
    p_tabDev.Close();
    if (!CreateDBTable(&p_tabDev))
        return -1;
    if (const int n = OpenTables(kTabSrc | kTabRcv | kTabDev | kTabCat); n != 0)
        return n;
    fieldCount = 0;
    const bool built = BuildPointTable();
    CloseTables(kTabSrc | kTabRcv | kTabCat);
    return built ? 0 : -2;
}

int TDM0::CreateFieldTable()
{
    p_tabEik.Close();
    if (!CreateDBTable(&p_tabEik))
        return -1;
    // Returns 0, or 5 (eik's place) when the opening fails.
    return OpenTables(kTabEik);
}

int TDM0::CreatePointSetTable()
{
    p_tabFPS.Close();
    if (!CreateDBTable(&p_tabFPS))
        return -1;
    // The counter restarts so that the new table's FN values begin at 1, since StoreFeasiblePoints
    // increments before use. Returns 0 or 6.
    fnCounter = 0;
    return OpenTables(kTabFps);
}

std::vector<TDM0::FieldPoint> TDM0::FieldPoints()
{
    std::vector<FieldPoint> points;
    qvdb::Query q(p_tabDev);
    // Takes every row with FD 'R' plus any row with a negative FE, ordered by FD and then FId; FE
    // becomes the point's id.
    q.SetSql("SELECT FE, FX, FZ FROM \"dvc.db\" WHERE (FD = 'R') OR (FE < 0) ORDER BY FD, FId");
    for (q.Open(); !q.Eof(); q.Next())
        points.push_back({static_cast<std::int32_t>(q.Fields(0).AsInteger()),
                          static_cast<float>(q.Fields(1).AsFloat()),
                          static_cast<float>(q.Fields(2).AsFloat())});
    return points;
}

namespace
{
// The field identifier under which eik.db keeps the fingerprint of its inputs.
constexpr std::int64_t kInputsField = 0;
// Changes whenever what goes into the fingerprint changes, so older fingerprints never match.
constexpr std::int64_t kInputsRecipe = 1;

void AppendInputs(qvdb::Table& eik, std::uint64_t inputs)
{
    for (std::int64_t half = 0; half < 2; ++half) {
        // The 64-bit value is stored as two 32-bit halves, each exact in a double: FN 0 holds the
        // low half and FN 1 the high half. For 0x0000000500000007 the rows are (0, 0, 7) and (0,
        // 1, 5).
        const double bits = static_cast<double>((inputs >> (32 * half)) & 0xffffffffULL);
        eik.AppendRecord({qvdb::Value(kInputsField), qvdb::Value(half), qvdb::Value(bits)});
    }
}

// Every row of the query's result into the fingerprint, nulls marked.
void AddRows(TCFingerprint& f, qvdb::Query& q)
{
    for (q.Open(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i) {
            std::visit(
                [&f](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // Each value is added by its own type, and a null gets its own mark.
                    if constexpr (std::is_same_v<T, std::monostate>)
                        f.AddNull();
                    else if constexpr (std::is_same_v<T, std::string>)
                        f.Add(std::string_view(v));
                    else
                        f.Add(v);
                },
                q.Fields(i).AsValue());
        }
    }
    q.Close();
}
} // namespace

std::optional<std::uint64_t> TDM0::FieldInputs()
{
    if (project == nullptr || curve == nullptr || params == nullptr) {
        qvdb::SetLastError("the builder is not set up");
        return std::nullopt;
    }
    TCFingerprint f;
    f.Add(kInputsRecipe);
    BCQuasiGrid model;
    std::string why;
    // The model is loaded fresh from the project's model folder, not taken from any grid in
    // memory.
    if (!model.LoadModelDb(project->GetIniModelDir(), false, 1, false, &why)) {
        qvdb::SetLastError(why);
        return std::nullopt;
    }
    int nx = 0, nz = 0;
    model.GetGridDimensions(nx, nz);
    f.Add(std::int64_t{nx});
    f.Add(std::int64_t{nz});
    // Each array's size goes in before its values, so the same numbers split differently between
    // arrays give a different fingerprint.
    for (const std::vector<float>* column : {&model.GetXX(), &model.GetZZ(), &model.GetVV()}) {
        f.Add(static_cast<std::int64_t>(column->size()));
        for (const float v : *column)
            f.Add(v);
    }
    f.Add(static_cast<std::int64_t>(curve->Points.size()));
    for (const TCFCrvPoint& p : curve->Points) {
        f.Add(static_cast<double>(p.x));
        f.Add(static_cast<double>(p.y));
    }
    f.Add(std::int64_t{params->wave});
    const BCFPoint res = project->GetCompuRes();
    f.Add(res.x);
    f.Add(res.y);
    try {
        for (const char* table : {sn::kSourceTable, sn::kReceiverTable}) {
            qvdb::Query q(folder_);
            // Ordering by FN makes the result independent of the order rows are stored in.
            q.SetSql(std::string("SELECT FN, FX, FZ FROM \"") + table + "\" ORDER BY FN");
            AddRows(f, q);
        }
        qvdb::Query rays(folder_);
        rays.AddSql("SELECT FNs, FNr, FXs, FZs, FXr, FZr, FTo FROM \"raytime.db\"");
        // Only this wave's rays are included, in a fixed order.
        rays.AddSql("WHERE FW = :w ORDER BY FNs, FNr, FR");
        rays.SetParam("w", qvdb::Value(std::int64_t{params->wave}));
        AddRows(f, rays);
        AddFieldInputs(f);
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return std::nullopt;
    }
    return f.Value();
}

std::optional<std::uint64_t> TDM0::StoredFieldInputs()
{
    try {
        qvdb::Query q(folder_);
        q.SetSql("SELECT FN, FT FROM \"eik.db\" WHERE FNr = :id ORDER BY FN");
        q.SetParam("id", qvdb::Value(kInputsField));
        std::uint64_t value = 0;
        std::int64_t half = 0;
        // The rows must be FN 0 and then FN 1, each FT a whole number from 0 to 4294967295. A null
        // is read as -1 and fails, and NaN fails the !(d >= 0) test.
        for (q.Open(); !q.Eof(); q.Next(), ++half) {
            const qvdb::Field& bits = q.Fields(1);
            const double d = bits.IsNull() ? -1.0 : bits.AsFloat();
            if (half > 1 || q.Fields(0).AsInteger() != half || !(d >= 0.0) || d > 4294967295.0 ||
                d != std::floor(d))
                return std::nullopt;
            value |= static_cast<std::uint64_t>(d) << (32 * half);
        }
        // No rows or one row, as when no fingerprint was stored, gives no value.
        return half == 2 ? std::optional<std::uint64_t>(value) : std::nullopt;
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return std::nullopt;
    }
}

bool TDM0::FieldsMatchInputs()
{
    const std::optional<std::uint64_t> stored = StoredFieldInputs();
    // The current inputs are computed only when a stored fingerprint exists, which avoids loading
    // the model otherwise.
    const std::optional<std::uint64_t> current = stored ? FieldInputs() : std::nullopt;
    return stored && current && *stored == *current;
}

bool TDM0::StoreTimeField(std::int32_t fieldId, std::span<const float> times,
                          std::optional<std::uint64_t> inputs)
{
    try {
        qvdb::Transaction t(p_tabEik);
        qvdb::Value row[3];
        row[0] = qvdb::Value(std::int64_t{fieldId});
        for (std::size_t i = 0; i < times.size(); ++i) {
            row[1] = qvdb::Value(static_cast<std::int64_t>(i));
            // NaN times are stored as null; LoadTimeField turns null back into NaN.
            row[2] = std::isnan(times[i]) ? qvdb::Value() : qvdb::Value(double(times[i]));
            p_tabEik.AppendRecord(std::span<const qvdb::Value>(row, 3));
        }
        // Appending the fingerprint in the same transaction commits it together with the field's
        // times.
        if (inputs)
            AppendInputs(p_tabEik, *inputs);
        t.Commit();
        return true;
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return false;
    }
}

bool TDM0::StoreFieldInputs(std::uint64_t inputs)
{
    try {
        qvdb::Transaction t(p_tabEik);
        AppendInputs(p_tabEik, inputs);
        t.Commit();
        return true;
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return false;
    }
}

FieldLoad TDM0::LoadTimeField(std::int32_t fieldId, std::span<float> buffer)
{
    try {
        qvdb::Query q(p_tabEik);
        q.SetSql("SELECT FN, FT FROM \"eik.db\" WHERE FNr = :id ORDER BY FN");
        q.SetParam("id", qvdb::Value(std::int64_t{fieldId}));
        std::size_t n = 0;
        for (q.Open(); !q.Eof(); q.Next()) {
            // A field is whole only with every FN from 0 on, once.
            if (n >= buffer.size() || q.Fields(0).AsInteger() != static_cast<std::int64_t>(n))
                return FieldLoad::Missing;
            const qvdb::Field& ft = q.Fields(1);
            buffer[n++] = ft.IsNull() ? std::numeric_limits<float>::quiet_NaN()
                                      : static_cast<float>(ft.AsFloat());
        }
        // Fewer rows than the buffer holds also count as missing.
        return n == buffer.size() ? FieldLoad::Loaded : FieldLoad::Missing;
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
        return FieldLoad::Failed;
    }
}

bool TDM0::StoreFeasiblePoints(const TCEllipse& list)
{
    if (list.empty())
        return true;
    // The counter is put back on failure so that the next FN continues from the last committed
    // row.
    const std::int32_t before = fnCounter;
    try {
        qvdb::Transaction t(p_tabFPS);
        for (const TCEllipsePoint& p : list) {
            const std::int32_t fn = ++fnCounter;
            // The four ray ids come from the curFNs, curFNr, curFNs1 and curFNr1 members set by
            // the caller; the last two columns start null and are filled by the reduction.
            p_tabFPS.AppendRecord(
                {qvdb::Value(std::int64_t{fn}), qvdb::Value(double(p.x)), qvdb::Value(double(p.z)),
                 qvdb::Value(std::int64_t{curFNs}), qvdb::Value(std::int64_t{curFNr}),
                 qvdb::Value(std::int64_t{curFNs1}), qvdb::Value(std::int64_t{curFNr1}),
                 qvdb::Value(std::string(1, p.kind)), qvdb::Value(std::int64_t{p.row}),
                 qvdb::Value(std::int64_t{p.vertical}), qvdb::Value(), qvdb::Value()});
        }
        t.Commit();
        return true;
    } catch (const qvdb::TableError& e) {
        fnCounter = before;
        qvdb::SetLastError(e.what());
        return false;
    }
}

bool TDM0::HasFeasiblePoints()
{
    qvdb::Query q(p_tabFPS);
    q.SetSql("SELECT COUNT(*) FROM \"fps.db\"");
    q.Open();
    return !q.Eof() && q.Fields(0).AsInteger() > 0;
}

void TDM0::ClearReduction()
{
    qvdb::Query q(p_tabFPS);
    q.AddSql("UPDATE \"fps.db\"");
    // Clears the marks of both passes on every point.
    q.AddSql("SET FRed = NULL, FXT1 = NULL");
    q.ExecSql();
}

void TDM0::LoadRayList(IPointVect& list, bool firstPass)
{
    list.clear();
    qvdb::Query q(p_tabFPS);
    // The first pass groups rays by FNs and FNr, the second by FNs1 and FNr1.
    q.SetSql(firstPass ? "SELECT DISTINCT FNs, FNr FROM \"fps.db\""
                       : "SELECT DISTINCT FNs1, FNr1 FROM \"fps.db\"");
    for (q.Open(); !q.Eof(); q.Next())
        list.emplace_back(static_cast<std::int32_t>(q.Fields(0).AsInteger()),
                          static_cast<std::int32_t>(q.Fields(1).AsInteger()));
}

void TDM0::ReducePointSet(const std::pair<std::int32_t, std::int32_t>& ray, bool firstPass)
{
    // Without params the reduction keeps five verticals.
    const int degree = params != nullptr ? params->Degree : 5;
    qvdb::Query q(p_tabFPS);
    q.AddSql("SELECT FZ, FVrt, FKind, FN FROM  \"fps.db\"");
    q.AddSql(firstPass ? "WHERE (FNs = :s) AND (FNr = :r)" : "WHERE (FNs1 = :s) AND (FNr1 = :r)");
    // Deepest first; on equal depth the verticals in the ray's direction.
    q.AddSql(IsForwardPair(ray, firstPass) ? "ORDER BY FZ, FVrt, FKind"
                                           : "ORDER BY FZ, FVrt DESC, FKind DESC");
    q.SetParam("s", qvdb::Value(std::int64_t{ray.first}));
    q.SetParam("r", qvdb::Value(std::int64_t{ray.second}));
    std::vector<std::int32_t> kept;
    std::vector<std::int32_t> marks;
    // Keeps the first row of each new vertical until Degree verticals are kept: with Degree 5 and
    // rows on verticals 4, 4, 5, 6, the second row on 4 is skipped.
    for (q.Open(); !q.Eof() && static_cast<int>(kept.size()) < degree; q.Next()) {
        const auto vertical = static_cast<std::int32_t>(q.Fields(1).AsInteger());
        if (std::find(kept.begin(), kept.end(), vertical) != kept.end())
            continue;
        kept.push_back(vertical);
        marks.push_back(static_cast<std::int32_t>(q.Fields(3).AsInteger()));
    }
    q.Close();
    // The marks are written only after the select is closed.
    for (const std::int32_t fn : marks)
        MarkReduced(fn, firstPass);
}

void TDM0::MarkReduced(std::int32_t fn, bool firstPass)
{
    qvdb::Query q(p_tabFPS);
    // Only unmarked rows are updated, so a point marked in an earlier pass keeps its mark; the
    // second pass also sets FXT1 to "1".
    q.SetSql(firstPass ? "UPDATE \"fps.db\" SET FRed = :m WHERE (FN = :fn) AND (FRed IS NULL)"
                       : "UPDATE \"fps.db\" SET FRed = :m, FXT1 = :p WHERE (FN = :fn) AND "
                         "(FRed IS NULL)");
    q.SetParam("m", qvdb::Value(std::string("*")));
    if (!firstPass)
        q.SetParam("p", qvdb::Value(std::string("1")));
    q.SetParam("fn", qvdb::Value(std::int64_t{fn}));
    q.ExecSql();
}

qvdb::Query* TDM0::StepWalk(int slot, qvdb::Table& table, int& count,
                            const std::function<bool(qvdb::Query&)>& setUp)
{
    std::unique_ptr<qvdb::Query>& q = walks_[slot];
    // A zero count starts a new walk: setUp prepares the query, and the count takes its record
    // total. Later calls step to the next row. A finished walk empties the slot but leaves the
    // count as it is, so the caller must set it back to 0 to start again.
    if (count == 0) {
        q = std::make_unique<qvdb::Query>(table);
        if (!setUp(*q)) {
            q.reset();
            return nullptr;
        }
        q->Open();
        count = static_cast<int>(q->RecordCount());
    } else if (q) {
        q->Next();
    }
    if (!q || q->Eof()) {
        q.reset();
        return nullptr;
    }
    return q.get();
}

bool TDM0::IsForwardPair(const std::pair<std::int32_t, std::int32_t>& /*ray*/, bool firstPass)
{
    // The ray is not looked at: only the pass decides the order.
    return firstPass;
}

float TDM0::ResX() const
{
    // Without a project the resolution is 0.
    return project != nullptr ? project->GetCompuRes().x : 0.0f;
}

float TDM0::ResZ() const
{
    return project != nullptr ? project->GetCompuRes().y : 0.0f;
}
