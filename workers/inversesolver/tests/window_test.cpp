// The main window in this process, against the fake manager and a stand-in solver library
// whose progress, stop and result the tests choose (FENNO_FAKE_SOLVER).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "foundation/components/sedit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "platform/os/shared_block.h"
#include "platform/os/startup.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/inversesolver/fenno_dm.h"
#include "workers/inversesolver/fenno_strings.h"
#include "workers/inversesolver/program/fenno_main.h"
#include "workers/inversesolver/solver_binding.h"
#include "workers/inversesolver/tests/fenno_fixture.h"

using namespace fennotest;
using namespace std::chrono_literals;

namespace
{

// One QApplication lives for the whole process and is never deleted. argc and argv are static
// because QApplication keeps referring to them after construction.
QApplication& App()
{
    static int argc = 1;
    static char arg0[] = "fenno_window_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A 6 by 4 grid, 500 wide and 150 deep. The default is eight rays; LoadFailureClosesWith140 passes
// one, which is below the two-ray minimum.
FixtureSpec SmallLayout(int rays = 8)
{
    FixtureSpec fixture;
    fixture.nx = 6;
    fixture.nz = 4;
    fixture.right = 500.0f;
    fixture.bottom = -150.0f;
    for (int n = 0; n < rays; ++n)
        fixture.rays.push_back(RowRay(n + 1, 4, n % 4, n / 4 % 2, 5 - n / 4 % 2, n % 2 == 0));
    return fixture;
}

// Polls done while pumping both Qt events and the platform message queue, so the window's work and
// the fake manager's traffic both advance. Returns false once the limit has passed without done
// becoming true.
bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        qvos::PumpMessages(1ms);
    }
    return true;
}

std::vector<std::string> Messages()
{
    return qvtest::MessageLogLines();
}

