// The guide's looks at a shot's own picks: an early pick next to its shot that hides among the
// residuals of a start too slow and stands off the pick at the same offset on the shot's other
// side; a step of a shot's observed curve steeper than its direct wave, which no first arrival
// makes; the time panel's top with the project's time format; and the time format as the
// precision of the times the suite writes. The figures the guide quotes are the figures these
// runs give.
#include "foundation/base/number_formats.h"
#include "foundation/base/var_format.h"
#include "impex/common/srt_text.h"
#include "impex/common/srt_writer.h"
#include "platform/os/text_core.h"
#include "resultviewers/forwardviewer/tx_scale.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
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
const std::string kBadFile = std::string(QV_GUIDE_DIR) + "/creek-badpick.srt";

// The example: shot 3 (x = 120 m) into receiver 112, 10 m from it, picked 4 ms early.
constexpr int kEarlyShot = 3;
constexpr int kEarlyReceiver = 112;
constexpr double kEarly = 0.0040;

// Picks by shot, then receiver X; and each shot's X.
struct ShotCurves {
    std::map<int, std::map<long, double>> times;
    std::map<int, long> shotX;
};

ShotCurves CurvesOf(const std::string& text)
{
    ShotCurves out;
    for (const std::string& line : qvguide::SrtDataLines(text)) {
        const auto f = qvguide::SrtFields(line);
        const int shot = std::stoi(f[0]);
        out.times[shot][std::lround(std::stod(f[4]))] = std::stod(f[6]);
        out.shotX[shot] = std::lround(std::stod(f[1]));
    }
    return out;
}

// A shot's pick `offset` metres to its left less the one as far to its right; nothing when the
// shot has no receiver there on either side.
std::optional<double> MirrorDifference(const ShotCurves& c, int shot, long offset)
{
    const auto& t = c.times.at(shot);
    const long x = c.shotX.at(shot);
    const auto left = t.find(x - offset), right = t.find(x + offset);
    if (left == t.end() || right == t.end())
        return std::nullopt;
    return left->second - right->second;
}

long RankOf(const std::vector<Ray>& rays, int shot, int receiver)
{
    const std::vector<Ray> sorted = ByLargestResidual(rays);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].shot == shot && sorted[i].receiver == receiver)
            return long(i) + 1;
    return 0;
}

double EaOf(const std::vector<Ray>& rays, int shot, int receiver)
{
    for (const Ray& r : rays)
        if (r.shot == shot && r.receiver == receiver)
            return r.Ea();
    ADD_FAILURE() << "no ray " << shot << "->" << receiver;
    return 0.0;
}

