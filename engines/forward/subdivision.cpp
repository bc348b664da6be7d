#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engines/forward/detail/field_math.h"
#include "engines/forward/dp_grid.h"

namespace
{

// Odd point count for an edge of the given length in steps. The clamp comes before the
// conversion so that a huge, infinite or NaN ratio never reaches the integer cast.
int CountFromSteps(float steps)
{
    if (!(steps >= 3.0f))
        return 3;
    if (steps >= static_cast<float>(kCrushMax))
        return kCrushMax;
    int n = static_cast<int>(steps);
    if (n % 2 == 0)
        ++n;
    return std::min(n, kCrushMax);
}

} // namespace

int TCDPGrid::CrushCountH(int left) const
{
    return CountFromSteps((x_[left + Nz] - x_[left]) / Rx);
}

int TCDPGrid::CrushCountV(int lower) const
{
    return CountFromSteps((z_[lower + 1] - z_[lower]) / Rz);
}

// Points are filled from both ends towards the middle so both ends and the middle are exact.
void TCDPGrid::FillPositionsH(int left, int right, int n)
{
    const int m = n / 2;
    crushX_[0] = x_[left];
    crushZ_[0] = z_[left];
    // The edge's mid point from its ends, as the grid stores it (one array less to read).
    crushX_[m] = MidCoordinate(x_[left], x_[right]);
    crushZ_[m] = MidCoordinate(z_[left], z_[right]);
    crushX_[n - 1] = x_[right];
    crushZ_[n - 1] = z_[right];
    const float dx = (x_[right] - x_[left]) / static_cast<float>(n - 1);
    const float dz = (z_[right] - z_[left]) / static_cast<float>(n - 1);
    for (int k = 1; k < m; ++k) {
        crushX_[k] = crushX_[k - 1] + dx;
        crushZ_[k] = crushZ_[k - 1] + dz;
        crushX_[n - 1 - k] = crushX_[n - k] - dx;
        crushZ_[n - 1 - k] = crushZ_[n - k] - dz;
    }
}

void TCDPGrid::FillPositionsV(int lower, int upper, int n)
{
    const int m = n / 2;
    const float x = x_[lower];
    crushZ_[0] = z_[lower];
    crushZ_[m] = MidCoordinate(z_[lower], z_[upper]); // as the grid stores it
    crushZ_[n - 1] = z_[upper];
    for (int k = 0; k < n; ++k)
        crushX_[k] = x;
    crushX_[m] = x_[upper];
    crushX_[n - 1] = x_[upper];
    const float dz = (z_[upper] - z_[lower]) / static_cast<float>(n - 1);
    for (int k = 1; k < m; ++k) {
        crushZ_[k] = crushZ_[k - 1] + dz;
        crushZ_[n - 1 - k] = crushZ_[n - k] - dz;
    }
}

void TCDPGrid::FillRelativeAndTimes(int n, float t0, float tm, float t1)
{
    const int m = n / 2;
    // The relative positions depend on the point count alone: kept from the last call with
    // the same count.
    if (n != relativeCount_) {
        crushP_[0] = 0.0f;
        crushP_[m] = 0.5f;
        crushP_[n - 1] = 1.0f;
        const float dp = 1.0f / static_cast<float>(n - 1);
        for (int k = 1; k < m; ++k) {
            crushP_[k] = crushP_[k - 1] + dp;
            crushP_[n - 1 - k] = crushP_[n - k] - dp;
        }
        relativeCount_ = n;
    }
    crushT_[0] = t0;
    crushT_[m] = tm;
    crushT_[n - 1] = t1;
}

int TCDPGrid::FillXZCrushH(int left, int right)
{
    const int n = CountFromSteps((x_[right] - x_[left]) / Rx);
    FillPositionsH(left, right, n);
    return n;
}

int TCDPGrid::FillXZCrushV(int lower, int upper)
{
    const int n = CountFromSteps((z_[upper] - z_[lower]) / Rz);
    FillPositionsV(lower, upper, n);
    return n;
}

int TCDPGrid::FormCrushArraysH(int left, float tLeft, float tMid, float tRight)
{
    const int n = FillXZCrushH(left, left + Nz);
    FillRelativeAndTimes(n, tLeft, tMid, tRight);
    if (n > 3)
        CalcOtherTCrush(n, FLT_MAX, FLT_MAX, false);
    return n;
}

