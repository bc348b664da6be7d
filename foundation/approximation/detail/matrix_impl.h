// Matrix storage, products, factorisations, inverses and triangular solves.
#pragma once

#include "foundation/approximation/detail/numeric_detail.h"

#include <algorithm>
#include <vector>

namespace tamsel
{

// ---- storage ---------------------------------------------------------------------------

template <class R> R** M_alloc(int m, int n, int cap)
{
    // Column-pointer storage: A[j] is column j with m entries, and element (i, j) sits at A[j][i].
    // Of the cap pointer slots, only the first n get zeroed columns. The rest stay null, leaving
    // room for extra columns. Returns null for m or n below 2, for cap < n, or when any allocation
    // fails, after freeing what was already taken.
    if (m < 2 || n < 2 || cap < n)
        return nullptr;
    R** A = static_cast<R**>(std::calloc(static_cast<std::size_t>(cap), sizeof(R*)));
    if (!A)
        return nullptr;
    for (int j = 0; j < n; ++j) {
        A[j] = static_cast<R*>(std::calloc(static_cast<std::size_t>(m), sizeof(R)));
        if (!A[j]) {
            for (int k = 0; k < j; ++k)
                std::free(A[k]);
            std::free(A);
            return nullptr;
        }
    }
    return A;
}

template <class R> void M_dealloc(R** A, int, int slots)
{
    // Freeing any slot up to cap works for M_alloc storage, since unused slots are null and
    // freeing null does nothing.
    if (!A)
        return;
    for (int j = 0; j < slots; ++j)
        std::free(A[j]);
    std::free(A);
}

template <class R> R** M_allocs(int n)
{
    // Triangular storage: column j holds the j + 1 entries of rows 0..j, so element (i, j) with i
    // <= j is S[j][i].
    if (n < 2)
        return nullptr;
    R** S = static_cast<R**>(std::calloc(static_cast<std::size_t>(n), sizeof(R*)));
    if (!S)
        return nullptr;
    for (int j = 0; j < n; ++j) {
        S[j] = static_cast<R*>(std::calloc(static_cast<std::size_t>(j + 1), sizeof(R)));
        if (!S[j]) {
            for (int k = 0; k < j; ++k)
                std::free(S[k]);
            std::free(S);
            return nullptr;
        }
    }
    return S;
}

template <class R> void M_storec(R* block, int m, int n, R** ptrs)
{
    // The pointers index one contiguous column-major block and own nothing.
    for (int j = 0; j < n; ++j)
        ptrs[j] = block + static_cast<std::size_t>(j) * m;
}

template <class R> int M_fillc(R** A, const R* data, int m, int n)
{
    // data is column-major with m rows.
    if (m < 2 || n < 2)
        return 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            A[j][i] = data[static_cast<std::size_t>(j) * m + i];
    return 0;
}

template <class R> int M_fillr(R** A, const R* data, int m, int n)
{
    // data is row-major with n columns.
    if (m < 2 || n < 2)
        return 1;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            A[j][i] = data[static_cast<std::size_t>(i) * n + j];
    return 0;
}

template <class R> int M_fillsc(R** S, const R* data, int n)
{
    // data packs the upper triangle column by column, with column j starting at j (j + 1) / 2. For
    // n = 3 the columns start at 0, 1 and 3.
    if (n < 2)
        return 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            S[j][i] = data[static_cast<std::size_t>(j) * (j + 1) / 2 + i];
    return 0;
}

template <class R> int M_fillsr(R** S, const R* data, int n)
{
    // data packs the upper triangle row by row, with row i holding columns i..n-1. For n = 3 the
    // rows start at 0, 3 and 5.
    if (n < 2)
        return 1;
    std::size_t rowStart = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j)
            S[j][i] = data[rowStart + (j - i)];
        rowStart += static_cast<std::size_t>(n - i);
    }
    return 0;
}

template <class R> void M_cop(R** A, R** B, int m, int n)
{
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            B[j][i] = A[j][i];
}

template <class R> void M_copss(R** S, R** T, int n)
{
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            T[j][i] = S[j][i];
}

template <class R> void M_copsr(R** S, R** F, int n)
{
    // Expands triangular storage into a full n x n symmetric matrix.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            F[j][i] = Sym(S, i, j);
}

