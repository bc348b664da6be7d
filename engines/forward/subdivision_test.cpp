// Edge subdivision: point counts, positions and the two models of the times between.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

// Two columns 0 and `width` apart with a sloping top edge; rows of height `height`.
struct EdgeGrid {
    Model m;
    TCDPGrid g;
    EdgeGrid(float width, float height, float rx, float rz)
    {
        m = Rect(2, 3, 0.0, width, 0.0, height, [](double, double) { return 1000.0; });
        m.z[m.Index(1, 2)] += 0.25f * width;
        TCIniGrid ini = Ini(m, rx, rz);
        EXPECT_TRUE(g.Open(&ini));
    }
};

} // namespace

TEST(Subdivision, PointCounts)
{
    struct Case {
        float steps;
        int n;
    };
    const Case cases[] = {{0.0f, 3}, {2.9f, 3}, {3.0f, 3},     {4.0f, 5},
                          {5.9f, 5}, {6.0f, 7}, {198.0f, 199}, {250.0f, 199}};
    for (const Case& c : cases) {
        EdgeGrid e(std::max(c.steps, 1e-3f) * 2.0f, c.steps * 4.0f + 1e-3f, 2.0f, 4.0f);
        if (c.steps == 0.0f)
            continue; // a zero-width column is no grid; the vertical case covers it
        EXPECT_EQ(e.g.FillXZCrushH(2, 5), c.n) << c.steps;
        EXPECT_EQ(e.g.CrushCountH(2), c.n) << c.steps;
        EXPECT_EQ(e.g.FillXZCrushV(0, 1), c.n) << c.steps;
        EXPECT_EQ(e.g.CrushCountV(0), c.n) << c.steps;
    }
    // A step so small that the ratio overflows is clamped before it becomes an integer.
    EdgeGrid tiny(1e30f, 1e30f, 1e-30f, 1e-30f);
    EXPECT_EQ(tiny.g.FillXZCrushH(0, 3), kCrushMax);
    EXPECT_EQ(tiny.g.FillXZCrushV(0, 1), kCrushMax);
}

