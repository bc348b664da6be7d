// The user guide's road with a bad pick: the Creek line's picks with one time moved
// (docs/guide/creek-badpick.srt, made from creek.srt here), its first round, the second
// round's residuals where the guide finds the pick, what the inversion's ray filter does with
// it, and the round that leaves it out against the round that keeps it. The figures the guide
// quotes are the figures these runs give.
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/srt_text.h"
#include "model/quasigrid/quasigrid.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/tree_names.h"
#include "resultviewers/forwardviewer/kelvo_strings.h"
#include "resultviewers/forwardviewer/tx_scale.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/inversesolver/fenno_dm.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using qvguide::Ms;

const std::string kCreekFile = std::string(QV_GUIDE_DIR) + "/creek.srt";
const std::string kBadFile = std::string(QV_GUIDE_DIR) + "/creek-badpick.srt";

// The planted pick: shot 2 into receiver 118, 20 ms late (one digit mistyped).
constexpr int kBadShot = 2;
constexpr int kBadReceiver = 118;
constexpr double kBadShift = 0.0200; // seconds

// The typed-wrong time: shot 4 into receiver 116, its 0.0422 s typed 0.4220 s (the zero after
// the point left out, one typed at the end).
const std::string kTypoFile = std::string(QV_GUIDE_DIR) + "/creek-typo.srt";
constexpr int kTypoShot = 4;
constexpr int kTypoReceiver = 116;

std::string Mistyped(const std::string& time)
{
    return "0." + time.substr(3) + "0";
}

using qvguide::ByLargestResidual;
using qvguide::Forward;
using qvguide::Invert;
using qvguide::IsPick;
using qvguide::NextStart;
using qvguide::Ray;
using qvguide::RaysOf;
using qvguide::Round;
using qvguide::SrtFields;
using qvguide::SrtLines;

// creek.srt with one pick's time as `retyped` makes it of the file's time, written as the file
// holds times.
template <typename Retype> std::string CreekWithOnePick(int shot, int receiver, Retype retyped)
{
    return qvguide::WithOnePick(kCreekFile, shot, receiver, retyped);
}

// creek.srt with the planted pick's time moved.
std::string BadPickText()
{
    return CreekWithOnePick(kBadShot, kBadReceiver, [](const std::string& time) {
        return fmt::format("{:.4f}", std::stod(time) + kBadShift);
    });
}

// A file as the guide tells the user to mend it: one pick's line deleted.
std::string WithoutPick(const std::string& file, int shot, int receiver)
{
    std::string text;
    for (const std::string& line : SrtLines(qvtest::ReadFile(file)))
        if (!IsPick(line, shot, receiver))
            text += line + "\r\n";
    return text;
}

std::string WithoutBadPick()
{
    return WithoutPick(kBadFile, kBadShot, kBadReceiver);
}

bool IsBadPick(const Ray& r)
{
    return r.shot == kBadShot && r.receiver == kBadReceiver;
}

// The Creek line's project as the guide makes it, with the picks of `srtFile` imported into
// its observations node.
std::unique_ptr<nazlitest::TestProject> CreekProject(const std::string& srtFile, long long& records)
{
    auto p = qvguide::CreekProject();
    records = qvguide::ImportPicks(p->obsNode, srtFile).records;
    return p;
}

// The forward solver's log line after the one of the shot: how many rays it traces.
std::string RaysToTrace(const std::vector<std::string>& log, int shot)
{
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        const std::string line = qvguide::Squeezed(log[i]);
        if (line.size() > 6 && line.compare(0, 7, "Source ") == 0 &&
            line.substr(line.rfind(' ') + 1) == std::to_string(shot))
            return qvguide::Squeezed(log[i + 1]);
    }
    return {};
}

// What the forward viewer writes beside its time panel for a sample.
std::string SampleLabel(long long rays, long long total)
{
    return qvguide::Squeezed(fmt::sprintf(kelvo::LoadStr(kelvo::sidSampleLabel), rays, total));
}

// The Eo the inversion window starts with on an inversion node below the forward node (three
// times the RMS of Er of its rays).
float WindowEo(const std::string& fpNode)
{
    const std::string ipNode = fpNode + "/IP eo";
    fs::create_directory(ipNode);
    EXPECT_TRUE(S2_CopyModel(fpNode, ipNode, false));
    fenno::TFennoDM dm(ipNode, qvtest::MakeTempDir("creekeo"));
    EXPECT_EQ(dm.LoadData(), 0) << dm.ErrorText();
    const float eo = dm.DefaultSettings().Threshold;
    fs::remove_all(ipNode);
    return eo;
}