template <class R> void M_coptr(R** U, R** F, int n)
{
    // Copies the upper triangle into full storage, with zeros below the diagonal.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            F[j][i] = i <= j ? U[j][i] : R(0);
}

template <class R> int M_transp(R** A, int m, int n, R** B)
{
    // B needs m columns of n entries. The size check rejects only when both m and n are below 1.
    if (m < 1 && n < 1)
        return -1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            B[i][j] = A[j][i];
    return 0;
}

template <class R> int M_transpa(R** A, int m, int n)
{
    if (m < 1 && n < 1)
        return -1;
    // Swaps across the diagonal of an N x N square, so A needs N column pointers with N entries
    // each. The m x n matrix becomes n x m in the same storage.
    const int N = std::max(m, n);
    for (int j = 1; j < N; ++j)
        for (int i = 0; i < j; ++i)
            std::swap(A[j][i], A[i][j]);
    return 0;
}

// In-place transposition of a contiguous column-major m x n array by following the
// permutation's cycles; each cycle is moved once, from its smallest index.
template <class R> int M_tran(R* a, int m, int n)
{
    if (m < 2 && n < 2)
        return -2;
    Work<R> work(static_cast<std::size_t>(std::max(n, 1)));
    if (!work)
        return -1;
    const long long size = static_cast<long long>(m) * n;
    // Element at column-major position p = i + j*m goes to row-major position i*n + j.
    auto target = [&](long long p) {
        const long long i = p % m, j = p / m;
        return i * n + j;
    };
    // Positions 0 and size - 1 map to themselves, so they are skipped. For m = 2 and n = 3 the
    // cycle from 1 runs 1, 3, 4, 2 and back to 1.
    for (long long start = 1; start < size - 1; ++start) {
        long long p = target(start);
        // The walk stops at the first index not above start. Landing back on start means start is
        // the cycle's smallest member, while a smaller index means the cycle was already moved.
        while (p > start)
            p = target(p);
        if (p != start)
            continue; // not the smallest index of its cycle
        // carry holds the element displaced by each move until the cycle closes at start.
        R carry = a[start];
        long long cur = start;
        do {
            const long long next = target(cur);
            std::swap(carry, a[next]);
            cur = next;
        } while (cur != start);
    }
    return 0;
}

template <class R> void M_lminus(R** A, int n, int k)
{
    // Negates row k across n columns.
    for (int j = 0; j < n; ++j)
        A[j][k] = -A[j][k];
}

template <class R> void M_swap(R** A, int c0, int c1, int r0, int r1)
{
    // Swaps rows r0 and r1 in columns c0..c1, both ends included.
    for (int j = c0; j <= c1; ++j)
        std::swap(A[j][r0], A[j][r1]);
}

inline bool IsPermutation(const int* perm, int n)
{
    // True when perm holds each of 0..n-1 exactly once.
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        if (perm[k] < 0 || perm[k] >= n || seen[perm[k]])
            return false;
        seen[perm[k]] = 1;
    }
    return true;
}

template <class R> int M_rowsort(R** A, int n, int p, int* perm)
{
    // Moves row r of the first p columns to row perm[r]. perm is rewritten in step and ends as the
    // identity. For perm = {2, 0, 1}, rows 0 and 1 swap (perm becomes {0, 2, 1}), then rows 1 and
    // 2 swap, so the old row 0 ends at row 2.
    if (!IsPermutation(perm, n))
        return -1;
    for (int i = 0; i + 1 < n; ++i) {
        int q = i;
        // Rows before i are already settled, so the search starts at i.
        while (perm[q] != i)
            ++q;
        if (q != i) {
            for (int j = 0; j < p; ++j)
                std::swap(A[j][i], A[j][q]);
            std::swap(perm[i], perm[q]);
        }
    }
    return 0;
}

template <class R> int M_colsort(R* block, int m, int n, const int* perm)
{
    // Gathers columns of a contiguous block so that new column j is old column perm[j]. This is
    // the opposite direction from M_rowsort, and perm is not changed. idx[q] names the old column
    // now at position q. Returns -1 for a bad permutation and -2 when work memory fails.
    if (!IsPermutation(perm, n))
        return -1;
    Work<int> idx(static_cast<std::size_t>(n));
    if (!idx)
        return -2;
    for (int k = 0; k < n; ++k)
        idx[k] = k;
    for (int j = 0; j < n; ++j) {
        int q = j;
        while (idx[q] != perm[j])
            ++q;
        if (q != j) {
            R* cj = block + static_cast<std::size_t>(j) * m;
            R* cq = block + static_cast<std::size_t>(q) * m;
            for (int i = 0; i < m; ++i)
                std::swap(cj[i], cq[i]);
            std::swap(idx[j], idx[q]);
        }
    }
    return 0;
}

