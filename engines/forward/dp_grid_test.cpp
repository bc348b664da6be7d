// The cell grid: set-up checks, active part, boundary, second velocity, point location.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <span>

#include "engines/forward/ray_tracer.h"
#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

// Velocity 1000 + x + z differs at every node, so any changed, zeroed or scaled velocity in a
// comparison shows which node it came from. With the defaults the nodes run over x 0..30 and z
// -50..0.
Model Flat(int columns = 4, int nz = 6)
{
    return Rect(columns, nz, 0.0, 10.0, -50.0, 10.0,
                [](double x, double z) { return 1000.0 + x + z; });
}

} // namespace

TEST(GridOpen, RefusesRecordsThatCannotMakeAGrid)
{
    struct Case {
        const char* what;
        void (*edit)(TCIniGrid&, Model&);
    };
    const Case cases[] = {
        {"Rx zero", [](TCIniGrid& i, Model&) { i.Rx = 0.0f; }},
        {"Rx negative", [](TCIniGrid& i, Model&) { i.Rx = -1.0f; }},
        {"Rz zero", [](TCIniGrid& i, Model&) { i.Rz = 0.0f; }},
        {"Rz NaN", [](TCIniGrid& i, Model&) { i.Rz = std::numeric_limits<float>::quiet_NaN(); }},
        {"Rx infinite",
         [](TCIniGrid& i, Model&) { i.Rx = std::numeric_limits<float>::infinity(); }},
        {"single column", [](TCIniGrid& i, Model&) { i.Columns = 1; }},
        {"columns do not divide N", [](TCIniGrid& i, Model&) { i.Columns = 5; }},
        {"no velocity array", [](TCIniGrid& i, Model&) { i.V = nullptr; }},
        {"reflector on the surface row: no active cell",
         [](TCIniGrid& i, Model& m) {
             // A reflector on surface row 0 gives FirstActiveRow 5 and one active row: no cell
             // lies between two active rows.
             m.horizons = {{0, 1.0f}};
             i.WaveCode = 10;
             i.Layer = 0;
         }},
        {"head wave below the deepest row",
         [](TCIniGrid& i, Model& m) {
             // Row 5 from the surface is the deepest row of Flat's six, so there is no node below
             // the horizon to move for a head wave.
             m.horizons = {{5, 1.0f}};
             i.WaveCode = 12;
             i.Layer = 0;
         }},
        {"layer not in the horizon list",
         [](TCIniGrid& i, Model& m) {
             // Layer 1 asks for the second horizon, but the list holds only one.
             m.horizons = {{2, 1.0f}};
             i.WaveCode = 10;
             i.Layer = 1;
         }},
    };
    // Each case edits a fresh model and record, so a failure is due to that one edit alone. Each
    // refusal must also leave a reason in Failure.
    for (const Case& c : cases) {
        Model m = Flat();
        TCIniGrid ini = Ini(m, 1.0f, 1.0f);
        c.edit(ini, m);
        TCDPGrid g;
        EXPECT_FALSE(g.Open(&ini)) << c.what;
        EXPECT_FALSE(g.Failure.empty()) << c.what;
    }
    Model m = Flat();
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    EXPECT_TRUE(g.Open(&ini)) << g.Failure;
    // Open changes the record's arrays (V, and Z for head waves), so a second Open on the same
    // grid is refused, not redone.
    EXPECT_FALSE(g.Open(&ini)) << "a grid opens once";
}

