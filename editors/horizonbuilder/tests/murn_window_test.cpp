// The horizon builder's window in the test process against the fake manager, on generated
// observation nodes: start-up, the "HBUILD" settings, the drawing of the feasible points and the
// envelope, the rubber-band selection, the child programs it starts (the stand-in child under
// the names Vesk, Lusk, Tuskel and Quib) and their records, and its two small dialogs.
#include "editors/horizonbuilder/murn_dialogs.h"
#include "editors/horizonbuilder/tests/murn_fixture.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <csignal>
#include <fstream>

using namespace murntest;
using viewertest::Spin;
using namespace std::chrono_literals;

namespace
{

namespace sn = SharedNames;

// Tests the horizon builder window inside the test process on generated observation nodes. Each
// test builds a MurnNode, may write feasible points, a horizon, eik or settings to it, then opens
// the window through MurnStart and Load. The tests act on the window through menu actions, popups
// and posted inter-process records. Child programs log lines to ChildStubs, which the tests match
// by prefix; its MODE, START and END settings choose how a started child behaves and what it
// reports. Spin waits for asynchronous effects, and the pixel helpers compare screen or exported
// images with the two layer colours.
TColor PixelOf(const QImage& image, QPoint at)
{
    const QRgb c = image.pixel(at);
    // Red goes to the low byte and blue to bits 16 to 23. So kFpsColor 0x0000C0 compares equal to
    // a pixel with red 192, and kEnvColor 0xC00000 to one with blue 192.
    return static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
}

bool HasPrefix(const ChildStubs& children, const std::string& prefix)
{
    // rfind with position 0 can only match at the start, so this is a prefix test that never scans
    // further along the line.
    for (const std::string& l : children.Lines())
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

int CountPrefix(const ChildStubs& children, const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : children.Lines())
        n += l.rfind(prefix, 0) == 0;
    return n;
}

// The two colours differ from each other and from white, so a single sampled pixel tells which
// layer drew it.
constexpr TColor kFpsColor = 0x0000C0;
constexpr TColor kEnvColor = 0xC00000;

// Feasible points 1 to 4 with the horizon 1, 3, 4: point 2 lies far above the envelope.
void Layers(MurnNode& node)
{
    // Entries read as id, x, z. The horizon ids 1, 3, 4 give an envelope through (5,-10), (45,-14)
    // and (85,-12), so point 2 at (25,-3) can only ever be painted by the feasible-point layer.
    node.WriteFps({{1, 5.0, -10.0}, {2, 25.0, -3.0}, {3, 45.0, -14.0}, {4, 85.0, -12.0}});
    node.WriteHorizon({1, 3, 4});
}

void Paint(TTestMurnWin& w)
{
    // Index 2 is the feasible-point layer and index 3 the envelope, as the flags popup test
    // confirms. Size-8 nodes without borders make the centre pixel the plain node colour.
    w.SRAttr[2].NodeColor = kFpsColor;
    w.SRAttr[2].NodeSize = 8;
    w.SRAttr[3].NodeColor = kEnvColor;
    w.SRAttr[3].NodeSize = 8;
    w.SRAttr[3].ShowBorder = false;
    w.SRAttr[2].ShowBorder = false;
    // The spread stays out of the way.
    w.SRAttr[0].Visible = w.SRAttr[1].Visible = false;
}

TColor ColourAt(TTestMurnWin& w, float x, float z)
{
    // The result depends on the current zoom and on the last Redraw, because the screen image is
    // only as fresh as the last redraw.
    const TPoint pt = w.GridPlotter().RealToScreen(BCFPoint(x, z, 0.0f));
    return PixelOf(w.p_imgMain->ScreenImage(), QPoint(pt.x, pt.y));
}

} // namespace

