#include <algorithm>
#include <cmath>

#include "engines/forward/detail/field_math.h"
#include "engines/forward/detail/update_tables.h"
#include "engines/forward/eikonal.h"

using namespace qvdps;

namespace
{

// An edge of the grid: horizontal edges by their left node, vertical ones by their lower node.
struct EdgeRef {
    bool vertical;
    std::int8_t dc, dr;
};

// One diagonal neighbour of the shot cell s, everything relative to s.
struct DiagonalShot {
    bool upper;
    bool left;
    CellOffset diag, d, q;
    EdgeRef e1a;   // family 1: edge of s shared with the vertical neighbour
    CellOffset c1; // the vertical neighbour
    EdgeRef e1b;   // its edge shared with the diagonal cell
    EdgeRef e2a;   // family 2: edge of s shared with the horizontal neighbour
    CellOffset c2;
    EdgeRef e2b;
    CellOffset farTv, farTh;
};

constexpr DiagonalShot kDiagonals[4] = {
    {true,
     true,
     {-1, 1},
     {-1, 1},
     {0, 0},
     {false, 0, 0},
     {0, 1},
     {true, 0, 0},
     {true, 0, -1},
     {-1, 0},
     {false, -1, 0},
     {-1, 1},
     {-1, 1}},
    {false,
     true,
     {-1, -1},
     {-1, -2},
     {0, -1},
     {false, 0, -1},
     {0, -1},
     {true, 0, -2},
     {true, 0, -1},
     {-1, 0},
     {false, -1, -1},
     {-1, -1},
     {-1, -2}},
    {true,
     false,
     {1, 1},
     {2, 1},
     {1, 0},
     {false, 0, 0},
     {0, 1},
     {true, 1, 0},
     {true, 1, -1},
     {1, 0},
     {false, 1, 0},
     {2, 1},
     {1, 1}},
    {false,
     false,
     {1, -1},
     {2, -2},
     {1, -1},
     {false, 0, -1},
     {0, -1},
     {true, 1, -2},
     {true, 1, -1},
     {1, 0},
     {false, 1, -1},
     {2, -1},
     {1, -2}},
};

} // namespace

void TCEikonal::CorrectSrcLoc(BCFPoint& source, int& cell)
{
    SnappedSource = source;
    float& x = SnappedSource.x;
    float& z = SnappedSource.y;
    int shift = 0;
    const bool lastColumn = cell >= N - 2 * Nz;
    const bool lowestRow = cell % Nz == FirstActiveRow + 1;
    if (x - X[cell] < Rx) {
        x = X[cell];
        if (Z[cell] - z < Rz) {
            z = Z[cell];
        } else if (z - Z[cell - 1] < Rz) {
            z = Z[cell - 1];
            if (!lowestRow)
                shift = -1;
        }
    } else if (X[cell + Nz] - x < Rx) {
        x = X[cell + Nz];
        if (Z[cell + Nz] - z < Rz) {
            z = Z[cell + Nz];
        } else if (z - Z[cell + Nz - 1] < Rz) {
            z = Z[cell + Nz - 1];
            // In the last cell column there is no cell to the right: the node is the upper
            // right corner of the cell below.
            if (!lowestRow)
                shift = lastColumn ? -1 : Nz - 1;
        }
        if (!lastColumn && shift == 0)
            shift = Nz;
    }
    cell += shift;
}

