// Structural edits of the editable grid: inserting, deleting, doubling and halving the
// verticals and h-lines of the selection.
#include <cfenv>
#include <cmath>
#include <numeric>

#include "model/quasigrid/equasigrid.h"

namespace
{

// A map that keeps every index in place, used for the axis an edit leaves alone.
std::vector<int> Identity(int n)
{
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// New index of the last kept old index <= i, and of the first kept old index >= i.
int KeptAtOrBelow(const std::vector<int>& m, int i)
{
    // Returns 0 when nothing at or below i is kept.
    for (; i >= 0; --i) {
        if (m[i] >= 0) {
            return m[i];
        }
    }
    return 0;
}
int KeptAtOrAbove(const std::vector<int>& m, int i)
{
    const int n = static_cast<int>(m.size());
    for (; i < n; ++i) {
        if (m[i] >= 0) {
            return m[i];
        }
    }
    // When nothing at or above i is kept, this falls back to the last entry, which is -1 if that
    // index was removed.
    return m.empty() ? 0 : m.back();
}

// m^(n+1) by repeated single-precision multiplication; false on a floating-point error.
bool GeometricPower(float m, int n, float& p)
{
    // The flags are cleared so that only this loop's exceptions are tested. Underflow is cleared
    // but not tested, so a tiny result is accepted. For example, m = 2 and n = 3 give p = 16.
    std::feclearexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO);
    p = m;
    for (int i = 0; i < n; ++i) {
        p *= m;
    }
    return std::isfinite(p) && !std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
}

bool EvenSpacing(float m)
{
    // Ratios within 0.0001 of 1 are treated as even spacing.
    return std::fabs(m - 1.0f) < 0.0001f;
}

// m^n by repeated multiplication, for the size of the last interval.
float Power(float m, int n)
{
    // n = 0 gives 1.
    float p = 1.0f;
    for (int i = 0; i < n; ++i) {
        p *= m;
    }
    return p;
}

} // namespace

BCSubgrid BCEQuasiGrid::RemapSubgrid(const BCSubgrid& sg, const std::vector<int>& newV,
                                     const std::vector<int>& newR, int oldNz, int newNz) const
{
    // newV has one entry per old vertical, so its size is the old column count.
    const int oldNx = static_cast<int>(newV.size());
    const int rowLo = sg.low - sg.left * oldNz;
    const int rowHi = sg.high - sg.left * oldNz;
    // A selection that is invalid in the old grid maps to the whole grid. Restructure sets whole_
    // to the new extent before calling this, so the fallback already has the new size.
    if (sg.left < 0 || sg.right > oldNx - 1 || sg.left >= sg.right || rowLo < 1 || rowHi >= oldNz ||
        rowLo > rowHi) {
        return whole_;
    }
    // A cell column spans verticals c .. c + 1 and an owner row r spans rows r - 1 .. r;
    // each maps onto the new cells between the images of its two bounding lines.
    const int left = KeptAtOrBelow(newV, sg.left);
    const int right = KeptAtOrAbove(newV, sg.right);
    // The lower bound is the image of the old line under the lowest cell, plus one. For example,
    // with old row 3 removed and the rows above shifted down by one, cell 3 maps to new cell 3.
    const int lo = KeptAtOrBelow(newR, rowLo - 1) + 1;
    const int hi = KeptAtOrAbove(newR, rowHi);
    // XX has already been swapped in, so GetNx() is the new column count.
    const int nx = GetNx();
    if (left < 0 || right > nx - 1 || left >= right || lo < 1 || hi >= newNz || lo > hi) {
        return whole_;
    }
    return {left, right, left * newNz + lo, left * newNz + hi};
}

