// Travel times against closed-form solutions on small grids. Every bound is stated where it
// is checked; the refinement tests show the error falls when the grid or the steps do.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

using Exact = std::function<double(double x, double z)>;

// The error figures are printed only when QV_FORWARD_REPORT is set, so a plain run shows
// nothing but the test results.
template <typename... Args> void Report(fmt::format_string<Args...> format, Args&&... args)
{
    static const bool wanted = std::getenv("QV_FORWARD_REPORT") != nullptr;
    if (wanted)
        fmt::print(format, std::forward<Args>(args)...);
}

struct Error {
    double maxAbs = 0.0;
    double maxRel = 0.0;
};

// Error over the nodes of rows [firstRow, lastRow] (all rows by default).
Error Compare(const Model& m, const float* T, const Exact& exact, int firstRow = 0,
              int lastRow = -1)
{
    if (lastRow < 0)
        lastRow = m.nz - 1;
    Error e;
    for (int c = 0; c < m.columns; ++c) {
        for (int r = firstRow; r <= lastRow; ++r) {
            const int i = m.Index(c, r);
            const double t = exact(m.x[i], m.z[i]);
            const double err = std::fabs(T[i] - t);
            e.maxAbs = std::max(e.maxAbs, err);
            if (t > 0.0)
                e.maxRel = std::max(e.maxRel, err / t);
        }
    }
    return e;
}

// Invariants of every built first-leg field: times positive except at the source node, and
// no neighbour difference faster than the slowest velocity allows.
void CheckInvariants(const Model& m, const TCDPGrid& g, const TCEikonal& f, double vMin)
{
    int zeros = 0;
    for (int c = 0; c < m.columns; ++c) {
        for (int r = g.FirstActiveRow; r < m.nz; ++r) {
            const int i = m.Index(c, r);
            ASSERT_GE(f.T[i], 0.0f);
            if (f.T[i] == 0.0f) {
                ++zeros;
                EXPECT_NEAR(m.x[i], f.SnappedSource.x, 1e-3);
                EXPECT_NEAR(m.z[i], f.SnappedSource.y, 1e-3);
            }
            auto check = [&](int j) {
                const double d = std::hypot(m.x[i] - m.x[j], m.z[i] - m.z[j]);
                EXPECT_LE(std::fabs(f.T[i] - f.T[j]), d / vMin * (1.0 + 1e-5) + 1e-7)
                    << i << ' ' << j;
            };
            if (r + 1 < m.nz)
                check(i + 1);
            if (c + 1 < m.columns)
                check(i + m.nz);
        }
    }
    EXPECT_LE(zeros, 1);
}

double Homogeneous(double v, BCFPoint s, double x, double z)
{
    return std::hypot(x - s.x, z - s.y) / v;
}

} // namespace

// ---------------------------------------------------------------------------------------
// A0: plane wave in constant velocity, seeded along the bottom row through the second leg.
namespace
{

// Max error of a plane wave at `deg` from the vertical on a grid of cell size `cell`.
Error PlaneWave(double deg, double cell, float step)
{
    const double v = 2000.0;
    const double width = 400.0, height = 200.0;
    const int columns = static_cast<int>(width / cell) + 1;
    const int nz = static_cast<int>(height / cell) + 1;
    Model m = Rect(columns, nz, 0.0, cell, -height, cell, [&](double, double) { return v; });
    TCIniGrid ini = Ini(m, step, step);
    TCDPGrid g;
    EXPECT_TRUE(g.Open(&ini));
    const double s = std::sin(deg * M_PI / 180.0), c = std::cos(deg * M_PI / 180.0);
    const double t0 = 0.05;
    // Beyond the seeded row's left end the first arrival comes from its end node.
    const Exact exact = [&](double x, double z) {
        const double xi = x - (z + height) * s / c;
        if (xi >= 0.0)
            return t0 + (x * s + (z + height) * c) / v;
        return t0 + std::hypot(x, z + height) / v;
    };
    TCEikonal first(&g, true);
    EXPECT_TRUE(first.Ok);
    for (int col = 0; col < columns; ++col) {
        const int i = m.Index(col, 0);
        first.T[i] = static_cast<float>(exact(m.x[i], m.z[i]));
        first.W[i] = -1;
        if (col + 1 < columns)
            first.Th[i] = static_cast<float>(exact(g.Xh()[i], g.Zh()[i]));
    }
    TCEikonal second(&g, false);
    EXPECT_EQ(second.Init(&first), 0);
    EXPECT_EQ(static_cast<int>(second.Front.size()), columns + 1) << "one record per column";
    for (int col = 0; col < columns; ++col) {
        const TCWFRec& r = second.Front[col + 1];
        EXPECT_EQ(r.node, m.Index(col, 0));
        EXPECT_EQ(r.time, first.T[r.node]);
    }
    EXPECT_EQ(second.Build(), TCBuildStatus::Complete);
    return Compare(m, second.T, exact);
}

} // namespace

