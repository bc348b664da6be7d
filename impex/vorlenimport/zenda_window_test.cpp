// The Vorlen importer's window in this process, against the fake manager, on generated
// projects and product tables: what the user is told (the message log), what the node holds
// and what the manager gets at close.
#include "impex/vorlenimport/zenda_main.h"

#include "foundation/components/sedit.h"
#include "impex/common/testing/importer_test_support.h"
#include "impex/common/testing/srt_test_data.h"
#include "impex/common/testing/vorlen_test_data.h"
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

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using importtest::ErrorLine;
using importtest::Told;
using srttest::Snapshot;
using vorlentest::Pick;
using vorlentest::Place;

namespace
{

// One start of the importer on an observation node whose project takes its data from the
// product made by `make`; an earlier spread, catalogue and import record in the node.
struct Zenda {
    // The root defaults to a fresh temporary folder for each construction; one test passes its own
    // root with a quote and blanks in it.
    explicit Zenda(const std::function<void(vorlentest::Product&)>& make,
                   const std::string& root = qvtest::MakeTempDir("vorlen"))
        : project(pkFATomography, {}), product(root, {0, 10, 12})
    {
        // The test application must exist before any widget. make fills the product before
        // MakeVorlenProject points the project at its map folder.
        qvuitest::App();
        importtest::MakeFolders();
        node = project.obsNode;
        make(product);
        vorlentest::MakeVorlenProject(project.project, product.MapFolder());
        project.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
        project.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
        // This record names module FARN and source old.srt. The failing tests compare the whole
        // node with the snapshot taken next, and the successful import reads it back as ZENDA and
        // T1.
        qvtest::WriteFile(node + "/local2.set", "[SRIMPORT]\r\nModule=FARN\r\nSource=old.srt\r\n");
        before = Snapshot(node);
        // The log is cleared after setup, so Told() in each test sees only what the window
        // reported.
        qvtest::ClearMessageLog();
        // Program name, node and sender 7; the close record must come back with sender 7.
        const char* args[] = {"Zenda", node.c_str(), "7"};
        qvos::SetProgramArguments(3, args);
        EXPECT_TRUE(session.Begin(2));
        w = std::make_unique<TZendaMainWin>(session);
        w->show();
        // The start message is handled in the event loop. Spinning until the window has started or
        // hidden itself lets the no-T-map test find it hidden with its error told.
        EXPECT_TRUE(qvuitest::SpinUntil([&] { return w->Started() || !w->isVisible(); }));
    }

    std::string Status() const { return w->p_labMes->text().toStdString(); }
    // Finds a row by the wave id in its Qt::UserRole data, not by its padded text ("  0" for wave
    // 0). It returns nullptr for an unlisted wave, so Check expects a listed id.
    QListWidgetItem* Wave(int id) const
    {
        for (int i = 0; i < w->p_lbWave->count(); ++i)
            if (w->p_lbWave->item(i)->data(Qt::UserRole).toInt() == id)
                return w->p_lbWave->item(i);
        return nullptr;
    }
    void Check(int id) { Wave(id)->setCheckState(Qt::Checked); }
    void Start()
    {
        // A refusal leaves the result at kNotImported, so for the refusal tests only the growth of
        // the log past this count ends the wait.
        const int before = static_cast<int>(qvtest::MessageLogLines().size());
        w->p_bnStartClick();
        EXPECT_TRUE(qvuitest::SpinUntil([&] {
            return w->Import().GetResult() != qvimpex::VorlenImport::kNotImported ||
                   static_cast<int>(qvtest::MessageLogLines().size()) > before;
        }));
    }
    std::optional<TCFakeManager::Received> Close()
    {
        w->close();
        // Events are pumped while waiting so the window's close handling can run and send its
        // record to the fake manager.
        return importtest::WaitForClose(manager, [] { QApplication::processEvents(); });
    }