// On a start too slow the residuals grow with offset, so a pick a few milliseconds early next to
// its shot sits among the smallest of them, and the rounds bend the top cells towards it. The
// pick at the same offset on the shot's other side crosses the same slow top: there the early
// pick stands off by its error, while every other shot's two sides agree within the noise.
TEST(GuidePicks, AnEarlyPickNextToItsShotStandsOffThePickAtTheSameOffsetAcrossTheShot)
{
    const std::string text =
        qvguide::WithOnePick(kCreekFile, kEarlyShot, kEarlyReceiver, [](const std::string& t) {
            return fmt::format("{:.4f}", std::stod(t) - kEarly);
        });
    const std::string file = qvtest::MakeTempDir("creekearly") + "/creek-early.srt";
    qvtest::WriteFile(file, text);

    auto p = qvguide::CreekProject();
    ASSERT_EQ(qvguide::ImportPicks(p->obsNode, file).records, 120);
    ASSERT_NO_FATAL_FAILURE(Forward(p->fpNode));
    const std::vector<Ray> start = RaysOf(p->fpNode);
    const double eaStart = EaOf(start, kEarlyShot, kEarlyReceiver);
    const long rankStart = RankOf(start, kEarlyShot, kEarlyReceiver);
    double reach = 0.0;
    for (const Ray& r : start)
        reach = std::max(reach, std::fabs(r.Ea()));
    // Hidden on the start: its residual is a small part of the largest.
    EXPECT_GT(rankStart, 60);
    EXPECT_LT(std::fabs(eaStart), reach / 4.0);

    std::vector<std::string> log;
    ASSERT_NO_FATAL_FAILURE(Round(p->fpNode, "IP 1", log));
    const std::vector<Ray> second = RaysOf(p->fpNode);
    const double eaSecond = EaOf(second, kEarlyShot, kEarlyReceiver);
    const long rankSecond = RankOf(second, kEarlyShot, kEarlyReceiver);
    // The round took part of the error into the model: the pick is not the one far out.
    EXPECT_LT(std::fabs(eaSecond), kEarly * 0.75);
    EXPECT_GT(rankSecond, 1);

    // Across the shot: the early pick stands off its mirror by about its error; every other
    // shot with receivers on both sides agrees within a fraction of that at 10 m.
    const ShotCurves curves = CurvesOf(text);
    const double early = *MirrorDifference(curves, kEarlyShot, 10);
    double others = 0.0;
    for (const auto& [shot, times] : curves.times)
        if (shot != kEarlyShot)
            if (const auto d = MirrorDifference(curves, shot, 10))
                others = std::max(others, std::fabs(*d));
    EXPECT_NEAR(std::fabs(early), kEarly, 0.0015);
    EXPECT_LT(others, std::fabs(early) / 2.0);
    // The end shots have one side: their nearest picks against the next shot's at the same
    // offset on the same side.
    const auto at = [&](int shot, long offset) {
        return curves.times.at(shot).at(curves.shotX.at(shot) + offset);
    };
    const double ends =
        std::max(std::fabs(at(1, 10) - at(2, 10)), std::fabs(at(5, -10) - at(4, -10)));
    EXPECT_LT(ends, std::fabs(early) / 2.0);
    const long x = curves.shotX.at(kEarlyShot);
    const double left = curves.times.at(kEarlyShot).at(x - 10);
    const double right = curves.times.at(kEarlyShot).at(x + 10);

    std::cout << "early pick: start Ea " << Ms(eaStart) << " rank " << rankStart << " (reach "
              << Ms(reach) << "); second round Ea " << Ms(eaSecond) << " rank " << rankSecond
              << "\nacross the shot: " << Ms(left) << " / " << Ms(right) << "; others within "
              << Ms(others) << "; end shots within " << Ms(ends) << "\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("copy creek.srt and type shot {}'s pick at receiver {} {} ms early, {}",
                         kEarlyShot, kEarlyReceiver, kEarly * 1000.0, qvguide::SrtFields([&] {
                             for (const std::string& l : qvguide::SrtDataLines(text))
                                 if (qvguide::IsPick(l, kEarlyShot, kEarlyReceiver))
                                     return l;
                             return std::string();
                         }())[6]),
             fmt::format("its residual on the start is {}, the {} largest of 120 (the largest "
                         "reach {})",
                         Ms(eaStart), qvguide::Ordinal(rankStart), Ms(std::fabs(reach))),
             fmt::format("in the second round {}, the {} largest", Ms(eaSecond),
                         qvguide::Ordinal(rankSecond)),
             fmt::format("{} at x = {} m against {} at x = {} m", Ms(left), x - 10, Ms(right),
                         x + 10),
             fmt::format("every other shot's two sides agree within {} at 10 m", Ms(others)),
             fmt::format("the Creek line's end shots agree with their neighbours within {} at 10 m",
                         Ms(ends)),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The same look on a line of another make: receivers every 5 m from 0 to 115 m, three shots
