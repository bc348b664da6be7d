// The horizon commands of the builder's window and the boundary velocity dialog on generated
// nodes: build, refine, undo, exclude, save, discard, close and export, and the dialog's
// smoothing, graph, hints, records and outputs.
#include "editors/horizonbuilder/murn_bndvel_dlg.h"
#include "editors/horizonbuilder/tests/murn_fixture.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/help/haddix.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/ui/hint_window.h"
#include "platform/ui/testing/layout_check.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace murntest;
using viewertest::Spin;
using namespace std::chrono_literals;

namespace
{

namespace fs = std::filesystem;

// Xs and Ys copy the coordinates in curve order, so a whole curve can be checked with one vector
// equality.
std::vector<float> Xs(const TCQV2Curve& c)
{
    std::vector<float> out;
    for (const TCFCrvPoint& p : c)
        out.push_back(p.x);
    return out;
}

std::vector<float> Ys(const TCQV2Curve& c)
{
    std::vector<float> out;
    for (const TCFCrvPoint& p : c)
        out.push_back(p.y);
    return out;
}

// Answers of the boxes and the file dialogs, taken back at the end of a test.
class Answers
{
  public:
    // Tests declare Answers before MurnStart, so it is destroyed after the window; the answers
    // therefore still hold for any box the window's close raises.
    ~Answers()
    {
        unsetenv("QUORVEL_MESSAGE_ANSWER");
        unsetenv("QUORVEL_DIALOG_ANSWER");
    }
    void Box(const char* answer) { setenv("QUORVEL_MESSAGE_ANSWER", answer, 1); }
    void Path(const std::string& path) { setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1); }
};

// Makes a file undeletable (on) or deletable again: its folder read-only, and the file itself
// immutable where that needs more than permissions (root).
bool Pin(const std::string& folder, const std::string& file, bool on)
{
    // The folder goes read-only first; that already stops a non-root process from unlinking its
    // entries. Root ignores directory permissions, so only then is the file's immutable flag set
    // too.
    fs::permissions(folder, on ? fs::perms(0555) : fs::perms(0755));
    if (::geteuid() != 0)
        return true;
    // Returns false when the file cannot be opened or the flag cannot be read or written, as on
    // file systems without that attribute; callers then undo the pin and skip the test.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first so only the immutable bit changes. Because of the &&,
    // SETFLAGS is not attempted after a failed GETFLAGS, and the descriptor is closed on both
    // paths.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Opens its own data module so it reads what is on disk, not the window's copy. It uses EXPECT
// rather than ASSERT because ASSERT can only return from a void function. The velocity range lo
// and hi is read but not used.
std::vector<float> StoredVelocities(const std::string& node)
{
    TMurnData dm;
    std::int16_t wave = 0;
    EXPECT_EQ(dm.InitNode(node, wave), 0);
    TCQV2Curve c;
    float lo = 0.0f;
    float hi = 0.0f;
    EXPECT_TRUE(dm.LoadBndVel(c, lo, hi)) << dm.LastError();
    return Ys(c);
}

// A refractor node with four horizon points and their boundary velocities.
void VelocityNode(MurnNode& node, const std::vector<float>& velocities)
{
    // Four velocities give horizon points FN 1 to 4 at x 5, 15, 25 and 35, each carrying its
    // velocity in order.
    node.WriteFps(TenPoints());
    std::vector<int> fns;
    for (std::size_t i = 0; i < velocities.size(); ++i)
        fns.push_back(static_cast<int>(i) + 1);
    node.WriteHorizon(fns, velocities);
}

} // namespace

