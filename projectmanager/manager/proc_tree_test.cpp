// The processing tree in the manager's window, offscreen: loading and checking the tree file,
// the node strip and its comment memo, new, copied, pasted and deleted nodes, the refined
// velocity of a copied inverse-problem node, and rebuilding the tree from the folders.
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/node_lock.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_file.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_startup.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/proc_tree.h"
#include "projectmanager/manager/tree_commands.h"
#include "projectmanager/manager/tree_names.h"
#include "projectmanager/manager/tree_test_records.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using hovtreetest::ReadRecords;
using hovtreetest::Records;

const std::string kAsked = "Confirm deleting selected node.\\nAll node data will be lost.";

std::string Comment(const std::string& project, const THovanNodeKey& key)
{
    const Records records = ReadRecords(project);
    const auto it = records.find(key);
    return it == records.end() ? "<no record>" : it->second;
}

// The message-log lines of a kind ("error", "information", "warning" for the confirmations
// of kind 2), texts only.
std::vector<std::string> Shown(const std::string& kind)
{
    std::vector<std::string> out;
    for (const std::string& line : qvtest::MessageLogLines()) {
        if (line.rfind(kind + "\t", 0) != 0)
            continue;
        const std::size_t tab = line.find('\t', kind.size() + 1);
        out.push_back(line.substr(tab + 1));
    }
    return out;
}

// A model table of n nodes: velocity 1500 + i, inverted velocity `inverted(i)`.
void WriteModel(const std::string& folder, int n, const std::function<double(int)>& inverted)
{
    ASSERT_TRUE(S2_CreateDBTable(folder, "model.db"));
    qvdb::Table t(folder, "model.db");
    t.Open();
    for (int i = 0; i < n; ++i)
        t.AppendRecord({qvdb::Value(std::int64_t(i)), qvdb::Value(10.0 * i), qvdb::Value(0.0),
                        qvdb::Value(-2.0 * i), qvdb::Value(1500.0 + i), qvdb::Value(0.0),
                        qvdb::Value(0.0), qvdb::Value(1.0), qvdb::Value(inverted(i))});
}

std::vector<double> Column(const std::string& folder, int column)
{
    std::vector<double> out;
    qvdb::Table t(folder, "model.db");
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.Fields(column).AsFloat());
    return out;
}

// What a user sees of a project: the tree file, the records and every file but the records'
// table (whose bytes a record written and removed again changes).
struct ProjectState {
    std::vector<std::string> tree;
    Records records;
    std::map<std::string, std::string> files;
    bool operator==(const ProjectState&) const = default;
};

ProjectState LookAt(const std::string& project)
{
    ProjectState state{qvos::ReadTextLines(project + "/proctree.tv")
                           .value_or(std::vector<std::string>{"<no tree file>"}),
                       ReadRecords(project), hovtreetest::Snapshot(project)};
    state.files.erase("ptree.db");
    return state;
}

void PrintTo(const ProjectState& s, std::ostream* os)
{
    *os << ::testing::PrintToString(s.tree) << " " << s.records.size() << " records, files ";
    for (const auto& [name, bytes] : s.files)
        *os << name << " (" << bytes.size() << ") ";
}

class TreeWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        // An installation of its own: the sample tables of the build and the real hovv.
        const std::string root = qvtest::MakeTempDir("install");
        fs::create_directories(root + "/bin");
        const char* build = std::getenv("QV_BUILD_DIR");
        ASSERT_TRUE(build) << "QV_BUILD_DIR names the build folder (ctest sets it)";
        fs::create_directory_symlink(std::string(build) + "/Db", root + "/Db");
        fs::create_symlink(QV_HOVV, root + "/bin/hovv");
        programs = root + "/bin";
        semra2::SetProgramDirForTesting(programs);
        fs::remove_all(S2_GetCmnInifFile());
        ASSERT_TRUE(HovanEnterFolders());
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
        qvtest::ClearMessageLog();
        dm = std::make_unique<THovanDM>();
        w = std::make_unique<THovanMainWin>(*dm);
    }
    void TearDown() override
    {
        w.reset();
        dm.reset();
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
        semra2::SetProgramDirForTesting("");
    }

    // A project folder with its project file, tree file, node folders and "ptree.db" (one
    // empty-comment record per node of the tree file).
    std::string MakeProject(const std::vector<std::string>& treeLines,
                            const std::vector<std::string>& folders,
                            TCProjKind kind = pkFATomography)
    {
        const std::string dir = qvtest::MakeTempDir("work") + "/Line 7";
        hovtreetest::MakeTestProject(dir, kind, treeLines, folders);
        return dir;
    }

    // Opens the project in the window as the project list does.
    void Open(const std::string& project)
    {
        ASSERT_TRUE(w->p_project.Load(project));
        std::string message;
        ASSERT_TRUE(w->treeCommands().OpenProjectTree(message)) << message;
    }

    THovanProcTree& tree() { return w->procTree(); }
    QTreeWidgetItem* Node(const THovanNodeKey& key) { return tree().FindNode(key); }
    void Select(const THovanNodeKey& key)
    {
        QTreeWidgetItem* item = Node(key);
        ASSERT_TRUE(item) << tree().ShortReference(item);
        w->p_tvProc->setCurrentItem(item);
    }
    // Runs a "&Tree" command as the menu does; false when it is disabled.
    bool Run(const char* caption)
    {
        QAction* action = w->Command(caption);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (QTreeWidgetItem* item : tree().Nodes())
            out.push_back(std::string(static_cast<std::size_t>(THovanProcTree::Level(item)), '\t') +
                          item->text(0).toStdString());
        return out;
    }

    std::unique_ptr<THovanDM> dm;
    std::unique_ptr<THovanMainWin> w;
    std::string programs; // the installation's programs folder, with hovv
};

const std::vector<std::string> kSmallTree = {"Model 1", "\tObservations 2",
                                             "\t\tForward Problem 3"};
const std::vector<std::string> kSmallFolders = {"Model 1/Observations 2/FP 3"};

TEST_F(TreeWindow, ANodeHasItsKeyReferenceLabelAndFolder)
{
    const std::string project = MakeProject(kSmallTree, kSmallFolders);
    Open(project);
    EXPECT_EQ(tree().NodeCount(), 3);
    EXPECT_EQ(w->p_tvProc->currentItem(), tree().FirstNode());
    EXPECT_EQ(w->p_labNode->text(), "Node 1");

    QTreeWidgetItem* fp = Node({1, 2, 3, 0});
    ASSERT_TRUE(fp);
    EXPECT_EQ(fp->text(0), "Forward Problem 3");
    EXPECT_EQ(THovanProcTree::Number(fp), 3);
    EXPECT_EQ(THovanProcTree::ShortReference(fp), "1/2/3");
    EXPECT_EQ(tree().NodeFolder(fp), project + "/Model 1/Observations 2/FP 3");
    w->p_tvProc->setCurrentItem(fp);
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 2, 3, 0}));
    EXPECT_EQ(w->p_labNode->text(), "Node 1/2/3");
    EXPECT_EQ(THovanProcTree::Key(nullptr), (THovanNodeKey{1, 0, 0, 0}));
    EXPECT_TRUE(Shown("error").empty());
}

TEST_F(TreeWindow, ACorruptTreeFileLeavesTheProjectOpenWithAnEmptyTree)
{
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> folders;
        std::string message;
    } cases[] = {
        {{}, {"Model 1"}, "Processing Tree file is corrupted.\\nIt contains empty tree."},
        {{"Model 1", "Observation 1"},
         {"Model 1/Observations 1"},
         "Processing Tree file is corrupted.\\nInavlid node name:\\n\"Observation 1\"    "},
        // Two levels deeper is a child of the line before; a forward-problem caption does not
        // belong there.
        {{"Model 1", "\t\tForward Problem 1"},
         {"Model 1/Observations 1/FP 1"},
         "Processing Tree file is corrupted.\\nInavlid node name:\\n\"Forward Problem 1\"    "},
        {{"Model 1", "\tObservations 1", "\tObservations 2"},
         {"Model 1/Observations 1"},
         "Processing Tree file is corrupted.\\nThere is a node with no folder."},
    };
    for (const auto& c : cases) {
        const std::string project = MakeProject(c.lines, c.folders);
        qvtest::ClearMessageLog();
        Open(project);
        EXPECT_EQ(Shown("error"), std::vector<std::string>{c.message});
        EXPECT_EQ(tree().NodeCount(), 0);
        EXPECT_TRUE(w->ProjectOpen());
        EXPECT_FALSE(w->p_memCmnt->isEnabled());
        w->treeCommands().CloseProjectTree();
    }
}

TEST_F(TreeWindow, ALineIndentedDeeperIsReadAsAChildOfTheLineBefore)
{
    const std::string project = MakeProject({"Model 1", "\t\t\tObservations 1", "Model 2"},
                                            {"Model 1/Observations 1", "Model 2"});
    Open(project);
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Model 1", "\tObservations 1", "Model 2"}));
    // The file is written back as the tree reads.
    ASSERT_TRUE(tree().Save());
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"),
              (std::vector<std::string>{"Model 1", "\tObservations 1", "Model 2"}));
}

TEST_F(TreeWindow, ANodeWhoseFolderVanishedIsReportedAndStaysUnusable)
{
    const std::string project = MakeProject(kSmallTree, kSmallFolders);
    fs::create_directories(project + "/Model 1/Observations 2/FP 3/hrzn");
    Open(project);
    fs::remove_all(project + "/Model 1/Observations 2");
    Select({1, 2, 0, 0});
    EXPECT_EQ(Shown("error"), std::vector<std::string>{"Node folder not found."});
    EXPECT_FALSE(tree().Usable(tree().CurrentNode()));
    for (const char* c : {"&Copy Selected Node", "Copy &Horizon", "&Paste", "&Expand Node",
                          "Expand &Tree", "Colla&pse ", "Create &O-Node"})
        EXPECT_FALSE(w->Command(c)->isEnabled()) << c;
    Select({1, 0, 0, 0});
    EXPECT_TRUE(w->Command("Create &O-Node")->isEnabled());
    // Once unusable, it stays so when selected again.
    fs::create_directories(project + "/Model 1/Observations 2");
    Select({1, 2, 0, 0});
    EXPECT_FALSE(w->Command("&Copy Selected Node")->isEnabled());
}

TEST_F(TreeWindow, TheCommentMemoStoresOnlyWhatWasTyped)
{
    const std::string project = MakeProject(kSmallTree, kSmallFolders);
    {
        qvdb::Table t(project, "ptree.db");
        t.Open();
        t.AppendRecord({qvdb::Value(std::int64_t(1)), qvdb::Value(std::int64_t(0)),
                        qvdb::Value(std::int64_t(0)), qvdb::Value(std::int64_t(0)),
                        qvdb::Value("first model")});
        t.AppendRecord({qvdb::Value(std::int64_t(1)), qvdb::Value(std::int64_t(2)),
                        qvdb::Value(std::int64_t(0)), qvdb::Value(std::int64_t(0)),
                        qvdb::Value("observations")});
    }
    Open(project);
    QPlainTextEdit* memo = w->p_memCmnt;
    EXPECT_TRUE(memo->isEnabled());
    EXPECT_EQ(memo->toPlainText(), "first model");

    // Leaving the memo without typing stores nothing, also for a node without a record.
    Select({1, 2, 3, 0});
    EXPECT_EQ(memo->toPlainText(), "");
    memo->setPlainText("set by a program, not typed");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(memo, &out);
    Select({1, 0, 0, 0});
    EXPECT_EQ(ReadRecords(project).size(), 2u);

    // Escape puts back the text last read.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " and more");
    EXPECT_EQ(memo->toPlainText(), "first model and more");
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_EQ(memo->toPlainText(), "first model");
    QApplication::sendEvent(memo, &out);
    EXPECT_EQ(Comment(project, {1, 0, 0, 0}), "first model");

    // A typed comment is stored right-trimmed when the memo loses the focus ...
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, ", line 7   ");
    QTest::keyClick(memo, Qt::Key_Return); // one line only
    QApplication::sendEvent(memo, &out);
    EXPECT_EQ(Comment(project, {1, 0, 0, 0}), "first model, line 7");
    // ... or when another node is selected, on the node it was typed for.
    QTest::keyClicks(memo, "!");
    Select({1, 2, 3, 0});
    EXPECT_EQ(Comment(project, {1, 0, 0, 0}), "first model, line 7   !");
    // A node without a record gets one; no other record changes.
    QTest::keyClicks(memo, "solved  ");
    Select({1, 2, 0, 0});
    const Records records = ReadRecords(project);
    EXPECT_EQ(records, (Records{{{1, 0, 0, 0}, "first model, line 7   !"},
                                {{1, 2, 0, 0}, "observations"},
                                {{1, 2, 3, 0}, "solved"}}));
    EXPECT_EQ(memo->toPlainText(), "observations");

    // An edit still in the memo when the window closes is kept.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " of line 7");
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Comment(project, {1, 2, 0, 0}), "observations of line 7");
}

