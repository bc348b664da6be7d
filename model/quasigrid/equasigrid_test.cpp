#include <gtest/gtest.h>

#include <cmath>

#include "model/quasigrid/grid_fixture.h"
#include "platform/os/alloc.h"
#include "tests/support/test_support.h"

using qgtest::Build;
using qgtest::TestGrid;

namespace
{

// Whole cell column c (1-based) and whole cell row with owner storage row r.
BCSubgrid Column(const TestGrid& g, int c)
{
    return {c - 1, c, (c - 1) * g.GetNz() + 1, c * g.GetNz() - 1};
}
BCSubgrid Row(const TestGrid& g, int r)
{
    return {0, g.GetNx() - 1, r, r};
}
BCSubgrid Rows(const TestGrid& g, int lo, int hi)
{
    return {0, g.GetNx() - 1, lo, hi};
}

std::vector<float> Column(const TestGrid& g, int vertical, const std::vector<float>& a)
{
    const int nz = g.GetNz();
    return std::vector<float>(a.begin() + vertical * nz, a.begin() + (vertical + 1) * nz);
}

std::vector<int> HLines(const TestGrid& g)
{
    std::vector<int> v;
    for (const BCHor& h : g.Horizons()) {
        v.push_back(h.hline);
    }
    return v;
}

} // namespace

TEST(EditLines, GeometricVerticalsInOneColumn)
{
    TestGrid g;
    Build(g, 3, 4, 0, 30, 20, 0, 2000);
    g.SetSelected(Column(g, 1));
    ASSERT_EQ(g.InsertVLines(3, 2.0f, 0.1f), 3);
    ASSERT_EQ(g.GetNx(), 6);
    EXPECT_NEAR(g.GetXX()[1], 10.0f / 15.0f, 1e-5);
    EXPECT_NEAR(g.GetXX()[2], 2.0f, 1e-5);
    EXPECT_NEAR(g.GetXX()[3], 10.0f * 7.0f / 15.0f, 1e-5);
    EXPECT_EQ(g.GetXX()[4], 10.0f);
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 4, 1, 3}));
    EXPECT_EQ(g.GetWholeSubgrid(), (BCSubgrid{0, 5, 1, 3}));
    EXPECT_EQ(g.GetZoomSubgridValue(), g.GetWholeSubgrid());
    EXPECT_TRUE(g.IsSelected());
    EXPECT_EQ(g.GetZZ().size(), 24u);
    EXPECT_EQ(Column(g, 2, g.GetZZ()), (std::vector<float>{0, 10, 20, 30}));
    EXPECT_EQ(Column(g, 2, g.GetVV()), (std::vector<float>{2000, 2000, 2000, 2000}));
    EXPECT_EQ(qgtest::MarkedNodes(g), 12);
}

TEST(EditLines, SpacingModifierNearOneIsEven)
{
    const struct {
        float m;
        bool even;
    } cases[] = {{1.00005f, true}, {0.99995f, true}, {1.0002f, false}, {0.9998f, false}};
    for (const auto& c : cases) {
        TestGrid g;
        Build(g, 2, 3, 0, 20, 10, 0, 2000);
        g.SetSelected(Column(g, 1));
        ASSERT_EQ(g.InsertVLines(2, c.m, 0.1f), 2);
        const float s = 10.0f / 3.0f;
        EXPECT_EQ(g.GetXX()[2] == s + s, c.even) << c.m;
    }
}

TEST(EditLines, InsertionsAreRefused)
{
    TestGrid g;
    Build(g, 3, 4, 0, 30, 20, 0, 2000);
    g.SetSelected(Column(g, 1));
    const TestGrid before = g;
    EXPECT_EQ(g.InsertVLines(0, 1.0f, 0.1f), 0);
    EXPECT_EQ(g.InsertVLines(-1, 1.0f, 0.1f), 0);
    EXPECT_EQ(g.InsertVLines(2, 0.00001f, 0.1f), 0);
    EXPECT_EQ(g.InsertVLines(2, 1.0f, 0.0f), 0);
    // m = 0.5: the first interval (5.33) is wide enough, the last (0.67) is not.
    EXPECT_EQ(g.InsertVLines(3, 0.5f, 1.0f), 0);
    EXPECT_EQ(g.InsertVLines(3, 0.5f, 0.5f), 3);
    g = before;
    g.SetSelected(BCSubgrid{0, 1, 2, 3}); // not a whole column
    EXPECT_EQ(g.InsertVLines(1, 1.0f, 0.1f), 0);
    g.SetSelected(BCSubgrid{0, 2, 1, 3}); // two columns
    EXPECT_EQ(g.InsertVLines(1, 1.0f, 0.1f), 0);
    EXPECT_EQ(g.GetXX(), before.GetXX());
    EXPECT_EQ(g.GetZZ(), before.GetZZ());
    g.SetSelected(Row(g, 2));
    EXPECT_EQ(g.InsertHLines(2, 1.0f, 4.0f), 0); // a 10 m row gives 3.33 m intervals
    g.SetSelected(BCSubgrid{0, 1, 2, 2});        // not a whole row
    EXPECT_EQ(g.InsertHLines(1, 1.0f, 1.0f), 0);
    EXPECT_EQ(g.GetZZ(), before.GetZZ());
}