TEST(GridOpen, FirstArrivalWaveUsesEveryRowUnchanged)
{
    Model m = Flat();
    const Model before = m;
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    EXPECT_EQ(g.FirstActiveRow, 0);
    EXPECT_EQ(g.ActiveRows, m.nz);
    EXPECT_EQ(g.Nz, 6);
    EXPECT_EQ(g.Layer, 0);
    EXPECT_TRUE(g.Horizons.empty());
    EXPECT_FALSE(g.Reflected);
    // Without a converted leg, V2 is no separate array but the same storage as V.
    EXPECT_EQ(g.V2().data(), g.V().data());
    // A first-arrival wave neither zeroes velocities nor moves nodes: the caller's arrays stay bit
    // for bit.
    EXPECT_EQ(m.v, before.v);
    EXPECT_EQ(m.z, before.z);
    // Edge mid points.
    for (int i = 0; i < g.N; ++i) {
        EXPECT_EQ(g.Xv()[i], m.x[i]);
        // Zv is indexed by the upper node, so row 0 (the deepest) has no vertical edge below it
        // and keeps 0.
        EXPECT_EQ(g.Zv()[i], i % g.Nz > 0 ? (m.z[i - 1] + m.z[i]) * 0.5f : 0.0f);
    }
    for (int i = 0; i < g.N - g.Nz; ++i) {
        // Exact float equality holds because the grid uses the same (a + b) * 0.5f as
        // MidCoordinate.
        EXPECT_EQ(g.Xh()[i], (m.x[i] + m.x[i + g.Nz]) * 0.5f);
        EXPECT_EQ(g.Zh()[i], (m.z[i] + m.z[i + g.Nz]) * 0.5f);
    }
}

TEST(GridOpen, ReflectedWaveZeroesVelocityUpToItsHorizonRow)
{
    for (int h = 1; h <= 5; ++h) {
        Model m = Flat();
        const Model before = m;
        m.horizons = {{h, 1.0f}};
        TCIniGrid ini = Ini(m, 1.0f, 1.0f, 30, 0);
        TCDPGrid g;
        ASSERT_TRUE(g.Open(&ini)) << h;
        EXPECT_TRUE(g.Reflected);
        // Horizon rows count from the surface, node rows from the bottom. With nz 6 and h 2 the
        // first active row is 3 and the active rows are 3..5, three of them.
        EXPECT_EQ(g.FirstActiveRow, m.nz - 1 - h);
        EXPECT_EQ(g.ActiveRows, h + 1);
        for (int c = 0; c < m.columns; ++c) {
            for (int r = 0; r < m.nz; ++r) {
                const int i = m.Index(c, r);
                // The first active row is zeroed too. A cell takes its velocity from its upper
                // node, so no active cell is named by a node of that row.
                EXPECT_EQ(m.v[i], r <= g.FirstActiveRow ? 0.0f : before.v[i]) << h << ' ' << i;
            }
        }
        EXPECT_EQ(m.z, before.z);
    }
}

TEST(GridOpen, HeadWaveThinsTheLowestActiveCellToTwoSteps)
{
    Model m = Flat(3, 6);
    // Column 1 has a thin lowest active cell already.
    m.horizons = {{2, 1.0f}};
    const int horizonRow = m.nz - 1 - 2;
    // Flat rows are 10 apart. Column 1's node below the horizon sits only 3 below it, which is
    // already thinner than the two-step limit.
    m.z[m.Index(1, horizonRow - 1)] = m.z[m.Index(1, horizonRow)] - 3.0f;
    const Model before = m;
    // The expected gap of 5.0 below is two of the 2.5 steps passed here. Head-wave code 12 keeps
    // one row below the horizon, so FirstActiveRow is 2 and ActiveRows is 4.
    TCIniGrid ini = Ini(m, 1.0f, 2.5f, 12, 0);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    EXPECT_FALSE(g.Reflected);
    EXPECT_EQ(g.ActiveRows, 4);
    EXPECT_EQ(g.FirstActiveRow, horizonRow - 1);
    for (int c = 0; c < m.columns; ++c) {
        const int first = m.Index(c, g.FirstActiveRow);
        // Only nodes farther below than the limit are moved up. Column 1's 3-unit gap is kept.
        if (c == 1)
            EXPECT_EQ(m.z[first], before.z[first]);
        else
            EXPECT_EQ(m.z[first], m.z[first + 1] - 5.0f);
        EXPECT_EQ(g.Zv()[first + 1], (m.z[first] + m.z[first + 1]) * 0.5f)
            << "mid points see the moved node";
        for (int r = 0; r <= g.FirstActiveRow; ++r)
            EXPECT_EQ(m.v[m.Index(c, r)], 0.0f);
        // The horizon row's own node keeps its velocity; only rows at and below the moved node are
        // zeroed.
        EXPECT_EQ(m.v[first + 1], before.v[first + 1]);
    }
}

