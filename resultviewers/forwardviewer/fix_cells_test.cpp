// The fixed-cell list's rows: their order, the column moves and the cells kept.
#include "resultviewers/forwardviewer/fix_cells.h"

#include <gtest/gtest.h>

namespace
{

TCFixCellList List()
{
    TCFixCellList l;
    // Columns 2, 5 and 7, handed over in no order.
    l.Fill({{7, 3}, {2, 4}, {5, 2}, {2, 1}, {7, 1}, {5, 1}});
    return l;
}

} // namespace

TEST(FixCells, SortedByColumnThenRowAndAllFixed)
{
    const TCFixCellList l = List();
    const std::vector<std::pair<int, int>> want = {{2, 1}, {2, 4}, {5, 1}, {5, 2}, {7, 1}, {7, 3}};
    ASSERT_EQ(l.Count(), 6);
    for (int i = 0; i < l.Count(); ++i) {
        EXPECT_EQ(l.Cell(i).x, want[static_cast<std::size_t>(i)].first) << i;
        EXPECT_EQ(l.Cell(i).y, want[static_cast<std::size_t>(i)].second) << i;
        EXPECT_TRUE(l.Fixed(i));
    }
    EXPECT_EQ(l.MinColumn(), 2);
    EXPECT_EQ(l.MaxColumn(), 7);
}

TEST(FixCells, ColumnMoves)
{
    const TCFixCellList l = List();
    struct Case {
        const char* what;
        int from;
        int column;
        bool forward;
        int row;
    };
    const Case cases[] = {
        {"next from column 5 to 6 finds nothing though 7 has cells", 3, 6, true, -1},
        {"forward to column 7 lands on its first row", 2, 7, true, 4},
        {"backward from the last row to column 5 lands on its first row", 5, 5, false, 2},
        {"backward from column 5 to 4 finds nothing", 2, 4, false, -1},
        {"backward to column 2 from its second row", 1, 2, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(l.FindColumn(c.from, c.column, c.forward), c.row) << c.what;
    EXPECT_EQ(l.ClampColumn(99), 7);
    EXPECT_EQ(l.ClampColumn(0), 2);
}

TEST(FixCells, MarksDecideTheCellsKept)
{
    TCFixCellList l = List();
    l.SetFixed(0, false);
    // Row 0 (2,1) is released, and column 7 loses its two cells. That leaves (2,4), (5,1) and
    // (5,2), so the first kept cell is (2,4).
    l.SetColumnFixed(7, false);
    auto kept = l.Kept();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].x, 2);
    EXPECT_EQ(kept[0].y, 4);
    l.SetColumnFixed(7, true);
    // Fixing column 7 again brings back two cells. Row 0 stays released, so 5 of the 6 are kept.
    EXPECT_EQ(l.Kept().size(), 5u);
    l.SetAllFixed(false);
    EXPECT_TRUE(l.Kept().empty());
}
