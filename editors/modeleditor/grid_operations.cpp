/*
 * Turns the editor's state and the shape of the selection into the flags of the menus, the
 * selection popup and the velocity dialog. It also runs the model library's row, column, velocity
 * and drag operations and turns their result codes into string ids for the caller's message boxes.
 * No function keeps state between calls; each reads only its arguments. The checks return 0 or the
 * id of the first failed test, so their order decides which message is shown. The three drag
 * functions take the same kind 0 .. 3: DragAnchor places the handle, CanDrag tests a step dz, and
 * ApplyDrag makes the step without testing it.
 */
#include "editors/modeleditor/grid_operations.h"

#include "editors/modeleditor/editor_strings.h"
#include "model/project/waves.h"
#include "platform/os/text_core.h"

#include <algorithm>

namespace sabo
{
namespace
{

// Ids the viewer framework's table holds.
constexpr int kTopBottomHorizon = 4;
// Results of CheckHorizonDeclaration, besides 0.
constexpr int kAllHorizonsAdded = 5;
constexpr int kHLineTaken = 6;
constexpr int kNoSecondaryWaves = 21;

// Linear search: the lists passed here hold at most three shapes.
bool In(int s, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), s) != set.end();
}

// Elevations and distances typed at the project's resolution: a step of exactly one
// resolution must pass although the text and the float differ in the last bit.
bool Closer(float a, float b, float res)
{
    // The threshold is slightly less than res. With res 0.5 it is 0.49995, so 10.0 and 10.5 are
    // not closer and pass, while 10.0 and 10.4 are.
    return std::abs(a - b) < res * (1.0f - 1e-4f);
}

} // namespace

TMenuRules MenuRules(const TEditState& s, bool undoAvailable, bool backupSaved,
                     bool modelHasHorizons)
{
    // A drag, a pending implant or any remesh state counts as busy. Most commands are locked while
    // busy.
    const bool busy = s.Dragging() || s.ImplantPending();
    TMenuRules r;
    r.file = !busy;
    // Horizon import depends only on the model having no horizons, not on being busy.
    r.horizonImport = !modelHasHorizons;
    r.view = !busy;
    // Settings stay open during an implant; only a drag blocks them.
    r.settings = !s.Dragging();
    r.backupLoad = backupSaved && !busy;
    // The reverse of settings: an implant blocks grid properties, a drag does not.
    r.gridProperties = !s.ImplantPending();
    r.hintsAndGrid = !busy;
    r.undo = undoAvailable && !busy;
    // Cancel is the one command that needs a drag or an implant in progress.
    r.cancel = busy;
    return r;
}

TSelPopupRules SelPopupRules(int s, bool top, bool bottom, bool topAllowed, TCProjKind kind)
{
    TSelPopupRules r;
    // Only a single row or column gets both captions. Several rows or columns get only the delete
    // caption. Other shapes leave both at 0, which keeps the current captions.
    switch (s) {
    case sgsRow:
        r.insertCaption = sidInsertRows;
        r.deleteCaption = sidDeleteRows;
        break;
    case sgsColumn:
        r.insertCaption = sidInsertColumns;
        r.deleteCaption = sidDeleteColumns;
        break;
    case sgsRows:
        r.deleteCaption = sidDeleteRows;
        break;
    case sgsColumns:
        r.deleteCaption = sidDeleteColumns;
        break;
    default:
        break;
    }
    // A whole-grid selection counts with the column shapes: it may double columns but may not move
    // or deform the subgrid.
    const bool columnLike = In(s, {sgsColumn, sgsWhole, sgsColumns});
    r.insertVisible = In(s, {sgsColumn, sgsRow});
    // The horizon item is hidden only for a non-row selection in an FA tomography project.
    r.horizonVisible = s == sgsRow || kind != pkFATomography;
    r.deleteVisible = !In(s, {sgsCell, sgsBlock, sgsWhole});
    r.editColumnVisible = s == sgsColumn;
    r.doubleRowsVisible = In(s, {sgsRow, sgsWhole, sgsRows});
    r.halveRowsVisible = In(s, {sgsWhole, sgsRows});
    r.doubleColumnsVisible = columnLike;
    r.halveColumnsVisible = In(s, {sgsWhole, sgsColumns});
    // Implanting a new top needs the command-line flag, the top h-line in the selection, and
    // either the whole grid or several rows.
    r.implantTopVisible = topAllowed && top && In(s, {sgsWhole, sgsRows});
    r.implantBaseVisible = s == sgsRows;
    // The top h-line itself may be moved only with the command-line flag.
    r.moveHLineVisible = s == sgsRow && (!top || topAllowed);
    r.moveSubgridVisible = !columnLike;
    // With the bottom row selected, neither moving the subgrid nor the top-fixed deform is
    // enabled. With the top h-line selected, moving and the bottom-fixed deform need the flag.
    r.moveSubgridEnabled = !bottom && (!top || topAllowed);
    r.deformVisible = !columnLike;
    r.topFixedEnabled = !bottom;
    r.bottomFixedEnabled = !top || topAllowed;
    return r;
}

