// The spread editor's window and dialogs in the test process against the fake manager, on
// generated observation nodes: identity and captions, the rubber-band selection and its
// deletion, deleting all sources, receivers or the spread with the ray catalogue that follows,
// a database failure in the middle of a command, the new-point dialog, the list with deletion
// and the in-line array dialog.
#include "editors/spreadeditor/new_sr_dlg.h"
#include "editors/spreadeditor/pilk_dm.h"
#include "editors/spreadeditor/pilk_main_win.h"
#include "editors/spreadeditor/pilk_sr_list_dlg.h"
#include "editors/spreadeditor/srline_dlg.h"
#include "editors/spreadeditor/tests/pilk_test_project.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/messages.h"
#include "platform/os/process.h"
#include "platform/os/transport.h"
#include "platform/ui/platform_ui.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

using namespace viewertest;
using namespace std::chrono_literals;

namespace
{

namespace sn = SharedNames;
using nazlitest::Station;

// Makes SRAttr public and takes over every constructor of TPilkMainWin, so the start helper can
// build this type in place of the plain window and the tests can reach the protected members they
// check.
class TTestPilkWin : public TPilkMainWin
{
  public:
    using TPilkMainWin::SRAttr;
    using TPilkMainWin::TPilkMainWin;
};

using PilkStart = TViewerStartOf<TPilkDM, TTestPilkWin>;

// Two sources at depth -4, ids 1 and 2 at x 20 and 60. A band from x 10 to 40 holds only source 1,
// and a band from x 70 to 95 holds none; the selection tests rely on both facts.
const std::vector<Station> kSources = {{1, 20.0f, -4.0f}, {2, 60.0f, -4.0f}};
// Three receivers at depth -16, ids 11 to 13. The largest id is 13, so receiver dialogs propose 14
// next.
const std::vector<Station> kReceivers = {
    {11, 30.0f, -16.0f}, {12, 50.0f, -16.0f}, {13, 80.0f, -16.0f}};

// Default arguments give every test the same two sources and three receivers unless it passes its
// own rows, for example Row(4) with no receivers.
nazlitest::TestProject SpreadProject(const std::vector<Station>& sources = kSources,
                                     const std::vector<Station>& receivers = kReceivers)
{
    // Builds the model through the shared header, so the list and array tests get the same grid
    // and resolution as these window tests.
    return pilktest::SpreadProject(sources, receivers);
}

// Scans every logged line for the text as a substring and stops at the first hit. An empty log
// gives false, which is why tests clear the log first so that older lines cannot match.
bool LogHas(const std::string& text)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// A box of the kind with the text was logged.
bool Boxed(const std::string& kind, const std::string& text)
{
    // A line matches only if it starts with the kind followed by a tab and ends with a tab
    // followed by the text. For example, "error\t…\tdisk I/O error" matches kind "error" and text
    // "disk I/O error". The size check keeps the compare's start, size minus text size minus one,
    // from going below zero.
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.rfind(kind + "\t", 0) == 0 && l.size() > text.size() &&
            l.compare(l.size() - text.size() - 1, std::string::npos, "\t" + text) == 0)
            return true;
    return false;
}

// Counts the log lines that begin with "beep". Callers compare the count before and after an
// action, because earlier tests may already have logged beeps.
int Beeps()
{
    int n = 0;
    // The comparison yields a bool, which adds 0 or 1 to the count.
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.rfind("beep", 0) == 0;
    return n;
}

// Reads a table into a map keyed by the FN column, holding the FX and FZ columns. If two rows
// share an FN, the row read later overwrites the earlier one, so the map size counts distinct ids.
std::map<int, std::pair<float, float>> Table(const std::string& node, const char* name)
{
    std::map<int, std::pair<float, float>> out;
    qvdb::Table t(node, name);
    // The table has to be open before First, Eof and Next walk its rows.
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        out[static_cast<int>(t.FieldByName("FN").AsInteger())] = {
            static_cast<float>(t.FieldByName("FX").AsFloat()),
            static_cast<float>(t.FieldByName("FZ").AsFloat())};
    return out;
}

// Converts the ray-time table check to an int. After a couple is added the tests expect 1, and
// after the catalogue is cleared or never filled they expect 0.
int Catalogue(const std::string& node)
{
    return DBFileExistsAndFilled(node, sn::kRayTimeTable);
}

// Lets the records posted to the window arrive.
void Settle()
{
    // The condition never holds, so the spin always runs its full 100 ms. This gives posted
    // records time to be handled before the test looks at their effects.
    Spin([] { return false; }, 100ms);
}

// Boxes shown, not logged, with their requests kept; boxes measure w x h.
class ShownBoxes
{
  public:
    // The environment variable is saved and then removed, so boxes go to the box hook rather than
    // into the message log. Because the size hook always answers w x h, box placement becomes
    // predictable: with 200 x 80, a box above a dialog sits 80 up and 100 left of the dialog's
    // centre.
    ShownBoxes(int w, int h)
    {
        if (const char* log = std::getenv("QUORVEL_MESSAGE_LOG"))
            log_ = log;
        unsetenv("QUORVEL_MESSAGE_LOG");
        qvos::SetMessageSizeHook([w, h](const qvos::MessageRequest&) {
            return qvos::MessageSize{w, h};
        });
        // The hook captures this object, so the object must outlive every box shown while it is
        // installed. The destructor reinstalls the UI hooks for that reason.
        qvos::SetMessageBoxHook([this](const qvos::MessageRequest& r) {
            requests.push_back(r);
            return qvos::MsgAnswer::Ok;
        });
    }
    // Puts the log variable back only if it was set when the object was built, then reinstalls the
    // UI hooks in place of the two set above.
    ~ShownBoxes()
    {
        if (log_)
            setenv("QUORVEL_MESSAGE_LOG", log_->c_str(), 1);
        qvui::InstallHooks();
    }
    // Every box request, in the order shown, with the position, text and owner that the tests
    // inspect.
    std::vector<qvos::MessageRequest> requests;

  private:
    // Stays empty when the variable was unset at construction, so the destructor leaves it unset.
    std::optional<std::string> log_;
};

} // namespace

// ---- Main window ----

