// The player's window in the test process against the fake manager, on a forward node with a
// "video.db" written by the test: start-up and its failures, playing with the timing stepped
// by hand, the hint, the settings and their dialog, the eikonal exporter and the close.
#include "viewers/player/cadro_dm.h"
#include "viewers/player/cadro_main_win.h"
#include "viewers/player/cadro_prms.h"
#include "viewers/player/cadro_test_video.h"

#include "display/gridmanager/color_shape.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/help/haddix.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/testing/layout_check.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>

using cadrotest::Row;
using cadrotest::WriteVideo;
using namespace std::chrono_literals;

namespace
{

// 5 verticals of 3 nodes over 100 x 20; sources 1 and 2 at the surface.
nazlitest::TestProject Project(const std::vector<nazlitest::Station>& sources = {{1, 25.0f, 0.0f},
                                                                                 {2, 75.0f, 0.0f}})
{
    // Five columns by three rows give the 15 nodes that the start-up test expects in the arrival
    // store.
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 5;
    m.nz = 3;
    nazlitest::TestProject p(pkModelling, m, {0, 10});
    p.SetSpread(sources, {{100, 90.0f, 0.0f}});
    return p;
}

// Wave 0 with sources 1 and 2, wave 10 with source 2 (both legs).
const std::vector<Row> kRows = {
    {0, 1, "0", 1, 0, 0.0},    {0, 1, "0", 2, 3, 0.01},   {0, 1, "0", 3, 6, 0.02},
    {0, 2, "0", 1, 9, 0.0},    {10, 2, "0", 1, 0, 0.005}, {10, 2, "1", 1, 0, 0.007},
    {10, 2, "0", 2, 4, 0.009},
};

// The project with kRows recorded in its forward node.
nazlitest::TestProject RecordedProject()
{
    // With kRows, track (0, 1) has three rows, (0, 2) one and (10, 2) three, so they end on the
    // 4th, 2nd and 4th clock tick.
    auto p = Project();
    WriteVideo(p.fpNode, kRows);
    return p;
}

bool LogHas(const std::string& text)
{
    // Matches a substring of any message-log line.
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

int Beeps()
{
    // rfind at position 0 is a prefix test: only lines that start with "beep" are counted.
    int n = 0;
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.rfind("beep", 0) == 0;
    return n;
}

// Texts in combo order, for whole-list comparisons.
std::vector<std::string> Items(const QComboBox* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i)
        out.push_back(c->itemText(i).toStdString());
    return out;
}

struct CadroStart : viewertest::TViewerStartOf<TCadroDM, TCadroMainWin> {
    explicit CadroStart(const std::string& node) : TViewerStartOf(node, "cadro2")
    {
        // The timers never run, so each test drives ClockTick, DelayTick and FireTrackDelay
        // itself.
        w->SetManualTiming(true);
    }
    // The delay timer fires and its posted next track arrives.
    void DelayPosts()
    {
        // DelayTick only posts; Spin processes events until the posted NextTrack has run and left
        // the track pending.
        w->Player().DelayTick();
        ASSERT_TRUE(viewertest::Spin([&] { return w->Player().TrackPending(); }));
    }
};

void RemoveSettings()
{
    // Without the common ini the window loads its defaults.
    std::filesystem::remove(S2_GetCmnInifFile());
}

} // namespace

TEST(CadroWindow, StartUpListsTheTracks)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    EXPECT_EQ(w.AppInfo.ProgId, 225);
    EXPECT_EQ(w.AppInfo.Acronym, "CADRO");
    EXPECT_EQ(w.windowTitle().toStdString(),
              "CADRO : Forward Problem Player [" + w.Project.GetFullNodeName() + "]");
    EXPECT_EQ(Items(w.p_cbWave), (std::vector<std::string>{"0", "10"}));
    EXPECT_EQ(Items(w.p_cbSrc), (std::vector<std::string>{"1", "2"}));
    // One store entry per model node: 5 x 3 = 15.
    EXPECT_EQ(w.Arrivals.Size(), 15);
    // Before the rate bar moves, the clock keeps kStartInterval and the delay timer
    // kDefaultDelayTimer.
    EXPECT_EQ(w.p_tmClock->interval(), 500);
    EXPECT_EQ(w.p_tmDelay->interval(), 1000);
    // When stopped, only Play of the four player buttons is enabled.
    EXPECT_TRUE(w.p_bnPlay->isEnabled());
    EXPECT_FALSE(w.p_bnStop->isEnabled());
    EXPECT_FALSE(w.p_bnPause->isEnabled());
    EXPECT_FALSE(w.p_bnRwnd->isEnabled());
    EXPECT_FALSE(w.p_mmiView_XZV->isVisible());
}

