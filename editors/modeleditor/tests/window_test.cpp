// The model editor's window in this process: identity, the close-time save and its failure,
// the backup, the horizon definitions, the velocity columns, the start-up notice, Undo, the
// curve attribute, the menu rules, the selection popup and its operations, and dragging.
#include "display/gridmanager/grid_manager_dialog.h"
#include "editors/modeleditor/column_dialog.h"
#include "editors/modeleditor/insert_dialog.h"
#include "editors/modeleditor/tests/sabo_fixture.h"
#include "editors/modeleditor/velocity_dialog.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace sabotest;
using qvcomptest::MessageLogged;
using qvcomptest::WhenModal;
namespace fs = std::filesystem;

namespace
{

// A 9 x 11 model (columns 12.5 apart, rows 2 apart) with a horizon on h-line 3, or none,
// and a wave list with the secondary waves 11 and 21; resolutions X 5 and Z 0.1.
nazlitest::TestProject Project(bool horizon = true, TCProjKind kind = pkModelling)
{
    // The corners and counts set the spacing the tests pick cells by: 100 / (9 - 1) gives 12.5
    // between columns and 20 / (11 - 1) gives 2 between rows, so z -5 lies between the rows at -4
    // and -6 and z -1 lies in the top band.
    nazlitest::ModelLayout m;
    m.left = 0.0f;
    m.right = 100.0f;
    m.top = 0.0f;
    m.bottom = -20.0f;
    m.nx = 9;
    m.nz = 11;
    // Velocity depends only on depth: points above z -10 get 1500 and points at or below it get
    // 2500, so each row holds one value.
    m.velocity = [](double, double z) { return z > -10.0 ? 1500.0 : 2500.0; };
    // Project(false) leaves the horizon list empty; the import and grid-properties tests need
    // that, because the import item is enabled only while the model has no horizons.
    if (horizon)
        m.horizons = {{1, 3}};
    nazlitest::TestProject p(kind, m, {0, 11, 21}, 5.0f, 0.1f);
    // The velocity print format is stored in the project and saved before any window opens, so
    // each SaboStart on this node reads it.
    TCQV2Project project;
    EXPECT_TRUE(project.Load(p.project));
    EXPECT_TRUE(project.SetVarFormat('V', "%7.1f"));
    EXPECT_TRUE(project.Save());
    return p;
}

// Selects through the grid popup's item with the pointer on the cell at (x, z).
void SelectAt(TSaboMainWin& w, QAction* item, float x, float z)
{
    // Resetting the cell first drops fields left from an earlier call, so GetCellInfo fills the
    // cell from this point alone; a point off the grid fails the assertion before the item runs.
    w.CursorCell = BCCellInfo();
    w.CursorCell.x = x;
    w.CursorCell.z = z;
    ASSERT_TRUE(w.Model.GetCellInfo(w.CursorCell, false));
    // The popup item acts on CursorCell as a right click on the grid leaves it; the assertion
    // after it requires a selection to exist for every item passed here.
    item->trigger();
    ASSERT_TRUE(w.Model.IsSelected());
}

// The file dialogs answer with this path instead of asking; with the variable unset, a file choice
// is taken as cancelled.
void AnswerDialog(const std::string& path)
{
    setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1);
}

// The answer lasts only for the braces it is made in, so a later dialog cannot reuse an earlier
// path by accident.
struct DialogAnswer {
    explicit DialogAnswer(const std::string& path) { AnswerDialog(path); }
    ~DialogAnswer() { unsetenv("QUORVEL_DIALOG_ANSWER"); }
};

// The message log, for the failure report.
std::string Log()
{
    std::string all;
    for (const auto& l : qvtest::MessageLogLines())
        all += l + "\n";
    return all;
}

// Compares node positions, velocities and the horizon count only; horizon contents and the
// selection are not compared.
bool SameModel(const BCQuasiGrid& a, const BCQuasiGrid& b)
{
    return a.GetXX() == b.GetXX() && a.GetZZ() == b.GetZZ() && a.GetVV() == b.GetVV() &&
           a.GetHors() == b.GetHors();
}

} // namespace

