// The forward engine's cell grid: the model restricted to the rows a wave may use, the
// edge mid points, the second velocity of converted waves and the edge subdivision scratch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "outside/geometry/geometry.h"

// One horizon of a job: its row counted from the surface (0 = the top node row) and the
// factor applied to the velocities of the layer above it on a converted leg.
struct TCConv {
    std::int32_t row = 0;
    float conv = 1.0f;
};

// Horizons of a job, shallowest first (rows ascending).
using TCCVect = std::vector<TCConv>;

// Set-up record filled by the caller and read once by TCDPGrid::Open. The grid keeps the
// three array pointers and writes into V (and, for head waves, into one Z per column).
struct TCIniGrid {
    float* X = nullptr;
    float* V = nullptr;
    float* Z = nullptr;
    std::int32_t N = 0;
    std::int32_t Columns = 0;
    std::int32_t Layer = -1;
    std::int32_t WaveCode = 0;
    float Rx = 0.0f;
    float Rz = 0.0f;
    const TCCVect* Horizons = nullptr;
};

// An edge mid point's coordinate from its two ends; the grid's mid-point arrays hold exactly
// these values, and the local update computes them again instead of reading them.
inline float MidCoordinate(float a, float b)
{
    return (a + b) * 0.5f;
}

// Number of points of the largest edge subdivision.
inline constexpr int kCrushMax = 199;

// Interval search in an ascending array: -2 for an empty array, -1 left of a[0], n right of
// a[n-1], n-1 on a[n-1], otherwise lo with a[lo] <= x < a[lo+1].
int DP_FindInterval(const float* a, int n, float x);

// Place classes of a cell (GetCellPosition).
enum : std::uint8_t {
    kCellOther = 0,
    kCellInterior = 1,
    kCellLeftColumn = 2,
    kCellRightColumn = 3,
    kCellLowestRow = 4,
    kCellTopRow = 5,
    kCellTopLeft = 6,
    kCellBottomLeft = 7,
    kCellTopRight = 8,
    kCellBottomRight = 9,
};

// Answers of BelongsToCell.
enum : std::uint8_t {
    kPointLeftOrRight = 0,
    kPointInside = 1,
    kPointAbove = 2,
    kPointBelow = 3,
};

// Node index i = column * Nz + row; row 0 is the deepest node of a column. A cell is named
// by its upper-left node c (corners c-1, c, c+Nz-1, c+Nz); its velocity is V[c].
class TCDPGrid
{
  public:
    TCDPGrid();
    ~TCDPGrid();
    TCDPGrid(const TCDPGrid&) = delete;
    TCDPGrid& operator=(const TCDPGrid&) = delete;

    // Builds the grid from the record. False when the record cannot make a grid (see
    // Failure for the reason) or memory runs out; the caller then gives up the job.
    bool Open(const TCIniGrid* ini);

    // Opens the grid as a copy of an opened grid: the same record's node arrays, shared, and
    // a copy of its own arrays. Nothing the two grids share is written, so that several grids
    // may open like one at the same time (the builders of TCFieldPool). False when `opened`
    // is not open or memory runs out.
    bool OpenLike(const TCDPGrid& opened);

    // The steps of Open; public but meant for Open only.
    void Init(const TCIniGrid* ini);
    bool AllocMem();
    void CreateBoundary();
    void InitEvEh();
    void FillVs();

    // The cell holding p among the active cells; false when none (cell then unusable).
    bool GetCellIndex(BCFPoint p, int& cell) const;
    // 0 outside the cell's x range, 1 inside, 2 above its upper edge, 3 below its lower edge.
    std::uint8_t BelongsToCell(const BCFPoint& p, int cell) const;
    // Place class of a cell in the active grid (kCellInterior ... kCellBottomRight, or 0).
    std::uint8_t GetCellPosition(int cell) const;
    // Column-major <-> row-major node numbering.
    int MapCellAbsIndex(int i, bool toRowMajor) const;