TEST(CadroWindow, TheRateBarSaysFastAtTheEndWhereArrivalsComeFastest)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    w.show();
    QApplication::processEvents();
    QSlider* bar = w.mp_trkRate;
    // The intervals at the two ends decide which end is fast; the labels are then checked against
    // the on-screen side.
    bar->setValue(bar->minimum());
    const int atMinimum = w.p_tmClock->interval();
    bar->setValue(bar->maximum());
    const int atMaximum = w.p_tmClock->interval();
    ASSERT_NE(atMinimum, atMaximum);
    // On the screen the minimum is on the left unless the bar is drawn inverted.
    const bool fastOnTheRight = (atMaximum < atMinimum) != bar->invertedAppearance();
    const int barX = bar->mapTo(&w, QPoint(0, 0)).x();
    int labels = 0;
    for (const QLabel* label : bar->parentWidget()->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text != "Fast" && text != "Slow")
            continue;
        ++labels;
        // A label counts as right of the bar when its left edge is right of the bar's left edge,
        // both in window coordinates.
        const bool onTheRight = label->mapTo(&w, QPoint(0, 0)).x() > barX;
        EXPECT_EQ(onTheRight, (text == "Fast") == fastOnTheRight) << text.toStdString();
    }
    EXPECT_EQ(labels, 2);
    qvuitest::SaveShot(&w, "cadro-rate-bar");
}

TEST(CadroWindow, AMissingOrEmptyRecordStopsTheStart)
{
    // false writes no record, true writes an empty one; both must fail the same way.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        const auto p = Project();
        if (empty)
            WriteVideo(p.fpNode, {});
        qvtest::ClearMessageLog();
        CadroStart s(p.fpNode);
        EXPECT_FALSE(s.Load());
        EXPECT_TRUE(LogHas("Error opening video database."));
        const auto closed = s.WaitClose();
        ASSERT_TRUE(closed);
        // The manager is told the module ended empty rather than closed.
        EXPECT_EQ(closed->code, mmcEndedEmpty);
    }
}

