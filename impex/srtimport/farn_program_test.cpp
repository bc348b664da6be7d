// Farn started as the project manager starts it: the argument check, the start record, the
// start-up failure and the close record when the manager shuts it down.
#include "impex/common/testing/importer_test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

TEST(FarnProgram, WrongArgumentCountShowsTheParameterError)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    importtest::ExpectParameterError(QV_FARN, p.obsNode);
}

TEST(FarnProgram, StartsAndReportsOneWhenShutDown)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    importtest::ExpectStartAndShutDown(QV_FARN, p.obsNode);
}

TEST(FarnProgram, NodeWithoutAProjectEndsAtStart)
{
    importtest::MakeFolders();
    const std::string node = qvtest::MakeTempDir("lone") + "/observations 1";
    std::filesystem::create_directories(node);
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto proc = manager.Launch(QV_FARN, node, 4);
    const auto closed = importtest::WaitForClose(manager);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(closed->value, 1u);
    ASSERT_TRUE(proc->Wait(20s));
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{
                  "error\tError\tError reading project file.  Application terminates."});
}

} // namespace