TEST(PilkWindow, HasItsIdentityCaptionsAndCommands)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    // 214 is also the program id the editor passes when it starts the ray tool, as checked further
    // down.
    EXPECT_EQ(w.AppInfo.ProgId, 214);
    EXPECT_EQ(w.AppInfo.Acronym, "PILK");
    EXPECT_EQ(w.AppInfo.Name, "Spread Editor");
    EXPECT_EQ(w.p_mmiHelp_Topic->text().toStdString(), "&Spread  Editor...");
    EXPECT_EQ(w.p_mmiSRC_DelSprd->text().toStdString(), "Delete &Spread");
    // Each row pairs one action with its caption in source mode and in receiver mode, so one table
    // checks all four captions before and after the mode switch.
    const struct {
        QAction* item;
        const char* sources;
        const char* receivers;
    } captions[] = {
        {w.p_mmiSRC_DelSR, "D&elete All Sources...", "D&elete All Receivers..."},
        {w.p_pmiSel_Add1, "Ad&d Source...", "Ad&d Receiver..."},
        {w.p_pmiRBgd_SR, "S&elect Sources", "S&elect Receivers"},
        {w.p_pmiRBgd_Line, "&Add Source In-Line Array... ", "&Add Receiver In-Line Array... "},
    };
    for (const auto& c : captions)
        EXPECT_EQ(c.item->text().toStdString(), c.sources);
    // Switches to receiver mode. All four captions must then change together.
    w.p_mmiSRC_R->trigger();
    for (const auto& c : captions)
        EXPECT_EQ(c.item->text().toStdString(), c.receivers);
    // Both deletion commands stay enabled because the spread has sources and receivers.
    EXPECT_TRUE(w.p_mmiSRC_DelSR->isEnabled());
    EXPECT_TRUE(w.p_mmiSRC_DelSprd->isEnabled());
}

// F1 and Help > Spread Editor... open the spread editor's own topic, not the spread viewer's
// the window is built on.
TEST(PilkWindow, HelpOpensTheSpreadEditorsTopic)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    // One helper collects both ways of opening help, F1 and the menu item, so each can be compared
    // with the same topic file.
    const THelpOpened opened = HelpOpenedBy(*s.w);
    EXPECT_EQ(opened.f1, "260.html");
    EXPECT_EQ(opened.topicItem, "260.html");
}

// The selection, its effect on the mode commands, and its deletion are driven through the rubber
// band rectangle RBRect and the select click handler.
TEST(PilkWindow, SelectsThePointsInsideTheBandAndDeletesThem)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;

    // No source inside: only a beep.
    w.RBRect = BCFRect(70.0f, 0.0f, 95.0f, -20.0f);
    // The count is taken first because the log is not cleared in this test.
    const int before = Beeps();
    // The band from x 70 to 95 misses both sources at x 20 and 60, so the click only beeps and the
    // mode commands stay enabled.
    w.p_pmiRBgd_SRClick();
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_TRUE(w.SelWindow().IsEmpty());
    EXPECT_TRUE(w.p_mmiSRC_R->isEnabled());

    // This band from x 10 to 40 takes source 1 at x 20 and leaves source 2 at x 60 outside.
    w.RBRect = BCFRect(10.0f, 0.0f, 40.0f, -20.0f);
    w.p_pmiRBgd_SRClick();
    EXPECT_FALSE(w.SelWindow().IsEmpty());
    // While a selection exists, the mode cannot be switched from either the menu or the buttons.
    for (QAction* a : {w.p_mmiSRC_S, w.p_mmiSRC_R, w.p_bnSRCs, w.p_bnSRCr})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(w.CanSelectSubgrid());
    // The popups set their item states when about to show, so the signal is emitted by hand before
    // the states are read.
    w.p_pmSel->aboutToShow();
    EXPECT_TRUE(w.p_pmiSel_DelSR->isEnabled());
    EXPECT_TRUE(w.p_pmiSel_List->isEnabled());
    w.p_pmRBgd->aboutToShow();
    // A second band selection is refused while one is active.
    EXPECT_FALSE(w.p_pmiRBgd_SR->isEnabled());

    // Unselect, or a double click on the picture, gives the mode back.
    w.p_pmiSel_Unselect->trigger();
    EXPECT_TRUE(w.SelWindow().IsEmpty());
    EXPECT_TRUE(w.p_mmiSRC_R->isEnabled());
    // Takes the same band again so the double click has a selection to drop.
    w.p_pmiRBgd_SRClick();
    ASSERT_FALSE(w.SelWindow().IsEmpty());
    // The double click must clear both the window's selection and the model's selection.
    emit w.p_imgMain->OnDblClick();
    EXPECT_TRUE(w.SelWindow().IsEmpty());
    EXPECT_FALSE(w.Model.IsSelected());

    // Selects source 1 once more, then deletes it. Only source 2 should remain, and the receivers
    // should be untouched.
    w.p_pmiRBgd_SRClick();
    w.p_pmiSel_DelSR->trigger();
    EXPECT_TRUE(w.SelWindow().IsEmpty());
    const auto left = Table(p.obsNode, sn::kSourceTable);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(2), 1u);
    EXPECT_EQ(Table(p.obsNode, sn::kReceiverTable).size(), 3u);
}

TEST(PilkWindow, DeletingTheSpreadEmptiesTablesAndCatalogue)
{
    auto p = SpreadProject();
    // The couple fills the ray-time table, so the test can see that deleting the spread empties it
    // as well.
    p.AddCouple(0, kSources[0], kReceivers[0]);
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    // Cleared so LogHas sees only the lines of this command.
    qvtest::ClearMessageLog();
    w.p_mmiSRC_DelSprd->trigger();
    EXPECT_TRUE(LogHas("Confirm deleting spread."));
    EXPECT_TRUE(Table(p.obsNode, sn::kSourceTable).empty());
    EXPECT_TRUE(Table(p.obsNode, sn::kReceiverTable).empty());
    EXPECT_EQ(Catalogue(p.obsNode), 0);
    // The catalogue notice arrives later than the command, so the test spins for it instead of
    // reading the log once.
    EXPECT_TRUE(
        Spin([] { return LogHas("Ray Catalog is not valid any longer and will be cleared."); }));
    // With both tables empty there is nothing left to delete, so both deletion commands turn off.
    EXPECT_FALSE(w.p_mmiSRC_DelSprd->isEnabled());
    EXPECT_FALSE(w.p_mmiSRC_DelSR->isEnabled());
}

TEST(PilkWindow, AnEmptyCatalogueIsNotReported)
{
    // No couple is added, so the catalogue is never filled and deleting all receivers must not
    // mention it.
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    qvtest::ClearMessageLog();
    w.p_mmiSRC_R->trigger();
    w.p_mmiSRC_DelSR->trigger();
    EXPECT_TRUE(LogHas("Confirm deleting all receivers."));
    // Waits long enough for a late notice to show up if one were going to.
    Settle();
    EXPECT_FALSE(LogHas("Ray Catalog"));
    EXPECT_TRUE(Table(p.obsNode, sn::kReceiverTable).empty());
    // Only the receivers go; the two sources remain.
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 2u);
}

