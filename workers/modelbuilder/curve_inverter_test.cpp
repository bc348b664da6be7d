// The tau-p layer stripping against media whose first-arrival times are known in closed form:
// a constant velocity gradient, and flat layers of constant velocity with the source on the
// ground or raised inside the top layer.
#include "workers/modelbuilder/curve_inverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

struct Pt {
    float x;
    float z;
    float t;
};

// The points of one curve, handed out as the data module's point walk does.
struct ArraySource {
    std::vector<Pt> pts;
    std::size_t next = 0;

    static bool Next(void* context, float& x, float& z, float& t)
    {
        auto& self = *static_cast<ArraySource*>(context);
        if (x == std::numeric_limits<float>::max())
            self.next = 0;
        if (self.next >= self.pts.size())
            return false;
        const Pt& p = self.pts[self.next++];
        x = p.x;
        z = p.z;
        t = p.t;
        return true;
    }
};

// The inverter is large (fixed arrays): one per test on the heap.
struct Inversion {
    ArraySource source;
    std::unique_ptr<TCCurveInverter> inv = std::make_unique<TCCurveInverter>();
    int result = 0;

    Inversion(std::vector<Pt> pts, const TCInvParams& prm)
    {
        source.pts = std::move(pts);
        inv->Source = &ArraySource::Next;
        inv->Context = &source;
        result = inv->Invert(prm);
    }
    // Elevation of the top of the first layer at least as fast as v (NaN when none).
    double TopOfVelocity(double v) const
    {
        for (int k = 0; k < inv->nl; ++k)
            if (inv->V[k] >= v)
                return inv->Z[k];
        return std::nan("");
    }
};

TCInvParams Params(int r, float v0, float vmax, float xs = 0.0f, float zs = 0.0f)
{
    TCInvParams prm;
    prm.R = r;
    prm.V0 = v0;
    prm.Vmax = vmax;
    prm.Xs = xs;
    prm.Zs = zs;
    return prm;
}

// v = v0 + g d under flat ground: T = (2 / g) asinh(g x / (2 v0)).
std::vector<Pt> GradientCurve(double v0, double g, int receivers, double dx, double xs = 0.0,
                              int side = 1)
{
    std::vector<Pt> pts;
    for (int i = 1; i <= receivers; ++i) {
        const double x = i * dx;
        pts.push_back({float(xs + side * x), 0.0f, float(2.0 / g * std::asinh(g * x / (2 * v0)))});
    }
    if (side < 0)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

// Flat layers of thicknesses h (the last is the half-space) and velocities v, source and
// receivers on the ground: the direct wave and the head waves, whichever comes first.
std::vector<Pt> LayeredCurve(const std::vector<double>& h, const std::vector<double>& v,
                             int receivers, double dx)
{
    std::vector<Pt> pts;
    for (int i = 1; i <= receivers; ++i) {
        const double x = i * dx;
        double t = x / v[0];
        for (std::size_t m = 1; m < v.size(); ++m) {
            const double p = 1.0 / v[m];
            double tau = 0.0;
            double xCrit = 0.0;
            for (std::size_t k = 0; k < m; ++k) {
                const double q = std::sqrt(1.0 / (v[k] * v[k]) - p * p);
                tau += 2.0 * h[k] * q;
                xCrit += 2.0 * h[k] * p / q;
            }
            if (x >= xCrit)
                t = std::min(t, p * x + tau);
        }
        pts.push_back({float(x), 0.0f, float(t)});
    }
    return pts;
}

// v = v0 + g d below the receivers' datum, the source zs above it inside a top layer of
// velocity v0. Per ray parameter p, with q0 = sqrt(1 / v0^2 - p^2), the raised source adds
// zs p / q0 to the offset and zs / (v0^2 q0) to the time of the diving ray; the first arrival
// is the earliest of the direct wave and the diving rays that reach the receiver.
std::vector<Pt> RaisedSourceCurve(double v0, double g, double zs, int receivers, double x0,
                                  double dx)
{
    const double pTop = (1.0 - 1e-12) / v0;
    const auto offset = [&](double p) {
        const double q0 = std::sqrt(1.0 / (v0 * v0) - p * p);
        return 2.0 / (g * p) * std::sqrt(1.0 - p * p * v0 * v0) + zs * p / q0;
    };
    const auto time = [&](double p) {
        const double q0 = std::sqrt(1.0 / (v0 * v0) - p * p);
        const double a = p * v0;
        return 2.0 / g * std::log((1.0 + std::sqrt(1.0 - a * a)) / a) + zs / (v0 * v0 * q0);
    };
    // The offset has one smallest value (none above the ground): rays on either side of it.
    double lo = 1e-9, hi = pTop;
    for (int it = 0; it < 200 && zs > 0.0; ++it) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (offset(m1) < offset(m2))
            hi = m2;
        else
            lo = m1;
    }
    const double pTurn = zs > 0.0 ? 0.5 * (lo + hi) : pTop;
    const auto solve = [&](double a, double b, double x) {
        const bool falling = offset(a) > offset(b);
        for (int it = 0; it < 200; ++it) {
            const double m = 0.5 * (a + b);
            ((offset(m) > x) == falling ? a : b) = m;
        }
        return 0.5 * (a + b);
    };
    std::vector<Pt> pts;
    for (int i = 0; i < receivers; ++i) {
        const double x = x0 + i * dx;
        double t = std::sqrt(x * x + zs * zs) / v0;
        if (x >= offset(pTurn)) {
            t = std::min(t, time(solve(1e-9, pTurn, x)));
            if (zs > 0.0)
                t = std::min(t, time(solve(pTurn, pTop, x)));
        }
        pts.push_back({float(x), 0.0f, float(t)});
    }
    return pts;
}

