// The spread viewer's window in the test process against the fake manager, on generated
// observation nodes: start-up and its failures, the mode and list commands, the pointer hint,
// the settings, the drawing and the picture overlay, and the ray catalogue tool it starts and
// follows (the stand-in tool of the tests under the names Jorra and Pindle).
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/hint_window.h"
#include "tests/support/test_support.h"
#include "viewers/framework/picture_task.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "viewers/spreadviewer/dunai_dm.h"
#include "viewers/spreadviewer/dunai_main_win.h"
#include "viewers/spreadviewer/sr_draw_attr_dlg.h"
#include "viewers/spreadviewer/sr_list_base_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace viewertest;
using namespace std::chrono_literals;

namespace
{

namespace sn = SharedNames;

// The window with its protected state in reach of the tests.
class TTestDunaiWin : public TDunaiMainWin
{
  public:
    using TDunaiMainWin::ChildToolWnd;
    using TDunaiMainWin::HighlightRect;
    using TDunaiMainWin::PtrHint;
    using TDunaiMainWin::SRAttr;
    using TDunaiMainWin::TDunaiMainWin;
};

using DunaiStart = TViewerStartOf<TDunaiDM, TTestDunaiWin>;

// The positions are chosen so that the area x 40 to 90 holds receivers 12 and 13 but not 11, and
// the highlight x 10 to 35 holds only source 1 and receiver 11.
const std::vector<nazlitest::Station> kSources = {{1, 20.0f, -4.0f}, {2, 60.0f, -4.0f}};
const std::vector<nazlitest::Station> kReceivers = {
    {11, 30.0f, -16.0f}, {12, 50.0f, -16.0f}, {13, 80.0f, -16.0f}};

// The small project of the framework's tests, as a modelling or an inversion project, with a
// spread on its observation node.
nazlitest::TestProject SpreadProject(TCProjKind kind = pkModelling, bool receivers = true)
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 9;
    m.nz = 11;
    nazlitest::TestProject p(kind, m, {0}, 5.0f, 1.0f);
    // With receivers false, the node gets an empty receiver table, which the mode test uses to
    // check that listing is disabled.
    p.SetSpread(kSources, receivers ? kReceivers : std::vector<nazlitest::Station>{});
    return p;
}