TEST(HorizonCommands, BuildTakesTheDeepestPointOfEveryVertical)
{
    MurnNode node(11);
    // At x 10 the deepest of -5, -7 and -6 is FN 2 at -7; x 20 has only FN 4 at -4. So the
    // envelope is (10, -7), (20, -4), and its first ident is 2.
    node.WriteFps({{1, 10.0, -5.0}, {2, 10.0, -7.0}, {3, 10.0, -6.0}, {4, 20.0, -4.0}});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    ASSERT_TRUE(w.p_mmiHrz_Build->isEnabled());
    w.p_mmiHrz_Build->trigger();
    EXPECT_EQ(Xs(w.Envelope), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(Ys(w.Envelope), (std::vector<float>{-7.0f, -4.0f}));
    EXPECT_EQ(w.Envelope[0].GetIdent(), 2u);
    EXPECT_EQ(w.RefineLevel, 1);
    EXPECT_EQ(w.ModifiedCount, 1);
    EXPECT_TRUE(w.p_mmiFile_Save->isEnabled());
    EXPECT_FALSE(w.p_mmiHrz_Undo->isEnabled());
    // Once an envelope exists Build is off, and a fresh build has nothing to undo.
    EXPECT_FALSE(w.p_mmiHrz_Build->isEnabled());
    EXPECT_TRUE(w.p_mmiHrz_Refine->isEnabled());
    // Nothing saved yet: no export.
    EXPECT_FALSE(w.p_mmiFile_BLN->isEnabled());
}

TEST(HorizonCommands, BuildWithoutReducedPointsIsAnError)
{
    MurnNode node(11);
    // Both points are unreduced. Calling the click handler directly reaches the build even if the
    // menu item would be disabled.
    node.WriteFps({{1, 10.0, -5.0, false}, {2, 20.0, -7.0, false}});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    w.p_mmiHrz_BuildClick();
    EXPECT_TRUE(LogHas("Internal error [envelope]."));
    EXPECT_TRUE(w.Envelope.empty());
    EXPECT_EQ(w.ModifiedCount, 0);
}

TEST(HorizonCommands, RefineLevelsAndUndo)
{
    MurnNode node(11);
    auto points = TenPoints();
    node.WriteFps(points);
    node.WriteHorizon({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // A straight horizon: nothing fluctuates.
    for (const auto& [level, text] :
         {std::pair{3, "No change. Refine level increased by 1."},
          std::pair{10, "Refinement cannot help any more. Try manual editing."}}) {
        SCOPED_TRACE(level);
        qvtest::ClearMessageLog();
        w.RefineLevel = static_cast<std::int16_t>(level);
        // RefineLevel is set directly, so UpdateControls must run before the enabled state of
        // Refine matches it.
        w.UpdateControls();
        w.p_mmiHrz_Refine->trigger();
        EXPECT_EQ(w.RefineLevel, level + 1);
        EXPECT_TRUE(LogHas(text));
        EXPECT_EQ(w.Envelope.size(), 10u);
    }
    // At level 11 the menu item and the button's default action are both off.
    EXPECT_FALSE(w.p_mmiHrz_Refine->isEnabled());
    EXPECT_FALSE(w.p_bnHrzRefine->defaultAction()->isEnabled());

    // The drop-down offers the levels from the current one to 10.
    w.RefineLevel = 7;
    // aboutToShow rebuilds the items from the current level up to 10. Level 7 gives 7, 8, 9 and
    // 10, so items[2] is level 9, and at level 11 the list is empty.
    w.p_pmRefine->aboutToShow();
    const QList<QAction*> items = w.p_pmRefine->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text().toStdString(), "Refine Level = 7");
    EXPECT_EQ(items[3]->text().toStdString(), "Refine Level = 10");
    EXPECT_TRUE(items[0]->isChecked());
    items[2]->trigger();
    EXPECT_EQ(w.RefineLevel, 9);
    w.RefineLevel = 11;
    w.p_pmRefine->aboutToShow();
    EXPECT_TRUE(w.p_pmRefine->actions().isEmpty());

    ASSERT_TRUE(s.Close());
}

TEST(HorizonCommands, UndoAfterARefineRestoresTheEnvelopeOnce)
{
    auto points = TenPoints();
    // A spike is refined away; Undo brings it back once.
    MurnNode spiky(11);
    // FN 5 at x 45 rises from -14 to 5, a spike above its neighbours, so one refine removes
    // exactly one point.
    points[4].z = 5.0;
    spiky.WriteFps(points);
    spiky.WriteHorizon({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    MurnStart t(spiky.Node(), "Murn");
    ASSERT_TRUE(t.Load());
    TTestMurnWin& v = *t.w;
    const std::vector<float> before = Ys(v.Envelope);
    v.p_mmiHrz_Refine->trigger();
    EXPECT_EQ(v.Envelope.size(), 9u);
    // A refine that removes points keeps the level at 1, unlike the no-change case above, which
    // raises it.
    EXPECT_EQ(v.RefineLevel, 1);
    EXPECT_EQ(v.ModifiedCount, 1);
    ASSERT_TRUE(v.p_mmiHrz_Undo->isEnabled());
    v.p_mmiHrz_Undo->trigger();
    EXPECT_EQ(Ys(v.Envelope), before);
    // Undo restores one step, and the modification count returns to 0 with it, which disables Undo
    // again.
    EXPECT_EQ(v.ModifiedCount, 0);
    EXPECT_FALSE(v.p_mmiHrz_Undo->isEnabled());
    EXPECT_FALSE(v.p_bnHrzUndo->isEnabled());
}

TEST(HorizonCommands, ExcludeKeepsTwoPointsAndUndoes)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    const std::vector<float> all = Xs(w.Envelope);

    // Selection holds indices into the envelope; excluding 9 of 10 would leave one point, so the
    // exclusion is refused.
    w.Selection = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    w.p_pmiSel_ExclClick();
    EXPECT_TRUE(LogHas("At least 2 points must be left."));
    EXPECT_EQ(Xs(w.Envelope), all);
    EXPECT_EQ(w.ModifiedCount, 0);

    // Indices 3 to 5 are x 35, 45 and 55; the remaining seven follow in order, and the selection
    // is emptied.
    w.Selection = {3, 4, 5};
    w.p_pmiSel_ExclClick();
    EXPECT_EQ(Xs(w.Envelope), (std::vector<float>{5, 15, 25, 65, 75, 85, 95}));
    EXPECT_TRUE(w.Selection.empty());
    EXPECT_EQ(w.ModifiedCount, 1);
    w.p_mmiHrz_Undo->trigger();
    EXPECT_EQ(Xs(w.Envelope), all);
}

TEST(HorizonCommands, SaveKeepsTheEnvelopeInStepWithTheStoredHorizon)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // Points 11 and 12 have no feasible point any more.
    TCQV2Curve curve;
    // x is fn * 8. Feasible points exist only for FN 1 to 10, so 11 and 12 have no match and the
    // save keeps 8 of the 10.
    for (int fn : {1, 2, 3, 11, 4, 5, 6, 12, 7, 8})
        curve.Add(static_cast<float>(fn * 8), -10.0f - fn, static_cast<std::uint32_t>(fn));
    w.Envelope = curve;
    w.ModifiedCount = 1;
    w.UpdateControls();
    ASSERT_TRUE(w.p_mmiFile_Save->isEnabled());
    w.p_mmiFile_Save->trigger();
    EXPECT_TRUE(LogHas("Not all horizon points have been saved ( 8 of 10)."));
    ASSERT_EQ(w.Envelope.size(), 8u);
    for (const TCFCrvPoint& p : w.Envelope)
        EXPECT_NE(p.GetIdent(), 11u);
    EXPECT_EQ(w.ModifiedCount, 0);
    EXPECT_TRUE(fs::exists(node.HorizonTable()));
    EXPECT_TRUE(w.p_mmiFile_BLN->isEnabled());

    // No point found: the stored horizon stays and so does the count.
    TCQV2Curve none;
    // Idents 99 and 98 match no feasible point, so nothing is written: the stored horizon keeps
    // its 8 points and the count stays 2.
    none.Add(1.0f, -1.0f, 99);
    none.Add(2.0f, -1.0f, 98);
    w.Envelope = none;
    w.ModifiedCount = 2;
    qvtest::ClearMessageLog();
    w.p_mmiFile_SaveClick();
    EXPECT_TRUE(LogHas("Not all horizon points have been saved ( 0 of 2)."));
    EXPECT_EQ(w.ModifiedCount, 2);
    TMurnData stored;
    std::int16_t wave = 0;
    ASSERT_EQ(stored.InitNode(node.Node(), wave), 0);
    TCQV2Curve back;
    ASSERT_TRUE(stored.LoadHorizon(back));
    EXPECT_EQ(back.size(), 8u);
    // Cleared so the close at the end of the test does not stop on the unsaved-changes box.
    w.ModifiedCount = 0;
}

TEST(HorizonCommands, SavingOverBoundaryVelocitiesAsksAndDropsThem)
{
    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f, 1000.0f});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // The data module holds the flag for stored velocities, and the window's velocity command
    // follows it.
    ASSERT_TRUE(s.dm->HasBndVel());
    EXPECT_TRUE(w.p_mmiHrz_VbShow->isEnabled());
    EXPECT_TRUE(w.p_mmiFile_BLN->isEnabled());

    // Any change of the envelope parts it from the velocities.
    w.Selection = {1};
    w.p_pmiSel_ExclClick();
    EXPECT_FALSE(s.dm->HasBndVel());
    EXPECT_FALSE(w.p_mmiHrz_VbShow->isEnabled());
    // The stored velocities are still asked for before the save drops them.
    answers.Box("cancel");
    w.p_mmiFile_Save->trigger();
    EXPECT_TRUE(LogHas("Boundary velocity will be lost and must be computed anew."));
    EXPECT_EQ(w.ModifiedCount, 1);
    EXPECT_EQ(StoredVelocities(node.Node()).size(), 4u);
    answers.Box("ok");
    w.p_mmiFile_Save->trigger();
    EXPECT_EQ(w.ModifiedCount, 0);
    EXPECT_FALSE(w.p_mmiHrz_VbShow->isEnabled());
    // A head wave exports only with velocities.
    EXPECT_FALSE(w.p_mmiFile_BLN->isEnabled());
    // None stored any more: the next save asks nothing.
    w.Selection = {1};
    w.p_pmiSel_ExclClick();
    qvtest::ClearMessageLog();
    w.p_mmiFile_Save->trigger();
    EXPECT_EQ(w.ModifiedCount, 0);
    EXPECT_FALSE(LogHas("Boundary velocity will be lost and must be computed anew."));
}

