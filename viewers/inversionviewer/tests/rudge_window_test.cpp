// The inversion result viewer's window in the test process against the fake manager, on
// inversion nodes made by hand: start-up, statistics, the compare map and its dialog, the
// cell categories, the cursor texts and the settings written at close.
#include "foundation/components/mem_image.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/startup.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "viewers/inversionviewer/compare_dlg.h"
#include "viewers/inversionviewer/rudge_dm.h"
#include "viewers/inversionviewer/rudge_main_win.h"
#include "viewers/inversionviewer/tests/inversion_node.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

using namespace rudge;
using namespace rudgetest;
using namespace std::chrono_literals;

namespace
{

// Default colours of the three compare domains: within the tolerance, below it and above it. The
// close test expects the same numbers written as ClrLE, ClrLT and ClrGT.
constexpr TColor kLE = 0x80FFFF;
constexpr TColor kLT = 11058901;
constexpr TColor kGT = 9555104;

// Counts the message log lines that begin with "beep".
int Beeps()
{
    int n = 0;
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.rfind("beep", 0) == 0;
    return n;
}

std::string Text(const QLabel* l)
{
    return l->text().toStdString();
}

// One start of the viewer on a node with launch number 7, as the program entry makes it; the
// compare settings of earlier tests are gone before its start-up reads them.
struct RudgeStart : viewertest::TViewerStartOf<TRudgeDM, TRudgeMainWin> {
    explicit RudgeStart(const std::string& node) : TViewerStartOf(node, "rudge2")
    {
        qvset::IniFile(S2_GetCmnInifFile()).EraseSection("RUDGE");
    }
};

// Runs the compare command with the dialog answered by act; a dialog act leaves open is
// cancelled, so the command always returns.
void Define(TRudgeMainWin& w, const std::function<void(TCompareDlg&)>& act)
{
    TCompareDlg& dlg = *w.CompareDlg();
    // The timer fires only once control is back in an event loop, which is the one
    // DefineCompareMap runs while the dialog is up. Queued before the call, act therefore finds
    // the dialog open.
    QTimer::singleShot(0, &w, [&] {
        act(dlg);
        if (dlg.isVisible())
            dlg.reject();
    });
    w.DefineCompareMap();
}

void ShowWithEpsilon(TCompareDlg& dlg, const char* eps)
{
    // Types the tolerance and presses Show, which accepts the dialog with that value.
    dlg.p_edE->SetText(eps);
    dlg.p_bnShow->click();
}

// A draw cell that names a node, with velocity 1000 and the given fixed flag. The tests use it to
// look up a node's colour or mark.
BCDrawCell CellOfNode(int node, bool fixed = false)
{
    BCDrawCell c;
    c.node = node;
    c.v = 1000.0f;
    c.fixed = fixed;
    return c;
}

// Vo 1000 everywhere, dV 0.05, -0.2, 0.3 and 0 (storage order).
NodeColumns SmallDeviations()
{
    NodeColumns c;
    c.initial = {1000.0f, 1000.0f, 1000.0f, 1000.0f};
    c.inverted = {1000.05f, 999.8f, 1000.3f, 1000.0f};
    c.coverage = {1.0f, 1.0f, 0.0f, 0.0f};
    // Only nodes 0 and 1 have rays crossing them. The deviations are checked against a tolerance
    // of 0.1 in the compare map test.
    return c;
}

} // namespace