TEST(CadroWindow, PlaysTrackAfterTrackAndWaitsBetweenThem)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;

    // The rate: 380 - 36 x position once the bar moved.
    for (const auto& [position, ms] : {std::pair{0, 380}, {10, 20}, {5, 200}}) {
        w.mp_trkRate->setValue(position);
        EXPECT_EQ(w.p_tmClock->interval(), ms) << position;
    }

    qvtest::ClearMessageLog();
    w.p_bnPlay->click();
    EXPECT_TRUE(w.ViewState[vsPlaying]);
    EXPECT_FALSE(w.p_bnPlay->isEnabled());
    EXPECT_FALSE(w.p_cbWave->isEnabled());
    EXPECT_TRUE(w.p_bnStop->isEnabled());
    // Three ticks draw the three rows of track (0, 1); the time label shows the last one, 0.02.
    for (int i = 0; i < 3; ++i)
        w.Player().ClockTick();
    EXPECT_EQ(w.p_labTime->text().toStdString(), w.Project.GetVarStr(0.02f, 'T'));
    EXPECT_EQ(w.EikPlotter().GetArrivals().size(), 3u);
    EXPECT_EQ(Beeps(), 0);
    // The track's end: delay timer on, clock off, one beep.
    w.Player().ClockTick();
    EXPECT_TRUE(w.Player().BetweenTracks());
    EXPECT_EQ(Beeps(), 1);
    EXPECT_FALSE(w.p_bnPlay->isEnabled());
    EXPECT_FALSE(w.p_cbSrc->isEnabled());
    EXPECT_TRUE(w.p_bnStop->isEnabled());

    // The next source; Pause holds it past its delay.
    s.DelayPosts();
    EXPECT_EQ(w.p_cbSrc->currentText().toStdString(), "2");
    EXPECT_FALSE(w.p_bnPlay->isEnabled());
    EXPECT_FALSE(w.p_cbWave->isEnabled());
    EXPECT_TRUE(w.p_bnStop->isEnabled());
    w.p_bnPause->click();
    // The delay ends while paused, so the track is held and stays pending.
    w.FireTrackDelay();
    EXPECT_TRUE(w.Player().TrackPending());
    // Releasing Pause starts the held track at once, without another delay.
    w.p_bnPause->click();
    EXPECT_FALSE(w.Player().TrackPending());
    // Source 2 of wave 0 has one row: one arrival, then the end.
    w.Player().ClockTick();
    w.Player().ClockTick();
    ASSERT_TRUE(w.Player().BetweenTracks());

    // After the last source of wave 0 comes wave 10 with its own sources.
    s.DelayPosts();
    EXPECT_EQ(w.p_cbWave->currentText().toStdString(), "10");
    EXPECT_EQ(Items(w.p_cbSrc), (std::vector<std::string>{"2"}));
    // Not paused this time: the delay's end starts the track directly.
    w.FireTrackDelay();
    // Three rows plus the tick that ends the track.
    for (int i = 0; i < 4; ++i)
        w.Player().ClockTick();
    ASSERT_TRUE(w.Player().BetweenTracks());
    // Cell 0 was reached by both legs of wave 10: two lines while paused.
    w.p_bnPause->click();
    w.CursorCell.column = 1;
    w.CursorCell.node = 0;
    std::string hint;
    // Node 0 got incident time 0.0 from track (0, 1); wave 10's leg-0 row overwrote it with 0.005
    // and its leg-1 row added 0.007.
    w.GetPointHint(hint);
    EXPECT_EQ(hint, "Ti  = " + w.Project.GetVarStr(0.005f, 'T') +
                        "\nTs = " + w.Project.GetVarStr(0.007f, 'T'));
    EXPECT_EQ(w.EikPlotter().GetArrivals().back().Node, 4);
    // Node 1 appears in no row of any track, so it has no hint.
    w.CursorCell.node = 1;
    w.GetPointHint(hint);
    EXPECT_EQ(hint, "");
    w.p_bnPause->click();

    // After the last source of the last wave: the first of the first.
    s.DelayPosts();
    EXPECT_EQ(w.p_cbWave->currentText().toStdString(), "0");
    EXPECT_EQ(w.p_cbSrc->currentText().toStdString(), "1");
    // Stop cancels the pending track, clears the store and the nodes.
    w.p_bnStop->click();
    EXPECT_FALSE(w.ViewState[vsPlaying]);
    EXPECT_FALSE(w.Player().TrackPending());
    EXPECT_TRUE(w.EikPlotter().GetArrivals().empty());
    w.CursorCell.node = 0;
    w.GetPointHint(hint);
    EXPECT_EQ(hint, "");
    // Nothing is pending after Stop, so the late delay end starts nothing.
    w.FireTrackDelay();
    EXPECT_FALSE(w.ViewState[vsPlaying]);
    // Play runs the track from its first row: an incident arrival at cell 0.
    w.p_bnPlay->click();
    w.Player().ClockTick();
    w.p_bnPause->click();
    w.GetPointHint(hint);
    EXPECT_EQ(hint, "Ti  = " + w.Project.GetVarStr(0.0f, 'T'));
    ASSERT_EQ(w.EikPlotter().GetArrivals().size(), 1u);
    EXPECT_EQ(w.EikPlotter().GetArrivals()[0].Leg, TEikLeg::Incident);
}

