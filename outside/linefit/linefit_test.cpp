#include "outside/linefit/linefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LineCase {
    std::string name;
    std::vector<double> x, y;
    bool ok;
    double a, b, c; // the exact line and residual RMS when ok
};

std::vector<LineCase> Cases()
{
    return {
        {"y = 2x + 1", {0, 1, 2, 3, 4}, {1, 3, 5, 7, 9}, true, 2.0, 1.0, 0.0},
        {"two points", {-1, 3}, {5, -3}, true, -2.0, 3.0, 0.0},
        // Points one unit above and below the x axis: the axis itself, residuals all 1.
        {"scatter about y = 0", {0, 0, 1, 1}, {1, -1, 1, -1}, true, 0.0, 0.0, 1.0},
        // Residuals +-0.5 about y = x: the fit splits the pairs evenly.
        {"scatter about y = x", {0, 0, 2, 2}, {0.5, -0.5, 2.5, 1.5}, true, 1.0, 0.0, 0.5},
        {"no point", {}, {}, false, 0, 0, 0},
        {"one point", {1}, {2}, false, 0, 0, 0},
        // The mean of three 0.1 is not 0.1 in binary: still no spread.
        {"equal x", {0.1, 0.1, 0.1}, {1, 2, 3}, false, 0, 0, 0},
        {"NaN y", {0, 1, 2}, {1, kNaN, 5}, false, 0, 0, 0},
        {"NaN x", {0, kNaN, 2}, {1, 3, 5}, false, 0, 0, 0},
        {"infinite x", {0, 1, kInf}, {1, 3, 5}, false, 0, 0, 0},
        {"slope beyond double", {0, 1e-300}, {0, 1e300}, false, 0, 0, 0},
    };
}

} // namespace

TEST(LinLSQ, DoubleFormFitsKnownLinesAndRefusesDegenerateSets)
{
    for (const LineCase& t : Cases()) {
        double a = -7, b = -7, c = -7;
        const bool ok = M_LinLSQ(t.x.data(), t.y.data(), static_cast<int>(t.x.size()), a, b, c);
        ASSERT_EQ(ok, t.ok) << t.name;
        if (!ok) {
            // A refused set leaves the results alone.
            EXPECT_EQ(a, -7) << t.name;
            EXPECT_EQ(b, -7) << t.name;
            EXPECT_EQ(c, -7) << t.name;
            continue;
        }
        EXPECT_NEAR(a, t.a, 1e-12) << t.name;
        EXPECT_NEAR(b, t.b, 1e-12) << t.name;
        EXPECT_NEAR(c, t.c, 1e-12) << t.name;
    }
}

TEST(LinLSQ, FloatFormAgreesWithTheDoubleForm)
{
    for (const LineCase& t : Cases()) {
        const std::vector<float> x(t.x.begin(), t.x.end()), y(t.y.begin(), t.y.end());
        float a = -7, b = -7, c = -7;
        const bool ok = M_LinLSQ(x, y, a, b, c);
        // As floats 1e300 becomes infinite: that set is refused too.
        ASSERT_EQ(ok, t.ok) << t.name;
        if (!ok) {
            EXPECT_EQ(a, -7.0f) << t.name;
            continue;
        }
        EXPECT_NEAR(a, t.a, 1e-6) << t.name;
        EXPECT_NEAR(b, t.b, 1e-6) << t.name;
        EXPECT_NEAR(c, t.c, 1e-6) << t.name;
    }
}

TEST(LinLSQ, FloatFormRefusesMismatchedVectorsAndResultsBeyondFloat)
{
    float a = -7, b = -7, c = -7;
    EXPECT_FALSE(M_LinLSQ(std::vector<float>{0, 1, 2}, std::vector<float>{1, 3}, a, b, c));
    // The slope 1e60 is a double but no float.
    EXPECT_FALSE(M_LinLSQ(std::vector<float>{0, 1e-30f}, std::vector<float>{0, 1e30f}, a, b, c));
    EXPECT_EQ(a, -7.0f);
    EXPECT_TRUE(M_LinLSQ(std::vector<float>{0, 2}, std::vector<float>{1, 5}, a, b, c));
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_FLOAT_EQ(b, 1.0f);
}

// Coordinates near 1e6 spaced by 0.01: sums of squares about zero would lose the spacing
// (1e12 against 1e-4), sums about the mean keep it.
TEST(LinLSQ, LargeOffsetKeepsTheSlope)
{
    std::vector<double> x, y;
    for (int i = 0; i <= 100; ++i) {
        x.push_back(1e6 + 0.01 * i);
        y.push_back(2.0 * x.back() + 1.0);
    }
    double a = 0, b = 0, c = 0;
    ASSERT_TRUE(M_LinLSQ(x.data(), y.data(), static_cast<int>(x.size()), a, b, c));
    EXPECT_NEAR(a, 2.0, 2.0 * 1e-9);
    // The line passes through the points: the residuals are at rounding level of y ~ 2e6.
    EXPECT_LT(c, 1e-8);
    EXPECT_NEAR(a * 1e6 + b, 2e6 + 1.0, 1e-6);

    // The float form sums the same way; x spaced 1 near 1e4 is still exact in float.
    std::vector<float> xf, yf;
    for (int i = 0; i <= 100; ++i) {
        xf.push_back(1e4f + static_cast<float>(i));
        yf.push_back(2.0f * xf.back() + 1.0f);
    }
    float af = 0, bf = 0, cf = 0;
    ASSERT_TRUE(M_LinLSQ(xf, yf, af, bf, cf));
    EXPECT_FLOAT_EQ(af, 2.0f);
    EXPECT_NEAR(bf, 1.0f, 1e-3f);
}