// ---- products ----------------------------------------------------------------------------
// Every element is one dot product accumulated in double and stored once.

template <class R> void M_mv(R** A, const R* x, int m, int n, R* y)
{
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += double(A[j][i]) * x[j];
        y[i] = R(s);
    }
}

template <class R> void M_mtv(R** A, const R* x, int m, int n, R* y)
{
    // y = A^T x for an m x n A, so x has m entries and y has n.
    for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int i = 0; i < m; ++i)
            s += double(A[j][i]) * x[i];
        y[j] = R(s);
    }
}

template <class R> void M_smv(R** S, const R* x, int n, R* y)
{
    // y = S x with S in triangular storage.
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += double(Sym(S, i, j)) * x[j];
        y[i] = R(s);
    }
}

template <class R> void M_ltv(R** A, const R* x, const R* b, int m, int n, int mode, R* y)
{
    // y = A x + b for mode 0, A x - b for mode 1, and b - A x for any other mode.
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += double(A[j][i]) * x[j];
        y[i] = R(mode == 0 ? s + b[i] : mode == 1 ? s - b[i] : b[i] - s);
    }
}

// Element accessors for the operand kinds.
enum class Kind { General, Transposed, Symmetric, Upper, UpperT };

template <class R> inline double Elem(R** M, Kind k, int i, int j)
{
    // Transposed reads the stored matrix across. Upper gives zero below the diagonal. UpperT is
    // the transpose of an upper triangle, so only stored upper elements are read.
    switch (k) {
    case Kind::General:
        return M[j][i];
    case Kind::Transposed:
        return M[i][j];
    case Kind::Symmetric:
        return Sym(M, i, j);
    case Kind::Upper:
        return i <= j ? M[j][i] : 0.0;
    case Kind::UpperT:
        return j <= i ? M[i][j] : 0.0;
    }
    return 0.0;
}

// Restricts the inner index of a product to where a triangular factor is non-zero.
inline void InnerRange(Kind ka, Kind kb, int i, int j, int inner, int& lo, int& hi)
{
    // A range with lo > hi makes Dot return zero.
    lo = 0;
    hi = inner - 1;
    if (ka == Kind::Upper)
        lo = std::max(lo, i); // A(i,k) != 0 for k >= i
    if (ka == Kind::UpperT)
        hi = std::min(hi, i); // A(i,k) = U(k,i) != 0 for k <= i
    if (kb == Kind::Upper)
        hi = std::min(hi, j); // B(k,j) != 0 for k <= j
    if (kb == Kind::UpperT)
        lo = std::max(lo, j); // B(k,j) = U(j,k) != 0 for k >= j
}

template <class R> inline double Dot(R** A, Kind ka, R** B, Kind kb, int i, int j, int inner)
{
    int lo, hi;
    InnerRange(ka, kb, i, j, inner, lo, hi);
    double s = 0;
    for (int k = lo; k <= hi; ++k)
        s += Elem(A, ka, i, k) * Elem(B, kb, k, j);
    return s;
}

// C (rows x cols) = A * B with the given operand kinds; C is general.
template <class R>
void Product(R** A, Kind ka, R** B, Kind kb, int rows, int inner, int cols, R** C)
{
    // C must not share storage with A or B, since each element is stored while the operands are
    // still being read.
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            C[j][i] = R(Dot(A, ka, B, kb, i, j, inner));
}

// B = A * B column by column through one work column; B's columns receive `rows` elements.
template <class R> int ProductInPlace(R** A, Kind ka, R** B, Kind kb, int rows, int inner, int cols)
{
    // Each result column is built in w before it overwrites column j of B. This works because,
    // with a general B, column j of the product reads only column j of B. B's columns need room
    // for rows entries even when inner is smaller. Returns 1 when work memory fails.
    Work<R> w(static_cast<std::size_t>(std::max(rows, 1)));
    if (!w)
        return 1;
    for (int j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i)
            w[i] = R(Dot(A, ka, B, kb, i, j, inner));
        for (int i = 0; i < rows; ++i)
            B[j][i] = w[i];
    }
    return 0;
}