TEST(EditLines, NoEditReachesTheModelTableLimit)
{
    TestGrid g;
    Build(g, 2, 100000, 0, 100000, 10, 0, 2000);
    g.SetSelected(Column(g, 1));
    EXPECT_EQ(g.InsertVLines(23, 1.0f, 0.01f), 0); // 25 x 100000 nodes
    EXPECT_EQ(g.DoubleColumns(0.01f), 0);          // 3 x 100000 nodes is fine
    TestGrid r;
    Build(r, 1000, 2499, 0, 2498, 999, 0, 2000);
    r.SetSelected(Row(r, 5));
    EXPECT_EQ(r.InsertHLines(1, 1.0f, 0.01f), 0);
    EXPECT_EQ(r.DoubleRows(0.01f), 3);
    EXPECT_EQ(r.GetNz(), 2499);
    TestGrid c;
    Build(c, 1249, 2000, 0, 1999, 1248, 0, 2000);
    c.SetSelected(Column(c, 3));
    EXPECT_EQ(c.DoubleColumns(0.01f), 3); // 1250 x 2000
}

TEST(EditLines, AllocationFailureLeavesTheGridWhole)
{
    qvtest::ClearMessageLog();
    TestGrid g;
    Build(g, 3, 4, 0, 30, 20, 0, 2000);
    g.SetSelected(Column(g, 2));
    const TestGrid before = g;
    qvos::FailAllocationsAfter(0);
    EXPECT_EQ(g.InsertVLines(2, 1.0f, 0.1f), -1);
    qvos::FailAllocationsAfter(-1);
    EXPECT_EQ(g.GetXX(), before.GetXX());
    EXPECT_EQ(g.GetZZ(), before.GetZZ());
    qvos::FailAllocationsAfter(0);
    EXPECT_EQ(g.DoubleColumns(0.1f), 2);
    qvos::FailAllocationsAfter(-1);
    const auto log = qvtest::MessageLogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "error\tError\tMemory allocation error: too thick grid.");
}

TEST(EditLines, HLinesWithVelocityAndHorizons)
{
    TestGrid g;
    Build(g, 2, 4, 0, 30, 10, 0, 2000);
    g.V()[1] = 1000.0f; // lowest cell
    g.V()[0] = 1000.0f;
    g.Horizons().push_back(qgtest::Hor(1, 1));
    g.Horizons().push_back(qgtest::Hor(2, 2));
    g.SetSelected(Row(g, 2)); // cells between z = 10 and 20; upper line is h-line 1
    ASSERT_EQ(g.InsertHLines(1, 1.0f, 1.0f), 1);
    EXPECT_EQ(g.GetNz(), 5);
    EXPECT_EQ(Column(g, 0, g.GetZZ()), (std::vector<float>{0, 10, 15, 20, 30}));
    // Linear in depth between the row's velocity (2000) and the one below (1000).
    EXPECT_FLOAT_EQ(g.GetVV()[2], 1500.0f);
    EXPECT_EQ(HLines(g), (std::vector<int>{1, 3}));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 1, 2, 3}));
    EXPECT_EQ(g.GetWholeSubgrid(), (BCSubgrid{0, 1, 1, 4}));
}

TEST(EditLines, DeleteRefusalsAndHorizonShift)
{
    TestGrid g;
    Build(g, 4, 6, 0, 50, 30, 0, 2000);
    g.Horizons().push_back(qgtest::Hor(3, 1));
    g.SetSelected(Column(g, 1));
    EXPECT_EQ(g.DeleteSelectedLines(), 1);
    g.SetSelected(Rows(g, 4, 5));
    EXPECT_EQ(g.DeleteSelectedLines(), 2);
    g.SetSelected(Rows(g, 2, 3)); // h-lines 2 and 3
    EXPECT_EQ(g.DeleteSelectedLines(), 3);
    EXPECT_EQ(g.GetNz(), 6);
    g.SetSelected(BCSubgrid{1, 2, 8, 9}); // a block: nothing happens
    EXPECT_EQ(g.DeleteSelectedLines(), 0);
    EXPECT_EQ(g.GetNz(), 6);
    g.SetSelected(Row(g, 4)); // h-line 1, above the horizon
    EXPECT_EQ(g.DeleteSelectedLines(), 0);
    EXPECT_EQ(g.GetNz(), 5);
    EXPECT_EQ(HLines(g), (std::vector<int>{2}));
    EXPECT_FALSE(g.IsSelected());
    EXPECT_EQ(Column(g, 0, g.GetZZ()), (std::vector<float>{0, 10, 20, 30, 50}));
    g.SetSelected(Column(g, 2));
    EXPECT_EQ(g.DeleteSelectedLines(), 0);
    EXPECT_EQ(g.GetXX(), (std::vector<float>{0, 20, 30}));
    EXPECT_EQ(g.GetWholeSubgrid(), (BCSubgrid{0, 2, 1, 4}));
}

