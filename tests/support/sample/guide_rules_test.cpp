// The user guide's rules of thumb with the suite's own code: which digit slips stand out on the
// starting model and how a smaller one shows later (the Creek line with one digit mistyped),
// the far apparent velocity of two directions over one stretch and the corners of a deeper grid,
// the noise of picks without reciprocal couples on a time step (a line of its own made here with
// the forward solver over a velocity that keeps rising with depth), the depth of the grid on
// such a line, and the depth of a boundary read off a smooth model. The figures the guide quotes
// are the figures these runs give.
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_text.h"
#include "model/quasigrid/quasigrid.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/sample/sample_survey.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using qvguide::ByLargestResidual;
using qvguide::Forward;
using qvguide::Ms;
using qvguide::Ray;
using qvguide::RaysOf;
using qvguide::Round;

const std::string kCreekFile = std::string(QV_GUIDE_DIR) + "/creek.srt";
constexpr double kCreekTop = 100.0;

// The guide's example of a slip that hides: shot 3 into receiver 104, one digit of the
// hundredths typed one too high (10 ms late).
constexpr int kSlipShot = 3;
constexpr int kSlipReceiver = 104;

std::string HundredthsOneUp(const std::string& time)
{
    std::string t = time; // "0.0779": the hundredths are the fourth character
    t[3] = char(t[3] + 1);
    return t;
}

// The largest |Ea| of the rays other than the one at `skip`.
double LargestOther(const std::vector<Ray>& rays, std::size_t skip)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < rays.size(); ++i)
        if (i != skip)
            largest = std::max(largest, std::fabs(rays[i].Ea()));
    return largest;
}

// How many picks a slip would make the largest residual on the start: `typed` gives the time
// typed for an observed time.
template <typename Typed> int LargestAtOnce(const std::vector<Ray>& rays, Typed typed)
{
    int n = 0;
    for (std::size_t i = 0; i < rays.size(); ++i)
        n += std::fabs(typed(rays[i].to) - rays[i].tc) > LargestOther(rays, i) ? 1 : 0;
    return n;
}

// A shot's observed times by receiver X, from an SRT text.
std::map<long, double> ShotPicks(const std::string& text, int shot)
{
    std::map<long, double> out;
    for (const std::string& line : qvguide::SrtDataLines(text)) {
        const auto f = qvguide::SrtFields(line);
        if (std::stoi(f[0]) == shot)
            out[std::lround(std::stod(f[4]))] = std::stod(f[6]);
    }
    return out;
}

// How far a pick stands above the middle of its two neighbours (receivers one step either
// side), in seconds: the kink the time panel shows in the shot's observed curve.
double AboveNeighbours(const std::map<long, double>& picks, long x, long step)
{
    return picks.at(x) - (picks.at(x - step) + picks.at(x + step)) / 2.0;
}

