/*
 * Implements a grid of vertical node columns that stores its nodes vertical by vertical. XX holds
 * one x per vertical, while ZZ, VV and flags_ hold one entry per node at index column * Nz + row,
 * with row 0 at the bottom. A cell is named by its upper-left node n, which has row 1 or more, and
 * it spans n, n - 1, n + Nz and n + Nz - 1; its velocity is VV[n], so row 0 and the last vertical
 * carry only copies. Init fills the arrays through swap-based allocation that leaves the grid
 * untouched on failure. GetCell, the h-line queries and the travel time all rely on
 * QGIntervalSearch over XX and over one vertical's stretch of ZZ.
 */
#include "model/quasigrid/quasigrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fmt/format.h>
#include <new>
#include <stdexcept>

#include "platform/os/alloc.h"
#include "platform/os/messages.h"

namespace
{

const char* const kTooThick = "Memory allocation error: too thick grid.";

} // namespace

// L[lo..hi] must be ascending. The result is -2 for a bad range, -1 below L[lo], hi + 1 above
// L[hi], and otherwise the last index whose value is at most v.
int QGIntervalSearch(const float* L, int size, float v, int lo, int hi)
{
    // A hi of 0 stands for the whole array, so a range cannot end at index 0; lo >= hi would
    // refuse it anyway.
    if (hi == 0) {
        hi = size - 1;
    }
    if (lo < 0 || lo >= hi || hi >= size) {
        return -2;
    }
    if (v < L[lo]) {
        return -1;
    }
    if (v > L[hi]) {
        return hi + 1;
    }
    if (v == L[hi]) {
        return hi;
    }
    // For L = {0, 100, 200} and v = 150 or v = 100, upper_bound lands on index 2, giving 1.
    return static_cast<int>(std::upper_bound(L + lo, L + hi + 1, v) - L) - 1;
}

BCQuasiGrid::BCQuasiGrid() = default;
BCQuasiGrid::~BCQuasiGrid() = default;

void BCQuasiGrid::ShowErrorBox(const std::string& text)
{
    qvos::ShowError("Error", text, true);
}