TEST(HorizonCommands, DiscardRemovesTheTableAndTheStoredLevel)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    EXPECT_EQ(w.RefineLevel, 1);
    answers.Box("cancel");
    w.p_mmiHrz_DelHor->trigger();
    // The message text ends in a space, which LogHas must match exactly.
    EXPECT_TRUE(LogHas("Confirm destroying horizon curve. "));
    EXPECT_TRUE(fs::exists(node.HorizonTable()));
    answers.Box("ok");
    w.p_mmiHrz_DelHor->trigger();
    EXPECT_FALSE(fs::exists(node.HorizonTable()));
    EXPECT_TRUE(w.Envelope.empty());
    // Discarding resets the level to 0 and writes that level as Smooth under HBUILD in the node's
    // local settings file.
    EXPECT_EQ(w.RefineLevel, 0);
    qvset::IniFile ini(qvos::JoinPath(node.Node(), SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadInteger("HBUILD", "Smooth", -1), 0);
    EXPECT_TRUE(w.p_mmiHrz_Build->isEnabled());
}

// A link another member of the group left in the settings file's place after the start: the
// discard writes nothing through it and says so once, in the words of a viewer's close.
TEST(HorizonCommands, ADiscardWhoseSettingsCannotBeSavedSaysSoOnce)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    const std::string settings = qvos::JoinPath(node.Node(), SharedNames::kLocalSettingsFile);
    // The link target lives outside the node, so a write through the link would show up as a
    // change of outside's content.
    const std::string outside = qvtest::MakeTempDir("outside") + "/local2.set";
    qvtest::WriteFile(outside, "[OUTSIDE]\r\nKept=1\r\n");
    fs::create_symlink(outside, settings);
    const std::string before = qvtest::ReadFile(outside);
    qvtest::ClearMessageLog();
    answers.Box("ok");
    w.p_mmiHrz_DelHorClick();
    EXPECT_FALSE(fs::exists(node.HorizonTable()));
    EXPECT_EQ(qvtest::ReadFile(outside), before);
    EXPECT_TRUE(fs::is_symlink(settings));
    // Exactly one log line may carry the error, tab-prefixed and followed by a literal backslash-n
    // and the settings module's own text about the file.
    EXPECT_EQ(LogCount("\tError saving program's data.\\n" +
                       qvset::NodeSettingsNotPlainText(settings, true)),
              1)
        << testing::PrintToString(qvtest::MessageLogLines());
    // The close finds settings of its own in their place.
    fs::remove(settings);
}

