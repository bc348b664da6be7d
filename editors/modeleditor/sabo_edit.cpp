// The model editor's selection popup and what it starts: row and column insertion, deletion,
// doubling and halving, the seismic horizon on an h-line, the velocity and column dialogs,
// and moving part of the model by dragging the handle over the main image.
#include "editors/modeleditor/column_dialog.h"
#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/insert_dialog.h"
#include "editors/modeleditor/sabo_main.h"
#include "editors/modeleditor/velocity_dialog.h"
#include "foundation/components/mem_image.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>

using namespace sabo;

namespace
{

// Both redraw parts that a model change needs. Curve-only refreshes elsewhere pass rpGrid alone.
constexpr int kRedrawModel = rpGrid | rpProfile;

} // namespace

// ---- The popup ----

void TSaboMainWin::PrepareSelPopup()
{
    // The visibility and caption rules are worked out apart from the widgets. They depend on the
    // selection's shape, whether it touches the top or bottom, whether the start flag allows the
    // top, and the project kind.
    const TSelPopupRules r = SelPopupRules(Model.GetSelShape(), Model.IsTopSelected(),
                                           Model.IsBotSelected(), TopFlag != 0, Project.Kind);
    // A caption id of 0 keeps the item's current text.
    if (r.insertCaption != 0)
        p_pmiSel_Ins->setText(QString::fromStdString(LoadStr(r.insertCaption)));
    if (r.deleteCaption != 0)
        p_pmiSel_Del->setText(QString::fromStdString(LoadStr(r.deleteCaption)));
    p_pmiSel_Ins->setVisible(r.insertVisible);
    p_pmiSel_Hrzn->setVisible(r.horizonVisible);
    p_pmiSel_Del->setVisible(r.deleteVisible);
    p_pmiSel_EdCol->setVisible(r.editColumnVisible);
    p_pmiSel_RInc->setVisible(r.doubleRowsVisible);
    p_pmiSel_RDec->setVisible(r.halveRowsVisible);
    p_pmiSel_CInc->setVisible(r.doubleColumnsVisible);
    p_pmiSel_CDec->setVisible(r.halveColumnsVisible);
    p_pmiSel_Top->setVisible(r.implantTopVisible);
    p_pmiSel_BLine->setVisible(r.implantBaseVisible);
    p_pmiSel_HMove->setVisible(r.moveHLineVisible);
    p_pmiSel_SMove->setVisible(r.moveSubgridVisible);
    p_pmiSel_SMove->setEnabled(r.moveSubgridEnabled);
    p_pmiSel_Dfrm->menuAction()->setVisible(r.deformVisible);
    p_pmiSel_DTF->setEnabled(r.topFixedEnabled);
    p_pmiSel_DBF->setEnabled(r.bottomFixedEnabled);
    // The base popup rules run after the editor's items are set.
    TGridBaseWin::PrepareSelPopup();
}

// ---- Reports ----

void TSaboMainWin::ReportOperation(const TOpReport& report)
{
    // An id of 0 means the operation reports nothing; info chooses message kind 1 over kind 0.
    if (report.id != 0) {
        const std::string text =
            report.formatted ? FmtLoadStr(report.id, report.value) : LoadStr(report.id);
        MessageBox(report.info ? 1 : 0, text);
    }
    // An unchanged model skips all of this, but the controls are still updated below.
    if (report.changed) {
        // A column of 0 in AnchorCell marks no anchor, as elsewhere in the editor.
        if (report.unselect) {
            Model.UnselectCells();
            AnchorCell.column = 0;
            ShowSelectionLabel(false);
        }
        // A positive factor resizes the profile buffer. For example, a factor of 2 on a model with
        // Nz 40 asks for 80 entries.
        if (report.profileFactor > 0.0)
            ResizeProfileBuffer(report.profileFactor);
        // The column count may have shrunk, so the profile column is clamped back into range.
        KeepProfileColumn();
        Redraw(kRedrawModel, 0);
        // The undo copy taken at the selection now undoes this change.
        ViewState.set(vsUndo);
    }
    UpdateControls();
}