// First times of the corners and edge mid points of one cell from the source. A cell beside
// the source cell across the edge the source lies on (its left edge, or for a source between
// the columns its top or bottom edge) takes only the corners and mid points it does not
// share with the source cell.
void TCEikonal::StartCell(int s, SharedEdge shared)
{
    const int row = s % Nz;
    const int col = s / Nz;
    const bool up = row < Nz - 1;
    const bool down = row > FirstActiveRow + 1;
    const bool left = col >= 1;
    const bool right = col < Columns - 2;
    const double v = V[s];
    const double vUp = up ? V[s + 1] : 0.0;
    const double vDown = down ? V[s - 1] : 0.0;
    const double vLeft = left ? V[s - Nz] : 0.0;
    const double vRight = right ? V[s + Nz] : 0.0;
    const double xs = SnappedSource.x;
    const double zs = SnappedSource.y;

    auto straight = [&](double x, double z) { return Travel(Dist(xs, zs, x, z), v); };
    if (shared != SharedEdge::Top)
        Th[s] = ToTime(straight(Xh[s], Zh[s]));
    if (shared != SharedEdge::Bottom)
        Th[s - 1] = ToTime(straight(Xh[s - 1], Zh[s - 1]));
    Tv[s] = ToTime(straight(Xv[s], Zv[s]));
    if (shared != SharedEdge::Right)
        Tv[s + Nz] = ToTime(straight(Xv[s + Nz], Zv[s + Nz]));

    const int corners[4] = {s, s + Nz, s - 1, s + Nz - 1};
    for (int k = 0; k < 4; ++k) {
        const int corner = corners[k];
        const double cx = X[corner];
        const double cz = Z[corner];
        double t = straight(cx, cz);

        // Along a horizontal edge of the cell in a faster neighbour.
        const bool hFlag = k < 2 ? up : down;
        if (hFlag) {
            const int hLeft = k < 2 ? s : s - 1;
            const double hs = std::max(v, k < 2 ? vUp : vDown);
            const int n = Grid->FillXZCrushH(hLeft, hLeft + Nz);
            for (int i = 0; i < n - 1; ++i)
                t = std::min(t, straight(CrushX[i], CrushZ[i]) +
                                    Travel(Dist(CrushX[i], CrushZ[i], cx, cz), hs));
            const bool improveMid =
                (k == 0 && shared != SharedEdge::Top) || (k == 2 && shared != SharedEdge::Bottom);
            if (improveMid) {
                double tm = Th[hLeft];
                for (int i = 0; i < n - 1; ++i)
                    tm = std::min(tm,
                                  straight(CrushX[i], CrushZ[i]) +
                                      Travel(Dist(CrushX[i], CrushZ[i], Xh[hLeft], Zh[hLeft]), hs));
                Th[hLeft] = ToTime(tm);
            }
        }
        const bool vFlag = k % 2 == 0 ? left : right;
        if (vFlag) {
            const int vLower = k % 2 == 0 ? s - 1 : s + Nz - 1;
            const double vs = std::max(v, k % 2 == 0 ? vLeft : vRight);
            const int n = Grid->FillXZCrushV(vLower, vLower + 1);
            for (int i = 0; i < n - 1; ++i)
                t = std::min(t, straight(CrushX[i], CrushZ[i]) +
                                    Travel(Dist(CrushX[i], CrushZ[i], cx, cz), vs));
            const bool improveMid = shared == SharedEdge::Right ? k == 0 : k < 2;
            if (improveMid) {
                const int upper = vLower + 1;
                double tm = Tv[upper];
                for (int i = 0; i < n - 1; ++i)
                    tm = std::min(tm,
                                  straight(CrushX[i], CrushZ[i]) +
                                      Travel(Dist(CrushX[i], CrushZ[i], Xv[upper], Zv[upper]), vs));
                Tv[upper] = ToTime(tm);
            }
        }
        // The corners shared with the source cell are on the front already.
        const bool own =
            shared == SharedEdge::None || (shared == SharedEdge::Right && k % 2 == 0) ||
            (shared == SharedEdge::Bottom && k < 2) || (shared == SharedEdge::Top && k >= 2);
        if (own)
            PushTimeToWf(corner, ToTime(t));
    }
}

// The cell across the edge a source between the columns lies on: the cell above for a
// source on the top edge of its cell, the cell below for one on the bottom edge; -1 for any
// other source. The source cell alone would reach that cell only through the subdivision
// points of the edge, which the source lies between.
int TCEikonal::CellAcrossSourceEdge() const
{
    const int s = SourceCell;
    const double xs = SnappedSource.x, zs = SnappedSource.y;
    const double xl = X[s], xr = X[s + Nz];
    if (std::fabs(xs - xl) < Eps || std::fabs(xs - xr) < Eps)
        return -1; // on a column: a node, a vertical edge, or handled as the left cell
    const double t = (xs - xl) / (xr - xl);
    const int row = s % Nz;
    const double top = Z[s] + (static_cast<double>(Z[s + Nz]) - Z[s]) * t;
    if (row < Nz - 1 && std::fabs(zs - top) < Eps)
        return s + 1;
    const double bottom = Z[s - 1] + (static_cast<double>(Z[s + Nz - 1]) - Z[s - 1]) * t;
    if (row - 1 > FirstActiveRow && std::fabs(zs - bottom) < Eps)
        return s - 1;
    return -1;
}