namespace
{
// Runs grow() unless the allocation helper says memory ran out; running out shows the box.
template <class F> bool Grow(F grow)
{
    try {
        // This hook lets the out-of-memory path run, message box included, without real
        // exhaustion.
        if (qvos::AllocationShouldFail()) {
            throw std::bad_alloc();
        }
        grow();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    qvos::ShowError("Error", kTooThick, true);
    return false;
}
} // namespace

bool BCQuasiGrid::AllocFloats(std::size_t n, std::vector<float>& out)
{
    return Grow([&] {
        // The vector is built apart and swapped in, so out keeps its old contents when allocation
        // throws.
        std::vector<float> fresh(n);
        out.swap(fresh);
    });
}

bool BCQuasiGrid::AllocNodeArrays(std::size_t n, NodeArrays& a)
{
    return Grow([&] {
        // All three arrays are grown, or none are; a stays as it was if any resize throws.
        NodeArrays fresh;
        fresh.z.resize(n);
        fresh.v.resize(n);
        fresh.f.resize(n);
        a = std::move(fresh);
    });
}

void BCQuasiGrid::AdoptNodeArrays(NodeArrays& a)
{
    // The grid's former arrays end up in a and are freed with it.
    ZZ.swap(a.z);
    VV.swap(a.v);
    flags_.swap(a.f);
}

bool BCQuasiGrid::Init(const TIniModel& m)
{
    const int nx = m.Nx;
    const int nz = m.Nz;
    // Too few lines is refused quietly, with no message box.
    if (nx < 2 || nz < 2) {
        return false;
    }
    // A grid the model table could not hold is refused like one that does not fit in memory.
    if (static_cast<long long>(nx) * nz >= kMaxGridNodes) {
        ShowErrorBox(kTooThick);
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(nz);
    std::vector<float> xx;
    NodeArrays a;
    // Nothing of the grid changes until both allocations have succeeded.
    if (!AllocFloats(static_cast<std::size_t>(nx), xx) || !AllocNodeArrays(n, a)) {
        return false;
    }
    const BCFRect& d = m.domain;
    // Repeated single-precision addition, with the far edge set exactly.
    const float dx = (d.right - d.left) / static_cast<float>(nx - 1);
    float x = d.left;
    for (int i = 0; i < nx - 1; ++i) {
        xx[i] = x;
        x += dx;
    }
    // With left 0, right 100 and nx = 3, dx = 50 gives 0, 50, 100. Setting the last value to the
    // edge exactly keeps summation drift off the far edge.
    xx[nx - 1] = d.right;
    const float dz = (d.top - d.bottom) / static_cast<float>(nz - 1);
    std::vector<float> col(static_cast<std::size_t>(nz));
    float z = d.bottom;
    for (int j = 0; j < nz - 1; ++j) {
        col[j] = z;
        z += dz;
    }
    col[nz - 1] = d.top;
    // Every vertical receives the same z, so the initial h-lines are flat.
    for (int i = 0; i < nx; ++i) {
        std::copy(col.begin(), col.end(), a.z.begin() + static_cast<std::ptrdiff_t>(i) * nz);
    }
    XX.swap(xx);
    AdoptNodeArrays(a);
    Nz = nz;
    domain_ = d;
    modelRect_ = d;
    domainHeight_ = d.top - d.bottom;
    // The verticals run from 0 to nx - 1, and low and high are node indices of the left vertical:
    // rows 1 to nz - 1, which are the rows of the cells.
    whole_ = {0, nx - 1, 1, nz - 1};
    zoom_ = whole_;
    // SetApexVels acts only on a selection, so the whole grid is selected for the call and the
    // flag is cleared afterwards. Without apex velocities every velocity stays 0.
    if (m.useApexVels) {
        selFlag_ = true;
        selected_ = whole_;
        SetApexVels(m.vTopLeft, m.vTopRight, m.vBottomLeft, m.vBottomRight);
        // This fills row 0 and the last vertical from their neighbouring cells.
        TrimVelocity();
    }
    selFlag_ = false;
    return true;
}

bool BCQuasiGrid::GetCellInfo(BCCellInfo& info, bool) const
{
    BCCell c;
    if (!GetCell(info.x, info.z, c, sgkZoom)) {
        return false;
    }
    info.node = c.node;
    // Column and row are reported 1-based.
    info.column = c.col + 1;
    info.row = GetIH(c.node) + 1;
    info.v = VV[c.node];
    info.extra = 0.0f;
    return true;
}

void BCQuasiGrid::GetDrawCell(const BCCell& cell, BCDrawCell& out) const
{
    // An invalid cell leaves out as it was.
    if (!ValidCell(cell)) {
        return;
    }
    const int c = cell.col;
    const int n = cell.node;
    // The four corners are the cell's upper-left, upper-right, lower-right and lower-left nodes,
    // with the right pair Nz further on.
    out.tl = FPoint(XX[c], ZZ[n]);
    out.tr = FPoint(XX[c + 1], ZZ[n + Nz]);
    out.br = FPoint(XX[c + 1], ZZ[n + Nz - 1]);
    out.bl = FPoint(XX[c], ZZ[n - 1]);
    out.v = VV[n];
    out.node = n;
    out.selected = (flags_[n] & kNodeSelected) != 0;
    out.fixed = false;
}

void BCQuasiGrid::CellInfoToDrawCell(const BCCellInfo& info, BCDrawCell& out) const
{
    GetDrawCell(BCCell{info.column - 1, info.node}, out);
}

void BCQuasiGrid::GetGridDimensions(int& nx, int& nz) const
{
    nx = GetNx();
    nz = Nz;
}

TPoint BCQuasiGrid::GetGridSize() const
{
    return TPoint(GetNx(), Nz);
}

TPoint BCQuasiGrid::GetColRow(int node) const
{
    // The column is 1-based and the row counts from the top. With Nz = 3, node 5 is column 2, row
    // 1, and node 3 is column 2, row 3.
    return TPoint(node / Nz + 1, Nz - node % Nz);
}

// This converts between column-major (col * Nz + row) and row-major (row * nx + col). With nx = 2
// and Nz = 3, column-major 4 (col 1, row 1) maps to 1 * 2 + 1 = 3, and row-major 3 maps back to 1
// * 3 + 1 = 4.
int BCQuasiGrid::MapCellAbsIndex(int i, bool toRowMajor) const
{
    const int nx = GetNx();
    if (toRowMajor) {
        return (i % Nz) * nx + i / Nz;
    }
    return (i % nx) * Nz + i / nx;
}

void BCQuasiGrid::CopyVelocity(const std::vector<float>* v)
{
    // A null vector, or one of any other length, is ignored.
    if (v != nullptr && v->size() == VV.size()) {
        VV = *v;
    }
}

void BCQuasiGrid::CopyModelArrays(float* x, float* z, float* v) const
{
    const std::size_t n = ZZ.size();
    if (x != nullptr) {
        // Each node receives its vertical's x, so every non-null array must hold ZZ.size() floats.
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = XX[i / static_cast<std::size_t>(Nz)];
        }
    }
    if (z != nullptr) {
        std::copy(ZZ.begin(), ZZ.end(), z);
    }
    if (v != nullptr) {
        std::copy(VV.begin(), VV.end(), v);
    }
}

float BCQuasiGrid::GetZMax() const
{
    return ZZ.empty() ? 0.0f : *std::max_element(ZZ.begin(), ZZ.end());
}

// Fewer than two verticals leaves FLT_MAX.
float BCQuasiGrid::GetMinDistanceX() const
{
    float m = FLT_MAX;
    for (std::size_t i = 1; i < XX.size(); ++i) {
        m = std::min(m, XX[i] - XX[i - 1]);
    }
    return m;
}

float BCQuasiGrid::GetMinDistanceZ() const
{
    float m = FLT_MAX;
    const int nx = GetNx();
    for (int c = 0; c < nx; ++c) {
        const float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
        for (int j = 1; j < Nz; ++j) {
            m = std::min(m, z[j] - z[j - 1]);
        }
    }
    return m;
}

// The resolution is 1e-5 of the largest velocity, so a maximum of 3000 gives 0.03.
float BCQuasiGrid::GetVelMinRes() const
{
    if (VV.empty()) {
        return 0.0f;
    }
    return *std::max_element(VV.begin(), VV.end()) * 0.00001f;
}

void BCQuasiGrid::GetVelocityBounds(float& vmin, float& vmax) const
{
    // With no nodes, vmin and vmax keep their values.
    if (VV.empty()) {
        return;
    }
    const auto mm = std::minmax_element(VV.begin(), VV.end());
    vmin = *mm.first;
    vmax = *mm.second;
}

bool BCQuasiGrid::FindNullVelocity() const
{
    const float res = GetVelMinRes();
    const int end = (GetNx() - 1) * Nz;
    // Only cell nodes are checked: the i % Nz test skips row 0 and end stops before the last
    // vertical.
    for (int i = 1; i < end; ++i) {
        if (i % Nz != 0 && VV[i] <= res) {
            return true;
        }
    }
    return false;
}

// Three passes run over the cell nodes only. A non-finite value is returned at once, even after a
// non-positive one was seen. Otherwise the first non-positive node is the fault. Failing both, the
// first node at or below the resolution is the fault.
BCQuasiGrid::VelocityFault BCQuasiGrid::FindVelocityFault(float greatest) const
{
    VelocityFault fault;
    const int end = (GetNx() - 1) * Nz;
    for (int i = 1; i < end; ++i) {
        if (i % Nz == 0) {
            continue;
        }
        if (!std::isfinite(VV[i])) {
            return {VelocityFault::NotFinite, i, -1};
        }
        if (VV[i] <= 0.0f && fault.kind == VelocityFault::None) {
            fault = {VelocityFault::NotPositive, i, -1};
        }
    }
    if (fault.kind != VelocityFault::None) {
        return fault;
    }
    const float own = GetVelMinRes();
    // A finite greatest can raise the threshold. With an own maximum of 2000 (0.02) and a greatest
    // of 5000 (0.05), a node at 0.04 is reported.
    const float given = std::isfinite(greatest) ? greatest * 0.00001f : 0.0f;
    const float res = std::max(own, given);
    for (int i = 1; i < end; ++i) {
        if (i % Nz != 0 && VV[i] <= res) {
            fault = {VelocityFault::BelowResolution, i, i};
            break;
        }
    }
    // When the given value set the threshold, greatest is -1. Otherwise it names the node with the
    // largest cell velocity, the one whose 1e-5 set the threshold.
    if (fault.kind == VelocityFault::BelowResolution && given > own) {
        fault.greatest = -1;
    } else if (fault.kind == VelocityFault::BelowResolution) {
        for (int i = 1; i < end; ++i) {
            if (i % Nz != 0 && VV[i] > VV[fault.greatest]) {
                fault.greatest = i;
            }
        }
    }
    return fault;
}

std::string BCQuasiGrid::DescribeCellVelocity(int node) const
{
    // Out-of-range nodes, and a grid without rows, give an empty text.
    if (node < 0 || node >= static_cast<int>(VV.size()) || Nz <= 0) {
        return {};
    }
    return fmt::format("vertical {} and h-line {} (upper-left node x = {:g}, z = {:g}), "
                       "velocity {:g}",
                       node / Nz, GetIH(node), XX[static_cast<std::size_t>(node / Nz)],
                       ZZ[static_cast<std::size_t>(node)], VV[static_cast<std::size_t>(node)]);
}

// Cell velocities are copied to the nodes that carry none: each bottom node takes the value of the
// node above it, and the last vertical takes the one before it.
void BCQuasiGrid::TrimVelocity()
{
    const int nx = GetNx();
    if (nx < 2 || Nz < 2) {
        return;
    }
    const int last = (nx - 1) * Nz;
    for (int i = 0; i < last; i += Nz) {
        VV[i] = VV[i + 1];
    }
    for (int i = last; i < nx * Nz; ++i) {
        VV[i] = VV[i - Nz];
    }
}

void BCQuasiGrid::SetApexVels(float tl, float tr, float bl, float br)
{
    // The selection's low and high are node indices in its left vertical, as ValidSubgrid measures
    // them.
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return;
    }
    const int c0 = selected_.left;
    // c1 is the last cell column, so the corner values are spread between XX[c0] and XX[c1], the
    // left edge of that column, not the selection's right vertical.
    const int c1 = selected_.right - 1;
    const int lo = selected_.low;
    const int hi = selected_.high;
    if (c1 < c0) {
        return;
    }
    const int off = (c1 - c0) * Nz;
    // Edge rows.
    const float W = XX[c1] - XX[c0];
    // A single cell column takes tl at the top and bl at the bottom; tr and br are unused. For
    // example, with tl = 1000, tr = 2000 and XX 0, 50, 100, the middle column's top becomes 1500.
    if (c0 == c1) {
        VV[hi] = tl;
        if (lo != hi) {
            VV[lo] = bl;
        }
    } else {
        for (int c = c0; c <= c1; ++c) {
            const float t1 = XX[c] - XX[c0];
            const float t2 = XX[c1] - XX[c];
            const int d = (c - c0) * Nz;
            VV[hi + d] = (tr * t1 + tl * t2) / W;
            if (lo != hi) {
                VV[lo + d] = (br * t1 + bl * t2) / W;
            }
        }
    }
    if (hi - lo <= 1) {
        return;
    }
    // Columns: linear in elevation between the column's edge rows.
    for (int c = c0; c <= c1; ++c) {
        const int d = (c - c0) * Nz;
        const float vlo = VV[lo + d];
        const float vhi = VV[hi + d];
        const float zlo = ZZ[lo + d];
        const float zhi = ZZ[hi + d];
        for (int n = lo + 1; n < hi; ++n) {
            const float z = ZZ[n + d];
            VV[n + d] = (vlo * (zhi - z) + vhi * (z - zlo)) / (zhi - zlo);
        }
    }
    if (c1 - c0 <= 1) {
        return;
    }
    // Interior: the mean of the vertical and the horizontal interpolation.
    for (int c = c0 + 1; c < c1; ++c) {
        const int d = (c - c0) * Nz;
        for (int n = lo + 1; n < hi; ++n) {
            // n indexes the row in column c0 and n + off the same row in column c1; the column
            // loop above has already filled both.
            const float va = VV[n];
            const float vb = VV[n + off];
            const float h = (va * (XX[c1] - XX[c]) + vb * (XX[c] - XX[c0])) / W;
            VV[n + d] = (VV[n + d] + h) * 0.5f;
        }
    }
}