TEST(CadroWindow, OneTrackReplaysAndTrackZeroPlaysOnlyItsRows)
{
    // Sources 0 and 1; track (0, 0) has rows at nodes 2 and 5, and track (5, 1) a row at node 7.
    const auto q = Project({{0, 10.0f, 0.0f}, {1, 25.0f, 0.0f}});
    WriteVideo(q.fpNode, {{0, 0, "0", 1, 2, 0.0}, {0, 0, "0", 2, 5, 0.01}, {5, 1, "0", 1, 7, 0.0}});
    CadroStart s(q.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    // The choice holds track (0, 0) alone; the rows of (5, 1) follow it in the table.
    ASSERT_EQ(w.p_cbWave->count(), 2);
    // With one wave and one source left, advancing wraps back to the same track.
    w.p_cbWave->removeItem(1);
    w.p_bnPlay->click();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 3; ++i)
            w.Player().ClockTick();
        // Two arrivals plus the end tick; node 7 never shows, so reading stops at the track's own
        // rows.
        ASSERT_TRUE(w.Player().BetweenTracks());
        std::vector<int> nodes;
        for (const TEikArrival& a : w.EikPlotter().GetArrivals())
            nodes.push_back(a.Node);
        // The plotter was reset before the replay, so each round shows two nodes, not four.
        EXPECT_EQ(nodes, (std::vector<int>{2, 5}));
        s.DelayPosts();
        w.FireTrackDelay();
        EXPECT_EQ(w.p_cbSrc->currentText().toStdString(), "0");
    }
}

TEST(CadroWindow, SettingsDefaultsDialogAndSave)
{
    // Starts from defaults, not from a previous run's save.
    RemoveSettings();
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    const TEikPlotPrm& d = w.PlayerPrm;
    EXPECT_EQ(d.IncidentColor, 7105791);
    EXPECT_EQ(d.IncidentFlash, 0x9CFFFF);
    EXPECT_EQ(d.SecondaryColor, 0xFF0000);
    EXPECT_EQ(d.SecondaryFlash, 0xFFFFD2);
    EXPECT_EQ(d.FirstSize, 11);
    EXPECT_EQ(d.SecondSize, 7);
    EXPECT_EQ(d.Delay, 2000);

    // The sizes keep two pixels apart.
    {
        TViewDlg dlg(&w);
        dlg.SetParams(d);
        dlg.p_sed1st->SetValue(5);
        EXPECT_EQ(dlg.p_sed2nd->Value(), 3);
        dlg.p_sed2nd->SetValue(33);
        EXPECT_EQ(dlg.p_sed1st->Value(), 35);
    }

    qvtest::ClearMessageLog();
    qvcomptest::WhenModal<TViewDlg>([&](TViewDlg* dlg) {
        // An empty delay: OK beeps and gives the focus back.
        dlg->p_edDelay->SetText("");
        dlg->p_bnOk->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(Beeps(), 1);
        EXPECT_NE(QApplication::focusWidget(), dlg->p_bnOk);
        // Enter in the edit clicks OK without moving the focus: the dialog stays.
        dlg->p_bnOk->click();
        EXPECT_EQ(Beeps(), 2);
        EXPECT_TRUE(dlg->isVisible());
        dlg->p_edDelay->SetText("1500");
        dlg->p_sed1st->SetValue(13);
        dlg->p_shSClr->SetColor(0x00FF00);
        dlg->accept();
    });
    w.p_mmiSet_Play->trigger();
    // Accepting applies Delay to both PlayerPrm and the delay timer's interval; the colour reaches
    // the plotter too.
    EXPECT_EQ(w.PlayerPrm.Delay, 1500);
    EXPECT_EQ(w.p_tmDelay->interval(), 1500);
    EXPECT_EQ(w.EikPlotter().GetParams().SecondaryColor, 0x00FF00);
    // Every key is written to the CADRO section, including values the dialog left unchanged.
    qvset::IniFile ini(S2_GetCmnInifFile());
    const std::pair<const char*, int> keys[] = {{"EikIColor", 7105791},  {"EikIFlash", 0x9CFFFF},
                                                {"EikSColor", 0x00FF00}, {"EikSFlash", 0xFFFFD2},
                                                {"Size1st", 13},         {"Size2nd", 7},
                                                {"Delay", 1500}};
    for (const auto& [key, value] : keys)
        EXPECT_EQ(ini.ReadInteger("CADRO", key, -1), value) << key;
    RemoveSettings();
}

