// Linear least squares: plain and refined solves, non-negative least squares, bounds,
// least-distance programming and general linear inequality constraints.
#pragma once

#include "foundation/approximation/detail/numeric_detail.h"

#include <algorithm>
#include <limits>

namespace tamsel
{

// Solves min |A x - b| with A's n columns and b in A[n], all of which are overwritten. After Qrd's
// pivoted QR, Invt back-substitutes the first min(m, n) rows. The solution is left in A[n][0..n-1]
// in the caller's order and *res receives the squared residual. Returns -2 for bad sizes, -3 when
// work memory fails, or Qrd's code.
template <class R> int Ls_(R** A, int m, int n, R* res)
{
    if (m < 1 || n < 1)
        return -2;
    Work<int> perm(static_cast<std::size_t>(n));
    if (!perm)
        return -3;
    if (int rc = Qrd(A, m, n, 1, perm.get()))
        return rc;
    const int k = std::min(m, n);
    Invt(A, A + n, k, 1);
    R* sol = A[n];
    double ss = 0;
    // After the transformation, entries n..m-1 of the right-hand side are the part no x can reach,
    // so their squares sum to the residual.
    if (m > n)
        for (int i = n; i < m; ++i)
            ss += double(sol[i]) * sol[i];
    for (int i = m; i < n; ++i)
        sol[i] = R(0); // basic solution of an under-determined system
    *res = R(ss);
    Work<R> tmp(static_cast<std::size_t>(n));
    if (!tmp)
        return -3;
    // Entry i of the pivoted solution belongs to unknown perm[i].
    for (int i = 0; i < n; ++i)
        tmp[perm[i]] = sol[i];
    for (int i = 0; i < n; ++i)
        sol[i] = tmp[i];
    return 0;
}

// r = b - A x over the n columns cols[] with right-hand side b; returns |r|^2.
template <class R> double Residual(R* const* cols, const R* b, int m, int n, const R* x, R* r)
{
    double ss = 0;
    for (int i = 0; i < m; ++i) {
        double s = b[i];
        for (int j = 0; j < n; ++j)
            s -= double(cols[j][i]) * x[j];
        r[i] = R(s);
        ss += s * s;
    }
    return ss;
}

// Iterative refinement starting from x = 0 and r = b. Each pass solves for a correction with r as
// right-hand side on a fresh copy of A, reads it from the first n entries of r, adds it to x and
// recomputes r = b - A x. Stops after 10 passes or once the squared residual falls by less than 10
// percent: 4.0 then 3.8 stops after pass two, since 3.8 is not below 3.6.
template <class R> int Ls_it(R** A, int m, int n, R* x, R* r, R* res, int* iter)
{
    if (m < 1 || n < 1)
        return -2;
    Work<R*> wp(static_cast<std::size_t>(n + 1));
    Work<R> block(static_cast<std::size_t>(m) * n);
    if (!wp || !block)
        return -3;
    // The private block gives Lsolve its own columns, while A stays intact for Residual.
    for (int j = 0; j < n; ++j)
        wp[j] = block.get() + static_cast<std::size_t>(j) * m;
    wp[n] = r;
    const R* b = A[n];
    for (int i = 0; i < m; ++i)
        r[i] = b[i];
    for (int j = 0; j < n; ++j)
        x[j] = R(0);
    *iter = 0;
    // Starting from the largest R means the decrease test cannot end the first pass.
    double prev = std::numeric_limits<R>::max();
    for (;;) {
        ++*iter;
        for (int j = 0; j < n; ++j)
            std::copy(A[j], A[j] + m, wp[j]);
        wp[n] = r;
        R dummy;
        if (int rc = Lsolve(wp.get(), m, n, &dummy))
            return rc;
        for (int j = 0; j < n; ++j)
            x[j] = R(double(x[j]) + r[j]);
        const double ss = Residual(A, b, m, n, x, r);
        *res = R(ss);
        if (*iter >= 10 || !(ss < 0.9 * prev))
            break;
        prev = ss;
    }
    return 0;
}

// Lawson-Hanson active set. `cols` are the problem's columns (the caller's order is never
// changed: a private pointer array is permuted instead), b its right-hand side.
template <class R> int NnlsCore(R* const* cols, const R* b, int m, int n, R* x, R* r, R* res)
{
    // Minimises |A x - b| subject to x >= 0. ord, idx and xp are kept in step: position j holds a
    // column pointer, its original index and its current value, with the active unknowns in
    // positions 0..k-1. Returns 0, 1 when the optimum is x = 0 (with r = b), -2, -3, -4, or
    // LsIter's code.
    if (m < 1 || n < 1)
        return -2;
    Work<R*> ord(static_cast<std::size_t>(n)), sub(static_cast<std::size_t>(n + 1));
    Work<int> idx(static_cast<std::size_t>(n));
    Work<R> xp(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n));
    Work<double> w(static_cast<std::size_t>(n));
    if (!ord || !sub || !idx || !xp || !z || !w)
        return -3;
    for (int j = 0; j < n; ++j) {
        ord[j] = cols[j];
        idx[j] = j;
        xp[j] = R(0);
    }
    // Every return after setup goes through finish, so x is in the caller's order even on failure.
    auto finish = [&](int rc) {
        for (int j = 0; j < n; ++j)
            x[idx[j]] = xp[j];
        return rc;
    };
    auto zeroSolution = [&]() {
        double ss = 0;
        for (int i = 0; i < m; ++i) {
            r[i] = b[i];
            ss += double(b[i]) * b[i];
        }
        *res = R(ss);
        for (int j = 0; j < n; ++j)
            xp[j] = R(0);
    };
    // w = A^T resid over the permuted columns. Its positive entries mark unknowns whose increase
    // would lower the residual.
    auto gradient = [&](const R* resid) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int i = 0; i < m; ++i)
                s += double(ord[j][i]) * resid[i];
            w[j] = s;
        }
    };
    gradient(b);
    int best = 0;
    for (int j = 1; j < n; ++j)
        if (w[j] > w[best])
            best = j;
    // No column correlates positively with b, so x = 0 is optimal. A NaN gradient also lands here.
    if (!(w[best] > 0)) {
        zeroSolution();
        return finish(1);
    }
    // The stop threshold is relative to the largest initial gradient.
    const double tol = Tol<R>::nnls * w[best];
    int k = 0; // active unknowns occupy positions 0..k-1
    const int kmax = std::min(m, n);
    int candidate = best;
    for (;;) {
        // Activate: move the candidate to the end of the active set.
        std::swap(ord[candidate], ord[k]);
        std::swap(idx[candidate], idx[k]);
        std::swap(xp[candidate], xp[k]);
        ++k;
        for (;;) {
            // Unconstrained solve over the active columns, with b as the extra column. z receives
            // their values and r the residual.
            for (int j = 0; j < k; ++j)
                sub[j] = ord[j];
            sub[k] = const_cast<R*>(b);
            int it = 0;
            if (int rc = LsIter(sub.get(), m, k, z.get(), r, res, &it))
                return finish(rc);
            int firstBad = -1;
            for (int j = 0; j < k; ++j)
                if (!(z[j] > R(0))) {
                    firstBad = j;
                    break;
                }
            if (firstBad < 0) {
                for (int j = 0; j < k; ++j)
                    xp[j] = z[j];
                break;
            }
            // If the first non-positive value belongs to the unknown just activated, the function
            // returns -4.
            if (firstBad == k - 1)
                return finish(-4);
            // alpha is the largest step from xp toward z that keeps every value non-negative. For
            // xp = 0.5 and z = -1 it is 0.5 / 1.5 = 1/3, which lands that value exactly on zero.
            double alpha = std::numeric_limits<double>::max();
            for (int j = 0; j < k; ++j)
                if (!(z[j] > R(0))) {
                    const double a = double(xp[j]) / (double(xp[j]) - z[j]);
                    alpha = std::min(alpha, a);
                }
            double xmax = 0;
            for (int j = 0; j < k; ++j) {
                xp[j] = R(xp[j] + alpha * (double(z[j]) - xp[j]));
                xmax = std::max(xmax, std::fabs(double(xp[j])));
            }
            // Values within the relative tolerance of the largest are set to zero so that they
            // leave the active set.
            for (int j = 0; j < k; ++j)
                if (std::fabs(double(xp[j])) <= Tol<R>::nnls * xmax)
                    xp[j] = R(0);
            // Rotating all three arrays together keeps position, original index and value matched.
            // The rest of the array shifts left by one.
            for (int j = 0; j < k; ++j) {
                if (xp[j] != R(0))
                    continue;
                // Leaves the active set for the end of the inactive part.
                std::rotate(ord.get() + j, ord.get() + j + 1, ord.get() + n);
                std::rotate(idx.get() + j, idx.get() + j + 1, idx.get() + n);
                std::rotate(xp.get() + j, xp.get() + j + 1, xp.get() + n);
                --k;
            }
            if (k == 0) {
                zeroSolution();
                return finish(1);
            }
        }
        // At most min(m, n) unknowns can be active, so reaching that count ends the search.
        if (k >= kmax)
            break;
        // With the residual of the accepted solution, the inactive unknown of largest gradient is
        // the next candidate. It is activated only if its gradient exceeds tol.
        gradient(r);
        candidate = -1;
        for (int j = k; j < n; ++j)
            if (candidate < 0 || w[j] > w[candidate])
                candidate = j;
        if (candidate < 0 || !(w[candidate] > tol))
            break;
    }
    return finish(0);
}

