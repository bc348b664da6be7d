// Murn run as the project manager runs it: the start on an observation node of one reflected
// wave with its records, caption and title, and the close through the manager's shut-down
// command with the node's horizon settings.
#include "editors/horizonbuilder/tests/murn_fixture.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

// Runs the Murn program as its own process on a generated wave-10 observation node, the way the
// manager runs it. It checks that the program reports its start on the manager channel under
// sender 9, and that its dump holds the caption and title. It then sends the shut-down command and
// expects a closed reply from the same sender, exit code 0, the HBUILD keys written to the node's
// local settings file, and an empty message log.
TEST(MurnProgram, StartsReportsAndClosesOnTheManagersCommand)
{
    // Both folders are created before the launch; create_directories leaves folders that already
    // exist untouched.
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    murntest::MurnNode node(10);
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_MURN, node.Node(), 9);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.message, ChannelMessage(ipcManager));
    EXPECT_EQ(run->started.sender, 9);
    TCQV2Project project;
    // The expected caption embeds the project's full node name, so the project is opened on the
    // same node to obtain it.
    ASSERT_TRUE(project.Init(node.Node()));
    EXPECT_NE(
        run->dump.find("caption=MURNB : Horizon Builder [" + project.GetFullNodeName() + "]\n"),
        std::string::npos)
        << run->dump;
    EXPECT_NE(run->dump.find("title=MURNB: QuorvelRZ\n"), std::string::npos) << run->dump;
    manager.Command(run->started.window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 9);
    ASSERT_TRUE(run->process->Wait(30s));
    // value_or(-1) makes an unknown exit code fail the comparison instead of reading as success.
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    qvset::IniFile ini(qvos::JoinPath(node.Node(), SharedNames::kLocalSettingsFile));
    // A missing key would read as the default "-" and fail both checks; no horizon is written to
    // this node, so Smooth is stored as 0.
    EXPECT_EQ(ini.ReadString("HBUILD", "Smooth", "-"), "0");
    EXPECT_NE(ini.ReadString("HBUILD", "EnvAttr", "-"), "-");
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}
