// The importer's window in this process, against the fake manager, on generated projects:
// what the user is told (the message log), what the node holds and what the manager gets.
#include "impex/srtimport/farn_main.h"

#include "foundation/components/sedit.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "impex/common/observation_tables.h"
#include "impex/common/testing/importer_test_support.h"
#include "impex/common/testing/srt_test_data.h"
#include "model/project/srt_record.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/startup.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using srttest::Line;
using srttest::Snapshot;

namespace
{

using qvuitest::App;

using importtest::ErrorLine;
using importtest::Told;

// One start of the importer: the fake manager, the session on the observation node and the
// window, started. Earlier observations and import record in the node.
struct Farn {
    // beforeStart runs on the prepared node just before the window starts.
    explicit Farn(bool profiling = false, const std::function<void(Farn&)>& beforeStart = {})
        : project(pkFATomography, {}, {0, 11, 12, 13})
    {
        // Each fixture builds a fresh project whose waves are 0, 11, 12 and 13. A profiling
        // fixture saves the 2D profiling flag before the start, so the window enables the step
        // edit.
        App();
        importtest::MakeFolders();
        node = project.obsNode;
        dir = qvtest::MakeTempDir("srt");
        if (profiling) {
            TCQV2Project p = project.LoadProject();
            p.Set2DProfiling(true);
            EXPECT_TRUE(p.Save());
        }
        // The node already holds one source (7), one receiver (8), one couple and an import record
        // naming FARN0 and old.sr0. Tests can therefore see whether an import replaced them or a
        // close left them alone.
        project.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
        project.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
        qvtest::WriteFile(node + "/local2.set", "[SRIMPORT]\r\nModule=FARN0\r\nSource=old.sr0\r\n");
        // beforeStart sees the prepared node; anything it writes to the message log is cleared
        // before the start.
        if (beforeStart)
            beforeStart(*this);
        qvtest::ClearMessageLog();
        // The arguments the manager would pass: program, node folder and launch serial 7, which
        // the started record then carries as its sender.
        const char* args[] = {"Farn", node.c_str(), "7"};
        qvos::SetProgramArguments(3, args);
        EXPECT_TRUE(session.Begin(2));
        w = std::make_unique<TFarnMainWin>(session);
        w->show();
        // Waits until the window has started, or has hidden itself after a refused start.
        EXPECT_TRUE(qvuitest::SpinUntil([&] { return w->Started() || !w->isVisible(); }));
    }
    // Clears the dialog and message answers so they cannot answer a later fixture's questions.
    ~Farn()
    {
        unsetenv("QUORVEL_DIALOG_ANSWER");
        unsetenv("QUORVEL_MESSAGE_ANSWER");
    }

    std::string Srt(const std::vector<std::string>& data, const std::string& name = "line.srt")
    {
        return srttest::WriteSrt(dir + "/" + name, data);
    }
    // The File command with the dialog answering the path.
    void Load(const std::string& path)
    {
        // The file dialog reads its answer from this variable. An empty answer acts as a cancel.
        setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1);
        w->LoadSrtFile();
    }
    // setCheckState emits itemChanged as a user's click would, so horizon mode's exclusive
    // checking still applies.
    void Check(int wave)
    {
        for (int i = 0; i < w->p_lbWave->count(); ++i)
            if (w->p_lbWave->item(i)->text().toInt() == wave)
                w->p_lbWave->item(i)->setCheckState(Qt::Checked);
    }
    std::vector<int> Listed() const
    {
        std::vector<int> out;
        for (int i = 0; i < w->p_lbWave->count(); ++i)
            out.push_back(w->p_lbWave->item(i)->text().toInt());
        return out;
    }
    std::string Status() const { return w->p_labMes->text().toStdString(); }
    // Closing sends the close record asynchronously, so events are processed until the fake
    // manager has received it.
    std::optional<TCFakeManager::Received> Close()
    {
        w->close();
        return importtest::WaitForClose(manager, [] { QApplication::processEvents(); });
    }