// between them (2.5 m from the nearest receivers on either side), a top of 450 m/s gaining
// 30 m/s per metre, picks with 0.3 ms of noise; one pick 2.5 m from the middle shot 3 ms early.
// Next to the shots the two sides' velocities (offset over time) agree but at the early pick.
TEST(GuidePicks, AnEarlyPickBetweenTheStationsStandsOffTheVelocityAcrossItsShot)
{
    nazlitest::ModelLayout m;
    m.left = -5.0f;
    m.right = 125.0f;
    m.top = 50.0f;
    m.bottom = 10.0f;
    m.nx = 53;
    m.nz = 17;
    m.velocity = [](double, double z) { return 450.0 + 30.0 * (50.0 - z); };
    nazlitest::TestProject truth(pkFATomography, m);
    const auto receivers = nazlitest::SurfaceStations(0.0f, 115.0f, 5.0f, 301, 50.0f);
    const std::vector<nazlitest::Station> shots = {
        {1, 17.5f, 50.0f}, {2, 57.5f, 50.0f}, {3, 97.5f, 50.0f}};
    truth.SetSpread(shots, receivers);
    for (const auto& s : shots)
        for (const auto& r : receivers)
            truth.AddCouple(0, s, r);
    std::string error;
    const auto times = qvsample::ForwardTimes(truth.fpNode, error);
    ASSERT_EQ(error, "");
    qvsample::Noise noise(20261215u);
    // Offset over time of the receivers 2.5 m either side of each shot.
    std::map<int, std::pair<double, double>> sides;
    for (const auto& s : shots)
        for (const auto& r : receivers) {
            double t = times.at({s.id, r.id}) + 0.0003 * noise.Next();
            const double offset = std::fabs(double(r.x - s.x));
            if (offset > 3.0)
                continue;
            if (s.id == 2 && r.x < s.x)
                t -= 0.003;
            (r.x < s.x ? sides[s.id].first : sides[s.id].second) = offset / t;
        }
    const auto differs = [&](int shot) {
        const auto [left, right] = sides.at(shot);
        return std::fabs(left - right) / std::min(left, right);
    };
    EXPECT_GT(differs(2), 0.5);
    EXPECT_LT(differs(1), differs(2) / 4.0);
    EXPECT_LT(differs(3), differs(2) / 4.0);
    std::cout << "2.5 m across the shots: " << sides[1].first << "/" << sides[1].second << ", "
              << sides[2].first << "/" << sides[2].second << ", " << sides[3].first << "/"
              << sides[3].second << " m/s\n";
}

// The steps of a shot's observed curve away from the shot, on both sides: each step's slope in
// seconds per metre, its length, the X of the receiver it climbs into and the shot's direct wave
// on that side: the time of its nearest pick at least `spacing` from the shot over that pick's
// offset.
struct Step {
    double slope = 0.0;
    double length = 0.0;
    long x = 0;
    double direct = 0.0;
    double directOffset = 0.0;
};

std::vector<Step> StepsOf(const ShotCurves& c, int shot, double spacing)
{
    std::vector<Step> out;
    const long sx = c.shotX.at(shot);
    for (const int side : {-1, 1}) {
        std::vector<std::pair<double, double>> away; // offset, time
        for (const auto& [x, time] : c.times.at(shot))
            if ((x - sx) * side > 0)
                away.emplace_back(std::fabs(double(x - sx)), time);
        std::sort(away.begin(), away.end());
        const auto by = std::find_if(away.begin(), away.end(),
                                     [&](const auto& p) { return p.first >= spacing - 1e-6; });
        if (by == away.end())
            continue;
        const double direct = by->second / by->first;
        for (std::size_t i = 1; i < away.size(); ++i) {
            const double length = away[i].first - away[i - 1].first;
            out.push_back({(away[i].second - away[i - 1].second) / length, length,
                           sx + side * std::lround(away[i].first), direct, by->first});
        }
    }
    return out;
}

// The guide's allowance: four times a pick's noise over the step's length and over the direct
// wave's offset, for the noise of the step's two picks and of the direct wave's pick.
bool SteeperThanTheDirectWave(const Step& s, double noise)
{
    return s.slope > s.direct + 4.0 * noise / s.length + 4.0 * noise / s.directOffset;
}

// A first arrival's curve never grows steeper away from its shot: no step of any shot of the
// Creek line climbs above its shot's direct wave by the allowance, while a pick 20 ms late makes
// the step into it far steeper.
TEST(GuidePicks, NoStepOfAFirstArrivalCurveIsSteeperThanItsShotsDirectWave)
{
    constexpr double kCreekNoise = 0.0005, kCreekSpacing = 10.0;
    const ShotCurves good = CurvesOf(qvtest::ReadFile(kCreekFile));
    double worst = -1.0;
    for (const auto& [shot, times] : good.times)
        for (const Step& s : StepsOf(good, shot, kCreekSpacing)) {
            EXPECT_FALSE(SteeperThanTheDirectWave(s, kCreekNoise))
                << "shot " << shot << " into x = " << s.x;
            worst = std::max(worst, (s.slope - s.direct) * s.length / kCreekNoise);
        }
    const ShotCurves bad = CurvesOf(qvtest::ReadFile(kBadFile));
    Step b;
    for (const Step& s : StepsOf(bad, 2, kCreekSpacing))
        if (s.slope - s.direct > b.slope - b.direct)
            b = s;
    EXPECT_EQ(b.x, 170);
    EXPECT_TRUE(SteeperThanTheDirectWave(b, kCreekNoise));
    std::cout << "Creek: the steepest step beyond the direct wave by " << worst
              << " times the noise over the step; creek-badpick shot 2 into x = " << b.x << ": "
              << b.slope * 1000.0 << " ms/m against " << b.direct * 1000.0 << " ms/m\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string quote = fmt::format(
        "in creek-badpick.srt shot 2's step into receiver 118 (x = {} m) climbs {:.1f} ms/m "
        "against its direct wave's {:.1f} ms/m",
        b.x, b.slope * 1000.0, b.direct * 1000.0);
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    const double allowance = 4.0 * kCreekNoise / kCreekSpacing * 2.0;
    const std::string example = fmt::format(
        "(with {:.1f} ms of noise, {:.0f} m between the receivers and {:.0f} m from the shot, "
        "{:.1f} ms/m)",
        kCreekNoise * 1000.0, kCreekSpacing, kCreekSpacing, allowance * 1000.0);
    EXPECT_NE(guide.find(example), std::string::npos) << example;
}