TEST(GridOpen, ConvertedWavesScaleEachLayerByItsCoefficient)
{
    for (int kind : {1, 3}) {
        Model m = Flat(3, 8);
        const Model before = m;
        // Horizons at rows 2, 4 and 5 from the surface; the wave belongs to the third.
        m.horizons = {{2, 0.5f}, {4, 0.25f}, {5, 0.8f}};
        // Codes 31 and 33 with layer 2 make converted waves bound to the third horizon, row 5 from
        // the surface.
        TCIniGrid ini = Ini(m, 1.0f, 1.0f, 30 + kind, 2);
        TCDPGrid g;
        ASSERT_TRUE(g.Open(&ini));
        ASSERT_TRUE(g.HasSecondVelocity);
        ASSERT_NE(g.V2().data(), g.V().data());
        const int nz = m.nz;
        for (int c = 0; c < m.columns; ++c) {
            for (int r = 0; r < nz; ++r) {
                const int i = m.Index(c, r);
                const int fromTop = nz - 1 - r;
                float expected = 0.0f;
                // A node takes the factor of the horizon below it. Example: fromTop 3 lies above
                // the row-4 horizon and gets 0.25 * v. Nodes below row 5 get 0 unless the wave is
                // code 33.
                if (fromTop <= 1)
                    expected = 0.5f * before.v[i];
                else if (fromTop <= 3)
                    expected = 0.25f * before.v[i];
                else if (fromTop <= 4)
                    expected = 0.8f * before.v[i];
                else if (fromTop == 5 && kind == 3)
                    expected = before.v[i]; // the head wave's own horizon row keeps its velocity
                EXPECT_EQ(g.V2()[i], expected) << kind << ' ' << c << ' ' << r;
            }
        }
    }
}

TEST(DPFindInterval, Results)
{
    // The repeated 2.0 makes an empty interval [2, 2], so the test accepts either 1 or 2 for x =
    // 2.
    const float a[] = {1.0f, 2.0f, 2.0f, 4.0f, 8.0f};
    EXPECT_EQ(DP_FindInterval(a, 0, 1.0f), -2);
    EXPECT_EQ(DP_FindInterval(a, 5, 0.5f), -1);
    EXPECT_EQ(DP_FindInterval(a, 5, 9.0f), 5);
    EXPECT_EQ(DP_FindInterval(a, 5, 8.0f), 4);
    EXPECT_EQ(DP_FindInterval(a, 5, 1.0f), 0);
    EXPECT_EQ(DP_FindInterval(a, 5, 1.5f), 0);
    EXPECT_EQ(DP_FindInterval(a, 5, 3.0f), 2);
    EXPECT_EQ(DP_FindInterval(a, 5, 7.9f), 3);
    const int r = DP_FindInterval(a, 5, 2.0f);
    EXPECT_TRUE(r == 1 || r == 2);
}

