// The editor's file commands without a window: the close-time save, the backup, the horizon
// definitions and the velocity-column files, each leaving the stored files and the model as
// they were when it fails.
#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/file_commands.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "foundation/settings/shared_names.h"
#include "model/project/waves.h"
#include "model/quasigrid/grid_fixture.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace sabo;

namespace
{

// 6 verticals 20 apart, 5 nodes 10 apart, velocity growing with depth.
void Grid(qgtest::TestGrid& g)
{
    // The node spacings follow from these arguments. Six verticals over 0 to 100 in x are 100/5 =
    // 20 apart, and five nodes over 0 to -40 are 40/4 = 10 apart.
    qgtest::Build(g, 6, 5, 0.0f, 0.0f, 100.0f, -40.0f, 1500.0f);
    // Every node gets its own velocity: node i gets 1500 + 10·i, so node 3 has 1530. A save that
    // mixed up, dropped or reset values then fails SameModel instead of passing on a uniform grid.
    for (std::size_t i = 0; i < g.V().size(); ++i)
        g.V()[i] = 1500.0f + 10.0f * static_cast<float>(i);
}

// Compares the x, z and velocity arrays but only the count of horizons. Two models with one
// horizon each on different h-lines compare equal here, so tests that care about h-lines check
// them separately.
bool SameModel(const BCQuasiGrid& a, const BCQuasiGrid& b)
{
    return a.GetXX() == b.GetXX() && a.GetZZ() == b.GetZZ() && a.GetVV() == b.GetVV() &&
           a.GetHors() == b.GetHors();
}

// Only the IDs are set; every other draw attribute keeps its default. This is enough for the
// horizon checks, which look up waves in this list.
TCQV2Waves Waves(std::initializer_list<int> ids)
{
    TCQV2Waves w;
    for (int id : ids) {
        TCurveDrawAttr a;
        a.ID = id;
        w.push_back(a);
    }
    return w;
}

std::string HorizonList(const std::string& node)
{
    // The node's horizon list lives beside the model table, under the shared name, and is saved
    // and restored together with it.
    return qvos::JoinPath(node, SharedNames::kHorizonListFile);
}

} // namespace

TEST(SaboFiles, CloseSaveWritesTheTableAndTheHorizonList)
{
    const std::string node = qvtest::MakeTempDir("node");
    qgtest::TestGrid g;
    Grid(g);
    g.Horizons().push_back(qgtest::Hor(2, 1));
    std::string reason;
    // The reason is streamed into the assertion message, so a failed save shows why.
    ASSERT_TRUE(SaveModelAtClose(g, node, 1, reason)) << reason;
    EXPECT_TRUE(std::filesystem::exists(node + "/model.db"));
    BCEQuasiGrid back;
    // The false second argument selects the main table; the killed-save test passes true there for
    // the backup table.
    ASSERT_TRUE(back.LoadModelDb(node, false, 1, false));
    // LoadHor returns 0 on success; the horizons come from the separate list file, not from the
    // table.
    ASSERT_EQ(back.LoadHor(HorizonList(node)), 0);
    EXPECT_TRUE(SameModel(back, g));
}

TEST(SaboFiles, ACloseSaveThatCannotWriteKeepsTheOldTableWhole)
{
    // Root can write a read-only file, so the failing save has to run as another user. Without
    // such a uid the test is skipped.
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    if (!nobody)
        GTEST_SKIP() << "needs root to run the save as a user without write access";
    // With mode 0755, a user other than the folder's owner can read the folder but cannot create
    // files in it. That rules out any file written next to the table.
    qvtest::UserFolder folder(0, 0755);
    const std::string node = folder.path();
    qgtest::TestGrid g;
    Grid(g);
    std::string reason;
    ASSERT_TRUE(SaveModelAtClose(g, node, 1, reason)) << reason;
    // The first save is made while still privileged. The table is then made read-only as well, so
    // neither it nor its folder can be written by the other user.
    ASSERT_EQ(::chmod((node + "/model.db").c_str(), 0444), 0);

    qgtest::TestGrid edited;
    Grid(edited);
    // One changed velocity makes a save that got through visible in the reload below.
    edited.V()[3] = 4000.0f;
    // The lambda returns an empty string only when the save failed and gave a reason. Any other
    // text names what went wrong and is printed by the EXPECT_EQ.
    const std::string result = qvtest::RunAsUser(*nobody, [&] {
        std::string why;
        if (SaveModelAtClose(edited, node, 1, why))
            return std::string("the save reported success");
        return why.empty() ? std::string("no reason given") : std::string();
    });
    EXPECT_EQ(result, "");
    BCEQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(node, false, 1, false));
    // The reload must still match the first save; a half-written table would fail to load or
    // differ.
    EXPECT_TRUE(SameModel(back, g));
}