// Straight times from a source between the columns to the cells of its own cell column, up
// and down from its edge while the velocity stays that of the first cell: the stack of such
// cells lies between the two columns and between two straight edges, so the straight ray
// to any of its corners or edge mid points stays inside it. Without these times the column
// above and below the source is reached only through the subdivision points of the edges,
// which steep rays cross between; in flat cells that made nodes there several percent late.
void TCEikonal::StraightUpAndDown(int up, int down)
{
    const double xs = SnappedSource.x, zs = SnappedSource.y;
    auto node = [&](int i, double v) {
        const float t = ToTime(Travel(Dist(xs, zs, X[i], Z[i]), v));
        if (W[i] >= 0)
            ChooseNodeTime(i, t, t);
    };
    auto midV = [&](int i, double v) {
        if (!IsSourcePoint(Xv[i], Zv[i])) {
            const float t = ToTime(Travel(Dist(xs, zs, Xv[i], Zv[i]), v));
            Tv[i] = ChooseAddNodeTime(Tv[i], t, t);
        }
    };
    auto midH = [&](int i, double v) {
        if (!IsSourcePoint(Xh[i], Zh[i])) {
            const float t = ToTime(Travel(Dist(xs, zs, Xh[i], Zh[i]), v));
            Th[i] = ChooseAddNodeTime(Th[i], t, t);
        }
    };
    if (up >= 0 && V[up] > 0.0f) {
        const float v = V[up];
        for (int c = up; c % Nz <= Nz - 1 && c / Nz == up / Nz && V[c] == v; ++c) {
            node(c, v);
            node(c + Nz, v);
            midH(c, v);
            midV(c, v);
            midV(c + Nz, v);
        }
    }
    if (down >= 0 && V[down] > 0.0f) {
        const float v = V[down];
        for (int c = down; c % Nz > FirstActiveRow && c / Nz == down / Nz && V[c] == v; --c) {
            node(c - 1, v);
            node(c + Nz - 1, v);
            midH(c - 1, v);
            midV(c, v);
            midV(c + Nz, v);
        }
    }
}

// Straight times from a source between the columns to the cells beside the two cells that
// share its edge, left and right, where all four cells of such a block have the velocity of
// the two: a straight ray that meets the column between them inside the block stays in it.
// The diagonal shots and the march reach these cells only through the subdivision points
// of that column's edges, between which the steep rays close to the source pass.
void TCEikonal::StraightSideways(int lower, int upper)
{
    const double xs = SnappedSource.x, zs = SnappedSource.y;
    const float v = V[lower];
    if (!(v > 0.0f) || V[upper] != v)
        return;
    for (const int side : {-1, 1}) {
        const int col = lower / Nz + side;
        if (col < 0 || col > Columns - 2 || V[lower + side * Nz] != v || V[upper + side * Nz] != v)
            continue;
        // The column shared with the block beside, and the block's lowest and highest node on it.
        const int shared = side < 0 ? lower : lower + Nz;
        const double xc = X[shared];
        const double zLow = Z[shared - 1], zHigh = Z[upper + (side < 0 ? 0 : Nz)];
        auto straight = [&](double x, double z, float& t) {
            const double u = (xc - xs) / (x - xs);
            const double zc = zs + (z - zs) * u;
            if (!(zc >= zLow && zc <= zHigh))
                return false;
            t = ToTime(Travel(Dist(xs, zs, x, z), v));
            return true;
        };
        const int far = side < 0 ? lower - Nz : lower + 2 * Nz; // the far column's node by lower
        for (int i = far - 1; i <= far + (upper - lower); ++i) {
            float t;
            if (W[i] >= 0 && straight(X[i], Z[i], t))
                ChooseNodeTime(i, t, t);
        }
        for (int i = far; i <= far + (upper - lower); ++i) {
            float t;
            if (!IsSourcePoint(Xv[i], Zv[i]) && straight(Xv[i], Zv[i], t))
                Tv[i] = ChooseAddNodeTime(Tv[i], t, t);
        }
        const int h = side < 0 ? lower - Nz : lower + Nz; // horizontal edges by their left node
        for (int i = h - 1; i <= h + (upper - lower); ++i) {
            float t;
            if (!IsSourcePoint(Xh[i], Zh[i]) && straight(Xh[i], Zh[i], t))
                Th[i] = ChooseAddNodeTime(Th[i], t, t);
        }
    }
}