TEST_F(TreeWindow, CreateONodeMakesTheObservationsNodeWithItsFilesAndRecord)
{
    const std::string project = MakeProject({"Model 1"}, {"Model 1"});
    qvtest::WriteFile(project + "/Model 1/local2.set", "[GRID]\nVSpect=abc\n");
    Open(project);
    ASSERT_TRUE(Run("Create &O-Node"));
    const std::string node = project + "/Model 1/Observations 1";
    for (const char* f : {"src.db", "rcv.db", "raytime.db", "local2.set"})
        EXPECT_TRUE(fs::exists(node + "/" + f)) << f;
    EXPECT_EQ(qvtest::ReadFile(node + "/local2.set"), "[GRID]\nVSpect=abc\n");
    EXPECT_EQ(ReadRecords(project), (Records{{{1, 1, 0, 0}, ""}}));
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 1, 0, 0}));
    EXPECT_EQ(w->p_labNode->text(), "Node 1/1");
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"),
              (std::vector<std::string>{"Model 1", "\tObservations 1"}));
    // Only a model node takes observations.
    EXPECT_FALSE(Run("Create &O-Node"));
    EXPECT_TRUE(Shown("error").empty());
}

TEST_F(TreeWindow, NewNodesAreNumberedAfterTheLastChild)
{
    const std::string project = MakeProject(
        {"Model 1", "\tObservations 1", "\tObservations 3", "Model 2", "\tObservations 32767"},
        {"Model 1/Observations 1", "Model 1/Observations 3", "Model 2/Observations 32767"});
    Open(project);

    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("Create &O-Node"));
    const auto errors = Shown("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot create new node, or node folder, or node files.", 0), 0u);
    EXPECT_EQ(Node({2, 0, 0, 0})->childCount(), 1);

    // Numbers follow the last child: the gap is not filled, and the number of a deleted last
    // child comes again.
    Select({1, 0, 0, 0});
    ASSERT_TRUE(Run("Create &O-Node"));
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 4, 0, 0}));
    ASSERT_TRUE(Run("&Delete Selected Node"));
    EXPECT_FALSE(fs::exists(project + "/Model 1/Observations 4"));
    Select({1, 0, 0, 0});
    ASSERT_TRUE(Run("Create &O-Node"));
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 4, 0, 0}));
    EXPECT_EQ(Comment(project, {1, 4, 0, 0}), "");

    // The solvers' nodes: the model is copied from the model node, then from the parent.
    WriteModel(project + "/Model 1", 4, [](int) { return 0.0; });
    std::string reason;
    QTreeWidgetItem* fp = tree().CreateChildNode(Node({1, 4, 0, 0}), &reason);
    ASSERT_TRUE(fp) << reason;
    EXPECT_EQ(tree().NodeFolder(fp), project + "/Model 1/Observations 4/FP 1");
    EXPECT_EQ(Column(tree().NodeFolder(fp), 4).size(), 4u);
    QTreeWidgetItem* ip = tree().CreateChildNode(fp, &reason);
    ASSERT_TRUE(ip) << reason;
    EXPECT_EQ(Column(tree().NodeFolder(ip), 4), Column(project + "/Model 1", 4));
    EXPECT_FALSE(tree().CreateChildNode(ip, &reason));
}

TEST_F(TreeWindow, AFailedStepRemovesTheFolderAndTheNodeItMade)
{
    const std::string project =
        MakeProject({"Model 1", "\tObservations 1"}, {"Model 1/Observations 1"});
    Open(project);
    // No model table in the model node: the forward-problem node's copy fails.
    std::string reason;
    EXPECT_FALSE(tree().CreateChildNode(Node({1, 1, 0, 0}), &reason));
    EXPECT_NE(reason.find("model"), std::string::npos) << reason;
    EXPECT_FALSE(fs::exists(project + "/Model 1/Observations 1/FP 1"));
    EXPECT_EQ(tree().NodeCount(), 2);
    EXPECT_EQ(qvos::ReadTextLines(project + "/proctree.tv")->size(), 2u);
    EXPECT_TRUE(ReadRecords(project).empty());

    // A leftover folder is never taken over by a new node.
    fs::create_directories(project + "/Model 1/Observations 2");
    qvtest::WriteFile(project + "/Model 1/Observations 2/old.txt", "x");
    Select({1, 0, 0, 0});
    ASSERT_TRUE(Run("Create &O-Node"));
    EXPECT_EQ(Shown("error").size(), 1u);
    EXPECT_TRUE(fs::exists(project + "/Model 1/Observations 2/old.txt"));
    EXPECT_EQ(tree().NodeCount(), 2);
}

TEST_F(TreeWindow, RecordsLeftByAVanishedNodeNeverBlockANewOne)
{
    // Observations 2 was removed outside the manager and the tree rebuilt: its records stay.
    const std::string project =
        MakeProject({"Model 1", "\tObservations 1"}, {"Model 1/Observations 1"});
    {
        THovanDM other;
        ASSERT_TRUE(other.OpenTree(project));
        other.AddNodeRec({1, 1, 0, 0}, "kept");
        other.AddNodeRec({1, 2, 0, 0}, "gone");
        other.AddNodeRec({1, 2, 1, 0}, "gone too");
        other.AddNodeRec({2, 0, 0, 0}, "old model");
    }
    Open(project);
    ASSERT_TRUE(Run("Create &O-Node"));
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 2, 0, 0}));
    EXPECT_EQ(w->p_memCmnt->toPlainText(), "");

    // A model copy takes the next model number the same way.
    ASSERT_TRUE(S2_CreateModel(project + "/Model 1", false));
    Select({1, 0, 0, 0});
    ASSERT_TRUE(Run("&Copy Selected Node"));
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(ReadRecords(project), (Records{{{1, 1, 0, 0}, "kept"},
                                             {{1, 2, 0, 0}, ""},
                                             {{2, 0, 0, 0}, "Copied from node 1."}}));
}

TEST_F(TreeWindow, DeletingTheSourceOfAPendingCopyDropsTheCopy)
{
    const std::string project =
        MakeProject({"Model 1", "\tObservations 1", "\tObservations 2", "Model 2"},
                    {"Model 1/Observations 1", "Model 1/Observations 2", "Model 2"});
    ASSERT_TRUE(S2_CreateObsrv(project + "/Model 1/Observations 2"));
    Open(project);
    Select({1, 2, 0, 0});
    ASSERT_TRUE(Run("&Copy Selected Node"));
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ASSERT_TRUE(Run("&Delete Selected Node"));
    // A new node under the same number is another node: nothing of it is pasted.
    Select({1, 0, 0, 0});
    ASSERT_TRUE(Run("Create &O-Node"));
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 2, 0, 0}));
    EXPECT_EQ(tree().PendingCopy(), THovanCopyKind::None);
    Select({2, 0, 0, 0});
    EXPECT_FALSE(Run("&Paste"));
    EXPECT_EQ(Node({2, 0, 0, 0})->childCount(), 0);
}

// A horizon pasted on a model whose horizon table a killed write left half written with its
// journal: the journal is played back when the model is taken, never over the pasted table.
TEST_F(TreeWindow, AHorizonPastedOverAHalfWrittenOneReadsAsPasted)
{
    const std::string project = MakeProject({"Model 1", "\tObservations 1", "Model 2"},
                                            {"Model 1/Observations 1", "Model 2"});
    const std::string source = project + "/Model 1/Observations 1";
    const std::string target = project + "/Model 2";
    ASSERT_TRUE(S2_CreateObsrv(source));
    const auto fill = [](const std::string& folder, int rows) {
        ASSERT_TRUE(S2_CreateDBTable(folder, "hrzn.db"));
        qvdb::Table t(folder, "hrzn.db");
        t.Open();
        for (int i = 1; i <= rows; ++i)
            t.AppendRecord({qvdb::Value(std::int64_t(i)), qvdb::Value(10.0 * i)});
    };
    fill(source, 3);
    fill(target, 200);
    ASSERT_TRUE(qvdbtest::LeaveHotJournal(target + "/hrzn.db", "UPDATE \"hrzn.db\" SET FX = -1"));
    Open(project);
    Select({1, 1, 0, 0});
    ASSERT_TRUE(Run("Copy &Horizon"));
    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("&Paste"));
    EXPECT_EQ(Shown("error"), std::vector<std::string>{});
    EXPECT_EQ(qvtest::ReadFile(target + "/hrzn.db"), qvtest::ReadFile(source + "/hrzn.db"));
    EXPECT_FALSE(fs::exists(target + "/hrzn.db-journal"));
    qvdb::Table pasted(target, "hrzn.db");
    pasted.SetReadOnly(true);
    ASSERT_NO_THROW(pasted.Open());
    EXPECT_EQ(pasted.RecordCount(), 3);
}

TEST_F(TreeWindow, ObservationsAndHorizonsArePastedOnAnotherModel)
{
    const std::string project = MakeProject(
        {"Model 1", "\tObservations 1", "Model 2", "\tObservations 1", "\tObservations 4"},
        {"Model 1/Observations 1", "Model 2/Observations 1", "Model 2/Observations 4"});
    const std::string source = project + "/Model 1/Observations 1";
    ASSERT_TRUE(S2_CreateObsrv(source));
    for (const char* f : {"hrzn11.db", "hrzn21.db", "hrzn.db"})
        qvtest::WriteFile(source + "/" + f, f);
    qvtest::WriteFile(source + "/local2.set", "[NAZLI]\nFENNOWaves=0\n");
    Open(project);

    Select({1, 1, 0, 0});
    EXPECT_FALSE(w->Command("&Paste")->isEnabled());
    ASSERT_TRUE(Run("&Copy Selected Node"));
    EXPECT_EQ(tree().PendingCopy(), THovanCopyKind::Observations);
    Select({1, 0, 0, 0}); // its own model is a model node too, but pasting there is allowed
    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("&Paste"));
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{2, 5, 0, 0}));
    const std::string pasted = project + "/Model 2/Observations 5";
    for (const char* f : {"src.db", "rcv.db", "raytime.db", "local2.set"})
        EXPECT_TRUE(fs::exists(pasted + "/" + f)) << f;
    EXPECT_FALSE(fs::exists(pasted + "/hrzn11.db"));
    EXPECT_EQ(Comment(project, {2, 5, 0, 0}), "Copied from node 1/1.");
    EXPECT_EQ(w->p_memCmnt->toPlainText(), "Copied from node 1/1.");
    EXPECT_EQ(tree().PendingCopy(), THovanCopyKind::None);
    EXPECT_FALSE(w->Command("&Paste")->isEnabled());

    Select({1, 1, 0, 0});
    ASSERT_TRUE(Run("Copy &Horizon"));
    Select({1, 0, 0, 0});
    ASSERT_TRUE(Run("&Paste"));
    EXPECT_EQ(Shown("error"),
              std::vector<std::string>{"Horizon cannot be copied to parent M-node."});
    EXPECT_FALSE(fs::exists(project + "/Model 1/hrzn11.db"));

    Select({1, 1, 0, 0});
    ASSERT_TRUE(Run("Copy &Horizon"));
    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("&Paste"));
    for (const char* f : {"hrzn11.db", "hrzn21.db", "hrzn.db"})
        EXPECT_EQ(qvtest::ReadFile(project + "/Model 2/" + f), f);
    EXPECT_EQ(Shown("error").size(), 1u);
    EXPECT_EQ(tree().NodeCount(), 6);

    // A node without a horizon table offers no horizon copy.
    Select({2, 5, 0, 0});
    EXPECT_FALSE(w->Command("Copy &Horizon")->isEnabled());
    // A forward-problem node is not copied; a busy node neither.
    THovanRunRec running;
    running.serial = 1;
    running.node = {2, 5, 0, 0};
    w->modules().AppendRunning(running);
    w->UpdateCommands();
    EXPECT_FALSE(w->Command("&Copy Selected Node")->isEnabled());
}