// QV_BADPICK_KEEP names a folder to keep a copy of a project in, to open its nodes in the
// windows.
void KeepForTheWindows(const std::string& project, const std::string& name)
{
    if (const char* keep = std::getenv("QV_BADPICK_KEEP"))
        fs::copy(project, fs::path(keep) / name, fs::copy_options::recursive);
}

// The shipped file is creek.srt with the one time moved, to the tenth of a millisecond.
// QV_CREEK_BADPICK_OUT names a file to write it into when the rule or creek.srt changes.
TEST(GuideBadPick, TheShippedFileIsCreekWithOnePickMoved)
{
    const std::string made = BadPickText();
    if (const char* out = std::getenv("QV_CREEK_BADPICK_OUT"))
        qvtest::WriteFile(out, made);
    EXPECT_EQ(qvtest::ReadFile(kBadFile), made);
    const auto creek = SrtLines(qvtest::ReadFile(kCreekFile));
    const auto bad = SrtLines(qvtest::ReadFile(kBadFile));
    ASSERT_EQ(creek.size(), bad.size());
    int moved = 0;
    std::string was, now, line;
    for (std::size_t i = 0; i < creek.size(); ++i)
        if (creek[i] != bad[i]) {
            ++moved;
            was = SrtFields(creek[i])[6];
            now = SrtFields(bad[i])[6];
            line = bad[i];
        }
    EXPECT_EQ(moved, 1);
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string quote = fmt::format("shot {} into receiver {} reads {} s instead of {} s",
                                          kBadShot, kBadReceiver, now, was);
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    // The line the guide has the user delete.
    EXPECT_NE(guide.find("delete the bad pick's line in the copy (here " + line + ")"),
              std::string::npos)
        << line;
    // The guide links the file beside itself, and the installed help holds both.
    const std::string link = "<a href=\"creek-badpick.srt\">";
    EXPECT_NE(qvtest::ReadFile(QV_GUIDE_HTML).find(link), std::string::npos);
    const std::string help = std::string(QV_HELP_FOLDER);
    EXPECT_NE(qvtest::ReadFile(help + "/index.html").find(link), std::string::npos);
    EXPECT_EQ(qvtest::ReadFile(help + "/creek-badpick.srt"), made);
}

// A residual as the error statistics show it: seconds in the form of the table.
std::string Table(double seconds)
{
    return fmt::format("{:.2E}", seconds);
}

// The standard deviation of Ea of one shot's rays, as a sample of that shot gives it.
double ShotDeviation(const std::vector<Ray>& rays, int shot)
{
    std::vector<double> ea;
    for (const Ray& r : rays)
        if (r.shot == shot)
            ea.push_back(r.Ea());
    double mean = 0.0, squares = 0.0;
    for (const double e : ea)
        mean += e;
    mean /= double(ea.size());
    for (const double e : ea)
        squares += (e - mean) * (e - mean);
    return std::sqrt(squares / double(ea.size()));
}

// The RMS of the reciprocal differences of creek.srt: a shot's time at another shot's station
// against that shot's time at the first one's, the same ray both ways.
double ReciprocalRms()
{
    std::map<std::pair<int, long>, double> picks; // (shot, receiver x in m) -> seconds
    std::map<int, long> shotX;
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile))) {
        const auto f = SrtFields(line);
        shotX[std::stoi(f[0])] = std::lround(std::stod(f[1]));
        picks[{std::stoi(f[0]), std::lround(std::stod(f[4]))}] = std::stod(f[6]);
    }
    double squares = 0.0;
    int couples = 0;
    for (const auto& [a, xa] : shotX)
        for (const auto& [b, xb] : shotX)
            if (a < b) {
                const double d = picks.at({a, xb}) - picks.at({b, xa});
                squares += d * d;
                ++couples;
            }
    return std::sqrt(squares / couples);
}

// The number of rays a sample of |Ea| >= L holds.
long SampleOfAbsEa(const std::vector<Ray>& rays, double l)
{
    return long(std::count_if(rays.begin(), rays.end(),
                              [&](const Ray& r) { return std::fabs(r.Ea()) >= l; }));
}

double FilterPercent(const Ray& r)
{
    return 100.0 * std::fabs(r.Ea()) / r.tc;
}