// A catalogue that cannot be read may still hold the old spread's times: the command is
// refused and undone, and the user is told why.
TEST(PilkWindow, ACatalogueThatCannotBeClearedIsReported)
{
    const auto p = SpreadProject();
    // Replaces the catalogue file with text that is not a table, so clearing it fails.
    qvtest::WriteFile(p.obsNode + "/" + sn::kRayTimeTable,
                      "not a table at all, but long enough to be read as one............");
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    qvtest::ClearMessageLog();
    // In the default source mode this asks to delete all sources. Because the catalogue cannot be
    // cleared, both sources must remain.
    s.w->p_mmiSRC_DelSR->trigger();
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 2u);
    EXPECT_TRUE(LogHas("Ray Catalog could not be cleared: "));
    EXPECT_TRUE(LogHas("The spread is left as it was."));
}

TEST(PilkWindow, ADatabaseErrorIsShownAndLeavesTheSpread)
{
    // The couple fills the catalogue, so the test can check that a failed deletion leaves it
    // filled.
    auto p = SpreadProject();
    p.AddCouple(0, kSources[0], kReceivers[0]);
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    qvtest::ClearMessageLog();
    {
        // The receivers' delete fails after the sources' ran.
        pilktest::FailingSql fail("DELETE", 1);
        // With skip 1, the first DELETE runs and the second throws. This test expects the deletion
        // of the sources to be undone along with everything else.
        w.p_mmiSRC_DelSprd->trigger();
    }
    // The thrown error text reaches the user as an error box.
    EXPECT_TRUE(Boxed("error", "disk I/O error"));
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 2u);
    EXPECT_EQ(Table(p.obsNode, sn::kReceiverTable).size(), 3u);
    // The catalogue is still filled, and after settling no catalogue notice appears either.
    EXPECT_EQ(Catalogue(p.obsNode), 1);
    Settle();
    EXPECT_FALSE(LogHas("Ray Catalog"));
}

TEST(PilkWindow, AFailedCommandKeepsTheCursorItFound)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    // The cursor already pushed by the caller. The failed commands must leave exactly this one on
    // the stack.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    w.RBRect = BCFRect(10.0f, 0.0f, 40.0f, -20.0f);
    {
        // The first SELECT throws during the band selection.
        pilktest::FailingSql fail("SELECT");
        w.p_pmiRBgd_SRClick();
    }
    {
        pilktest::FailingSql fail("DELETE");
        // The first DELETE throws while deleting all sources.
        w.p_mmiSRC_DelSR->trigger();
    }
    // After both failures, the override cursor is still the cross set above.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    // A single restore empties the stack, which shows that neither failing command left a cursor
    // of its own pushed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The failed deletion kept both sources.
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 2u);
}

TEST(PilkWindow, TheRayCatalogueItemsStartTheToolForEditing)
{
    // The catalogue of the new node is empty: the editor starts the tool all the same.
    const auto p = SpreadProject();
    // A fresh log file for the child programs. The test reads it for the start line the tool
    // writes.
    const std::string log = qvtest::MakeTempDir("tools") + "/tools.log";
    setenv("QV_CHILD_LOG", log.c_str(), 1);
    // Child programs are looked up in the test's program directory, so the tool that starts writes
    // to the log above.
    qvos::SetProgramDirForTesting(QV_CHILD_DIR);
    {
        PilkStart s(p.obsNode, "Pilk");
        ASSERT_TRUE(s.Load());
        TTestPilkWin& w = *s.w;
        qvtest::ClearMessageLog();
        // The catalogue item starts the tool even though the new node's catalogue is empty.
        w.p_mmiSRC_SDb->trigger();
        // The expected line holds the tool name, "start", the node directory, this window's handle
        // as a number, the program id 214 and 1, separated by tabs.
        const std::string line =
            "Jorra\tstart\t" + w.Project.NodeDir + "\t" + std::to_string(w.Handle()) + "\t214\t1";
        EXPECT_TRUE(Spin([&] {
            std::ifstream in(log);
            for (std::string l; std::getline(in, l);)
                if (l == line)
                    return true;
            return false;
        })) << line;
        // Waits until the window no longer tracks a running child, so the next test does not
        // inherit one.
        EXPECT_TRUE(Spin([&] { return w.ChildToolPid() == 0; }));
        EXPECT_FALSE(LogHas("Spread Database has not been created or is empty."));
    }
    // Both settings are reset so later tests use the normal program directory and no child log.
    qvos::SetProgramDirForTesting("");
    unsetenv("QV_CHILD_LOG");
}

TEST(PilkWindow, AMarkerRecordMovesTheMarkerOnlyWithAWholePoint)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    // A point inside the model. The marker should move only when the record carries a block of
    // this point's size.
    const BCFPoint at(40.0f, -10.0f, 0.0f);
    // Eight zero bytes, which the test expects to be too short to be read as a point.
    const std::uint8_t shortBlock[8] = {};
    // Code 500 on the dialog channel from the window's own dialog. After settling, the short block
    // must not show the marker.
    TCInterProcMes(0, shortBlock, sizeof shortBlock, TCIpmSenderId::OwnDialog, 500)
        .Send(w.Handle(), ipcDialog);
    Settle();
    EXPECT_FALSE(w.MarkerShown());
    // The same record carrying the whole point shows the marker.
    TCInterProcMes(0, &at, sizeof at, TCIpmSenderId::OwnDialog, 500).Send(w.Handle(), ipcDialog);
    ASSERT_TRUE(Spin([&] { return w.MarkerShown(); }));
    // Converts the real point to image pixels, then maps them into the pad's coordinates. The
    // check allows one pixel for rounding.
    const TPoint sp = w.GridPlotter().RealToScreen(at);
    const QPoint expected = w.p_imgMain->mapTo(w.p_panPad, QPoint(sp.x, sp.y));
    EXPECT_NEAR(w.MarkerPos().x(), expected.x(), 1);
    EXPECT_NEAR(w.MarkerPos().y(), expected.y(), 1);
}

// ---- New source or receiver ----

