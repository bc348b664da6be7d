// Velocity edits of the editable grid and the moves of velocity columns to and from files.
#include <algorithm>
#include <cfloat>

#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/vcfiler.h"

// Returns -1 when there are fewer than two knots or zs and vs differ in length, and 1 when v lies
// more than t outside [zs[0], zs[n-1]]. Inside that tolerance band v is clamped to the end value.
// Otherwise it interpolates linearly in the interval found by QGIntervalSearch. For example, zs
// {0, 10}, vs {2, 4} and v 2.5 give 2 + 2 * 0.25 = 2.5.
int QGInterpolate(const std::vector<float>& zs, const std::vector<float>& vs, float v, float t,
                  float& out)
{
    const int n = static_cast<int>(zs.size());
    if (n < 2 || vs.size() != zs.size()) {
        return -1;
    }
    if (v < zs[0] - t || v > zs[n - 1] + t) {
        return 1;
    }
    if (v <= zs[0]) {
        out = vs[0];
        return 0;
    }
    if (v >= zs[n - 1]) {
        out = vs[n - 1];
        return 0;
    }
    // Only an index from 0 to n-2 names a usable interval [zs[i], zs[i+1]]; any other result is
    // reported as out of range.
    const int i = QGIntervalSearch(zs.data(), n, v, 0, n - 1);
    if (i < 0 || i >= n - 1) {
        return 1;
    }
    const float dz = zs[i + 1] - zs[i];
    // An interval narrower than t, or empty or reversed, is rejected so the division below never
    // uses a zero or negative width.
    if (dz < t || dz <= 0.0f) {
        return 1;
    }
    out = vs[i] + (vs[i + 1] - vs[i]) * (v - zs[i]) / dz;
    return 0;
}

// Only the first zs.size() entries of vs are used. The first query that fails clears out and
// returns that query's code, so out is either fully filled or empty.
int QGInterpolateList(const std::vector<float>& zs, const std::vector<float>& vs,
                      const std::vector<float>& q, std::vector<float>& out, float t)
{
    if (zs.size() < 2 || q.empty() || vs.size() < zs.size()) {
        return -1;
    }
    const std::vector<float> vv(vs.begin(), vs.begin() + static_cast<std::ptrdiff_t>(zs.size()));
    out.resize(q.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
        const int r = QGInterpolate(zs, vv, q[i], t, out[i]);
        if (r != 0) {
            out.clear();
            return r;
        }
    }
    return 0;
}

// low and high are node indices in the first selected column. Each further column is reached by
// adding Nz, and the range includes high, hence rows + 1 nodes per column.
void BCEQuasiGrid::SetVSelSubgrid(float v)
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return;
    }
    const int rows = selected_.high - selected_.low;
    for (int c = selected_.left; c < selected_.right; ++c) {
        const int n0 = selected_.low + (c - selected_.left) * Nz;
        std::fill(VV.begin() + n0, VV.begin() + n0 + rows + 1, v);
    }
}

// The outputs are left untouched without a valid selection. The right-hand pair comes from column
// right - 1, the last selected one.
void BCEQuasiGrid::GetApexVels(float& ul, float& ur, float& ll, float& lr) const
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return;
    }
    const int d = (selected_.right - 1 - selected_.left) * Nz;
    ul = VV[selected_.high];
    ur = VV[selected_.high + d];
    ll = VV[selected_.low];
    lr = VV[selected_.low + d];
}

// With absolute false, amount is a percentage: 10 turns 2.0 into 2.2. The return value is true
// unless some value had to be clamped into [lower, upper]; every clamped value is still written.
bool BCEQuasiGrid::ModVSelSubgrid(float amount, bool absolute, float lower, float upper)
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return true;
    }
    bool ok = true;
    const int rows = selected_.high - selected_.low;
    for (int c = selected_.left; c < selected_.right; ++c) {
        const int n0 = selected_.low + (c - selected_.left) * Nz;
        for (int n = n0; n <= n0 + rows; ++n) {
            float w = absolute ? VV[n] + amount : VV[n] * (1.0f + 0.01f * amount);
            if (w < lower) {
                w = lower;
                ok = false;
            }
            if (w > upper) {
                w = upper;
                ok = false;
            }
            VV[n] = w;
        }
    }
    return ok;
}

