#include <algorithm>
#include <cfloat>
#include <cmath>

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

double Dist(double x1, double z1, double x2, double z2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (z1 - z2) * (z1 - z2));
}

} // namespace

int TCDPGrid::CrushCountH(int left) const
{
    return CountFromSteps((X[left + Nz] - X[left]) / Rx);
}

int TCDPGrid::CrushCountV(int lower) const
{
    return CountFromSteps((Z[lower + 1] - Z[lower]) / Rz);
}

// Points are filled from both ends towards the middle so both ends and the middle are exact.
void TCDPGrid::FillPositionsH(int left, int right, int n)
{
    const int m = n / 2;
    CrushX[0] = X[left];
    CrushZ[0] = Z[left];
    CrushX[m] = Xh[left];
    CrushZ[m] = Zh[left];
    CrushX[n - 1] = X[right];
    CrushZ[n - 1] = Z[right];
    const float dx = (X[right] - X[left]) / static_cast<float>(n - 1);
    const float dz = (Z[right] - Z[left]) / static_cast<float>(n - 1);
    for (int k = 1; k < m; ++k) {
        CrushX[k] = CrushX[k - 1] + dx;
        CrushZ[k] = CrushZ[k - 1] + dz;
        CrushX[n - 1 - k] = CrushX[n - k] - dx;
        CrushZ[n - 1 - k] = CrushZ[n - k] - dz;
    }
}

void TCDPGrid::FillPositionsV(int lower, int upper, int n)
{
    const int m = n / 2;
    const float x = X[lower];
    CrushZ[0] = Z[lower];
    CrushZ[m] = Zv[upper];
    CrushZ[n - 1] = Z[upper];
    for (int k = 0; k < n; ++k)
        CrushX[k] = x;
    CrushX[m] = Xv[upper];
    CrushX[n - 1] = X[upper];
    const float dz = (Z[upper] - Z[lower]) / static_cast<float>(n - 1);
    for (int k = 1; k < m; ++k) {
        CrushZ[k] = CrushZ[k - 1] + dz;
        CrushZ[n - 1 - k] = CrushZ[n - k] - dz;
    }
}

void TCDPGrid::FillRelativeAndTimes(int n, float t0, float tm, float t1)
{
    const int m = n / 2;
    CrushP[0] = 0.0f;
    CrushP[m] = 0.5f;
    CrushP[n - 1] = 1.0f;
    const float dp = 1.0f / static_cast<float>(n - 1);
    for (int k = 1; k < m; ++k) {
        CrushP[k] = CrushP[k - 1] + dp;
        CrushP[n - 1 - k] = CrushP[n - k] - dp;
    }
    CrushT[0] = t0;
    CrushT[m] = tm;
    CrushT[n - 1] = t1;
}

int TCDPGrid::FillXZCrushH(int left, int right)
{
    const int n = CountFromSteps((X[right] - X[left]) / Rx);
    FillPositionsH(left, right, n);
    return n;
}

int TCDPGrid::FillXZCrushV(int lower, int upper)
{
    const int n = CountFromSteps((Z[upper] - Z[lower]) / Rz);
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

void TCDPGrid::CalcOtherTCrush(int n, float xs, float zs, bool pointSource)
{
    const int m = n / 2;
    if (m <= 1)
        return;
    const double t0 = CrushT[0];
    const double tm = CrushT[m];
    const double t1 = CrushT[n - 1];
    auto sourceDist = [&](int k) { return Dist(CrushX[k], CrushZ[k], xs, zs); };

    bool pointModel = false;
    double d0 = 0.0, dm = 0.0, d1 = 0.0;
    if (pointSource) {
        d0 = sourceDist(0);
        dm = sourceDist(m);
        d1 = sourceDist(n - 1);
        const double length = Dist(CrushX[0], CrushZ[0], CrushX[n - 1], CrushZ[n - 1]);
        // Near the source the times along the edge follow the source distance, not a parabola.
        pointModel = (d0 + dm + d1) / 3.0 * 0.5 < length;
    }

    if (!pointModel) {
        const double a = 2.0 * t1 + 2.0 * t0 - 4.0 * tm;
        const double b = 4.0 * tm - 3.0 * t0 - t1;
        for (int k = 1; k < m; ++k) {
            const double p = static_cast<double>(k) / (n - 1);
            const double q = 1.0 - p;
            CrushT[k] = static_cast<float>((a * p + b) * p + t0);
            CrushT[n - 1 - k] = static_cast<float>((a * q + b) * q + t0);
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
                CrushT[idx] =
                    vc < 1e-5 ? static_cast<float>(tEnd) : static_cast<float>(sourceDist(idx) / vc);
            } else {
                const double v = sEnd + k * (sm - sEnd) / m;
                CrushT[idx] = static_cast<float>(sourceDist(idx) / v);
            }
        }
    };
    half(s0, t0, 0, 1);
    half(s1, t1, n - 1, -1);
}