void TSaboMainWin::ResizeProfileBuffer(double factor)
{
    // The size is Nz times the factor, truncated: Nz 25 with factor 0.5 gives 12.
    CurvePlotter().SetBuffer(static_cast<int>(std::trunc(Model.GetNz() * factor)));
    // A capacity of 0 after the request is reported, but the operation that asked for it stands.
    if (CurvePlotter().Capacity == 0)
        MessageBox(0, LoadStr(sidProfileMemory));
}

// ---- Rows and columns ----

void TSaboMainWin::p_pmiSel_InsClick()
{
    if (!Model.IsSelected())
        return;
    // Any shape other than a row is treated as a column.
    const bool rows = Model.GetSelShape() == sgsRow;
    int nx = 0, nz = 0;
    Model.GetGridDimensions(nx, nz);
    // TVInsertDlg is the column variant. Both get the grid size for their node-count limit.
    std::unique_ptr<TInsertDlg> dlg = rows ? std::make_unique<TInsertDlg>(this, nx, nz)
                                           : std::make_unique<TVInsertDlg>(this, nx, nz);
    // A cancel or a count below 1 leaves the model and the undo state as they were.
    if (dlg->exec() != QDialog::Accepted || dlg->N() < 1)
        return;
    ReportOperation(InsertLines(Model, rows, dlg->N(), dlg->M(), Project.Resolution));
}

void TSaboMainWin::p_pmiSel_RIncClick(int tag)
{
    if (!Model.IsSelected())
        return;
    // Tags come from the actions: 307 edits a column and 309 the velocity. Every other tag goes to
    // RunStructureOperation.
    switch (tag) {
    case 307: {
        TOpReport r;
        r.changed = TVLineEditDlg::Run(this, Model, Project);
        ReportOperation(r);
        break;
    }
    case 309: {
        const int result = TEditVelDlg::Run(this, Model, Project);
        TOpReport r;
        // The velocity dialog returns 0 for no change, and 2 when the change also drops the
        // selection.
        r.changed = result != 0;
        r.unselect = result == 2;
        ReportOperation(r);
        break;
    }
    default:
        ReportOperation(RunStructureOperation(Model, tag, Project.Resolution));
        break;
    }
}

void TSaboMainWin::p_pmiSel_HrznClick()
{
    if (!Model.IsSelected())
        return;
    UpdateWaveList();
    // A nonzero result is the id of the message that says why no horizon may be declared here.
    const int id = CheckHorizonDeclaration(Model, Waves);
    if (id != 0) {
        MessageBox(1, LoadStr(id));
        return;
    }
    // The new horizon starts at the top h-line of the selected subgrid. The grid dialog then opens
    // to complete it.
    GridManager().AddHor(Model.GetSelSubgridTop());
    p_mmiSet_GridClick(0);
    // The mark holds for this one showing of the dialog only.
    GridManager().RequestedHLine = 0;
    UpdateControls();
}

// ---- Dragging ----

void TSaboMainWin::p_pmiSel_HMoveClick(int tag)
{
    // A drag or implant already under way would clash with a new drag.
    if (!Model.IsSelected() || Dragging() || ImplantPending())
        return;
    // Tags 320 to 323 map to kinds 0 to 3, in the order of the menu items: move h-line, move
    // subgrid, deform with bottom fixed, deform with top fixed.
    const int kind = tag - 320;
    if (kind < 0 || kind > 3)
        return;
    // The anchor is placed within the current zoom clip. An anchor outside it cannot be shown, so
    // the drag is refused.
    const TDragStart d = sabo::DragAnchor(Model, kind, GridPlotter().GetZClip());
    if (!d.visible) {
        Edit.dragKind = kNone;
        MessageBox(1, LoadStr(sidDragNotVisible));
        return;
    }
    Edit.dragKind = static_cast<std::uint8_t>(kind);
    DragAnchor = FPoint(d.x, d.z);
    // Only an h-line move keeps an h-line index; the other kinds use -1.
    DragHLine = kind == 0 ? d.hline : -1;
    PlaceDragHandle();
    p_imgDrag->show();
    p_imgDrag->raise();
    p_bnEndDrag->setVisible(true);
    // While dragging, the spectrum popup and the rubber band are off, so mouse use goes to the
    // handle.
    p_imgSp->setContextMenuPolicy(Qt::NoContextMenu);
    p_imgMain->RubberBand = false;
    UpdateControls();
    // The undo copy taken at the selection brings the model back on Cancel.
    ViewState.set(vsUndo);
}