// True when any logged message ends with text, so callers pass the part after a tab and need not
// match the prefix fields.
bool Logged(const std::string& text)
{
    for (const std::string& l : Messages())
        if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

bool InLog(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

// One program start: the fake manager, the session on the node and the window, loaded.
struct Started {
    // Sets up a fresh start. It deletes the common settings file and writes a [FENNO] section only
    // when one is given, clears the message log and builds the project. It then sets the program
    // arguments the session reads, begins the session, and only then builds the model and the
    // window.
    explicit Started(const FixtureSpec& fixture = SmallLayout(), const std::string& section = {})
    {
        App();
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        std::filesystem::remove(S2_GetCmnInifFile());
        if (!section.empty())
            qvtest::WriteFile(S2_GetCmnInifFile(), "[FENNO]\n" + section);
        qvtest::ClearMessageLog();
        p = MakeProject(fixture);
        const char* args[] = {"fenno2", p.ipNode.c_str(), "7"};
        qvos::SetProgramArguments(3, args);
        EXPECT_TRUE(session.Begin(2));
        dm = std::make_unique<fenno::TFennoDM>(p.ipNode, S2_GetTempDir());
        w = std::make_unique<TFennoMainWin>(*dm, session);
        w->show();
        // A failed load hides the window, so invisibility also ends the wait. loaded then means
        // only that the wait ended, which is why LoadFailureClosesWith140 also checks isVisible.
        loaded = Spin([&] { return (w->RunFlags() & rfLoaded) != 0 || !w->isVisible(); });
    }
    // Clicks Start and waits up to ten seconds for the running flag to clear; the outcome is left
    // to the caller.
    bool Run()
    {
        w->p_bnStartClick();
        return Spin([&] { return (w->RunFlags() & rfRunning) == 0; });
    }
    std::optional<TCFakeManager::Received> Close()
    {
        w->close();
        return WaitClose();
    }
    // Polls the fake manager up to 250 times at 20 ms, about five seconds. It returns the first
    // closed or ended-empty record, or nullopt if none arrives.
    std::optional<TCFakeManager::Received> WaitClose()
    {
        for (int i = 0; i < 250; ++i) {
            for (const auto& r : manager.Records())
                if (r.code == mmcClosed || r.code == mmcEndedEmpty)
                    return r;
            manager.PumpFor(20ms);
            QApplication::processEvents();
        }
        return std::nullopt;
    }
    // Reads the node's Inversion key with "-" when it is absent, so "1" after a solved run and "0"
    // after a failed one are told apart from no mark.
    std::string Inversion() const
    {
        return qvset::IniFile(p.ipNode + "/local2.set").ReadString("FENNO", "Inversion", "-");
    }

    TCFakeManager manager;
    TCModuleSession session;
    FixtureProject p;
    std::unique_ptr<fenno::TFennoDM> dm;
    // The window holds dm and session by reference. Being declared last, it is destroyed before
    // both of them.
    std::unique_ptr<TFennoMainWin> w;
    bool loaded = false;
};

class FennoWindow : public ::testing::Test
{
  protected:
    // Every test loads the solver library from the fake folder. MissingSolverLibraryRefusesTheRun
    // changes this folder and then restores it.
    static void SetUpTestSuite() { fenno::SetSolverLibraryFolder(FENNO_FAKE_SOLVER_DIR); }
    // The script reaches the fake solver library through the environment and replaces any earlier
    // value. Its third number picks the result code, as the 1003, 1009 and 212 cases show.
    void SetFake(const char* script) { setenv("FENNO_FAKE_SOLVER", script, 1); }
};

} // namespace

TEST_F(FennoWindow, FirstStartRunsBackProjectionAndClosesWithItsSettings)
{
    // Without a [FENNO] section, the method combo starts unselected and the run uses back
    // projection, method -1.
    SetFake("1 0 0");
    Started s;
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.w->windowTitle().toStdString(), "FENNOP : Tomography Inverse Problem Solver");
    EXPECT_EQ(QApplication::applicationName().toStdString(), "FENNOP: QuorvelRZ");
    EXPECT_EQ(s.w->p_cbMethod->currentIndex(), -1);
    EXPECT_EQ(s.w->p_panComment->text().toStdString(), "RLSM is not used.");
    EXPECT_FALSE(s.w->p_cbnBack->isChecked());
    EXPECT_FALSE(s.w->p_cbAlpha->isEnabled());

    s.w->p_bnStartClick();
    ASSERT_TRUE(s.w->RunFlags() & rfRunning);
    EXPECT_FALSE(s.w->p_bnPause->isEnabled());
    // A back-projection run has no block to stop it by.
    s.w->p_bnStopClick();
    EXPECT_TRUE(Logged("information\tNotification\tInternal error: cannot interrupt execution."));
    ASSERT_TRUE(Spin([&] { return (s.w->RunFlags() & rfRunning) == 0; }));
    EXPECT_EQ(s.w->Settings().Method, -1);
    EXPECT_TRUE(s.w->RunFlags() & rfSolved);
    EXPECT_TRUE(InLog(s.w->LogLines(), "   Back Projection"));
    EXPECT_TRUE(InLog(s.w->LogLines(), "Inverse problem successfully solved."));
    // Settings reach the common file only when the window closes, not when the run ends.
    EXPECT_FALSE(qvset::IniFile(S2_GetCmnInifFile()).SectionExists("FENNO"));

    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(s.Inversion(), "1");
    EXPECT_EQ(qvset::IniFile(S2_GetCmnInifFile()).ReadString("FENNO", "Method", ""), "-1");
}

TEST_F(FennoWindow, StoredAccuracyIsShownAndWrittenBack)
{
    SetFake("1 0 0");
    // Stored settings fill the combos with their text exactly as written.
    Started s(SmallLayout(), "Method=0\nAccuracy=0.0005\nRegPrm=0.03\n");
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.w->p_cbMethod->currentIndex(), 0);
    EXPECT_EQ(s.w->p_cbEps->currentText().toStdString(), "0.0005");
    EXPECT_EQ(s.w->p_cbAlpha->currentText().toStdString(), "0.03");
    ASSERT_TRUE(s.Run());
    // A second run replaces the first run's read-only log.
    const std::string log = s.p.ipNode + "/log.fenno";
    EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    // Resetting the log's time to the clock's epoch lets a rewrite by the second run show as a
    // changed time.
    std::filesystem::last_write_time(log, std::filesystem::file_time_type());
    ASSERT_TRUE(s.Run());
    EXPECT_NE(std::filesystem::last_write_time(log), std::filesystem::file_time_type());
    EXPECT_EQ(qvtest::ReadFile(log).find("Inverse problem successfully solved.") !=
                  std::string::npos,
              true);
    ASSERT_TRUE(s.Close());
    EXPECT_EQ(qvset::IniFile(S2_GetCmnInifFile()).ReadString("FENNO", "Accuracy", ""), "0.0005");
}