// A slip larger than the start's residuals reach is the largest residual at once (a decimal
// point moved, a wrong digit of the tenths of a second); a slip of the hundredths hides among
// them, and the largest residual on the start is a good pick. It shows in the shot's observed
// curve against its neighbours' and in the second round's statistics.
TEST(GuideRules, ADigitSlipIsTheLargestOnTheStartOnlyWhenItOutrunsTheStartsResiduals)
{
    auto clean = qvguide::CreekProject();
    ASSERT_EQ(qvguide::ImportPicks(clean->obsNode, kCreekFile).records, 120);
    ASSERT_NO_FATAL_FAILURE(Forward(clean->fpNode));
    const std::vector<Ray> start = RaysOf(clean->fpNode);
    ASSERT_EQ(start.size(), 120u);
    double reach = 0.0;
    for (const Ray& r : start)
        reach = std::max(reach, std::fabs(r.Ea()));
    const int pointMoved = LargestAtOnce(start, [](double t) { return 10.0 * t; });
    const int tenths = LargestAtOnce(start, [](double t) { return t + 0.1; });
    const int hundredths = LargestAtOnce(start, [](double t) { return t + 0.01; });
    EXPECT_EQ(pointMoved, 120);
    EXPECT_EQ(tenths, 120);
    EXPECT_EQ(hundredths, 0);

    // The example: one digit of the hundredths one too high.
    const std::string text =
        qvguide::WithOnePick(kCreekFile, kSlipShot, kSlipReceiver, HundredthsOneUp);
    const std::string file = qvtest::MakeTempDir("creekslip") + "/creek-slip.srt";
    qvtest::WriteFile(file, text);
    std::string was, typed;
    for (const std::string& line : qvguide::SrtDataLines(text))
        if (qvguide::IsPick(line, kSlipShot, kSlipReceiver))
            typed = qvguide::SrtFields(line)[6];
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile)))
        if (qvguide::IsPick(line, kSlipShot, kSlipReceiver))
            was = qvguide::SrtFields(line)[6];
    const auto isSlip = [](const Ray& r) {
        return r.shot == kSlipShot && r.receiver == kSlipReceiver;
    };

    auto p = qvguide::CreekProject();
    ASSERT_EQ(qvguide::ImportPicks(p->obsNode, file).records, 120);
    ASSERT_NO_FATAL_FAILURE(Forward(p->fpNode));
    const std::vector<Ray> slipStart = ByLargestResidual(RaysOf(p->fpNode));
    const long rank = std::find_if(slipStart.begin(), slipStart.end(), isSlip) - slipStart.begin();
    const Ray slipOnStart = slipStart[std::size_t(rank)];
    const Ray largestOnStart = slipStart[0];
    EXPECT_GT(rank, 60);
    EXPECT_FALSE(isSlip(largestOnStart));

    // The time panel: the shot's observed curve kinks at the slip, its neighbours' shots do not.
    const long slipX = std::lround(slipOnStart.receiverX);
    const double kink = AboveNeighbours(ShotPicks(text, kSlipShot), slipX, 10);
    double neighbours = 0.0;
    for (const int shot : {kSlipShot - 1, kSlipShot + 1})
        neighbours =
            std::max(neighbours, std::fabs(AboveNeighbours(ShotPicks(text, shot), slipX, 10)));
    EXPECT_GT(kink, 0.008);
    EXPECT_LT(neighbours, kink / 4.0);

    // The second round: the slip is the largest residual, far beyond the others.
    std::vector<std::string> log;
    ASSERT_NO_FATAL_FAILURE(Round(p->fpNode, "IP 1", log));
    const std::vector<Ray> second = ByLargestResidual(RaysOf(p->fpNode));
    ASSERT_TRUE(isSlip(second[0]));
    double othersLow = 1.0, othersHigh = -1.0;
    for (std::size_t i = 1; i < second.size(); ++i) {
        othersLow = std::min(othersLow, second[i].Ea());
        othersHigh = std::max(othersHigh, second[i].Ea());
    }
    EXPECT_GT(second[0].Ea(), 1.5 * std::max(othersHigh, -othersLow));
    // The |Ea| sample: at half the largest it holds the crowd, between the slip and the rest the
    // slip alone.
    const auto inSample = [&](double l) {
        return std::count_if(second.begin(), second.end(),
                             [l](const Ray& r) { return std::fabs(r.Ea()) >= l; });
    };
    const double half = std::round(second[0].Ea() / 2.0 * 1000.0) / 1000.0;
    const long crowd = inSample(half), alone = inSample(0.006);
    EXPECT_GT(crowd, 1);
    EXPECT_EQ(alone, 1);
    EXPECT_GT(0.006, std::max(othersHigh, -othersLow));

    std::cout << "start reach " << Ms(reach) << "; largest at once: point moved " << pointMoved
              << ", tenths " << tenths << ", hundredths " << hundredths << "\nslip " << was
              << " typed " << typed << ": start " << Ms(slipOnStart.Ea()) << " rank " << rank + 1
              << "; largest on start " << largestOnStart.shot << "->" << largestOnStart.receiver
              << " " << Ms(largestOnStart.Ea()) << "\nkink " << Ms(kink) << ", neighbours' "
              << Ms(neighbours) << "\nsecond round: slip " << Ms(second[0].Ea()) << ", others "
              << Ms(othersLow) << " to " << Ms(othersHigh) << "\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("(on the Creek line's start, {} at most)", Ms(reach)),
             std::string("one 10 ms too high hides on every pick of the Creek line's start"),
             fmt::format("type shot {}'s {} at receiver {} as {}", kSlipShot, was, kSlipReceiver,
                         typed),
             fmt::format("its residual on the start is {}, the {} largest of 120, and the "
                         "largest, {}, is a good pick (shot {} into receiver {})",
                         Ms(slipOnStart.Ea()), qvguide::Ordinal(rank + 1), Ms(largestOnStart.Ea()),
                         largestOnStart.shot, largestOnStart.receiver),
             fmt::format("stands {} above the middle of its two neighbours at x = {} m, where "
                         "the observed curves of shots {} and {} stand within {} of theirs",
                         Ms(kink), slipX, kSlipShot - 1, kSlipShot + 1, Ms(neighbours)),
             fmt::format("the slip's residual is the maximal value, {}, while every other ray "
                         "lies between {} and {}",
                         Ms(second[0].Ea()), Ms(othersLow), Ms(othersHigh)),
             fmt::format("with L at half the largest, {:.3f}, the |Ea| sample holds {} rays, the "
                         "crowd; with L at 0.006, between the slip and the rest, \"{} rays in "
                         "sample of total 120\", shot {} into receiver {}",
                         half, crowd, alone, kSlipShot, kSlipReceiver),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    // The README's short road says the same.
    const std::string readme = qvguide::Squeezed(qvtest::ReadFile(QV_README));
    EXPECT_NE(readme.find("a time typed far off (a decimal point moved, a wrong digit of the "
                          "tenths of a second) is the largest one already there"),
              std::string::npos);
    EXPECT_NE(readme.find("Never leave a pick out only for being the largest on the start"),
              std::string::npos);
    EXPECT_NE(readme.find("a smaller slip hides among the start's residuals and shows in its "
                          "shot's observed curve on the viewer's time panel and in the second "
                          "round"),
              std::string::npos);
}