void TSaboMainWin::PlaceDragHandle()
{
    // The handle is centred on the anchor's screen point: with the 15-pixel handle, it is moved 7
    // pixels left and up.
    const TPoint at = GridPlotter().RealToScreen(DragAnchor);
    p_imgDrag->move(at.x - p_imgDrag->width() / 2, at.y - p_imgDrag->height() / 2);
}

bool TSaboMainWin::p_imgMainDragOver(int x, int y)
{
    // False tells the caller that this place may not be dropped on.
    if (!Dragging())
        return false;
    const BCFPoint p = GridPlotter().ScreenToReal(TPoint(x, y));
    CursorXZ = p;
    ShowStatusPanel(2, Project.GetVarStr(p.y, 'Z'));
    // Only the vertical change counts. The test gets dz, the distance from the anchor, and the
    // project's z resolution.
    return CanDrag(Model, Edit.dragKind, DragHLine, p.y - DragAnchor.y, Project.Resolution.y);
}

bool TSaboMainWin::p_imgMainDragDrop(int x, int y)
{
    // A position the test refuses is never applied: the handle goes back to its anchor.
    if (!p_imgMainDragOver(x, y)) {
        PlaceDragHandle();
        return false;
    }
    // The drop uses the point's z only; x plays no part.
    return DropAt(GridPlotter().ScreenToReal(TPoint(x, y)).y);
}

bool TSaboMainWin::DropAt(float z)
{
    if (!Dragging())
        return false;
    // dz is measured from the last applied anchor, not from the drag's start. Dropping at 120 with
    // the anchor at 100 moves by 20, and 120 becomes the anchor.
    const float dz = z - DragAnchor.y;
    // DropAt repeats the test itself, so it holds even without a drag-over before it.
    if (!CanDrag(Model, Edit.dragKind, DragHLine, dz, Project.Resolution.y)) {
        PlaceDragHandle();
        return false;
    }
    // The anchor follows each accepted drop, so repeated drops stack their moves. The copy taken
    // at the start undoes all of them together.
    DragAnchor.y = z;
    ApplyDrag(Model, Edit.dragKind, DragHLine, dz);
    Redraw(kRedrawModel, 0);
    return true;
}

void TSaboMainWin::EndDrag()
{
    p_imgDrag->hide();
    handleHeld_ = false;
    p_bnEndDrag->setVisible(false);
    Edit.dragKind = kNone;
    DragHLine = -1;
    // Ending a drag also drops the selection. The model keeps its moves unless Cancel restores the
    // undo copy.
    p_pmiSel_UnselectClick();
    p_imgSp->setContextMenuPolicy(Qt::CustomContextMenu);
    p_imgMain->RubberBand = true;
    UpdateControls();
}

void TSaboMainWin::p_bnEndDragClick()
{
    if (Dragging())
        EndDrag();
}

bool TSaboMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // Only events on the handle, and only while a drag runs, are taken here; all others go to the
    // base filter.
    if (watched == p_imgDrag && Dragging()) {
        // The handle is dragged with the mouse held: moves test the place, the release drops.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                handleHeld_ = true;
                // The grab keeps the moves and the release coming to the handle even after the
                // mouse leaves it.
                p_imgDrag->grabMouse();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (handleHeld_) {
                // Positions are mapped into main-image coordinates, which the drag test expects.
                const QPoint at =
                    p_imgMain->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition())
                        .toPoint();
                // The cursor shows whether the current place would be accepted.
                p_imgDrag->setCursor(p_imgMainDragOver(at.x(), at.y()) ? Qt::CrossCursor
                                                                       : Qt::ForbiddenCursor);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (handleHeld_) {
                handleHeld_ = false;
                // The hold and the grab end before the drop is tried. A refused drop puts the
                // handle back at its anchor.
                p_imgDrag->releaseMouse();
                p_imgDrag->setCursor(Qt::CrossCursor);
                const QPoint at =
                    p_imgMain->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition())
                        .toPoint();
                p_imgMainDragDrop(at.x(), at.y());
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TGridBaseWin::eventFilter(watched, e);
}