TEST(RudgeWindow, StartsOnTheInversionNodeAndShowsTheStatistics)
{
    const InversionNode node(2, 2, HandWorked());
    RudgeStart s(node.ipNode);
    ASSERT_TRUE(s.begun);
    const auto started = s.manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->sender, 7);
    EXPECT_EQ(s.w->windowTitle().toStdString(), "RUDGEV : Tomography Inversion Viewer");
    ASSERT_TRUE(s.Load());
    TRudgeMainWin& w = *s.w;
    EXPECT_EQ(w.AppInfo.ProgId, 224);
    EXPECT_EQ(w.AppInfo.Acronym, "RUDGEV");
    EXPECT_EQ(w.AppInfo.Name, "Tomography Inversion Viewer");
    EXPECT_EQ(w.AppInfo.LaunchNo, 7);
    EXPECT_EQ(w.AppInfo.ModelFromNode, 1);
    EXPECT_EQ(w.AppInfo.LoadMask, 7);
    EXPECT_EQ(w.AppInfo.AuxMask, 0);
    EXPECT_EQ(w.windowTitle().toStdString(),
              "RUDGEV : Tomography Inversion Viewer [" + w.Project.GetFullNodeName() + "]");
    // The node's own table, with the inverted velocity.
    EXPECT_EQ(w.Model.GetVV()[1], 1900.0f);
    EXPECT_EQ(w.Deviations.dV, std::vector<float>({100.0f, -100.0f, 0.0f, 60.0f}));

    const TCompareDlg& dlg = *w.CompareDlg();
    EXPECT_EQ(Text(dlg.p_labDV1), "-100.000");
    EXPECT_EQ(Text(dlg.p_labDV2), "100.000");
    EXPECT_EQ(Text(dlg.p_labRV1), "-5.00");
    EXPECT_EQ(Text(dlg.p_labRV2), "10.00");
    EXPECT_EQ(Text(dlg.p_labRms), "76.811");
    EXPECT_EQ(Text(dlg.p_labRmsR), "82.462");
    EXPECT_FALSE(w.p_panLeg->isVisible());
    EXPECT_FALSE(w.p_mmiCmp_Esc->isEnabled());
    EXPECT_FALSE(w.p_mmiCmp_Unsel->isEnabled());
    EXPECT_EQ(w.p_mmiHelp_Topic->text().toStdString(), "&Inverse Problem Viewer...");
    EXPECT_FALSE(w.p_pmiGrid_SelCell->isVisible());
    EXPECT_FALSE(w.p_pmiRB_SelSub->isVisible());
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(RudgeWindow, WithoutARayCrossedCellTheSecondRmsIsEmpty)
{
    NodeColumns c = HandWorked();
    c.coverage = {0.0f, 0.0f, 0.0f, 0.0f};
    const InversionNode node(2, 2, c);
    RudgeStart s(node.ipNode);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(Text(s.w->CompareDlg()->p_labRms), "76.811");
    EXPECT_EQ(Text(s.w->CompareDlg()->p_labRmsR), "");
}

TEST(RudgeWindow, ZeroInitialVelocityStopsTheStartWithTheBaseString)
{
    NodeColumns c = HandWorked();
    c.initial[3] = 0.0f;
    const InversionNode node(2, 2, c);
    RudgeStart s(node.ipNode);
    EXPECT_FALSE(s.Load());
    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcEndedEmpty);
    EXPECT_EQ(closed->sender, 7);
    EXPECT_TRUE(viewertest::Logged("Error reading project file.\\nApplication terminates."));
    EXPECT_FALSE(qvset::IniFile(S2_GetCmnInifFile()).SectionExists("RUDGE"));
}

TEST(RudgeWindow, CompareMapPaintsTheThreeDomainsAndShowsItsLegend)
{
    const InversionNode node(2, 2, SmallDeviations());
    RudgeStart s(node.ipNode);
    ASSERT_TRUE(s.Load());
    TRudgeMainWin& w = *s.w;
    TColor color = 0;
    // Before a compare map is defined, GetCellColor returns false, so the cell keeps its usual
    // colour.
    EXPECT_FALSE(w.GetCellColor(CellOfNode(0), color));

    // With e = 0.1, node 0 (|0.05| ≤ 0.1) goes to LE, node 1 (−0.2 < −0.1) to LT, node 2 (0.3 >
    // 0.1) to GT, and node 3 (0) to LE.
    Define(w, [](TCompareDlg& dlg) { ShowWithEpsilon(dlg, "0.1"); });
    ASSERT_TRUE(w.ViewState[vsCompareMap]);
    EXPECT_FLOAT_EQ(w.Compare.EpsilonA, 0.1f);
    const TColor expected[] = {kLE, kLT, kGT, kLE};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(w.GetCellColor(CellOfNode(n), color));
        EXPECT_EQ(color, expected[n]);
        // What the base paints the cell with.
        EXPECT_EQ(w.CellPaint(CellOfNode(n)).fill, expected[n]);
    }
    EXPECT_TRUE(w.p_panLeg->isVisible());
    EXPECT_EQ(Text(w.p_labLE), "|dV|     e");
    EXPECT_EQ(Text(w.p_labLT), "dV < -e");
    EXPECT_EQ(Text(w.p_lanGT), "dV > e");
    EXPECT_EQ(Text(w.p_labEps), "e = 0.100");
    // The legend's sign panel holds U+2264, the less-than-or-equal sign, which the label text
    // leaves a gap for.
    EXPECT_EQ(w.p_panLE->text().toStdString(), "\u2264");
    EXPECT_EQ(w.p_shLT->BrushColor(), kLT);
    EXPECT_TRUE(w.p_mmiCmp_Esc->isEnabled());
    EXPECT_TRUE(w.p_bnCmpEsc->isEnabled());

    // The deviation under the cursor in status panel 6; none outside the grid.
    w.CursorCell.column = 1;
    w.CursorCell.node = 1;
    w.ShowCursorInfo();
    EXPECT_EQ(Text(w.p_sbarMain[6]), "dV: -0.200");
    w.CursorCell.column = 0;
    w.ShowCursorInfo();
    EXPECT_EQ(Text(w.p_sbarMain[6]), "");

    // The dialog stays, hidden, for the next use.
    EXPECT_TRUE(w.CompareDlg()->isHidden());

    // Leaving the compare map clears its flag, brings back the usual colours, hides the legend and
    // disables the leave command.
    w.p_mmiCmp_Esc->trigger();
    EXPECT_FALSE(w.ViewState[vsCompareMap]);
    EXPECT_FALSE(w.GetCellColor(CellOfNode(1), color));
    EXPECT_FALSE(w.p_panLeg->isVisible());
    EXPECT_FALSE(w.p_mmiCmp_Esc->isEnabled());
}

