// Launching and tracking modules: the manager's window in the test's own process, offscreen;
// the modules (the fake module and the stand-in child program under the table's names) and the
// checker's stand-in as real processes. The processing tree is a stand-in over real folders.
#include "foundation/components/sedit.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/node_lock.h"
#include "platform/os/text_file.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/testing/fake_module.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_startup.h"
#include "projectmanager/manager/module_runner.h"
#include "projectmanager/manager/module_table.h"
#include "projectmanager/manager/proc_tree.h"
#include "projectmanager/manager/project_dialogs.h"
#include "projectmanager/manager/tree_commands.h"
#include "projectmanager/manager/tree_test_records.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <utility>

namespace
{

namespace fs = std::filesystem;

// Every wait in these tests goes through here, with a 20-second default; a false result means the
// condition did not hold within the limit.
bool ProcessUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return qvuitest::SpinUntil(done, limit);
}

// The tree over real node folders: keys map to folders; new children are numbered after the
// last one and get the model table of their model node.
class FakeTree : public THovanTreeLink
{
  public:
    // Maps each key to its folder; HasChildren, NodeCount and the new child's number are all
    // worked out from this map.
    std::map<THovanNodeKey, std::string> nodes;
    // What CurrentNode reports; Launch sets it before each launch, so the module acts on that
    // node.
    std::optional<THovanNodeKey> current;
    // Records the last SetNodeRunning call per node; the tests' operator[] gives false for a node
    // never reported.
    std::map<THovanNodeKey, bool> running;
    // The last comment passed per node; tests clear it to spot the note of the next launch.
    std::map<THovanNodeKey, std::string> comments;
    // The nodes passed to a successful DeleteNode, in call order; failCreate and failDelete make
    // the next calls fail with a reason.
    std::vector<THovanNodeKey> deleted;
    bool failCreate = false;
    bool failDelete = false;

    void Add(const THovanNodeKey& key, const std::string& folder)
    {
        fs::create_directories(folder);
        nodes[key] = folder;
    }
    std::optional<THovanNodeKey> CurrentNode() const override { return current; }
    std::string NodeFolder(const THovanNodeKey& node) const override { return nodes.at(node); }
    int NodeCount() const override { return static_cast<int>(nodes.size()); }
    // Another key counts as a child when it matches the node on every position up to the node's
    // level. For example, {1,1,1,0} and {1,1,1,1} are both below {1,1,0,0}.
    bool HasChildren(const THovanNodeKey& node) const override
    {
        for (const auto& [key, folder] : nodes)
            if (key != node && Within(key, node))
                return true;
        return false;
    }
    // The child's number at the next level is one more than the largest number among the parent's
    // existing children, or 1 if there are none. With FP 1 to FP 4 under {1,1,0,0}, the child is
    // {1,1,5,0} in folder "FP 5". Level 2 gets "FP ", every other level "IP ".
    std::optional<THovanNodeKey> CreateChildNode(const THovanNodeKey& parent, std::string* reason,
                                                 std::string* /*notice*/) override
    {
        if (failCreate) {
            *reason = "The folder cannot be made.";
            return std::nullopt;
        }
        const int level = Level(parent) + 1;
        THovanNodeKey child = parent;
        child[level] = 1;
        for (const auto& [key, folder] : nodes)
            if (Level(key) == level && Within(key, parent))
                child[level] =
                    static_cast<std::int16_t>(std::max<int>(child[level], key[level] + 1));
        const char* prefix = level == 2 ? "FP " : "IP ";
        Add(child, nodes.at(parent) + "/" + prefix + std::to_string(child[level]));
        return child;
    }
    // Removes the folder and every key within the node, the node included, since Within holds for
    // the node itself.
    bool DeleteNode(const THovanNodeKey& node, std::string* reason) override
    {
        if (failDelete) {
            *reason = "Cannot remove node folder. Operation failed.";
            return false;
        }
        fs::remove_all(nodes.at(node));
        std::erase_if(nodes, [&](const auto& e) { return Within(e.first, node); });
        deleted.push_back(node);
        return true;
    }
    void SetNodeRunning(const THovanNodeKey& node, bool on) override { running[node] = on; }
    bool SetNodeComment(const THovanNodeKey& node, const std::string& comment,
                        std::string* /*reason*/) override
    {
        comments[node] = comment;
        return true;
    }

  private:
    // The highest position holding a non-zero number: {1,0,0,0} is 0, {1,1,1,0} is 2.
    static int Level(const THovanNodeKey& key)
    {
        int level = 0;
        for (int i = 0; i < 4; ++i)
            if (key[i] != 0)
                level = i;
        return level;
    }
    // True when key equals ancestor on positions 0 through the ancestor's level; deeper positions
    // of key are not looked at.
    static bool Within(const THovanNodeKey& key, const THovanNodeKey& ancestor)
    {
        for (int i = 0; i <= Level(ancestor); ++i)
            if (key[i] != ancestor[i])
                return false;
        return true;
    }
};

// Table indexes of the rows the tests start.
constexpr std::size_t kMav = 0, kSabo = 1, kFarn0 = 2, kFarn = 4, kZenda = 5, kDunai = 6,
                      kJorra = 8, kPindle = 9, kNazli = 11, kFenno = 15, kRudge = 17;

// The three-node tree SetUp builds: a model, its observations and a forward-problem node below
// those.
const THovanNodeKey kModel{1, 0, 0, 0};
const THovanNodeKey kObservations{1, 1, 0, 0};
const THovanNodeKey kForward{1, 1, 1, 0};