TEST_F(TreeWindow, AFailedPasteLeavesNoFolderAndNoNode)
{
    const std::string project = MakeProject({"Model 1", "\tObservations 1", "Model 2"},
                                            {"Model 1/Observations 1", "Model 2"});
    Open(project); // the source has no observation tables
    Select({1, 1, 0, 0});
    ASSERT_TRUE(Run("&Copy Selected Node"));
    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("&Paste"));
    const auto errors = Shown("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error creating node folder or copying data to it.", 0), 0u);
    EXPECT_FALSE(fs::exists(project + "/Model 2/Observations 1"));
    EXPECT_EQ(tree().NodeCount(), 3);
    EXPECT_EQ(ReadRecords(project).count({2, 1, 0, 0}), 0u);

    // A source table that is a link is refused in the words every writer of a node file uses,
    // with what to do, and never under the hidden folder the node is made in.
    const std::string source = project + "/Model 1/Observations 1";
    ASSERT_TRUE(S2_CreateObsrv(source));
    const std::string outside = qvtest::MakeTempDir("outside");
    fs::rename(source + "/raytime.db", outside + "/raytime.db");
    fs::create_symlink(outside + "/raytime.db", source + "/raytime.db");
    const std::string outsideBytes = qvtest::ReadFile(outside + "/raytime.db");
    const auto before = hovtreetest::Snapshot(project);
    qvtest::ClearMessageLog();
    Select({1, 1, 0, 0});
    ASSERT_TRUE(Run("&Copy Selected Node"));
    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("&Paste"));
    const auto linked = Shown("error");
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_NE(linked[0].find(qvos::NodeFileNotPlainText(source + "/raytime.db", true)),
              std::string::npos)
        << linked[0];
    EXPECT_EQ(linked[0].find(HovanAsideName("")), std::string::npos) << linked[0];
    EXPECT_EQ(hovtreetest::Snapshot(project), before);
    EXPECT_EQ(tree().NodeCount(), 3);
    EXPECT_EQ(qvtest::ReadFile(outside + "/raytime.db"), outsideBytes);
}

TEST_F(TreeWindow, CopyingAnInverseNodeMakesAModelWithTheRefinedVelocity)
{
    const std::string project =
        MakeProject({"Model 1", "\tObservations 2", "\t\tForward Problem 3",
                     "\t\t\tTomography Inversion 1", "\t\t\tTomography Inversion 2"},
                    {"Model 1/Observations 2/FP 3/IP 1", "Model 1/Observations 2/FP 3/IP 2"});
    const std::string ip = project + "/Model 1/Observations 2/FP 3/IP 1";
    WriteModel(ip, 6, [](int i) { return 2000.0 + 25.0 * i; });
    qvtest::WriteFile(ip + "/model2.qhz", "1,1,3,4210816,0\n");
    qvtest::WriteFile(project + "/Model 1/local2.set", "[GRID]\nVSpect=root\nGrid=1\n");
    qvtest::WriteFile(ip + "/local2.set",
                      "[GRID]\nVSpect=0;255|1000000;65280\n[FENNO]\nInversion=1\n");
    // An inversion that has not run leaves column 8 at zero.
    WriteModel(project + "/Model 1/Observations 2/FP 3/IP 2", 6, [](int) { return 0.0; });
    Open(project);

    Select({1, 2, 3, 1});
    ASSERT_TRUE(Run("&Copy Selected Node"));
    EXPECT_EQ(Shown("information"),
              std::vector<std::string>{"Initial velocity has been replaced with the refined."});
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{2, 0, 0, 0}));
    const std::string model = project + "/Model 2";
    EXPECT_EQ(Column(model, 4), Column(ip, 8));
    EXPECT_EQ(Column(model, 8), Column(ip, 8));
    EXPECT_TRUE(fs::exists(model + "/modelbk.db"));
    EXPECT_TRUE(fs::exists(model + "/model2.qhz"));
    const qvset::IniFile settings(model + "/local2.set");
    EXPECT_EQ(settings.ReadString("GRID", "VSpect", ""), "0;255|1000000;65280");
    EXPECT_EQ(settings.ReadString("GRID", "Grid", ""), "1");
    EXPECT_FALSE(settings.SectionExists("FENNO"));
    EXPECT_EQ(Comment(project, {2, 0, 0, 0}), "Copied from node 1/2/3/1.");

    // A node copied from the refined copy keeps its velocity, without a replacement.
    qvtest::ClearMessageLog();
    Select({2, 0, 0, 0});
    ASSERT_TRUE(Run("&Copy Selected Node"));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{3, 0, 0, 0}));
    EXPECT_EQ(Column(project + "/Model 3", 4), Column(ip, 8));
    EXPECT_EQ(Comment(project, {3, 0, 0, 0}), "Copied from node 2.");
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"),
              (std::vector<std::string>{"Model 1", "\tObservations 2", "\t\tForward Problem 3",
                                        "\t\t\tTomography Inversion 1",
                                        "\t\t\tTomography Inversion 2", "Model 2", "Model 3"}));
}

// A copy of an inversion whose refinement fails is not made: the user is told, and the tree
// file, the records and the folders are as before, never a model with the start velocity.
TEST_F(TreeWindow, ACopiedInversionThatCannotBeRefinedIsNotMade)
{
    const std::string project = MakeProject(
        {"Model 1", "\tObservations 2", "\t\tForward Problem 3", "\t\t\tTomography Inversion 1"},
        {"Model 1/Observations 2/FP 3/IP 1"});
    const std::string ip = project + "/Model 1/Observations 2/FP 3/IP 1";
    const std::string hovv = programs + "/hovv";
    struct Case {
        const char* name;
        double inverted;      // column 8 of every node
        const char* refiner;  // a shell script in hovv's place; none: the real hovv
        bool missing = false; // no program in hovv's place: it cannot be started
    };
    const Case cases[] = {
        // Column 8 at zero: the inversion has not run.
        {"an inversion that has not run", 0.0, nullptr},
        // Killed after it wrote into the node being made.
        {"a refinement killed on its way", 2000.0,
         "#!/bin/sh\necho half >> \"$1/model.db\"\nkill -KILL $$\n"},
        {"a refinement program that cannot be started", 2000.0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ip + "/model.db");
        WriteModel(ip, 6, [&](int) { return c.inverted; });
        if (c.refiner || c.missing)
            fs::remove(hovv);
        if (c.refiner) {
            qvtest::WriteFile(hovv, c.refiner);
            fs::permissions(hovv, fs::perms::owner_all);
        }
        Open(project);
        const ProjectState before = LookAt(project);
        qvtest::ClearMessageLog();
        Select({1, 2, 3, 1});
        ASSERT_TRUE(Run("&Copy Selected Node"));
        EXPECT_EQ(Shown("error"),
                  std::vector<std::string>{"Cannot replace initial velocity with the refined."});
        EXPECT_TRUE(Shown("information").empty());
        EXPECT_EQ(tree().NodeCount(), 4);
        EXPECT_EQ(LookAt(project), before);
    }
}

TEST_F(TreeWindow, DeletingANodeRemovesItsFolderSubtreeAndRecords)
{
    const std::string project =
        MakeProject({"Model 1", "\tObservations 1", "\tObservations 2", "\t\tForward Problem 1",
                     "\t\t\tTomography Inversion 1"},
                    {"Model 1/Observations 1", "Model 1/Observations 2/FP 1/IP 1"});
    {
        THovanDM other;
        ASSERT_TRUE(other.OpenTree(project));
        for (const THovanNodeKey& k : std::vector<THovanNodeKey>{
                 {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {1, 2, 1, 0}, {1, 2, 1, 1}})
            other.AddNodeRec(k, "c");
    }
    Open(project);
    EXPECT_FALSE(w->Command("&Delete Selected Node")->isEnabled()); // the first node

    Select({1, 2, 0, 0});
    ::setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    ASSERT_TRUE(Run("&Delete Selected Node"));
    EXPECT_EQ(Shown("warning"), std::vector<std::string>{kAsked});
    EXPECT_TRUE(fs::exists(project + "/Model 1/Observations 2"));
    EXPECT_EQ(tree().NodeCount(), 5);

    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ASSERT_TRUE(Run("&Delete Selected Node"));
    EXPECT_FALSE(fs::exists(project + "/Model 1/Observations 2"));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Model 1", "\tObservations 1"}));
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"),
              (std::vector<std::string>{"Model 1", "\tObservations 1"}));
    EXPECT_EQ(ReadRecords(project), (Records{{{1, 0, 0, 0}, "c"}, {{1, 1, 0, 0}, "c"}}));
    EXPECT_TRUE(Shown("error").empty());

    // Nothing is deleted while a module runs.
    Select({1, 1, 0, 0});
    THovanRunRec running;
    running.serial = 1;
    running.node = {1, 0, 0, 0};
    w->modules().AppendRunning(running);
    w->UpdateCommands();
    EXPECT_FALSE(Run("&Delete Selected Node"));
    std::string reason;
    EXPECT_EQ(tree().DeleteNode(tree().FirstNode(), &reason), THovanProcTree::kDeleteFailed);
    EXPECT_TRUE(fs::exists(project + "/Model 1"));
}

// A file that not even its owner can remove while this lives; not set where the file system or
// the rights do not allow it.
class Undeletable
{
  public:
    explicit Undeletable(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY))
    {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~Undeletable()
    {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool Set() const { return set_; }

  private:
    int fd_;
    bool set_ = false;
};

TEST_F(TreeWindow, ADeleteThatLeavesTheFolderKeepsTheTreeTrueToTheFolders)
{
    const std::vector<std::string> lines = {"Model 1", "\tObservations 2", "\t\tForward Problem 1",
                                            "\t\tForward Problem 2", "\t\tForward Problem 3"};
    const std::string project =
        MakeProject(lines, {"Model 1/Observations 2/FP 1", "Model 1/Observations 2/FP 2",
                            "Model 1/Observations 2/FP 3"});
    const std::string kept = project + "/Model 1/Observations 2/FP 2/raytime.db";
    qvtest::WriteFile(kept, "x");
    const Undeletable guard(kept);
    if (!guard.Set())
        GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    {
        THovanDM other;
        ASSERT_TRUE(other.OpenTree(project));
        for (const THovanNodeKey& k : std::vector<THovanNodeKey>{
                 {1, 0, 0, 0}, {1, 2, 0, 0}, {1, 2, 1, 0}, {1, 2, 2, 0}, {1, 2, 3, 0}})
            other.AddNodeRec(k, "c");
    }
    Open(project);
    const auto before = hovtreetest::Snapshot(project);
    Select({1, 2, 0, 0});
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ASSERT_TRUE(Run("&Delete Selected Node"));
    const auto errors = Shown("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot remove node folder. Operation failed.\\n", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("raytime.db"), std::string::npos) << errors[0];
    // All or nothing: the nodes beside the file that stays are not removed either.
    EXPECT_EQ(hovtreetest::Snapshot(project), before);
    EXPECT_EQ(tree().NodeCount(), 5);
    // Every node left has its folder and its record; the file says the same and loads again.
    const Records records = ReadRecords(project);
    std::size_t nodes = 0;
    for (QTreeWidgetItem* item : tree().Nodes()) {
        EXPECT_TRUE(fs::is_directory(tree().NodeFolder(item))) << item->text(0).toStdString();
        EXPECT_EQ(records.count(THovanProcTree::Key(item)), 1u) << item->text(0).toStdString();
        ++nodes;
    }
    EXPECT_EQ(records.size(), nodes);
    EXPECT_TRUE(Node({1, 2, 2, 0}));
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"), Captions());
    w->treeCommands().CloseProjectTree();
    qvtest::ClearMessageLog();
    Open(project);
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(tree().NodeCount(), static_cast<int>(nodes));
}

TEST_F(TreeWindow, RestoreTreeRebuildsTheTreeFromTheFolders)
{
    const std::string project =
        MakeProject({"Model 1"}, {"Model 1/Observations 2/FP 1/IP 3", "Model 1/Observations 10",
                                  "Model 1/Observations 1", "Model 1/observations 5",
                                  "Model 2/Observations 1", "Model 03", "Model 12", "Other"});
    for (const char* m : {"/Model 1", "/Model 03", "/Model 12"})
        ASSERT_TRUE(S2_CreateDBTable(project + m, "model.db"));
    {
        THovanDM other;
        ASSERT_TRUE(other.OpenTree(project));
        other.AddNodeRec({1, 0, 0, 0}, "kept");
    }
    fs::remove(project + "/proctree.tv");
    qvos::WriteTextLines(project + "/proctree.tv", {});
    Open(project); // the empty tree is reported
    qvtest::ClearMessageLog();
    QStringList status;
    QObject::connect(w.get(), &THovanMainWin::statusShown, [&](const QString& t) { status << t; });

    ASSERT_TRUE(Run("&Restore Tree..."));
    const auto asked = Shown("warning");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Current Processing Tree (if any) will be discarded", 0), 0u);
    EXPECT_EQ(status, QStringList({"REBUILDING PROCESSING TREE ...", ""}));
    const std::vector<std::string> want = {"Model 1",
                                           "\tObservations 1",
                                           "\tObservations 2",
                                           "\t\tForward Problem 1",
                                           "\t\t\tTomography Inversion 3",
                                           "\tObservations 10",
                                           "Model 12"};
    EXPECT_EQ(Captions(), want);
    EXPECT_EQ(Shown("information"),
              std::vector<std::string>{"Processing Tree with 7 nodes is successfully restored. "});
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"), want);
    const std::string added =
        "Added at rebuilding Processing Tree  " +
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    const Records records = ReadRecords(project);
    EXPECT_EQ(records.size(), 7u);
    EXPECT_EQ(records.at({1, 0, 0, 0}), "kept");
    EXPECT_EQ(records.at({1, 2, 1, 3}), added);
    EXPECT_EQ(records.at({12, 0, 0, 0}), added);
    EXPECT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 0, 0, 0}));

    // The rebuilt tree loads again.
    w->treeCommands().CloseProjectTree();
    qvtest::ClearMessageLog();
    Open(project);
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(tree().NodeCount(), 7);
}