void BCQuasiGrid::CorrectUpperBound(float r)
{
    // With height 100, bottom 0 and r = 0.2, the top becomes 120. domainHeight_ is set only by
    // Init, so repeated calls do not compound.
    domain_.top = (r + 1.0f) * domainHeight_ + domain_.bottom;
}

// ---- Cells, points and lines ----

const BCSubgrid& BCQuasiGrid::SubgridOf(int kind) const
{
    // Any other kind means the whole grid.
    if (kind == sgkSelected) {
        return selected_;
    }
    if (kind == sgkZoom) {
        return zoom_;
    }
    return whole_;
}

bool BCQuasiGrid::ValidCell(const BCCell& c) const
{
    const int nx = GetNx();
    // Cells exist in columns 0 to nx - 2 and in rows 1 to Nz - 1 of their vertical; below two rows
    // there is none.
    if (c.col < 0 || c.col >= nx - 1 || Nz < 2) {
        return false;
    }
    const int row = c.node - c.col * Nz;
    return row >= 1 && row < Nz;
}

bool BCQuasiGrid::ValidSubgrid(const BCSubgrid& sg) const
{
    // right is a vertical, so the cells run from left to right - 1, and their rows are low and
    // high less the left vertical's offset.
    const int rowLo = sg.low - sg.left * Nz;
    const int rowHi = sg.high - sg.left * Nz;
    return sg.left >= 0 && sg.right <= GetNx() - 1 && sg.left < sg.right && rowLo >= 1 &&
           rowHi < Nz && rowLo <= rowHi;
}

