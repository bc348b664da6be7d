/*
 * FitLine fits y = a x + b by least squares, with c as the root mean square residual, and computes
 * in double for both overloads. Each overload writes its outputs only when the fit succeeds. For
 * example, x = {0,1,2} and y = {1,3,5} give means 1 and 3, sxx 2 and sxy 4, so a = 2, b = 1 and c
 * = 0.
 */
#include "outside/linefit/linefit.h"

#include <cmath>
#include <cstddef>

namespace
{

// a is the slope, b the intercept and c the residual spread.
struct Fit {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// Sums about the means, so that x far from zero (coordinates near 1e6 spaced by centimetres)
// keeps its spacing instead of drowning in the square of its magnitude.
template <class T> bool FitLine(const T* x, const T* y, std::size_t n, Fit& fit)
{
    // At least two points are needed to fix a slope.
    if (x == nullptr || y == nullptr || n < 2)
        return false;
    double sx = 0.0, sy = 0.0;
    bool spread = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i], yi = y[i];
        // One NaN or infinity anywhere rejects the whole fit.
        if (!std::isfinite(xi) || !std::isfinite(yi))
            return false;
        // Tested on the values themselves: a rounded mean leaves equal x a tiny spread.
        spread = spread || xi != static_cast<double>(x[0]);
        sx += xi;
        sy += yi;
    }
    // When every x is equal, sxx is zero and the line would be vertical, so the fit fails.
    if (!spread)
        return false;
    const double dn = static_cast<double>(n);
    const double mx = sx / dn, my = sy / dn;
    double sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(x[i]) - mx;
        sxx += dx * dx;
        sxy += dx * (static_cast<double>(y[i]) - my);
    }
    const double a = sxy / sxx;
    const double b = my - a * mx;
    double srr = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = static_cast<double>(y[i]) - (a * static_cast<double>(x[i]) + b);
        srr += r * r;
    }
    // The sum of squared residuals is divided by n, not by n - 2.
    const double c = std::sqrt(srr / dn);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return false;
    fit = Fit{a, b, c};
    return true;
}

} // namespace

bool M_LinLSQ(const double* x, const double* y, int count, double& a, double& b, double& c)
{
    Fit fit;
    // count is checked before the cast, because a negative int would become a huge size_t.
    if (count < 2 || !FitLine(x, y, static_cast<std::size_t>(count), fit))
        return false;
    a = fit.a;
    b = fit.b;
    c = fit.c;
    return true;
}

bool M_LinLSQ(const std::vector<float>& x, const std::vector<float>& y, float& a, float& b,
              float& c)
{
    Fit fit;
    // Vectors of unequal length are rejected; empty ones fail the n < 2 test inside FitLine.
    if (x.size() != y.size() || !FitLine(x.data(), y.data(), x.size(), fit))
        return false;
    const float fa = static_cast<float>(fit.a), fb = static_cast<float>(fit.b),
                fc = static_cast<float>(fit.c);
    // A double result beyond float range becomes infinite on narrowing and is rejected.
    if (!std::isfinite(fa) || !std::isfinite(fb) || !std::isfinite(fc))
        return false;
    a = fa;
    b = fb;
    c = fc;
    return true;
}
