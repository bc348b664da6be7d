// Farn started as the project manager starts it: the argument check, the start record, the
// start-up failure and the close record when the manager shuts it down.
#include "foundation/dbtables/testing/node_holder.h"
#include "impex/common/testing/importer_test_support.h"
#include "impex/common/testing/srt_test_data.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
    qvdbtest::NodeHeldElsewhere other(p.obsNode);
    ASSERT_TRUE(other.Held());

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
    EXPECT_NE(told[0].find("process " + std::to_string(other.Pid())), std::string::npos) << told[0];
    EXPECT_EQ(srttest::Snapshot(p.obsNode), before);
}

// A node whose catalogue another user's import left half written, its journal one this user may
// not write: refused at the start with what to do, the catalogue and its journal as they were.
TEST(FarnProgram, AJournalAnotherUserLeftIsRefusedWithWhatToDo)
{
    importtest::ExpectRefusedOnAnotherUsersJournal(QV_FARN);
}

TEST(FarnProgram, AJournalSQLiteDoesNotPlayBackNeverKeepsItFromStarting)
{
    importtest::ExpectStartedBesideAZeroedJournal(QV_FARN);
}

} // namespace
