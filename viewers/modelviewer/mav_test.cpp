// Mav run as the project manager runs it: wrong starts, the start on a model node with its
// records, caption and title, and the close through the manager's shut-down command.
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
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

namespace
{

// A 21 x 11 model over 500 x 100 whose velocity grows with depth: z runs from 0 to −100, so V runs
// from 1500 to 2500.
nazlitest::TestProject Project()
{
    nazlitest::ModelLayout m;
    m.right = 500.0f;
    m.bottom = -100.0f;
    m.nx = 21;
    m.nz = 11;
    m.velocity = [](double, double z) { return 1500.0 - 10.0 * z; };
    m.horizons = {{1, 4}};
    return nazlitest::TestProject(pkModelling, m);
}

// Creates the control and temp folders that the start needs. The missing-folder test removes the
// control folder and calls this again afterwards.
void Folders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
}

// Runs Mav with the arguments to its end; its exit code.
int RunToEnd(const std::vector<std::string>& args)
{
    // Returns −1 when the process does not start or does not end within 30 s, and −2 when it
    // leaves no exit code.
    std::vector<std::string> argv{QV_MAV};
    argv.insert(argv.end(), args.begin(), args.end());
    auto process = qvos::StartProcess(argv);
    if (!process || !process->Wait(30s))
        return -1;
    return process->ExitCode().value_or(-2);
}

bool ParameterBoxShown()
{
    // Looks for the exact log line of the parameter error box.
    for (const std::string& l : qvtest::MessageLogLines())
        if (l == "error\tError\tInternal error: parameters.")
            return true;
    return false;
}

} // namespace

TEST(MavProgram, WrongStartsShowTheParameterBoxAndPostNothing)
{
    Folders();
    const auto p = Project();
    TCFakeManager manager;
    // A node with no launch number, a node with one number too many, and a launch number that is
    // not a number.
    const std::vector<std::vector<std::string>> starts = {
        {p.modelNode}, {p.modelNode, "7", "1"}, {p.modelNode, "seven"}};
    for (const auto& args : starts) {
        SCOPED_TRACE(args.size());
        qvtest::ClearMessageLog();
        EXPECT_EQ(RunToEnd(args), 0);
        EXPECT_TRUE(ParameterBoxShown());
    }
    // Pumps the channel for a while, so a late message would still show up before the record list
    // is checked.
    manager.PumpFor(100ms);
    EXPECT_TRUE(manager.Records().empty());
}

TEST(MavProgram, WithoutAManagerTheStartEndsAtTheParameterBox)
{
    Folders();
    const auto p = Project();
    qvtest::ClearMessageLog();
    // Without a fake manager, even well-formed arguments end at the parameter box with exit code
    // 0.
    EXPECT_EQ(RunToEnd({p.modelNode, "7"}), 0);
    EXPECT_TRUE(ParameterBoxShown());
}

TEST(MavProgram, MissingControlFolderPosts139)
{
    const auto p = Project();
    TCFakeManager manager;
    // With the control folder gone, the start posts mmcInitFailed with window, sender and value
    // all zero, yet still exits with 0.
    std::filesystem::remove_all(S2_GetCtrlDir());
    auto process = manager.Launch(QV_MAV, p.modelNode, 7);
    ASSERT_TRUE(process);
    const auto failed = manager.WaitFor(mmcInitFailed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, ChannelMessage(ipcManager));
    EXPECT_EQ(failed->window, 0u);
    EXPECT_EQ(failed->sender, 0);
    EXPECT_EQ(failed->value, 0u);
    ASSERT_TRUE(process->Wait(30s));
    EXPECT_EQ(process->ExitCode().value_or(-1), 0);
    // Recreates the folders for the tests that follow.
    Folders();
}

TEST(MavProgram, StartsReportsAndClosesOnTheManagersCommand)
{
    Folders();
    const auto p = Project();
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_MAV, p.modelNode, 9);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.message, ChannelMessage(ipcManager));
    EXPECT_EQ(run->started.sender, 9);
    EXPECT_EQ(run->started.value, run->started.window);
    const qvos::WindowHandle window = run->started.window;
    const std::string& texts = run->dump;
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p.modelNode));
    EXPECT_NE(texts.find("caption=MAVV : Model Viewer [" + project.GetFullNodeName() + "]\n"),
              std::string::npos)
        << texts;
    EXPECT_NE(texts.find("title=MAVV: QuorvelRZ\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("minimum=840x512\n"), std::string::npos) << texts;
    // The screenshot action answers 1 and leaves a non-empty PNG beside the control file.
    ASSERT_EQ(viewertest::AskControl(window, kTestAction, taScreenshot), 1);
    EXPECT_GT(std::filesystem::file_size(run->control + ".png"), 0u);

    manager.Command(window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 9);
    EXPECT_EQ(closed->value, 0u);
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    // On close the viewer writes its local settings into the node's own settings file: RB Draw 255
    // and SCROLL ZInc 50.
    qvset::IniFile ini(qvos::JoinPath(p.modelNode, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString("RB", "Draw", "-"), "255");
    EXPECT_EQ(ini.ReadString("SCROLL", "ZInc", "-"), "50");
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

// The model editor holds its node for its life; the viewer, which changes nothing, opens the
// node all the same and tells nothing.
TEST(MavProgram, OpensANodeTheModelEditorHolds)
{
    Folders();
    const auto p = Project();
    // Another holder keeps the node for the whole test, yet the viewer still starts, closes with
    // code 0 and logs nothing.
    const qvdbtest::NodeHeldElsewhere editor(p.modelNode);
    ASSERT_TRUE(editor.Held());
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_MAV, p.modelNode, 5);
    ASSERT_TRUE(run);
    manager.Command(run->started.window, mmcShutDown);
    ASSERT_TRUE(manager.WaitFor(mmcClosed));
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}
