// The forward-problem result viewer's window in the test process against the fake manager, on
// forward nodes traced by the forward solver: the first run on a node, the failed starts, the
// settings, the menu state, the TX splitter, the dialogs' pointer records and the
// drawing-attributes dialog.
#include "resultviewers/forwardviewer/kelvo_attr_dlg.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/kelvo_test_window.h"

#include "foundation/components/mem_image.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/startup.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace
{

// Stations shared by every test. The receiver count is the TX size a first run stores (TXMax), and
// sources times receivers is the number of rays a full sample feeds.
const auto kSources = nazlitest::SurfaceStations(50, 950, 300, 1);
const auto kReceivers = nazlitest::SurfaceStations(0, 1000, 100, 101);

// A forward node of a project of the kind, traced by the forward solver.
std::unique_ptr<nazlitest::TestProject> Node(TCProjKind kind)
{
    // Every test takes its node from here, so the expectations on ray counts and TX size all rest
    // on kSources and kReceivers.
    return kelvotest::TracedNode(kind, kSources, kReceivers);
}

std::string LocalSet(const nazlitest::TestProject& p)
{
    // The node's local settings file. The [KELVO] control values are read from it at start and
    // written to it at close.
    return qvos::JoinPath(p.fpNode, SharedNames::kLocalSettingsFile);
}

// A text as the message log writes it: line breaks as "\n".
std::string Escaped(const std::string& text)
{
    // Each '\n' becomes the two characters backslash and 'n', and every other character is kept.
    // For example, "a\nb" becomes the four characters a, \, n, b, which is the form LogHas can
    // match.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// The largest number of points of one ray in the node's ray paths.
int LongestRay(const std::string& node)
{
    // Counts the rows of each ray, keyed by the FR field, and keeps the largest count. Rows with
    // FR 1, 1, 2 give {1: 2, 2: 1}, so the result is 2. An empty table gives 0.
    qvdb::Table t(node, "raypath.db");
    t.Open();
    std::map<std::int64_t, int> points;
    for (; !t.Eof(); t.Next())
        ++points[t.FieldByName("FR").AsInteger()];
    int most = 0;
    for (const auto& [ray, n] : points)
        most = std::max(most, n);
    return most;
}

using kelvotest::KelvoStart;
using kelvotest::LogHas;

void WriteControlValues(const nazlitest::TestProject& p, const std::string& waves, int rayMax,
                        const std::string& extra = "")
{
    // Replaces the whole file, so the window starts with these values and no node initialisation.
    // The text in extra is appended as written: it may add keys to [KELVO] or open further
    // sections, as the settings test does with [SPREAD]. TXMax is always 11.
    qvtest::WriteFile(LocalSet(p), "[KELVO]\nWaves=" + waves + "\nTMax=0.6\nRayMax=" +
                                       std::to_string(rayMax) + "\nTXMax=11\n" + extra);
}

} // namespace

TEST(KelvoWindow, FirstRunInitialisesTheNodeAndWritesMarksAndValuesAtClose)
{
    // Snapshot taken before the window opens, so the final comparison covers the load and the
    // close together.
    const auto p = Node(pkFATomography);
    const auto before = nazlitest::TableRecords(p->fpNode, "model.db");
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.w->windowTitle().toStdString(),
              "KELVO : Forward Problem Viewer [" + s.w->Project.GetFullNodeName() + "]");
    EXPECT_EQ(s.w->AppInfo.ProgId, 224);
    // A fresh node has no control values, so the window starts by initialising the node.
    EXPECT_TRUE(s.w->ViewState[vsNodeInit]);
    EXPECT_TRUE(LogHas(Escaped("Node data need initialization\neither because it is the first "
                               "session\nor because control data are lost.")));
    // The initialised values come from the node itself: the longest ray in raypath.db and the
    // number of receivers.
    EXPECT_EQ(s.w->Node.RayMax, LongestRay(p->fpNode));
    EXPECT_EQ(s.w->Node.TXMax, static_cast<int>(kReceivers.size()));

    // Marks changed in the model only.
    s.w->Model.SetSelectedAll();
    // At least one cell must change, or the close would have no marks to write.
    ASSERT_GT(s.w->Model.FixSelectedSubgrid(true, nullptr), 0);
    // Taken before the close, to be matched against the table read back afterwards.
    const int fixes = s.w->Model.GetNumOfFixes();
    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);

    // The values computed at the start, and the drawing attributes, are written at close.
    qvset::IniFile ini(LocalSet(*p));
    EXPECT_EQ(ini.ReadString("KELVO", "Waves", ""), "0");
    EXPECT_GT(ini.ReadFloat("KELVO", "TMax", 0.0), 0.0);
    EXPECT_EQ(ini.ReadInteger("KELVO", "RayMax", 0), LongestRay(p->fpNode));
    EXPECT_EQ(ini.ReadInteger("KELVO", "TXMax", 0), static_cast<int>(kReceivers.size()));
    EXPECT_EQ(ini.ReadInteger("KELVO", "RayPix", 0), 1);
    EXPECT_TRUE(ini.ValueExists("KELVO", "ToAttr"));
    qvset::IniFile common(S2_GetCmnInifFile());
    EXPECT_EQ(common.ReadInteger("KELVO", "TimeDilate", 0), -2);
    EXPECT_EQ(common.ReadInteger("KELVO", "RayDilate", 0), 40);

    // Reads model.db again from disk, so the fix count checks what the close wrote rather than the
    // window's copy.
    BCEQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p->fpNode, false, 5, false));
    EXPECT_EQ(back.GetNumOfFixes(), fixes);
    // Every column but the marks kept bit for bit.
    auto withoutMarks = [](std::vector<std::string> rows) {
        for (std::string& r : rows) {
            std::size_t at = 0;
            for (int i = 0; i < 5; ++i)
                at = r.find('|', at) + 1;
            r.erase(at, r.find('|', at) - at);
        }
        return rows;
    };
    EXPECT_EQ(withoutMarks(nazlitest::TableRecords(p->fpNode, "model.db")), withoutMarks(before));
}