bool BCEQuasiGrid::CellDnContinueV(BCFPoint& point)
{
    BCCell c;
    if (!GetCell(point.x, point.y, c, sgkWhole)) {
        return false;
    }
    // Copies the velocity at the cell's node into every node of its column with a lower index, not
    // including the node itself.
    std::fill(VV.begin() + c.col * Nz, VV.begin() + c.node, VV[c.node]);
    return true;
}

// GetIZrel gives row offsets within a column. When low and high share a row, the fill starts at
// row 0.
bool BCEQuasiGrid::ContinueVelDownward()
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return false;
    }
    const float res = GetVelMinRes();
    const int src = GetIZrel(selected_.high);
    const int lo = GetIZrel(selected_.low);
    const int from = lo == src ? 0 : lo;
    if (from >= src) {
        return true;
    }
    for (int c = selected_.left; c < selected_.right; ++c) {
        const int base = c * Nz;
        const float v = VV[base + src];
        // Columns whose source velocity is at or below GetVelMinRes count as undefined and are
        // left as they are.
        if (v > res) {
            std::fill(VV.begin() + base + from, VV.begin() + base + src, v);
        }
    }
    return true;
}

// This mirrors ContinueVelDownward, copying the low row into higher rows. A one-row selection
// fills up to row Nz-1.
bool BCEQuasiGrid::ContinueVelUpward()
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return false;
    }
    const float res = GetVelMinRes();
    const int src = GetIZrel(selected_.low);
    const int hi = GetIZrel(selected_.high);
    const int to = hi == src ? Nz - 1 : hi;
    if (to <= src) {
        return true;
    }
    for (int c = selected_.left; c < selected_.right; ++c) {
        const int base = c * Nz;
        const float v = VV[base + src];
        if (v > res) {
            std::fill(VV.begin() + base + src + 1, VV.begin() + base + to + 1, v);
        }
    }
    return true;
}

// Copies, row by row over the selection's owner rows, the velocities of the cell column at
// srcLeft into the cell columns dstFrom .. dstTo; rows with no defined source are skipped.
void BCEQuasiGrid::FillColumnFrom(int srcLeft, int dstFrom, int dstTo, float res)
{
    const int rowLo = GetIZrel(selected_.low);
    const int rowHi = GetIZrel(selected_.high);
    for (int r = rowLo; r <= rowHi; ++r) {
        const float v = VV[srcLeft * Nz + r];
        // Values at or below res mark undefined rows and are never copied.
        if (v <= res) {
            continue;
        }
        for (int c = dstFrom; c <= dstTo; ++c) {
            if (c != srcLeft) {
                VV[c * Nz + r] = v;
            }
        }
    }
}

// With several selected columns, 'R' spreads the leftmost column rightward and 'L' spreads the
// rightmost column leftward, staying inside the selection. A single column spreads to the grid
// edge: 'R' up to cell column GetNx() - 2, 'L' down to 0, and 'B' both ways. Any other letter
// returns false.
bool BCEQuasiGrid::ContinueVelHorizontally(char direction)
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return false;
    }
    const float res = GetVelMinRes();
    const int l = selected_.left;
    const int r = selected_.right - 1; // last selected cell column
    const int last = GetNx() - 2;
    if (r > l) {
        if (direction == 'R') {
            FillColumnFrom(l, l + 1, r, res);
        } else if (direction == 'L') {
            FillColumnFrom(r, l, r - 1, res);
        } else {
            return false;
        }
        return true;
    }
    switch (direction) {
    case 'R':
        FillColumnFrom(l, l + 1, last, res);
        return true;
    case 'L':
        FillColumnFrom(l, 0, l - 1, res);
        return true;
    case 'B':
        FillColumnFrom(l, 0, last, res);
        return true;
    default:
        return false;
    }
}

