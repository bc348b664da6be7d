// The user guide's second road with one's own line: the wave list a new project lacks and the
// importer's refusal, the Wave Manager's added wave waiting for its colour, the TXS file as the
// composer writes it (its header, its name, the time format it takes from the SRT data
// viewer), the builders' messages, the conjugate points' base on "Sample basement", the
// boundary velocity's smoothing, and a layered line of one's own taken down the road in the
// order and with the values the own-line steps give. Every quote of the guide is the programs'
// own.
#include "editors/horizonbuilder/horizon_curve.h"
#include "foundation/base/number_formats.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/import_texts.h"
#include "impex/common/srt_import.h"
#include "impex/txscomposer/brom_texts.h"
#include "impex/txscomposer/dorv_dm.h"
#include "model/project/ref_curve_set.h"
#include "model/quasigrid/testing/model_velocity.h"
#include "platform/os/folders.h"
#include "platform/os/text_file.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/managerdialogs/add_wave_dialog.h"
#include "projectmanager/managerdialogs/brush_shape.h"
#include "projectmanager/managerdialogs/wave_dialog.h"
#include "resultviewers/srtviewer/wenro_dm.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/horizon_steps.h"
#include "tests/support/sample/sample_survey.h"
#include "tests/support/test_support.h"
#include "workers/boundaryvelocity/boundary_velocity.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/fpsbuilder/fps_stages.h"
#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"
#include "workers/fpsbuilder/refractor/refractor_dm.h"
#include "workers/fpsbuilder/refractor/refractor_stages.h"
#include "workers/fpsbuilder/stage_driver.h"
#include "workers/fpsbuilder/upper_curve.h"
#include "workers/reflectordepth/quib_dm.h"
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace qvsample;
namespace fs = std::filesystem;

std::string Guide()
{
    return qvguide::PageText(QV_GUIDE_HTML);
}

// A menu caption as the reader sees it: the accelerator's "&" dropped.
std::string Caption(const QAction* action)
{
    return action->text().remove('&').toStdString();
}

// The guide's section from the heading with the id to the next section of the same level.
std::string Section(const std::string& id, const std::string& level)
{
    return qvguide::SectionText(QV_GUIDE_HTML, id, level);
}

// ---- The waves ----

// A new project's wave list holds the first arrival only: an import of a reflection and a head
// wave finds no wave it may take, and says so in the words the guide quotes where the road
// adds the waves and among the messages.
TEST(GuideSecondRoad, ANewProjectsWaveListRefusesTheSecondaryWavesAsTheGuideSays)
{
    nazlitest::ModelLayout layout;
    nazlitest::TestProject project(pkRZStudy, layout, {0});
    const std::string srt = qvtest::MakeTempDir("secondroad") + "/line.srt";
    qvtest::WriteFile(srt, "\"Src_ID\", \"Src_X\", \"Src_Z\", \"Rcv_ID\", \"Rcv_X\", \"Rcv_Z\", "
                           "\"Time\", \"Wave\"\n"
                           "1, 0, 0, 101, 100, 0, 0.0620, 10\n"
                           "1, 0, 0, 102, 400, 0, 0.1810, 12\n");
    qvimpex::SrtObservationImport imp(project.obsNode);
    ASSERT_EQ(imp.Start(), "");
    const qvimpex::ImportStep step = imp.LoadFile(srt);
    ASSERT_FALSE(step.ok);
    EXPECT_EQ(step.message, std::string(qvimpex::kTextNoWaveList));

    EXPECT_NE(Section("second-road-own", "h3").find("says \"" + step.message + "\""),
              std::string::npos)
        << step.message;
    const std::string messages = Section("messages", "h2");
    const std::size_t entry = messages.find(step.message + "None of the file's waves");
    EXPECT_NE(entry, std::string::npos) << step.message;
    EXPECT_NE(messages.find("Add Secondary Wave", entry), std::string::npos);
    // The road names the Wave Manager by its menu, as the manager's menu bar has it; no page
    // of the project properties holds it.
    EXPECT_EQ(Guide().find("Wave Manager of the project properties"), std::string::npos);
    EXPECT_EQ(Guide().find("project properties, Wave Manager"), std::string::npos);
}