class HovanLaunch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Created before any widget, since the window and the data module's style icons need the
        // application.
        qvuitest::App();
        // An installation of its own: the programs' folder and the build's sample tables.
        const std::string root = qvtest::MakeTempDir("install");
        programs_ = root + "/bin";
        fs::create_directories(programs_);
        const char* build = std::getenv("QV_BUILD_DIR");
        ASSERT_TRUE(build) << "QV_BUILD_DIR names the build folder (ctest sets it)";
        // The manager looks for sample tables in Db beside the programs' folder, so the build's Db
        // is linked there.
        fs::create_directory_symlink(std::string(build) + "/Db", root + "/Db");
        // Modules are looked up in programs_, which starts empty, so each test decides with Module
        // and Child which programs exist.
        semra2::SetProgramDirForTesting(programs_);
        ASSERT_TRUE(HovanEnterFolders());
        childLog_ = qvtest::MakeTempDir("log") + "/children.log";
        setenv("QV_CHILD_LOG", childLog_.c_str(), 1);
        // The blank and double quotes in the project's name check that a node folder reaches a
        // child as one argument.
        project_ = qvtest::MakeTempDir("Project \"A\" 1");
        tree_.Add(kModel, project_ + "/Model 1");
        tree_.Add(kObservations, project_ + "/Model 1/Observations 1");
        tree_.Add(kForward, project_ + "/Model 1/Observations 1/FP 1");
        tree_.current = kModel;
        // dm_ is made first and declared before window_, since the window keeps a reference to it;
        // window_ also goes before tree_, to which the runner points.
        dm_ = std::make_unique<THovanDM>();
        window_ = std::make_unique<THovanMainWin>(*dm_);
        // The window must have registered as the user's manager, or the modules' messages would
        // not reach it.
        ASSERT_TRUE(window_->Published());
        // The runner works on the fake tree instead of the window's own.
        window_->runner().SetTreeLink(&tree_);
        qvtest::ClearMessageLog();
    }
    void TearDown() override
    {
        // Modules still running are told to end before the window goes.
        for (const THovanRunRec& r : window_->modules().Running())
            if (r.window)
                ::kill(qvos::HandleProcess(r.window), SIGKILL);
        // The window goes before the program folder and the environment are reset, so nothing it
        // still handles sees them half undone.
        window_.reset();
        semra2::SetProgramDirForTesting("");
        for (const char* v :
             {"QV_CHILD_LOG", "QV_CHILD_HOVT_EXIT", "QV_FAKE_RESULT", "QV_FAKE_CLOSE_AFTER_START"})
            unsetenv(v);
    }

    // The program `name` of the programs' folder is the fake module or the stand-in child.
    void Module(const std::string& name)
    {
        fs::create_symlink(QV_FAKE_MODULE, programs_ + "/" + name);
    }
    void Child(const std::string& name)
    {
        fs::create_symlink(QV_TEST_CHILD, programs_ + "/" + name);
    }

    // The stand-in children's lines "name<TAB>start<TAB>args...".
    std::vector<std::string> ChildStarts(const std::string& name) const
    {
        std::vector<std::string> lines;
        std::istringstream in(qvtest::ReadFile(childLog_));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name + "\tstart", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // For example, StartLine("Mav", {"/p/Model 1", "1"}) gives "Mav\tstart\t/p/Model 1\t1".
    static std::string StartLine(const std::string& name, const std::vector<std::string>& args)
    {
        std::string line = name + "\tstart";
        for (const std::string& a : args)
            line += "\t" + a;
        return line;
    }

    // index is a row of the module table; true means the launch went ahead, false that it was
    // refused or failed.
    bool Launch(std::size_t index, const THovanNodeKey& node)
    {
        tree_.current = node;
        return window_->LaunchModule(index);
    }
    // Waits until the launch has reported its 141 and the window is enabled again.
    bool Started(std::size_t running)
    {
        // running is the total expected, so Started(2) after a second launch waits until both
        // modules are listed.
        return ProcessUntil(
            [&] { return window_->isEnabled() && window_->modules().Running().size() == running; });
    }
    bool Idle()
    {
        return ProcessUntil([&] { return window_->isEnabled(); });
    }

    std::unique_ptr<THovanDM> dm_;
    FakeTree tree_;
    std::unique_ptr<THovanMainWin> window_;
    std::string programs_;
    std::string childLog_;
    std::string project_;
};

