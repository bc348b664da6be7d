// The editor's rules and operations on the selection without a window: the menus, the
// selection popup over the seven shapes, the insertion limits, the structure reports, the
// horizon checks, the velocity and column dialogs' rules, and the drags.
#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/grid_operations.h"
#include "model/project/waves.h"
#include "model/quasigrid/grid_fixture.h"

#include <gtest/gtest.h>

using namespace sabo;

namespace
{

// Selects cells c1 .. c2 (columns from 1) and rows r1 .. r2 (rows from 1, top first).
void Select(qgtest::TestGrid& g, int c1, int c2, int r1, int r2)
{
    const int nz = g.GetNz();
    const int left = c1 - 1;
    // Rows are turned into node indices along the left vertical, where row r sits at nz - r. With
    // nz 5, Select(g, 1, 5, 2, 3) gives {0, 5, 2, 3}. Column 2 adds left·nz = 5 to both indices.
    g.SetSelected({left, c2, left * nz + nz - r2, left * nz + nz - r1});
}

// 6 verticals 20 apart, 5 nodes 20 apart: 5 columns and 4 rows of cells.
void Grid(qgtest::TestGrid& g, float v = 1500.0f)
{
    // Six verticals over 0 to 100 are 20 apart, and five nodes over 0 to -80 are 20 apart too.
    qgtest::Build(g, 6, 5, 0.0f, 0.0f, 100.0f, -80.0f, v);
}

TCQV2Project Project()
{
    TCQV2Project p;
    // Velocity bounds of 300 to 6000. The clamping tests below rely on the upper bound of 6000.
    p.VelBounds = FPoint(300.0f, 6000.0f);
    p.Resolution = FPoint(1.0f, 1.0f);
    return p;
}

} // namespace

TEST(SaboRules, MenusFollowDragAndImplant)
{
    TEditState idle;
    TMenuRules r = MenuRules(idle, true, false, false);
    EXPECT_TRUE(r.file && r.view && r.settings && r.gridProperties && r.undo && r.horizonImport);
    EXPECT_FALSE(r.backupLoad) << "no backup saved in this run";
    EXPECT_FALSE(r.cancel);
    // Swapping the flags turns horizon import off and backup load on, so these two menu items
    // follow the flags and not the edit state.
    EXPECT_FALSE(MenuRules(idle, false, true, true).horizonImport);
    EXPECT_TRUE(MenuRules(idle, false, true, true).backupLoad);

    TEditState drag;
    // A non-zero drag kind locks most menus but leaves grid properties and cancel open.
    drag.dragKind = 1;
    r = MenuRules(drag, true, true, false);
    EXPECT_FALSE(r.file || r.view || r.settings || r.backupLoad || r.undo || r.hintsAndGrid);
    EXPECT_TRUE(r.gridProperties);
    EXPECT_TRUE(r.cancel);

    TEditState implant;
    // A remesh state of 0 counts as implanting. It is the state that leaves settings open and
    // closes grid properties, so the idle state must hold some other value.
    implant.remeshState = 0;
    r = MenuRules(implant, true, true, false);
    EXPECT_FALSE(r.file || r.view || r.gridProperties || r.undo);
    EXPECT_TRUE(r.settings);
    EXPECT_TRUE(r.cancel);
}