// The exporter is looked for among the stand-ins, which log their starts.
class CadroExport : public testing::Test
{
  protected:
    // After the project is made: its tables come from the samples beside the programs.
    void UseStandIns()
    {
        qvos::SetProgramDirForTesting(QV_CHILD_DIR);
        setenv("QV_CHILD_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        qvos::SetProgramDirForTesting("");
        for (const char* v : {"QV_CHILD_END", "QV_CHILD_LOG"})
            unsetenv(v);
    }
    const std::string log = qvtest::MakeTempDir("children") + "/log";
};

TEST_F(CadroExport, AsciiExportStartsTheEikonalExporter)
{
    const auto p = RecordedProject();
    UseStandIns();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    // For each QV_CHILD_END value, the window stays disabled while the exporter runs and is
    // enabled again after it ends.
    for (const char* end : {"8,226,34007,0", ""}) {
        SCOPED_TRACE(end);
        setenv("QV_CHILD_END", end, 1);
        w.p_mmiSet_Expt->trigger();
        EXPECT_FALSE(w.isEnabled());
        EXPECT_TRUE(viewertest::Spin([&] { return w.isEnabled(); }));
    }
    // The start line carries the node folder and this window's handle.
    EXPECT_NE(qvtest::ReadFile(log).find("xcadro\tstart\t" + w.Project.NodeDir + "\t" +
                                         std::to_string(w.Handle()) + "\t0\t1"),
              std::string::npos);

    qvtest::ClearMessageLog();
    // A folder without programs: the launch fails, the window is never disabled, and an error is
    // logged.
    qvos::SetProgramDirForTesting(qvtest::MakeTempDir("nothing"));
    w.p_mmiSet_Expt->trigger();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(LogHas("Error launching Quorvel-RZ module."));
}

TEST(CadroWindow, NotKeepingTheRecordDeletesIt)
{
    const auto p = RecordedProject();
    // Answers the keep-record question with no.
    setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    {
        CadroStart s(p.fpNode);
        ASSERT_TRUE(s.Load());
        qvtest::ClearMessageLog();
        const auto closed = s.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
        EXPECT_TRUE(LogHas("Do you wish to keep video record?"));
        // The data module is released inside the block, before the file check and before the
        // second start on the same node.
        s.dm.reset();
    }
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    EXPECT_FALSE(std::filesystem::exists(qvos::JoinPath(p.fpNode, "video.db")));
    // With the record deleted, a new start fails like one with a missing record.
    CadroStart again(p.fpNode);
    EXPECT_FALSE(again.Load());
    EXPECT_TRUE(LogHas("Error opening video database."));
}

TEST(CadroWindow, ShutDownBetweenTracksClosesTheWindow)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    w.p_bnPlay->click();
    for (int i = 0; i < 4; ++i)
        w.Player().ClockTick();
    // The next track is pending when the shutdown command arrives.
    s.DelayPosts();
    s.manager.Command(w.Handle(), mmcShutDown);
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_FALSE(w.isVisible());
    // The record is kept by default.
    EXPECT_TRUE(std::filesystem::exists(qvos::JoinPath(p.fpNode, "video.db")));
}

// The help opens at a page of a help folder in a program folder of the test's own.
class CadroHelp : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A bin folder next to a Help folder holding the index and the pages 200, 315 and 31502.
        const std::string root = qvtest::MakeTempDir("cadrohelp");
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/Help/QuorvelRZ20e.chm");
        qvtest::WriteFile(root + "/Help/QuorvelRZ20e.chm/index.html", "contents");
        for (const char* topic : {"200", "315", "31502"})
            qvtest::WriteFile(root + "/Help/QuorvelRZ20e.chm/" + topic + ".html", topic);
        bin_ = root + "/bin";
        // The opener records the opened page's file name instead of opening anything.
        haddix::SetOpener([this](const std::string& target) {
            opened = std::filesystem::path(target).filename().string();
            return true;
        });
    }
    void TearDown() override { haddix::SetOpener(nullptr); }
    // Runs act with the program folder moved to the test's one.
    void WithHelp(const std::function<void()>& act)
    {
        opened.clear();
        // Help is looked up from the test's bin folder only while act runs.
        semra2::SetProgramDirForTesting(bin_);
        act();
        semra2::SetProgramDirForTesting("");
    }
    std::string opened;

  private:
    std::string bin_;
};

