// rudge2 run as the project manager runs it: the start on an inversion node with its records,
// caption and title, the close on the manager's command with the settings it keeps, and a start
// that the node's initial velocities stop.
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "viewers/inversionviewer/tests/inversion_node.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;
using namespace rudgetest;

namespace
{

// Creates the control and temp folders and erases the RUDGE section of the common settings file.
// Settings that earlier tests wrote then cannot reach this run, and the checks see only what this
// run writes.
void Folders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    qvset::IniFile(S2_GetCmnInifFile()).EraseSection("RUDGE");
}

} // namespace

TEST(Rudge2Program, StartsReportsAndKeepsItsSettingsOnTheManagersShutDown)
{
    Folders();
    const InversionNode node(2, 2, HandWorked());
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    // Launch number 12 must come back as the sender of the started record, whose value is the
    // window handle.
    const auto run = viewertest::LaunchLoaded(manager, QV_RUDGE2, node.ipNode, 12);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->started.message, ChannelMessage(ipcManager));
    EXPECT_EQ(run->started.sender, 12);
    EXPECT_EQ(run->started.value, run->started.window);
    TCQV2Project project;
    ASSERT_TRUE(project.Init(node.ipNode));
    EXPECT_NE(run->dump.find("caption=RUDGEV : Tomography Inversion Viewer [" +
                             project.GetFullNodeName() + "]\n"),
              std::string::npos)
        << run->dump;
    EXPECT_NE(run->dump.find("title=RUDGEV: QuorvelRZ\n"), std::string::npos) << run->dump;

    const qvos::WindowHandle window = run->started.window;
    // After the shut-down command the program must post mmcClosed with sender 12 and value 0, and
    // then exit with code 0.
    manager.Command(window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 12);
    EXPECT_EQ(closed->value, 0u);
    ASSERT_TRUE(run->process->Wait(30s));
    EXPECT_EQ(run->process->ExitCode().value_or(-1), 0);
    const qvset::IniFile ini(S2_GetCmnInifFile());
    // Nothing was changed during the run, so the section holds the values the viewer started with:
    // ClrLE 0x80FFFF, EpsilonA 0.005 and EpsilonR 0.05.
    EXPECT_EQ(ini.ReadString("RUDGE", "ClrLE", "-"), std::to_string(0x80FFFF));
    EXPECT_EQ(ini.ReadString("RUDGE", "EpsilonA", "-"), "0.005");
    EXPECT_EQ(ini.ReadString("RUDGE", "EpsilonR", "-"), "0.05");
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(Rudge2Program, ZeroInitialVelocityEndsTheStartWith140)
{
    Folders();
    NodeColumns c = HandWorked();
    // A zero initial velocity in node 0 lets the program post mmcStarted, but it then ends with
    // mmcEndedEmpty instead of running.
    c.initial[0] = 0.0f;
    const InversionNode node(2, 2, c);
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto process = manager.Launch(QV_RUDGE2, node.ipNode, 5);
    ASSERT_TRUE(process);
    ASSERT_TRUE(manager.WaitFor(mmcStarted));
    const auto closed = manager.WaitFor(mmcEndedEmpty);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 5);
    ASSERT_TRUE(process->Wait(30s));
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests that the one logged line begins with "error\t".
    EXPECT_EQ(lines[0].rfind("error\t", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Error reading project file.\\nApplication terminates."),
              std::string::npos)
        << lines[0];
    // A start that ends this way writes no RUDGE settings at all.
    EXPECT_FALSE(qvset::IniFile(S2_GetCmnInifFile()).SectionExists("RUDGE"));
}
