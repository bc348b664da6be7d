/*
 * Checks the linear lookup and the cubic interpolating spline in both float and double, with each
 * typed test run once per type in twins::Types. The cases cover end-of-table slack and NaN,
 * repeated and too-close abscissae, table evaluation stopping at its first failure, and exact
 * reproduction of polynomials up to degree three. Expected return codes distinguish a bad table
 * (-1 for linear), a point outside it (1) and bad abscissae for the spline (2).
 */
#include "foundation/approximation/twins_test_support.h"

#include <cmath>

namespace
{
TWIN(AX_lintval)
TWIN(AX_linttab)
TWIN(AX_intspl3)
TWIN(AX_intspl3val)
TWIN(AX_intspl3tab)

template <class R> class Interpolation : public ::testing::Test
{
};
TYPED_TEST_SUITE(Interpolation, twins::Types);

TYPED_TEST(Interpolation, LinearEdgeCases)
{
    using R = TypeParam;
    // These equal the Tol<R>::eps tolerances, so the cases probe each side of the end slack.
    const double eps = std::is_same_v<R, float> ? 2e-5 : 2e-9;
    const R x[] = {0, 1, 2, 4};
    const R y[] = {10, 20, 0, 4};
    struct Case {
        int n;
        double t;
        int rc;
        double value;
    } cases[] = {
        {1, 0.0, -1, 0},          // one point is no table
        {2, 0.5, 0, 15},          // one segment
        {4, 4.0, 0, 4},           // last abscissa exactly
        {4, 4.0 + eps / 2, 0, 4}, // within eps past the end: end value
        {4, 4.0 + 2 * eps, 1, 0}, // beyond the slack
        {4, -eps / 2, 0, 10},     // within eps before the start
        {4, 3.0, 0, 2},           {4, std::nan(""), 1, 0},
    };
    // For t = 3.0 the segment from (2, 0) to (4, 4) gives 0 + 0.5 * 4 = 2. A NaN t fails like a
    // point beyond the slack.
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(AX_lintval(c.n, x, y, c.t, &v), c.rc) << "t=" << c.t;
        if (c.rc == 0) {
            EXPECT_NEAR(v, c.value, 1e-9) << "t=" << c.t;
        }
    }
}

TYPED_TEST(Interpolation, RepeatedAbscissae)
{
    using R = TypeParam;
    const R x[] = {0, 1, 1, 2, 3, 4};
    const R y[] = {0, 1, 5, 6, 7, 8};
    double v = 0;
    // The search ends on the empty interval between the equal abscissae.
    EXPECT_EQ(AX_lintval(6, x, y, 1.0, &v), 1);
    EXPECT_EQ(AX_lintval(6, x, y, 0.5, &v), 0);
    EXPECT_NEAR(v, 0.5, 1e-9);
    // t = 1.5 lies between (1, 5) and (2, 6), so the second of the two values at x = 1 is used:
    // 5.5.
    EXPECT_EQ(AX_lintval(6, x, y, 1.5, &v), 0);
    EXPECT_NEAR(v, 5.5, 1e-9);
}

TYPED_TEST(Interpolation, TableStopsAtFirstFailure)
{
    using R = TypeParam;
    const R x[] = {0, 1, 2};
    const R y[] = {0, 2, 4};
    // Target 7 lies outside the table, so out[2] and out[3] must keep their -9 markers.
    const R t[] = {0.5, 1.5, 7, 1};
    R out[] = {-9, -9, -9, -9};
    EXPECT_EQ(AX_linttab(3, x, y, 4, t, out), 1);
    EXPECT_NEAR(out[0], 1.0, 1e-6);
    EXPECT_NEAR(out[1], 3.0, 1e-6);
    EXPECT_EQ(out[2], R(-9));
    EXPECT_EQ(out[3], R(-9));
    // A one-point table and a zero target count are both rejected with -1.
    EXPECT_EQ(AX_linttab(1, x, y, 4, t, out), -1);
    EXPECT_EQ(AX_linttab(3, x, y, 0, t, out), -1);
}