TEST(HorizonBuilderWindow, StartsWithItsIdentityAndTheWaveOfTheNode)
{
    // In MurnNode's data, waves 10 and 11 are reflected and wave 12 is a head wave; only the head
    // wave shows the four boundary-velocity actions.
    for (const auto& [wave, text] :
         {std::pair{10, "Wave ID = 10  (Reflected)"}, std::pair{11, "Wave ID = 11  (Reflected)"},
          std::pair{12, "Wave ID = 12  (Head)"}}) {
        SCOPED_TRACE(wave);
        MurnNode node(wave);
        MurnStart s(node.Node(), "Murn");
        ASSERT_TRUE(s.begun);
        ASSERT_TRUE(s.Load());
        TTestMurnWin& w = *s.w;
        EXPECT_EQ(w.AppInfo.ProgId, 213);
        EXPECT_EQ(w.AppInfo.Acronym, "MURNB");
        EXPECT_EQ(w.AppInfo.Name, "Horizon Builder");
        EXPECT_EQ(w.WaveId, wave);
        EXPECT_EQ(w.p_panWave->text().toStdString(), text);
        const bool head = wave == 12;
        for (QAction* a : {w.p_mmiHrz_Vbnd, w.p_mmiHrz_VbShow, w.p_bnHrzVbnd, w.p_bnHrzVbShow})
            EXPECT_EQ(a->isVisible(), head) << a->objectName().toStdString();
        EXPECT_FALSE(w.p_bnSRCs->isVisible());
        EXPECT_FALSE(w.p_mmiHelp_Topic->isVisible());
        // Nothing to build from: no feasible points yet.
        EXPECT_FALSE(w.p_mmiHrz_Build->isEnabled());
        EXPECT_FALSE(w.p_mmiFile_Save->isEnabled());
        // Close goes through the manager and returns the record the window sends as it ends; a
        // normal close gives mmcClosed.
        const auto closed = s.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
    }
}

// F1 and the Help topic item open the horizon builder's own topic, not the spread viewer's the
// window is built on.
TEST(HorizonBuilderWindow, HelpOpensTheHorizonBuildersTopic)
{
    MurnNode node(10);
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    const viewertest::THelpOpened opened = viewertest::HelpOpenedBy(*s.w);
    EXPECT_EQ(opened.f1, "335.html");
    EXPECT_EQ(opened.topicItem, "335.html");
}

TEST(HorizonBuilderWindow, ACatalogueOfTheFirstArrivalsOnlyStopsTheStart)
{
    // Wave 0 yields a catalogue with neither reflections nor refractions. Load fails, the message
    // is logged, and the window ends with mmcEndedEmpty instead of mmcClosed.
    MurnNode node(0);
    MurnStart s(node.Node(), "Murn");
    EXPECT_FALSE(s.Load());
    EXPECT_TRUE(LogHas("Ray Catalog contains data that are neither reflections nor refractions."))
        << testing::PrintToString(qvtest::MessageLogLines());
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcEndedEmpty);
}

TEST(HorizonBuilderWindow, SettingsOfTheHorizonSection)
{
    for (const bool horizon : {true, false}) {
        SCOPED_TRACE(horizon);
        MurnNode node(11);
        // Ten feasible points in both runs; only the first run adds a three-point horizon.
        node.WriteFps(TenPoints());
        if (horizon)
            node.WriteHorizon({1, 2, 3});
        const std::string file = qvos::JoinPath(node.Node(), sn::kLocalSettingsFile);
        {
            qvset::IniFile ini(file);
            ini.WriteInteger("HBUILD", "Smooth", 0);
            // ID, shape, nodes, size, colour, border, border colour, links, width
            ini.WriteString("HBUILD", "EnvAttr", "0,0,0,6,1,0,0,0,2");
            ini.WriteString("HBUILD", "FPSAttr", "0,0,0,4,1,0,0,1,1");
        }
        MurnStart s(node.Node(), "Murn");
        ASSERT_TRUE(s.Load());
        TTestMurnWin& w = *s.w;
        // The stored Smooth of 0 is overridden when a horizon exists: the level becomes 1, and
        // Close writes that level back as Smooth.
        EXPECT_EQ(w.RefineLevel, horizon ? 1 : 0);
        EXPECT_EQ(w.Envelope.size(), horizon ? 3u : 0u);
        ASSERT_EQ(w.SRAttr.size(), 4u);
        // The colour 1 and links 0 written in EnvAttr are not kept: the envelope comes up with
        // colour 7658236 and links on. FPSAttr's colour 1 and links 1 likewise give colour 0 and
        // links off.
        EXPECT_EQ(w.SRAttr[3].NodeColor, 7658236);
        EXPECT_TRUE(w.SRAttr[3].ShowLinks);
        EXPECT_EQ(w.SRAttr[3].NodeSize, 6);
        EXPECT_EQ(w.SRAttr[2].NodeColor, 0);
        EXPECT_FALSE(w.SRAttr[2].ShowLinks);
        EXPECT_TRUE(w.SRAttr[2].ShowNodes);
        EXPECT_EQ(w.SRAttr[2].NodeSize, 4);
        ASSERT_TRUE(s.Close());
        qvset::IniFile ini(file);
        EXPECT_EQ(ini.ReadInteger("HBUILD", "Smooth", -1), horizon ? 1 : 0);
        // Size 6 and width 2 survive the round trip; only the colour and links fields differ from
        // what was written.
        EXPECT_EQ(ini.ReadString("HBUILD", "EnvAttr", ""), "0,0,0,6,7658236,0,0,1,2");
    }
}