TEST(HorizonCommands, ADiscardThatCannotRemoveTheTableSaysSo)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // The table cannot be deleted: a read-only node folder, and for root an immutable file.
    if (!Pin(node.Node(), node.HorizonTable(), true)) {
        Pin(node.Node(), node.HorizonTable(), false);
        GTEST_SKIP() << "this file system cannot make a file undeletable for root";
    }
    answers.Box("ok");
    w.p_mmiHrz_DelHorClick();
    // Unpinned straight after the click so that, whatever the checks below find, the node can be
    // cleaned up and closed.
    Pin(node.Node(), node.HorizonTable(), false);
    EXPECT_TRUE(LogHas("Cannot remove database. Probably, it is busy."));
    EXPECT_TRUE(fs::exists(node.HorizonTable()));
    // A failed removal leaves the window as it was: three points and level 1.
    EXPECT_EQ(w.Envelope.size(), 3u);
    EXPECT_EQ(w.RefineLevel, 1);
}

TEST(HorizonCommands, LoadAnewGivesBackTheStoredHorizon)
{
    MurnNode node(11);
    auto points = TenPoints();
    points[4].z = 5.0;
    node.WriteFps(points);
    node.WriteHorizon({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // Stands in for a level read from the settings: Load sets RefineLevel back to
    // SavedRefineLevel, so 5 becomes 1 below.
    w.SavedRefineLevel = 1;
    w.p_mmiHrz_Refine->trigger();
    ASSERT_EQ(w.Envelope.size(), 9u);
    ASSERT_TRUE(w.p_mmiFile_Load->isEnabled());
    answers.Box("cancel");
    w.p_mmiFile_Load->trigger();
    EXPECT_TRUE(LogHas("Confirm replacing horizon with curve extracted from horizon file."));
    // The cancelled replacement leaves the refined nine points.
    EXPECT_EQ(w.Envelope.size(), 9u);
    answers.Box("ok");
    w.RefineLevel = 5;
    w.p_mmiFile_Load->trigger();
    EXPECT_EQ(w.Envelope.size(), 10u);
    EXPECT_EQ(w.RefineLevel, 1);
    // The envelope is the stored horizon again.
    EXPECT_EQ(w.ModifiedCount, 0);
    EXPECT_FALSE(w.p_mmiHrz_Undo->isEnabled());
    EXPECT_FALSE(w.p_mmiFile_Save->isEnabled());
}

TEST(HorizonCommands, LoadAnewFromAVanishedTableKeepsTheEnvelope)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3, 4, 5});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    w.Selection = {1};
    w.p_pmiSel_ExclClick();
    ASSERT_EQ(w.Envelope.size(), 4u);
    ASSERT_TRUE(w.p_mmiFile_Load->isEnabled());
    // The table is removed behind the window's back.
    ASSERT_TRUE(fs::remove(node.HorizonTable()));
    answers.Box("ok");
    w.p_mmiFile_Load->trigger();
    EXPECT_EQ(w.Envelope.size(), 4u);
    EXPECT_EQ(w.ModifiedCount, 1);
    EXPECT_TRUE(w.p_mmiFile_Save->isEnabled());
    w.p_mmiHrz_Undo->trigger();
    EXPECT_EQ(w.Envelope.size(), 5u);

    // Without a stored level the horizon read back can be refined, as at start-up.
    ASSERT_EQ(w.SavedRefineLevel, 0);
    node.WriteHorizon({1, 2, 3, 4, 5});
    w.Selection = {1};
    w.p_pmiSel_ExclClick();
    w.p_mmiFile_Load->trigger();
    EXPECT_EQ(w.Envelope.size(), 5u);
    EXPECT_EQ(w.RefineLevel, 1);
    EXPECT_TRUE(w.p_mmiHrz_Refine->isEnabled());
    w.ModifiedCount = 0;
}

TEST(HorizonCommands, RemovingTheLargeTablesLeavesTheEnvelopeAndUndo)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    node.WriteHorizon({1, 2, 3});
    node.WriteEik();
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    ASSERT_TRUE(w.p_mmiServ_DelEik->isEnabled());
    ASSERT_TRUE(w.p_mmiServ_DelFps->isEnabled());
    answers.Box("no");
    w.p_mmiServ_DelEik->trigger();
    EXPECT_TRUE(LogHas("If horizon is built, removing this database will free a great amount of "
                       "disk space. Proceed?"));
    EXPECT_TRUE(fs::exists(qvos::JoinPath(node.Node(), "eik.db")));
    answers.Box("yes");
    w.p_mmiServ_DelEik->trigger();
    EXPECT_FALSE(fs::exists(qvos::JoinPath(node.Node(), "eik.db")));
    EXPECT_FALSE(w.p_mmiServ_DelEik->isEnabled());
    // An unsaved envelope needs its feasible points to be saved.
    w.Selection = {1};
    w.p_pmiSel_ExclClick();
    // While the envelope holds unsaved changes, the feasible-point table may not be removed.
    EXPECT_FALSE(w.p_mmiServ_DelFps->isEnabled());
    w.p_mmiHrz_Undo->trigger();
    ASSERT_EQ(w.ModifiedCount, 0);
    ASSERT_TRUE(w.p_mmiServ_DelFps->isEnabled());
    w.p_mmiServ_DelFps->trigger();
    EXPECT_FALSE(fs::exists(qvos::JoinPath(node.Node(), "fps.db")));
    // Removing fps.db closes it in the data module but leaves the envelope, and it adds no undo
    // step.
    EXPECT_FALSE(s.dm->FpsOpen());
    EXPECT_EQ(w.Envelope.size(), 3u);
    // Nothing changed the envelope: nothing to undo.
    EXPECT_FALSE(w.p_mmiHrz_Undo->isEnabled());

    // A table that cannot be removed is reported and stays known.
    node.WriteEik();
    // The data module is initialised again so that it notices the recreated eik.db.
    ASSERT_EQ(s.dm->InitNode(node.Node(), w.WaveId), 0);
    ASSERT_TRUE(s.dm->EikExists());
    const std::string eik = qvos::JoinPath(node.Node(), "eik.db");
    if (!Pin(node.Node(), eik, true)) {
        Pin(node.Node(), eik, false);
        GTEST_SKIP() << "this file system cannot make a file undeletable for root";
    }
    qvtest::ClearMessageLog();
    // 'E' names the eik table, the same target as the menu command, but without the confirmation
    // box.
    w.p_mmiServ_DelTableClick('E');
    Pin(node.Node(), eik, false);
    EXPECT_TRUE(LogHas("Cannot remove database. Probably, it is busy."));
    EXPECT_TRUE(fs::exists(eik));
    EXPECT_TRUE(s.dm->EikExists());
}