std::optional<int> ParseTopFlag(const std::string& text)
{
    // Surrounding blanks are trimmed first, so " 1 " gives 1.
    return qvos::ParseInt32(qvos::Trim(text));
}

bool InsertModifierValid(double m)
{
    // The bounds sit 0.005 outside 0.5 and 2: 0.5 and 2 are accepted, 0.49 is refused.
    return m >= 0.495 && m <= 2.005;
}

bool InsertFitsGrid(int nx, int nz, long long n, bool rows)
{
    // Rows add n to nz and columns add n to nx. The product is taken in 64 bits, so 50000 by 50000
    // (2.5e9) cannot overflow an int.
    const long long total =
        rows ? static_cast<long long>(nx) * (nz + n) : (static_cast<long long>(nx) + n) * nz;
    // Strict: a grid of exactly kMaxGridNodes nodes is refused.
    return total < kMaxGridNodes;
}

TOpReport InsertLines(BCEQuasiGrid& model, bool rows, int n, float m, const BCFPoint& resolution)
{
    TOpReport rep;
    const int r =
        rows ? model.InsertHLines(n, m, resolution.y) : model.InsertVLines(n, m, resolution.x);
    // The library returns the number of lines inserted. 0 gives the resolution message and a
    // negative value gives the memory message.
    if (r < 1) {
        rep.id = r == 0 ? sidResolution : sidMemory;
        return rep;
    }
    rep.changed = true;
    rep.info = true;
    rep.formatted = true;
    rep.id = rows ? sidRowsInserted : sidColumnsInserted;
    rep.value = r;
    if (rows)
        rep.profileFactor = 1.25;
    return rep;
}

TOpReport DoublingReport(int code, double factor)
{
    TOpReport rep;
    // Code 2 falls through every branch and gives an empty report: no change and no message.
    if (code == 0) {
        rep.changed = true;
        rep.profileFactor = factor;
    } else if (code == 1) {
        rep.id = sidResolution;
    } else if (code != 2) {
        rep.id = sidGridTooLarge;
    }
    return rep;
}

TOpReport RunStructureOperation(BCEQuasiGrid& model, int tag, const BCFPoint& resolution)
{
    TOpReport rep;
    switch (tag) {
    case 302: {
        const int code = model.DeleteSelectedLines();
        if (code == 0) {
            rep.changed = true;
            rep.unselect = true;
        } else {
            // Deletion codes: 1 refers to the leftmost column, 2 to the top row, and any other
            // non-zero code to a horizon.
            rep.id = code == 1 ? sidDeleteLeftmost : code == 2 ? sidDeleteTopRow : sidDeleteHorizon;
        }
        break;
    }
    case 303:
        // Doubled rows also grow the profile buffer, by a factor of 1.1. Doubled columns pass 0
        // and leave it unchanged.
        rep = DoublingReport(model.DoubleRows(resolution.y), 1.1);
        break;
    case 304:
        if (model.HalveRows()) {
            rep.changed = true;
        } else {
            // A refused halving is reported in an information box rather than an error box.
            rep.id = sidStripHasHorizon;
            rep.info = true;
        }
        break;
    case 305:
        rep = DoublingReport(model.DoubleColumns(resolution.x), 0.0);
        break;
    case 306:
        // Halving columns returns no result and is always reported as a change.
        model.HalveColumns();
        rep.changed = true;
        break;
    default:
        break;
    }
    return rep;
}

