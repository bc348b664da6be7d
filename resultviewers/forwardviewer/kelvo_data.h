// The tables of the forward-problem result viewer and what it does with them, free of any
// window: the node's ray catalogue with computed times ("raytime.db"), its ray paths
// ("raypath.db"), the current sample ("rtmp.db"), the coverage table ("raycov.db") and the
// observation node's spread tables. A sampling plan becomes marks in the spread tables and one
// query over the catalogue, whose rows are copied into "rtmp.db"; iterators then serve rays,
// TX curves and the sampled sources and receivers, and the residual statistics are computed
// over the current ray set or a TX window of it. The viewer's data module (TKelvoDM) is this
// class on the viewer base's data module.
#pragma once

#include "foundation/dbtables/table.h"
#include "outside/geometry/geometry.h"
#include "resultviewers/forwardviewer/query_data.h"
#include "resultviewers/forwardviewer/ray_coverage.h"
#include "resultviewers/forwardviewer/residual_stats.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class BCQuasiGrid;
class TCQV2Project;

class TKelvoData
{
  public:
    // Results of MakeSample.
    enum : int { msDone = 0, msEmpty = 1, msFailed = -1, msUnexpected = -2 };

    TKelvoData();
    // Closes every table and removes the sample table.
    virtual ~TKelvoData();
    TKelvoData(const TKelvoData&) = delete;
    TKelvoData& operator=(const TKelvoData&) = delete;

    // The project (node folder, observation folder, number formats) and the model (cell
    // columns and rows, the selected subgrid); both must outlive the tables' use.
    void Attach(const TCQV2Project* project, const BCQuasiGrid* grid);

    // Binds every table to its folder, counts the catalogue and opens the ray paths; false
    // when either table is missing or empty, or cannot be read (LastError says why).
    bool OpenTables();
    void CloseTables(bool rayPaths, bool coverage);
    // Why the latest operation that reported a failure failed.
    const std::string& LastError() const { return lastError_; }

    // Records of "raytime.db" when the tables were opened.
    std::int32_t CatalogueCount() const { return catalogueCount_; }
    // The ray points carry no cell column and row yet (FillRayCells has not run).
    bool CellColumnsMissing() const { return cellColumnsMissing_; }

    // Node control values.
    // Writes FCol and FRow of every ray point from its cell (one transaction) and gives the
    // largest number of points of one ray.
    bool FillRayCells(int& rayMax);
    // The most rays of one wave and source; 0 on failure.
    int GetMaxRaysPerShot();
    bool GetWaveList(std::string& waves);
    // The larger of the largest computed and the largest observed time.
    bool GetMaxTime(float& tmax);

    // Sampling. 0 done, 1 no ray matches, -1 a step failed (a value of the plan that cannot
    // reach SQL included), -2 an unexpected failure. "rtmp.db" changes only on 0.
    int MakeSample();
    bool SelectRaySet();
    bool OpenSpreadQuery(char kind);
    // Clears every mark FM of "src.db" ('S') or "rcv.db" and marks "+" the records the plan
    // selects, in one transaction; true without a condition of the kind.
    bool MarkSpreadRecords(char kind);
    // Builds and opens the sample query on p_qOne.
    bool BuildSampleQuery();
    // A sample (not every ray) is the current ray set.
    bool HasSample() const;
    // A ray set is open (after a successful MakeSample).
    bool HasRaySet() const;

    // Iterators. A point whose x is the largest float asks for the first element; each
    // returns false at the end (and while no ray set is open).
    bool NextRay(bool first, int& wave);
    bool NextRayPoint(BCFPoint& point);
    bool FirstTXCurve(bool first, int& wave);
    bool NextTXPoint(bool computed, BCFPoint& point);
    bool NextSampledSR(char kind, BCFPoint& point, int* id);
    bool NextSpreadPoint(char kind, BCFPoint& point, int& id);
    int GetCurrentCount();
    TCQueryData& GetQueryData() { return plan_; }
    const TCTXCurveKey& CurrentTXKey() const { return txKey_; }