// The picks of the Creek line by (shot, receiver X).
std::map<std::pair<int, long>, double> CreekPicks()
{
    std::map<std::pair<int, long>, double> out;
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile))) {
        const auto f = qvguide::SrtFields(line);
        out[{std::stoi(f[0]), std::lround(std::stod(f[4]))}] = std::stod(f[6]);
    }
    return out;
}

// The Creek line's corner model with its bottom at `zmin` (5 m rows), as the dialog builds it.
BCQuasiGrid CreekCornerModel(int zmin)
{
    TModelParamTexts texts = qvguide::CreekModelTexts();
    texts[mpZmin] = std::to_string(zmin);
    texts[mpM] = std::to_string((100 - zmin) / 5 - 1);
    TIniModel ini;
    EXPECT_TRUE(CheckModelParams(texts, TModelDlgKind::kCorner, ini).Ok());
    const std::string built = qvtest::MakeTempDir("creekdeeper");
    EXPECT_TRUE(S2_CreateModel(built, false));
    TPrimaryModel model;
    EXPECT_TRUE(BuildCornerModel(ini, built, model).Ok);
    BCQuasiGrid grid;
    EXPECT_TRUE(grid.LoadModelDb(built, false, 1, false));
    return grid;
}

// The velocity of the cell whose top lies `depth` below the grid's top, in the first column.
double CellAtDepth(const BCQuasiGrid& grid, double top, double depth)
{
    const int nz = grid.GetNz();
    for (int r = 1; r < nz; ++r)
        if (std::fabs(top - grid.GetZZ()[r] - depth) < 0.01)
            return grid.GetVV()[r];
    ADD_FAILURE() << "no cell at " << depth << " m";
    return 0.0;
}