// A box, beep or other line of the message log holds the text.
bool LogHas(const std::string& text)
{
    // A substring match on each line, so a text inside a longer box line also counts.
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

TColor PixelOf(const QImage& image, QPoint at)
{
    // Red goes in the low byte, green in the middle and blue in the high byte, so pixels compare
    // directly with the TColor values set in the attributes.
    const QRgb c = image.pixel(at);
    return static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
}

// The stand-in tools: what they log, how they behave and the records they post.
class ToolStubs
{
  public:
    ToolStubs()
    {
        // Programs are looked up in the test's child directory, so the ray tools the window starts
        // are the test programs; the destructor resets this.
        qvos::SetProgramDirForTesting(QV_CHILD_DIR);
        log_ = qvtest::MakeTempDir("tools") + "/tools.log";
        // Overwrite is on, and started children inherit the variable, so every tool writes to this
        // test's own log.
        setenv("QV_CHILD_LOG", log_.c_str(), 1);
    }
    ~ToolStubs()
    {
        // Clearing the variables keeps later tests from inheriting a mode or records set here.
        for (const char* v : {"QV_CHILD_LOG", "QV_CHILD_MODE", "QV_CHILD_START", "QV_CHILD_END"})
            unsetenv(v);
        qvos::SetProgramDirForTesting("");
    }
    void Set(const char* key, const std::string& value)
    {
        // The key gets the prefix, so Set("MODE", ...) sets QV_CHILD_MODE.
        setenv((std::string("QV_CHILD_") + key).c_str(), value.c_str(), 1);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        // A missing log file yields no lines, which is how tests tell that no tool ran.
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    bool Has(const std::string& line) const
    {
        // Whole-line equality, unlike the substring match of LogHas.
        for (const std::string& l : Lines())
            if (l == line)
                return true;
        return false;
    }

  private:
    std::string log_;
};

// Colours of their own for the sources, the receivers and the selection, and markers large
// enough to be found.
constexpr TColor kSrc = 0x0000C0;
constexpr TColor kRcv = 0xC00000;
constexpr TColor kSel = 0x00C0C0;
// Own colours make each marker distinguishable from the background and from the other set. A
// marker size of 10 leaves room for the pixel sampled 4 pixels above each point.
void Paint(TTestDunaiWin& w)
{
    w.SRAttr[0].NodeColor = kSrc;
    w.SRAttr[1].NodeColor = kRcv;
    w.SRAttr[0].NodeSize = w.SRAttr[1].NodeSize = 10;
    w.SRAttr.SelColor = kSel;
}

std::string ToolStart(const std::string& name, const std::string& node, qvos::WindowHandle w)
{
    // The log line a tool writes on start: name, "start", node folder, decimal window handle,
    // program id 212 and flag 0, tab-separated, in the order RayToolCommand builds its arguments.
    return name + "\tstart\t" + node + "\t" + std::to_string(w) + "\t212\t0";
}

} // namespace

TEST(SpreadViewer, StartsOnAnObservationNodeWithItsIdentityAndMenus)
{
    // Both kinds are run because the ray catalogue menu item shown depends on whether the project
    // is an inversion.
    for (const TCProjKind kind : {pkModelling, pkFATomography}) {
        SCOPED_TRACE(kind);
        const auto p = SpreadProject(kind);
        DunaiStart s(p.obsNode, "Dunai");
        ASSERT_TRUE(s.begun);
        ASSERT_TRUE(s.Load());
        TTestDunaiWin& w = *s.w;
        EXPECT_EQ(w.AppInfo.ProgId, 212);
        EXPECT_EQ(w.AppInfo.Acronym, "DUNAIV");
        EXPECT_EQ(w.AppInfo.Name, "Spread Viewer");
        EXPECT_EQ(w.windowTitle().toStdString(),
                  "DUNAIV : Spread Viewer [" + w.Project.GetFullNodeName() + "]");
        EXPECT_FALSE(w.p_mmiFile_AsciiExp->isVisible());
        EXPECT_FALSE(w.p_bnHelpTopic->isVisible());
        EXPECT_TRUE(w.p_bnHelpTopic1->isVisible());
        const bool inversion = kind != pkModelling;
        EXPECT_EQ(w.p_mmiSRC_ODb->isVisible(), inversion);
        EXPECT_EQ(w.p_mmiSRC_SDb->isVisible(), !inversion);
        EXPECT_EQ(s.dm->GetMode(), 'S');
        EXPECT_EQ(w.p_mmiSRC_List->text().toStdString(), "&Display List of Sources...");
        EXPECT_EQ(w.p_bnSRCList->toolTip().toStdString(), "List of Sources");
        EXPECT_TRUE(w.p_mmiSRC_List->isEnabled());
        EXPECT_TRUE(w.p_mmiSRC_S->isChecked());
        EXPECT_TRUE(w.p_bnSRCs->isChecked());
        // Every start must end through the manager with mmcClosed.
        const auto closed = s.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
    }
}

// F1 and Help > Model-Spread Viewer... open the spread viewer's own topic, not the model
// viewer's the window is built on.
TEST(SpreadViewer, HelpOpensTheSpreadViewersTopic)
{
    const auto p = SpreadProject(pkFATomography);
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    // Both F1 and the Help menu item must open the same spread viewer page.
    const THelpOpened opened = HelpOpenedBy(*s.w);
    EXPECT_EQ(opened.f1, "210.html");
    EXPECT_EQ(opened.topicItem, "210.html");
}

TEST(SpreadViewer, ASpreadTableThatCannotBeOpenedStopsTheStart)
{
    // A fresh project for each table, so exactly one table is missing per pass.
    for (const auto& [table, text] :
         {std::pair{sn::kSourceTable, "Error opening source database. Application terminates."},
          std::pair{sn::kReceiverTable,
                    "Error opening receiver database. Application terminates."}}) {
        SCOPED_TRACE(table);
        const auto p = SpreadProject();
        std::filesystem::remove(qvos::JoinPath(p.obsNode, table));
        DunaiStart s(p.obsNode, "Dunai");
        // Load fails, the error text reaches the message log, and the window ends with
        // mmcEndedEmpty.
        EXPECT_FALSE(s.Load());
        EXPECT_TRUE(LogHas(text));
        const auto closed = s.WaitClose();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
    }
}

TEST(SpreadViewer, ModeCommandsFollowTheCurrentTable)
{
    // A node without receivers, so receiver mode has nothing to list.
    const auto p = SpreadProject(pkModelling, false);
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    w.p_bnSRCr->trigger();
    EXPECT_EQ(s.dm->GetMode(), 'R');
    EXPECT_EQ(w.p_mmiSRC_List->text().toStdString(), "&Display List of Receivers...");
    EXPECT_EQ(w.p_bnSRCList->toolTip().toStdString(), "List of Receivers");
    EXPECT_EQ(w.p_bnSRCList->statusTip().toStdString(), "Displays list of  sources/receivers");
    EXPECT_TRUE(w.p_mmiSRC_R->isChecked());
    EXPECT_FALSE(w.p_mmiSRC_S->isChecked());
    // No receivers on this node: nothing to list.
    EXPECT_FALSE(w.p_mmiSRC_List->isEnabled());
    EXPECT_FALSE(w.p_bnSRCList->isEnabled());

    // The mode already active: nothing changes, and the button stays down.
    w.p_mmiSRC_List->setText("unchanged");
    w.p_bnSRCr->trigger();
    EXPECT_EQ(s.dm->GetMode(), 'R');
    EXPECT_EQ(w.p_mmiSRC_List->text().toStdString(), "unchanged");
    EXPECT_TRUE(w.p_bnSRCr->isChecked());

    w.p_mmiSRC_S->trigger();
    EXPECT_EQ(s.dm->GetMode(), 'S');
    EXPECT_EQ(w.p_mmiSRC_List->text().toStdString(), "&Display List of Sources...");
    EXPECT_TRUE(w.p_mmiSRC_List->isEnabled());
    EXPECT_TRUE(w.p_bnSRCs->isChecked());
    EXPECT_FALSE(w.p_bnSRCr->isChecked());
}

TEST(SpreadViewer, TheListShowsEveryColumnWithoutScrollingSideways)
{
    const auto p = SpreadProject();
    {
        // Wide formats, as a survey in metres with millimetres shows them.
        TCQV2Project project;
        ASSERT_TRUE(project.Load(p.project));
        // Wide formats lengthen the X and Z texts; FillList's fitted width must keep every column
        // inside the viewport with no horizontal scrolling.
        ASSERT_TRUE(project.SetVarFormat('X', "%12.3f"));
        ASSERT_TRUE(project.SetVarFormat('Z', "%10.3f"));
        ASSERT_TRUE(project.Save());
    }
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TSRListBaseDlg list(*s.dm, s.w.get());
    // No area is given, so all sources are listed in source mode.
    list.Setup(s.w->Handle());
    list.show();
    // Processing events lets the layout and header sections take their final sizes before they are
    // measured.
    QApplication::processEvents();
    const QTreeWidget* view = list.p_lvSR;
    const QHeaderView* header = view->header();
    const QAbstractItemView* items = view;
    ASSERT_EQ(header->count(), 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                  view->viewport()->width());
        EXPECT_GE(header->sectionSize(c), items->sizeHintForColumn(c));
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

TEST(SpreadViewer, ListCaptionsAndSelectionPointTheWindowAtThePoint)
{
    const auto p = SpreadProject();
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;

    {
        TSRListBaseDlg list(*s.dm, &w);
        list.Setup(w.Handle());
        EXPECT_EQ(list.windowTitle().toStdString(), "List of Sources");
        // Both sources are listed in table order, identifier 1 first.
        ASSERT_EQ(list.p_lvSR->topLevelItemCount(), 2);
        EXPECT_EQ(list.p_lvSR->topLevelItem(0)->text(0).toStdString(), "1");
        EXPECT_EQ(list.p_lvSR->topLevelItem(0)->text(1).toStdString(),
                  w.Project.GetVarStr(20.0f, 'X'));
        EXPECT_EQ(list.p_lvSR->topLevelItem(0)->text(2).toStdString(),
                  w.Project.GetVarStr(-4.0f, 'Z'));
        EXPECT_EQ(list.GetItemImage(1), TDunaiDM::imgSource);

        // Selecting row "2" posts (34028, 500, 2) on channel 1: the hint shows 2 at its point.
        list.p_lvSR->topLevelItem(1)->setSelected(true);
        // The selection record is posted, so the test spins until the window has handled it.
        ASSERT_TRUE(Spin([&] { return w.PtrHint.IsShown(); }));
        EXPECT_EQ(w.PtrHint.Window()->text().toStdString(), "2");
        // Source 2 is at (60, -4); its screen point in the image is mapped to window coordinates
        // to compare with the hint's place.
        const TPoint s2 = w.GridPlotter().RealToScreen(BCFPoint(60.0f, -4.0f, 0.0f));
        const QPoint at = w.p_imgMain->mapTo(&w, QPoint(s2.x, s2.y));
        // The hint stands off the point by its distance, give or take its frame.
        const QPoint off = w.PtrHint.Window()->mapTo(&w, QPoint(0, 0)) - at;
        EXPECT_NEAR(off.x(), w.PtrHint.GetDistance(), 3);
        EXPECT_NEAR(off.y(), w.PtrHint.GetDistance(), 3);
    }

    // Posts a record straight into the window's dialog channel, the same way SendSelection does.
    auto post = [&](std::uint16_t sender, std::uint16_t code, std::uint32_t value) {
        TCInterProcMes(0, sender, code, value).Post(w.Handle(), ipcDialog);
    };
    // Records of other senders or codes leave the hint as it is.
    post(TCIpmSenderId::SpreadEditor, 500, 1);
    post(TCIpmSenderId::OwnDialog, 501, 1);
    // Spinning on a false predicate only waits 100 ms, giving the ignored records time to arrive.
    Spin([] { return false; }, 100ms);
    EXPECT_TRUE(w.PtrHint.IsShown());
    // An unknown identifier only hides the hint.
    post(TCIpmSenderId::OwnDialog, 500, 999);
    EXPECT_TRUE(Spin([&] { return !w.PtrHint.IsShown(); }));
    post(TCIpmSenderId::OwnDialog, 500, 1);
    ASSERT_TRUE(Spin([&] { return w.PtrHint.IsShown(); }));
    // Zoomed onto the right half, source 1 (x = 20) is outside the visible clip.
    w.GridPlotter().IncZoom(BCFRect(50.0f, 0.0f, 100.0f, -20.0f));
    post(TCIpmSenderId::OwnDialog, 500, 1);
    EXPECT_TRUE(Spin([&] { return !w.PtrHint.IsShown(); }));
    post(TCIpmSenderId::OwnDialog, 500, 2);
    EXPECT_TRUE(Spin([&] { return w.PtrHint.IsShown(); }));

    // Receivers, all and inside an area.
    w.p_mmiSRC_R->trigger();
    TSRListBaseDlg all(*s.dm, &w);
    all.Setup(w.Handle());
    EXPECT_EQ(all.windowTitle().toStdString(), "List of Receivers");
    EXPECT_EQ(all.p_lvSR->topLevelItemCount(), 3);
    EXPECT_EQ(all.GetItemImage(11), TDunaiDM::imgReceiver);
    // Of receivers 11, 12 and 13 at x 30, 50 and 80, only 12 and 13 fall inside x 40 to 90.
    const BCFRect area(40.0f, 0.0f, 90.0f, -20.0f);
    TSRListBaseDlg some(*s.dm, &w);
    some.Setup(w.Handle(), &area);
    EXPECT_EQ(some.windowTitle().toStdString(), "List of Selected Receivers");
    ASSERT_EQ(some.p_lvSR->topLevelItemCount(), 2);
    EXPECT_EQ(some.p_lvSR->topLevelItem(0)->text(0).toStdString(), "12");
    EXPECT_EQ(some.p_lvSR->topLevelItem(1)->text(0).toStdString(), "13");
    // In source mode the same area changes the caption to the sources wording.
    w.p_mmiSRC_S->trigger();
    TSRListBaseDlg sources(*s.dm, &w);
    sources.Setup(w.Handle(), &area);
    EXPECT_EQ(sources.windowTitle().toStdString(), "List of Selected Sources");

    // The command shows the list modally and hides the hint when it closes.
    post(TCIpmSenderId::OwnDialog, 500, 2);
    ASSERT_TRUE(Spin([&] { return w.PtrHint.IsShown(); }));
    std::string caption;
    // The callback runs once a modal dialog of that type is open; rejecting it lets the trigger
    // below return.
    qvcomptest::WhenModal<TSRListBaseDlg>([&](TSRListBaseDlg* d) {
        caption = d->windowTitle().toStdString();
        d->reject();
    });
    w.p_bnSRCList->trigger();
    EXPECT_EQ(caption, "List of Sources");
    EXPECT_FALSE(w.PtrHint.IsShown());
}

TEST(SpreadViewer, SettingsRoundTripThroughTheNodeFile)
{
    const auto p = SpreadProject();
    const std::string file = qvos::JoinPath(p.obsNode, sn::kLocalSettingsFile);
    {
        qvset::IniFile ini(file);
        // After the load, the shape and the node and link flags are forced while the other fields
        // are kept. The saved texts below differ from these only there and in the colour changed
        // by the test.
        ini.WriteString("SPREAD", "SAttr", "0,1,0,9,255,0,0,1,2");
        ini.WriteString("SPREAD", "RAttr", "1,0,0,7,16711680,1,65280,1,1");
        ini.WriteString("SPREAD", "SRAttr", "65535,4,12");
    }
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    ASSERT_EQ(w.SRAttr.size(), 2u);
    EXPECT_EQ(w.SRAttr[0].NodeShape, 5);
    EXPECT_EQ(w.SRAttr[1].NodeShape, 6);
    for (const TCurveDrawAttr& a : w.SRAttr) {
        EXPECT_FALSE(a.ShowLinks);
        EXPECT_TRUE(a.ShowNodes);
    }
    EXPECT_EQ(w.SRAttr[0].NodeSize, 9);
    EXPECT_EQ(w.SRAttr[1].BorderColor, 65280);
    EXPECT_EQ(w.SRAttr.SelColor, 65535);
    // 0x123456 is 1193046 in decimal, the colour field of the saved SAttr.
    w.SRAttr[0].NodeColor = 0x123456;
    ASSERT_TRUE(s.Close());
    qvset::IniFile ini(file);
    EXPECT_EQ(ini.ReadString("SPREAD", "SAttr", ""), "0,5,1,9,1193046,0,0,0,2");
    EXPECT_EQ(ini.ReadString("SPREAD", "RAttr", ""), "1,6,1,7,16711680,1,65280,0,1");
    // The vector-wide values return exactly as they were written.
    EXPECT_EQ(ini.ReadString("SPREAD", "SRAttr", ""), "65535,4,12");
}

TEST(SpreadViewer, PointsInTheHighlightTakeTheSelectionColour)
{
    const auto p = SpreadProject();
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    Paint(w);
    // Around source 1 and receiver 11: only the current mode's point is highlighted.
    w.HighlightRect = BCFRect(10.0f, 0.0f, 35.0f, -20.0f);
    w.Redraw(kAllParts, 0);
    auto colourAt = [&](float x, float z) {
        const TPoint pt = w.GridPlotter().RealToScreen(BCFPoint(x, z, 0.0f));
        // Both triangles stand on the point and rise from it.
        return PixelOf(w.p_imgMain->ScreenImage(), QPoint(pt.x, pt.y - 4));
    };
    EXPECT_EQ(colourAt(20.0f, -4.0f), kSel);
    EXPECT_EQ(colourAt(60.0f, -4.0f), kSrc);
    EXPECT_EQ(colourAt(30.0f, -16.0f), kRcv);
    // In receiver mode the same rectangle highlights receiver 11, and source 1 takes its own
    // colour again.
    w.p_bnSRCr->trigger();
    w.Redraw(kAllParts, 0);
    EXPECT_EQ(colourAt(20.0f, -4.0f), kSrc);
    EXPECT_EQ(colourAt(30.0f, -16.0f), kSel);
    EXPECT_EQ(colourAt(50.0f, -16.0f), kRcv);

    // Hidden receivers are not drawn; the popup ticks follow the visible flags.
    w.p_pmSRFlags_R->trigger();
    EXPECT_FALSE(w.SRAttr[1].Visible);
    EXPECT_NE(colourAt(50.0f, -16.0f), kRcv);
    // Emitting aboutToShow directly refreshes the ticks without opening the popup.
    w.p_pmSRFlags->aboutToShow();
    EXPECT_TRUE(w.p_pmSRFlags_S->isChecked());
    EXPECT_FALSE(w.p_pmSRFlags_R->isChecked());

    // Zoomed and scrolled, the spread stays on the model's places.
    w.p_bnSRCs->trigger();
    // With the highlight emptied, every marker below is expected in its set's own colour.
    w.HighlightRect.Empty();
    w.RBRect = BCFRect(10.0f, 0.0f, 70.0f, -20.0f);
    // Zooming to the rubber-band rectangle x 10 to 70 gives zoom level 1, with source 2 inside the
    // clip.
    w.p_pmiRB_ZoomClick(60);
    ASSERT_EQ(w.GridPlotter().GetZoomLevel(), 1);
    const BCFRect view = w.GridPlotter().GetZClip();
    ASSERT_TRUE(BCFPoint(60.0f, -4.0f, 0.0f) & view) << view.left << " " << view.right;
    EXPECT_EQ(colourAt(60.0f, -4.0f), kSrc);
    // Scrolling to x -5 moves the clip; after the redraw, both sources must still appear where the
    // model puts them.
    w.GridPlotter().ScrollTo(BCFPoint(-5.0f, 0.0f, 0.0f));
    ASSERT_NE(w.GridPlotter().GetZClip().left, view.left);
    w.Redraw(kAllParts, 0);
    EXPECT_EQ(colourAt(20.0f, -4.0f), kSrc);
    EXPECT_EQ(colourAt(60.0f, -4.0f), kSrc);
    w.p_mmiView_Unzoom->trigger();
    EXPECT_EQ(colourAt(20.0f, -4.0f), kSrc);
    EXPECT_EQ(colourAt(60.0f, -4.0f), kSrc);
}

TEST(SpreadViewer, TheExportedPictureHoldsTheVisibleSpreadInItsOwnColours)
{
    const auto p = SpreadProject();
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    Paint(w);
    // The window's highlight does not reach the picture's colours of the other mode.
    const BCFRect domain(0.0f, 0.0f, 100.0f, -20.0f);
    // The domain is 100 units wide over 200 pixels and 20 units deep over 100 pixels. Source 1 at
    // (20, -4) therefore lands at (50, 30), and the sampled pixel is (50, 26).
    const TRect plot(10, 10, 210, 110);
    auto draw = [&] {
        QImage image(220, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        TCanvas canvas(&image);
        w.DrawExportOverlay(&canvas, domain, plot);
        return image;
    };
    // x maps 2 pixels a unit from 10, z 5 pixels a unit down from 10.
    auto at = [](float x, float z) {
        return QPoint(10 + static_cast<int>(x * 2.0f), 10 + static_cast<int>(-z * 5.0f) - 4);
    };
    QImage image = draw();
    EXPECT_EQ(PixelOf(image, at(20.0f, -4.0f)), kSrc);
    EXPECT_EQ(PixelOf(image, at(60.0f, -4.0f)), kSrc);
    EXPECT_EQ(PixelOf(image, at(30.0f, -16.0f)), kRcv);
    EXPECT_EQ(PixelOf(image, at(80.0f, -16.0f)), kRcv);
    // Toggling the source flag hides the sources; their pixel shows the white fill while receivers
    // keep their colour.
    w.p_pmSRFlags_S->trigger();
    image = draw();
    EXPECT_EQ(PixelOf(image, at(20.0f, -4.0f)), clWhite);
    EXPECT_EQ(PixelOf(image, at(30.0f, -16.0f)), kRcv);

    // The whole picture task draws them too.
    w.p_pmSRFlags_S->trigger();
    TCImageExpPrn task;
    // The task is filled as the export command fills it; the rendered BMP is read back from the
    // name the window reports.
    w.FillExportTask(task);
    std::string reason;
    ASSERT_TRUE(w.RenderExportPicture(task, reason)) << reason;
    QImage picture(QString::fromStdString(w.GetExportBmpName()), "BMP");
    ASSERT_FALSE(picture.isNull());
    int src = 0;
    int rcv = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TColor c = PixelOf(picture, QPoint(x, y));
            src += c == kSrc;
            rcv += c == kRcv;
        }
    // More than 10 pixels of each colour shows that both sets were drawn, not just a stray pixel.
    EXPECT_GT(src, 10);
    EXPECT_GT(rcv, 10);
}

TEST(SpreadViewer, TheDrawingAttributesDialogEditsTheTwoSets)
{
    TCurveAttrVect attr;
    // A third item provides a row beyond the spread's two, on which the marker controls must be
    // enabled.
    attr.resize(3);
    TSRDrawAttrDlg dialog;
    dialog.SetAttrVect(attr);
    std::string caption;
    int image = -1;
    dialog.p_lvObjectData(0, caption, image);
    EXPECT_EQ(caption, " Sources");
    EXPECT_EQ(image, 2);
    dialog.p_lvObjectData(1, caption, image);
    EXPECT_EQ(caption, " Receivers");
    EXPECT_EQ(image, 3);
    for (const auto& [row, own] : {std::pair{0, false}, std::pair{1, false}, std::pair{2, true}}) {
        dialog.SelectItem(row);
        EXPECT_EQ(dialog.p_cbnNodes->isEnabled(), own) << row;
        EXPECT_EQ(dialog.p_cbnLinks->isEnabled(), own) << row;
        EXPECT_EQ(dialog.p_bnNShape->isEnabled(), own) << row;
        EXPECT_EQ(dialog.p_bnLWidth->isEnabled(), own) << row;
    }

    // The command takes the accepted attributes back and redraws.
    const auto p = SpreadProject();
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    // Accepting the dialog unchanged must bring the attributes back as they were: the selection
    // colour 77 and exactly two items.
    w.SRAttr.SelColor = 77;
    qvcomptest::WhenModal<TSRDrawAttrDlg>([](TSRDrawAttrDlg* d) { d->accept(); });
    w.p_mmiSet_Draw->trigger();
    EXPECT_EQ(w.SRAttr.SelColor, 77);
    EXPECT_EQ(w.SRAttr.size(), 2u);
}

TEST(SpreadViewer, RayCatalogCommandNeedsAFilledCatalogue)
{
    auto p = SpreadProject();
    ToolStubs tools;
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    // The new node's catalogue is empty, then it is missing.
    w.p_mmiSRC_SDb->trigger();
    EXPECT_TRUE(LogHas("Spread Database has not been created or is empty."));
    std::filesystem::remove(qvos::JoinPath(p.obsNode, sn::kRayTimeTable));
    qvtest::ClearMessageLog();
    w.p_mmiSRC_SDb->trigger();
    EXPECT_TRUE(LogHas("Spread Database has not been created or is empty."));
    Spin([] { return false; }, 200ms);
    EXPECT_TRUE(tools.Lines().empty());
    // Neither attempt may start a tool: the log stays empty and the child pid stays 0.
    EXPECT_EQ(w.ChildToolPid(), 0);
}

TEST(SpreadViewer, StartsTheEditorOrTheViewerOfTheCatalogue)
{
    for (const auto& [kind, name] :
         {std::pair{pkModelling, "Jorra"}, std::pair{pkFATomography, "Pindle"}}) {
        SCOPED_TRACE(name);
        auto p = SpreadProject(kind);
        // A couple fills the catalogue, so the command goes on to start a tool.
        p.AddCouple(0, kSources[0], kReceivers[0]);
        ToolStubs tools;
        DunaiStart s(p.obsNode, "Dunai");
        ASSERT_TRUE(s.Load());
        TTestDunaiWin& w = *s.w;
        (kind == pkModelling ? w.p_mmiSRC_SDb : w.p_mmiSRC_ODb)->trigger();
        EXPECT_NE(w.ChildToolPid(), 0);
        const std::string line = ToolStart(name, w.Project.NodeDir, w.Handle());
        EXPECT_TRUE(Spin([&] { return tools.Has(line); })) << line;
        // The stand-in ends without a record: the window stays as it was.
        EXPECT_TRUE(Spin([&] { return w.ChildToolPid() == 0; }));
        EXPECT_TRUE(w.isEnabled());
    }

    // A tool that cannot be started.
    qvtest::ClearMessageLog();
    auto p = SpreadProject();
    p.AddCouple(0, kSources[0], kReceivers[0]);
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    // An empty program folder makes the start fail; the folder is restored at once so later starts
    // find the tools.
    qvos::SetProgramDirForTesting(qvtest::MakeTempDir("noprograms"));
    s.w->p_mmiSRC_SDb->trigger();
    qvos::SetProgramDirForTesting("");
    EXPECT_TRUE(LogHas("Error launching the PINDLE module."));
    EXPECT_EQ(s.w->ChildToolPid(), 0);
}

TEST(SpreadViewer, TheRunningToolTakesTheWindowAndTheManagersCommands)
{
    auto p = SpreadProject();
    p.AddCouple(0, kSources[0], kReceivers[0]);
    ToolStubs tools;
    // These variables tell the test tool to keep a window and which records to post when it starts
    // and when it ends.
    tools.Set("MODE", "window");
    tools.Set("START", "3,217,141,self");
    tools.Set("END", "3,217,142,0");
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;

    // While a tool runs, a 141 from a process this window did not start changes nothing.
    tools.Set("START", "");
    w.p_mmiSRC_SDb->trigger();
    const pid_t silent = w.ChildToolPid();
    ASSERT_NE(silent, 0);
    // The record names pid 4242, not the child's, so the window stays enabled and takes no tool
    // window.
    TCInterProcMes(w.Handle(), 217, mmcStarted, std::uint32_t(4242)).Post(w.Handle(), ipcChild);
    Spin([] { return false; }, 100ms);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(w.ChildToolWnd, 0u);
    // A second click before the tool took the window starts no second tool.
    const std::string started = ToolStart("Jorra", w.Project.NodeDir, w.Handle());
    ASSERT_TRUE(Spin([&] { return tools.Has(started); }));
    // A tool is still running (pid not 0), so the second trigger keeps the same pid and the log
    // holds a single start line.
    w.p_mmiSRC_SDb->trigger();
    EXPECT_EQ(w.ChildToolPid(), silent);
    Spin([] { return false; }, 200ms);
    const std::vector<std::string> lines = tools.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), started), 1);
    // Killing the tool ends it without any record; the window notices the exit and clears the pid.
    ASSERT_EQ(::kill(silent, SIGTERM), 0);
    ASSERT_TRUE(Spin([&] { return w.ChildToolPid() == 0; }));
    tools.Set("START", "3,217,141,self");

    w.p_mmiSRC_SDb->trigger();
    // With START restored, the tool posts its record and the window disables itself while the tool
    // holds it.
    ASSERT_TRUE(Spin([&] { return !w.isEnabled(); }));
    const qvos::WindowHandle tool = w.ChildToolWnd;
    ASSERT_NE(tool, 0u);
    EXPECT_EQ(qvos::HandleProcess(tool), w.ChildToolPid());
    // Commands that would enable the window leave it to the tool.
    w.UpdateControls();
    EXPECT_FALSE(w.isEnabled());

    // Minimise and restore reach the tool as well.
    s.manager.Command(w.Handle(), mmcMinimize);
    s.manager.Command(w.Handle(), mmcRestore);
    EXPECT_TRUE(Spin([&] {
        return tools.Has("Jorra\tseen\tmessage\t1") && tools.Has("Jorra\tseen\tmessage\t2");
    }));

    // The tool's 142 gives the window back; its end that follows changes nothing more.
    TCInterProcMes(0, TCIpmSenderId::ProjectManager, mmcShutDown, std::uint32_t(0))
        .Post(tool, ipcCommand);
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
    EXPECT_EQ(w.ChildToolWnd, 0u);
    EXPECT_TRUE(Spin([&] { return w.ChildToolPid() == 0; }));

    // Started again, the manager's shut-down closes the window and reaches the tool.
    w.p_mmiSRC_SDb->trigger();
    ASSERT_TRUE(Spin([&] { return !w.isEnabled(); }));
    const qvos::WindowHandle again = w.ChildToolWnd;
    // With a tool running, the manager's shut-down is forwarded to the tool as message 3 and the
    // window closes.
    s.manager.Command(w.Handle(), mmcShutDown);
    EXPECT_TRUE(Spin([&] { return tools.Has("Jorra\tseen\tmessage\t3"); }));
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    // The second tool is shut down too, so it does not outlive the test.
    TCInterProcMes(0, TCIpmSenderId::ProjectManager, mmcShutDown, std::uint32_t(0))
        .Post(again, ipcCommand);
}

TEST(SpreadViewer, AToolThatEndsWithoutItsCloseRecordGivesTheWindowBack)
{
    auto p = SpreadProject();
    p.AddCouple(0, kSources[0], kReceivers[0]);
    ToolStubs tools;
    // No END record is set, so the tool ends silently and the window recovers only through the
    // child's exit.
    tools.Set("START", "3,217,141,self");
    DunaiStart s(p.obsNode, "Dunai");
    ASSERT_TRUE(s.Load());
    TTestDunaiWin& w = *s.w;
    w.p_mmiSRC_SDb->trigger();
    ASSERT_TRUE(Spin([&] { return tools.Has(ToolStart("Jorra", w.Project.NodeDir, w.Handle())); }));
    EXPECT_TRUE(Spin([&] { return w.ChildToolPid() == 0; }));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(w.ChildToolWnd, 0u);

    // A 142 enables the window whoever sends it.
    w.setEnabled(false);
    // The record carries no window handle and sender 217, yet the window enables itself.
    TCInterProcMes(0, 217, mmcClosed, std::uint32_t(0)).Post(w.Handle(), ipcChild);
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
}