bool BCEQuasiGrid::Restructure(std::vector<float>& newX, const std::vector<int>& newV, int newNz,
                               const std::vector<int>& newR, const FillNew& fillNew,
                               bool keepSelection)
{
    const int newNx = static_cast<int>(newX.size());
    NodeArrays a;
    // Allocation comes first, so a failure returns before any state has changed.
    if (!AllocNodeArrays(static_cast<std::size_t>(newNx) * static_cast<std::size_t>(newNz), a)) {
        return false;
    }
    // The old selection is cleared before the flags are copied. The selection is marked again at
    // the end only when keepSelection is set.
    UnselectCells();
    const int oldNx = GetNx();
    const int oldNz = Nz;
    for (int i = 0; i < oldNx; ++i) {
        const int ni = newV[i];
        if (ni < 0) {
            continue;
        }
        for (int r = 0; r < oldNz; ++r) {
            const int nr = newR[r];
            if (nr < 0) {
                continue;
            }
            const std::size_t from = static_cast<std::size_t>(i) * oldNz + r;
            const std::size_t to = static_cast<std::size_t>(ni) * newNz + nr;
            a.z[to] = ZZ[from];
            a.v[to] = VV[from];
            a.f[to] = flags_[from];
        }
    }
    // fillNew runs while XX, ZZ, VV and flags_ still hold the old grid. New nodes it does not
    // write keep whatever AllocNodeArrays gave them.
    if (fillNew) {
        fillNew(a);
    }
    // After the swap, the caller's newX holds the old positions.
    XX.swap(newX);
    AdoptNodeArrays(a);
    Nz = newNz;
    const BCSubgrid zoom = zoom_;
    const BCSubgrid sel = selected_;
    // whole_ must be updated before either RemapSubgrid call, which falls back to it.
    whole_ = {0, newNx - 1, 1, newNz - 1};
    zoom_ = RemapSubgrid(zoom, newV, newR, oldNz, newNz);
    if (keepSelection) {
        selected_ = RemapSubgrid(sel, newV, newR, oldNz, newNz);
        MarkSelSubGridCells(selected_);
        selFlag_ = true;
    } else {
        selected_ = whole_;
        selFlag_ = false;
    }
    return true;
}

int BCEQuasiGrid::InsertVLines(int n, float m, float minSpacing)
{
    const int nx = GetNx();
    // Returns 0 when refused, -1 when allocation fails, and n on success. The grid with n more
    // verticals must stay below kMaxGridNodes.
    if (m < 0.0001f || n <= 0 || minSpacing <= 0.0f || nx < 2 ||
        static_cast<long long>(nx + n) * Nz >= kMaxGridNodes) {
        return 0;
    }
    // The selection must be one cell column spanning the full height, rows 1 to Nz - 1.
    if (selected_.high - selected_.low != Nz - 2 || selected_.right - selected_.left != 1 ||
        selected_.left < 0 || selected_.right > nx - 1) {
        return 0;
    }
    const int c = selected_.left;
    const float x0 = XX[c];
    const float W = XX[c + 1] - x0;
    const bool even = EvenSpacing(m);
    float s;
    if (even) {
        s = W / static_cast<float>(n + 1);
    } else {
        float p;
        if (!GeometricPower(m, n, p)) {
            return 0;
        }
        // The intervals s, s·m, …, s·m^n must sum to W, so s = (m − 1)·W / (m^(n+1) − 1). For
        // example, W = 14, n = 2 and m = 2 give p = 8 and s = 2. The new lines sit at x0 + 2 and
        // x0 + 6, and the last interval is 8.
        s = (m - 1.0f) * W / (p - 1.0f);
        if (!std::isfinite(s)) {
            return 0;
        }
    }
    const float step = even ? 1.0f : m;
    // When m < 1 the last interval, s·m^n, is the narrowest. Otherwise the first interval, s, is,
    // and the next check covers it.
    if (m < 1.0f && !even && s * Power(m, n) < minSpacing) {
        return 0;
    }
    if (s < minSpacing) {
        return 0;
    }
    std::vector<float> newX;
    if (!AllocFloats(static_cast<std::size_t>(nx + n), newX)) {
        return -1;
    }
    std::copy(XX.begin(), XX.begin() + c + 1, newX.begin());
    float x = x0;
    float iv = s;
    for (int j = 1; j <= n; ++j) {
        x += iv;
        newX[c + j] = x;
        iv *= step;
    }
    std::copy(XX.begin() + c + 1, XX.end(), newX.begin() + c + n + 1);
    std::vector<int> newV = Identity(nx);
    // Verticals right of column c shift by n to make room for the new ones.
    for (int i = c + 1; i < nx; ++i) {
        newV[i] = i + n;
    }
    const int nz = Nz;
    // The reference still sees the new positions inside fillNew, because Restructure swaps newX
    // into XX only after fillNew has returned.
    const std::vector<float>& nxs = newX;
    const bool ok = Restructure(
        newX, newV, nz, Identity(nz),
        [&](NodeArrays& a) {
            for (int j = 1; j <= n; ++j) {
                const float t = (nxs[c + j] - x0) / W;
                for (int r = 0; r < nz; ++r) {
                    const int l = c * nz + r;
                    const int rt = (c + 1) * nz + r;
                    const std::size_t to = static_cast<std::size_t>(c + j) * nz + r;
                    // Depth is interpolated linearly in x between verticals c and c + 1 on the
                    // same row. New nodes start unfixed.
                    a.z[to] = ZZ[l] + (ZZ[rt] - ZZ[l]) * t;
                    // A cell with no velocity yet takes the right one scaled by the position.
                    a.v[to] = VV[l] != 0.0f ? VV[l] : VV[l] + (VV[rt] - VV[l]) * t;
                    a.f[to] = 0;
                }
            }
        },
        true);
    return ok ? n : -1;
}