TEST(SaboRules, SelectionPopupOverTheShapes)
{
    struct Case {
        int shape;
        bool top, bottom, topAllowed;
        // insert, delete, edit column, double rows, halve rows, double columns, halve columns,
        // move h-line, move subgrid (visible, enabled), deform, top fixed, bottom fixed
        bool ins, del, edCol, rInc, rDec, cInc, cDec, hMove, sMove, sMoveOn, dfrm, dtf, dbf;
        int insCaption, delCaption;
    };
    // The columns follow the field order of Case, with ones and zeros for the flags. Shapes that
    // have nothing to insert or delete expect caption 0.
    const Case cases[] = {
        {sgsCell, false, false, false, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0},
        {sgsColumn, false, false, false, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, sidInsertColumns,
         sidDeleteColumns},
        {sgsRow, false, false, false, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, sidInsertRows,
         sidDeleteRows},
        // The top row with the third argument "0": no h-line move, no subgrid move, no
        // deformation that moves the top.
        {sgsRow, true, false, false, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, sidInsertRows,
         sidDeleteRows},
        {sgsRow, true, false, true, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, sidInsertRows,
         sidDeleteRows},
        {sgsBlock, false, true, false, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0},
        {sgsWhole, true, true, true, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0},
        {sgsRows, false, false, false, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, sidDeleteRows},
        {sgsColumns, false, false, false, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
         sidDeleteColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "shape " << c.shape << " top " << c.top << " allowed " << c.topAllowed);
        const TSelPopupRules r = SelPopupRules(c.shape, c.top, c.bottom, c.topAllowed, pkModelling);
        EXPECT_EQ(r.insertVisible, c.ins);
        EXPECT_EQ(r.deleteVisible, c.del);
        EXPECT_EQ(r.editColumnVisible, c.edCol);
        EXPECT_EQ(r.doubleRowsVisible, c.rInc);
        EXPECT_EQ(r.halveRowsVisible, c.rDec);
        EXPECT_EQ(r.doubleColumnsVisible, c.cInc);
        EXPECT_EQ(r.halveColumnsVisible, c.cDec);
        EXPECT_EQ(r.moveHLineVisible, c.hMove);
        EXPECT_EQ(r.moveSubgridVisible, c.sMove);
        EXPECT_EQ(r.moveSubgridEnabled, c.sMoveOn);
        EXPECT_EQ(r.deformVisible, c.dfrm);
        EXPECT_EQ(r.topFixedEnabled, c.dtf);
        EXPECT_EQ(r.bottomFixedEnabled, c.dbf);
        EXPECT_EQ(r.insertCaption, c.insCaption);
        EXPECT_EQ(r.deleteCaption, c.delCaption);
        // Whatever the shape, implanting at the top is never offered while the top flag forbids
        // it.
        EXPECT_FALSE(!c.topAllowed && r.implantTopVisible);
    }
    EXPECT_EQ(LoadStr(sidInsertRows), "&Insert Rows...");
    EXPECT_EQ(LoadStr(sidDeleteRows), "Delete Selected Rows");
    // The horizon item: a row always, other shapes outside first-arrival tomography.
    EXPECT_TRUE(SelPopupRules(sgsRow, false, false, false, pkFATomography).horizonVisible);
    EXPECT_FALSE(SelPopupRules(sgsBlock, false, false, false, pkFATomography).horizonVisible);
    EXPECT_TRUE(SelPopupRules(sgsBlock, false, false, false, pkRZStudy).horizonVisible);
    EXPECT_TRUE(SelPopupRules(sgsWhole, true, false, true, pkModelling).implantTopVisible);
    EXPECT_TRUE(SelPopupRules(sgsRows, false, false, false, pkModelling).implantBaseVisible);
}

TEST(SaboRules, TopFlagMustBeAnInteger)
{
    EXPECT_EQ(ParseTopFlag("0"), 0);
    EXPECT_EQ(ParseTopFlag("1"), 1);
    // Text that is not an integer, including the empty string, gives no value rather than 0.
    EXPECT_FALSE(ParseTopFlag("x").has_value());
    EXPECT_FALSE(ParseTopFlag("").has_value());
}

TEST(SaboRules, InsertionLimits)
{
    // The accepted range ends between 0.494 and 0.495 and between 2.005 and 2.006.
    EXPECT_TRUE(InsertModifierValid(0.495));
    EXPECT_TRUE(InsertModifierValid(2.005));
    EXPECT_FALSE(InsertModifierValid(0.494));
    EXPECT_FALSE(InsertModifierValid(2.006));
    // The grid stays below kMaxGridNodes, counted in 64 bits.
    EXPECT_FALSE(InsertFitsGrid(1000, 2500, 1, false));
    EXPECT_FALSE(InsertFitsGrid(2500, 999, 1, true));
    EXPECT_TRUE(InsertFitsGrid(2500, 998, 1, true));
    // The product of these arguments is far beyond 2^31. In 32-bit arithmetic it could wrap to a
    // small number that would pass the limit.
    EXPECT_FALSE(InsertFitsGrid(2, 1000, 2147483000LL, true)) << "no wrap past 2^31";
}