TEST(EditLines, DoubleAndHalveRows)
{
    TestGrid g;
    Build(g, 2, 5, 0, 40, 10, 0, 2000);
    g.V()[1] = 1000.0f;
    g.Horizons().push_back(qgtest::Hor(2, 1)); // storage row 2
    g.Horizons().push_back(qgtest::Hor(4, 2)); // bottom line
    g.SetSelected(Rows(g, 1, 2));              // the two lowest cell rows, h-lines 2..3
    ASSERT_EQ(g.DoubleRows(1.0f), 0);
    EXPECT_EQ(g.GetNz(), 7);
    EXPECT_EQ(Column(g, 0, g.GetZZ()), (std::vector<float>{0, 5, 10, 15, 20, 30, 40}));
    // The lowest cell's halves keep its velocity; the next one means with the cell below.
    EXPECT_EQ(g.GetVV()[1], 1000.0f);
    EXPECT_EQ(g.GetVV()[2], 1000.0f);
    EXPECT_EQ(g.GetVV()[3], 1500.0f);
    EXPECT_EQ(HLines(g), (std::vector<int>{2, 6}));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{0, 1, 1, 4}));
    // Four rows back into two: the horizon on h-line 2 is the band's upper line.
    ASSERT_TRUE(g.HalveRows());
    EXPECT_EQ(g.GetNz(), 5);
    EXPECT_EQ(Column(g, 0, g.GetZZ()), (std::vector<float>{0, 10, 20, 30, 40}));
    EXPECT_EQ(HLines(g), (std::vector<int>{2, 4}));
    EXPECT_EQ(g.GetVV()[1], 1000.0f); // the merged cell keeps its upper part's velocity
    g.SetSelected(Rows(g, 2, 3));     // h-lines 1..2: two rows share h-line 2... the horizon
    EXPECT_FALSE(g.HalveRows());
    g.SetSelected(Row(g, 2));
    EXPECT_FALSE(g.HalveRows());
    g.SetSelected(Rows(g, 1, 2));
    EXPECT_EQ(g.DoubleRows(6.0f), 1); // a 10 m cell is too thin to split at 6 m spacing
}

TEST(EditLines, HalveRowsOverThreeRowsMovesTheHorizonBelow)
{
    TestGrid g;
    Build(g, 2, 6, 0, 50, 10, 0, 2000);
    g.Horizons().push_back(qgtest::Hor(4, 1)); // storage row 1: lowest inner h-line of rows 1..3
    g.SetSelected(Rows(g, 2, 4));              // h-lines 1..3 upper lines, band h-lines 1..4
    ASSERT_TRUE(g.HalveRows());
    EXPECT_EQ(g.GetNz(), 5);
    EXPECT_EQ(HLines(g), (std::vector<int>{3}));
}

TEST(EditLines, DoubleAndHalveColumns)
{
    TestGrid g;
    Build(g, 4, 3, 0, 20, 30, 0, 2000);
    g.V()[3 + 1] = 3000.0f; // middle column, lower cell
    g.SetSelected(BCSubgrid{1, 3, 4, 5});
    EXPECT_EQ(g.DoubleColumns(5.0f), 1);
    ASSERT_EQ(g.DoubleColumns(1.0f), 0);
    EXPECT_EQ(g.GetXX(), (std::vector<float>{0, 10, 15, 20, 25, 30}));
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{1, 5, 4, 5}));
    EXPECT_EQ(g.GetVV()[2 * 3 + 1], 2500.0f); // mean of 3000 and 2000
    EXPECT_EQ(g.GetVV()[4 * 3 + 1], 2000.0f); // next to the last vertical: the left value
    g.HalveColumns();
    EXPECT_EQ(g.GetXX(), (std::vector<float>{0, 10, 20, 30}));
    EXPECT_EQ(g.GetVV()[3 + 1], 3000.0f);
    EXPECT_EQ(g.GetSelectedSubgrid(), (BCSubgrid{1, 3, 4, 5}));
    g.SetSelected(Column(g, 2));
    g.HalveColumns();
    EXPECT_EQ(g.GetNx(), 4);
    ASSERT_TRUE(g.InsertVLine(0));
    EXPECT_EQ(g.GetXX(), (std::vector<float>{0, 5, 10, 20, 30}));
}