// Over one stretch two shots from either side see the same ground: the mean of their slopes
// cancels a dip that the two end shots' far stretches, each under other ground, keep. The
// corners of a deeper grid are slower at every depth.
TEST(GuideRules, TheFarVelocityOfTwoDirectionsIsTakenOverOneStretch)
{
    const auto picks = CreekPicks();
    const auto over = [&](int shot, long a, long b) {
        return double(b - a) / std::fabs(picks.at({shot, b}) - picks.at({shot, a}));
    };
    const double far1 = over(1, 190, 240), far5 = over(5, 0, 50);
    const double one1 = over(1, 100, 150), one5 = over(5, 100, 150);
    const double both = 2.0 * one1 * one5 / (one1 + one5);
    // The two end shots' own far stretches differ by a fifth; over one stretch by a hundredth.
    EXPECT_GT(far5 / far1, 1.15);
    EXPECT_LT(std::fabs(one1 / one5 - 1.0), 0.02);

    const BCQuasiGrid grid60 = CreekCornerModel(40), grid90 = CreekCornerModel(10);
    const double at30on60 = CellAtDepth(grid60, kCreekTop, 30.0);
    const double at30on90 = CellAtDepth(grid90, kCreekTop, 30.0);
    EXPECT_LT(at30on90, at30on60 - 200.0);
    std::cout << "far " << far1 << " / " << far5 << "; over 100-150 m " << one1 << " / " << one5
              << " -> " << both << "; cell at 30 m: " << at30on60 << " (60 m grid), " << at30on90
              << " (90 m grid)\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("over the stretch from 100 to 150 m shot 1 gives {:.0f} m/s and shot 5 "
                         "{:.0f} m/s, so {:.0f} m/s",
                         one1, one5, both),
             fmt::format("the cells 30 to 35 m deep get {:.0f} m/s on the Creek line's 60 m deep "
                         "grid and {:.0f} m/s on a grid 90 m deep",
                         at30on60, at30on90),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// A flat line of its own for the rules a line without reciprocal picks needs: receivers 201 to
// 225 every 10 m from x = 0 to 240 m, six shots between the receivers and beyond the ends, so no
// shot stands at a receiver; the earth's velocity rises with depth without end; the picks carry
// 0.5 ms of noise and lie on a time step of 0.84 ms (written to the hundredth of a
// millisecond).
constexpr double kStepTop = 100.0;
constexpr double kStepNoise = 0.0005;
constexpr double kTimeStep = 0.00084;
constexpr unsigned kStepSeed = 20261214u;

std::vector<nazlitest::Station> StepReceivers()
{
    return nazlitest::SurfaceStations(0.0f, 240.0f, 10.0f, 201, float(kStepTop));
}

std::vector<nazlitest::Station> StepShots()
{
    std::vector<nazlitest::Station> shots;
    int id = 1;
    for (const float x : {-15.0f, 45.0f, 105.0f, 165.0f, 225.0f, 255.0f})
        shots.push_back({id++, x, float(kStepTop)});
    return shots;
}

double StepTrueVelocity(double, double z)
{
    return 600.0 + 300.0 * std::sqrt(std::max(0.0, kStepTop - z));
}

struct StepPick {
    int shot = 0;
    long x = 0;         // the receiver's X, in metres
    double time = 0.0;  // as written
    double error = 0.0; // the written time minus the solver's
};

std::vector<StepPick> StepPicks(std::string* text = nullptr)
{
    nazlitest::ModelLayout fine;
    fine.left = -20.0f;
    fine.right = 260.0f;
    fine.top = float(kStepTop);
    fine.bottom = float(kStepTop - 120.0);
    fine.nx = 113;
    fine.nz = 49;
    fine.velocity = StepTrueVelocity;
    nazlitest::TestProject truth(pkFATomography, fine);
    const auto shots = StepShots();
    const auto receivers = StepReceivers();
    truth.SetSpread(shots, receivers);
    for (const auto& s : shots)
        for (const auto& r : receivers)
            truth.AddCouple(0, s, r);
    std::string error;
    const auto times = qvsample::ForwardTimes(truth.fpNode, error);
    EXPECT_EQ(error, "");
    qvsample::Noise noise(kStepSeed);
    std::vector<StepPick> out;
    if (text)
        *text = std::string(qvimpex::kSrtHeader) + "\r\n";
    for (const auto& s : shots)
        for (const auto& r : receivers) {
            const double t = times.at({s.id, r.id});
            const double written =
                std::round((t + kStepNoise * noise.Next()) / kTimeStep) * kTimeStep;
            out.push_back({s.id, std::lround(r.x), written, written - t});
            if (text)
                *text += fmt::format("{},{:.1f},{:.1f},{},{:.1f},{:.1f},{:.5f},0\r\n", s.id, s.x,
                                     s.z, r.id, r.x, r.z, written);
        }
    return out;
}

