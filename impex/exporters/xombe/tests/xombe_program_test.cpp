// Xombe run as a viewer runs it, with a stub caller: wrong starts, the missing control
// folder, the title, and the closing record in every case.
#include "impex/exporters/tests/program_testing.h"
#include "outside/interproc/ipc_codes.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;

namespace
{

nazlitest::TestProject Project()
{
    nazlitest::ModelLayout m;
    m.nx = 5;
    m.nz = 4;
    m.horizons = {{1, 2}};
    return nazlitest::TestProject(pkModelling, m);
}

std::unique_ptr<qvos::Process> StartXombe(const std::vector<std::string>& args)
{
    return xbstest::StartProgram(QV_XOMBE, args);
}

using xbstest::ExitCode;
using xbstest::Folders;
using xbstest::Logged;

} // namespace

TEST(XombeProgram, WrongStartsShowTheParameterBoxAndPostNothing)
{
    Folders();
    const auto p = Project();
    TCFakeManager caller;
    const std::string h = std::to_string(caller.Handle());
    const std::vector<std::vector<std::string>> starts = {
        {}, {p.modelNode}, {p.modelNode, h, "1"}, {p.modelNode, "0"}, {p.modelNode, "handle"}};
    for (const auto& args : starts) {
        SCOPED_TRACE(args.size());
        qvtest::ClearMessageLog();
        auto process = StartXombe(args);
        ASSERT_TRUE(process);
        EXPECT_EQ(ExitCode(*process), 0);
        EXPECT_TRUE(Logged(xbstest::kParameterBox));
    }
    caller.PumpFor(100ms);
    // After the pump time, no start has sent the caller anything.
    EXPECT_TRUE(caller.Records().empty());
}

TEST(XombeProgram, MissingControlFolderPosts139ToTheCaller)
{
    const auto p = Project();
    TCFakeManager caller;
    // With the control folder removed, the start fails on it.
    std::filesystem::remove_all(S2_GetCtrlDir());
    auto process = StartXombe({p.modelNode, std::to_string(caller.Handle())});
    ASSERT_TRUE(process);
    const auto failed = caller.WaitFor(mmcInitFailed);
    ASSERT_TRUE(failed);
    // The failure goes on the manager's channel, with window, sender and value all zero.
    EXPECT_EQ(failed->message, ChannelMessage(ipcManager));
    EXPECT_EQ(failed->window, 0u);
    EXPECT_EQ(failed->sender, 0);
    EXPECT_EQ(failed->value, 0u);
    EXPECT_EQ(ExitCode(*process), 0);
    // The folders are set up again for the tests that follow, since this one removed the control
    // folder.
    Folders();
}

TEST(XombeProgram, StartsAsTheViewerStartsItAndReportsItsClose)
{
    Folders();
    const auto p = Project();
    qvtest::ClearMessageLog();
    TCFakeManager caller;
    // The viewer's command line: the node folder and its handle in decimal, nothing else.
    xbstest::ControlledRun run(QV_XOMBE, {p.modelNode, std::to_string(caller.Handle())});
    ASSERT_TRUE(run.Started());
    const qvos::WindowHandle own = run.own;
    const std::string texts = run.Texts();
    EXPECT_NE(texts.find("title=XOMBE: QuorvelRZ\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("caption=ASCII Exporter\n"), std::string::npos) << texts;
    // The format shown is NumberFormat over the fresh project's formats.
    EXPECT_NE(texts.find("format=%8.3f\n"), std::string::npos) << texts;
    // Nothing but the closing record ever reaches the caller.
    caller.PumpFor(20ms);
    EXPECT_TRUE(caller.Records().empty());

    ASSERT_TRUE(run.Close());
    // Closing the window sends the closed record on the exporter's channel.
    const auto closed = caller.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message, ChannelMessage(ipcExporter));
    // The record carries the exporter's own window handle.
    EXPECT_EQ(closed->window, own);
    EXPECT_EQ(closed->sender, 226);
    EXPECT_EQ(closed->value, 0u);
    EXPECT_EQ(ExitCode(*run.process), 0);
    // An empty message log means the run showed no box at all.
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(XombeProgram, AProjectThatDoesNotLoadEndsWithTheRecord)
{
    Folders();
    qvtest::ClearMessageLog();
    TCFakeManager caller;
    // An empty new folder is no project node. The program still ends with the closed record, after
    // its error box.
    auto process = StartXombe({qvtest::MakeTempDir("no node"), std::to_string(caller.Handle())});
    ASSERT_TRUE(process);
    const auto closed = caller.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message, ChannelMessage(ipcExporter));
    EXPECT_EQ(closed->sender, 226);
    EXPECT_EQ(ExitCode(*process), 0);
    EXPECT_TRUE(Logged("error\tError\tError reading project file. Application terminates."));
}
