/*
 * Keeps a model's fixed cells sorted by column, then row, with one byte mark per cell, and
 * searches that order for columns. Fill must run first: it sorts the cells and sets every mark to
 * 1, so marks_ always has the same length as cells_. The setters change marks by index, by column
 * or all at once. Kept copies the marked cells out in the same sorted order.
 */
#include "resultviewers/forwardviewer/fix_cells.h"

#include <algorithm>

void TCFixCellList::Fill(std::vector<TPoint> cells)
{
    // Sorting by column, then row, makes each column's cells one run. FindColumn depends on this
    // to stop early and to step back to a column's first row.
    std::sort(cells.begin(), cells.end(),
              [](const TPoint& a, const TPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    cells_ = std::move(cells);
    marks_.assign(cells_.size(), 1);
}

void TCFixCellList::SetColumnFixed(int column, bool fixed)
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].x == column)
            marks_[i] = fixed ? 1 : 0;
}

void TCFixCellList::SetAllFixed(bool fixed)
{
    std::fill(marks_.begin(), marks_.end(), fixed ? 1 : 0);
}

int TCFixCellList::FindColumn(int from, int column, bool forward) const
{
    const int n = Count();
    if (n == 0)
        return -1;
    // A start outside the list is pulled inside it, so a start of -1 begins at row 0.
    from = std::clamp(from, 0, n - 1);
    int found = -1;
    if (forward) {
        // The loop stops at the first cell past the target column. No later cell can match. From
        // row 3 (5,2) toward column 6, row 4 is (7,1), so the loop ends with -1.
        for (int i = from; i < n && cells_[static_cast<std::size_t>(i)].x <= column; ++i)
            if (cells_[static_cast<std::size_t>(i)].x == column) {
                found = i;
                break;
            }
    } else {
        // Going backward, the loop stops once the column falls below the target. It keeps the last
        // match, and the rewind below moves it to the column's first row.
        for (int i = from; i >= 0 && cells_[static_cast<std::size_t>(i)].x >= column; --i)
            if (cells_[static_cast<std::size_t>(i)].x == column)
                found = i;
    }
    if (found < 0)
        return -1;
    // The column's first cell: the list is sorted by row inside a column.
    while (found > 0 && cells_[static_cast<std::size_t>(found - 1)].x == column)
        --found;
    return found;
}

int TCFixCellList::ClampColumn(int column) const
{
    return std::clamp(column, MinColumn(), MaxColumn());
}

std::vector<TPoint> TCFixCellList::Kept() const
{
    std::vector<TPoint> out;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (marks_[i])
            out.push_back(cells_[i]);
    return out;
}