// Milliseconds with two decimals.
std::string Ms2(double seconds)
{
    return fmt::format("{:.2f} ms", seconds * 1000.0);
}

// The second differences of a shot's own picks: t1 - 2 t2 + t3 of three neighbouring receivers
// 10 m apart on one side of the shot holds six times the variance of one pick plus the curve's
// bending, so the RMS over every shot divided by sqrt 6 is the noise of one pick where the curve
// bends little; a curve that bends makes them negative on the whole. The receivers within
// `near` metres of their shot, where the curve bends most, are left out.
struct SecondDifferences {
    double noise = 0.0; // RMS / sqrt 6
    double mean = 0.0;
    double rms = 0.0;
};

using ShotTimes = std::map<int, std::map<long, double>>; // shot -> receiver X -> time

SecondDifferences SecondDifferencesOf(const ShotTimes& byShot, const std::map<int, double>& shotX,
                                      double near)
{
    double sum = 0.0, squares = 0.0;
    int n = 0;
    for (const auto& [shot, times] : byShot)
        for (const auto& [x, t] : times) {
            const auto a = times.find(x - 10), c = times.find(x + 10);
            if (a == times.end() || c == times.end())
                continue;
            const double sx = shotX.at(shot);
            // all three on one side of the shot, none within `near` of it
            if (!((x - 10 - sx > near) || (sx - (x + 10) > near)))
                continue;
            const double d = a->second - 2.0 * t + c->second;
            sum += d;
            squares += d * d;
            ++n;
        }
    SecondDifferences out;
    out.mean = sum / n;
    out.rms = std::sqrt(squares / n);
    out.noise = out.rms / std::sqrt(6.0);
    return out;
}

double SecondDifferenceNoise(const std::vector<StepPick>& picks, double near)
{
    ShotTimes byShot;
    for (const StepPick& p : picks)
        byShot[p.shot][p.x] = p.time;
    std::map<int, double> shotX;
    for (const auto& s : StepShots())
        shotX[s.id] = s.x;
    return SecondDifferencesOf(byShot, shotX, near).noise;
}

// On a layered line the second differences hold each shot's bend from the direct to the
// refracted wave: with every receiver of the Creek line they measure far more than the noise of
// its picks and lie below zero on the whole; without the receivers within 30 m of their shot,
// where the bends lie, they give the noise the picks were made with.
TEST(GuideRules, SecondDifferencesMeasureTheNoiseAwayFromTheShotsBends)
{
    ShotTimes byShot;
    std::map<int, double> shotX;
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile))) {
        const auto f = qvguide::SrtFields(line);
        byShot[std::stoi(f[0])][std::lround(std::stod(f[4]))] = std::stod(f[6]);
        shotX[std::stoi(f[0])] = std::stod(f[1]);
    }
    const SecondDifferences all = SecondDifferencesOf(byShot, shotX, 0.0);
    const SecondDifferences far = SecondDifferencesOf(byShot, shotX, 30.0);
    constexpr double kCreekNoise = 0.0005; // the picks' noise
    EXPECT_NEAR(far.noise, kCreekNoise, 0.1 * kCreekNoise);
    EXPECT_GT(all.noise, 1.5 * far.noise);
    // The bends pull the mean below zero; away from them it is about the noise's own spread.
    EXPECT_LT(all.mean, -all.rms / 4.0);
    EXPECT_LT(std::fabs(far.mean), far.rms / 5.0);
    std::cout << "Creek second differences: every receiver " << Ms2(all.noise) << " (mean "
              << Ms2(all.mean) << ", RMS " << Ms2(all.rms) << "); beyond 30 m " << Ms2(far.noise)
              << " (mean " << Ms2(far.mean) << ", RMS " << Ms2(far.rms) << ")\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string quote = fmt::format(
        "every receiver gives {} (their mean {} against an RMS of {}); without the receivers "
        "within 30 m of their shot, {} ({} against {}), for picks with 0.5 ms of noise",
        Ms2(all.noise), Ms2(all.mean), Ms2(all.rms), Ms2(far.noise), Ms2(far.mean), Ms2(far.rms));
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The RMS of Ea of each shot's rays about their mean: the standard deviation a sample of one
// shot gives; the smallest and the largest over the shots.
std::pair<double, double> ShotDeviations(const std::vector<Ray>& rays)
{
    std::map<int, std::vector<double>> byShot;
    for (const Ray& r : rays)
        byShot[r.shot].push_back(r.Ea());
    double low = 1.0, high = 0.0;
    for (const auto& [shot, ea] : byShot) {
        double mean = 0.0, squares = 0.0;
        for (const double e : ea)
            mean += e;
        mean /= double(ea.size());
        for (const double e : ea)
            squares += (e - mean) * (e - mean);
        const double d = std::sqrt(squares / double(ea.size()));
        low = std::min(low, d);
        high = std::max(high, d);
    }
    return {low, high};
}

