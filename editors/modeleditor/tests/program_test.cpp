// sabo2 run as the project manager runs it: wrong starts, the start on a model node with its
// title, and the close through the manager's shut-down command, which writes the model table
// and the horizon list into the node.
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