// F1 opens the forward-problem viewer's topic (as Help > Forward Problem Solution... does),
// not the model viewer's the window is built on.
TEST(KelvoWindow, HelpOpensTheForwardViewersTopic)
{
    const auto p = Node(pkFATomography);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    const viewertest::THelpOpened opened = viewertest::HelpOpenedBy(*s.w);
    // 280 is the value of TKelvoMainWin::kHelpStudy. Both F1 and the Help menu item lead to that
    // page.
    EXPECT_EQ(opened.f1, "280.html");
    EXPECT_EQ(opened.topicItem, "280.html");
}

TEST(KelvoWindow, AFailedSaveOfTheMarksShowsTheSaveError)
{
    const auto p = Node(pkFATomography);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    s.w->Model.SetSelectedAll();
    ASSERT_GT(s.w->Model.FixSelectedSubgrid(true, nullptr), 0);
    // Another program holds the model table: the marks cannot be written.
    qvdb::SetBusyTimeout(0);
    qvdb::Table lock(p->fpNode, "model.db");
    // An exclusive open holds the model table until lock.Close() below.
    lock.SetExclusive(true);
    lock.Open();
    // Clears the log so that LogHas sees only what the close reports.
    qvtest::ClearMessageLog();
    const auto closed = s.Close();
    lock.Close();
    // Restored before the assertions, so a failing check does not leave later tests with a zero
    // timeout.
    qvdb::SetBusyTimeout(5000);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(LogHas("Error saving program's data. Probably, access rights violation."));
}

// The marks go into the node's model copy only while no other program changes the node: the
// save is refused with the reason, and the table stays as it was.
TEST(KelvoWindow, MarksAreNotWrittenWhileAnotherProgramChangesTheNode)
{
    const auto p = Node(pkFATomography);
    const auto before = nazlitest::TableRecords(p->fpNode, "model.db");
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    s.w->Model.SetSelectedAll();
    ASSERT_GT(s.w->Model.FixSelectedSubgrid(true, nullptr), 0);
    // The node is held for a change by another holder while the window closes.
    const qvdbtest::NodeHeldElsewhere holder(p->fpNode);
    ASSERT_TRUE(holder.Held());
    qvtest::ClearMessageLog();
    // Set only around the close and removed right after it, so no other step sees it.
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    const auto closed = s.Close();
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    ASSERT_TRUE(closed);
    EXPECT_TRUE(LogHas("Error saving program's data. Probably, access rights violation."));
    EXPECT_TRUE(LogHas("is in use by another program"));
    // A refused save leaves the model table exactly as it was, marks included.
    EXPECT_EQ(nazlitest::TableRecords(p->fpNode, "model.db"), before);
}

