/*
 * Turns one traveltime curve into a layered velocity column. Invert runs Prepare, FitSlopes and
 * StripLayers in that order and stops at the first nonzero code. The three share the member
 * arrays: X, T and Z are filled by Prepare, p by FitSlope, and StripLayers overwrites the front of
 * Z with layer tops and fills V and K. Points come only through Source, which is rewound on each
 * load.
 */
#include "workers/modelbuilder/curve_inverter.h"

#include "outside/linefit/linefit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr float kRewind = std::numeric_limits<float>::max();
} // namespace

void TCCurveInverter::LoadPoints(bool timesOnly)
{
    // x starts at the rewind mark, so the first Source call restarts the walk; later calls pass
    // back the previous point's x.
    float x = kRewind, z = 0.0f, t = 0.0f;
    int i = 0;
    // A curve longer than the arrays is cut here: the rest of it is not read.
    while (i < kMaxPoints && Source(Context, x, z, t)) {
        if (!timesOnly) {
            X[i] = x;
            Z[i] = z;
        }
        T[i] = t;
        ++i;
    }
    // A times-only reload keeps n from the full load and refills only T.
    if (!timesOnly)
        n = i;
}

void TCCurveInverter::CorrectTimes()
{
    // Source and receivers are brought down to the datum: their vertical legs are taken off.
    for (int i = 0; i < n; ++i)
        T[i] = T[i] - (Zs + Z[i] - 2.0f * Zmin) / V0;
}

bool TCCurveInverter::FitSlope(int i)
{
    const int lo = std::max(i - R, 0);
    // The window is [i - R, i + R): for i = 1 and R = 2 it is points 0, 1 and 2.
    const int hi = std::min(i + R, n);
    int m = 0;
    for (int k = lo; k < hi && m < kFitCapacity; ++k, ++m) {
        fitX[m] = X[k];
        fitY[m] = T[k];
    }
    double a = 0.0, b = 0.0, c = 0.0;
    if (!M_LinLSQ(fitX, fitY, m, a, b, c))
        return false;
    p[i] = a;
    return true;
}

int TCCurveInverter::Prepare(const TCInvParams& params)
{
    R = params.R;
    V0 = params.V0;
    Vmax = params.Vmax;
    Xs = params.Xs;
    Zs = params.Zs;
    nl = 0;
    eps1 = 0.0001f / Vmax;
    eps2 = Vmax * 0.0001f;

    LoadPoints(false);
    Zmin = Zs;
    for (int i = 0; i < n; ++i)
        Zmin = std::min(Zmin, Z[i]);
    reversed = X[0] < Xs;
    for (int i = 0; i < n; ++i)
        X[i] = std::fabs(Xs - X[i]);
    if (reversed) {
        std::reverse(X, X + n);
        std::reverse(T, T + n);
        std::reverse(Z, Z + n);
    }
    for (int pass = 0; pass < 2; ++pass) {
        CorrectTimes();
        if (!FitSlope(1))
            return kTrialFitFailed;
        if (p[1] < 1.0 / Vmax)
            return kTrialSlowStart;
        // Example: p[1] = 0.001 s/m gives v just under 1000, so a given V0 of 1500 is replaced and
        // a second pass is run.
        const float sum = static_cast<float>(p[1] + 2.0 * eps1);
        const float v = 1.0f / sum;
        if (V0 <= v + eps2)
            return 0;
        // The given Vo is faster than the curve allows near the source: the curve's own
        // near-source velocity takes its place.
        V0 = v;
        // Raw times are reloaded so the next CorrectTimes subtracts the legs once, with the new
        // V0. T is reversed again to match X and Z, which stay reversed.
        LoadPoints(true);
        if (reversed)
            std::reverse(T, T + n);
    }
    return kTrialSlowStart;
}

int TCCurveInverter::FitSlopes()
{
    for (int i = 1; i <= n - 2; ++i)
        if (!FitSlope(i))
            return kTrialFitFailed;
    return 0;
}

int TCCurveInverter::StripLayers()
{
    Z[0] = Zmin;
    V[0] = V0;
    // K = -1 marks layer 0 as using 1 / V0 rather than a fitted slope.
    K[0] = -1;
    nl = 1;
    const double u0 = 1.0 / V0;
    const auto slowness = [&](int k) { return K[k] < 0 ? u0 : p[K[k]]; };
    for (int i = 1; i <= n - 2; ++i) {
        const double pi = p[i];
        const double uPrev = slowness(nl - 1);
        // Accepted slownesses fall by at least eps1 each time, so layer velocities rise with depth
        // and the square roots below stay real.
        if (!(1.0 / Vmax <= pi && pi <= uPrev - eps1))
            continue;
        double s = 0.0;
        for (int k = 0; k <= nl - 2; ++k) {
            const double u = slowness(k);
            s += (double(Z[k]) - Z[k + 1]) * std::sqrt(u * u - pi * pi);
        }
        // Half the intercept time less the delay through completed layers is the time left in
        // layer nl - 1. Its thickness, r over that layer's vertical slowness, places the new top
        // below the last one.
        const double r = (double(T[i]) - pi * X[i]) * 0.5 - s;
        if (r <= 0.0)
            continue;
        Z[nl] = static_cast<float>(Z[nl - 1] - r / std::sqrt(uPrev * uPrev - pi * pi));
        V[nl] = static_cast<float>(1.0 / pi);
        K[nl] = i;
        ++nl;
    }
    return nl < 3 ? kTrialFewLayers : nl;
}

int TCCurveInverter::Invert(const TCInvParams& params)
{
    int r = Prepare(params);
    if (r == 0)
        r = FitSlopes();
    if (r == 0)
        r = StripLayers();
    return r;
}