TEST(SaboOperations, InsertReportsTheCount)
{
    qgtest::TestGrid g;
    Grid(g);
    Select(g, 1, 5, 2, 2);
    ASSERT_EQ(g.GetSelShape(), sgsRow);
    TOpReport r = InsertLines(g, true, 2, 1.0f, FPoint(1.0f, 1.0f));
    ASSERT_TRUE(r.changed);
    EXPECT_TRUE(r.info);
    // The double space and the wording come from the string table, formatted with the count.
    EXPECT_EQ(FmtLoadStr(r.id, r.value), "2  row(s) has been inserted into grid.");
    // The two rows are inserted into the 5 node levels, giving 7.
    EXPECT_EQ(g.GetNz(), 7);
    EXPECT_DOUBLE_EQ(r.profileFactor, 1.25);

    qgtest::TestGrid c;
    Grid(c);
    Select(c, 2, 2, 1, 4);
    ASSERT_EQ(c.GetSelShape(), sgsColumn);
    r = InsertLines(c, false, 1, 1.0f, FPoint(1.0f, 1.0f));
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(FmtLoadStr(r.id, r.value), "1  column(s) has been inserted into grid.");
    // Spacing below the resolution is refused by the library: the resolution message.
    Select(c, 2, 2, 1, 4);
    // Any spacing made inside a column at most 20 wide is under the resolution of 50, so the
    // insert is refused and the grid stays.
    r = InsertLines(c, false, 4, 1.0f, FPoint(50.0f, 50.0f));
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.id, sidResolution);
}