int CheckHorizonDeclaration(const BCEQuasiGrid& model, const TCQV2Waves& waves)
{
    // The checks run in this order, and the first failure is the one reported.
    const int allowed = waves.GetNumOfHorizons();
    if (allowed == 0)
        return kNoSecondaryWaves;
    if (model.GetHors() >= allowed)
        return kAllHorizonsAdded;
    const int h = model.GetSelSubgridTop();
    // The first h-line and the last (index nz - 1) cannot carry a horizon.
    if (h == 0 || h >= model.GetNz() - 1)
        return kTopBottomHorizon;
    if (model.Horizons().IndexOf(h, -1) >= 0)
        return kHLineTaken;
    return 0;
}

TVelDialogRules VelDialogRules(int c1, int r1, int c2, int r2)
{
    // cs and rs are spans, not counts. 0 means a single column or row.
    const int cs = c2 - c1;
    const int rs = r2 - r1;
    TVelDialogRules r;
    r.enabled[voAssign] = true;
    r.enabled[voModify] = true;
    // Example: columns 2 .. 2 and rows 3 .. 7 give cs 0 and rs 4. Corners, continue and outward
    // are enabled, between columns is not (it needs three or more columns), and the directions are
    // down and up.
    r.enabled[voCorners] = r.enabled[voContinue] = cs != 0 || rs != 0;
    r.enabled[voBetweenColumns] = cs > 1;
    // One column of more than one cell: a single cell is offered the two plain operations.
    r.enabled[voOutward] = cs == 0 && rs != 0;
    // Each corner field is enabled only when the selection extends in that corner's direction.
    r.trEnabled = cs != 0;
    r.blEnabled = rs != 0;
    r.brEnabled = cs != 0 && rs != 0;
    if (cs == 0)
        r.directions = {cdDown, cdUp};
    else if (rs == 0)
        r.directions = {cdRight, cdLeft};
    else
        r.directions = {cdRight, cdLeft, cdDown, cdUp};
    return r;
}

const char* ContinueDirectionText(TContinueDirection d)
{
    switch (d) {
    case cdRight:
        return "Continue from left column to the right";
    case cdLeft:
        return "Continue from right column to the left";
    case cdDown:
        return "Continue from upper row downward";
    default:
        // The default covers cdUp.
        return "Continue from lower row upward";
    }
}

const char* OutwardDirectionText(TOutwardDirection d)
{
    switch (d) {
    case odRight:
        return "Continue to the right";
    case odLeft:
        return "Continue to the left";
    default:
        // The default covers odStrip, which ContinueVelHorizontally receives as 'B'.
        return "Contunue to strip";
    }
}

bool ApplyVelocityOperation(BCEQuasiGrid& model, const TCQV2Project& project, const TVelRequest& r)
{
    switch (r.op) {
    case voAssign:
        // The typed value is first trimmed to the project's velocity range.
        model.SetVSelSubgrid(project.TrimVelocity(r.value));
        return true;
    case voCorners: {
        float v[4];
        // Starting from the current apex velocities lets any corner left blank keep its value.
        // Kept values are trimmed to the range as well.
        model.GetApexVels(v[0], v[1], v[2], v[3]);
        for (int i = 0; i < 4; ++i) {
            if (r.cornerGiven[i])
                v[i] = r.corners[i];
            v[i] = project.TrimVelocity(v[i]);
        }
        model.SetApexVels(v[0], v[1], v[2], v[3]);
        return true;
    }
    case voBetweenColumns:
        return model.InterpolateVelBetweenCols();
    case voContinue:
        switch (r.cont) {
        case cdRight:
            return model.ContinueVelHorizontally('R');
        case cdLeft:
            return model.ContinueVelHorizontally('L');
        case cdDown:
            return model.ContinueVelDownward();
        default:
            return model.ContinueVelUpward();
        }
    case voOutward:
        return model.ContinueVelHorizontally(r.outward == odRight  ? 'R'
                                             : r.outward == odLeft ? 'L'
                                                                   : 'B');
    case voModify:
        // False only tells that some value took the nearest bound: the correction is made all
        // the same and must count as done, or a second OK would apply it twice.
        model.ModVSelSubgrid(r.dv, r.absolute, project.VelBounds.x, project.VelBounds.y);
        return true;
    }
    // Reached only for an op outside the enum's six values.
    return false;
}