// The Wave Manager on a new project's list: Add Secondary Wave from the list's context menu,
// "New Secondary Wave" gives horizon x 10 + type, and the list and OK wait until the wave's
// own colour is chosen through "Node"; a colour already taken is refused with the guide's text.
TEST(GuideSecondRoad, TheWaveManagerAddsAWaveThatWaitsForItsOwnColour)
{
    qvuitest::App();
    qvtest::ClearMessageLog();
    QWidget owner;
    owner.setGeometry(60, 40, 640, 520);
    owner.show();
    TCQV2Waves waves; // wave 0 only, as a new project has it
    ASSERT_EQ(waves.size(), 1u);
    TWaveDlg d(&owner);
    d.SetFlags(true, false, qvtest::MakeTempDir("secondroadwaves"));
    d.SetAttrVect(waves);
    d.show();

    const std::string guide = Section("second-road-own", "h3");
    EXPECT_EQ(d.windowTitle().toStdString(), "Wave Manager");
    d.UpdateWaveMenu();
    const std::string add = Caption(d.p_pmiWave_Add);
    EXPECT_NE(guide.find("right-click the wave list and choose " + add), std::string::npos) << add;

    std::string title, headType;
    qvcomptest::WhenModal<TAddWaveDlg>([&](TAddWaveDlg* a) {
        title = a->windowTitle().toStdString();
        headType = a->p_cbTypes->itemText(2).toStdString();
        a->p_cbTypes->setCurrentIndex(2); // head monotype
        a->p_sedHrzn->SetValue(1);
        EXPECT_EQ(a->p_labID->text().toStdString(), "12");
        a->p_bnOk->click();
    });
    d.p_pmiWave_Add->trigger();
    const std::string quotedTitle = '"' + title + '"';
    EXPECT_NE(guide.find(quotedTitle), std::string::npos) << title;
    const std::string forHead = headType + " for a head wave";
    EXPECT_NE(guide.find(forHead), std::string::npos) << forHead;
    ASSERT_EQ(d.AttrList().size(), 2u);
    EXPECT_EQ(d.CurrentID(), 12);
    EXPECT_TRUE(d.ColorPending());
    EXPECT_FALSE(d.p_lvObject->isEnabled());
    EXPECT_FALSE(d.p_bnOk->isEnabled());
    const std::string node = d.p_labNode->text().toStdString();
    EXPECT_NE(guide.find("click \"" + node + "\""), std::string::npos) << node;

    // Wave 0's colour is taken.
    const std::string taken = "Chosen color is already in use or reserved.";
    ::setenv("QUORVEL_DIALOG_ANSWER", std::to_string(d.AttrList()[0].NodeColor).c_str(), 1);
    qvcomptest::SendMouse(d.p_labNode, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton,
                          Qt::NoButton);
    EXPECT_TRUE(qvcomptest::MessageLogged(taken));
    EXPECT_TRUE(d.ColorPending());
    EXPECT_NE(guide.find("is refused with \"" + taken + "\""), std::string::npos);
    ::setenv("QUORVEL_DIALOG_ANSWER", std::to_string(0x445566).c_str(), 1);
    qvcomptest::SendMouse(d.p_labNode, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton,
                          Qt::NoButton);
    ::unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_FALSE(d.ColorPending());
    EXPECT_TRUE(d.p_lvObject->isEnabled());
    EXPECT_TRUE(d.p_bnOk->isEnabled());
}

// ---- The TXS file ----

// Two reversed shots at 400 and 500 m over a normal one at 0, each curve across the whole
// stretch, every time to 0.1 ms; the reciprocal times are 0.1385 and 0.1685 s.
std::vector<srtstoragetest::Pick> CouplePicks()
{
    std::vector<srtstoragetest::Pick> picks;
    const auto curve = [&picks](int line, int source, double xs, double t0, double v) {
        for (double x = 0.0; x <= 500.0 + 1e-9; x += 50.0)
            if (std::fabs(x - xs) > 1.0)
                picks.push_back({line, 12, x, 0.0,
                                 std::round((t0 + std::fabs(x - xs) / v) * 1e4) / 1e4, source, xs});
    };
    const double v = 400.0 / 0.12;
    curve(1, 1, 0.0, 0.0185, v);   // 0.1385 s at 400 m, 0.1685 s at 500 m
    curve(2, 5, 400.0, 0.0185, v); // 0.1385 s at 0
    curve(3, 6, 500.0, 0.0185, v); // 0.1685 s at 0
    return picks;
}

// The composer's TXS lines for the picks with the viewer's time format of the mask.
std::vector<std::string> ComposerLines(const std::string& timeMask, std::string* defaultName)
{
    const std::string folder = qvtest::MakeTempDir("secondroadtxs");
    srtstoragetest::WritePicks(folder, CouplePicks());
    srtstoragetest::WriteInfo(folder, "/data/line.srt", FM_GetFloatFmtStr("999.9", false),
                              FM_GetFloatFmtStr(timeMask, false));
    qvbrom::TDorvDM dm(folder);
    EXPECT_TRUE(dm.OpenSrtTable()) << dm.ErrorText();
    EXPECT_TRUE(dm.ReadSrtInfo()) << dm.ErrorText();
    qvbrom::TRcpPairs pairs;
    dm.SetPairs(&pairs);
    dm.Wave = 12;
    EXPECT_EQ(dm.BuildLists([](int, int) {}), qvbrom::lrPairs);
    if (defaultName)
        *defaultName = dm.DefaultTxsName();
    auto lines = dm.TxsLines();
    dm.SetPairs(nullptr);
    return lines;
}

// Section 8 shows the file the composer writes, header line and name included, and the node's
// reader takes it; with the viewer's start format 99.999 the times lose their fourth decimal,
// as the road warns.
TEST(GuideSecondRoad, TheTxsFormatIsTheComposersFile)
{
    std::string name;
    const auto lines = ComposerLines("9.9999", &name);
    ASSERT_EQ(lines.size(), 3u);
    std::string file;
    for (const std::string& line : lines)
        file += line + "\n";
    EXPECT_EQ(qvguide::GuideBlock(QV_GUIDE_HTML, "txs-example"), file);
    EXPECT_NE(lines[1].find("0.1385"), std::string::npos) << lines[1];

    const std::string txs = Section("txs", "h3");
    EXPECT_NE(txs.find("The composer names it " + name.substr(name.rfind('/') + 1) + " for " +
                       "line.srt"),
              std::string::npos)
        << name;
    EXPECT_NE(txs.find(qvguide::Squeezed(lines[0])), std::string::npos) << lines[0];

    const std::string node = qvtest::MakeTempDir("secondroadnode");
    qvtest::WriteFile(node + "/12.txs", file);
    TCRefCurveSet set;
    ASSERT_TRUE(set.Load(node));
    ASSERT_EQ(set.size(), 2u);
    EXPECT_FLOAT_EQ(set[0].RcpTime, 0.1385f);

    // The viewer's start format writes 3 decimals.
    const auto rounded = ComposerLines("99.999", nullptr);
    ASSERT_EQ(rounded.size(), 3u);
    EXPECT_NE(rounded[1].find("0.139"), std::string::npos) << rounded[1];
    EXPECT_EQ(rounded[1].find("0.1385"), std::string::npos) << rounded[1];
    const std::string road = Section("second-road-own", "h3");
    EXPECT_NE(road.find("99.999 writes 0.1385 as 0.139"), std::string::npos);
    EXPECT_EQ(Guide().find("can stay"), std::string::npos);
}

