// Trobe started as a process: the launch token, the single instance, the message shown to a
// second start, and a killed instance that does not block the next start.
#include "foundation/base/shared_memory.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/transport.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

void Folders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    const std::string work = S2_GetUSRTTempDir();
    std::filesystem::create_directories(work);
    if (!std::filesystem::exists(work + "/uv_srt.db")) {
        std::vector<srtstoragetest::Pick> picks;
        for (int i = 1; i <= 30; ++i)
            picks.push_back({1, 0, 5.0 * i, 0.0, 4.0 * std::asinh(5.0 * i / 4000.0), 1, 0.0, 0.0});
        srtstoragetest::WritePicks(work, picks);
        srtstoragetest::WriteInfo(work, "/data/survey.srt", "%8.2f", "%7.3f");
    }
}

// True once the single-instance block names a window of the given process: a killed
// instance's stale block does not count for its successor.
bool BlockPublishedBy(pid_t pid)
{
    return qvtest::PollUntil([pid] {
        const auto handle = static_cast<qvos::WindowHandle>(
            M_GetSharedBlockSize(SharedNames::kTrobeWinHandleBlock));
        return handle != 0 && qvos::HandleProcess(handle) == pid;
    });
}

TEST(TrobeProgram, WithoutTheLaunchTokenItEndsSilently)
{
    Folders();
    qvtest::ClearMessageLog();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{QV_TROBE}, std::vector<std::string>{QV_TROBE, "QVRX"}}) {
        auto proc = qvos::StartProcess(args);
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kTrobeWinHandleBlock));
}

TEST(TrobeProgram, ASecondStartIsRefusedAndAKilledOneBlocksNothing)
{
    Folders();
    qvtest::ClearMessageLog();
    auto first = qvos::StartProcess({QV_TROBE, std::string(LaunchToken)});
    ASSERT_TRUE(first);
    ASSERT_TRUE(BlockPublishedBy(first->pid()));
    auto second = qvos::StartProcess({QV_TROBE, std::string(LaunchToken)});
    ASSERT_TRUE(second && second->Wait(20s));
    EXPECT_EQ(second->ExitCode().value_or(-1), 0);
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tA utility instance is running. Starting the "
                                       "second one is not allowed."});
    EXPECT_FALSE(first->Wait(0ms)) << "the first instance runs on";

    // Killed outright: the next start takes the block over.
    EXPECT_TRUE(first->Kill(SIGKILL));
    ASSERT_TRUE(first->Wait(20s));
    qvtest::ClearMessageLog();
    auto third = qvos::StartProcess({QV_TROBE, std::string(LaunchToken)});
    ASSERT_TRUE(third);
    ASSERT_TRUE(BlockPublishedBy(third->pid()));
    EXPECT_FALSE(third->Wait(500ms)) << "the new instance runs";
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_TRUE(third->Kill());
    ASSERT_TRUE(third->Wait(20s));
}

} // namespace