    TCFakeManager manager;
    TCModuleSession session;
    nazlitest::TestProject project;
    std::string node;
    std::string dir;
    std::unique_ptr<TFarnMainWin> w;
};

// A fresh start shows its prompt with only File enabled, and sends the started record with the
// launch serial. Only the low 16 bits of the close value are compared, since they carry the close
// code.
TEST(FarnWindow, StartsWithItsTitleAndWaitsForAFile)
{
    Farn f;
    EXPECT_EQ(QApplication::applicationName().toStdString(), "FARN: QuorvelRZ");
    EXPECT_EQ(f.w->windowTitle().toStdString(), "SRT Data Import from ASCII File");
    EXPECT_EQ(f.Status(), "Select SRT file using the File button.");
    EXPECT_FALSE(f.w->p_bnStart->isEnabled());
    EXPECT_FALSE(f.w->p_panCtrl->isEnabled());
    EXPECT_TRUE(f.w->p_bnFile->isEnabled());
    EXPECT_FALSE(f.w->p_edStep->isEnabledTo(f.w->p_panCtrl))
        << "no receiver step outside 2D profiling";
    const auto started = f.manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->sender, 7);

    // The button posts the File command; a cancelled dialog changes nothing.
    setenv("QUORVEL_DIALOG_ANSWER", "", 1);
    qvtest::ClearMessageLog();
    f.w->p_bnFileClick();
    ASSERT_TRUE(qvuitest::SpinUntil([] { return !qvtest::MessageLogLines().empty(); }));
    EXPECT_EQ(qvtest::MessageLogLines().front(), "dialog-open\tSelect SRT File\t" +
                                                     f.project.LoadProject().Impex +
                                                     "|SRT Files (*.srt)|*.srt");
    EXPECT_FALSE(f.w->Import().FileLoaded());
    EXPECT_TRUE(f.w->p_bnFile->isEnabled());

    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(closed->value & 0xFFFF, 1u);
}

TEST(FarnWindow, LineChecksLeaveNoFileLoaded)
{
    Farn f;
    const std::string ok = Line(1, 100, 0, 2, 200, 0, 0.1, 0);
    const struct {
        std::vector<std::string> lines;
        std::string message; // empty: loaded
    } cases[] = {
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 993)}, ""},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 13)}, ""},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 0)}, ""},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 999)}, "Illegal wave ID ( line 3 )."},
        {{ok, ok, Line(1, 100, 0, 3, 300, 0, 0.2, 1000)}, "Illegal wave ID ( line 4 )."},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 14)}, "Illegal wave ID ( line 3 )."},
        {{ok, Line(0, 100, 0, 3, 300, 0, 0.2, 0)},
         "Source or receiver ID must be positive\n( line 3 )."},
        {{"", ok}, "File is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        qvtest::ClearMessageLog();
        f.Load(f.Srt(c.lines));
        EXPECT_EQ(f.w->Import().FileLoaded(), c.message.empty());
        const auto told = Told();
        if (c.message.empty()) {
            // 993 is no wave of the project: its picks will be left out.
            const bool unlisted = c.lines.back().find(",993,") != std::string::npos;
            EXPECT_EQ(told.size(), unlisted ? 1u : 0u);
            EXPECT_TRUE(f.w->p_bnStart->isEnabled());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], ErrorLine(c.message));
            EXPECT_FALSE(f.w->p_bnStart->isEnabled());
            EXPECT_FALSE(f.w->p_panCtrl->isEnabled());
            EXPECT_EQ(f.w->p_lbWave->count(), 0);
        }
        EXPECT_FALSE(f.w->Fatal());
    }
    qvtest::ClearMessageLog();
    // A file whose very first line is empty has no title line at all, which is a separate error.
    qvtest::WriteFile(f.dir + "/notitle.srt", "\r\n" + ok + "\r\n");
    f.Load(f.dir + "/notitle.srt");
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Error reading title line.")});
    EXPECT_FALSE(f.w->Import().FileLoaded());
}