TEST(SaboWindow, IdentityAndTheCloseTimeSave)
{
    const auto p = Project();
    // The fixture puts the node, launch number 7 and the top flag "1" on the command line before
    // the window is built.
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.begun);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.w->AppInfo.ProgId, 223);
    EXPECT_EQ(s.w->AppInfo.Acronym, "SABO");
    EXPECT_EQ(s.w->AppInfo.AuxMask, 1);
    // TopFlag comes from the fourth command-line argument.
    EXPECT_EQ(s.w->TopFlag, 1);
    EXPECT_EQ(s.w->windowTitle().toStdString(),
              "SABO : Model Editor [" + s.w->Project.GetFullNodeName() + "]");
    SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
    // The handler is called directly with 306; on the all-selected 9-column grid it leaves 5
    // columns, a change the close must write.
    s.w->p_pmiSel_RIncClick(306);
    ASSERT_EQ(s.w->Model.GetNx(), 5);
    // Copied before Close, because the close ends the window that holds the model.
    const BCEQuasiGrid edited = s.w->Model;
    // Close runs the close-time save, which writes both the model table and the horizon list into
    // the node.
    ASSERT_TRUE(s.Close());
    BCQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p.modelNode, false, 1, false));
    EXPECT_EQ(back.GetXX(), edited.GetXX());
    EXPECT_EQ(back.GetVV(), edited.GetVV());
    EXPECT_TRUE(fs::exists(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile)));
}

// F1 and Help's topic item open the model editor's topic, not the model viewer's the window
// is built on.
TEST(SaboWindow, HelpOpensTheModelEditorsTopic)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    const viewertest::THelpOpened opened = viewertest::HelpOpenedBy(*s.w);
    // F1 and the topic item both lead to the same page.
    EXPECT_EQ(opened.f1, "240.html");
    EXPECT_EQ(opened.topicItem, "240.html");
}

TEST(SaboWindow, AFailedCloseSaveIsToldAndKeepsTheTable)
{
    const auto p = Project();
    // Read from the node before any window opens, as the table a failed save must leave alone.
    BCQuasiGrid before;
    ASSERT_TRUE(before.LoadModelDb(p.modelNode, false, 1, false));
    {
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
        s.w->p_pmiSel_RIncClick(306);
        // Another program holds the table: the save cannot write it.
        sqlite3* db = nullptr;
        // A second connection opens the node's table directly, outside the editor's own code.
        ASSERT_EQ(sqlite3_open((p.modelNode + "/model.db").c_str(), &db), SQLITE_OK);
        // An exclusive transaction keeps every other connection from writing until it ends.
        ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // With no busy wait, the save meets the lock at once and fails instead of waiting for it.
        qvdb::SetBusyTimeout(0);
        // The window still closes; only the save fails.
        ASSERT_TRUE(s.Close());
        // Ending the transaction releases the lock, so the table can be read back below.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // The lines are also searched for the text, since the logged line may carry more text
        // around the error.
        EXPECT_TRUE(MessageLogged(SharedNames::kSaveDataError) || [] {
            for (const auto& l : qvtest::MessageLogLines())
                if (l.find(SharedNames::kSaveDataError) != std::string::npos)
                    return true;
            return false;
        }());
    }
    BCQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p.modelNode, false, 1, false));
    EXPECT_TRUE(SameModel(back, before));
}

TEST(SaboWindow, BackupSaveStampsTheLoadItemAndLoadRestores)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // The load items start disabled, because no backup has been saved in this run.
    EXPECT_FALSE(s.w->p_mmiFile_BLoad->isEnabled()) << "no backup saved in this run";
    EXPECT_FALSE(s.w->p_bnFileBLoad->isEnabled());

    // The stamp comes from the fixture's Clock, (14, 5), shown as "( 14:05 )".
    s.w->p_mmiFile_BSave->trigger();
    EXPECT_EQ(s.w->p_mmiFile_BLoad->text().toStdString(), "Load Model from Backup File ( 14:05 )");
    EXPECT_TRUE(s.w->p_mmiFile_BLoad->isEnabled());
    // A new clock and the toolbar button: the second save restamps both the menu text and the
    // button's status tip.
    s.w->Clock = [] { return std::make_pair(16, 45); };
    s.w->p_bnFileBSave->trigger();
    EXPECT_EQ(s.w->p_mmiFile_BLoad->text().toStdString(), "Load Model from Backup File ( 16:45 )");
    EXPECT_EQ(s.w->p_bnFileBLoad->statusTip().toStdString(),
              "Load Model from Backup File ( 16:45 )");

    const BCEQuasiGrid saved = s.w->Model;
    SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
    s.w->p_pmiSel_RIncClick(306);
    ASSERT_FALSE(SameModel(s.w->Model, saved));
    // Loading the backup brings back the model saved above and sets the undo, so the load itself
    // can be undone.
    s.w->p_mmiFile_BLoad->trigger();
    EXPECT_TRUE(SameModel(s.w->Model, saved));
    EXPECT_TRUE(s.w->ViewState[vsUndo]);

    // A backup that cannot be read: the message, and the model shown before.
    qvtest::WriteFile(p.modelNode + "/" + SharedNames::kModelBackupTable, "not a table");
    // A further change makes the model shown differ from the backup, so keeping it can be seen.
    s.w->p_pmiSel_RIncClick(306);
    const BCEQuasiGrid shown = s.w->Model;
    qvtest::ClearMessageLog();
    s.w->p_mmiFile_BLoad->trigger();
    EXPECT_TRUE(MessageLogged("Error loading model backup.") || [] {
        for (const auto& l : qvtest::MessageLogLines())
            if (l.find("Error loading model backup.") != std::string::npos)
                return true;
        return false;
    }());
    // The failed load leaves the model that was shown before it.
    EXPECT_TRUE(SameModel(s.w->Model, shown));
}

