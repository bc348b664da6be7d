// The fixed-cell list's rows, free of any window: the model's fixed cells (column, row, both
// from 1) sorted by column, then row, with a fixed mark each, and the moves between columns.
#pragma once

#include "outside/geometry/geometry.h"

#include <cstdint>
#include <vector>

class TCFixCellList
{
  public:
    // Takes the cells, sorted, every one marked fixed.
    void Fill(std::vector<TPoint> cells);

    int Count() const { return static_cast<int>(cells_.size()); }
    const TPoint& Cell(int row) const { return cells_[static_cast<std::size_t>(row)]; }
    bool Fixed(int row) const { return marks_[static_cast<std::size_t>(row)] != 0; }
    void SetFixed(int row, bool fixed) { marks_[static_cast<std::size_t>(row)] = fixed ? 1 : 0; }
    void SetColumnFixed(int column, bool fixed);
    void SetAllFixed(bool fixed);
    int MinColumn() const { return cells_.empty() ? 0 : cells_.front().x; }
    int MaxColumn() const { return cells_.empty() ? 0 : cells_.back().x; }

    // From row `from`, forward or backward, the first row (smallest row number) of the target
    // column; -1 when the list holds no cell of it.
    int FindColumn(int from, int column, bool forward) const;
    // A typed column limited to the listed columns.
    int ClampColumn(int column) const;
    // The cells still marked fixed.
    std::vector<TPoint> Kept() const;

  private:
    std::vector<TPoint> cells_;
    std::vector<std::uint8_t> marks_;
};
