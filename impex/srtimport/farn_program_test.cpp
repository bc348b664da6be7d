// Farn started as the project manager starts it: the argument check, the start record, the
// start-up failure and the close record when the manager shuts it down.
#include "foundation/dbtables/node_change.h"
#include "impex/common/testing/importer_test_support.h"
#include "impex/common/testing/srt_test_data.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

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

// A second program on a node that another program changes (a second import started a moment
// after the first, the spread editor open on it) is told so and leaves the node alone.
TEST(FarnProgram, ANodeAnotherProgramChangesIsRefusedAndLeftAlone)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    p.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
    p.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
    const auto before = srttest::Snapshot(p.obsNode);

    // The other program is another process: a hold of this one would be handed to the child.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        std::string message, notice;
        qvos::NodeHold hold = qvdb::TakeNode(p.obsNode, &message, &notice);
        char c = hold.Held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto proc = manager.Launch(QV_FARN, p.obsNode, 6);
    const auto closed = importtest::WaitForClose(manager);
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcEndedEmpty);
    EXPECT_EQ(closed->sender, 6);
    ASSERT_TRUE(proc->Wait(20s));
    EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    const auto told = qvtest::MessageLogLines();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("is in use by another program"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("process " + std::to_string(other)), std::string::npos) << told[0];
    EXPECT_EQ(srttest::Snapshot(p.obsNode), before);

    (void)!::write(release[1], "x", 1);
    ::waitpid(other, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

} // namespace