TEST_F(HovanLaunch, TheChildReceivesFolderSerialAndArgumentsAndAnEndWithoutAWordEnablesTheWindow)
{
    for (const char* name : {"Mav", "sabo2", "jorra", "pindle", "hovt"})
        Child(name);
    const std::string model = tree_.NodeFolder(kModel);
    const std::string observations = tree_.NodeFolder(kObservations);

    // The folder holds a blank and a double quote and still arrives as one argument. The
    // stand-in ends without a word: the window is enabled again and nothing is recorded.
    ASSERT_TRUE(Launch(kMav, kModel));
    // The window stays disabled from the launch until the module reports its start or ends.
    EXPECT_FALSE(window_->isEnabled());
    // Serials count from 1 while nothing runs.
    EXPECT_EQ(window_->modules().Pending().serial, 1);
    ASSERT_TRUE(Idle());
    // The child gets the node folder, then the serial as text.
    EXPECT_EQ(ChildStarts("Mav"), std::vector<std::string>{StartLine("Mav", {model, "1"})});
    // An end without a word clears the pending launch and leaves nothing listed, so the serial
    // counter is back at 0.
    EXPECT_EQ(window_->modules().Pending().serial, -1);
    EXPECT_FALSE(window_->modules().AnyRunning());
    EXPECT_EQ(window_->modules().LaunchSerial(), 0);
    EXPECT_TRUE(ChildStarts("hovt").empty()) << "the model viewer is not checked";

    struct Case {
        std::size_t index;
        THovanNodeKey node;
        std::string name;
        std::vector<std::string> extra;
    };
    // The entries after folder and serial depend on the tree: sabo2 gets "0" while the tree has
    // three nodes, and jorra's last entry is "0" on kObservations, which has kForward below it.
    const Case cases[] = {
        {kSabo, kModel, "sabo2", {"0"}},                // three nodes in the tree
        {kJorra, kObservations, "jorra", {"201", "0"}}, // the node has a child
        {kJorra, kForward, "jorra", {"201", "1"}},
        {kPindle, kObservations, "pindle", {"201", "0"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Launch(c.index, c.node)) << c.name;
        ASSERT_TRUE(Idle());
        // The serial is "1" each time, since each earlier launch has ended before the next one.
        std::vector<std::string> args{tree_.NodeFolder(c.node), "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(ChildStarts(c.name).back(), StartLine(c.name, args));
    }
    // The checked ones ran the checker first, with the folder and the id.
    EXPECT_EQ(ChildStarts("hovt"),
              (std::vector<std::string>{StartLine("hovt", {observations, "217"}),
                                        StartLine("hovt", {tree_.NodeFolder(kForward), "217"}),
                                        StartLine("hovt", {observations, "231"})}));

    // A tree of one node: the model editor may change the model freely.
    tree_.nodes.erase(kForward);
    tree_.nodes.erase(kObservations);
    ASSERT_TRUE(Launch(kSabo, kModel));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ChildStarts("sabo2").back(), StartLine("sabo2", {model, "1", "1"}));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(HovanLaunch, TheCheckerDecidesAndMissingProgramsAreReported)
{
    // Only dunai exists and no hovt: the launch fails with an error box and re-enables the window.
    Child("dunai");
    // No checker where the manager looks for it.
    EXPECT_FALSE(Launch(kDunai, kObservations));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{
                  "error\tError\tCannot access an Quorvel-M database. Launch failed."});
    EXPECT_TRUE(window_->isEnabled());

    // A refusal abandons the launch without a word of the manager's.
    Child("hovt");
    setenv("QV_CHILD_HOVT_EXIT", "1", 1);
    qvtest::ClearMessageLog();
    EXPECT_FALSE(Launch(kDunai, kObservations));
    EXPECT_EQ(ChildStarts("hovt").back(),
              StartLine("hovt", {tree_.NodeFolder(kObservations), "212"}));
    EXPECT_TRUE(ChildStarts("dunai").empty());
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_TRUE(window_->isEnabled());

    // The model viewer is never checked; its missing program is reported with its acronym.
    EXPECT_FALSE(Launch(kMav, kModel));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tError launching the MAVV  module."});
    EXPECT_EQ(ChildStarts("hovt").size(), 1u);
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(window_->modules().Pending().serial, -1);
}

TEST_F(HovanLaunch, SolversStartOnANewChildNode)
{
    Child("hovt");
    Child("nazli2");
    // FP 2 to FP 4 join FP 1, so the solver's new node is number 4 + 1 = 5.
    for (int n = 2; n <= 4; ++n)
        tree_.Add({1, 1, static_cast<std::int16_t>(n), 0},
                  tree_.NodeFolder(kObservations) + "/FP " + std::to_string(n));
    ASSERT_TRUE(Launch(kNazli, kObservations));
    ASSERT_TRUE(Idle());
    const THovanNodeKey fp5{1, 1, 5, 0};
    // The stand-in ended without a word: the node made for it is removed again.
    const std::string folder = tree_.NodeFolder(kObservations) + "/FP 5";
    EXPECT_EQ(ChildStarts("nazli2"), std::vector<std::string>{StartLine("nazli2", {folder, "1"})});
    EXPECT_EQ(ChildStarts("hovt"), std::vector<std::string>{StartLine(
                                       "hovt", {tree_.NodeFolder(kObservations), "232"})});
    EXPECT_EQ(tree_.deleted, std::vector<THovanNodeKey>{fp5});
    EXPECT_FALSE(fs::exists(folder));

    // A child that cannot be made: nothing starts.
    tree_.failCreate = true;
    // The error joins the manager's own text with the tree's reason, and nazli2's start count
    // stays at 1.
    EXPECT_FALSE(Launch(kNazli, kObservations));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tCannot create new node, or node folder, "
                                       "or node files.\\nThe folder cannot be made."});
    EXPECT_EQ(ChildStarts("nazli2").size(), 1u);

    // A solver that cannot start leaves no node behind.
    tree_.failCreate = false;
    qvtest::ClearMessageLog();
    // With no fenno program, the node {1,1,1,1} the fake made below kForward is deleted again,
    // with its folder "IP 1".
    EXPECT_FALSE(Launch(kFenno, kForward));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tError launching the FENNOP  module."});
    EXPECT_EQ(tree_.deleted.back(), (THovanNodeKey{1, 1, 1, 1}));
    EXPECT_FALSE(fs::exists(tree_.NodeFolder(kForward) + "/IP 1"));
    EXPECT_TRUE(window_->isEnabled());

    // A node that cannot be removed again is reported, never left without a word.
    tree_.failDelete = true;
    qvtest::ClearMessageLog();
    EXPECT_FALSE(Launch(kFenno, kForward));
    EXPECT_EQ(
        qvtest::MessageLogLines(),
        (std::vector<std::string>{"error\tError\tCannot remove node folder. Operation failed.",
                                  "error\tError\tError launching the FENNOP  module."}));
}

TEST_F(HovanLaunch, TheInversionViewerNeedsASolution)
{
    Module("rudge2");
    const THovanNodeKey ip{1, 1, 1, 1};
    tree_.Add(ip, tree_.NodeFolder(kForward) + "/IP 1");
    // Refused because the node's local2.set has no solution mark yet.
    EXPECT_FALSE(Launch(kRudge, ip));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tInverse problem solution has not been "
                                       "found. There is nothing to view."});
    // Inversion = 1 in the FENNO section of the node's local2.set is what HasInverseSolution finds
    // for the current node, the one Launch set.
    qvset::IniFile(tree_.NodeFolder(ip) + "/local2.set").WriteInteger("FENNO", "Inversion", 1);
    EXPECT_TRUE(window_->HasInverseSolution());
    ASSERT_TRUE(Launch(kRudge, ip));
    ASSERT_TRUE(Started(1));
    EXPECT_EQ(window_->modules().Running()[0].acronym, "RUDGEV");
}