template <class R> void M_mm(R** A, R** B, int m, int n, int p, R** C)
{
    // C (m x p) = A (m x n) B (n x p).
    Product(A, Kind::General, B, Kind::General, m, n, p, C);
}
template <class R> int M_mmb(R** A, R** B, int m, int n, int p)
{
    return ProductInPlace(A, Kind::General, B, Kind::General, m, n, p);
}
template <class R> void M_mtm(R** A, R** B, int m, int n, int p, R** C)
{
    // C (n x p) = A^T B, with A m x n and B m x p.
    Product(A, Kind::Transposed, B, Kind::General, n, m, p, C);
}
template <class R> int M_mtmb(R** A, R** B, int m, int n, int p)
{
    // B's columns must hold max(m, n) entries, because the m-row input becomes an n-row result.
    return ProductInPlace(A, Kind::Transposed, B, Kind::General, n, m, p);
}
template <class R> void M_mmt(R** A, R** B, int m, int n, int p, R** C)
{
    // C (m x p) = A B^T, with B p x n.
    Product(A, Kind::General, B, Kind::Transposed, m, n, p, C);
}
template <class R> int M_mmtb(R** A, R** B, int m, int n, int p)
{
    // B is first transposed in place into the n x p operand. It therefore needs square storage of
    // side max(p, n), and its columns need m entries for the m x p result.
    if (int rc = M_transpa(B, p, n))
        return rc;
    return ProductInPlace(A, Kind::General, B, Kind::General, m, n, p);
}
template <class R> void M_mmts(R** A, int m, int n, R** S)
{
    // Upper triangle of A A^T (m x m).
    for (int j = 0; j < m; ++j)
        for (int i = 0; i <= j; ++i)
            S[j][i] = R(Dot(A, Kind::General, A, Kind::Transposed, i, j, n));
}
template <class R> void M_mtms(R** A, int m, int n, R** S)
{
    // Upper triangle of A^T A (n x n).
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            S[j][i] = R(Dot(A, Kind::Transposed, A, Kind::General, i, j, m));
}
template <class R> void M_smm(R** S, R** B, int n, int p, R** C)
{
    // C = S B, with S n x n in triangular storage and B n x p.
    Product(S, Kind::Symmetric, B, Kind::General, n, n, p, C);
}
template <class R> int M_smma(R** S, R** B, int n, int p)
{
    return ProductInPlace(S, Kind::Symmetric, B, Kind::General, n, n, p);
}
template <class R> void M_msm(R** A, R** S, int n, int m, R** C)
{
    // C (m x n) = A S.
    Product(A, Kind::General, S, Kind::Symmetric, m, n, n, C);
}
template <class R> void M_smtm(R** S, R** A, int n, int p, R** C)
{
    // C (n x p) = S A^T, with A p x n.
    Product(S, Kind::Symmetric, A, Kind::Transposed, n, n, p, C);
}
template <class R> int M_smtma(R** S, R** A, int n, int p)
{
    // The in-place transpose has the same square-storage need as in M_mmtb.
    if (int rc = M_transpa(A, p, n))
        return rc;
    return ProductInPlace(S, Kind::Symmetric, A, Kind::General, n, n, p);
}
template <class R> void M_tmsm(R** A, R** S, int n, int p, R** C)
{
    // C (p x n) = A^T S, with A n x p.
    Product(A, Kind::Transposed, S, Kind::Symmetric, p, n, n, C);
}
template <class R> void M_smsm(R** S1, R** S2, int n, R** C)
{
    Product(S1, Kind::Symmetric, S2, Kind::Symmetric, n, n, n, C);
}
template <class R> void M_uu(R** U, R** V, int n, R** W)
{
    // Only the upper triangle of W, the product of two upper triangles, is written.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            W[j][i] = R(Dot(U, Kind::Upper, V, Kind::Upper, i, j, n));
}
// Triangular in-place products run over columns in the order that keeps every column still
// needed intact.
template <class R> int M_uuu(R** U, R** V, int n)
{
    Work<R> w(static_cast<std::size_t>(std::max(n, 1)));
    if (!w)
        return 1;
    for (int j = 0; j < n; ++j) { // column j of U*V reads only column j of V
        for (int i = 0; i <= j; ++i)
            w[i] = R(Dot(U, Kind::Upper, V, Kind::Upper, i, j, n));
        for (int i = 0; i <= j; ++i)
            V[j][i] = w[i];
    }
    return 0;
}
template <class R> void M_utu(R** U, int n, R** S)
{
    // S = U^T U, upper triangle only.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            S[j][i] = R(Dot(U, Kind::UpperT, U, Kind::Upper, i, j, n));
}
template <class R> int M_utuu(R** U, int n)
{
    // Result column j reads columns 0..j, and each column is needed by the result columns at or
    // above it. Replacing columns from the last down therefore overwrites each one only after its
    // later uses are done.
    Work<R> w(static_cast<std::size_t>(std::max(n, 1)));
    if (!w)
        return 1;
    for (int j = n - 1; j >= 0; --j) { // reads columns 0..j
        for (int i = 0; i <= j; ++i)
            w[i] = R(Dot(U, Kind::UpperT, U, Kind::Upper, i, j, n));
        for (int i = 0; i <= j; ++i)
            U[j][i] = w[i];
    }
    return 0;
}
template <class R> void M_uut(R** U, int n, R** S)
{
    // S = U U^T, upper triangle only.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            S[j][i] = R(Dot(U, Kind::Upper, U, Kind::UpperT, i, j, n));
}
template <class R> int M_uutu(R** U, int n)
{
    // Result column j needs columns j..n-1, and each column is needed only by result columns up to
    // its own index. Ascending order therefore overwrites each one after its last use.
    Work<R> w(static_cast<std::size_t>(std::max(n, 1)));
    if (!w)
        return 1;
    for (int j = 0; j < n; ++j) { // reads columns j..n-1
        for (int i = 0; i <= j; ++i)
            w[i] = R(Dot(U, Kind::Upper, U, Kind::UpperT, i, j, n));
        for (int i = 0; i <= j; ++i)
            U[j][i] = w[i];
    }
    return 0;
}
template <class R> void M_um(R** U, R** B, int n, int p, R** C)
{
    // C = U B, with B n x p.
    Product(U, Kind::Upper, B, Kind::General, n, n, p, C);
}
template <class R> int M_uma(R** U, R** B, int n, int p)
{
    return ProductInPlace(U, Kind::Upper, B, Kind::General, n, n, p);
}
template <class R> void M_utm(R** U, R** B, int n, int p, R** C)
{
    // C = U^T B.
    Product(U, Kind::UpperT, B, Kind::General, n, n, p, C);
}
template <class R> int M_utma(R** U, R** B, int n, int p)
{
    return ProductInPlace(U, Kind::UpperT, B, Kind::General, n, n, p);
}
template <class R> void M_mu(R** A, R** U, int n, int m, R** C)
{
    // C (m x n) = A U.
    Product(A, Kind::General, U, Kind::Upper, m, n, n, C);
}
template <class R> void M_mut(R** A, R** U, int n, int m, R** C)
{
    // C (m x n) = A U^T.
    Product(A, Kind::General, U, Kind::UpperT, m, n, n, C);
}
template <class R> void M_mtu(R** A, R** U, int n, int p, R** C)
{
    // C (p x n) = A^T U, with A n x p.
    Product(A, Kind::Transposed, U, Kind::Upper, p, n, n, C);
}

