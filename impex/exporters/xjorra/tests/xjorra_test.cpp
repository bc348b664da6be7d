// xjorra run as the ray catalogue tools run it (a real process with a stub caller and the
// message log), and its window in the test process exporting a node's catalogue.
#include "foundation/dbtables/dbextrz.h"
#include "impex/common/sr0_text.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/program_testing.h"
#include "impex/exporters/tests/window_testing.h"
#include "impex/exporters/xjorra/xjorra_main.h"
#include "outside/interproc/ipc_codes.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Sets up the sources 1 and 2 and the receivers 10 to 12 that the tests below count on, with every
// couple in the catalogue. Source 2 lies at x 500 and receiver 12 at x 750.
nazlitest::TestProject Project()
{
    nazlitest::ModelLayout m;
    m.nx = 5;
    m.nz = 4;
    nazlitest::TestProject p(pkModelling, m);
    const auto sources = nazlitest::SurfaceStations(0.0f, 500.0f, 500.0f, 1);
    const auto receivers = nazlitest::SurfaceStations(250.0f, 750.0f, 250.0f, 10);
    p.SetSpread(sources, receivers);
    p.AddAllCouples(0, sources, receivers);
    return p;
}

// Runs the program named by QV_XJORRA through the shared test starter as a separate process.
std::unique_ptr<qvos::Process> StartXjorra(const std::vector<std::string>& args)
{
    return xbstest::StartProgram(QV_XJORRA, args);
}

using xbstest::ExitCode;
using xbstest::Folders;

} // namespace

// Runs the window inside the test process on the node. It checks the fixed texts, the hidden
// parameter panel and one full export.
TEST(XjorraWindow, ExportsTheCataloguesPairs)
{
    const auto p = Project();
    xbstest::WindowRun<TXjorraMainWin> run({p.obsNode});
    ASSERT_TRUE(run.w->Started());
    TXjorraMainWin& w = *run.w;
    EXPECT_EQ(w.p_cbData->currentText().toStdString(), "Spread Database content as SR0 file");
    EXPECT_EQ(w.p_labCmnt->text().toStdString(),
              "The file can be used as input SR0 file in other Observation nodes.");
    EXPECT_TRUE(w.p_panPar->isHidden());

    const std::string out = qvtest::MakeTempDir("out");
    qvtest::ClearMessageLog();
    // Choosing spread.txt shows both that the file dialog was offered the SR0 filter (the text
    // after the log line's first '|') and that the written name takes the .sr0 extension.
    run.Choose(out + "/spread.txt");
    const auto chosen = qvtest::MessageLogLines();
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen[0].substr(chosen[0].find('|') + 1), "ASCII SR0 Files (*.sr0)|*.sr0");
    // A successful export logs only the success message.
    EXPECT_EQ(run.PressExport(), std::vector<std::string>{xbstest::kSuccess});
    // Sources 1 and 2, receivers 10, 11 and 12: six pairs.
    const auto back = qvimpex::ReadSr0File(out + "/spread.sr0");
    ASSERT_EQ(back.error, qvimpex::Sr0Error::None);
    ASSERT_EQ(back.pairs.size(), 6u);
    EXPECT_EQ(back.pairs[5].srcId, 2);
    EXPECT_EQ(back.pairs[5].srcX, 500.0);
    EXPECT_EQ(back.pairs[5].rcvId, 12);
    EXPECT_EQ(back.pairs[5].rcvX, 750.0);
}

// Each case is its own xjorra process: two bad starts, a normal start and close, and a start on a
// node without a catalogue.
TEST(XjorraProgram, WrongStartsTitleAndClose)
{
    Folders();
    const auto p = Project();
    TCFakeManager caller;
    const std::string h = std::to_string(caller.Handle());
    // One argument too few and one too many each end in the parameter box, and the process still
    // exits with 0.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{p.obsNode}, {p.obsNode, h, "1"}}) {
        qvtest::ClearMessageLog();
        auto process = StartXjorra(args);
        ASSERT_TRUE(process);
        EXPECT_EQ(ExitCode(*process), 0);
        EXPECT_EQ(qvtest::MessageLogLines(), std::vector<std::string>{xbstest::kParameterBox});
    }

    qvtest::ClearMessageLog();
    // ControlledRun drives the window through the test control file, so Texts returns the window's
    // dump, which includes the title.
    xbstest::ControlledRun run(QV_XJORRA, {p.obsNode, h});
    ASSERT_TRUE(run.Started());
    EXPECT_NE(run.Texts().find("title=XJORRA: QuorvelRZ\n"), std::string::npos);
    ASSERT_TRUE(run.Close());
    // Closing the window must post the closed message to the caller on the exporter channel.
    const auto closed = caller.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message, ChannelMessage(ipcExporter));
    EXPECT_EQ(closed->sender, 226);
    EXPECT_EQ(ExitCode(*run.process), 0);

    // No catalogue: the start-up stops with its message.
    ASSERT_TRUE(RemoveTable(p.obsNode, "raytime.db"));
    qvtest::ClearMessageLog();
    TCFakeManager second;
    auto failed = StartXjorra({p.obsNode, std::to_string(second.Handle())});
    ASSERT_TRUE(failed);
    ASSERT_TRUE(second.WaitFor(mmcClosed));
    EXPECT_EQ(ExitCode(*failed), 0);
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tError opening Ray Catalog."});
}
