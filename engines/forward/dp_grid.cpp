/*
 * Builds a grid for the forward field computation from a caller's set-up record and finds the cell
 * that holds a point. Nodes are stored column by column, Nz per column, with edge mid points
 * beside them. Open checks the record, takes its sizes and keeps pointers to the caller's X, Z and
 * V arrays, then allocates one float block for the mid points and any second velocity. For a wave
 * (WaveCode != 0) it also changes those caller arrays in place. OpenLike builds a second grid over
 * the same node arrays by copying an open one. The lookup methods read this state and need an
 * opened grid.
 */
#include "engines/forward/dp_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

// Finds x in the ascending array a and returns lo with a[lo] <= x < a[lo+1]. It returns -1 below
// a[0], n above a[n-1], n-1 when x equals the last value and -2 for an empty array. For example,
// with a = {0, 1, 2, 3} and x = 1.5, mid 2 sets hi to 2 and mid 1 sets lo to 1, so the result is
// 1.
int DP_FindInterval(const float* a, int n, float x)
{
    if (n < 1)
        return -2;
    if (x < a[0])
        return -1;
    if (x > a[n - 1])
        return n;
    if (x == a[n - 1])
        return n - 1;
    int lo = 0;
    int hi = n;
    // The loop also stops when x equals a[lo] and returns that index at once.
    while (hi - lo > 1 && x != a[lo]) {
        const int mid = (lo + hi) / 2;
        if (x >= a[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

TCDPGrid::TCDPGrid() = default;
TCDPGrid::~TCDPGrid() = default;

// The record is checked here so that no later step reads outside the caller's arrays or
// divides by a zero step; a record that fails makes no grid.
bool TCDPGrid::Validate(const TCIniGrid* ini)
{
    auto refuse = [this](const char* why) {
        Failure = why;
        return false;
    };
    if (ini == nullptr)
        return refuse("no grid set-up record");
    if (ini->X == nullptr || ini->V == nullptr || ini->Z == nullptr)
        return refuse("node arrays missing");
    if (ini->Columns < 2)
        return refuse("the grid has fewer than two columns");
    if (ini->N <= 0 || ini->N % ini->Columns != 0)
        return refuse("the node count is not a multiple of the column count");
    const int nz = ini->N / ini->Columns;
    if (nz < 2)
        return refuse("the grid has fewer than two rows");
    if (!std::isfinite(ini->Rx) || ini->Rx <= 0.0f || !std::isfinite(ini->Rz) || ini->Rz <= 0.0f)
        return refuse("the computation steps must be positive");
    if (ini->WaveCode < 0)
        return refuse("invalid wave code");
    // A wave code of zero has no horizon, so every row is active and nothing more is checked.
    if (ini->WaveCode == 0)
        return true;
    if (ini->Horizons == nullptr || ini->Layer < 0 ||
        ini->Layer >= static_cast<int>(ini->Horizons->size()))
        return refuse("the wave's horizon is not in the horizon list");
    // The last decimal digit of the wave code is the kind. Kinds 0 and 1 get one fewer active row
    // than kinds 2 and above, which matches Reflected in Init.
    const int kind = ini->WaveCode % 10;
    const TCCVect& h = *ini->Horizons;
    // Converted waves scale every layer above the wave's horizon, so all those rows count.
    const bool converted = kind == 1 || kind == 3;
    // Converted kinds check horizons 0 through Layer and require their rows not to decrease. Other
    // kinds check only the wave's own horizon.
    for (int a = converted ? 0 : ini->Layer; a <= ini->Layer; ++a) {
        if (h[a].row < 0 || h[a].row > nz - 1 || (a > 0 && converted && h[a].row < h[a - 1].row))
            return refuse("a horizon row lies outside the grid");
    }
    // With Nz = 10 and horizon row 4, kind 0 gives 5 active rows and kind 2 gives 6. At least two
    // rows are needed to make one cell row.
    const int activeRows = h[ini->Layer].row + 1 + (kind < 2 ? 0 : 1);
    if (activeRows > nz)
        return refuse("a horizon row lies outside the grid");
    if (activeRows < 2)
        return refuse("the wave has no active cell");
    return true;
}

bool TCDPGrid::Open(const TCIniGrid* ini)
{
    if (opened_) {
        Failure = "the grid is already open";
        return false;
    }
    Failure.clear();
    if (!Validate(ini))
        return false;
    // The order is fixed. AllocMem must come before CreateBoundary, which writes v2_.
    // CreateBoundary may lower z_ in the first active row, so InitEvEh takes the mid points after
    // it.
    Init(ini);
    if (!AllocMem()) {
        Failure = "out of memory";
        return false;
    }
    if (WaveCode != 0)
        CreateBoundary();
    InitEvEh();
    if (HasSecondVelocity)
        FillVs();
    opened_ = true;
    return true;
}

bool TCDPGrid::OpenLike(const TCDPGrid& opened)
{
    if (opened_ || !opened.opened_) {
        Failure = opened_ ? "the grid is already open" : "the grid to copy is not open";
        return false;
    }
    Failure.clear();
    // The copy shares the x_, z_ and v_ arrays, which the first grid's Open has already changed.
    // It copies the node block, which holds the mid points and any second velocity, so no boundary
    // step runs again. The crush buffers start zeroed.
    WaveCode = opened.WaveCode;
    Reflected = opened.Reflected;
    HasSecondVelocity = opened.HasSecondVelocity;
    ActiveRows = opened.ActiveRows;
    FirstActiveRow = opened.FirstActiveRow;
    Columns = opened.Columns;
    Nz = opened.Nz;
    N = opened.N;
    Rz = opened.Rz;
    Rx = opened.Rx;
    Eps = opened.Eps;
    Layer = opened.Layer;
    Horizons = opened.Horizons;
    x_ = opened.x_;
    z_ = opened.z_;
    v_ = opened.v_;
    if (!AllocMem()) {
        Failure = "out of memory";
        return false;
    }
    std::copy(opened.nodeBlock_.begin(), opened.nodeBlock_.end(), nodeBlock_.begin());
    opened_ = true;
    return true;
}

void TCDPGrid::Init(const TCIniGrid* ini)
{
    WaveCode = ini->WaveCode;
    const int kind = WaveCode % 10;
    HasSecondVelocity = kind == 1 || kind == 3;
    Reflected = WaveCode != 0 && kind < 2;
    Columns = ini->Columns;
    N = ini->N;
    Nz = N / Columns;
    if (WaveCode != 0) {
        Layer = ini->Layer;
        Horizons = *ini->Horizons;
        ActiveRows = Horizons[Layer].row + 1 + (Reflected ? 0 : 1);
    } else {
        Layer = 0;
        Horizons.clear();
        ActiveRows = Nz;
    }
    // Rows count up from 0 and the active rows sit at the top. With Nz = 10 and 5 active rows,
    // FirstActiveRow is 5.
    FirstActiveRow = Nz - ActiveRows;
    Rz = ini->Rz;
    Rx = ini->Rx;
    x_ = ini->X;
    v_ = ini->V;
    z_ = ini->Z;
    // Eps is 1e-5 of half the x span, computed in long double. An x range from 0 to 20000 gives
    // Eps = 0.1.
    const long double length =
        static_cast<long double>(x_[N - 1]) - static_cast<long double>(x_[0]);
    Eps = static_cast<float>(length * 0.5L * 1e-5L);
}

bool TCDPGrid::AllocMem()
{
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t nh = n - static_cast<std::size_t>(Nz);
    try {
        // The block holds xv_ and zv_ (N floats each), xh_ and zh_ (N - Nz each) and, when there
        // is a second velocity, v2_ (N). Columns = 3 and Nz = 4 give 24 + 16 + 12 = 52 floats.
        // Without a second velocity, v2_ points at v_.
        nodeBlock_.assign(2 * n + 2 * nh + (HasSecondVelocity ? n : 0), 0.0f);
        crushBlock_.assign(4 * kCrushMax, 0.0f);
    } catch (const std::bad_alloc&) {
        nodeBlock_.clear();
        crushBlock_.clear();
        return false;
    }
    float* p = nodeBlock_.data();
    xv_ = p;
    zv_ = p + n;
    xh_ = p + 2 * n;
    zh_ = p + 2 * n + nh;
    v2_ = HasSecondVelocity ? p + 2 * n + 2 * nh : v_;
    crushT_ = crushBlock_.data();
    crushX_ = crushT_ + kCrushMax;
    crushZ_ = crushT_ + 2 * kCrushMax;
    crushP_ = crushT_ + 3 * kCrushMax;
    return true;
}

void TCDPGrid::CreateBoundary()
{
    for (int col = 0; col < Columns; ++col) {
        const int base = col * Nz;
        for (int r = 0; r <= FirstActiveRow; ++r) {
            // This writes into the caller's V array: nodes in rows 0 through FirstActiveRow get
            // zero velocity.
            v_[base + r] = 0.0f;
            if (HasSecondVelocity)
                v2_[base + r] = 0.0f;
        }
        if (!Reflected) {
            // The head wave runs along the lowest active cell row, kept at most 2 Rz thick.
            const int first = base + FirstActiveRow;
            if (z_[first + 1] - z_[first] > 2.0f * Rz)
                z_[first] = z_[first + 1] - 2.0f * Rz;
        }
    }
}

void TCDPGrid::InitEvEh()
{
    for (int i = 0; i < N; ++i) {
        // Node i holds the mid point of the vertical edge from node i - 1 below it. Row 0 has no
        // such edge and gets 0.
        xv_[i] = x_[i];
        zv_[i] = i % Nz > 0 ? MidCoordinate(z_[i - 1], z_[i]) : 0.0f;
    }
    for (int i = 0; i < N - Nz; ++i) {
        // Horizontal edge i joins node i with node i + Nz in the next column.
        xh_[i] = MidCoordinate(x_[i], x_[i + Nz]);
        zh_[i] = MidCoordinate(z_[i], z_[i + Nz]);
    }
}

void TCDPGrid::FillVs()
{
    // Layers are walked from the wave's own layer up to layer 0. Each layer's rows, from its
    // horizon up to the row below the next horizon, are scaled by its conv. With Nz = 10, Layer =
    // 1 and horizon rows 5 and 2, layer 1 covers rows 5..7 and layer 0 covers rows 8..9.
    for (int a = Layer; a >= 0; --a) {
        const float cc = Horizons[a].conv;
        const int start = Nz - Horizons[a].row;
        const int end = a > 0 ? Nz - Horizons[a - 1].row - 1 : Nz - 1;
        for (int col = 0; col < Columns; ++col) {
            const int base = col * Nz;
            if (!Reflected && a == Layer)
                v2_[base + start - 1] = v_[base + start - 1];
            for (int r = start; r <= end; ++r)
                v2_[base + r] = cc * v_[base + r];
        }
    }
}

bool TCDPGrid::GetCellIndex(BCFPoint p, int& cell) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    // p is a copy. An x within Eps outside either end of the grid is pulled inside.
    float x = p.x;
    if (x_[0] - Eps <= x && x < x_[0])
        x = x_[0];
    else if (x_[N - 1] <= x && x <= x_[N - 1] + Eps)
        // At large coordinates x_[N - 1] - Eps may round back to x_[N - 1], which lies outside
        // the last cell's half-open x range: step at least one float below it.
        x = std::min(x_[N - 1] - Eps, std::nextafter(x_[N - 1], -FLT_MAX));
    p.x = x;

    const int i = DP_FindInterval(x_, N, x);
    if (i < 0 || i >= N - 1)
        return false;
    // Nodes are stored Nz per column, so the node index gives the column. The last column has no
    // cell to its right.
    const int col = i / Nz;
    if (col > Columns - 2)
        return false;
    const int lo = col * Nz + FirstActiveRow;
    const int top = col * Nz + Nz - 1;
    const int r = DP_FindInterval(z_ + lo, top - lo + 1, p.y);
    // A cell is named by its upper-left node: cell c spans the columns of c and c + Nz, between
    // rows c - 1 and c, so valid cells run from lo + 1 to top. Below the lowest node the first
    // guess is lo + 1; at or above the top node it is top.
    if (r < 0)
        cell = lo + 1;
    else if (lo + r >= top)
        cell = top;
    else
        cell = lo + r + 1;

    // Sloping edges can put the point one or more cells off the bisection's guess.
    for (int steps = 0; steps <= Nz; ++steps) {
        switch (BelongsToCell(p, cell)) {
        case kPointInside:
            return true;
        case kPointAbove:
            if (cell == top) {
                // A point given on a sloping surface line, rounded to float, comes out above
                // it about once in eight: within the location tolerance it lies on the line.
                const float t = (p.x - x_[cell]) / (x_[cell + Nz] - x_[cell]);
                return p.y <= z_[cell] + (z_[cell + Nz] - z_[cell]) * t + Eps;
            }
            ++cell;
            break;
        case kPointBelow:
            // A point below the lowest active cell is outside the grid.
            if (cell == lo + 1)
                return false;
            --cell;
            break;
        // A point left or right of the cell's columns is not located.
        default:
            return false;
        }
    }
    return false;
}

std::uint8_t TCDPGrid::BelongsToCell(const BCFPoint& p, int c) const
{
    const float x = p.x;
    const float z = p.y;
    // x must lie in the half-open range from the left column to the right one. A point on the top
    // line counts as inside; a point on the bottom line counts as below.
    if (x < x_[c] || x >= x_[c + Nz])
        return kPointLeftOrRight;
    const float zl = z_[c];
    const float zr = z_[c + Nz];
    const float wl = z_[c - 1];
    const float wr = z_[c + Nz - 1];
    // These quick tests compare z with both ends of each edge. Only when z lies between a pair of
    // ends does the code fall back to linear interpolation along x.
    if (z > zl && z > zr)
        return kPointAbove;
    if (z < wl && z < wr)
        return kPointBelow;
    if (z <= zl && z <= zr && z > wl && z > wr)
        return kPointInside;
    const float t = (x - x_[c]) / (x_[c + Nz] - x_[c]);
    if (z > zl + (zr - zl) * t)
        return kPointAbove;
    if (z > wl + (wr - wl) * t)
        return kPointInside;
    return kPointBelow;
}

std::uint8_t TCDPGrid::GetCellPosition(int c) const
{
    const int col = c / Nz;
    const int row = c % Nz;
    const int f = FirstActiveRow;
    const int last = Columns - 2;
    // Active cells have rows FirstActiveRow + 1 through Nz - 1 and columns 0 through Columns - 2.
    // The first test that matches wins, so with two columns, where column 0 is also the last one,
    // the left-hand names are returned.
    const bool midRow = f + 1 < row && row < Nz - 1;
    const bool midCol = 0 < col && col < last;
    if (midCol && midRow)
        return kCellInterior;
    if (col == 0 && midRow)
        return kCellLeftColumn;
    if (col == last && midRow)
        return kCellRightColumn;
    if (row == f + 1 && midCol)
        return kCellLowestRow;
    if (row == Nz - 1 && midCol)
        return kCellTopRow;
    if (col == 0 && row == Nz - 1)
        return kCellTopLeft;
    if (col == 0 && row == f + 1)
        return kCellBottomLeft;
    if (col == last && row == Nz - 1)
        return kCellTopRight;
    if (col == last && row == f + 1)
        return kCellBottomRight;
    // This covers cells outside the active rows or columns.
    return kCellOther;
}

int TCDPGrid::MapCellAbsIndex(int i, bool toRowMajor) const
{
    // Converts a column-major index (col * Nz + row) to a row-major one (row * Columns + col), or
    // back. With Nz = 4 and Columns = 3, index 6 is column 1, row 2 and maps to 7; 7 maps back to
    // 6.
    if (toRowMajor)
        return (i % Nz) * Columns + i / Nz;
    return (i % Columns) * Nz + i / Columns;
}