    // Statistics over the current ray set, or over the rays inside an (X, T) window: left and
    // right in X, top the larger and bottom the smaller T. An empty window beeps.
    void ComputeStatistics(const std::optional<BCFRect>& window);
    void SetWindowFilter(const std::optional<BCFRect>& window);
    const TCResidualStats& GetStatsAccumulator() const;
    bool StatisticsWindowed() const { return windowed_; }
    // sqrt(MAX(FEr * FEr)) of the current ray set (of the catalogue before the first sample);
    // raises qvdb::TableError when the table cannot be read.
    double GetMaxAbsRelError();
    // Every FEr of the current ray set, for the error distribution.
    void FillErrorDistribution(const std::function<void(double)>& add);

    // Ray coverage. Counts the segments of the current ray set per cell in memory and writes
    // them into "raycov.db" in one transaction (created with one record per model cell, or
    // reset first): a failure leaves the table as it was and the coverage invalid.
    bool RecountCoverage();
    // The count of a kind (rckAll ...) for a cell: with out, *out := the count and false; else
    // whether it lies from lower to upper. A cell without record: false.
    bool CoverageInRange(int kind, std::int64_t cell, std::int32_t lower, std::int32_t upper,
                         std::int32_t* out = nullptr) const;
    // The three counts of a cell as the coverage hint shows them (zeros without record).
    std::string GetCoverageText(std::int64_t cell) const;
    std::array<std::int32_t, 3> GetCoverageMaxima() const { return {MaxRc, MaxRch, MaxRcv}; }
    // For tests: called before each coverage record is written, with its number from 0; an
    // exception it raises fails the recount.
    void SetCoverageHookForTesting(std::function<void(std::int64_t)> hook)
    {
        coverageHook_ = std::move(hook);
    }

    // For tests: called before each row of a sample is copied, with its number from 0; an
    // exception it raises fails the copy.
    void SetCopyHookForTesting(std::function<void(std::int64_t)> hook)
    {
        copyHook_ = std::move(hook);
    }

    // The tables, each bound to its folder by OpenTables.
    qvdb::Table p_tabTmp; // "rtmp.db": the current sample
    qvdb::Table p_tabRay; // "raypath.db"
    qvdb::Table p_tabCat; // "raytime.db"
    qvdb::Table p_tabDev; // "src.db" or "rcv.db" of the observation node
    qvdb::Query p_qOne;   // the sample query, then the sampled sources
    qvdb::Query p_qTwo;   // the sampled receivers
    qvdb::Query p_qAux;   // single statements
    qvdb::Table p_tabRC;  // "raycov.db"

    // Ray coverage of the current ray set, recounted on command.
    bool CoverageValid = false;
    std::int32_t MaxRc = 0;
    std::int32_t MaxRch = 0;
    std::int32_t MaxRcv = 0;

  protected:
    const TCQV2Project* project_ = nullptr;
    const BCQuasiGrid* grid_ = nullptr;

  private:
    bool Fail(const std::string& reason);
    void CopySample();
    std::string SpreadPath(char kind) const;
    qvdb::Query& SpreadQuery(char kind) { return kind == 'S' ? p_qOne : p_qTwo; }

    std::int32_t catalogueCount_ = 0;
    bool cellColumnsMissing_ = false;
    TCQueryData plan_;
    qvdb::Table* current_ = nullptr; // the current ray set: p_tabTmp or p_tabCat
    TCTXCurveKey txKey_;
    TCResidualStats stats_;
    TCResidualStats windowStats_;
    bool windowed_ = false;
    std::string lastError_;
    std::function<void(std::int64_t)> copyHook_;
    std::function<void(std::int64_t)> coverageHook_;
    // The counts of the last recount as written, by cell; covered_ marks the cells that have
    // a record. The display reads these rather than a table lookup per drawn cell.
    std::vector<std::array<std::int32_t, 3>> coverage_;
    std::vector<char> covered_;

    void CountCurrentRays(TCCoverageCounter& counter);
    void WriteCoverage(const TCCoverageCounter& counter, bool created);
};

// Marks "+" the records whose FN lies in one of the ranges (ascending, not overlapping),
// walking the table in FN order and stopping after the last range; returns the records read.
std::int64_t MarkIdRanges(qvdb::Table& table, const TIdRanges& ranges);
// Marks "+" every J-th record from the K-th on where no mark stands yet.
void MarkEveryJth(qvdb::Table& table, int j, int k);