TEST(HorizonBuilderWindow, TheFlagsPopupSwitchesEachLayerAlone)
{
    MurnNode node(11);
    Layers(node);
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    Paint(w);
    // Redraw follows Paint so the screen image shows the new attributes before any pixel is
    // sampled.
    w.Redraw(kAllParts, 0);
    EXPECT_EQ(ColourAt(w, 25.0f, -3.0f), kFpsColor);
    EXPECT_EQ(ColourAt(w, 45.0f, -14.0f), kEnvColor);

    // The signal is emitted directly, so the popup refreshes its enabled and checked states
    // without being shown.
    w.p_pmSRFlags->aboutToShow();
    EXPECT_TRUE(w.p_pmSRFlags_FPS->isEnabled());
    EXPECT_TRUE(w.p_pmSRFlags_FPS->isChecked());
    EXPECT_TRUE(w.p_pmSRFlags_Env->isEnabled());
    EXPECT_TRUE(w.p_pmSRFlags_Env->isChecked());

    // Triggering a flag hides only its own layer and repaints the image at once, with no separate
    // Redraw call.
    w.p_pmSRFlags_FPS->trigger();
    EXPECT_FALSE(w.SRAttr[2].Visible);
    EXPECT_TRUE(w.SRAttr[3].Visible);
    EXPECT_NE(ColourAt(w, 25.0f, -3.0f), kFpsColor);
    EXPECT_EQ(ColourAt(w, 45.0f, -14.0f), kEnvColor);
    w.p_pmSRFlags->aboutToShow();
    EXPECT_FALSE(w.p_pmSRFlags_FPS->isChecked());

    // Turning FPS back on and the envelope off leaves the feasible points as the only layer drawn.
    w.p_pmSRFlags_FPS->trigger();
    w.p_pmSRFlags_Env->trigger();
    EXPECT_TRUE(w.SRAttr[2].Visible);
    EXPECT_FALSE(w.SRAttr[3].Visible);
    EXPECT_EQ(ColourAt(w, 25.0f, -3.0f), kFpsColor);
    // The feasible point under the envelope's node shows now.
    EXPECT_EQ(ColourAt(w, 45.0f, -14.0f), kFpsColor);
}