TEST(PilkNewPoint, ConfirmsANewPlaceBeforeItAccepts)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    TPilkDM& dm = *s.dm;
    // A new-point dialog for the window's model, prepared at a click at x 37.5, z -6.
    TNewSRDlg d(dm, w.Model, &w);
    d.Prepare(w.Handle(), BCFPoint(37.5f, -6.0f, 0.0f));
    d.show();
    // The proposed id is one past the largest source id: the sources are 1 and 2, so 3 is
    // proposed.
    EXPECT_EQ(d.p_edID->text().toStdString(), "3");
    ASSERT_TRUE(Spin([&] { return w.MarkerShown(); }));

    // Beside the click: right and below, or left and above near the screen's far corner.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Away from the screen's edge the dialog sits 10 pixels right of and below the click.
    EXPECT_EQ(d.PlaceFor(QPoint(100, 100)), QPoint(110, 110));
    // Near the far corner it moves left and up by its own frame size plus 10, so it stays on
    // screen.
    const QPoint far(screen.width() - 5, screen.height() - 5);
    EXPECT_EQ(d.PlaceFor(far), QPoint(far.x() - d.frameGeometry().width() - 10,
                                      far.y() - d.frameGeometry().height() - 10));

    // The text is written in the project's own X format so the dialog reads it as 45 exactly.
    d.p_edX->setText(QString::fromStdString(w.Project.GetVarStr(45.0f, 'X')));
    EXPECT_TRUE(d.PositionChanged());
    // The first OK after a change only moves the marker to the new place and resets the changed
    // flag; it does not accept.
    d.p_bnOkClick();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.PositionChanged());
    // The marker should follow to x 45 on screen, within one pixel.
    const TPoint sp = w.GridPlotter().RealToScreen(BCFPoint(45.0f, -6.0f, 0.0f));
    EXPECT_TRUE(Spin([&] {
        return std::abs(w.MarkerPos().x() -
                        w.p_imgMain->mapTo(w.p_panPad, QPoint(sp.x, sp.y)).x()) <= 1;
    }));
    // The place is now confirmed, so this OK accepts with id 3 and x 45.
    d.p_bnOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Id(), 3);
    EXPECT_FLOAT_EQ(d.Point().x, 45.0f);
}

TEST(PilkNewPoint, RefusesZeroTakenIdsAndOccupiedPlaces)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    TPilkDM& dm = *s.dm;
    // Each case sets a mode, an id and a point, and gives the error text expected for it. The
    // source ids are 1 and 2, and the receiver ids are 11 to 13.
    const struct {
        char mode;
        const char* id;
        BCFPoint point;
        const char* text;
    } cases[] = {
        {'S', "0", {90.0f, -10.0f, 0.0f}, "Zero is not allowed for source or receiver ID."},
        {'S', "2", {90.0f, -10.0f, 0.0f}, "This ID has been already used for another source."},
        {'R', "12", {90.0f, -10.0f, 0.0f}, "This ID has been already used for another receiver."},
        {'S',
         "5",
         {22.0f, -4.0f, 0.0f},
         "This point is occupied by another source (counting with resulution accuracy)."},
        {'R',
         "15",
         {52.0f, -16.0f, 0.0f},
         "This point is occupied by another receiver (counting with resolution accuracy)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The mode decides whether the dialog checks sources or receivers.
        dm.SetMode(c.mode);
        TNewSRDlg d(dm, w.Model, &w);
        d.Prepare(w.Handle(), c.point);
        d.show();
        d.p_edID->setText(c.id);
        // Cleared for each case so Boxed finds only this case's box.
        qvtest::ClearMessageLog();
        d.p_bnOkClick();
        EXPECT_TRUE(Boxed("error", c.text));
        EXPECT_NE(d.result(), QDialog::Accepted);
    }

    // The box stands centred above the dialog, or below it at the top of the screen.
    dm.SetMode('S');
    TNewSRDlg d(dm, w.Model, &w);
    // An occupied point, so each OK below shows a box.
    d.Prepare(w.Handle(), BCFPoint(22.0f, -4.0f, 0.0f));
    // At y 400 there is room above the dialog for an 80-high box.
    d.move(300, 400);
    d.show();
    // Set up only after the dialog is shown, so only the two boxes below are recorded.
    ShownBoxes boxes(200, 80);
    d.p_bnOkClick();
    // At the screen's top edge there is no room above, so the next box must go below.
    d.move(300, 0);
    // Gives the move time to take effect before the next OK measures the frame.
    Spin([] { return false; }, 50ms);
    d.p_bnOkClick();
    ASSERT_EQ(boxes.requests.size(), 2u);
    // Offsets from the dialog's corner: 80 above it, or right under it; centred across it.
    const QRect frame = d.frameGeometry();
    // The offsets count from the dialog's corner. Here the box sits 80 up, its own height, and the
    // x offset is the dialog's centre less half of the 200 width.
    EXPECT_EQ(boxes.requests[0].y, -80);
    EXPECT_EQ(boxes.requests[0].x, frame.center().x() - frame.left() - 100);
    // At the top edge the box starts just under the frame, at the frame's height.
    EXPECT_EQ(boxes.requests[1].y, frame.height());
    EXPECT_EQ(boxes.requests[1].x, frame.center().x() - frame.left() - 100);
}

TEST(PilkNewPoint, ArrowsStepThePointAndAnEmptyIdDisablesThem)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    TPilkDM& dm = *s.dm;
    TNewSRDlg d(dm, w.Model, &w);
    d.Prepare(w.Handle(), BCFPoint(50.0f, -10.0f, 0.0f));
    d.show();
    // 0.0025 of the 100 x 20 domain.
    d.p_bnRt->click();
    EXPECT_FLOAT_EQ(d.Point().x, 50.25f);
    // 0.0025 of the height 20 is 0.05, so z goes from -10 to -9.95 within the precision of the Z
    // format.
    d.p_bnUp->click();
    // The edits hold the project's formats: the step is kept to their last digit.
    EXPECT_NEAR(d.Point().y, -9.95f, 0.002f);
    // The arrows move the point but never accept the dialog.
    EXPECT_NE(d.result(), QDialog::Accepted);

    // At the right border a step out of the model beeps and keeps the texts.
    TNewSRDlg edge(dm, w.Model, &w);
    // A second dialog at the model's right edge, x 100.
    edge.Prepare(w.Handle(), BCFPoint(100.0f, -10.0f, 0.0f));
    edge.show();
    // Far enough out that snapping does not pull it back.
    edge.p_edX->setText(QString::fromStdString(w.Project.GetVarStr(102.0f, 'X')));
    // The X text must stay exactly as it is after the refused step.
    const QString x = edge.p_edX->text();
    const int beeps = Beeps();
    // A step past the right edge only beeps.
    edge.p_bnRt->click();
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(edge.p_edX->text(), x);

    // An empty id disables OK and all four arrows together.
    edge.p_edID->clear();
    for (QToolButton* b : {edge.p_bnOk, edge.p_bnUp, edge.p_bnDn, edge.p_bnLt, edge.p_bnRt})
        EXPECT_FALSE(b->isEnabled());
    // Any id typed in enables OK again.
    edge.p_edID->setText("9");
    EXPECT_TRUE(edge.p_bnOk->isEnabled());
}

