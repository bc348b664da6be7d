// The ray catalogue tools run as real processes, as the project manager starts them.
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;

namespace
{

// Looks for `text` as a substring of any line in the test message log.
bool LogHas(const std::string& text)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The control and temp directories are created before the project, and the spread is 2 sources × 2
// receivers. All four wave-0 couples are added, so the tools open on a filled catalogue.
std::unique_ptr<nazlitest::TestProject> Node()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    nazlitest::ModelLayout m;
    m.nx = 11;
    m.nz = 3;
    auto p = std::make_unique<nazlitest::TestProject>(pkFATomography, m);
    const std::vector<nazlitest::Station> s{{1, 100, 0}, {2, 300, 0}};
    const std::vector<nazlitest::Station> r{{11, 0, 0}, {12, 200, 0}};
    p->SetSpread(s, r);
    p->AddAllCouples(0, s, r);
    return p;
}

} // namespace

TEST(JorraProgram, WrongArgumentCountShowsTheParameterErrorAndNoWindow)
{
    const auto p = Node();
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    // Only three arguments after the program, so the argument check fails before any session
    // starts.
    auto process = qvos::StartProcess({QV_JORRA, p->obsNode, "3", "201"});
    ASSERT_TRUE(process);
    ASSERT_TRUE(process->Wait(30s));
    EXPECT_TRUE(LogHas("error\tError\tInternal error: parameters."));
    // Pumping for a while gives a late record time to arrive before the manager is checked for
    // silence.
    manager.PumpFor(100ms);
    EXPECT_TRUE(manager.Records().empty());
}

// Each tool is launched as the manager would launch it, with its own serial and edit flag. The
// started record must be signed with that serial and carry the manager channel's message. A
// shutdown command must give a closed record with value 0 and a process exit code of 0.
TEST(RayCatPrograms, ModuleStartAndCloseOnTheManagersCommand)
{
    const auto p = Node();
    struct Case {
        const char* program;
        std::uint16_t serial;
        const char* flag;
    } cases[] = {{QV_JORRA, 7, "1"}, {QV_PINDLE, 9, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TCFakeManager manager;
        auto process = manager.Launch(c.program, p->obsNode, c.serial, {"201", c.flag});
        ASSERT_TRUE(process);
        const auto started = manager.WaitFor(mmcStarted);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->sender, c.serial);
        EXPECT_EQ(started->message, ChannelMessage(ipcManager));
        manager.Command(started->window, mmcShutDown);
        const auto closed = manager.WaitFor(mmcClosed);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->sender, c.serial);
        EXPECT_EQ(closed->value, 0u);
        ASSERT_TRUE(process->Wait(30s));
        EXPECT_EQ(process->ExitCode().value_or(-1), 0);
    }
}

// On a node another program changes, the editing tool says so and ends without a window; the
// viewing tool, which changes nothing, opens as before.
TEST(RayCatPrograms, OnlyTheEditingToolIsRefusedANodeAnotherProgramChanges)
{
    const auto p = Node();
    // Holds the node folder from outside this process for the rest of the test.
    const qvdbtest::NodeHeldElsewhere other(p->obsNode);
    ASSERT_TRUE(other.Held());
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    {
        qvtest::ClearMessageLog();
        TCFakeManager manager;
        // Started with edit flag 1, QV_JORRA must report ended-empty signed with serial 7, exit
        // with code 0 and log the in-use message. It must send no started record.
        auto process = manager.Launch(QV_JORRA, p->obsNode, 7, {"201", "1"});
        ASSERT_TRUE(process);
        const auto ended = manager.WaitFor(mmcEndedEmpty);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->sender, 7);
        ASSERT_TRUE(process->Wait(30s));
        EXPECT_EQ(process->ExitCode().value_or(-1), 0);
        EXPECT_TRUE(LogHas("is in use by another program"));
        for (const auto& r : manager.Records())
            EXPECT_NE(r.code, mmcStarted) << "no window was made";
    }
    {
        qvtest::ClearMessageLog();
        TCFakeManager manager;
        // QV_PINDLE with flag 0 must open and close normally on the same held node, without the
        // in-use message.
        auto process = manager.Launch(QV_PINDLE, p->obsNode, 9, {"201", "0"});
        ASSERT_TRUE(process);
        const auto started = manager.WaitFor(mmcStarted);
        ASSERT_TRUE(started);
        manager.Command(started->window, mmcShutDown);
        ASSERT_TRUE(manager.WaitFor(mmcClosed));
        ASSERT_TRUE(process->Wait(30s));
        EXPECT_FALSE(LogHas("is in use by another program"));
    }
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}
