// Internal helpers shared by the units of the numerical library.
#pragma once

#include "foundation/approximation/tamsel100.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace tamsel
{

// Absolute tolerance of each twin: least spacing of abscissae, slack beyond the ends of a
// table, and (squared, scaled) the rank limit of the QR factorisation.
template <class T> struct Tol;
template <> struct Tol<float> {
    static constexpr double eps = 2e-5;
    static constexpr double nnls = 2e-6;
    static constexpr double splineHi = 2.00002;
    static constexpr double splineLo = -2e-5;
};
template <> struct Tol<double> {
    static constexpr double eps = 2e-9;
    static constexpr double nnls = 2e-10;
    static constexpr double splineHi = 2.000000002;
    static constexpr double splineLo = -2e-9;
};

// Heap work space released on scope exit; malloc so that a failure is a result code.
template <class V> class Work
{
  public:
    explicit Work(std::size_t n)
        : p_(n && n <= kMax ? static_cast<V*>(std::calloc(n, sizeof(V))) : nullptr)
    {
    }
    ~Work() { std::free(p_); }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    V* get() const { return p_; }
    V& operator[](std::size_t i) const { return p_[i]; }

  private:
    static constexpr std::size_t kMax = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(V);
    V* p_;
};

// Element (i, j) of a symmetric matrix stored as its upper triangle by columns.
template <class T> inline T Sym(T** S, int i, int j)
{
    return i <= j ? S[j][i] : S[i][j];
}

// Index k with x[k] <= t < x[k+1]; -2 for an empty table, -1 below (or NaN), n above.
template <class T> int IntervalSearch(const T* x, int n, double t)
{
    if (n < 1)
        return -2;
    if (!(t >= x[0]))
        return -1;
    if (t > x[n - 1])
        return n;
    if (t == x[n - 1])
        return n - 1;
    int lo = 0, hi = n;
    while (hi - lo > 1) {
        if (t == x[lo])
            break;
        const int mid = (lo + hi) / 2;
        if (t < x[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// Overloads that let templates call the exported twins by type.
inline int Lsolve(float** A, int m, int n, float* res)
{
    return Ls_f(A, m, n, res);
}
inline int Lsolve(double** A, int m, int n, double* res)
{
    return Ls_d(A, m, n, res);
}
inline int LsIter(float** A, int m, int n, float* x, float* r, float* res, int* it)
{
    return Ls_itf(A, m, n, x, r, res, it);
}
inline int LsIter(double** A, int m, int n, double* x, double* r, double* res, int* it)
{
    return Ls_itd(A, m, n, x, r, res, it);
}
inline int Nnls(float** A, int m, int n, float* x, float* r, float* res)
{
    return Ls_cnnf(A, m, n, x, r, res);
}
inline int Nnls(double** A, int m, int n, double* x, double* r, double* res)
{
    return Ls_cnnd(A, m, n, x, r, res);
}
inline int Ldp(float** G, int mg, int n, float* x)
{
    return Ls_ldpf(G, mg, n, x);
}
inline int Ldp(double** G, int mg, int n, double* x)
{
    return Ls_ldpd(G, mg, n, x);
}
inline int Lsi(float** A, int m, int n, float** G, int mg, float* x, float* res)
{
    return Ls_cgrnf(A, m, n, G, mg, x, res);
}
inline int Lsi(double** A, int m, int n, double** G, int mg, double* x, double* res)
{
    return Ls_cgrnd(A, m, n, G, mg, x, res);
}
inline int Qrd(float** A, int m, int n, int extra, int* perm)
{
    return M_qrdf(A, m, n, extra, perm);
}
inline int Qrd(double** A, int m, int n, int extra, int* perm)
{
    return M_qrdd(A, m, n, extra, perm);
}
inline void Invt(float** U, float** B, int n, int p)
{
    M_invtf(U, B, n, p);
}
inline void Invt(double** U, double** B, int n, int p)
{
    M_invtd(U, B, n, p);
}
inline int Tinv(float** U, int n)
{
    return M_tinvf(U, n);
}
inline int Tinv(double** U, int n)
{
    return M_tinvd(U, n);
}
inline int RowSort(float** A, int n, int p, int* perm)
{
    return M_rowsortf(A, n, p, perm);
}
inline int RowSort(double** A, int n, int p, int* perm)
{
    return M_rowsortd(A, n, p, perm);
}
inline float** D2fcs(int n, float*)
{
    return AX_d2fcsf(n);
}
inline double** D2fcs(int n, double*)
{
    return AX_d2fcsd(n);
}
inline void FreeD2fcs(float** D)
{
    AX_freed2fcsf(D);
}
inline void FreeD2fcs(double** D)
{
    AX_freed2fcsd(D);
}

} // namespace tamsel
