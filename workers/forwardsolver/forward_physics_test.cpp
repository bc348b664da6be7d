// Computed times of whole runs against closed-form travel times: a homogeneous half-space,
// and direct, reflected and head waves of two layers.
#include "foundation/dbtables/table.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using nazlitest::RunOptions;
using nazlitest::Station;
using nazlitest::SurfaceStations;
using nazlitest::TestProject;

namespace
{

struct Computed {
    int wave = 0;
    double xs = 0.0, xr = 0.0, tc = 0.0;
    std::int64_t ray = 0;
};

std::vector<Computed> ComputedTimes(const std::string& fpNode)
{
    std::vector<Computed> out;
    qvdb::Table t(fpNode, "raytime.db");
    t.Open();
    for (; !t.Eof(); t.Next())
        out.push_back({static_cast<int>(t.FieldByName("FW").AsInteger()),
                       t.FieldByName("FXs").AsFloat(), t.FieldByName("FXr").AsFloat(),
                       t.FieldByName("FTc").AsFloat(), t.FieldByName("FR").AsInteger()});
    return out;
}

// Two layers: 1500 m/s above 100 m depth, 3000 m/s below; 10 m cells, the interface on
// h-line 10 (horizon 1).
constexpr double kV1 = 1500.0, kV2 = 3000.0, kDepth = 100.0;

nazlitest::ModelLayout TwoLayers()
{
    nazlitest::ModelLayout m;
    m.nx = 101;
    m.nz = 21;
    m.velocity = [](double, double z) { return z > -kDepth ? kV1 : kV2; };
    m.horizons = {{1, 10}};
    return m;
}

double Intercept()
{
    return 2.0 * kDepth * std::sqrt(kV2 * kV2 - kV1 * kV1) / (kV1 * kV2);
}

} // namespace

TEST(NazliPhysics, HomogeneousModelGivesOffsetOverVelocity)
{
    const double v = 2000.0;
    nazlitest::ModelLayout m;
    m.velocity = [v](double, double) { return v; };
    TestProject p(pkModelling, m);
    const auto sources = SurfaceStations(100.0f, 900.0f, 400.0f, 1);
    const auto receivers = SurfaceStations(60.0f, 940.0f, 80.0f, 100);
    p.AddAllCouples(0, sources, receivers);
    RunOptions o;
    o.rx = o.rz = 1.0f;
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.startUp, 0);
    ASSERT_EQ(out.jobs.at(0).result, nazli::trSolved);
    const auto rays = ComputedTimes(p.fpNode);
    EXPECT_EQ(rays.size(), sources.size() * receivers.size());
    double worst = 0.0;
    for (const Computed& c : rays) {
        const double exact = std::fabs(c.xr - c.xs) / v;
        // Straight rays along the surface through 20 m cells: within a few tenths of a percent.
        EXPECT_NEAR(c.tc, exact, 0.003 * exact + 1e-5) << c.xs << " -> " << c.xr;
        worst = std::max(worst, std::fabs(c.tc - exact) / exact);
    }
    // As the engine's analytic tests: the figure only when QV_FORWARD_REPORT asks for it.
    if (std::getenv("QV_FORWARD_REPORT") != nullptr)
        std::printf("homogeneous: worst relative error %g\n", worst);

    // Every ray's path runs from the source (time 0) to the receiver (the computed time); the
    // coverage counts every point of every path but the source.
    qvdb::Table paths(p.fpNode, "raypath.db");
    paths.Open();
    double covered = 0.0;
    for (float c : out.coverage)
        covered += c;
    EXPECT_EQ(covered, double(paths.RecordCount() - static_cast<std::int64_t>(rays.size())));
    paths.SetIndexFieldNames("FR;FN");
    for (const Computed& c : rays) {
        paths.SetRange({qvdb::Value(c.ray)}, {qvdb::Value(c.ray)});
        ASSERT_GE(paths.RecordCount(), 2);
        EXPECT_EQ(paths.FieldByName("FTi").AsFloat(), 0.0);
        EXPECT_NEAR(paths.FieldByName("FX").AsFloat(), c.xs, 1e-3);
        paths.Last();
        EXPECT_NEAR(paths.FieldByName("FX").AsFloat(), c.xr, 1e-3);
        EXPECT_NEAR(paths.FieldByName("FTi").AsFloat(), c.tc, 1e-5 * c.tc);
    }
}