TEST(PilkNewPoint, ADatabaseErrorOfTheCheckIsShownInTheDialog)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    TNewSRDlg d(*s.dm, w.Model, &w);
    d.Prepare(w.Handle(), BCFPoint(90.0f, -10.0f, 0.0f));
    d.show();
    qvtest::ClearMessageLog();
    {
        // The first SELECT, which is the dialog's duplicate check, throws.
        pilktest::FailingSql fail("SELECT");
        // The dialog catches the error itself instead of letting it out of the click handler.
        EXPECT_NO_THROW(d.p_bnOkClick());
    }
    EXPECT_TRUE(Boxed("error", "disk I/O error"));
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The check runs again on the next OK.
    d.p_bnOkClick();
    // The hook is gone, so the same check passes and the dialog accepts.
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(PilkNewPoint, TheLargestIdLeavesNoIdToPropose)
{
    // 2147483647 is the largest 32-bit int, so the proposed next id, 2147483648, does not fit one.
    const auto p = SpreadProject({{1, 20.0f, -4.0f}, {2147483647, 60.0f, -4.0f}});
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    TNewSRDlg d(*s.dm, w.Model, &w);
    d.Prepare(w.Handle(), BCFPoint(90.0f, -10.0f, 0.0f));
    EXPECT_EQ(d.p_edID->text().toStdString(), "2147483648");
    // OK stays off while the proposal is out of range, and turns on once a valid id such as 3 is
    // typed.
    EXPECT_FALSE(d.p_bnOk->isEnabled());
    d.p_edID->setText("3");
    EXPECT_TRUE(d.p_bnOk->isEnabled());
}

TEST(PilkNewPoint, TheCommandAddsThePointAtTheSelectedCell)
{
    auto p = SpreadProject();
    // The couple fills the catalogue, so the test can see that adding a point clears it.
    p.AddCouple(0, kSources[0], kReceivers[0]);
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    // The cell at x 40, z -9 has to be found in the model before it can become the cursor cell.
    BCCellInfo cell;
    cell.x = 40.0f;
    cell.z = -9.0f;
    ASSERT_TRUE(w.Model.GetCellInfo(cell, false));
    w.CursorCell = cell;
    // Selects that cell through the grid popup, which enables adding one point to the selection.
    w.p_pmiGrid_SelClick(w.p_pmiGrid_SelCell);
    w.p_pmSel->aboutToShow();
    EXPECT_TRUE(w.p_pmiSel_Add1->isEnabled());
    // The selected subgrid's vertex is where the new point is expected.
    BCFPoint vertex;
    ASSERT_TRUE(w.Model.GetSelSubgridVertex(vertex));
    std::string caption;
    // The callback is registered before the command runs. When the dialog opens modally, it
    // records the caption and accepts the proposed point.
    qvcomptest::WhenModal<TNewSRDlg>([&](TNewSRDlg* d) {
        caption = d->windowTitle().toStdString();
        d->p_bnOkClick();
    });
    w.p_pmiSel_Add1->trigger();
    EXPECT_EQ(caption, "New Source");
    const auto sources = Table(p.obsNode, sn::kSourceTable);
    // The new source takes the proposed id 3, at the vertex's x within 0.01.
    ASSERT_EQ(sources.count(3), 1u);
    EXPECT_NEAR(sources.at(3).first, vertex.x, 0.01f);
    // Adding a point clears the filled catalogue.
    EXPECT_EQ(Catalogue(p.obsNode), 0);
    // After the addition the marker is hidden and the model's selection is dropped.
    EXPECT_FALSE(w.MarkerShown());
    EXPECT_FALSE(w.Model.IsSelected());
}

// ---- List with deletion ----

namespace
{

// n sources at depth -4 with ids 1 to n, 10 apart from x 10. For example, Row(4) gives x 10, 20,
// 30 and 40.
std::vector<Station> Row(int n)
{
    std::vector<Station> out;
    for (int i = 0; i < n; ++i)
        out.push_back({i + 1, 10.0f + 10.0f * static_cast<float>(i), -4.0f});
    return out;
}

// The first-column texts of the list's top-level rows, in display order.
std::vector<std::string> Ids(const QTreeWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
}

} // namespace

TEST(PilkList, DeletesEverySecondRow)
{
    // Every second row goes. Of 5 rows, 1, 3 and 5 are kept; of 4 rows, 1 and 3 are kept.
    for (const auto& [rows, kept] : {std::pair{5, std::vector<std::string>{"1", "3", "5"}},
                                     std::pair{4, std::vector<std::string>{"1", "3"}}}) {
        SCOPED_TRACE(rows);
        // Sources only, with no receivers.
        const auto p = SpreadProject(Row(rows), {});
        PilkStart s(p.obsNode, "Pilk");
        ASSERT_TRUE(s.Load());
        TTestPilkWin& w = *s.w;
        qvcomptest::WhenModal<TPilkSRListDlg>([&](TPilkSRListDlg* list) {
            // Runs the popup's update by hand so the item states can be read.
            list->p_pmMainPopup();
            EXPECT_TRUE(list->p_pmiMain_Del2->isEnabled());
            // OK is off until something has been deleted in the list.
            EXPECT_FALSE(list->p_bnOk->isEnabled());
            list->p_pmiMain_Del2->trigger();
            EXPECT_EQ(Ids(list->p_lvSR), kept);
            EXPECT_TRUE(list->p_bnOk->isEnabled());
            EXPECT_TRUE(list->Changed());
            // The 501 switches the window's filter on: the marked points are hidden.
            EXPECT_TRUE(Spin([&] { return s.dm->CurrentTable().Filtered(); }));
            // The editor's count now shows only the rows kept.
            EXPECT_EQ(s.dm->CurrentCount(), static_cast<std::int64_t>(kept.size()));
            // Cancelling must leave every row in the table, as the check after the command shows.
            list->p_bnEsc->click();
        });
        w.p_mmiSRC_List->trigger();
        EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), static_cast<std::size_t>(rows));
    }
}

