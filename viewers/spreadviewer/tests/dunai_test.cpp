// Dunai run as the project manager runs it: the start on an observation node with its records,
// caption and title, the close through the manager's shut-down command with the node's spread
// settings, and a start stopped by a spread table that cannot be opened.
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

// A small modelling project with source 1 at x 100 and receivers 2 and 3 at x 200 and 300, so both
// spread tables open with records.
nazlitest::TestProject Project()
{
    nazlitest::ModelLayout m;
    m.right = 500.0f;
    m.bottom = -100.0f;
    m.nx = 21;
    m.nz = 11;
    nazlitest::TestProject p(pkModelling, m);
    p.SetSpread({{1, 100.0f, 0.0f}}, {{2, 200.0f, 0.0f}, {3, 300.0f, 0.0f}});
    return p;
}

void Folders()
{
    // The control and temp folders must exist before the launch; create_directories does nothing
    // when they are already there.
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
}

} // namespace

TEST(DunaiProgram, StartsReportsAndClosesOnTheManagersCommand)
{
    Folders();
    const auto p = Project();
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    // The caller id 9 passed at launch is expected back as the sender of the start record, and
    // later of the closed record.
    const auto run = viewertest::LaunchLoaded(manager, QV_DUNAI, p.obsNode, 9);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.message, ChannelMessage(ipcManager));
    EXPECT_EQ(run->started.sender, 9);
    const qvos::WindowHandle window = run->started.window;
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p.obsNode));
    EXPECT_NE(
        run->dump.find("caption=DUNAIV : Spread Viewer [" + project.GetFullNodeName() + "]\n"),
        std::string::npos)
        << run->dump;
    EXPECT_NE(run->dump.find("title=DUNAIV: QuorvelRZ\n"), std::string::npos) << run->dump;

    // The shut-down command makes the program write its spread settings before it reports
    // mmcClosed, which the checks on the node file below rely on.
    manager.Command(window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 9);
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    qvset::IniFile ini(qvos::JoinPath(p.obsNode, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString("SPREAD", "SRAttr", "-"), "255,13357268,20");
    EXPECT_NE(ini.ReadString("SPREAD", "SAttr", "-"), "-");
    EXPECT_NE(ini.ReadString("SPREAD", "RAttr", "-"), "-");
    // An empty message log means no box or beep appeared during a normal start and close.
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(DunaiProgram, AMissingSourceTableStopsTheStart)
{
    Folders();
    const auto p = Project();
    // With the source table gone, the source open step fails first, and the program ends after
    // showing its text.
    std::filesystem::remove(qvos::JoinPath(p.obsNode, SharedNames::kSourceTable));
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto process = manager.Launch(QV_DUNAI, p.obsNode, 4);
    ASSERT_TRUE(process);
    ASSERT_TRUE(manager.WaitFor(mmcStarted));
    // A failed start ends with mmcEndedEmpty rather than mmcClosed, and still carries the caller
    // id 4.
    const auto ended = manager.WaitFor(mmcEndedEmpty);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->sender, 4);
    ASSERT_TRUE(process->Wait(30s));
    bool shown = false;
    // The flag stays true once any line holds the text.
    for (const std::string& l : qvtest::MessageLogLines())
        shown = shown || l.find("Error opening source database. Application terminates.") !=
                             std::string::npos;
    EXPECT_TRUE(shown);
}