TEST(Subdivision, PositionsKeepEndsAndMiddleExact)
{
    EdgeGrid e(37.0f, 11.0f, 1.0f, 1.0f);
    TCDPGrid& g = e.g;
    const int left = 2, right = 5;
    const int n = g.FormCrushArraysH(left, 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(n, 37);
    EXPECT_EQ(g.CrushX()[0], e.m.x[left]);
    EXPECT_EQ(g.CrushZ()[0], e.m.z[left]);
    EXPECT_EQ(g.CrushX()[n / 2], g.Xh()[left]);
    EXPECT_EQ(g.CrushZ()[n / 2], g.Zh()[left]);
    EXPECT_EQ(g.CrushX()[n - 1], e.m.x[right]);
    EXPECT_EQ(g.CrushZ()[n - 1], e.m.z[right]);
    EXPECT_EQ(g.CrushP()[0], 0.0f);
    EXPECT_EQ(g.CrushP()[n / 2], 0.5f);
    EXPECT_EQ(g.CrushP()[n - 1], 1.0f);
    for (int k = 0; k < n; ++k) {
        const float p = static_cast<float>(k) / (n - 1);
        EXPECT_NEAR(g.CrushP()[k], p, 1e-5f);
        EXPECT_NEAR(g.CrushX()[k], e.m.x[left] + p * (e.m.x[right] - e.m.x[left]), 1e-4f);
        EXPECT_NEAR(g.CrushZ()[k], e.m.z[left] + p * (e.m.z[right] - e.m.z[left]), 1e-4f);
    }
    const int nv = g.FormCrushArraysV(0, 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(nv, 11);
    for (int k = 0; k < nv; ++k)
        EXPECT_EQ(g.CrushX()[k], e.m.x[0]);
    EXPECT_EQ(g.CrushZ()[0], e.m.z[0]);
    EXPECT_EQ(g.CrushZ()[nv / 2], g.Zv()[1]);
    EXPECT_EQ(g.CrushZ()[nv - 1], e.m.z[1]);
}

TEST(Subdivision, QuadraticModelPassesThroughItsThreeTimes)
{
    EdgeGrid e(20.0f, 10.0f, 1.0f, 1.0f);
    TCDPGrid& g = e.g;
    // Times of a quadratic in the relative position are reproduced at every point.
    auto f = [](double p) { return 0.3 + 0.2 * p - 0.15 * p * p; };
    const int n = g.FormCrushArraysH(0, static_cast<float>(f(0)), static_cast<float>(f(0.5)),
                                     static_cast<float>(f(1)));
    ASSERT_EQ(n, 21);
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(g.CrushT()[k], f(static_cast<double>(k) / (n - 1)), 1e-6) << k;
    g.FormCrushArraysV(0, 0.7f, 0.7f, 0.7f);
    for (int k = 0; k < 11; ++k)
        EXPECT_NEAR(g.CrushT()[k], 0.7f, 1e-6f);
}

TEST(Subdivision, PointSourceModelChoice)
{
    EdgeGrid e(20.0f, 10.0f, 1.0f, 1.0f);
    TCDPGrid& g = e.g;
    const double v = 2000.0;
    // Bottom edge of the grid, from (0,0) to (20,0); a source on its extension.
    auto exact = [&](int k, float xs, float zs) {
        return std::hypot(g.CrushX()[k] - xs, g.CrushZ()[k] - zs) / v;
    };
    for (float xs : {-5.0f, -200.0f}) {
        const float zs = 0.0f;
        const float t0 = static_cast<float>(std::hypot(0.0 - xs, 0.0) / v);
        const float tm = static_cast<float>(std::hypot(10.0 - xs, 0.0) / v);
        const float t1 = static_cast<float>(std::hypot(20.0 - xs, 0.0) / v);
        const int n = g.FormCrushArraysH(0, t0, tm, t1, xs, zs);
        // Near: the source distance over the apparent velocity, exact for a constant one.
        // Far: the quadratic model, exact here too since the times are linear along the edge.
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(g.CrushT()[k], exact(k, xs, zs), 1e-7) << xs << ' ' << k;
    }
    // A source off the edge: near, the point model follows the hyperbola; the quadratic
    // model could not, which tells the two apart.
    const float xs = 10.0f, zs = 1.0f;
    const float t0 = static_cast<float>(std::hypot(10.0, 1.0) / v);
    const float tm = static_cast<float>(1.0 / v);
    const int n = g.FormCrushArraysH(0, t0, tm, t0, xs, zs);
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(g.CrushT()[k], exact(k, xs, zs), 1e-7) << k;
    g.FormCrushArraysH(0, t0, tm, t0);
    EXPECT_GT(std::fabs(g.CrushT()[n / 2 - 1] - exact(n / 2 - 1, xs, zs)), 1e-5);
    // Far from the edge the point-source form falls back on the quadratic model.
    const float farT[3] = {0.25f, 0.2f, 0.3f};
    g.FormCrushArraysH(0, farT[0], farT[1], farT[2], 10.0f, 500.0f);
    float quad[kCrushMax];
    std::copy_n(g.CrushT().begin(), n, quad);
    g.FormCrushArraysH(0, farT[0], farT[1], farT[2]);
    for (int k = 0; k < n; ++k)
        EXPECT_EQ(quad[k], g.CrushT()[k]);
    // Unset times near the source: each half takes its end time.
    g.FormCrushArraysH(0, 0.5e-6f, 0.0f, 0.9e-6f, 10.0f, 0.0f);
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_EQ(g.CrushT()[k], 0.5e-6f);
        EXPECT_EQ(g.CrushT()[n - 1 - k], 0.9e-6f);
    }
}