// ---- triangular solves and inverses --------------------------------------------------------

template <class R> void M_invt(R** U, R** B, int n, int p)
{
    // Solves U X = B by back substitution for p right-hand columns, overwriting B. Only U's upper
    // triangle is read, and no diagonal entry is checked for zero.
    if (n < 1)
        return;
    for (int c = 0; c < p; ++c) {
        R* b = B[c];
        b[n - 1] = R(double(b[n - 1]) / U[n - 1][n - 1]);
        for (int i = n - 2; i >= 0; --i) {
            double s = b[i];
            for (int j = i + 1; j < n; ++j)
                s -= double(U[j][i]) * b[j];
            b[i] = R(s / U[i][i]);
        }
    }
}

template <class R> void M_invutm(R** U, R** B, int n, int p)
{
    // Solves U^T X = B by forward substitution, reading U^T(i, j) as U[i][j] for j < i.
    if (n < 1)
        return;
    for (int c = 0; c < p; ++c) {
        R* b = B[c];
        b[0] = R(double(b[0]) / U[0][0]);
        for (int i = 1; i < n; ++i) {
            double s = b[i];
            for (int j = 0; j < i; ++j)
                s -= double(U[i][j]) * b[j];
            b[i] = R(s / U[i][i]);
        }
    }
}