// Each row is filled linearly in XX between the two edge columns. For example, xL 0, xR 10, x 4,
// vL 2 and vR 3 give (12 + 12) / 10 = 2.4. At least one interior column is needed, so a span of R
// - L below 2 changes nothing.
bool BCEQuasiGrid::InterpolateVelBetweenCols()
{
    if (!selFlag_ || !ValidSubgrid(selected_)) {
        return false;
    }
    const int L = selected_.left;
    const int R = selected_.right - 1;
    if (R - L < 2) {
        return true;
    }
    const float res = GetVelMinRes();
    const float xL = XX[L];
    const float xR = XX[R];
    const int rowLo = GetIZrel(selected_.low);
    const int rowHi = GetIZrel(selected_.high);
    for (int row = rowLo; row <= rowHi; ++row) {
        const float vL = VV[L * Nz + row];
        const float vR = VV[R * Nz + row];
        if (vL <= res || vR <= res) {
            continue;
        }
        for (int c = L + 1; c < R; ++c) {
            const float x = XX[c];
            VV[c * Nz + row] = (vR * (x - xL) + vL * (xR - x)) / (xR - xL);
        }
    }
    return true;
}

// known holds 1-based column numbers, sorted and without duplicates. The caller's selection and
// flag are saved, and selFlag_ is forced on so the helper methods pass their selection test. Both
// are restored at the end. The outer known columns are extended to the grid edges, and each gap
// between neighbours is interpolated.
void BCEQuasiGrid::InterpolateVelBetweenCols(const std::vector<int>& known)
{
    if (known.empty()) {
        return;
    }
    const bool flag = selFlag_;
    const BCSubgrid sel = selected_;
    selFlag_ = true;
    const int nx = GetNx();
    if (known.front() > 1) {
        SetColumnAsSelSubgrid(known.front());
        ContinueVelHorizontally('L');
    }
    if (known.back() < nx - 1) {
        SetColumnAsSelSubgrid(known.back());
        ContinueVelHorizontally('R');
    }
    for (std::size_t i = 1; i < known.size(); ++i) {
        if (known[i] - known[i - 1] > 1) {
            SetBetweenColumnsAsSelSubgrid(known[i - 1], known[i]);
            InterpolateVelBetweenCols();
        }
    }
    TrimVelocity();
    selFlag_ = flag;
    selected_ = sel;
}

// Selects cell column c - 1 over node rows 1 to Nz-1, mapping a 1-based column number to its
// 0-based cell column.
void BCEQuasiGrid::SetColumnAsSelSubgrid(int c)
{
    selected_ = {c - 1, c, (c - 1) * Nz + 1, c * Nz - 1};
}

// Spans cell columns a - 1 to b - 1. The row range is given in column a - 1, because the other
// methods add Nz per column.
void BCEQuasiGrid::SetBetweenColumnsAsSelSubgrid(int a, int b)
{
    selected_ = {a - 1, b, (a - 1) * Nz + 1, a * Nz - 1};
}

// Uses the column at selected_.left. z and v run from row Nz-1 down to row 1, leaving out row 0.
// Neighbour positions fall back to the column's own x at the grid edges. When the column is out of
// range, only z and v are changed, and both are cleared.
void BCEQuasiGrid::GetColumn(int& left, float& x, float& xLeft, float& xRight,
                             std::vector<float>& z, std::vector<float>& v) const
{
    const int nx = GetNx();
    const int c = selected_.left;
    z.clear();
    v.clear();
    if (c < 0 || c >= nx) {
        return;
    }
    left = c;
    x = XX[c];
    xLeft = c > 0 ? XX[c - 1] : XX[c];
    xRight = c + 1 < nx ? XX[c + 1] : XX[c];
    for (int r = Nz - 1; r >= 1; --r) {
        z.push_back(ZZ[c * Nz + r]);
        v.push_back(VV[c * Nz + r]);
    }
}