TEST_F(HovanLaunch, SerialsCommandsAndTheRunningList)
{
    Module("Mav");
    // Disabled until the fake module reports its start.
    ASSERT_TRUE(Launch(kMav, kModel));
    EXPECT_FALSE(window_->isEnabled());
    ASSERT_TRUE(Started(1));
    ASSERT_TRUE(Launch(kMav, kObservations));
    ASSERT_TRUE(Started(2));
    const auto& running = window_->modules().Running();
    // Serials follow launch order, 1 then 2, while the first still runs.
    EXPECT_EQ(running[0].serial, 1);
    EXPECT_EQ(running[1].serial, 2);
    EXPECT_TRUE(tree_.running[kModel]);
    // The status panel is shown while any module runs and hidden again once none do.
    EXPECT_TRUE(window_->p_panStatus->isVisibleTo(window_.get()));
    ASSERT_EQ(window_->p_lvActive->topLevelItemCount(), 2);
    EXPECT_EQ(window_->p_lvActive->topLevelItem(1)->text(0), "   MAVV");
    EXPECT_EQ(window_->p_lvActive->topLevelItem(1)->text(1), "1/1");

    // A replayed 141 of a serial already taken adds nothing.
    TCInterProcMes(running[0].window, 1, mmcStarted, running[0].window)
        .Post(window_->Handle(), ipcManager);
    QApplication::processEvents();
    // A condition that never holds makes this a 200 ms pause that lets the message be handled; the
    // result is ignored.
    ProcessUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(window_->modules().Running().size(), 2u);

    // The commands reach only the selected module.
    QAction* minimise = window_->runner().RunCommand("&Minimize Selected");
    // Commands on the running list stay disabled until a row is selected.
    EXPECT_FALSE(minimise->isEnabled());
    window_->p_lvActive->setCurrentItem(window_->p_lvActive->topLevelItem(1));
    ASSERT_TRUE(minimise->isEnabled());
    minimise->trigger();
    const qvos::WindowHandle second = running[1].window;
    const qvos::WindowHandle first = running[0].window;
    EXPECT_TRUE(ProcessUntil(
        [&] { return (qvos::SendMessage(second, kFakeQueryState, 0, 0).value_or(0) & 1) != 0; }));
    EXPECT_EQ(qvos::SendMessage(first, kFakeQueryState, 0, 0).value_or(-1) & 1, 0);

    // Both end; the next launch counts from 1 again.
    window_->runner().RunCommand("Shut down &All")->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return !window_->modules().AnyRunning(); }));
    EXPECT_FALSE(tree_.running[kModel]);
    EXPECT_FALSE(window_->p_panStatus->isVisibleTo(window_.get()));
    // With nothing running the counter returns to 0, so the next launch gets serial 1.
    EXPECT_EQ(window_->modules().LaunchSerial(), 0);
    ASSERT_TRUE(Launch(kMav, kModel));
    EXPECT_EQ(window_->modules().Pending().serial, 1);
    ASSERT_TRUE(Started(1));
}

TEST_F(HovanLaunch, CheckActiveDropsAKilledModuleAndShutDownReachesOnlyTheLiving)
{
    Module("Mav");
    ASSERT_TRUE(Launch(kMav, kModel));
    ASSERT_TRUE(Started(1));
    ASSERT_TRUE(Launch(kMav, kObservations));
    ASSERT_TRUE(Started(2));
    // The first module's process is killed directly, so it sends the manager nothing.
    const qvos::WindowHandle dead = window_->modules().Running()[0].window;
    ::kill(qvos::HandleProcess(dead), SIGKILL);
    ASSERT_TRUE(ProcessUntil([&] { return !qvos::IsWindowAlive(dead); }));

    // Check Active drops the dead entry, frees its node and removes its row; the observations
    // module stays.
    window_->runner().RunCommand("&Check Active")->trigger();
    ASSERT_EQ(window_->modules().Running().size(), 1u);
    EXPECT_EQ(window_->modules().Running()[0].node, kObservations);
    EXPECT_FALSE(tree_.running[kModel]);
    EXPECT_EQ(window_->p_lvActive->topLevelItemCount(), 1);

    window_->runner().RunCommand("Shut down &All")->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return !window_->modules().AnyRunning(); }));

    // A killed module alone: the list empties and the serial starts again.
    ASSERT_TRUE(Launch(kMav, kModel));
    ASSERT_TRUE(Started(1));
    EXPECT_EQ(window_->modules().Running()[0].serial, 1);
    const qvos::WindowHandle alone = window_->modules().Running()[0].window;
    ::kill(qvos::HandleProcess(alone), SIGKILL);
    ASSERT_TRUE(ProcessUntil([&] { return !qvos::IsWindowAlive(alone); }));
    window_->runner().CheckActive();
    EXPECT_FALSE(window_->modules().AnyRunning());
    EXPECT_EQ(window_->modules().LaunchSerial(), 0);
}