TEST(EditVelocity, ModifyWithinBounds)
{
    TestGrid g;
    Build(g, 3, 3, 0, 20, 20, 0, 2000);
    g.SetSelected(Column(g, 1));
    EXPECT_TRUE(g.ModVSelSubgrid(-10.0f, false, 100.0f, 5000.0f));
    EXPECT_FLOAT_EQ(g.GetVV()[1], 1800.0f);
    EXPECT_EQ(g.GetVV()[4], 2000.0f);
    EXPECT_FALSE(g.ModVSelSubgrid(-10.0f, false, 1900.0f, 5000.0f));
    EXPECT_EQ(g.GetVV()[2], 1900.0f);
    EXPECT_FALSE(g.ModVSelSubgrid(5000.0f, true, 1900.0f, 5000.0f));
    EXPECT_EQ(g.GetVV()[2], 5000.0f);
    g.UnselectCells();
    EXPECT_TRUE(g.ModVSelSubgrid(-50.0f, false, 1900.0f, 5000.0f));
    EXPECT_EQ(g.GetVV()[2], 5000.0f);
}

TEST(EditVelocity, SetColumnFillsGapsInDepth)
{
    TestGrid g;
    Build(g, 3, 7, 0, 60, 20, 0, 2000);
    g.SetSelected(Column(g, 2));
    int left;
    float x, xl, xr;
    std::vector<float> z, v;
    g.GetColumn(left, x, xl, xr, z, v);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(xl, 0.0f);
    EXPECT_EQ(xr, 20.0f);
    EXPECT_EQ(z, (std::vector<float>{60, 50, 40, 30, 20, 10}));
    v = {0, 0, 2500, 0, 3000, 0};
    ASSERT_TRUE(g.SetColumn(11.0f, z, v));
    EXPECT_EQ(g.GetXX()[1], 11.0f);
    EXPECT_EQ(Column(g, 1, g.GetVV()),
              (std::vector<float>{2000, 3000, 3000, 2750, 2500, 2500, 2500}));
    std::vector<float> zero(6, 0.0f);
    EXPECT_FALSE(g.SetColumn(12.0f, z, zero));
    EXPECT_EQ(g.GetXX()[1], 12.0f);
}

TEST(EditVelocity, ContinueAndInterpolate)
{
    TestGrid g;
    Build(g, 6, 4, 0, 30, 50, 0, 1000);
    // Columns 1 and 5 (1-based) hold 1000 and 3000 in the top row.
    g.V()[4 * 4 + 3] = 3000.0f;
    g.SetSelected(BCSubgrid{0, 5, 3, 3});
    ASSERT_TRUE(g.InterpolateVelBetweenCols());
    EXPECT_FLOAT_EQ(g.GetVV()[2 * 4 + 3], 2000.0f);
    g.SetSelected(BCSubgrid{2, 3, 11, 11});
    ASSERT_TRUE(g.ContinueVelDownward());
    EXPECT_EQ(Column(g, 2, g.GetVV()), (std::vector<float>{2000, 2000, 2000, 2000}));
    g.SetSelected(Column(g, 2));
    EXPECT_TRUE(g.ContinueVelHorizontally('R'));
    EXPECT_EQ(Column(g, 4, g.GetVV())[2], 1000.0f);
    EXPECT_FALSE(g.ContinueVelHorizontally('X'));
    Build(g, 6, 4, 0, 30, 50, 0, 1000);
    BCCellInfo info;
    EXPECT_TRUE(g.CheckVelocityIncrease(info, 0));
    g.V()[3 * 4 + 2] = 500.0f;
    EXPECT_FALSE(g.CheckVelocityIncrease(info, 0));
    EXPECT_EQ(info.node, 3 * 4 + 2);
    EXPECT_EQ(info.column, 4);
    EXPECT_EQ(info.row, 2);
}