// The line's project with the grid `depth` metres deep (5 by 5 m cells) and the corners of a
// straight velocity from 600 m/s at the top to 2400 m/s at 60 m, carried on to the grid's bottom.
std::unique_ptr<nazlitest::TestProject> StepProject(int depth, const std::string& srtFile)
{
    TModelParamTexts t;
    t[mpXmin] = "-20";
    t[mpXmax] = "260";
    t[mpZmax] = "100";
    t[mpZmin] = std::to_string(100 - depth);
    t[mpVtl] = t[mpVtr] = "600";
    t[mpVbl] = t[mpVbr] = std::to_string(600 + 30 * depth);
    t[mpM] = std::to_string(depth / 5 - 1);
    t[mpN] = "55";
    TIniModel ini;
    EXPECT_TRUE(CheckModelParams(t, TModelDlgKind::kCorner, ini).Ok());
    const std::string built = qvtest::MakeTempDir("stepdialog");
    EXPECT_TRUE(S2_CreateModel(built, false));
    TPrimaryModel model;
    EXPECT_TRUE(BuildCornerModel(ini, built, model).Ok);
    auto p = qvguide::ProjectWithModel(built, ini, model);
    EXPECT_EQ(qvguide::ImportPicks(p->obsNode, srtFile).records, 150);
    return p;
}

// The rays of the last inversion node's coverage in the grid's last row of cells.
double LastRowCoverage(const std::string& ipNode)
{
    BCQuasiGrid grid;
    EXPECT_TRUE(grid.LoadModelDb(ipNode, false, 3, false));
    std::map<int, double> coverage;
    qvdb::Table cells(ipNode, SharedNames::kModelTable);
    cells.Open();
    for (; !cells.Eof(); cells.Next())
        coverage[int(cells.FieldByName("FN").AsInteger())] = cells.FieldByName("FRc").AsFloat();
    double sum = 0.0;
    for (int c = 0; c + 1 < grid.GetNx(); ++c)
        sum += coverage[c * grid.GetNz() + 1];
    return sum;
}

struct StepRounds {
    std::vector<double> rms;           // the start's, then after each round
    std::pair<double, double> shots{}; // the per-shot deviations after the last round
    std::vector<double> lastRowRays;   // the last row's coverage of each round's rays
};

StepRounds RunStepRounds(int depth, const std::string& srtFile, int rounds)
{
    StepRounds out;
    auto p = StepProject(depth, srtFile);
    Forward(p->fpNode);
    out.rms.push_back(qvsample::ResidualsOf(p->fpNode).rms);
    for (int i = 1; i <= rounds; ++i) {
        std::vector<std::string> log;
        const std::string name = "IP " + std::to_string(i);
        Round(p->fpNode, name, log);
        out.lastRowRays.push_back(LastRowCoverage(p->fpNode + "/" + name));
        out.rms.push_back(qvsample::ResidualsOf(p->fpNode).rms);
    }
    out.shots = ShotDeviations(RaysOf(p->fpNode));
    return out;
}