// Next to shots between the receivers the nearest pick is too close to give the direct wave: on
// a gradient line (500 m/s at the top, 25 m/s more per metre; receivers every 4 m, shots 2 m from
// the nearest ones; 0.3 ms of noise, times to 0.1 ms) the time over the offset of a pick 2 m out
// swings by a sixth and marks good picks, while the pick a spacing out marks no good pick and
// finds one 3.5 ms early 6 m from its shot.
TEST(GuidePicks, TheDirectWaveOfAShotBetweenTheReceiversIsTakenASpacingOut)
{
    constexpr double kV0 = 500.0, kGain = 25.0, kNoise = 0.0003, kSpacing = 4.0;
    // The first arrival over a velocity rising linearly with depth.
    const auto exact = [&](double offset) {
        return std::acosh(1.0 + kGain * kGain * offset * offset / (2.0 * kV0 * kV0)) / kGain;
    };
    const long shotsX[] = {10, 46, 82};
    int nearestMarks = 0;
    for (unsigned seed = 1; seed <= 100; ++seed) {
        qvsample::Noise noise(seed);
        ShotCurves line;
        for (int shot = 1; shot <= 3; ++shot) {
            const long sx = shotsX[shot - 1];
            line.shotX[shot] = sx;
            for (long x = 0; x <= 92; x += long(kSpacing)) {
                double t = exact(std::fabs(double(x - sx))) + kNoise * noise.Next();
                if (shot == 2 && x == 52)
                    t -= 0.0035;
                line.times[shot][x] = std::round(t * 10000.0) / 10000.0;
            }
        }
        for (int shot = 1; shot <= 3; ++shot) {
            // The nearest pick's direct wave with the step's allowance alone marks good picks.
            for (const Step& s : StepsOf(line, shot, 1.0))
                nearestMarks += shot != 2 && s.slope > s.direct + 4.0 * kNoise / s.length;
            bool early = false;
            for (const Step& s : StepsOf(line, shot, kSpacing)) {
                // The early pick is the direct wave of its side: the step past it climbs from
                // it, and the side's other steps are judged against it.
                if (shot == 2 && s.x > 46) {
                    early = early || (s.x == 56 && SteeperThanTheDirectWave(s, kNoise));
                    continue;
                }
                EXPECT_FALSE(SteeperThanTheDirectWave(s, kNoise))
                    << "noise " << seed << ", shot " << shot << " into x = " << s.x;
            }
            EXPECT_EQ(early, shot == 2) << "noise " << seed;
        }
    }
    EXPECT_GT(nearestMarks, 0);
    std::cout << "good steps marked with the direct wave 2 m out: " << nearestMarks << "\n";
}

// The time panel's top: the node's largest time rounded up to a step ten times the last decimal
// of the project's time format, written in that format.
TEST(GuidePicks, TheTimePanelsTopRoundsUpToTenTimesTheFormatsLastDecimal)
{
    struct Case {
        double tmax;
        const char* mask;
        const char* top;
    };
    const Case cases[] = {
        {0.4220, "99.999", "0.430"}, {0.1721, "9.9999", "0.1730"}, {0.1720, "9.9999", "0.1720"}};
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const Case& c : cases) {
        const std::string format = FM_GetFloatFmtStr(c.mask, false);
        const float top = RoundedTMax(float(c.tmax), format);
        const std::string shown = std::string(qvos::TrimLeft(FormatVarValue(format, double(top))));
        EXPECT_EQ(shown, c.top) << c.mask;
        const std::string quote = fmt::format("{:.4f} s reads {} with {}", c.tmax, shown, c.mask);
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    }
}