// A pipe put in the tree file's place while the project is open: Restore Tree settles the
// project without reading it (a watch lets a manager that waits to read it go, so that it fails
// rather than hangs) and rebuilds the tree from the folders. The test reads the pipe, so that
// the rebuilt tree, written into it, finds a reader.
// Every command that writes the tree file refuses a pipe in its place with one box that says
// why, never waiting for a reader, and the pipe stays.
TEST_F(TreeWindow, TreeWritesRefuseAPipeInTheTreeFilesPlaceNeverWaitingOnIt)
{
    struct Case {
        const char* name;
        THovanNodeKey select;
        const char* command; // none: the project is closed
        const char* told;    // in the box
    };
    const Case cases[] = {
        {"restore tree", {1, 0, 0, 0}, "&Restore Tree...", "Cannot write the tree file: "},
        {"new node", {1, 0, 0, 0}, "Create &O-Node", "Cannot write the tree file: "},
        {"delete a node", {1, 2, 3, 0}, "&Delete Selected Node", "Cannot write the tree file: "},
        {"close the project", {1, 0, 0, 0}, nullptr, "Cannot write the Processing Tree file.\\n"},
    };
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = MakeProject(kSmallTree, kSmallFolders);
        ASSERT_TRUE(S2_CreateDBTable(project + "/Model 1", "model.db"));
        Open(project);
        Select(c.select);
        const std::string file = project + "/proctree.tv";
        qvtest::PutNotPlainFile(file, false);
        qvtest::ClearMessageLog();
        {
            const qvtest::PipeWatch watch(file, std::chrono::seconds(10),
                                          qvtest::PipeWatch::Waiter::kWriter);
            if (c.command)
                EXPECT_TRUE(Run(c.command));
            else
                w->treeCommands().CloseProjectTree();
            EXPECT_FALSE(watch.LetAWriterGo()) << "the tree file's write waited on the pipe";
        }
        const std::vector<std::string> told = Shown("error");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(qvos::kNodeFilesArePlain), std::string::npos) << told[0];
        struct stat st {
        };
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_TRUE(std::filesystem::is_directory(project + "/Model 1/Observations 2/FP 3"));
        w->treeCommands().CloseProjectTree();
    }
}

TEST_F(TreeWindow, RestoreTreeWithoutAModelFolderLeavesTheTreeEmpty)
{
    const std::string project = MakeProject({"Model 1", "Model 2"}, {"Model 1", "Model 2"});
    Open(project);
    qvtest::ClearMessageLog();
    ASSERT_TRUE(Run("&Restore Tree..."));
    EXPECT_EQ(Shown("information"),
              std::vector<std::string>{"No model folder is found. Rebuilding tree failed."});
    EXPECT_EQ(tree().NodeCount(), 0);
    EXPECT_EQ(w->StatusText(), "");
    // The tree file keeps the old tree.
    EXPECT_EQ(qvos::ReadTextLines(project + "/proctree.tv")->size(), 2u);
}

// Every node operation of the tree holds the nodes it touches: while another program holds one
// of them the operation is refused with the message naming the holder, and nothing changes.
TEST_F(TreeWindow, OperationsOnANodeAProgramHoldsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* name;
        const char* held;                                         // below the project folder
        std::vector<std::pair<THovanNodeKey, const char*>> steps; // select, then run
    };
    const Case cases[] = {
        {"delete of a node whose child is held",
         "Model 1/Observations 1/FP 1",
         {{{1, 1, 0, 0}, "&Delete Selected Node"}}},
        {"paste of held observations",
         "Model 1/Observations 1",
         {{{1, 1, 0, 0}, "&Copy Selected Node"}, {{2, 0, 0, 0}, "&Paste"}}},
        {"copy of a held model", "Model 1", {{{1, 0, 0, 0}, "&Copy Selected Node"}}},
        {"paste of a horizon on a held model",
         "Model 2",
         {{{1, 1, 0, 0}, "Copy &Horizon"}, {{2, 0, 0, 0}, "&Paste"}}},
        {"restore tree while a node is held",
         "Model 1/Observations 1/FP 1",
         {{{1, 0, 0, 0}, "&Restore Tree..."}}},
    };
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project =
            MakeProject({"Model 1", "\tObservations 1", "\t\tForward Problem 1", "Model 2"},
                        {"Model 1/Observations 1/FP 1", "Model 2"});
        ASSERT_TRUE(S2_CreateModel(project + "/Model 1", false));
        ASSERT_TRUE(S2_CreateModel(project + "/Model 2", false));
        ASSERT_TRUE(S2_CreateObsrv(project + "/Model 1/Observations 1"));
        qvtest::WriteFile(project + "/Model 1/Observations 1/hrzn.db", "horizon");
        {
            THovanDM other;
            ASSERT_TRUE(other.OpenTree(project));
            other.AddNodeRec({1, 1, 1, 0}, "c");
        }
        Open(project);
        const qvdbtest::NodeHeldElsewhere holder(project + "/" + c.held);
        ASSERT_TRUE(holder.Held());
        const auto before = hovtreetest::Snapshot(project);
        const Records records = ReadRecords(project);
        qvtest::ClearMessageLog();
        for (const auto& [key, command] : c.steps) {
            Select(key);
            ASSERT_TRUE(Run(command)) << command;
        }
        const auto errors = Shown("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("The node ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("is in use by another program"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("process " + std::to_string(holder.Pid())), std::string::npos)
            << errors[0];
        EXPECT_EQ(hovtreetest::Snapshot(project), before);
        EXPECT_EQ(ReadRecords(project), records);
        EXPECT_EQ(tree().NodeCount(), 4);
        EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"), Captions());
        w->treeCommands().CloseProjectTree();
    }
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}

// A node that a program reads for a run is copied meanwhile, and the copy does not take over
// the reader's file; a model node that a program reads is not written into by a horizon paste.
TEST_F(TreeWindow, ANodeAProgramReadsIsCopiedButNotWrittenInto)
{
    struct Case {
        const char* name;
        const char* read; // below the project folder
        std::vector<std::pair<THovanNodeKey, const char*>> steps;
        const char* copy; // the new node's folder; none: refused
    };
    const Case cases[] = {
        {"observations pasted",
         "Model 1/Observations 1",
         {{{1, 1, 0, 0}, "&Copy Selected Node"}, {{2, 0, 0, 0}, "&Paste"}},
         "Model 2/Observations 1"},
        {"model copied", "Model 1", {{{1, 0, 0, 0}, "&Copy Selected Node"}}, "Model 3"},
        {"horizon pasted on a model read",
         "Model 2",
         {{{1, 1, 0, 0}, "Copy &Horizon"}, {{2, 0, 0, 0}, "&Paste"}},
         nullptr},
    };
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = MakeProject({"Model 1", "\tObservations 1", "Model 2"},
                                                {"Model 1/Observations 1", "Model 2"});
        ASSERT_TRUE(S2_CreateModel(project + "/Model 1", false));
        ASSERT_TRUE(S2_CreateModel(project + "/Model 2", false));
        ASSERT_TRUE(S2_CreateObsrv(project + "/Model 1/Observations 1"));
        qvtest::WriteFile(project + "/Model 1/Observations 1/hrzn.db", "horizon");
        Open(project);
        const std::string read = project + "/" + c.read;
        const qvdbtest::NodeHeldElsewhere reader(read, qvdbtest::NodeHeldElsewhere::Kind::kReading);
        ASSERT_TRUE(reader.Held());
        const std::string readerFile =
            std::string(qvos::kNodeReaderPrefix) + std::to_string(reader.Pid());
        ASSERT_TRUE(fs::exists(read + "/" + readerFile));
        const auto before = hovtreetest::Snapshot(project);
        qvtest::ClearMessageLog();
        for (const auto& [key, command] : c.steps) {
            Select(key);
            ASSERT_TRUE(Run(command)) << command;
        }
        if (c.copy) {
            EXPECT_TRUE(Shown("error").empty());
            const std::string copy = project + "/" + c.copy;
            EXPECT_TRUE(fs::is_directory(copy));
            std::error_code ec;
            for (const fs::directory_entry& e : fs::directory_iterator(copy, ec))
                EXPECT_NE(e.path().filename().string().rfind(qvos::kNodeReaderPrefix, 0), 0u)
                    << e.path();
            EXPECT_EQ(tree().NodeCount(), 4);
        } else {
            const auto errors = Shown("error");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("process " + std::to_string(reader.Pid()) +
                                     ", which reads it for a run"),
                      std::string::npos)
                << errors[0];
            EXPECT_EQ(hovtreetest::Snapshot(project), before);
            EXPECT_EQ(tree().NodeCount(), 3);
        }
        // The reader reads on.
        EXPECT_TRUE(fs::exists(read + "/" + readerFile));
        w->treeCommands().CloseProjectTree();
    }
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}

// A node whose change a killed program left half made is given back its tables before it is
// copied: the copy holds what the node held before that change, never the half-made tables.
TEST_F(TreeWindow, ACopyOfANodeAKilledProgramLeftHoldsItsOldTables)
{
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> tables;
        std::vector<std::pair<THovanNodeKey, const char*>> steps;
        const char* copy;
    };
    const Case cases[] = {
        {"observations pasted",
         "Model 1/Observations 1",
         {"rcv.db", "src.db", "raytime.db"},
         {{{1, 1, 0, 0}, "&Copy Selected Node"}, {{2, 0, 0, 0}, "&Paste"}},
         "Model 2/Observations 1"},
        {"model copied",
         "Model 1",
         {"model.db"},
         {{{1, 0, 0, 0}, "&Copy Selected Node"}},
         "Model 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = MakeProject({"Model 1", "\tObservations 1", "Model 2"},
                                                {"Model 1/Observations 1", "Model 2"});
        const std::string source = project + "/" + c.source;
        for (const std::string& table : c.tables)
            hovtreetest::FillValues(source, table, {1, 2, 3});
        hovtreetest::KilledChange(source, c.tables, {7, 8});
        Open(project);
        qvtest::ClearMessageLog();
        for (const auto& [key, command] : c.steps) {
            Select(key);
            ASSERT_TRUE(Run(command)) << command;
        }
        EXPECT_TRUE(Shown("error").empty());
        EXPECT_EQ(Shown("information"), std::vector<std::string>{"The node " + source + ":\\n" +
                                                                 qvdb::kNodeRecoveredText});
        const std::string copy = project + "/" + c.copy;
        for (const std::string& table : c.tables)
            EXPECT_EQ(hovtreetest::ReadValues(copy, table), (std::vector<int>{1, 2, 3})) << table;
        EXPECT_FALSE(fs::exists(copy + "/" + qvdb::kNodeChangeFolder));
        EXPECT_FALSE(fs::exists(source + "/" + qvdb::kNodeChangeFolder));
        EXPECT_EQ(hovtreetest::ReadValues(source, c.tables.front()), (std::vector<int>{1, 2, 3}));
        w->treeCommands().CloseProjectTree();
    }
}