template <class R> void M_invuu(R** U, R** B, int n)
{
    // Solves U X = B for an upper triangular B. Column j has non-zeros only in rows 0..j, so its
    // solution starts at row j and leaves the rows below untouched, which suits triangular
    // storage.
    for (int j = 0; j < n; ++j) {
        R* b = B[j];
        b[j] = R(double(b[j]) / U[j][j]);
        for (int i = j - 1; i >= 0; --i) {
            double s = b[i];
            for (int k = i + 1; k <= j; ++k)
                s -= double(U[k][i]) * b[k];
            b[i] = R(s / U[i][i]);
        }
    }
}

template <class R> void M_invu(R** U, R** X, int n)
{
    // X = U^{-1}: X's upper triangle is set to the identity and then solved.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            X[j][i] = i == j ? R(1) : R(0);
    M_invuu(U, X, n);
}

template <class R> int M_tinv(R** U, int n)
{
    // Inverts an upper triangle in place, using the strictly lower half as scratch, so U needs
    // full n x n storage. Returns -1 for n < 1, or i + 1 for the first zero diagonal entry, with
    // the earlier diagonal entries already inverted. For U = [[2, 4], [0, 5]] the diagonal becomes
    // 0.5 and 0.2, and X(0, 1) = -0.5 * 4 * 0.2 = -0.4.
    if (n < 1)
        return -1;
    for (int i = 0; i < n; ++i) {
        if (U[i][i] == R(0))
            return i + 1;
        U[i][i] = R(1.0 / U[i][i]);
    }
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < j; ++i)
            U[i][j] = U[j][i]; // lower copy of U(i, j)
    // Each column is filled from the bottom up, so X(k, j) for k > i is ready when X(i, j) needs
    // it. X(i, i) is the reciprocal stored by the first loop.
    for (int j = 1; j < n; ++j)
        for (int i = j - 1; i >= 0; --i) {
            double s = 0;
            for (int k = i + 1; k <= j; ++k)
                s += double(U[i][k]) * U[j][k]; // U(i,k) from the lower copy, X(k,j)
            U[j][i] = R(-double(U[i][i]) * s);
        }
    // Clearing the scratch leaves a plain upper triangle.
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i)
            U[j][i] = R(0);
    return 0;
}

// ---- factorisations ----------------------------------------------------------------------

