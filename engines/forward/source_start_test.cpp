// Source start: snapping, the first times around the source and the extra shots.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

struct Field {
    Model m;
    TCDPGrid g;
    std::unique_ptr<TCEikonal> f;
    explicit Field(int columns = 6, int nz = 6, double v = 1000.0)
    {
        m = Rect(columns, nz, 0.0, 10.0, -10.0 * (nz - 1), 10.0, [=](double, double) { return v; });
        TCIniGrid ini = Ini(m, 1.0f, 1.0f);
        EXPECT_TRUE(g.Open(&ini));
        f = std::make_unique<TCEikonal>(&g, true);
    }
    int Cell(int col, int row) const { return m.Index(col, row); }
};

} // namespace

TEST(SourceStart, SnappingMovesSourceAndCell)
{
    Field fl; // cells in columns 0..4, rows 1..5; node (c, r) at x = 10c, z = 10r - 50
    const int nz = fl.m.nz;
    struct Case {
        const char* what;
        float x, z;
        int cell;     // the cell located
        float sx, sz; // snapped source
        int snapped;  // cell after snapping
    };
    const Case cases[] = {
        {"near the upper-left node", 20.5f, -20.4f, fl.Cell(2, 3), 20.0f, -20.0f, fl.Cell(2, 3)},
        {"near the lower-left node", 20.5f, -29.6f, fl.Cell(2, 3), 20.0f, -30.0f, fl.Cell(2, 2)},
        {"near the lower-left node, lowest row", 20.5f, -49.6f, fl.Cell(2, 1), 20.0f, -50.0f,
         fl.Cell(2, 1)},
        {"on the left edge", 20.5f, -25.0f, fl.Cell(2, 3), 20.0f, -25.0f, fl.Cell(2, 3)},
        {"near the upper-right node", 29.5f, -20.4f, fl.Cell(2, 3), 30.0f, -20.0f, fl.Cell(3, 3)},
        {"near the lower-right node", 29.5f, -29.6f, fl.Cell(2, 3), 30.0f, -30.0f, fl.Cell(3, 2)},
        {"near the right edge", 29.5f, -25.0f, fl.Cell(2, 3), 30.0f, -25.0f, fl.Cell(3, 3)},
        {"upper-right node, last cell column", 49.5f, -20.4f, fl.Cell(4, 3), 50.0f, -20.0f,
         fl.Cell(4, 3)},
        {"lower-right node, last cell column", 49.5f, -29.6f, fl.Cell(4, 3), 50.0f, -30.0f,
         fl.Cell(4, 2)},
        {"lower-right node, last column, lowest row", 49.5f, -49.6f, fl.Cell(4, 1), 50.0f, -50.0f,
         fl.Cell(4, 1)},
        {"on a horizontal edge, away from the columns", 25.0f, -20.0f, fl.Cell(2, 3), 25.0f, -20.0f,
         fl.Cell(2, 3)},
        {"inside", 24.0f, -24.0f, fl.Cell(2, 3), 24.0f, -24.0f, fl.Cell(2, 3)},
    };
    for (const Case& c : cases) {
        BCFPoint src(c.x, c.z, 0.0f);
        int cell = -1;
        ASSERT_TRUE(fl.g.GetCellIndex(src, cell)) << c.what;
        EXPECT_EQ(cell, c.cell) << c.what;
        fl.f->CorrectSrcLoc(src, cell);
        EXPECT_EQ(fl.f->SnappedSource.x, c.sx) << c.what;
        EXPECT_EQ(fl.f->SnappedSource.y, c.sz) << c.what;
        EXPECT_EQ(cell, c.snapped) << c.what;
        // The snapped source is a point of its cell, corners and edges included.
        const int s = cell;
        EXPECT_GE(fl.f->SnappedSource.x, fl.m.x[s]) << c.what;
        EXPECT_LE(fl.f->SnappedSource.x, fl.m.x[s + nz]) << c.what;
        EXPECT_GE(fl.f->SnappedSource.y, fl.m.z[s - 1]) << c.what;
        EXPECT_LE(fl.f->SnappedSource.y, fl.m.z[s]) << c.what;
    }
}

