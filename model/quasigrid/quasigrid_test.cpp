/*
 * Exercises BCQuasiGrid through small grids made by the fixture helpers. Judged by the expected
 * arrays, their arguments are the vertical and node counts, then the left, top, right and bottom
 * edges, and an optional uniform velocity. The tests pin down construction and its refusals, the
 * storage-order index arithmetic, value copies and bounds, velocity trimming, point-to-cell lookup
 * with its edge rules and tolerances, vertical travel times, top lines and node ranges, and cell
 * info for drawing.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "model/quasigrid/grid_fixture.h"
#include "platform/os/alloc.h"
#include "tests/support/test_support.h"

using qgtest::Build;
using qgtest::TestGrid;

TEST(QuasiGridInit, ApexVelocitiesFillTheGridInStorageOrder)
{
    // Storage runs bottom to top on each vertical. Each owner node holds its cell's apex value:
    // the left column takes the left values, the right column the right ones, and the top cells
    // the top values. Row 0 and the last vertical own no cell, so they repeat the node above or to
    // the left.
    TIniModel m = qgtest::Model(3, 3, 0, 100, 200, 0);
    m.vTopLeft = 1000;
    m.vTopRight = 2000;
    m.vBottomLeft = 3000;
    m.vBottomRight = 4000;
    m.useApexVels = true;
    BCQuasiGrid g;
    ASSERT_TRUE(g.Init(m));
    const std::vector<float> want{3000, 3000, 1000, 4000, 4000, 2000, 4000, 4000, 2000};
    EXPECT_EQ(g.GetVV(), want);
    EXPECT_FALSE(g.IsSelected());
    EXPECT_FALSE(g.FindNullVelocity());
}

TEST(QuasiGridInit, SmallestGridHasOneCell)
{
    TIniModel m = qgtest::Model(2, 2, -5, 40, 15, 10);
    BCQuasiGrid g;
    ASSERT_TRUE(g.Init(m));
    EXPECT_EQ(g.GetXX(), (std::vector<float>{-5, 15}));
    EXPECT_EQ(g.GetZZ(), (std::vector<float>{10, 40, 10, 40}));
    // There is one cell: columns 0 to 0, with storage row 1 of the left vertical as its only
    // owner, which is node 1.
    EXPECT_EQ(g.GetWholeSubgrid(), (BCSubgrid{0, 1, 1, 1}));
    EXPECT_EQ(g.GetZoomSubgridValue(), (BCSubgrid{0, 1, 1, 1}));
    EXPECT_TRUE(g.FindNullVelocity()); // no use flag: every velocity 0
    BCCell c;
    EXPECT_TRUE(g.GetCell(0, 20, c, sgkWhole));
    EXPECT_EQ(c.node, 1);
}

TEST(QuasiGridInit, LastValueIsTheFarEdgeExactly)
{
    BCQuasiGrid g;
    // Float steps must still end exactly on the given edges: the last vertical at 0.7, and the top
    // node of vertical 0 (index Nz - 1 = 10) at 3.3.
    TIniModel m = qgtest::Model(7, 11, 0.1f, 3.3f, 0.7f, -1.1f);
    ASSERT_TRUE(g.Init(m));
    EXPECT_EQ(g.GetXX().back(), 0.7f);
    EXPECT_EQ(g.GetZZ()[10], 3.3f);
    EXPECT_EQ(g.GetZZ()[0], -1.1f);
    EXPECT_EQ(g.GetModelRect(), m.domain);
}

TEST(QuasiGridInit, AllocationFailureIsReportedAndRefused)
{
    qvtest::ClearMessageLog();
    BCQuasiGrid g;
    TIniModel m = qgtest::Model(4, 4, 0, 10, 10, 0, 1500);
    // The very next allocation fails, so Init must refuse and leave exactly one error line in the
    // message log; -1 turns the failing off again.
    qvos::FailAllocationsAfter(0);
    EXPECT_FALSE(g.Init(m));
    qvos::FailAllocationsAfter(-1);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error\tError\tMemory allocation error: too thick grid.");
    // A grid the model table cannot hold is refused the same way.
    qvtest::ClearMessageLog();
    // 2000 by 1250 is exactly kMaxGridNodes (2,500,000) and is refused with one message; the Init
    // after it shows the object still takes a good model.
    TIniModel big = qgtest::Model(2000, 1250, 0, 10, 10, 0);
    EXPECT_FALSE(g.Init(big));
    EXPECT_EQ(qvtest::MessageLogLines().size(), 1u);
    EXPECT_TRUE(g.Init(m));
}

TEST(QuasiGridIndex, ColumnRowAndRowMajorMappings)
{
    TestGrid g;
    Build(g, 4, 5, 0, 100, 300, 0);
    EXPECT_EQ(g.GetColRow(7), TPoint(2, 3));
    EXPECT_EQ(g.GetAbsIndex(TPoint(2, 3)), 7);
    EXPECT_EQ(g.GetIZrel(7), 2);
    EXPECT_EQ(g.GetIH(7), 2);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(g.GetAbsIndex(g.GetColRow(i)), i);
        EXPECT_EQ(g.MapCellAbsIndex(g.MapCellAbsIndex(i, true), false), i);
    }
    // Storage node 7 = vertical 1, storage row 2 -> row-major 2 * 4 + 1.
    EXPECT_EQ(g.MapCellAbsIndex(7, true), 9);
}

TEST(QuasiGridValues, CopiesBoundsAndDistances)
{
    TestGrid g;
    // The verticals are at 0, 50 and 100 and the h-lines at 0, 10, 20 and 30, so node 5 lies at x
    // = 50 and the least spacings are 50 and 10.
    Build(g, 3, 4, 0, 30, 100, 0, 2000);
    std::vector<float> x(12), z(12), v(12);
    // A null pointer skips that array, so the two calls fill x and z, then v.
    g.CopyModelArrays(x.data(), z.data(), nullptr);
    g.CopyModelArrays(nullptr, nullptr, v.data());
    EXPECT_EQ(x[5], 50.0f);
    EXPECT_EQ(z, g.GetZZ());
    EXPECT_EQ(v, g.GetVV());
    EXPECT_FLOAT_EQ(g.GetMinDistanceX(), 50.0f);
    EXPECT_FLOAT_EQ(g.GetMinDistanceZ(), 10.0f);
    EXPECT_FLOAT_EQ(g.GetVelMinRes(), 0.02f);
    // Both calls leave the top at 33, three above the model's 30, so the correction does not
    // stack; a factor of 0 gives back 30.
    g.CorrectUpperBound(0.1f);
    g.CorrectUpperBound(0.1f);
    EXPECT_FLOAT_EQ(g.GetDomainRect().top, 33.0f);
    g.CorrectUpperBound(0.0f);
    EXPECT_FLOAT_EQ(g.GetDomainRect().top, 30.0f);
    BCQuasiGrid empty;
    EXPECT_EQ(empty.GetMinDistanceX(), FLT_MAX);
}

TEST(QuasiGridValues, TrimTouchesOnlyNodesThatOwnNoCell)
{
    TestGrid g;
    Build(g, 3, 3, 0, 20, 20, 0);
    for (int i = 0; i < 9; ++i) {
        // Node i gets 100 + i, so each value in the result shows which node it came from.
        g.V()[i] = 100.0f + i;
    }
    g.TrimVelocity();
    // Owner nodes 1, 2, 4 and 5 keep their values. Row 0 takes the node above (node 0 gets 101,
    // node 3 gets 104), and the last vertical copies the trimmed middle one.
    EXPECT_EQ(g.GetVV(), (std::vector<float>{101, 101, 102, 104, 104, 105, 104, 104, 105}));
}

// Verticals at 0, 100, 200; h-lines at 0, 50, 100.
class CellLookup : public ::testing::Test
{
  protected:
    void SetUp() override { Build(g, 3, 3, 0, 100, 200, 0, 2000); }
    TestGrid g;
};

TEST_F(CellLookup, VerticalsBelongToTheColumnOnTheirRight)
{
    BCCell c;
    // x = 100 lies on vertical 1, which goes with column 1 on its right; z = 75 lies in the upper
    // cell, owner node 1 * 3 + 2 = 5.
    ASSERT_TRUE(g.GetCell(100, 75, c, sgkWhole));
    EXPECT_EQ(c.col, 1);
    EXPECT_EQ(c.node, 5);
    // Without tolerances the last vertical is outside.
    EXPECT_FALSE(g.GetCell(200, 75, c, sgkWhole));
    // Once the tolerances are set, the last vertical counts as inside and goes to the last column,
    // 1.
    g.SetTolerances(0.002f, 0.001f);
    ASSERT_TRUE(g.GetCell(200, 75, c, sgkWhole));
    EXPECT_EQ(c.col, 1);
}

TEST_F(CellLookup, PointOnAnHLineBelongsToTheCellBelow)
{
    BCCell c;
    ASSERT_TRUE(g.GetCell(30, 50, c, sgkWhole));
    EXPECT_EQ(c.node, 1); // the lower cell, whose top edge is h-line 1
    ASSERT_TRUE(g.GetCell(30, 100, c, sgkWhole));
    EXPECT_EQ(c.node, 2);
    EXPECT_FALSE(g.GetCell(30, 0, c, sgkWhole)); // the bottom edge belongs to no cell
}

TEST_F(CellLookup, QueriesOutsideTheGridFail)
{
    // c starts at {7, 7} to show that a failed lookup leaves it untouched.
    BCCell c{7, 7};
    const struct {
        float x, z;
    } outside[] = {{-1, 50}, {201, 50}, {50, -1}, {50, 101}, {1e30f, 1e30f}, {-1e30f, 0}};
    for (const auto& p : outside) {
        EXPECT_FALSE(g.GetCell(p.x, p.z, c, sgkWhole)) << p.x << "," << p.z;
        EXPECT_FALSE(g.GetCell(p.x, p.z, c, sgkZoom));
        EXPECT_EQ(g.GetVertTime(p.x, p.z, 50), 0.0f);
    }
    EXPECT_EQ(g.GetVertTime(50, -1, 50), 0.0f);
    EXPECT_EQ(g.GetVertTime(50, 50, 101), 0.0f);
    EXPECT_EQ(c.col, 7);
    // The cell does not exist here: column 5 is past the last column, and node 3 sits on vertical
    // 1, not on column 0.
    EXPECT_EQ(g.BelongsToCell(50, 50, BCCell{5, 1}), 0);
    EXPECT_EQ(g.BelongsToCell(50, 50, BCCell{0, 3}), 0);
    BCFPoint p;
    EXPECT_FALSE(g.GetVelColPoint(0, 0, p));
    EXPECT_FALSE(g.GetVelColPoint(3, 0, p));
    EXPECT_FALSE(g.GetVelColPoint(1, 2, p)); // the bottom h-line owns no cell
    EXPECT_TRUE(g.GetVelColPoint(1, 0, p));
    EXPECT_EQ(p.x, 2000.0f);
    EXPECT_EQ(p.y, 100.0f);
    BCQuasiGrid empty;
    EXPECT_FALSE(empty.GetCell(0, 0, c, sgkWhole));
    EXPECT_EQ(empty.GetVertTime(0, 0, 1), 0.0f);
    EXPECT_EQ(empty.InsideGrid(p, true), 0);
}

TEST_F(CellLookup, SlopingHLineIsCorrectedByTheWalk)
{
    // h-line 1 runs from 20 on the left vertical to 80 on the middle one.
    g.Z()[1] = 20.0f;
    g.Z()[4] = 80.0f;
    BCCell c;
    // Above the left end of the h-line, below the line itself at x = 75 (z = 65).
    ASSERT_TRUE(g.GetCell(75, 60, c, sgkWhole));
    EXPECT_EQ(c.node, 1);
    ASSERT_TRUE(g.GetCell(25, 60, c, sgkWhole)); // line at 35
    EXPECT_EQ(c.node, 2);
    // The point lies under the upper cell (owner 2) and inside the lower one (owner 1), and
    // BelongsToCell tells the two apart as 3 and 1.
    EXPECT_EQ(g.BelongsToCell(75, 60, BCCell{0, 2}), 3);
    EXPECT_EQ(g.BelongsToCell(75, 60, BCCell{0, 1}), 1);
}

TEST_F(CellLookup, VerticalTimes)
{
    // The span from 0.5 to 40.5 lies in the lower cell: 40 / 2000 = 0.02 s.
    EXPECT_FLOAT_EQ(g.GetVertTime(30, 0.5f, 40.5f), 0.02f);
    g.V()[1] = 1000.0f; // lower cell of the first column
    // 0..50 at 1000 m/s and 50..100 at 2000 m/s.
    EXPECT_FLOAT_EQ(g.GetVertTime(30, 10, 90), 0.04f + 0.02f);
    // Swapping the ends negates the time, also when the ends lie in different cells.
    EXPECT_FLOAT_EQ(g.GetVertTime(30, 90, 10), -g.GetVertTime(30, 10, 90));
    EXPECT_FLOAT_EQ(g.GetVertTime(30, 10, 0.5f), -g.GetVertTime(30, 0.5f, 10));
}

TEST(VerticalTime, OneCellOfVelocity2000)
{
    TestGrid g;
    Build(g, 2, 2, 0, 200, 100, -10, 2000);
    // Here the edges are 0 and 100 in x and -10 and 200 in z, so the span from 0 to 100 at
    // velocity 2000 takes 0.05.
    EXPECT_FLOAT_EQ(g.GetVertTime(50, 0, 100), 0.05f);
    EXPECT_FLOAT_EQ(g.GetVertTime(50, 10, 0), -g.GetVertTime(50, 0, 10));
}

TEST_F(CellLookup, InsideGridSnapsWithinHalfATolerance)
{
    // The tolerances are 0.002 in x and 0.001 in z. The results read 1 for inside, 2 for within
    // half a tolerance of an edge, and 0 for outside.
    g.SetTolerances(0.002f, 0.001f);
    BCFPoint p(-0.0005f, 50, 0); // a quarter tolerance left of the model
    EXPECT_EQ(g.InsideGrid(p, true), 2);
    EXPECT_EQ(p.x, 0.0f);
    BCFPoint q(-0.004f, 50, 0);
    EXPECT_EQ(g.InsideGrid(q, true), 0);
    EXPECT_EQ(q.x, -0.004f);
    BCFPoint r(20, 50, 0);
    EXPECT_EQ(g.InsideGrid(r, true), 1);
    BCFPoint t(20, 100.0004f, 0);
    // Without snap the point is still reported as near the edge, but it is left where it is.
    EXPECT_EQ(g.InsideGrid(t, false), 2);
    EXPECT_EQ(t.y, 100.0004f);
}

TEST_F(CellLookup, TopLinesAndNodeRanges)
{
    // Raising the middle top node to 120 makes the top line a tent: 100 at both ends and 110
    // halfway to the middle; the end values carry on flat outside the grid.
    g.Z()[5] = 120.0f; // top of the middle vertical
    EXPECT_FLOAT_EQ(g.GetTopZ(-50), 100.0f);
    EXPECT_FLOAT_EQ(g.GetTopZ(50), 110.0f);
    EXPECT_FLOAT_EQ(g.GetTopZ(500), 100.0f);
    EXPECT_FLOAT_EQ(g.GetTopMinZ(), 100.0f);
    EXPECT_FLOAT_EQ(g.GetHLineXZ(1, 150).y, 50.0f);
    BCPoint n;
    // Between z 40 and 110, the vertical at x 100 (the first inside the rectangle) has only node
    // 4, at z 50.
    ASSERT_TRUE(g.GetNodesLVert(BCFRect(50, 110, 150, 40), n));
    EXPECT_EQ(n.x, 4);
    EXPECT_EQ(n.y, 4);
    EXPECT_EQ(g.GetHLineIndex(BCFRect(50, 110, 150, 40)), 1);
    EXPECT_EQ(g.GetHLineIndex(BCFRect(50, 125, 150, 40)), 0);
    EXPECT_EQ(g.GetHLineIndex(BCFRect(50, 49, 150, 40)), -1);
    EXPECT_EQ(g.GetHLineIndex(BCFRect(150, 49, 50, 40)), -1);
    // Column 2 and row 1 are 1-based: they mean vertical 1 and its top node, raised to 120.
    BCFPoint tl = g.GetCellTopLeft(2, 1);
    EXPECT_EQ(tl.x, 100.0f);
    EXPECT_EQ(tl.y, 120.0f);
}

TEST_F(CellLookup, CellInfoFromTheZoomSubgrid)
{
    BCCellInfo info;
    info.x = 150;
    info.z = 30;
    // (150, 30) lies in column 2, lower cell: owner node 1 * 3 + 1 = 4, which is row 2 from the
    // top.
    ASSERT_TRUE(g.GetCellInfo(info, true));
    EXPECT_EQ(info.node, 4);
    EXPECT_EQ(info.column, 2);
    EXPECT_EQ(info.row, 2);
    EXPECT_EQ(info.v, 2000.0f);
    BCDrawCell dc;
    g.CellInfoToDrawCell(info, dc);
    EXPECT_EQ(dc.tl, FPoint(100, 50));
    EXPECT_EQ(dc.br, FPoint(200, 0));
    EXPECT_FALSE(dc.fixed);
}