int BCEQuasiGrid::InsertHLines(int n, float m, float minSpacing)
{
    const int nx = GetNx();
    if (m < 0.0001f || n <= 0 || minSpacing <= 0.0f || nx < 2 ||
        static_cast<long long>(nx) * (Nz + n) >= kMaxGridNodes) {
        return 0;
    }
    // The selection must be a single cell row across every column. The new lines go inside it,
    // between rows row − 1 and row.
    if (selected_.low != selected_.high || selected_.left != 0 || selected_.right != nx - 1 ||
        selected_.low < 1 || selected_.low >= Nz) {
        return 0;
    }
    const int row = selected_.low;
    // The h-line index of the selected row, counted from the top.
    const int ih = Nz - 1 - row;
    const bool even = EvenSpacing(m);
    float f = 0.0f;
    if (!even) {
        float p;
        if (!GeometricPower(m, n, p)) {
            return 0;
        }
        // f is the share of the cell height taken by the first interval. It is the same for every
        // column, while s varies with each column's height h.
        f = (m - 1.0f) / (p - 1.0f);
        if (!std::isfinite(f)) {
            return 0;
        }
    }
    const float mn = Power(m, n);
    for (int c = 0; c < nx; ++c) {
        const float h = ZZ[c * Nz + row] - ZZ[c * Nz + row - 1];
        const float s = even ? h / static_cast<float>(n + 1) : h * f;
        // The same minimum-spacing rule as for verticals is checked in every column before
        // anything changes.
        if ((m < 1.0f && !even && s * mn < minSpacing) || s < minSpacing) {
            return 0;
        }
    }
    const int oldNz = Nz;
    const int newNz = Nz + n;
    std::vector<float> newX = XX;
    std::vector<int> newR = Identity(oldNz);
    // Rows from the selected one upward shift by n. The old row becomes row + n, and the gap row
    // .. row + n − 1 is filled below.
    for (int r = row; r < oldNz; ++r) {
        newR[r] = r + n;
    }
    const bool ok = Restructure(
        newX, Identity(nx), newNz, newR,
        [&](NodeArrays& a) {
            const float step = even ? 1.0f : m;
            for (int c = 0; c < nx; ++c) {
                float* z = a.z.data() + static_cast<std::ptrdiff_t>(c) * newNz;
                float* v = a.v.data() + static_cast<std::ptrdiff_t>(c) * newNz;
                const int top = row + n;
                const int bottom = row - 1;
                const float h = z[top] - z[bottom];
                float iv = even ? h / static_cast<float>(n + 1) : h * f;
                const bool lin = v[bottom] != 0.0f && v[top] != 0.0f;
                // This builds downward from the top line, so the interval next to the upper line
                // is s and each one below is m times the last. Velocity is linear in depth when
                // both ends have one, otherwise it is the top's.
                for (int k = top - 1; k > bottom; --k) {
                    z[k] = z[k + 1] - iv;
                    iv *= step;
                    v[k] = lin ? v[top] - (z[top] - z[k]) * (v[top] - v[bottom]) / h : v[top];
                }
            }
        },
        true);
    if (!ok) {
        return -1;
    }
    // The top line keeps its h-line index, so only horizons on lines below it gain n.
    for (BCHor& h : horizons_) {
        if (h.hline > ih) {
            h.hline += n;
        }
    }
    return n;
}

int BCEQuasiGrid::DeleteSelectedLines()
{
    const SubGridShape shape = GetSelShape();
    // Return codes: 1 when the selection starts at vertical 0, 2 when the top row is selected, and
    // 3 when a horizon lies in the row band. Any other result is 0, including shapes that are
    // neither rows nor columns.
    if (shape == sgsColumn || shape == sgsColumns) {
        if (selected_.left == 0) {
            return 1;
        }
        DeleteVLines();
        return 0;
    }
    if (shape == sgsRow || shape == sgsRows) {
        if (IsTopSelected()) {
            return 2;
        }
        if (!horizons_.IsBandEmpty(GetIH(selected_.high), GetIH(selected_.low), true)) {
            return 3;
        }
        DeleteHLines();
    }
    return 0;
}