TEST(HorizonBuilderWindow, APictureHoldsBothLayersOverTheWholeDomain)
{
    MurnNode node(11);
    Layers(node);
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    Paint(w);
    // The window looks at the left part only.
    w.RBRect = BCFRect(0.0f, 0.0f, 40.0f, -20.0f);
    w.p_pmiRB_ZoomClick(60);
    // The zoom must be in effect before the overlay is drawn, otherwise the test would prove
    // nothing about the view being ignored.
    ASSERT_EQ(w.GridPlotter().GetZoomLevel(), 1);
    QImage image(220, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    // The domain x 0..100, z 0..-20 goes into the rectangle from (10,10) to (210,110).
    w.DrawExportOverlay(&canvas, BCFRect(0.0f, 0.0f, 100.0f, -20.0f), TRect(10, 10, 210, 110));
    // x maps 2 pixels a unit from 10, z 5 pixels a unit down from 10.
    auto at = [](float x, float z) {
        return QPoint(10 + static_cast<int>(x * 2.0f), 10 + static_cast<int>(-z * 5.0f));
    };
    EXPECT_EQ(PixelOf(image, at(25.0f, -3.0f)), kFpsColor);
    // Points at x 45 and 85 lie outside the zoomed view, so their colour shows the view was
    // ignored; (45,-14) lands on pixel (100,80).
    EXPECT_EQ(PixelOf(image, at(45.0f, -14.0f)), kEnvColor);
    EXPECT_EQ(PixelOf(image, at(85.0f, -12.0f)), kEnvColor);
    // The envelope's links between its points.
    EXPECT_EQ(PixelOf(image, at(65.0f, -13.0f)), kEnvColor);
}

TEST(HorizonBuilderWindow, TheRubberBandSelectsEnvelopePoints)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // A horizon over all ten ids gives ten envelope points.
    ASSERT_EQ(w.Envelope.size(), 10u);

    // Points at x 25 .. 55 (z -12 .. -15) in the band.
    w.RBRect = BCFRect(20.0f, -11.5f, 60.0f, -20.0f);
    w.PrepareRBPopup();
    EXPECT_TRUE(w.p_pmRBgd_Left->isEnabled());
    EXPECT_TRUE(w.p_pmRBgd_Hpnt->isEnabled());
    // Left selects the single entry 2 from this band, while Hpnt below selects entries 2 to 5.
    w.p_pmRBgd_Left->trigger();
    EXPECT_EQ(w.Selection, (std::vector<int>{2}));
    EXPECT_TRUE(w.CanSelectSubgrid());
    w.PrepareSelPopup();
    EXPECT_TRUE(w.p_pmiSel_Excl->isEnabled());
    // With a selection the band selects no more.
    w.PrepareRBPopup();
    EXPECT_FALSE(w.p_pmRBgd_Left->isEnabled());

    // Killing the selection empties it, which turns Excl off and lets the band select again.
    w.p_pmiSel_KillClick();
    EXPECT_TRUE(w.Selection.empty());
    w.PrepareSelPopup();
    EXPECT_FALSE(w.p_pmiSel_Excl->isEnabled());

    w.PrepareRBPopup();
    w.p_pmRBgd_Hpnt->trigger();
    EXPECT_EQ(w.Selection, (std::vector<int>{2, 3, 4, 5}));
    // A double click on the image clears the selection as well.
    w.p_imgMainDblClick();
    EXPECT_TRUE(w.Selection.empty());

    // The first point at or after the band's left edge lies above it: every point inside.
    w.RBRect = BCFRect(20.0f, -12.5f, 60.0f, -20.0f);
    w.PrepareRBPopup();
    // With the top edge lowered to -12.5, Left returns entries 3, 4 and 5 instead of 2.
    w.p_pmRBgd_Left->trigger();
    EXPECT_EQ(w.Selection, (std::vector<int>{3, 4, 5}));
}

TEST(HorizonBuilderWindow, ChildCommandLinesFollowTheWaveAndTheModel)
{
    for (const auto& [wave, name] :
         {std::pair{10, "Vesk"}, std::pair{11, "Vesk"}, std::pair{12, "Lusk"}}) {
        SCOPED_TRACE(wave);
        MurnNode node(wave);
        ChildStubs children;
        MurnStart s(node.Node(), "Murn");
        ASSERT_TRUE(s.Load());
        TTestMurnWin& w = *s.w;
        w.p_mmiHrz_FPS->trigger();
        // The expected record line is built from the program name, node folder, window handle and
        // arguments. Waves 10 and 11 start Vesk and wave 12 starts Lusk, each with the wave as the
        // only argument.
        const std::string line = ChildStubs::Start(name, w.Project.NodeDir, w.Handle(), {wave});
        EXPECT_TRUE(Spin([&] { return children.Has(line); })) << line;
        // The stand-in ends without records: the window stays as it was.
        EXPECT_TRUE(Spin([&] { return w.FpsBuilderPid() == 0; }));
        EXPECT_TRUE(w.isEnabled());
    }

    // 40 columns of 25 nodes: nodes of a column first.
    MurnNode node(12, 40, 25);
    ChildStubs children;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    w.p_mmiHrz_VbndClick();
    const std::string line =
        ChildStubs::Start("Tuskel", w.Project.NodeDir, w.Handle(), {12, 25, 40});
    EXPECT_TRUE(Spin([&] { return children.Has(line); })) << line;

    // An unsaved envelope is refused.
    w.ModifiedCount = 1;
    w.p_mmiHrz_VbndClick();
    EXPECT_TRUE(LogHas("Horizon must be saved before computing boundary velocity."));
    // A predicate that never holds makes Spin simply wait 100 ms, giving a wrongly started child
    // time to log its start.
    Spin([] { return false; }, 100ms);
    // The single Tuskel start is the one from the first click.
    EXPECT_EQ(CountPrefix(children, "Tuskel\tstart"), 1);
}

