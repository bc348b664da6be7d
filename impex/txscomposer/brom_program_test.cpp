// Brom started as a process: the launch token, the single instance and a start on an empty
// SRT work folder.
#include "foundation/base/shared_memory.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

// Creates the control, temporary and SRT temporary folders the started process uses;
// create_directories leaves folders that already exist as they are.
void Folders()
{
    for (const std::string& f : {S2_GetCtrlDir(), S2_GetTempDir(), S2_GetUSRTTempDir()})
        std::filesystem::create_directories(f);
}

// Polls until the shared block named kBromWinHandleBlock exists, which the tests take as the sign
// that an instance is up.
bool BlockPublished()
{
    return qvtest::PollUntil(
        [] { return qvos::SharedBlockSize(SharedNames::kBromWinHandleBlock).has_value(); });
}

// Three launches without the launch token as the only argument: none, a wrong one, and the token
// followed by an extra argument. Each must exit with code 0, log nothing and leave no shared block
// behind.
TEST(BromProgram, WithoutTheLaunchTokenItEndsSilently)
{
    Folders();
    qvtest::ClearMessageLog();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{QV_BROM}, std::vector<std::string>{QV_BROM, "qvrz"},
          std::vector<std::string>{QV_BROM, std::string(LaunchToken), "x"}}) {
        auto proc = qvos::StartProcess(args);
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kBromWinHandleBlock));
}

TEST(BromProgram, OneInstanceAtATimeAndAnEmptyStorageEndsTheStart)
{
    Folders();
    // A storage with picks but a wave list without head waves keeps the first instance at its
    // wave selector.
    srtstoragetest::WritePicks(S2_GetUSRTTempDir(), {{1, 10, 0.0, 0.0, 0.1, 1, 0.0, 0.0}});
    srtstoragetest::WriteInfo(S2_GetUSRTTempDir(), "/data/a.srt", "%7.3f", "%6.3f");
    qvtest::ClearMessageLog();
    auto first = qvos::StartProcess({QV_BROM, std::string(LaunchToken)});
    ASSERT_TRUE(first);
    // Waiting for the block makes sure the first instance is up before the second one starts.
    ASSERT_TRUE(BlockPublished());
    auto second = qvos::StartProcess({QV_BROM, std::string(LaunchToken)});
    ASSERT_TRUE(second && second->Wait(20s));
    EXPECT_EQ(second->ExitCode().value_or(-1), 0);
    const auto log = qvtest::MessageLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "error\tError\tA utility instance is running. Starting the second one is "
                        "not allowed."),
              log.end());
    // The first instance is killed so the start without storage below meets no running instance
    // and reports the storage error instead.
    EXPECT_TRUE(first->Kill());
    ASSERT_TRUE(first->Wait(20s));

    // No storage: the message, then the program ends.
    std::filesystem::remove(S2_GetUSRTTempDir() + "/uv_srt.db");
    qvtest::ClearMessageLog();
    // With neither a storage file nor a running instance, the start logs only the storage message
    // and exits.
    auto bare = qvos::StartProcess({QV_BROM, std::string(LaunchToken)});
    ASSERT_TRUE(bare && bare->Wait(20s));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{
                  "error\tError\tError opening SRT temporary database. Utility terminates."});
}

} // namespace
