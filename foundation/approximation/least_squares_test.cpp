/*
 * Checks the float and double least-squares routines against double-precision references built
 * here. NormalSolve solves the normal equations on a chosen column subset, Objective scores any
 * candidate x, and BruteNnls enumerates column subsets for the non-negative case. Each typed test
 * fills a Mat<R> whose last column carries the right-hand side and calls a routine by its TWIN
 * name. It then compares the solution read back from column n, the returned residual and the
 * status code. Reference data is taken from the values after rounding to R, so float runs are
 * judged against what the routine actually received.
 */
#include "foundation/approximation/twins_test_support.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
// These are the routine names the typed tests below call unqualified with matrices of either
// precision.
TWIN(Ls_)
TWIN(Ls_it)
TWIN(Ls_cnn)
TWIN(Ls_cge)
TWIN(Ls_cle)
TWIN(Ls_ldp)
TWIN(Ls_cint)
TWIN(Ls_cgrn)
TWIN(M_qrd)

using twins::Mat;

// Dense reference: least squares on the chosen columns by the normal equations in double.
std::vector<double> NormalSolve(const std::vector<std::vector<double>>& A,
                                const std::vector<double>& b, const std::vector<int>& cols)
{
    const int k = static_cast<int>(cols.size()), m = static_cast<int>(b.size());
    // N is the augmented k by k+1 system: entry (a, c) is the dot product of selected columns
    // cols[a] and cols[c], and column k holds column cols[a] dotted with b.
    std::vector<std::vector<double>> N(k, std::vector<double>(k + 1, 0.0));
    for (int a = 0; a < k; ++a) {
        for (int c = 0; c < k; ++c)
            for (int i = 0; i < m; ++i)
                N[a][c] += A[i][cols[a]] * A[i][cols[c]];
        for (int i = 0; i < m; ++i)
            N[a][k] += A[i][cols[a]] * b[i];
    }
    // Gauss-Jordan rather than back substitution: each pivot clears its column in every other row,
    // so after the loop N is diagonal and each unknown is one division. The pivot search only
    // looks at rows p and below, so rows already used as pivots keep their place.
    for (int p = 0; p < k; ++p) { // Gauss with partial pivoting
        int best = p;
        for (int r = p + 1; r < k; ++r)
            if (std::fabs(N[r][p]) > std::fabs(N[best][p]))
                best = r;
        std::swap(N[p], N[best]);
        for (int r = 0; r < k; ++r) {
            if (r == p)
                continue;
            // Columns left of p are already zero in the pivot row after earlier passes, so the
            // update can start at c = p.
            const double f = N[r][p] / N[p][p];
            for (int c = p; c <= k; ++c)
                N[r][c] -= f * N[p][c];
        }
    }
    std::vector<double> x(k);
    for (int p = 0; p < k; ++p)
        x[p] = N[p][k] / N[p][p];
    return x;
}

double Objective(const std::vector<std::vector<double>>& A, const std::vector<double>& b,
                 const std::vector<double>& x)
{
    // Sum of squared residuals of b - A x, using only the first x.size() columns of each row; the
    // zero vector gives the squared norm of b.
    double s = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double r = b[i];
        for (size_t j = 0; j < x.size(); ++j)
            r -= A[i][j] * x[j];
        s += r * r;
    }
    return s;
}

template <class R> class LeastSquares : public ::testing::Test
{
};
// Every LeastSquares test runs once for each precision in twins::Types.
TYPED_TEST_SUITE(LeastSquares, twins::Types);