int BCQuasiGrid::CellSearch(float v, int lo, int hi) const
{
    return QGIntervalSearch(XX.data(), GetNx(), v, lo, hi);
}

int BCQuasiGrid::NodeSearch(float v, int lo, int hi) const
{
    // Callers keep lo and hi within one vertical, where ZZ ascends.
    return QGIntervalSearch(ZZ.data(), static_cast<int>(ZZ.size()), v, lo, hi);
}

bool BCQuasiGrid::GetCell(float x, float z, BCCell& cell, SubGridKind kind) const
{
    const int nx = GetNx();
    if (nx < 2 || Nz < 2) {
        return false;
    }
    const BCSubgrid& sg = SubgridOf(kind);
    if (sg.left < 0 || sg.right > nx - 1 || sg.left >= sg.right) {
        return false;
    }
    const int rowLo = sg.low - sg.left * Nz;
    const int rowHi = sg.high - sg.left * Nz;
    if (rowLo < 1 || rowHi >= Nz || rowLo > rowHi) {
        return false;
    }
    // For the whole grid, an x up to half xTol_ left of the first vertical snaps onto it. An x at
    // or beyond the last vertical by up to half xTol_ is pulled back inside, since a cell excludes
    // its right edge.
    if (kind == sgkWhole) {
        const float hx = xTol_ * 0.5f;
        if (x < XX[0] && XX[0] - x <= hx) {
            x = XX[0];
        } else if (x >= XX[nx - 1] && x - XX[nx - 1] <= hx) {
            x = XX[nx - 1] - hx;
        }
    }
    // The result must be a cell column of the subgrid: -1 and right or more fail.
    const int col = CellSearch(x, sg.left, sg.right);
    if (col < 0 || col >= sg.right) {
        return false;
    }
    const int lo = col * Nz + rowLo;
    const int hi = col * Nz + rowHi;
    // The search runs from the node below the lowest row, and the guess is the cell whose bottom
    // node is the last one at or below z, clamped to the subgrid's rows.
    const int r = NodeSearch(z, lo - 1, hi);
    int guess;
    if (r <= lo - 1) {
        guess = lo;
    } else if (r < hi) {
        guess = r + 1;
    } else {
        guess = hi;
    }
    BCCell c{col, guess};
    // The h-lines are straight between verticals, so the guess from the left vertical can
    // be off by a few rows; a monotone walk never needs more steps than there are rows.
    for (int steps = 0; steps <= rowHi - rowLo + 1; ++steps) {
        // A result of 2 moves up a row and 3 moves down, and leaving the rows ends the search.
        switch (BelongsToCell(x, z, c)) {
        case 1:
            cell = c;
            return true;
        case 2:
            if (c.node >= hi) {
                return false;
            }
            ++c.node;
            break;
        case 3:
            if (c.node <= lo) {
                return false;
            }
            --c.node;
            break;
        default:
            return false;
        }
    }
    return false;
}