template <class R> int M_qrd(R** A, int m, int n, int extra, int* perm)
{
    // Householder QR with column pivoting by largest remaining norm and row pivoting by largest
    // magnitude in the pivot column. The n columns and the extra columns after them (right-hand
    // sides) are transformed. R ends in the upper triangle, and perm[i] names the original column
    // now at position i. Returns 0, -1 for a zero matrix, -2 for bad sizes, -3 when work memory
    // fails, or the rank i when the remaining columns fall below tolerance.
    if (m < 1 || n < 1)
        return -2;
    Work<double> norm(static_cast<std::size_t>(n)), fresh(static_cast<std::size_t>(n));
    if (!norm || !fresh)
        return -3;
    for (int j = 0; j < n; ++j)
        perm[j] = j;
    const int k = std::min(m, n);
    const int last = n + extra;
    double tol = 0;
    for (int i = 0; i < k; ++i) {
        if (i == 0) {
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int r = 0; r < m; ++r)
                    s += double(A[j][r]) * A[j][r];
                norm[j] = fresh[j] = s;
            }
        } else {
            // Downdating cancels badly once a column is nearly dependent on the pivots
            // chosen so far; such a norm is summed afresh so that the rank test sees it.
            for (int j = i; j < n; ++j) {
                // norm[j] is the squared length of rows i..m-1 of column j, downdated by the row
                // just eliminated. fresh is its last directly summed value.
                norm[j] -= double(A[j][i - 1]) * A[j][i - 1];
                if (norm[j] <= 1e-3 * fresh[j]) {
                    double s = 0;
                    for (int r = i; r < m; ++r)
                        s += double(A[j][r]) * A[j][r];
                    norm[j] = fresh[j] = s;
                }
            }
        }
        int p = i;
        for (int j = i + 1; j < n; ++j)
            if (norm[j] > norm[p])
                p = j;
        if (i == 0) {
            if (norm[p] == 0.0)
                return -1;
            // The norms are squared, so eps^2 times the largest first norm is a relative tolerance
            // of eps on column length.
            tol = norm[p] * Tol<R>::eps * Tol<R>::eps;
        } else if (!(norm[p] >= tol)) {
            return i;
        }
        // Swapping the pointer moves the whole column, and norm, fresh and perm are swapped with
        // it.
        if (p > i) {
            std::swap(A[i], A[p]);
            std::swap(norm[i], norm[p]);
            std::swap(fresh[i], fresh[p]);
            std::swap(perm[i], perm[p]);
        }
        int q = i;
        // The row swap also reaches the extra columns, so the right-hand sides stay matched with
        // A's rows.
        for (int r = i + 1; r < m; ++r)
            if (std::fabs(double(A[i][r])) > std::fabs(double(A[i][q])))
                q = r;
        if (q > i)
            for (int j = i; j < last; ++j)
                std::swap(A[j][i], A[j][q]);
        const double aii = A[i][i];
        // s takes the sign of aii, so aii + s adds magnitudes instead of cancelling. beta = s (aii
        // + s) is half the squared length of v. For aii = -3 and norm 25: s = -5, v_i = -8, beta =
        // 40, and R(i, i) = 5.
        const double s = aii > 0 ? std::sqrt(norm[i]) : -std::sqrt(norm[i]);
        A[i][i] = R(aii + s);
        const double beta = s * double(A[i][i]);
        // When n > m, the last step transforms only the extra columns.
        const int from = (i == k - 1) ? n : i + 1;
        for (int j = from; j < last; ++j) {
            double dot = 0;
            for (int r = i; r < m; ++r)
                dot += double(A[i][r]) * A[j][r];
            const double f = dot / beta;
            for (int r = i; r < m; ++r)
                A[j][r] = R(A[j][r] - f * A[i][r]);
        }
        A[i][i] = R(-s);
    }
    return 0;
}

// Puts the pivoted solution of `col` back into the caller's order of the unknowns.
template <class R> int Unpermute(R* col, const int* perm, int n)
{
    Work<R> tmp(static_cast<std::size_t>(n));
    if (!tmp)
        return -3;
    for (int i = 0; i < n; ++i)
        tmp[perm[i]] = col[i];
    for (int i = 0; i < n; ++i)
        col[i] = tmp[i];
    return 0;
}

template <class R> int M_qrdeq(R** A, int n, int p)
{
    // Solves the square system for p right-hand sides in A[n..n+p-1], which receive the solutions
    // in the caller's order. A's columns are destroyed. A rank-deficient matrix returns M_qrd's
    // rank.
    if (n < 1)
        return -2;
    Work<int> perm(static_cast<std::size_t>(n));
    if (!perm)
        return -3;
    if (int rc = M_qrd(A, n, n, p, perm.get()))
        return rc;
    M_invt(A, A + n, n, p);
    for (int c = 0; c < p; ++c)
        if (int rc = Unpermute(A[n + c], perm.get(), n))
            return rc;
    return 0;
}