// Wave 21 is not a project wave: it is dropped with a notice, and only 0 and 11 are listed. A file
// holding only unknown waves fails the load.
TEST(FarnWindow, WaveListShowsTheProjectsWavesOfTheFile)
{
    Farn f;
    f.Load(f.Srt({Line(1, 100, 0, 2, 200, 0, 0.1, 21), Line(1, 100, 0, 2, 200, 0, 0.1, 11),
                  Line(1, 100, 0, 2, 200, 0, 0.1, 0)}));
    EXPECT_EQ(Told(), std::vector<std::string>{
                          "information\tNotification\tNot all wave IDs are found in project wave "
                          "list. Observations of unknown waves will be ignored. "});
    EXPECT_EQ(f.Listed(), (std::vector<int>{0, 11}));
    EXPECT_TRUE(f.w->Import().FileLoaded());

    qvtest::ClearMessageLog();
    f.Load(f.Srt({Line(1, 100, 0, 2, 200, 0, 0.1, 21)}));
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine(
                          "Cannot make up wave list from imported data. Possibly wave IDs are "
                          "not found in project wave list.")});
    EXPECT_TRUE(f.Listed().empty());
    EXPECT_FALSE(f.w->Import().FileLoaded());
    EXPECT_FALSE(f.w->p_bnStart->isEnabled());
}

// Pressing Import with nothing checked only shows an error. Check All followed by the posted
// command then imports. Two of the four lines share a source and a receiver, which leaves three
// records numbered 1 to 3.
TEST(FarnWindow, ImportBuildsTheNodeAndReportsZero)
{
    Farn f;
    const std::string file =
        f.Srt({Line(1, 100, 0, 3, 300, 0, 0.2, 0), Line(1, 100, 0, 3, 300, 0, 0.7, 0),
               Line(1, 100, 0, 4, 200, 0, 0.1, 0), Line(2, 600, 0, 4, 200, 0, 0.3, 11)},
              "Survey.srt");
    f.Load(file);
    ASSERT_TRUE(f.w->Import().FileLoaded());
    qvtest::ClearMessageLog();
    f.w->ImportObservations();
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("No wave is checked for import.")});
    EXPECT_TRUE(f.w->p_bnStart->isEnabled()) << "the window stays as it was";

    qvtest::ClearMessageLog();
    f.w->p_pmiWave_UncheckClick(true);
    f.w->p_bnStartClick();
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return f.w->Import().GetResult() == 0; }));
    EXPECT_EQ(Told(), std::vector<std::string>{"beep\t\t"});
    EXPECT_EQ(f.Status(), "Observation Database created ( 3 records ).");
    EXPECT_FALSE(f.w->p_bnStart->isEnabled());
    EXPECT_FALSE(f.w->p_bnFile->isEnabled());
    EXPECT_TRUE(f.w->p_bnHelp->isEnabled());
    // The temporary table is gone and the catalogue is left without the couple index.
    EXPECT_FALSE(fs::exists(f.node + "/raytemp.db"));
    for (const auto& index : qvdb::ReadTableSchema(f.node, "raytime.db").indexes)
        EXPECT_NE(index.name, qvimpex::kCoupleIndex);
    qvdb::Table cat(f.node, "raytime.db");
    cat.Open();
    std::vector<std::int64_t> fr;
    for (; !cat.Eof(); cat.Next())
        fr.push_back(cat.FieldByName("FR").AsInteger());
    cat.Close();
    EXPECT_EQ(fr, (std::vector<std::int64_t>{1, 2, 3}));

    // After an import the close reports 0, and the node's import record names this module and the
    // file's name.
    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(closed->value, 0u);
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(f.node, module, source));
    EXPECT_EQ(module, "FARN");
    EXPECT_EQ(source, "Survey.srt");
}