// 0 means x lies outside the cell or the cell is invalid, 1 inside, 2 above and 3 below. The top
// edge belongs to the cell; the bottom edge does not.
char BCQuasiGrid::BelongsToCell(float x, float z, BCCell cell) const
{
    if (!ValidCell(cell)) {
        return 0;
    }
    const int c = cell.col;
    const int n = cell.node;
    const float xl = XX[c];
    const float xr = XX[c + 1];
    if (x < xl || x >= xr) {
        return 0;
    }
    const float tl = ZZ[n];
    const float tr = ZZ[n + Nz];
    const float bl = ZZ[n - 1];
    const float br = ZZ[n + Nz - 1];
    if (z > tl && z > tr) {
        return 2;
    }
    if (z < bl && z < br) {
        return 3;
    }
    // Between the higher bottom corner and the lower top corner, the slanted edges need no
    // interpolation.
    if (z <= tl && z <= tr && z > bl && z > br) {
        return 1;
    }
    // Both edges are taken at x. With tl = 10, tr = 20 and x halfway, the top is 15, so z = 16
    // gives 2.
    const float t = (x - xl) / (xr - xl);
    if (z > tl + (tr - tl) * t) {
        return 2;
    }
    if (z > bl + (br - bl) * t) {
        return 1;
    }
    return 3;
}