    // Members are destroyed in reverse order, so the window w goes before the session it was built
    // on.
    TCFakeManager manager;
    TCModuleSession session;
    nazlitest::TestProject project;
    vorlentest::Product product;
    std::string node;
    std::map<std::string, std::string> before;
    std::unique_ptr<TZendaMainWin> w;
};

// Lists as T1 then t2. With wave 0 checked, T1's two picks of shot 1 at 11 give one couple and
// shot 2 at 12 another, so RayCount is 2. The one wave-12 pick gives RayCount 1 in horizon mode.
void Usual(vorlentest::Product& p)
{
    p.AddMap("t2", {{1, 11, 100, 0, 0.1, 10}});
    p.AddMap("T1", {{1, 11, 100, 0, 0.10, 0},
                    {1, 11, 100, 0, 0.90, 0},
                    {2, 12, 300, 0, 0.05, 0},
                    {2, 11, 100, 0, 0.07, 12}});
    p.SetGeometry({{1, 50, 0}, {2, 200, 0}}, {{11, 100, 0}, {12, 300, 0}});
}

TEST(ZendaWindow, NoTMapEndsTheProgram)
{
    // An empty product has no map, so the window hides itself and closes with value 1 without any
    // click.
    Zenda z([](vorlentest::Product&) {});
    EXPECT_FALSE(z.w->isVisible());
    EXPECT_EQ(Told(),
              std::vector<std::string>{ErrorLine("No Vorlen T-Map found in specified folder.")});
    const auto closed = importtest::WaitForClose(z.manager, [] { QApplication::processEvents(); });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(z.node), z.before);
}

TEST(ZendaWindow, MapsWavesAndPurposeThenCloseWithoutImportKeepsTheNode)
{
    Zenda z(Usual);
    EXPECT_EQ(QApplication::applicationName().toStdString(), "ZENDA: QuorvelRZ");
    EXPECT_EQ(z.w->windowTitle().toStdString(), "SRT Data Importer from Vorlen");
    ASSERT_EQ(z.w->p_lvMap->count(), 2);
    EXPECT_EQ(z.w->p_lvMap->item(0)->text().toStdString(), "T1");
    EXPECT_EQ(z.w->p_lvMap->item(1)->text().toStdString(), "t2");
    ASSERT_EQ(z.w->p_lbWave->count(), 2);
    EXPECT_EQ(z.w->p_lbWave->item(0)->text().toStdString(), "  0");
    EXPECT_EQ(z.Status(), "");

    // Horizon mode: wave 0 cannot be checked; checking a wave unchecks the other.
    z.w->p_rbnHorz->click();
    EXPECT_FALSE(z.Wave(0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(z.Wave(12)->flags() & Qt::ItemIsUserCheckable);
    // Both waves are checked in tomography mode; switching to horizon leaves wave 12 unchecked.
    z.w->p_rbnTomo->click();
    z.Check(0);
    z.Check(12);
    z.w->p_rbnHorz->click();
    EXPECT_EQ(z.Wave(12)->checkState(), Qt::Unchecked);

    // An empty step disables Start.
    z.w->p_edStep->SetText("");
    EXPECT_FALSE(z.w->p_bnStart->isEnabled());
    z.w->p_edStep->SetText("0.0");
    EXPECT_TRUE(z.w->p_bnStart->isEnabled());

    // A head wave without its description is refused; the window stays usable.
    qvtest::ClearMessageLog();
    // In horizon mode the checked wave becomes HorizonWave. Usual writes no 12.txs, so Start is
    // refused, and Start stays enabled with an empty status.
    z.Check(12);
    EXPECT_EQ(z.w->HorizonWave(), 12);
    z.Start();
    EXPECT_EQ(Told(), std::vector<std::string>{
                          ErrorLine("Refraction TX-curve description file not found.")});
    EXPECT_TRUE(z.w->p_bnStart->isEnabled());
    EXPECT_EQ(z.Status(), "");

    const auto closed = z.Close();
    ASSERT_TRUE(closed);
    // A close without an import gives mmcClosed from sender 7 with value 1, and the node, its FARN
    // record included, equals the snapshot.
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(closed->sender, 7);
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(z.node), z.before);
}

TEST(ZendaWindow, LockedMapIsToldAsInformation)
{
    Zenda z([](vorlentest::Product& p) { p.AddMap("T1", {}); });
    // The locked map is reported as information, not as an error, and no waves are listed.
    EXPECT_EQ(Told(), std::vector<std::string>{"information\tNotification\tT-Map is locked. "
                                               "Probably it is being processed by Vorlen LAM "
                                               "Editor."});
    EXPECT_EQ(z.w->p_lbWave->count(), 0);
}

TEST(ZendaWindow, ImportSucceedsAndReportsZero)
{
    Zenda z(Usual);
    z.Check(0);
    qvtest::ClearMessageLog();
    z.Start();
    EXPECT_EQ(z.w->Import().GetResult(), qvimpex::VorlenImport::kImported);
    EXPECT_EQ(Told(), std::vector<std::string>{"beep\t\t"});
    // After success Start is disabled and the status asks to close; value 0 at close and a
    // ZENDA/T1 record follow.
    EXPECT_EQ(z.Status(), "Operation successfully completed.  Please, close application window.");
    EXPECT_FALSE(z.w->p_bnStart->isEnabled());
    EXPECT_EQ(z.w->Import().RayCount(), 2); // the repeated pick of shot 1 at 11 gives no couple
    const auto closed = z.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 0u);
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(z.node, module, source));
    EXPECT_EQ(module, "ZENDA");
    EXPECT_EQ(source, "T1");
}

