// The editor's dialogs on their own: the insertion checks, the column table's checks and its
// Escape, and the velocity dialog's directions for one column.
#include "editors/modeleditor/column_dialog.h"
#include "editors/modeleditor/insert_dialog.h"
#include "editors/modeleditor/velocity_dialog.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "model/project/project.h"
#include "model/quasigrid/grid_fixture.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <array>

using qvcomptest::BeepCount;
using qvcomptest::MessageLogged;
using namespace sabo;

namespace
{

// A 9 x 11 model, columns 12.5 apart and rows 2 apart, X resolution 5, Z resolution 0.1,
// velocities 300 .. 6000 allowed.
struct Fixture {
    // Builds a model of 9 verticals by 11 nodes over x 0 .. 100 and z down to -20, giving 8
    // columns 12.5 wide and 10 rows 2 high. The helpers below find these cells by points inside
    // them.
    Fixture()
    {
        qvcomptest::App();
        nazlitest::ModelLayout m;
        m.right = 100.0f;
        m.bottom = -20.0f;
        m.nx = 9;
        m.nz = 11;
        // Velocity grows with depth, from 1500 at z = 0 to 1900 at z = -20. Both lie inside the
        // bounds set below, so every column starts out valid for the dialogs' checks.
        m.velocity = [](double, double z) { return 1500.0 - 20.0 * z; };
        nazlitest::TestProject p(pkModelling, m, {0}, 5.0f, 0.1f);
        EXPECT_TRUE(project.Init(p.modelNode));
        // These are the bounds the column and velocity dialogs check against: 9000 below is
        // refused, and a correction of 100000 ends at 6000.
        project.VelBounds = FPoint(300.0f, 6000.0f);
        EXPECT_TRUE(model.LoadModelDb(p.modelNode, false, 1, false));
        // Cleared last, so MessageLogged sees only messages raised after the fixture is built.
        qvtest::ClearMessageLog();
    }
    // Selects the whole column of cells c (from 1).
    void SelectColumn(int c)
    {
        // x = 12.5c - 6 falls inside column c (c = 3 gives 31.5, between 25 and 37.5), and z = -5
        // falls inside the model. The lookup therefore finds a cell of that column, and the
        // selection then takes the whole column.
        BCCellInfo info;
        info.x = 12.5f * static_cast<float>(c) - 6.0f;
        info.z = -5.0f;
        ASSERT_TRUE(model.GetCellInfo(info, false));
        model.SetSelectedColumn(info);
    }
    TCQV2Project project;
    qgtest::TestGrid model;
};

} // namespace

// Validate refuses with one beep and moves focus to the field at fault. N must be a positive
// count, and M must lie within 0.495 .. 2.005, as the boundary cases show.
TEST(SaboInsertDialog, ModifierAndCountChecks)
{
    qvcomptest::App();
    qvtest::ClearMessageLog();
    TInsertDlg dlg(nullptr, 9, 11);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    struct Case {
        const char* n;
        const char* m;
        bool ok;
        int focus; // 0 N, 1 M
    };
    const Case cases[] = {{"1", "0.495", true, -1}, {"1", "2.005", true, -1},
                          {"1", "0.494", false, 1}, {"1", "2.006", false, 1},
                          {"0", "1.0", false, 0},   {"", "1.0", false, 0},
                          {"3", "", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.n) + " " + c.m);
        dlg.p_edN->SetText(c.n);
        dlg.p_edM->SetText(c.m);
        // Beeps are counted from here, so each case checks that it added exactly one beep on
        // refusal and none on acceptance.
        const int beeps = BeepCount();
        EXPECT_EQ(dlg.Validate(), c.ok);
        EXPECT_EQ(BeepCount(), beeps + (c.ok ? 0 : 1));
        if (!c.ok) {
            // Focus is checked only on refusal. The dialog was shown and made active above, so
            // focusWidget reports the field that Validate chose.
            EXPECT_EQ(QApplication::focusWidget(),
                      c.focus == 0 ? static_cast<QWidget*>(dlg.p_edN) : dlg.p_edM);
        }
    }
    // The last case left M empty, and it stays empty: SetText stores a program-set text unchanged.
    // The 0.495 round trip that follows shows the same.
    EXPECT_EQ(dlg.p_edM->Text(), "") << "texts set by the program are taken whole";
    dlg.p_edM->SetText("0.495");
    EXPECT_EQ(dlg.p_edM->Text(), "0.495");
}