TEST(SaboWindow, AFailedBackupSaveIsToldAndNothingIsStamped)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // Something else stands where the backup table goes.
    fs::create_directory(p.modelNode + "/" + SharedNames::kModelBackupTable);
    qvtest::ClearMessageLog();
    s.w->p_mmiFile_BSave->trigger();
    bool told = false;
    for (const auto& l : qvtest::MessageLogLines())
        told = told || l.find("Error saving model backup.") != std::string::npos;
    EXPECT_TRUE(told) << Log();
    // The failed save stamps no time and leaves the load item disabled.
    EXPECT_EQ(s.w->p_mmiFile_BLoad->text().toStdString(), "Load Model from Backup File");
    EXPECT_FALSE(s.w->p_mmiFile_BLoad->isEnabled());
    EXPECT_FALSE(fs::exists(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListBackupFile)))
        << "the backup's list does not stay without its table";
}

TEST(SaboWindow, HorizonDefinitionImport)
{
    // No horizons, so the import item starts enabled.
    const auto p = Project(false);
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(s.w->p_mmiFile_HImp->isEnabled());
    const std::string other = qvtest::MakeTempDir("other");

    // A list naming an h-line this grid lacks: refused, no list in the node.
    qvtest::WriteFile(other + "/bad.hzn", "3,1,3,0,0\n30,2,3,0,0\n");
    {
        DialogAnswer answer(other + "/bad.hzn");
        s.w->p_mmiFile_HImp->trigger();
    }
    // The logged request carries the dialog title, the project's Impex folder as start when it is
    // set, and the filter; an empty Impex gives the filter with no folder before it.
    const std::string impex = s.w->Project.Impex;
    const std::string expected = "dialog-open\tSelect horizon definitions file\t" +
                                 (impex.empty() ? std::string() : impex + "/") +
                                 "*.qhz|Horizon definitions (*.hzn)|*.hzn";
    bool asked = false;
    for (const auto& l : qvtest::MessageLogLines())
        asked = asked || l == expected;
    EXPECT_TRUE(asked) << Log();
    EXPECT_TRUE(MessageLogged("A horizon is found referring to unexisting h-line. Import failed."));
    // A refused import writes no horizon list into the node.
    EXPECT_FALSE(fs::exists(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile)));

    // Here the h-lines exist but the ID does not match the wave list.
    qvtest::WriteFile(other + "/nowave.hzn", "3,7,3,0,0\n");
    {
        DialogAnswer answer(other + "/nowave.hzn");
        s.w->p_mmiFile_HImp->trigger();
    }
    EXPECT_TRUE(
        MessageLogged("A horizon ID is found with no match in the wave list. Import failed."));

    // Two lines that pass both tests: the model gets two horizons.
    qvtest::WriteFile(other + "/good.hzn", "3,1,6,16777216,0\n5,2,5,255,0\n");
    {
        DialogAnswer answer(other + "/good.hzn");
        s.w->p_mmiFile_HImp->trigger();
    }
    ASSERT_EQ(s.w->Model.GetHors(), 2);
    EXPECT_EQ(s.w->Model.Horizons()[0].width, 3);
    EXPECT_EQ(s.w->Model.Horizons()[0].colour, 0);
    EXPECT_EQ(s.w->Model.Horizons()[1].width, 5);
    // Once the model has horizons, the import item is disabled.
    EXPECT_FALSE(s.w->p_mmiFile_HImp->isEnabled()) << "the model has horizons now";
}

