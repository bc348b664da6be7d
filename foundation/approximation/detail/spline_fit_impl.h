// Least-squares approximation by cubic splines on equally spaced knots.
#pragma once

#include "foundation/approximation/detail/numeric_detail.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tamsel
{

// Second derivatives at the knots of the n + 4 clamped basis splines: (n + 2) x (n + 4) in one
// block, with one spare null column slot that the convexity-bounded fit fills.
template <class R> R** AX_d2fcs(int n)
{
    // A knot count below 1 leaves no interval to build on, so no matrix is allocated.
    if (n < 1)
        return nullptr;
    const int rows = n + 2, cols = n + 4;
    // One pointer more than there are columns, and calloc zeroes it, so slot n + 4 starts null
    // until the convexity-bounded fit borrows it for its bound vector.
    R** D = static_cast<R**>(std::calloc(static_cast<std::size_t>(cols + 1), sizeof(R*)));
    if (!D)
        return nullptr;
    // All columns share one zeroed block, so AX_freed2fcs can release every column through D[0]
    // alone.
    R* block = static_cast<R*>(std::calloc(static_cast<std::size_t>(rows) * cols, sizeof(R)));
    if (!block) {
        std::free(D);
        return nullptr;
    }
    for (int j = 0; j < cols; ++j)
        D[j] = block + static_cast<std::size_t>(j) * rows;
    D[cols] = nullptr;

    // Inverse of the tridiagonal (2,4,...,4,2; off-diagonals 1) in closed form.
    const double h = 2.0 / (n + 1);
    // Length n + 4 so that the index n + 3, read below for the last columns, exists.
    std::vector<double> v(static_cast<std::size_t>(n + 4));
    v[0] = -2.0;
    v[1] = 1.0;
    // Starting from -2 and 1, the recurrence gives v[2] = -4 * 1 + 2 = -2, v[3] = -4 * (-2) - 1 =
    // 7 and v[4] = -4 * 7 + 2 = -26.
    for (int i = 2; i <= n + 3; ++i)
        v[i] = -4.0 * v[i - 1] - v[i - 2];
    std::vector<double> tinv(static_cast<std::size_t>(rows) * rows);
    // tinv is stored by columns: column i starts at i * rows, and k is the row within it.
    auto Ti = [&](int k, int i) -> double& { return tinv[static_cast<std::size_t>(i) * rows + k]; };
    for (int i = 0; i <= n; ++i) {
        const double den = v[i] * v[n + 2 - i] - v[i + 1] * v[n + 3 - i];
        for (int k = 0; k < rows; ++k)
            Ti(k, i) = k <= i ? v[n + 2 - i] * v[k + 1] / den : v[i + 1] * v[n + 2 - k] / den;
    }
    // The last column has its own factor g instead of the den used for columns 0 to n in the loop
    // above.
    const double g = v[1] / (v[n + 1] * v[1] - v[n + 2] * v[2]);
    for (int k = 0; k < rows; ++k)
        Ti(k, n + 1) = v[k + 1] * g;

    // With n = 1 the spacing h is 2 / 2 = 1, so a = 6 and b = 6.
    const double a = 6.0 / h, b = 6.0 / (h * h);
    for (int k = 0; k < rows; ++k) {
        // Column 0 and column n + 3 take a single column of the inverse, scaled by ±6/h. Columns 1
        // to n + 2 take second differences of its columns, scaled by 6/h².
        D[0][k] = R(-a * Ti(k, 0));
        D[1][k] = R(b * (Ti(k, 1) - Ti(k, 0)));
        for (int j = 2; j <= n + 1; ++j)
            D[j][k] = R(b * (Ti(k, j) - 2.0 * Ti(k, j - 1) + Ti(k, j - 2)));
        D[n + 2][k] = R(b * (Ti(k, n) - Ti(k, n + 1)));
        D[n + 3][k] = R(a * Ti(k, n + 1));
    }
    return D;
}

template <class R> void AX_freed2fcs(R** D)
{
    if (!D)
        return;
    std::free(D[0]);
    std::free(D);
}

// Basis function j (its value, u-slope and u-curvature) at u in [0, 2].
template <class R>
bool Basis(R** D, int n, int j, double u, double* value, double* slope, double* curv)
{
    // The negated comparisons also reject a NaN u, and the caller's outputs are left untouched.
    if (!(u >= 0.0) || !(u <= 2.0) || n < 1)
        return false;
    const double h = 2.0 / (n + 1);
    // s is the knot interval holding u, clamped so that u = 2 stays in the last interval. For n =
    // 1, h = 1 and u = 2: u / h = 2 is clamped to s = 1, which gives w = 1.
    const int s = std::min(n, static_cast<int>(u / h));
    const double w = (u - s * h) / h;
    const double Ma = D[j][s], Mb = D[j][s + 1];
    // Only basis functions 1 to n + 2 have a nodal value, 1 at knot j - 1. Columns 0 and n + 3
    // vanish at every knot, so ea and eb stay 0 for them.
    const bool knotBasis = j >= 1 && j <= n + 2;
    const double ea = (knotBasis && j == s + 1) ? 1.0 : 0.0;
    const double eb = (knotBasis && j == s + 2) ? 1.0 : 0.0;
    const double h26 = h * h / 6.0;
    if (value)
        *value = (1 - w) * (ea - h26 * Ma * w * (2 - w)) + w * (eb - h26 * Mb * (1 - w) * (1 + w));
    // The slope is with respect to u. AX_apxval divides it by r to turn it into a slope in t.
    if (slope)
        *slope = (h / 2) * (Mb * w * w - Ma * (1 - w) * (1 - w)) + ((Ma - Mb) * h26 + eb - ea) / h;
    if (curv)
        *curv = Ma * (1 - w) + Mb * w;
    return true;
}

// Design matrix [B_j(u_i) | y] of m rows and n + 5 columns.
template <class R>
void FillDesign(R** D, int n, int m, const R* x, const R* y, double c, double r, R** A)
{
    for (int i = 0; i < m; ++i) {
        // Maps x[0] to u = 0 and x[m-1] to u = 2 through the centre c and half-width r. The two
        // clamps below only absorb rounding at those ends.
        double u = (double(x[i]) - c) / r + 1.0;
        if (i == 0 && u < 0.0)
            u = 0.0;
        if (i == m - 1 && u > 2.0)
            u = 2.0;
        for (int j = 0; j < n + 4; ++j) {
            double b = 0;
            // The return code is ignored. Outside [0, 2] the entry stays 0.
            Basis(D, n, j, u, &b, nullptr, nullptr);
            A[j][i] = R(b);
        }
        // The extra column carries y as the right-hand side that Lsolve reads next to the n + 4
        // unknown columns.
        A[n + 4][i] = y[i];
    }
}

template <class R> int AX_apxcoef(R** D, int n, int m, const R* x, const R* y, R* coef)
{
    constexpr double eps = Tol<R>::eps;
    // At least as many points as the n + 4 coefficients are needed.
    if (n < 1 || m < n + 4)
        return -10;
    const double c = (double(x[0]) + x[m - 1]) / 2.0;
    const double r = c - x[0];
    for (int i = 1; i < m; ++i) {
        const double ui = (double(x[i]) - c) / r + 1.0, up = (double(x[i - 1]) - c) / r + 1.0;
        // Abscissae must rise by at least eps in u units. The negated test also fails on NaN, so a
        // zero half-width caught here gives -4.
        if (!(ui - eps >= up))
            return -4;
    }
    Work<R> block(static_cast<std::size_t>(m) * (n + 5));
    if (!block)
        return -6;
    Work<R*> A(static_cast<std::size_t>(n + 5));
    if (!A)
        return -5;
    for (int j = 0; j < n + 5; ++j)
        A[j] = block.get() + static_cast<std::size_t>(j) * m;
    FillDesign(D, n, m, x, y, c, r, A.get());
    R res;
    // The coefficients are read from the first n + 4 entries of the right-hand-side column. res is
    // not used further.
    if (int rc = Lsolve(A.get(), m, n + 4, &res))
        return rc;
    for (int j = 0; j < n + 4; ++j)
        coef[j] = A[n + 4][j];
    // The centre and half-width follow the coefficients, so coef needs n + 6 entries and AX_apxval
    // can map t without the data.
    coef[n + 4] = R(c);
    coef[n + 5] = R(r);
    return 0;
}

template <class R>
int AX_apxval(R** D, int n, const R* coef, double t, double* value, double* slope, double* curv)
{
    const double r = coef[n + 5];
    double u = (t - coef[n + 4]) / r + 1.0;
    // Up to the type's slack beyond either end is accepted and then clamped into [0, 2]. Anything
    // further out, or NaN, gives -6.
    if (!(u >= Tol<R>::splineLo) || !(u <= Tol<R>::splineHi))
        return -6;
    u = std::min(std::max(u, 0.0), 2.0);
    double v = 0, s = 0, k = 0;
    for (int j = 0; j < n + 4; ++j) {
        double bv = 0, bs = 0, bk = 0;
        Basis(D, n, j, u, value ? &bv : nullptr, slope ? &bs : nullptr, curv ? &bk : nullptr);
        if (value)
            v += coef[j] * bv;
        if (slope)
            s += coef[j] * bs / r;
        if (curv)
            k += coef[j] * bk / (r * r);
    }
    if (value)
        *value = v;
    if (slope)
        *slope = s;
    if (curv)
        *curv = k;
    return 0;
}

template <class R>
int AX_apxvals(R** D, int n, const R* coef, int k, const R* t, R* val, R* der1, R* der2)
{
    if (k < 1)
        return -7;
    for (int i = 0; i < k; ++i) {
        double v, s, c;
        // The first failing target returns its code. Outputs for earlier targets are already
        // written, and later ones are left as they were.
        if (int rc = AX_apxval(D, n, coef, double(t[i]), val ? &v : nullptr, der1 ? &s : nullptr,
                               der2 ? &c : nullptr))
            return rc;
        if (val)
            val[i] = R(v);
        if (der1)
            der1[i] = R(s);
        if (der2)
            der2[i] = R(c);
    }
    return 0;
}

// Fitted values at the data abscissae into val[0..m-1]; returns rms and largest deviation.
template <class R>
void FitStatistics(R** D, int n, const R* coef, int m, const R* x, const R* y, R* val, R* der1,
                   R* der2, double& rms, double& largest)
{
    // Any return code is dropped here. The data abscissae map into [0, 2] up to rounding, which
    // the slack covers.
    AX_apxvals(D, n, coef, m, x, val, der1, der2);
    double ss = 0;
    largest = 0;
    for (int i = 0; i < m; ++i) {
        const double d = std::fabs(double(val[i]) - y[i]);
        if (d > largest)
            largest = d;
        ss += d * d;
    }
    rms = std::sqrt(ss / m);
}

// Owns a basis matrix and a coefficient vector for the one-call routines.
template <class R> struct FitSpace {
    R** D;
    Work<R> coef;
    // The null pointer only picks the D2fcs overload for R. coef holds n + 4 coefficients plus the
    // centre and half-width.
    FitSpace(int n) : D(D2fcs(n, static_cast<R*>(nullptr))), coef(static_cast<std::size_t>(n + 6))
    {
    }
    ~FitSpace() { FreeD2fcs(D); }
    bool ok() const { return D && coef; }
};

template <class R> int AX_splsmoo(int n, int m, const R* x, const R* y, R* val, R* der1, R* der2)
{
    // n > m - 4 is the same limit as AX_apxcoef's m < n + 4, but it is caught before any
    // allocation.
    if (n < 1 || n > m - 4)
        return -10;
    FitSpace<R> fs(n);
    if (!fs.ok())
        return -7;
    if (int rc = AX_apxcoef(fs.D, n, m, x, y, fs.coef.get()))
        return rc;
    double rms, largest;
    FitStatistics(fs.D, n, fs.coef.get(), m, x, y, val, der1, der2, rms, largest);
    // val must hold m + 2 entries, since rms and the largest deviation follow the fitted values.
    val[m] = R(rms);
    val[m + 1] = R(largest);
    return 0;
}

// Evaluates at the k targets and stores the statistics behind them. An abscissa outside the
// fitted range ends the evaluation with its code, and the outputs from that target on become
// NaN: val still holds fitted data values there, which would pass for results.
template <class R>
int EvaluateTargets(R** D, int n, const R* coef, int k, const R* t, R* val, R* der1, R* der2,
                    double rms, double largest)
{
    int rc = 0;
    for (int i = 0; i < k; ++i) {
        double v, s, c;
        // The value is always requested because val is the one required output.
        rc = AX_apxval(D, n, coef, double(t[i]), &v, der1 ? &s : nullptr, der2 ? &c : nullptr);
        if (rc != 0) {
            constexpr R nan = std::numeric_limits<R>::quiet_NaN();
            for (R* out : {val, der1, der2})
                if (out)
                    std::fill(out + i, out + k, nan);
            break;
        }
        val[i] = R(v);
        if (der1)
            der1[i] = R(s);
        if (der2)
            der2[i] = R(c);
    }
    // The statistics are stored even after a failure, so val needs at least k + 2 entries.
    val[k] = R(rms);
    val[k + 1] = R(largest);
    return rc;
}

template <class R>
int AX_splvals(int n, int m, const R* x, const R* y, int k, const R* t, R* val, R* der1, R* der2)
{
    if (n < 1 || n > m - 4 || k < 1)
        return -10;
    FitSpace<R> fs(n);
    if (!fs.ok())
        return -7;
    if (int rc = AX_apxcoef(fs.D, n, m, x, y, fs.coef.get()))
        return rc;
    double rms, largest;
    // val receives the m fitted data values first, and EvaluateTargets then overwrites it. It
    // therefore needs the larger of m and k + 2 entries.
    FitStatistics(fs.D, n, fs.coef.get(), m, x, y, val, static_cast<R*>(nullptr),
                  static_cast<R*>(nullptr), rms, largest);
    return EvaluateTargets(fs.D, n, fs.coef.get(), k, t, val, der1, der2, rms, largest);
}

// The fit with the second derivative bounded below by q (ns > 0) or above by -q (ns < 0) at
// every knot, and so everywhere, since a cubic spline's curvature is linear between knots.
template <class R>
int AX_splconv(int ns, double q, int m, const R* x, const R* y, int k, const R* t, R* val, R* der1,
               R* der2)
{
    // Allocation and solver failures give -7 in both twins.
    constexpr int kFailed = -7;
    // A zero ns gives -10 and other bad arguments give -2, unlike the other routines.
    if (ns == 0)
        return -10;
    const bool concave = ns < 0;
    const int n = concave ? -ns : ns;
    if (n < 1 || n > m - 4 || k < 1 || q < 0)
        return -2;
    const double c = (double(x[0]) + x[m - 1]) / 2.0;
    const double r = c - x[0];
    FitSpace<R> fs(n);
    Work<R> bound(static_cast<std::size_t>(n + 2));
    Work<R> block(static_cast<std::size_t>(m) * (n + 5));
    Work<R*> A(static_cast<std::size_t>(n + 5));
    if (!fs.ok() || !bound || !block || !A)
        return kFailed;
    // The curvature in u is r² times the curvature in t, so q is scaled by r² to bound the knot
    // rows of D.
    for (int i = 0; i < n + 2; ++i)
        bound[i] = R(q * r * r);
    for (int j = 0; j < n + 5; ++j)
        A[j] = block.get() + static_cast<std::size_t>(j) * m;
    FillDesign(fs.D, n, m, x, y, c, r, A.get());
    R** D = fs.D;
    auto negate = [&]() {
        for (int j = 0; j < n + 4; ++j)
            for (int i = 0; i < n + 2; ++i)
                D[j][i] = -D[j][i];
    };
    // For a concave fit, negating D turns the bound into one on minus the curvature.
    if (concave)
        negate();
    // The spare column slot carries the bound vector next to the n + 4 columns of D, which serve
    // as the n + 2-row constraint matrix for Lsi.
    D[n + 4] = bound.get();
    R res;
    const int rc = Lsi(A.get(), m, n + 4, D, n + 2, fs.coef.get(), &res);
    // The slot is reset before bound is released, so D never keeps a pointer into freed work
    // space.
    D[n + 4] = nullptr;
    // Undoing the negation must come before any evaluation, since values and derivatives below
    // read the true-sign second derivatives in D.
    if (concave)
        negate();
    // Whatever code Lsi returns is reported as kFailed.
    if (rc != 0)
        return kFailed;
    fs.coef[n + 4] = R(c);
    fs.coef[n + 5] = R(r);
    double rms, largest;
    FitStatistics(D, n, fs.coef.get(), m, x, y, val, static_cast<R*>(nullptr),
                  static_cast<R*>(nullptr), rms, largest);
    return EvaluateTargets(D, n, fs.coef.get(), k, t, val, der1, der2, rms, largest);
}

} // namespace tamsel