TEST(GridPointLocation, ProfileEndsWithTolerance)
{
    Model m = Rect(5, 4, 1000.0, 250.0, -30.0, 10.0, [](double, double) { return 1500.0; });
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    // The tolerance is half a millionth of the line length: 1000 * 0.5e-5 = 0.005 for x
    // 1000..2000.
    const long double eps = (static_cast<long double>(m.x.back()) - m.x.front()) * 0.5e-5L;
    EXPECT_EQ(g.Eps, static_cast<float>(eps));
    int cell = -1;
    // One Eps left of the first node still maps to column 0. Two Eps is refused.
    EXPECT_TRUE(g.GetCellIndex(BCFPoint(m.x.front() - g.Eps, -15.0f, 0.0f), cell));
    EXPECT_EQ(cell / g.Nz, 0);
    EXPECT_FALSE(g.GetCellIndex(BCFPoint(m.x.front() - 2.0f * g.Eps, -15.0f, 0.0f), cell));
    // The last node itself, though it sits on the right edge of a half-open x range, belongs to
    // the last cell column, columns - 2.
    EXPECT_TRUE(g.GetCellIndex(BCFPoint(m.x.back(), -15.0f, 0.0f), cell));
    EXPECT_EQ(cell / g.Nz, m.columns - 2);
    EXPECT_TRUE(g.GetCellIndex(BCFPoint(m.x.back() + g.Eps, -15.0f, 0.0f), cell));
    EXPECT_EQ(cell / g.Nz, m.columns - 2);
    EXPECT_FALSE(g.GetCellIndex(BCFPoint(m.x.back() + 2.0f * g.Eps, -15.0f, 0.0f), cell));
    // Above the top and below the bottom of the column.
    EXPECT_FALSE(g.GetCellIndex(BCFPoint(1100.0f, 0.5f, 0.0f), cell));
    EXPECT_FALSE(g.GetCellIndex(BCFPoint(1100.0f, -30.5f, 0.0f), cell));
    EXPECT_FALSE(
        g.GetCellIndex(BCFPoint(std::numeric_limits<float>::quiet_NaN(), -15.0f, 0.0f), cell));
}

TEST(GridPointLocation, LastColumnAtMapCoordinates)
{
    // Near x = 100 km a float step is 1/128 m, coarser than twice the end tolerance of a
    // 600 m line, so X[N - 1] - Eps rounds back to X[N - 1].
    Model m = Rect(5, 4, 100000.0, 150.0, -30.0, 10.0, [](double, double) { return 1500.0; });
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    // At 100 km, 600 * 0.5e-5 = 0.003 is below half a float step, so subtracting Eps changes
    // nothing.
    ASSERT_EQ(m.x.back() - g.Eps, m.x.back());
    int cell = -1;
    for (float x : {m.x.back(), m.x.back() + g.Eps}) {
        EXPECT_TRUE(g.GetCellIndex(BCFPoint(x, -15.0f, 0.0f), cell)) << x;
        EXPECT_EQ(cell / g.Nz, m.columns - 2) << x;
    }
    EXPECT_FALSE(g.GetCellIndex(BCFPoint(m.x.back() + 0.1f, -15.0f, 0.0f), cell));

    // A source on the line's last node starts a field, and a receiver there gets its ray.
    TCEikonal f(&g, true);
    ASSERT_TRUE(f.Ok);
    // A source on the last node gets time 0 there. The second Init clears that field before the
    // real source at the line's start.
    EXPECT_EQ(f.Init(BCFPoint(m.x.back(), m.z.back(), 0.0f)), kEikInitOk);
    EXPECT_EQ(f.T[g.N - 1], 0.0f);
    ASSERT_EQ(f.Init(BCFPoint(m.x.front(), m.z.back(), 0.0f)), kEikInitOk);
    ASSERT_EQ(f.Build(), TCBuildStatus::Complete);
    TCRayTracer tr(&g);
    ASSERT_TRUE(tr.Init(BCFPoint(m.x.back(), m.z.back(), 0.0f)));
    tr.SetEikonal(&f);
    ASSERT_TRUE(tr.Trace());
    // Float node coordinates this far out cost some accuracy along the 600 m: 0.1 ms allowed.
    EXPECT_NEAR(tr.TotalTime, (m.x.back() - m.x.front()) / 1500.0, 1e-4);
}

