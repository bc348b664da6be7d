// Wenro started as a process: without the launch token it ends at once and silently.
#include "foundation/settings/settings.h"
#include "platform/os/process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

TEST(WenroProgram, WithoutTheLaunchTokenItEndsSilently)
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    qvtest::ClearMessageLog();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{QV_WENRO}, std::vector<std::string>{QV_WENRO, "QVRX"},
          std::vector<std::string>{QV_WENRO, "qvrz"}}) {
        auto proc = qvos::StartProcess(args);
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

} // namespace