TEST(EditVelocity, VelocityColumnFiles)
{
    const std::string dir = qvtest::MakeTempDir("vc");
    TestGrid g;
    Build(g, 5, 4, 0, 30, 100, 0, 1000);
    int line = -1;
    EXPECT_EQ(g.ImportVelColSet(dir + "/none/cols.vc", line), 4);
    const std::string outside = dir + "/outside.vc";
    qvtest::WriteFile(outside, "X=150\r\n30 2000\r\n0 2000\r\n");
    EXPECT_EQ(g.ImportVelColSet(outside, line), 5);
    EXPECT_EQ(line, 0);
    const std::string bad = dir + "/bad.vc";
    qvtest::WriteFile(bad, "X=0\r\n30 2000\r\n20 0\r\n");
    EXPECT_EQ(g.ImportVelColSet(bad, line), 3);
    EXPECT_EQ(line, 3);
    const std::string set = dir + "/set.vc";
    qvtest::WriteFile(set, "X=0\r\n30 2000\r\n0 2000\r\nX=100\r\n30 4000\r\n0 4000\r\n");
    ASSERT_EQ(g.ImportVelColSet(set, line), 0);
    // Between the left verticals of the two known columns, x = 0 and x = 75; the last
    // vertical carries the copies of the column before it.
    for (int c = 0; c < 5; ++c) {
        const float want = c == 4 ? 4000.0f : 2000.0f + 2000.0f * (25.0f * c) / 75.0f;
        EXPECT_FLOAT_EQ(g.GetVV()[c * 4 + 2], want) << c;
    }
    const std::string out = dir + "/out.vc";
    EXPECT_FALSE(g.ExportVelColToFile(out, 5, "%8.1f"));
    ASSERT_TRUE(g.ExportVelColToFile(out, 2, "%8.1f"));
    EXPECT_EQ(qvtest::ReadFile(out), "X=25.000\r\n      30.000     2666.667\r\n      20.000     "
                                     "2666.667\r\n      10.000     2666.667\r\n");
    ASSERT_EQ(g.ImportVelCol(out, 1, line), 0);
    EXPECT_EQ(Column(g, 0, g.GetVV()), (std::vector<float>(4, 2666.667f)));
    EXPECT_EQ(g.ImportVelCol(dir + "/missing.vc", 1, line), -2);
}

TEST(EditMoves, ZeroDragsAndSqueezes)
{
    TestGrid g;
    Build(g, 3, 6, 0, 50, 20, 0, 2000);
    g.SetSelected(BCSubgrid{0, 2, 2, 3});
    const TestGrid before = g;
    EXPECT_TRUE(g.CanMoveHLine(0, 0.0f, 100.0f));
    EXPECT_TRUE(g.CanMoveSelSubgrid(0.0f, 100.0f));
    EXPECT_TRUE(g.CanDeformSubBotFixed(0.0f, 100.0f));
    EXPECT_TRUE(g.CanDeformSubTopFixed(0.0f, 100.0f));
    g.MoveHLine(2, 0.0f);
    g.MoveSelSubgrid(0.0f);
    g.DeformSubBotFixed(0.0f);
    g.DeformSubTopFixed(0.0f);
    EXPECT_EQ(g.GetZZ(), before.GetZZ());
    EXPECT_FALSE(g.CanMoveHLine(0, 1.0f, 1.0f));
    EXPECT_FALSE(g.CanMoveHLine(5, -1.0f, 1.0f));
    EXPECT_TRUE(g.CanMoveHLine(2, 5.0f, 5.0f));
    EXPECT_FALSE(g.CanMoveHLine(2, 5.5f, 5.0f));
    // Moving rows 2..3 up by 15 squeezes the 20 m above into 5 m: two 10 m intervals
    // become 2.5 m each.
    EXPECT_TRUE(g.CanMoveSelSubgrid(15.0f, 2.5f));
    EXPECT_FALSE(g.CanMoveSelSubgrid(15.0f, 3.0f));
    g.MoveSelSubgrid(15.0f);
    EXPECT_EQ(Column(g, 1, g.GetZZ()), (std::vector<float>{0, 17.5f, 35, 45, 47.5f, 50}));
    g = before;
    // The lowest cell row cannot go down; the whole height cannot move at all.
    g.SetSelected(BCSubgrid{0, 2, 1, 2});
    EXPECT_FALSE(g.CanMoveSelSubgrid(-1.0f, 0.1f));
    g.SetSelected(BCSubgrid{0, 2, 1, 5});
    EXPECT_FALSE(g.CanMoveSelSubgrid(1.0f, 0.1f));
    EXPECT_FALSE(g.CanMoveSelSubgrid(-1.0f, 0.1f));
    // Deform with the top fixed from the lowest row raises the grid's bottom.
    g.SetSelected(BCSubgrid{0, 2, 1, 2});
    EXPECT_FALSE(g.CanDeformSubTopFixed(-1.0f, 0.1f));
    ASSERT_TRUE(g.CanDeformSubTopFixed(4.0f, 0.1f));
    g.DeformSubTopFixed(4.0f);
    EXPECT_EQ(Column(g, 0, g.GetZZ())[0], 4.0f);
    EXPECT_EQ(Column(g, 0, g.GetZZ())[1], 12.0f);
    g = before;
    g.SetSelected(BCSubgrid{0, 2, 2, 3});
    ASSERT_TRUE(g.CanDeformSubBotFixed(-10.0f, 1.0f));
    g.DeformSubBotFixed(-10.0f);
    EXPECT_EQ(Column(g, 2, g.GetZZ()), (std::vector<float>{0, 10, 15, 20, 35, 50}));
    EXPECT_EQ(g.GetSelSubgridTop(), 2);
    float x, zm, zu, zl;
    g.GetSelSGDragPoint(x, zm, zu, zl);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(zu, 20.0f);
    EXPECT_EQ(zl, 10.0f);
    EXPECT_EQ(zm, 15.0f);
}