void TCEikonal::InitWFTFFromSrc()
{
    const int s = SourceCell;
    AcrossCell = -1;
    StartCell(s, SharedEdge::None);
    if (std::fabs(SnappedSource.x - X[s]) < Eps && s / Nz >= 1 && V[s - Nz] > 0.0f) {
        StartCell(s - Nz, SharedEdge::Right);
    } else {
        const int across = CellAcrossSourceEdge();
        if (across >= 0 && V[across] > 0.0f) {
            AcrossCell = across;
            StartCell(across, across > s ? SharedEdge::Bottom : SharedEdge::Top);
        }
        if (across >= 0) {
            StraightUpAndDown(across > s ? across : s, across > s ? s : across);
            StraightSideways(std::min(s, across), std::max(s, across));
        }
    }
    ImproveFirstMove();
}

void TCEikonal::ImproveFirstMove()
{
    const int s = SourceCell;
    const float xs = SnappedSource.x;
    AddShot(s, false, false);
    if (s / Nz != 0 && std::fabs(xs - X[s]) < Eps) {
        AddShot(s - Nz, true, false);
        return;
    }
    if (s < N - 2 * Nz && std::fabs(xs - X[s + Nz]) < Eps)
        AddShot(s + Nz, false, true);
}

// Applies one group's slots after a shot: nodes through ChooseNodeTime, mid points take the
// slot when unset and the lesser time when set; then the group is cleared for the next step.
void TCEikonal::ApplyGroup(int node, int base, bool* mark, float* times)
{
    for (int k = 0; k < 5; ++k) {
        const Place p = kGroupPlaces[base + k];
        const int i = node + p.dc * Nz + p.dr;
        const float slot = times[base + k];
        switch (p.kind) {
        case Kind::Node:
            ChooseNodeTime(i, slot, slot);
            break;
        case Kind::Tv:
            if (!IsSourcePoint(Xv[i], Zv[i]))
                Tv[i] = ChooseAddNodeTime(Tv[i], slot, slot);
            break;
        case Kind::Th:
            if (!IsSourcePoint(Xh[i], Zh[i]))
                Th[i] = ChooseAddNodeTime(Th[i], slot, slot);
            break;
        }
        mark[base + k] = false;
        times[base + k] = kNoTime;
    }
}

void TCEikonal::AddShot(int s, bool noRightShots, bool noLeftShots)
{
    const double ratio = std::fabs(static_cast<double>(X[s]) - X[s + Nz]) /
                         std::fabs(static_cast<double>(Z[s]) - Z[s - 1]);
    StraightShots(s, noRightShots, noLeftShots, ratio);
    DiagonalShots(s, noRightShots, noLeftShots);
}

// Shots along the column and the row of s, one cell per step, while the velocities or the
// cell shape would otherwise spoil the first moves of the front.
void TCEikonal::StraightShots(int s, bool noRightShots, bool noLeftShots, double ratio)
{
    bool mark[kEntries];
    float slot[kEntries];
    std::fill(mark, mark + kEntries, false);
    std::fill(slot, slot + kEntries, kNoTime);
    auto shot = [&](int group, int node) {
        const int base = kGroupBase[group];
        std::fill(mark + base, mark + base + 5, true);
        Transfer(group, node, mark, slot);
        ApplyGroup(node, base, mark, slot);
    };
    const int row = s % Nz;
    const int col = s / Nz;

    if (row < Nz - 1) {
        const int steps = Nz - 1 - row;
        for (int i = 0; i < steps; ++i) {
            const int e = s + i;
            shot(0, e + Nz);
            if (i + 1 < steps && !((V[e + 1] > V[e] || ratio >= 2.0) &&
                                   (T[e + 1] < T[e] || T[e + Nz + 1] < T[e + Nz])))
                break;
        }
    }
    if (row - 1 > FirstActiveRow) {
        const int steps = row - 1 - FirstActiveRow;
        for (int i = 0; i < steps; ++i) {
            const int e = s - 1 - i;
            shot(1, e + Nz);
            if (i + 1 < steps && !(V[e - 1] > V[e] || ratio >= 2.0 || i < 3 || T[e] < T[e + 1] ||
                                   T[e + Nz] < T[e + Nz + 1]))
                break;
        }
    }
    if (!noLeftShots && col >= 1) {
        const int steps = col;
        for (int i = 0; i < steps; ++i) {
            const int e = s - 1 - i * Nz;
            shot(4, e);
            if (i + 1 < steps && !((V[e + 1 - Nz] > V[e + 1] || ratio <= 0.5) &&
                                   (i < 3 || T[e + 1 - Nz] < T[e + 1] || T[e - Nz] < T[e])))
                break;
        }
    }
    if (!noRightShots && col < Columns - 2) {
        const int steps = Columns - 2 - col;
        for (int i = 0; i < steps; ++i) {
            const int e = s + (i + 1) * Nz - 1;
            shot(5, e);
            if (i + 1 < steps && !((V[e + 1 + Nz] >= V[e + 1] || ratio <= 0.5) &&
                                   (i < 3 || T[e + 1 + Nz] < T[e + 1] || T[e + Nz] < T[e])))
                break;
        }
    }
}