    // Edge subdivision into CrushX/CrushZ (and CrushP/CrushT for the Form* calls). Horizontal
    // edges are named by their left node, vertical ones by their lower node; all return the
    // odd point count n (3..kCrushMax), points running left to right or bottom to top.
    int CrushCountH(int left) const;
    int CrushCountV(int lower) const;
    int FillXZCrushH(int left, int right);
    int FillXZCrushV(int lower, int upper);
    int FormCrushArraysH(int left, float tLeft, float tMid, float tRight);
    int FormCrushArraysH(int left, float tLeft, float tMid, float tRight, float xs, float zs);
    int FormCrushArraysV(int lower, float tLower, float tMid, float tUpper);
    int FormCrushArraysV(int lower, float tLower, float tMid, float tUpper, float xs, float zs);
    // Times of the points between the ends and the middle: quadratic along the edge, or
    // (pointSource and the source near the edge) from the source distance.
    void CalcOtherTCrush(int n, float xs, float zs, bool pointSource);

    std::int32_t WaveCode = 0;
    bool Reflected = false;
    bool HasSecondVelocity = false;
    std::int32_t ActiveRows = 0;
    std::int32_t FirstActiveRow = 0;
    std::int32_t Columns = 0;
    std::int32_t Nz = 0;
    std::int32_t N = 0;
    float Rz = 0.0f;
    float Rx = 0.0f;
    float Eps = 0.0f;
    std::int32_t Layer = 0;
    TCCVect Horizons;

    // Why the last Open failed; empty after a successful Open.
    std::string Failure;

    // Read-only views of the grid's arrays after a successful Open (empty before): node
    // positions X, Z and velocities V, V2 (N each; V2 is V itself unless the wave is
    // converted), vertical edge mid points Xv, Zv (N, indexed by the upper node), horizontal
    // edge mid points Xh, Zh (N - Nz, by the left node) and the current edge subdivision
    // (kCrushMax each). Only the grid writes them; the fields and the tracer read them.
    std::span<const float> X() const { return View(x_, N); }
    std::span<const float> Z() const { return View(z_, N); }
    std::span<const float> V() const { return View(v_, N); }
    std::span<const float> V2() const { return View(v2_, N); }
    std::span<const float> Xv() const { return View(xv_, N); }
    std::span<const float> Zv() const { return View(zv_, N); }
    std::span<const float> Xh() const { return View(xh_, N - Nz); }
    std::span<const float> Zh() const { return View(zh_, N - Nz); }
    std::span<const float> CrushT() const { return View(crushT_, kCrushMax); }
    std::span<const float> CrushX() const { return View(crushX_, kCrushMax); }
    std::span<const float> CrushZ() const { return View(crushZ_, kCrushMax); }
    std::span<const float> CrushP() const { return View(crushP_, kCrushMax); }

  private:
    static std::span<const float> View(const float* p, std::int32_t n)
    {
        return p != nullptr && n > 0 ? std::span<const float>(p, static_cast<std::size_t>(n))
                                     : std::span<const float>();
    }

    bool Validate(const TCIniGrid* ini);
    void FillPositionsH(int left, int right, int n);
    void FillPositionsV(int lower, int upper, int n);
    void FillRelativeAndTimes(int n, float t0, float tm, float t1);
    bool SurelyFar(int n, float xs, float zs) const;

    // X, V and Z are the caller's arrays (the record's); V and Z are written by Open.
    float* x_ = nullptr;
    float* z_ = nullptr;
    float* v_ = nullptr;
    float* v2_ = nullptr;
    float* xv_ = nullptr;
    float* zv_ = nullptr;
    float* xh_ = nullptr;
    float* zh_ = nullptr;
    float* crushT_ = nullptr;
    float* crushX_ = nullptr;
    float* crushZ_ = nullptr;
    float* crushP_ = nullptr;
    std::vector<float> nodeBlock_;
    std::vector<float> crushBlock_;
    // Values that depend on the point count alone, kept for the count they were made for.
    int relativeCount_ = 0;
    int fractionCount_ = 0;
    double fraction_[kCrushMax / 2 + 1] = {};
    bool opened_ = false;
};