// A drag with one selection line fixed moves the other line by dz and scales the nodes on
// either side of it: those between the two lines and those between it and the grid's end.
// The shapes are chosen so that every scale factor is a short binary fraction: the depths are
// exact.
TEST(EditMoves, DeformWithOneLineFixed)
{
    enum Fixed { kBottom, kTop };
    struct Case {
        Fixed fixed;
        float dz;
        float minSpacing; // the narrowest squeezed interval after the drag
        std::vector<float> column;
    };
    // Selection rows 3..5 on verticals 1 and 2 (each vertical is the shape raised by 10 m
    // more than the one before): line 2 below, line 5 above.
    const std::vector<float> shape{0, 4, 8, 11, 14, 20, 28, 36};
    const Case cases[] = {
        // Line 5 up by 3: 8..20 stretches by 15/12, 20..36 shrinks by 13/16.
        {kBottom, 3.0f, 6.5f, {0, 4, 8, 11.75f, 15.5f, 23, 29.5f, 36}},
        // Line 5 down by 6: 8..20 shrinks by 6/12, 20..36 stretches by 22/16.
        {kBottom, -6.0f, 1.5f, {0, 4, 8, 9.5f, 11, 14, 25, 36}},
        // Line 2 up by 3: 8..20 shrinks by 9/12, 0..8 stretches by 11/8.
        {kTop, 3.0f, 2.25f, {0, 5.5f, 11, 13.25f, 15.5f, 20, 28, 36}},
        // Line 2 down by 3: 8..20 stretches by 15/12, 0..8 shrinks by 5/8.
        {kTop, -3.0f, 2.5f, {0, 2.5f, 5, 8.75f, 12.5f, 20, 28, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.fixed == kBottom ? "bottom" : "top") << " fixed, dz " << c.dz);
        TestGrid g;
        Build(g, 3, 8, 0, 36, 20, 0, 2000);
        for (int v = 0; v < 3; ++v) {
            for (int r = 0; r < 8; ++r) {
                g.Z()[v * 8 + r] = shape[r] + 10.0f * v;
            }
        }
        g.SetSelected(BCSubgrid{1, 2, 8 + 3, 8 + 5});
        const TestGrid before = g;
        const auto can = [&](float minSpacing) {
            return c.fixed == kBottom ? g.CanDeformSubBotFixed(c.dz, minSpacing)
                                      : g.CanDeformSubTopFixed(c.dz, minSpacing);
        };
        EXPECT_TRUE(can(c.minSpacing));
        EXPECT_FALSE(can(c.minSpacing + 0.01f));
        if (c.fixed == kBottom) {
            g.DeformSubBotFixed(c.dz);
        } else {
            g.DeformSubTopFixed(c.dz);
        }
        EXPECT_EQ(Column(g, 0, g.GetZZ()), Column(before, 0, before.GetZZ()));
        for (int v = 1; v < 3; ++v) {
            std::vector<float> shifted = c.column;
            for (float& z : shifted) {
                z += 10.0f * v;
            }
            EXPECT_EQ(Column(g, v, g.GetZZ()), shifted) << "vertical " << v;
        }
        EXPECT_EQ(g.GetZoomSubgridValue(), (BCSubgrid{0, 2, 1, 7}));
    }
    // The moving line cannot leave the grid: the top line cannot rise, the bottom cannot sink.
    TestGrid g;
    Build(g, 3, 8, 0, 35, 20, 0, 2000);
    g.SetSelected(BCSubgrid{0, 2, 3, 7});
    EXPECT_FALSE(g.CanDeformSubBotFixed(1.0f, 0.1f));
    EXPECT_TRUE(g.CanDeformSubBotFixed(-1.0f, 0.1f));
    g.SetSelected(BCSubgrid{0, 2, 1, 4});
    EXPECT_FALSE(g.CanDeformSubTopFixed(-1.0f, 0.1f));
    EXPECT_TRUE(g.CanDeformSubTopFixed(1.0f, 0.1f));
}