TEST(SaboOperations, StructureFailuresAreTold)
{
    struct Case {
        int c1, c2, r1, r2, tag;
        int id;
    };
    const Case cases[] = {
        {1, 5, 1, 2, 302, sidDeleteTopRow},
        {1, 2, 1, 4, 302, sidDeleteLeftmost},
        {1, 5, 2, 3, 302, sidDeleteHorizon},
        {1, 5, 2, 3, 304, sidStripHasHorizon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        qgtest::TestGrid g;
        Grid(g);
        g.Horizons().push_back(qgtest::Hor(2, 1));
        Select(g, c.c1, c.c2, c.r1, c.r2);
        // The z values taken before the refused operation, to show it moved no node.
        const auto before = g.GetZZ();
        const TOpReport r = RunStructureOperation(g, c.tag, FPoint(1.0f, 1.0f));
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(g.GetZZ(), before);
    }
    qgtest::TestGrid g;
    Grid(g);
    Select(g, 1, 5, 2, 3);
    // Without the horizon, the same rows are deleted, taking the node levels from 5 down to 3, and
    // the selection is cleared.
    const TOpReport deleted = RunStructureOperation(g, 302, FPoint(1.0f, 1.0f));
    EXPECT_TRUE(deleted.changed && deleted.unselect);
    EXPECT_EQ(g.GetNz(), 3);
}

TEST(SaboOperations, DoublingCodes)
{
    struct Case {
        int code;
        bool changed;
        int id;
    };
    const Case cases[] = {
        {0, true, 0}, {1, false, sidResolution}, {2, false, 0}, {3, false, sidGridTooLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TOpReport r = DoublingReport(c.code, 1.1);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.profileFactor, c.changed ? 1.1 : 0.0);
    }
    EXPECT_EQ(LoadStr(sidGridTooLarge), "Resulting grid size is too large. Operation cancelled.");
}

TEST(SaboOperations, DoublingRowsGrowsTheProfileBuffer)
{
    qgtest::TestGrid g;
    Grid(g);
    Select(g, 1, 5, 2, 2);
    // Rows 20 apart halved stay above a resolution of 1: done, profile buffer grows.
    TOpReport r = RunStructureOperation(g, 303, FPoint(1.0f, 1.0f));
    EXPECT_TRUE(r.changed);
    EXPECT_DOUBLE_EQ(r.profileFactor, 1.1);
}

TEST(SaboOperations, HorizonDeclarationChecks)
{
    qgtest::TestGrid g;
    Grid(g);
    TCQV2Waves none;
    TCQV2Waves two;
    for (int id : {11, 21}) {
        TCurveDrawAttr a;
        a.ID = id;
        two.push_back(a);
    }
    Select(g, 1, 5, 2, 2);
    // With no waves, the return is 21. With two waves and row 2 selected, it is 0.
    EXPECT_EQ(CheckHorizonDeclaration(g, none), 21);
    EXPECT_EQ(CheckHorizonDeclaration(g, two), 0);
    Select(g, 1, 5, 1, 1);
    EXPECT_EQ(CheckHorizonDeclaration(g, two), 4) << "the top h-line";
    g.Horizons().push_back(qgtest::Hor(1, 1));
    Select(g, 1, 5, 2, 2);
    EXPECT_EQ(CheckHorizonDeclaration(g, two), 6) << "h-line 1 is taken";
    g.Horizons().push_back(qgtest::Hor(3, 2));
    // With two waves and a horizon on each, the check returns 5 before it looks at the chosen
    // h-line.
    EXPECT_EQ(CheckHorizonDeclaration(g, two), 5) << "every horizon of the list is there";
}

TEST(SaboVelocity, DialogRulesFollowTheSelection)
{
    // The arguments run column, row, column, row, so 2, 2, 2, 2 is a single cell. Only assigning
    // and modifying apply to a single cell.
    TVelDialogRules cell = VelDialogRules(2, 2, 2, 2);
    EXPECT_TRUE(cell.enabled[voAssign] && cell.enabled[voModify]);
    EXPECT_FALSE(cell.enabled[voCorners] || cell.enabled[voBetweenColumns] ||
                 cell.enabled[voContinue] || cell.enabled[voOutward]);

    // Column 3, rows 1 to 4 make a column. It continues up or down, and of the two corner inputs
    // only the bottom-left one is open.
    TVelDialogRules column = VelDialogRules(3, 1, 3, 4);
    EXPECT_TRUE(column.enabled[voOutward]);
    EXPECT_EQ(column.directions, (std::vector<TContinueDirection>{cdDown, cdUp}));
    EXPECT_FALSE(column.trEnabled);
    EXPECT_TRUE(column.blEnabled);

    TVelDialogRules row = VelDialogRules(1, 2, 5, 2);
    EXPECT_EQ(row.directions, (std::vector<TContinueDirection>{cdRight, cdLeft}));
    EXPECT_TRUE(row.enabled[voBetweenColumns]);
    EXPECT_FALSE(row.enabled[voOutward]);
    // Blending between columns needs more than the two columns that 1 to 2 give.
    EXPECT_FALSE(VelDialogRules(1, 1, 2, 3).enabled[voBetweenColumns]) << "two columns";
    // A 3×3 block can be continued in all four directions.
    EXPECT_EQ(VelDialogRules(1, 1, 3, 3).directions.size(), 4u);
}

TEST(SaboVelocity, AssignedValuesAreClampedToTheProjectBounds)
{
    const TCQV2Project p = Project();
    qgtest::TestGrid g;
    Grid(g);
    Select(g, 2, 3, 2, 3);
    TVelRequest r;
    r.op = voAssign;
    r.value = 9000.0f;
    // The point (30, -30) lies in column 2, row 2, inside the selected block. The 9000 assigned
    // there is clamped to the bound of 6000.
    ASSERT_TRUE(ApplyVelocityOperation(g, p, r));
    BCCellInfo info;
    info.x = 30.0f;
    info.z = -30.0f;
    ASSERT_TRUE(g.GetCellInfo(info, false));
    EXPECT_FLOAT_EQ(info.v, 6000.0f);

    // A column selection continued downward takes its top cell's velocity.
    qgtest::TestGrid c;
    Grid(c);
    Select(c, 2, 2, 1, 1);
    r.value = 2000.0f;
    ASSERT_TRUE(ApplyVelocityOperation(c, p, r));
    Select(c, 2, 2, 1, 4);
    TVelRequest down;
    down.op = voContinue;
    down.cont = cdDown;
    // The selection now covers column 2, rows 1 to 4. Continuing down copies the 2000 of row 1
    // into row 4, at z -70.
    ASSERT_TRUE(ApplyVelocityOperation(c, p, down));
    info.x = 30.0f;
    info.z = -70.0f;
    ASSERT_TRUE(c.GetCellInfo(info, false));
    EXPECT_FLOAT_EQ(info.v, 2000.0f);

    // A correction that carries values past the upper bound is made, clamped, and is done.
    TVelRequest modify;
    modify.op = voModify;
    modify.dv = 100000.0f;
    // Adding 100000 to every cell of the column would pass 6000. The operation still succeeds, and
    // each value is clamped to 6000.
    ASSERT_TRUE(ApplyVelocityOperation(c, p, modify));
    ASSERT_TRUE(c.GetCellInfo(info, false));
    EXPECT_FLOAT_EQ(info.v, 6000.0f);
}

TEST(SaboColumn, CellAndOkChecks)
{
    const TCQV2Project p = Project();
    struct ZCase {
        const char* text;
        int id;
    };
    // Node above at -20, below at -60, model bottom -80, resolution 1.
    const ZCase zs[] = {{"", sidTopCellEmpty},
                        {"abc", sidInvalidFloat},
                        {"-90", sidZBelowBottom},
                        {"-60", sidZMonotonous},
                        {"-10", sidZMonotonous},
                        {"-20.5", sidZResolution},
                        {"-21", 0},
                        {"-40", 0}};
    for (const ZCase& c : zs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckColumnZ(c.text, -20.0f, -60.0f, -80.0f, 1.0f), c.id);
    }
    // An empty velocity is accepted. 7000 is outside the project bounds of 300 to 6000.
    EXPECT_EQ(CheckColumnV("", p), 0);
    EXPECT_EQ(CheckColumnV("1500", p), 0);
    EXPECT_EQ(CheckColumnV("x", p), sidInvalidFloat);
    EXPECT_EQ(CheckColumnV("7000", p), sidVOutOfBounds);

    EXPECT_EQ(CheckColumnOk(50.0f, 40.0f, 60.0f, 1.0f, true, "1500", "2000"), 0);
    // 40.5 is 0.5 from the left vertical at 40, less than the resolution of 1.
    EXPECT_EQ(CheckColumnOk(40.5f, 40.0f, 60.0f, 1.0f, true, "1500", "2000"), sidXResolution);
    // With the fifth argument false, an x lying on the left vertical passes, so that flag turns
    // the x check off.
    EXPECT_EQ(CheckColumnOk(0.0f, 0.0f, 60.0f, 1.0f, false, "1500", "2000"), 0);
    EXPECT_EQ(CheckColumnOk(50.0f, 40.0f, 60.0f, 1.0f, true, "", "2000"), sidVTopBottom);
    // Blank text counts as empty, so a top or bottom velocity made only of spaces is refused.
    EXPECT_EQ(CheckColumnOk(50.0f, 40.0f, 60.0f, 1.0f, true, "1500", " "), sidVTopBottom);
}

