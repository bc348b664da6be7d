// Pilk run as the project manager runs it: the start on an observation node with its records,
// caption and title, and the close through the manager's shut-down command.
#include "foundation/settings/settings.h"
#include "impex/common/testing/importer_test_support.h"
#include "model/project/project.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

TEST(PilkProgram, StartsWithItsTitleAndClosesOnTheManagersCommand)
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    nazlitest::ModelLayout m;
    m.right = 500.0f;
    m.bottom = -100.0f;
    m.nx = 21;
    m.nz = 11;
    nazlitest::TestProject p(pkModelling, m);
    p.SetSpread({{1, 100.0f, 0.0f}}, {{2, 200.0f, 0.0f}});
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, QV_PILK, p.obsNode, 9);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.sender, 9);
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p.obsNode));
    EXPECT_NE(run->dump.find("caption=PILK : Spread Editor [" + project.GetFullNodeName() + "]\n"),
              std::string::npos)
        << run->dump;
    EXPECT_NE(run->dump.find("title=PILK: QuorvelRZ\n"), std::string::npos) << run->dump;

    manager.Command(run->started.window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 9);
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

// A node whose catalogue another user's import left half written, its journal one this user may
// not write: refused at the start with what to do, the catalogue and its journal as they were.
TEST(PilkProgram, AJournalAnotherUserLeftIsRefusedWithWhatToDo)
{
    importtest::ExpectRefusedOnAnotherUsersJournal(QV_PILK);
}

TEST(PilkProgram, AJournalSQLiteDoesNotPlayBackNeverKeepsItFromStarting)
{
    importtest::ExpectStartedBesideAZeroedJournal(QV_PILK);
}