TEST(PilkList, PopupStatesFollowTheRowsAndTheSelection)
{
    {
        // With a single row, no multi-selection, deletion or restore item is offered.
        const auto p = SpreadProject(Row(1), {});
        PilkStart s(p.obsNode, "Pilk");
        ASSERT_TRUE(s.Load());
        // The list is built directly, with the window as owner, instead of through the menu
        // command.
        TPilkSRListDlg list(*s.dm, s.w.get());
        list.Setup(s.w->Handle());
        list.p_pmMainPopup();
        EXPECT_FALSE(list.p_pmiMain_Multi->isEnabled());
        EXPECT_FALSE(list.p_pmiMain_DelS->isEnabled());
        EXPECT_FALSE(list.p_pmiMain_Del2->isEnabled());
        EXPECT_FALSE(list.p_pmiMain_Rest->isEnabled());
    }
    const auto p = SpreadProject(Row(4), {});
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TPilkSRListDlg list(*s.dm, s.w.get());
    list.Setup(s.w->Handle());
    list.show();
    // Turns multi-selection on. The popup then shows the item checked.
    list.p_pmiMain_MultiClick();
    EXPECT_TRUE(list.MultiSelect());
    // With every row selected, neither deletion item is offered.
    list.p_lvSR->selectAll();
    list.p_pmMainPopup();
    EXPECT_TRUE(list.p_pmiMain_Multi->isChecked());
    EXPECT_FALSE(list.p_pmiMain_DelS->isEnabled());
    EXPECT_FALSE(list.p_pmiMain_Del2->isEnabled());

    // Rows 2 and 4 in multi-selection go; the first row is focused.
    list.p_lvSR->clearSelection();
    // Indexes 1 and 3 hold ids 2 and 4.
    list.p_lvSR->topLevelItem(1)->setSelected(true);
    list.p_lvSR->topLevelItem(3)->setSelected(true);
    list.p_pmMainPopup();
    ASSERT_TRUE(list.p_pmiMain_DelS->isEnabled());
    list.p_pmiMain_DelS->trigger();
    EXPECT_EQ(Ids(list.p_lvSR), (std::vector<std::string>{"1", "3"}));
    // After the deletion, focus goes to the first row.
    EXPECT_EQ(list.p_lvSR->currentItem(), list.p_lvSR->topLevelItem(0));

    // Single selection: deleting the last row focuses the new last row.
    list.p_pmiMain_MultiClick();
    EXPECT_FALSE(list.MultiSelect());
    // Index 1 now holds id 3, the last row. Deleting it moves focus to the new last row, id 1, and
    // selects it.
    list.p_lvSR->setCurrentItem(list.p_lvSR->topLevelItem(1));
    list.p_pmiMain_DelS->trigger();
    EXPECT_EQ(Ids(list.p_lvSR), (std::vector<std::string>{"1"}));
    EXPECT_EQ(list.p_lvSR->currentItem(), list.p_lvSR->topLevelItem(0));
    EXPECT_TRUE(list.p_lvSR->topLevelItem(0)->isSelected());

    // Restore brings every row back and removes every mark.
    list.p_pmMainPopup();
    // Restore is offered once rows have been deleted.
    EXPECT_TRUE(list.p_pmiMain_Rest->isEnabled());
    list.p_pmiMain_Rest->trigger();
    // All four rows come back, OK turns off and the list reports no change.
    EXPECT_EQ(Ids(list.p_lvSR).size(), 4u);
    EXPECT_FALSE(list.p_bnOk->isEnabled());
    EXPECT_FALSE(list.Changed());
    // Every FM mark in the table is null again. FM is the column that holds the list's deletion
    // marks.
    qvdb::Table t(p.obsNode, sn::kSourceTable);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_TRUE(t.FieldByName("FM").IsNull());
}

TEST(PilkList, PostsItsRecordsToTheOwnerOnChannelOne)
{
    const auto p = SpreadProject(Row(3), {});
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    // An owner of its own that keeps what arrives.
    QWidget sink;
    // Each kept record's code and value.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> seen;
    // The sink's handler keeps only dialog-channel messages that crack as records from the
    // window's own dialog. It ignores every other message.
    qvui::WindowPort port(&sink, [&](const qvos::Message& m) {
        TCInterProcMes r;
        if (m.message == ChannelMessage(ipcDialog) && r.CrackMessage(m) &&
            r.SenderId() == TCIpmSenderId::OwnDialog)
            seen.push_back({r.Code(), r.Value()});
        return std::int64_t{0};
    });
    TPilkSRListDlg list(*s.dm, s.w.get());
    // With the sink's handle as owner, the records go to the sink instead of the editor window.
    list.Setup(port.handle());
    list.show();
    // Spins until a record with this code and value has arrived.
    const auto got = [&](std::uint16_t code, std::uint32_t value) {
        return Spin([&] {
            return std::find(seen.begin(), seen.end(), std::pair{code, value}) != seen.end();
        });
    };
    list.p_pmiMain_MultiClick();
    // Toggling multi-selection posts code 500 with value 0.
    EXPECT_TRUE(got(500, 0));
    // Turns multi-selection off again, and the list is cleared, so the next check cannot pass on
    // an old record.
    list.p_pmiMain_MultiClick();
    seen.clear();
    list.p_pmiMain_Del2->trigger();
    // Deleting every second row posts code 501 with value 0 and enables OK.
    EXPECT_TRUE(got(501, 0));
    EXPECT_TRUE(list.p_bnOk->isEnabled());
    seen.clear();
    list.p_pmiMain_RestClick();
    // Restore posts the same 501 record again.
    EXPECT_TRUE(got(501, 0));
}

TEST(PilkList, CancelKeepsTheTablesAndOkDeletesTheMarked)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        auto p = SpreadProject(Row(4));
        // Source 1 and receiver 11 form a couple, so the catalogue is filled before the list
        // opens.
        p.AddCouple(0, Row(4)[0], kReceivers[0]);
        PilkStart s(p.obsNode, "Pilk");
        ASSERT_TRUE(s.Load());
        TTestPilkWin& w = *s.w;
        // ok is captured by value, so each pass of the loop presses its own button.
        qvcomptest::WhenModal<TPilkSRListDlg>([ok](TPilkSRListDlg* d) {
            d->p_pmiMain_Del2->trigger();
            (ok ? d->p_bnOk : d->p_bnEsc)->click();
        });
        w.p_mmiSRC_List->trigger();
        const auto sources = Table(p.obsNode, sn::kSourceTable);
        if (ok) {
            // OK deleted sources 2 and 4 and cleared the catalogue.
            EXPECT_EQ(sources.size(), 2u);
            EXPECT_EQ(sources.count(2) + sources.count(4), 0u);
            EXPECT_EQ(Catalogue(p.obsNode), 0);
        } else {
            // Cancel kept all four sources and the filled catalogue.
            EXPECT_EQ(sources.size(), 4u);
            EXPECT_EQ(Catalogue(p.obsNode), 1);
        }
        // The list works on sources only; the three receivers are untouched either way.
        EXPECT_EQ(Table(p.obsNode, sn::kReceiverTable).size(), 3u);
        // A filter record still on its way when the list closed changes nothing.
        Settle();
        // After settling, the filter is off and the count matches the table.
        EXPECT_FALSE(s.dm->CurrentTable().Filtered());
        EXPECT_EQ(s.dm->CurrentCount(), ok ? 2 : 4);
    }
}