TEST(SaboDrag, AnchorsAndMovesThatReturn)
{
    qgtest::TestGrid g;
    Grid(g);
    Select(g, 1, 5, 3, 3);
    const BCFRect view(0.0f, 0.0f, 100.0f, -80.0f);
    TDragStart d = DragAnchor(g, 0, view);
    EXPECT_TRUE(d.visible);
    EXPECT_EQ(d.hline, 2);
    EXPECT_FLOAT_EQ(d.x, 50.0f) << "mid-view";
    EXPECT_FLOAT_EQ(d.z, -40.0f) << "on the h-line";

    const auto start = g.GetZZ();
    ASSERT_TRUE(CanDrag(g, 0, d.hline, 10.0f, 1.0f));
    ApplyDrag(g, 0, d.hline, 10.0f);
    EXPECT_FLOAT_EQ(g.GetHLineXZ(2, 50.0f).y, -30.0f);
    ASSERT_TRUE(CanDrag(g, 0, d.hline, -10.0f, 1.0f));
    ApplyDrag(g, 0, d.hline, -10.0f);
    // The drag down by 10 followed by one up by 10 restores every z exactly.
    EXPECT_EQ(g.GetZZ(), start);
    // From -40, a drag of 25 would reach -15, past the h-line above at -20.
    EXPECT_FALSE(CanDrag(g, 0, d.hline, 25.0f, 1.0f)) << "past the h-line above";

    // Scrolled away from the selection: not visible.
    const BCFRect away(0.0f, 0.0f, 100.0f, -10.0f);
    // A view from 0 to -10 in z does not include the h-line at -40.
    EXPECT_FALSE(DragAnchor(g, 1, away).visible);
    // With h-line -1, no drag is possible, whatever the distance.
    EXPECT_FALSE(CanDrag(g, 7, -1, 1.0f, 1.0f));
}