// 0 means outside the domain widened by half the tolerances, 2 within half a tolerance of an edge,
// and 1 inside. With snap, p is moved onto the near edges.
int BCQuasiGrid::InsideGrid(BCFPoint& p, bool snap) const
{
    if (XX.empty() || Nz < 1) {
        return 0;
    }
    const float hx = xTol_ * 0.5f;
    const float hz = zTol_ * 0.5f;
    // The top comes from the first h-line at x, not from domain_.top.
    const float top = GetTopZ(p.x);
    if (p.x < domain_.left - hx || p.x > domain_.right + hx || p.y < domain_.bottom - hz ||
        p.y > top + hz) {
        return 0;
    }
    BCFPoint q = p;
    bool near = false;
    if (std::fabs(q.x - domain_.left) < hx) {
        near = true;
        q.x = domain_.left;
    }
    if (std::fabs(q.x - domain_.right) < hx) {
        near = true;
        q.x = domain_.right;
    }
    if (std::fabs(q.y - domain_.bottom) < hz) {
        near = true;
        q.y = domain_.bottom;
    }
    if (std::fabs(q.y - top) < hz) {
        near = true;
        q.y = top;
    }
    if (snap) {
        p = q;
    }
    return near ? 2 : 1;
}

// h counts from the top, so h = 0 is row Nz - 1. z is held constant beyond the end verticals and
// interpolated linearly between them.
float BCQuasiGrid::HLineZAt(int h, float x) const
{
    const int nx = GetNx();
    const int row = Nz - 1 - h;
    if (x <= XX[0]) {
        return ZZ[row];
    }
    if (x >= XX[nx - 1]) {
        return ZZ[(nx - 1) * Nz + row];
    }
    const int i = CellSearch(x, 0, nx - 1);
    const float z0 = ZZ[i * Nz + row];
    const float z1 = ZZ[(i + 1) * Nz + row];
    return z0 + (z1 - z0) * (x - XX[i]) / (XX[i + 1] - XX[i]);
}

float BCQuasiGrid::GetTopZ(float x) const
{
    if (XX.empty() || Nz < 1) {
        return 0.0f;
    }
    if (XX.size() < 2) {
        // A single vertical has its top node's z everywhere.
        return ZZ[Nz - 1];
    }
    return HLineZAt(0, x);
}

float BCQuasiGrid::GetTopMinZ() const
{
    float m = FLT_MAX;
    for (std::size_t c = 0; c < XX.size(); ++c) {
        // With no verticals the result is FLT_MAX.
        m = std::min(m, ZZ[c * Nz + Nz - 1]);
    }
    return m;
}