void BCEQuasiGrid::DeleteVLines()
{
    const int nx = GetNx();
    const int l = selected_.left;
    const int r = selected_.right;
    const int k = r - l;
    // Removes verticals left .. right − 1 and keeps right. At least two verticals must remain. The
    // selection is dropped afterwards, and an allocation failure does nothing.
    if (l < 0 || r > nx - 1 || k <= 0 || nx - k < 2) {
        return;
    }
    std::vector<float> newX;
    if (!AllocFloats(static_cast<std::size_t>(nx - k), newX)) {
        return;
    }
    std::vector<int> newV(static_cast<std::size_t>(nx));
    int j = 0;
    for (int i = 0; i < nx; ++i) {
        if (i >= l && i < r) {
            newV[i] = -1;
        } else {
            newX[j] = XX[i];
            newV[i] = j++;
        }
    }
    Restructure(newX, newV, Nz, Identity(Nz), nullptr, false);
}

void BCEQuasiGrid::DeleteHLines()
{
    // Removes rows lo .. hi. The bottom row 0 and the top row Nz − 1 always stay, and at least two
    // rows must remain.
    const int lo = GetIZrel(selected_.low);
    const int hi = GetIZrel(selected_.high);
    const int count = hi - lo + 1;
    if (lo < 1 || hi >= Nz - 1 || count <= 0 || Nz - count < 2) {
        return;
    }
    const int b = GetIH(selected_.low);
    std::vector<int> newR(static_cast<std::size_t>(Nz));
    for (int r = 0; r < Nz; ++r) {
        // Rows above the band move down by count.
        newR[r] = r < lo ? r : (r <= hi ? -1 : r - count);
    }
    std::vector<float> newX = XX;
    // On failure this returns before the horizons are touched, so they stay consistent with the
    // unchanged grid.
    if (!Restructure(newX, Identity(GetNx()), Nz - count, newR, nullptr, false)) {
        return;
    }
    for (BCHor& h : horizons_) {
        if (h.hline > b) {
            h.hline -= count;
        }
    }
}

namespace
{
// Every old vertical stays; a split cell column gets a new vertical at its middle x. A new
// node lies at the mean depth of its neighbours and takes their mean velocity, or the left
// one next to the last vertical, whose nodes own no cell.
void SplitColumns(const std::vector<float>& XX, const std::vector<bool>& split,
                  std::vector<float>& newX, std::vector<int>& newV)
{
    // newX must already have room for one more entry per split. For example, XX = {0, 10, 20} with
    // split[0] gives newX = {0, 5, 10, 20} and newV = {0, 2, 3}. A split column's new vertical is
    // at newV[i] + 1.
    const int nx = static_cast<int>(XX.size());
    newV.assign(static_cast<std::size_t>(nx), 0);
    int j = 0;
    for (int i = 0; i < nx; ++i) {
        newV[i] = j;
        newX[j++] = XX[i];
        if (i < nx - 1 && split[i]) {
            newX[j++] = (XX[i] + XX[i + 1]) * 0.5f;
        }
    }
}
} // namespace

bool BCEQuasiGrid::InsertVLine(int i)
{
    const int nx = GetNx();
    // i is the 0-based cell column to split at its middle. The selection is kept only if one
    // exists.
    if (i < 0 || i >= nx - 1 || static_cast<long long>(nx + 1) * Nz >= kMaxGridNodes) {
        return false;
    }
    std::vector<bool> split(static_cast<std::size_t>(nx), false);
    split[i] = true;
    std::vector<float> newX;
    if (!AllocFloats(static_cast<std::size_t>(nx + 1), newX)) {
        return false;
    }
    std::vector<int> newV;
    SplitColumns(XX, split, newX, newV);
    const int nz = Nz;
    return Restructure(
        newX, newV, nz, Identity(nz),
        [&](NodeArrays& a) {
            const int c = i + 1;
            for (int r = 0; r < nz; ++r) {
                const int l = i * nz + r;
                const int rt = l + nz;
                a.z[static_cast<std::size_t>(c) * nz + r] = (ZZ[l] + ZZ[rt]) * 0.5f;
                a.v[static_cast<std::size_t>(c) * nz + r] =
                    i == nx - 2 ? VV[l] : (VV[l] + VV[rt]) * 0.5f;
                a.f[static_cast<std::size_t>(c) * nz + r] = 0;
            }
        },
        selFlag_);
}