TEST(HorizonBuilderWindow, ChildrenThatCannotStartAreTold)
{
    MurnNode node(12);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // An empty temporary program folder makes every child launch fail.
    qvos::SetProgramDirForTesting(qvtest::MakeTempDir("noprograms"));
    // Answer presets the reply to the next question; "ok" lets the FPS command continue past its
    // warning.
    Answer("ok");
    w.p_mmiHrz_FPSClick();
    EXPECT_TRUE(LogHas("Existing FPS and horizon will be destroyed."));
    EXPECT_TRUE(LogHas("Error launching FPS Calculator."));
    // The data are read back.
    EXPECT_TRUE(s.dm->FpsOpen());
    EXPECT_EQ(w.Envelope.size(), 3u);
    w.p_mmiHrz_VbndClick();
    EXPECT_TRUE(LogHas("Error launching Boundary Velocity Calculator."));
    qvtest::ClearMessageLog();
    // The log is cleared first, so the check sees only the message from this click.
    w.p_mmiServ_QuibClick();
    EXPECT_TRUE(LogHas("Error launching Boundary Velocity Calculator."));
    // The program folder is reset with an empty string before ChildStubs is used below.
    qvos::SetProgramDirForTesting("");

    // Declining the question starts nothing and keeps the data.
    ChildStubs children;
    Answer("cancel");
    w.p_mmiHrz_FPSClick();
    Spin([] { return false; }, 100ms);
    // Lusk is the builder for this wave-12 node, so the absence of any Lusk line means nothing was
    // started.
    EXPECT_FALSE(HasPrefix(children, "Lusk"));
    EXPECT_TRUE(s.dm->FpsOpen());
    EXPECT_EQ(w.Envelope.size(), 3u);

    qvos::SetProgramDirForTesting(qvtest::MakeTempDir("noprograms"));
    Answer("ok");
    // A horizon table that cannot be read back is told as well.
    {
        // The table is truncated and overwritten with text, so after the failed launch no envelope
        // can be read back.
        std::ofstream garbage(node.HorizonTable(), std::ios::binary | std::ios::trunc);
        garbage << "no table here, only text long enough to be taken for a file header";
    }
    qvtest::ClearMessageLog();
    w.p_mmiHrz_FPSClick();
    EXPECT_TRUE(LogHas("Error launching FPS Calculator."));
    // Three lines are expected since the clear: the warning, the launch error and one more for the
    // unreadable table.
    EXPECT_EQ(qvtest::MessageLogLines().size(), 3u)
        << testing::PrintToString(qvtest::MessageLogLines());
    EXPECT_TRUE(w.Envelope.empty());
    qvos::SetProgramDirForTesting("");
    // The preset answer is removed so later tests get no preset reply.
    unsetenv("QUORVEL_MESSAGE_ANSWER");
}

TEST(HorizonBuilderWindow, TheBuilderTakesTheWindowUntilItEnds)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    ChildStubs children;
    // MODE window keeps the child running, and START sets the record it sends once started. When
    // that record arrives, the window disables itself and records FpsBuilderWnd.
    children.Set("MODE", "window");
    children.Set("START", "3,215,141,self");
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    Answer("ok");
    w.p_mmiHrz_FPSClick();
    ASSERT_TRUE(Spin([&] { return !w.isEnabled(); }));
    EXPECT_NE(w.FpsBuilderWnd, 0u);
    // The recorded builder window must belong to the same process the window started.
    EXPECT_EQ(qvos::HandleProcess(w.FpsBuilderWnd), w.FpsBuilderPid());
    // The feasible-point table stays closed while the builder runs.
    EXPECT_FALSE(s.dm->FpsOpen());
    // Commands that would enable the window leave it to the builder.
    w.UpdateControls();
    EXPECT_FALSE(w.isEnabled());

    // Killed after its 141: handled as a failed end.
    ASSERT_EQ(::kill(w.FpsBuilderPid(), SIGKILL), 0);
    // No end record arrives; the process exit alone re-enables the window and clears
    // FpsBuilderWnd, and Build stays off.
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
    EXPECT_EQ(w.FpsBuilderWnd, 0u);
    EXPECT_FALSE(w.p_mmiHrz_Build->isEnabled());

    // Ending with 142 and a failure: enabled, nothing to build from.
    children.Set("MODE", "exit");
    // END sets the record the child sends before exiting; a last field of 3 here gives the failed
    // end, and 0 below the successful one.
    children.Set("END", "3,215,142,3");
    w.p_mmiHrz_FPSClick();
    ASSERT_TRUE(Spin([&] { return w.FpsBuilderPid() == 0; }));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.p_mmiHrz_Build->isEnabled());
    EXPECT_FALSE(s.dm->FpsOpen());

    // Success: the new feasible points are read.
    children.Set("END", "3,215,142,0");
    w.p_mmiHrz_FPSClick();
    ASSERT_TRUE(Spin([&] { return w.FpsBuilderPid() == 0; }));
    EXPECT_TRUE(s.dm->FpsOpen());
    EXPECT_TRUE(w.p_mmiHrz_Build->isEnabled());
    unsetenv("QUORVEL_MESSAGE_ANSWER");
}