// A module killed after its 141 leaves the running list by itself, its node free and the
// manager's commands usable, whatever the signal; the module running beside it stays.
TEST_F(HovanLaunch, AModuleKilledAfterItsStartLeavesTheRunningListByItself)
{
    Child("hovt");
    Module("farn");
    Module("Mav");
    // Each round starts with nothing running, so serials again begin at 1; SIGTERM and SIGKILL
    // must both be noticed without Check Active.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(Launch(kMav, kModel));
        ASSERT_TRUE(Started(1));
        ASSERT_TRUE(Launch(kFarn, kObservations));
        ASSERT_TRUE(Started(2));
        EXPECT_TRUE(tree_.running[kObservations]);
        // Running()[1] is farn, the second launch.
        const qvos::WindowHandle farn = window_->modules().Running()[1].window;
        ASSERT_EQ(::kill(qvos::HandleProcess(farn), signal), 0);
        // No command is triggered: the manager must notice the end by itself.
        ASSERT_TRUE(ProcessUntil([&] { return window_->modules().Running().size() == 1; }));
        EXPECT_EQ(window_->modules().Running()[0].node, kModel);
        EXPECT_FALSE(tree_.running[kObservations]);
        EXPECT_TRUE(tree_.running[kModel]);
        EXPECT_EQ(window_->p_lvActive->topLevelItemCount(), 1);
        EXPECT_TRUE(window_->isEnabled());

        const qvos::WindowHandle mav = window_->modules().Running()[0].window;
        ASSERT_EQ(::kill(qvos::HandleProcess(mav), signal), 0);
        ASSERT_TRUE(ProcessUntil([&] { return !window_->modules().AnyRunning(); }));
        EXPECT_FALSE(tree_.running[kModel]);
        EXPECT_EQ(window_->p_lvActive->topLevelItemCount(), 0);
        // With both gone, the counter is 0 for the next round.
        EXPECT_EQ(window_->modules().LaunchSerial(), 0);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(HovanLaunch, EachImporterNamesItsSourceKindInTheNote)
{
    Child("hovt");
    for (const char* name : {"farn0", "farn", "zenda"})
        Module(name);
    // The importers read their source path from here, and the note quotes it.
    qvset::IniFile(tree_.NodeFolder(kObservations) + "/local2.set")
        .WriteString("SRImport", "Source", "/data/line 7.src");
    // The fake closes right after its start with result 0, a successful import.
    setenv("QV_FAKE_CLOSE_AFTER_START", "1", 1);
    setenv("QV_FAKE_RESULT", "0", 1);
    const std::pair<std::size_t, const char*> cases[] = {
        {kFarn0, "Spread imported from SR0 file \"/data/line 7.src\""},
        {kZenda, "Observations imported from LAM \"/data/line 7.src\""},
        {kFarn, "Observations imported from SRT file \"/data/line 7.src\""},
    };
    for (const auto& [index, note] : cases) {
        SCOPED_TRACE(HovanModules()[index].acronym);
        // Cleared so the wait below sees only this launch's note.
        tree_.comments.clear();
        ASSERT_TRUE(Launch(index, kObservations));
        // Waits for the note, the window enabled and nothing running, so each end is fully handled
        // before the next launch.
        ASSERT_TRUE(ProcessUntil([&] {
            return !tree_.comments.empty() && window_->isEnabled() &&
                   !window_->modules().AnyRunning();
        }));
        EXPECT_EQ(tree_.comments[kObservations], note);
    }
}

TEST_F(HovanLaunch, EndsOfImportersAndSolvers)
{
    Child("hovt");
    Module("farn");
    Module("nazli2");
    const std::string settings = tree_.NodeFolder(kObservations) + "/local2.set";
    qvset::IniFile(settings).WriteString("SRImport", "Source", "/data/line 7.srt");
    setenv("QV_FAKE_CLOSE_AFTER_START", "1", 1);

    // An import that failed writes no note; one that succeeded writes it.
    setenv("QV_FAKE_RESULT", "3", 1);
    ASSERT_TRUE(Launch(kFarn, kObservations));
    ASSERT_TRUE(ProcessUntil([&] {
        return window_->isEnabled() && !window_->modules().AnyRunning() &&
               window_->modules().Pending().serial < 0;
    }));
    EXPECT_TRUE(tree_.comments.empty());
    setenv("QV_FAKE_RESULT", "0", 1);
    ASSERT_TRUE(Launch(kFarn, kObservations));
    ASSERT_TRUE(ProcessUntil([&] { return !tree_.comments.empty(); }));
    EXPECT_EQ(tree_.comments[kObservations],
              "Observations imported from SRT file \"/data/line 7.srt\"");

    // A solver that closed normally keeps its node, shown as not running.
    ASSERT_TRUE(Launch(kNazli, kObservations));
    const THovanNodeKey fp2{1, 1, 2, 0};
    ASSERT_TRUE(ProcessUntil(
        [&] { return tree_.running.count(fp2) && !tree_.running[fp2] && window_->isEnabled(); }));
    EXPECT_TRUE(tree_.nodes.count(fp2));
    EXPECT_TRUE(tree_.deleted.empty());

    // A solver that ended with 140 loses the node made for it, with its folder.
    unsetenv("QV_FAKE_CLOSE_AFTER_START");
    ASSERT_TRUE(Launch(kNazli, kObservations));
    ASSERT_TRUE(Started(1));
    const THovanRunRec solver = window_->modules().Running()[0];
    const THovanNodeKey fp3{1, 1, 3, 0};
    EXPECT_EQ(solver.node, fp3);
    const std::string folder = tree_.NodeFolder(fp3);
    // The solver's own serial, cut to 16 bits, marks the message as that module's.
    TCInterProcMes(solver.window, static_cast<std::uint16_t>(solver.serial), mmcEndedEmpty,
                   std::uint16_t(0), std::uint16_t(0))
        .Post(window_->Handle(), ipcManager);
    ASSERT_TRUE(ProcessUntil([&] { return !window_->modules().AnyRunning(); }));
    EXPECT_EQ(tree_.deleted, std::vector<THovanNodeKey>{fp3});
    EXPECT_FALSE(fs::exists(folder));
    // The process is still running, since the end message was sent for it; it is killed here.
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    ::kill(qvos::HandleProcess(solver.window), SIGKILL);
}

// The window's own processing tree over a real project: a solver's new node with its folder,
// files and record, its removal after 140, and an importer's note in "ptree.db".
class HovanLaunchOnProject : public HovanLaunch
{
  protected:
    void SetUp() override
    {
        HovanLaunch::SetUp();
        // Stops if the base SetUp failed, since window_ may not exist.
        if (HasFatalFailure())
            return;
        // The fake tree is replaced by the window's own processing tree and commands, so nodes,
        // folders, records and proctree.tv are real.
        window_->runner().AdoptTreeLink(
            MakeProcTreeLink(window_->procTree(), window_->treeCommands()));
    }

    THovanProcTree& tree() { return window_->procTree(); }
    void Select(const THovanNodeKey& key)
    {
        QTreeWidgetItem* item = tree().FindNode(key);
        ASSERT_TRUE(item);
        window_->p_tvProc->setCurrentItem(item);
    }

    // The project "Line 7": model node 1 with its model, its observations node 1 with empty
    // tables and that node's forward-problem node 4, each with a record; open in the window
    // with the observations node selected. Its folder.
    std::string OpenSolverProject()
    {
        const std::string project = qvtest::MakeTempDir("work") + "/Line 7";
        // The tree file is written from kSolverTree, and the FP 4 folder is made beside it.
        hovtreetest::MakeTestProject(project, pkFATomography, kSolverTree,
                                     {"Model 1/Observations 1/FP 4"});
        EXPECT_TRUE(S2_CreateModel(project + "/Model 1", false));
        EXPECT_TRUE(S2_CreateObsrv(project + "/Model 1/Observations 1"));
        {
            THovanDM records;
            EXPECT_TRUE(records.OpenTree(project));
            for (const THovanNodeKey& k :
                 std::vector<THovanNodeKey>{{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 4, 0}})
                records.AddNodeRec(k, "c");
        }
        EXPECT_TRUE(window_->p_project.Load(project));
        std::string message;
        EXPECT_TRUE(window_->treeCommands().OpenProjectTree(message)) << message;
        // Selects the observations node, where the solver's new node and the importer's note go.
        Select({1, 1, 0, 0});
        return project;
    }
    // One line per node in proctree.tv, indented with one tab per level.
    const std::vector<std::string> kSolverTree = {"Model 1", "\tObservations 1",
                                                  "\t\tForward Problem 4"};
};

TEST_F(HovanLaunchOnProject, ASolverWorksOnItsOwnNewNodeAndLosesItAfterAnEmptyEnd)
{
    const std::string project = OpenSolverProject();
    const std::vector<std::string>& lines = kSolverTree;
    const std::string observations = project + "/Model 1/Observations 1";
    qvset::IniFile(observations + "/local2.set").WriteString("SRImport", "Source", "/d/l 7.srt");
    Child("hovt");
    Module("nazli2");
    Module("farn");

    // The new node, its files, its record and its tree line all exist as soon as LaunchModule
    // returns, before the module reports its start.
    ASSERT_TRUE(window_->LaunchModule(11)); // the forward-problem solver
    // FP 4 is the last child, so the new node is FP 5.
    const THovanNodeKey fp5{1, 1, 5, 0};
    const std::string folder = observations + "/FP 5";
    QTreeWidgetItem* node = tree().FindNode(fp5);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(0), "Forward Problem 5");
    for (const char* f : {"model.db", "local2.set"})
        EXPECT_TRUE(fs::exists(folder + "/" + f)) << f;
    // The new node's record has an empty comment.
    EXPECT_EQ(hovtreetest::ReadRecords(project).at(fp5), "");
    EXPECT_EQ(qvos::ReadTextLines(project + "/proctree.tv")->back(), "\t\tForward Problem 5");
    ASSERT_TRUE(ProcessUntil(
        [&] { return window_->isEnabled() && window_->modules().Running().size() == 1; }));
    const THovanRunRec solver = window_->modules().Running()[0];
    EXPECT_EQ(solver.node, fp5);
    // The item's UserRole data is true while a module runs on its node.
    EXPECT_TRUE(tree().FindNode(fp5)->data(0, Qt::UserRole).toBool()) << "running picture";

    // The end message with the solver's serial makes the window remove the node with its folder,
    // record and tree line. proctree.tv is then back to its lines from before the launch.
    TCInterProcMes(solver.window, static_cast<std::uint16_t>(solver.serial), mmcEndedEmpty,
                   std::uint16_t(0), std::uint16_t(0))
        .Post(window_->Handle(), ipcManager);
    ASSERT_TRUE(ProcessUntil([&] { return !window_->modules().AnyRunning(); }));
    EXPECT_FALSE(tree().FindNode(fp5));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(hovtreetest::ReadRecords(project).count(fp5), 0u);
    EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"), lines);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    ::kill(qvos::HandleProcess(solver.window), SIGKILL);

    // An import that succeeded leaves its note as the node's comment, shown in the memo.
    setenv("QV_FAKE_CLOSE_AFTER_START", "1", 1);
    setenv("QV_FAKE_RESULT", "0", 1);
    // The removal leaves the observations node selected, where the importer at table index 4
    // writes its note.
    ASSERT_EQ(tree().CurrentKey(), (THovanNodeKey{1, 1, 0, 0}));
    ASSERT_TRUE(window_->LaunchModule(4));
    const std::string note = "Observations imported from SRT file \"/d/l 7.srt\"";
    ASSERT_TRUE(ProcessUntil([&] {
        return window_->isEnabled() && !window_->modules().AnyRunning() &&
               hovtreetest::ReadRecords(project).at({1, 1, 0, 0}) == note;
    }));
    EXPECT_EQ(window_->p_memCmnt->toPlainText().toStdString(), note);
    // The other records keep their "c".
    EXPECT_EQ(hovtreetest::ReadRecords(project).at({1, 0, 0, 0}), "c");
}