// The row dialog refuses 2500 x 999 and accepts 2500 x 998, while the column dialog refuses 1000 x
// 2500. The label holds the same text in every case and is visible only on refusal.
TEST(SaboInsertDialog, TheGridLimitIsShownOnTheDialog)
{
    qvcomptest::App();
    struct Case {
        int nx, nz;
        bool rows, ok;
    };
    const Case cases[] = {
        {1000, 2500, false, false}, {2500, 999, true, false}, {2500, 998, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nz);
        // TVInsertDlg converts to TInsertDlg, so both dialogs are checked through one pointer.
        std::unique_ptr<TInsertDlg> dlg = c.rows
                                              ? std::make_unique<TInsertDlg>(nullptr, c.nx, c.nz)
                                              : std::make_unique<TVInsertDlg>(nullptr, c.nx, c.nz);
        EXPECT_EQ(dlg->Validate(), c.ok);
        // isVisibleTo is used because the dialog is never shown; it tells whether the label would
        // show along with the dialog.
        EXPECT_EQ(dlg->p_labMes->isVisibleTo(dlg.get()), !c.ok);
        EXPECT_EQ(dlg->p_labMes->text().toStdString(), "Too big N. Limit grid size exceeded.");
    }
    TVInsertDlg columns(nullptr, 9, 11);
    EXPECT_EQ(columns.windowTitle().toStdString(), "Inserting Columns");
}

TEST(SaboColumnDialog, FirstColumnCannotMove)
{
    Fixture f;
    f.SelectColumn(1);
    TVLineEditDlg dlg(nullptr, f.model, f.project);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Editing Column # 1");
    EXPECT_FALSE(dlg.p_edX->isEnabled());
    // The table has one row per cell of the column, 10 here. ValidateCell numbers these rows from
    // 1.
    EXPECT_EQ(dlg.p_sgCol->rowCount(), 10);
    EXPECT_FALSE(dlg.p_sgCol->item(0, TVLineEditDlg::kZ)->flags() & Qt::ItemIsEditable)
        << "the model top stays";
    EXPECT_TRUE(dlg.p_sgCol->isEnabled());
}