int TCDPGrid::FormCrushArraysH(int left, float tLeft, float tMid, float tRight, float xs, float zs)
{
    const int n = FillXZCrushH(left, left + Nz);
    FillRelativeAndTimes(n, tLeft, tMid, tRight);
    if (n > 3)
        CalcOtherTCrush(n, xs, zs, true);
    return n;
}

int TCDPGrid::FormCrushArraysV(int lower, float tLower, float tMid, float tUpper)
{
    const int n = FillXZCrushV(lower, lower + 1);
    FillRelativeAndTimes(n, tLower, tMid, tUpper);
    if (n > 3)
        CalcOtherTCrush(n, FLT_MAX, FLT_MAX, false);
    return n;
}

int TCDPGrid::FormCrushArraysV(int lower, float tLower, float tMid, float tUpper, float xs,
                               float zs)
{
    const int n = FillXZCrushV(lower, lower + 1);
    FillRelativeAndTimes(n, tLower, tMid, tUpper);
    if (n > 3)
        CalcOtherTCrush(n, xs, zs, true);
    return n;
}

// True when the source lies so far from the edge that the point model's test above must
// fail: with lower bounds of the three source distances (the larger coordinate difference)
// and an upper bound of the edge length (the sum of its coordinate differences), a margin
// far above the rounding of either side. When it is false the test itself decides.
bool TCDPGrid::SurelyFar(int n, float xs, float zs) const
{
    auto bound = [&](int k) {
        return std::max(std::fabs(static_cast<double>(crushX_[k]) - xs),
                        std::fabs(static_cast<double>(crushZ_[k]) - zs));
    };
    const double lower = (bound(0) + bound(n / 2) + bound(n - 1)) / 6.0;
    const double upper = std::fabs(static_cast<double>(crushX_[n - 1]) - crushX_[0]) +
                         std::fabs(static_cast<double>(crushZ_[n - 1]) - crushZ_[0]);
    return lower > 1.001 * upper;
}

void TCDPGrid::CalcOtherTCrush(int n, float xs, float zs, bool pointSource)
{
    const int m = n / 2;
    if (m <= 1)
        return;
    const double t0 = crushT_[0];
    const double tm = crushT_[m];
    const double t1 = crushT_[n - 1];
    auto sourceDist = [&](int k) { return qvdps::Dist(crushX_[k], crushZ_[k], xs, zs); };

    bool pointModel = false;
    double d0 = 0.0, dm = 0.0, d1 = 0.0;
    if (pointSource && !SurelyFar(n, xs, zs)) {
        d0 = sourceDist(0);
        dm = sourceDist(m);
        d1 = sourceDist(n - 1);
        const double length = qvdps::Dist(crushX_[0], crushZ_[0], crushX_[n - 1], crushZ_[n - 1]);
        // Near the source the times along the edge follow the source distance, not a parabola.
        pointModel = (d0 + dm + d1) / 3.0 * 0.5 < length;
    }

    if (!pointModel) {
        const double a = 2.0 * t1 + 2.0 * t0 - 4.0 * tm;
        const double b = 4.0 * tm - 3.0 * t0 - t1;
        if (n != fractionCount_) {
            for (int k = 1; k < m; ++k)
                fraction_[k] = static_cast<double>(k) / (n - 1);
            fractionCount_ = n;
        }
        for (int k = 1; k < m; ++k) {
            const double p = fraction_[k];
            const double q = 1.0 - p;
            crushT_[k] = static_cast<float>((a * p + b) * p + t0);
            crushT_[n - 1 - k] = static_cast<float>((a * q + b) * q + t0);
        }
        return;
    }

    const double set = 1e-6;
    const double s0 = t0 > set ? d0 / t0 : 0.0;
    const double sm = tm > set ? dm / tm : 0.0;
    const double s1 = t1 > set ? d1 / t1 : 0.0;
    // One half of the edge: apparent velocity constant when an end is unknown, else linear
    // from the end towards the middle.
    auto half = [&](double sEnd, double tEnd, int first, int stepSign) {
        const bool constant = sEnd <= 0.0 || sm <= 0.0;
        const double vc = std::max(sEnd, sm);
        for (int k = 1; k < m; ++k) {
            const int idx = first + stepSign * k;
            if (constant) {
                crushT_[idx] =
                    vc < 1e-5 ? static_cast<float>(tEnd) : static_cast<float>(sourceDist(idx) / vc);
            } else {
                const double v = sEnd + k * (sm - sEnd) / m;
                crushT_[idx] = static_cast<float>(sourceDist(idx) / v);
            }
        }
    };
    half(s0, t0, 0, 1);
    half(s1, t1, n - 1, -1);
}
