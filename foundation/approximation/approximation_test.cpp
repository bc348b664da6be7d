#include "foundation/approximation/twins_test_support.h"

#include <cmath>
#include <string>

namespace
{
TWIN(AX_freed2fcs)
TWIN(AX_apxcoef)
TWIN(AX_apxval)
TWIN(AX_apxvals)
TWIN(AX_splsmoo)
TWIN(AX_splvals)
TWIN(AX_splconv)
TWIN(AX_polapxcoef)
TWIN(AX_polapxval)
TWIN(AX_polyapx)

template <class R> R** Basis(int n)
{
    if constexpr (std::is_same_v<R, float>)
        return AX_d2fcsf(n);
    else
        return AX_d2fcsd(n);
}

template <class R> class Approximation : public ::testing::Test
{
};
TYPED_TEST_SUITE(Approximation, twins::Types);

// The basis matrix is right when every basis function is the clamped spline of its data:
// the prescribed knot values and end slopes, and a slope continuous across inner knots.
TYPED_TEST(Approximation, BasisFunctionsAreTheirClampedSplines)
{
    using R = TypeParam;
    EXPECT_EQ(Basis<R>(0), nullptr);
    for (int n : {1, 2, 5}) {
        R** D = Basis<R>(n);
        ASSERT_NE(D, nullptr);
        EXPECT_EQ(D[n + 4], nullptr); // the spare slot
        const double h = 2.0 / (n + 1);
        // A coefficient vector selecting one basis function, with c = 1, r = 1 (x = u).
        for (int j = 0; j < n + 4; ++j) {
            std::vector<R> coef(n + 6, R(0));
            coef[j] = 1;
            coef[n + 4] = 1;
            coef[n + 5] = 1;
            auto at = [&](double u, double* v, double* s) {
                ASSERT_EQ(AX_apxval(D, n, coef.data(), u, v, s, (double*)nullptr), 0);
            };
            for (int k = 0; k <= n + 1; ++k) {
                double v, s;
                at(k * h, &v, &s);
                const double want = (j >= 1 && j <= n + 2 && k == j - 1) ? 1.0 : 0.0;
                EXPECT_NEAR(v, want, twins::kTight<R>) << "n=" << n << " j=" << j << " k=" << k;
                if (k > 0 && k <= n) {
                    double vl, sl, vr, sr;
                    at(k * h - 1e-7, &vl, &sl);
                    at(k * h + 1e-7, &vr, &sr);
                    EXPECT_NEAR(sl, sr, 1e-3) << "slope jump at knot " << k;
                }
            }
            double v, s0, s2;
            at(0.0, &v, &s0);
            at(2.0, &v, &s2);
            EXPECT_NEAR(s0, j == 0 ? 1.0 : 0.0, twins::kTight<R> * 10);
            EXPECT_NEAR(s2, j == n + 3 ? 1.0 : 0.0, twins::kTight<R> * 10);
        }
        AX_freed2fcs(D);
    }
}

TYPED_TEST(Approximation, SplineFitInterpolatesAndReproducesCubics)
{
    using R = TypeParam;
    // m = n + 4 points: the fit passes through them.
    {
        const int n = 2, m = 6;
        const R x[] = {0, 1, 2.5, 3, 4.5, 6};
        const R y[] = {1, 3, 2, 5, 4, 0};
        R val[m + 2];
        ASSERT_EQ(AX_splsmoo(n, m, x, y, val, (R*)nullptr, (R*)nullptr), 0);
        for (int i = 0; i < m; ++i)
            EXPECT_NEAR(val[i], y[i], twins::kTight<R> * 20);
        EXPECT_NEAR(val[m], 0.0, twins::kTight<R> * 20);
        EXPECT_NEAR(val[m + 1], 0.0, twins::kTight<R> * 20);
    }
    // Data on a cubic: reproduced for any n, derivatives included.
    auto f = [](double t) { return 1 + t * (0.5 + t * (-0.3 + 0.05 * t)); };
    auto f1 = [](double t) { return 0.5 + t * (-0.6 + 0.15 * t); };
    auto f2 = [](double t) { return -0.6 + 0.3 * t; };
    const int m = 40;
    std::vector<R> x(m), y(m);
    for (int i = 0; i < m; ++i) {
        x[i] = R(-2 + 0.2 * i + 0.05 * std::sin(i));
        y[i] = R(f(x[i]));
    }
    for (int n : {1, 4, 9}) {
        const int k = 7;
        std::vector<R> t(k), val(std::max(m, k + 2)), d1(k), d2(k);
        for (int i = 0; i < k; ++i)
            t[i] = R(-1.5 + 0.9 * i);
        ASSERT_EQ(
            AX_splvals(n, m, x.data(), y.data(), k, t.data(), val.data(), d1.data(), d2.data()), 0);
        const double tol = std::is_same_v<R, float> ? 2e-3 : 1e-7;
        for (int i = 0; i < k; ++i) {
            EXPECT_NEAR(val[i], f(t[i]), tol) << "n=" << n;
            EXPECT_NEAR(d1[i], f1(t[i]), tol * 10) << "n=" << n;
            EXPECT_NEAR(d2[i], f2(t[i]), tol * 100) << "n=" << n;
        }
        EXPECT_NEAR(val[k], 0.0, tol);
    }
}

TYPED_TEST(Approximation, SplineEvaluationRange)
{
    using R = TypeParam;
    const int n = 1, m = 10;
    std::vector<R> x(m), y(m);
    for (int i = 0; i < m; ++i) {
        x[i] = R(i);
        y[i] = R(i * i);
    }
    R** D = Basis<R>(n);
    std::vector<R> coef(n + 6);
    ASSERT_EQ(AX_apxcoef(D, n, m, x.data(), y.data(), coef.data()), 0);
    const double half = 4.5;
    const double slack = std::is_same_v<R, float> ? 1e-6 : 1e-10; // well inside the tolerance
    double v;
    EXPECT_EQ(
        AX_apxval(D, n, coef.data(), 9.0 + 9.0 * slack, &v, (double*)nullptr, (double*)nullptr), 0);
    EXPECT_NEAR(v, 81.0, 1e-2);
    EXPECT_EQ(
        AX_apxval(D, n, coef.data(), 9.0 + half * 1e-4 * 2, &v, (double*)nullptr, (double*)nullptr),
        -6);
    R t[] = {1, R(9.0 + half * 1e-3), 2};
    R out[] = {-1, -1, -1};
    EXPECT_EQ(AX_apxvals(D, n, coef.data(), 3, t, out, (R*)nullptr, (R*)nullptr), -6);
    EXPECT_EQ(out[1], R(-1));
    EXPECT_EQ(AX_apxvals(D, n, coef.data(), 0, t, out, (R*)nullptr, (R*)nullptr), -7);
    AX_freed2fcs(D);

    // The one-call routines report the failed evaluation: the targets before the bad abscissa
    // are evaluated, the outputs from it on are NaN (never the fitted data values that val
    // held), and the statistics of the fit (y = x^2 lies in the spline space) follow.
    const R far = R(9.0 + half * 1e-3);
    struct Case {
        std::vector<R> t;
        int bad; // index of the first target outside the range, -1 for none
    };
    const Case cases[] = {
        {{1, far, 2}, 1}, {{far, 1, 2}, 0}, {{1, 2, far}, 2}, {{R(-1), 4}, 0}, {{1, 2, 3}, -1}};
    for (const bool bounded : {false, true}) {
        for (const Case& c : cases) {
            const int k = static_cast<int>(c.t.size());
            std::vector<R> val(std::max(m, k + 2), R(-1)), d1(k, R(-1)), d2(k, R(-1));
            const int rc = bounded ? AX_splconv(n, 0.0, m, x.data(), y.data(), k, c.t.data(),
                                                val.data(), d1.data(), d2.data())
                                   : AX_splvals(n, m, x.data(), y.data(), k, c.t.data(), val.data(),
                                                d1.data(), d2.data());
            const std::string what =
                (bounded ? "splconv bad=" : "splvals bad=") + std::to_string(c.bad);
            EXPECT_EQ(rc, c.bad < 0 ? 0 : -6) << what;
            const int good = c.bad < 0 ? k : c.bad;
            for (int i = 0; i < k; ++i) {
                const double tt = c.t[i];
                if (i < good) {
                    EXPECT_NEAR(val[i], tt * tt, 1e-2) << what << " i=" << i;
                    EXPECT_NEAR(d1[i], 2 * tt, 1e-2) << what << " i=" << i;
                    EXPECT_NEAR(d2[i], 2.0, 1e-2) << what << " i=" << i;
                } else {
                    EXPECT_TRUE(std::isnan(val[i])) << what << " i=" << i << " " << val[i];
                    EXPECT_TRUE(std::isnan(d1[i])) << what << " i=" << i;
                    EXPECT_TRUE(std::isnan(d2[i])) << what << " i=" << i;
                }
            }
            EXPECT_NEAR(val[k], 0.0, 1e-3) << what << ": root-mean-square deviation";
            EXPECT_NEAR(val[k + 1], 0.0, 1e-3) << what << ": largest deviation";
        }
    }
    std::vector<R> val(std::max(m, 5), R(-1));
    const R tt[] = {1, far, 2};
    EXPECT_EQ(AX_splvals(0, m, x.data(), y.data(), 3, tt, val.data(), (R*)nullptr, (R*)nullptr),
              -10);
    const R dup[] = {0, 1, 1, 2, 3, 4, 5};
    EXPECT_EQ(AX_splsmoo(1, 7, dup, dup, val.data(), (R*)nullptr, (R*)nullptr), -4);
}

TYPED_TEST(Approximation, ConvexFitOfConcaveBump)
{
    using R = TypeParam;
    const int m = 30, n = 4, k = n + 2;
    std::vector<R> x(m), y(m);
    for (int i = 0; i < m; ++i) {
        x[i] = R(i);
        y[i] = R(0.01 * i * i + 3.0 * std::exp(-0.5 * (i - 15.0) * (i - 15.0) / 9.0));
    }
    // The knots in x: c = 14.5, r = 14.5, knots at u = 0, h, .., 2.
    std::vector<R> t(k), val(std::max(m, k + 2)), d2(k);
    for (int i = 0; i < k; ++i)
        t[i] = R(14.5 * (i * 2.0 / (n + 1)));
    ASSERT_EQ(
        AX_splconv(n, 0.0, m, x.data(), y.data(), k, t.data(), val.data(), (R*)nullptr, d2.data()),
        0);
    for (int i = 0; i < k; ++i)
        EXPECT_GE(d2[i], -1e-4) << "knot " << i;
    // With the bound already met by the plain fit, the bounded fit is the plain fit.
    std::vector<R> y2(m), plain(std::max(m, k + 2)), bounded(std::max(m, k + 2));
    for (int i = 0; i < m; ++i)
        y2[i] = R(0.02 * (i - 10.0) * (i - 10.0));
    ASSERT_EQ(
        AX_splvals(n, m, x.data(), y2.data(), k, t.data(), plain.data(), (R*)nullptr, (R*)nullptr),
        0);
    ASSERT_EQ(AX_splconv(n, 0.0, m, x.data(), y2.data(), k, t.data(), bounded.data(), (R*)nullptr,
                         (R*)nullptr),
              0);
    for (int i = 0; i < k; ++i)
        EXPECT_NEAR(bounded[i], plain[i], (std::is_same_v<R, float> ? 2e-3 : 1e-8));
    EXPECT_EQ(AX_splconv(0, 0.0, m, x.data(), y.data(), k, t.data(), val.data(), (R*)nullptr,
                         (R*)nullptr),
              -10);
    EXPECT_EQ(AX_splconv(n, -1.0, m, x.data(), y.data(), k, t.data(), val.data(), (R*)nullptr,
                         (R*)nullptr),
              -2);
}

TYPED_TEST(Approximation, ChebyshevFit)
{
    using R = TypeParam;
    // Degree 1 is refused by the fit and by the one-call routine.
    R x[] = {0, 1, 2, 3};
    const R y[] = {1, 2, 5, 10};
    R coef[16];
    EXPECT_EQ(AX_polapxcoef(1, 4, x, y, coef), 1);
    R t[] = {0.5};
    R out[3];
    EXPECT_EQ(AX_polyapx(1, 4, x, y, 1, t, out, (R*)nullptr, (R*)nullptr), -1);

    // m = d + 1 points are interpolated; a quadratic is reproduced with its derivatives.
    ASSERT_EQ(AX_polapxcoef(3, 4, x, y, coef), 0);
    EXPECT_NEAR(coef[3 + 3], 0.0, twins::kTight<R> * 10);
    EXPECT_NEAR(coef[3 + 4], 0.0, twins::kTight<R> * 10);
    EXPECT_EQ(x[3], R(3)); // the caller's abscissae come back

    R tq[] = {0.25, 1.5, 3};
    R d1[3], d2[3];
    R vv[5]; // k values and the two statistics
    ASSERT_EQ(AX_polyapx(2, 4, x, y, 3, tq, vv, d1, d2), 0);
    for (int i = 0; i < 3; ++i) {
        const double s = tq[i];
        EXPECT_NEAR(vv[i], 1 + s * s, twins::kTight<R> * 10); // y = 1 + x^2
        EXPECT_NEAR(d1[i], 2 * s, twins::kTight<R> * 10);
        EXPECT_NEAR(d2[i], 2.0, twins::kTight<R> * 20);
    }

    // Only the first derivative asked for.
    ASSERT_EQ(AX_polapxcoef(2, 4, x, y, coef), 0);
    R tt[] = {1};
    R only[1] = {0};
    EXPECT_EQ(AX_polapxval(2, coef, 1, tt, (R*)nullptr, only, (R*)nullptr), 0);
    EXPECT_NEAR(only[0], 2.0, twins::kTight<R> * 10);
    EXPECT_EQ(AX_polapxval(2, coef, 1, tt, (R*)nullptr, (R*)nullptr, (R*)nullptr), -5);

    // Evaluation range: 1e-5 of the half-range past the end is accepted, 1e-4 is not.
    R near[] = {R(3 + 1.5 * 1e-5)};
    EXPECT_EQ(AX_polapxval(2, coef, 1, near, only, (R*)nullptr, (R*)nullptr), 0);
    EXPECT_NEAR(only[0], 10.0, twins::kTight<R> * 10);
    R far[] = {R(3 + 1.5 * 1e-4)};
    EXPECT_EQ(AX_polapxval(2, coef, 1, far, only, (R*)nullptr, (R*)nullptr), -4);

    // Equal abscissae: refused, the caller's array intact.
    R dup[] = {0, 1, 1, 3};
    EXPECT_EQ(AX_polapxcoef(2, 4, dup, y, coef), -2);
    EXPECT_EQ(dup[1], R(1));
    EXPECT_EQ(dup[2], R(1));
    EXPECT_EQ(dup[3], R(3));
    // A zero range never turns the caller's abscissae into NaN.
    R same[] = {2, 2, 2, 2};
    EXPECT_EQ(AX_polapxcoef(2, 4, same, y, coef), -2);
    EXPECT_EQ(same[0], R(2));
}
} // namespace