// Depth (elevation) at which the column reaches velocity v, between the layer tops.
double ElevationOfVelocity(const TCCurveInverter& inv, double v)
{
    for (int k = 1; k < inv.nl; ++k)
        if (inv.V[k] >= v) {
            const double f = (v - inv.V[k - 1]) / (inv.V[k] - inv.V[k - 1]);
            return inv.Z[k - 1] + f * (inv.Z[k] - inv.Z[k - 1]);
        }
    return std::nan("");
}

TEST(CurveInverterAnalytic, GradientMediumGivesTheVelocityAtEachLayerTop)
{
    // 200 receivers every 50 m: the deepest rays turn near 3.4 km, where the medium is about
    // 2.7 times as fast as at the surface, so 5 % is far tighter than the velocities' spread.
    const double v0 = 1000.0, g = 0.5;
    Inversion run(GradientCurve(v0, g, 200, 50.0), Params(2, 1000.0f, 4000.0f));
    ASSERT_GE(run.result, 3);
    EXPECT_EQ(run.inv->nl, run.result);
    EXPECT_FLOAT_EQ(run.inv->Z[0], 0.0f);
    // The deepest turning point: depth (v0 / g) (sqrt(1 + (g x / 2 v0)^2) - 1) at x = 10 km.
    const double deepest = v0 / g * (std::sqrt(1.0 + std::pow(g * 10000.0 / (2 * v0), 2)) - 1.0);
    EXPECT_NEAR(-run.inv->Z[run.inv->nl - 1], deepest, 0.05 * deepest);
    EXPECT_GT(run.inv->V[run.inv->nl - 1], 2.5 * v0);
    for (int k = 1; k < run.inv->nl; ++k) {
        const double depth = -run.inv->Z[k];
        const double truth = v0 + g * depth;
        EXPECT_GT(depth, -run.inv->Z[k - 1]) << "layer " << k;
        EXPECT_NEAR(run.inv->V[k], truth, 0.05 * truth) << "layer " << k << " at " << depth;
    }
}

TEST(CurveInverterAnalytic, FinerSamplingGivesACloserColumn)
{
    const double v0 = 1000.0, g = 0.5;
    double previous = std::numeric_limits<double>::max();
    for (const double dx : {20.0, 5.0, 1.25}) {
        const int receivers = int(1000.0 / dx);
        Inversion run(GradientCurve(v0, g, receivers, dx), Params(2, 1000.0f, 2000.0f));
        ASSERT_GE(run.result, 3) << dx;
        double worst = 0.0;
        for (int k = 1; k < run.inv->nl; ++k) {
            const double truth = v0 + g * -run.inv->Z[k];
            worst = std::max(worst, std::fabs(run.inv->V[k] - truth) / truth);
        }
        EXPECT_LT(worst, previous) << "spacing " << dx;
        previous = worst;
    }
}

TEST(CurveInverterAnalytic, ConstantVelocityHasNoLayersBelow)
{
    std::vector<Pt> pts;
    for (int i = 1; i <= 200; ++i)
        pts.push_back({float(i * 5.0), 0.0f, float(i * 5.0 / 1500.0)});
    Inversion run(pts, Params(2, 1500.0f, 3000.0f));
    EXPECT_EQ(run.result, kTrialFewLayers);
}

// A head-wave curve bends sharply where a deeper layer takes over; the slopes across the bend
// spread the interface into a short ramp of velocities, so the interface is read where the
// column passes the velocity midway between the two layers.
TEST(CurveInverterAnalytic, FlatLayersGiveTheirInterfaces)
{
    const std::vector<double> h = {100.0, 150.0, 0.0};
    const std::vector<double> v = {1000.0, 1400.0, 2000.0};
    for (const double dx : {10.0, 5.0, 2.5}) {
        Inversion run(LayeredCurve(h, v, int(2000.0 / dx), dx), Params(2, 1000.0f, 4000.0f));
        ASSERT_GE(run.result, 3) << dx;
        EXPECT_NEAR(run.TopOfVelocity(0.5 * (v[0] + v[1])), -h[0], 0.1 * h[0]) << dx;
        EXPECT_NEAR(run.TopOfVelocity(0.5 * (v[1] + v[2])), -(h[0] + h[1]), 0.1 * h[1]) << dx;
        EXPECT_NEAR(run.inv->V[run.inv->nl - 1], v[2], 0.01 * v[2]) << dx;
    }
}