// The commands that make a node from others (Create O-Node, the solvers' new nodes, the model
// a copied inversion makes) read those nodes as a copy does: a change a killed program left
// there is given back first, so the new node takes the old files; while a program changes
// one of them the command is refused with the in-use text and makes nothing.
TEST_F(TreeWindow, ANodeMadeFromOthersTakesTheirFinishedFilesOrIsRefused)
{
    const std::vector<std::string> lines = {"Model 1", "\tObservations 1", "\t\tForward Problem 1",
                                            "\t\t\tTomography Inversion 1"};
    // What the last run told of nodes given back a killed program's change.
    std::string notice;
    // The errors a command showed, or the reason a new child was refused.
    auto command = [this, &notice](const THovanNodeKey& key, const char* caption) {
        return [this, key, caption, &notice] {
            Select(key);
            EXPECT_TRUE(Run(caption)) << caption;
            std::string shown;
            for (const std::string& e : Shown("error"))
                shown += e;
            notice.clear();
            for (const std::string& i : Shown("information"))
                if (i.find(qvdb::kNodeRecoveredText) != std::string::npos)
                    notice += i;
            return shown;
        };
    };
    auto solver = [this, &notice](const THovanNodeKey& parent) {
        return [this, parent, &notice] {
            std::string reason;
            bool busy = false;
            QTreeWidgetItem* child = tree().CreateChildNode(Node(parent), &reason, &busy, &notice);
            EXPECT_EQ(busy, child == nullptr) << reason;
            return child ? std::string() : reason;
        };
    };
    struct Case {
        const char* name;
        std::function<std::string()> run;
        const char* source; // the node read, below the project folder
        const char* file;   // the file of it the new node takes
        const char* made;
    };
    const Case cases[] = {
        {"Create O-Node", command({1, 0, 0, 0}, "Create &O-Node"), "Model 1", "local2.set",
         "Model 1/Observations 2"},
        {"Solve Forward Problem: the model", solver({1, 1, 0, 0}), "Model 1", "model.db",
         "Model 1/Observations 1/FP 2"},
        {"Solve Forward Problem: the settings", solver({1, 1, 0, 0}), "Model 1/Observations 1",
         "local2.set", "Model 1/Observations 1/FP 2"},
        {"Solve Tomography Inverse Problem", solver({1, 1, 1, 0}), "Model 1/Observations 1/FP 1",
         "model.db", "Model 1/Observations 1/FP 1/IP 2"},
        {"Copy Selected Node of an inversion", command({1, 1, 1, 1}, "&Copy Selected Node"),
         "Model 1", "local2.set", "Model 2"},
    };
    auto holdsOld = [](const std::string& folder, const std::string& file) {
        if (file == "model.db")
            return hovtreetest::ReadValues(folder, file) == std::vector<int>{1, 2, 3};
        return qvset::IniFile(folder + "/" + file).ReadString("T", "v", "") == "old";
    };
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    for (const Case& c : cases) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", held" : ", left mid-change"));
            const std::string project = MakeProject(lines, {"Model 1/Observations 1/FP 1/IP 1"});
            for (const char* node :
                 {"Model 1", "Model 1/Observations 1", "Model 1/Observations 1/FP 1"}) {
                hovtreetest::FillValues(project + "/" + node, "model.db", {1, 2, 3});
                qvtest::WriteFile(project + "/" + node + "/local2.set", "[T]\nv=old\n");
            }
            WriteModel(project + "/Model 1/Observations 1/FP 1/IP 1", 6,
                       [](int i) { return 2000.0 + 25.0 * i; });
            {
                THovanDM other;
                ASSERT_TRUE(other.OpenTree(project));
                for (const THovanNodeKey& k : std::vector<THovanNodeKey>{
                         {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}})
                    other.AddNodeRec(k, "c");
            }
            const std::string source = project + "/" + c.source;
            const std::string made = project + "/" + c.made;
            Open(project);
            if (!held) {
                if (std::string(c.file) == "model.db")
                    hovtreetest::KilledChange(source, {c.file}, {7, 8});
                else
                    hovtreetest::KilledChange(source, {c.file}, [&] {
                        qvtest::WriteFile(source + "/" + c.file, "[T]\nv=new\n");
                    });
                qvtest::ClearMessageLog();
                EXPECT_EQ(c.run(), "");
                ASSERT_TRUE(fs::is_directory(made));
                EXPECT_TRUE(holdsOld(made, c.file));
                EXPECT_TRUE(holdsOld(source, c.file));
                EXPECT_FALSE(fs::exists(source + "/" + qvdb::kNodeChangeFolder));
                EXPECT_EQ(tree().NodeCount(), 5);
                // The user hears that the node went back: no later program can tell them.
                EXPECT_EQ(notice.rfind("The node " + source + ":", 0), 0u) << notice;
                EXPECT_NE(notice.find(qvdb::kNodeRecoveredText), std::string::npos) << notice;
                // Given back once: the next node made from it tells nothing.
                qvtest::ClearMessageLog();
                EXPECT_EQ(c.run(), "");
                EXPECT_EQ(notice, "");
                EXPECT_EQ(tree().NodeCount(), 6);
            } else {
                const qvdbtest::NodeHeldElsewhere holder(source);
                ASSERT_TRUE(holder.Held());
                const auto before = hovtreetest::Snapshot(project);
                const Records records = ReadRecords(project);
                qvtest::ClearMessageLog();
                const std::string refusal = c.run();
                EXPECT_EQ(refusal.rfind("The node ", 0), 0u) << refusal;
                EXPECT_NE(refusal.find("is in use by another program"), std::string::npos)
                    << refusal;
                EXPECT_NE(refusal.find("process " + std::to_string(holder.Pid())),
                          std::string::npos)
                    << refusal;
                EXPECT_EQ(notice, "");
                EXPECT_EQ(hovtreetest::Snapshot(project), before);
                EXPECT_EQ(ReadRecords(project), records);
                EXPECT_EQ(tree().NodeCount(), 4);
                EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"), lines);
            }
            w->treeCommands().CloseProjectTree();
        }
    }
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}

// A node the user may not write is copied without its lock, as none of the user's programs can
// change it; but a change a killed program left there can only be undone by whoever may write
// the node: until then the node is neither copied nor made a new node from, and the refusal
// says who can mend it. The manager runs as another user than the node's owner.
TEST_F(TreeWindow, ANodeTheUserMayNotWriteIsCopiedOnlyWithoutAHalfMadeChange)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the manager runs as another user: the test runs as root, as in CI";
    const std::vector<std::string> observations = {"rcv.db", "src.db", "raytime.db"};
    struct Case {
        const char* name;
        const char* locked; // the node the user may not write, below the project folder
        std::vector<std::string> tables;
        bool killed; // a change of the tables left half made
        const char* made;
        // The change's kept files only their owner may see (a program with a strict umask).
        bool sealed = false;
    };
    const Case cases[] = {
        {"observations pasted, left mid-change", "Model 1/Observations 1", observations, true,
         "Model 2/Observations 1"},
        {"observations pasted, clean", "Model 1/Observations 1", observations, false,
         "Model 2/Observations 1"},
        {"Solve Forward Problem from a model left mid-change",
         "Model 1",
         {"model.db"},
         true,
         "Model 1/Observations 1/FP 1"},
        {"observations pasted, left mid-change, its kept files sealed", "Model 1/Observations 1",
         observations, true, "Model 2/Observations 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::UserFolder work(*nobody, 0755);
        const std::string project = work.path() + "/Line 7";
        hovtreetest::MakeTwoModelProject(project);
        const std::string locked = project + "/" + c.locked;
        for (const std::string& table : c.tables)
            hovtreetest::FillValues(locked, table, {1, 2, 3});
        for (const char* node : {"Model 1", "Model 2"})
            if (!fs::exists(project + "/" + node + "/model.db"))
                hovtreetest::FillValues(project + "/" + node, "model.db", {1, 2, 3});
        if (c.killed)
            hovtreetest::KilledChange(locked, c.tables, {7, 8});
        // The project is the user's; the node and its files (not the nodes below it) root's.
        hovtreetest::GiveToUser(project, *nobody);
        ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
        for (auto it = fs::recursive_directory_iterator(locked);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it.depth() == 0 && it->is_directory() &&
                it->path().filename().string().front() != '.') {
                it.disable_recursion_pending();
                continue;
            }
            ASSERT_EQ(::lchown(it->path().c_str(), 0, 0), 0) << it->path();
        }
        if (c.sealed)
            fs::permissions(locked + "/" + qvdb::kNodeChangeFolder, fs::perms::owner_all);
        const auto before = hovtreetest::Snapshot(project);

        // The manager of the user: the errors it showed, or what kept it from running.
        const std::string log = work.path() + "/messages.log";
        const std::string shown = qvtest::RunAsUser(*nobody, [&]() -> std::string {
            ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
            ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
            std::string message;
            if (!w->p_project.Load(project) || !w->treeCommands().OpenProjectTree(message))
                return "cannot open the project: " + message;
            auto run = [&](const THovanNodeKey& key, const char* caption) {
                w->p_tvProc->setCurrentItem(Node(key));
                return Run(caption);
            };
            if (c.tables.size() > 1) {
                if (!run({1, 1, 0, 0}, "&Copy Selected Node") || !run({2, 0, 0, 0}, "&Paste"))
                    return "a command was disabled";
            } else if (!tree().CreateChildNode(Node({1, 1, 0, 0}), &message)) {
                return message;
            }
            for (const std::string& e : Shown("error"))
                message += e;
            return message;
        });
        const std::string made = project + "/" + c.made;
        if (c.killed) {
            EXPECT_NE(shown.find("The node " + locked +
                                 " holds a change that did not finish (its program ended "
                                 "unexpectedly)"),
                      std::string::npos)
                << shown;
            EXPECT_NE(shown.find("Whoever may write the folder (its owner is root) undoes the "
                                 "change by opening the node"),
                      std::string::npos)
                << shown;
            EXPECT_FALSE(fs::exists(made));
            EXPECT_EQ(hovtreetest::Snapshot(project), before);
        } else {
            EXPECT_EQ(shown, "");
            for (const std::string& table : c.tables)
                EXPECT_EQ(hovtreetest::ReadValues(made, table), (std::vector<int>{1, 2, 3}))
                    << table;
            EXPECT_EQ(Comment(project, {2, 1, 0, 0}), "Copied from node 1/1.");
        }
    }
}

