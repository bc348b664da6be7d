// Selk started as a process: the launch token, the single instance and the message shown to a
// second start.
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// The program and this test use the control, temp and project temp folders, so they are created
// before any start.
void Folders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    std::filesystem::create_directories(S2_GetProjTempDir());
}

// Polls every 10 ms for up to 20 s until the handle block has a non-zero size, which shows that
// the first instance has published its window.
bool BlockPublished()
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (qvos::SharedBlockSize(SharedNames::kSelkWinHandleBlock))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Started with no argument, or with either of these arguments, the program exits with code 0,
// shows no message and publishes no handle block.
TEST(SelkProgram, WithoutTheLaunchTokenItEndsSilently)
{
    Folders();
    qvtest::ClearMessageLog();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{QV_SELK}, std::vector<std::string>{QV_SELK, "QVRX"},
          std::vector<std::string>{QV_SELK, "qvrz"}}) {
        auto proc = qvos::StartProcess(args);
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kSelkWinHandleBlock));
}

TEST(SelkProgram, ASecondStartIsRefusedWhileTheFirstRuns)
{
    Folders();
    qvtest::ClearMessageLog();
    // The second start waits until the first has published its block, so the second surely finds a
    // running instance.
    auto first = qvos::StartProcess({QV_SELK, std::string(LaunchToken)});
    ASSERT_TRUE(first);
    ASSERT_TRUE(BlockPublished());
    auto second = qvos::StartProcess({QV_SELK, std::string(LaunchToken)});
    ASSERT_TRUE(second && second->Wait(20s));
    EXPECT_EQ(second->ExitCode().value_or(-1), 0);
    // Each log line holds the box type, caption and text separated by tabs.
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tA utility instance is running. Starting the "
                                       "second one is not allowed."});
    // The first instance is killed and waited for, so it has ended before the test does.
    EXPECT_TRUE(first->Kill());
    ASSERT_TRUE(first->Wait(20s));
}

} // namespace