// z and v must hold Nz-1 values in GetColumn's order, so index 0 is row Nz-1. v is changed in
// place, so the caller sees the filled values. XX[c] is written before the velocities are checked.
bool BCEQuasiGrid::SetColumn(float x, std::vector<float>& z, std::vector<float>& v)
{
    const int c = selected_.left;
    const std::size_t n = static_cast<std::size_t>(Nz > 0 ? Nz - 1 : 0);
    if (c < 0 || c >= GetNx() || n == 0 || z.size() != n || v.size() != n) {
        return false;
    }
    XX[c] = x;
    // A zero at either end takes the nearest positive value. For example, {0, 3, 0, 5} becomes {3,
    // 3, 0, 5} before the gap is filled.
    if (v.front() == 0.0f) {
        auto it = std::find_if(v.begin(), v.end(), [](float a) { return a > 0.0f; });
        if (it == v.end()) {
            return false;
        }
        v.front() = *it;
    }
    if (v.back() == 0.0f) {
        auto it = std::find_if(v.rbegin(), v.rend(), [](float a) { return a > 0.0f; });
        // This search always finds a value, because the front check above returned unless v has a
        // positive entry.
        v.back() = *it;
    }
    if (std::any_of(v.begin(), v.end(), [](float a) { return a <= 0.0f; })) {
        // Fill the gaps linearly in depth between the defined values.
        std::vector<float> pz;
        std::vector<float> pv;
        // The defined points are collected from the last index to the first, which is row 1 up to
        // row Nz-1. The gaps are then filled with zero tolerance, and an entry that cannot be
        // interpolated keeps its value.
        for (std::size_t i = n; i-- > 0;) {
            if (v[i] > 0.0f) {
                pz.push_back(z[i]);
                pv.push_back(v[i]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            float w;
            if (v[i] <= 0.0f && QGInterpolate(pz, pv, z[i], 0.0f, w) == 0) {
                v[i] = w;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int node = c * Nz + Nz - 1 - static_cast<int>(i);
        ZZ[node] = z[i];
        VV[node] = v[i];
    }
    return true;
}

// c is 1-based and addresses cell column c - 1. The input is in exported order, highest row first,
// and is reversed to run in node order.
void BCEQuasiGrid::ReplaceVelCol(int c, const std::vector<float>& z, const std::vector<float>& v)
{
    if (c <= 0 || c > GetNx() - 1 || z.empty() || z.size() != v.size()) {
        return;
    }
    const int base = (c - 1) * Nz;
    std::vector<float> pz(z.rbegin(), z.rend());
    std::vector<float> pv(v.rbegin(), v.rend());
    // The profile is padded with the column's first and last node depths, holding the end
    // velocities constant, so every node depth lies inside it. For example, a first depth of 5
    // with ZZ[base] = 0 gains a point at 0.
    if (pz.front() > ZZ[base]) {
        pz.insert(pz.begin(), ZZ[base]);
        pv.insert(pv.begin(), pv.front());
    }
    if (pz.back() < ZZ[base + Nz - 1]) {
        pz.push_back(ZZ[base + Nz - 1]);
        pv.push_back(pv.back());
    }
    const std::vector<float> q(ZZ.begin() + base, ZZ.begin() + base + Nz);
    std::vector<float> out;
    // All Nz nodes, including row 0, are resampled. If any node fails, VV stays unchanged.
    if (QGInterpolateList(pz, pv, q, out, 0.0f) == 0) {
        std::copy(out.begin(), out.end(), VV.begin() + base);
    }
}

// Appends cell column c - 1 at XX[c - 1], from row Nz-1 down to row 1, matching the order
// ReplaceVelCol expects.
bool BCEQuasiGrid::ExportVelColToFile(const std::string& file, int c, const std::string&,
                                      std::string* error)
{
    if (c < 1 || c > GetNx() - 1) {
        return false;
    }
    VCFiler f(file, vcoAppend, error);
    if (!f.Opened()) {
        return false;
    }
    std::vector<float> z;
    std::vector<float> v;
    const int base = (c - 1) * Nz;
    for (int r = Nz - 1; r >= 1; --r) {
        z.push_back(ZZ[base + r]);
        v.push_back(VV[base + r]);
    }
    return f.AppendCol(XX[c - 1], z, v, error);
}

// Only the first column in the file is read, and its x is ignored. -2 means the file did not open.
// A nonzero read result is returned with the filer's line count.
int BCEQuasiGrid::ImportVelCol(const std::string& file, int c, int& line)
{
    line = 0;
    VCFiler f(file, vcoRead);
    if (!f.Opened()) {
        return -2;
    }
    float x;
    std::vector<float> z;
    std::vector<float> v;
    VCReadPosition pos = vcpStart;
    const int r = f.ReadNextCol(x, z, v, pos);
    if (r != 0) {
        line = f.GetLineCount();
        return r;
    }
    ReplaceVelCol(c, z, v);
    return 0;
}

// Returns 4 when the file does not open and 5 when the grid has too few columns or no column in
// the file falls inside the grid.
int BCEQuasiGrid::ImportVelColSet(const std::string& file, int& line)
{
    line = 0;
    VCFiler f(file, vcoRead);
    if (!f.Opened()) {
        return 4;
    }
    const int nx = GetNx();
    if (nx < 2) {
        return 5;
    }
    std::vector<int> known;
    VCReadPosition pos = vcpStart;
    do {
        float x;
        std::vector<float> z;
        std::vector<float> v;
        const int r = f.ReadNextCol(x, z, v, pos);
        if (r != 0) {
            line = f.GetLineCount();
            return r;
        }
        // Because this is a do-while loop, continue still tests pos, so skipping the file's last
        // column also ends the loop.
        if (x < XX[0] || x > XX[nx - 1]) {
            continue;
        }
        // upper_bound gives the first XX above x. With XX {0, 10, 20}, x = 12 maps to 2, which is
        // cell column 1 spanning 10 to 20. x = 20 gives 3, which is clamped to 2.
        int col = static_cast<int>(std::upper_bound(XX.begin(), XX.end(), x) - XX.begin());
        col = std::min(col, nx - 1);
        known.push_back(col);
        ReplaceVelCol(col, z, v);
    } while (pos == vcpWithin);
    if (known.empty()) {
        return 5;
    }
    // Sorting and removing duplicates give the ascending, distinct list that the gap detection in
    // InterpolateVelBetweenCols needs.
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    InterpolateVelBetweenCols(known);
    return 0;
}

// column 0 checks every cell column. Any other value is 1-based, and an out-of-range value returns
// true without touching info. The scan returns false at the first node, searched from row Nz-2
// downward, whose next-higher node exceeds it by more than res. The column and row in info are
// reported 1-based.
bool BCEQuasiGrid::CheckVelocityIncrease(BCCellInfo& info, int column) const
{
    const int nx = GetNx();
    const float res = GetVelMinRes();
    int from = 0;
    int to = nx - 2;
    if (column != 0) {
        if (column < 1 || column > nx - 1) {
            return true;
        }
        from = to = column - 1;
    }
    for (int c = from; c <= to; ++c) {
        for (int r = Nz - 2; r >= 1; --r) {
            const int n = c * Nz + r;
            if (VV[n + 1] > VV[n] + res) {
                info.x = XX[c];
                info.z = ZZ[n];
                info.node = n;
                info.column = c + 1;
                info.row = GetIH(n) + 1;
                info.v = VV[n];
                info.extra = (flags_[n] & kNodeFixed) ? 1.0f : 0.0f;
                return false;
            }
        }
    }
    return true;
}