TEST(EditRemesh, RefusalsRestoreAndIdentity)
{
    TestGrid g;
    Build(g, 3, 6, 0, 50, 20, 0, 2000);
    for (std::size_t i = 0; i < g.V().size(); ++i) {
        g.V()[i] = 1000.0f + static_cast<float>(i);
    }
    g.SetSelected(Row(g, 3));
    EXPECT_FALSE(g.InitRemesh(false)); // a single row
    g.SetSelected(Rows(g, 2, 4));      // strip between h-lines 1 and 4
    EXPECT_FALSE(g.InitRemesh(true));  // does not reach the top
    g.Horizons().push_back(qgtest::Hor(2, 1));
    EXPECT_FALSE(g.InitRemesh(false)); // a horizon on an inner line
    g.Horizons()[0].hline = 4;         // on the strip's lower bounding line: allowed
    const TestGrid before = g;
    ASSERT_TRUE(g.InitRemesh(false));
    EXPECT_EQ(g.GetBandUpper(), 1);
    EXPECT_EQ(g.GetBandLower(), 3);
    EXPECT_EQ(g.GetVV()[0], 0.0f);
    EXPECT_EQ(g.GetVV()[1], 0.0f);
    EXPECT_EQ(g.GetVV()[5], 0.0f);
    EXPECT_EQ(g.GetVV()[3], before.GetVV()[3]);
    g.SetSelected(Row(g, 3)); // the row below h-line 2
    ASSERT_TRUE(g.SetLineToReplace());
    EXPECT_EQ(g.GetLineToReplace(), 2);
    BCFPoint p(1.0f, 29.0f, 0.0f);
    int v, line;
    bool mid;
    ASSERT_TRUE(g.MapForRemesh(p, v, line, mid));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(mid);
    EXPECT_EQ(g.GetRemeshPoint(v, line, mid), FPoint(0, 30));
    EXPECT_FALSE(g.CanAppendRemeshCurve(2, false));
    EXPECT_TRUE(g.CanAppendRemeshCurve(2, true));
    std::vector<float> same{30, 30, 30};
    ASSERT_TRUE(g.CurveInsideRemeshBand(same.data()));
    ASSERT_TRUE(g.CurveMeetsResolution(same.data(), 1.0f));
    g.DoRemesh(same.data());
    EXPECT_EQ(g.GetZZ(), before.GetZZ());
    std::vector<float> low{10, 10, 10};
    EXPECT_FALSE(g.CurveInsideRemeshBand(low.data())); // touches the lower line
    std::vector<float> curve{25, 26, 27};
    ASSERT_TRUE(g.CurveInsideRemeshBand(curve.data()));
    EXPECT_FALSE(g.CurveMeetsResolution(curve.data(), 8.0f));
    ASSERT_TRUE(g.CurveMeetsResolution(curve.data(), 1.0f));
    std::vector<float> oldV = before.GetVV();
    std::vector<float> oldZ = before.GetZZ();
    g.DoRemesh(curve.data());
    EXPECT_EQ(g.GetZZ()[3], 25.0f);
    EXPECT_FLOAT_EQ(g.GetZZ()[2], 10.0f + 7.5f); // 20 scaled from 10 towards 25
    g.SetNewVelFlag(false);
    g.SetRemeshVelocity(&oldV, &oldZ);
    EXPECT_EQ(g.GetVV(), before.GetVV());
}

TEST(EditFixes, FixCountAndQueries)
{
    TestGrid g;
    Build(g, 4, 3, 0, 20, 30, 0, 2000);
    g.SetSelected(BCSubgrid{1, 3, 5, 5});
    EXPECT_EQ(g.FixSelectedSubgrid(true, nullptr), 2);
    EXPECT_EQ(g.FixSelectedSubgrid(true, nullptr), 0);
    EXPECT_EQ(g.GetNumOfFixes(), 2);
    EXPECT_TRUE(g.GetFlags()[5] & kNodeSelected);
    BCCellInfo info;
    info.x = 15;
    info.z = 15;
    ASSERT_TRUE(g.GetCellInfo(info, true));
    EXPECT_EQ(info.extra, 1.0f);
    ASSERT_TRUE(g.GetCellInfo(info, false));
    EXPECT_EQ(info.extra, 0.0f);
    int index = -1;
    float v;
    std::vector<int> found;
    while (g.GetNextFix(index, v)) {
        found.push_back(index);
    }
    EXPECT_EQ(found, (std::vector<int>{5, 8}));
    index = 11;
    EXPECT_FALSE(g.GetNextFix(index, v));
    std::vector<TPoint> cells;
    ASSERT_TRUE(g.GetFixCells(cells));
    EXPECT_EQ(cells[0], TPoint(2, 1));
    EXPECT_EQ(g.FreeAllCells(), 2);
    g.SetFixCells(cells);
    EXPECT_EQ(g.GetNumOfFixes(), 2);
    g.SetFixCells({});
    EXPECT_EQ(g.GetNumOfFixes(), 0);
    BCFRect r(9, 21, 31, -1);
    EXPECT_EQ(g.FixSelectedSubgrid(true, &r), 4);
    EXPECT_EQ(g.FixSelectedSubgrid(false, &r), 4);
    float zl, zu;
    g.GetCellZRange(info, zl, zu);
    EXPECT_EQ(zl, 10.0f);
    EXPECT_EQ(zu, 20.0f);
}