TEST(SourceStart, CornersSeededFirstAndTheLeftCellOnALeftEdge)
{
    for (int col : {0, 2}) {
        Field fl;
        const BCFPoint src(static_cast<float>(10 * col), -25.0f, 0.0f);
        ASSERT_EQ(fl.f->Init(src), 0);
        const int s = fl.f->SourceCell;
        const int nz = fl.m.nz;
        EXPECT_EQ(s, fl.Cell(col, 3));
        std::vector<int> expected = {s, s + nz, s - 1, s + nz - 1};
        if (col >= 1) {
            expected.push_back(s - nz);
            expected.push_back(s - nz - 1);
        }
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const int node = expected[k];
            EXPECT_EQ(fl.f->Front[k + 1].node, node) << col << ' ' << k;
            const double d = std::hypot(fl.m.x[node] - src.x, fl.m.z[node] - src.y);
            EXPECT_FLOAT_EQ(fl.f->Front[k + 1].time, static_cast<float>(d / 1000.0))
                << col << ' ' << k;
        }
        // Mid points of the source cell's edges: the source lies on the left edge.
        EXPECT_EQ(fl.f->Tv[s], 0.0f);
        EXPECT_FLOAT_EQ(fl.f->Th[s], static_cast<float>(std::hypot(5.0, 5.0) / 1000.0));
    }
}

TEST(SourceStart, ShotsStayInsideTheGridFromEveryBorderCell)
{
    // Sources in the top row, the lowest row and the corner cells: every time written
    // belongs to a node of the grid, every reached node is on the front once, and in
    // constant velocity no seeded time is below the straight line.
    const BCFPoint sources[] = {
        {23.0f, -1.0f, 0.0f}, {23.0f, -49.0f, 0.0f}, {3.0f, -3.0f, 0.0f},   {47.0f, -47.0f, 0.0f},
        {50.0f, 0.0f, 0.0f},  {0.0f, -49.5f, 0.0f},  {30.0f, -40.0f, 0.0f}, {10.0f, 0.0f, 0.0f},
    };
    for (const BCFPoint& src : sources) {
        Field fl;
        ASSERT_EQ(fl.f->Init(src), 0) << src.x << ' ' << src.y;
        const TCEikonal& f = *fl.f;
        std::set<int> seen;
        for (std::size_t k = 1; k < f.Front.size(); ++k) {
            const int node = f.Front[k].node;
            ASSERT_GE(node, 0);
            ASSERT_LT(node, f.N);
            EXPECT_TRUE(seen.insert(node).second);
            const double d =
                std::hypot(fl.m.x[node] - f.SnappedSource.x, fl.m.z[node] - f.SnappedSource.y);
            EXPECT_GE(f.Front[k].time, static_cast<float>(d / 1000.0) * (1.0f - 1e-6f))
                << src.x << ' ' << src.y;
            EXPECT_LE(f.Front[k].time, d / 1000.0 * 1.01 + 1e-6) << src.x << ' ' << src.y;
        }
        fl.f->Build();
        EXPECT_EQ(fl.f->Status, TCBuildStatus::Complete);
    }
}

TEST(SourceStart, FastLayerAboveTheSourceCellCarriesTheHeadWave)
{
    // A fast cell row (z -10..0) over the slow cell row of the source (z -20..-10).
    Field fl(8, 6, 1000.0);
    const double v2 = 4000.0;
    for (int c = 0; c < fl.m.columns; ++c)
        fl.m.v[fl.m.Index(c, 5)] = static_cast<float>(v2);
    const BCFPoint src(33.0f, -17.0f, 0.0f);
    ASSERT_EQ(fl.f->Init(src), 0);
    fl.f->Build();
    // Node (7, 4) on the fast row's lower edge: the head wave's time, not the straight one.
    const double offset = 70.0 - 33.0, depth = 7.0;
    const double head = offset / v2 + depth * std::cos(std::asin(1000.0 / v2)) / 1000.0;
    const float t = fl.f->T[fl.Cell(7, 4)];
    EXPECT_GE(t, head * 0.999);
    EXPECT_LE(t, head * 1.02);
    EXPECT_LT(t, std::hypot(offset, depth) / 1000.0 * 0.5);
}