TEST(SaboColumnDialog, ZAndVelocityChecks)
{
    Fixture f;
    f.SelectColumn(3);
    TVLineEditDlg dlg(nullptr, f.model, f.project);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Editing Column # 3");
    EXPECT_TRUE(dlg.p_edX->isEnabled());
    // Table row index 2 is row 3 for ValidateCell. Copying row 4's Z into it makes two equal Z
    // values, which breaks the decreasing order.
    QTableWidgetItem* z3 = dlg.p_sgCol->item(2, TVLineEditDlg::kZ);
    const QString next = dlg.p_sgCol->item(3, TVLineEditDlg::kZ)->text();
    z3->setText(next);
    EXPECT_FALSE(dlg.ValidateCell(TVLineEditDlg::kZ, 3));
    EXPECT_TRUE(MessageLogged("Z must decrease monotonously down the column."));
    const float above = dlg.p_sgCol->item(1, TVLineEditDlg::kZ)->text().toFloat();
    // Setting it one tenth below row 2's Z keeps row 3 above row 4, so the column decreases again.
    z3->setText(QString::number(above - 0.1f, 'f', 1));
    EXPECT_TRUE(dlg.ValidateCell(TVLineEditDlg::kZ, 3)) << z3->text().toStdString();

    // 9000 exceeds the 6000 upper bound. An empty cell, tried next, counts as an undefined
    // velocity and passes.
    dlg.p_sgCol->item(4, TVLineEditDlg::kV)->setText("9000");
    EXPECT_FALSE(dlg.ValidateCell(TVLineEditDlg::kV, 5));
    EXPECT_TRUE(MessageLogged("V falls beyond the bounds defined in project properties."));
    dlg.p_sgCol->item(4, TVLineEditDlg::kV)->setText("");
    EXPECT_TRUE(dlg.ValidateCell(TVLineEditDlg::kV, 5)) << "an undefined velocity";

    // With the table filled, OK passes. The clear button empties the velocities, and OK then needs
    // at least the top and bottom cells defined.
    EXPECT_TRUE(dlg.CheckOk());
    dlg.p_bnClear->click();
    EXPECT_FALSE(dlg.CheckOk());
    EXPECT_TRUE(MessageLogged("Velocity must be defined at least in top and bottom cells."));

    // X outside the open range (12.5, 37.5) shuts the table; inside but nearer than the X
    // resolution to an end is refused by OK.
    dlg.p_edX->SetText("12.5");
    // X = 12.5 is the lower end itself, which lies outside the open range, so the table and right
    // panel are disabled. X = 13 reopens them, but it lies only 0.5 from 12.5, below the X
    // resolution of 5, so OK is refused.
    EXPECT_FALSE(dlg.p_sgCol->isEnabled());
    EXPECT_FALSE(dlg.p_panRight->isEnabled());
    dlg.p_edX->SetText("13");
    EXPECT_TRUE(dlg.p_sgCol->isEnabled());
    EXPECT_FALSE(dlg.CheckOk());
    EXPECT_TRUE(MessageLogged("Resolution error due to  X value.  "));
}

// The check compares the last Z with the vertical's own bottom node, not with the bottom h-line at
// the new X. It also needs Z strictly above that node, as the refusal of -24 at x = 25 shows.
TEST(SaboColumnDialog, TheLastNodeStaysAboveTheVerticalsOwnBottomNode)
{
    // The bottom slopes from -20 at x = 0 down to -36 at x = 100; column 3's vertical stands
    // at x = 25 over its bottom node at -24, and keeps that node wherever X moves it.
    struct Case {
        const char* x;
        const char* lastZ;
        bool accepted;
    };
    const Case cases[] = {
        {"35", "-25", false}, // above the bottom h-line at x = 35 (-25.6), below the node
        {"15", "-23", true},  // below the bottom h-line at x = 15 (-22.4), above the node
        {"25", "-23.8", true},
        {"25", "-24", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.lastZ);
        // Each case gets a fresh model, since the loop below changes its bottom nodes.
        Fixture f;
        const int nz = f.model.GetNz();
        for (int v = 0; v < f.model.GetNx(); ++v)
            f.model.Z()[static_cast<std::size_t>(v * nz)] = -20.0f - 2.0f * static_cast<float>(v);
        f.SelectColumn(3);
        TVLineEditDlg dlg(nullptr, f.model, f.project);
        dlg.p_edX->SetText(c.x);
        // rowCount is also the last row's number for ValidateCell, which counts from 1 while item
        // counts from 0.
        const int last = dlg.p_sgCol->rowCount();
        dlg.p_sgCol->item(last - 1, TVLineEditDlg::kZ)->setText(c.lastZ);
        // Cleared so that the bottom message is looked for only from this one validation.
        qvtest::ClearMessageLog();
        EXPECT_EQ(dlg.ValidateCell(TVLineEditDlg::kZ, last), c.accepted);
        EXPECT_EQ(MessageLogged("Z must exceed model bottom."), !c.accepted);
    }
}

