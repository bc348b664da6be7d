// The spread importer's window in this process, against the fake manager, on generated
// projects: what the user is told (the message log), what the node holds and what the manager
// gets at close.
#include "impex/spreadimport/farn0_main.h"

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
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using srttest::Snapshot;

namespace
{

using qvuitest::App;

using importtest::ErrorLine;
using importtest::Told;

// One SR0 data line: source id, x, z, receiver id, x, z.
std::string Pair(int s, double sx, double sz, int r, double rx, double rz)
{
    // std::to_string prints doubles with six decimals, so Pair(1, 100, 0, 2, 200, 0) gives
    // "1,100.000000,0.000000,2,200.000000,0.000000".
    return std::to_string(s) + "," + std::to_string(sx) + "," + std::to_string(sz) + "," +
           std::to_string(r) + "," + std::to_string(rx) + "," + std::to_string(rz);
}

// One start of the importer: the fake manager, the session on the observation node and the
// window, started. An earlier spread, catalogue and import record in the node.
struct Farn0 {
    // The fixture writes a spread of source 7 and receiver 8 with one couple, plus an import
    // record naming the FARN module. It then takes a snapshot of the node, so each test can check
    // which files changed.
    Farn0() : project(pkFATomography, {})
    {
        App();
        importtest::MakeFolders();
        node = project.obsNode;
        dir = qvtest::MakeTempDir("sr0");
        project.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
        project.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
        // The old import record is part of the snapshot, so a cancelled or failed import must
        // leave it as it was too.
        qvtest::WriteFile(node + "/local2.set", "[SRIMPORT]\r\nModule=FARN\r\nSource=old.srt\r\n");
        before = Snapshot(node);
        qvtest::ClearMessageLog();
        // The arguments match a manager launch: program name, node folder and launch serial 7,
        // which the manager later sees as the sender of the start record.
        const char* args[] = {"Farn0", node.c_str(), "7"};
        qvos::SetProgramArguments(3, args);
        EXPECT_TRUE(session.Begin(2));
        w = std::make_unique<TFarn0MainWin>(session);
        w->show();
        // The wait ends when the window has started or has closed itself, so a refused start does
        // not hang the fixture.
        EXPECT_TRUE(qvuitest::SpinUntil([&] { return w->Started() || !w->isVisible(); }));
    }
    // Clearing the dialog answer keeps it from reaching a later test.
    ~Farn0() { unsetenv("QUORVEL_DIALOG_ANSWER"); }

    std::string Sr0(const std::vector<std::string>& data, const std::string& name = "line.sr0")
    {
        // Every file gets the quoted title line and CRLF line ends. The importer needs the title
        // line, since an empty first line fails with "Error reading title line.".
        std::string text = "\"Src_ID\", \"Src_X\", \"Src_Z\", \"Rcv_ID\", \"Rcv_X\", \"Rcv_Z\"\r\n";
        for (const auto& l : data)
            text += l + "\r\n";
        qvtest::WriteFile(dir + "/" + name, text);
        return dir + "/" + name;
    }
    // The File command with the dialog answering the path.
    void Load(const std::string& path)
    {
        // The dialog answers with this path instead of asking. LoadSr0File is called directly,
        // without the posted message.
        setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1);
        w->LoadSr0File();
    }
    std::string Status() const { return w->p_labMes->text().toStdString(); }
    // File, Import, Help, About.
    std::vector<bool> Usable() const
    {
        return {w->p_bnFile->isEnabled(), w->p_bnStart->isEnabled(), w->p_bnHelp->isEnabled(),
                w->p_labAbout->isEnabled()};
    }
    // Closing makes the window post its close record, and events are processed until the fake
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
    std::map<std::string, std::string> before;
    std::unique_ptr<TFarn0MainWin> w;
};

