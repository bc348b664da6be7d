// Vertical drags of the model editor: one h-line, the selection, or the selection deformed
// with its lower or upper line fixed. The Can... tests come before the matching move.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/quasigrid/equasigrid.h"

// Refuses if scaling rows from..to of vertical c to height H + dh would leave any interval under
// minSpacing, where each interval scales by (H + dh) / H. For example, H = 20 with two 10 m
// intervals and dh = -15 gives 2.5 m intervals. Needs z[to] > z[from], since H is a divisor.
bool BCEQuasiGrid::CanResize(int c, int from, int to, float dh, float minSpacing) const
{
    const float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
    const float H = z[to] - z[from];
    if (H + dh < minSpacing) {
        return false;
    }
    const float factor = (H + dh) / H;
    for (int j = from; j < to; ++j) {
        if ((z[j + 1] - z[j]) * factor < minSpacing) {
            return false;
        }
    }
    return true;
}

// Scales only the nodes strictly between the two rows, keeping their proportions as movingRow
// shifts by dz. It reads movingRow's current depth, so callers shift that row afterwards. For
// example, F = 50, M = 30 and dz = 15 give factor 0.25, which moves 40 to 47.5.
void BCEQuasiGrid::Rescale(int c, int fixedRow, int movingRow, float dz)
{
    float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
    const float F = z[fixedRow];
    const float M = z[movingRow];
    const float factor = (M + dz - F) / (M - F);
    const int lo = std::min(fixedRow, movingRow);
    const int hi = std::max(fixedRow, movingRow);
    for (int j = lo + 1; j < hi; ++j) {
        z[j] = F + (z[j] - F) * factor;
    }
}

bool BCEQuasiGrid::CanMoveHLine(int ih, float dz, float minSpacing) const
{
    if (dz == 0.0f) {
        return true;
    }
    if (ih < 0 || ih >= Nz || (ih == 0 && dz > 0.0f) || (ih == Nz - 1 && dz < 0.0f)) {
        return false;
    }
    const int r = Nz - 1 - ih;
    for (int c = 0; c < GetNx(); ++c) {
        const float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
        // Only the gap on the side the line moves toward can shrink, so only that neighbour is
        // compared.
        const float zn = z[r] + dz;
        if ((dz > 0.0f && z[r + 1] - zn < minSpacing) ||
            (dz < 0.0f && zn - z[r - 1] < minSpacing)) {
            return false;
        }
    }
    return true;
}

void BCEQuasiGrid::MoveHLine(int ih, float dz)
{
    if (dz == 0.0f || ih < 0 || ih >= Nz) {
        return;
    }
    const int r = Nz - 1 - ih;
    for (int c = 0; c < GetNx(); ++c) {
        ZZ[c * Nz + r] += dz;
    }
}

namespace
{
// Sets the zoom's low and high nodes to rows 1 and Nz - 1 of vertical zoom.left, so it spans the
// whole height while its columns stay.
void ResetZoomRows(BCSubgrid& zoom, int Nz)
{
    zoom.low = zoom.left * Nz + 1;
    zoom.high = (zoom.left + 1) * Nz - 1;
}
} // namespace

bool BCEQuasiGrid::CanMoveSelSubgrid(float dz, float minSpacing) const
{
    if (dz == 0.0f) {
        return true;
    }
    if (!ValidSubgrid(selected_)) {
        return false;
    }
    const int rb = GetIZrel(selected_.low);
    const int t = GetIZrel(selected_.high);
    const int top = Nz - 1;
    if ((dz > 0.0f && t == top) || (dz < 0.0f && rb == 1)) {
        return false;
    }
    // Rows rb..t shift rigidly, so only the stretch they move into shrinks: t..top going up, 0..rb
    // going down. The other side only widens.
    for (int c = selected_.left; c <= selected_.right; ++c) {
        if (dz > 0.0f) {
            if (!CanResize(c, t, top, -dz, minSpacing)) {
                return false;
            }
        } else {
            if (!CanResize(c, 0, rb, dz, minSpacing)) {
                return false;
            }
        }
    }
    return true;
}

void BCEQuasiGrid::MoveSelSubgrid(float dz)
{
    if (dz == 0.0f || !ValidSubgrid(selected_)) {
        return;
    }
    const int rb = GetIZrel(selected_.low);
    const int t = GetIZrel(selected_.high);
    for (int c = selected_.left; c <= selected_.right; ++c) {
        // Both rescales run before rows rb..t shift, because they read the unmoved rows, and only
        // when an inner node exists. For example, rows 2..3 of a 0..50 column rising 15 give {0,
        // 17.5, 35, 45, 47.5, 50}.
        if (t < Nz - 2) {
            Rescale(c, Nz - 1, t, dz);
        }
        if (rb > 1) {
            Rescale(c, 0, rb, dz);
        }
        for (int r = rb; r <= t; ++r) {
            ZZ[c * Nz + r] += dz;
        }
    }
    ResetZoomRows(zoom_, Nz);
}

