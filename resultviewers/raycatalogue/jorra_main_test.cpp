// The ray catalogue editor's window in the test process: its start as a module and as a
// child, the view-only start, the commands on the catalogue, the offset dialog, the launcher's
// commands and the spread exporter's start.
#include "resultviewers/raycatalogue/jorra_main.h"
#include "resultviewers/raycatalogue/jorra_offset.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"
#include "resultviewers/raycatalogue/raycat_session.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/startup.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;

namespace
{

using nazlitest::Station;

// Three sources at x 100, 300 and 500, and four receivers every 200 from x 0 to 600, all at z 0.
// Taking every couple makes 12 records, and every couple is at least 100 apart.
const std::vector<Station> kSources{{1, 100, 0}, {2, 300, 0}, {3, 500, 0}};
const std::vector<Station> kReceivers{{11, 0, 0}, {12, 200, 0}, {13, 400, 0}, {14, 600, 0}};

// Each log line starts with its kind and a tab, and rfind at position 0 tests for that prefix. An
// empty text matches any line of the kind.
bool LogHas(const std::string& kind, const std::string& text)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.rfind(kind + "\t", 0) == 0 && l.find(text) != std::string::npos)
            return true;
    return false;
}

class JorraWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The application object must exist before any widget is made.
        qvuitest::App();
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        nazlitest::ModelLayout m;
        m.nx = 11;
        m.nz = 3;
        p = std::make_unique<nazlitest::TestProject>(pkFATomography, m);
        p->SetSpread(kSources, kReceivers);
        // The log is cleared after the project is built, so LogHas sees only this test's messages.
        qvtest::ClearMessageLog();
        // Programs the window starts are looked up in QV_CHILD_DIR, and TearDown resets this.
        qvos::SetProgramDirForTesting(QV_CHILD_DIR);
    }
    void TearDown() override
    {
        // The window is closed before it is destroyed, and the program folder is reset, so no test
        // leaks into the next.
        if (win)
            win->close();
        win.reset();
        qvos::SetProgramDirForTesting("");
    }

    // Starts the window with the four arguments and waits for its loading.
    void Start(const std::string& second, const std::string& id, const std::string& flag)
    {
        const std::string node = p->obsNode;
        // Five arguments: the program name, then the node folder, the serial or window handle, the
        // program id and the edit flag.
        const char* args[] = {"Jorra", node.c_str(), second.c_str(), id.c_str(), flag.c_str()};
        qvos::SetProgramArguments(5, args);
        ASSERT_TRUE(session.Begin(true));
        win = std::make_unique<TJorraMainWin>(session);
        win->show();
        // Loaded turns true only at the end of a full load. A window that is no longer visible
        // also ends the wait.
        ASSERT_TRUE(qvuitest::SpinUntil([&] { return win->Loaded() || !win->isVisible(); }));
    }
    // Serial 9 and id 201 make this the project manager's start.
    void StartByManager(const std::string& flag = "1") { Start("9", "201", flag); }

    bool Received(std::uint16_t code, int channel, std::uint16_t sender,
                  std::optional<std::uint32_t> value = {})
    {
        // Polls the fake manager's records until one matches the code, channel and sender, and
        // also the value when one is given.
        return qvuitest::SpinUntil([&] {
            for (const auto& r : manager.Records())
                if (r.code == code && r.message == ChannelMessage(channel) && r.sender == sender &&
                    (!value || r.value == *value))
                    return true;
            return false;
        });
    }

    std::unique_ptr<nazlitest::TestProject> p;
    // Declared before session and win, so it is destroyed after them.
    TCFakeManager manager;
    TRayCatSession session;
    std::unique_ptr<TJorraMainWin> win;
};

} // namespace