int BCEQuasiGrid::DoubleColumns(float minSpacing)
{
    const int nx = GetNx();
    const int l = selected_.left;
    // Return codes: 0 for success or an invalid selection, 1 when a column is too narrow, 2 when
    // allocation or the rebuild fails, and 3 when the grid would become too large.
    const int k = selected_.right - l;
    if (k <= 0 || l < 0 || selected_.right > nx - 1) {
        return 0;
    }
    if (static_cast<long long>(nx + 2 * k) * Nz > kMaxGridNodes ||
        static_cast<long long>(nx + k) * Nz >= kMaxGridNodes) {
        return 3;
    }
    for (int c = l; c < selected_.right; ++c) {
        // A width of at most twice the minimum would leave halves at or below the minimum spacing.
        if (XX[c + 1] - XX[c] <= 2.0f * minSpacing) {
            return 1;
        }
    }
    std::vector<bool> split(static_cast<std::size_t>(nx), false);
    for (int c = l; c < selected_.right; ++c) {
        split[c] = true;
    }
    std::vector<float> newX;
    if (!AllocFloats(static_cast<std::size_t>(nx + k), newX)) {
        return 2;
    }
    std::vector<int> newV;
    SplitColumns(XX, split, newX, newV);
    const int nz = Nz;
    const bool ok = Restructure(
        newX, newV, nz, Identity(nz),
        [&](NodeArrays& a) {
            for (int c = l; c < l + k; ++c) {
                // The new vertical sits right after the image of old vertical c.
                const int to = newV[c] + 1;
                for (int r = 0; r < nz; ++r) {
                    const int lf = c * nz + r;
                    const int rt = lf + nz;
                    a.z[static_cast<std::size_t>(to) * nz + r] = (ZZ[lf] + ZZ[rt]) * 0.5f;
                    a.v[static_cast<std::size_t>(to) * nz + r] =
                        c == nx - 2 ? VV[lf] : (VV[lf] + VV[rt]) * 0.5f;
                    a.f[static_cast<std::size_t>(to) * nz + r] = 0;
                }
            }
        },
        true);
    return ok ? 0 : 2;
}

void BCEQuasiGrid::HalveColumns()
{
    const int nx = GetNx();
    const int l = selected_.left;
    const int r = selected_.right;
    const int k = r - l;
    // Needs at least two cell columns. Every other interior vertical is dropped, starting from
    // right − 1, while verticals left and right stay. For example, left = 0 and right = 5 drop
    // verticals 4 and 2, which is k / 2 = 2 and matches the new size.
    if (k < 2 || l < 0 || r > nx - 1) {
        return;
    }
    std::vector<bool> drop(static_cast<std::size_t>(nx), false);
    for (int i = r - 1; i > l; i -= 2) {
        drop[i] = true;
    }
    std::vector<float> newX;
    if (!AllocFloats(static_cast<std::size_t>(nx - k / 2), newX)) {
        return;
    }
    std::vector<int> newV(static_cast<std::size_t>(nx));
    int j = 0;
    for (int i = 0; i < nx; ++i) {
        if (drop[i]) {
            newV[i] = -1;
        } else {
            newX[j] = XX[i];
            newV[i] = j++;
        }
    }
    Restructure(newX, newV, Nz, Identity(Nz), nullptr, true);
}