TEST(AnalyticA0, VerticalPlaneWaveOnFlatLinesIsExactToRounding)
{
    const Error e = PlaneWave(0.0, 10.0, 1.0f);
    // Only float rounding of times near 0.15 s: a few units in the last place.
    EXPECT_LT(e.maxAbs, 1e-7);
}

TEST(AnalyticA0, InclinedPlaneWaves)
{
    for (double deg : {30.0, 60.0}) {
        const Error e = PlaneWave(deg, 10.0, 1.0f);
        // A front crossing cells from a straight line source: below half a step's time.
        EXPECT_LT(e.maxAbs, 0.5 * 1.0 / 2000.0) << deg;
        Report("A0 {:g} deg: {:g}\n", deg, e.maxAbs);
    }
}

TEST(AnalyticA0, RefinementShrinksTheError)
{
    const Error coarse = PlaneWave(30.0, 20.0, 2.0f);
    const Error fine = PlaneWave(30.0, 10.0, 1.0f);
    Report("A0 refine: {:g} -> {:g}\n", coarse.maxAbs, fine.maxAbs);
    EXPECT_LT(fine.maxAbs, coarse.maxAbs);
}

// ---------------------------------------------------------------------------------------
// A1: point source in constant velocity.
namespace
{

constexpr double kV1 = 2000.0;

Model Box(double cell)
{
    const int columns = static_cast<int>(400.0 / cell) + 1;
    const int nz = static_cast<int>(200.0 / cell) + 1;
    return Rect(columns, nz, 0.0, cell, -200.0, cell, [](double, double) { return kV1; });
}

Error PointSource(double cell, float step, BCFPoint src, Solved* keep = nullptr,
                  Model* model = nullptr)
{
    Model m = Box(cell);
    Solved s = Solve(m, step, step, src);
    EXPECT_EQ(s.init, 0);
    if (s.init != 0)
        return {1e9, 1e9};
    EXPECT_EQ(s.field->Status, TCBuildStatus::Complete);
    CheckInvariants(m, *s.grid, *s.field, kV1);
    const Error e =
        Compare(m, s.field->T, [&](double x, double z) { return Homogeneous(kV1, src, x, z); });
    if (keep != nullptr) {
        *keep = std::move(s);
        *model = std::move(m);
    }
    return e;
}

} // namespace

TEST(AnalyticA1, SourcesOnNodesEdgesAndInsideCells)
{
    const BCFPoint sources[] = {
        {200.0f, -100.0f, 0.0f}, // node
        {200.0f, -104.0f, 0.0f}, // vertical edge
        {204.0f, -100.0f, 0.0f}, // horizontal edge
        {203.0f, -106.5f, 0.0f}, // inside a cell
        {153.0f, 0.0f, 0.0f},    // on the surface
        {57.0f, -193.0f, 0.0f},  // at depth, near the left end
        {400.0f, -47.0f, 0.0f},  // on the right end of the profile
    };
    for (const BCFPoint& src : sources) {
        const Error e = PointSource(10.0, 1.0f, src);
        // Straight rays through cells of a tenth of the offset: well below half a percent.
        EXPECT_LT(e.maxRel, 0.005) << src.x << ' ' << src.y;
        EXPECT_LT(e.maxAbs, 0.2 * 10.0 / kV1) << src.x << ' ' << src.y;
        Report("A1 ({:g}, {:g}): rel {:g} abs {:g}\n", src.x, src.y, e.maxRel, e.maxAbs);
    }
}

TEST(AnalyticA1, SeededCornersTakeDistanceOverVelocity)
{
    const BCFPoint src(203.0f, -106.5f, 0.0f);
    Model m = Box(10.0);
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    TCEikonal f(&g, true);
    ASSERT_EQ(f.Init(src), 0);
    const int s = f.SourceCell;
    const int corners[4] = {s, s + g.Nz, s - 1, s + g.Nz - 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.Front[k + 1].node, corners[k]);
        EXPECT_FLOAT_EQ(f.Front[k + 1].time, static_cast<float>(Homogeneous(
                                                 kV1, src, m.x[corners[k]], m.z[corners[k]])));
    }
}