TEST_F(JorraWindow, ModuleOfTheManagerReportsOnChannel10WithTheSerial)
{
    p->AddAllCouples(0, kSources, kReceivers);
    StartByManager();
    // The started report goes to the manager's channel, with serial 9 as sender and the session
    // handle as value.
    EXPECT_TRUE(Received(mmcStarted, ipcManager, 9, session.Handle()));
    EXPECT_TRUE(win->CatalogUsable());
    EXPECT_EQ(win->p_gdbSrc->rowCount(), 3);
    EXPECT_EQ(win->p_gdbCat->rowCount(), 4);
    EXPECT_EQ(win->p_labNoR->text(), "( 4 of 4 )");
    EXPECT_EQ(win->p_labNoS->text(), "( 3 )");
    // Row 1, column 1 is receiver 12's X of 200, shown in the display format.
    EXPECT_EQ(win->p_gdbCat->item(1, 1)->text(), "200.000");
    EXPECT_EQ(win->windowTitle(), "Ray Catalog Editor");
    EXPECT_TRUE(win->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The launcher's minimise and restore do nothing; 147 closes.
    manager.Command(session.Handle(), mmcMinimize);
    manager.Command(session.Handle(), mmcRestore);
    manager.PumpFor(100ms);
    // Waits 200 ms with a predicate that never holds, giving the window time to react to the two
    // commands.
    qvuitest::SpinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(win->isVisible());
    manager.Command(session.Handle(), mmcShutDown);
    EXPECT_TRUE(Received(mmcClosed, ipcManager, 9, 0));
    EXPECT_FALSE(win->isVisible());
}

TEST_F(JorraWindow, ChildOfTheSpreadViewerReportsOnChannel3WithItsId)
{
    p->AddAllCouples(0, kSources, kReceivers);
    // Here the second argument is a window handle (the fake manager's), with program id 212.
    Start(std::to_string(manager.Handle()), "212", "1");
    EXPECT_TRUE(Received(mmcStarted, ipcChild, 212, session.Handle()));
    const Qt::WindowFlags f = win->windowFlags();
    EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    win->close();
    EXPECT_TRUE(Received(mmcClosed, ipcChild, 212, 0));
}

TEST_F(JorraWindow, ViewOnlyStart)
{
    p->AddAllCouples(0, kSources, kReceivers);
    StartByManager("0");
    EXPECT_EQ(win->windowTitle(), "Ray Catalog Editor (Only View)");
    EXPECT_TRUE(win->Catalogue().ReadOnly());
    win->UpdateMenu();
    QStringList shown;
    for (QAction* a : win->p_pmMain->actions())
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    // Only the two items not tied to editing stay visible.
    EXPECT_EQ(shown, (QStringList{"&ASCII  Export...", "About..."}));
}

TEST_F(JorraWindow, AbsentCatalogueIsCreatedFromTheMenu)
{
    // No couples were added, so the catalogue is empty at start.
    StartByManager();
    EXPECT_TRUE(LogHas("information", raycat::kMsgNoCatalogue));
    EXPECT_TRUE(win->isVisible());
    EXPECT_FALSE(win->CatalogUsable());
    win->UpdateMenu();
    EXPECT_TRUE(win->p_pmiMain_Create->isEnabled());
    EXPECT_FALSE(win->p_pmiMain_Clear->isEnabled());
    EXPECT_FALSE(win->p_pmiMain_Export->isEnabled());
    // Creation builds every couple, so the first source gets all four receivers.
    win->CreateClick();
    EXPECT_TRUE(win->CatalogUsable());
    EXPECT_EQ(win->p_gdbCat->rowCount(), 4);
    EXPECT_EQ(win->Catalogue().DatabaseName(), p->obsNode);
    win->UpdateMenu();
    EXPECT_FALSE(win->p_pmiMain_Create->isEnabled());

    // Clearing makes it not usable again.
    win->ClearClick();
    EXPECT_TRUE(LogHas("confirmation", raycat::kMsgConfirmClear));
    EXPECT_FALSE(win->CatalogUsable());
    // DBFileExistsAndFilled gives 0 for the emptied table.
    EXPECT_EQ(DBFileExistsAndFilled(p->obsNode, raycat::kCatalogueTable), 0);
}

TEST_F(JorraWindow, OffsetDeletionThatLeavesNothingEmptiesTheCatalogue)
{
    p->AddAllCouples(0, kSources, kReceivers);
    StartByManager();
    // The band is 0 to 50 for all sources. Every couple lies at least 100 apart, so all fall
    // outside the band and are excluded, and the catalogue empties.
    win->AskOffsets = [](QWidget*) {
        return std::optional<TOffsetChoice>(TOffsetChoice{0, 50, true});
    };
    win->DelOffClick();
    EXPECT_TRUE(LogHas("confirmation", raycat::kMsgConfirmOffsetAll));
    EXPECT_TRUE(LogHas("information", raycat::kMsgEmptied));
    EXPECT_FALSE(win->CatalogUsable());
    EXPECT_EQ(win->p_gdbCat->rowCount(), 0);
}

TEST_F(JorraWindow, OffsetDeletionOfTheSelectedSource)
{
    p->AddAllCouples(0, kSources, kReceivers);
    StartByManager();
    win->p_gdbSrc->setCurrentCell(1, 0); // source 2 at x 300: offsets -300, -100, 100, 300
    win->AskOffsets = [](QWidget*) {
        return std::optional<TOffsetChoice>(TOffsetChoice{150, raycat::kNoUpperLimit, false});
    };
    win->DelOffClick();
    EXPECT_TRUE(LogHas("confirmation", raycat::kMsgConfirmOffsetOne));
    // Only the two couples 300 away reach the lower limit of 150 and stay. The two at 100 go, so
    // the table drops from 12 records to 10.
    EXPECT_EQ(win->p_gdbCat->rowCount(), 2);
    EXPECT_EQ(win->p_labNoR->text(), "( 2 of 4 )");
    EXPECT_EQ(DBFileExistsAndFilled(p->obsNode, raycat::kCatalogueTable), 10);
}

TEST_F(JorraWindow, LastCoupleOfASourceCannotBeExcluded)
{
    // Source 1 gets one couple and source 2 gets two.
    p->AddCouple(0, kSources[0], kReceivers[0]);
    p->AddCouple(0, kSources[1], kReceivers[0]);
    p->AddCouple(0, kSources[1], kReceivers[1]);
    StartByManager();
    win->UpdateMenu();
    EXPECT_FALSE(win->p_pmiMain_DelSel->isEnabled());
    // With a single row, the Delete key is consumed but excludes nothing.
    QTest::keyClick(win->p_gdbCat, Qt::Key_Delete);
    EXPECT_EQ(DBFileExistsAndFilled(p->obsNode, raycat::kCatalogueTable), 3);

    win->p_gdbSrc->setCurrentCell(1, 0);
    win->UpdateMenu();
    EXPECT_TRUE(win->p_pmiMain_DelSel->isEnabled());
    // Row 1 is receiver 12, so receiver 11 is what remains.
    win->p_gdbCat->setCurrentCell(1, 0);
    QTest::keyClick(win->p_gdbCat, Qt::Key_Delete);
    EXPECT_EQ(DBFileExistsAndFilled(p->obsNode, raycat::kCatalogueTable), 2);
    EXPECT_EQ(win->p_gdbCat->rowCount(), 1);
    EXPECT_EQ(win->p_gdbCat->item(0, 0)->text(), "11");
}

TEST_F(JorraWindow, ExporterStartDisablesTheWindowUntilItEnds)
{
    p->AddAllCouples(0, kSources, kReceivers);
    const std::string log = qvtest::MakeTempDir("child") + "/child.log";
    setenv("QV_CHILD_LOG", log.c_str(), 1);
    setenv("QV_CHILD_MODE", "exit", 1);
    StartByManager();
    // Without its channel-8 record.
    win->ExportClick();
    // The window is disabled while the exporter runs and must come back within 20 s once it ends.
    EXPECT_FALSE(win->isEnabled());
    EXPECT_TRUE(qvuitest::SpinUntil([&] { return win->isEnabled(); }, 20s));
    // With it.
    setenv("QV_CHILD_END", ("8,0,0,0"), 1);
    win->ExportClick();
    EXPECT_FALSE(win->isEnabled());
    EXPECT_TRUE(qvuitest::SpinUntil([&] { return win->isEnabled(); }, 20s));
    // Unset before the log is read, so later tests do not inherit them.
    unsetenv("QV_CHILD_END");
    unsetenv("QV_CHILD_LOG");
    unsetenv("QV_CHILD_MODE");
    // The child's log must show the exporter started on the node folder with this window's session
    // handle.
    const std::string expected =
        "xjorra\tstart\t" + p->obsNode + "\t" + std::to_string(session.Handle()) + "\n";
    EXPECT_NE(qvtest::ReadFile(log).find(expected), std::string::npos) << qvtest::ReadFile(log);
}

TEST(OffsetDialog, OkNeedsALimitAndXLBelowXU)
{
    qvuitest::App();
    qvtest::ClearMessageLog();
    TOffsetCondDlg dlg;
    dlg.show();
    // OK starts disabled with no upper limit, and the selected-source choice is the default.
    EXPECT_FALSE(dlg.p_bnOk->isEnabled());
    EXPECT_TRUE(dlg.p_rbnSel->isChecked());
    dlg.p_edXU->setText("300");
    EXPECT_TRUE(dlg.p_bnOk->isEnabled());
    EXPECT_FLOAT_EQ(dlg.XU(), 300);
    EXPECT_FLOAT_EQ(dlg.XL(), 0);
    dlg.p_edXU->clear();
    EXPECT_FALSE(dlg.p_bnOk->isEnabled());
    // An empty field reads as 0 for XL and as kNoUpperLimit for XU.
    EXPECT_FLOAT_EQ(dlg.XU(), raycat::kNoUpperLimit);

    dlg.p_edXL->setText("500");
    dlg.p_edXU->setText("300");
    dlg.activateWindow();
    // XL 500 is above XU 300, so the click is refused with a beep and the dialog is not accepted.
    dlg.p_bnOk->click();
    EXPECT_FALSE(dlg.result() == QDialog::Accepted);
    EXPECT_TRUE(LogHas("beep", ""));
    dlg.p_edXL->setText("100");
    dlg.p_rbnAll->setChecked(true);
    dlg.p_bnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const TOffsetChoice c = dlg.Choice();
    EXPECT_FLOAT_EQ(c.xl, 100);
    EXPECT_FLOAT_EQ(c.xu, 300);
    EXPECT_TRUE(c.allSources);
}