TEST_F(FennoWindow, ChecksRefuseTheRunWithTheirTexts)
{
    SetFake("1 0 0");
    FixtureSpec fixture = SmallLayout();
    // With all 24 nodes at 1050, the current velocity range is a single value, which the
    // absolute-constraint cases test against.
    fixture.velocity.assign(24, 1050.0f);
    Started s(fixture, "Method=0\n");
    ASSERT_TRUE(s.loaded);
    TFennoMainWin& w = *s.w;
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* text; // empty: the checks pass
    };
    const Case cases[] = {
        {"empty combo", [&] { w.p_cbEps->setEditText(""); },
         "Required field is empty or contains null value."},
        {"combo range", [&] { w.p_cbAlpha->setEditText("30"); },
         "Value in combobox is outside allowable range. Drop down list to see the range."},
        // The evenning factor as a settings file of 1e39 shows it, and a text that is no
        // number: neither is an empty field.
        {"combo infinite", [&] { w.p_cbBeta->setEditText("INF"); },
         "Value in combobox is outside allowable range. Drop down list to see the range."},
        {"combo not a number", [&] { w.p_cbBeta->setEditText("nan"); },
         "Value in combobox is not a number."},
        {"combo text", [&] { w.p_cbEps->setEditText("abc"); },
         "Value in combobox is not a number."},
        {"narrow",
         [&] {
             // 1000 to 1100 is refused as too narrow, while 1060 to 5000 is refused because it
             // does not contain 1050.
             w.p_cbnConstr->setChecked(true);
             w.p_rbnAbs->setChecked(true);
             w.p_edV1->setText("1000");
             w.p_edV2->setText("1100");
         },
         "Too narrow constrain interval."},
        {"not inside",
         [&] {
             w.p_cbnConstr->setChecked(true);
             w.p_rbnAbs->setChecked(true);
             w.p_edV1->setText("1060");
             w.p_edV2->setText("5000");
         },
         "Constraint interval [V1, V2] must contain current velocity range."},
        {"relative 90.5",
         [&] {
             w.p_cbnConstr->setChecked(true);
             w.p_rbnRel->setChecked(true);
             // A relative limit above 90 is refused; exactly 90 passes.
             w.p_edP1->setText("90.5");
         },
         "Values of P1 and P2 cannot exceed  90%."},
        {"relative 90",
         [&] {
             w.p_cbnConstr->setChecked(true);
             w.p_rbnRel->setChecked(true);
             w.p_edP2->setText("90");
         },
         ""},
        {"threshold zero",
         [&] {
             w.p_cbnThres->setChecked(true);
             w.p_edThres->setText("0");
         },
         "Required field is empty or contains null value."},
        {"defaults", [] {}, ""},
    };
    // Each case starts from the defaults with the least-squares method chosen, so only the case's
    // own change can fail the check. The log is cleared after the change, so only CheckControls'
    // message is matched.
    for (const Case& c : cases) {
        w.p_bnDefClick();
        w.p_cbMethod->setCurrentIndex(0);
        c.set();
        qvtest::ClearMessageLog();
        const bool passed = w.CheckControls();
        EXPECT_EQ(passed, std::string(c.text).empty()) << c.what;
        if (*c.text) {
            EXPECT_TRUE(Logged(std::string("\t") + c.text)) << c.what;
        }
    }
    // No run was ever started, so the program ends with mmcEndedEmpty rather than mmcClosed.
    EXPECT_EQ(s.Close()->code, mmcEndedEmpty);
}

TEST_F(FennoWindow, FirstReportIsIterationOneAndAFailedRunClosesWith142)
{
    SetFake("1 1 0"); // one round of reports, then out of memory
    Started s(SmallLayout(), "Method=0\n");
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.w->p_labIter->text().toStdString(), "Iteration  1");
    EXPECT_TRUE(InLog(s.w->LogLines(), "## Error allocating memory for inversion procedure. "));
    EXPECT_FALSE(s.w->RunFlags() & rfSolved);
    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    // The failed run marks the node "0", yet the window still closes with mmcClosed.
    EXPECT_EQ(s.Inversion(), "0");
    // After a failed run, no DelTemp value may be left in the common settings.
    EXPECT_FALSE(qvset::IniFile(S2_GetCmnInifFile()).SectionExists("FENNO") &&
                 qvset::IniFile(S2_GetCmnInifFile()).ValueExists("FENNO", "DelTemp"));
}

