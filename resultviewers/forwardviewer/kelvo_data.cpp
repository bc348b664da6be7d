/*
 * Keeps the forward viewer's tables: the ray catalogue and ray paths of the node, a sample table,
 * the source and receiver tables of the observation folder, and the ray coverage table. A caller
 * attaches a project and model, opens the tables, then calls MakeSample. MakeSample either copies
 * the rays matching the plan into the sample table or takes the whole catalogue, and points
 * current_ at the one chosen. The iterators, the coverage recount and the statistics all read the
 * ray set through current_, and report as empty when it is null or closed. Failures inside are
 * thrown as exceptions, then caught and turned into a false or a result code, with the reason kept
 * in lastError_.
 */
#include "resultviewers/forwardviewer/kelvo_data.h"

#include "foundation/dbtables/dbextrz.h"
#include "model/project/project.h"
#include "model/project/shared_functions.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using qvdb::TableError;
using qvdb::Value;

namespace
{

constexpr const char* kCatalogue = "raytime.db";
constexpr const char* kSample = "rtmp.db";
constexpr const char* kRayPaths = "raypath.db";
constexpr const char* kCoverage = "raycov.db";
// The leading fields of this catalogue index are matched by a wave and source pair in SetRange, so
// one range selects one source's rays of one wave.
constexpr const char* kCurveIndex = "WNsXr";

// Iterators take a point whose x is FLT_MAX as a request to rewind to the first item; any other
// value makes them advance.
bool AsksFirst(const BCFPoint& p)
{
    return p.x == FLT_MAX;
}

// 'S' selects the source table; any other kind selects the receiver table.
const char* SpreadTable(char kind)
{
    return kind == 'S' ? "src.db" : "rcv.db";
}

// A sampling step that failed, with the result MakeSample gives for it.
struct SampleFailure {
    int result;
    std::string reason;
};

} // namespace

TKelvoData::TKelvoData() = default;

// The sample table's name is set only by OpenTables, so an empty name means no sample file was
// ever placed.
TKelvoData::~TKelvoData()
{
    CloseTables(true, true);
    // The sample lives with the viewer; a file left behind is replaced by the next sample.
    if (!p_tabTmp.DatabaseName().empty())
        RemoveTable(&p_tabTmp);
}

// Only stores the pointers; nothing in this file deletes them.
void TKelvoData::Attach(const TCQV2Project* project, const BCQuasiGrid* grid)
{
    project_ = project;
    grid_ = grid;
}

// Always returns false, so callers can write `return Fail(...)`.
bool TKelvoData::Fail(const std::string& reason)
{
    lastError_ = reason;
    return false;
}

std::string TKelvoData::SpreadPath(char kind) const
{
    return qvdb::TableFilePath(project_->GetObsrvDir(), SpreadTable(kind));
}

bool TKelvoData::OpenTables()
{
    // Starts from a state with no ray set, whether or not the checks below pass.
    if (!project_)
        return Fail("no project is attached to the viewer's tables");
    CloseTables(true, true);
    current_ = nullptr;
    const std::string& node = project_->NodeDir;
    p_tabTmp.SetDatabaseName(node);
    p_tabTmp.SetTableName(kSample);
    p_tabCat.SetDatabaseName(node);
    p_tabCat.SetTableName(kCatalogue);
    p_tabRay.SetDatabaseName(node);
    p_tabRay.SetTableName(kRayPaths);
    p_tabDev.SetDatabaseName(project_->GetObsrvDir());
    p_tabDev.SetTableName(SpreadTable('S'));
    p_tabRC.SetDatabaseName(node);
    p_tabRC.SetTableName(kCoverage);
    for (qvdb::Query* q : {&p_qOne, &p_qTwo, &p_qAux})
        q->SetDatabaseName(node);
    try {
        // The catalogue is opened only to check it has rays and to count them. It is closed again
        // because SelectRaySet reopens it with the curve index.
        p_tabCat.Open();
        if (p_tabCat.IsEmpty()) {
            p_tabCat.Close();
            return Fail(fmt::format("the ray table \"{}\" holds no ray", p_tabCat.FilePath()));
        }
        catalogueCount_ = static_cast<std::int32_t>(p_tabCat.RecordCount());
        p_tabCat.Close();
        p_tabRay.Open();
        if (p_tabRay.IsEmpty()) {
            p_tabRay.Close();
            return Fail(
                fmt::format("the ray path table \"{}\" holds no point", p_tabRay.FilePath()));
        }
        // Reads FCol of the first path record. A null there marks the column and row fields as not
        // yet filled, and FillRayCells fills them.
        cellColumnsMissing_ = p_tabRay.FieldByName("FCol").IsNull();
        lastError_.clear();
        return true;
    } catch (const std::exception& e) {
        p_tabCat.Close();
        p_tabRay.Close();
        return Fail(e.what());
    }
}