TEST(Farn0Window, CancelledFileAndCloseKeepTheNodeAndReportOne)
{
    Farn0 f;
    EXPECT_EQ(QApplication::applicationName().toStdString(), "FARN0: QuorvelRZ");
    EXPECT_EQ(f.w->windowTitle().toStdString(), "Spread Importer from ASCII File");
    EXPECT_EQ(f.Status(), "Select  SR0  file  using \"File\" button.");
    // Before a file is loaded, only Import is off.
    EXPECT_EQ(f.Usable(), (std::vector<bool>{true, false, true, true}));
    const auto started = f.manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->sender, 7);

    // The button posts the File command; the dialog is cancelled.
    setenv("QUORVEL_DIALOG_ANSWER", "", 1);
    qvtest::ClearMessageLog();
    f.w->p_bnFileClick();
    // The File click only posts the command, so the test runs the event loop until the dialog has
    // logged its request.
    ASSERT_TRUE(qvuitest::SpinUntil([] { return !qvtest::MessageLogLines().empty(); }));
    // The logged request holds the dialog kind, the title, the start folder (the project's Impex
    // folder for the first dialog) and the filter.
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"dialog-open\tSelect SR0 file\t" +
                                       f.project.LoadProject().Impex + "|SR0 Files (*.sr0)|*.sr0"});
    EXPECT_FALSE(f.w->Import().FileLoaded());
    EXPECT_EQ(f.Usable(), (std::vector<bool>{true, false, true, true}));

    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    // Closing without an import reports 1, and the node is left as the snapshot had it.
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(f.node), f.before);
}

TEST(Farn0Window, ImportBuildsTheSpreadAndReportsZero)
{
    Farn0 f;
    // Another extension is read as ".sr0".
    f.Sr0({Pair(2, 100, 0, 10, 300, 0), Pair(1, 50, 0, 10, 300, 0), Pair(2, 100, 0, 11, 400, 0),
           Pair(2, 100, 0, 10, 300, 0)});
    f.Load(f.dir + "/line.txt");
    // The path shown is the one with .sr0 in place of .txt.
    EXPECT_EQ(f.w->p_edFile->toolTip().toStdString(), f.dir + "/line.sr0");
    ASSERT_TRUE(f.w->Import().FileLoaded());
    EXPECT_EQ(f.Status(), "");
    EXPECT_EQ(f.Usable(), (std::vector<bool>{true, true, true, true}));

    qvtest::ClearMessageLog();
    f.w->p_bnStartClick();
    // The Import click is only posted, so the test waits until the import's result becomes 0.
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return f.w->Import().GetResult() == 0; }));
    EXPECT_EQ(Told(), std::vector<std::string>{"beep\t\t"});
    EXPECT_EQ(f.Status(),
              "Spread contains 2 sources, 2 receivers.\nDefault Ray Catalog numbers 3 rays.");
    // After a completed import only Help and About remain usable.
    EXPECT_EQ(f.Usable(), (std::vector<bool>{false, false, true, true}));
    // After a completed import the temporary database is gone and the catalogue has no couple
    // index.
    EXPECT_FALSE(fs::exists(f.node + "/raytemp.db"));
    for (const auto& index : qvdb::ReadTableSchema(f.node, "raytime.db").indexes)
        EXPECT_NE(index.name, qvimpex::kCoupleIndex);
    qvdb::Table cat(f.node, "raytime.db");
    cat.Open();
    std::vector<std::vector<std::int64_t>> rows; // FR, FNs, FNr, FW, FTo
    for (; !cat.Eof(); cat.Next())
        rows.push_back({cat.FieldByName("FR").AsInteger(), cat.FieldByName("FNs").AsInteger(),
                        cat.FieldByName("FNr").AsInteger(), cat.FieldByName("FW").AsInteger(),
                        static_cast<std::int64_t>(cat.FieldByName("FTo").AsFloat())});
    cat.Close();
    // The rows are sorted so the check does not depend on table order. Rays 1 to 3 then read
    // source 1 to receiver 10, source 2 to 10 and source 2 to 11, with FW and FTo zero.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::vector<std::int64_t>>{
                        {1, 1, 10, 0, 0}, {2, 2, 10, 0, 0}, {3, 2, 11, 0, 0}}));

    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    // A completed import reports 0. The import record now names FARN0 and the file name without
    // its folder.
    EXPECT_EQ(closed->value, 0u);
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(f.node, module, source));
    EXPECT_EQ(module, "FARN0");
    EXPECT_EQ(source, "line.sr0");
}