// The composer reads the storage the SRT data viewer saves: without it, its first words; the
// road puts the viewer's save, and its box, before the composer.
TEST(GuideSecondRoad, TheRoadSavesTheViewersStorageBeforeTheComposer)
{
    qvbrom::TDorvDM bare(qvtest::MakeTempDir("secondroadbare"));
    EXPECT_FALSE(bare.OpenSrtTable());
    const std::string road = Section("second-road-own", "h3");
    const std::size_t saved = road.find(std::string("\"") + wenro::kCopiedText + "\"");
    const std::size_t refused = road.find(std::string("\"") + qvbrom::kTextOpenStorage + "\"");
    EXPECT_NE(saved, std::string::npos);
    EXPECT_NE(refused, std::string::npos);
    EXPECT_LT(saved, refused);
    // The composer's list-building window waits to be closed.
    EXPECT_NE(road.find(std::string("\"") + qvbrom::kTextListResults[0] + "\": close it."),
              std::string::npos);
}

// ---- The builders ----

// Their windows close on OK of the success box; the guide says so and never "close it".
TEST(GuideSecondRoad, TheBuildersCloseThemselvesAfterTheirSuccess)
{
    TCHfpsParams params;
    const std::string reflector = TCStageDriver(params, 0).OutcomeText(0);
    const std::string refractor = TCStageDriver(params, 216).OutcomeText(0);
    const std::string road = Section("reflector-road", "h2");
    EXPECT_NE(road.find("\"" + reflector + "\"; OK on the box closes the builder"),
              std::string::npos)
        << reflector;
    EXPECT_NE(road.find("\"" + refractor + "\""), std::string::npos) << refractor;
    EXPECT_EQ(road.find("built.\"; close it"), std::string::npos);
}

// The refractor builder's refusal to start without the node's TXS file: the messages' entry
// gives its cause and the import that mends it; the pairing the builder does is told as two
// receivers, not as picks of both shots at one.
TEST(GuideSecondRoad, TheRefractorsStartWithoutATxsFileIsInTheMessages)
{
    const std::string text = qvguide::Squeezed(TCStageDriver::StartUpText(30));
    const std::string messages = Section("messages", "h2");
    const std::size_t entry = messages.find(text + "The refractor builder");
    ASSERT_NE(entry, std::string::npos) << text;
    EXPECT_NE(messages.find("imported with Tomography instead of Build horizon", entry),
              std::string::npos);
    const std::string road = Section("reflector-road", "h2");
    EXPECT_NE(road.find("The two receivers of a pair need not be one station (they are one only "
                        "at a distance of 0, where the base starts at 0): no receiver need hold "
                        "picks of both shots"),
              std::string::npos);
    EXPECT_EQ(road.find("two stations, not one"), std::string::npos);
    EXPECT_EQ(Guide().find("only one shot of a couple recorded gives none"), std::string::npos);
    EXPECT_EQ(Guide().find("picked at the same receivers"), std::string::npos);
}

// One stage of a builder to its end: the result of its end record.
template <class Stage> int RunStage(TDM0& dm)
{
    return fpstest::RunStageThread([&dm](qvos::WindowHandle w) -> std::unique_ptr<TCStageThread> {
               return std::make_unique<Stage>(dm, w);
           })
        .result;
}

// The refractor builder on "Sample basement" (receivers every 25 m, the basement 90 to 160 m
// deep) for base ranges: a range that holds no receiver distance finds no point and says the
// guide's message; the deepest point of each vertical comes out shallower for a narrow range and
// deeper for a wide one, as the guide quotes it.
TEST(GuideSecondRoad, TheRefractorsBaseRangeSetsHowDeepItComesOut)
{
    const std::string work = qvtest::MakeTempDir("secondroadsample");
    ASSERT_EQ(MakeSampleSurvey(work), "");
    const StudyNodes n = StudyNodesOf(work);
    const auto run = [&n](float lower, float upper, bool fields) {
        fpstest::Builder b(std::make_unique<THDM>(), n.head, kHeadWave);
        b.params.TEps0 = 0.003f;
        b.params.BaseL = lower;
        b.params.BaseU = upper;
        EXPECT_TRUE(b.dm->LoadPairSet(nullptr));
        if (fields) {
            EXPECT_EQ(RunStage<TCEikThread>(*b.dm), 0);
        }
        return RunStage<TCFpsThreadH>(*b.dm);
    };
    // The mean height of the deepest point of each vertical above the basement, 300 to 900 m.
    const auto envelope = [&n]() {
        std::map<long, double> deepest;
        for (const auto& r : fpstest::Rows(n.head, "SELECT FX, FZ FROM \"fps.db\"")) {
            const long x = std::lround(r[0]);
            const auto at = deepest.find(x);
            if (at == deepest.end() || r[1] < at->second)
                deepest[x] = r[1];
        }
        double sum = 0.0;
        int verticals = 0;
        for (const auto& [x, z] : deepest)
            if (x >= 300 && x <= 900) {
                sum += z - BasementZ(double(x));
                ++verticals;
            }
        EXPECT_GT(verticals, 20);
        return sum / std::max(verticals, 1);
    };

    std::vector<std::string> figures;
    bool fields = true;
    for (const float upper : {50.0f, 100.0f, 200.0f}) {
        ASSERT_EQ(run(0.0f, upper, fields), 0) << upper;
        fields = false;
        const double height = envelope();
        std::cout << "base 0 to " << upper << ": " << height << " m above the basement\n";
        figures.push_back(fmt::format("{:.0f} m {}{} with 0 to {:.0f} m", std::fabs(height),
                                      height >= 0.0 ? "above" : "below",
                                      figures.empty() ? " the basement on average" : "", upper));
    }
    // The sample's range is too narrow, twice it is near, four times it too wide.
    const std::string quote = figures[0] + ", " + figures[1] + " and " + figures[2];
    EXPECT_NE(Section("reflector-road", "h2").find(quote), std::string::npos) << quote;

    TCHfpsParams params;
    const std::string empty = TCStageDriver(params, 216).OutcomeText(run(10.0f, 20.0f, false));
    EXPECT_EQ(empty, "FPS is empty due to bad parameters [27].");
    EXPECT_NE(Section("reflector-road", "h2")
                  .find("10 to 20 m holds none with receivers every 25 m, and Start says \"" +
                        empty + "\""),
              std::string::npos);
    EXPECT_NE(Section("messages", "h2").find(empty + "On the status line"), std::string::npos);
}