int CheckColumnZ(const std::string& text, float above, float below, float bottom, float zRes)
{
    if (qvos::Trim(text).empty())
        return sidTopCellEmpty;
    const std::optional<float> z = qvos::ParseFloat(qvos::Trim(text));
    if (!z)
        return sidInvalidFloat;
    // A value at or below the bottom is refused before the ordering test.
    if (*z <= bottom)
        return sidZBelowBottom;
    // z must lie strictly between the node above and the node below.
    if (!(*z<above&& * z> below))
        return sidZMonotonous;
    // Example: above 100, below 90, zRes 1. 99 passes, because its distance of 1 exceeds 0.9999.
    // 99.5 is refused as too near.
    if (Closer(*z, above, zRes) || Closer(*z, below, zRes))
        return sidZResolution;
    return 0;
}

int CheckColumnV(const std::string& text, const TCQV2Project& project)
{
    // Empty text is accepted and means an undefined velocity.
    if (qvos::Trim(text).empty())
        return 0;
    const std::optional<float> v = qvos::ParseFloat(qvos::Trim(text));
    if (!v)
        return sidInvalidFloat;
    if (!project.IsVValid(*v))
        return sidVOutOfBounds;
    return 0;
}

int CheckColumnOk(float x, float xLow, float xHigh, float xRes, bool xMovable,
                  const std::string& topV, const std::string& bottomV)
{
    // Checked only for a movable column: x must be at least one resolution inside the range. With
    // xLow 0, xHigh 100 and xRes 5, x 4 is refused and x 5 passes.
    if (xMovable && (x < xLow + xRes || x > xHigh - xRes))
        return sidXResolution;
    if (qvos::Trim(topV).empty() || qvos::Trim(bottomV).empty())
        return sidVTopBottom;
    return 0;
}

TDragStart DragAnchor(const BCEQuasiGrid& model, int kind, const BCFRect& clip)
{
    float x = 0.0f, zMiddle = 0.0f, zUpper = 0.0f, zLower = 0.0f;
    // A single call gives x and three candidate elevations; the kind picks one of them.
    model.GetSelSGDragPoint(x, zMiddle, zUpper, zLower);
    TDragStart d;
    d.x = x;
    switch (kind) {
    case 0:
        // The whole h-line moves: its handle sits mid-view on the h-line itself.
        d.hline = model.GetSelSubgridTop();
        d.x = (clip.left + clip.right) * 0.5f;
        d.z = model.GetHLineXZ(d.hline, d.x).y;
        break;
    case 1:
        d.z = zMiddle;
        break;
    case 2:
        d.z = zUpper;
        break;
    default:
        d.z = zLower;
        break;
    }
    // The clip's top and bottom are sorted, so the test works whichever way the view's z axis
    // points.
    const float top = std::max(clip.top, clip.bottom);
    const float bottom = std::min(clip.top, clip.bottom);
    // Points on the clip's edges count as visible.
    d.visible = d.x >= clip.left && d.x <= clip.right && d.z >= bottom && d.z <= top;
    return d;
}

bool CanDrag(const BCEQuasiGrid& model, int kind, int hline, float dz, float zRes)
{
    switch (kind) {
    case 0:
        return model.CanMoveHLine(hline, dz, zRes);
    case 1:
        return model.CanMoveSelSubgrid(dz, zRes);
    case 2:
        return model.CanDeformSubBotFixed(dz, zRes);
    case 3:
        return model.CanDeformSubTopFixed(dz, zRes);
    default:
        // An unknown kind is refused here, and ApplyDrag ignores it.
        return false;
    }
}

void ApplyDrag(BCEQuasiGrid& model, int kind, int hline, float dz)
{
    switch (kind) {
    case 0:
        model.MoveHLine(hline, dz);
        break;
    case 1:
        model.MoveSelSubgrid(dz);
        break;
    case 2:
        model.DeformSubBotFixed(dz);
        break;
    case 3:
        model.DeformSubTopFixed(dz);
        break;
    default:
        break;
    }
}

} // namespace sabo
