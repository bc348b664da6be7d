// sabo2 run as the project manager runs it: wrong starts, the start on a model node with its
// title, and the close through the manager's shut-down command, which writes the model table
// and the horizon list into the node; a node another program changes, and a node a killed save
// left.
#include "editors/modeleditor/file_commands.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{

// The model of the viewer tests, with its horizon on h-line 3, and the suite's folders.
nazlitest::TestProject Project()
{
    fs::create_directories(S2_GetCtrlDir());
    fs::create_directories(S2_GetTempDir());
    return viewertest::SmallProject();
}

// The files of a node and their bytes; the lock file is no data.
std::map<std::string, std::string> Snapshot(const std::string& node)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(node))
        if (e.is_regular_file() && e.path().filename() != qvos::kNodeLockName)
            files[fs::relative(e.path(), node).string()] = qvtest::ReadFile(e.path().string());
    return files;
}

// The node's table and list as a viewer loads them: the velocities and the horizons' h-lines.
std::pair<std::vector<float>, std::vector<int>> Stored(const std::string& node)
{
    BCQuasiGrid back;
    EXPECT_TRUE(back.LoadModelDb(node, false, 1, false));
    EXPECT_EQ(back.LoadHor(qvos::JoinPath(node, SharedNames::kHorizonListFile)), 0);
    std::vector<int> hlines;
    for (const BCHor& h : back.Horizons())
        hlines.push_back(h.hline);
    return {back.GetVV(), hlines};
}

} // namespace

TEST(Sabo2Program, WrongStartsShowTheParameterBoxAndNoWindow)
{
    const auto p = Project();
    TCFakeManager manager;
    const std::vector<std::vector<std::string>> extras = {{}, {"1", "2"}, {"x"}, {"1.5"}};
    for (const auto& extra : extras) {
        SCOPED_TRACE(extra.size());
        qvtest::ClearMessageLog();
        auto process = manager.Launch(QV_SABO2, p.modelNode, 7, extra);
        ASSERT_TRUE(process);
        ASSERT_TRUE(process->Wait(30s));
        EXPECT_EQ(process->ExitCode().value_or(-1), 0);
        EXPECT_TRUE(viewertest::Logged("error\tError\tInternal error: parameters."));
    }
    manager.PumpFor(100ms);
    for (const auto& r : manager.Records())
        EXPECT_NE(r.code, mmcStarted) << "no window was made";
}

TEST(Sabo2Program, StartsAndClosingWritesTheModelIntoTheNode)
{
    const auto p = Project();
    // Old times on the node's files show that the close wrote them again.
    const std::string table = p.modelNode + "/model.db";
    const std::string list = qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(table, old);
    fs::last_write_time(list, old);
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_SABO2, p.modelNode, 9, {"1"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.sender, 9);
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p.modelNode));
    EXPECT_NE(run->dump.find("title=SABO: QuorvelRZ\n"), std::string::npos) << run->dump;
    EXPECT_NE(run->dump.find("caption=SABO : Model Editor [" + project.GetFullNodeName() + "]\n"),
              std::string::npos)
        << run->dump;

    manager.Command(run->started.window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    EXPECT_GT(fs::last_write_time(table), old);
    EXPECT_GT(fs::last_write_time(list), old);
    BCQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p.modelNode, false, 1, false));
    EXPECT_EQ(back.GetXX(), p.Grid().GetXX());
    EXPECT_EQ(back.GetVV(), p.Grid().GetVV());
    EXPECT_EQ(back.LoadHor(list), 0);
    EXPECT_EQ(back.GetHors(), 1);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

// sabo2 started on a node another program changes (an import, the spread editor) says so and
// ends without touching the node.
TEST(Sabo2Program, ANodeAnotherProgramChangesIsRefusedAndLeftAlone)
{
    const auto p = Project();
    const auto before = Snapshot(p.modelNode);
    const qvdbtest::NodeHeldElsewhere other(p.modelNode);
    ASSERT_TRUE(other.Held());

    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto proc = manager.Launch(QV_SABO2, p.modelNode, 6, {"1"});
    const auto closed = manager.WaitFor(mmcEndedEmpty);
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 6);
    ASSERT_TRUE(proc->Wait(30s));
    EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    const auto told = qvtest::MessageLogLines();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("is in use by another program"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("process " + std::to_string(other.Pid())), std::string::npos) << told[0];
    for (const auto& r : manager.Records())
        EXPECT_NE(r.code, mmcStarted) << "no window was made";
    EXPECT_EQ(Snapshot(p.modelNode), before);
}

// A save killed at the table's commit, after the new horizon list would have been written:
// sabo2's next start gives the node its old table and list back before it loads them, and
// tells the user.
TEST(Sabo2Program, TheStartAfterAKilledSaveFindsTheOldTableAndList)
{
    const auto p = Project();
    const auto old = Stored(p.modelNode);
    ASSERT_EQ(old.second, std::vector<int>{3});
    ASSERT_TRUE(
        qvdbtest::DiesAt(SharedNames::kModelTable, qvdbtest::FailingWrites::Death::kAtCommit, [&] {
            BCEQuasiGrid edited;
            edited.LoadModelDb(p.modelNode, false, 1, false);
            edited.LoadHor(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile));
            edited.Horizons()[0].hline = 6;
            (*edited.GetVVPtr())[0] = 900.0f;
            std::string reason;
            sabo::SaveModelAtClose(edited, p.modelNode, 1, reason);
        }));

    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_SABO2, p.modelNode, 9, {"1"});
    ASSERT_TRUE(run);
    EXPECT_TRUE(viewertest::Logged(qvdb::kNodeRecoveredText));
    EXPECT_EQ(Stored(p.modelNode), old);
    manager.Command(run->started.window, mmcShutDown);
    ASSERT_TRUE(manager.WaitFor(mmcClosed));
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(Stored(p.modelNode), old);
}