TEST(GridPointLocation, EdgesBelongToTheCellBelowThem)
{
    // Sloping h-lines: z = base + x / 8 in column pair 0..1, exact in binary.
    Model m = Rect(3, 4, 0.0, 8.0, -24.0, 8.0, [](double, double) { return 1500.0; });
    for (int c = 0; c < m.columns; ++c)
        for (int r = 0; r < m.nz; ++r)
            m.z[m.Index(c, r)] += static_cast<float>(c * 2);
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    const int nz = g.Nz;
    for (int row = 1; row < nz; ++row) {
        const int c = row; // column 0
        const float x = 4.0f;
        // The point at x = 4, halfway along the sloping edge, is z[c] + 1 because the edge rises 2
        // per 8 of x.
        const float upper = m.z[c] + (m.z[c + nz] - m.z[c]) * 0.5f;
        const float lower = m.z[c - 1] + (m.z[c + nz - 1] - m.z[c - 1]) * 0.5f;
        int cell = -1;
        ASSERT_TRUE(g.GetCellIndex(BCFPoint(x, upper, 0.0f), cell));
        EXPECT_EQ(cell, c) << "upper edge of cell " << c;
        EXPECT_EQ(g.BelongsToCell(BCFPoint(x, upper, 0.0f), c), kPointInside);
        EXPECT_EQ(g.BelongsToCell(BCFPoint(x, lower, 0.0f), c), kPointBelow);
        // Row 1's lower edge is the grid's bottom line, which is the upper edge of no cell, so no
        // cell contains it.
        if (row > 1) {
            ASSERT_TRUE(g.GetCellIndex(BCFPoint(x, lower, 0.0f), cell));
            EXPECT_EQ(cell, c - 1) << "lower edge of cell " << c;
        } else {
            EXPECT_FALSE(g.GetCellIndex(BCFPoint(x, lower, 0.0f), cell));
        }
        EXPECT_EQ(g.BelongsToCell(BCFPoint(x, (upper + lower) * 0.5f, 0.0f), c), kPointInside);
        EXPECT_EQ(g.BelongsToCell(BCFPoint(x, upper + 0.5f, 0.0f), c), kPointAbove);
        EXPECT_EQ(g.BelongsToCell(BCFPoint(8.0f, upper, 0.0f), c), kPointLeftOrRight)
            << "x range half open";
        EXPECT_EQ(g.BelongsToCell(BCFPoint(-0.1f, upper, 0.0f), c), kPointLeftOrRight);
    }
}