BCFPoint BCQuasiGrid::GetHLineXZ(int h, float x) const
{
    // An h-line out of range gives z = 0.
    if (XX.empty() || h < 0 || h >= Nz) {
        return FPoint(x, 0.0f);
    }
    if (XX.size() < 2) {
        return FPoint(x, ZZ[Nz - 1 - h]);
    }
    return FPoint(x, HLineZAt(h, x));
}

bool BCQuasiGrid::GetNodesLVert(const BCFRect& r, BCPoint& nodes) const
{
    const int nx = GetNx();
    if (!r.IsNormal() || nx < 2 || Nz < 2) {
        return false;
    }
    int c = CellSearch(r.left, 0, nx - 1);
    if (c == -2 || c >= nx - 1) {
        return false;
    }
    // CellSearch gives the last vertical at or left of r.left; this steps to the next one unless
    // that vertical sits on r.left exactly.
    if (c == -1 || XX[c] < r.left) {
        ++c;
    }
    const int base = c * Nz;
    const int top = base + Nz - 1;
    const int r0 = NodeSearch(r.bottom, base, top);
    if (r0 > top || r0 == -2) {
        return false;
    }
    int lo;
    if (r0 == -1) {
        lo = base;
    } else if (r0 < top) {
        lo = r0 + 1;
    } else {
        lo = top;
    }
    // A result above the vertical is clamped to its top node, and -1 (r.top below lo) makes lo >
    // hi.
    int hi = lo < top ? NodeSearch(r.top, lo, top) : lo;
    hi = std::min(hi, top);
    if (lo > hi) {
        return false;
    }
    nodes.x = lo;
    nodes.y = hi;
    return true;
}

int BCQuasiGrid::GetHLineIndex(const BCFRect& r) const
{
    BCPoint n;
    if (!GetNodesLVert(r, n)) {
        return -1;
    }
    // The result is the h-line of the highest node found, or -1 when there is none.
    return GetIH(n.y);
}

// This sums dz / v along the vertical at x, for example 10 / 1000 + 20 / 2000 = 0.02 from z 0 to
// 30 across an h-line at 10. The sign follows z2 - z1.
float BCQuasiGrid::GetVertTime(float x, float z1, float z2) const
{
    const float zlo = std::min(z1, z2);
    const float zhi = std::max(z1, z2);
    BCCell clo;
    BCCell chi;
    // A time through the model needs both ends inside it.
    if (!GetCell(x, zlo, clo, sgkWhole) || !GetCell(x, zhi, chi, sgkWhole)) {
        // 0 is also what a zero-length path gives.
        return 0.0f;
    }
    if (clo.node == chi.node) {
        return (z2 - z1) / VV[clo.node];
    }
    float t = 0.0f;
    float zprev = zlo;
    // Each cell is crossed from the previous boundary up to its own top h-line taken at x.
    for (int n = clo.node; n < chi.node; ++n) {
        const float ztop = HLineZAt(GetIH(n), x);
        t += (ztop - zprev) / VV[n];
        zprev = ztop;
    }
    t += (zhi - zprev) / VV[chi.node];
    return z1 > z2 ? -t : t;
}

BCFPoint BCQuasiGrid::GetCellTopLeft(int node) const
{
    if (node < 0 || node >= static_cast<int>(ZZ.size())) {
        // An out-of-range node gives a default point.
        return BCFPoint();
    }
    return BCFPoint(XX[node / Nz], ZZ[node], 0.0f);
}

BCFPoint BCQuasiGrid::GetCellTopLeft(int column, int row) const
{
    return GetCellTopLeft(GetAbsIndex(TPoint(column, row)));
}

bool BCQuasiGrid::GetVelColPoint(int column, int h, BCFPoint& p) const
{
    // Columns are 1-based cell columns and h runs from the top h-line down to the one above the
    // bottom. p.x receives the velocity and p.y the node's z.
    if (column < 1 || column >= GetNx() || h < 0 || h >= Nz - 1) {
        return false;
    }
    const int n = (column - 1) * Nz + (Nz - 1 - h);
    p.x = VV[n];
    p.y = ZZ[n];
    return true;
}