// The spline reproduces every polynomial of degree <= 3 through enough points.
TYPED_TEST(Interpolation, SplineReproducesPolynomials)
{
    using R = TypeParam;
    struct Poly {
        int n;
        double a, b, c, d; // a + b x + c x^2 + d x^3
    } polys[] = {
        {2, 1, 2, 0, 0},       // line through 2 points
        {3, 1, -1, 0.5, 0},    // parabola through 3 points
        {4, 0, 1, -0.5, 0.25}, // cubic through 4 points
        {7, 2, 0, 1, -0.1},    // cubic through 7 uneven points
    };
    const double xs[] = {0, 0.7, 1.5, 2.0, 3.1, 3.5, 4.0};
    for (const Poly& p : polys) {
        // The first n entries of coef hold y, and AX_intspl3 fills further blocks of n each, read
        // back below at n - 1, 2n - 1 and 3n - 1.
        std::vector<R> x(p.n), coef(4 * p.n);
        auto f = [&](double t) { return p.a + t * (p.b + t * (p.c + t * p.d)); };
        auto f1 = [&](double t) { return p.b + t * (2 * p.c + 3 * t * p.d); };
        auto f2 = [&](double t) { return 2 * p.c + 6 * t * p.d; };
        for (int i = 0; i < p.n; ++i) {
            x[i] = R(p.n == 7 ? xs[i] : i);
            coef[i] = R(f(x[i]));
        }
        ASSERT_EQ(AX_intspl3(x.data(), coef.data(), p.n), 0);
        const double tol = twins::kTight<R> * 20;
        // Stepping by 0.13 stops at or before the last abscissa, so every t is inside the table.
        for (double t = x[0]; t <= x[p.n - 1]; t += 0.13) {
            double v, s, c;
            ASSERT_EQ(AX_intspl3val(x.data(), coef.data(), p.n, t, &v, &s, &c), 0);
            EXPECT_NEAR(v, f(t), tol) << "n=" << p.n << " t=" << t;
            EXPECT_NEAR(s, f1(t), tol * 10) << "n=" << p.n << " t=" << t;
            EXPECT_NEAR(c, f2(t), tol * 50) << "n=" << p.n << " t=" << t;
        }
        // At the last abscissa: y, b and 2c of the last coefficients.
        double v, s, c;
        ASSERT_EQ(AX_intspl3val(x.data(), coef.data(), p.n, double(x[p.n - 1]), &v, &s, &c), 0);
        EXPECT_NEAR(v, coef[p.n - 1], 1e-12);
        EXPECT_NEAR(s, coef[2 * p.n - 1], 1e-6);
        EXPECT_NEAR(c, 2.0 * coef[3 * p.n - 1], 1e-6);
    }
}

TYPED_TEST(Interpolation, SplineFailures)
{
    using R = TypeParam;
    const R x[] = {0, 1, 2, 3};
    R coef[16] = {0, 1, 0, 1};
    EXPECT_EQ(AX_intspl3(x, coef, 1), 1);
    // The second target lies 4e-5 or 4e-9 past the end, twice the slack, so only val[0] is
    // written.
    const R t[] = {1, R(3.0 + (std::is_same_v<R, float> ? 4e-5 : 4e-9))};
    R val[2] = {-1, -1};
    EXPECT_EQ(AX_intspl3tab(x, coef, 4, 2, t, val, (R*)nullptr, (R*)nullptr), 3);
    EXPECT_NEAR(val[0], 1.0, 1e-6);
    EXPECT_EQ(val[1], R(-1));
    // Equal last abscissae are refused with 2.
    const R bad[] = {0, 1, 2, 2};
    EXPECT_EQ(AX_intspl3(bad, coef, 4), 2);
    double v, s, c;
    EXPECT_EQ(AX_intspl3val(x, coef, 4, 5.0, &v, &s, &c), 1);
}

TEST(InterpolationFloat, CloseAbscissaeRefused)
{
    const float x[] = {0, 1, 1.00001f, 2};
    float coef[16] = {0, 1, 2, 3};
    // The gap of 1e-5 is below the float tolerance of 2e-5, so the nearly equal pair is refused
    // like an equal one.
    EXPECT_EQ(AX_intspl3f(x, coef, 4), 2);
}
} // namespace