// Non-negative least squares on A's n columns with right-hand side A[n].
template <class R> int Ls_cnn(R** A, int m, int n, R* x, R* r, R* res)
{
    if (m < 1 || n < 1)
        return -2;
    return NnlsCore(A, A[n], m, n, x, r, res);
}

// x = base + sign * y with y >= 0: the bounded problems reduced to NNLS.
template <class R>
int BoundedNnls(R** A, int m, int n, const R* base, double sign, R* x, R* r, R* res)
{
    // Substituting x = lo + y gives |A y - (b - A lo)|, and x = up - y gives |A y - (A up - b)|.
    // Both are NNLS problems in y. For the upper bound r is negated, so in both cases it ends as b
    // - A x.
    if (m < 1 || n < 1)
        return -2;
    Work<R> rhs(static_cast<std::size_t>(m));
    if (!rhs)
        return -3;
    // sign +1: b - A lo; sign -1: A up - b.
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += double(A[j][i]) * base[j];
        rhs[i] = R(sign > 0 ? double(A[n][i]) - s : s - double(A[n][i]));
    }
    const int rc = NnlsCore(A, rhs.get(), m, n, x, r, res);
    // A zero solution is the bound itself, which is a valid optimum for any n.
    if (rc != 0 && rc != 1)
        return rc;
    for (int j = 0; j < n; ++j)
        x[j] = R(base[j] + sign * x[j]);
    if (sign < 0)
        for (int i = 0; i < m; ++i)
            r[i] = -r[i];
    return 0;
}