TEST(RudgeWindow, RelativeSettingOpensTheDialogOnRvAndEachMeasureKeepsItsTolerance)
{
    const InversionNode node(2, 2, HandWorked());
    RudgeStart s(node.ipNode);
    // Written after RudgeStart erased the section but before Load, so the start-up reads Relative
    // = 1, with the default tolerances.
    qvset::IniFile(S2_GetCmnInifFile()).WriteInteger("RUDGE", "Relative", 1);
    ASSERT_TRUE(s.Load());
    TRudgeMainWin& w = *s.w;
    const TComparePrm before = w.Compare;
    ASSERT_TRUE(before.Relative);

    // Looked at, switched about and cancelled: nothing changes.
    Define(w, [](TCompareDlg& dlg) {
        EXPECT_TRUE(dlg.p_rbnRel->isChecked());
        EXPECT_FALSE(dlg.p_rbnAbs->isChecked());
        EXPECT_EQ(Text(dlg.p_labCor), "rV");
        EXPECT_EQ(dlg.p_edE->Text(), "0.05");
        EXPECT_TRUE(dlg.p_bnShow->isEnabled());

        dlg.p_rbnAbs->click();
        EXPECT_EQ(Text(dlg.p_labCor), "dV");
        EXPECT_EQ(dlg.p_edE->Text(), "0.005");
        dlg.p_edE->SetText("0.7");
        dlg.p_rbnRel->click();
        EXPECT_EQ(dlg.p_edE->Text(), "0.05");
        dlg.p_rbnAbs->click();
        EXPECT_EQ(dlg.p_edE->Text(), "0.7");

        dlg.p_edE->SetText("");
        EXPECT_FALSE(dlg.p_bnShow->isEnabled());
        dlg.p_edE->SetText(".");
        EXPECT_FALSE(dlg.p_bnShow->isEnabled());
        dlg.p_edE->SetText("2");
        EXPECT_TRUE(dlg.p_bnShow->isEnabled());
        dlg.p_bnEsc->click();
    });
    EXPECT_FALSE(w.ViewState[vsCompareMap]);
    EXPECT_FALSE(w.p_panLeg->isVisible());
    EXPECT_TRUE(w.Compare.Relative);
    // Cancelling drops the 0.7 typed for dV, and both stored tolerances stay as they were.
    EXPECT_EQ(w.Compare.EpsilonA, before.EpsilonA);
    EXPECT_EQ(w.Compare.EpsilonR, before.EpsilonR);

    // Shown on rV.
    Define(w, [](TCompareDlg& dlg) {
        EXPECT_EQ(dlg.p_edE->Text(), "0.05");
        // Against 6 per cent, node 0 (rV 10) goes to GT, and nodes 1, 2 and 3 (−5, 0, 5) go to LE.
        ShowWithEpsilon(dlg, "6");
    });
    ASSERT_TRUE(w.ViewState[vsCompareMap]);
    // On the relative measure the map reads the rV column of the deviations.
    EXPECT_EQ(w.MapVect, &w.Deviations.rV);
    EXPECT_EQ(Text(w.p_labLE), "|rV|     e");
    EXPECT_EQ(Text(w.p_labEps), "e = 6.00");
    TColor color = 0;
    // rV 10, -5, 0, 5 against 6 per cent.
    ASSERT_TRUE(w.GetCellColor(CellOfNode(0), color));
    EXPECT_EQ(color, kGT);
    ASSERT_TRUE(w.GetCellColor(CellOfNode(1), color));
    EXPECT_EQ(color, kLE);
    w.CursorCell.column = 1;
    w.CursorCell.node = 1;
    w.ShowCursorInfo();
    EXPECT_EQ(Text(w.p_sbarMain[6]), "rV: -5.00");

    // A second dialog cancelled keeps the map and its legend as they are.
    Define(w, [](TCompareDlg& dlg) {
        dlg.p_rbnAbs->click();
        dlg.p_edE->SetText("1");
        dlg.p_bnEsc->click();
    });
    EXPECT_TRUE(w.ViewState[vsCompareMap]);
    EXPECT_TRUE(w.Compare.Relative);
    EXPECT_EQ(Text(w.p_labEps), "e = 6.00");
    EXPECT_TRUE(w.p_panLeg->isVisible());

    ASSERT_TRUE(s.Close());
    const qvset::IniFile ini(S2_GetCmnInifFile());
    EXPECT_EQ(ini.ReadString("RUDGE", "Relative", "-"), "1");
    // The tolerance accepted for rV is written with two decimals. EpsilonA keeps 0.005, because
    // the "1" typed in the cancelled dialog never took effect.
    EXPECT_EQ(ini.ReadString("RUDGE", "EpsilonR", "-"), "6.00");
    EXPECT_EQ(ini.ReadString("RUDGE", "EpsilonA", "-"), "0.005");
}

