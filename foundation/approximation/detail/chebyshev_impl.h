// Least-squares approximation by Chebyshev polynomials over the normalised data range.
#pragma once

#include "foundation/approximation/detail/numeric_detail.h"

namespace tamsel
{

namespace cheb
{
// Both twins use this tolerance for the spacing of abscissae and the evaluation range.
constexpr double kTol = 2e-5;

// T_0..T_d at s, and their first and second derivatives when asked.
inline bool Evaluate(int d, double s, double* T, double* T1, double* T2)
{
    // Returns false for a negative degree or for s more than kTol outside [-1, 1]; a NaN s also
    // fails this test because the comparison is negated.
    if (d < 0 || !(std::fabs(s) <= 1.0 + kTol))
        return false;
    // Clamps the overshoot the tolerance allows, so that point is evaluated as the endpoint.
    s = std::min(std::max(s, -1.0), 1.0);
    T[0] = 1.0;
    if (d >= 1)
        T[1] = s;
    // Three-term recurrence; for s = 0.5, T_2 = 2*0.5*0.5 - 1 = -0.5.
    for (int j = 2; j <= d; ++j)
        T[j] = 2.0 * s * T[j - 1] - T[j - 2];
    // d/ds T_k = k (2 T_{k-1} + 2 T_{k-3} + ...), the T_0 term counted once.
    auto derive = [d](const double* F, double* dF) {
        dF[0] = 0.0;
        for (int k = 1; k <= d; ++k) {
            double s2 = 0;
            for (int i = k - 1; i >= 0; i -= 2)
                s2 += (i == 0 ? 1.0 : 2.0) * F[i];
            // For k = 2 only i = 1 contributes: dF[2] = 2 * 2 * F[1], which is 4s for T_2 = 2s^2 -
            // 1.
            dF[k] = k * s2;
        }
    };
    if (T1 || T2) {
        double* first = T1;
        // Scratch space is allocated only when a second derivative is wanted without a first,
        // because T2 is derived from the first derivatives.
        Work<double> tmp(T1 ? 0 : static_cast<std::size_t>(d + 1));
        if (!first)
            first = tmp.get();
        derive(T, first);
        if (T2)
            derive(first, T2);
    }
    return true;
}
} // namespace cheb

template <class R> int AX_polapxcoef(int d, int m, R* x, const R* y, R* coef)
{
    // Needs degree at least 2 and at least d + 1 points; both failures return 1.
    if (d + 1 > m || d < 2)
        return 1;
    // Maps the first and last abscissa onto -1 and 1; for x from 0 to 3, c = 1.5 and r = 1.5.
    const double c = (double(x[m - 1]) + x[0]) / 2.0;
    const double r = (double(x[m - 1]) - x[0]) / 2.0;
    // A zero range would turn every abscissa into NaN and the caller's x with it.
    if (!(r > 0))
        return -2;
    // Normalises the caller's x in place, so every return after this goes through restore.
    for (int i = 0; i < m; ++i)
        x[i] = R((double(x[i]) - c) / r);
    if (x[0] < R(-1))
        x[0] = R(-1);
    if (x[m - 1] > R(1))
        x[m - 1] = R(1);
    auto restore = [&](int rc) {
        for (int i = 0; i < m; ++i)
            x[i] = R(r * x[i] + c);
        return rc;
    };
    // Normalised abscissae must rise by at least kTol each, so equal values give -2.
    for (int i = 1; i < m; ++i)
        if (!(double(x[i]) - cheb::kTol >= x[i - 1]))
            return restore(-2);
    // Column-major matrix: d + 1 Chebyshev columns and a last column holding y, from which the
    // coefficients are read after Lsolve returns 0.
    Work<R> block(static_cast<std::size_t>(m) * (d + 2));
    Work<R*> A(static_cast<std::size_t>(d + 2));
    Work<double> T(static_cast<std::size_t>(d + 1));
    if (!block || !A || !T)
        return restore(1);
    for (int j = 0; j < d + 2; ++j)
        A[j] = block.get() + static_cast<std::size_t>(j) * m;
    for (int i = 0; i < m; ++i) {
        cheb::Evaluate(d, x[i], T.get(), nullptr, nullptr);
        for (int j = 0; j <= d; ++j)
            A[j][i] = R(T[j]);
        A[d + 1][i] = y[i];
    }
    R res;
    if (int rc = Lsolve(A.get(), m, d + 1, &res))
        return restore(rc);
    for (int j = 0; j <= d; ++j)
        coef[j] = A[d + 1][j];
    // Deviations are measured at the normalised abscissae against the raw y.
    double ss = 0, largest = 0;
    for (int i = 0; i < m; ++i) {
        cheb::Evaluate(d, x[i], T.get(), nullptr, nullptr);
        double p = 0;
        for (int j = 0; j <= d; ++j)
            p += double(coef[j]) * T[j];
        const double dev = std::fabs(p - y[i]);
        if (dev > largest)
            largest = dev;
        ss += dev * dev;
    }
    // Coefficient layout: d + 1 coefficients, centre, half-range, root-mean-square and largest
    // deviation, d + 5 entries in all.
    coef[d + 1] = R(c);
    coef[d + 2] = R(r);
    coef[d + 3] = R(std::sqrt(ss / m));
    coef[d + 4] = R(largest);
    return restore(0);
}

template <class R> int AX_polapxval(int d, const R* coef, int k, R* t, R* val, R* der1, R* der2)
{
    const double c = coef[d + 1], r = coef[d + 2];
    for (int i = 0; i < k; ++i)
        t[i] = R((double(t[i]) - c) / r);
    auto restore = [&](int rc) {
        for (int i = 0; i < k; ++i)
            t[i] = R(r * t[i] + c);
        return rc;
    };
    // No output requested gives -5, with t restored.
    if (!val && !der1 && !der2)
        return restore(-5);
    const std::size_t len = static_cast<std::size_t>(d < 0 ? 1 : d + 1);
    Work<double> T(len), T1(der1 || der2 ? len : 0), T2(der2 ? len : 0);
    if (!T || ((der1 || der2) && !T1) || (der2 && !T2))
        return restore(-3);
    for (int i = 0; i < k; ++i) {
        // An out-of-range target stops at -4; outputs of earlier targets stay written.
        if (!cheb::Evaluate(d, t[i], T.get(), (der1 || der2) ? T1.get() : nullptr,
                            der2 ? T2.get() : nullptr))
            return restore(-4);
        // Accumulates in the output element itself, as the twin's type.
        if (val)
            val[i] = R(0);
        if (der1)
            der1[i] = R(0);
        if (der2)
            der2[i] = R(0);
        for (int j = 0; j <= d; ++j) {
            if (val)
                val[i] = R(val[i] + double(coef[j]) * T[j]);
            // Chain rule: each derivative order divides by the half-range r once.
            if (der1)
                der1[i] = R(der1[i] + double(coef[j]) * T1[j] / r);
            if (der2)
                der2[i] = R(der2[i] + double(coef[j]) * T2[j] / (r * r));
        }
    }
    return restore(0);
}

template <class R>
int AX_polyapx(int d, int m, R* x, const R* y, int k, R* t, R* val, R* der1, R* der2)
{
    // Also rejects an empty target list, which the coefficient fit does not check.
    if (d + 1 > m || d < 2 || k < 1)
        return -1;
    Work<R> coef(static_cast<std::size_t>(d + 5));
    if (!coef)
        return -3;
    if (int rc = AX_polapxcoef(d, m, x, y, coef.get()))
        return rc;
    if (int rc = AX_polapxval(d, coef.get(), k, t, val, der1, der2))
        return rc;
    if (val) {
        // The statistics follow the k values, so val needs k + 2 entries.
        val[k] = coef[d + 3];
        val[k + 1] = coef[d + 4];
    }
    return 0;
}

} // namespace tamsel