// A table a killed write left half written, met by the manager's copies: Copy + Paste of an
// observation node and a forward node made from its model. The new node holds the whole rows
// the journal puts back and no journal; a journal this user may not play back refuses the
// command with its text, and no node is made. As root and as another user.
TEST_F(TreeWindow, AHalfWrittenTableIsCopiedAsItsJournalPutsItBackOrNotAtAll)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the manager runs as another user: the test runs as root, as in CI";
    struct Case {
        const char* name;
        bool paste;          // Copy + Paste of the observations; else a forward node of the model
        bool asUser;         // the manager runs as the other user, who owns the project
        bool journalIsRoots; // the journal root's, 0600
    };
    const Case cases[] = {
        {"observations pasted by root", true, false, false},
        {"observations pasted by the user", true, true, false},
        {"observations pasted by the user, a journal only root may read", true, true, true},
        {"a forward node made by root", false, false, false},
        {"a forward node made by the user", false, true, false},
        {"a forward node made by the user, a journal only root may read", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::UserFolder work(*nobody, 0755);
        const std::string project = work.path() + "/Line 7";
        hovtreetest::MakeTwoModelProject(project);
        const std::string observations = project + "/Model 1/Observations 1";
        for (const char* table : {"rcv.db", "src.db", "raytime.db"})
            hovtreetest::FillValues(observations, table, {1, 2, 3});
        for (const char* node : {"Model 1", "Model 2"})
            hovtreetest::FillValues(project + "/" + node, "model.db", {1, 2, 3});
        const std::string half =
            c.paste ? observations + "/raytime.db" : project + "/Model 1/model.db";
        const std::string table = fs::path(half).filename().string();
        ASSERT_TRUE(qvdbtest::LeaveHotJournal(half, "UPDATE \"" + table + "\" SET FA = -FA"));
        if (c.asUser)
            hovtreetest::GiveToUser(project, *nobody);
        if (c.journalIsRoots) {
            ASSERT_EQ(::chown((half + "-journal").c_str(), 0, 0), 0);
            fs::permissions(half + "-journal", fs::perms::owner_read | fs::perms::owner_write);
        }
        const auto before = hovtreetest::Snapshot(project);
        const std::string made =
            project + (c.paste ? "/Model 2/Observations 1" : "/Model 1/Observations 1/FP 1");

        const std::string log = work.path() + "/messages.log";
        auto manager = [&]() -> std::string {
            ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
            ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
            std::string message;
            if (!w->p_project.Load(project) || !w->treeCommands().OpenProjectTree(message))
                return "cannot open the project: " + message;
            if (c.paste) {
                for (const auto& [key, caption] :
                     std::vector<std::pair<THovanNodeKey, const char*>>{
                         {{1, 1, 0, 0}, "&Copy Selected Node"}, {{2, 0, 0, 0}, "&Paste"}}) {
                    w->p_tvProc->setCurrentItem(Node(key));
                    if (!Run(caption))
                        return std::string(caption) + " is disabled";
                }
            } else if (!tree().CreateChildNode(Node({1, 1, 0, 0}), &message)) {
                message += "\n";
            }
            for (const std::string& e : Shown("error"))
                message += e;
            return message;
        };
        // Root's manager is this process: the later tests keep their own message log.
        const char* kept = std::getenv("QUORVEL_MESSAGE_LOG");
        const std::string ownLog = kept ? kept : "";
        const std::string shown = c.asUser ? qvtest::RunAsUser(*nobody, manager) : manager();
        ::setenv("QUORVEL_MESSAGE_LOG", ownLog.c_str(), 1);
        ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
        if (c.journalIsRoots) {
            EXPECT_NE(shown.find(half + "-journal cannot be played back (Permission denied)"),
                      std::string::npos)
                << shown;
            EXPECT_FALSE(fs::exists(made));
            EXPECT_EQ(hovtreetest::Snapshot(project), before);
            continue;
        }
        EXPECT_EQ(shown, "");
        EXPECT_EQ(hovtreetest::ReadValues(made, table), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(hovtreetest::ReadValues(fs::path(half).parent_path().string(), table),
                  (std::vector<int>{1, 2, 3}));
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(project))
            EXPECT_FALSE(qvos::IsRollbackJournal(e.path().filename().string())) << e.path();
    }
}

// A new node under a node the user may not write, or from a file of it the user may not read, is
// refused with the folder the user would see, never the hidden one it is made under, and leaves
// nothing behind.
TEST_F(TreeWindow, ANewNodeUnderANodeTheUserMayNotWriteIsRefusedUnderItsOwnName)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the manager runs as another user: the test runs as root, as in CI";
    const qvtest::UserFolder work(*nobody, 0755);
    const std::string project = work.path() + "/Line 7";
    hovtreetest::MakeTwoModelProject(project);
    const std::string observations = project + "/Model 1/Observations 1";
    hovtreetest::FillValues(project + "/Model 1", "model.db", {1, 2, 3});
    hovtreetest::FillValues(observations, "raytime.db", {1, 2, 3});
    hovtreetest::GiveToUser(project, *nobody);
    const std::string settings = observations + "/local2.set";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string told;
    };
    const Case cases[] = {
        {"a parent the user may not write",
         [&] { ASSERT_EQ(::chown(observations.c_str(), 0, 0), 0); },
         "Cannot create the folder " + observations + "/FP 1: Permission denied"},
        {"a file of the parent the user may not read",
         [&] {
             ASSERT_EQ(::chown(observations.c_str(), *nobody, *nobody), 0);
             qvtest::WriteFile(settings, "[T]\nv=1\n");
             ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
         },
         "Cannot copy " + settings + " to " + observations + "/FP 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const auto before = hovtreetest::Snapshot(project);
        const std::string shown = qvtest::RunAsUser(*nobody, [&]() -> std::string {
            std::string message;
            if (!w->p_project.Load(project) || !w->treeCommands().OpenProjectTree(message))
                return "cannot open the project: " + message;
            if (tree().CreateChildNode(Node({1, 1, 0, 0}), &message))
                return "made";
            return message;
        });
        EXPECT_EQ(shown, c.told);
        EXPECT_EQ(hovtreetest::Snapshot(project), before);
    }
}

// A manager killed at each step of the commands that make a node, as root and as another user
// in a project of that user: the next start finds the tree file, the records and the folders as
// before or with the whole node, never a half-made node or a hidden folder, and the command
// then goes through. A copied inversion is listed refined or not at all. A horizon pasted over
// a model node's is written as one change the same way.
TEST_F(TreeWindow, AManagerKilledWhileItMakesANodeLeavesItWholeOrNotAtAll)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the manager runs as another user too: the test runs as root, as in CI";
    // Runs in the child: the errors shown, or what kept the command from running.
    using Command = std::function<std::string(THovanMainWin&)>;
    auto menu = [](std::vector<std::pair<THovanNodeKey, const char*>> steps) -> Command {
        return [steps](THovanMainWin& win) -> std::string {
            for (const auto& [key, caption] : steps) {
                QTreeWidgetItem* node = win.procTree().FindNode(key);
                if (!node)
                    return "no node " + hovtree::ShortReference(key);
                win.p_tvProc->setCurrentItem(node);
                QAction* action = win.Command(caption);
                if (!action || !action->isEnabled())
                    return std::string(caption) + " is disabled";
                action->trigger();
            }
            std::string shown;
            for (const std::string& e : Shown("error"))
                shown += e;
            return shown;
        };
    };
    const Command solver = [](THovanMainWin& win) -> std::string {
        std::string reason;
        QTreeWidgetItem* observations = win.procTree().FindNode({1, 1, 0, 0});
        return observations && win.procTree().CreateChildNode(observations, &reason)
                   ? std::string()
                   : "no new node: " + reason;
    };
    const std::vector<const char*> nodeSteps = {"node-aside", "node-recorded", "node-listed"};
    struct Case {
        const char* name;
        Command run;
        // The kill points; from `whole` on, the node is made.
        std::vector<const char*> points;
        std::size_t whole;
        const char* made;     // the folder of the node made, below the project folder
        bool refined = false; // its velocity is the inversion's refined one
    };
    const char* inversion = "Model 1/Observations 2/FP 1/IP 1";
    const Case cases[] = {
        {"Paste of observations",
         menu({{{1, 1, 0, 0}, "&Copy Selected Node"}, {{2, 0, 0, 0}, "&Paste"}}), nodeSteps, 2,
         "Model 2/Observations 1"},
        {"Copy Selected Node of a model", menu({{{1, 0, 0, 0}, "&Copy Selected Node"}}), nodeSteps,
         2, "Model 3"},
        {"Copy Selected Node of an inversion",
         menu({{{1, 2, 1, 1}, "&Copy Selected Node"}}),
         {"node-aside", "node-copied", "node-filled", "node-recorded", "node-listed"},
         4,
         "Model 3",
         true},
        {"a solver's new node", solver, nodeSteps, 2, "Model 1/Observations 1/FP 1"},
        {"Paste of a horizon",
         menu({{{1, 1, 0, 0}, "Copy &Horizon"}, {{2, 0, 0, 0}, "&Paste"}}),
         {"commit", "committed"},
         1,
         "Model 2/hrzn21.db"},
    };
    // The programs and sample tables where the other user can reach them: the build folder
    // may be closed.
    const qvtest::UserFolder install(0, 0755);
    const std::string bin =
        fs::path(qvtest::InstallationCopy(QV_HOVV, install.path())).parent_path().string();
    for (const uid_t user : {uid_t(0), *nobody}) {
        for (const Case& c : cases) {
            std::optional<ProjectState> whole;
            // The run without a kill first: it shows the whole node.
            std::vector<const char*> points{""};
            points.insert(points.end(), c.points.begin(), c.points.end());
            for (std::size_t i = 0; i < points.size(); ++i) {
                const std::string point = points[i];
                SCOPED_TRACE(std::string(c.name) + ", uid " + std::to_string(user) +
                             (point.empty() ? ", not killed" : ", killed at " + point));
                const qvtest::UserFolder work(user, 0755);
                const std::string project = work.path() + "/Line 7";
                hovtreetest::MakeTestProject(project, pkFATomography,
                                             {"Model 1", "\tObservations 1", "\tObservations 2",
                                              "\t\tForward Problem 1",
                                              "\t\t\tTomography Inversion 1", "Model 2"},
                                             {"Model 1/Observations 1", inversion, "Model 2"});
                for (const char* node : {"Model 1", "Model 2"})
                    hovtreetest::FillValues(project + "/" + node, "model.db", {1, 2, 3});
                WriteModel(project + "/" + inversion, 5, [](int i) { return 1800.0 + 10.0 * i; });
                const std::string source = project + "/Model 1/Observations 1";
                for (const char* table : {"src.db", "rcv.db", "raytime.db"})
                    hovtreetest::FillValues(source, table, {4, 5, 6});
                qvtest::WriteFile(source + "/local2.set", "[NAZLI]\nFENNOWaves=0,21\n");
                hovtreetest::FillValues(source, "hrzn21.db", {21, 22, 23});
                hovtreetest::FillValues(project + "/Model 2", "hrzn21.db", {7, 8, 9});
                {
                    THovanDM records;
                    ASSERT_TRUE(records.OpenTree(project));
                    for (const THovanNodeKey& k : std::vector<THovanNodeKey>{{1, 0, 0, 0},
                                                                             {1, 1, 0, 0},
                                                                             {1, 2, 0, 0},
                                                                             {1, 2, 1, 0},
                                                                             {1, 2, 1, 1},
                                                                             {2, 0, 0, 0}})
                        records.AddNodeRec(k, "c");
                }
                hovtreetest::GiveToUser(project, user);
                const ProjectState before = LookAt(project);

                // The manager of the user, started on the project: `run` after the open.
                const std::string log = work.path() + "/messages.log";
                auto manager = [&](const char* killAt, const Command& run) {
                    return qvtest::RunAsUser(user, [&]() -> std::string {
                        ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
                        ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
                        ::setenv("QV_TEST_KILL_AT", killAt, 1);
                        semra2::SetProgramDirForTesting(bin);
                        qvtest::ClearMessageLog();
                        std::string message;
                        if (!w->p_project.Load(project) ||
                            !w->treeCommands().OpenProjectTree(message))
                            return "cannot open the project: " + message;
                        std::string shown;
                        for (const std::string& e : Shown("error"))
                            shown += e;
                        return shown + (run ? run(*w) : std::string());
                    });
                };
                const std::string killed = manager(point.c_str(), c.run);
                if (point.empty())
                    EXPECT_EQ(killed, "");
                else
                    EXPECT_EQ(killed, "the child as uid " + std::to_string(user) +
                                          " ended without an answer");
                // The next start; a horizon is given back by the first program that reads it.
                EXPECT_EQ(manager("",
                                  [&](THovanMainWin&) {
                                      try {
                                          hovtreetest::ReadValues(project + "/Model 2",
                                                                  "hrzn21.db");
                                      } catch (const std::exception& e) {
                                          return std::string(e.what());
                                      }
                                      return std::string();
                                  }),
                          "");
                const ProjectState after = LookAt(project);
                if (point.empty()) {
                    whole = after;
                    EXPECT_NE(after, before);
                    EXPECT_TRUE(fs::exists(project + "/" + c.made));
                    if (c.refined) {
                        EXPECT_EQ(Column(project + "/" + c.made, 4),
                                  Column(project + "/" + inversion, 8));
                    }
                } else if (i > c.whole) {
                    ASSERT_TRUE(whole);
                    EXPECT_EQ(after, *whole);
                } else {
                    EXPECT_EQ(after, before);
                }
                // The command goes through after either.
                EXPECT_EQ(manager("", c.run), "");
            }
        }
    }
}