TEST(SaboWindow, VelocityColumnFiles)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    const std::string dir = qvtest::MakeTempDir("vc");
    // ProfileColumn picks the column the save writes.
    s.w->ProfileColumn = 2;
    {
        // The answer ends in .txt, yet the file checked below is cols.vc: the saved file's
        // extension becomes .vc.
        DialogAnswer answer(dir + "/cols.txt");
        s.w->p_pmiVP_Save->trigger();
    }
    EXPECT_TRUE(MessageLogged("Velocity column 2 has been added to file."));
    EXPECT_TRUE(fs::exists(dir + "/cols.vc"));
    // The file is added to: the save request asks no overwrite question.
    bool appendRequest = false;
    for (const auto& l : qvtest::MessageLogLines())
        appendRequest = appendRequest || l.rfind("dialog-save-append\t", 0) == 0;
    EXPECT_TRUE(appendRequest) << Log();

    {
        // A missing file gives the open error and leaves the undo unset.
        DialogAnswer answer(dir + "/missing.vc");
        s.w->p_pmiVP_Imp->trigger();
    }
    EXPECT_TRUE(MessageLogged("File open error occurred."));
    EXPECT_FALSE(s.w->ViewState[vsUndo]);

    const BCEQuasiGrid before = s.w->Model;
    // The third line cannot be read, so the import stops with a format error and the model stays
    // as it was.
    qvtest::WriteFile(dir + "/bad.vc", "X=10\n0 1500\nnonsense\n");
    {
        DialogAnswer answer(dir + "/bad.vc");
        s.w->p_pmiVP_Imp->trigger();
    }
    bool format = false;
    for (const auto& l : qvtest::MessageLogLines())
        format =
            format || l.find("Format error or illegal value in file line ") != std::string::npos;
    EXPECT_TRUE(format);
    EXPECT_TRUE(SameModel(s.w->Model, before));

    // Imports into column 5 the column that the save above wrote to cols.vc; the replacement sets
    // the undo.
    s.w->ProfileColumn = 5;
    {
        DialogAnswer answer(dir + "/cols.vc");
        s.w->p_pmiVP_Imp->trigger();
    }
    EXPECT_TRUE(MessageLogged("Column 5 has been replaced."));
    EXPECT_TRUE(s.w->ViewState[vsUndo]);
}

TEST(SaboWindow, TheProfileColumnStaysInAModelThatLostColumns)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // Column 8 is the last of the 9.
    s.w->ProfileColumn = 8;
    SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
    s.w->p_pmiSel_RIncClick(306);
    ASSERT_EQ(s.w->Model.GetNx(), 5);
    // After the grid drops to 5 columns the profile column moves to 4, the new last one.
    EXPECT_EQ(s.w->ProfileColumn, 4);

    // A column import goes to a column that exists, and says so truly.
    const std::string dir = qvtest::MakeTempDir("vc");
    SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
    BCEQuasiGrid other = s.w->Model;
    // A copy of the model with the selected subgrid set to 3000 supplies a column that differs
    // from the model's own.
    other.SetVSelSubgrid(3000.0f);
    // The file is written with the same format as the project's.
    ASSERT_TRUE(other.ExportVelColToFile(dir + "/c.vc", 1, "%7.1f"));
    const BCEQuasiGrid before = s.w->Model;
    {
        DialogAnswer answer(dir + "/c.vc");
        s.w->p_pmiVP_Imp->trigger();
    }
    // The import goes to column 4, and the message names 4, not the 8 set earlier.
    EXPECT_TRUE(MessageLogged("Column 4 has been replaced.")) << Log();
    EXPECT_NE(s.w->Model.GetVV(), before.GetVV());
}

TEST(SaboWindow, HorizonBuilderTableIsNoticedInALayeredStudy)
{
    struct Case {
        std::vector<const char*> tables;
        bool told;
    };
    // Wave 21's builder table alone is noticed; with a table for wave 11 beside it, no notice is
    // given.
    const Case cases[] = {{{"hrzn21.db"}, true}, {{"hrzn21.db", "hrzn11.db"}, false}};
    for (const Case& c : cases) {
        // Each case gets a fresh layered-study project, so tables from the first case do not reach
        // the second.
        const auto p = Project(true, pkRZStudy);
        for (const char* t : c.tables)
            qvtest::WriteFile(p.modelNode + "/" + t, "");
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        // The doubled backslash matches the two characters backslash and n in the logged text, not
        // a line break.
        EXPECT_EQ(MessageLogged("Horizon Builder file awaiting for model remeshing is "
                                "discovered.\\nIt pertains to wave 21."),
                  c.told);
    }
}

