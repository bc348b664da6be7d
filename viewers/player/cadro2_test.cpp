// cadro2 run as the project manager runs it, on a forward node whose wavefronts the forward
// solver recorded: the start with its records, caption and title, a track played with a
// picture of it, the close through the manager's shut-down command, and a start on a node
// without a record.
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "viewers/player/cadro_test_video.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace
{

void Folders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
}

bool PollControl(qvos::WindowHandle w, std::uint32_t code, std::int64_t atLeast)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (viewertest::AskControl(w, kTestQuery, code) >= atLeast)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

} // namespace

TEST(CadroProgram, StartsPlaysAndClosesOnTheManagersCommand)
{
    Folders();
    const auto p = cadrotest::RecordedNode();
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_CADRO2, p->fpNode, 9);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.message, ChannelMessage(ipcManager));
    EXPECT_EQ(run->started.sender, 9);
    const qvos::WindowHandle window = run->started.window;
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p->fpNode));
    EXPECT_NE(run->dump.find("caption=CADRO : Forward Problem Player [" +
                             project.GetFullNodeName() + "]\n"),
              std::string::npos)
        << run->dump;
    EXPECT_NE(run->dump.find("title=CADRO: QuorvelRZ\n"), std::string::npos) << run->dump;

    // Play: nodes light up one by one at the clock's pace.
    ASSERT_EQ(viewertest::AskControl(window, kTestAction, taStart), 0);
    ASSERT_TRUE(PollControl(window, tqProgress, 3));
    EXPECT_NE(viewertest::AskControl(window, kTestQuery, tqState) & (1 << 8), 0);
    ASSERT_EQ(viewertest::AskControl(window, kTestAction, taScreenshot), 1);
    EXPECT_GT(std::filesystem::file_size(run->control + ".png"), 0u);
    if (const char* keep = std::getenv("CADRO_SHOT"))
        std::filesystem::copy_file(run->control + ".png", keep,
                                   std::filesystem::copy_options::overwrite_existing);

    manager.Command(window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 9);
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    // The question was answered with its default: the record stays.
    EXPECT_TRUE(std::filesystem::exists(qvos::JoinPath(p->fpNode, "video.db")));
}

TEST(CadroProgram, ANodeWithoutARecordEndsTheStart)
{
    Folders();
    nazlitest::TestProject p(pkModelling, nazlitest::ModelLayout{});
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto process = manager.Launch(QV_CADRO2, p.fpNode, 7);
    ASSERT_TRUE(process);
    const auto ended = manager.WaitFor(mmcEndedEmpty);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->sender, 7);
    ASSERT_TRUE(process->Wait(30s));
    bool shown = false;
    for (const std::string& l : qvtest::MessageLogLines())
        shown = shown || l.find("Error opening video database.") != std::string::npos;
    EXPECT_TRUE(shown);
}