// The project's time format is the precision of the SRT data adapter's times: 99.999 keeps
// whole milliseconds and rounds a pick to 0.1 ms away, 9.9999 keeps it.
TEST(GuidePicks, TheTimeFormatIsThePrecisionOfTheTimesTheAdapterWrites)
{
    qvimpex::SrtObservation pick;
    pick.srcId = 1;
    pick.rcvId = 102;
    pick.srcX = 0.0;
    pick.rcvX = 10.0;
    pick.srcZ = pick.rcvZ = 100.0;
    pick.time = 0.0153;
    pick.wave = 0;
    struct Case {
        const char* mask;
        const char* time;
    };
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const Case& c : {Case{"99.999", "0.015"}, Case{"9.9999", "0.0153"}}) {
        const auto line = qvimpex::AdapterSrtLine::Make("%8.2f", FM_GetFloatFmtStr(c.mask, false));
        ASSERT_TRUE(line.has_value());
        const std::string text = line->Format(pick);
        EXPECT_NE(text.find(std::string(" ") + c.time + " "), std::string::npos) << text;
    }
    EXPECT_NE(guide.find("(with 99.999 a pick of 0.0153 s is written 0.015)"), std::string::npos);
    // The TX-curve set composer writes its times in the SRT data viewer's format, not in T.
    for (const char* quote :
         {"the time format T is the precision of the times the ray exporter writes in its SRT "
          "file and of those the SRT data adapter writes",
          "the times the ray exporter and the SRT data adapter write are rounded to the project's "
          "time format"})
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The time format of a project made with another one, changed later as the project's properties
// save it: a program that loads the project after the change writes the new precision, one that
// loaded it before keeps the precision it read.
TEST(GuidePicks, ATimeFormatChangedLaterReachesTheProgramsStartedAfter)
{
    nazlitest::ModelLayout m;
    nazlitest::TestProject line(pkFATomography, m);
    // The project's properties read the file, take the mask typed on page Values and save it;
    // a program started then reads the file anew.
    const auto saveWithMask = [&](const char* mask) {
        TCQV2Project properties;
        EXPECT_TRUE(properties.Load(line.project));
        EXPECT_TRUE(properties.SetVarFormat('T', FM_GetFloatFmtStr(mask, false)));
        EXPECT_TRUE(properties.Save());
        TCQV2Project started;
        EXPECT_TRUE(started.Load(line.project));
        return started;
    };
    const TCQV2Project openBefore = saveWithMask("99.999");
    const TCQV2Project startedAfter = saveWithMask("9.9999");

    qvimpex::SrtObservation pick;
    pick.srcId = 1;
    pick.rcvId = 102;
    pick.rcvX = 10.0;
    pick.time = 0.0153;
    const auto written = [&](const TCQV2Project& p) {
        const auto adapter = qvimpex::AdapterSrtLine::FromProject(p);
        return adapter ? adapter->Format(pick) : std::string("no format");
    };
    EXPECT_NE(written(openBefore).find(" 0.015 "), std::string::npos) << written(openBefore);
    EXPECT_NE(written(startedAfter).find(" 0.0153 "), std::string::npos) << written(startedAfter);

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const char* quote :
         {"A project made with another T can take it later: Project > Properties..., page Values",
          "The programs started after that write to the new T; a program already open keeps the "
          "T it read"})
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// Two layers under a flat top: 800 m/s down to 10 m, 2000 m/s below, the boundary on an h-line.
constexpr double kTopV = 800.0, kBaseV = 2000.0, kBaseDepth = 10.0;

double TwoLayerTime(double offset)
{
    const double head = offset / kBaseV + 2.0 * kBaseDepth *
                                              std::sqrt(kBaseV * kBaseV - kTopV * kTopV) /
                                              (kTopV * kBaseV);
    return std::min(offset / kTopV, head);
}