TEST(GridCells, PositionClassesAndNumbering)
{
    Model m = Flat(5, 7);
    m.horizons = {{4, 1.0f}};
    TCIniGrid ini = Ini(m, 1.0f, 1.0f, 10, 0); // rows 2..6 active, cells in rows 3..6
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    // With horizon row 4 from the surface, 7 - 1 - 4 = 2.
    ASSERT_EQ(g.FirstActiveRow, 2);
    const int nz = g.Nz;
    struct Case {
        int col, row;
        int expected;
    };
    // Column 4 is the right node column and names no cell. Row 2 holds the first active row's
    // nodes, and row 0 lies below the active part; all three fall in kCellOther.
    const Case cases[] = {
        {1, 4, kCellInterior},    {2, 5, kCellInterior},   {0, 4, kCellLeftColumn},
        {3, 5, kCellRightColumn}, {1, 3, kCellLowestRow},  {2, 6, kCellTopRow},
        {0, 6, kCellTopLeft},     {0, 3, kCellBottomLeft}, {3, 6, kCellTopRight},
        {3, 3, kCellBottomRight}, {1, 2, kCellOther},      {4, 4, kCellOther},
        {2, 0, kCellOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.GetCellPosition(c.col * nz + c.row), c.expected) << c.col << ' ' << c.row;
    for (int i = 0; i < g.N; ++i) {
        const int rm = g.MapCellAbsIndex(i, true);
        // Row-major numbering is row * Columns + column. Example: with nz 7, i = 8 is column 1 row
        // 1, which maps to 1 * 5 + 1 = 6.
        EXPECT_EQ(rm, (i % nz) * g.Columns + i / nz);
        EXPECT_EQ(g.MapCellAbsIndex(rm, false), i);
    }
}

TEST(GridPointLocation, PointsOnASlopingSurfaceLine)
{
    // Survey points placed on a dipping surface line: their z, rounded to float, is often a
    // little above the line as the grid interpolates it. They belong to the top cells (a
    // source there starts a field, a receiver gets its ray); a point clearly above does not.
    Model m = Sloped(41, 11, 25.0, 10.0, 3.0, 1500.0);
    TCIniGrid ini = Ini(m, 2.5f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    const int top = g.Nz - 1;
    TCEikonal f(&g, true);
    TCRayTracer tr(&g);
    for (int k = 0; k < 400; ++k) {
        const double x = 12.345 + k * 2.4331;
        const int c = static_cast<int>(x / 25.0);
        const int a = m.Index(c, top), b = a + g.Nz;
        // z is interpolated in double along the top edge of the cell column found by truncating x
        // / 25, then rounded to float. So p may lie slightly above the grid's own float line.
        const double z = m.z[a] + (x - m.x[a]) / (m.x[b] - m.x[a]) * (m.z[b] - m.z[a]);
        const BCFPoint p(static_cast<float>(x), static_cast<float>(z), 0.0f);
        int cell = -1;
        ASSERT_TRUE(g.GetCellIndex(p, cell)) << x;
        EXPECT_EQ(cell, a) << x;
        // The 0.01 rise must fall outside the surface tolerance, or the test would accept points
        // clearly above the line.
        EXPECT_FALSE(g.GetCellIndex(BCFPoint(p.x, p.y + 0.01f, 0.0f), cell)) << x;
        if (k % 40 == 0) {
            EXPECT_EQ(f.Init(p), kEikInitOk) << x;
            EXPECT_TRUE(tr.Init(p)) << x;
        }
    }
}

TEST(GridOpen, OpenLikeSharesTheNodeArraysAndCopiesTheRest)
{
    // A converted head wave: the opening writes velocities and one elevation per column.
    Model m = Rect(12, 9, 0.0, 10.0, -80.0, 10.0,
                   [](double, double z) { return z > -40.0 ? 1500.0 : 2800.0; });
    m.horizons = {{2, 0.6f}, {4, 0.8f}};
    // Code 13 with layer 1 is the converted head wave named above. Its first Open writes V and Z;
    // the copies made after it serve as the reference.
    TCIniGrid ini = Ini(m, 1.0f, 1.0f, 13, 1);
    TCDPGrid a;
    ASSERT_TRUE(a.Open(&ini)) << a.Failure;
    const std::vector<float> v = m.v, z = m.z;
    TCDPGrid b;
    ASSERT_TRUE(b.OpenLike(a)) << b.Failure;
    // OpenLike must not write the shared model again, or opening several grids alike at once would
    // race on it.
    EXPECT_EQ(m.v, v);
    EXPECT_EQ(m.z, z);
    EXPECT_EQ(b.X().data(), a.X().data());
    EXPECT_EQ(b.V().data(), a.V().data());
    auto same = [](std::span<const float> p, std::span<const float> q) {
        return std::equal(p.begin(), p.end(), q.begin(), q.end());
    };
    EXPECT_TRUE(same(b.V2(), a.V2()));
    // V2 must be a private copy, equal in value, since each grid writes its own second velocity.
    EXPECT_NE(b.V2().data(), a.V2().data());
    EXPECT_TRUE(same(b.Xv(), a.Xv()) && same(b.Zv(), a.Zv()));
    EXPECT_TRUE(same(b.Xh(), a.Xh()) && same(b.Zh(), a.Zh()));
    EXPECT_EQ(b.FirstActiveRow, a.FirstActiveRow);
    EXPECT_EQ(b.Eps, a.Eps);
    TCDPGrid closed, c;
    // A grid that was never opened has no arrays to copy, and its failure leaves a reason as Open
    // does.
    EXPECT_FALSE(c.OpenLike(closed));
    EXPECT_FALSE(c.Failure.empty());
}