TEST(SaboWindow, UndoRestoresTheLastOperation)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // Undo starts disabled, with no operation done yet.
    EXPECT_FALSE(s.w->p_bnGridUndo->isEnabled());
    SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
    const BCEQuasiGrid selected = s.w->Model;
    s.w->p_pmiSel_RIncClick(306);
    ASSERT_TRUE(s.w->ViewState[vsUndo]);
    EXPECT_TRUE(s.w->p_bnGridUndo->isEnabled());
    // A column import whose file choice is cancelled leaves the undo as it was.
    unsetenv("QUORVEL_DIALOG_ANSWER");
    s.w->p_pmiVP_Imp->trigger();
    // Undo goes back to the model at selection time, before the change, and then disables itself:
    // one operation is kept.
    s.w->p_bnGridUndo->trigger();
    EXPECT_TRUE(SameModel(s.w->Model, selected));
    EXPECT_FALSE(s.w->ViewState[vsUndo]);
    EXPECT_FALSE(s.w->p_bnGridUndo->isEnabled());
}

TEST(SaboWindow, AFailedImportOrBackupLoadKeepsTheUndoOfTheOperationBefore)
{
    const std::string dir = qvtest::MakeTempDir("vc");
    // Written once and shared by both cases.
    qvtest::WriteFile(dir + "/bad.vc", "X=10\n0 1500\nnonsense\n");
    struct Case {
        const char* name;
        std::function<void(TSaboMainWin&, const std::string& node)> fail;
    };
    // Each case fails after a successful change: one through an unreadable column file, one
    // through a backup load from a table that is not a table.
    const Case cases[] = {
        {"column import",
         [&](TSaboMainWin& w, const std::string&) {
             DialogAnswer answer(dir + "/bad.vc");
             w.p_pmiVP_Imp->trigger();
         }},
        {"backup load",
         [](TSaboMainWin& w, const std::string& node) {
             // The backup save comes first, so the load item is enabled and the load runs.
             w.p_mmiFile_BSave->trigger();
             qvtest::WriteFile(node + "/" + SharedNames::kModelBackupTable, "not a table");
             w.p_mmiFile_BLoad->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case, so each starts from the same node.
        const auto p = Project();
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
        const BCEQuasiGrid selected = s.w->Model;
        s.w->p_pmiSel_RIncClick(306);
        const BCEQuasiGrid changed = s.w->Model;
        qvtest::ClearMessageLog();
        c.fail(*s.w, p.modelNode);
        ASSERT_FALSE(qvtest::MessageLogLines().empty()) << "the failure is told";
        // The failure keeps the changed model and must not replace the stored undo.
        EXPECT_TRUE(SameModel(s.w->Model, changed));
        ASSERT_TRUE(s.w->p_bnGridUndo->isEnabled());
        s.w->p_bnGridUndo->trigger();
        // Undo still returns to the model before the change, not to a state made during the failed
        // step.
        EXPECT_TRUE(SameModel(s.w->Model, selected)) << Log();
    }
}

TEST(SaboWindow, StoredCurveColourOneIsBlackWithNodesAndLinks)
{
    const auto p = Project();
    {
        // The settings file is written and closed in its own scope before the window opens, so the
        // start reads the stored line.
        qvset::IniFile ini(qvos::JoinPath(p.modelNode, SharedNames::kLocalSettingsFile));
        ini.WriteString("REMESH", "CrvAttr", "0,1,0,7,1,0,0,0,2");
    }
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(s.w->CurveAttrs.size(), 1u);
    EXPECT_EQ(s.w->CurveAttrs[0].NodeColor, 0);
    EXPECT_TRUE(s.w->CurveAttrs[0].ShowNodes);
    EXPECT_TRUE(s.w->CurveAttrs[0].ShowLinks);
    EXPECT_EQ(s.w->CurveAttrs[0].NodeSize, 7);
}

TEST(SaboWindow, MenusWhileDraggingOrImplanting)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // UpdateControls runs before each check, since the menu and button states are set there from
    // the drag and implant kinds.
    auto check = [&](bool file, bool grid, bool cancel) {
        s.w->UpdateControls();
        EXPECT_EQ(s.w->p_mmFile->menuAction()->isEnabled(), file);
        EXPECT_EQ(s.w->p_mmView->menuAction()->isEnabled(), file);
        EXPECT_EQ(s.w->p_mmiSet_Grid->isEnabled(), grid);
        EXPECT_EQ(s.w->p_bnCancel->isEnabled(), cancel);
    };
    check(true, true, false);
    // While dragging, File, View and Cancel change, while grid settings stay enabled.
    s.w->Edit.dragKind = 1;
    check(false, true, true);
    s.w->Edit.dragKind = sabo::kNone;
    // While implanting, the grid settings are disabled as well.
    s.w->Edit.implantKind = 0;
    check(false, false, true);
    s.w->Edit.implantKind = sabo::kNone;
    check(true, true, false);
}

TEST(SaboWindow, SelectionPopupWithTheTopForbidden)
{
    const auto p = Project();
    // Flag "0" starts the window with the top forbidden.
    SaboStart s(p.modelNode, "0");
    ASSERT_TRUE(s.Load());
    // z -1 lies in the top band, so the row selected includes the top row.
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -1.0f);
    ASSERT_TRUE(s.w->Model.IsTopSelected());
    s.w->UpdatePopupItems(s.w->p_pmSel);
    EXPECT_FALSE(s.w->p_pmiSel_SMove->isEnabled());
    EXPECT_FALSE(s.w->p_pmiSel_DBF->isEnabled());
    EXPECT_FALSE(s.w->p_pmiSel_HMove->isVisible());
    EXPECT_FALSE(s.w->p_pmiSel_Top->isVisible());
    // With a row selection the insert and delete items name rows.
    EXPECT_EQ(s.w->p_pmiSel_Ins->text().toStdString(), "&Insert Rows...");
    EXPECT_EQ(s.w->p_pmiSel_Del->text().toStdString(), "Delete Selected Rows");
    EXPECT_TRUE(s.w->p_pmiSel_Ins->isVisible());
}