TEST(AnalyticA1, MirrorSymmetryAndReciprocity)
{
    Solved s;
    Model m;
    PointSource(10.0, 1.0f, BCFPoint(200.0f, -100.0f, 0.0f), &s, &m);
    ASSERT_TRUE(s.field);
    double worst = 0.0;
    for (int c = 0; c < m.columns; ++c) {
        for (int r = 0; r < m.nz; ++r) {
            const float a = s.field->T[m.Index(c, r)];
            const float b = s.field->T[m.Index(m.columns - 1 - c, r)];
            worst = std::max(worst, static_cast<double>(std::fabs(a - b)) / std::max(a, 1e-6f));
        }
    }
    Report("A1 mirror: {:g}\n", worst);
    // Left and right of a source on the symmetry axis the fields agree to float rounding.
    EXPECT_LT(worst, 1e-5);

    // Reciprocity between node pairs: the time from A at B against the time from B at A.
    const BCFPoint pts[] = {{50.0f, -20.0f, 0.0f}, {330.0f, -150.0f, 0.0f}, {210.0f, 0.0f, 0.0f}};
    for (const BCFPoint& a : pts) {
        for (const BCFPoint& b : pts) {
            if (&a == &b)
                continue;
            Model ma = Box(10.0), mb = Box(10.0);
            Solved sa = Solve(ma, 1.0f, 1.0f, a);
            Solved sb = Solve(mb, 1.0f, 1.0f, b);
            auto nodeOf = [&](const BCFPoint& p) {
                return ma.Index(static_cast<int>(std::lround(p.x / 10.0)),
                                static_cast<int>(std::lround((p.y + 200.0) / 10.0)));
            };
            const double tab = sa.field->T[nodeOf(b)];
            const double tba = sb.field->T[nodeOf(a)];
            EXPECT_NEAR(tab, tba, 0.002 * tab) << a.x << ' ' << b.x;
        }
    }
}

TEST(AnalyticA1, RefinementShrinksTheError)
{
    // In constant velocity a ray is straight inside any cell, so the error comes from the
    // subdivision of the edges it crosses: it falls with the steps Rx and Rz.
    const BCFPoint src(203.0f, -106.5f, 0.0f);
    const Error coarse = PointSource(10.0, 2.0f, src);
    const Error fine = PointSource(10.0, 1.0f, src);
    const Error finer = PointSource(10.0, 0.5f, src);
    Report("A1 refine: {:g} -> {:g} -> {:g}\n", coarse.maxAbs, fine.maxAbs, finer.maxAbs);
    EXPECT_LT(fine.maxAbs, coarse.maxAbs);
    EXPECT_LT(finer.maxAbs, fine.maxAbs * 0.5);
}

// ---------------------------------------------------------------------------------------
// A2: linear gradient v = v0 + g d below a flat surface.
namespace
{

Error Gradient(double g, double cell, float step)
{
    const double v0 = 1500.0;
    const double width = 2000.0, depth = 1000.0;
    const int columns = static_cast<int>(width / cell) + 1;
    const int nz = static_cast<int>(depth / cell) + 1;
    Model m =
        Rect(columns, nz, 0.0, cell, -depth, cell, [&](double, double z) { return v0 + g * (-z); });
    const BCFPoint src(500.0f, 0.0f, 0.0f);
    Solved s = Solve(m, step, step, src);
    EXPECT_EQ(s.init, 0);
    if (s.init != 0)
        return {1e9, 1e9};
    CheckInvariants(m, *s.grid, *s.field, v0);
    return Compare(m, s.field->T, [&](double x, double z) {
        const double vs = v0, vr = v0 + g * (-z);
        const double r2 = (x - src.x) * (x - src.x) + z * z;
        return std::acosh(1.0 + g * g * r2 / (2.0 * vs * vr)) / g;
    });
}

} // namespace

TEST(AnalyticA2, LinearGradient)
{
    for (double g : {0.5, 1.0}) {
        const Error e = Gradient(g, 25.0, 2.5f);
        Report("A2 g={:g}: rel {:g} abs {:g}\n", g, e.maxRel, e.maxAbs);
        // Cells take a constant velocity from their centre: about a percent at 40 cells.
        EXPECT_LT(e.maxRel, 0.01) << g;
    }
}

TEST(AnalyticA2, RefinementShrinksTheError)
{
    const Error coarse = Gradient(1.0, 50.0, 5.0f);
    const Error fine = Gradient(1.0, 25.0, 2.5f);
    Report("A2 refine: {:g} -> {:g}\n", coarse.maxAbs, fine.maxAbs);
    EXPECT_LT(fine.maxAbs, coarse.maxAbs * 0.75);
}