// An inversion reads the node for its run: a viewer closed without a change of the marks
// writes nothing and closes without an error; one that changed them is refused, naming it.
TEST(KelvoWindow, AnInversionReadingTheNodeRefusesOnlyAChangeOfTheMarks)
{
    // Each pass builds its own node, so the first pass's close leaves nothing behind for the
    // second.
    for (const bool changeMarks : {false, true}) {
        SCOPED_TRACE(changeMarks ? "marks changed" : "marks as loaded");
        const auto p = Node(pkFATomography);
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        // Taken after the load, so the comparison covers only what the close does.
        const auto before = nazlitest::TableRecords(p->fpNode, "model.db");
        if (changeMarks) {
            s.w->Model.SetSelectedAll();
            ASSERT_GT(s.w->Model.FixSelectedSubgrid(true, nullptr), 0);
        }
        const qvdbtest::NodeHeldElsewhere reader(p->fpNode,
                                                 qvdbtest::NodeHeldElsewhere::Kind::kReading);
        ASSERT_TRUE(reader.Held());
        qvtest::ClearMessageLog();
        setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
        const auto closed = s.Close();
        unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
        ASSERT_TRUE(closed);
        // The error is logged exactly when the marks changed. A close whose marks equal
        // storedFixes_ writes nothing, so the reader's hold never refuses it.
        EXPECT_EQ(LogHas("Error saving program's data."), changeMarks);
        EXPECT_EQ(LogHas("which reads it for a run"), changeMarks);
        EXPECT_EQ(nazlitest::TableRecords(p->fpNode, "model.db"), before);
    }
}

TEST(KelvoWindow, StartFailuresAndUnknownWaves)
{
    {
        const auto p = Node(pkFATomography);
        {
            // The table and the query close at the end of this scope, before the window opens the
            // emptied table.
            qvdb::Table t(p->fpNode, "raypath.db");
            t.Open();
            qvdb::Query q(t);
            q.SetSql("DELETE  FROM \"raypath.db\"");
            q.ExecSql();
        }
        KelvoStart s(p->fpNode);
        EXPECT_FALSE(s.Load());
        EXPECT_TRUE(LogHas("Error opening ray path database."));
        // The window ends by itself after the failed load, and reports mmcEndedEmpty to the
        // manager.
        const auto closed = s.WaitClose();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
    }
    {
        const auto p = Node(pkFATomography);
        // None of the stored wave ids is in the project's list, so the start fails.
        WriteControlValues(*p, "77,99", 40);
        KelvoStart s(p->fpNode);
        EXPECT_FALSE(s.Load());
        EXPECT_TRUE(LogHas("No wave ID loaded is found in project wave list."));
    }
    {
        const auto p = Node(pkFATomography);
        // Wave 0 is known and 99 is not. The start goes on with a warning and keeps colours for
        // the known wave only.
        WriteControlValues(*p, "0,99", 40);
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        EXPECT_TRUE(
            LogHas("There is a wave ID loaded that is not identified with project wave list."));
        EXPECT_EQ(s.w->WaveColors.size(), 1u);
    }
}

TEST(KelvoWindow, AStoredRayMaxBeyondAnyCatalogueIsComputedAgain)
{
    const auto p = Node(pkFATomography);
    {
        // The first run stores the control values, so the rewrite below replaces values the window
        // already accepts.
        KelvoStart first(p->fpNode);
        ASSERT_TRUE(first.Load());
        ASSERT_TRUE(first.Close());
    }
    WriteControlValues(*p, "0", 1000000000);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    // The stored RayMax is thrown away and counted again from the ray paths.
    EXPECT_EQ(s.w->Node.RayMax, LongestRay(p->fpNode));
    // The ray plotter's capacity is the larger of the ray size and the TX size (TXMax 11). For
    // example, a longest ray of 8 points still gives a capacity of 11.
    EXPECT_EQ(s.w->RayPlotter.Capacity, std::max(LongestRay(p->fpNode), 11));
}