// A horizon pasted by another user than the one whose program left the source half written:
// the model node's horizon is written as one change from a source read whole, so a journal the
// user cannot play back leaves the target byte for byte with the journal's text for the user,
// and a source the user may mend replaces the target's table whole.
TEST_F(TreeWindow, AHorizonIsPastedFromAWholeSourceOrNotAtAll)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the manager runs as another user: the test runs as root, as in CI";
    struct Case {
        const char* name;
        bool killedWrite;    // the source's hrzn21.db left half written with its journal
        const char* sealed;  // a file of the source only root may read
        std::string refusal; // what the user is told; empty: pasted
    };
    const Case cases[] = {
        {"a source whose journal the user cannot read", true, "hrzn21.db-journal",
         "hrzn21.db-journal cannot be played back (Permission denied)"},
        {"a source table the user cannot read", false, "hrzn21.db", ": Permission denied"},
        {"a whole source", false, nullptr, ""},
        {"a source the user's paste plays back first", true, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::UserFolder work(*nobody, 0755);
        const std::string project = work.path() + "/Line 7";
        hovtreetest::MakeTwoModelProject(project);
        const std::string source = project + "/Model 1/Observations 1";
        const std::string target = project + "/Model 2";
        // Two tables each, copied in turn: the target's own, larger so a half copy would show.
        hovtreetest::FillValues(source, "hrzn.db", {1, 2});
        hovtreetest::FillValues(source, "hrzn21.db", {21, 22, 23});
        std::vector<int> own(400);
        std::iota(own.begin(), own.end(), 1000);
        hovtreetest::FillValues(target, "hrzn.db", own);
        hovtreetest::FillValues(target, "hrzn21.db", own);
        if (c.killedWrite) {
            ASSERT_TRUE(qvdbtest::LeaveHotJournal(source + "/hrzn21.db",
                                                  "UPDATE \"hrzn21.db\" SET FA = -FA"));
        }
        hovtreetest::GiveToUser(project, *nobody);
        if (c.sealed) {
            const std::string sealed = source + "/" + c.sealed;
            ASSERT_EQ(::chown(sealed.c_str(), 0, 0), 0);
            fs::permissions(sealed, fs::perms::owner_read | fs::perms::owner_write);
        }
        const auto targetBefore = hovtreetest::Snapshot(target);
        const std::string log = work.path() + "/messages.log";
        const std::string shown = qvtest::RunAsUser(*nobody, [&]() -> std::string {
            ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
            std::string message;
            if (!w->p_project.Load(project) || !w->treeCommands().OpenProjectTree(message))
                return "cannot open the project: " + message;
            for (const auto& [key, caption] : std::vector<std::pair<THovanNodeKey, const char*>>{
                     {{1, 1, 0, 0}, "Copy &Horizon"}, {{2, 0, 0, 0}, "&Paste"}}) {
                w->p_tvProc->setCurrentItem(Node(key));
                if (!Run(caption))
                    return std::string(caption) + " is disabled";
            }
            for (const std::string& e : Shown("error"))
                message += e;
            return message;
        });
        if (!c.refusal.empty()) {
            EXPECT_EQ(shown.rfind("Error creating node folder or copying data to it.", 0), 0u)
                << shown;
            EXPECT_NE(shown.find(source + "/hrzn21.db"), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.refusal), std::string::npos) << shown;
            EXPECT_EQ(hovtreetest::Snapshot(target), targetBefore);
        } else {
            EXPECT_EQ(shown, "");
            EXPECT_EQ(hovtreetest::ReadValues(target, "hrzn.db"), (std::vector<int>{1, 2}));
            EXPECT_EQ(hovtreetest::ReadValues(target, "hrzn21.db"), (std::vector<int>{21, 22, 23}));
            for (const char* table : {"hrzn.db", "hrzn21.db"})
                EXPECT_EQ(qvtest::ReadFile(target + "/" + table),
                          qvtest::ReadFile(source + "/" + table));
            EXPECT_FALSE(fs::exists(target + "/hrzn21.db-journal"));
            EXPECT_FALSE(fs::exists(target + "/" + qvdb::kNodeChangeFolder));
        }
    }
}

// A delete that cannot write the tree without the node puts its folder back: the node stays
// whole, in the tree, the file and the records.
TEST_F(TreeWindow, ADeleteThatCannotWriteTheTreePutsTheNodeBack)
{
    const std::string project = MakeProject(
        {"Model 1", "\tObservations 1", "\t\tForward Problem 1"}, {"Model 1/Observations 1/FP 1"});
    ASSERT_TRUE(S2_CreateObsrv(project + "/Model 1/Observations 1"));
    {
        THovanDM other;
        ASSERT_TRUE(other.OpenTree(project));
        other.AddNodeRec({1, 1, 0, 0}, "c");
        other.AddNodeRec({1, 1, 1, 0}, "c");
    }
    Open(project);
    // No file can take the tree file's place while a folder holds its name.
    fs::remove(project + "/proctree.tv");
    fs::create_directories(project + "/proctree.tv/in the way");
    const auto before = hovtreetest::Snapshot(project);
    const Records records = ReadRecords(project);
    Select({1, 1, 0, 0});
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ASSERT_TRUE(Run("&Delete Selected Node"));
    const auto errors = Shown("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot remove node folder. Operation failed.\\nCannot write the "
                              "tree file",
                              0),
              0u)
        << errors[0];
    EXPECT_EQ(hovtreetest::Snapshot(project), before);
    EXPECT_EQ(ReadRecords(project), records);
    EXPECT_EQ(tree().NodeCount(), 3);
}

// A new node refused after it is in the view: the tree file cannot be written, or its folder
// cannot be moved in (another's folder took the name meanwhile). The node is not listed, and
// the tree file, the records and the folders are as before.
TEST_F(TreeWindow, ANewNodeThatCannotBeListedOrMovedInLeavesTheProjectAsItWas)
{
    struct Case {
        const char* name;
        bool treeInTheWay;    // a folder holds the tree file's name
        bool folderMeanwhile; // made under the node's name once the node is in the view
        std::string told;
    };
    const Case cases[] = {
        {"the tree file cannot be written", true, false, "Cannot write the tree file: "},
        {"the folder cannot be moved in", false, true, "Cannot create the folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project =
            MakeProject({"Model 1", "\tObservations 1"}, {"Model 1/Observations 1"});
        {
            THovanDM other;
            ASSERT_TRUE(other.OpenTree(project));
            other.AddNodeRec({1, 0, 0, 0}, "c");
            other.AddNodeRec({1, 1, 0, 0}, "c");
        }
        w.reset();
        dm = std::make_unique<THovanDM>();
        w = std::make_unique<THovanMainWin>(*dm);
        qvtest::ClearMessageLog();
        Open(project);
        if (c.treeInTheWay) {
            fs::remove(project + "/proctree.tv");
            fs::create_directories(project + "/proctree.tv/in the way");
        }
        const std::string folder = project + "/Model 1/Observations 2";
        if (c.folderMeanwhile) {
            QObject::connect(tree().View()->model(), &QAbstractItemModel::rowsInserted, w.get(),
                             [&] {
                                 if (fs::exists(folder))
                                     return;
                                 fs::create_directory(folder);
                                 qvtest::WriteFile(folder + "/another's.db", "theirs");
                             });
        }
        const ProjectState before = LookAt(project);
        Select({1, 0, 0, 0});
        ASSERT_TRUE(Run("Create &O-Node"));
        const auto errors = Shown("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(
                      "Cannot create new node, or node folder, or node files.\\n" + c.told, 0),
                  0u)
            << errors[0];
        EXPECT_EQ(errors[0].find(HovanAsideName("")), std::string::npos) << errors[0];
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Model 1", "\tObservations 1"}));
        if (c.folderMeanwhile) {
            EXPECT_EQ(qvtest::ReadFile(folder + "/another's.db"), "theirs");
            fs::remove_all(folder);
        }
        EXPECT_EQ(LookAt(project), before);
    }
}

// What a delete moved aside and a killed manager left: put back when the tree still names the
// node and its folder is missing, removed otherwise; never taken for a node.
TEST_F(TreeWindow, FoldersADeleteLeftAsideAreSettledAndNeverShown)
{
    const std::string project =
        MakeProject({"Model 1", "\tObservations 1"}, {"Model 1", "Model 1/Observations 2"});
    ASSERT_TRUE(S2_CreateModel(project + "/Model 1", false));
    for (const char* name : {"Observations 1", "Observations 3"})
        fs::create_directories(project + "/Model 1/" + HovanAsideName(name));
    // Killed before the tree was written without the node ...
    qvtest::WriteFile(project + "/Model 1/" + HovanAsideName("Observations 1") + "/src.db", "1");
    // ... and after it.
    qvtest::WriteFile(project + "/Model 1/" + HovanAsideName("Observations 3") + "/src.db", "3");
    fs::create_directories(project + "/" + HovanAsideName("Model 2"));
    ASSERT_TRUE(S2_CreateModel(project + "/" + HovanAsideName("Model 2"), false));
    Open(project);
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_EQ(qvtest::ReadFile(project + "/Model 1/Observations 1/src.db"), "1");
    EXPECT_FALSE(fs::exists(project + "/Model 1/" + HovanAsideName("Observations 1")));
    EXPECT_FALSE(fs::exists(project + "/Model 1/" + HovanAsideName("Observations 3")));
    EXPECT_FALSE(fs::exists(project + "/" + HovanAsideName("Model 2")));
    EXPECT_EQ(tree().NodeCount(), 2);

    // Restore Tree removes a new one before it reads the folders.
    const std::string aside = project + "/Model 1/" + HovanAsideName("Observations 4");
    fs::create_directories(aside);
    qvtest::WriteFile(aside + "/src.db", "4");
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ASSERT_TRUE(Run("&Restore Tree..."));
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Model 1", "\tObservations 1", "\tObservations 2"}));
    EXPECT_FALSE(fs::exists(aside));

    // A delete leaves nothing aside behind.
    Select({1, 2, 0, 0});
    ASSERT_TRUE(Run("&Delete Selected Node"));
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_FALSE(fs::exists(project + "/Model 1/Observations 2"));
    for (const fs::directory_entry& e : fs::directory_iterator(project + "/Model 1"))
        EXPECT_FALSE(HovanIsAsideName(e.path().filename().string())) << e.path();
}

