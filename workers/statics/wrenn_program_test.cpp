// Wrenn started as a process: the one argument, the single instance and the start-up failure
// that ends the program.
#include "foundation/base/shared_memory.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/transport.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

// True once some instance has published its window handle, polling until then.
bool BlockPublished()
{
    return qvtest::PollUntil(
        [] { return qvos::SharedBlockSize(SharedNames::kWrennWinHandleBlock).has_value(); });
}

// Yields 0 when the block cannot be read, since the handle starts at 0.
std::uint32_t PublishedWindow()
{
    std::uint32_t handle = 0;
    M_ReadSharedBlock(SharedNames::kWrennWinHandleBlock, &handle, sizeof handle);
    return handle;
}

// With the wrong argument count main returns before making any window, so nothing is told and no
// block is published.
TEST(WrennProgram, AnythingButOneArgumentEndsSilently)
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    qvtest::ClearMessageLog();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{QV_WRENN}, std::vector<std::string>{QV_WRENN, "a", "b"}}) {
        auto proc = qvos::StartProcess(args);
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kWrennWinHandleBlock));
}

TEST(WrennProgram, OneInstanceAtATimeUntilItDies)
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    nazlitest::TestProject project(pkFATomography, {});
    qvtest::ClearMessageLog();
    auto first = qvos::StartProcess({QV_WRENN, project.modelNode});
    ASSERT_TRUE(first);
    // The second start must find the first window already published to take the refusal path.
    ASSERT_TRUE(BlockPublished());
    const std::uint32_t firstWindow = PublishedWindow();
    auto second = qvos::StartProcess({QV_WRENN, project.modelNode});
    ASSERT_TRUE(second && second->Wait(20s));
    EXPECT_EQ(second->ExitCode().value_or(-1), 0);
    // The second instance shows the refusal and ends with exit code 0.
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tA utility instance is running. Starting the "
                                       "second one is not allowed."});

    // A first instance killed outright leaves no block behind that refuses the next start.
    EXPECT_TRUE(first->Kill());
    ASSERT_TRUE(first->Wait(20s));
    qvtest::ClearMessageLog();
    auto third = qvos::StartProcess({QV_WRENN, project.modelNode});
    ASSERT_TRUE(third);
    // Waits until the third instance publishes a handle of its own, not the dead first one.
    qvtest::PollUntil([&] { return PublishedWindow() != 0 && PublishedWindow() != firstWindow; });
    EXPECT_NE(PublishedWindow(), firstWindow);
    EXPECT_TRUE(qvos::IsWindowAlive(PublishedWindow()));
    EXPECT_TRUE(third->Kill());
    ASSERT_TRUE(third->Wait(20s));
}

// An empty folder fails the model load; the window closes after the box, which ends the process.
TEST(WrennProgram, ANodeWithoutAModelEndsAfterItsMessage)
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    qvtest::ClearMessageLog();
    auto proc = qvos::StartProcess({QV_WRENN, qvtest::MakeTempDir("wrenn-empty")});
    ASSERT_TRUE(proc && proc->Wait(20s));
    EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tError loading model."});
}

} // namespace