TYPED_TEST(LeastSquares, PlainSolveMatchesNormalEquations)
{
    using R = TypeParam;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const int m = 8, n = 3;
    std::vector<std::vector<double>> A(m, std::vector<double>(n));
    std::vector<double> b(m);
    Mat<R> M(m, n + 1);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
            M(i, j) = R(A[i][j] = u(rng));
        M(i, n) = R(b[i] = u(rng));
    }
    for (int i = 0; i < m; ++i) // keep the reference on the twin's rounded data
        for (int j = 0; j < n; ++j)
            A[i][j] = M(i, j), b[i] = M(i, n);
    R res;
    // Ls_ returns 0 on success and works on M in place: the solution is read from the first n
    // entries of column n, and res is compared with the residual sum of squares.
    ASSERT_EQ(Ls_(M.p(), m, n, &res), 0);
    const auto ref = NormalSolve(A, b, {0, 1, 2});
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) {
        x[j] = M.cols[n][j];
        // The tolerance is ten times the precision-dependent tight bound, covering the gap between
        // the routine's arithmetic and the double normal-equation reference.
        EXPECT_NEAR(x[j], ref[j], twins::kTight<R> * 10);
    }
    EXPECT_NEAR(res, Objective(A, b, ref), twins::kTight<R> * 10);

    // Refinement: a well-conditioned system cannot improve by 10 % on the second pass.
    Mat<R> M2(m, n + 1);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
            M2(i, j) = R(A[i][j]);
        M2(i, n) = R(b[i]);
    }
    std::vector<R> xi(n), r(m);
    int iter = 0;
    // A fresh copy M2 is needed because the Ls_ call above already changed M; Ls_it returns the
    // solution in xi and the pass count in iter.
    ASSERT_EQ(Ls_it(M2.p(), m, n, xi.data(), r.data(), &res, &iter), 0);
    EXPECT_EQ(iter, 2);
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(xi[j], ref[j], twins::kTight<R> * 10);
    EXPECT_EQ(M2(0, 0), R(A[0][0])); // the caller's matrix is unchanged
}

