#include "editors/horizonbuilder/horizon_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// Ascending, a not-a-number value after every number, so a damaged value cannot break the
// ordering the median relies on.
bool LessNanLast(float a, float b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

} // namespace

void TCQV2Curve::Add(float x, float y, std::uint32_t ident)
{
    emplace_back(x, y, ident);
}

bool TCQV2Curve::GetNext(BCFPoint& p)
{
    if (p.x == kCurveRestartX)
        cursor = -1;
    if (cursor < static_cast<int>(size()))
        ++cursor;
    if (cursor >= static_cast<int>(size()))
        return false;
    p.x = (*this)[cursor].x;
    p.y = (*this)[cursor].y;
    return true;
}

void TCQV2Curve::MarkRunMinima()
{
    const int n = static_cast<int>(size());
    if (n < 2)
        return;
    // Stable, so that among the points of one vertical the earliest in sorted order is the
    // earliest added, and the result never depends on the sort.
    std::stable_sort(begin(), end());
    auto& pts = *this;
    int c = 0;
    while (c < n) {
        int minIdx = -1;
        float minY = pts[c].y;
        int i = c + 1;
        for (; i < n && (pts[i] | pts[c]); ++i) {
            pts[i].SetPointIndicator(true);
            if (pts[i].y < minY) {
                minIdx = i;
                minY = pts[i].y;
            }
        }
        if (i - c >= 2 && minIdx >= 0) {
            pts[c].SetPointIndicator(true);
            pts[minIdx].SetPointIndicator(false);
        }
        c = i;
    }
}

void TCQV2Curve::RemoveBadPoints()
{
    erase(std::remove_if(begin(), end(), [](const TCFCrvPoint& p) { return p.IsBadPoint(); }),
          end());
}

void TCQV2Curve::MarkFluctuations(int w)
{
    const int n = static_cast<int>(size());
    if (w < 1 || n < 2 * w + 1)
        return;
    auto& pts = *this;
    TCZFilter filter;
    for (int i = 1; i <= n - 2; ++i) {
        filter.clear();
        const int limit = std::min(w, n - i - 1);
        for (int k = i - 1; k >= 0 && static_cast<int>(filter.size()) < limit; --k) {
            if (!pts[k].IsBadPoint())
                filter.Add(k, pts[k].y);
        }
        const int L = static_cast<int>(filter.size());
        for (int j = i; j <= i + L; ++j)
            filter.Add(j, pts[j].y);
        std::sort(filter.begin(), filter.end(),
                  [](const TCZFiltRec& a, const TCZFiltRec& b) { return LessNanLast(a.z, b.z); });
        const TCZFiltRec& median = filter[L];
        if (median.index != i && pts[i].y > median.z)
            pts[i].SetPointIndicator(true);
    }
    // An end point has no neighbourhood on one side: it goes when it jumps by clearly more
    // than the step next to it.
    const auto jump = [&](int a, int b) { return std::fabs(pts[a].y - pts[b].y); };
    if (jump(1, 0) > 1.5f * jump(2, 1))
        pts[0].SetPointIndicator(true);
    if (jump(n - 1, n - 2) > 1.5f * jump(n - 2, n - 3))
        pts[n - 1].SetPointIndicator(true);
}

bool TCQV2Curve::SmoothMedian(int m)
{
    const int n = static_cast<int>(size());
    if (n < 3 || m < 1)
        return false;
    auto& pts = *this;
    // Medians come from the values before the call only: a median is written to its point once
    // that point can no longer fall in a later window.
    FloatDeque window;
    FloatDeque pending;
    bool changed = false;
    const auto write = [&](int pos) {
        const float v = pending.front();
        pending.pop_front();
        if (!(v == pts[pos].y))
            changed = true;
        pts[pos].y = v;
    };
    int next = 1; // the next position to receive its median
    for (int j = 1; j <= n - 2; ++j) {
        const int d = std::min({m, j, n - 1 - j});
        window.assign(d * 2 + 1, 0.0f);
        for (int k = -d; k <= d; ++k)
            window[k + d] = pts[j + k].y;
        std::sort(window.begin(), window.end(), LessNanLast);
        pending.push_back(window[d]);
        // The windows of later positions reach back to j + 1 - m at the least.
        while (next < j + 1 - m && !pending.empty())
            write(next++);
    }
    while (!pending.empty())
        write(next++);
    return changed;
}