TEST(EditFixes, DepthOfAVerticalTime)
{
    TestGrid g;
    Build(g, 2, 5, 0, 400, 10, 0, 2000);
    g.V()[1] = 4000.0f; // lowest layer, 0..100
    BCFPoint p(5.0f, 350.0f, 0.0f);
    float depth = 0.0f;
    ASSERT_TRUE(g.CalcZ0(p, 0.1f, depth));
    EXPECT_FLOAT_EQ(depth, 250.0f);
    // 250 m at 2000 m/s, then 50 m into the 4000 m/s layer.
    ASSERT_TRUE(g.CalcZ0(p, 2.0f * (0.125f + 0.0125f), depth));
    EXPECT_NEAR(depth, 50.0f, 1e-3);
    EXPECT_FALSE(g.CalcZ0(p, 0.0f, depth));
    EXPECT_FALSE(g.CalcZ0(p, -1.0f, depth));
    EXPECT_FALSE(g.CalcZ0(p, 10.0f, depth));
    BCFPoint out(50.0f, 350.0f, 0.0f);
    EXPECT_FALSE(g.CalcZ0(out, 0.1f, depth));
}

TEST(EditVelocity, ContinuationRanges)
{
    TestGrid g;
    Build(g, 7, 6, 0, 50, 60, 0, 1000);
    // Three rows of column 2: only the two lower rows take the top one's velocity.
    g.V()[6 + 4] = 3000.0f;
    g.SetSelected(BCSubgrid{1, 2, 8, 10});
    ASSERT_TRUE(g.ContinueVelDownward());
    EXPECT_EQ(Column(g, 1, g.GetVV()), (std::vector<float>{1000, 1000, 3000, 3000, 3000, 1000}));
    // One row: down to the bottom node.
    g.SetSelected(BCSubgrid{1, 2, 10, 10});
    ASSERT_TRUE(g.ContinueVelDownward());
    EXPECT_EQ(Column(g, 1, g.GetVV())[0], 3000.0f);
    // Columns 3..6 selected, 'L': filled from column 6.
    for (int r = 1; r < 6; ++r) {
        g.V()[5 * 6 + r] = 4000.0f;
    }
    g.SetSelected(BCSubgrid{2, 6, 13, 17});
    ASSERT_TRUE(g.ContinueVelHorizontally('L'));
    for (int c = 2; c <= 5; ++c) {
        EXPECT_EQ(g.GetVV()[c * 6 + 3], 4000.0f) << c;
    }
    EXPECT_EQ(g.GetVV()[1 * 6 + 1], 3000.0f);
    EXPECT_FALSE(g.ContinueVelHorizontally('B'));
    // Two columns: nothing to interpolate.
    const std::vector<float> before = g.GetVV();
    g.SetSelected(BCSubgrid{0, 2, 1, 5});
    EXPECT_TRUE(g.InterpolateVelBetweenCols());
    EXPECT_EQ(g.GetVV(), before);
    // The lowest cell is never compared with the bottom node, which owns no cell.
    TestGrid f;
    Build(f, 2, 3, 0, 20, 10, 0, 2000);
    f.V()[0] = 1.0f;
    BCCellInfo info;
    EXPECT_TRUE(f.CheckVelocityIncrease(info, 1));
}

TEST(EditRemesh, NewTopAndPointPicking)
{
    TestGrid g;
    Build(g, 3, 6, 0, 50, 20, 0, 2000);
    g.SetSelected(Rows(g, 3, 5)); // h-lines 0..2: reaches the top
    ASSERT_TRUE(g.InitRemesh(true));
    EXPECT_EQ(g.GetLineToReplace(), 0);
    EXPECT_EQ(g.GetVV()[1], 0.0f); // below the strip
    EXPECT_EQ(g.GetVV()[5], 2000.0f);
    // A point in the last column never maps to the last vertical.
    for (float z : {21.0f, 29.0f, 35.0f, 49.0f}) {
        BCFPoint p(19.9f, z, 0.0f);
        int v, line;
        bool mid;
        ASSERT_TRUE(g.MapForRemesh(p, v, line, mid));
        EXPECT_EQ(v, 2) << z;
    }
    BCFPoint below(5.0f, 5.0f, 0.0f);
    int v, line;
    bool mid;
    EXPECT_FALSE(g.MapForRemesh(below, v, line, mid));
    EXPECT_EQ(g.GetRemeshPoint(2, 1, true), FPoint(10, 45));
    std::vector<float> above{55, 55, 55};
    EXPECT_FALSE(g.CurveInsideRemeshBand(above.data()));
    g.CancelRemesh();
    EXPECT_EQ(g.GetBandUpper(), -1);
}