TYPED_TEST(LeastSquares, UnderdeterminedGivesBasicSolution)
{
    using R = TypeParam;
    Mat<R> M(3, 4); // 2 equations; the solution column must hold all 3 unknowns
    const double a[2][3] = {{1, 2, 0.5}, {0, 1, 3}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            M(i, j) = R(a[i][j]);
    // The right-hand side is (1, 2); row 2 of M is left zero and is never an equation, since m is
    // passed as 2.
    M(0, 3) = 1;
    M(1, 3) = 2;
    R res = -1;
    // Two independent equations in three unknowns are solved exactly, so res must be exactly zero.
    // A basic solution sets at least one unknown to zero, which the count below checks.
    ASSERT_EQ(Ls_(M.p(), 2, 3, &res), 0);
    EXPECT_EQ(res, R(0));
    int zeros = 0;
    for (int j = 0; j < 3; ++j)
        zeros += M.cols[3][j] == R(0);
    EXPECT_GE(zeros, 1);
    for (int i = 0; i < 2; ++i) { // and it solves the system
        double s = 0;
        for (int j = 0; j < 3; ++j)
            s += a[i][j] * M.cols[3][j];
        EXPECT_NEAR(s, i == 0 ? 1.0 : 2.0, twins::kTight<R> * 10);
    }
}

TYPED_TEST(LeastSquares, QrRankAndResidual)
{
    using R = TypeParam;
    Mat<R> Z(3, 3);
    int perm[3];
    // An all-zero matrix is expected to give -1. The matrix D below, whose third column is the sum
    // of the first two, gives 2, and the full-rank E gives 0.
    EXPECT_EQ(M_qrd(Z.p(), 3, 3, 0, perm), -1);
    Mat<R> D(3, 3);
    const double a[3][2] = {{1, 2}, {3, -1}, {0.5, 4}};
    for (int i = 0; i < 3; ++i) {
        D(i, 0) = R(a[i][0]);
        D(i, 1) = R(a[i][1]);
        D(i, 2) = R(a[i][0] + a[i][1]);
    }
    EXPECT_EQ(M_qrd(D.p(), 3, 3, 0, perm), 2);

    // With one extra column, the squares below row n add up to the residual.
    const int m = 5, n = 2;
    Mat<R> E(m, n + 1);
    std::vector<std::vector<double>> A(m, std::vector<double>(n));
    std::vector<double> b(m);
    for (int i = 0; i < m; ++i) {
        E(i, 0) = R(A[i][0] = 1);
        E(i, 1) = R(A[i][1] = i);
        // Fitting a + c·i to i squared at i = 0..4 gives a = -2 and c = 4, with residuals 2, -1,
        // -2, -1, 2, so the expected sum below is 14.
        E(i, 2) = R(b[i] = i * i);
    }
    int p2[2];
    // extra = 1 asks M_qrd to carry the one column after the first n through the factorization, so
    // its entries n..m-1 end up holding the part of b outside the column space.
    ASSERT_EQ(M_qrd(E.p(), m, n, 1, p2), 0);
    double below = 0;
    for (int i = n; i < m; ++i)
        below += double(E.cols[n][i]) * E.cols[n][i];
    // An absolute 1e-3 on a residual of 14 leaves room for float rounding.
    EXPECT_NEAR(below, Objective(A, b, NormalSolve(A, b, {0, 1})), 1e-3);
}

// Brute force over active sets: the least-squares solution restricted to each subset of
// columns, kept when positive and when no other column could lower the objective.
std::vector<double> BruteNnls(const std::vector<std::vector<double>>& A,
                              const std::vector<double>& b)
{
    // n is read from the first row, so A must have at least one row.
    const int n = static_cast<int>(A[0].size());
    std::vector<double> best(n, 0.0);
    // The zero vector is the starting candidate, so a problem where no subset has an all-positive
    // solution returns all zeros.
    double bestObj = Objective(A, b, best);
    // Each bit of mask selects a column: for n = 4 that is 15 nonempty subsets, each solved
    // without constraints by NormalSolve.
    for (int mask = 1; mask < (1 << n); ++mask) {
        std::vector<int> cols;
        for (int j = 0; j < n; ++j)
            if (mask & (1 << j))
                cols.push_back(j);
        const auto z = NormalSolve(A, b, cols);
        bool ok = true;
        for (double v : z)
            ok = ok && v > 0;
        // A subset solution with any entry at or below zero is dropped; a zero coefficient is
        // covered by the smaller subset without that column.
        if (!ok)
            continue;
        std::vector<double> x(n, 0.0);
        for (size_t k = 0; k < cols.size(); ++k)
            x[cols[k]] = z[k];
        const double obj = Objective(A, b, x);
        // The strictly lowest objective wins, so on a tie the earlier subset is kept.
        if (obj < bestObj) {
            bestObj = obj;
            best = x;
        }
    }
    return best;
}

TYPED_TEST(LeastSquares, NonNegative)
{
    using R = TypeParam;
    // b in the cone of the columns: every unknown positive, zero residual.
    {
        Mat<R> M(3, 3);
        const double a[3][2] = {{1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 3; ++i) {
            M(i, 0) = R(a[i][0]);
            M(i, 1) = R(a[i][1]);
            // b = 2·column 0 + 3·column 1 = (2, 3, 5), which lies inside the cone of the columns,
            // so x = (2, 3).
            M(i, 2) = R(2 * a[i][0] + 3 * a[i][1]);
        }
        R x[2], r[3], res;
        ASSERT_EQ(Ls_cnn(M.p(), 3, 2, x, r, &res), 0);
        EXPECT_NEAR(x[0], 2, twins::kTight<R> * 10);
        EXPECT_NEAR(x[1], 3, twins::kTight<R> * 10);
        EXPECT_NEAR(res, 0, twins::kTight<R> * 10);
    }
    // A^T b <= 0: the zero solution, result 1, r = b.
    {
        Mat<R> M(2, 3);
        M(0, 0) = 1;
        M(1, 1) = 1;
        M(0, 2) = -1;
        M(1, 2) = -2;
        R x[2] = {9, 9}, r[2], res;
        EXPECT_EQ(Ls_cnn(M.p(), 2, 2, x, r, &res), 1);
        EXPECT_EQ(x[0], R(0));
        EXPECT_EQ(x[1], R(0));
        EXPECT_EQ(r[1], R(-2));
        EXPECT_NEAR(res, 5, 1e-6);
    }
    // Random problems against the brute-force optimum, with the KKT conditions.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 40; ++trial) {
        const int m = 6, n = 4;
        std::vector<std::vector<double>> A(m, std::vector<double>(n));
        std::vector<double> b(m);
        Mat<R> M(m, n + 1);
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j)
                A[i][j] = M(i, j) = R(u(rng));
            b[i] = M(i, n) = R(u(rng));
        }
        std::vector<R> x(n), r(m);
        R res;
        const int rc = Ls_cnn(M.p(), m, n, x.data(), r.data(), &res);
        // Both 0 and 1 count as success here; 1 is the zero-solution case shown above.
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        const auto ref = BruteNnls(A, b);
        std::vector<double> xd(x.begin(), x.end());
        EXPECT_NEAR(Objective(A, b, xd), Objective(A, b, ref), twins::kTight<R> * 20)
            << "trial " << trial;
        for (int j = 0; j < n; ++j) {
            EXPECT_GE(x[j], R(0));
            double w = 0; // gradient A^T (b - A x)
            for (int i = 0; i < m; ++i)
                w += A[i][j] * r[i];
            // Dual feasibility: w is minus half the gradient of the objective in x_j, so a
            // positive w would mean raising x_j lowers the objective.
            EXPECT_LE(w, twins::kTight<R> * 10);
            if (x[j] > R(0)) {
                // Complementary slackness: a positive unknown must sit at a stationary point in
                // its coordinate.
                EXPECT_NEAR(w, 0.0, twins::kTight<R> * 10);
            }
        }
        EXPECT_EQ(M(0, 0), R(A[0][0])); // unchanged, columns in the caller's order
    }
}