// ---- The boundary velocity ----

// Smooth replaces each inner value by the median of the 2m + 1 values around it, m the spin
// box's value; the ends stay.
TEST(GuideSecondRoad, SmoothIsARunningMedianOfTwiceTheSpinValuePlusOne)
{
    const auto smoothed = [](int m) {
        TCQV2Curve c;
        const float values[] = {2000.0f, 2000.0f, 4000.0f, 4000.0f, 2000.0f, 2000.0f, 2000.0f};
        for (int i = 0; i < 7; ++i)
            c.push_back(TCFCrvPoint(float(10 * i), values[i], 0u));
        c.SmoothMedian(m);
        return c;
    };
    // Three values: two neighbouring outliers stand; five: they go.
    EXPECT_EQ(smoothed(1)[2].y, 4000.0f);
    EXPECT_EQ(smoothed(2)[2].y, 2000.0f);
    EXPECT_EQ(smoothed(2)[3].y, 2000.0f);
    const std::string road = Section("reflector-road", "h2");
    EXPECT_NE(road.find("a running median over 2m + 1 points, m the value of the spin box"),
              std::string::npos);
    // A bad segment gives its velocity to both its ends: the pair needs five points.
    EXPECT_NE(road.find("the median of three points keeps such a pair, the median of five (m = 2) "
                        "removes it: set the spin box to 2 and press Smooth"),
              std::string::npos);
}