// Each point case fails the import as fatal and leaves the node unchanged, both then and after the
// close, which reports 2. rcv.db is removed first so any receiver table the import created would
// show in the snapshot.
TEST(FarnWindow, PointChecksEndTheImportAsFatal)
{
    const std::string base = Line(1, 100, 0, 3, 300, 0, 0.2, 0);
    for (const srttest::PointCase& c : srttest::PointCases()) {
        SCOPED_TRACE(c.message);
        Farn f;
        fs::remove(f.node + "/rcv.db");
        const auto before = Snapshot(f.node);
        f.Load(f.Srt({base, c.second}));
        f.Check(0);
        qvtest::ClearMessageLog();
        f.w->ImportObservations();
        EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine(c.message)});
        EXPECT_TRUE(f.w->Fatal());
        EXPECT_EQ(f.Status(), "Please, close application window.");
        EXPECT_FALSE(f.w->p_bnFile->isEnabled());
        EXPECT_FALSE(f.w->p_bnStart->isEnabled());
        EXPECT_TRUE(f.w->p_bnHelp->isEnabled());
        EXPECT_EQ(Snapshot(f.node), before);
        const auto closed = f.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->value, 2u);
        EXPECT_EQ(Snapshot(f.node), before);
        EXPECT_FALSE(fs::exists(f.node + "/raytemp.db"));
    }
}

// The ten receivers lie at x = 100, 103, …, 127.
TEST(FarnWindow, ReceiverStepOfAProfilingProject)
{
    Farn f(true);
    EXPECT_TRUE(f.w->p_edStep->isEnabledTo(f.w->p_panCtrl));
    std::vector<std::string> lines;
    for (int k = 0; k < 10; ++k)
        lines.push_back(Line(1, 50, 0, 10 + k, 100 + 3 * k, 0, 0.1, 0));
    f.Load(f.Srt(lines));
    f.Check(0);
    const auto before = Snapshot(f.node);

    // An empty step disables Start. A step of 1 is refused without touching the node and leaves
    // Start enabled.
    f.w->p_edStep->SetText("");
    EXPECT_FALSE(f.w->p_bnStart->isEnabled()) << "an empty step";
    f.w->p_edStep->SetText("1");
    qvtest::ClearMessageLog();
    f.w->ImportObservations();
    EXPECT_EQ(Told(), std::vector<std::string>{
                          ErrorLine("Receiver step must exceed  x-resulution value.")});
    EXPECT_EQ(Snapshot(f.node), before);
    EXPECT_TRUE(f.w->p_bnStart->isEnabled());

    f.w->p_edStep->SetText("7");
    f.w->ImportObservations();
    ASSERT_EQ(f.w->Import().GetResult(), 0);
    // Receivers every 3 m from 100; kept: 100, 109, 118, 127.
    qvdb::Table rcv(f.node, "rcv.db");
    rcv.Open();
    std::vector<double> xs;
    for (; !rcv.Eof(); rcv.Next())
        xs.push_back(rcv.FieldByName("FX").AsFloat());
    EXPECT_EQ(xs, (std::vector<double>{100, 109, 118, 127}));
}