TEST(NazliPhysics, TwoLayersFirstArrivalsAndHeadWavesFollowTheInterceptFormula)
{
    TestProject p(pkModelling, TwoLayers(), {0, 10, 12});
    const auto sources = SurfaceStations(100.0f, 100.0f, 1.0f, 1);
    const auto receivers = SurfaceStations(300.0f, 980.0f, 40.0f, 100);
    p.AddAllCouples(0, sources, receivers);
    RunOptions o;
    o.rx = o.rz = 1.0f;
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.startUp, 0);
    ASSERT_EQ(out.jobs.size(), 3u);
    for (const auto& j : out.jobs)
        EXPECT_EQ(j.result, nazli::trSolved) << j.waveId;
    const double critical = 2.0 * kDepth * std::tan(std::asin(kV1 / kV2));
    int head = 0;
    for (const Computed& c : ComputedTimes(p.fpNode)) {
        const double offset = std::fabs(c.xr - c.xs);
        ASSERT_GT(offset, critical + 50.0);
        const double refracted = offset / kV2 + Intercept();
        switch (c.wave) {
        case 0:
            // The first arrival is the faster of the direct and the head wave.
            EXPECT_NEAR(c.tc, std::min(offset / kV1, refracted), 0.005 * c.tc) << offset;
            break;
        case 10:
            EXPECT_NEAR(c.tc, std::hypot(offset, 2.0 * kDepth) / kV1, 0.005 * c.tc) << offset;
            break;
        case 12:
            ++head;
            // The head wave runs in a layer two steps thick below the interface.
            EXPECT_NEAR(c.tc, refracted, 2.0 * o.rz / kV1 + 0.0008) << offset;
            break;
        default:
            ADD_FAILURE() << "wave " << c.wave;
        }
    }
    EXPECT_EQ(head, static_cast<int>(receivers.size()));

    // What the inverse solver finds in the node: the solved waves and the coverage column.
    EXPECT_EQ(out.solvedWaves, "0,10,12");
    ASSERT_TRUE(out.coverageWritten);
    qvdb::Table model(p.fpNode, "model.db");
    model.Open();
    ASSERT_EQ(model.RecordCount(), static_cast<std::int64_t>(out.coverage.size()));
    for (std::size_t i = 0; !model.Eof(); model.Next(), ++i)
        ASSERT_EQ(model.Fields(7).AsFloat(), out.coverage[i]) << i;
}

TEST(NazliPhysics, ConvertedReflectionLeavesItsConversionPointsOnTheReflector)
{
    TestProject p(pkFATomography, TwoLayers(), {0, 11}, 1.0f, 0.5f);
    const auto sources = SurfaceStations(300.0f, 300.0f, 1.0f, 1);
    const auto receivers = SurfaceStations(400.0f, 800.0f, 100.0f, 100);
    p.AddAllCouples(11, sources, receivers, [](const Station&, const Station&) { return 0.3; });
    RunOptions o;
    o.rx = o.rz = 1.0f;
    o.cc = {{1, 0.6f}};
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.startUp, 0);
    ASSERT_EQ(out.jobs.size(), 1u);
    ASSERT_EQ(out.jobs[0].result, nazli::trSolved);
    qvdb::Table conv(p.fpNode, "convpoint.db");
    conv.Open();
    EXPECT_EQ(conv.RecordCount(), static_cast<std::int64_t>(receivers.size()));
    for (; !conv.Eof(); conv.Next()) {
        EXPECT_FLOAT_EQ(conv.FieldByName("FZs").AsFloat(), -100.0f + 1.8f * 0.5f);
        // Down at v1, up at 0.6 v1: the conversion point lies nearer the receiver.
        const double x = conv.FieldByName("FXs").AsFloat();
        EXPECT_GT(x, 300.0 + 0.5 * (conv.FieldByName("FNr").AsInteger() - 100) * 100.0 + 50.0);
        EXPECT_GT(conv.FieldByName("FTs").AsFloat(), std::hypot(x - 300.0, kDepth) / kV1 * 0.99);
    }
}
