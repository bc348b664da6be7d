/*
 * Tests how a quasi-grid built by the qgtest fixture selects subgrids: whole-grid, cell, row,
 * column, layer and rectangle shapes, zoom rectangles, and walks over cells, h-lines and
 * verticals. Most tests use the Subgrids fixture, whose grid has 3 columns of 4 cells, 12 in all.
 * The others build their own grid. Each test calls the selection methods in turn and checks the
 * stored subgrid, the shape the grid reports and how many nodes are marked.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "model/quasigrid/grid_fixture.h"

using qgtest::Build;
using qgtest::TestGrid;

namespace
{
// 4 verticals at 0, 10, 20, 30; 5 nodes at 0, 10, 20, 30, 40.
class Subgrids : public ::testing::Test
{
  protected:
    void SetUp() override { Build(g, 4, 5, 0, 40, 30, 0, 2000); }
    // Finds the cell that holds the point (x, z) and fails the test when the grid cannot place it.
    BCCellInfo Info(float x, float z)
    {
        BCCellInfo i;
        i.x = x;
        i.z = z;
        EXPECT_TRUE(g.GetCellInfo(i, false));
        return i;
    }
    int Marked() const { return qgtest::MarkedNodes(g); }
    TestGrid g;
};
} // namespace

TEST_F(Subgrids, ShapesOfTheCellSelections)
{
    BCCellInfo c = Info(15, 25);
    g.SetSelectedAll();
    EXPECT_EQ(g.GetSelShape(), sgsWhole);
    // 3 columns of 4 cells give 12 marked nodes for the whole grid; below, one row marks 3 and one
    // column marks 4.
    EXPECT_EQ(Marked(), 12);
    g.SetSelectedCell(c);
    EXPECT_EQ(g.GetSelShape(), sgsCell);
    EXPECT_EQ(Marked(), 1);
    EXPECT_TRUE(g.GotInSelection(c));
    g.SetSelectedRow(c);
    EXPECT_EQ(g.GetSelShape(), sgsRow);
    EXPECT_EQ(Marked(), 3);
    g.SetSelectedColumn(c);
    EXPECT_EQ(g.GetSelShape(), sgsColumn);
    EXPECT_EQ(Marked(), 4);
    EXPECT_TRUE(g.IsTopSelected());
    EXPECT_TRUE(g.IsBotSelected());
    // The fixture adds no horizons, so the layer call is expected to return 1 and to select the
    // whole grid.
    EXPECT_EQ(g.SetSelectedLayer(c), 1);
    EXPECT_EQ(g.GetSelShape(), sgsWhole);
    BCCellInfo a = Info(5, 35);
    BCCellInfo b = Info(25, 15);
    g.UnselectCells();
    // The corner cells are passed bottom-right first, and the result is expected to span all three
    // columns, so the shape is reported as rows.
    g.SelectSubgrid(b, a);
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 3, 2, 4}));
    EXPECT_EQ(g.GetSelShape(), sgsRows);
    TRect r;
    // The column and row bounds come back as 1 to 3 for both.
    ASSERT_TRUE(g.GetSelSubgridColRow(r));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 3);
}

TEST(SubgridsOneColumn, CellOfAOneCellGridIsTheWholeGrid)
{
    TestGrid g;
    Build(g, 2, 2, 0, 10, 10, 0, 1000);
    BCCellInfo c;
    c.x = 5;
    c.z = 5;
    ASSERT_TRUE(g.GetCellInfo(c, false));
    g.SetSelectedCell(c);
    EXPECT_EQ(g.GetSelShape(), sgsWhole);
}

TEST_F(Subgrids, RubberBands)
{
    g.SetTolerances(0.0003f, 0.0004f);
    BCFRect none(1, 39, 9, 1); // covers no whole column
    EXPECT_FALSE(g.SetSelSubgrid(none));
    EXPECT_FALSE(g.IsSelected());
    BCFRect r(-1, 41, 21, 0.0003f); // bottom within the z tolerance of the lowest node
    ASSERT_TRUE(g.SetSelSubgrid(r));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 2, 1, 4}));
    EXPECT_EQ(g.GetSelShape(), sgsColumns);
    // The same rectangle with its bottom at 0.001, past the 0.0003 tolerance, is expected to move
    // the subgrid's third field from 1 to 2.
    BCFRect up(-1, 41, 21, 0.001f);
    ASSERT_TRUE(g.SetSelSubgrid(up));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 2, 2, 4}));
    BCFRect rows(9, 31, 21, 9);
    ASSERT_TRUE(g.SetSelectedRows(rows));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 3, 2, 3}));
    // The rectangle spans z 9 to 31 across the full width, which covers 2 whole rows: 3 columns by
    // 2 rows mark 6 nodes.
    EXPECT_EQ(Marked(), 6);
    // Under the columns shape, only column 1 (x 10 to 20) lies whole inside x 9 to 21, so that
    // column alone is selected.
    ASSERT_TRUE(g.SelectRBsubgrids(rows, sgsColumns));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{1, 2, 6, 9}));
    BCSubgrid before = g.GetSelectedSubgrid();
    // A cell shape is refused, and the earlier selection must stay as it was.
    EXPECT_FALSE(g.SelectRBsubgrids(rows, sgsCell));
    EXPECT_EQ(g.GetSelectedSubgrid(), before);
    float lo = 0, hi = 0;
    ASSERT_TRUE(g.GetVRangeInSel(lo, hi));
    // 2000 is the velocity passed to Build.
    EXPECT_EQ(lo, 2000.0f);
}

TEST_F(Subgrids, ZoomCoversPartlyVisibleColumns)
{
    // x 5 to 15 covers columns 0 and 1 only in part, yet the zoom is expected to take both of
    // them.
    ASSERT_TRUE(g.SetZoomSubgrid(BCFRect(5, 30, 15, 10)));
    EXPECT_EQ(g.GetZoomSubgridValue(), (BCSubgrid{0, 2, 1, 4}));
    // A rectangle whose left edge lies right of its right edge is refused.
    EXPECT_FALSE(g.SetZoomSubgrid(BCFRect(15, 30, 5, 10)));
    ASSERT_TRUE(g.SetZoomSubgrid(g.GetDomainRect()));
    EXPECT_EQ(g.GetZoomSubgridValue(), g.GetWholeSubgrid());
}

TEST_F(Subgrids, CellWalkOverABlock)
{
    g.SetSelected(BCSubgrid{1, 3, 7, 9}); // 2 columns x 3 rows
    BCDrawCell dc;
    dc.tl.x = -FLT_MAX;
    std::vector<int> nodes;
    // Setting tl.x to -FLT_MAX starts the walk from its first cell.
    while (g.GetNextCell(dc, sgkSelected)) {
        nodes.push_back(dc.node);
        EXPECT_TRUE(dc.selected);
    }
    // Each column is walked from its high node down to its low node, and the next column's nodes
    // are 5 higher, which is one vertical's node count.
    EXPECT_EQ(nodes, (std::vector<int>{9, 8, 7, 14, 13, 12}));
    // Once the walk has ended, further calls keep failing until tl.x is reset.
    EXPECT_FALSE(g.GetNextCell(dc, sgkSelected));
    dc.tl.x = -FLT_MAX;
    ASSERT_TRUE(g.GetNextCell(dc, sgkSelected));
    EXPECT_EQ(dc.node, 9);
}

TEST_F(Subgrids, HLineWalks)
{
    g.SetZoom(BCSubgrid{1, 3, 6, 9}); // 2 columns, full height
    BCFPoint p(-FLT_MAX, 0, 0);
    std::vector<int> codes;
    for (int i = 0; i < 40; ++i) {
        const int r = g.GetNextHLinePoint(p);
        codes.push_back(r);
        if (r == 2) {
            break;
        }
    }
    // Five h-lines of three points each; the last one ends the walk.
    const std::vector<int> want{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_EQ(codes, want);
    BCFPoint q(-FLT_MAX, 0, 0);
    int n = 0;
    while (g.GetNextHLinePoint(1, q, sgkZoom)) {
        ++n;
        EXPECT_EQ(q.y, 30.0f);
    }
    EXPECT_EQ(n, 3);
    BCFPoint a(-FLT_MAX, 0, 0), b;
    n = 0;
    // Each of the three verticals is expected to run from 0 to 40.
    while (g.GetNextVertical(a, b)) {
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_EQ(b.y, 40.0f);
        ++n;
    }
    EXPECT_EQ(n, 3);
}

TEST_F(Subgrids, LayerBetweenTwoHorizons)
{
    TestGrid t;
    // 3 verticals and 12 nodes from 0 to 110, 10 apart.
    Build(t, 3, 12, 0, 110, 20, 0, 2000);
    t.Horizons().push_back(qgtest::Hor(5, 1));
    t.Horizons().push_back(qgtest::Hor(9, 2));
    BCCellInfo c;
    c.x = 5;
    c.z = 55; // the cell just below h-line 5 (z = 60)
    ASSERT_TRUE(t.GetCellInfo(c, false));
    EXPECT_EQ(t.GetIH(c.node), 5);
    EXPECT_EQ(t.SetSelectedLayer(c), 2);
    EXPECT_EQ(t.GetSelectedSubgrid(), (BCSubgrid{0, 2, 3, 6}));
    EXPECT_EQ(t.GetIH(t.GetSelectedSubgrid().high), 5);
    EXPECT_EQ(t.GetIH(t.GetSelectedSubgrid().low - 1), 9);
}

TEST_F(Subgrids, CellsOfAnotherGridSelectNothingHarmful)
{
    BCCellInfo bogus;
    // Column 40 and node 1000 lie far outside this grid's 3 columns and 20 nodes.
    bogus.column = 40;
    bogus.node = 1000;
    g.SetSelectedCell(bogus);
    g.SetSelectedColumn(bogus);
    float lo = 1, hi = 2;
    EXPECT_FALSE(g.GetVRangeInSel(lo, hi));
    g.SetApexVels(1, 2, 3, 4);
    g.SetVSelSubgrid(5);
    EXPECT_TRUE(g.ModVSelSubgrid(5, true, 0, 10));
    EXPECT_FALSE(g.ContinueVelDownward());
    EXPECT_FALSE(g.CanMoveSelSubgrid(1.0f, 0.1f));
    g.MoveSelSubgrid(1.0f);
    EXPECT_FALSE(g.InitRemesh(false));
    EXPECT_EQ(g.FixSelectedSubgrid(true, nullptr), 0);
    // Every velocity is expected to keep the 2000 given to Build.
    for (float v : g.GetVV()) {
        ASSERT_EQ(v, 2000.0f);
    }
}