// The own-line steps in the order the windows need them: the head wave's import asks for the
// TXS file, which the composer makes from the storage the SRT data viewer saves; then the
// builders' steps above, which the list points back to.
TEST(GuideSecondRoad, TheOwnLineStepsComeInTheOrderTheWindowsNeed)
{
    const std::string own = Section("second-road-own", "h3");
    const std::vector<std::string> steps = {"The project.",  "The waves.", "The SRT storage.",
                                            "The TXS file.", "The picks.", "The builders."};
    std::size_t at = 0;
    for (const std::string& step : steps) {
        const std::size_t found = own.find(step, at);
        EXPECT_NE(found, std::string::npos) << step;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_NE(own.find("whose import asks for the TXS file of the step before"), std::string::npos);
    EXPECT_NE(own.find("Then take the steps above from The reflector"), std::string::npos);
}

// A segment's time difference against the noise of its two picks, as the guide works it out:
// 20 m at 3000 m/s with 1 ms of noise on each pick.
TEST(GuideSecondRoad, ASegmentsTimeDifferenceCarriesTheNoiseOfTwoPicks)
{
    const double difference = 20.0 / 3000.0;
    const double noise = std::sqrt(2.0) * 0.001;
    const std::string quote =
        fmt::format("with 1 ms of noise and 20 m between points at 3000 m/s, about {} against some "
                    "{}",
                    qvguide::Ms(difference), qvguide::Ms(noise));
    EXPECT_NE(Section("reflector-road", "h2").find(quote), std::string::npos) << quote;
}

// One segment gives two computed points, and every other point takes its velocity.
TEST(GuideSecondRoad, OneSegmentIsCalculatedAtTwoPoints)
{
    qvtuskel::TuskelRun run;
    run.result = qvtuskel::trSuccess;
    run.count = 2;
    run.total = 27;
    const std::string text = qvtuskel::TuskelResultText(run);
    const std::string quote = text.substr(0, text.find(" of "));
    EXPECT_NE(Section("reflector-road", "h2").find("\"" + quote + " of N.\""), std::string::npos)
        << quote;
    // Tuskel works on one shot's times along its points, not on reciprocal times.
    EXPECT_EQ(Guide().find("from reciprocal head-wave times"), std::string::npos);
    EXPECT_NE(Section("programs", "h2").find("from the head-wave times of one shot at a time"),
              std::string::npos);
}

// ---- A layered line of one's own down the whole road ----

// The layered line: 41 receivers (101 to 141) every 10 m from x = 0 to 400 m and 11 shots (1 to
// 11) every 40 m on receiver stations, flat ground at 100 m; 1800 m/s over a plane boundary
// dipping from 40 m deep at x = 0 to 70 m at x = 400 m, 3000 m/s below.
namespace layered
{
constexpr double kGround = 100.0;
double BoundaryZ(double x)
{
    return kGround - 40.0 - 30.0 * x / 400.0;
}
double Velocity(double x, double z)
{
    return z < BoundaryZ(x) ? 3000.0 : 1800.0;
}
std::vector<nazlitest::Station> Stations(int first, double step)
{
    std::vector<nazlitest::Station> out;
    for (int k = 0; k * step <= 400.0 + 1e-6; ++k)
        out.push_back({first + k, float(k * step), float(kGround)});
    return out;
}
std::string PickLine(const nazlitest::Station& s, const nazlitest::Station& r, double t, int wave)
{
    return fmt::format("{},{:.1f},{:.1f},{},{:.1f},{:.1f},{:.4f},{}", s.id, s.x, s.z, r.id, r.x,
                       r.z, t, wave);
}

// The true earth as the forward solver's grid: columns every 5 m from -20 to 420 m, the row
// kBoundaryRow (from the bottom at 0 m) on the boundary, which is horizon 1.
constexpr int kNx = 89, kNz = 31, kBoundaryRow = 15;

class LayerGrid : public BCQuasiGrid
{
  public:
    explicit LayerGrid(const nazlitest::ModelLayout& layout)
    {
        TIniModel ini;
        ini.domain = BCFRect(layout.left, layout.top, layout.right, layout.bottom);
        ini.Nx = kNx;
        ini.Nz = kNz;
        EXPECT_TRUE(Init(ini));
        for (int c = 0; c < kNx; ++c) {
            const double b = BoundaryZ(XX[c]);
            for (int r = 0; r < kNz; ++r) {
                ZZ[c * kNz + r] = float(r <= kBoundaryRow ? b * r / kBoundaryRow
                                                          : b + (kGround - b) * (r - kBoundaryRow) /
                                                                    (kNz - 1 - kBoundaryRow));
                // A cell takes its upper-left node's velocity: the nodes up to the boundary's
                // own own the fast cells below it.
                VV[c * kNz + r] = r <= kBoundaryRow ? 3000.0f : 1800.0f;
            }
        }
    }
};

// The solver's times of the waves for every shot into every receiver but its own.
std::map<int, std::map<std::pair<int, int>, double>> TrueTimes()
{
    nazlitest::ModelLayout layout;
    layout.left = -20.0f;
    layout.right = 420.0f;
    layout.top = float(kGround);
    layout.bottom = 0.0f;
    layout.nx = kNx;
    layout.nz = kNz;
    layout.velocity = Velocity;
    layout.horizons = {{1, kNz - 1 - kBoundaryRow}};
    nazlitest::TestProject truth(pkRZStudy, layout, {0, 10, 12});
    LayerGrid grid(layout);
    HorVect& hors = grid.Horizons();
    BCHor h;
    h.id = 1;
    h.hline = kNz - 1 - kBoundaryRow;
    hors.push_back(h);
    for (const std::string& node : {truth.modelNode, truth.fpNode}) {
        EXPECT_TRUE(qgtest::SaveModelWithAnyVelocity(grid, node));
        hors.Save(qvos::JoinPath(node, SharedNames::kHorizonListFile));
    }
    const auto shots = Stations(1, 40.0);
    const auto receivers = Stations(101, 10.0);
    truth.SetSpread(shots, receivers);
    // One catalogue write per shot and wave: every receiver but the one at the shot.
    for (const int wave : {0, 10, 12})
        for (const auto& s : shots) {
            std::vector<nazlitest::Station> others;
            for (const auto& r : receivers)
                if (r.x != s.x)
                    others.push_back(r);
            truth.AddAllCouples(wave, {s}, others);
        }
    std::map<int, std::map<std::pair<int, int>, double>> out;
    for (const int wave : {0, 10, 12}) {
        std::string error;
        out[wave] = qvsample::ForwardTimes(truth.fpNode, error, wave);
        EXPECT_EQ(error, "") << wave;
    }
    return out;
}
} // namespace layered

// A layered line of one's own down the second road as the guide's own-line steps give it, from
// picks the forward solver computed with 1 ms of noise: the reflector with Ho 15 m above it and
// the accuracy at one and a half times the noise, Quib under every source, the refractor with a
// conjugate base from 0 to about the boundary's depth (a narrower one puts it shallower, a wider
// one deeper), and Tuskel's velocities, whose bad segments Smooth removes at m = 2.
TEST(GuideSecondRoad, ALayeredLineOfOnesOwnGoesDownTheRoadTheGuideGives)
{
    using namespace layered;
    auto times = TrueTimes();
    const auto shots = Stations(1, 40.0);
    const char* header =
        "\"Src_ID\",\"Src_X\",\"Src_Z\",\"Rcv_ID\",\"Rcv_X\",\"Rcv_Z\",\"Obs_Time\",\"Wave_ID\"";
    std::string srt = std::string(header) + "\n";
    std::string alternate = srt; // head-wave picks no two shots of another parity share
    std::map<std::pair<int, int>, double> head;
    // The reflection where it stands clear of the head wave; the head wave from past its
    // critical distance (60 to 105 m here), where it begins, not only past the crossover.
    for (const int wave : {0, 10, 12}) {
        qvsample::Noise noise(20261215u + unsigned(wave));
        for (const auto& s : shots)
            for (const auto& r : Stations(101, 10.0)) {
                const double offset = std::fabs(r.x - s.x);
                if (offset == 0.0 || (wave == 10 && offset > 150.0) ||
                    (wave == 12 && offset < 120.0))
                    continue;
                const auto t = times[wave].find({s.id, r.id});
                ASSERT_NE(t, times[wave].end()) << wave << " " << s.id << " " << r.id;
                const double pick = t->second + 0.001 * noise.Next();
                srt += PickLine(s, r, pick, wave) + "\n";
                if (wave == 12)
                    head[{s.id, r.id}] = std::round(pick * 1e4) / 1e4;
                // A shot keeps a receiver here when their numbers are both odd or both even.
                if (wave == 12 && (s.id + r.id) % 2 == 0)
                    alternate += PickLine(s, r, pick, wave) + "\n";
            }
    }
    const std::string dir = qvtest::MakeTempDir("layeredline");
    const std::string srtFile = dir + "/layered.srt";
    qvtest::WriteFile(srtFile, srt);
    if (const char* out = std::getenv("QV_LAYERED_OUT"))
        qvtest::WriteFile(std::string(out) + "/layered.srt", srt);

    // The user's study: 1800 m/s from -20 to 420 m, 100 m deep, cells of 10 by 5 m.
    nazlitest::ModelLayout user;
    user.left = -20.0f;
    user.right = 420.0f;
    user.top = float(kGround);
    user.bottom = 0.0f;
    user.nx = 45;
    user.nz = 21;
    user.velocity = [](double, double) { return 1800.0; };
    const auto drawHo = [](const std::string& node) {
        TCUpperCurve ho;
        for (const double x : {-20.0, 420.0})
            ho.Points.emplace_back(float(x), float(BoundaryZ(x) + 15.0), 0u);
        std::string reason;
        EXPECT_TRUE(ho.SaveToFile(CurveFile(node), &reason)) << reason;
    };
    const auto import = [&srtFile](const std::string& node, int wave, const std::string& txs,
                                   const std::string& file = {}) {
        qvimpex::SrtObservationImport imp(node);
        EXPECT_EQ(imp.Start(), "");
        const qvimpex::ImportStep loaded = imp.LoadFile(file.empty() ? srtFile : file);
        EXPECT_TRUE(loaded.ok) << loaded.message;
        qvimpex::SrtObservationImport::Request request;
        request.waves = {wave};
        request.tomography = false;
        request.horizonWave = wave;
        request.txsPath = txs;
        const qvimpex::ImportStep step = imp.Import(request);
        EXPECT_TRUE(step.ok) << step.message;
        std::string error;
        EXPECT_EQ(imp.Close(&error), qvimpex::SrtObservationImport::kImported) << error;
    };
    // Build HFPS Envelope, Refine Envelope, Accept and Save Horizon: the mean height of the
    // horizon above the true boundary.
    const auto horizonMiss = [](const std::string& node, int wave) {
        const TCQV2Curve curve = qvguide::BuildHorizon(node, wave);
        double sum = 0.0;
        for (const TCFCrvPoint& p : curve)
            sum += p.y - BoundaryZ(p.x);
        EXPECT_GT(curve.size(), 15u);
        return sum / std::max<double>(1.0, double(curve.size()));
    };
    const float accuracy = 0.0015f; // one and a half times the noise

    nazlitest::TestProject reflection(pkRZStudy, user, {0, 10, 12});
    import(reflection.obsNode, 10, "");
    drawHo(reflection.obsNode);
    // The reflector at the guide's accuracy and at 1 ms, on one set of fields: the horizon's
    // depths on the half rows, and how far below the boundary it comes for each accuracy.
    const double halfRow = 0.5 * kGround / (user.nz - 1);
    std::map<int, double> deeper; // by the accuracy in tenths of a millisecond
    {
        fpstest::Builder b(std::make_unique<TLDM>(), reflection.obsNode, 10);
        ASSERT_EQ(RunStage<TCEikThread>(*b.dm), 0);
        for (const int tenths : {10, 15}) {
            b.params.TEps0 = float(tenths) * 1e-4f;
            ASSERT_EQ(RunStage<TCFpsThreadR>(*b.dm), 0);
            ASSERT_EQ(RunStage<TCEnvThread>(*b.dm), 0);
            const TCQV2Curve curve = qvguide::BuildHorizon(reflection.obsNode, 10);
            double sum = 0.0;
            for (const TCFCrvPoint& p : curve) {
                sum += BoundaryZ(p.x) - p.y;
                const double rows = (kGround - p.y) / halfRow;
                EXPECT_NEAR(rows, std::round(rows), 1e-3) << p.x << " " << p.y;
            }
            ASSERT_GT(curve.size(), 15u);
            deeper[tenths] = sum / double(curve.size());
            std::cout << "reflector, accuracy " << tenths / 10.0 << " ms: " << deeper[tenths]
                      << " m below the boundary on average\n";
        }
        b.params.TEps0 = accuracy;
    }
    // The horizon lies below the reflector by about v (accuracy + noise) / 2, within half a row.
    std::map<int, double> rule;
    for (const int tenths : {10, 15}) {
        rule[tenths] = 1800.0 * (tenths * 1e-4 + 0.001) / 2.0;
        EXPECT_NEAR(deeper[tenths], rule[tenths], halfRow) << tenths;
    }
    const std::string deeperQuote = fmt::format(
        "the rule gives {:.2f} m for an accuracy of 1.5 ms and {:.2f} m for 1.0 ms; the "
        "horizon lay on average {:.1f} m and {:.1f} m below the reflector",
        rule[15], rule[10], deeper[15], deeper[10]);
    EXPECT_NE(Section("reflector-road", "h2").find(deeperQuote), std::string::npos) << deeperQuote;
    const double reflector = -deeper[15];
    EXPECT_LT(std::fabs(reflector), 4.0);
    TQuibDM quib;
    ASSERT_TRUE(quib.SetupTables(reflection.obsNode, "10"));
    ASSERT_TRUE(quib.LoadProject());
    ASSERT_TRUE(quib.OpenResultTable());
    ASSERT_EQ(quib.FillTable(), 0);
    int depths = 0;
    ASSERT_EQ(quib.ComputeZ0(depths), 0);
    EXPECT_EQ(depths, 11);
    double quibWorst = 0.0;
    for (quib.p_tabQuib.First(); !quib.p_tabQuib.Eof(); quib.p_tabQuib.Next()) {
        const double x = quib.p_tabQuib.FieldByName("FXs").AsFloat();
        const double miss = quib.p_tabQuib.FieldByName("FZ0").AsFloat() - BoundaryZ(x);
        quibWorst = std::max(quibWorst, std::fabs(miss));
    }
    std::cout << "reflector depths: worst miss " << quibWorst << " m\n";
    // The depths taken out: the table as text under the guide's header, the depths as curve 1
    // of an MG file; a folder inside the working folder is refused in the guide's words.
    {
        const std::string road = Section("reflector-road", "h2");
        std::string txt = dir + "/depths.txt";
        ASSERT_EQ(quib.PrepareExportFile(txt, ".txt"), 0);
        ASSERT_EQ(quib.ExportTXT(txt), 0);
        const auto lines = qvos::SplitLines(qvtest::ReadFile(txt));
        ASSERT_EQ(lines.size(), 12u);
        const std::string header = lines[0];
        EXPECT_NE(road.find("a header line " + header + ", then one line per source"),
                  std::string::npos)
            << header;
        std::string mg = dir + "/depths.mg";
        ASSERT_EQ(quib.PrepareExportFile(mg, ".mg"), 0);
        ASSERT_EQ(quib.ExportMG(mg), 0);
        const auto curve = qvos::SplitLines(qvtest::ReadFile(mg));
        ASSERT_EQ(curve.size(), 12u);
        EXPECT_EQ(curve[1].find_first_not_of(' '), curve[1].find('1'));
        const std::string refused = QuibText(qtFolder);
        EXPECT_NE(road.find("is refused: \"" + refused + "\""), std::string::npos) << refused;
    }
    EXPECT_LT(quibWorst, deeper[15]);
    const std::string quibQuote =
        fmt::format("lay within {:.1f} m of the reflector under every source", quibWorst);
    EXPECT_NE(Section("reflector-road", "h2").find(quibQuote), std::string::npos) << quibQuote;
    // The guide's first guess of the depth: half the nearest reflection time times the
    // velocity above, on shot 1's reflection at its nearest receiver (the boundary 40 m under it).
    const double nearest = std::round(times[10].at({1, 102}) * 1000.0);
    EXPECT_EQ(nearest, 45.0);
    const std::string guess =
        fmt::format("a reflection at {:.0f} ms under 1800 m/s lies some {:.0f} m deep", nearest,
                    nearest / 1000.0 * 1800.0 / 2.0);
    EXPECT_NE(Section("reflector-road", "h2").find(guess), std::string::npos) << guess;

    // The TXS file as the composer makes it: every couple whose shots picked each other's place.
    TCRefCurveSet couples;
    couples.SetID = 12;
    for (const auto& a : shots)
        for (const auto& b : shots) {
            const auto ab = head.find({a.id, 101 + int(std::lround(b.x / 10.0))});
            const auto ba = head.find({b.id, 101 + int(std::lround(a.x / 10.0))});
            if (b.x > a.x && ab != head.end() && ba != head.end())
                couples.Add(a.id, b.id, 0.5 * (ab->second + ba->second));
        }
    std::map<int, double> refractor;
    std::vector<double> velocities;
    // One node, its fields computed once, the builder run for each base range; the guide's
    // range last, whose horizon Tuskel then takes.
    // A head-wave node as the own-line steps make it: the composer's TXS file beside the SRT
    // file, the import with Build horizon and that file, Ho drawn.
    const auto headNode = [&](const TCRefCurveSet& set, const std::string& name,
                              const std::string& file) {
        auto node =
            std::make_unique<nazlitest::TestProject>(pkRZStudy, user, std::vector<int>{0, 10, 12});
        std::string reason;
        EXPECT_TRUE(set.Save(node->obsNode, &reason)) << reason;
        const std::string txs = dir + "/" + name + "#12.txs";
        fs::copy_file(qvos::JoinPath(node->obsNode, "12.txs"), txs,
                      fs::copy_options::overwrite_existing);
        import(node->obsNode, 12, txs, file);
        drawHo(node->obsNode);
        return node;
    };
    const auto refractionNode = headNode(couples, "layered", srtFile);
    const nazlitest::TestProject& refraction = *refractionNode;
    fpstest::Builder b(std::make_unique<THDM>(), refraction.obsNode, 12);
    b.params.TEps0 = accuracy;
    b.params.BaseL = 0.0f;
    ASSERT_TRUE(b.dm->LoadPairSet(nullptr));
    ASSERT_EQ(RunStage<TCEikThread>(*b.dm), 0);
    for (const int upper : {20, 100, 50}) {
        b.params.BaseU = float(upper);
        ASSERT_EQ(RunStage<TCFpsThreadH>(*b.dm), 0) << upper;
        ASSERT_EQ(RunStage<TCEnvThreadH>(*b.dm), 0);
        refractor[upper] = horizonMiss(refraction.obsNode, 12);
        std::cout << "refractor, base 0 to " << upper << ": " << refractor[upper]
                  << " m above the boundary on average\n";
    }
    int nx = 0, nz = 0;
    b.model.GetGridDimensions(nx, nz);
    const qvtuskel::TuskelRun run =
        qvtuskel::EvaluateBoundaryVelocity(refraction.obsNode, 12, nz, nx);
    ASSERT_EQ(run.result, qvtuskel::trSuccess) << qvtuskel::TuskelResultText(run);
    for (const auto& r :
         fpstest::Rows(refraction.obsNode, "SELECT FX, FVb FROM \"hrzn12.db\" ORDER BY FN"))
        velocities.push_back(r[1]);
    // The refractor's horizon taken out as the guide says: its BLN file in the layout of the
    // formats' section, and the boundary velocities beside it under "<name>_vb.bln".
    {
        TMurnData data;
        std::int16_t wave = 0;
        ASSERT_EQ(data.InitNode(refraction.obsNode, wave), 0);
        TCQV2Curve horizon;
        ASSERT_TRUE(data.LoadHorizon(horizon));
        ASSERT_TRUE(data.HasBndVel());
        const std::string bln = dir + "/refractor.bln";
        ASSERT_TRUE(data.ExportBln(bln, refraction.LoadProject())) << data.LastError();
        const auto checkBln = [](const std::vector<std::string>& lines, std::size_t points) {
            ASSERT_EQ(lines.size(), points + 1);
            EXPECT_EQ(lines[0], std::to_string(points));
            for (std::size_t i = 1; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].size(), 22u) << lines[i];
                EXPECT_NE(lines[i][10], ' ') << lines[i];
                EXPECT_NE(lines[i][21], ' ') << lines[i];
            }
        };
        checkBln(qvos::SplitLines(qvtest::ReadFile(bln)), horizon.size());
        checkBln(qvos::SplitLines(qvtest::ReadFile(MurnBndVelFileName(bln))), horizon.size());
        EXPECT_EQ(MurnBndVelFileName(bln), dir + "/refractor_vb.bln");
        const std::string example = qvguide::GuideBlock(QV_GUIDE_HTML, "bln-example");
        ASSERT_FALSE(example.empty());
        const auto lines = qvos::SplitLines(example);
        checkBln(lines, lines.size() - 1);
        const std::string formats = Section("formats", "h2");
        EXPECT_NE(formats.find("The first line holds the number of points; then per point X and Z "
                               "(elevation), each right-aligned in 11 characters"),
                  std::string::npos);
        EXPECT_NE(Section("reflector-road", "h2")
                      .find("beside it <name>" + std::string(kMurnBndVelSuffix) +
                            " with X and the velocity"),
                  std::string::npos);
    }
    // The builder pairs two receivers, not one: couples of an odd and an even shot whose
    // head-wave picks share no receiver still give the refractor, from S2's picks within the
    // base to the left of S1's.
    {
        const std::string alternateFile = dir + "/alternate.srt";
        qvtest::WriteFile(alternateFile, alternate);
        TCRefCurveSet apart;
        apart.SetID = 12;
        for (const TCRcpCouple& c : couples)
            if ((c.FirstID + c.SecondID) % 2 == 1)
                apart.Add(c.FirstID, c.SecondID, c.RcpTime);
        ASSERT_GT(apart.size(), 5u);
        const auto node = headNode(apart, "alternate", alternateFile);
        fpstest::Builder a(std::make_unique<THDM>(), node->obsNode, 12);
        a.params.TEps0 = accuracy;
        a.params.BaseL = 0.0f;
        a.params.BaseU = 50.0f;
        ASSERT_TRUE(a.dm->LoadPairSet(nullptr));
        ASSERT_EQ(RunStage<TCEikThread>(*a.dm), 0);
        ASSERT_EQ(RunStage<TCFpsThreadH>(*a.dm), 0);
        ASSERT_EQ(RunStage<TCEnvThreadH>(*a.dm), 0);
        const double miss = horizonMiss(node->obsNode, 12);
        std::cout << "refractor from picks no couple shares: " << miss
                  << " m above the boundary on average\n";
        EXPECT_LT(std::fabs(miss), 5.0);
    }
    // The base from 0 to about the boundary's depth (40 to 70 m) puts it within a few metres;
    // a narrower range shallower, a wider one deeper.
    EXPECT_LT(std::fabs(refractor[50]), 2.5);
    EXPECT_GT(refractor[20], refractor[50] + 1.0);
    EXPECT_LT(refractor[100], refractor[50] - 1.0);

    // Tuskel's velocities stray in pairs: three points' median keeps the worst, five points'
    // brings every point within a third of the boundary's 3000 m/s.
    ASSERT_GT(velocities.size(), 10u);
    const auto smoothed = [&velocities](int m) {
        TCQV2Curve c;
        for (std::size_t i = 0; i < velocities.size(); ++i)
            c.push_back(TCFCrvPoint(float(10 * i), float(velocities[i]), 0u));
        c.SmoothMedian(m);
        double worst = 0.0;
        for (const TCFCrvPoint& p : c)
            worst = std::max(worst, std::fabs(p.y - 3000.0));
        return worst;
    };
    std::cout << "boundary velocity: worst miss " << smoothed(1) << " m/s smoothed over three, "
              << smoothed(2) << " over five\n";
    EXPECT_GT(smoothed(1), 1000.0);
    EXPECT_LT(smoothed(2), 1000.0);
}

} // namespace