TEST(HorizonCommands, EveryChangeOfTheEnvelopePartsItFromTheBoundaryVelocities)
{
    struct Case {
        const char* name;
        std::function<void(TTestMurnWin&)> change;
    };
    // Each case changes the envelope in a different way. The undo and build cases raise the flag
    // again just before their step, because the exclusion or discard before it has already cleared
    // the flag, so the step under test must clear it on its own.
    const Case cases[] = {
        {"refine", [](TTestMurnWin& w) { w.p_mmiHrz_RefineClick(); }},
        {"undo",
         [](TTestMurnWin& w) {
             w.Selection = {1};
             w.p_pmiSel_ExclClick();
             w.MurnDM().SetHasBndVel(true);
             w.p_mmiHrz_UndoClick();
         }},
        {"discard", [](TTestMurnWin& w) { w.p_mmiHrz_DelHorClick(); }},
        {"build",
         [](TTestMurnWin& w) {
             w.p_mmiHrz_DelHorClick();
             w.MurnDM().SetHasBndVel(true);
             w.p_mmiHrz_BuildClick();
             ASSERT_FALSE(w.Envelope.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MurnNode node(12);
        VelocityNode(node, {900.0f, 1200.0f, 1100.0f, 1000.0f});
        Answers answers;
        // "ok" confirms the discard box in the discard and build cases.
        answers.Box("ok");
        MurnStart s(node.Node(), "Murn");
        ASSERT_TRUE(s.Load());
        TTestMurnWin& w = *s.w;
        ASSERT_TRUE(s.dm->HasBndVel());
        c.change(w);
        EXPECT_FALSE(s.dm->HasBndVel());
        EXPECT_FALSE(w.p_mmiHrz_VbShow->isEnabled());
        // Reset so each case's window closes without asking about changes.
        w.ModifiedCount = 0;
    }
}

TEST(HorizonCommands, TheWholeFeasiblePointSetIsShownOnDemand)
{
    MurnNode node(11);
    node.WriteFps({{1, 10.0, -5.0}, {2, 20.0, -7.0, false}, {3, 30.0, -6.0}});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // Walks the points the data module currently offers, starting from the restart marker, until
    // NextFpsPoint returns false.
    const auto count = [&] {
        int n = 0;
        for (BCFPoint p(kCurveRestartX, 0.0f, 0.0f); s.dm->NextFpsPoint(p);)
            ++n;
        return n;
    };
    // By default only the two reduced points are offered; AllFps adds the unreduced FN 2.
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(w.p_mmiHrz_AllFps->isEnabled());
    EXPECT_FALSE(w.p_mmiHrz_AllFps->isChecked());
    w.p_mmiHrz_AllFps->trigger();
    EXPECT_TRUE(w.p_mmiHrz_AllFps->isChecked());
    EXPECT_EQ(count(), 3);
    // The envelope is built from the reduced points whatever is shown.
    w.p_mmiHrz_Build->trigger();
    // Even with FN 2 shown, the build uses only FN 1 and FN 3.
    EXPECT_EQ(Xs(w.Envelope), (std::vector<float>{10.0f, 30.0f}));
    w.p_mmiHrz_AllFps->trigger();
    EXPECT_FALSE(w.p_mmiHrz_AllFps->isChecked());
    EXPECT_EQ(count(), 2);
    w.ModifiedCount = 0;
}

TEST(HorizonCommands, ClosingWithChangesAsks)
{
    MurnNode node(11);
    node.WriteFps(TenPoints());
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    w.p_mmiHrz_Build->trigger();
    answers.Box("no");
    // With "no" the close is refused and the window stays visible.
    w.close();
    EXPECT_TRUE(LogHas("Confirm exit without saving built or modified horizon curve."));
    EXPECT_TRUE(w.isVisible());
    answers.Box("yes");
    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    // Close returns the window's close result; mmcClosed is the code of a normal close.
    EXPECT_EQ(closed->code, mmcClosed);
    // Nothing was saved.
    EXPECT_FALSE(fs::exists(node.HorizonTable()));
}

TEST(HorizonCommands, BlnExportOfTheSavedHorizon)
{
    for (const int wave : {11, 12}) {
        SCOPED_TRACE(wave);
        MurnNode node(wave);
        node.WriteFps(TenPoints());
        node.WriteHorizon({1, 2, 3});
        Answers answers;
        MurnStart s(node.Node(), "Murn");
        ASSERT_TRUE(s.Load());
        TTestMurnWin& w = *s.w;
        // A refractor's horizon exports only with its boundary velocities.
        EXPECT_EQ(w.p_mmiFile_BLN->isEnabled(), wave == 11);
        const std::string out = qvtest::MakeTempDir("bln") + "/horizon.txt";
        answers.Path(out);
        w.p_mmiFile_BLNClick();
        // The chosen name's extension is replaced by ".bln": ".../horizon.txt" becomes
        // ".../horizon.bln". Its first line, 3, matches the three saved points.
        const std::string bln = out.substr(0, out.size() - 4) + ".bln";
        ASSERT_TRUE(fs::exists(bln));
        EXPECT_EQ(qvtest::ReadFile(bln).substr(0, 3), "3\r\n");
        // A folder that is not there: the export fails with its message.
        answers.Path("/nonexistent-folder/h.bln");
        w.p_mmiFile_BLNClick();
        EXPECT_TRUE(LogHas("Error exporting horizon to ASCII file."));
    }
}

TEST(BoundaryVelocityDialog, OpensOnTheStoredVelocities)
{
    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    {
        TBndVelDlg d(*s.dm, w.Project, &w);
        // The arguments are the window handle, the x range 0 to 100 of the graph and the starting
        // smoothing parameter 3.
        ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 3));
        EXPECT_EQ(d.GraphRect().top, 1500.0f);
        EXPECT_EQ(d.GraphRect().bottom, 675.0f);
        EXPECT_EQ(d.GraphRect().left, 0.0f);
        EXPECT_EQ(d.GraphRect().right, 100.0f);
        EXPECT_EQ(d.p_lvVelB->topLevelItemCount(), 3);
        EXPECT_EQ(d.p_lvVelB->topLevelItem(1)->text(1).toStdString(),
                  w.Project.GetVarStr(1200.0f, 'V'));
        EXPECT_EQ(d.p_sedPrm->Value(), 3);
        EXPECT_EQ(d.p_sedPrm->MinValue(), 3);
        // The spin edit's minimum is the current parameter, so 2 is not taken and the value stays
        // 3.
        d.p_sedPrm->SetValue(2);
        EXPECT_EQ(d.p_sedPrm->Value(), 3);
        // Save and Load stay off until a smoothing has changed something.
        EXPECT_FALSE(d.p_bnSave->isEnabled());
        EXPECT_FALSE(d.p_bnLoad->isEnabled());
        // The axis arrows: x to the right, v upwards.
        for (const char* name : {"p_imgX", "p_imgV"}) {
            const auto* arrow = d.findChild<QLabel*>(name);
            ASSERT_NE(arrow, nullptr) << name;
            EXPECT_FALSE(arrow->pixmap().isNull()) << name;
        }
        // The x arrow is wider than tall and the v arrow taller than wide, matching the directions
        // of their axes.
        EXPECT_GT(d.findChild<QLabel*>("p_imgX")->pixmap().width(),
                  d.findChild<QLabel*>("p_imgX")->pixmap().height());
        EXPECT_GT(d.findChild<QLabel*>("p_imgV")->pixmap().height(),
                  d.findChild<QLabel*>("p_imgV")->pixmap().width());
    }

    ASSERT_TRUE(s.Close());
}

TEST(BoundaryVelocityDialog, AHorizonWithoutVelocitiesOpensNoDialog)
{
    MurnNode bare(12);
    bare.WriteFps(TenPoints());
    bare.WriteHorizon({1, 2, 3});
    MurnStart t(bare.Node(), "Murn");
    ASSERT_TRUE(t.Load());
    TBndVelDlg d(*t.dm, t.w->Project, t.w.get());
    // Without stored velocities Initialize reports the read failure and returns false, so no
    // dialog is shown.
    EXPECT_FALSE(d.Initialize(t.w->Handle(), 0.0f, 100.0f, 1));
    EXPECT_TRUE(LogHas("Internal error: reading boundary velocity from database."));
}

TEST(BoundaryVelocityDialog, TheButtonsShowWholeAtTheDefaultSize)
{
    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    // Each font is checked on a new dialog, because ScopedAppFont applies its font only for its
    // own scope.
    for (const qvuitest::LayoutFont& font : qvuitest::kLayoutFonts) {
        SCOPED_TRACE(font.name);
        const qvuitest::ScopedAppFont use(font);
        TBndVelDlg d(*s.dm, w.Project, &w);
        ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 3));
        d.show();
        QApplication::processEvents();
        const QToolButton* buttons[] = {d.p_bnSmoo, d.p_bnLoad, d.p_bnSave, d.p_bnAsci};
        for (const QToolButton* b : buttons) {
            SCOPED_TRACE(b->text().toStdString());
            // Each button gets at least its hinted width, lies inside its parent and overlaps none
            // of the other three.
            EXPECT_GE(b->width(), b->sizeHint().width());
            EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry()));
            for (const QToolButton* other : buttons) {
                if (other != b) {
                    EXPECT_FALSE(b->geometry().intersects(other->geometry()))
                        << other->text().toStdString();
                }
            }
        }
        // The list keeps room for rows under the buttons in the dialog's fixed height.
        EXPECT_GE(d.p_lvVelB->viewport()->height(), 3 * d.p_lvVelB->fontMetrics().height());
        // CutTexts must find no text in the dialog; the screenshot is saved under the font's name.
        EXPECT_EQ(qvuitest::CutTexts(&d), std::vector<std::string>{});
        qvuitest::SaveShot(&d, std::string("murn-boundary-velocity-") + font.name);
    }
    ASSERT_TRUE(s.Close());
}