// The RMS of the solver's times against the exact two-layer times for each shot, on a grid from
// -10 to 250 m with cells `cell` metres wide and 5 m high; receivers every 10 m from 0 to 240 m.
std::map<int, double> TwoLayerMisfits(float cell, const std::vector<nazlitest::Station>& shots)
{
    nazlitest::ModelLayout m;
    m.left = -10.0f;
    m.right = 250.0f;
    m.top = 100.0f;
    m.bottom = 60.0f;
    m.nx = int(std::lround(260.0f / cell)) + 1;
    m.nz = 9;
    m.velocity = [](double, double z) { return z > 100.0 - kBaseDepth ? kTopV : kBaseV; };
    nazlitest::TestProject p(pkFATomography, m);
    const auto receivers = nazlitest::SurfaceStations(0.0f, 240.0f, 10.0f, 101, 100.0f);
    p.SetSpread(shots, receivers);
    for (const auto& s : shots)
        for (const auto& r : receivers)
            if (r.x != s.x)
                p.AddCouple(0, s, r);
    std::string error;
    const auto times =
        qvsample::ForwardTimes(p.fpNode, error, 0, qvsample::WindowRunOptions(p.fpNode));
    EXPECT_EQ(error, "");
    std::map<int, double> out;
    for (const auto& s : shots) {
        double squares = 0.0;
        int n = 0;
        for (const auto& r : receivers) {
            const auto t = times.find({s.id, r.id});
            if (t == times.end())
                continue;
            const double d = t->second - TwoLayerTime(std::fabs(double(r.x - s.x)));
            squares += d * d;
            ++n;
        }
        out[s.id] = n ? std::sqrt(squares / n) : -1.0;
    }
    return out;
}