// Least squares with x >= lo elementwise.
template <class R> int Ls_cge(R** A, int m, int n, const R* lo, R* x, R* r, R* res)
{
    return BoundedNnls(A, m, n, lo, 1.0, x, r, res);
}

// Least squares with x <= up elementwise.
template <class R> int Ls_cle(R** A, int m, int n, const R* up, R* x, R* r, R* res)
{
    return BoundedNnls(A, m, n, up, -1.0, x, r, res);
}

// Minimises |x| subject to G x >= h, with G's rows spread over columns G[0..n-1] and h in G[n].
// Constraint i becomes a column E[i] = (g_i, h_i) of length n + 1, and NNLS fits E u to e = (0,
// ..., 0, 1). The residual r = e - E u gives x = -r[0..n-1] / r[n]. x needs n + 1 entries, with
// x[n] receiving |x|^2. Returns 1 for incompatible constraints.
template <class R> int Ls_ldp(R** G, int mg, int n, R* x)
{
    if (mg < 1 || n < 1)
        return -2;
    const int rows = n + 1;
    Work<R> block(static_cast<std::size_t>(rows) * (mg + 1));
    Work<R*> E(static_cast<std::size_t>(mg + 1));
    Work<R> u(static_cast<std::size_t>(mg)), r(static_cast<std::size_t>(rows));
    if (!block || !E || !u || !r)
        return -3;
    for (int i = 0; i <= mg; ++i)
        E[i] = block.get() + static_cast<std::size_t>(i) * rows;
    for (int i = 0; i < mg; ++i) {
        for (int j = 0; j < n; ++j)
            E[i][j] = G[j][i];
        E[i][n] = G[n][i];
    }
    for (int j = 0; j < n; ++j)
        E[mg][j] = R(0);
    E[mg][n] = R(1);
    R res;
    const int rc = NnlsCore(E.get(), E[mg], rows, mg, u.get(), r.get(), &res);
    // A return of 1 (u = 0) is kept, since then r = e and x comes out zero.
    if (rc < 0)
        return rc;
    // A last residual component near zero means e is almost reachable from the constraint columns,
    // which signals incompatible constraints.
    if (!(r[n] >= Tol<R>::nnls))
        return 1; // incompatible constraints
    double norm = 0;
    for (int j = 0; j < n; ++j) {
        x[j] = R(double(r[j]) / -double(r[n]));
        norm += double(x[j]) * x[j];
    }
    x[n] = R(norm);
    return 0;
}

