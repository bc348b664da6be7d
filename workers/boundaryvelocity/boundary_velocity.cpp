/*
 * Derives boundary times and velocities for one node's horizon table and writes them back into
 * that table. ReadRows loads every row. ComputeFTb gives each row kept by the first reduction pass
 * a time of its ray's travel time minus the field time at the row's grid edge. ComputeVelocities
 * chains each source's kept points in FN order into velocity segments, and FillGaps spreads the
 * known velocities over every other row. Steps that fail throw a Stop with a result code, which
 * EvaluateBoundaryVelocity turns into the TuskelRun that TuskelResultText words.
 */
#include "workers/boundaryvelocity/boundary_velocity.h"

#include "foundation/dbtables/table.h"
#include "model/project/shared_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qvtuskel
{
namespace
{

struct Row {
    std::int64_t fn = 0;
    double x = 0.0;
    double z = 0.0;
    std::int64_t source = 0;
    std::int64_t receiver = 0;
    bool vertical = false; // "v": a vertical-edge midpoint
    std::int64_t hrz = 0;
    std::int64_t vrt = 0;
    // A null FXT1 marks a row that takes part; only such rows get a new FTb and a place in a
    // velocity chain.
    bool kept = false; // FXT1 null: kept by the first reduction pass
    // tb starts from the stored FTb and vb starts empty, so rows that are not kept write back the
    // FTb they were read with.
    std::optional<double> tb;
    std::optional<double> vb;
};

// A result code raised from inside the steps.
struct Stop {
    int code;
    std::string detail;
};

// A null field gives nothing rather than a number, so a missing time can be told apart from a zero
// time.
std::optional<double> Number(const qvdb::Field& f)
{
    if (f.IsNull())
        return std::nullopt;
    return f.AsFloat();
}

// The one value of a lookup, or nothing when the query gives no row or more than one.
std::optional<double> SingleValue(qvdb::Query& q)
{
    q.Open();
    std::optional<double> value;
    int rows = 0;
    for (; !q.Eof(); q.Next()) {
        // Reading stops at the second row, so rows ends at 2 and the lookup gives nothing; one row
        // holding null also gives nothing.
        if (++rows > 1)
            break;
        value = Number(q.Fields(0));
    }
    q.Close();
    return rows == 1 ? value : std::nullopt;
}

std::vector<Row> ReadRows(qvdb::Table& table)
{
    std::vector<Row> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        Row r;
        r.fn = table.FieldByName("FN").AsInteger();
        r.x = table.FieldByName("FX").AsFloat();
        r.z = table.FieldByName("FZ").AsFloat();
        r.source = table.FieldByName("FNs").AsInteger();
        r.receiver = table.FieldByName("FNr").AsInteger();
        r.vertical = table.FieldByName("FKind").AsString() == "v";
        r.hrz = table.FieldByName("FHrz").AsInteger();
        r.vrt = table.FieldByName("FVrt").AsInteger();
        r.kept = table.FieldByName("FXT1").IsNull();
        r.tb = Number(table.FieldByName("FTb"));
        rows.push_back(r);
    }
    return rows;
}

void ComputeFTb(const std::string& folder, int wave, std::int64_t nz, std::int64_t n,
                std::vector<Row>& rows)
{
    // Both lookups are prepared once and rebound for each row.
    qvdb::Query ray(folder);
    ray.SetSql("SELECT FTo FROM \"raytime.db\" WHERE (FW = :w) AND (FNs = :s) AND (FNr = :r)");
    qvdb::Query eik(folder);
    eik.SetSql("SELECT FT FROM \"eik.db\" WHERE (FNr = :r) AND (FN = :n)");
    for (Row& r : rows) {
        if (!r.kept)
            continue;
        ray.SetParam("w", qvdb::Value(std::int64_t{wave}));
        ray.SetParam("s", qvdb::Value(r.source));
        ray.SetParam("r", qvdb::Value(r.receiver));
        std::optional<double> t0;
        try {
            t0 = SingleValue(ray);
        } catch (const qvdb::TableError& e) {
            throw Stop{trNoRay, e.what()};
        }
        // A missing or negative ray time stops the whole run with trNoRay instead of skipping the
        // row.
        if (!t0 || *t0 < 0.0)
            throw Stop{trNoRay, fmt::format("no single ray of source {} and receiver {}", r.source,
                                            r.receiver)};
        // Horizontal-edge cells number vrt*nz+hrz, and vertical-edge cells come after all n of
        // them; with nz 5 and n 25, vrt 2 and hrz 3 give 13, or 38 on a vertical edge.
        const std::int64_t index = r.vrt * nz + r.hrz + (r.vertical ? n : 0);
        eik.SetParam("r", qvdb::Value(r.receiver));
        eik.SetParam("n", qvdb::Value(index));
        std::optional<double> tr;
        try {
            tr = SingleValue(eik);
        } catch (const qvdb::TableError& e) {
            throw Stop{trNoFieldTime, e.what()};
        }
        if (!tr || *tr < 0.0)
            throw Stop{trNoFieldTime,
                       fmt::format("no single field time of receiver {} at {}", r.receiver, index)};
        // For a ray time of 1.2 and a field time of 0.5, FTb becomes 0.7.
        r.tb = *t0 - *tr;
    }
}

// The next point of the source's chain after position b, with the segment's velocity.
std::optional<std::pair<std::size_t, double>> NextChainPoint(const std::vector<Row*>& points,
                                                             std::size_t b)
{
    const Row& pb = *points[b];
    for (std::size_t a = b + 1; a < points.size(); ++a) {
        const Row& pa = *points[a];
        // A point with b's own receiver, or any point without a time, is passed over, and so is a
        // later point whose time is not more than 0.00001 below b's.
        if (pa.receiver == pb.receiver || !pa.tb || !pb.tb)
            continue;
        const double dt = *pb.tb - *pa.tb;
        if (!(dt > 0.00001))
            continue;
        // For b at (0, 0) with time 0.50 and a at (30, -4) with time 0.47, the distance 30.27 over
        // 0.03 gives about 1009; points skipped before a get no velocity here.
        const double v = std::hypot(pa.x - pb.x, pa.z - pb.z) / dt;
        if (v > 0.00001)
            return std::make_pair(a, v);
    }
    return std::nullopt;
}

int ComputeVelocities(std::vector<Row>& rows)
{
    std::map<std::int64_t, std::vector<Row*>> sources; // points in FN order
    std::vector<Row*> byFn;
    for (Row& r : rows)
        byFn.push_back(&r);
    std::sort(byFn.begin(), byFn.end(), [](const Row* a, const Row* b) { return a->fn < b->fn; });
    // Kept rows are grouped by source and stay in FN order inside each group, so every chain runs
    // in FN order.
    for (Row* r : byFn)
        if (r->kept)
            sources[r->source].push_back(r);
    int count = 0;
    for (auto& [source, points] : sources) {
        std::size_t b = 0;
        while (b + 1 < points.size()) {
            const auto next = NextChainPoint(points, b);
            if (!next)
                break;
            const auto [c, v] = *next;
            if (b == 0) {
                points[0]->vb = v;
                // The chain's first point is counted once, here, and every later point is counted
                // once when it becomes c, so count is the number of chain points.
                ++count;
            } else {
                // The mean of the segments before and after the point.
                points[b]->vb = (points[b]->vb.value_or(v) + v) / 2.0;
            }
            // c takes the segment's velocity now and is averaged with the next segment when it
            // becomes b; segments of 1000 and 1200 leave it at 1100.
            points[c]->vb = v;
            ++count;
            b = c;
        }
    }
    return count;
}

void FillGaps(std::vector<Row>& rows)
{
    std::vector<Row*> byFn;
    for (Row& r : rows)
        byFn.push_back(&r);
    std::sort(byFn.begin(), byFn.end(), [](const Row* a, const Row* b) { return a->fn < b->fn; });
    std::vector<std::size_t> known;
    for (std::size_t i = 0; i < byFn.size(); ++i)
        if (byFn[i]->vb)
            known.push_back(i);
    // With no known velocity there is nothing to spread, and with every velocity known there are
    // no gaps.
    if (known.empty() || known.size() == byFn.size())
        return;
    // Rows before the first known velocity, and after the last one, copy that nearest known value.
    for (std::size_t i = 0; i < known.front(); ++i)
        byFn[i]->vb = byFn[known.front()]->vb;
    for (std::size_t k = 0; k + 1 < known.size(); ++k) {
        const Row& a = *byFn[known[k]];
        const Row& b = *byFn[known[k + 1]];
        // A row between known points at x 10 (1000) and x 30 (1400) that lies at x 15 gets 1000 +
        // 5·400/20 = 1100; an x outside that span extends the same line.
        for (std::size_t i = known[k] + 1; i < known[k + 1]; ++i) {
            // Two known points at one x leave no slope: the gap takes their mean.
            byFn[i]->vb = b.x == a.x ? (*a.vb + *b.vb) / 2.0
                                     : *a.vb + (byFn[i]->x - a.x) * (*b.vb - *a.vb) / (b.x - a.x);
        }
    }
    for (std::size_t i = known.back() + 1; i < byFn.size(); ++i)
        byFn[i]->vb = byFn[known.back()]->vb;
}

void WriteBack(qvdb::Table& table, const std::vector<Row>& rows)
{
    qvdb::Query q(table);
    q.SetSql("UPDATE \"" + table.TableName() + "\" SET FTb = :tb, FVb = :vb WHERE FN = :fn");
    for (const Row& r : rows) {
        // A row with no time or no velocity writes null to that field, and every row is updated by
        // its FN.
        q.SetParam("tb", r.tb ? qvdb::Value(*r.tb) : qvdb::Value());
        q.SetParam("vb", r.vb ? qvdb::Value(*r.vb) : qvdb::Value());
        q.SetParam("fn", qvdb::Value(r.fn));
        q.ExecSql();
    }
}

} // namespace