TEST(PilkList, OkDeletesOnlyTheRowsDeletedInTheList)
{
    const auto p = SpreadProject(Row(4));
    {
        // An editor that ended with its list open left source 3 marked.
        qvdb::Table t(p.obsNode, sn::kSourceTable);
        // Source 3 is marked in FM before the editor starts, as a list left open would leave it.
        t.Open();
        // Finds the row by its key value 3.
        ASSERT_TRUE(t.FindKey({qvdb::Value(std::int64_t{3})}));
        t.Edit();
        t.FieldByName("FM").SetString("-");
        t.Post();
    }
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    qvcomptest::WhenModal<TPilkSRListDlg>([](TPilkSRListDlg* d) {
        // The old mark does not hide source 3: the list shows all four rows.
        ASSERT_EQ(Ids(d->p_lvSR).size(), 4u);
        // Index 3 holds id 4. Only this row is deleted in the list.
        d->p_lvSR->setCurrentItem(d->p_lvSR->topLevelItem(3));
        d->p_pmiMain_DelS->trigger();
        d->p_bnOk->click();
    });
    w.p_mmiSRC_List->trigger();
    const auto sources = Table(p.obsNode, sn::kSourceTable);
    // Only source 4 goes on OK. The row marked beforehand, source 3, stays.
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources.count(3), 1u);
    EXPECT_EQ(sources.count(4), 0u);
}

TEST(PilkList, AFailedDeletionIsShownAndLeavesNoMarks)
{
    auto p = SpreadProject(Row(4));
    p.AddCouple(0, Row(4)[0], kReceivers[0]);
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    qvtest::ClearMessageLog();
    // The hook is installed inside the callback, after Del2 has run, so only the deletion made by
    // OK fails.
    std::optional<pilktest::FailingSql> fail;
    qvcomptest::WhenModal<TPilkSRListDlg>([&](TPilkSRListDlg* d) {
        d->p_pmiMain_Del2->trigger();
        fail.emplace("DELETE");
        d->p_bnOk->click();
    });
    w.p_mmiSRC_List->trigger();
    // Removes the hook once the command has returned.
    fail.reset();
    EXPECT_TRUE(Boxed("error", "disk I/O error"));
    // All four sources and the filled catalogue remain.
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 4u);
    EXPECT_EQ(Catalogue(p.obsNode), 1);
    // The failed deletion also leaves no FM mark behind.
    qvdb::Table t(p.obsNode, sn::kSourceTable);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_TRUE(t.FieldByName("FM").IsNull());
    // After settling there is no catalogue notice, and the editor counts all four sources.
    Settle();
    EXPECT_FALSE(LogHas("Ray Catalog"));
    EXPECT_EQ(s.dm->CurrentCount(), 4);
}

TEST(PilkList, ARestoreThatCannotClearTheMarksRestoresNothing)
{
    const auto p = SpreadProject(Row(4));
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    qvtest::ClearMessageLog();
    qvcomptest::WhenModal<TPilkSRListDlg>([](TPilkSRListDlg* d) {
        d->p_pmiMain_Del2->trigger();
        {
            // The first UPDATE, made by the restore, throws.
            pilktest::FailingSql fail("UPDATE");
            d->p_pmiMain_Rest->trigger();
        }
        // Nothing was restored: the list still shows what OK would delete.
        EXPECT_EQ(Ids(d->p_lvSR), (std::vector<std::string>{"1", "3"}));
        // OK stays on and the list still reports a change.
        EXPECT_TRUE(d->p_bnOk->isEnabled());
        EXPECT_TRUE(d->Changed());
        // Cancelling after the failed restore closes the list.
        d->p_bnEsc->click();
    });
    w.p_mmiSRC_List->trigger();
    EXPECT_TRUE(Boxed("error", "disk I/O error"));
    qvdb::Table t(p.obsNode, sn::kSourceTable);
    t.Open();
    // The table keeps all four rows, and none of them has an FM mark.
    EXPECT_EQ(t.RecordCount(), 4);
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_TRUE(t.FieldByName("FM").IsNull());
}

// ---- In-line array ----

TEST(PilkArray, RefusesBadInputWithTheFocusOnItsEdit)
{
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    // A band from x 10 to 70 and z -2 to -8. The h-lines lie 2 apart, so -2 is one of them.
    const BCFRect domain(10.0f, -2.0f, 70.0f, -8.0f);
    // Each case changes the dialog's edits and gives the expected error text. It also names the
    // edit that should get focus, or null when focus is not checked.
    const struct {
        const char* name;
        std::function<void(TArrayDlg&)> set;
        const char* text;
        std::function<QWidget*(TArrayDlg&)> focus;
    } cases[] = {
        {"empty first id", [](TArrayDlg& d) { d.p_edFirst->clear(); },
         "Required field is empty or null.", [](TArrayDlg& d) { return d.p_edFirst; }},
        {"zero increment", [](TArrayDlg& d) { d.p_edIncr->setText("0"); },
         "Required field is empty or null.", [](TArrayDlg& d) { return d.p_edIncr; }},
        {"left and right swapped",
         [&](TArrayDlg& d) {
             // Swaps the edges so the left X exceeds the right X.
             d.p_edXL->setText(QString::fromStdString(w.Project.GetVarStr(70.0f, 'X')));
             d.p_edXR->setText(QString::fromStdString(w.Project.GetVarStr(10.0f, 'X')));
         },
         "Domain is specified incorrectly.", [](TArrayDlg& d) { return d.p_edXL; }},
        {"one device", [](TArrayDlg& d) { d.p_edNum->setText("1"); },
         "Number of devices in array must be greater than 1.",
         [](TArrayDlg& d) { return d.p_edNum; }},
        {"no h-line",
         [](TArrayDlg& d) {
             d.SetLayout(2);
             // -2.5 and -3.5 lie between the h-lines at -2 and -4.
             d.p_edZT->setText("-2.5");
             d.p_edZB->setText("-3.5");
         },
         "Top h-line does not intersect domain left edge.", nullptr},
        {"off the grid",
         [](TArrayDlg& d) {
             d.SetLayout(3);
             // -40 is below the model's bottom at -20.
             d.p_edZB->setText("-40");
         },
         "Array line does not run inside grid area.", nullptr},
        {"steps below the resolution",
         [](TArrayDlg& d) {
             // The line from x 10, z -2 to x 12, z -2.5 spans 2 in X and 0.5 in Z. Both are below
             // the resolutions of 5 and 1.
             d.p_edXR->setText("12");
             d.p_edZB->setText("-2.5");
         },
         "Number of sources or recevers is too large and causes resolution error.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh dialog, so one case's edits cannot reach the next.
        TArrayDlg d(*s.dm, domain, w.Model, &w);
        d.show();
        // Makes the dialog the active window, so focus can move to the named edit.
        QApplication::setActiveWindow(&d);
        c.set(d);
        qvtest::ClearMessageLog();
        d.p_bnOkClick();
        EXPECT_TRUE(Boxed("error", c.text));
        // Focus moves after the box, so the test spins for it.
        if (c.focus) {
            EXPECT_TRUE(Spin([&] { return QApplication::focusWidget() == c.focus(d); }));
        }
        // A refused OK leaves the dialog open.
        EXPECT_TRUE(d.isVisible());
    }
    // None of the cases added a source.
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 2u);
}