// The builder writes "eik.db" while the window runs: the boundary velocity follows without a
// restart once the horizon built from the new points is saved, and a failed run that took the
// table away takes the command with it.
TEST(HorizonBuilderWindow, ANewBuildEnablesTheBoundaryVelocityOnceTheHorizonIsSaved)
{
    MurnNode node(12);
    node.WriteFps(TenPoints());
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    EXPECT_FALSE(s.dm->EikExists());
    // The stand-in builder ends with the result; the tables are the test's (written while no
    // stand-in holds the program folder, where the sample tables are looked for).
    const auto runBuilder = [&](const char* result) {
        ChildStubs children;
        children.Set("MODE", "exit");
        children.Set("END", std::string("3,216,142,") + result);
        w.p_mmiHrz_FPSClick();
        // Both conditions are awaited, so the window has handled the end of the run and not just
        // noticed the exit.
        return Spin([&] { return w.FpsBuilderPid() == 0 && w.isEnabled(); });
    };
    // eik.db is written before the run and only read after it.
    node.WriteEik();
    Answer("ok");
    ASSERT_TRUE(runBuilder("0"));
    ASSERT_TRUE(w.p_mmiHrz_Build->isEnabled());
    w.p_mmiHrz_Build->trigger();
    // After Build the envelope is unsaved, so Vbnd stays off until Save brings ModifiedCount back
    // to 0.
    EXPECT_FALSE(w.p_mmiHrz_Vbnd->isEnabled());
    w.p_mmiFile_Save->trigger();
    ASSERT_EQ(w.ModifiedCount, 0);
    EXPECT_TRUE(w.p_mmiHrz_Vbnd->isEnabled());
    EXPECT_TRUE(w.p_bnHrzVbnd->isEnabled());

    // The table is removed before a failed run; the window checks again after the run and turns
    // Vbnd off.
    ASSERT_TRUE(RemoveTable(node.Node(), "eik.db"));
    ASSERT_TRUE(runBuilder("3"));
    EXPECT_FALSE(s.dm->EikExists());
    EXPECT_FALSE(w.p_mmiHrz_Vbnd->isEnabled());
    unsetenv("QUORVEL_MESSAGE_ANSWER");
}

// Murn holds its node for its life; the builders and evaluators it starts change the node
// under its lock, so each can take the node at its start.
TEST(HorizonBuilderWindow, TheChildrenItStartsCanTakeItsNode)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    std::string message;
    std::string notice;
    // What Murn's start does before the window is made.
    const qvos::NodeHold held = qvdb::TakeNode(node.Node(), &message, &notice);
    ASSERT_TRUE(held.Held()) << message;
    ChildStubs children;
    // NODE_ARG makes the child log a node line. The expected "node held" line shows the child got
    // the node while this test and the window hold it.
    children.Set("NODE_ARG", "1");
    children.Set("START", "3,215,141,self");
    children.Set("END", "3,215,142,0");
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    Answer("ok");
    w.p_mmiHrz_FPSClick();
    ASSERT_TRUE(Spin(
        [&] { return HasPrefix(children, "Vesk\tnode") || HasPrefix(children, "Lusk\tnode"); }));
    EXPECT_TRUE(children.Has("Vesk\tnode held") || children.Has("Lusk\tnode held"));
    ASSERT_TRUE(Spin([&] { return w.FpsBuilderPid() == 0 && w.isEnabled(); }));
    unsetenv("QUORVEL_MESSAGE_ANSWER");
}