// MakeSample passes false for both flags, so the ray path and coverage tables stay open across a
// new sample.
void TKelvoData::CloseTables(bool rayPaths, bool coverage)
{
    p_tabTmp.Close();
    if (rayPaths)
        p_tabRay.Close();
    p_tabCat.Close();
    p_tabDev.Close();
    p_qOne.Close();
    p_qTwo.Close();
    p_qAux.Close();
    if (coverage)
        p_tabRC.Close();
}

// ---- Node control values ----

bool TKelvoData::FillRayCells(int& rayMax)
{
    // Fills FCol and FRow of every path point from its cell. It also reports the largest number of
    // consecutive points sharing one FR, as rayMax.
    if (!grid_)
        return Fail("no model is attached to the viewer's tables");
    try {
        if (!p_tabRay.Active())
            p_tabRay.Open();
        else if (p_tabRay.HasRange())
            p_tabRay.CancelRange();
        const TPoint size = grid_->GetGridSize();
        const std::int64_t cells = std::int64_t(size.x) * size.y;
        const int fr = p_tabRay.FieldIndex("FR");
        const int fai = p_tabRay.FieldIndex("FAi");
        const int fcol = p_tabRay.FieldIndex("FCol");
        const int frow = p_tabRay.FieldIndex("FRow");
        if (fr < 0 || fai < 0 || fcol < 0 || frow < 0)
            throw TableError(TableError::Kind::Missing,
                             "the ray path table lacks one of FR, FAi, FCol, FRow");
        // Ray-path tables hold millions of points: one transaction, and Post writes only the
        // two changed fields.
        qvdb::Transaction write(p_tabRay);
        int run = 0;
        int longest = 0;
        std::int64_t previous = 0;
        for (p_tabRay.First(); !p_tabRay.Eof(); p_tabRay.Next()) {
            const std::int64_t ray = p_tabRay.Fields(fr).AsInteger();
            // The run > 0 test makes the first record start a run of 1 even when its ray id equals
            // the initial 0. Example: FR 1,1,1,2,2 gives runs 1,2,3,1,2 and rayMax 3.
            run = (run > 0 && ray == previous) ? run + 1 : 1;
            previous = ray;
            longest = std::max(longest, run);
            const std::int64_t cell = p_tabRay.Fields(fai).AsInteger();
            // A cell outside the model throws inside the open transaction, so no column or row
            // written so far is committed.
            if (cell < 0 || cell >= cells)
                throw TableError(TableError::Kind::Database,
                                 fmt::format("ray {} passes through cell {}, which the model "
                                             "of {} cells does not have",
                                             ray, cell, cells));
            const TPoint colRow = grid_->GetColRow(static_cast<int>(cell));
            p_tabRay.Edit();
            p_tabRay.Fields(fcol).SetInteger(colRow.x);
            p_tabRay.Fields(frow).SetInteger(colRow.y);
            p_tabRay.Post();
        }
        write.Commit();
        rayMax = longest;
        cellColumnsMissing_ = false;
        return true;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

int TKelvoData::GetMaxRaysPerShot()
{
    try {
        p_qOne.Close();
        p_qOne.ClearSql();
        // Each distinct wave and source pair is one shot. The largest record count over the shots'
        // index ranges is the result, or 0 on failure with the reason kept.
        p_qOne.AddSql(fmt::format("SELECT DISTINCT FW, FNs FROM \"{}\"", kCatalogue));
        p_qOne.Open();
        p_tabCat.Close();
        p_tabCat.SetIndexName(kCurveIndex);
        p_tabCat.Open();
        std::int64_t most = 0;
        for (; !p_qOne.Eof(); p_qOne.Next()) {
            const Value wave(p_qOne.FieldByName("FW").AsInteger());
            const Value source(p_qOne.FieldByName("FNs").AsInteger());
            p_tabCat.SetRange({wave, source}, {wave, source});
            most = std::max(most, p_tabCat.RecordCount());
        }
        p_qOne.Close();
        p_tabCat.Close();
        return static_cast<int>(most);
    } catch (const std::exception& e) {
        p_qOne.Close();
        p_tabCat.Close();
        Fail(e.what());
        return 0;
    }
}

bool TKelvoData::GetWaveList(std::string& waves)
{
    std::vector<int> ids;
    if (!project_ || !GetListOfDistinct(project_->NodeDir, kCatalogue, "FW", ids))
        return Fail(project_ ? qvdb::LastError() : "no project is attached");
    // The distinct FW values of the catalogue, joined into one string by IntVectToStr.
    waves = IntVectToStr(ids);
    return true;
}

bool TKelvoData::GetMaxTime(float& tmax)
{
    try {
        p_qOne.Close();
        p_qOne.ClearSql();
        p_qOne.AddSql(fmt::format("SELECT  MAX(FTc), MAX(FTo)  FROM  \"{}\"", kCatalogue));
        p_qOne.Open();
        const double tc = p_qOne.Fields(0).AsFloat();
        const double to = p_qOne.Fields(1).AsFloat();
        p_qOne.Close();
        // The larger of the computed and the observed maxima, so both kinds of curve fit under it.
        tmax = static_cast<float>(std::max(tc, to));
        return true;
    } catch (const std::exception& e) {
        p_qOne.Close();
        return Fail(e.what());
    }
}

// ---- Sampling ----

int TKelvoData::MakeSample()
{
    // Closes the sample, catalogue, spread tables and queries, while the ray path and coverage
    // tables stay open. Until the end, no ray set is selected.
    CloseTables(false, false);
    current_ = nullptr;
    txKey_.Reset();
    try {
        if (!project_)
            throw SampleFailure{msFailed, "no project is attached to the viewer's tables"};
        // A sample is built only when the plan limits the rays; with AllRays or an empty plan, the
        // ray set is the whole catalogue.
        if (!plan_.AllRays && !plan_.IsEmpty()) {
            // Values typed or read from the settings reach SQL only as checked numbers.
            std::string reason;
            if (!plan_.CheckSqlValues(&reason))
                throw SampleFailure{msFailed, reason};
            if (!MarkSpreadRecords('S') || !MarkSpreadRecords('R'))
                throw SampleFailure{msFailed, lastError_};
            if (!BuildSampleQuery())
                throw SampleFailure{msFailed, lastError_};
            // msEmpty is kept apart from msFailed: the query ran, but no ray matched.
            if (p_qOne.Eof())
                throw SampleFailure{msEmpty, "no ray matches the sampling plan"};
            CopySample();
            p_qOne.Close();
        }
        if (!SelectRaySet() || !OpenSpreadQuery('S') || !OpenSpreadQuery('R'))
            throw SampleFailure{msFailed, lastError_};
        lastError_.clear();
        return msDone;
    } catch (const SampleFailure& f) {
        // On every failure no ray set is left selected, so HasRaySet is false until a later
        // MakeSample succeeds.
        CloseTables(false, false);
        current_ = nullptr;
        lastError_ = f.reason;
        return f.result;
    } catch (const std::exception& e) {
        CloseTables(false, false);
        current_ = nullptr;
        lastError_ = e.what();
        return msUnexpected;
    }
}

void TKelvoData::CopySample()
{
    p_tabTmp.Close();
    // An existing sample file is reused and cleared inside the transaction below, not recreated.
    if (!DBFileExists(&p_tabTmp) && !CreateDBTable(&p_tabTmp))
        throw TableError(TableError::Kind::Database,
                         "the sample table cannot be created: " + qvdb::LastError());
    p_tabTmp.Open();
    // The previous sample stays whole until the new one is complete.
    qvdb::Transaction write(p_tabTmp);
    ClearTable(&p_tabTmp);
    const int n = p_tabTmp.FieldCount();
    std::vector<const qvdb::Field*> from;
    for (int i = 0; i < n; ++i)
        from.push_back(&p_qOne.FieldByName(p_tabTmp.Fields(i).Name()));
    std::vector<Value> record(static_cast<std::size_t>(n));
    std::int64_t row = 0;
    for (; !p_qOne.Eof(); p_qOne.Next(), ++row) {
        // copyHook_ is called with the row index before each record is copied.
        if (copyHook_)
            copyHook_(row);
        for (int i = 0; i < n; ++i)
            record[static_cast<std::size_t>(i)] = from[static_cast<std::size_t>(i)]->AsValue();
        p_tabTmp.AppendRecord(std::span<const Value>(record));
    }
    write.Commit();
}

bool TKelvoData::MarkSpreadRecords(char kind)
{
    const bool sources = kind == 'S';
    // A kind with no condition keeps its marks untouched, and the query then does not filter on
    // it.
    if (sources ? !plan_.HasSourceCond() : !plan_.HasReceiverCond())
        return true;
    const TIdRanges& ranges = sources ? plan_.GetSourceRanges() : plan_.GetReceiverRanges();
    const int j = sources ? plan_.SrcJ : plan_.RcvJ;
    const int k = sources ? plan_.SrcK : plan_.RcvK;
    try {
        p_tabDev.Close();
        p_tabDev.SetDatabaseName(project_->GetObsrvDir());
        p_tabDev.SetTableName(SpreadTable(kind));
        p_tabDev.SetIndexName("");
        p_tabDev.Open();
        // The marks of one table change together: either the whole new set or the old one.
        qvdb::Transaction write(p_tabDev);
        // The FM marks are nulled first, then set again by the ranges and by the every-jth rule. A
        // record either rule picks ends up marked.
        if (!NullifyField(&p_tabDev, "FM"))
            throw TableError(TableError::Kind::Database, qvdb::LastError());
        if (!ranges.empty())
            MarkIdRanges(p_tabDev, ranges);
        if (j != 0)
            MarkEveryJth(p_tabDev, j, k);
        write.Commit();
        p_tabDev.Close();
        return true;
    } catch (const std::exception& e) {
        p_tabDev.Close();
        return Fail(e.what());
    }
}

std::int64_t MarkIdRanges(qvdb::Table& table, const TIdRanges& ranges)
{
    // Expects the records in ascending FN order and the ranges ascending, because both the early
    // break and the resuming search rely on it. Example: ranges (3,5),(9,9) over ids 1..10. Ids 1
    // and 2 are skipped, 3 to 5 are marked, 6 to 8 match nothing, 9 is marked, and 10 breaks the
    // loop, so the count returned is 10.
    if (ranges.empty())
        return 0;
    const std::int64_t maxId = ranges.back().second;
    const int fn = table.FieldIndex("FN");
    const int fm = table.FieldIndex("FM");
    std::size_t hit = 0;
    std::int64_t read = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        ++read;
        const std::int64_t id = table.Fields(fn).AsInteger();
        if (id > maxId)
            break;
        if (id < ranges.front().first)
            continue;
        // Ranges and records both ascend, so the search resumes at the last range that held one.
        for (std::size_t r = hit; r < ranges.size(); ++r) {
            if (ranges[r].first <= id && id <= ranges[r].second) {
                table.Edit();
                table.Fields(fm).SetString("+");
                table.Post();
                hit = r;
                break;
            }
        }
    }
    return read;
}

void MarkEveryJth(qvdb::Table& table, int j, int k)
{
    // Starts at the k-th record counted from 1 (k of 1 or less means the first), then marks every
    // j-th record after it. Example: j = 3, k = 2 marks records 2, 5, 8 and so on. A record
    // already marked by a range is left as it is.
    if (j <= 0)
        return;
    const int fm = table.FieldIndex("FM");
    table.First();
    for (int i = 1; i < k && !table.Eof(); ++i)
        table.Next();
    while (!table.Eof()) {
        if (table.Fields(fm).IsNull()) {
            table.Edit();
            table.Fields(fm).SetString("+");
            table.Post();
        }
        for (int i = 0; i < j && !table.Eof(); ++i)
            table.Next();
    }
}

bool TKelvoData::BuildSampleQuery()
{
    try {
        std::vector<std::string> lines = {fmt::format("SELECT  * FROM  \"{}\"", kCatalogue),
                                          "WHERE"};
        // Each condition is wrapped in brackets and followed by an AND. The trailing AND is later
        // overwritten by the ORDER BY line.
        auto group = [&lines](const std::vector<std::string>& inner) {
            lines.emplace_back("(");
            lines.insert(lines.end(), inner.begin(), inner.end());
            lines.emplace_back(")");
            lines.emplace_back("AND");
        };
        auto spread = [this](char kind) {
            return std::vector<std::string>{
                fmt::format("   {}  IN", kind == 'S' ? "FNs" : "FNr"), "   (",
                fmt::format("       SELECT  FN  FROM {}", qvdb::QuotedTablePath(SpreadPath(kind))),
                "       WHERE FM IS NOT NULL", "   )"};
        };
        if (plan_.HasWaveCond()) {
            const std::string clause = plan_.GetWaveClause();
            if (clause.empty())
                return Fail("the wave list \"" + plan_.Waves + "\" is not a list of wave ids");
            group({clause});
        }
        if (plan_.HasErrorCond()) {
            const std::string clause = BuildErrorWindowClause(plan_);
            if (clause.empty())
                return Fail("the residual window cannot be written as a condition");
            group({clause});
        }
        if (plan_.HasSourceCond())
            group(spread('S'));
        if (plan_.HasReceiverCond())
            group(spread('R'));
        // Keeps the rays that have at least one point inside the selected column and row
        // rectangle. This relies on FCol and FRow having been filled.
        if (plan_.Subgrid) {
            TRect r;
            if (!grid_ || !grid_->GetSelSubgridColRow(r))
                return Fail("no subgrid of the model is selected");
            group({"   FR  IN", "   (", fmt::format("       SELECT  FR  FROM \"{}\"", kRayPaths),
                   fmt::format("       WHERE ((FCol BETWEEN  {} AND {}) AND (FRow BETWEEN  {} "
                               "AND {}))",
                               r.left, r.right, r.top, r.bottom),
                   "   )"});
        }
        // If no condition was added, the line overwritten here is the lone WHERE, so the query has
        // no condition. The order groups records by wave, then source, with receiver x ascending
        // within each group.
        lines.back() = "ORDER BY FW, FNs, FXr";
        p_qOne.Close();
        p_qOne.ClearSql();
        for (std::string& line : lines)
            p_qOne.AddSql(std::move(line));
        p_qOne.Open();
        return true;
    } catch (const std::exception& e) {
        p_qOne.Close();
        return Fail(e.what());
    }
}

bool TKelvoData::SelectRaySet()
{
    try {
        const bool sample = !plan_.AllRays && !plan_.IsEmpty();
        // Without a sample, the catalogue is closed and reopened with the curve index, so the ray
        // set is read in that index's order.
        current_ = sample ? &p_tabTmp : &p_tabCat;
        if (!sample) {
            p_tabCat.Close();
            p_tabCat.SetIndexName(kCurveIndex);
        }
        if (!current_->Active())
            current_->Open();
        // A window filter left on by the statistics would hide rays from the iterators and the
        // recount.
        current_->SetFiltered(false);
        current_->First();
        if (!p_tabRay.Active())
            p_tabRay.Open();
        // Resets the TX curve key, so curve iteration starts again from the first record.
        txKey_.Reset();
        return true;
    } catch (const std::exception& e) {
        if (current_)
            current_->Close();
        current_ = nullptr;
        return Fail(e.what());
    }
}

bool TKelvoData::HasSample() const
{
    return current_ == &p_tabTmp && p_tabTmp.Active();
}

bool TKelvoData::HasRaySet() const
{
    return current_ && current_->Active();
}

bool TKelvoData::OpenSpreadQuery(char kind)
{
    qvdb::Query& q = SpreadQuery(kind);
    try {
        q.Close();
        q.ClearSql();
        q.AddSql(
            fmt::format("SELECT  FN, FX, FZ  FROM {}", qvdb::QuotedTablePath(SpreadPath(kind))));
        // With a sample, only the stations named in the sample's FNs or FNr are listed. Without
        // one, all stations of the table are listed.
        if (HasSample()) {
            q.AddSql("WHERE  FN IN");
            q.AddSql("(");
            q.AddSql(fmt::format("SELECT DISTINCT  {}  FROM \"{}\"", kind == 'S' ? "FNs" : "FNr",
                                 current_->TableName()));
            q.AddSql(")");
        }
        q.Open();
        return true;
    } catch (const std::exception& e) {
        q.Close();
        return Fail(e.what());
    }
}

// ---- Iterators ----

bool TKelvoData::NextRay(bool first, int& wave)
{
    if (!HasRaySet() || !p_tabRay.Active())
        return false;
    try {
        if (first)
            current_->First();
        else
            current_->Next();
        if (current_->Eof())
            return false;
        const Value ray(current_->FieldByName("FR").AsInteger());
        // Limits the ray path table to the points of this ray, which NextRayPoint then walks.
        p_tabRay.SetRange({ray}, {ray});
        wave = static_cast<int>(current_->FieldByName("FW").AsInteger());
        return true;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

bool TKelvoData::NextRayPoint(BCFPoint& point)
{
    if (!p_tabRay.Active())
        return false;
    try {
        if (AsksFirst(point))
            p_tabRay.First();
        else
            p_tabRay.Next();
        if (p_tabRay.Eof())
            return false;
        // The point's y holds the ray path depth FZ.
        point.x = static_cast<float>(p_tabRay.FieldByName("FX").AsFloat());
        point.y = static_cast<float>(p_tabRay.FieldByName("FZ").AsFloat());
        return true;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

bool TKelvoData::FirstTXCurve(bool first, int& wave)
{
    if (!HasRaySet())
        return false;
    try {
        // With first, rewinds and takes the key of the first record. Otherwise the key is the one
        // NextTXPoint left when it stopped at the next curve's first record. Returns false once
        // the set is exhausted.
        if (first) {
            current_->First();
            txKey_.SetFromRecord(*current_);
        }
        wave = txKey_.Wave;
        return !current_->Eof();
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

bool TKelvoData::NextTXPoint(bool computed, BCFPoint& point)
{
    if (!HasRaySet())
        return false;
    try {
        // A FLT_MAX point reads the current record without advancing, so a curve's first call
        // returns the record the previous curve stopped on. Example with keys A, A, B: the calls
        // return records 1 and 2, then move to record 3, see key B, store B and return false,
        // leaving record 3 current for the next curve.
        if (!AsksFirst(point))
            current_->Next();
        TCTXCurveKey key;
        key.SetFromRecord(*current_);
        if (current_->Eof() || !(key == txKey_)) {
            // The record stays current and starts the next curve.
            txKey_ = key;
            return false;
        }
        point.x = static_cast<float>(current_->FieldByName("FXr").AsFloat());
        // y is the computed time FTc or the observed time FTo, taken from the same record.
        point.y = static_cast<float>(current_->FieldByName(computed ? "FTc" : "FTo").AsFloat());
        return true;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

bool TKelvoData::NextSampledSR(char kind, BCFPoint& point, int* id)
{
    qvdb::Query& q = SpreadQuery(kind);
    if (!q.Active())
        return false;
    try {
        if (AsksFirst(point))
            q.First();
        else
            q.Next();
        if (q.Eof())
            return false;
        point.x = static_cast<float>(q.FieldByName("FX").AsFloat());
        point.y = static_cast<float>(q.FieldByName("FZ").AsFloat());
        // id is optional; pass null when only the position is needed.
        if (id)
            *id = static_cast<int>(q.FieldByName("FN").AsInteger());
        return true;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

// Walks the whole spread table of the kind, regardless of any sample. The table is closed at the
// end, so a later call that does not rewind returns false.
bool TKelvoData::NextSpreadPoint(char kind, BCFPoint& point, int& id)
{
    try {
        if (AsksFirst(point)) {
            p_tabDev.Close();
            p_tabDev.SetDatabaseName(project_->GetObsrvDir());
            p_tabDev.SetTableName(SpreadTable(kind));
            p_tabDev.Open();
        } else if (p_tabDev.Active()) {
            p_tabDev.Next();
        } else {
            return false;
        }
        if (p_tabDev.Eof()) {
            p_tabDev.Close();
            return false;
        }
        point.x = static_cast<float>(p_tabDev.FieldByName("FX").AsFloat());
        point.y = static_cast<float>(p_tabDev.FieldByName("FZ").AsFloat());
        id = static_cast<int>(p_tabDev.FieldByName("FN").AsInteger());
        return true;
    } catch (const std::exception& e) {
        p_tabDev.Close();
        return Fail(e.what());
    }
}

int TKelvoData::GetCurrentCount()
{
    // 0 both without a ray set and on failure, with the reason kept in the second case.
    if (!HasRaySet())
        return 0;
    try {
        return static_cast<int>(current_->RecordCount());
    } catch (const std::exception& e) {
        Fail(e.what());
        return 0;
    }
}

// ---- Ray coverage ----

bool TKelvoData::RecountCoverage()
{
    // Invalidated and cleared before any check, so every failure leaves CoverageValid false and
    // the maxima at zero.
    CoverageValid = false;
    p_tabRC.Close();
    MaxRc = MaxRch = MaxRcv = 0;
    coverage_.clear();
    covered_.clear();
    if (!project_ || !grid_)
        return Fail("no project or model is attached to the viewer's tables");
    if (!HasRaySet())
        return Fail("no ray set is loaded");
    const TPoint size = grid_->GetGridSize();
    TCCoverageCounter counter(std::int64_t(size.x) * size.y);
    bool created = false;
    try {
        // Counting first: a ray table that cannot be read leaves the coverage table untouched.
        CountCurrentRays(counter);
        if (!DBFileExists(&p_tabRC)) {
            if (!CreateDBTable(&p_tabRC))
                throw TableError(TableError::Kind::Database,
                                 "the ray coverage table cannot be created: " + qvdb::LastError());
            created = true;
        }
        if (!OpenDBTable(&p_tabRC, false))
            throw TableError(TableError::Kind::Database,
                             "the ray coverage table cannot be opened: " + qvdb::LastError());
        WriteCoverage(counter, created);
        CoverageValid = true;
        lastError_.clear();
        return true;
    } catch (const std::exception& e) {
        p_tabRC.Close();
        MaxRc = MaxRch = MaxRcv = 0;
        coverage_.clear();
        covered_.clear();
        // A table created here and left empty would make the next recount find no record.
        if (created && !RemoveTable(&p_tabRC))
            return Fail(std::string(e.what()) + "; " + qvdb::LastError());
        return Fail(e.what());
    }
}

void TKelvoData::CountCurrentRays(TCCoverageCounter& counter)
{
    if (!p_tabRay.Active())
        p_tabRay.Open();
    const int fai = p_tabRay.FieldIndex("FAi");
    const int fx = p_tabRay.FieldIndex("FX");
    const int fz = p_tabRay.FieldIndex("FZ");
    const int fr = current_->FieldIndex("FR");
    if (fai < 0 || fx < 0 || fz < 0 || fr < 0)
        throw TableError(TableError::Kind::Missing, "the ray tables lack one of FR, FAi, FX, FZ");
    // Turns any window filter off, so every ray of the current set is counted.
    current_->SetFiltered(false);
    for (current_->First(); !current_->Eof(); current_->Next()) {
        const Value ray(current_->Fields(fr).AsInteger());
        // Each ray's points are fed to the counter in path order after BeginRay, so segments never
        // join points of different rays.
        p_tabRay.SetRange({ray}, {ray});
        counter.BeginRay();
        for (; !p_tabRay.Eof(); p_tabRay.Next())
            counter.AddPoint(p_tabRay.Fields(fai).AsInteger(), p_tabRay.Fields(fx).AsFloat(),
                             p_tabRay.Fields(fz).AsFloat());
    }
    // Removes the ray limit from the path table, so every path point is visible to the next
    // reader.
    p_tabRay.CancelRange();
}

void TKelvoData::WriteCoverage(const TCCoverageCounter& counter, bool created)
{
    const std::int64_t cells = counter.Cells();
    std::vector<std::array<std::int32_t, 3>> written(static_cast<std::size_t>(cells), {0, 0, 0});
    std::vector<char> present(static_cast<std::size_t>(cells), 0);
    std::array<std::int32_t, 3> maxima{0, 0, 0};
    // Copies one cell's three counts, raises the maxima and marks the cell as having a record.
    // Cells with zero counts are marked too, so they read as covered by 0.
    auto take = [&](std::int64_t cell) {
        const auto i = static_cast<std::size_t>(cell);
        for (int k = 0; k < 3; ++k) {
            written[i][static_cast<std::size_t>(k)] = counter.Count(k, cell);
            maxima[static_cast<std::size_t>(k)] =
                std::max(maxima[static_cast<std::size_t>(k)], counter.Count(k, cell));
        }
        present[i] = 1;
        return written[i];
    };
    std::int64_t n = 0;
    // Creation or reset and every count commit together, or the table stays as it was.
    qvdb::Transaction write(p_tabRC);
    // A new table gets one appended record per cell, from 0 to cells - 1, with zero counts
    // included. The hook runs before each of them.
    if (created) {
        for (std::int64_t cell = 0; cell < cells; ++cell) {
            if (coverageHook_)
                coverageHook_(n++);
            const auto c = take(cell);
            p_tabRC.AppendRecord({Value(cell), Value(std::int64_t(c[0])), Value(std::int64_t(c[1])),
                                  Value(std::int64_t(c[2]))});
        }
    } else {
        // The reset runs on the coverage table's own connection inside the same transaction, so it
        // rolls back with the counts.
        qvdb::Query reset(p_tabRC);
        reset.AddSql(fmt::format("UPDATE  \"{}\"", p_tabRC.TableName()));
        reset.AddSql("SET FRc = 0,  FRch = 0, FRcv = 0");
        reset.ExecSql();
        const int frc = p_tabRC.FieldIndex("FRc");
        const int frch = p_tabRC.FieldIndex("FRch");
        const int frcv = p_tabRC.FieldIndex("FRcv");
        if (frc < 0 || frch < 0 || frcv < 0)
            throw TableError(TableError::Kind::Missing,
                             "the ray coverage table lacks one of FRc, FRch, FRcv");
        for (p_tabRC.First(); !p_tabRC.Eof(); p_tabRC.Next()) {
            // A record of a cell the model does not have keeps its zeros.
            const std::int64_t cell = p_tabRC.Fields(0).AsInteger();
            // A record whose key lies outside the model keeps the zeros from the reset.
            if (cell < 0 || cell >= cells)
                continue;
            const auto c = take(cell);
            // A record missing for a cell is never visited, so that cell gets no count and no
            // record mark.
            if (c[0] == 0)
                continue;
            if (coverageHook_)
                coverageHook_(n++);
            p_tabRC.Edit();
            p_tabRC.Fields(frc).SetInteger(c[0]);
            p_tabRC.Fields(frch).SetInteger(c[1]);
            p_tabRC.Fields(frcv).SetInteger(c[2]);
            p_tabRC.Post();
        }
    }
    write.Commit();
    // The cached counts and maxima change only after the commit succeeds.
    coverage_ = std::move(written);
    covered_ = std::move(present);
    MaxRc = maxima[0];
    MaxRch = maxima[1];
    MaxRcv = maxima[2];
}

bool TKelvoData::CoverageInRange(int kind, std::int64_t cell, std::int32_t lower,
                                 std::int32_t upper, std::int32_t* out) const
{
    // A cell without a record reads as not in range.
    if (cell < 0 || cell >= static_cast<std::int64_t>(covered_.size()) ||
        !covered_[static_cast<std::size_t>(cell)])
        return false;
    const std::int32_t count =
        coverage_[static_cast<std::size_t>(cell)][static_cast<std::size_t>(std::clamp(kind, 0, 2))];
    if (out) {
        *out = count;
        return false;
    }
    // Both bounds are inclusive, so lower == upper asks for exactly that count.
    return lower <= count && count <= upper;
}

std::string TKelvoData::GetCoverageText(std::int64_t cell) const
{
    // The counts stay 0 for a cell without a record, because CoverageInRange then leaves c
    // untouched.
    std::int32_t c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        CoverageInRange(k, cell, 0, 0, &c[k]);
    return CoverageText(c[0], c[1], c[2]);
}

// ---- Statistics ----

void TKelvoData::SetWindowFilter(const std::optional<BCFRect>& window)
{
    if (!HasRaySet())
        return;
    if (!window) {
        current_->SetFiltered(false);
        return;
    }
    auto x = [this](float v) { return project_->GetVarStr(v, 'X'); };
    auto t = [this](float v) { return project_->GetVarStr(v, 'T'); };
    // Keeps records whose receiver x lies within the window's sides and whose observed and
    // computed times both lie between its bottom and top. The numbers are written by the project's
    // GetVarStr.
    current_->SetFilter(fmt::format("(FXr >= {}) AND (FXr <= {}) AND (FTo >= {}) AND (FTo <= {}) "
                                    "AND (FTc >= {}) AND (FTc <= {})",
                                    x(window->left), x(window->right), t(window->bottom),
                                    t(window->top), t(window->bottom), t(window->top)));
    current_->SetFiltered(true);
}

void TKelvoData::ComputeStatistics(const std::optional<BCFRect>& window)
{
    // windowed_ picks which accumulator GetStatsAccumulator returns, and it is set before any
    // early return.
    windowed_ = window.has_value();
    TCResidualStats& acc = windowed_ ? windowStats_ : stats_;
    acc.Clear();
    if (!HasRaySet())
        return;
    try {
        SetWindowFilter(window);
        current_->First();
        // A window holding no ray beeps, removes the filter and leaves the cleared accumulator.
        if (window && current_->Eof()) {
            qvos::Beep();
            SetWindowFilter(std::nullopt);
            return;
        }
        const int ea = current_->FieldIndex("FEa");
        const int er = current_->FieldIndex("FEr");
        for (; !current_->Eof(); current_->Next())
            acc.Add(current_->Fields(ea).AsFloat(), current_->Fields(er).AsFloat());
        // Two passes: the means must be finished before the second pass adds each record's
        // deviation from them.
        acc.FinishMeans();
        for (current_->First(); !current_->Eof(); current_->Next())
            acc.AddDeviation(current_->Fields(ea).AsFloat(), current_->Fields(er).AsFloat());
        acc.FinishDeviations();
        SetWindowFilter(std::nullopt);
    } catch (const std::exception& e) {
        acc.Clear();
        Fail(e.what());
        try {
            SetWindowFilter(std::nullopt);
        } catch (const std::exception&) {
            // The table failed already; its reason is the one kept.
        }
    }
}

const TCResidualStats& TKelvoData::GetStatsAccumulator() const
{
    return windowed_ ? windowStats_ : stats_;
}

double TKelvoData::GetMaxAbsRelError()
{
    const std::string table = HasRaySet() ? current_->TableName() : std::string(kCatalogue);
    p_qAux.Close();
    p_qAux.ClearSql();
    // The square of FEr is taken so MAX picks the largest magnitude. Example: FEr values -0.3 and
    // 0.2 give 0.09, and the root is 0.3.
    p_qAux.AddSql(fmt::format("SELECT  MAX(FEr*FEr)  FROM \"{}\"", table));
    p_qAux.Open();
    // With no ray set, the catalogue is read instead, and no result row is reported as an error.
    if (p_qAux.Eof()) {
        p_qAux.Close();
        throw TableError(TableError::Kind::State, "the ray set holds no ray");
    }
    const double v = p_qAux.Fields(0).AsFloat();
    p_qAux.Close();
    return std::sqrt(v);
}

void TKelvoData::FillErrorDistribution(const std::function<void(double)>& add)
{
    const std::string table = HasRaySet() ? current_->TableName() : std::string(kCatalogue);
    p_qAux.Close();
    p_qAux.ClearSql();
    p_qAux.AddSql(fmt::format("SELECT  FEr  FROM \"{}\"", table));
    p_qAux.Open();
    // Every FEr of the current set, or of the catalogue when no ray set is loaded, is passed to
    // add in table order.
    for (; !p_qAux.Eof(); p_qAux.Next())
        add(p_qAux.Fields(0).AsFloat());
    p_qAux.Close();
}