TEST(SaboColumnDialog, OkWithoutChangesKeepsTheExactValues)
{
    Fixture f;
    f.SelectColumn(3);
    // Values finer than the project's formats show rounded.
    f.model.SetVSelSubgrid(1234.567f);
    // The copy is compared array by array after Apply. The texts shown differ from 1234.567, so an
    // unchanged OK must not write the rounded shown text back into the model.
    const BCEQuasiGrid before = f.model;
    TVLineEditDlg dlg(nullptr, f.model, f.project);
    ASSERT_NE(dlg.p_sgCol->item(3, TVLineEditDlg::kV)->text().toStdString(), "1234.567");
    ASSERT_TRUE(dlg.CheckOk());
    ASSERT_TRUE(dlg.Apply());
    EXPECT_EQ(f.model.GetXX(), before.GetXX());
    EXPECT_EQ(f.model.GetZZ(), before.GetZZ());
    EXPECT_EQ(f.model.GetVV(), before.GetVV());

    // A typed value is taken as typed.
    TVLineEditDlg edit(nullptr, f.model, f.project);
    // A typed 2000 is applied, so the velocity arrays now differ from the copy.
    edit.p_sgCol->item(3, TVLineEditDlg::kV)->setText("2000");
    ASSERT_TRUE(edit.Apply());
    EXPECT_NE(f.model.GetVV(), before.GetVV());
}

// Moving the current cell off a bad cell runs that cell's check. Exactly one message box is
// logged, and the current cell returns to the bad one.
TEST(SaboColumnDialog, ABadCellRaisesOneBoxAndKeepsTheCell)
{
    Fixture f;
    f.SelectColumn(3);
    TVLineEditDlg dlg(nullptr, f.model, f.project);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.p_sgCol->setCurrentCell(4, TVLineEditDlg::kV);
    dlg.p_sgCol->item(4, TVLineEditDlg::kV)->setText("9000");
    qvtest::ClearMessageLog();
    dlg.p_sgCol->setCurrentCell(6, TVLineEditDlg::kV);
    int boxes = 0;
    // Counted line by line, since MessageLogged tells only whether a message appeared, not how
    // often.
    for (const auto& l : qvtest::MessageLogLines())
        boxes += l.find("V falls beyond the bounds") != std::string::npos ? 1 : 0;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(dlg.p_sgCol->currentRow(), 4);
    EXPECT_EQ(dlg.p_sgCol->currentColumn(), TVLineEditDlg::kV);
}

TEST(SaboColumnDialog, EscapeBringsBackTheTextOfTheEditStart)
{
    Fixture f;
    f.SelectColumn(3);
    TVLineEditDlg dlg(nullptr, f.model, f.project);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QTableWidgetItem* v = dlg.p_sgCol->item(5, TVLineEditDlg::kV);
    // Set before the editor opens, so this is the text the edit starts from.
    v->setText("1777.0");
    // The cell editor opens on the current cell.
    dlg.p_sgCol->setCurrentCell(5, TVLineEditDlg::kV);
    auto* editor = dlg.p_sgCol->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, "2222");
    // Escape drops the typed 2222, and leaving the cell afterwards must not commit it.
    QTest::keyClick(editor, Qt::Key_Escape);
    dlg.p_sgCol->setCurrentCell(6, TVLineEditDlg::kV);
    EXPECT_EQ(v->text().toStdString(), "1777.0");
}

namespace
{

// Every node of the fixture's model a velocity of its own, different across and down.
void DistinctVelocities(Fixture& f)
{
    // Nodes are taken as 11 per vertical: i / 11 picks the vertical and i % 11 the node. For
    // example, i = 25 gives 1000 + 200 + 21 = 1221, and no two nodes share a velocity.
    auto& v = f.model.V();
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 1000.0f + 100.0f * static_cast<float>(i / 11) + 7.0f * static_cast<float>(i % 11);
}

// The velocity of the cell in column c and row r (both from 1, rows from the top).
float Cell(const Fixture& f, int c, int r)
{
    BCCellInfo info;
    // x = 12.5c - 6.25 and z = -2r + 1 give the centre of the cell. Column 3, row 2 is at (31.25,
    // -3), inside x 25 .. 37.5 and z -2 .. -4.
    info.x = 12.5f * static_cast<float>(c) - 6.25f;
    info.z = -2.0f * static_cast<float>(r) + 1.0f;
    EXPECT_TRUE(f.model.GetCellInfo(info, false)) << c << "," << r;
    return info.v;
}

// The velocities of the 8 x 10 cells, indexed by column and row from 1.
using CellVelocities = std::array<std::array<float, 11>, 9>;
CellVelocities AllCells(const Fixture& f)
{
    // Index 0 at each level is left unused, so columns 1..8 and rows 1..10 index directly.
    CellVelocities v{};
    for (int col = 1; col <= 8; ++col)
        for (int row = 1; row <= 10; ++row)
            v[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)] = Cell(f, col, row);
    return v;
}