// The forward-problem solver's new node takes the model of its model node as its last finished
// change left it: while a program changes that node the launch is refused and makes nothing;
// a change a killed program left there is given back before the model is copied.
TEST_F(HovanLaunchOnProject, ASolversNewNodeTakesOnlyAFinishedModel)
{
    const std::string project = OpenSolverProject();
    const std::string model = project + "/Model 1";
    // The model now holds 1, 2, 3, the values the new node must copy.
    fs::remove(model + "/model.db");
    hovtreetest::FillValues(model, "model.db", {1, 2, 3});
    Child("hovt");
    Module("nazli2");
    const std::string folder = model + "/Observations 1/FP 5";
    // With a wait of 0 the lock attempt fails at once while another process holds the node.
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    {
        // Another process holds the model node for as long as editor lives; its pid must appear in
        // the error.
        const qvdbtest::NodeHeldElsewhere editor(model);
        ASSERT_TRUE(editor.Held());
        const auto before = hovtreetest::Snapshot(project);
        const auto records = hovtreetest::ReadRecords(project);
        // Refused with one error naming the node and its holder. The project's files, records and
        // running list are unchanged.
        EXPECT_FALSE(window_->LaunchModule(11));
        const std::vector<std::string> shown = qvtest::MessageLogLines();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("error\t", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find("Cannot create new node, or node folder, or node files.\\nThe "
                                "node " +
                                model + " is in use by another program"),
                  std::string::npos)
            << shown[0];
        EXPECT_NE(shown[0].find(std::to_string(editor.Pid())), std::string::npos) << shown[0];
        EXPECT_FALSE(tree().FindNode({1, 1, 5, 0}));
        EXPECT_EQ(hovtreetest::Snapshot(project), before);
        EXPECT_EQ(hovtreetest::ReadRecords(project), records);
        EXPECT_FALSE(window_->modules().AnyRunning());
        EXPECT_TRUE(window_->isEnabled());
    }
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");

    // A model save killed before its change was final.
    hovtreetest::KilledChange(model, {"model.db"}, {7, 8});
    qvtest::ClearMessageLog();
    // The change is given back first: both the model and the new node hold 1, 2, 3, and the change
    // folder is gone.
    ASSERT_TRUE(window_->LaunchModule(11));
    ASSERT_TRUE(tree().FindNode({1, 1, 5, 0}));
    EXPECT_EQ(hovtreetest::ReadValues(folder, "model.db"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(hovtreetest::ReadValues(model, "model.db"), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(model + "/" + qvdb::kNodeChangeFolder));
    // The user hears that the model went back to the one saved before: no later program can.
    const std::vector<std::string> told = qvtest::MessageLogLines();
    const std::string text = "\tThe node " + model + ":\\n" + qvdb::kNodeRecoveredText;
    EXPECT_EQ(told.size(), 1u);
    for (const std::string& line : told)
        EXPECT_TRUE(line.starts_with("information\t") && line.ends_with(text)) << line;
    // The solver started: it is killed so it does not outlive the test.
    ASSERT_TRUE(ProcessUntil(
        [&] { return window_->isEnabled() && window_->modules().Running().size() == 1; }));
    ::kill(qvos::HandleProcess(window_->modules().Running()[0].window), SIGKILL);
}

// A change a killed program left in the nodes a module reads is given back by the manager
// before the checker opens those nodes (which would give it back without a word), and the user
// hears of it once, in the manager's box, whichever module starts. A user who may not write the
// node is told why it cannot be read, not that it is empty.
TEST_F(HovanLaunchOnProject, AChangeGivenBackBeforeALaunchIsToldOnce)
{
    fs::create_symlink(QV_HOVT, programs_ + "/hovt");
    Module("nazli2");
    Module("dunai");
    struct Case {
        const char* name;
        std::size_t index;
        std::vector<const char*> killed; // below the project folder
        const char* observed;            // the table of the observations the checker counts
    };
    const Case cases[] = {
        {"Solve Forward on observations whose import was killed",
         kNazli,
         {"Model 1/Observations 1"},
         "raytime.db"},
        {"Solve Forward on observations and a model both left mid-change",
         kNazli,
         {"Model 1/Observations 1", "Model 1"},
         "raytime.db"},
        {"View Spread on observations whose import was killed",
         kDunai,
         {"Model 1/Observations 1"},
         "src.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = OpenSolverProject();
        // The model node's table is model.db; the observations node's is the one the case's
        // checker counts.
        const auto table = [&c](const std::string& node) {
            return node == "Model 1" ? "model.db" : c.observed;
        };
        for (const char* node : {"Model 1", "Model 1/Observations 1"}) {
            fs::remove(project + "/" + node + "/" + table(node));
            hovtreetest::FillValues(project + "/" + node, table(node), {1, 2, 3});
        }
        // Only the nodes listed in the case get an unfinished change with 7, 8.
        for (const std::string node : c.killed)
            hovtreetest::KilledChange(project + "/" + node, {table(node)}, {7, 8});
        qvtest::ClearMessageLog();
        ASSERT_TRUE(window_->LaunchModule(c.index));
        ASSERT_TRUE(Started(1)) << ::testing::PrintToString(qvtest::MessageLogLines());
        const std::vector<std::string> told = qvtest::MessageLogLines();
        // One box even when two nodes were given back; it names each of them, and their tables are
        // back to 1, 2, 3.
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_TRUE(told[0].starts_with("information\t")) << told[0];
        EXPECT_TRUE(told[0].ends_with(":\\n" + std::string(qvdb::kNodeRecoveredText))) << told[0];
        for (const std::string node : c.killed) {
            EXPECT_NE(told[0].find(project + "/" + node), std::string::npos) << told[0];
            EXPECT_EQ(hovtreetest::ReadValues(project + "/" + node, table(node)),
                      (std::vector<int>{1, 2, 3}));
            EXPECT_FALSE(fs::exists(project + "/" + node + "/" + qvdb::kNodeChangeFolder));
        }
        ::kill(qvos::HandleProcess(window_->modules().Running()[0].window), SIGKILL);
        ASSERT_TRUE(ProcessUntil([&] {
            window_->runner().CheckActive();
            return !window_->modules().AnyRunning();
        }));
        window_->treeCommands().CloseProjectTree();
    }

    // Another user's import killed in an observations node this user may only read.
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the manager runs as another user: the test runs as root, as in CI";
    // A folder owned by nobody, where nobody may write the project and its message log.
    const qvtest::UserFolder work(*nobody, 0755);
    const std::string project = work.path() + "/Line 7";
    hovtreetest::MakeTestProject(project, pkFATomography, kSolverTree,
                                 {"Model 1/Observations 1/FP 4"});
    const std::string observations = project + "/Model 1/Observations 1";
    hovtreetest::FillValues(project + "/Model 1", "model.db", {1, 2, 3});
    hovtreetest::FillValues(observations, "raytime.db", {1, 2, 3});
    hovtreetest::KilledChange(observations, {"raytime.db"}, {7, 8});
    hovtreetest::GiveToUser(project, *nobody);
    // Everything in the observations node goes back to root, except the FP 4 subtree, which keeps
    // nobody as owner. This lets nobody read the node but not give the change back. lchown leaves
    // link targets alone.
    for (auto it = fs::recursive_directory_iterator(observations);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == "FP 4") {
            it.disable_recursion_pending();
            continue;
        }
        ASSERT_EQ(::lchown(it->path().c_str(), 0, 0), 0) << it->path();
    }
    ASSERT_EQ(::chown(observations.c_str(), 0, 0), 0);
    const auto before = hovtreetest::Snapshot(project);
    const std::string log = work.path() + "/messages.log";
    // Runs as nobody with a message log it can write. It returns "launched", a load or open
    // failure, or the shown lines, one per line.
    const std::string shown = qvtest::RunAsUser(*nobody, [&]() -> std::string {
        ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
        if (!window_->p_project.Load(project))
            return "cannot load the project";
        std::string message;
        if (!window_->treeCommands().OpenProjectTree(message))
            return "cannot open the project: " + message;
        window_->p_tvProc->setCurrentItem(window_->procTree().FindNode({1, 1, 0, 0}));
        if (window_->LaunchModule(kNazli))
            return "launched";
        for (const std::string& line : qvtest::MessageLogLines())
            message += line + "\n";
        return message;
    });
    // Exactly one error line, since one newline was counted. It explains the unfinished change
    // rather than an empty catalog, and the project is unchanged.
    EXPECT_TRUE(shown.starts_with("error\t")) << shown;
    EXPECT_NE(shown.find("The node " + observations +
                         " holds a change that did not finish (its program ended unexpectedly)"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Ray Catalog is empty"), std::string::npos) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    EXPECT_EQ(hovtreetest::Snapshot(project), before);
}

// A program the manager started works on its node on after the manager is gone: the next
// manager's delete, paste and the project's rename are refused with its name and change
// nothing, and go through once it has ended.
TEST_F(HovanLaunchOnProject, AModuleThatOutlivesItsManagerKeepsItsNodeFromTheNextOne)
{
    const std::string work = qvtest::MakeTempDir("work");
    const std::string project = work + "/Line 7";
    const std::vector<std::string> lines = {"Model 1", "\tObservations 1", "\t\tForward Problem 1"};
    hovtreetest::MakeTestProject(project, pkFATomography, lines, {"Model 1/Observations 1/FP 1"});
    const std::string observations = project + "/Model 1/Observations 1";
    ASSERT_TRUE(S2_CreateModel(project + "/Model 1", false));
    ASSERT_TRUE(S2_CreateObsrv(observations));
    {
        THovanDM records;
        ASSERT_TRUE(records.OpenTree(project));
        for (const THovanNodeKey& k :
             std::vector<THovanNodeKey>{{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}})
            records.AddNodeRec(k, "c");
    }
    auto open = [&] {
        ASSERT_TRUE(window_->p_project.Load(project));
        std::string message;
        ASSERT_TRUE(window_->treeCommands().OpenProjectTree(message)) << message;
    };
    open();
    // The stand-in importer takes its node as the real one does and keeps its window.
    Child("hovt");
    Child("farn");
    setenv("QV_CHILD_FARN_MODE", "window", 1);
    setenv("QV_CHILD_FARN_NODE_ARG", "1", 1);
    Select({1, 1, 0, 0});
    ASSERT_TRUE(window_->LaunchModule(kFarn));
    ASSERT_TRUE(ProcessUntil(
        [&] { return qvtest::ReadFile(childLog_).find("farn\tnode held") != std::string::npos; }));
    unsetenv("QV_CHILD_FARN_MODE");
    unsetenv("QV_CHILD_FARN_NODE_ARG");
    // The lock file names its holder: "<program> <pid>".
    const std::string holder = qvtest::ReadFile(observations + "/.node.lock");
    // The pid follows the last blank in the lock file.
    const pid_t pid = static_cast<pid_t>(std::stol(holder.substr(holder.rfind(' ') + 1)));
    ASSERT_GT(pid, 0);
    // The stand-in keeps its window until it is told: it goes with the test whatever happens.
    struct Ender {
        pid_t pid;
        ~Ender() { ::kill(pid, SIGKILL); }
    } const ender{pid};

    // The manager is started again; the importer runs on.
    window_.reset();
    window_ = std::make_unique<THovanMainWin>(*dm_);
    open();
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    // Confirmations answer yes, so only the refusals end the commands.
    setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    const auto before = hovtreetest::Snapshot(project);
    const auto records = hovtreetest::ReadRecords(project);
    // Selects the node and triggers the command by its caption, which must exist and be enabled.
    auto run = [&](const THovanNodeKey& key, const char* caption) {
        Select(key);
        QAction* action = window_->Command(caption);
        ASSERT_TRUE(action && action->isEnabled()) << caption;
        action->trigger();
    };
    // The error boxes shown since the last look (confirmations pass).
    auto errors = [] {
        std::vector<std::string> shown;
        for (const std::string& line : qvtest::MessageLogLines())
            if (line.rfind("error\t", 0) == 0)
                shown.push_back(line);
        qvtest::ClearMessageLog();
        return shown;
    };
    // Exactly one error naming farn and its pid. Files, records and tree file are just as before.
    auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::vector<std::string> shown = errors();
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_NE(shown[0].find("is in use by another program (farn"), std::string::npos)
            << shown[0];
        EXPECT_NE(shown[0].find(std::to_string(pid)), std::string::npos) << shown[0];
        EXPECT_EQ(hovtreetest::Snapshot(project), before);
        EXPECT_EQ(hovtreetest::ReadRecords(project), records);
        EXPECT_EQ(*qvos::ReadTextLines(project + "/proctree.tv"), lines);
    };
    qvtest::ClearMessageLog();
    run({1, 1, 0, 0}, "&Delete Selected Node");
    refused("delete");
    // Copy is not checked by itself; the paste onto the model is the refused step.
    run({1, 1, 0, 0}, "&Copy Selected Node");
    run({1, 0, 0, 0}, "&Paste");
    refused("paste");
    // The tree is closed before renaming the project folder.
    window_->treeCommands().CloseProjectTree();
    TProjRenameDlg rename(window_.get());
    rename.SetFolder(project);
    rename.p_edName->setText("Line9");
    rename.p_bnCopy->click();
    EXPECT_FALSE(rename.Done());
    refused("rename");

    // The importer ends: each goes through.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(ProcessUntil([&] { return qvos::HoldNode(observations, 0, nullptr).Held(); }));
    open();
    run({1, 1, 0, 0}, "&Copy Selected Node");
    run({1, 0, 0, 0}, "&Paste");
    // The paste makes the observations copy {1,2,0,0}, and the delete then removes {1,1,0,0} with
    // its folder.
    EXPECT_TRUE(tree().FindNode({1, 2, 0, 0}));
    run({1, 1, 0, 0}, "&Delete Selected Node");
    EXPECT_FALSE(tree().FindNode({1, 1, 0, 0}));
    EXPECT_FALSE(fs::exists(observations));
    EXPECT_TRUE(errors().empty());
    window_->treeCommands().CloseProjectTree();
    // The same rename dialog tries again and now copies the project to Line9, including the pasted
    // Observations 2.
    rename.p_bnCopy->click();
    EXPECT_TRUE(rename.Done());
    EXPECT_TRUE(fs::exists(work + "/Line9/Model 1/Observations 2/src.db"));
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    unsetenv("QUORVEL_MESSAGE_ANSWER");
}

} // namespace
