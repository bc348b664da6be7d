// The user guide's rule for stopping the rounds: at most twice the noise of one pick, and no
// run of picks on one side of a shot's computed curve. The sample's road shows a round within
// the edge that still runs and the round after it that does not; the chance that noise alone
// makes such a run is worked out from the normal law.
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/sample/sample_survey.h"
#include "tests/support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{

using qvguide::Ray;

std::string StopText()
{
    return qvguide::SectionText(QV_GUIDE_HTML, "second-round", "h2");
}

// The longest run of neighbouring picks of one shot (by receiver X) on one side of its computed
// curve, each by more than `beyond`.
int LongestRun(const std::vector<Ray>& rays, double beyond)
{
    std::map<int, std::map<double, double>> byShot;
    for (const Ray& r : rays)
        byShot[r.shot][r.receiverX] = r.Ea();
    int longest = 0;
    for (const auto& [shot, curve] : byShot) {
        int run = 0, side = 0;
        for (const auto& [x, ea] : curve) {
            const int s = ea > beyond ? 1 : ea < -beyond ? -1 : 0;
            run = s != 0 && s == side ? run + 1 : (s != 0 ? 1 : 0);
            side = s;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// What is left of the misfit once the noise is taken out of it, in noises.
TEST(GuideStopping, TwiceTheNoiseIsAnEdgeNotAMargin)
{
    const auto miss = [](double misfit) { return std::sqrt(misfit * misfit - 1.0); };
    const std::string text = StopText();
    const std::string quote =
        fmt::format("at twice the noise the model still misses sqrt3, about {:.1f} "
                    "times the noise, and at 2.3 times {:.1f} times",
                    miss(2.0), miss(2.3));
    EXPECT_NE(text.find(quote), std::string::npos) << quote;
    // Four picks in a row beyond twice the noise on one side, by chance.
    const double beyond = 0.5 * std::erfc(2.0 / std::sqrt(2.0));
    const double chance = 2.0 * std::pow(beyond, 4);
    const std::string odds =
        fmt::format("about once in {:.1f} million such runs", 1.0 / chance / 1e6);
    EXPECT_NE(text.find(odds), std::string::npos) << odds << " " << 1.0 / chance;
    // Which rounds want the look at the time panel is no judgement: every round within the
    // edge, and the stop needs both the misfit and the panel.
    EXPECT_NE(text.find("at most twice the noise of one pick and whose time panel shows no run"),
              std::string::npos);
    EXPECT_NE(text.find("Before you stop at a round at or below twice the noise, however far "
                        "below, look at its time panel"),
              std::string::npos);
    EXPECT_EQ(text.find("near twice the noise"), std::string::npos);
}

// The sample's road (2 ms of noise), one run of three rounds: the misfit and the longest run
// of each round's forward problem, as the time panel shows them.
TEST(GuideStopping, TheSamplesRoadStopsWhereTheRunsEnd)
{
    const double noise = qvsample::kNoiseSeconds;
    const std::string work = qvtest::MakeTempDir("stopping");
    ASSERT_EQ(qvsample::MakeSampleSurvey(work), "");
    std::vector<double> misfits;
    std::vector<int> runs;
    ASSERT_EQ(qvsample::RunRoad(work, qvtest::MakeTempDir("stoppingip"), 3, misfits, nullptr,
                                nullptr,
                                [&](const std::string& fp) {
                                    runs.push_back(LongestRun(qvguide::RaysOf(fp), 2.0 * noise));
                                }),
              "");
    ASSERT_EQ(runs.size(), 4u);
    ASSERT_EQ(misfits.size(), 4u);
    for (std::size_t i = 0; i < runs.size(); ++i)
        std::cout << "round " << i << ": misfit " << misfits[i] * 1000.0 << " ms, longest run "
                  << runs[i] << "\n";
    // The first round is far from the edge; the second within it, yet with a run; the third
    // within it without one.
    EXPECT_GT(misfits[1], 2.0 * noise);
    EXPECT_LE(misfits[2], 2.0 * noise);
    EXPECT_GE(runs[2], 4);
    EXPECT_LE(misfits[3], 2.0 * noise);
    EXPECT_LT(runs[3], 4);
    const std::string quote = fmt::format(
        "the second round ends at {}, within twice the noise, yet picks of one shot run {} in a "
        "row more than {:.0f} ms to one side of its curve; the third round ends at {} with no run "
        "longer than {}",
        qvguide::Ms(misfits[2]), runs[2], 2000.0 * noise, qvguide::Ms(misfits[3]), runs[3]);
    EXPECT_NE(StopText().find(quote), std::string::npos) << quote;
}

} // namespace
