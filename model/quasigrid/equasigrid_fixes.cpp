// Fixed cells (kept by the inversion), cell queries and the depth of a vertical time.
#include "model/quasigrid/equasigrid.h"

bool BCEQuasiGrid::GetCellInfo(BCCellInfo& info, bool withFixed) const
{
    // The base fills the cell first. The fixed flag of the owning node, info.node, is reported in
    // extra as 1 or 0, and only when the caller asks for it.
    if (!BCQuasiGrid::GetCellInfo(info, withFixed)) {
        return false;
    }
    if (withFixed) {
        info.extra = (flags_[info.node] & kNodeFixed) ? 1.0f : 0.0f;
    }
    return true;
}

void BCEQuasiGrid::GetDrawCell(const BCCell& cell, BCDrawCell& out) const
{
    BCQuasiGrid::GetDrawCell(cell, out);
    // For an invalid cell, out.fixed is left as the base call set it.
    if (ValidCell(cell)) {
        out.fixed = (flags_[cell.node] & kNodeFixed) != 0;
    }
}

int BCEQuasiGrid::GetNumOfFixes() const
{
    int n = 0;
    for (std::uint8_t f : flags_) {
        n += (f & kNodeFixed) ? 1 : 0;
    }
    return n;
}

int BCEQuasiGrid::FixSelectedSubgrid(bool fix, BCFRect* r)
{
    BCSubgrid sg;
    if (r == nullptr) {
        if (!selFlag_) {
            return 0;
        }
        sg = selected_;
    } else if (!GetSelSubgrid(*r, sg)) {
        return 0;
    }
    // Turns the absolute node indices into rows of the left vertical. For example, with Nz = 10,
    // left = 2 and low = 23, rowLo is 3. Row 0 is refused because the bottom node owns no cell.
    const int rowLo = sg.low - sg.left * Nz;
    const int rowHi = sg.high - sg.left * Nz;
    if (sg.left < 0 || sg.right > GetNx() - 1 || rowLo < 1 || rowHi >= Nz) {
        return 0;
    }
    int changed = 0;
    // Columns run from left up to, but not including, right because each cell column spans two
    // verticals. Nodes already in the requested state are not counted in the returned total.
    for (int c = sg.left; c < sg.right; ++c) {
        for (int row = rowLo; row <= rowHi; ++row) {
            std::uint8_t& f = flags_[c * Nz + row];
            const bool isFixed = (f & kNodeFixed) != 0;
            if (fix != isFixed) {
                f = fix ? static_cast<std::uint8_t>(f | kNodeFixed)
                        : static_cast<std::uint8_t>(f & ~kNodeFixed);
                ++changed;
            }
        }
    }
    return changed;
}

int BCEQuasiGrid::FreeAllCells()
{
    int n = 0;
    for (std::uint8_t& f : flags_) {
        if (f & kNodeFixed) {
            f = static_cast<std::uint8_t>(f & ~kNodeFixed);
            ++n;
        }
    }
    return n;
}

bool BCEQuasiGrid::GetFixCells(std::vector<TPoint>& out) const
{
    out.clear();
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i] & kNodeFixed) {
            out.push_back(GetColRow(static_cast<int>(i)));
        }
    }
    return !out.empty();
}

void BCEQuasiGrid::SetFixCells(const std::vector<TPoint>& cells)
{
    // All flags are freed first, so the list given replaces the old set. Cells whose index falls
    // outside the grid are skipped.
    FreeAllCells();
    const int n = static_cast<int>(flags_.size());
    for (const TPoint& p : cells) {
        const int i = GetAbsIndex(p);
        if (i >= 0 && i < n) {
            flags_[i] |= kNodeFixed;
        }
    }
}

bool BCEQuasiGrid::GetNextFix(int& index, float& v) const
{
    const int n = static_cast<int>(flags_.size());
    // This works as a resumable scan. Start with index = -1 and pass back the returned index to
    // continue. A false result leaves index and v unchanged.
    if (index < -1 || index + 1 >= n) {
        return false;
    }
    for (int i = index + 1; i < n; ++i) {
        if (flags_[i] & kNodeFixed) {
            index = i;
            v = VV[i];
            return true;
        }
    }
    return false;
}

void BCEQuasiGrid::GetCellXRange(int column, float& xLeft, float& xRight) const
{
    // The column is 1-based, and an out-of-range column leaves both outputs untouched.
    if (column < 1 || column > GetNx() - 1) {
        return;
    }
    xLeft = XX[column - 1];
    xRight = XX[column];
}

void BCEQuasiGrid::GetCellZRange(const BCCellInfo& info, float& zLower, float& zUpper) const
{
    const BCCell cell{info.column - 1, info.node};
    if (!ValidCell(cell)) {
        return;
    }
    const float xL = XX[cell.col];
    const float xR = XX[cell.col + 1];
    // t is the point's fraction of the way across the cell, from 0 at the left vertical to 1 at
    // the right. Node n + Nz is the same row on the next vertical.
    const float t = (info.x - xL) / (xR - xL);
    const int n = info.node;
    zLower = ZZ[n - 1] + (ZZ[n + Nz - 1] - ZZ[n - 1]) * t;
    zUpper = ZZ[n] + (ZZ[n + Nz] - ZZ[n]) * t;
}

bool BCEQuasiGrid::CalcZ0(BCFPoint& point, float T, float& depth) const
{
    // The negated test also rejects a NaN time.
    if (!(T > 0.0f)) {
        return false;
    }
    BCCell cell;
    if (!GetCell(point.x, point.y, cell, sgkWhole)) {
        return false;
    }
    // Walks down the point's vertical, one cell at a time, adding depth difference / velocity
    // until half of T is used. For example, cur = 100, zb = 80, V = 10 gives tau = 2. With half =
    // 1 the overshoot of 1 backs up to a depth of 80 + 1 × 10 = 90.
    const float half = T / 2.0f;
    const int bottom = cell.col * Nz;
    float cur = point.y;
    float tau = 0.0f;
    // Stops at row 1 of the column. Reaching the bottom before half the time is used returns false
    // and leaves depth unchanged.
    for (int n = cell.node; n > bottom; --n) {
        const float zb = ZZ[n - 1];
        tau += (cur - zb) / VV[n];
        if (tau >= half) {
            depth = tau == half ? zb : zb + (tau - half) * VV[n];
            return true;
        }
        cur = zb;
    }
    return false;
}