// Without reciprocal couples the second differences of a shot's own picks measure the noise of
// one pick, the time step's rounding (step / sqrt 12) included, whatever the model; the rounds
// stop near twice that, as with reciprocal couples, and a shot's deviation falls below the noise
// once the model fits it. With the velocity rising without end the start's rays reach the last
// row of a grid as deep as a third of the longest offset; the refined model's leave it free once
// the grid is deep enough, and a deeper grid then ends the rounds at the same misfit.
TEST(GuideRules, ALineWithoutReciprocalPicksOnATimeStepOverAVelocityThatKeepsRising)
{
    std::string text;
    const std::vector<StepPick> picks = StepPicks(&text);
    ASSERT_EQ(picks.size(), 150u);
    // No shot stands at a receiver: no reciprocal couple.
    for (const auto& s : StepShots())
        for (const auto& r : StepReceivers())
            ASSERT_NE(s.x, r.x);
    const std::string file = qvtest::MakeTempDir("stepline") + "/step.srt";
    qvtest::WriteFile(file, text);
    // QV_STEP_OUT names a file to write the line's picks into, to follow its road in the windows.
    if (const char* out = std::getenv("QV_STEP_OUT"))
        qvtest::WriteFile(out, text);

    double squares = 0.0;
    for (const StepPick& p : picks)
        squares += p.error * p.error;
    const double truth = std::sqrt(squares / double(picks.size()));
    const double rounding = kTimeStep / std::sqrt(12.0);
    const double expected = std::sqrt(kStepNoise * kStepNoise + rounding * rounding);
    const double measured = SecondDifferenceNoise(picks, 30.0);
    EXPECT_NEAR(truth, expected, 0.1 * expected);
    EXPECT_NEAR(measured, truth, 0.15 * truth);
    // The step alone is not the noise.
    EXPECT_GT(kTimeStep, 1.3 * truth);

    std::map<int, StepRounds> byDepth;
    for (const int depth : {40, 60, 90})
        byDepth[depth] = RunStepRounds(depth, file, 3);
    // Half the longest offset (270 m): the depth the guide starts a rising velocity with.
    byDepth[135] = RunStepRounds(135, file, 2);
    const StepRounds& r = byDepth.at(60);
    // Stop near twice the noise: the first round is not there, the second is.
    EXPECT_GT(r.rms[1], 2.0 * measured);
    EXPECT_LE(r.rms[2], 2.0 * measured);
    // The third round fits the noise, and its shots' deviations fall below it.
    EXPECT_LT(r.rms[3], truth);
    EXPECT_LT(r.shots.second, truth);
    // The start's rays reach the last row of the 40, 60 and 90 m grids; the second round's leave
    // it free from 60 m on, not on the 40 m grid, which ends the rounds with a larger misfit.
    for (const int depth : {40, 60, 90})
        EXPECT_GT(byDepth.at(depth).lastRowRays[0], 0.0) << depth;
    EXPECT_GT(byDepth.at(40).lastRowRays[1], 0.0);
    EXPECT_GT(byDepth.at(40).lastRowRays[2], 0.0);
    for (const int depth : {60, 90}) {
        EXPECT_EQ(byDepth.at(depth).lastRowRays[1], 0.0) << depth;
        EXPECT_EQ(byDepth.at(depth).lastRowRays[2], 0.0) << depth;
    }
    ASSERT_EQ(byDepth.at(135).lastRowRays.size(), 2u);
    EXPECT_EQ(byDepth.at(135).lastRowRays[1], 0.0);
    EXPECT_EQ(Ms(byDepth.at(60).rms[3]), Ms(byDepth.at(90).rms[3]));
    EXPECT_GT(byDepth.at(40).rms[3], byDepth.at(60).rms[3] + 0.0001);

    for (const auto& [depth, rounds] : byDepth) {
        std::string misfits, rows;
        for (const double m : rounds.rms)
            misfits += Ms(m) + " ";
        for (const double c : rounds.lastRowRays)
            rows += fmt::format("{} ", c);
        std::cout << depth << " m: " << misfits << "; last row " << rows << "; per shot "
                  << Ms(rounds.shots.first) << " to " << Ms(rounds.shots.second) << "\n";
    }
    std::cout << "noise of a pick " << Ms2(truth) << " (expected " << Ms2(expected) << ", rounding "
              << Ms2(rounding) << "); second differences " << Ms2(measured) << "\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("step / sqrt12 ({} for a step of 0.84 ms)", Ms2(rounding)),
             fmt::format("picks with 0.5 ms of noise on a 0.84 ms step, so {} off the true times): "
                         "the second differences give {}",
                         Ms2(truth), Ms2(measured)),
             fmt::format("the RMS misfit is {} on the start, then {}, {} and {} after one, two "
                         "and three rounds",
                         Ms(r.rms[0]), Ms(r.rms[1]), Ms(r.rms[2]), Ms(r.rms[3])),
             fmt::format("its per-shot standard deviations, {} to {}, are below the noise too",
                         Ms(r.shots.first), Ms(r.shots.second)),
             std::string("longest offset 270 m, a grid 135 m deep keeps its last row free of "
                         "the second round's rays"),
             fmt::format("the 40 m grid keeps rays in its last row in every round and ends at {}; "
                         "the 60 and 90 m grids leave it free from the second round on and both "
                         "end at {}",
                         Ms(byDepth.at(40).rms[3]), Ms(byDepth.at(60).rms[3])),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The cells of one column of a model, from the top down: (depth of the cell's top, velocity).
std::vector<std::pair<double, double>> ColumnCells(const BCQuasiGrid& grid, float left)
{
    const int nz = grid.GetNz();
    std::vector<std::pair<double, double>> out;
    for (int c = 0; c + 1 < grid.GetNx(); ++c)
        if (std::fabs(grid.GetXX()[c] - left) < 0.01f)
            for (int r = nz - 1; r >= 1; --r)
                out.emplace_back(kCreekTop - grid.GetZZ()[c * nz + r], grid.GetVV()[c * nz + r]);
    return out;
}

// The depth where the velocity down the column first reaches `v`, read between the centres of
// the cells above and below it (cells 5 m high).
double DepthReaching(const std::vector<std::pair<double, double>>& column, double v)
{
    for (std::size_t i = 1; i < column.size(); ++i) {
        const auto& [above, va] = column[i - 1];
        const auto& [below, vb] = column[i];
        if (va < v && vb >= v)
            return above + 2.5 + (below - above) * (v - va) / (vb - va);
    }
    return -1.0;
}

// With velocity rising on below a boundary, the halfway rule takes the fast layer's branch of
// the first arrivals for "the layer below": halfway to it is near the boundary; halfway to the
// model's deepest cells is far below it.
TEST(GuideRules, TheHalfwayDepthTakesTheFastBranchsVelocity)
{
    const auto picks = CreekPicks();
    const double branch = 50.0 / (picks.at({1, 80}) - picks.at({1, 30}));
    auto p = qvguide::CreekProject();
    ASSERT_EQ(qvguide::ImportPicks(p->obsNode, kCreekFile).records, 120);
    const qvguide::FirstRound round = qvguide::RunFirstRound(*p);
    BCQuasiGrid refined;
    ASSERT_TRUE(refined.LoadModelDb(round.ipNode, false, 3, false));
    const auto column = ColumnCells(refined, 50.0f);
    ASSERT_FALSE(column.empty());
    const double top = column.front().second, bottom = column.back().second;
    const double half = (top + branch) / 2.0, halfBottom = (top + bottom) / 2.0;
    const double at = DepthReaching(column, half), atBottom = DepthReaching(column, halfBottom);
    const double base = 8.0 + 55.0 / 60.0; // the true base under the column's middle
    // Halfway to the branch's velocity is within a metre of the base; halfway to the deepest cell
    // lies twice as deep or more.
    EXPECT_NEAR(at, base, 1.0);
    EXPECT_GE(atBottom, 2.0 * base);
    std::string cells;
    for (const auto& [d, v] : column)
        cells += fmt::format("{:.0f}:{:.0f} ", d, v);
    std::cout << "branch " << branch << "; column 50-60: " << cells << "\nhalf " << half << " at "
              << at << "; half to bottom " << halfBottom << " at " << atBottom << "\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string quote = fmt::format(
        "shot 1 gives {:.0f} m/s from 30 to 80 m. Halfway between the top cell's {:.0f} m/s and "
        "it, {:.0f} m/s, the first refined model passes at {:.1f} m deep in the column from 50 to "
        "60 m (read between the centres of the cells above and below), where the base lies {:.1f} "
        "m deep; halfway to the column's bottom cell, {:.0f} m/s, it passes at {:.1f} m",
        branch, top, half, at, base, bottom, atBottom);
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

} // namespace