// Picks of a shot the geometry lacks are left out, and the user is told how many after the
// import, not only "done".
TEST(ZendaWindow, PicksLeftOutAreToldAfterTheImport)
{
    Zenda z([](vorlentest::Product& p) {
        Usual(p);
        // This second AddMap of T1 replaces Usual's picks, as "1 of 3" shows. Shot 3 is not in the
        // geometry (shots 1 and 2), leaving 2 rays.
        p.AddMap("T1",
                 {{1, 11, 100, 0, 0.10, 0}, {3, 11, 100, 0, 0.2, 0}, {2, 12, 300, 0, 0.05, 0}});
    });
    z.Check(0);
    qvtest::ClearMessageLog();
    z.Start();
    EXPECT_EQ(z.w->Import().GetResult(), qvimpex::VorlenImport::kImported);
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "beep\t\t", "information\tNotification\t1 of 3 picks left out: their "
                                      "shot is not in the shot table."}));
    EXPECT_EQ(z.w->Import().RayCount(), 2);
}

TEST(ZendaWindow, FatalErrorReportsTwoAndKeepsTheNode)
{
    Zenda z([](vorlentest::Product& p) {
        Usual(p);
        // Removing the shot table after the product is made turns Start into internal error 101.
        // Only the prefix of that line is compared; close value 2 leaves the node unchanged.
        fs::remove(p.MapFolder() + "/../../Geometry/shots.db");
    });
    z.Check(0);
    qvtest::ClearMessageLog();
    z.Start();
    const auto told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(ErrorLine("Internal import error [101]."), 0), 0u) << told[0];
    EXPECT_EQ(z.Status(), "Please, close application window.");
    const auto closed = z.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 2u);
    EXPECT_EQ(Snapshot(z.node), z.before);
}

TEST(ZendaWindow, AGeometryRefusalLeavesTheWindowUsable)
{
    Zenda z([](vorlentest::Product& p) {
        Usual(p);
        // Shot 2 moved to 50, -20 makes the import refuse source 2. The result stays kNotImported,
        // Start stays enabled, and close value 1 follows.
        p.SetGeometry({{1, 50, 0}, {2, 50, -20}}, {{11, 100, 0}, {12, 300, 0}});
    });
    z.Check(0);
    qvtest::ClearMessageLog();
    z.Start();
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine(
                          "A source found that generates resolution error\n( ID = 2 ).")});
    EXPECT_EQ(z.w->Import().GetResult(), qvimpex::VorlenImport::kNotImported);
    EXPECT_TRUE(z.w->p_bnStart->isEnabled());
    EXPECT_EQ(z.Status(), "");
    const auto closed = z.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 1u);
    EXPECT_EQ(Snapshot(z.node), z.before);
}

TEST(ZendaWindow, AHeadWaveTakesItsDescriptionFromAQuotedMapFolder)
{
    // A map path with a double quote and blanks reads like any other.
    const std::string root = qvtest::MakeTempDir("vorlen") + "/a\" OR 1=1 -- b";
    fs::create_directories(root);
    Zenda z(
        [](vorlentest::Product& p) {
            Usual(p);
            // The wave-12 description sits in the map's own folder; the import copies it into the
            // node byte for byte and builds one ray from the single wave-12 pick.
            qvtest::WriteFile(p.MapFolder() + "/T1/12.txs", "TXS text\r\n");
        },
        root);
    ASSERT_EQ(z.w->p_lvMap->count(), 2);
    z.w->p_rbnHorz->click();
    z.Check(12);
    qvtest::ClearMessageLog();
    z.Start();
    EXPECT_EQ(z.w->Import().GetResult(), qvimpex::VorlenImport::kImported) << Told().size();
    EXPECT_EQ(qvtest::ReadFile(z.node + "/12.txs"), "TXS text\r\n");
    EXPECT_EQ(z.w->Import().RayCount(), 1);
    const auto closed = z.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 0u);
}

} // namespace