TEST(KelvoWindow, AStoredRayMaxTooSmallStillDrawsTheLongestRayWhole)
{
    const auto p = Node(pkFATomography);
    {
        // The first run fills the cells of the ray points.
        KelvoStart first(p->fpNode);
        ASSERT_TRUE(first.Load());
        ASSERT_TRUE(first.Close());
    }
    WriteControlValues(*p, "0", 2);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    // Control values are present, so the stored RayMax of 2 is taken without initialising the
    // node.
    EXPECT_FALSE(s.w->ViewState[vsNodeInit]);
    ASSERT_EQ(s.w->RayPlotter.Capacity, 11); // the TX size is the larger one
    s.SampleAllRays();
    // A full sample feeds every ray: sources times receivers.
    EXPECT_EQ(s.w->LastRayPass.rays, static_cast<int>(kSources.size() * kReceivers.size()));
    // Although the stored RayMax is 2, the longest ray is fed with all its points, and the pass is
    // recorded as whole.
    EXPECT_EQ(s.w->LastRayPass.longest, LongestRay(p->fpNode));
    EXPECT_TRUE(s.w->LastRayPass.whole);
    // The stored value is the node's, unchanged.
    EXPECT_EQ(s.w->Node.RayMax, 2);
    // The label is the sample count, then "rays in sample", "of total" and the catalogue count,
    // each on its own line.
    EXPECT_EQ(s.w->GetSampleLabel(), std::to_string(s.dm->GetCurrentCount()) +
                                         "\nrays in sample\n of total\n" +
                                         std::to_string(s.dm->CatalogueCount()));
    EXPECT_EQ(s.w->p_labSmpRay->text().toStdString(), s.w->GetSampleLabel());
    // Commands that follow a sample.
    EXPECT_TRUE(s.w->p_mmRay->isEnabled());
    EXPECT_TRUE(s.w->p_mmiSmp_Src->isEnabled());
    EXPECT_TRUE(s.w->p_bnRayError->isEnabled());
}

TEST(KelvoWindow, SettingsOfRayWidthAttributesAndProjectKind)
{
    {
        const auto p = Node(pkFATomography);
        // The appended text sets a ray width of 7 and opens a [SPREAD] section holding a source
        // attribute entry.
        WriteControlValues(*p, "0", 40, "RayPix=7\n[SPREAD]\nSAttr=0,3,1,5,255,0,0,1,1\n");
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        // A stored width of 7 is not taken, and the window uses 1. Only the first attribute's node
        // shape differs from the second's.
        EXPECT_EQ(s.w->Node.RayPix, 1);
        ASSERT_EQ(s.w->Attr.size(), 3u);
        EXPECT_EQ(s.w->Attr[0].NodeShape, 5);
        EXPECT_EQ(s.w->Attr[1].NodeShape, 6);
        EXPECT_FALSE(s.w->Attr[0].ShowLinks);
        EXPECT_FALSE(s.w->Attr[1].ShowLinks);
    }
    {
        const auto p = Node(pkModelling);
        // A modelling node with a ray width of 0 and its own ToAttr entry.
        WriteControlValues(*p, "0", 40, "RayPix=0\nToAttr=0,2,1,4,255,0,0,1,3\n");
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.w->Node.RayPix, 0);
        // A modelling node has two drawing attributes, against three for the tomography node.
        EXPECT_EQ(s.w->Attr.size(), 2u);
        {
            qvset::IniFile ini(LocalSet(*p));
            // The key is removed from the file while the window is open, to see whether the close
            // writes it back.
            ini.DeleteKey("KELVO", "ToAttr");
        }
        ASSERT_TRUE(s.Close());
        // For this modelling node the close writes no ToAttr, while after the tomography close in
        // the first test the key exists. RayPix 0 is kept.
        EXPECT_FALSE(qvset::IniFile(LocalSet(*p)).ValueExists("KELVO", "ToAttr"));
        EXPECT_EQ(qvset::IniFile(LocalSet(*p)).ReadInteger("KELVO", "RayPix", -1), 0);
    }
}

