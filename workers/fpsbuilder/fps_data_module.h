// The data module of both feasible-point-set builders: the six tables they touch, opened and
// closed by bit sets, the three tables they write ("dvc.db" the points that get a travel-time
// field, "eik.db" the fields, "fps.db" the feasible points), and the row of hooks through
// which the stages walk sources, receivers and couples without knowing which builder they
// serve. A table is opened by the thread that uses it: the stage threads open what they need
// and close it at their end; CheckTables and Cleanup run on the main thread while no stage
// runs.
//
// eik.db keeps with its fields a fingerprint of what they were computed from (FieldInputs),
// under field identifier 0, which no point has: FN 0 and 1 hold its low and high 32 bits. It is
// written in the transaction of the last field, so fields without it are an unfinished set,
// and fields whose fingerprint differs from their inputs' are stale.
#pragma once

#include "foundation/dbtables/table.h"
#include "model/project/ref_curve_set.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TCFingerprint;
class TCQV2Project;
class TCUpperCurve;
struct TCHfpsParams;

// Table open bits.
enum : std::uint8_t {
    kTabSrc = 1,
    kTabRcv = 2,
    kTabDev = 4,
    kTabCat = 8,
    kTabFps = 16,
    kTabEik = 32,
    kTabAll = 63,
};

// One candidate of a ray's equation: a grid node ('n') or the midpoint of the vertical edge
// below a node ('v').
struct TCEllipsePoint {
    float x = 0.0f;
    float z = 0.0f;
    char kind = 'n';
    std::int32_t row = 0;
    std::int32_t vertical = 0;
};
using TCEllipse = std::vector<TCEllipsePoint>;

// A ray of the reduction: (source, receiver), or the conjugate pair on the second pass.
using IPointVect = std::vector<std::pair<std::int32_t, std::int32_t>>;

// What LoadTimeField found.
enum class FieldLoad { Loaded, Missing, Failed };

class TDM0
{
  public:
    TDM0();
    virtual ~TDM0();
    TDM0(const TDM0&) = delete;
    TDM0& operator=(const TDM0&) = delete;

    // Set by the builder's window before start-up.
    TCQV2Project* project = nullptr;
    TCUpperCurve* curve = nullptr;
    TCHfpsParams* params = nullptr;

    qvdb::Table p_tabSrc, p_tabRcv, p_tabDev, p_tabFPS, p_tabCat, p_tabEik;

    // Points of dvc.db that get a field (set by stage 1).
    std::int32_t fieldCount = 0;
    // The ray stage 2 writes into every fps.db row.
    std::int32_t curFNs = 0, curFNr = 0, curFNs1 = 0, curFNr1 = 0;
    // Last FN written to fps.db.
    std::int32_t fnCounter = 0;
    // The refractor's reciprocal couples.
    TCRefCurveSet pairSet;
    // x range of the current couple.
    float xLo = 0.0f, xHi = 0.0f;

    // The node folder holding the six tables.
    void SetDatabase(const std::string& nodeFolder);
    const std::string& Database() const { return folder_; }

    // Opens in the order src, rcv, raytime, dvc, eik, fps; 0, or the failing table's place in
    // that order (1..6) with all six closed. The reason is in LastError().
    int OpenTables(std::uint8_t bits);
    void CloseTables(std::uint8_t bits);
    // Decides from the tables on disk which stages must run, removing what is not valid.
    void CheckTables();
    // Removes what the stale flags say is not valid; never fails.
    void Cleanup();

    // Create a table from its sample and open what the stage needs: -1 when the copy fails,
    // else the OpenTables result; MakePointTable also builds the points (-2 when that fails).
    int MakePointTable();
    int CreateFieldTable();
    int CreatePointSetTable();