TuskelRun EvaluateBoundaryVelocity(const std::string& nodeFolder, int wave, int nz, int nx)
{
    TuskelRun run;
    int id = 0;
    const std::string name = FindHrzDbFile(nodeFolder, id);
    // The check runs before the table is opened: when the found table is absent or belongs to
    // another wave, the run stops with trWrongTable and nothing is read.
    if (name.empty() || id != wave) {
        run.result = trWrongTable;
        run.detail = name.empty()
                         ? "no single horizon table in the node"
                         : "the horizon table " + name + " is not of wave " + std::to_string(wave);
        return run;
    }
    qvdb::Table table(nodeFolder, name);
    try {
        table.Open();
    } catch (const qvdb::TableError& e) {
        run.result = trOpen;
        run.detail = e.what();
        return run;
    }
    try {
        std::vector<Row> rows = ReadRows(table);
        run.total = static_cast<int>(rows.size());
        // Every run starts without velocities; FTb of the rows that take part is recomputed.
        ComputeFTb(nodeFolder, wave, nz, static_cast<std::int64_t>(nx) * nz, rows);
        run.count = ComputeVelocities(rows);
        // When no segment gives a velocity, the run stops before the transaction, so the table is
        // not written.
        if (run.count == 0)
            throw Stop{trNoVelocity, "no segment gave a velocity"};
        FillGaps(rows);
        qvdb::Transaction tx(table);
        WriteBack(table, rows);
        // Commit is reached only when every update in WriteBack has run.
        tx.Commit();
        run.result = trSuccess;
    } catch (const Stop& s) {
        run.result = s.code;
        run.detail = s.detail;
    } catch (const std::exception& e) {
        run.result = trUnknown;
        run.detail = e.what();
    }
    // The table is closed after success and after every caught failure alike.
    table.Close();
    return run;
}

std::string TuskelResultText(const TuskelRun& run)
{
    switch (run.result) {
    case trSuccess:
        return fmt::format("Success. Boundary velocity is calculated at {} refractor points of {}.",
                           run.count, run.total);
    case trOpen:
        return fmt::format("Error opening a database [{}].", run.result);
    case trNoRay:
    case trNoFieldTime:
        return fmt::format("Error during TX-curves downward continuation [{}].", run.result);
    case trNoVelocity:
        return fmt::format("Error. Boundary velocity cannot be calculated [{}].", run.result);
    case trWrongTable:
        return fmt::format("Error: Horizon file name is wrong [{}].", run.result);
    // Any result not listed above, trUnknown included, gets the unknown-error text with
    // trUnknown's code.
    default:
        return fmt::format("Error. Execution failed due to unknown error [{}].", int{trUnknown});
    }
}

} // namespace qvtuskel