TEST(KelvoWindow, MenusFollowTheProjectKindAndTheSample)
{
    {
        const auto p = Node(pkModelling);
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        // A modelling node hides every fixed-cell command: the menu, the tool buttons and the
        // popup items.
        EXPECT_FALSE(s.w->p_mmFix->menuAction()->isVisible());
        for (QAction* a : {s.w->p_bnFixShow, s.w->p_bnFixList, s.w->p_pmiSel_Fix,
                           s.w->p_pmiSel_Free, s.w->p_pmRBgd_Fix, s.w->p_pmRBgd_Free})
            EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
        // Not an inversion project either.
        for (QAction* a : {s.w->p_mmiSmp_Stat, s.w->p_bnSmpStat, s.w->p_mmiRay_Error,
                           s.w->p_pmiRay_TXo, s.w->p_pmiRay_Over, s.w->p_pmRBtx_Error})
            EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
        // This button stays visible but disabled for a modelling node, even after a sample.
        EXPECT_TRUE(s.w->p_bnRayError->isVisible());
        EXPECT_FALSE(s.w->p_bnRayError->isEnabled());
        s.SampleAllRays();
        EXPECT_FALSE(s.w->p_bnRayError->isEnabled());
        EXPECT_TRUE(s.w->p_bnRayError->isVisible());
    }
    {
        const auto p = Node(pkFATomography);
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        EXPECT_TRUE(s.w->p_mmFix->menuAction()->isVisible());
        EXPECT_TRUE(s.w->p_mmiSmp_Stat->isVisible());
        // Before the first sample.
        EXPECT_TRUE(s.w->p_mmiSmp_Smp->isEnabled());
        EXPECT_TRUE(s.w->p_bnRaySample->isEnabled());
        // Before the first sample, every command that needs a ray set is disabled, the TX scroll
        // bar included.
        EXPECT_FALSE(s.w->p_mmRay->isEnabled());
        for (QAction* a : {s.w->p_mmiFile_ExpTx, s.w->p_mmiView_ZmOutTx1, s.w->p_mmiView_ZmOutTx,
                           s.w->p_mmiSmp_Stat, s.w->p_mmiSmp_Src, s.w->p_mmiSmp_Rcv,
                           s.w->p_bnRayError, s.w->p_bnRayRC, s.w->p_bnRayHint, s.w->p_bnRayUnsel})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(s.w->p_bnRayCell->isEnabled());
        EXPECT_FALSE(s.w->p_obarTV->isEnabled());

        // Captions of the popup items this window adds.
        const std::pair<QAction*, const char*> captions[] = {
            {s.w->p_pmiRay_Ray, "&Show Rays"},
            {s.w->p_pmiRay_Src, "Show &Sources"},
            {s.w->p_pmiRay_Rcv, "Show &Receivers"},
            {s.w->p_pmiRay_TXc, "Show TX-Curves  &Computed"},
            {s.w->p_pmiRay_TXo, "Show TX-Curves  &Observed"},
            {s.w->p_pmiRay_All, "Show &All Listed Above"},
            {s.w->p_pmiRay_Over, "Computed o&ver Observed"},
            {s.w->p_pmiSel_Fix, "&Fix V in Selected Cells"},
            {s.w->p_pmiSel_Free, "&Release V in Selected Cells"},
            {s.w->p_pmRBgd_Fix, "&Fix  V  in Rubber-band"},
            {s.w->p_pmRBgd_Free, "Fre&e  V  in Rubber-band"},
        };
        for (const auto& [action, caption] : captions)
            EXPECT_EQ(action->text().toStdString(), caption) << action->objectName().toStdString();
    }
}

TEST(KelvoWindow, TXSplitterSnapsAndKeepsRoomForTheModel)
{
    const auto p = Node(pkFATomography);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoMainWin& w = *s.w;
    // The panel opens at kTXShown, 240.
    EXPECT_EQ(w.p_panTX->height(), 240);
    // In this trace, a drag from the open 240 panel down to 100 snaps it closed to kTXClosed (3).
    // A drag from the closed panel to 15 snaps it open to kTXOpen (120).
    EXPECT_EQ(w.MoveTXSplitter(100), 3);
    EXPECT_FALSE(w.IsTXPanelShown());
    EXPECT_FALSE(w.p_mmiView_TPan->isChecked());
    EXPECT_EQ(w.MoveTXSplitter(15), 120);
    EXPECT_TRUE(w.IsTXPanelShown());
    // The height left for the TX panel and the model view together: the window minus the menu bar,
    // tool bar and status bar.
    const int rest =
        w.height() - w.menuBar()->height() - w.p_tbarMain->height() - w.statusBar()->height();
    // Leaving the model view 171 pixels is allowed, and 170 is not. kTXMinRest demands more than
    // 170.
    EXPECT_TRUE(w.TXHeightAllowed(rest - 171));
    EXPECT_FALSE(w.TXHeightAllowed(rest - 170));
    // A refused drag leaves the panel at its current 120.
    EXPECT_EQ(w.MoveTXSplitter(rest - 170), 120); // refused: the panel keeps its height
    // The menu toggle closes the panel to 3, and then reopens it to kTXShown (240), not to the
    // snapped 120.
    w.p_mmiView_TPan->trigger();
    EXPECT_EQ(w.p_panTX->height(), 3);
    w.p_mmiView_TPan->trigger();
    EXPECT_EQ(w.p_panTX->height(), 240);
    EXPECT_TRUE(w.p_mmiView_TPan->isChecked());
}