TEST(RudgeWindow, OneCategoryAtATimeMarksItsCellsAndChoosingItAgainBeeps)
{
    NodeColumns c = HandWorked();
    // Only node 1 is fixed, and HandWorked gives it zero coverage. Node 0 has coverage 1 and is
    // free.
    c.fixed = {0.0f, 1.0f, 0.0f, 0.0f};
    const InversionNode node(2, 2, c);
    RudgeStart s(node.ipNode);
    ASSERT_TRUE(s.Load());
    TRudgeMainWin& w = *s.w;
    // The one cell of the model, owned by node 1: no ray, fixed.
    BCDrawCell cell;
    w.Model.GetDrawCell(BCCell{0, 1}, cell);
    ASSERT_TRUE(cell.fixed);
    const BCDrawCell crossedFree = CellOfNode(0);
    const TColor marked = w.GridManager().CColor;

    EXPECT_FALSE(w.IsCellMarked(cell));
    EXPECT_FALSE(w.p_mmiCmp_Unsel->isEnabled());
    EXPECT_FALSE(w.p_bnCmpUnsel->isEnabled());

    struct Step {
        QAction* command;
        bool cellMarked;
        bool otherMarked;
    };
    // Menu items and tool buttons are mixed, so both kinds are shown to drive the same flags.
    // Ray-crossed marks node 0 only, no-ray and fixed mark node 1 only, and free marks node 0
    // only.
    const Step steps[] = {
        {w.p_mmiCmp_Rc, false, true},
        {w.p_bnCmpNoRc, true, false},
        {w.p_mmiCmp_Fixed, true, false},
        {w.p_bnCmpFree, false, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.command->objectName().toStdString());
        st.command->trigger();
        // Tag gives the command's category tag. After each trigger, exactly that one flag is set
        // among vsRayCrossed to vsFree.
        const int flag = CategoryFlag(Tag(st.command));
        for (int f = vsRayCrossed; f <= vsFree; ++f)
            EXPECT_EQ(w.ViewState[f], f == flag);
        EXPECT_EQ(w.IsCellMarked(cell), st.cellMarked);
        EXPECT_EQ(w.IsCellMarked(crossedFree), st.otherMarked);
        // A marked cell is filled with the grid manager's CColor, and an unmarked one is not.
        EXPECT_EQ(w.CellPaint(cell).fill == marked, st.cellMarked);
        EXPECT_TRUE(w.p_mmiCmp_Unsel->isEnabled());
    }
    EXPECT_TRUE(w.p_mmiCmp_Free->isChecked());
    EXPECT_TRUE(w.p_bnCmpFree->isChecked());
    EXPECT_FALSE(w.p_bnCmpRc->isChecked());

    // The marked one again, from the button and from the menu: a beep, nothing else.
    const auto state = w.ViewState;
    w.p_bnCmpFree->trigger();
    w.p_mmiCmp_Free->trigger();
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(w.ViewState, state);
    EXPECT_TRUE(w.p_bnCmpFree->isChecked());
    EXPECT_TRUE(w.p_mmiCmp_Free->isChecked());

    // Unselecting clears every category, disables itself and unchecks the button.
    w.p_mmiCmp_Unsel->trigger();
    EXPECT_FALSE(AnyCategory(w.ViewState));
    EXPECT_FALSE(w.IsCellMarked(crossedFree));
    EXPECT_FALSE(w.p_mmiCmp_Unsel->isEnabled());
    EXPECT_FALSE(w.p_bnCmpFree->isChecked());
}