// A shot between two verticals: the solver's times against exact ones, for a shot on a vertical
// of the same grid and for the same shot on a grid of half the cell width, where it stands on one.
TEST(GuidePicks, AShotBetweenVerticalsCostsItsTimes)
{
    const std::vector<nazlitest::Station> shots = {{1, 120.0f, 100.0f}, {2, 125.0f, 100.0f}};
    const auto coarse = TwoLayerMisfits(10.0f, shots);
    const auto fine = TwoLayerMisfits(5.0f, shots);
    const auto us = [](double s) { return fmt::format("{:.1f} us", s * 1e6); };
    std::cout << "10 m cells: on a vertical " << us(coarse.at(1)) << ", between two "
              << us(coarse.at(2)) << "; 5 m cells: " << us(fine.at(1)) << " and " << us(fine.at(2))
              << "\n";
    // Off the verticals the shot keeps its place: a shot moved to the next vertical would be
    // 5 m / 800 m/s = 6 ms off next to it. Its times are as near the exact ones as a shot's on
    // a vertical, and on the finer grid where it stands on one.
    EXPECT_LT(coarse.at(2), 0.0001);
    EXPECT_LT(coarse.at(2), 2.0 * std::max(coarse.at(1), fine.at(2)));
    const auto ms2 = [](double s) { return fmt::format("{:.2f} ms", s * 1000.0); };
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("the computed times of a shot at x = 125 m, between two verticals, lie "
                         "within {} RMS of the exact times, and those of a shot on the vertical "
                         "at x = 120 m within {}",
                         ms2(coarse.at(2)), ms2(coarse.at(1))),
             fmt::format("whole milliseconds add {} RMS (1 ms / sqrt12)",
                         ms2(0.001 / std::sqrt(12.0))),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The intercept-time depth of a shot's branch over a top of one velocity, h = ti V1 V2 /
// (2 sqrt(V2^2 - V1^2)): V1 the direct wave's next to the shot, V2 the branch's slope from 30 to
// 80 m, ti the branch's time extended back to the shot.
struct Intercept {
    double v1 = 0.0, v2 = 0.0, ti = 0.0, depth = 0.0;
};

Intercept InterceptDepth(const ShotCurves& c, int shot, int side)
{
    const auto at = [&](long offset) {
        return c.times.at(shot).at(c.shotX.at(shot) + side * offset);
    };
    Intercept out;
    out.v1 = 10.0 / at(10);
    out.v2 = 50.0 / (at(80) - at(30));
    out.ti = at(30) - 30.0 / out.v2;
    out.depth = out.ti * out.v1 * out.v2 / (2.0 * std::sqrt(out.v2 * out.v2 - out.v1 * out.v1));
    return out;
}

// The Creek line's top gains 40 m/s per metre: the intercept time takes it at the velocity of its
// surface and puts the base too shallow under both end shots, by a quarter or more.
TEST(GuidePicks, TheInterceptTimeDepthIsShallowOverATopWhoseVelocityRises)
{
    const ShotCurves creek = CurvesOf(qvtest::ReadFile(kCreekFile));
    const Intercept one = InterceptDepth(creek, 1, 1), five = InterceptDepth(creek, 5, -1);
    // The true base: 8 m deep at x = 0, 12 m at x = 240 m.
    EXPECT_LT(one.depth, 0.8 * 8.0);
    EXPECT_LT(five.depth, 0.8 * 12.0);
    std::cout << "intercept depth: shot 1 " << one.depth << " m (V1 " << one.v1 << ", V2 " << one.v2
              << ", ti " << Ms(one.ti) << "); shot 5 " << five.depth << " m (V1 " << five.v1
              << ", V2 " << five.v2 << ", ti " << Ms(five.ti) << ")\n";
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string quote =
        fmt::format("shot 1's intercept time gives {:.1f} m where the base lies 8 m deep, shot 5's "
                    "{:.1f} m where it lies 12 m deep",
                    one.depth, five.depth);
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The far velocity over one stretch, each direction from the two picks at its ends: over 20 m the
// noise of those two picks swings each direction's velocity by a tenth and more either way, over
// 50 m the two directions agree within the noise. The swing is the noise: sqrt 2 times a pick's
// over the time across.
TEST(GuidePicks, TheFarVelocitysStretchIsLongEnoughForItsTwoEndPicks)
{
    constexpr double kCreekNoise = 0.0005;
    const ShotCurves c = CurvesOf(qvtest::ReadFile(kCreekFile));
    const auto across = [&](int shot, long a, long b) {
        return std::fabs(c.times.at(shot).at(b) - c.times.at(shot).at(a));
    };
    struct Range {
        double low = 1e9, high = 0.0, time = 0.0;
        int n = 0;
    };
    std::map<int, Range> short20;
    for (long a = 100; a + 20 <= 150; a += 10)
        for (const int shot : {1, 5}) {
            Range& r = short20[shot];
            const double t = across(shot, a, a + 20);
            r.low = std::min(r.low, 20.0 / t);
            r.high = std::max(r.high, 20.0 / t);
            r.time += t;
            ++r.n;
        }
    const double long1 = 50.0 / across(1, 100, 150), long5 = 50.0 / across(5, 100, 150);
    const double longTime = (across(1, 100, 150) + across(5, 100, 150)) / 2.0;
    for (const int shot : {1, 5}) {
        const Range& r = short20.at(shot);
        const double time = r.time / r.n;
        // Some twenty times the noise across: the swing reaches beyond one standard deviation of
        // sqrt 2 noise / time either way.
        EXPECT_LT(time, 25.0 * kCreekNoise);
        EXPECT_GT((r.high - r.low) / (r.high + r.low), std::sqrt(2.0) * kCreekNoise / time);
    }
    EXPECT_GE(longTime, 50.0 * kCreekNoise);
    EXPECT_LT(std::fabs(long1 - long5) / (long1 + long5), std::sqrt(2.0) * kCreekNoise / longTime);
    const double shortTime =
        (short20.at(1).time / short20.at(1).n + short20.at(5).time / short20.at(5).n) / 2.0;
    std::cout << "20 m stretches: shot 1 " << short20.at(1).low << "-" << short20.at(1).high
              << ", shot 5 " << short20.at(5).low << "-" << short20.at(5).high << ", "
              << Ms(shortTime) << " across; 50 m: " << long1 << " / " << long5 << ", "
              << Ms(longTime) << " across\n";

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string quote = fmt::format(
        "the stretches of 20 m between 100 and 150 m give shot 1 {:.0f} to {:.0f} m/s and shot 5 "
        "{:.0f} to {:.0f} m/s, each about {:.0f} ms across; over the stretch from 100 to 150 m "
        "shot 1 gives {:.0f} m/s and shot 5 {:.0f} m/s, so {:.0f} m/s (about {:.0f} ms across)",
        short20.at(1).low, short20.at(1).high, short20.at(5).low, short20.at(5).high,
        shortTime * 1000.0, long1, long5, 2.0 * long1 * long5 / (long1 + long5), longTime * 1000.0);
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

} // namespace