template <class R> int M_invGJ(R** A, int n, double* det)
{
    // In-place inverse by Gauss-Jordan elimination with full pivoting. Each row or column swap is
    // paired with negating one of the two lines, which leaves the determinant unchanged, so the
    // product of pivots is det(A). On a zero pivot *det is 0, and the result is -1 for a zero
    // matrix or else the number of pivots completed.
    if (n < 1)
        return -2;
    Work<int> prow(static_cast<std::size_t>(n)), pcol(static_cast<std::size_t>(n));
    if (!prow || !pcol)
        return -3;
    double d = 1.0;
    for (int k = 0; k < n; ++k) {
        int r = k, c = k;
        double best = -1.0;
        for (int j = k; j < n; ++j)
            for (int i = k; i < n; ++i) {
                const double a = std::fabs(double(A[j][i]));
                if (a > best) {
                    best = a;
                    r = i;
                    c = j;
                }
            }
        prow[k] = r;
        pcol[k] = c;
        if (A[c][r] == R(0)) {
            *det = 0.0;
            return k == 0 ? -1 : k;
        }
        if (r != k) {
            for (int j = 0; j < n; ++j) {
                const R t = A[j][k];
                A[j][k] = A[j][r];
                A[j][r] = R(-t);
            }
        }
        if (c != k) {
            for (int i = 0; i < n; ++i)
                A[k][i] = -A[k][i];
            std::swap(A[k], A[c]);
        }
        // The pivot column is scaled by -1/v, the other elements get the rank-one update, the
        // pivot row is divided by v, and the pivot becomes 1/v.
        const double v = A[k][k];
        for (int i = 0; i < n; ++i)
            if (i != k)
                A[k][i] = R(A[k][i] * (-1.0 / v));
        for (int j = 0; j < n; ++j) {
            if (j == k)
                continue;
            for (int i = 0; i < n; ++i)
                if (i != k)
                    A[j][i] = R(A[j][i] + double(A[k][i]) * A[j][k]);
        }
        for (int j = 0; j < n; ++j)
            if (j != k)
                A[j][k] = R(A[j][k] / v);
        d *= v;
        A[k][k] = R(1.0 / v);
    }
    // The swaps are undone in reverse order. A row swap of A becomes a column swap of the inverse
    // and the other way round, with the paired negation reversed. Step n - 1 always pivots on
    // itself, so the loop starts at n - 2.
    for (int k = n - 2; k >= 0; --k) {
        const int r = prow[k];
        if (r != k) {
            std::swap(A[k], A[r]);
            for (int i = 0; i < n; ++i)
                A[k][i] = -A[k][i];
        }
        const int c = pcol[k];
        if (c != k) {
            for (int j = 0; j < n; ++j) {
                const R t = A[j][k];
                A[j][k] = R(-A[j][c]);
                A[j][c] = t;
            }
        }
    }
    *det = d;
    return 0;
}

template <class R> int M_chol(R** S, int n, R** U)
{
    // Cholesky factor S = U^T U, reading only S's upper triangle and writing U's. Returns -1 for n
    // <= 1, 1 when S(0, 0) is not positive, or i + 1 when row i's diagonal term is not positive
    // (NaN included). For S = [[4, 2], [2, 5]]: U(0, 0) = 2, U(0, 1) = 1 and U(1, 1) = sqrt(5 - 1)
    // = 2.
    if (n <= 1)
        return -1;
    if (!(S[0][0] > R(0)))
        return 1;
    const double u00 = std::sqrt(double(S[0][0]));
    U[0][0] = R(u00);
    for (int j = 1; j < n; ++j)
        U[j][0] = R(S[j][0] / u00);
    for (int i = 1; i < n; ++i)
        for (int j = i; j < n; ++j) {
            // U[i][k] is U(k, i), so t is S(i, j) minus the dot product of columns i and j above
            // row i.
            double t = S[j][i];
            for (int k = 0; k < i; ++k)
                t -= double(U[i][k]) * U[j][k];
            if (j == i) {
                if (!(t > 0))
                    return i + 1;
                U[i][i] = R(std::sqrt(t));
            } else {
                U[j][i] = R(t / U[i][i]);
            }
        }
    return 0;
}

template <class R> int M_choleq(R** S, R** B, int n, int p, R** U)
{
    // Solves S X = B through U^T Y = B and then U X = Y, overwriting B with X and leaving the
    // factor in U.
    if (int rc = M_chol(S, n, U))
        return rc;
    M_invutm(U, B, n, p);
    M_invt(U, B, n, p);
    return 0;
}

template <class R> int M_cholinv(R** S, int n, R** U, R** X)
{
    // X = U^{-1}, then X X^T = U^{-1} U^{-T} = S^{-1}, left in X's upper triangle. Returns -2 when
    // M_uutu's work memory fails.
    if (int rc = M_chol(S, n, U))
        return rc;
    M_invu(U, X, n);
    return M_uutu(X, n) ? -2 : 0;
}

template <class R> int M_invs(R** S, int n, R** U)
{
    // Inverts S in its own storage. The factorisation reads all of S before M_invu writes into it.
    return M_cholinv(S, n, U, S);
}

} // namespace tamsel
