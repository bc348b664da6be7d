// The model editor's rules and operations on the selected part of the model that need no
// window: which menu and popup items stand, the row and column insertion checks, the
// structure operations with their reports, the seismic-horizon checks, the velocity and
// column dialogs' rules and the drag operations. The numeric work is the model library's.
#pragma once

#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCQV2Waves;

namespace sabo
{

// ---- Window state ----

constexpr std::uint8_t kNone = 255;

// What the editor is in the middle of: a drag of part of the model, an implant.
struct TEditState {
    std::uint8_t dragKind = kNone;    // 0 h-line, 1 subgrid, 2 bottom fixed, 3 top fixed
    std::uint8_t implantKind = kNone; // 0 model top, 1 base h-line
    std::uint8_t remeshState = kNone;
    bool Dragging() const { return dragKind != kNone; }
    bool ImplantPending() const { return implantKind != kNone || remeshState != kNone; }
    bool EditMode() const { return remeshState == 2; }
};

// Which commands of the main window may run now.
struct TMenuRules {
    bool file = false;
    bool horizonImport = false;
    bool view = false;
    bool settings = false;
    bool backupLoad = false;
    bool gridProperties = false;
    bool hintsAndGrid = false; // the X, Z, V and grid tool buttons
    bool undo = false;
    bool cancel = false;
};
TMenuRules MenuRules(const TEditState& s, bool undoAvailable, bool backupSaved,
                     bool modelHasHorizons);

// ---- Selection popup ----

struct TSelPopupRules {
    int insertCaption = 0; // string id, 0 to keep the caption
    int deleteCaption = 0;
    bool insertVisible = false;
    bool horizonVisible = false;
    bool deleteVisible = false;
    bool editColumnVisible = false;
    bool doubleRowsVisible = false;
    bool halveRowsVisible = false;
    bool doubleColumnsVisible = false;
    bool halveColumnsVisible = false;
    bool implantTopVisible = false;
    bool implantBaseVisible = false;
    bool moveHLineVisible = false;
    bool moveSubgridVisible = false;
    bool moveSubgridEnabled = false;
    bool deformVisible = false;
    bool topFixedEnabled = false;
    bool bottomFixedEnabled = false;
};
// shape: SubGridShape; top / bottom: the top h-line / the bottom row is selected; topAllowed:
// the third argument of the command line is non-zero.
TSelPopupRules SelPopupRules(int shape, bool top, bool bottom, bool topAllowed, TCProjKind kind);

// The third command-line argument as an integer; nothing for text that is not one.
std::optional<int> ParseTopFlag(const std::string& text);

// ---- Row and column insertion ----

// The distance modifier M accepted by the insertion dialogs.
bool InsertModifierValid(double m);
// True when the grid of nx verticals and nz node rows stays below kMaxGridNodes after n
// rows (or columns) are inserted; counted in 64 bits.
bool InsertFitsGrid(int nx, int nz, long long n, bool rows);

// What a structure operation tells the user: the string id (0 none), its value, whether
// the box is an information box, and whether the model changed (redraw and undo).
struct TOpReport {
    bool changed = false;
    int id = 0;
    int value = 0;
    bool info = false;
    bool formatted = false; // the text holds a %d for value
    bool unselect = false;
    double profileFactor = 0.0; // non-zero: the profile buffer becomes trunc(Nz * factor)
};
TOpReport InsertLines(BCEQuasiGrid& model, bool rows, int n, float m, const BCFPoint& resolution);
// What a doubling's result code tells: 0 done (the profile buffer grows by factor when
// non-zero), 1 the resolution message, 2 nothing at all (the library has told the user),
// any other the grid-size message.
TOpReport DoublingReport(int code, double factor);
// Tags 302 to 306 of the selection popup: delete, double and halve rows or columns.
TOpReport RunStructureOperation(BCEQuasiGrid& model, int tag, const BCFPoint& resolution);

// The checks before a seismic horizon is declared on the top h-line of the selection: 0, or
// the id of the information box (21, 5, 4, 6).
int CheckHorizonDeclaration(const BCEQuasiGrid& model, const TCQV2Waves& waves);

// ---- Velocity editing ----

enum TVelOperation : int {
    voAssign = 1,
    voCorners = 2,
    voBetweenColumns = 3,
    voContinue = 4,
    voOutward = 5,
    voModify = 6,
};
enum TContinueDirection : int { cdRight = 0, cdLeft = 1, cdDown = 2, cdUp = 3 };
enum TOutwardDirection : int { odRight = 0, odLeft = 1, odStrip = 2 };

struct TVelDialogRules {
    bool enabled[7] = {}; // by operation (page) 1 .. 6
    bool trEnabled = false, blEnabled = false, brEnabled = false;
    std::vector<TContinueDirection> directions; // page 4, in the combo's order
};
// c1 .. c2, r1 .. r2: the selection's columns and rows (BCQuasiGrid::GetSelSubgridColRow).
TVelDialogRules VelDialogRules(int c1, int r1, int c2, int r2);
const char* ContinueDirectionText(TContinueDirection d);
const char* OutwardDirectionText(TOutwardDirection d);

struct TVelRequest {
    TVelOperation op = voAssign;
    float value = 0.0f;    // page 1
    float corners[4] = {}; // page 2: top-left, top-right, bottom-left, bottom-right
    bool cornerGiven[4] = {};
    TContinueDirection cont = cdRight;
    TOutwardDirection outward = odRight;
    float dv = 0.0f; // page 6
    bool absolute = true;
};
// Runs the operation on the selection with the project's velocity bounds; false when the
// library refused it.
bool ApplyVelocityOperation(BCEQuasiGrid& model, const TCQV2Project& project, const TVelRequest& r);

// ---- Column editing ----

// The checks of one Z cell: 0 or the id of its failure (58, 61, 128, 126, 59). above /
// below: the elevations of the nodes around it (the model top / bottom at the ends).
int CheckColumnZ(const std::string& text, float above, float below, float bottom, float zRes);
// The check of one V cell: 0 or 61, 127; empty text is an undefined velocity.
int CheckColumnV(const std::string& text, const TCQV2Project& project);
// The OK checks: 0, 57 (X too near the range's ends) or 129 (no top or bottom velocity).
int CheckColumnOk(float x, float xLow, float xHigh, float xRes, bool xMovable,
                  const std::string& topV, const std::string& bottomV);

// ---- Dragging ----

struct TDragStart {
    float x = 0.0f;
    float z = 0.0f;
    int hline = -1;
    bool visible = false;
};
// The anchor of a drag of the kind (0 .. 3) and whether it lies inside the visible clip.
TDragStart DragAnchor(const BCEQuasiGrid& model, int kind, const BCFRect& clip);
bool CanDrag(const BCEQuasiGrid& model, int kind, int hline, float dz, float zRes);
void ApplyDrag(BCEQuasiGrid& model, int kind, int hline, float dz);

} // namespace sabo