// Least squares subject to H y >= h' after the QR reduction x = W (y + f1): `build` fills
// the constraint rows of [H h'] from W and f1.
template <class R, class Build>
int ReducedLsi(R** A, int m, int n, int mg, R* x, R* res, Build build)
{
    // Qrd runs with b in A[n] as the extra column. Tinv then replaces the triangular factor by its
    // inverse, and RowSort orders its rows by perm, leaving W in A's first n columns. With f1 the
    // first n entries of the transformed b, x = W (y + f1), and Ldp minimises |y| subject to H y
    // >= h'. The squared residual adds |f2|^2 from entries n..m-1. Returns -5 for incompatible
    // constraints.
    Work<int> perm(static_cast<std::size_t>(n));
    if (!perm)
        return -3;
    if (int rc = Qrd(A, m, n, 1, perm.get()))
        return rc;
    if (int rc = Tinv(A, n))
        return rc;
    if (int rc = RowSort(A, n, n, perm.get()))
        return rc;
    const R* f = A[n];
    Work<R> block(static_cast<std::size_t>(mg) * (n + 1));
    Work<R*> H(static_cast<std::size_t>(n + 1));
    Work<R> z(static_cast<std::size_t>(n + 1)), wf(static_cast<std::size_t>(n));
    if (!block || !H || !z || !wf)
        return -3;
    for (int j = 0; j <= n; ++j)
        H[j] = block.get() + static_cast<std::size_t>(j) * mg;
    for (int i = 0; i < n; ++i) { // W f1
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += double(A[j][i]) * f[j];
        wf[i] = R(s);
    }
    build(H.get(), wf.get());
    const int rc = Ldp(H.get(), mg, n, z.get());
    if (rc == 1)
        return -5;
    if (rc != 0)
        return rc;
    // Ldp stores |z|^2 in z[n].
    double ss = z[n];
    for (int i = n; i < m; ++i)
        ss += double(f[i]) * f[i];
    *res = R(ss);
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += double(A[j][i]) * (double(z[j]) + f[j]);
        x[i] = R(s);
    }
    return 0;
}

// Solves G x >= h with G's rows spread over G[0..n-1] and h in G[n]. Substituting x = W (y + f1)
// gives H = G W and h' = h - G W f1.
template <class R> int Ls_cgrn(R** A, int m, int n, R** G, int mg, R* x, R* res)
{
    if (mg < 1 || n < 1 || n > m)
        return -2;
    return ReducedLsi(A, m, n, mg, x, res, [&](R** H, const R* wf) {
        for (int i = 0; i < mg; ++i) {
            double gwf = 0;
            for (int j = 0; j < n; ++j) {
                double s = 0; // (G W)(i, j)
                for (int k = 0; k < n; ++k)
                    s += double(G[k][i]) * A[j][k];
                H[j][i] = R(s);
                gwf += double(G[j][i]) * wf[j];
            }
            H[n][i] = R(double(G[n][i]) - gwf);
        }
    });
}

// The bounds become 2n constraints. Rows 0..n-1 are W y >= lo - W f1, and rows n..2n-1 are -W y >=
// W f1 - up.
template <class R> int Ls_cint(R** A, int m, int n, const R* lo, const R* up, R* x, R* res)
{
    if (n < 1 || n > m)
        return -2;
    return ReducedLsi(A, m, n, 2 * n, x, res, [&](R** H, const R* wf) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                H[j][i] = A[j][i];
                H[j][n + i] = -A[j][i];
            }
            H[n][i] = R(double(lo[i]) - wf[i]);
            H[n][n + i] = R(double(wf[i]) - up[i]);
        }
    });
}

} // namespace tamsel