TEST(BoundaryVelocityDialog, SmoothingWidensUntilItCanNoMore)
{
    MurnNode node(12);
    VelocityNode(node, {1000.0f, 1000.0f, 1000.0f, 1000.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    TBndVelDlg d(*s.dm, w.Project, &w);
    ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 3));
    // Smoothing constant velocities changes nothing, so the parameter grows from 3 to 4 and the
    // spin edit's minimum follows.
    d.p_bnSmooClick();
    EXPECT_EQ(d.Parameter(), 4);
    EXPECT_EQ(d.p_sedPrm->Value(), 4);
    EXPECT_EQ(d.p_sedPrm->MinValue(), 4);
    EXPECT_TRUE(d.p_bnSave->isEnabled());
    EXPECT_TRUE(d.p_bnLoad->isEnabled());

    TBndVelDlg top(*s.dm, w.Project, &w);
    // Starting at 10, smoothing cannot widen any more, so the dialog is exhausted and disables
    // both the spin edit and the button.
    ASSERT_TRUE(top.Initialize(w.Handle(), 0.0f, 100.0f, 10));
    top.p_bnSmooClick();
    EXPECT_TRUE(top.Exhausted());
    EXPECT_FALSE(top.p_sedPrm->isEnabled());
    EXPECT_FALSE(top.p_bnSmoo->isEnabled());
    // Load anew gives everything back.
    top.p_bnLoadClick();
    EXPECT_FALSE(top.Exhausted());
    EXPECT_TRUE(top.p_bnSmoo->isEnabled());
    EXPECT_FALSE(top.p_bnSave->isEnabled());
}

