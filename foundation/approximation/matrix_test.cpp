/*
 * Checks the float and double matrix routines: allocation and packed storage, transposes and
 * permutations, and every dense, triangular and symmetric product against a plain double
 * reference. It also checks the Gauss-Jordan, Cholesky, triangular-inverse and QR solvers against
 * hand-checked identities. Mat<R> element (i, j) lives in column j, reached through cols.
 * Upper-triangular inputs are filled with zeros below the diagonal, and results kept only in an
 * upper triangle are compared there alone. Alloc and AllocSym choose the f or d allocator from R
 * at compile time.
 */
#include "foundation/approximation/twins_test_support.h"

#include <cmath>
#include <random>

namespace
{
TWIN(M_dealloc)
TWIN(M_fillsc)
TWIN(M_fillsr)
TWIN(M_transp)
TWIN(M_tran)
TWIN(M_rowsort)
TWIN(M_colsort)
TWIN(M_ltv)
TWIN(M_mm)
TWIN(M_mmb)
TWIN(M_mtm)
TWIN(M_mmt)
TWIN(M_smm)
TWIN(M_uu)
TWIN(M_uuu)
TWIN(M_utu)
TWIN(M_utuu)
TWIN(M_uut)
TWIN(M_uutu)
TWIN(M_um)
TWIN(M_uma)
TWIN(M_mu)
TWIN(M_mut)
TWIN(M_mtu)
TWIN(M_tinv)
TWIN(M_qrdeq)
TWIN(M_invGJ)
TWIN(M_chol)
TWIN(M_cholinv)
TWIN(M_invs)

using twins::Mat;

template <class R> R** Alloc(int m, int n, int cap)
{
    // if constexpr compiles only the branch whose allocator matches R.
    if constexpr (std::is_same_v<R, float>)
        return M_allocf(m, n, cap);
    else
        return M_allocd(m, n, cap);
}
template <class R> R** AllocSym(int n)
{
    if constexpr (std::is_same_v<R, float>)
        return M_allocsf(n);
    else
        return M_allocsd(n);
}

template <class R> class Matrix : public ::testing::Test
{
};
TYPED_TEST_SUITE(Matrix, twins::Types);

TYPED_TEST(Matrix, Storage)
{
    using R = TypeParam;
    // nullptr is expected for the 1 by 5 shape with cap 5 and for cap 2 smaller than n = 3.
    EXPECT_EQ(Alloc<R>(1, 5, 5), nullptr);
    EXPECT_EQ(Alloc<R>(3, 3, 2), nullptr);
    R** A = Alloc<R>(3, 3, 5);
    ASSERT_NE(A, nullptr);
    // With cap 5 and n 3, slots 3 and 4 of the pointer array are null and allocated elements start
    // at zero; M_dealloc is then given the slot count 5.
    EXPECT_EQ(A[3], nullptr);
    EXPECT_EQ(A[4], nullptr);
    EXPECT_EQ(A[2][2], R(0));
    M_dealloc(A, 3, 5);

    R** S1 = AllocSym<R>(3);
    R** S2 = AllocSym<R>(3);
    // Upper triangle [[1,2,3],[.,4,5],[.,.,6]] packed by columns and by rows.
    const R byCols[] = {1, 2, 4, 3, 5, 6};
    const R byRows[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(M_fillsc(S1, byCols, 3), 0);
    EXPECT_EQ(M_fillsr(S2, byRows, 3), 0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i)
            EXPECT_EQ(S1[j][i], S2[j][i]);
    M_dealloc(S1, 3, 3);
    M_dealloc(S2, 3, 3);

    Mat<R> one(1, 1), out(1, 1);
    one(0, 0) = 7;
    EXPECT_EQ(M_transp(one.p(), 1, 1, out.p()), 0);
    EXPECT_EQ(out(0, 0), R(7));

    R a[] = {0, 1, 2, 3, 4, 5};
    // a is a 2 by 3 block stored column by column, with columns (0, 1), (2, 3) and (4, 5).
    // Transposing in place gives the 3 by 2 block whose columns are the old rows, 0, 2, 4 and 1,
    // 3, 5.
    EXPECT_EQ(M_tran(a, 2, 3), 0);
    const R want[] = {0, 2, 4, 1, 3, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a[i], want[i]);
    R b[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}; // 3 x 4 column-major
    // Element (i, j) of the original is i + 3j; after transposition it sits at i*4 + j, which is
    // row j of column i in the 4 by 3 result.
    EXPECT_EQ(M_tran(b, 3, 4), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(b[i * 4 + j], R(i + 3 * j));
}

TYPED_TEST(Matrix, Permutations)
{
    using R = TypeParam;
    Mat<R> A(3, 2);
    for (int i = 0; i < 3; ++i) {
        A(i, 0) = R(i);
        A(i, 1) = R(10 + i);
    }
    int perm[] = {2, 0, 1};
    // Row i moves to row perm[i]: {2, 0, 1} sends row 0 to 2, row 1 to 0 and row 2 to 1, and perm
    // comes back as the identity.
    EXPECT_EQ(M_rowsort(A.p(), 3, 2, perm), 0);
    EXPECT_EQ(A(2, 0), R(0)); // row 0 moved to position 2
    EXPECT_EQ(A(0, 0), R(1));
    EXPECT_EQ(A(1, 1), R(12));
    EXPECT_EQ(perm[0], 0);
    EXPECT_EQ(perm[1], 1);
    EXPECT_EQ(perm[2], 2);
    int bad[] = {0, 0, 1};
    // A perm with a repeated index is rejected with -1.
    EXPECT_EQ(M_rowsort(A.p(), 3, 2, bad), -1);

    R block[] = {0, 0, 1, 1, 2, 2};
    const int cp[] = {2, 0, 1};
    // M_colsort reads its permutation the other way: new column k is old column cp[k]. The result
    // is columns (2, 2), (0, 0), (1, 1), checked at offsets 0, 2 and 4 of the 2-row block.
    EXPECT_EQ(M_colsort(block, 2, 3, cp), 0);
    EXPECT_EQ(block[0], R(2));
    EXPECT_EQ(block[2], R(0));
    EXPECT_EQ(block[4], R(1));
}

// Every product against the same product of full dense matrices.
TYPED_TEST(Matrix, ProductsMatchDenseReference)
{
    using R = TypeParam;
    const int n = 4;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // upper = true zeroes entries below the diagonal, so U and V are upper triangular.
    auto fill = [&](Mat<R>& M, bool upper) {
        for (int j = 0; j < M.n; ++j)
            for (int i = 0; i < M.m; ++i)
                M(i, j) = (upper && i > j) ? R(0) : R(u(rng));
    };
    // Builds a row-indexed double table, optionally transposed, so mul can form products with A^T,
    // B^T and U^T.
    auto dense = [](Mat<R>& M, bool transpose) {
        std::vector<std::vector<double>> D(transpose ? M.n : M.m,
                                           std::vector<double>(transpose ? M.m : M.n));
        for (int i = 0; i < M.m; ++i)
            for (int j = 0; j < M.n; ++j)
                (transpose ? D[j][i] : D[i][j]) = M(i, j);
        return D;
    };
    auto mul = [](const std::vector<std::vector<double>>& X,
                  const std::vector<std::vector<double>>& Y) {
        std::vector<std::vector<double>> Z(X.size(), std::vector<double>(Y[0].size(), 0.0));
        for (size_t i = 0; i < X.size(); ++i)
            for (size_t j = 0; j < Y[0].size(); ++j)
                for (size_t k = 0; k < Y.size(); ++k)
                    Z[i][j] += X[i][k] * Y[k][j];
        return Z;
    };
    // upperOnly restricts the check to i <= j for results kept only in an upper triangle; 1e-5
    // absorbs float rounding over four-term sums.
    auto expectEq = [](Mat<R>& C, const std::vector<std::vector<double>>& Z, bool upperOnly,
                       const char* what) {
        for (size_t i = 0; i < Z.size(); ++i)
            for (size_t j = 0; j < Z[0].size(); ++j)
                if (!upperOnly || i <= j) {
                    EXPECT_NEAR(C(int(i), int(j)), Z[i][j], 1e-5) << what << " " << i << "," << j;
                }
    };
    Mat<R> A(n, n), B(n, n), U(n, n), V(n, n), C(n, n);
    fill(A, false);
    fill(B, false);
    fill(U, true);
    fill(V, true);
    const auto dA = dense(A, false), dB = dense(B, false), dU = dense(U, false),
               dV = dense(V, false), dAt = dense(A, true), dBt = dense(B, true),
               dUt = dense(U, true);
    M_mm(A.p(), B.p(), n, n, n, C.p());
    expectEq(C, mul(dA, dB), false, "mm");
    M_mtm(A.p(), B.p(), n, n, n, C.p());
    expectEq(C, mul(dAt, dB), false, "mtm");
    M_mmt(A.p(), B.p(), n, n, n, C.p());
    expectEq(C, mul(dA, dBt), false, "mmt");
    M_uu(U.p(), V.p(), n, C.p());
    expectEq(C, mul(dU, dV), true, "uu");
    M_um(U.p(), B.p(), n, n, C.p());
    expectEq(C, mul(dU, dB), false, "um");
    M_mu(A.p(), U.p(), n, n, C.p());
    expectEq(C, mul(dA, dU), false, "mu");
    M_mut(A.p(), U.p(), n, n, C.p());
    expectEq(C, mul(dA, dUt), false, "mut");
    M_mtu(A.p(), U.p(), n, n, C.p());
    expectEq(C, mul(dAt, dU), false, "mtu");
    {
        Mat<R> S(n, n); // full storage reads as symmetric from its upper part
        M_utu(U.p(), n, S.p());
        expectEq(S, mul(dUt, dU), true, "utu");
        M_uut(U.p(), n, S.p());
        expectEq(S, mul(dU, dUt), true, "uut");
        // M_smm reads S as symmetric from the upper triangle M_uut just wrote, so the reference
        // uses the full U U^T.
        M_smm(S.p(), B.p(), n, n, C.p());
        auto dS = mul(dU, dUt);
        expectEq(C, mul(dS, dB), false, "smm");
    }
    // In-place forms give what the others give.
    {
        // cols is rebuilt so each column pointer addresses W's own data block with stride n before
        // the in-place call.
        Mat<R> W = B;
        W.cols.clear();
        for (int j = 0; j < n; ++j)
            W.cols.push_back(W.data.data() + j * n);
        // M_mmb overwrites its second argument with A B and returns 0.
        EXPECT_EQ(M_mmb(A.p(), W.p(), n, n, n), 0);
        expectEq(W, mul(dA, dB), false, "mmb");
    }
    {
        Mat<R> W = V;
        W.cols.clear();
        for (int j = 0; j < n; ++j)
            W.cols.push_back(W.data.data() + j * n);
        // M_uuu overwrites the copy of V with U V; M_utuu and M_uutu then replace copies of U with
        // U^T U and U U^T.
        M_uuu(U.p(), W.p(), n);
        expectEq(W, mul(dU, dV), true, "uuu");
        Mat<R> X = U;
        X.cols.clear();
        for (int j = 0; j < n; ++j)
            X.cols.push_back(X.data.data() + j * n);
        EXPECT_EQ(M_utuu(X.p(), n), 0);
        expectEq(X, mul(dUt, dU), true, "utuu");
        Mat<R> Y = U;
        Y.cols.clear();
        for (int j = 0; j < n; ++j)
            Y.cols.push_back(Y.data.data() + j * n);
        EXPECT_EQ(M_uutu(Y.p(), n), 0);
        expectEq(Y, mul(dU, dUt), true, "uutu");
    }
    // Residual b - A x.
    R x[n] = {1, 2, 3, 4}, b[n] = {1, 1, 1, 1}, y[n];
    // Mode 2 yields y = b - A x, which the loop below recomputes with b = 1 in each row.
    M_ltv(A.p(), x, b, n, n, 2, y);
    for (int i = 0; i < n; ++i) {
        double s = 1;
        for (int j = 0; j < n; ++j)
            s -= dA[i][j] * x[j];
        EXPECT_NEAR(y[i], s, 1e-5);
    }
}

TYPED_TEST(Matrix, GaussJordan)
{
    using R = TypeParam;
    Mat<R> P(2, 2);
    P(0, 1) = 1;
    P(1, 0) = 1;
    double det = 0;
    // The swap permutation is its own inverse and has determinant -1, so the result must equal the
    // input exactly.
    ASSERT_EQ(M_invGJ(P.p(), 2, &det), 0);
    EXPECT_EQ(det, -1.0);
    EXPECT_EQ(P(0, 0), R(0));
    EXPECT_EQ(P(0, 1), R(1));
    EXPECT_EQ(P(1, 0), R(1));
    EXPECT_EQ(P(1, 1), R(0));

    Mat<R> S(2, 2); // rows (1, 2), (2, 4): the second pivot is zero
    S(0, 0) = 1;
    S(0, 1) = 2;
    S(1, 0) = 2;
    S(1, 1) = 4;
    // Elimination with row 0 turns row 1 into (0, 0), so a return of 1 with det 0 is expected.
    EXPECT_EQ(M_invGJ(S.p(), 2, &det), 1);
    EXPECT_EQ(det, 0.0);

    const double a[3][3] = {{2, -1, 0.5}, {1, 3, -2}, {0.25, 1, 4}};
    Mat<R> A(3, 3), Inv(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A(i, j) = Inv(i, j) = R(a[i][j]);
    ASSERT_EQ(M_invGJ(Inv.p(), 3, &det), 0);
    // Cofactor expansion along the first row: 2·14 + 1·4.5 + 0.5·0.25 = 32.625.
    const double want = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                        a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    EXPECT_NEAR(det, want, 1e-4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += a[i][k] * Inv(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5);
        }
}

TYPED_TEST(Matrix, CholeskyAndTriangularInverse)
{
    using R = TypeParam;
    Mat<R> I(2, 2), U(2, 2);
    I(0, 0) = I(1, 1) = 1;
    ASSERT_EQ(M_chol(I.p(), 2, U.p()), 0);
    EXPECT_EQ(U(0, 0), R(1));
    EXPECT_EQ(U(0, 1), R(0));
    EXPECT_EQ(U(1, 1), R(1));
    // On the 2 by 2 identity with n = 1 the expected code is -1. The zero matrix gives 1, and [[1,
    // 1], [1, 1]], whose second pivot 1 - 1·1 is zero, gives 2: in these two cases that is the
    // position of the first failing pivot, counted from 1.
    EXPECT_EQ(M_chol(I.p(), 1, U.p()), -1);
    Mat<R> Z(2, 2);
    EXPECT_EQ(M_chol(Z.p(), 2, U.p()), 1);
    Mat<R> Sg(2, 2); // [[1, 1], [1, 1]]: zero second pivot
    Sg(0, 0) = Sg(0, 1) = Sg(1, 1) = 1;
    EXPECT_EQ(M_chol(Sg.p(), 2, U.p()), 2);

    // X S = I for the inverse of a symmetric positive definite matrix.
    const double s[3][3] = {{4, 1, 0.5}, {1, 3, 0.2}, {0.5, 0.2, 2}};
    Mat<R> S(3, 3), F(3, 3), X(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            S(i, j) = R(s[i][j]);
    // X holds the inverse in its upper triangle, which is why the check reads X(i, k) for k >= i
    // and X(k, i) otherwise.
    ASSERT_EQ(M_cholinv(S.p(), 3, F.p(), X.p()), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += double(k >= i ? X(i, k) : X(k, i)) * s[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5);
        }
    // M_invs replaces S with its inverse, so its (0, 2) entry must match X's.
    ASSERT_EQ(M_invs(S.p(), 3, F.p()), 0);
    EXPECT_NEAR(S(0, 2), X(0, 2), 1e-6);

    Mat<R> T(3, 3); // upper triangular with a zero second diagonal element
    T(0, 0) = 1;
    T(0, 1) = 2;
    T(2, 2) = 3;
    // The zero at (1, 1) makes the expected return 2.
    EXPECT_EQ(M_tinv(T.p(), 3), 2);
    Mat<R> W(3, 3);
    const double w[3][3] = {{2, 1, -1}, {0, 4, 0.5}, {0, 0, -2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            W(i, j) = R(w[i][j]);
    ASSERT_EQ(M_tinv(W.p(), 3), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += w[i][k] * W(k, j);
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6);
        }
    EXPECT_EQ(W(2, 0), R(0)); // scratch part left zero

    // Square solve by QR: A x = b.
    Mat<R> Q(3, 4);
    const double q[3][3] = {{2, -1, 0.5}, {1, 3, -2}, {0.25, 1, 4}};
    const double xs[3] = {1, -2, 0.5};
    for (int i = 0; i < 3; ++i) {
        double bi = 0;
        for (int j = 0; j < 3; ++j) {
            Q(i, j) = R(q[i][j]);
            bi += q[i][j] * xs[j];
        }
        Q(i, 3) = R(bi);
    }
    // p = 1 right-hand side sits in column 3, built as q times xs. The solution replaces its first
    // three entries and must come back as xs = (1, -2, 0.5).
    ASSERT_EQ(M_qrdeq(Q.p(), 3, 1), 0);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(Q.cols[3][j], xs[j], 1e-5);
}
} // namespace