TEST(CurveInverterAnalytic, RaisedSourceIsBroughtDownToTheDatum)
{
    const double v0 = 1000.0, g = 2.0, zs = 20.0;
    for (const double dx : {10.0, 5.0}) {
        const int n = int(2000.0 / dx);
        Inversion ground(RaisedSourceCurve(v0, g, 0.0, n, 400.0, dx), Params(2, 1000, 4000));
        Inversion raised(RaisedSourceCurve(v0, g, zs, n, 400.0, dx),
                         Params(2, 1000, 4000, 0.0f, float(zs)));
        // Adding the vertical legs instead of taking them off is the same as taking them
        // off from times later by both legs.
        auto late = RaisedSourceCurve(v0, g, zs, n, 400.0, dx);
        for (Pt& p : late)
            p.t += float(2.0 * zs / v0);
        Inversion added(late, Params(2, 1000, 4000, 0.0f, float(zs)));
        ASSERT_GE(ground.result, 3);
        ASSERT_GE(raised.result, 3);
        ASSERT_GE(added.result, 3);
        for (const double vel : {1600.0, 2000.0, 2400.0}) {
            const double truth = -(vel - v0) / g;
            const double onGround = ElevationOfVelocity(*ground.inv, vel);
            const double fromRaised = ElevationOfVelocity(*raised.inv, vel);
            EXPECT_NEAR(onGround, truth, 3.0) << dx << " " << vel;
            EXPECT_NEAR(fromRaised, onGround, 3.0) << dx << " " << vel;
            EXPECT_GT(std::fabs(ElevationOfVelocity(*added.inv, vel) - onGround), 12.0)
                << dx << " " << vel;
        }
    }
}

TEST(CurveInverterAnalytic, CurveLeftOfItsSourceEqualsItsMirrorImage)
{
    const double xs = 2000.0;
    Inversion right(GradientCurve(1000.0, 0.5, 200, 5.0, xs, 1),
                    Params(3, 1000.0f, 2000.0f, float(xs)));
    Inversion left(GradientCurve(1000.0, 0.5, 200, 5.0, xs, -1),
                   Params(3, 1000.0f, 2000.0f, float(xs)));
    ASSERT_GE(right.result, 3);
    EXPECT_FALSE(right.inv->reversed);
    EXPECT_TRUE(left.inv->reversed);
    ASSERT_EQ(left.result, right.result);
    for (int k = 0; k < right.inv->nl; ++k) {
        EXPECT_FLOAT_EQ(left.inv->Z[k], right.inv->Z[k]) << k;
        EXPECT_FLOAT_EQ(left.inv->V[k], right.inv->V[k]) << k;
    }
}

TEST(CurveInverterAnalytic, TooFastVoIsReplacedByTheNearSourceVelocity)
{
    const float vmax = 2000.0f;
    Inversion run(GradientCurve(1000.0, 0.5, 200, 5.0), Params(2, 1500.0f, vmax));
    ASSERT_GE(run.result, 3);
    // 1 / (p[1] + 2 eps1), just above the true 1000 m/s near the source.
    const double eps1 = 0.0001 / vmax;
    EXPECT_FLOAT_EQ(run.inv->V0, float(1.0 / (run.inv->p[1] + 2.0 * eps1)));
    EXPECT_FLOAT_EQ(run.inv->V[0], run.inv->V0);
    EXPECT_NEAR(run.inv->V[0], 1000.0, 10.0);

    // A Vo within the margin is kept as given.
    Inversion kept(GradientCurve(1000.0, 0.5, 200, 5.0), Params(2, 990.0f, vmax));
    EXPECT_FLOAT_EQ(kept.inv->V[0], 990.0f);
}

TEST(CurveInverterAnalytic, RefusesWhatCannotBeInverted)
{
    // The first slope below 1 / Vmax: the near-source velocity exceeds the largest one.
    Inversion tooFast(GradientCurve(1000.0, 0.5, 200, 5.0), Params(2, 1000.0f, 900.0f));
    EXPECT_EQ(tooFast.result, kTrialSlowStart);
    // All points at one x: no line can be fitted.
    std::vector<Pt> same(20, Pt{10.0f, 0.0f, 0.01f});
    Inversion noFit(same, Params(2, 1000.0f, 2000.0f));
    EXPECT_EQ(noFit.result, kTrialFitFailed);
}

TEST(CurveInverterAnalytic, LoaderStoresAtMostAThousandPoints)
{
    Inversion run(GradientCurve(1000.0, 0.5, 1500, 1.0), Params(2, 1000.0f, 2000.0f));
    EXPECT_EQ(run.inv->n, TCCurveInverter::kMaxPoints);
    EXPECT_FLOAT_EQ(run.inv->X[TCCurveInverter::kMaxPoints - 1], 1000.0f);
    EXPECT_GE(run.result, 3);
}

} // namespace