// Three fresh starts on the same file. In the first, wave 12 asks for a TXS file: the dialog
// answer without an extension gets ".txs", and the file is copied into the node as 12.txs. The
// import ends with one record, because only wave 12 stayed checked.
TEST(FarnWindow, HorizonOfWave12AsksForItsTxsFile)
{
    const std::vector<std::string> lines = {Line(1, 100, 0, 3, 300, 0, 0.2, 12),
                                            Line(1, 100, 0, 3, 300, 0, 0.2, 11),
                                            Line(1, 100, 0, 3, 300, 0, 0.2, 0)};
    {
        Farn f;
        const std::string txs = f.dir + "/set.txs";
        qvtest::WriteFile(txs, "reference set\r\n");
        f.Load(f.Srt(lines));
        f.w->p_rbnHorz->click();
        ASSERT_FALSE(f.w->p_lbWave->item(0)->flags() & Qt::ItemIsEnabled) << "wave 0";
        f.Check(11);
        f.Check(12);
        EXPECT_EQ(f.w->HorizonWave(), 12);
        qvtest::ClearMessageLog();
        setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
        setenv("QUORVEL_DIALOG_ANSWER", (f.dir + "/set").c_str(), 1);
        f.w->ImportObservations();
        const auto log = qvtest::MessageLogLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0],
                  "warning\tConfirmation\tTo build a refractor, the system needs TXS file with "
                  "TX-curve set structure description. Continue?");
        // No TXS folder has been used yet, so the dialog starts from an empty folder.
        EXPECT_EQ(log[1], "dialog-open\tSelect TXS File\t|TXS Files (*.txs)|*.txs");
        ASSERT_EQ(f.w->Import().GetResult(), 0);
        EXPECT_EQ(qvtest::ReadFile(f.node + "/12.txs"), "reference set\r\n");
        EXPECT_EQ(f.w->Import().RecordCount(), 1);
    }
    {
        // Wave 11 as the horizon needs no TXS file, so the import runs straight through.
        Farn f;
        f.Load(f.Srt(lines));
        f.w->p_rbnHorz->click();
        f.Check(11);
        qvtest::ClearMessageLog();
        f.w->ImportObservations();
        EXPECT_EQ(Told(), std::vector<std::string>{"beep\t\t"}) << "wave 11 asks for nothing";
        EXPECT_EQ(f.w->Import().GetResult(), 0);
    }
    {
        // A directory already named 12.txs makes the copy fail. The import ends as fatal with an
        // internal error, the node keeps its snapshot and the close reports 2.
        Farn f;
        fs::remove(f.node + "/12.txs");
        fs::create_directory(f.node + "/12.txs");
        const std::string txs = f.dir + "/set.txs";
        qvtest::WriteFile(txs, "reference set\r\n");
        const auto before = Snapshot(f.node);
        f.Load(f.Srt(lines));
        f.w->p_rbnHorz->click();
        f.Check(12);
        setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
        setenv("QUORVEL_DIALOG_ANSWER", txs.c_str(), 1);
        qvtest::ClearMessageLog();
        f.w->ImportObservations();
        const auto told = Told();
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[1].rfind("error\tError\tInternal import error [128].", 0), 0u) << told[1];
        EXPECT_TRUE(f.w->Fatal());
        EXPECT_EQ(Snapshot(f.node), before);
        const auto closed = f.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->value, 2u);
        EXPECT_EQ(Snapshot(f.node), before);
    }
}

// Before the start, an importer is made to die while building, and DieWhileBuilding returns 9. The
// window's start then restores the tables the node held before, says so, leaves no .node-change
// marker and closes with 1.
TEST(FarnWindow, StartGivesBackTheTablesOfAnImporterThatDied)
{
    std::map<std::string, std::string> before;
    Farn f(false, [&before](Farn& g) {
        before = Snapshot(g.node);
        ASSERT_EQ(srttest::DieWhileBuilding(g.node, g.Srt({Line(1, 100, 0, 3, 300, 0, 0.2, 0)})),
                  9);
        ASSERT_NE(Snapshot(g.node), before);
    });
    EXPECT_TRUE(f.w->Started());
    EXPECT_EQ(Told(),
              std::vector<std::string>{"information\tNotification\tAn earlier import on this "
                                       "node did not end. The observation tables the "
                                       "node held before it have been restored."});
    EXPECT_EQ(Snapshot(f.node), before);
    EXPECT_FALSE(fs::exists(f.node + "/.node-change"));
    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(f.node), before);
}

// Loading without importing changes nothing in the node and closes with 1. raytime.db is removed
// first, so a catalogue created by the load would show up in the snapshot.
TEST(FarnWindow, ClosingAfterALoadKeepsTheNodeAndReportsOne)
{
    Farn f;
    fs::remove(f.node + "/raytime.db");
    const auto before = Snapshot(f.node);
    f.Load(f.Srt({Line(1, 100, 0, 3, 300, 0, 0.2, 0)}));
    ASSERT_TRUE(f.w->Import().FileLoaded());
    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(f.node), before);
    EXPECT_FALSE(fs::exists(f.node + "/raytemp.db"));
}

} // namespace