TYPED_TEST(LeastSquares, Bounds)
{
    using R = TypeParam;
    // min |x - (3, -2)| with x >= (0, 0) and x <= (1, 5).
    auto system = []() {
        // A is the 2 by 2 identity and b = (3, -2), so each bounded problem splits into two
        // one-dimensional clamps.
        Mat<R> M(2, 3);
        M(0, 0) = 1;
        M(1, 1) = 1;
        M(0, 2) = 3;
        M(1, 2) = -2;
        return M;
    };
    R x[2], r[2], res;
    {
        // Each block builds its own copy of the system, so any change one routine makes to M
        // cannot reach the next call.
        auto M = system();
        const R lo[] = {0, 0};
        ASSERT_EQ(Ls_cge(M.p(), 2, 2, lo, x, r, &res), 0);
        EXPECT_NEAR(x[0], 3, 1e-5);
        // x1 = -2 is clamped up to its bound 0, while x0 = 3 is free.
        EXPECT_NEAR(x[1], 0, 1e-5);
    }
    {
        auto M = system();
        const R up[] = {1, 5};
        ASSERT_EQ(Ls_cle(M.p(), 2, 2, up, x, r, &res), 0);
        EXPECT_NEAR(x[0], 1, 1e-5);
        EXPECT_NEAR(x[1], -2, 1e-5);
        EXPECT_NEAR(r[0], 2, 1e-5); // b - A x
    }
    {
        auto M = system();
        const R lo[] = {0, 0}, up[] = {1, 5};
        ASSERT_EQ(Ls_cint(M.p(), 2, 2, lo, up, x, &res), 0);
        EXPECT_NEAR(x[0], 1, 1e-4);
        EXPECT_NEAR(x[1], 0, 1e-4);
        // With both bounds, 3 is clamped to 1 and -2 to 0, leaving residuals 2 and -2, whose
        // squares give 4 + 4.
        EXPECT_NEAR(res, 4 + 4, 1e-3);
    }
    {
        auto M = system();
        // Equal lower and upper bounds fix each unknown, which must come back at the bound
        // whatever b is.
        const R lo[] = {0.5, 0.25}, up[] = {0.5, 0.25};
        ASSERT_EQ(Ls_cint(M.p(), 2, 2, lo, up, x, &res), 0);
        EXPECT_NEAR(x[0], 0.5, 1e-4);
        EXPECT_NEAR(x[1], 0.25, 1e-4);
    }
}