void Select(Fixture& f, int c1, int r1, int c2, int r2)
{
    BCCellInfo a, b;
    a.x = 12.5f * static_cast<float>(c1) - 6.25f;
    a.z = -2.0f * static_cast<float>(r1) + 1.0f;
    b.x = 12.5f * static_cast<float>(c2) - 6.25f;
    b.z = -2.0f * static_cast<float>(r2) + 1.0f;
    ASSERT_TRUE(f.model.GetCellInfo(a, false));
    ASSERT_TRUE(f.model.GetCellInfo(b, false));
    // The subgrid spans the two cells as opposite corners, each found by its centre.
    f.model.SelectSubgrid(a, b);
}

void ChooseData(QComboBox* box, int data)
{
    // The entry is picked by its item data, not its position, so the order of the list does not
    // matter.
    const int i = box->findData(data);
    ASSERT_GE(i, 0) << data;
    box->setCurrentIndex(i);
}

} // namespace

TEST(SaboVelocityDialog, TheCornersGoToTheirOwnCorners)
{
    Fixture f;
    DistinctVelocities(f);
    Select(f, 3, 2, 5, 4);
    TEditVelDlg dlg(nullptr, f.model, f.project);
    // Operation 2 sets the four corner cells of columns 3..5, rows 2..4. The centre cell (4, 3)
    // lies halfway both ways and gets (2000 + 3000 + 4000 + 5000) / 4 = 3500.
    dlg.ChooseOperation(2);
    dlg.p_edTL->SetText("2000");
    dlg.p_edTR->SetText("3000");
    dlg.p_edBL->SetText("4000");
    dlg.p_edBR->SetText("5000");
    ASSERT_TRUE(dlg.p_bnOKClick());
    EXPECT_FLOAT_EQ(Cell(f, 3, 2), 2000.0f);
    EXPECT_FLOAT_EQ(Cell(f, 5, 2), 3000.0f);
    EXPECT_FLOAT_EQ(Cell(f, 3, 4), 4000.0f);
    EXPECT_FLOAT_EQ(Cell(f, 5, 4), 5000.0f);
    EXPECT_FLOAT_EQ(Cell(f, 4, 3), 3500.0f) << "the middle of four corners";
}

