// Travel-time field of one source over a TCDPGrid, built by an expanding wavefront.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engines/forward/dp_grid.h"
#include "outside/geometry/geometry.h"

// A time counts as set above this value; 0 is the cleared value.
inline constexpr float kTimeSet = 1e-6f;
// Stands for "no candidate".
inline constexpr float kNoTime = FLT_MAX;

// One front record.
struct TCWFRec {
    float time = 0.0f;
    std::int32_t node = -1;
};

using TCWFRecords = std::vector<TCWFRec>;

// Unordered front: place 0 holds the sentinel {0, -1}; frozen records fill places 1..k in
// freezing order, live records follow them.
class TCWaveFront
{
  public:
    void Reset();
    // Place of the earliest record from max(start, 0) on; lowest place on equal times; the
    // size when the range is empty.
    int FindMin(int start) const;
    void Swap(int a, int b);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    TCWFRec& operator[](std::size_t place) { return records_[place]; }
    const TCWFRec& operator[](std::size_t place) const { return records_[place]; }
    const TCWFRec* data() const { return records_.data(); }
    void push_back(const TCWFRec& record) { records_.push_back(record); }
    // The field reserves one record per active node up front, so the march never reallocates.
    void reserve(std::size_t n) { records_.reserve(n); }
    std::size_t capacity() const { return records_.capacity(); }

  private:
    TCWFRecords records_;
};

// Results of TCEikonal::Init(source).
enum : int {
    kEikInitOk = 0,
    kEikInitOutside = 2,    // the source lies in no active cell
    kEikInitNoVelocity = 4, // the source cell has no velocity, nothing can start
};

// How the last Build ended.
enum class TCBuildStatus {
    NotBuilt,
    Complete,       // every active node frozen
    FrontExhausted, // the front ran empty first (zero velocity in the active part)
};

class TCEikonal
{
  public:
    // firstLeg true: velocity V, field of a point source; false: velocity V2, second leg.
    TCEikonal(TCDPGrid* grid, bool firstLeg);
    ~TCEikonal();
    TCEikonal(const TCEikonal&) = delete;
    TCEikonal& operator=(const TCEikonal&) = delete;

    // 0 when started from the source, kEikInitOutside when it lies in no active cell,
    // kEikInitNoVelocity when its cell has no velocity.
    int Init(const BCFPoint& source);
    // Second leg seeded from the first field's times along the first active row; 0, or
    // kEikInitOutside when `first` is not a usable field of the same grid.
    int Init(const TCEikonal* first);
    // Freezes nodes in time order until every active node is frozen or the front runs
    // empty; the result (also in Status) tells which.
    TCBuildStatus Build();
    // Active nodes that the last Build left unreached (time 0, W 0).
    int Unreached() const { return ActiveNodes - Frozen; }

    // Front and time primitives.
    void PushTimeToWf(int node, float t);
    void ChooseNodeTime(int node, float a, float b);
    float ChooseAddNodeTime(float current, float a, float b) const;

    // Source start.
    void CorrectSrcLoc(BCFPoint& source, int& cell);
    void InitWFTFFromSrc();
    void ImproveFirstMove();
    void AddShot(int cell, bool noRightShots, bool noLeftShots);

    // Local update around the node just frozen.
    bool ModifyWFTF(int node);
    bool Fill_bTTh(int node, int other, int base, bool* mark) const;
    bool Fill_bTTv(int node, int other, int base, bool* mark) const;
    void LocTimesFromPoint(int node, int kind, int dir, bool* mark, float* times) const;
    void ModifyFromLocTimes(int node, const bool* mark, const float* times);

    // Front transfer across one cell; each fills the marked slots of its own group.
    void FrontFromLeftHorToTop(int node, bool* mark, float* times) const;
    void FrontFromLeftHorToBot(int node, bool* mark, float* times) const;
    void FrontFromRightHorToTop(int node, bool* mark, float* times) const;
    void FrontFromRightHorToBot(int node, bool* mark, float* times) const;
    void FrontFromUpVertToLeft(int node, bool* mark, float* times) const;
    void FrontFromUpVertToRight(int node, bool* mark, float* times) const;
    void FrontFromDnVertToLeft(int node, bool* mark, float* times) const;
    void FrontFromDnVertToRight(int node, bool* mark, float* times) const;

    // Earliest arrival at (x, z) at velocity v through the current n subdivision points.
    float TminViaCrush(int n, float x, float z, float v) const;
    float TimeViaNode(int node, float x, float z, float v) const;
    float TimeViaNodeH(int edge, float x, float z, float v) const;
    float TimeFromNode(int node, float x, float z, float v) const;
    static double FDist(double x1, double z1, double x2, double z2);