TEST(PilkArray, FirstIdConversionAndBoxOwner)
{
    const BCFRect domain(10.0f, -2.0f, 70.0f, -8.0f);
    // When the last id is 9999998, the dialog proposes 9999999, which has seven digits. When the
    // last id is 9999999, the next id would need eight digits, so the field stays empty.
    for (const auto& [last, first] :
         {std::pair{9999998, std::string("9999999")}, std::pair{9999999, std::string()}}) {
        SCOPED_TRACE(last);
        // A next id longer than the edit takes would be cut to another id: none is proposed.
        const auto p = SpreadProject({{1, 20.0f, -4.0f}, {last, 60.0f, -4.0f}});
        PilkStart s(p.obsNode, "Pilk");
        ASSERT_TRUE(s.Load());
        // The proposal is filled at construction, before the dialog is shown.
        TArrayDlg d(*s.dm, domain, s.w->Model, s.w.get());
        EXPECT_EQ(d.p_edFirst->text().toStdString(), first);
    }
    const auto p = SpreadProject();
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TArrayDlg d(*s.dm, domain, s.w->Model, s.w.get());
    d.show();
    // A text that does not read as a number is shown, not thrown.
    d.p_edXL->setText("1.2.3");
    qvtest::ClearMessageLog();
    // The bad number shows one box and leaves the dialog open.
    EXPECT_NO_THROW(d.p_bnOkClick());
    EXPECT_EQ(qvtest::MessageLogLines().size(), 1u);
    EXPECT_TRUE(d.isVisible());
    // The dialog owns its boxes.
    d.p_imgRBDblClick();
    d.p_edNum->setText("1");
    ShownBoxes boxes(200, 80);
    d.p_bnOkClick();
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, "Number of devices in array must be greater than 1.");
    // A nonzero owner, so the equality with the dialog's handle is a real match.
    EXPECT_NE(boxes.requests[0].owner, 0u);
    EXPECT_EQ(boxes.requests[0].owner, d.Handle());
    // None of the refused attempts added a source.
    EXPECT_EQ(Table(p.obsNode, sn::kSourceTable).size(), 2u);
}

TEST(PilkArray, AddsTheFreePointsAndReportsTheCount)
{
    auto p = SpreadProject();
    p.AddCouple(0, kSources[0], kReceivers[0]);
    PilkStart s(p.obsNode, "Pilk");
    ASSERT_TRUE(s.Load());
    TTestPilkWin& w = *s.w;
    const BCFRect domain(10.0f, -2.0f, 70.0f, -8.0f);
    {
        // Every id taken: nothing added, the dialog stays and the catalogue too.
        TArrayDlg d(*s.dm, domain, w.Model, &w);
        d.show();
        // The proposed id is 3, after sources 1 and 2, and the label names sources in source mode.
        EXPECT_EQ(d.p_edFirst->text().toStdString(), "3");
        EXPECT_EQ(d.p_labObj->text().toStdString(), "Number of Sources");
        // From id 1, the two points asked for hit sources 1 and 2.
        d.p_edFirst->setText("1");
        qvtest::ClearMessageLog();
        d.p_bnOkClick();
        EXPECT_TRUE(Boxed("information", "0  of  2  sources has been added to spread."));
        // Nothing was added, so the dialog stays open and the catalogue stays filled.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Catalogue(p.obsNode), 1);

        // A double click on the picture restores the band's coordinates.
        d.p_edXL->setText("33");
        d.p_edZT->setText("-5");
        // A double click at 5, 5 on the band picture.
        qvcomptest::SendMouse(d.p_imgRB, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton,
                              Qt::LeftButton);
        // The edits return to x 10 and z -2, written in the project's formats.
        EXPECT_EQ(d.p_edXL->text().toStdString(), w.Project.GetVarStr(10.0f, 'X'));
        EXPECT_EQ(d.p_edZT->text().toStdString(), w.Project.GetVarStr(-2.0f, 'Z'));
    }
    {
        // Three on the upper edge from id 20 by 5: all free, the dialog closes with 1.
        TArrayDlg d(*s.dm, domain, w.Model, &w);
        d.show();
        // Ids 20, 25 and 30, spread over the upper edge from x 10 to 70. The spacing is (70 - 10)
        // / (3 - 1) = 30, giving x 10, 40 and 70.
        d.p_edFirst->setText("20");
        d.p_edIncr->setText("5");
        d.p_edNum->setText("3");
        qvtest::ClearMessageLog();
        d.p_bnOkClick();
        EXPECT_TRUE(Boxed("information", "3  of  3  sources has been added to spread."));
        // All three were added, so the dialog closes with 1 and the catalogue is cleared.
        EXPECT_EQ(d.result(), 1);
        const auto sources = Table(p.obsNode, sn::kSourceTable);
        ASSERT_EQ(sources.size(), 5u);
        EXPECT_EQ(sources.at(20), std::make_pair(10.0f, -2.0f));
        EXPECT_EQ(sources.at(25), std::make_pair(40.0f, -2.0f));
        EXPECT_EQ(sources.at(30), std::make_pair(70.0f, -2.0f));
        EXPECT_EQ(Catalogue(p.obsNode), 0);
    }
    // The command with the rubber band, in receiver mode.
    w.p_mmiSRC_R->trigger();
    // A band from x 10 to 90 in receiver mode. Its upper edge, z -10, is an h-line.
    w.RBRect = BCFRect(10.0f, -10.0f, 90.0f, -12.0f);
    std::string label;
    // Accepts the dialog's proposals as they stand.
    qvcomptest::WhenModal<TArrayDlg>([&](TArrayDlg* d) {
        label = d->p_labObj->text().toStdString();
        d->p_bnOkClick();
    });
    w.p_pmiRBgd_Line->trigger();
    EXPECT_EQ(label, "Number of Receivers");
    const auto receivers = Table(p.obsNode, sn::kReceiverTable);
    // The three receivers plus two new ones.
    ASSERT_EQ(receivers.size(), 5u);
    // The new receivers take ids 14 and 15, after the largest receiver id 13, at the two ends of
    // the upper edge.
    EXPECT_EQ(receivers.at(14), std::make_pair(10.0f, -10.0f));
    EXPECT_EQ(receivers.at(15), std::make_pair(90.0f, -10.0f));
}