// A point two processes of a test meet at: a pipe by name that the test holds open, so that a
// program waiting at it never blocks on the open, and that lets the waiter on at most 20 s.
class Gate
{
  public:
    explicit Gate(std::string path) : path_(std::move(path))
    {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0666), 0) << path_;
        ::chmod(path_.c_str(), 0666);
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Gate() { ::close(fd_); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    const std::string& path() const { return path_; }
    void Pass() const { EXPECT_EQ(::write(fd_, "\n", 1), 1); }
    // In the waiting process: false when the gate was not passed in time.
    bool Wait() const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        const bool passed = fd >= 0 && ::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1;
        ::close(fd);
        return passed;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// Waits (up to 10 s) until the file is there.
bool Appears(const std::string& path)
{
    for (int i = 0; i < 2000 && !fs::exists(path); ++i)
        ::usleep(5000);
    return fs::exists(path);
}

// A manager of its own, as the user (a member of the group when given), run alongside the test:
// Answer() is what its body returned.
class ManagerProcess
{
  public:
    ManagerProcess(uid_t user, std::optional<gid_t> group, std::function<std::string()> body)
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string answer = group ? qvtest::RunAsGroupMember(user, *group, 002, body)
                                             : qvtest::RunAsUser(user, body);
            (void)!::write(fds[1], answer.data(), answer.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~ManagerProcess() { Answer(); }
    ManagerProcess(const ManagerProcess&) = delete;
    ManagerProcess& operator=(const ManagerProcess&) = delete;
    std::string Answer()
    {
        if (fd_ >= 0) {
            char buf[512];
            for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
                answer_.append(buf, static_cast<std::size_t>(n));
            ::close(fd_);
            fd_ = -1;
            ::waitpid(pid_, nullptr, 0);
        }
        return answer_;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string answer_;
};

// An aside folder whose maker lives (it holds it, as a manager holds the node it makes or deletes)
// is neither settled nor replaced by a delete; once the maker has ended, also while its parent
// has not collected it, it is settled as one a killed manager left.
TEST_F(TreeWindow, AnAsideIsSettledOnlyOnceItsMakerHasEnded)
{
    const std::string project = MakeProject({"Model 1"}, {"Model 1", "Model 2"});
    const std::string aside = project + "/" + HovanAsideName("Model 2");
    fs::create_directory(aside);
    qvtest::WriteFile(aside + "/src.db", "made");
    {
        // Made by this process.
        std::string why;
        const qvos::NodeHold hold = qvos::HoldNode(aside, 0, &why);
        ASSERT_TRUE(hold.Held()) << why;
        EXPECT_TRUE(HovanSettleAsides(project).empty());
        EXPECT_TRUE(fs::exists(aside + "/src.db"));
    }
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t maker = ::fork();
    if (maker == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        std::string why;
        const qvos::NodeHold hold = qvos::HoldNode(aside, 0, &why);
        const char c = hold.Held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        char end = 0;
        (void)!::read(done[0], &end, 1); // until the test lets it end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char held = 'n';
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_TRUE(HovanSettleAsides(project).empty());
    EXPECT_TRUE(HovanAsideBeingMade(aside));
    std::string moved, reason;
    EXPECT_FALSE(HovanMoveAside(project + "/Model 2", &moved, &reason));
    EXPECT_EQ(reason, "Another program is making or deleting the node " + project +
                          "/Model 2 now: try again once it is done.");
    EXPECT_EQ(qvtest::ReadFile(aside + "/src.db"), "made");
    EXPECT_TRUE(fs::is_directory(project + "/Model 2"));
    // Ended, not collected.
    ASSERT_EQ(::kill(maker, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(maker), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(HovanAsideBeingMade(aside));
    EXPECT_EQ(HovanSettleAsides(project), (std::vector<std::string>{project + "/Model 2"}));
    EXPECT_FALSE(fs::exists(aside));
    ::waitpid(maker, nullptr, 0);
    ::close(ready[0]);
    ::close(done[1]);
}

// Two managers on one project, root's and those of two members of a group that shares the
// project folder. While the first refines a copied inversion aside (its hovv held back), the
// second opens the project, is told the model it copies is being made, and adds observations
// under the first model; then it copies the model again. Every node either reports made is
// listed and whole at the end, numbered after the other's, and nothing is left aside. A manager
// whose aside another program removes says so, not that the velocity could not be refined.
TEST_F(TreeWindow, TwoManagersOfOneProjectListEveryNodeEitherMakes)
{
    ASSERT_TRUE(qvtest::NobodyUid()) << "the managers run as other users: the test runs as root";
    const gid_t group = qvtest::SharedGroupGid();
    struct Case {
        const char* name;
        uid_t first, second;
        std::optional<gid_t> group;
    };
    const Case cases[] = {
        {"root's", 0, 0, std::nullopt},
        {"two members of a group", qvtest::SecondUserUid(), qvtest::ThirdUserUid(), group},
    };
    // The programs where the users reach them; hovv waits at a gate before it refines.
    const qvtest::UserFolder install(0, 0755);
    const std::string bin =
        fs::path(qvtest::InstallationCopy(QV_HOVV, install.path())).parent_path().string();
    const qvtest::UserFolder meet(0, 0777);
    const Gate refine(meet.path() + "/refine");
    const std::string started = meet.path() + "/started";
    fs::rename(bin + "/hovv", bin + "/hovv.real");
    qvtest::WriteFile(bin + "/hovv", "#!/bin/bash\n: > '" + started + "'\nread -r -t 20 line < '" +
                                         refine.path() + "'\nexec \"$0.real\" \"$@\"\n");
    fs::permissions(bin + "/hovv", fs::perms(0755));
    const char* inversion = "Model 1/Observations 2/FP 1/IP 1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::UserFolder work(c.first, 0755);
        const std::string project = work.path() + "/Line 7";
        hovtreetest::MakeTestProject(project, pkFATomography,
                                     {"Model 1", "\tObservations 1", "\tObservations 2",
                                      "\t\tForward Problem 1", "\t\t\tTomography Inversion 1"},
                                     {"Model 1/Observations 1", inversion});
        hovtreetest::FillValues(project + "/Model 1", "model.db", {1, 2, 3});
        WriteModel(project + "/" + inversion, 5, [](int i) { return 1800.0 + 10.0 * i; });
        {
            THovanDM records;
            ASSERT_TRUE(records.OpenTree(project));
            for (const THovanNodeKey& k : std::vector<THovanNodeKey>{
                     {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {1, 2, 1, 0}, {1, 2, 1, 1}})
                records.AddNodeRec(k, "c");
        }
        // The group's project: its files the group's to write, its folders passing that on.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(project)) {
            ASSERT_EQ(::lchown(e.path().c_str(), c.first, c.group.value_or(c.first)), 0);
            ASSERT_EQ(::chmod(e.path().c_str(), e.is_directory() ? 02775 : 0664), 0);
        }
        ASSERT_EQ(::chown(project.c_str(), c.first, c.group.value_or(c.first)), 0);
        ASSERT_EQ(::chmod(project.c_str(), 02775), 0);
        ASSERT_EQ(::chmod(work.path().c_str(), 0777), 0);
        fs::remove(started);

        // A manager's session: the errors it showed, after `run`.
        auto session = [&](const std::string& log, const std::function<std::string()>& run) {
            return [&, log, run]() -> std::string {
                ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
                ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
                semra2::SetProgramDirForTesting(bin);
                qvtest::ClearMessageLog();
                std::string message;
                if (!w->p_project.Load(project) || !w->treeCommands().OpenProjectTree(message))
                    return "cannot open the project: " + message;
                std::string told = run();
                w->treeCommands().CloseProjectTree();
                for (const std::string& e : Shown("error"))
                    told += e + "\n";
                return told;
            };
        };
        auto copy = [&](const THovanNodeKey& key) -> std::string {
            QTreeWidgetItem* node = Node(key);
            if (!node)
                return "no node " + hovtree::ShortReference(key) + "\n";
            w->p_tvProc->setCurrentItem(node);
            QAction* action = w->Command("&Copy Selected Node");
            if (!action || !action->isEnabled())
                return "Copy Selected Node is disabled\n";
            action->trigger();
            return {};
        };
        const Gate secondCopies(meet.path() + "/second-copies" + std::to_string(c.first));
        const Gate firstCloses(meet.path() + "/first-closes" + std::to_string(c.first));
        const std::string firstMade = meet.path() + "/first-made" + std::to_string(c.first);
        const std::string secondAdded = meet.path() + "/second-added" + std::to_string(c.first);
        ManagerProcess first(c.first, c.group,
                             session(meet.path() + "/first.log" + std::to_string(c.first), [&] {
                                 std::string told = copy({1, 2, 1, 1});
                                 qvtest::WriteFile(firstMade, "");
                                 return told + (firstCloses.Wait() ? "" : "not let close\n");
                             }));
        ASSERT_TRUE(Appears(started)) << first.Answer();
        ManagerProcess second(c.second, c.group,
                              session(meet.path() + "/second.log" + std::to_string(c.first), [&] {
                                  std::string told = copy({1, 0, 0, 0});
                                  std::string reason;
                                  if (!tree().CreateChildNode(Node({1, 0, 0, 0}), &reason))
                                      told += "no observations: " + reason + "\n";
                                  qvtest::WriteFile(secondAdded, "");
                                  if (!secondCopies.Wait())
                                      return told + "not let copy\n";
                                  return told + copy({1, 0, 0, 0});
                              }));
        ASSERT_TRUE(Appears(secondAdded)) << second.Answer();
        EXPECT_TRUE(fs::is_directory(project + "/" + HovanAsideName("Model 2")));
        refine.Pass();
        ASSERT_TRUE(Appears(firstMade)) << first.Answer();
        // Each node listed as soon as it is made, the other manager's too.
        std::vector<std::string> tree = {"Model 1",
                                         "\tObservations 1",
                                         "\tObservations 2",
                                         "\t\tForward Problem 1",
                                         "\t\t\tTomography Inversion 1",
                                         "\tObservations 3",
                                         "Model 2"};
        EXPECT_EQ(
            qvos::ReadTextLines(project + "/proctree.tv").value_or(std::vector<std::string>{}),
            tree);
        secondCopies.Pass();
        // Told of the model being made when it copied first.
        EXPECT_EQ(second.Answer(),
                  HovanString(52) + "\\n" + HovanAsideBusyText(project + "/Model 2") + "\n");
        firstCloses.Pass();
        EXPECT_EQ(first.Answer(), "");
        tree.push_back("Model 3");

        EXPECT_EQ(
            qvos::ReadTextLines(project + "/proctree.tv").value_or(std::vector<std::string>{}),
            tree);
        for (const THovanNodeKey& key : HovanListedNodes(project))
            EXPECT_TRUE(fs::is_directory(hovtree::NodeFolder(project, key)))
                << hovtree::ShortReference(key);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(project))
            EXPECT_FALSE(HovanIsAsideName(e.path().filename().string())) << e.path();
        EXPECT_EQ(Column(project + "/Model 2", 4), Column(project + "/" + inversion, 8));
        EXPECT_EQ(hovtreetest::ReadValues(project + "/Model 3", "model.db"),
                  (std::vector<int>{1, 2, 3}));
        const Records records = ReadRecords(project);
        for (const THovanNodeKey& key :
             std::vector<THovanNodeKey>{{1, 3, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}})
            EXPECT_EQ(records.count(key), 1u) << hovtree::ShortReference(key);

        // The next copy's aside removed while hovv waits: told as such, nothing made.
        fs::remove(started);
        const auto before = LookAt(project);
        ManagerProcess third(c.first, c.group,
                             session(meet.path() + "/third.log" + std::to_string(c.first), [&] {
                                 return copy({1, 2, 1, 1});
                             }));
        ASSERT_TRUE(Appears(started)) << third.Answer();
        // Made anew by the other program: left to it.
        const std::string other = project + "/" + HovanAsideName("Model 4");
        fs::remove_all(other);
        fs::create_directory(other);
        qvtest::WriteFile(other + "/other", "");
        refine.Pass();
        EXPECT_EQ(third.Answer(), HovanString(52) + "\\nThe folder of the new node " + project +
                                      "/Model 4 was removed by another program while the node "
                                      "was made: the node is not made.\n");
        EXPECT_TRUE(fs::exists(other + "/other"));
        fs::remove_all(other);
        EXPECT_EQ(LookAt(project), before);
    }
}

} // namespace

namespace
{

// A node another manager of the project deleted while this one shows it: this manager's next
// save of the tree (a node it makes, the close) never names it again, so the project opens with
// every listed node whole; the nodes it makes are listed.
TEST_F(TreeWindow, ANodeAnotherManagerDeletedIsNotListedAgain)
{
    const std::string project =
        MakeProject({"Model 1", "\tObservations 1", "Model 2", "\tObservations 1"},
                    {"Model 1/Observations 1", "Model 2/Observations 1"});
    Open(project);
    ASSERT_TRUE(Node({2, 1, 0, 0}));
    {
        ManagerProcess other(0, std::nullopt, [&]() -> std::string {
            Open(project);
            std::string reason;
            if (tree().DeleteNode(Node({2, 0, 0, 0}), &reason) != THovanProcTree::kDeleted)
                return "not deleted: " + reason;
            w->treeCommands().CloseProjectTree();
            return ::testing::Test::HasFailure() ? "not opened" : "";
        });
        ASSERT_EQ(other.Answer(), "");
    }
    ASSERT_FALSE(fs::exists(project + "/Model 2"));
    std::string reason;
    ASSERT_TRUE(tree().CreateChildNode(Node({1, 0, 0, 0}), &reason)) << reason;
    const std::vector<std::string> listed = {"Model 1", "\tObservations 1", "\tObservations 2"};
    EXPECT_EQ(qvos::ReadTextLines(project + "/proctree.tv").value_or(std::vector<std::string>{}),
              listed);
    w->treeCommands().CloseProjectTree();
    EXPECT_EQ(qvos::ReadTextLines(project + "/proctree.tv").value_or(std::vector<std::string>{}),
              listed);
    Open(project);
    EXPECT_TRUE(Node({1, 2, 0, 0}));
    EXPECT_TRUE(fs::is_directory(project + "/Model 1/Observations 2"));
}

} // namespace