    TCDPGrid* Grid = nullptr;
    bool Ok = false;
    bool FirstLeg = true;
    // The grid's arrays, read-only here (V is V2 on a second leg).
    const float* X = nullptr;
    const float* Z = nullptr;
    const float* Xv = nullptr;
    const float* Zv = nullptr;
    const float* Xh = nullptr;
    const float* Zh = nullptr;
    const float* V = nullptr;
    std::int32_t FirstActiveRow = 0;
    std::int32_t Columns = 0;
    std::int32_t Nz = 0;
    std::int32_t N = 0;
    std::int32_t ActiveNodes = 0;
    float Rz = 0.0f;
    float Rx = 0.0f;
    float Eps = 0.0f;
    const float* CrushT = nullptr;
    const float* CrushX = nullptr;
    const float* CrushZ = nullptr;
    BCFPoint Source;
    BCFPoint SnappedSource;
    std::int32_t SourceCell = 0;
    // For a source between the columns on the top or bottom edge of its cell: the cell across
    // that edge, started from the source as well; -1 otherwise.
    std::int32_t AcrossCell = -1;
    TCWaveFront Front;
    std::int32_t CurrentPlace = 0;
    float* T = nullptr;
    float* Tv = nullptr;
    float* Th = nullptr;
    std::int32_t* W = nullptr;

    // Outcome of the last Build and the nodes it froze.
    TCBuildStatus Status = TCBuildStatus::NotBuilt;
    std::int32_t Frozen = 0;

  private:
    void Clear();
    // The marching loop of Build, and its two compilations.
    TCBuildStatus March();
    TCBuildStatus MarchPlain();
    TCBuildStatus MarchWide();
    bool IsSourcePoint(float x, float z) const;
    bool FillMarks(int node, int other, int base, bool* mark, bool horizontalEdge) const;
    // The edge a cell started from the source shares with the source cell.
    enum class SharedEdge { None, Right, Bottom, Top };
    void StartCell(int cell, SharedEdge shared);
    int CellAcrossSourceEdge() const;
    void StraightUpAndDown(int up, int down);
    void StraightSideways(int lower, int upper);
    void StraightShots(int cell, bool noRightShots, bool noLeftShots, double ratio);
    void DiagonalShots(int cell, bool noRightShots, bool noLeftShots);
    void ApplyGroup(int node, int base, bool* mark, float* times);
    void Transfer(int member, int node, const bool* mark, float* times) const;

    // Inside the local update the 40 marks travel as the bits of one word (bit e: entry e).
    using MarkBits = std::uint64_t;
    static MarkBits ToBits(const bool* mark);
    // The entry edge of a member subdivided into the grid's scratch arrays (point count),
    // and the member's transfer on that subdivision.
    int FormEntryEdge(int member, int node) const;
    void TransferFormed(int member, int node, int points, MarkBits mark, float* times) const;
    template <int M> void TransferMember(int node, int points, MarkBits mark, float* times) const;

    // The local update's marks from a table over the free state of the nine nodes around n.
    unsigned FreeNeighbours(int n, int col, int row) const;
    template <int G> MarkBits MarkGroup(int n, unsigned freeBits) const;
    // What the point-source model of one cell computed in this update, shared by its two
    // groups (the values depend only on the frozen node's time and the grid). Only the
    // flags are set up front; a value is read after its flag is set.
    struct PointCellCache {
        bool corners = false, hasD = false, hasMAD = false, hasMBD = false;
        double sPA, sPB, sAD, sBD;
        double tA, tB, tDviaA, tDviaB, tAaround, tBaround;
        float d, mad, mbd;
    };
    void PointCellTimes(int n, int kind, int dir, MarkBits mark, float* times,
                        PointCellCache& cache) const;
    template <int Kind, int Dir>
    void PointCellKind(int n, MarkBits mark, float* times, PointCellCache& cache) const;
    void ApplyTimes(int n, MarkBits mark, const float* times);
    template <int ColKind, int RowKind> void ModifyClass(int n, int col, int row);
    void ModifyBorder(int cls, int n, int col, int row);

    // The edge mid points that are the snapped source (IsSourcePoint), listed once per
    // source so that the local update asks a short list instead of the coordinates.
    void RefreshSourceMids();
    bool IsSourceMidV(int i) const
    {
        for (int k = 0; k < sourceMidVCount_; ++k)
            if (sourceMidV_[static_cast<std::size_t>(k)] == i)
                return true;
        return false;
    }
    bool IsSourceMidH(int i) const
    {
        for (int k = 0; k < sourceMidHCount_; ++k)
            if (sourceMidH_[static_cast<std::size_t>(k)] == i)
                return true;
        return false;
    }
    std::vector<std::int32_t> sourceMidV_, sourceMidH_;
    float sourceMidsFor_[2] = {0.0f, 0.0f};
    bool sourceMidsValid_ = false;
    bool sourceMids_ = false; // either list holds a mid point
    int sourceMidVCount_ = 0, sourceMidHCount_ = 0;

    // Live records ordered by (time, place) while Build runs, so that freezing the earliest
    // record costs a logarithm of the front's length instead of a scan of it. The order is
    // the one FindMin gives, ties included.
    void HeapUp(int slot);
    void HeapDown(int slot);
    void HeapInsert(int place);
    int HeapPopMin();

    std::vector<float> timeBlock_;
    std::vector<std::int32_t> place_;
    std::vector<std::uint64_t> heap_; // 4-ary heap of live records' (time, place) keys
    int heapSize_ = 0;
    std::vector<std::int32_t> heapPos_; // slot in heap_ of every place, -1 when not live
    bool heapOn_ = false;
};