TEST(SaboFiles, AFailedSaveLeavesTheTableAndTheListTogether)
{
    const std::string node = qvtest::MakeTempDir("node");
    const std::string table = node + "/model.db";
    qgtest::TestGrid g;
    Grid(g);
    g.Horizons().push_back(qgtest::Hor(2, 1));
    std::string reason;
    ASSERT_TRUE(SaveModelAtClose(g, node, 1, reason)) << reason;
    const std::string list = qvtest::ReadFile(HorizonList(node));
    qgtest::TestGrid edited;
    Grid(edited);
    edited.V()[3] = 4000.0f;
    edited.Horizons().push_back(qgtest::Hor(3, 1));

    // The table cannot be written: the list written before it is put back.
    std::filesystem::rename(table, table + ".keep");
    std::filesystem::create_directory(table);
    EXPECT_FALSE(SaveModelAtClose(edited, node, 1, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(qvtest::ReadFile(HorizonList(node)), list);
    std::filesystem::remove_all(table);
    // Puts the first table back so the second half starts from a valid saved pair.
    std::filesystem::rename(table + ".keep", table);

    // The list cannot be written: the table is not touched.
    std::filesystem::remove(HorizonList(node));
    // Now the list path is a directory, so the save fails on the list before it reaches the table.
    std::filesystem::create_directory(HorizonList(node));
    EXPECT_FALSE(SaveModelAtClose(edited, node, 1, reason));
    EXPECT_FALSE(reason.empty());
    BCEQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(node, false, 1, false));
    // Only velocities are compared, because the list path is a directory and the horizons cannot
    // be loaded from it.
    EXPECT_EQ(back.GetVV(), g.GetVV());
}

TEST(SaboFiles, BackupRoundTripAndAFailedLoadLeavesTheModel)
{
    const std::string node = qvtest::MakeTempDir("node");
    qgtest::TestGrid g;
    Grid(g);
    g.Horizons().push_back(qgtest::Hor(2, 1));
    qgtest::TestGrid shown = g;
    std::string reason;
    // With no backup on disk the load fails and must leave the shown model untouched.
    EXPECT_FALSE(LoadBackup(shown, node, 1, reason)) << "no backup yet";
    EXPECT_TRUE(SameModel(shown, g));

    ASSERT_TRUE(SaveBackup(g, node, 1, reason)) << reason;
    EXPECT_TRUE(std::filesystem::exists(node + "/" + SharedNames::kModelBackupTable));
    // Only SaveBackup has run, so a main table here would mean the backup wrote over it.
    EXPECT_FALSE(std::filesystem::exists(node + "/model.db")) << "the backup is its own table";
    qgtest::TestGrid changed;
    // A 3×3 grid with other extents and velocities. After a successful load it must have the
    // backup's shape as well as its values.
    qgtest::Build(changed, 3, 3, 0.0f, 0.0f, 50.0f, -10.0f, 900.0f);
    ASSERT_TRUE(LoadBackup(changed, node, 1, reason)) << reason;
    EXPECT_TRUE(SameModel(changed, g));

    // A corrupt horizon list of the backup: the table loads, without horizons, and it is told.
    qvtest::WriteFile(qvos::JoinPath(node, SharedNames::kHorizonListBackupFile), "garbage\n");
    qgtest::TestGrid other;
    Grid(other);
    // The load still succeeds with a broken horizon list. The reason is set as a warning rather
    // than as a failure.
    ASSERT_TRUE(LoadBackup(other, node, 1, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(other.GetHors(), 0);
    EXPECT_EQ(other.GetVV(), g.GetVV());

    // A corrupt backup table is refused and the model stays as it was shown.
    qvtest::WriteFile(node + "/" + SharedNames::kModelBackupTable, "not a table");
    qgtest::TestGrid before = changed;
    EXPECT_FALSE(LoadBackup(changed, node, 1, reason));
    EXPECT_TRUE(SameModel(changed, before));
}

TEST(SaboFiles, BackupStampReplacesTheTime)
{
    // The caption gets " ( hh:mm )" with two-digit, zero-padded hour and minute. Stamping an
    // already stamped caption replaces its time rather than adding a second one, as 14:05 becomes
    // 09:07.
    const std::string once = StampBackupCaption("Load Model from Backup File", 14, 5);
    EXPECT_EQ(once, "Load Model from Backup File ( 14:05 )");
    EXPECT_EQ(StampBackupCaption(once, 9, 7), "Load Model from Backup File ( 09:07 )");
    // A hint with a "|" keeps the part before it and replaces the rest with the caption. A hint
    // without one gets "|" and the caption appended.
    EXPECT_EQ(StampBackupHint("Load|Load Model from Backup File", once), "Load|" + once);
    EXPECT_EQ(StampBackupHint("Load", once), "Load|" + once);
}

TEST(SaboFiles, ImportedHorizonsAreMadeFit)
{
    struct Case {
        int width, colour, origin;
        int wantWidth, wantColour;
    };
    // The limits sit between the tested values. Width 6 and -1 become 3 while 5 and 0 stay. Colour
    // 16777215 stays while 16777216 and -5 become 0. The origin is cleared in every case.
    const Case cases[] = {{6, 5, 7, 3, 5},
                          {5, 16777215, 1, 5, 16777215},
                          {-1, 16777216, 0, 3, 0},
                          {0, -5, 1000, 0, 0}};
    for (const Case& c : cases) {
        BCHor h;
        h.width = static_cast<std::int16_t>(c.width);
        h.colour = c.colour;
        h.origin = static_cast<std::int16_t>(c.origin);
        NormalizeImportedHorizon(h);
        EXPECT_EQ(h.width, c.wantWidth);
        EXPECT_EQ(h.colour, c.wantColour);
        EXPECT_EQ(h.origin, 0);
    }
}

TEST(SaboFiles, HorizonImportAndItsFailures)
{
    const std::string node = qvtest::MakeTempDir("node");
    const std::string other = qvtest::MakeTempDir("other");
    const TCQV2Waves waves = Waves({11, 21});
    qgtest::TestGrid g;
    Grid(g);

    const std::string good = other + "/good.hzn";
    // The first line carries width 6, colour 16777216 and origin 1001, which the import normalises
    // just as NormalizeImportedHorizon does.
    qvtest::WriteFile(good, "1,1,6,16777216,1001\n3,2,5,255,0\n");
    // A return of 0 means success. A successful import writes the node's horizon list, which is
    // read back below.
    ASSERT_EQ(ImportHorizonDefinitions(g, waves, good, node), 0);
    ASSERT_EQ(g.GetHors(), 2);
    EXPECT_EQ(g.Horizons()[0].width, 3);
    EXPECT_EQ(g.Horizons()[0].colour, 0);
    EXPECT_EQ(g.Horizons()[0].origin, 0);
    EXPECT_EQ(g.Horizons()[1].width, 5);
    // Kept as the reference that each failed import below must leave unchanged.
    const std::string written = qvtest::ReadFile(HorizonList(node));

    struct Case {
        const char* text;
        int id;
    };
    const Case cases[] = {
        {"", sidHorizonRead},
        {"garbage\n", sidHorizonRead},
        {"1,5,3,0,0\n", sidHorizonNoWave},
        {"2,1,3,0,0\n9,2,3,0,0\n", sidHorizonNoHLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = other + "/bad.hzn";
        qvtest::WriteFile(file, c.text);
        EXPECT_EQ(ImportHorizonDefinitions(g, waves, file, node), c.id);
        // The node's list is rewritten only after the whole file has been accepted.
        EXPECT_EQ(qvtest::ReadFile(HorizonList(node)), written) << "the node's list stays";
    }

    // Into a node without a list, a failed import leaves none.
    const std::string empty = qvtest::MakeTempDir("empty");
    qgtest::TestGrid fresh;
    Grid(fresh);
    qvtest::WriteFile(other + "/bad.hzn", "9,2,3,0,0\n");
    // With no earlier list to restore, a failed import must not leave a new one behind.
    EXPECT_EQ(ImportHorizonDefinitions(fresh, waves, other + "/bad.hzn", empty), sidHorizonNoHLine);
    EXPECT_FALSE(std::filesystem::exists(HorizonList(empty)));
}

TEST(SaboFiles, VelocityColumnRoundTripAndFailures)
{
    const std::string dir = qvtest::MakeTempDir("vc");
    qgtest::TestGrid g;
    Grid(g);
    const std::string file = dir + "/cols.vc";
    // Exports column 2 of the varying grid with the given printf format; it is imported back
    // below.
    ASSERT_TRUE(g.ExportVelColToFile(file, 2, "%7.1f"));

    qgtest::TestGrid target;
    // Same geometry but a uniform 1000, so a replaced column shows up as a difference.
    qgtest::Build(target, 6, 5, 0.0f, 0.0f, 100.0f, -40.0f, 1000.0f);
    const qgtest::TestGrid before = target;
    // A missing file is reported as an open failure and the target stays as it was.
    TColumnImportReport r = ImportVelocityColumn(target, dir + "/missing.vc", 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, sidFileOpen);
    EXPECT_TRUE(SameModel(target, before));

    // The third line cannot be read. The report's value carries the file line number that the
    // message quotes.
    qvtest::WriteFile(dir + "/bad.vc", "X=20\n0 1500\nnonsense\n");
    r = ImportVelocityColumn(target, dir + "/bad.vc", 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, sidFileFormat);
    EXPECT_GT(r.value, 0);
    EXPECT_EQ(FmtLoadStr(r.id, r.value),
              "Format error or illegal value in file line " + std::to_string(r.value) + ".");
    EXPECT_TRUE(SameModel(target, before));

    // Importing the exported column into the same column number changes the target and reports it.
    r = ImportVelocityColumn(target, file, 2);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(FmtLoadStr(r.id, r.value), "Column 2 has been replaced.");
    EXPECT_FALSE(SameModel(target, before));
}

TEST(SaboFiles, VcFileChoicesFollowTheLastFile)
{
    TVcFileChoice c("/impex");
    EXPECT_EQ(c.ExportStart(), "/impex");
    // The export keeps the folder and name but always ends in .vc. The new file becomes the next
    // export start, while the import start keeps its own value.
    EXPECT_EQ(c.AcceptExport("/data/cols.txt"), "/data/cols.vc");
    EXPECT_EQ(c.ExportStart(), "/data/cols.vc");
    EXPECT_EQ(c.ImportStart(), "/impex");
    EXPECT_EQ(c.AcceptImport("/in/a"), "/in/a.vc");
    // An import name without an extension gets .vc. The next import starts in that file's folder,
    // not at the file itself.
    EXPECT_EQ(c.ImportStart(), "/in");
}

// A program killed in the middle of the close-time save or the backup: the table and its
// horizon list are one change of the node, so the next start of the editor and a read-only
// open by the viewers' loader both find the two as they were before the save.
TEST(SaboFiles, AKilledSaveLeavesTheTableAndTheListBothOld)
{
    using Death = qvdbtest::FailingWrites::Death;
    struct Case {
        const char* name;
        bool backup;
        Death when;
        bool editorStart; // else the viewers' read-only load without the node's lock
    };
    const Case cases[] = {
        {"close save, killed at the table's commit, editor", false, Death::kAtCommit, true},
        {"close save, killed at the table's commit, viewer", false, Death::kAtCommit, false},
        {"close save, killed after the table's commit, editor", false, Death::kAfterCommit, true},
        {"close save, killed after the table's commit, viewer", false, Death::kAfterCommit, false},
        {"backup, killed at the table's commit, editor", true, Death::kAtCommit, true},
        {"backup, killed after the table's commit, viewer", true, Death::kAfterCommit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node per case, so no lock, change folder or table of an earlier case can affect
        // this one.
        const std::string node = qvtest::MakeTempDir("node");
        const std::string table =
            c.backup ? SharedNames::kModelBackupTable : SharedNames::kModelTable;
        // The backup pairs its own table with its own list file, so each case checks the pair that
        // its save writes.
        const std::string list = qvos::JoinPath(node, c.backup ? SharedNames::kHorizonListBackupFile
                                                               : SharedNames::kHorizonListFile);
        qgtest::TestGrid g;
        Grid(g);
        g.Horizons().push_back(qgtest::Hor(2, 1));
        std::string reason;
        // Both saves share one signature, so each case runs either one through the same pointer.
        auto save = c.backup ? SaveBackup : SaveModelAtClose;
        ASSERT_TRUE(save(g, node, 1, reason)) << reason;
        // The list from the completed save, which must survive the killed save byte for byte.
        const std::string oldList = qvtest::ReadFile(list);

        // The edited model moves the horizon to h-line 3: an old table with the new list
        // would show it on the wrong line.
        qgtest::TestGrid edited;
        Grid(edited);
        edited.V()[3] = 4000.0f;
        edited.Horizons().push_back(qgtest::Hor(3, 1));
        // The edited save is run through DiesAt at the case's point in the table write. The case
        // goes on only if DiesAt reports true.
        ASSERT_TRUE(qvdbtest::DiesAt(table, c.when, [&] {
            std::string why;
            save(edited, node, 1, why);
        }));

        std::string message;
        std::string notice;
        qvos::NodeHold hold;
        if (c.editorStart) {
            // The editor's start takes the node's lock. Finding the interrupted change, it reports
            // the recovery text.
            hold = qvdb::TakeNode(node, &message, &notice);
            ASSERT_TRUE(hold.Held()) << message;
            EXPECT_EQ(notice, qvdb::kNodeRecoveredText);
        }
        BCEQuasiGrid back;
        // In the viewer cases the load runs without the lock and must still find the old table.
        ASSERT_TRUE(back.LoadModelDb(node, c.backup, 1, false, &reason)) << reason;
        EXPECT_EQ(back.GetVV(), g.GetVV());
        EXPECT_EQ(qvtest::ReadFile(list), oldList);
        ASSERT_EQ(back.LoadHor(list), 0);
        ASSERT_EQ(back.GetHors(), 1);
        EXPECT_EQ(back.Horizons()[0].hline, 2);
        // No change folder may be left under the node after either kind of start.
        EXPECT_FALSE(std::filesystem::exists(node + "/" + qvdb::kNodeChangeFolder));
    }
}

// The close, the backup and the horizon import are changes of the node: a linked list is
// refused, nothing is written through the link. The close and the backup say so in the words
// of every refused node file, which tell the user what to do.
TEST(SaboFiles, ANodeFileThatIsALinkIsNotWrittenThrough)
{
    const std::string node = qvtest::MakeTempDir("node");
    const std::string outside = qvtest::MakeTempDir("outside") + "/list.qhz";
    qvtest::WriteFile(outside, "outside\n");
    // Both list names are links to one file outside the node, which must keep its text.
    std::filesystem::create_symlink(outside, HorizonList(node));
    const std::string backupList = qvos::JoinPath(node, SharedNames::kHorizonListBackupFile);
    std::filesystem::create_symlink(outside, backupList);
    qgtest::TestGrid g;
    Grid(g);
    g.Horizons().push_back(qgtest::Hor(2, 1));
    std::string reason;
    EXPECT_FALSE(SaveModelAtClose(g, node, 1, reason));
    // The reason is exactly the shared text for a refused node file, with this list's path.
    EXPECT_EQ(reason, qvos::NodeFileNotPlainText(HorizonList(node), true));
    // The list is checked first, so the refused close writes no table either.
    EXPECT_FALSE(std::filesystem::exists(node + "/model.db"));
    EXPECT_FALSE(SaveBackup(g, node, 1, reason));
    EXPECT_EQ(reason, qvos::NodeFileNotPlainText(backupList, true));
    EXPECT_FALSE(std::filesystem::exists(node + "/modelbk.db"));
    EXPECT_TRUE(std::filesystem::is_symlink(HorizonList(node)));
    EXPECT_TRUE(std::filesystem::is_symlink(backupList));

    const std::string other = qvtest::MakeTempDir("other");
    qvtest::WriteFile(other + "/good.hzn", "1,1,3,0,0\n");
    // The horizon import is refused as a write failure, and the file outside still holds its own
    // text.
    EXPECT_EQ(ImportHorizonDefinitions(g, Waves({11}), other + "/good.hzn", node), sidFileWrite);
    EXPECT_EQ(qvtest::ReadFile(outside), "outside\n");
}