TEST_F(CadroHelp, TheWindowAndItsSettingsDialogOpenTheirOwnTopics)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    // The window's topic is kHelpContext, 315.
    WithHelp([&] { w.p_mmiHelp_Topic->trigger(); });
    EXPECT_EQ(opened, "315.html");

    TViewDlg dlg(&w);
    dlg.SetParams(w.PlayerPrm);
    dlg.show();
    dlg.p_edDelay->setFocus();
    // The dialog opens its own page, and the focus ends on the text label.
    WithHelp([&] { dlg.mp_bnHelp->click(); });
    EXPECT_EQ(opened, "31502.html");
    EXPECT_EQ(dlg.focusWidget(), dlg.p_labText);
}

TEST(CadroWindow, ColourShapesOfferEveryColourClickedAsCustom)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TViewDlg dlg(s.w.get());
    TEikPlotPrm prm;
    prm.IncidentFlash = 0x0000FF;
    prm.SecondaryColor = 0x00FF00;
    dlg.SetParams(prm);
    // Every colour dialog opened here answers with this colour.
    setenv("QUORVEL_DIALOG_ANSWER", "1193046", 1); // 0x123456
    emit dlg.p_shPFClr->Clicked();
    emit dlg.p_shSClr->Clicked();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    // Each shape offers its colour from before the click, so the list holds the two starting
    // colours in click order.
    EXPECT_EQ(dlg.p_clrDlg.custom, (std::vector<std::uint32_t>{0x0000FF, 0x00FF00}));
    EXPECT_EQ(dlg.p_shSClr->Color(), std::optional<TColor>(0x123456));
    // The flash shape's answer comes back as IncidentFlash.
    dlg.GetParams(prm);
    EXPECT_EQ(prm.IncidentFlash, 0x123456);
}

TEST(CadroWindow, WhilePlayingTheSpectrumAndProfileKeepTheirHintsAndPopup)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    // The profile always has a hint (its V and Z) when one is asked for.
    auto profileHint = [&] {
        QToolTip::hideText();
        EXPECT_TRUE(viewertest::Spin([] { return !QToolTip::isVisible(); }));
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w.p_imgVP->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w.p_imgVP, &e);
        return QToolTip::isVisible();
    };
    w.show();
    // Stopped: the spectrum has its custom popup and the profile shows a hint.
    EXPECT_EQ(w.p_imgSp->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(profileHint());
    w.p_bnPlay->click();
    // While playing, both are switched off.
    EXPECT_EQ(w.p_imgSp->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_FALSE(profileHint());
    w.p_bnPause->click();
    EXPECT_EQ(w.p_imgSp->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(profileHint());
    // Stops through the button when it is enabled, or else through the grid popup's Stop.
    w.p_bnStop->isEnabled() ? w.p_bnStop->click() : w.p_pmiGrid_Stop->trigger();
    EXPECT_EQ(w.p_imgSp->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(CadroWindow, RewindListsTheSourcesOfTheFirstWave)
{
    const auto p = RecordedProject();
    CadroStart s(p.fpNode);
    ASSERT_TRUE(s.Load());
    TCadroMainWin& w = *s.w;
    w.p_cbWave->setCurrentIndex(1);
    // activated, not just the index change, rebuilds the source list for wave 10.
    emit w.p_cbWave->activated(1);
    ASSERT_EQ(Items(w.p_cbSrc), (std::vector<std::string>{"2"}));
    ASSERT_TRUE(w.p_bnRwnd->isEnabled());
    // Rewind is offered when stopped: it selects the first track of all, (0, 1), and relists wave
    // 0's sources.
    w.p_bnRwnd->click();
    EXPECT_EQ(w.p_cbWave->currentText().toStdString(), "0");
    EXPECT_EQ(Items(w.p_cbSrc), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(w.p_cbSrc->currentText().toStdString(), "1");
    ASSERT_TRUE(s.dm->Video.CurrentTrack());
    EXPECT_EQ(*s.dm->Video.CurrentTrack(), (TCadroTrack{0, 1}));
}