TEST(SaboWindow, InsertAndStructureResults)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -7.0f);
    WhenModal<TInsertDlg>([](TInsertDlg* d) {
        // Two rows inserted into the 11-row grid give 13.
        d->p_edN->SetText("2");
        d->p_bnOk->click();
    });
    s.w->p_pmiSel_Ins->trigger();
    EXPECT_TRUE(MessageLogged("2  row(s) has been inserted into grid.")) << Log();
    EXPECT_EQ(s.w->Model.GetNz(), 13);
    EXPECT_TRUE(s.w->ViewState[vsUndo]);

    SelectAt(*s.w, s.w->p_pmiGrid_SelCol, 50.0f, -7.0f);
    // The column dialog is accepted as it stands, which inserts one column: 9 become 10.
    WhenModal<TVInsertDlg>([](TVInsertDlg* d) { d->p_bnOk->click(); });
    s.w->p_pmiSel_Ins->trigger();
    EXPECT_TRUE(MessageLogged("1  column(s) has been inserted into grid."));
    EXPECT_EQ(s.w->Model.GetNx(), 10);

    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -1.0f);
    s.w->p_pmiSel_Del->trigger();
    EXPECT_TRUE(MessageLogged("Cannot delete hozontal band with top row."));
    // x 1 lies in the leftmost band of columns 12.5 apart.
    SelectAt(*s.w, s.w->p_pmiGrid_SelCol, 1.0f, -7.0f);
    s.w->p_pmiSel_Del->trigger();
    EXPECT_TRUE(MessageLogged("Cannot delete vertical band with leftmost column."));

    // Halving the strip that holds the horizon on h-line 3.
    s.w->RBRect = BCFRect(0.0f, -2.5f, 100.0f, -9.5f);
    s.w->p_pmiRB_SelHor->trigger();
    ASSERT_EQ(s.w->Model.GetSelShape(), sgsRows);
    // Halving a strip is refused when the strip holds a horizon.
    s.w->p_pmiSel_RDec->trigger();
    EXPECT_TRUE(MessageLogged("Selected strip contains a horizon. Operation cancelled."));

    // The top h-line cannot carry a horizon; without secondary waves nothing can.
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -1.0f);
    s.w->p_pmiSel_Hrzn->trigger();
    EXPECT_TRUE(MessageLogged("Grid top or bottom cannot be associated with a seismic horizon."));
}

TEST(SaboWindow, NoSecondaryWavesForAHorizon)
{
    // The viewers' small project has no secondary waves in its wave list.
    const auto p = viewertest::SmallProject();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -11.0f);
    s.w->p_pmiSel_Hrzn->trigger();
    EXPECT_TRUE(MessageLogged("Project Wave List does not contain secondary waves."));
}