TEST(HorizonBuilderWindow, TheEvaluatorsRecordSetsTheBoundaryVelocities)
{
    MurnNode node(12);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3});
    node.WriteEik();
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    EXPECT_TRUE(w.p_mmiHrz_Vbnd->isEnabled());
    EXPECT_FALSE(w.p_mmiHrz_VbShow->isEnabled());
    // Setting BndVelSmoothing to 4 makes its reset to 1 by the closing record visible.
    w.BndVelSmoothing = 4;
    const auto post = [&](std::uint16_t code, std::uint32_t value) {
        // Records are posted as if sent by the boundary-velocity child on its channel. mmcStarted
        // carries 77, which the window keeps as BndVelEvalWnd.
        TCInterProcMes(0, TCIpmSenderId::BoundaryVelocity, code, value)
            .Post(w.Handle(), ipcChildTuskel);
    };
    post(mmcStarted, 77);
    ASSERT_TRUE(Spin([&] { return !w.isEnabled(); }));
    EXPECT_EQ(w.BndVelEvalWnd, 77u);
    // A close with 0 re-enables the window, loads the boundary velocities, resets the smoothing
    // and turns on both show controls.
    post(mmcClosed, 0);
    ASSERT_TRUE(Spin([&] { return w.isEnabled(); }));
    EXPECT_TRUE(s.dm->HasBndVel());
    EXPECT_EQ(w.BndVelSmoothing, 1);
    EXPECT_TRUE(w.p_mmiHrz_VbShow->isEnabled());
    EXPECT_TRUE(w.p_bnHrzVbShow->isEnabled());
    // A later close with 2 drops the velocities again and disables VbShow.
    post(mmcClosed, 2);
    ASSERT_TRUE(Spin([&] { return !s.dm->HasBndVel(); }));
    EXPECT_FALSE(w.p_mmiHrz_VbShow->isEnabled());
}

TEST(HorizonBuilderWindow, TheManagersShutDownReachesTheRunningBuilder)
{
    MurnNode node(11);
    ChildStubs children;
    children.Set("MODE", "window");
    children.Set("START", "3,215,141,self");
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    w.p_mmiHrz_FPSClick();
    ASSERT_TRUE(Spin([&] { return !w.isEnabled(); }));
    // The shut-down is sent to Murn while the builder holds the window; the child's seen line
    // shows Murn passed it on before closing.
    s.manager.Command(w.Handle(), mmcShutDown);
    EXPECT_TRUE(Spin([&] { return HasPrefix(children, "Vesk\tseen\t"); }))
        << testing::PrintToString(children.Lines());
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
}

TEST(HorizonBuilderWindow, TheDepthEvaluatorIsBroughtForwardAndShutDownWithTheWindow)
{
    MurnNode node(11);
    ChildStubs children;
    children.Set("MODE", "window");
    children.Set("START", "5,237,141,self");
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // Quib runs alongside the window without disabling it.
    w.p_mmiServ_Quib->trigger();
    ASSERT_TRUE(Spin([&] { return w.DepthEvalWnd != 0; }));
    // The window stays enabled while the evaluator runs.
    EXPECT_TRUE(w.isEnabled());
    // A second trigger starts no second Quib; the running one is sent a message it logs as seen,
    // and Close sends it another.
    w.p_mmiServ_Quib->trigger();
    EXPECT_TRUE(Spin([&] { return children.Has("Quib\tseen\t20\t213\t145\t0"); }));
    EXPECT_EQ(CountPrefix(children, "Quib\tstart"), 1);
    ASSERT_TRUE(s.Close());
    EXPECT_TRUE(Spin([&] { return children.Has("Quib\tseen\t20\t213\t147\t0"); }));
}

TEST(HorizonBuilderWindow, TheRayCatalogueToolKeepsItsOwnRecordsOnTheBuildersChannel)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    ChildStubs children;
    children.Set("MODE", "window");
    children.Set("START", "3,217,141,self");
    children.Set("END", "3,217,142,0");
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    ASSERT_TRUE(s.dm->FpsOpen());
    w.p_mmiSRC_SDb->trigger();
    ASSERT_TRUE(Spin([&] { return !w.isEnabled(); }));
    EXPECT_NE(w.ChildToolWindow(), 0u);
    // The tool is no feasible-point-set builder: the builder's state stays as it was.
    EXPECT_EQ(w.FpsBuilderWnd, 0u);
    EXPECT_EQ(w.FpsBuilderPid(), 0);
    // The tool is shut down by a project-manager command posted straight to its window; Murn must
    // then notice the end and re-enable itself.
    TCInterProcMes(0, TCIpmSenderId::ProjectManager, mmcShutDown, std::uint32_t(0))
        .Post(w.ChildToolWindow(), ipcCommand);
    EXPECT_TRUE(Spin([&] { return w.isEnabled() && w.ChildToolPid() == 0; }));
    EXPECT_EQ(w.FpsBuilderWnd, 0u);
    // The feasible-point table is open again after the tool ends.
    EXPECT_TRUE(s.dm->FpsOpen());
}