namespace
{
// The rows of a drag with one selection line fixed: the line that moves, the fixed line and
// the grid's end beyond the moving line.
struct DeformRows {
    int moving;
    int fixed;
    int end;
};
// lowerLine is the row just under the lowest selected cell row. With the top fixed it moves toward
// row 0; otherwise upperLine moves toward row Nz - 1.
DeformRows RowsOfDeform(bool topFixed, int lowerLine, int upperLine, int Nz)
{
    return topFixed ? DeformRows{lowerLine, upperLine, 0}
                    : DeformRows{upperLine, lowerLine, Nz - 1};
}
} // namespace

bool BCEQuasiGrid::CanDeformSub(bool topFixed, float dz, float minSpacing) const
{
    if (dz == 0.0f) {
        return true;
    }
    if (!ValidSubgrid(selected_)) {
        return false;
    }
    const DeformRows d =
        RowsOfDeform(topFixed, GetIZrel(selected_.low) - 1, GetIZrel(selected_.high), Nz);
    const bool towardEnd = topFixed ? dz < 0.0f : dz > 0.0f;
    if (towardEnd && d.moving == d.end) {
        return false;
    }
    // Whichever stretch the moving line runs into shrinks by |dz|.
    const int other = towardEnd ? d.end : d.fixed;
    const int from = std::min(d.moving, other);
    const int to = std::max(d.moving, other);
    for (int c = selected_.left; c <= selected_.right; ++c) {
        if (!CanResize(c, from, to, -std::fabs(dz), minSpacing)) {
            return false;
        }
    }
    return true;
}

void BCEQuasiGrid::DeformSub(bool topFixed, float dz)
{
    if (dz == 0.0f || !ValidSubgrid(selected_)) {
        return;
    }
    const DeformRows d =
        RowsOfDeform(topFixed, GetIZrel(selected_.low) - 1, GetIZrel(selected_.high), Nz);
    for (int c = selected_.left; c <= selected_.right; ++c) {
        // Both rescales read the unmoved line, so the shift comes last. With the top fixed and
        // lowerLine 0 there is no stretch toward the end, and the grid's bottom row itself moves,
        // e.g. from 0 to 4.
        if (std::abs(d.end - d.moving) > 1) {
            Rescale(c, d.end, d.moving, dz);
        }
        if (std::abs(d.moving - d.fixed) > 1) {
            Rescale(c, d.fixed, d.moving, dz);
        }
        ZZ[c * Nz + d.moving] += dz;
    }
    ResetZoomRows(zoom_, Nz);
}

bool BCEQuasiGrid::CanDeformSubBotFixed(float dz, float minSpacing) const
{
    return CanDeformSub(false, dz, minSpacing);
}

void BCEQuasiGrid::DeformSubBotFixed(float dz)
{
    DeformSub(false, dz);
}

bool BCEQuasiGrid::CanDeformSubTopFixed(float dz, float minSpacing) const
{
    return CanDeformSub(true, dz, minSpacing);
}

void BCEQuasiGrid::DeformSubTopFixed(float dz)
{
    DeformSub(true, dz);
}

// x lies midway between the selection's verticals, narrowed to zoom verticals that fall strictly
// inside it, and the upper and lower selection lines are interpolated linearly there. Nothing is
// written for an invalid selection. For example, verticals at 0 and 20 with lines at 20 and 10
// give x = 10 and zMiddle = 15.
void BCEQuasiGrid::GetSelSGDragPoint(float& x, float& zMiddle, float& zUpper, float& zLower) const
{
    if (!ValidSubgrid(selected_)) {
        return;
    }
    int L = selected_.left;
    int R = selected_.right;
    if (zoom_ != whole_) {
        const int zl = zoom_.left;
        const int zr = zoom_.right;
        if (zl > L && zl < R) {
            L = zl;
        }
        if (zr > L && zr < R) {
            R = zr;
        }
    }
    x = (XX[L] + XX[R]) * 0.5f;
    int i = QGIntervalSearch(XX.data(), GetNx(), x, L, R);
    // Keeps i and i + 1 within L..R whatever the search returns, so z1 stays a selected vertical.
    i = std::max(L, std::min(i, R - 1));
    const float tp = (x - XX[i]) / (XX[i + 1] - XX[i]);
    const int t = GetIZrel(selected_.high);
    const int b = GetIZrel(selected_.low) - 1;
    const float* z0 = ZZ.data() + static_cast<std::ptrdiff_t>(i) * Nz;
    const float* z1 = z0 + Nz;
    zUpper = z0[t] + (z1[t] - z0[t]) * tp;
    zLower = z0[b] + (z1[b] - z0[b]) * tp;
    zMiddle = (zUpper + zLower) * 0.5f;
}

int BCEQuasiGrid::GetSelSubgridTop() const
{
    return GetIH(selected_.high);
}