// The guide's road: the first round with the bad pick, where it hides among the start's
// residuals; the second round's forward problem, where its residual stands out and a sample
// of |Ea| >= 10 ms holds it alone; the ray filter, which drops good short-offset picks with it
// or before it; the third round that keeps it, with a good pick dragged the other way, against
// the round on a new observations node below "Model 2" with the pick's line deleted.
TEST(GuideBadPick, TheGuidesRoadFindsTheBadPickAndLeavingItOutBringsTheMisfitDown)
{
    long long records = 0;
    auto p = CreekProject(kBadFile, records);
    ASSERT_EQ(records, 120);
    ASSERT_NO_FATAL_FAILURE(Forward(p->fpNode));
    const qvsample::Residuals start = qvsample::ResidualsOf(p->fpNode);
    const std::vector<Ray> startRays = ByLargestResidual(RaysOf(p->fpNode));
    // On the starting model the bad pick hides among the residuals of the too slow start.
    const auto startRank =
        std::find_if(startRays.begin(), startRays.end(), IsBadPick) - startRays.begin();
    EXPECT_GT(startRank, 60);
    // The start is too slow: every residual is negative, and the late pick's lies among them.
    const double badOnStart = startRays[std::size_t(startRank)].Ea();
    double startLowest = 0.0, startHighest = -1.0;
    for (const Ray& r : startRays) {
        startLowest = std::min(startLowest, r.Ea());
        startHighest = std::max(startHighest, r.Ea());
    }
    EXPECT_LT(startHighest, 0.0);
    EXPECT_GT(badOnStart, startLowest / 2.0);

    // The first inversion, and the second round's forward problem: the same picks on "Model 2".
    std::vector<std::string> log1;
    ASSERT_NO_FATAL_FAILURE(Round(p->fpNode, "IP 1", log1));
    const qvsample::Residuals second = qvsample::ResidualsOf(p->fpNode);
    KeepForTheWindows(p->project, "round2");
    const std::vector<Ray> rays = ByLargestResidual(RaysOf(p->fpNode));
    ASSERT_EQ(rays.size(), 120u);
    const Ray bad = rays[0];
    EXPECT_EQ(bad.shot, kBadShot);
    EXPECT_EQ(bad.receiver, kBadReceiver);
    double goodLow = 1.0, goodHigh = -1.0;
    for (std::size_t i = 1; i < rays.size(); ++i) {
        goodLow = std::min(goodLow, rays[i].Ea());
        goodHigh = std::max(goodHigh, rays[i].Ea());
    }
    // The sample of |Ea| >= 10 ms holds the bad pick alone, and 10 ms is about half the largest.
    EXPECT_EQ(SampleOfAbsEa(rays, 0.010), 1);
    EXPECT_EQ(fmt::format("{:.2f}", std::fabs(bad.Ea()) / 2.0), "0.01");

    // The filter: |Ea| as a percentage of Tc. Good picks at short offsets stand above the bad
    // pick's percentage, so every Eo that drops it drops them too.
    std::vector<Ray> byPercent = rays;
    std::sort(byPercent.begin(), byPercent.end(),
              [](const Ray& a, const Ray& b) { return FilterPercent(a) > FilterPercent(b); });
    const auto badAt =
        std::find_if(byPercent.begin(), byPercent.end(), IsBadPick) - byPercent.begin();
    ASSERT_GE(badAt, 1);
    const Ray& above = byPercent[0];
    const float windowEo = WindowEo(p->fpNode);
    const std::vector<std::string> filtered = Invert(p->fpNode, "IP f", windowEo);
    const std::vector<std::string> filtered10 = Invert(p->fpNode, "IP f10", 10.0f);
    ASSERT_FALSE(filtered.empty());
    ASSERT_FALSE(filtered10.empty());
    int droppedByWindowEo = 0;
    double droppedFarthest = 0.0;
    for (const Ray& r : rays)
        if (FilterPercent(r) > windowEo && !IsBadPick(r)) {
            ++droppedByWindowEo;
            droppedFarthest = std::max(droppedFarthest, r.offset);
        }
    // The solver drops exactly the rays whose |Ea| exceeds Eo % of their computed time.
    const auto usedAt = [&](float eo) {
        const auto dropped = std::count_if(rays.begin(), rays.end(),
                                           [&](const Ray& r) { return FilterPercent(r) > eo; });
        return fmt::format("{} rays of {} has been used for inversion.",
                           rays.size() - std::size_t(dropped), rays.size());
    };
    EXPECT_EQ(filtered[0], usedAt(windowEo));
    EXPECT_EQ(filtered10[0], usedAt(10.0f));
    EXPECT_GT(FilterPercent(bad), windowEo);

    // Keeping it: the second inversion and the forward problem on "Model 3".
    std::vector<std::string> log2;
    ASSERT_NO_FATAL_FAILURE(Round(p->fpNode, "IP 2", log2));
    const qvsample::Residuals kept = qvsample::ResidualsOf(p->fpNode);
    const std::vector<Ray> keptRays = ByLargestResidual(RaysOf(p->fpNode));
    EXPECT_EQ(keptRays[0].shot, kBadShot);
    EXPECT_EQ(keptRays[0].receiver, kBadReceiver);
    // The largest good residual is dragged the other way, at the bad pick's receiver.
    const Ray dragged = keptRays[1];
    EXPECT_EQ(dragged.receiver, kBadReceiver);
    EXPECT_LT(dragged.Ea(), 0.0);
    const double keptShot = ShotDeviation(keptRays, kBadShot);

    // Leaving it out: the mended file in a new observations node below "Model 2".
    const std::string mended = qvtest::MakeTempDir("creekmended") + "/creek-mended.srt";
    qvtest::WriteFile(mended, WithoutBadPick());
    auto q = CreekProject(mended, records);
    EXPECT_EQ(records, 119);
    BCQuasiGrid model2;
    std::string error;
    ASSERT_TRUE(model2.LoadModelDb(p->fpNode + "/IP 1", false, 3, false, &error)) << error;
    ASSERT_TRUE(model2.SaveModelDb(q->fpNode, false, 1, &error)) << error;
    std::vector<std::string> mendedLog;
    ASSERT_NO_FATAL_FAILURE(Forward(q->fpNode, &mendedLog));
    const qvsample::Residuals mended2 = qvsample::ResidualsOf(q->fpNode);
    std::vector<std::string> log3;
    ASSERT_NO_FATAL_FAILURE(Round(q->fpNode, "IP 1", log3));
    const qvsample::Residuals mended3 = qvsample::ResidualsOf(q->fpNode);
    KeepForTheWindows(q->project, "mended3");
    const std::vector<Ray> mendedRays = RaysOf(q->fpNode);
    double shotLow = 1.0, shotHigh = 0.0;
    for (int shot = 1; shot <= 5; ++shot) {
        shotLow = std::min(shotLow, ShotDeviation(mendedRays, shot));
        shotHigh = std::max(shotHigh, ShotDeviation(mendedRays, shot));
    }
    // The mended shot has one ray fewer to trace than the others.
    EXPECT_EQ(RaysToTrace(mendedLog, kBadShot), "Rays to trace: 23");
    EXPECT_EQ(RaysToTrace(mendedLog, kBadShot + 1), "Rays to trace: 24");
    // Leaving the pick out brings the misfit down to about the noise the picks carry.
    EXPECT_LT(mended3.rms, kept.rms - 0.0005);
    EXPECT_LT(mended3.rms, 0.0012);
    // One shot's deviation is the noise of its picks plus what the model misses: not below the
    // 0.5 ms the picks carry; the shot that keeps the bad pick stands far above the others.
    EXPECT_GE(shotLow, 0.0005);
    EXPECT_GT(keptShot, 2.0 * shotHigh);
    // Near the noise is within twice the noise of one pick: the mended round is there, the round
    // that keeps the bad pick is not.
    const double pickNoise = ReciprocalRms() / std::sqrt(2.0);
    EXPECT_LE(mended3.rms, 2.0 * pickNoise);
    EXPECT_GT(kept.rms, 2.0 * pickNoise);
    // The model the late pick touched is a fair start for the mended picks: their misfit on it is
    // under a quarter of the first forward problem's.
    EXPECT_LT(mended2.rms, start.rms / 4.0);

    std::cout << "start RMS " << Ms(start.rms) << ", bad pick rank " << startRank + 1 << " Ea "
              << Ms(badOnStart) << ", lowest " << Ms(startLowest) << "; " << log1[1]
              << "\nround 2: mean " << Ms(second.mean) << ", deviation " << Ms(second.deviation)
              << ", RMS " << Ms(second.rms) << "; bad " << Ms(bad.Ea()) << " (" << Table(bad.Ea())
              << "), others " << Ms(goodLow) << " to " << Ms(goodHigh) << "\nfilter: bad "
              << FilterPercent(bad) << " %, " << above.shot << "->" << above.receiver << " at "
              << above.offset << " m " << FilterPercent(above) << " %; window Eo " << windowEo
              << ": " << filtered[0] << " (" << droppedByWindowEo << " good, up to "
              << droppedFarthest << " m); Eo 10: " << filtered10[0] << "\nkept round 3: RMS "
              << Ms(kept.rms) << ", bad " << Ms(keptRays[0].Ea()) << ", dragged " << dragged.shot
              << "->" << dragged.receiver << " " << Ms(dragged.Ea()) << ", shot deviation "
              << Ms(keptShot) << "\nmended: Model 2 RMS " << Ms(mended2.rms) << "; " << log3[0]
              << " " << log3[1] << "; round 3 RMS " << Ms(mended3.rms) << " (mean "
              << Ms(mended3.mean) << ", deviation " << Ms(mended3.deviation) << "), shots "
              << Ms(shotLow) << " to " << Ms(shotHigh) << "\n";

    const auto percent = [](double v) { return fmt::format("{:.1f} %", v); };
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("an RMS misfit of {}, and the bad pick's residual is not among the "
                         "largest: {}, the {} largest of {}",
                         Ms(start.rms), Ms(badOnStart), qvguide::Ordinal(startRank + 1),
                         startRays.size()),
             fmt::format("so its residuals are negative, down to {} here", Ms(startLowest)),
             fmt::format("here 0.01 for {}", Ms(bad.Ea())),
             fmt::format("The late pick: {} against {}, go on from \"Model 2\"", Ms(mended2.rms),
                         Ms(start.rms)),
             fmt::format("For the Creek line {} / sqrt2 gives {}, so stop at about {}: the mended "
                         "round of section 3.6 ends at {}, while the round that keeps the bad "
                         "pick, at {}, is not yet there",
                         Ms(ReciprocalRms()), Ms(pickNoise), Ms(2.0 * pickNoise), Ms(mended3.rms),
                         Ms(kept.rms)),
             fmt::format("\"{}\"", qvguide::Squeezed(log1[1])),
             fmt::format("Ea has a mean of {} and a standard deviation of {} (an RMS misfit of "
                         "{}), and its maximal value is {} ({} in the table), while every other "
                         "ray lies between {} and {}",
                         Ms(second.mean), Ms(second.deviation), Ms(second.rms), Ms(bad.Ea()),
                         Table(bad.Ea()), Ms(goodLow), Ms(goodHigh)),
             fmt::format("name its shot and its receiver (ID {}, X {:.1f})", bad.receiver,
                         bad.receiverX),
             fmt::format("its |Ea| is {} of its computed time, and the {} m pick of shot {} "
                         "into receiver {} is {} of its",
                         percent(FilterPercent(bad)), above.offset, above.shot, above.receiver,
                         percent(FilterPercent(above))),
             fmt::format(
                 "window's first Eo, about {:.0f} here, gives \"{}\": the bad pick and {} good "
                 "ones within {} m of their shots",
                 windowEo, filtered[0], droppedByWindowEo, droppedFarthest),
             fmt::format("Eo 10 gives \"{}\"", filtered10[0]),
             fmt::format("the third round ends at an RMS misfit of {} with the bad pick at {}; "
                         "the largest residual of a good pick is shot {} into receiver {}, {}",
                         Ms(kept.rms), Ms(keptRays[0].Ea()), dragged.shot, dragged.receiver,
                         Ms(dragged.Ea())),
             std::string("\"Observation Database created ( 119 records ).\""),
             fmt::format("an RMS misfit of {} on \"Model 2\"; the inversion's log says \"{}\"; "
                         "the forward problem on its refined model gives an RMS misfit of {} "
                         "(mean {}, standard deviation {})",
                         Ms(mended2.rms), log3[0], Ms(mended3.rms), Ms(mended3.mean),
                         Ms(mended3.deviation)),
             fmt::format("a sample of one shot gives a standard deviation of {} to {}", Ms(shotLow),
                         Ms(shotHigh)),
             fmt::format("shot {} alone gives {} while the bad pick is kept", kBadShot,
                         Ms(keptShot)),
             // The viewer's and the solver's own words for the samples and the mended shot.
             fmt::format("With L at 0.01 the viewer says \"{}\"",
                         SampleLabel(SampleOfAbsEa(rays, 0.010), (long long)rays.size())),
             fmt::format("says \"{}\" on the mended picks and \"{}\" on the others",
                         SampleLabel(records, records), SampleLabel(120, 120)),
             fmt::format("the forward solver's log gives \"{}\" for the shot whose pick you "
                         "left out",
                         RaysToTrace(mendedLog, kBadShot)),
             // The mended node pasted below "Model 3" (it was the second observations node of
             // "Model 2") and the manager's comment on a pasted node.
             fmt::format("the mended observations pasted below \"{}\" are \"{}\" there",
                         hovtree::NodeCaption(0, 3), hovtree::NodeCaption(1, 1)),
             fmt::format("(\"{}{}.\": model node 2, its observations node 2, the mended one)",
                         HovanString(34), hovtree::ShortReference(THovanNodeKey{2, 2, 0, 0})),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The slowest and fastest cell of an inversion node's refined model, as its viewer colours them.
std::pair<double, double> RefinedRange(const std::string& ipNode)
{
    BCQuasiGrid model;
    EXPECT_TRUE(model.LoadModelDb(ipNode, false, 3, false));
    const int nx = model.GetNx(), nz = model.GetNz();
    double slowest = 1e30, fastest = 0.0;
    for (int c = 0; c + 1 < nx; ++c)
        for (int r = 1; r < nz; ++r) {
            slowest = std::min<double>(slowest, model.GetVV()[c * nz + r]);
            fastest = std::max<double>(fastest, model.GetVV()[c * nz + r]);
        }
    return {slowest, fastest};
}

// A time typed wrong is the largest residual already on the starting model, far beyond the
// start's own misfit: the guide has the user find it in the first forward problem and leave it
// out before the first inversion. Kept, it wrecks the first inversion; left out, the first
// round goes as with creek.srt.
TEST(GuideBadPick, ATimeTypedWrongIsFoundOnTheStartAndLeftOutBeforeTheFirstInversion)
{
    const std::string made = CreekWithOnePick(kTypoShot, kTypoReceiver, Mistyped);
    if (const char* out = std::getenv("QV_CREEK_TYPO_OUT"))
        qvtest::WriteFile(out, made);
    EXPECT_EQ(qvtest::ReadFile(kTypoFile), made);
    EXPECT_EQ(qvtest::ReadFile(std::string(QV_HELP_FOLDER) + "/creek-typo.srt"), made);
    std::string typed, was;
    for (const std::string& line : SrtLines(made))
        if (IsPick(line, kTypoShot, kTypoReceiver))
            typed = line;
    for (const std::string& line : SrtLines(qvtest::ReadFile(kCreekFile)))
        if (IsPick(line, kTypoShot, kTypoReceiver))
            was = SrtFields(line)[6];
    ASSERT_FALSE(typed.empty());

    // The importer takes it: a time typed wrong is still a time.
    long long records = 0;
    auto p = CreekProject(kTypoFile, records);
    EXPECT_EQ(records, 120);
    ASSERT_NO_FATAL_FAILURE(Forward(p->fpNode));
    const qvsample::Residuals start = qvsample::ResidualsOf(p->fpNode);
    const std::vector<Ray> startRays = ByLargestResidual(RaysOf(p->fpNode));
    const Ray typo = startRays[0];
    EXPECT_EQ(typo.shot, kTypoShot);
    EXPECT_EQ(typo.receiver, kTypoReceiver);
    const Ray next = startRays[1];
    double othersLow = 1.0, othersHigh = -1.0;
    for (std::size_t i = 1; i < startRays.size(); ++i) {
        othersLow = std::min(othersLow, startRays[i].Ea());
        othersHigh = std::max(othersHigh, startRays[i].Ea());
    }
    // It is the one positive residual of a start too slow; L at about half the largest |Ea|
    // holds it alone.
    EXPECT_EQ(std::count_if(startRays.begin(), startRays.end(),
                            [](const Ray& r) { return r.Ea() >= 0.0; }),
              1);
    EXPECT_EQ(SampleOfAbsEa(startRays, std::fabs(typo.Ea()) / 2.0), 1);
    EXPECT_EQ(SampleOfAbsEa(startRays, 0.18), 1);

    // Kept: the first inversion, and the good picks on the model it gives.
    std::vector<std::string> keptLog = Invert(p->fpNode, "IP 1");
    ASSERT_EQ(keptLog.size(), 2u);
    const auto keptRange = RefinedRange(p->fpNode + "/IP 1");
    const std::string mended = qvtest::MakeTempDir("creektypo") + "/creek-mended.srt";
    qvtest::WriteFile(mended, WithoutPick(kTypoFile, kTypoShot, kTypoReceiver));
    auto q = CreekProject(mended, records);
    EXPECT_EQ(records, 119);
    BCQuasiGrid wrecked;
    std::string error;
    ASSERT_TRUE(wrecked.LoadModelDb(p->fpNode + "/IP 1", false, 3, false, &error)) << error;
    ASSERT_TRUE(wrecked.SaveModelDb(q->fpNode, false, 1, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(Forward(q->fpNode));
    const qvsample::Residuals onWrecked = qvsample::ResidualsOf(q->fpNode);
    KeepForTheWindows(p->project, "typo-kept");

    // Left out before the first inversion: the mended file below "Model 1".
    auto m = CreekProject(mended, records);
    ASSERT_NO_FATAL_FAILURE(Forward(m->fpNode));
    const qvsample::Residuals mendedStart = qvsample::ResidualsOf(m->fpNode);
    std::vector<std::string> mendedLog;
    ASSERT_NO_FATAL_FAILURE(Round(m->fpNode, "IP 1", mendedLog));
    const auto mendedRange = RefinedRange(m->fpNode + "/IP 1");
    const qvsample::Residuals mended2 = qvsample::ResidualsOf(m->fpNode);
    KeepForTheWindows(m->project, "typo-mended");

    // Kept, the time wrecks the model: cells beyond the project's colour scale (600 to
    // 3500 m/s), and the good picks fit it far worse than the round without it; the measure
    // (over a quarter of the first forward problem's misfit) tells so, and passes the round
    // without it.
    constexpr double kVmin = 600.0, kVmax = 3500.0;
    EXPECT_TRUE(keptRange.first < kVmin || keptRange.second > kVmax);
    EXPECT_GE(mendedRange.first, kVmin);
    EXPECT_LE(mendedRange.second, kVmax);
    // The measure takes the mended picks' misfit on the start: the typed-wrong time swells the
    // first forward problem's so far that a quarter of it would let a wrecked model pass.
    EXPECT_GT(onWrecked.rms, mendedStart.rms / 4.0);
    EXPECT_GT(onWrecked.rms, 2.0 * ReciprocalRms() / std::sqrt(2.0));
    EXPECT_GT(onWrecked.rms, 3.0 * mended2.rms);
    EXPECT_LT(mended2.rms, mendedStart.rms / 4.0);

    std::cout << "typo " << typed << " (was " << was << "); start: mean " << Ms(start.mean)
              << ", deviation " << Ms(start.deviation) << ", RMS " << Ms(start.rms) << "; typo Ea "
              << Ms(typo.Ea()) << " (" << Table(typo.Ea()) << "), next " << next.shot << "->"
              << next.receiver << " " << Ms(next.Ea()) << ", others " << Ms(othersLow) << " to "
              << Ms(othersHigh) << "\nkept: " << keptLog[0] << " " << keptLog[1] << "; refined "
              << keptRange.first << "-" << keptRange.second << " m/s; mended picks on it: mean "
              << Ms(onWrecked.mean) << ", deviation " << Ms(onWrecked.deviation) << ", RMS "
              << Ms(onWrecked.rms) << "\nleft out: start RMS " << Ms(mendedStart.rms) << " (mean "
              << Ms(mendedStart.mean) << ", deviation " << Ms(mendedStart.deviation) << "); "
              << mendedLog[0] << " " << mendedLog[1] << "; refined " << mendedRange.first << "-"
              << mendedRange.second << " m/s; Model 2: mean " << Ms(mended2.mean) << ", deviation "
              << Ms(mended2.deviation) << ", RMS " << Ms(mended2.rms) << "\n";

    // The time panel's top with the project's time format (the dialog's 99.999): the largest
    // time, the typed-wrong one, rounded up, so it stands on the panel.
    const float panelTop = RoundedTMax(float(typo.to), "%6.3f");
    EXPECT_GE(panelTop, float(typo.to));

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string link = "<a href=\"creek-typo.srt\">";
    EXPECT_NE(qvtest::ReadFile(QV_GUIDE_HTML).find(link), std::string::npos);
    EXPECT_NE(qvtest::ReadFile(std::string(QV_HELP_FOLDER) + "/index.html").find(link),
              std::string::npos);
    for (const std::string& quote : {
             fmt::format("In creek-typo.srt shot {} into receiver {} reads {} s instead of {} s",
                         kTypoShot, kTypoReceiver, SrtFields(typed)[6], was),
             fmt::format("the maximal value of Ea is {} ({} in the table), the one ray with Ea",
                         Ms(typo.Ea()), Table(typo.Ea())),
             fmt::format("while every other ray lies between {} and {} (the start is too slow)",
                         Ms(othersLow), Ms(othersHigh)),
             fmt::format("the mean of {} and the standard deviation of {} (an RMS misfit of {}, "
                         "against {} without it)",
                         Ms(start.mean), Ms(start.deviation), Ms(start.rms), Ms(mendedStart.rms)),
             fmt::format("(here 0.18): \"{}\"",
                         SampleLabel(SampleOfAbsEa(startRays, 0.18), (long long)startRays.size())),
             fmt::format("the source and receiver lists name shot {} and receiver {} (X {:.1f})",
                         typo.shot, typo.receiver, typo.receiverX),
             fmt::format("leaping up to the panel's top at x = {:.0f} m (the top reads {:.3f}: "
                         "the largest time rounded up to hundredths of a second by the project's "
                         "time format 99.999",
                         typo.receiverX, panelTop),
             fmt::format("delete its line in the copy (here {})", typed),
             fmt::format("import the copy into it: \"Observation Database created ( {} records "
                         ").\"",
                         records),
             fmt::format("an RMS misfit of {} on the start, \"{}\" and \"{}\"; the forward "
                         "problem on the refined model (chapter 4) gives an RMS misfit of {}",
                         Ms(mendedStart.rms), mendedLog[0], qvguide::Squeezed(mendedLog[1]),
                         Ms(mended2.rms)),
             fmt::format("its log says \"{}\" and \"{}\", the refined model spans {:.0f} to "
                         "{:.0f} m/s",
                         keptLog[0], qvguide::Squeezed(keptLog[1]), keptRange.first,
                         keptRange.second),
             fmt::format("the 119 good picks have an RMS misfit of {} on it, against the {} of "
                         "the round without it",
                         Ms(onWrecked.rms), Ms(mended2.rms)),
             fmt::format("the typed-wrong time kept: {} against {} (not the {} it swelled the "
                         "first forward problem to), start again",
                         Ms(onWrecked.rms), Ms(mendedStart.rms), Ms(start.rms)),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The importer refuses a negative time with the message the guide's section 12 lists, naming
// the line; a time typed wrong that is still a time it takes (above).
TEST(GuideBadPick, TheImportersMessageOfABadTimeIsInTheGuide)
{
    const std::string text = CreekWithOnePick(kTypoShot, kTypoReceiver,
                                              [](const std::string& time) { return "-" + time; });
    const std::vector<std::string> lines = SrtLines(text);
    const auto negative = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return IsPick(l, kTypoShot, kTypoReceiver);
    });
    ASSERT_NE(negative, lines.end());
    const long long at = (negative - lines.begin()) + 1; // the file's line number
    const std::string file = qvtest::MakeTempDir("creeknegative") + "/negative.srt";
    qvtest::WriteFile(file, text);
    auto p = qvguide::CreekProject();
    qvimpex::SrtObservationImport imp(p->obsNode);
    ASSERT_EQ(imp.Start(), "");
    const qvimpex::ImportStep loaded = imp.LoadFile(file);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.message, qvimpex::ImportText(qvimpex::kTextObservedTime, {at}));

    // The guide lists it with N for the line number.
    std::string listed = qvguide::Squeezed(std::string(qvimpex::kTextObservedTime));
    listed.replace(listed.find("%d"), 2, "N");
    EXPECT_NE(qvguide::PageText(QV_GUIDE_HTML).find(listed), std::string::npos) << listed;
}

// Two bad picks of one shot at neighbouring receivers: in the second round they are the two
// largest residuals, out on one side; the shot's picks on both sides of them are back among the
// others, and the other shots' picks at those receivers are not out on that side.
TEST(GuideBadPick, TwoNeighbouringBadPicksOfOneShotLeaveItsLineAtTwoReceivers)
{
    constexpr int kShot = 2, kFirst = 117, kSecond = 118;
    std::string text;
    for (const std::string& line : SrtLines(qvtest::ReadFile(kCreekFile))) {
        std::string out = line;
        if (IsPick(line, kShot, kFirst) || IsPick(line, kShot, kSecond)) {
            auto f = SrtFields(line);
            f[6] = fmt::format("{:.4f}", std::stod(f[6]) + kBadShift);
            out = fmt::format("{}", fmt::join(f, ","));
        }
        text += out + "\r\n";
    }
    const std::string file = qvtest::MakeTempDir("creektwo") + "/creek-two.srt";
    qvtest::WriteFile(file, text);
    long long records = 0;
    auto p = CreekProject(file, records);
    ASSERT_EQ(records, 120);
    ASSERT_NO_FATAL_FAILURE(Forward(p->fpNode));
    std::vector<std::string> log;
    ASSERT_NO_FATAL_FAILURE(Round(p->fpNode, "IP 1", log));
    const std::vector<Ray> rays = ByLargestResidual(RaysOf(p->fpNode));
    const auto planted = [&](const Ray& r) {
        return r.shot == kShot && (r.receiver == kFirst || r.receiver == kSecond);
    };
    ASSERT_TRUE(planted(rays[0]) && planted(rays[1]));
    EXPECT_GT(rays[0].Ea(), 0.0);
    EXPECT_GT(rays[1].Ea(), 0.0);
    // The sample of |Ea| >= half the largest holds the two alone.
    EXPECT_EQ(SampleOfAbsEa(rays, rays[0].Ea() / 2.0), 2);
    const double crowd = std::fabs(rays[2].Ea());
    for (const Ray& r : rays) {
        if (r.shot == kShot && (r.receiver == kFirst - 1 || r.receiver == kSecond + 1)) {
            EXPECT_LT(std::fabs(r.Ea()), crowd) << "shot " << kShot << " into " << r.receiver;
        }
        if (r.shot != kShot && (r.receiver == kFirst || r.receiver == kSecond)) {
            EXPECT_LT(r.Ea(), crowd) << "shot " << r.shot << " into " << r.receiver;
        }
    }
    std::cout << "two bad picks: " << Ms(rays[0].Ea()) << " and " << Ms(rays[1].Ea())
              << ", the others within " << Ms(crowd) << "\n";
}

} // namespace
