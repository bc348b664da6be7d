// xkelvo run as the result viewer runs it, with a stub caller and the message log: wrong
// starts, the title, and the closing record.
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
    return nazlitest::TestProject(pkModelling, m);
}

std::unique_ptr<qvos::Process> Start(const std::vector<std::string>& args)
{
    return xbstest::StartProgram(QV_XKELVO, args);
}

using xbstest::ExitCode;
using xbstest::Folders;

} // namespace

TEST(XkelvoProgram, WrongStartsShowTheParameterBoxAndPostNothing)
{
    Folders();
    const auto p = Project();
    TCFakeManager caller;
    const std::string h = std::to_string(caller.Handle());
    const std::vector<std::vector<std::string>> starts = {
        {p.fpNode, h}, {p.fpNode, h, "1", "2"}, {p.fpNode, h, "x"}, {p.fpNode, "0", "1"}};
    for (const auto& args : starts) {
        SCOPED_TRACE(args.size());
        qvtest::ClearMessageLog();
        auto process = Start(args);
        ASSERT_TRUE(process);
        // A wrong start still exits with 0, so only the parameter box in the log tells it apart
        // from a run.
        EXPECT_EQ(ExitCode(*process), 0);
        EXPECT_EQ(qvtest::MessageLogLines(), std::vector<std::string>{xbstest::kParameterBox});
    }
    // Pumping the caller's messages for 100 ms lets any late post arrive before the records are
    // checked.
    caller.PumpFor(100ms);
    EXPECT_TRUE(caller.Records().empty());
}

TEST(XkelvoProgram, StartsAsTheViewerStartsItAndReportsItsClose)
{
    Folders();
    const auto p = Project();
    qvtest::ClearMessageLog();
    TCFakeManager caller;
    // The program is started with sample flag 1, as the result viewer starts it.
    xbstest::ControlledRun run(QV_XKELVO, {p.fpNode, std::to_string(caller.Handle()), "1"});
    ASSERT_TRUE(run.Started());
    const qvos::WindowHandle own = run.own;
    const std::string texts = run.Texts();
    EXPECT_NE(texts.find("title=XKELVO: QuorvelRZ\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("sample=1\n"), std::string::npos) << texts;

    ASSERT_TRUE(run.Close());
    // Closing must post the close record to the caller, and it carries the program's own window
    // handle.
    const auto closed = caller.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message, ChannelMessage(ipcExporter));
    EXPECT_EQ(closed->window, own);
    EXPECT_EQ(closed->sender, 226);
    EXPECT_EQ(ExitCode(*run.process), 0);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}