TYPED_TEST(LeastSquares, LeastDistanceAndInequalities)
{
    using R = TypeParam;
    // h <= 0: the origin is feasible.
    {
        // G holds constraint rows with h in the last column, read as G x >= h. Here that is x0 >=
        // -1 and x1 >= 0, and the origin satisfies both.
        Mat<R> G(2, 3);
        G(0, 0) = 1;
        G(1, 1) = 1;
        G(0, 2) = -1;
        G(1, 2) = 0;
        R x[3];
        ASSERT_EQ(Ls_ldp(G.p(), 2, 2, x), 0);
        EXPECT_NEAR(x[0], 0, 1e-6);
        EXPECT_NEAR(x[1], 0, 1e-6);
    }
    // x1 >= 1 and -x1 >= 0 cannot both hold.
    {
        Mat<R> G(2, 2);
        G(0, 0) = 1;
        G(0, 1) = 1;
        G(1, 0) = -1;
        G(1, 1) = 0;
        R x[2];
        // The same G with n = 1 gives rows (1 | 1) and (-1 | 0), demanding x1 >= 1 and -x1 >= 0.
        // Ls_ldp reports 1, and Ls_cgrn with a 2 by 1 A reports -5.
        EXPECT_EQ(Ls_ldp(G.p(), 2, 1, x), 1);
        Mat<R> A(2, 2);
        A(0, 0) = 1;
        A(1, 0) = 1;
        A(0, 1) = 1;
        A(1, 1) = 2;
        R res;
        EXPECT_EQ(Ls_cgrn(A.p(), 2, 1, G.p(), 2, x, &res), -5);
    }
    // Random inequality problems against a brute force over active constraint sets.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 30; ++trial) {
        const int m = 5, n = 2, mg = 3;
        std::vector<std::vector<double>> A(m, std::vector<double>(n)),
            G(mg, std::vector<double>(n));
        std::vector<double> b(m), h(mg);
        Mat<R> MA(m, n + 1), MG(mg, n + 1);
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j)
                A[i][j] = MA(i, j) = R(u(rng));
            b[i] = MA(i, n) = R(u(rng));
        }
        for (int i = 0; i < mg; ++i) {
            for (int j = 0; j < n; ++j)
                G[i][j] = MG(i, j) = R(u(rng));
            // Shifting h by -0.5 lowers the right-hand sides, so the random constraints lean
            // toward a nonempty feasible region.
            h[i] = MG(i, n) = R(u(rng) - 0.5);
        }
        // Grid search of the feasible region around the unconstrained optimum.
        double best = std::numeric_limits<double>::max();
        // A 0.01 grid over [-6, 6] squared, about 1.44 million points per trial. The grid searches
        // a subset of the feasible region, so best can only sit above the true constrained
        // minimum, up to grid resolution.
        for (double x0 = -6; x0 <= 6; x0 += 0.01)
            for (double x1 = -6; x1 <= 6; x1 += 0.01) {
                bool feasible = true;
                for (int i = 0; i < mg; ++i)
                    feasible = feasible && G[i][0] * x0 + G[i][1] * x1 >= h[i];
                if (feasible)
                    best = std::min(best, Objective(A, b, {x0, x1}));
            }
        R x[2], res;
        const int rc = Ls_cgrn(MA.p(), m, n, MG.p(), mg, x, &res);
        // No feasible grid point is taken to mean an infeasible problem, for which -5 is expected.
        if (best == std::numeric_limits<double>::max()) {
            EXPECT_EQ(rc, -5) << "trial " << trial;
            continue;
        }
        ASSERT_EQ(rc, 0) << "trial " << trial;
        for (int i = 0; i < mg; ++i)
            EXPECT_GE(G[i][0] * x[0] + G[i][1] * x[1], h[i] - 1e-4);
        const double obj = Objective(A, b, {double(x[0]), double(x[1])});
        EXPECT_LE(obj, best + 1e-4) << "trial " << trial;
        // res must equal the objective recomputed in double from the returned x.
        EXPECT_NEAR(res, obj, 1e-4);
    }
}
} // namespace
