/*
 * Turns rectangles and picked cells into the zoom and selection blocks, marks selected cells in
 * the node flags, answers queries about the selection, and walks a block for drawing. A block
 * holds owner-node storage rows taken on its left vertical. The marking and the queries apply
 * those same rows to every column from left to right - 1. SelectBlock and SetSelSubgrid first
 * clear the selected bit of every node, then mark the new block and raise selFlag_. The drawing
 * walks keep their positions in file-scope state shared by all grids.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/quasigrid/quasigrid.h"

// ---- Zoom ----

bool BCQuasiGrid::SetZoomSubgrid(const BCFRect& r)
{
    // A rectangle equal to the domain means the whole grid. Any other rectangle goes through
    // GetZoomSubgrid, which writes zoom_ only on success, so a refused rectangle leaves the zoom
    // as it was.
    if (r == domain_) {
        zoom_ = whole_;
        return true;
    }
    return GetZoomSubgrid(r, zoom_);
}

// Interval of the rectangle's left edge among the verticals (-1 left of the first); -2 when
// the rectangle is not normal or lies right of the last cell column.
int BCQuasiGrid::RectLeftSearch(const BCFRect& r) const
{
    const int nx = GetNx();
    if (!(r.left < r.right) || !(r.bottom < r.top) || nx < 2 || Nz < 2) {
        return -2;
    }
    // CellSearch gives nx - 1 when the left edge is on the last vertical, and more when it is past
    // it; both leave no cell column to the right, hence -2.
    const int c = CellSearch(r.left, 0, nx - 1);
    return c >= nx - 1 ? -2 : c;
}

bool BCQuasiGrid::GetZoomSubgrid(const BCFRect& r, BCSubgrid& sg) const
{
    const int nx = GetNx();
    int c1 = RectLeftSearch(r);
    if (c1 == -2) {
        return false;
    }
    if (c1 == -1) {
        c1 = 0;
    }
    // The right edge is searched from c1 on, then moved one vertical right so that a column only
    // partly inside is kept, capped at the last vertical. For verticals at 0, 100 and 200 and x
    // from 50 to 120: c1 = 0, the search gives 1, and c2 = 2.
    int c2 = QGIntervalSearch(XX.data(), nx, r.right, c1, nx - 1);
    if (c2 == -2) {
        return false;
    }
    c2 = c2 + 1 < nx - 1 ? c2 + 1 : nx - 1;
    if (c2 <= c1) {
        return false;
    }
    // The zoom covers the full height: low and high are the lowest and highest owner rows on the
    // left vertical, giving {0, 2, 1, 2} in the example above.
    sg = {c1, c2, c1 * Nz + 1, c1 * Nz + Nz - 1};
    return true;
}

// ---- Selection from rectangles ----

bool BCQuasiGrid::GetSelSubgrid(BCFRect& r, BCSubgrid& sg) const
{
    const int nx = GetNx();
    int c1 = RectLeftSearch(r);
    if (c1 == -2) {
        return false;
    }
    // Unlike the zoom, a selection keeps only whole columns: a left edge past vertical c1 moves to
    // the next vertical, and the right edge is not widened. For x from 50 to 250 on verticals 0,
    // 100 and 200, c1 becomes 1 and the search gives 3, capped to 2, so one column is kept.
    if (c1 == -1) {
        c1 = 0;
    } else if (XX[c1] < r.left) {
        ++c1;
    }
    int c2 = QGIntervalSearch(XX.data(), nx, r.right, c1, nx - 1);
    if (c2 == -2) {
        return false;
    }
    c2 = std::min(c2, nx - 1);
    if (c2 <= c1) {
        return false;
    }
    const int base = c1 * Nz;
    const int top = base + Nz - 1;
    // Rows are found on the left vertical only. A bottom at or above that vertical's top node
    // leaves no cell.
    const int r0 = NodeSearch(r.bottom, base, top);
    if (r0 >= top || r0 == -2) {
        return false;
    }
    int lo;
    // The lowest node is taken when the bottom lies under it, or above it by no more than zTol_.
    // Otherwise the first node above the bottom is taken, so only whole cells count.
    if (r0 == -1 || (r0 == base && std::fabs(ZZ[base] - r.bottom) <= zTol_)) {
        lo = base;
    } else {
        lo = r0 + 1;
    }
    // hi is the node at or below r.top, or the top node when r.top lies above the vertical.
    int hi = NodeSearch(r.top, lo, top);
    if (hi > top || hi == -2) {
        hi = top;
    }
    if (lo >= hi) {
        return false;
    }
    // Nodes lo to hi bound the cells, and a cell's owner is its upper node, so the lowest owner is
    // lo + 1. On the 3 by 3 test grid, a bottom of 30 and a top of 100 on vertical 1 give lo = 4,
    // hi = 5, and the single owner 5.
    sg = {c1, c2, lo + 1, hi};
    GetClip(r, sg);
    return true;
}

void BCQuasiGrid::GetClip(BCFRect& r, const BCSubgrid sg) const
{
    // The outline of the block is worked out for callers that may clip to it; the rubber
    // band itself is left as the user drew it.
    (void)r;
    float zlo = FLT_MAX;
    float zhi = -FLT_MAX;
    const int rowLo = sg.low - 1 - sg.left * Nz;
    const int rowHi = sg.high - sg.left * Nz;
    for (int c = sg.left; c <= sg.right && c < GetNx(); ++c) {
        zlo = std::min(zlo, ZZ[c * Nz + rowLo]);
        zhi = std::max(zhi, ZZ[c * Nz + rowHi]);
    }
    (void)zlo;
    (void)zhi;
}

bool BCQuasiGrid::SetSelSubgrid(BCFRect& r)
{
    // Clearing first means the old marks are gone even when the rectangle is refused; selected_ is
    // written only on success, but selFlag_ drops to false.
    if (selFlag_) {
        UnselectCells();
    }
    if (!GetSelSubgrid(r, selected_)) {
        selFlag_ = false;
        return false;
    }
    MarkSelSubGridCells(selected_);
    selFlag_ = true;
    return true;
}

bool BCQuasiGrid::SetSelectedRows(BCFRect& r)
{
    if (!SetSelSubgrid(r)) {
        return false;
    }
    // With left set to 0, the storage rows of low and high are also the owner nodes on vertical 0,
    // so the band runs across every column.
    SelectBlock({0, GetNx() - 1, GetIZrel(selected_.low), GetIZrel(selected_.high)});
    return true;
}

bool BCQuasiGrid::SetSelectedColumns(BCFRect& r)
{
    if (!SetSelSubgrid(r)) {
        return false;
    }
    const int l = selected_.left;
    // Keeps the columns found and widens them to every owner row, 1 to Nz - 1, on the left
    // vertical.
    SelectBlock({l, selected_.right, l * Nz + 1, (l + 1) * Nz - 1});
    return true;
}

bool BCQuasiGrid::SelectRBsubgrids(BCFRect& r, SubGridShape shape)
{
    // Only the block, row-band and column-band shapes come from a rubber band; any other shape is
    // refused, and the selection is left alone.
    switch (shape) {
    case sgsBlock:
        return SetSelSubgrid(r);
    case sgsRows:
        return SetSelectedRows(r);
    case sgsColumns:
        return SetSelectedColumns(r);
    default:
        return false;
    }
}

// ---- Selection from cells ----

void BCQuasiGrid::SelectBlock(const BCSubgrid& sg)
{
    UnselectCells();
    selected_ = sg;
    MarkSelSubGridCells(selected_);
    selFlag_ = true;
}

void BCQuasiGrid::SetSelectedAll()
{
    SelectBlock(whole_);
}

void BCQuasiGrid::SetSelectedCell(BCCellInfo& c)
{
    // column is 1-based, so column - 1 is the cell's left vertical, and the block is that one
    // cell.
    SelectBlock({c.column - 1, c.column, c.node, c.node});
}

void BCQuasiGrid::SetSelectedRow(BCCellInfo& c)
{
    // The storage row is also the node number on vertical 0, which is the left vertical of a block
    // spanning all columns.
    const int r = GetIZrel(c.node);
    SelectBlock({0, GetNx() - 1, r, r});
}

void BCQuasiGrid::SetSelectedColumn(BCCellInfo& c)
{
    SelectBlock({c.column - 1, c.column, (c.column - 1) * Nz + 1, c.column * Nz - 1});
}

int BCQuasiGrid::SetSelectedLayer(const BCCellInfo& c)
{
    UnselectCells();
    const int h = GetIH(c.node);
    int upper = 0;
    int lower = Nz - 1;
    int layer = 1;
    const int n = GetHors();
    if (n > 0) {
        int i = 0;
        // Horizons are walked in list order up to the first one whose h-line lies below the cell's
        // h. The layer lies between that horizon and the one before it, with layers numbered from
        // 1 at the top; past the last horizon, the layer reaches the bottom.
        while (i < n && horizons_[i].hline <= h) {
            ++i;
        }
        if (i < n) {
            lower = horizons_[i].hline;
            upper = i == 0 ? 0 : horizons_[i - 1].hline;
            layer = i + 1;
        } else {
            upper = horizons_[n - 1].hline;
            layer = n + 1;
        }
    }
    SelectBlock({0, GetNx() - 1, Nz - lower, Nz - 1 - upper});
    return layer;
}

void BCQuasiGrid::SelectSubgrid(BCCellInfo& a, BCCellInfo& b)
{
    // l is the corner cell in the lower-numbered column. Rows count from the top, so a higher cell
    // has a smaller row and a larger node, and n plus the row difference is the node on l's
    // vertical at o's row. Nodes 2 (row 1, column 1) and 4 (row 2, column 2) on a 3-node grid give
    // m = 1 and the block {0, 2, 1, 2}.
    const BCCellInfo& l = a.column <= b.column ? a : b;
    const BCCellInfo& o = a.column <= b.column ? b : a;
    const int n = l.node;
    const int m = n + (l.row - o.row);
    selected_ = {std::min(a.column, b.column) - 1, std::max(a.column, b.column), std::min(n, m),
                 std::max(n, m)};
    MarkSelSubGridCells(selected_);
    selFlag_ = true;
}

bool BCQuasiGrid::SelectCell(BCFPoint p)
{
    BCCell c;
    if (!GetCell(p.x, p.y, c, sgkWhole)) {
        return false;
    }
    // Only this node's flag is set; selected_ keeps the previous block, and the shape and range
    // queries read that block.
    flags_[c.node] |= kNodeSelected;
    selFlag_ = true;
    return true;
}

bool BCQuasiGrid::GotInSelection(const BCCellInfo& c) const
{
    if (c.node < 0 || c.node >= static_cast<int>(flags_.size())) {
        return false;
    }
    return (flags_[c.node] & kNodeSelected) != 0;
}

void BCQuasiGrid::UnselectCells()
{
    selFlag_ = false;
    // Only the selected bit is cleared; the fixed bit stays.
    for (std::uint8_t& f : flags_) {
        f &= static_cast<std::uint8_t>(~kNodeSelected);
    }
}

void BCQuasiGrid::MarkSelSubGridCells(const BCSubgrid sg)
{
    const int nx = GetNx();
    // Rows are taken relative to the left vertical and used for every column, and a block whose
    // rows fall off the vertical marks nothing. The right vertical is the block's edge and is not
    // marked.
    const int rowLo = sg.low - sg.left * Nz;
    const int rowHi = sg.high - sg.left * Nz;
    if (rowLo < 0 || rowHi >= Nz) {
        return;
    }
    for (int c = std::max(sg.left, 0); c < sg.right && c < nx; ++c) {
        for (int r = rowLo; r <= rowHi; ++r) {
            flags_[c * Nz + r] |= kNodeSelected;
        }
    }
}

// ---- Selection queries ----

SubGridShape BCQuasiGrid::GetSelShape() const
{
    const BCSubgrid& s = selected_;
    const int w = s.right - s.left;
    const int d = s.high - s.low;
    // The order of the tests matters. The whole grid comes first, then full height (rows 1 to Nz -
    // 1, so d = Nz - 2) as one or more columns, then full width as one or more rows, then a single
    // cell. On a grid with Nz = 2, any single cell that is not the whole grid is full height, so
    // it reports as a column.
    if (s == whole_) {
        return sgsWhole;
    }
    if (d == Nz - 2) {
        return w == 1 ? sgsColumn : sgsColumns;
    }
    if (w == GetNx() - 1) {
        return d == 0 ? sgsRow : sgsRows;
    }
    if (w == 1 && d == 0) {
        return sgsCell;
    }
    return sgsBlock;
}

bool BCQuasiGrid::IsTopSelected() const
{
    // Storage row Nz - 1, the top node, owns the top cell.
    return Nz > 0 && GetIZrel(selected_.high) == Nz - 1;
}

bool BCQuasiGrid::IsBotSelected() const
{
    // Storage row 1 owns the lowest cell, since row 0 owns none.
    return Nz > 0 && GetIZrel(selected_.low) == 1;
}

bool BCQuasiGrid::GetVRangeInSel(float& vmin, float& vmax) const
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return false;
    }
    float lo = FLT_MAX;
    float hi = -FLT_MAX;
    const int rows = selected_.high - selected_.low;
    for (int c = selected_.left; c < selected_.right; ++c) {
        // Each column's owners are the left column's rows shifted by Nz per vertical. lo > hi only
        // when no cell was visited.
        const int n0 = selected_.low + (c - selected_.left) * Nz;
        for (int n = n0; n <= n0 + rows; ++n) {
            lo = std::min(lo, VV[n]);
            hi = std::max(hi, VV[n]);
        }
    }
    if (lo > hi) {
        return false;
    }
    vmin = lo;
    vmax = hi;
    return true;
}

bool BCQuasiGrid::GetSelSubgridVertex(BCFPoint& p) const
{
    if (selected_.left == selected_.right || XX.empty()) {
        return false;
    }
    // This is the block's upper-left corner: the x of its left vertical and the z of its highest
    // owner, which lies on that vertical.
    p = FPoint(XX[selected_.left], ZZ[selected_.high]);
    return true;
}

bool BCQuasiGrid::GetSelSubgridColRow(TRect& r) const
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return false;
    }
    // The result gives 1-based columns left + 1 to right, and rows counted from the top, so the
    // highest owner gives the top row. The block {0, 2, 1, 2} with Nz = 3 gives columns 1 to 2 and
    // rows 1 to 2.
    r = TRect(selected_.left + 1, GetIH(selected_.high) + 1, selected_.right,
              GetIH(selected_.low) + 1);
    return true;
}

// ---- Drawing iterators ----

namespace
{
// Positions of the drawing walks, one set per kind for the whole process.
struct WalkState {
    // vertical is the next vertical to hand out; node is the storage row being walked; done counts
    // the finished h-lines.
    int vertical = 0;
    int node = 0;
    int done = 0;
};
// These states are not per object, so two walks of one kind, even on different grids, share one
// position.
WalkState g_vertWalk;
WalkState g_hlineWalk;
WalkState g_allHLineWalk;
WalkState g_cellWalk;
} // namespace

bool BCQuasiGrid::GetNextVertical(BCFPoint& p1, BCFPoint& p2) const
{
    if (XX.empty()) {
        return false;
    }
    WalkState& w = g_vertWalk;
    // A p1 left of the first vertical is the caller's signal to start over.
    if (p1.x < XX[0]) {
        w.vertical = zoom_.left;
    }
    if (w.vertical > zoom_.right || w.vertical >= GetNx()) {
        return false;
    }
    // Segments run for verticals left to right inclusive, the right one closing the last column.
    // Each goes from the node under the lowest cell (the row of low, minus 1) up to the highest
    // owner.
    const int rowLo = GetIZrel(zoom_.low) - 1;
    const int rowHi = GetIZrel(zoom_.high);
    const int base = w.vertical * Nz;
    p1 = FPoint(XX[w.vertical], ZZ[base + rowLo]);
    p2 = FPoint(XX[w.vertical], ZZ[base + rowHi]);
    ++w.vertical;
    return true;
}

bool BCQuasiGrid::GetNextHLinePoint(int h, BCFPoint& p, SubGridKind kind) const
{
    if (XX.empty() || (kind != sgkZoom && kind != sgkSelected)) {
        return false;
    }
    const BCSubgrid& sg = SubgridOf(kind);
    // h counts from the top, so h-line h is storage row Nz - 1 - h. Only the h-lines that bound
    // the block's cells are walked, from the row under low up to high.
    const int row = Nz - 1 - h;
    const int rowLo = sg.low - sg.left * Nz - 1;
    const int rowHi = sg.high - sg.left * Nz;
    if (row < rowLo || row > rowHi) {
        return false;
    }
    WalkState& w = g_hlineWalk;
    if (p.x < XX[0]) {
        w.vertical = sg.left;
    }
    if (w.vertical > sg.right || w.vertical >= GetNx()) {
        return false;
    }
    // One point is given per vertical, from sg.left to sg.right inclusive.
    p = FPoint(XX[w.vertical], ZZ[w.vertical * Nz + row]);
    ++w.vertical;
    return true;
}

int BCQuasiGrid::GetNextHLinePoint(BCFPoint& p) const
{
    // Returns 0 with a point, 1 when an h-line has just ended, and 2 when all are done or the grid
    // is empty. Lines go from the highest owner row down to the row under the lowest cell. For a
    // zoom {0, 2, 1, 2} with Nz = 3: rows 2 and 1 each give three points and then 1; row 0 gives
    // three points and then 2.
    if (XX.empty()) {
        return 2;
    }
    WalkState& w = g_allHLineWalk;
    const int rowLo = GetIZrel(zoom_.low) - 1;
    const int rowHi = GetIZrel(zoom_.high);
    if (p.x < XX[0]) {
        w.vertical = zoom_.left;
        w.node = rowHi; // storage row of the h-line being walked
        w.done = 0;
    }
    if (w.node < rowLo) {
        return 2;
    }
    if (w.vertical > zoom_.right) {
        // The h-line is finished; the next call starts the one below.
        w.vertical = zoom_.left;
        --w.node;
        ++w.done;
        return w.node < rowLo ? 2 : 1;
    }
    p = FPoint(XX[w.vertical], ZZ[w.vertical * Nz + w.node]);
    ++w.vertical;
    return 0;
}

bool BCQuasiGrid::GetNextCell(BCDrawCell& cell, SubGridKind kind) const
{
    if (XX.empty()) {
        return false;
    }
    // Whole and selected use their own blocks; any other kind falls back to the zoom.
    const BCSubgrid& sg = SubgridOf(kind == sgkWhole || kind == sgkSelected ? kind : sgkZoom);
    if (sg.left >= sg.right) {
        return false;
    }
    WalkState& w = g_cellWalk;
    const int rowLo = sg.low - sg.left * Nz;
    const int rowHi = sg.high - sg.left * Nz;
    // Storage row 0 owns no cell, so a block reaching it, or reaching past the top, is not walked.
    if (rowLo < 1 || rowHi >= Nz || rowLo > rowHi) {
        return false;
    }
    if (cell.tl.x < XX[0]) {
        w.vertical = sg.left;
        w.node = rowHi;
    }
    // Cells come column by column from the left, top cell first within each column.
    if (w.node < rowLo) {
        ++w.vertical;
        w.node = rowHi;
    }
    // The last vertical owns no cell, so the walk stops there even if the block names it.
    if (w.vertical >= sg.right || w.vertical >= GetNx() - 1) {
        return false;
    }
    GetDrawCell(BCCell{w.vertical, w.vertical * Nz + w.node}, cell);
    --w.node;
    return true;
}