TEST(BoundaryVelocityDialog, FourPointsChangeOnlyTheInnerTwo)
{
    MurnNode node(12);
    VelocityNode(node, {100.0f, 900.0f, 200.0f, 800.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    TBndVelDlg d(*s.dm, w.Project, &w);
    ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 10));
    d.p_bnSmooClick();
    // Each inner point: the median of itself and its two neighbours.
    EXPECT_EQ(Ys(d.Velocities()), (std::vector<float>{100.0f, 200.0f, 800.0f, 800.0f}));
    EXPECT_EQ(d.p_lvVelB->topLevelItem(1)->text(1).toStdString(), w.Project.GetVarStr(200.0f, 'V'));
}

TEST(BoundaryVelocityDialog, HintsOfTheGraphAndTheSpinEdit)
{
    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    TBndVelDlg d(*s.dm, w.Project, &w);
    ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 1));
    d.show();
    d.DrawGraph();
    // The mouse is placed at the screen position of (40, 1000), so the hint handler sees a point
    // inside the graph.
    const TPoint at = d.Plotter().RealToScreen(BCFPoint(40.0f, 1000.0f, 0.0f));
    d.p_imgVBMouseMove(at.x, at.y);
    qvui::HintRequest hint;
    ASSERT_TRUE(d.p_ApEventShowHint(d.p_imgVB, hint));
    EXPECT_EQ(hint.style.maxWidth, 150);
    EXPECT_EQ(hint.style.color, 0xDADADAu);
    EXPECT_EQ(hint.style.reshowMs, 10);
    EXPECT_EQ(hint.style.hideMs, 10000);
    // The expected text comes from the point converted back from the screen, because screen
    // rounding can move x off exactly 40.
    const BCFPoint real = d.Plotter().ScreenToReal(at);
    EXPECT_EQ(hint.text.toStdString(), "X: " + w.Project.GetVarStr(real.x, 'X'));
    qvui::HintRequest spin;
    spin.text = "Smoothing parameter";
    // A hint for the spin edit keeps the caller's text and only narrows the width to 50.
    ASSERT_TRUE(d.p_ApEventShowHint(d.p_sedPrm, spin));
    EXPECT_EQ(spin.style.maxWidth, 50);
    EXPECT_EQ(spin.text.toStdString(), "Smoothing parameter");
}

TEST(BoundaryVelocityDialog, ASelectedRowMarksItsPointOnTheMainWindow)
{
    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    const int d = VelocityDecimals(w.Project);
    EXPECT_EQ(ScaleVelocity(1200.0, d),
              static_cast<std::uint32_t>(1200.0 * std::pow(10.0, d) + 0.4));
    EXPECT_EQ(ScaleVelocity(2.96, 1), 30u);
    EXPECT_EQ(ScaleVelocity(2.94, 1), 29u);

    TBndVelDlg dialog(*s.dm, w.Project, &w);
    ASSERT_TRUE(dialog.Initialize(w.Handle(), 0.0f, 100.0f, 1));
    // Row 1 is the second horizon point; its velocity shows in the main window's pointer hint,
    // which appears only after events run, hence Spin.
    dialog.p_lvVelBSelectItem(1);
    ASSERT_TRUE(Spin([&] { return w.PtrHint.IsShown(); }));
    EXPECT_EQ(w.PtrHint.Window()->text().toStdString(), w.Project.GetVarStr(1200.0f, 'V'));
    // A row past the envelope's end: the hint hides and nothing shows.
    w.Envelope.resize(2);
    dialog.p_lvVelBSelectItem(2);
    EXPECT_TRUE(Spin([&] { return !w.PtrHint.IsShown(); }));
    // Waits 100 ms so that a hint shown late would be caught by the check below.
    Spin([] { return false; }, 100ms);
    EXPECT_FALSE(w.PtrHint.IsShown());
}