// ---------------------------------------------------------------------------------------
// A3, A4: two layers, v1 over v2, interface depth h below a flat surface.
namespace
{

constexpr double kLayer1 = 1500.0, kLayer2 = 3000.0, kDepth = 100.0;
constexpr int kInterfaceFromTop = 10; // rows of 10 m down to the interface

// 101 columns over 1000 m, 21 rows over 200 m; the interface is node row 10 (from below).
Model TwoLayers()
{
    return Rect(101, 21, 0.0, 10.0, -200.0, 10.0,
                [](double, double z) { return z > -kDepth ? kLayer1 : kLayer2; });
}

double Intercept()
{
    return 2.0 * kDepth * std::sqrt(kLayer2 * kLayer2 - kLayer1 * kLayer1) / (kLayer1 * kLayer2);
}

double FirstArrival(double offset)
{
    return std::min(offset / kLayer1, offset / kLayer2 + Intercept());
}

Error SurfaceError(const Model& m, const float* T, const std::function<double(double)>& exact,
                   double minOffset, double xs)
{
    Error e;
    for (int c = 0; c < m.columns; ++c) {
        const int i = m.Index(c, m.nz - 1);
        const double off = std::fabs(m.x[i] - xs);
        if (off < minOffset)
            continue;
        const double t = exact(off);
        e.maxAbs = std::max(e.maxAbs, std::fabs(T[i] - t));
        if (t > 0)
            e.maxRel = std::max(e.maxRel, std::fabs(T[i] - t) / t);
    }
    return e;
}

// Second leg of a two-leg wave over the grid of `waveCode`, for a surface source at xs.
struct TwoLegs {
    Model m = TwoLayers();
    TCDPGrid grid;
    std::unique_ptr<TCEikonal> first, second;
    TwoLegs(int waveCode, float conv, float xs, float step)
    {
        m.horizons = {{kInterfaceFromTop, conv}};
        TCIniGrid ini = Ini(m, step, step, waveCode, 0);
        EXPECT_TRUE(grid.Open(&ini)) << grid.Failure;
        first = std::make_unique<TCEikonal>(&grid, true);
        second = std::make_unique<TCEikonal>(&grid, false);
        EXPECT_EQ(first->Init(BCFPoint(xs, 0.0f, 0.0f)), 0);
        EXPECT_EQ(first->Build(), TCBuildStatus::Complete);
        EXPECT_EQ(second->Init(first.get()), 0);
        EXPECT_EQ(static_cast<int>(second->Front.size()), m.columns + 1);
        EXPECT_EQ(second->Build(), TCBuildStatus::Complete);
    }
};

} // namespace

TEST(AnalyticA3, TwoLayerFirstArrivals)
{
    Model m = TwoLayers();
    const float xs = 100.0f;
    Solved s = Solve(m, 1.0f, 1.0f, BCFPoint(xs, 0.0f, 0.0f));
    ASSERT_EQ(s.init, 0);
    ASSERT_EQ(s.field->Status, TCBuildStatus::Complete);
    CheckInvariants(m, *s.grid, *s.field, kLayer1);
    const Error e = SurfaceError(m, s.field->T, FirstArrival, 0.0, xs);
    Report("A3 flat: rel {:g} abs {:g}\n", e.maxRel, e.maxAbs);
    // Direct and head waves: within half a percent and a millisecond.
    EXPECT_LT(e.maxRel, 0.005);
    EXPECT_LT(e.maxAbs, 1e-3);
    // Beyond the crossover the head wave arrives first, and the grid shows it.
    const double cross = 2.0 * kDepth * std::sqrt((kLayer2 + kLayer1) / (kLayer2 - kLayer1));
    const int far = m.Index(m.columns - 1, m.nz - 1);
    ASSERT_GT(m.x[far] - xs, cross * 1.5);
    EXPECT_LT(s.field->T[far], (m.x[far] - xs) / kLayer1 * 0.9);
}