// Three-leg paths from the source into the four cells that touch s only at a corner.
void TCEikonal::DiagonalShots(int s, bool noRightShots, bool noLeftShots)
{
    const int row = s % Nz;
    const int col = s / Nz;
    const double xs = SnappedSource.x;
    const double zs = SnappedSource.y;
    auto idx = [&](int dc, int dr) { return s + dc * Nz + dr; };
    // Positions of an edge's subdivision points, copied out of the grid's scratch arrays.
    float ax[kCrushMax], az[kCrushMax], bx[kCrushMax], bz[kCrushMax];
    auto fill = [&](const EdgeRef& e, float* px, float* pz) {
        const int a = idx(e.dc, e.dr);
        const int n = e.vertical ? Grid->FillXZCrushV(a, a + 1) : Grid->FillXZCrushH(a, a + Nz);
        std::copy(CrushX, CrushX + n, px);
        std::copy(CrushZ, CrushZ + n, pz);
        return n;
    };

    for (const DiagonalShot& g : kDiagonals) {
        if (g.left ? (noLeftShots || col < 1) : (noRightShots || col >= Columns - 2))
            continue;
        if (g.upper ? row >= Nz - 1 : row - 1 <= FirstActiveRow)
            continue;
        const double v0 = V[s];
        const double vd = V[idx(g.diag.dc, g.diag.dr)];
        const int dNode = idx(g.d.dc, g.d.dr);
        const int tvNode = idx(g.farTv.dc, g.farTv.dr);
        const int thNode = idx(g.farTh.dc, g.farTh.dr);
        const double tx[3] = {X[dNode], Xv[tvNode], Xh[thNode]};
        const double tz[3] = {Z[dNode], Zv[tvNode], Zh[thNode]};
        double best[3] = {kInf, kInf, kInf};

        const int qNode = idx(g.q.dc, g.q.dr);
        best[0] = Travel(Dist(xs, zs, X[qNode], Z[qNode]), v0) +
                  Travel(Dist(X[qNode], Z[qNode], tx[0], tz[0]), vd);

        for (int family = 0; family < 2; ++family) {
            const EdgeRef& ea = family == 0 ? g.e1a : g.e2a;
            const EdgeRef& eb = family == 0 ? g.e1b : g.e2b;
            const CellOffset c = family == 0 ? g.c1 : g.c2;
            const double vn = V[idx(c.dc, c.dr)];
            const int na = fill(ea, ax, az);
            const int nb = fill(eb, bx, bz);
            for (int i = 0; i < na; ++i) {
                const double l1 = Travel(Dist(xs, zs, ax[i], az[i]), v0);
                for (int j = 0; j < nb; ++j) {
                    const double l2 = l1 + Travel(Dist(ax[i], az[i], bx[j], bz[j]), vn);
                    for (int k = 0; k < 3; ++k)
                        best[k] =
                            std::min(best[k], l2 + Travel(Dist(bx[j], bz[j], tx[k], tz[k]), vd));
                }
            }
        }
        const float tD = ToTime(best[0]);
        ChooseNodeTime(dNode, tD, tD);
        if (!IsSourcePoint(Xv[tvNode], Zv[tvNode]))
            Tv[tvNode] = ChooseAddNodeTime(Tv[tvNode], ToTime(best[1]), ToTime(best[1]));
        if (!IsSourcePoint(Xh[thNode], Zh[thNode]))
            Th[thNode] = ChooseAddNodeTime(Th[thNode], ToTime(best[2]), ToTime(best[2]));
    }
}