int BCEQuasiGrid::DoubleRows(float minSpacing)
{
    const int nx = GetNx();
    // Return codes match DoubleColumns. Unlike DeleteHLines, the band may reach the top row.
    const int lo = GetIZrel(selected_.low);
    const int hi = GetIZrel(selected_.high);
    const int k = hi - lo + 1;
    if (nx < 2 || lo < 1 || hi >= Nz || k <= 0) {
        return 0;
    }
    // Refused before the grid would reach the size the model table cannot hold.
    if (static_cast<long long>(nx) * (Nz + 2 * (hi - lo)) > kMaxGridNodes ||
        static_cast<long long>(nx) * (Nz + k) >= kMaxGridNodes) {
        return 3;
    }
    for (int c = 0; c < nx; ++c) {
        for (int r = lo; r <= hi; ++r) {
            // Every cell of the band in every column must be more than twice the minimum spacing
            // high.
            if (ZZ[c * Nz + r] - ZZ[c * Nz + r - 1] <= 2.0f * minSpacing) {
                return 1;
            }
        }
    }
    const int a = GetIH(selected_.high);
    const int b = GetIH(selected_.low);
    const int oldNz = Nz;
    const int newNz = Nz + k;
    // Row r of the band is preceded by the new node that splits cell r; rows above the band
    // move up by k.
    std::vector<int> newR(static_cast<std::size_t>(oldNz));
    for (int r = 0; r < oldNz; ++r) {
        // For example, with lo = 2, hi = 3 and k = 2, rows 2, 3 and 4 move to 3, 5 and 6. New
        // nodes are created at rows 2 and 4.
        newR[r] = r < lo ? r : (r <= hi ? r + (r - lo) + 1 : r + k);
    }
    std::vector<float> newX = XX;
    const bool ok = Restructure(
        newX, Identity(nx), newNz, newR,
        [&](NodeArrays& na) {
            for (int c = 0; c < nx; ++c) {
                const float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * oldNz;
                const float* v = VV.data() + static_cast<std::ptrdiff_t>(c) * oldNz;
                for (int r = lo; r <= hi; ++r) {
                    const std::size_t to = static_cast<std::size_t>(c) * newNz + newR[r] - 1;
                    // Each new node sits halfway between rows r − 1 and r of the old column.
                    na.z[to] = (z[r - 1] + z[r]) * 0.5f;
                    // The bottom node owns no cell: the lowest cell's halves share its velocity.
                    na.v[to] = r == 1 ? v[r] : (v[r - 1] + v[r]) * 0.5f;
                    na.f[to] = 0;
                }
            }
        },
        true);
    if (!ok) {
        return 2;
    }
    // a is the band's upper line and b its lower one. A horizon inside the band gains one line for
    // each band line between it and a. Horizons below the band shift by b − a + 1, which equals k.
    for (BCHor& h : horizons_) {
        if (h.hline > a && h.hline <= b) {
            h.hline += h.hline - a;
        } else if (h.hline > b) {
            h.hline += b - a + 1;
        }
    }
    return 0;
}

bool BCEQuasiGrid::HalveRows()
{
    const int lo = GetIZrel(selected_.low);
    const int hi = GetIZrel(selected_.high);
    const int k = hi - lo + 1;
    // Needs at least two rows. Rows hi − 1, hi − 3, … down to lo are dropped. For example, lo = 1
    // and hi = 4 drop rows 3 and 1.
    if (k <= 1 || lo < 1 || hi >= Nz) {
        return false;
    }
    const int a = GetIH(selected_.high);
    const int b = GetIH(selected_.low);
    for (const BCHor& h : horizons_) {
        // Any horizon on an interior line of the band is refused. With an even k, row lo is also
        // dropped, so a horizon on its line b is refused too.
        if ((h.hline > a && h.hline < b) || (k % 2 == 0 && h.hline == b)) {
            return false;
        }
    }
    std::vector<int> newR(static_cast<std::size_t>(Nz));
    std::vector<bool> drop(static_cast<std::size_t>(Nz), false);
    for (int r = hi - 1; r >= lo; r -= 2) {
        drop[r] = true;
    }
    int j = 0;
    for (int r = 0; r < Nz; ++r) {
        newR[r] = drop[r] ? -1 : j++;
    }
    std::vector<float> newX = XX;
    if (!Restructure(newX, Identity(GetNx()), Nz - k / 2, newR, nullptr, true)) {
        return false;
    }
    // Lines at or below b lose k / 2 indices. Failure returns before this step, leaving the
    // horizons untouched.
    for (BCHor& h : horizons_) {
        if (h.hline >= b) {
            h.hline -= k / 2;
        }
    }
    return true;
}

void BCEQuasiGrid::ReplaceHLine(int ih, const std::vector<float>& z)
{
    const int nx = GetNx();
    // ih is counted from the top. Only depths change: velocities and flags stay, and entries of z
    // beyond the column count are ignored.
    if (ih < 0 || ih >= Nz || static_cast<int>(z.size()) < nx) {
        return;
    }
    const int row = Nz - 1 - ih;
    for (int c = 0; c < nx; ++c) {
        ZZ[c * Nz + row] = z[c];
    }
}