TEST(AnalyticA3, DippingInterface)
{
    const double dip = 5.0 * M_PI / 180.0, h0 = 60.0;
    const int columns = 101, nz = 21, below = 5;
    Model m;
    m.columns = columns;
    m.nz = nz;
    m.x.resize(m.N());
    m.z.resize(m.N());
    m.v.resize(m.N());
    for (int c = 0; c < columns; ++c) {
        const double x = c * 10.0;
        const double zi = -h0 - x * std::tan(dip);
        for (int r = 0; r < nz; ++r) {
            const int i = m.Index(c, r);
            m.x[i] = static_cast<float>(x);
            m.z[i] =
                static_cast<float>(r <= below ? zi - (below - r) * 10.0
                                              : zi * (1.0 - (r - below) / double(nz - 1 - below)));
            m.v[i] = static_cast<float>(r <= below ? kLayer2 : kLayer1);
        }
    }
    Solved s = Solve(m, 0.5f, 0.5f, BCFPoint(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(s.init, 0);
    ASSERT_EQ(s.field->Status, TCBuildStatus::Complete);
    CheckInvariants(m, *s.grid, *s.field, kLayer1);
    const double thc = std::asin(kLayer1 / kLayer2);
    const double hPerp = h0 * std::cos(dip);
    const Error e = SurfaceError(
        m, s.field->T,
        [&](double x) {
            return std::min(x / kLayer1, x * std::sin(thc + dip) / kLayer1 +
                                             2.0 * hPerp * std::cos(thc) / kLayer1);
        },
        0.0, 0.0);
    Report("A3 dipping: rel {:g} abs {:g}\n", e.maxRel, e.maxAbs);
    EXPECT_LT(e.maxRel, 0.005);
    EXPECT_LT(e.maxAbs, 1e-3);
}

TEST(AnalyticA3, RefinementShrinksTheError)
{
    const float xs = 100.0f;
    double errs[2];
    const float steps[2] = {2.5f, 0.625f};
    for (int k = 0; k < 2; ++k) {
        Model m = TwoLayers();
        Solved s = Solve(m, steps[k], steps[k], BCFPoint(xs, 0.0f, 0.0f));
        ASSERT_EQ(s.init, 0);
        errs[k] = SurfaceError(m, s.field->T, FirstArrival, 0.0, xs).maxAbs;
    }
    Report("A3 refine: {:g} -> {:g}\n", errs[0], errs[1]);
    EXPECT_LT(errs[1], errs[0]);
}

TEST(AnalyticA4, ReflectedMonotype)
{
    const float xs = 300.0f;
    TwoLegs w(10, 1.0f, xs, 1.0f);
    EXPECT_EQ(w.grid.FirstActiveRow, w.m.nz - 1 - kInterfaceFromTop);
    // Above the reflector the second leg is the field of the mirrored source.
    const Error e = Compare(
        w.m, w.second->T,
        [&](double x, double z) { return std::hypot(x - xs, z + 2.0 * kDepth) / kLayer1; },
        w.grid.FirstActiveRow);
    Report("A4 reflected: rel {:g} abs {:g}\n", e.maxRel, e.maxAbs);
    EXPECT_LT(e.maxRel, 0.005);
    // The reflection at the source is the two-way vertical time.
    EXPECT_NEAR(w.second->T[w.m.Index(30, w.m.nz - 1)], 2.0 * kDepth / kLayer1,
                0.002 * 2.0 * kDepth / kLayer1);
}

TEST(AnalyticA4, HeadMonotype)
{
    const float xs = 100.0f, step = 1.0f;
    TwoLegs w(12, 1.0f, xs, step);
    const double thc = std::asin(kLayer1 / kLayer2);
    const double critical = 2.0 * kDepth * std::tan(thc);
    const Error e = SurfaceError(
        w.m, w.second->T, [](double x) { return x / kLayer2 + Intercept(); }, critical + 50.0, xs);
    Report("A4 head: rel {:g} abs {:g}\n", e.maxRel, e.maxAbs);
    // The wave runs in a layer 2 Rz thick below the interface: about 2 Rz / v1 late at most.
    EXPECT_LT(e.maxAbs, 2.0 * step / kLayer1 + 0.002 * 0.4);
}

TEST(AnalyticA4, ReflectedConverted)
{
    const float xs = 300.0f;
    const double c = 0.6;
    TwoLegs w(11, static_cast<float>(c), xs, 1.0f);
    auto exact = [&](double x) {
        // Least time over the conversion point, by a dense search refined by golden section.
        auto t = [&](double xi) {
            return std::hypot(xi, kDepth) / kLayer1 + std::hypot(x - xi, kDepth) / (c * kLayer1);
        };
        double a = std::min(0.0, x), b = std::max(0.0, x);
        for (int it = 0; it < 200; ++it) {
            const double m1 = a + (b - a) * 0.381966, m2 = a + (b - a) * 0.618034;
            if (t(m1) < t(m2))
                b = m2;
            else
                a = m1;
        }
        return t(0.5 * (a + b));
    };
    const Error e = SurfaceError(w.m, w.second->T, exact, 0.0, xs);
    Report("A4 converted: rel {:g} abs {:g}\n", e.maxRel, e.maxAbs);
    EXPECT_LT(e.maxRel, 0.005);
}

TEST(AnalyticA4, RefinementShrinksTheError)
{
    const float xs = 300.0f;
    auto reflected = [&](float step) {
        TwoLegs w(10, 1.0f, xs, step);
        return Compare(
                   w.m, w.second->T,
                   [&](double x, double z) {
                       return std::hypot(x - xs, z + 2.0 * kDepth) / kLayer1;
                   },
                   w.grid.FirstActiveRow)
            .maxAbs;
    };
    // The head wave's layer is 2 Rz thick: halving Rz brings it closer to the interface.
    auto head = [&](float step) {
        TwoLegs w(12, 1.0f, 100.0f, step);
        const double critical = 2.0 * kDepth * std::tan(std::asin(kLayer1 / kLayer2));
        return SurfaceError(
                   w.m, w.second->T, [](double x) { return x / kLayer2 + Intercept(); },
                   critical + 50.0, 100.0)
            .maxAbs;
    };
    const double r1 = reflected(2.0f), r2 = reflected(0.5f);
    const double h1 = head(4.0f), h2 = head(1.0f);
    Report("A4 refine: reflected {:g} -> {:g}, head {:g} -> {:g}\n", r1, r2, h1, h2);
    EXPECT_LT(r2, r1);
    EXPECT_LT(h2, h1);
}

// ---------------------------------------------------------------------------------------
// A5: point sources on a grid whose h-lines slope (10 degrees), constant velocity.
//
// Sloping lines alone cost nothing: sources on nodes, on vertical edges and inside cells
// keep the A1 bounds. A source on a sloping (or flat) h-line edge between the columns needs
// more than the cell that holds it (a point on an upper edge belongs to the cell below):
// - The cell across the edge is started from the source as well, as the left cell is for a
//   source on a vertical edge. Reached only by the up (or down) shot, a front crossing from
//   the edge's subdivision points, each ray to it would detour through a point beside the
//   source, up to one point spacing h late.
// - The source's cell column, up and down from the edge while the velocity stays the same,
//   and the cells beside the two cells of the edge (when all of them share that velocity)
//   take straight times from the source. Steep rays close to the source cross the edges
//   around it between subdivision points; in flat cells (here five times wider than high)
//   the column above a corner was otherwise frozen from that corner alone, up to a quarter
//   late whatever Rx.
// Both apply only to such sources; a source on a node, on a vertical edge or inside a cell
// starts as before.
namespace
{

constexpr double kDip = 10.0;
constexpr int kSlopedColumns = 31, kSlopedRows = 17;
constexpr int kSrcColumn = 15, kSrcRow = 8; // upper-left node of the source cell
// Beyond about two edge lengths from the source an edge's times are a parabola through three
// exact ones, which can dip a little below the true hyperbola: microseconds early at most.
constexpr double kEarly = 2e-5;

enum class Spot { Node, VerticalEdge, InsideCell, SlopingEdge };

struct SlopedRun {
    Error late;             // lateness over all nodes (maxAbs in s, maxRel of distance / v)
    double early = 0.0;     // largest time earlier than distance / v, in s
    double spacing = 0.0;   // point spacing of the sloping edge the source may lie on
    double cornerErr = 0.0; // largest error of the source cell's corners right after Init
};

// A field from one source placed relative to the source cell; `frac` is the position along
// the edge (or across the cell) as a fraction of the cell width.
SlopedRun SlopedSource(double dx, double dz, float rx, float rz, Spot spot, double frac,
                       double dip = kDip)
{
    Model m = Sloped(kSlopedColumns, kSlopedRows, dx, dz, dip, kV1);
    const int a = m.Index(kSrcColumn, kSrcRow), b = a + m.nz;
    const double ax = m.x[a], az = m.z[a], bx = m.x[b], bz = m.z[b];
    BCFPoint src;
    switch (spot) {
    case Spot::Node:
        src = BCFPoint(m.x[a], m.z[a], 0.0f);
        break;
    case Spot::VerticalEdge:
        src = BCFPoint(m.x[a], static_cast<float>(az - frac * dz), 0.0f);
        break;
    case Spot::InsideCell:
        src = BCFPoint(static_cast<float>(ax + frac * (bx - ax)),
                       static_cast<float>(az + frac * (bz - az) - 0.43 * dz), 0.0f);
        break;
    case Spot::SlopingEdge:
        src = BCFPoint(static_cast<float>(ax + frac * (bx - ax)),
                       static_cast<float>(az + frac * (bz - az)), 0.0f);
        break;
    }
    SlopedRun run;
    TCIniGrid ini = Ini(m, rx, rz);
    TCDPGrid g;
    EXPECT_TRUE(g.Open(&ini));
    TCEikonal f(&g, true);
    EXPECT_EQ(f.Init(src), 0) << src.x << ' ' << src.y;
    const auto exact = [&](double x, double z) { return Homogeneous(kV1, f.SnappedSource, x, z); };
    const int s = f.SourceCell;
    for (int corner : {s, s + m.nz, s - 1, s + m.nz - 1}) {
        const double t = exact(m.x[corner], m.z[corner]);
        run.cornerErr = std::max(run.cornerErr, std::fabs(f.T[corner] - t));
    }
    EXPECT_EQ(f.Build(), TCBuildStatus::Complete);
    CheckInvariants(m, g, f, kV1);
    for (int i = 0; i < m.N(); ++i) {
        const double t = exact(m.x[i], m.z[i]);
        const double err = f.T[i] - t;
        run.early = std::max(run.early, -err);
        run.late.maxAbs = std::max(run.late.maxAbs, err);
        if (t > 0.0)
            run.late.maxRel = std::max(run.late.maxRel, err / t);
    }
    const int n = g.FillXZCrushH(a, b);
    run.spacing = std::hypot(bx - ax, bz - az) / (n - 1);
    return run;
}

// The worst of a source slid along the sloping (or, dip 0, horizontal) edge, between its
// subdivision points.
SlopedRun AlongTheEdge(double dx, double dz, float rx, float rz, double dip = kDip)
{
    SlopedRun worst;
    // From 0.05 to 0.93 of the edge, off the subdivision points of every step used here.
    for (int k = 2; k < 38; ++k) {
        const SlopedRun r = SlopedSource(dx, dz, rx, rz, Spot::SlopingEdge, k / 40.0 + 0.0037, dip);
        worst.late.maxAbs = std::max(worst.late.maxAbs, r.late.maxAbs);
        worst.late.maxRel = std::max(worst.late.maxRel, r.late.maxRel);
        worst.early = std::max(worst.early, r.early);
        worst.cornerErr = std::max(worst.cornerErr, r.cornerErr);
        worst.spacing = r.spacing;
    }
    return worst;
}

} // namespace

TEST(AnalyticA5, SlopingLinesKeepThePointSourceBounds)
{
    const struct {
        Spot spot;
        double frac;
        const char* what;
    } cases[] = {
        {Spot::Node, 0.0, "node"},
        {Spot::VerticalEdge, 0.37, "vertical edge"},
        {Spot::InsideCell, 0.33, "inside a cell"},
        {Spot::SlopingEdge, 0.4, "sloping edge, on a subdivision point"},
    };
    for (const auto& c : cases) {
        const SlopedRun r = SlopedSource(10.0, 10.0, 1.0f, 1.0f, c.spot, c.frac);
        Report("A5 {}: rel {:g} abs {:g}\n", c.what, r.late.maxRel, r.late.maxAbs);
        EXPECT_LT(r.late.maxRel, 0.005) << c.what;
        EXPECT_LT(r.late.maxAbs, 0.2 * 10.0 / kV1) << c.what;
        EXPECT_LT(r.early, kEarly) << c.what;
        EXPECT_LT(r.cornerErr, 1e-6) << c.what;
    }
}

TEST(AnalyticA5, SourceBetweenSubdivisionPointsOfASlopingOrHorizontalEdge)
{
    for (const double dip : {kDip, 0.0}) {
        double last = 0.0;
        for (float step : {2.0f, 1.0f, 0.5f}) {
            const SlopedRun r = AlongTheEdge(10.0, 10.0, step, step, dip);
            Report("A5 {} edge, Rx {:g} (spacing {:g}): rel {:g} abs {:g}\n",
                   dip > 0.0 ? "sloping" : "horizontal", step, r.spacing, r.late.maxRel,
                   r.late.maxAbs);
            EXPECT_LT(r.cornerErr, 1e-6) << dip << ' ' << step;
            EXPECT_LT(r.early, kEarly) << dip << ' ' << step;
            // The bounds of a source on a vertical edge (A1): a fifth of a cell's time, and
            // at the step of A1 half a percent.
            EXPECT_LT(r.late.maxAbs, 0.2 * 10.0 / kV1) << dip << ' ' << step;
            if (step <= 1.0f) {
                EXPECT_LT(r.late.maxRel, 0.005) << dip << ' ' << step;
            }
            // What lateness is left is that of the subdivision: it falls with Rx.
            if (last > 0.0) {
                EXPECT_LT(r.late.maxAbs, 0.6 * last) << dip << ' ' << step;
            }
            last = r.late.maxAbs;
        }
    }
}

TEST(AnalyticA5, SourceOnTheSlopingEdgeOfFlatCells)
{
    // Cells 10 m wide and 2 m high, steps of a tenth of the cell (and half that).
    for (float step : {1.0f, 0.5f}) {
        const SlopedRun r = AlongTheEdge(10.0, 2.0, step, step / 5.0f);
        Report("A5 flat cells, Rx {:g}: rel {:g} abs {:g}\n", step, r.late.maxRel, r.late.maxAbs);
        EXPECT_LT(r.cornerErr, 1e-6) << step;
        EXPECT_LT(r.early, kEarly) << step;
        EXPECT_LT(r.late.maxRel, 0.02) << step;
        EXPECT_LT(r.late.maxAbs, 0.2 * 10.0 / kV1) << step;
    }
}

// The straight starts of a source between the columns hold only where the velocity is that of
// the cells they cross. Two half-spaces, the source in or on the faster one: on the slower
// side the first arrival is refracted at the interface, min over its points P of
// |SP| / v_fast + |PR| / v_slow (convex in P), and a straight start carried across the
// interface at the faster velocity would be up to half that time early.
namespace
{

// Where the slower columns begin in the second model.
constexpr double kSlowerFrom = 150.0;

// The least of a convex function of one variable on [a, b].
double ConvexMin(const std::function<double(double)>& f, double a, double b)
{
    for (int k = 0; k < 200; ++k) {
        const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
        if (f(m1) < f(m2))
            b = m2;
        else
            a = m1;
    }
    return f(0.5 * (a + b));
}

// Largest relative earliness of a field against the two half-space times; `slowSide` says
// whether a point lies beyond the interface, `onInterface` gives the interface point of a
// parameter.
double Earliness(const Model& m, const TCEikonal& f, double vFast, double vSlow,
                 const std::function<bool(double, double)>& slowSide,
                 const std::function<std::pair<double, double>(double)>& onInterface)
{
    const double sx = f.SnappedSource.x, sz = f.SnappedSource.y;
    double early = 0.0;
    for (int i = 0; i < m.N(); ++i) {
        const double rx = m.x[i], rz = m.z[i];
        double t = std::hypot(rx - sx, rz - sz) / vFast;
        if (slowSide(rx, rz))
            t = ConvexMin(
                [&](double p) {
                    const auto [px, pz] = onInterface(p);
                    return std::hypot(px - sx, pz - sz) / vFast +
                           std::hypot(rx - px, rz - pz) / vSlow;
                },
                -1000.0, 2000.0);
        if (t > 1e-6)
            early = std::max(early, (t - f.T[i]) / t);
    }
    return early;
}

} // namespace

TEST(AnalyticA5, StraightStartsStopWhereTheVelocityChanges)
{
    for (float step : {1.0f, 0.5f}) {
        for (double frac : {0.17, 0.43, 0.71}) {
            // On the interface of the two layers (slower above): the column above is slower.
            {
                Model m = TwoLayers();
                const int a = m.Index(20, m.nz - 1 - kInterfaceFromTop);
                ASSERT_DOUBLE_EQ(m.z[a], -kDepth);
                Solved s = Solve(m, step, step, BCFPoint(m.x[a] + 10.0f * frac, m.z[a], 0.0f));
                ASSERT_EQ(s.init, 0);
                const double e = Earliness(
                    m, *s.field, kLayer2, kLayer1, [](double, double z) { return z > -kDepth; },
                    [](double p) { return std::make_pair(p, -kDepth); });
                Report("A5 on the interface, Rx {:g}: early rel {:g}\n", step, e);
                EXPECT_LT(e, 0.1) << step << ' ' << frac;
            }
            // On a horizontal edge in the last faster column before a slower one beside it.
            {
                Model m = Rect(31, 21, 0.0, 10.0, -200.0, 10.0, [](double x, double) {
                    return x < kSlowerFrom ? kLayer2 : kLayer1;
                });
                const int a = m.Index(14, 10);
                Solved s = Solve(m, step, step, BCFPoint(m.x[a] + 10.0f * frac, m.z[a], 0.0f));
                ASSERT_EQ(s.init, 0);
                const double e = Earliness(
                    m, *s.field, kLayer2, kLayer1, [](double x, double) { return x > kSlowerFrom; },
                    [](double p) { return std::make_pair(kSlowerFrom, p); });
                Report("A5 beside a slower column, Rx {:g}: early rel {:g}\n", step, e);
                EXPECT_LT(e, 0.1) << step << ' ' << frac;
            }
        }
    }
}
