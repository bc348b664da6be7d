// xcadro run as the player runs it (a real process with a stub caller and the message log),
// and its window in the test process: the secondary box by wave, the legs written, and nothing
// written with neither box checked.
#include "foundation/dbtables/dbextrz.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/program_testing.h"
#include "impex/exporters/tests/window_testing.h"
#include "impex/exporters/xcadro/xcadro_main.h"
#include "outside/interproc/ipc_codes.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// A forward run of waves 0 and 10 recorded for source 4.
struct Recorded {
    // Builds a modelling project with waves 0 and 10. It then runs the forward solver with
    // recording on, so that the node holds "video.db" for source 4.
    Recorded() : p(pkModelling, Model(), {0, 10})
    {
        const nazlitest::Station source{4, 0.0f, 0.0f};
        const nazlitest::Station receiver{7, 100.0f, 0.0f};
        p.SetSpread({source}, {receiver});
        p.AddCouple(0, source, receiver);
        p.AddCouple(10, source, receiver);
        nazlitest::RunOptions o;
        o.record = true;
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_EQ(nazlitest::RunForward(p.fpNode, o).startUp, 0);
    }
    static nazlitest::ModelLayout Model()
    {
        nazlitest::ModelLayout m;
        m.right = 100.0f;
        m.bottom = -40.0f;
        m.nx = 3;
        m.nz = 5;
        m.horizons = {{1, 2}};
        return m;
    }
    nazlitest::TestProject p;
};

// Opens the exporter's main window in the test process with the further arguments wave and source,
// as the program would receive them.
struct Window : xbstest::WindowRun<TXcadroMainWin> {
    Window(const std::string& node, const std::string& wave, const std::string& source)
        : WindowRun({node, wave, source})
    {
    }
    // Chooses the output file, then presses Export and returns the messages the window showed.
    std::vector<std::string> Export(const std::string& file)
    {
        Choose(file);
        return PressExport();
    }
};

using xbstest::kSuccess;

} // namespace

TEST(XcadroWindow, TheSecondaryBoxByWaveAndTheFilesWritten)
{
    const Recorded r;
    const std::string out = qvtest::MakeTempDir("out");
    {
        // Wave 0 has no secondary leg. The incident box starts checked and the secondary box stays
        // disabled.
        Window s(r.p.fpNode, "0", "4");
        ASSERT_TRUE(s.w->Started());
        EXPECT_EQ(s.w->p_cbData->currentText().toStdString(),
                  "Eikonal  T( X, Z)  for current wave and source as DAT file");
        EXPECT_TRUE(s.w->p_cbnI->isChecked());
        EXPECT_FALSE(s.w->p_cbnS->isChecked());
        EXPECT_FALSE(s.w->p_cbnS->isEnabled());
        // The chosen name ends in ".txt", but the leg file takes ".dat" and the chosen name itself
        // is never created.
        EXPECT_EQ(s.Export(out + "/first.txt"), std::vector<std::string>{kSuccess});
        EXPECT_TRUE(fs::is_regular_file(out + "/first_I.dat"));
        EXPECT_FALSE(fs::exists(out + "/first_S.dat"));
        EXPECT_FALSE(fs::exists(out + "/first.dat"));
        // Neither box: nothing is written, and the export reports success.
        s.w->p_cbnI->setChecked(false);
        // Success with no file written: no leg file appears, and neither does the chosen name.
        EXPECT_EQ(s.Export(out + "/nothing.dat"), std::vector<std::string>{kSuccess});
        EXPECT_FALSE(fs::exists(out + "/nothing_I.dat"));
        EXPECT_FALSE(fs::exists(out + "/nothing.dat"));
    }
    // Wave 10 enables the secondary box. With both boxes checked, two different files are written.
    Window s(r.p.fpNode, "10", "4");
    ASSERT_TRUE(s.w->Started());
    EXPECT_TRUE(s.w->p_cbnS->isEnabled());
    s.w->p_cbnS->setChecked(true);
    EXPECT_EQ(s.Export(out + "/reflected.dat"), std::vector<std::string>{kSuccess});
    const std::string incident = qvtest::ReadFile(out + "/reflected_I.dat");
    const std::string secondary = qvtest::ReadFile(out + "/reflected_S.dat");
    // The header with CR LF is 15 bytes, so a longer file holds at least one row.
    EXPECT_EQ(incident.substr(0, 15), "\"X\", \"Z\", \"T\"\r\n");
    EXPECT_GT(incident.size(), 15u);
    EXPECT_GT(secondary.size(), 15u);
    EXPECT_NE(incident, secondary);
}

TEST(XcadroProgram, WrongStartsShowTheParameterBox)
{
    xbstest::Folders();
    const Recorded r;
    TCFakeManager caller;
    const std::string h = std::to_string(caller.Handle());
    // Too few arguments, too many arguments, a wave that is not an integer, and a source that is
    // not an integer. Each one makes Begin show the parameter box, and the program exits with code
    // 0.
    const std::vector<std::vector<std::string>> starts = {{r.p.fpNode, h, "0"},
                                                          {r.p.fpNode, h, "0", "4", "1"},
                                                          {r.p.fpNode, h, "x", "4"},
                                                          {r.p.fpNode, h, "0", "4.5"}};
    for (const auto& args : starts) {
        SCOPED_TRACE(args.size());
        qvtest::ClearMessageLog();
        auto process = xbstest::StartProgram(QV_XCADRO, args);
        ASSERT_TRUE(process);
        EXPECT_EQ(xbstest::ExitCode(*process), 0);
        EXPECT_EQ(qvtest::MessageLogLines(), std::vector<std::string>{xbstest::kParameterBox});
    }
    // Waits so that any late message could arrive. A wrong start posts nothing to the caller.
    caller.PumpFor(100ms);
    EXPECT_TRUE(caller.Records().empty());
}

TEST(XcadroProgram, TitleStartAndTheStartUpErrors)
{
    xbstest::Folders();
    const Recorded r;
    qvtest::ClearMessageLog();
    TCFakeManager caller;
    // A run started under the test control, so that the window's texts can be read and the window
    // closed from outside.
    xbstest::ControlledRun run(QV_XCADRO, {r.p.fpNode, std::to_string(caller.Handle()), "10", "4"});
    ASSERT_TRUE(run.Started());
    const std::string texts = run.Texts();
    EXPECT_NE(texts.find("title=XCADRO: Quorvel\n"), std::string::npos) << texts;
    // The dumped texts show the arguments as they were read, with the secondary box unchecked.
    EXPECT_NE(texts.find("wave=10\nsource=4\nsecondary=0\n"), std::string::npos) << texts;
    // Closing sends the closed record to the caller and leaves no message box in the log.
    ASSERT_TRUE(run.Close());
    ASSERT_TRUE(caller.WaitFor(mmcClosed));
    EXPECT_EQ(xbstest::ExitCode(*run.process), 0);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());

    // No recording on the node: the start-up stops with its message and the record goes out.
    ASSERT_TRUE(RemoveTable(r.p.fpNode, "video.db"));
    TCFakeManager second;
    // With "video.db" removed, Open fails. The window still sends the closed record to the caller
    // and logs the error box with the text for that failure.
    auto failed =
        xbstest::StartProgram(QV_XCADRO, {r.p.fpNode, std::to_string(second.Handle()), "0", "4"});
    ASSERT_TRUE(failed);
    const auto closed = second.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 226);
    EXPECT_EQ(xbstest::ExitCode(*failed), 0);
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tError opening video database."});
}