TEST(RudgeWindow, CloseWritesTheSettingsAndTheHintTellsTheDeviation)
{
    const InversionNode node(2, 2, HandWorked());
    RudgeStart s(node.ipNode);
    ASSERT_TRUE(s.Load());
    TRudgeMainWin& w = *s.w;
    EXPECT_FLOAT_EQ(w.Compare.EpsilonA, 0.005f);

    w.CursorCell.column = 1;
    w.CursorCell.node = 1;
    // Node 1 has dV 1900 − 2000 = −100. The hint's last line shows it with two decimals.
    w.CursorCell.v = 1900.0f;
    std::string hint;
    w.GetPointHint(hint);
    const std::string tail = "\ndV = -100.00";
    ASSERT_GE(hint.size(), tail.size() + 1);
    EXPECT_EQ(hint.substr(hint.size() - tail.size()), tail);
    // Column 0 lies outside the grid, so the hint comes back empty.
    w.CursorCell.column = 0;
    w.GetPointHint(hint);
    EXPECT_EQ(hint, "");

    // A double click on a cell of the model selects nothing.
    w.CursorCell.x = 50.0f;
    w.CursorCell.z = -10.0f;
    ASSERT_TRUE(w.Model.GetCellInfo(w.CursorCell, false));
    // The event goes to the main image after GetCellInfo has placed the cursor cell inside the
    // model.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.p_imgMain, &dbl);
    EXPECT_FALSE(w.Model.IsSelected());

    // A colour picked for the middle domain: the shape's colour was offered as a custom one.
    setenv("QUORVEL_DIALOG_ANSWER", "255", 1);
    Define(w, [](TCompareDlg& dlg) {
        dlg.p_shClick(dlg.p_shLE);
        EXPECT_EQ(dlg.p_shLE->BrushColor(), 255);
        ShowWithEpsilon(dlg, "0.005");
    });
    // Removed at once, so no later dialog in this process is answered by it.
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_TRUE(
        viewertest::Logged("initial=" + std::to_string(kLE) + ";custom=" + std::to_string(kLE)));
    EXPECT_EQ(w.Compare.ClrLE, 255);
    EXPECT_EQ(w.p_shLE->BrushColor(), 255);

    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    const qvset::IniFile ini(S2_GetCmnInifFile());
    // Only ClrLE changed, to the picked 255. Every other value written at close is a default.
    EXPECT_EQ(ini.ReadString("RUDGE", "ClrLE", "-"), "255");
    EXPECT_EQ(ini.ReadString("RUDGE", "ClrLT", "-"), "11058901");
    EXPECT_EQ(ini.ReadString("RUDGE", "ClrGT", "-"), "9555104");
    EXPECT_EQ(ini.ReadString("RUDGE", "Relative", "-"), "0");
    EXPECT_EQ(ini.ReadString("RUDGE", "EpsilonA", "-"), "0.005");
    EXPECT_EQ(ini.ReadString("RUDGE", "EpsilonR", "-"), "0.05");
}

TEST(RudgeWindow, ShutDownWhileTheDialogIsOpenCancelsItAndCloses)
{
    const InversionNode node(2, 2, HandWorked());
    RudgeStart s(node.ipNode);
    ASSERT_TRUE(s.Load());
    TRudgeMainWin& w = *s.w;
    TCompareDlg& dlg = *w.CompareDlg();
    // The shut-down arrives while DefineCompareMap still holds the dialog open with "3" typed in
    // it. The map stays undefined, and the stored EpsilonA keeps 0.005.
    QTimer::singleShot(0, &w, [&] {
        dlg.p_edE->SetText("3");
        s.manager.Command(w.Handle(), mmcShutDown);
    });
    // Should the shut-down not reach the dialog, the test still ends.
    QTimer::singleShot(10000, &dlg, [&] { dlg.reject(); });
    w.DefineCompareMap();
    EXPECT_FALSE(w.ViewState[vsCompareMap]);
    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(qvset::IniFile(S2_GetCmnInifFile()).ReadString("RUDGE", "EpsilonA", "-"), "0.005");
}