// Each direction copies the subgrid's starting edge across it: right from column 3, left from
// column 5, down from row 2, and up from row 4. Cells outside keep their velocities.
TEST(SaboVelocityDialog, ContinuationTakesTheSideItNames)
{
    // Subgrid columns 3..5, rows 2..4: the source column or row of each direction.
    struct Case {
        TContinueDirection direction;
        bool fromColumn; // else from a row
        int from;
    };
    const Case cases[] = {
        {cdRight, true, 3}, {cdLeft, true, 5}, {cdDown, false, 2}, {cdUp, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ContinueDirectionText(c.direction));
        Fixture f;
        DistinctVelocities(f);
        Select(f, 3, 2, 5, 4);
        const CellVelocities before = AllCells(f);
        TEditVelDlg dlg(nullptr, f.model, f.project);
        dlg.ChooseOperation(4);
        ChooseData(dlg.p_cbCont4, c.direction);
        ASSERT_TRUE(dlg.p_bnOKClick());
        for (int col = 1; col <= 8; ++col)
            for (int row = 1; row <= 10; ++row) {
                const bool inside = col >= 3 && col <= 5 && row >= 2 && row <= 4;
                const auto at = [&before](int c, int r) {
                    return before[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
                };
                const float expected = !inside        ? at(col, row)
                                       : c.fromColumn ? at(c.from, row)
                                                      : at(col, c.from);
                EXPECT_FLOAT_EQ(Cell(f, col, row), expected) << col << "," << row;
            }
    }
}

// Operation 5 copies column 4's rows 3..5 into the columns on the chosen side, or on both sides
// for odStrip. Rows outside 3..5 stay unchanged everywhere.
TEST(SaboVelocityDialog, AColumnContinuesOutwardToTheSideItNames)
{
    // Column 4, rows 3..5, continued over the columns on its right, its left, or both.
    struct Case {
        TOutwardDirection direction;
        int firstColumn, lastColumn;
    };
    const Case cases[] = {{odRight, 5, 8}, {odLeft, 1, 3}, {odStrip, 1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(OutwardDirectionText(c.direction));
        Fixture f;
        DistinctVelocities(f);
        Select(f, 4, 3, 4, 5);
        const CellVelocities before = AllCells(f);
        TEditVelDlg dlg(nullptr, f.model, f.project);
        dlg.ChooseOperation(5);
        ChooseData(dlg.p_cbCont5, c.direction);
        ASSERT_TRUE(dlg.p_bnOKClick());
        for (int col = 1; col <= 8; ++col)
            for (int row = 1; row <= 10; ++row) {
                const bool reached =
                    col >= c.firstColumn && col <= c.lastColumn && row >= 3 && row <= 5;
                const auto r = static_cast<std::size_t>(row);
                EXPECT_FLOAT_EQ(Cell(f, col, row),
                                reached ? before[4][r] : before[static_cast<std::size_t>(col)][r])
                    << col << "," << row;
            }
    }
}

TEST(SaboVelocityDialog, OneColumnContinuesVertically)
{
    Fixture f;
    f.SelectColumn(4);
    TEditVelDlg dlg(nullptr, f.model, f.project);
    // With a single column selected, option 5 is enabled and option 3 is not. The continuation
    // list then offers only the two vertical directions.
    EXPECT_TRUE(dlg.p_rbn[5]->isEnabled());
    EXPECT_FALSE(dlg.p_rbn[3]->isEnabled());
    ASSERT_EQ(dlg.p_cbCont4->count(), 2);
    EXPECT_EQ(dlg.p_cbCont4->itemText(0).toStdString(), "Continue from upper row downward");
    EXPECT_EQ(dlg.p_cbCont4->itemText(1).toStdString(), "Continue from lower row upward");
    dlg.ChooseOperation(4);
    EXPECT_TRUE(dlg.p_bnOK->isEnabled());
    ASSERT_TRUE(dlg.p_bnOKClick());
    // Continued downward: every cell of the column takes the top cell's velocity.
    BCCellInfo top, bottom;
    // x = 40 lies in column 4 (37.5 .. 50), and z = -1 and -19 are the centres of the top and
    // bottom rows.
    top.x = bottom.x = 40.0f;
    top.z = -1.0f;
    bottom.z = -19.0f;
    ASSERT_TRUE(f.model.GetCellInfo(top, false));
    ASSERT_TRUE(f.model.GetCellInfo(bottom, false));
    EXPECT_FLOAT_EQ(bottom.v, top.v);

    // Page 6 with an empty correction beeps and stays.
    TEditVelDlg modify(nullptr, f.model, f.project);
    modify.ChooseOperation(6);
    const int beeps = BeepCount();
    EXPECT_FALSE(modify.p_bnOKClick());
    EXPECT_EQ(BeepCount(), beeps + 1);

    // A correction past the upper bound is made once, clamped, and closes the dialog.
    modify.p_edCor6->SetText("100000");
    EXPECT_TRUE(modify.p_bnOKClick());
    EXPECT_EQ(BeepCount(), beeps + 1);
    ASSERT_TRUE(f.model.GetCellInfo(bottom, false));
    EXPECT_FLOAT_EQ(bottom.v, 6000.0f);
}