TEST(HorizonBuilderWindow, TheDrawingAttributesDialogHasFourRows)
{
    MurnNode node(11);
    Layers(node);
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;

    TCurveAttrVect attr;
    // Four attribute entries match the dialog's four rows.
    attr.resize(4);
    TMurnDrawAttrDlg dialog;
    dialog.SetAttrVect(attr);
    const std::pair<const char*, int> rows[] = {
        {" Sources", 2}, {" Receivers", 3}, {" FPS", 5}, {" Envelope", 4}};
    for (int i = 0; i < 4; ++i) {
        std::string caption;
        int image = -1;
        dialog.p_lvObjectData(i, caption, image);
        EXPECT_EQ(caption, rows[i].first);
        EXPECT_EQ(image, rows[i].second);
    }
    for (const int row : {0, 1, 2, 3}) {
        SCOPED_TRACE(row);
        dialog.SelectItem(row);
        // Only the envelope row enables the node, link and line-width controls; the shape button
        // is on for the FPS and envelope rows.
        const bool all = row == 3;
        EXPECT_EQ(dialog.p_cbnNodes->isEnabled(), all);
        EXPECT_EQ(dialog.p_cbnLinks->isEnabled(), all);
        EXPECT_EQ(dialog.p_bnLWidth->isEnabled(), all);
        EXPECT_EQ(dialog.p_bnNShape->isEnabled(), row > 1);
    }

    // Cancel changes neither the attributes nor the picture.
    const std::string before =
        w.SRAttr.GetAsString() + w.SRAttr[2].GetAsString() + w.SRAttr[3].GetAsString();
    // The window's layout settles first.
    Spin([] { return false; }, 300ms);
    w.Redraw(kAllParts, 0);
    const QImage picture = w.p_imgMain->ScreenImage().copy();
    // WhenModal runs the callback once the dialog is modal; selecting the envelope row before
    // reject tests that cancelling also discards a changed selection.
    qvcomptest::WhenModal<TMurnDrawAttrDlg>([](TMurnDrawAttrDlg* d) {
        d->SelectItem(3);
        d->reject();
    });
    w.p_mmiSet_Draw->trigger();
    EXPECT_EQ(w.SRAttr.GetAsString() + w.SRAttr[2].GetAsString() + w.SRAttr[3].GetAsString(),
              before);
    const QImage after = w.p_imgMain->ScreenImage();
    ASSERT_EQ(after.size(), picture.size());
    int differ = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            differ += after.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(w.SRAttr.size(), 4u);
}

TEST(HorizonBuilderWindow, TheListShowsTheBuildersPictures)
{
    MurnNode node(11);
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // Each mode uses a single picture for every list entry; both the index and the rendered icon
    // are checked.
    for (const auto& [mode, image] : {std::pair{'R', 56}, std::pair{'S', 54}}) {
        s.dm->SetMode(mode);
        TSRListMurnDlg list(*s.dm);
        list.Setup(w.Handle());
        ASSERT_EQ(list.p_lvSR->topLevelItemCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const auto id = list.p_lvSR->topLevelItem(i)->text(0).toInt();
            EXPECT_EQ(list.GetItemImage(id), image);
            EXPECT_EQ(list.p_lvSR->topLevelItem(i)->icon(0).pixmap(16).toImage(),
                      s.dm->p_imlMain.Icon(image).pixmap(16).toImage());
        }
    }
    std::string caption;
    // The menu opens the list as a modal dialog, so its caption is read inside WhenModal before
    // reject closes it.
    qvcomptest::WhenModal<TSRListMurnDlg>([&](TSRListMurnDlg* d) {
        caption = d->windowTitle().toStdString();
        d->reject();
    });
    w.p_mmiSRC_ListClick();
    EXPECT_EQ(caption, "List of Sources");
}