TEST(Farn0Window, FileErrorsLeaveTheWindowReadyForAnotherFile)
{
    Farn0 f;
    const std::string ok = Pair(1, 100, 0, 2, 200, 0);
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"h\r\n" + ok + "\r\n1 100 0 2 200\r\n", "File format error  [ line  3 ]."},
        {"h\r\n0 100 0 2 200 0\r\n", "Source or receiver ID must be positive\n( line 2 )."},
        {"\r\n" + ok + "\r\n", "Error reading title line."},
        {"h\r\n", "File is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        qvtest::WriteFile(f.dir + "/bad.sr0", c.text);
        qvtest::ClearMessageLog();
        f.Load(f.dir + "/bad.sr0");
        EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine(c.message)});
        EXPECT_FALSE(f.w->Import().FileLoaded());
        EXPECT_FALSE(f.w->Fatal());
        EXPECT_EQ(f.Usable(), (std::vector<bool>{true, false, true, true}));
    }
    // A good file after the errors still loads, but closing without an import reports 1 and leaves
    // the node unchanged.
    f.Load(f.Sr0({ok}));
    EXPECT_TRUE(f.w->Import().FileLoaded());
    const auto closed = f.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(f.node), f.before);
}

TEST(Farn0Window, PointChecksEndTheImportAsFatal)
{
    const std::string base = Pair(1, 100, 0, 3, 300, 0);
    const struct {
        std::string second;
        std::string message;
    } cases[] = {
        {Pair(1, 101, 0, 4, 400, 0), "Source  1  has at least two different locations  (line 3)."},
        {Pair(2, 100.5, -0.5, 4, 400, 0),
         "Sources  2  and  1  generate  resolution error ( line 3 )."},
        {Pair(2, 500, 0, 4, 1200, 0), "Source or receiver is located outside model\n( line 3 )."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case needs a fresh window, since a fatal error locks the window.
        Farn0 f;
        f.Load(f.Sr0({base, c.second}));
        qvtest::ClearMessageLog();
        f.w->ImportSpread();
        EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine(c.message)});
        EXPECT_TRUE(f.w->Fatal());
        EXPECT_EQ(f.Status(), "Please, close application window.");
        EXPECT_EQ(f.Usable(), (std::vector<bool>{false, false, true, true}));
        // The node is unchanged after the failed import and again after the close, which reports
        // 2.
        EXPECT_EQ(Snapshot(f.node), f.before);
        const auto closed = f.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->value, 2u);
        EXPECT_EQ(Snapshot(f.node), f.before);
        EXPECT_FALSE(fs::exists(f.node + "/raytemp.db"));
    }
}

TEST(Farn0Window, SameIdentifierWithinTheResolutionIsOnePoint)
{
    Farn0 f;
    // Source 1 at (100,0) and at (100.5,-0.5) counts as one point, whereas two different
    // identifiers at these spots fail in PointChecksEndTheImportAsFatal. The stored source keeps
    // the first position.
    f.Load(f.Sr0({Pair(1, 100, 0, 3, 300, 0), Pair(1, 100.5, -0.5, 4, 400, 0)}));
    f.w->ImportSpread();
    ASSERT_EQ(f.w->Import().GetResult(), 0);
    EXPECT_EQ(f.Status(),
              "Spread contains 1 sources, 2 receivers.\nDefault Ray Catalog numbers 2 rays.");
    qvdb::Table src(f.node, "src.db");
    src.Open();
    ASSERT_EQ(src.RecordCount(), 1);
    EXPECT_EQ(src.FieldByName("FX").AsFloat(), 100.0);
    EXPECT_EQ(src.FieldByName("FZ").AsFloat(), 0.0);
}

} // namespace