TEST(KelvoWindow, DialogRecordsMoveThePointerHintAndImage)
{
    const auto p = Node(pkFATomography);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoMainWin& w = *s.w;
    const BCFRect clip = w.GridPlotter().GetZClip();
    // The record holds a value (7.4) and the middle of the model clip in X and Z.
    const double point[3] = {7.4, 0.5 * (clip.left + clip.right), 0.5 * (clip.top + clip.bottom)};
    auto send = [&](const void* data, std::uint32_t size, std::uint16_t sender,
                    std::uint16_t code) {
        TCInterProcMes(w.Handle(), data, size, sender, code).Send(w.Handle(), ipcLocal);
        qvuitest::SpinUntil([] { return true; });
    };
    // 20 bytes is fewer than the three doubles of a record, so the record is ignored.
    send(point, 20, TCIpmSenderId::OwnDialog, 501);
    EXPECT_FALSE(w.PtrHint.IsShown());
    // The record has the right size but comes from another sender, so it is ignored.
    send(point, 24, TCIpmSenderId::ForwardViewer, 501);
    EXPECT_FALSE(w.PtrHint.IsShown());
    // A well-formed record from the window's own dialog shows the hint, with 7.4 displayed as "7".
    send(point, 24, TCIpmSenderId::OwnDialog, 501);
    ASSERT_TRUE(w.PtrHint.IsShown());
    EXPECT_EQ(w.PtrHint.Window()->text().toStdString(), "7");
    // The hint sits 30 pixels right of and below the point's screen position on the main image.
    const TPoint at = w.RayPlotter.RealToScreen(
        BCFPoint(static_cast<float>(point[1]), static_cast<float>(point[2]), 0.0f));
    EXPECT_EQ(w.PtrHint.Window()->pos(),
              w.mapToGlobal(w.p_imgMain->mapTo(&w, QPoint(at.x, at.y))) + QPoint(30, 30));
    // A point outside the clip only hides the hint.
    const double outside[3] = {3.0, clip.right + 1000.0, 0.0};
    // A point beyond the clip's right edge hides the hint and shows nothing else.
    send(outside, 24, TCIpmSenderId::OwnDialog, 501);
    EXPECT_FALSE(w.PtrHint.IsShown());

    // A cell record is two 32-bit integers (8 bytes) under code 502. The fixed-cell image is
    // placed at that cell's top-left corner, in the pad's coordinates.
    const std::int32_t cell[2] = {4, 2};
    send(cell, 8, TCIpmSenderId::OwnDialog, 502);
    ASSERT_TRUE(w.PtrImage.IsShown());
    const TPoint corner = w.RayPlotter.RealToScreen(w.Model.GetCellTopLeft(4, 2));
    EXPECT_EQ(w.p_imgFix->pos(), w.p_imgMain->mapTo(w.p_panPad, QPoint(corner.x, corner.y)));
}