    // The field points of dvc.db in key order: receivers and sources with their own field.
    struct FieldPoint {
        std::int32_t fieldId = 0;
        float x = 0.0f;
        float z = 0.0f;
    };
    std::vector<FieldPoint> FieldPoints();
    // What the fields of dvc.db and eik.db are computed from, as one content fingerprint: the
    // model of the node's model folder (geometry and velocities), the boundary curve, the wave,
    // the computation resolution, the node's sources and receivers, the catalogue's rays of the
    // wave with their times, and what the builder adds (AddFieldInputs). nullopt, with the
    // reason in LastError(), when an input cannot be read. Reads on its own connections.
    std::optional<std::uint64_t> FieldInputs();
    // The fingerprint eik.db keeps with its fields; nullopt when it holds none.
    std::optional<std::uint64_t> StoredFieldInputs();
    // The stored fields were computed from the inputs as they are now.
    bool FieldsMatchInputs();
    // Appends the 2N rows of one field in one transaction; a NaN time (a node the wave never
    // reached) is stored as null. The last field of a run comes with the fingerprint of the
    // inputs, written in the same transaction. False (nothing of the field kept) on a table
    // error.
    bool StoreTimeField(std::int32_t fieldId, std::span<const float> times,
                        std::optional<std::uint64_t> inputs = std::nullopt);
    // The fingerprint alone, for a run whose last point got no field.
    bool StoreFieldInputs(std::uint64_t inputs);
    // The 2N times of a field in FN order (null as NaN); Missing when the table does not hold
    // the whole field.
    FieldLoad LoadTimeField(std::int32_t fieldId, std::span<float> buffer);
    // Appends the candidates with the current ray in one transaction.
    bool StoreFeasiblePoints(const TCEllipse& list);
    // Whether fps.db holds a record.
    bool HasFeasiblePoints();

    // Reduction.
    void ClearReduction();
    void LoadRayList(IPointVect& list, bool firstPass);
    void ReducePointSet(const std::pair<std::int32_t, std::int32_t>& ray, bool firstPass);
    void MarkReduced(std::int32_t fn, bool firstPass);

    // Hooks, in slot order. Each iterator takes a count owned by the caller: 0 before the
    // first call, which sets up the walk and stores the number of items; false ends the walk.
    virtual bool BuildPointTable() { return true; }
    virtual bool ReceiverHasRays(int /*wave*/, int /*receiver*/) { return true; }
    virtual int FindReceiverAt(float /*z*/, float /*x*/) { return 0; }
    virtual bool IsForwardPair(const std::pair<std::int32_t, std::int32_t>& ray, bool firstPass);
    virtual bool NextSource(std::int32_t& /*fieldId*/, float& /*x*/, int& /*count*/)
    {
        return true;
    }
    virtual bool NextReceiver(std::int32_t& /*receiver*/, float& /*x*/, int& /*count*/,
                              float& /*time*/)
    {
        return true;
    }
    virtual bool LoadPairSet(std::string* /*refusal*/) { return true; }
    virtual bool NextPair(float& /*rcpTime*/, int& /*count*/) { return false; }
    virtual bool NextFirstReceiver(std::int32_t& /*receiver*/, float& /*x*/, int& /*count*/,
                                   float& /*time*/)
    {
        return false;
    }
    virtual bool NextConjugateReceiver(std::int32_t& /*receiver*/, float& /*x*/, int& /*count*/,
                                       float& /*time*/)
    {
        return false;
    }
    virtual int OpenStageTables() { return OpenTables(kTabDev | kTabCat | kTabEik); }

  protected:
    // The builder's own inputs of the fields, added to FieldInputs; raises qvdb::TableError
    // when one cannot be read.
    virtual void AddFieldInputs(TCFingerprint& /*fingerprint*/) {}
    // The computation resolution of the project (0.00001 of the model's width and height).
    float ResX() const;
    float ResZ() const;

    std::string folder_;
    // One step of an iterator's walk over a query on `table` kept in walks_[slot]: the first
    // call (count 0) lets setUp fill the query (false ends the walk at once), runs it and
    // stores its row count; later calls move to the next row. Null when the walk is over, the
    // query then released.
    qvdb::Query* StepWalk(int slot, qvdb::Table& table, int& count,
                          const std::function<bool(qvdb::Query&)>& setUp);

    // The queries the iterators walk (outer and inner), closed when their walk ends and
    // whenever tables close (a query must not outlive its table's connection).
    std::unique_ptr<qvdb::Query> walks_[2];

  private:
    qvdb::Table* TableAt(int place);
};