TEST(BoundaryVelocityDialog, SaveAndExitStoresTheVelocitiesAndTheParameter)
{
    MurnNode node(12);
    VelocityNode(node, {100.0f, 900.0f, 200.0f, 800.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    ASSERT_TRUE(w.p_mmiHrz_VbShow->isEnabled());
    w.BndVelSmoothing = 2;
    int parameter = 0;
    // WhenModal runs the lambda once the dialog opens modally during trigger, which does not
    // return until the dialog is closed.
    qvcomptest::WhenModal<TBndVelDlg>([&](TBndVelDlg* d) {
        d->p_bnSmooClick();
        parameter = d->Parameter();
        d->p_bnSaveClick();
    });
    w.p_mmiHrz_VbShow->trigger();
    // These velocities change under smoothing, so the parameter is still the starting 2 taken from
    // BndVelSmoothing, and the save stores the smoothed medians.
    EXPECT_EQ(parameter, 2);
    EXPECT_EQ(w.BndVelSmoothing, 2);
    EXPECT_EQ(StoredVelocities(node.Node()), (std::vector<float>{100.0f, 200.0f, 800.0f, 800.0f}));

    // Cancel keeps the parameter and the table.
    w.BndVelSmoothing = 3;
    qvcomptest::WhenModal<TBndVelDlg>([&](TBndVelDlg* d) {
        d->p_bnSmooClick();
        // Rejecting after a smoothing stores neither the new velocities nor a new parameter.
        d->reject();
    });
    w.p_mmiHrz_VbShow->trigger();
    EXPECT_EQ(w.BndVelSmoothing, 3);
    EXPECT_EQ(StoredVelocities(node.Node()), (std::vector<float>{100.0f, 200.0f, 800.0f, 800.0f}));
}

TEST(BoundaryVelocityDialog, AFailedSaveKeepsTheDialog)
{
    MurnNode node(12);
    VelocityNode(node, {100.0f, 900.0f, 200.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    TBndVelDlg d(*s.dm, w.Project, &w);
    ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 1));
    d.p_bnSmooClick();
    fs::remove(node.HorizonTable());
    // A directory in the table's place makes the save fail; the dialog must log the error and must
    // not accept.
    fs::create_directory(node.HorizonTable());
    d.p_bnSaveClick();
    EXPECT_TRUE(LogHas("Internal error: saving boundary velocity."));
    EXPECT_NE(d.result(), QDialog::Accepted);
    fs::remove_all(node.HorizonTable());
}

TEST(BoundaryVelocityDialog, TextExport)
{
    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f});
    Answers answers;
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    TBndVelDlg d(*s.dm, w.Project, &w);
    ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 1));
    const std::string folder = qvtest::MakeTempDir("vbtext");

    // Cancel writes nothing.
    d.p_bnAsciClick();
    EXPECT_TRUE(fs::is_empty(folder));

    // The chosen ".dat" is written as "vb.txt", because the export fixes the extension.
    answers.Path(folder + "/vb.dat");
    d.p_bnAsciClick();
    const std::string text = qvtest::ReadFile(folder + "/vb.txt");
    // Each value is right-aligned in 12 characters; pad expects strings of at most 12.
    const auto pad = [](const std::string& s) { return std::string(12 - s.size(), ' ') + s; };
    std::string expected = "\"X\", \"V\"\r\n";
    const float xs[] = {5.0f, 15.0f, 25.0f};
    const float vs[] = {900.0f, 1200.0f, 1100.0f};
    for (int i = 0; i < 3; ++i)
        expected +=
            pad(w.Project.GetVarStr(xs[i], 'X')) + pad(w.Project.GetVarStr(vs[i], 'V')) + "\r\n";
    EXPECT_EQ(text, expected);

    // A file that cannot be written is told with its reason; nothing is left behind.
    qvtest::ClearMessageLog();
    // A path in a folder that does not exist fails with a logged message, and the export does not
    // create the folder.
    answers.Path(folder + "/missing/vb.txt");
    d.p_bnAsciClick();
    EXPECT_FALSE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

TEST(BoundaryVelocityDialog, TheWindowAndTheDialogOpenTheirHelpTopics)
{
    const std::string root = qvtest::MakeTempDir("murnhelp");
    // Help is looked up relative to the program folder, so a tree with bin next to Help is built,
    // with the help file as a folder holding the topic pages.
    const std::string help = root + "/Help/QuorvelRZ20e.chm";
    fs::create_directories(root + "/bin");
    fs::create_directories(help);
    qvtest::WriteFile(help + "/index.html", "contents");
    for (const char* topic : {"330", "34501"})
        qvtest::WriteFile(help + "/" + topic + ".html", topic);
    std::string opened;
    // The opener only records the file name of the target it is given, so nothing is launched.
    haddix::SetOpener([&opened](const std::string& target) {
        opened = fs::path(target).filename().string();
        return true;
    });

    MurnNode node(12);
    VelocityNode(node, {900.0f, 1200.0f, 1100.0f});
    MurnStart s(node.Node(), "Murn");
    ASSERT_TRUE(s.Load());
    TTestMurnWin& w = *s.w;
    TBndVelDlg d(*s.dm, w.Project, &w);
    ASSERT_TRUE(d.Initialize(w.Handle(), 0.0f, 100.0f, 1));
    semra2::SetProgramDirForTesting(root + "/bin");
    w.p_mmiHelp_Horz->trigger();
    const std::string windowTopic = opened;
    d.p_bnHelp->click();
    // Both overrides are undone before the checks, so a failed expectation leaves no state behind
    // for later tests.
    semra2::SetProgramDirForTesting("");
    haddix::SetOpener(nullptr);
    EXPECT_EQ(windowTopic, "330.html");
    EXPECT_EQ(opened, "34501.html");
}