TEST(KelvoWindow, DrawingAttributesDialog)
{
    const auto p = Node(pkFATomography);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoDrawAttrDlg dlg;
    dlg.SetAttrVect(s.w->Attr);
    QAbstractItemModel* rows = dlg.p_lvObject->model();
    // A tomography node lists three objects. Only the third, the observed times, enables the node
    // and link controls.
    ASSERT_EQ(rows->rowCount(), 3);
    const char* captions[] = {" Sources", " Receivers", "Times Observed"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rows->index(r, 0).data().toString().toStdString(), captions[r]);
        dlg.SelectItem(r);
        EXPECT_EQ(dlg.p_cbnNodes->isEnabled(), r == 2);
        EXPECT_EQ(dlg.p_cbnLinks->isEnabled(), r == 2);
        EXPECT_EQ(dlg.p_bnNShape->isEnabled(), r == 2);
        EXPECT_EQ(dlg.p_bnLWidth->isEnabled(), r == 2);
    }

    // OK gives the spin edit's width and redraws; Cancel changes nothing.
    auto answer = [](bool ok, int width) {
        // Queued with zero delay, so it runs once the modal dialog opened by trigger() is active,
        // and then answers it.
        QTimer::singleShot(0, [ok, width] {
            auto* d = qobject_cast<TKelvoDrawAttrDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->p_sedRay->SetValue(width);
            if (ok)
                d->p_bnOk->click();
            else
                d->reject();
        });
    };
    answer(false, 4);
    s.w->p_mmiSet_DA->trigger();
    // Cancel keeps the width at 1. OK then takes the spin edit's 4.
    EXPECT_EQ(s.w->Node.RayPix, 1);
    answer(true, 4);
    s.w->p_mmiSet_DA->trigger();
    EXPECT_EQ(s.w->Node.RayPix, 4);
}

TEST(KelvoWindow, ABusyTextMovesNothingSoADrawingSetsOffNoOther)
{
    // A style whose scroll bar is thinner than the clock image, as on some desktops: the
    // clock shown by a busy text must not shrink the drawing area, whose resize redraws,
    // which shows the clock again, for ever, with "RENDERING ..." on show meanwhile.
    const auto p = Node(pkFATomography);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    // An 8-pixel scroll bar is thinner than the clock image. The event passes let the layout
    // settle before the size is taken.
    s.w->p_obarH->setFixedHeight(8);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QSize before = s.w->p_imgMain->size();
    int resizes = 0;
    // Counts every resize of the main image from here on. Any resize would redraw and set off the
    // loop described above.
    QObject::connect(s.w->p_imgMain, &TMemImage::OnResize, s.w.get(), [&resizes] { ++resizes; });

    s.w->ShowBusyStatus(" BUSY");
    EXPECT_TRUE(s.w->p_imgClock->isVisible());
    QApplication::processEvents();
    s.w->ShowBusyStatus("");
    // A redraw of the TX panel together with base part 1, made once the busy text is cleared.
    s.w->Redraw(rpTXPanel | 1, 0);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(s.w->p_imgMain->size(), before);
    // After the redraw, the status text is empty, the clock is hidden, and the image never changed
    // size.
    EXPECT_TRUE(s.w->p_sbarMain[0]->text().isEmpty());
    EXPECT_FALSE(s.w->p_imgClock->isVisible());
}

// At the default size every command of the tool bar shows on the bar itself, by its picture
// with its text as the tooltip, and none hides behind the bar's extension; at the platform's
// font and at a usual desktop's.
TEST(KelvoWindow, EveryToolBarCommandShowsOnTheBarAtTheDefaultSize)
{
    const auto p = Node(pkFATomography);
    // Each font gets its own window on the same node, so the layout is checked at each font size.
    for (const qvuitest::LayoutFont& font : qvuitest::kLayoutFonts) {
        SCOPED_TRACE(font.name);
        const qvuitest::ScopedAppFont use(font);
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        // A sample first enables the ray commands, so their buttons are checked in the state they
        // are used in.
        s.SampleAllRays();
        QApplication::processEvents();
        QToolBar* bar = s.w->p_tbarMain;
        // Qt's toolbar extension button. It is hidden only when every action fits on the bar.
        const auto* extension = bar->findChild<QWidget*>("qt_toolbar_ext_button");
        ASSERT_NE(extension, nullptr);
        EXPECT_FALSE(extension->isVisible());
        int shown = 0;
        for (QAction* a : bar->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            ASSERT_NE(button, nullptr) << a->objectName().toStdString();
            // Buttons carrying a default action are checked by that action's text; the other
            // buttons by the bar's own action.
            const QAction* command = button->defaultAction() ? button->defaultAction() : a;
            SCOPED_TRACE(command->text().toStdString());
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(bar->rect().contains(button->geometry()));
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_EQ(button->toolTip(), command->text());
            ++shown;
        }
        // The base's four, the viewer's twelve.
        EXPECT_EQ(shown, 16);
        // A screenshot per font, named after the font, is kept for inspection.
        qvuitest::SaveShot(s.w.get(), std::string("kelvo-toolbar-") + font.name);
    }
}