TEST(SaboWindow, VelocityDialogCancelAndAssign)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    SelectAt(*s.w, s.w->p_pmiGrid_SelCell, 50.0f, -7.0f);
    // The redraw count before the dialog; a cancelled dialog must leave it unchanged.
    const int redraws = s.w->redraws;
    WhenModal<TEditVelDlg>([](TEditVelDlg* d) {
        // For one selected cell only operations 1 and 6 are offered.
        EXPECT_TRUE(d->p_rbn[1]->isEnabled());
        EXPECT_TRUE(d->p_rbn[6]->isEnabled());
        for (int i : {2, 3, 4, 5})
            EXPECT_FALSE(d->p_rbn[i]->isEnabled()) << i;
        d->reject();
    });
    s.w->p_pmiSel_Vel->trigger();
    EXPECT_EQ(s.w->redraws, redraws);
    EXPECT_FALSE(s.w->ViewState[vsUndo]);

    WhenModal<TEditVelDlg>([](TEditVelDlg* d) {
        d->ChooseOperation(1);
        // 99999 is above the project's velocity bounds; the stored value becomes the upper bound,
        // VelBounds.y.
        d->p_edVal1->SetText("99999");
        d->p_bnOK->click();
    });
    s.w->p_pmiSel_Vel->trigger();
    BCCellInfo info;
    info.x = 50.0f;
    info.z = -7.0f;
    ASSERT_TRUE(s.w->Model.GetCellInfo(info, false));
    EXPECT_FLOAT_EQ(info.v, s.w->Project.VelBounds.y);
    EXPECT_TRUE(s.w->ViewState[vsUndo]);
    // Unselect is ticked in the dialog by default, so the selection ends with the operation.
    EXPECT_FALSE(s.w->Model.IsSelected()) << "Unselect was ticked";
}

TEST(SaboWindow, DragRefusedWhenTheAnchorIsOutOfView)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // The cell at (95, -19) is at the grid's lower right.
    SelectAt(*s.w, s.w->p_pmiGrid_SelCell, 95.0f, -19.0f);
    // The zoom rectangle covers x 0 to 40 and z 0 to -8, which leaves the selected cell out of
    // view.
    s.w->RBRect = BCFRect(0.0f, 0.0f, 40.0f, -8.0f);
    s.w->p_pmiRB_Zoom->trigger();
    s.w->p_pmiSel_SMove->trigger();
    EXPECT_TRUE(MessageLogged(
        "Image to drag is not visible. Change selection position in Editor's window. "));
    EXPECT_FALSE(s.w->Dragging());
    EXPECT_FALSE(s.w->p_imgDrag->isVisible());
}

TEST(SaboWindow, MovingAnHLineByDragging)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // z -9 picks a row in the velocity-1500 layer, clear of the grid's bottom.
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -9.0f);
    const BCEQuasiGrid atSelection = s.w->Model;
    s.w->p_pmiSel_HMove->trigger();
    ASSERT_TRUE(s.w->Dragging());
    const BCFRect clip = s.w->GridPlotter().GetZClip();
    // The anchor sits at the middle of the visible x range, on the dragged h-line at that x.
    EXPECT_FLOAT_EQ(s.w->DragAnchor.x, (clip.left + clip.right) * 0.5f);
    const int h = s.w->DragHLine;
    EXPECT_FLOAT_EQ(s.w->DragAnchor.y, s.w->Model.GetHLineXZ(h, s.w->DragAnchor.x).y);
    EXPECT_TRUE(s.w->p_imgDrag->isVisible());
    EXPECT_TRUE(s.w->p_bnEndDrag->isVisible());
    EXPECT_FALSE(s.w->p_mmFile->menuAction()->isEnabled());

    // +10 is past the h-line above (2 apart): refused and never applied.
    const float z0 = s.w->DragAnchor.y;
    // The h-line above is 2 away, so a move of +10 crosses it and is refused before anything is
    // applied.
    EXPECT_FALSE(s.w->DropAt(z0 + 10.0f));
    EXPECT_TRUE(SameModel(s.w->Model, atSelection));
    ASSERT_TRUE(s.w->DropAt(z0 + 1.0f));
    EXPECT_FLOAT_EQ(s.w->Model.GetHLineXZ(h, 50.0f).y, z0 + 1.0f);
    // A drop back at the start gives the node depths of the selection time again.
    ASSERT_TRUE(s.w->DropAt(z0));
    EXPECT_EQ(s.w->Model.GetZZ(), atSelection.GetZZ());

    // A drop from the screen through the same test.
    const TPoint far = s.w->GridPlotter().RealToScreen(FPoint(50.0f, z0 + 9.0f));
    // A screen drop is converted to a depth and goes through the same test as DropAt.
    EXPECT_FALSE(s.w->p_imgMainDragDrop(far.x, far.y));

    ASSERT_TRUE(s.w->DropAt(z0 - 0.5f));
    // Cancel undoes every drop since the drag began and leaves no undo.
    s.w->p_bnCancel->trigger();
    EXPECT_FALSE(s.w->Dragging());
    EXPECT_TRUE(SameModel(s.w->Model, atSelection));
    EXPECT_FALSE(s.w->ViewState[vsUndo]);
    EXPECT_FALSE(s.w->p_imgDrag->isVisible());
}

