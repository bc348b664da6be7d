// The whole road of an inversion on a computed forward problem: observed times of a model
// faster than the start model by a known factor, the forward-problem solver's rays through the
// start model, the prepared files, the solver library and the stored velocities.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engines/inversion/yembo.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/inversesolver/fenno_dm.h"
#include "workers/inversesolver/solution_reader.h"
#include "workers/inversesolver/tests/fenno_fixture.h"

namespace
{

// Linear velocity increase with depth: v = v0 + g * depth.
constexpr double kV0 = 1500.0;
constexpr double kGradient = 1.5;
constexpr double kTrueFactor = 1.1;

// First-arrival time between two surface points of a medium v0 + g * depth.
double GradientTime(double offset, double v0, double g)
{
    return std::acosh(1.0 + g * g * offset * offset / (2.0 * v0 * v0)) / g;
}

} // namespace

TEST(FennoRoad, InversionRecoversAUniformlyFasterModel)
{
    nazlitest::ModelLayout m;
    m.nx = 51;
    m.nz = 11;
    m.velocity = [](double, double z) { return kV0 + kGradient * -z; };
    nazlitest::TestProject p(pkFATomography, m);
    const auto sources = nazlitest::SurfaceStations(100.0f, 900.0f, 200.0f, 1);
    const auto receivers = nazlitest::SurfaceStations(40.0f, 960.0f, 40.0f, 100);
    // Every velocity of the true model is kTrueFactor times the start model's, so its times are
    // the start model's divided by the factor.
    p.AddAllCouples(0, sources, receivers, [](const auto& s, const auto& r) {
        const double offset = std::fabs(double(r.x) - double(s.x));
        return GradientTime(offset, kV0 * kTrueFactor, kGradient * kTrueFactor);
    });
    nazlitest::RunOptions o;
    o.rx = o.rz = 2.0f;
    const auto forward = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(forward.startUp, 0);
    ASSERT_EQ(forward.jobs.at(0).result, nazli::trSolved);

    // The project manager gives the new inverse-problem node the model table of its parent.
    const std::string ipNode = p.fpNode + "/ip 4";
    std::filesystem::create_directory(ipNode);
    std::filesystem::copy_file(p.fpNode + "/model.db", ipNode + "/model.db");
    const std::string work = qvtest::MakeTempDir("work");

    fenno::TFennoDM dm(ipNode, work);
    ASSERT_EQ(dm.LoadData(), 0);
    fenno::TCFennoSettings s = dm.DefaultSettings();
    s.Method = 1;
    s.RegPrm = 0.1f;
    ASSERT_EQ(dm.PrepareRun(s), "");
    {
        fennotest::CurrentFolder here(work);
        ASSERT_EQ(
            YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(dm.Record().data())),
            0);
    }
    ASSERT_EQ(dm.Record().Int(fenno::rec::kResultCode), 0);
    ASSERT_EQ(dm.StoreSolution(), fenno::kSolutionStored);
    EXPECT_EQ(dm.Record().Int(fenno::rec::kRaysUsed), int(sources.size() * receivers.size()));
    const float before = dm.Record().Float(fenno::rec::kObjectiveStart);
    const float after = dm.Record().Float(fenno::rec::kObjectiveEnd);
    EXPECT_LT(after, 0.2f * before) << before << " -> " << after;

    // Where rays pass, the velocity rises towards the true factor.
    const std::vector<double> start = fennotest::ModelColumn(ipNode, 4);
    const std::vector<double> coverage = fennotest::ModelColumn(ipNode, 7);
    const std::vector<double> inverted = fennotest::ModelColumn(ipNode, 8);
    double sum = 0.0;
    int cells = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (coverage[i] < 20.0)
            continue;
        const double ratio = inverted[i] / start[i];
        EXPECT_GT(ratio, 1.0) << i;
        EXPECT_LT(ratio, kTrueFactor + 0.1) << i;
        sum += ratio;
        ++cells;
    }
    ASSERT_GT(cells, 20);
    EXPECT_NEAR(sum / cells, kTrueFactor, 0.03);
}