// A run whose solver cannot read or write the program's own files ends with a box that says
// so, besides the log's line; the window stays until the user closes it, as after any failed
// run (142, the node marked as not inverted). A failure of another kind is told in the log only.
TEST_F(FennoWindow, ARunThatCannotUseItsOwnFilesIsToldInABox)
{
    // box tells whether the log's line also reaches the message log that Logged reads; only the
    // temporary-file codes do.
    const struct {
        const char* fake;
        const char* line; // the start of the log's line, which the box repeats
        bool box;
    } cases[] = {
        // The stand-in names no file, so both say it without a name.
        {"1 0 1003", "## Error opening or reading  temporary file.", true},
        {"1 0 1006", "## Error opening or reading  temporary file.", true},
        {"1 0 1009", "## Error writing temporary file onto disk.", true},
        {"1 0 212", "## Error: too many rays ignored due to low threashold.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fake);
        SetFake(c.fake);
        Started s(SmallLayout(), "Method=0\n");
        ASSERT_TRUE(s.loaded);
        ASSERT_TRUE(s.Run());
        EXPECT_FALSE(s.w->RunFlags() & rfSolved);
        std::string line;
        // The last log line that starts with the expected text is taken, so the box is matched
        // against the whole line.
        for (const std::string& l : s.w->LogLines())
            if (l.rfind(c.line, 0) == 0)
                line = l;
        ASSERT_FALSE(line.empty()) << testing::PrintToString(s.w->LogLines());
        EXPECT_EQ(Logged("\t" + line), c.box) << testing::PrintToString(Messages());
        // After a failed run the window stays; only Close ends it.
        EXPECT_TRUE(s.w->isVisible());
        const auto closed = s.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
        EXPECT_EQ(s.Inversion(), "0");
    }
}

TEST_F(FennoWindow, IterationLimitAbortsTheRun)
{
    // A large first number keeps the fake solver reporting past the limit of 25 iterations.
    SetFake("1000 0 0");
    Started s(SmallLayout(), "Method=0\nIteration=25\n");
    const std::vector<double> before = ModelColumn(s.p.ipNode, 8);
    ASSERT_TRUE(s.Run());
    const auto& log = s.w->LogLines();
    EXPECT_TRUE(InLog(log, "## Limit number of iterations exceeded. Problem aborted."));
    EXPECT_FALSE(InLog(log, "Solution unpacked and stored"));
    // An aborted run stores nothing, so column 8 of the model table is unchanged.
    EXPECT_EQ(ModelColumn(s.p.ipNode, 8), before);
}

TEST_F(FennoWindow, PauseHoldsTheRunAndAbortStopsIt)
{
    SetFake("100000 0 0");
    Started s(SmallLayout(), "Method=0\nIteration=5000\n");
    s.w->p_bnStartClick();
    // Waits for the first iteration report, after which Pause is enabled.
    ASSERT_TRUE(Spin([&] { return !s.w->p_labIter->text().isEmpty(); }));
    EXPECT_TRUE(s.w->p_bnPause->isEnabled());
    s.w->p_bnPauseClick();
    // While paused, Stop is disabled. The button keeps the text "Pause" and shows the pause as its
    // checked state.
    EXPECT_FALSE(s.w->p_bnStop->isEnabled());
    EXPECT_EQ(s.w->p_bnPause->text().toStdString(), "Pause");
    EXPECT_TRUE(s.w->p_bnPause->isChecked());
    // Unpaused, the iteration shown changes every few milliseconds; held, it settles once the
    // report already under way has arrived.
    QString held;
    auto since = std::chrono::steady_clock::now();
    // Succeeds once the label has stayed the same for 200 ms, allowing three seconds for this.
    EXPECT_TRUE(Spin(
        [&] {
            if (s.w->p_labIter->text() != held) {
                held = s.w->p_labIter->text();
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > 200ms;
        },
        3s));
    s.w->p_bnPauseClick();
    EXPECT_EQ(s.w->p_bnPause->text().toStdString(), "Pause");
    EXPECT_FALSE(s.w->p_bnPause->isChecked());
    // Once resumed, the label must move again before the stop is tried.
    ASSERT_TRUE(Spin([&] { return s.w->p_labIter->text() != held; }));
    s.w->p_bnStopClick();
    ASSERT_TRUE(Spin([&] { return (s.w->RunFlags() & rfRunning) == 0; }));
    EXPECT_TRUE(InLog(s.w->LogLines(), "## Error: solving has been interrupted by the user."));
}

TEST_F(FennoWindow, ShutDownWhilePausedStopsTheRunAndCloses)
{
    SetFake("100000 0 0");
    Started s(SmallLayout(), "Method=0\nIteration=5000\n");
    s.w->p_bnStartClick();
    ASSERT_TRUE(Spin([&] { return !s.w->p_labIter->text().isEmpty(); }));
    s.w->p_bnPauseClick();
    // A shut-down while paused must end the run as a user interrupt and hide the window. The
    // session then closes with mmcClosed.
    s.manager.Command(s.w->Handle(), mmcShutDown);
    ASSERT_TRUE(Spin([&] { return !s.w->isVisible(); }));
    EXPECT_TRUE(InLog(s.w->LogLines(), "## Error: solving has been interrupted by the user."));
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
}

TEST_F(FennoWindow, SecondRunOfTheUserIsRefused)
{
    SetFake("1 0 0");
    Started s(SmallLayout(), "Method=0\n");
    // A shared block under the window's name is created beforehand. The window's own creation then
    // fails, and the run is refused before it is prepared.
    const unsigned char other[8] = {};
    auto first = qvos::SharedBlock::Create("FENNOMainWinInfo0", other, sizeof other, true);
    ASSERT_TRUE(first);
    s.w->p_bnStartClick();
    EXPECT_FALSE(s.w->RunFlags() & (rfRunning | rfPrepared));
    EXPECT_TRUE(Logged("\tError creating memory file to communicate with executing thread.  "
                       "Progress of solving will not be displayed."));
    EXPECT_EQ(s.Close()->code, mmcEndedEmpty);
}

TEST_F(FennoWindow, RunFilesAreDeletedByTheirOwnNames)
{
    SetFake("1 0 0");
    Started s(SmallLayout(), "Method=-1\n");
    // A file sharing the run's base name but not a run suffix must survive; only the run's own
    // files are deleted.
    const std::string keep = s.dm->RunFilePath(".keep");
    qvtest::WriteFile(keep, "x");
    ASSERT_TRUE(s.Run());
    EXPECT_FALSE(std::filesystem::exists(s.dm->RunFilePath(".cel")));
    EXPECT_TRUE(std::filesystem::exists(keep));
    // RunFilePath gives an absolute path.
    EXPECT_EQ(keep.front(), '/');
}

TEST_F(FennoWindow, LoadFailureClosesWith140)
{
    // One ray is below the two-ray minimum, so loading fails, the window hides and the program
    // ends with mmcEndedEmpty.
    Started s(SmallLayout(1));
    EXPECT_FALSE(s.loaded && s.w->isVisible());
    EXPECT_TRUE(Logged("\tRay catalog database must contain at least 2 rays."));
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcEndedEmpty);
}

TEST_F(FennoWindow, ShutDownDuringARun)
{
    struct Case {
        const char* section;
        const char* outcome;
    };
    // A least-squares run is stopped as by the user; a back-projection run ends by itself.
    for (const Case c :
         {Case{"Method=0\nIteration=5000\n", "## Error: solving has been interrupted by the user."},
          Case{"Method=-1\n", "Inverse problem successfully solved."}}) {
        // The run reports forty times, so it is still running when the shut-down is sent right
        // after Start.
        SetFake("40 0 0");
        Started s(SmallLayout(), c.section);
        s.w->p_bnStartClick();
        ASSERT_TRUE(s.w->RunFlags() & rfRunning) << c.section;
        s.manager.Command(s.w->Handle(), mmcShutDown);
        ASSERT_TRUE(Spin([&] { return !s.w->isVisible(); })) << c.section;
        EXPECT_TRUE(InLog(s.w->LogLines(), c.outcome)) << c.section;
        const auto closed = s.WaitClose();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
    }
}

TEST_F(FennoWindow, MissingSolverLibraryRefusesTheRun)
{
    Started s(SmallLayout(), "Method=0\n");
    // An empty folder has no libyembo.so, and the message carries the loader's own error text. The
    // folder is restored right after the click, so Close and later tests load the fake library
    // again.
    const std::string empty = qvtest::MakeTempDir("nolib");
    fenno::SetSolverLibraryFolder(empty);
    s.w->p_bnStartClick();
    fenno::SetSolverLibraryFolder(FENNO_FAKE_SOLVER_DIR);
    EXPECT_FALSE(s.w->RunFlags() & (rfRunning | rfPrepared));
    EXPECT_TRUE(Logged("\tCannot load the inversion solver library \"" + empty +
                       "/libyembo.so\": " + empty +
                       "/libyembo.so: cannot open shared object file: No such file or "
                       "directory"));
    EXPECT_EQ(s.Close()->code, mmcEndedEmpty);
}