TEST(SaboWindow, AcceptKeepsTheMovesAndCloseWhileDraggingSavesThem)
{
    const auto p = Project();
    float moved = 0.0f;
    {
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -9.0f);
        s.w->p_pmiSel_SMove->trigger();
        ASSERT_TRUE(s.w->Dragging());
        const float z0 = s.w->DragAnchor.y;
        ASSERT_TRUE(s.w->DropAt(z0 - 0.5f));
        // Ending the drag keeps the move, clears the selection and enables undo.
        s.w->p_bnEndDrag->trigger();
        EXPECT_FALSE(s.w->Dragging());
        EXPECT_FALSE(s.w->Model.IsSelected());
        EXPECT_TRUE(s.w->p_bnGridUndo->isEnabled());

        SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -13.0f);
        s.w->p_pmiSel_HMove->trigger();
        ASSERT_TRUE(s.w->Dragging());
        // The second drag is left open when the window closes.
        ASSERT_TRUE(s.w->DropAt(s.w->DragAnchor.y + 0.5f));
        // Read before Close, because the close ends the window.
        moved = s.w->Model.GetHLineXZ(s.w->DragHLine, 50.0f).y;
        ASSERT_TRUE(s.Close());
    }
    BCQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p.modelNode, false, 1, false));
    EXPECT_FLOAT_EQ(back.GetHLineXZ(6, 50.0f).y, moved);
}

TEST(SaboWindow, TheHandleIsDraggedWithTheMouse)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -9.0f);
    s.w->p_pmiSel_HMove->trigger();
    ASSERT_TRUE(s.w->Dragging());
    const float z0 = s.w->DragAnchor.y;
    const BCFRect clip = s.w->GridPlotter().GetZClip();
    // One pixel in model units: the visible z span divided by the image height, so the tolerance
    // below follows the zoom.
    const float pixel = (clip.top - clip.bottom) / static_cast<float>(s.w->p_imgMain->height());
    const TPoint to = s.w->GridPlotter().RealToScreen(FPoint(s.w->DragAnchor.x, z0 + 1.0f));
    QLabel* handle = s.w->p_imgDrag;
    // The target point is mapped into the handle's own coordinates, where mouse events on it are
    // read.
    const QPoint local = handle->mapFrom(s.w->p_imgMain, QPoint(to.x, to.y));
    using qvcomptest::SendMouse;
    // Press at the handle's centre, move to the target, release: the anchor and the h-line both
    // follow.
    SendMouse(handle, QEvent::MouseButtonPress, QPoint(handle->width() / 2, handle->height() / 2),
              Qt::LeftButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(s.w->DragAnchor.y, z0 + 1.0f, 2.0f * pixel);
    EXPECT_NEAR(s.w->Model.GetHLineXZ(s.w->DragHLine, 50.0f).y, z0 + 1.0f, 2.0f * pixel);
    // The handle follows its anchor.
    const TPoint at = s.w->GridPlotter().RealToScreen(s.w->DragAnchor);
    const QPoint centre = handle->geometry().center();
    // After the drop the handle's centre stays within one pixel of its anchor on screen.
    EXPECT_LE(std::abs(centre.x() - at.x), 1);
    EXPECT_LE(std::abs(centre.y() - at.y), 1);
}

TEST(SaboWindow, AHorizonOnAnHLineGoesThroughGridProperties)
{
    const auto p = Project(false);
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -5.0f);
    int requested = -1;
    WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
        // The requested h-line is read while the dialog is showing.
        requested = s.w->GridManager().RequestedHLine;
        d->reject();
    });
    s.w->p_pmiSel_Hrzn->trigger();
    EXPECT_EQ(requested, 2);
    // After the dialog the mark is cleared to 0, so a later opening of the dialog asks for no
    // h-line.
    EXPECT_EQ(s.w->GridManager().RequestedHLine, 0) << "the mark is for one showing";
}

TEST(SaboWindow, ClosingWithAnImplantPendingWritesTheModelOfItsStart)
{
    const auto p = Project();
    BCEQuasiGrid start;
    {
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
        // UndoModel holds the model as it was when the selection was made, before the implant
        // changes it.
        start = s.w->UndoModel;
        // An implant under way has changed the model; its end never came.
        s.w->Edit.implantKind = 0;
        // The implant's change to the model; its end never runs.
        s.w->Model.SetVSelSubgrid(4321.0f);
        s.w->UpdateControls();
        EXPECT_TRUE(s.w->p_bnCancel->isEnabled());
        ASSERT_TRUE(s.Close());
    }
    BCQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p.modelNode, false, 1, false));
    // The close writes the model of the implant's start, not the changed one.
    EXPECT_EQ(back.GetVV(), start.GetVV());
}
