// Piecewise-linear interpolation and the interpolating cubic spline.
#pragma once

#include "foundation/approximation/detail/numeric_detail.h"

namespace tamsel
{

template <class R> int AX_lintval(int n, const R* x, const R* y, double t, double* value)
{
    constexpr double eps = Tol<R>::eps;
    if (n < 2)
        return -1;
    // The negated comparisons also reject a NaN t.
    if (!(t >= x[0] - eps) || !(t <= x[n - 1] + eps))
        return 1;
    // A t inside the eps margin is clamped onto the end node, so the function never extrapolates.
    t = std::min<double>(std::max<double>(t, x[0]), x[n - 1]);
    const int k = IntervalSearch(x, n, t);
    if (k < 0 || k > n - 1)
        return 1;
    // A search result at the last node has no interval to its right, so that node's ordinate is
    // returned as is.
    if (k == n - 1) {
        *value = y[n - 1];
        return 0;
    }
    // With x = {0, 1, 2}, y = {0, 10, 30}, t = 1.5 and k = 1: h = 1 and the value is 0.5 * 20 + 10
    // = 20. An interval narrower than eps returns 1 and leaves *value unwritten.
    const double h = double(x[k + 1]) - x[k];
    if (!(h >= eps))
        return 1;
    *value = (t - x[k]) * ((double(y[k + 1]) - y[k]) / h) + y[k];
    return 0;
}

// Interpolates the m points one by one. The first failing point stops the loop and returns its
// code, with out[0..i-1] already filled.
template <class R> int AX_linttab(int n, const R* x, const R* y, int m, const R* t, R* out)
{
    if (n < 2 || m < 1)
        return -1;
    for (int i = 0; i < m; ++i) {
        double v = 0;
        if (int rc = AX_lintval(n, x, y, double(t[i]), &v))
            return rc;
        out[i] = R(v);
    }
    return 0;
}

// Coefficients of the cubic spline with the end conditions of Forsythe, Malcolm and Moler:
// the third derivative at each end is taken from the cubic through the four end points.
template <class R> int AX_intspl3(const R* x, R* coef, int n)
{
    // coef holds 4n values. On entry its first n are the ordinates y. On success b, c and d
    // follow, so that on [x[i], x[i+1]] the spline is y[i] + b[i] s + c[i] s^2 + d[i] s^3 with s =
    // t - x[i]. Returns 1 for n < 2 and 2 when any node gap is below eps.
    constexpr double eps = Tol<R>::eps;
    if (n < 2)
        return 1;
    const R* y = coef;
    R* b = coef + n;
    R* c = coef + 2 * n;
    R* d = coef + 3 * n;
    // d first holds the node gaps and becomes the cubic coefficients only in the last loop.
    d[0] = R(double(x[1]) - x[0]);
    if (!(d[0] >= eps))
        return 2;
    // Two nodes give the straight line through them, with zero curvature.
    if (n == 2) {
        b[0] = b[1] = R((double(y[1]) - y[0]) / (double(x[1]) - x[0]));
        c[0] = c[1] = d[0] = d[1] = R(0);
        return 0;
    }
    // c[i+1] first receives the slope of interval i. c[i] then becomes the difference of
    // neighbouring slopes, which is the right-hand side of the tridiagonal system with diagonal b
    // and off-diagonal d.
    c[1] = R((double(y[1]) - y[0]) / d[0]);
    for (int i = 1; i <= n - 2; ++i) {
        d[i] = R(double(x[i + 1]) - x[i]);
        if (!(d[i] >= eps))
            return 2;
        b[i] = R(2.0 * (double(d[i - 1]) + d[i]));
        c[i + 1] = R((double(y[i + 1]) - y[i]) / d[i]);
        c[i] = R(double(c[i + 1]) - c[i]);
    }
    // The negative end diagonals and the end right-hand sides below carry the third-derivative end
    // conditions. With three nodes the end right-hand sides stay zero.
    b[0] = R(-d[0]);
    b[n - 1] = R(-d[n - 2]);
    c[0] = R(0);
    c[n - 1] = R(0);
    if (n > 3) {
        double c0 = double(c[2]) / (double(x[3]) - x[1]) - double(c[1]) / (double(x[2]) - x[0]);
        c[0] = R(c0 * d[0] * d[0] / (double(x[3]) - x[0]));
        double cn = double(c[n - 2]) / (double(x[n - 1]) - x[n - 3]) -
                    double(c[n - 3]) / (double(x[n - 2]) - x[n - 4]);
        c[n - 1] = R(-cn * d[n - 2] * d[n - 2] / (double(x[n - 1]) - x[n - 4]));
    }
    // Forward elimination of the tridiagonal system, followed by back substitution, leaves one
    // unknown per node in c.
    for (int i = 1; i <= n - 1; ++i) {
        const double t = double(d[i - 1]) / b[i - 1];
        b[i] = R(b[i] - t * d[i - 1]);
        c[i] = R(c[i] - t * c[i - 1]);
    }
    c[n - 1] = R(double(c[n - 1]) / b[n - 1]);
    for (int i = n - 2; i >= 0; --i)
        c[i] = R((double(c[i]) - double(d[i]) * c[i + 1]) / b[i]);
    // This reads d[n-2] as a gap before the loop below turns it into a coefficient.
    b[n - 1] = R((double(y[n - 1]) - y[n - 2]) / d[n - 2] +
                 double(d[n - 2]) * (double(c[n - 2]) + 2.0 * c[n - 1]));
    for (int i = 0; i <= n - 2; ++i) {
        b[i] = R((double(y[i + 1]) - y[i]) / d[i] - double(d[i]) * (double(c[i + 1]) + 2.0 * c[i]));
        d[i] = R((double(c[i + 1]) - c[i]) / d[i]);
        c[i] = R(3.0 * c[i]);
    }
    // The last node has no interval, so its c and d are filled for evaluation at x[n-1] with s =
    // 0, which yields y[n-1], b[n-1] and 2 c[n-1].
    c[n - 1] = R(3.0 * c[n - 1]);
    d[n - 1] = d[n - 2];
    return 0;
}

// Evaluates coef from AX_intspl3 for the same x and n. Value, slope and curvature come by Horner's
// scheme on interval i. Returns 1 outside the eps-widened range or when the search fails.
template <class R>
int AX_intspl3val(const R* x, const R* coef, int n, double t, double* value, double* slope,
                  double* curvature)
{
    constexpr double eps = Tol<R>::eps;
    if (n < 1 || !(t >= x[0] - eps) || !(t <= x[n - 1] + eps))
        return 1;
    t = std::min<double>(std::max<double>(t, x[0]), x[n - 1]);
    const int i = IntervalSearch(x, n, t);
    if (i < 0 || i > n - 1)
        return 1;
    const R* y = coef;
    const R* b = coef + n;
    const R* c = coef + 2 * n;
    const R* d = coef + 3 * n;
    const double s = t - x[i];
    *value = ((double(d[i]) * s + c[i]) * s + b[i]) * s + y[i];
    *slope = (2.0 * c[i] + 3.0 * d[i] * s) * s + b[i];
    *curvature = 2.0 * c[i] + 6.0 * d[i] * s;
    return 0;
}

// Builds the coefficients into coef and evaluates them at m points. Any of val, der1 and der2 may
// be null to skip that output. Returns AX_intspl3's code, 1 for bad sizes, or 3 at the first point
// that cannot be evaluated.
template <class R>
int AX_intspl3tab(const R* x, R* coef, int n, int m, const R* t, R* val, R* der1, R* der2)
{
    if (n < 2 || m < 1)
        return 1;
    if (int rc = AX_intspl3(x, coef, n))
        return rc;
    for (int i = 0; i < m; ++i) {
        double v, s, c;
        if (AX_intspl3val(x, coef, n, double(t[i]), &v, &s, &c))
            return 3;
        if (val)
            val[i] = R(v);
        if (der1)
            der1[i] = R(s);
        if (der2)
            der2[i] = R(c);
    }
    return 0;
}

} // namespace tamsel
