// The implant of a new model top or base h-line: its start, the base row, the curve's sources,
// editing it point by point, its redefinition, the checks, the re-mesh, the end that restores
// the model of the start unless the re-mesh was made, and the curve drawn over the model.
#include "display/plot/curve_plotter.h"
#include "editors/modeleditor/curve_attr_dialog.h"
#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/implant_dialogs.h"
#include "editors/modeleditor/sabo_dm.h"
#include "editors/modeleditor/sabo_main.h"
#include "foundation/components/mem_image.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cfloat>
#include <new>

using namespace sabo;

namespace
{

constexpr int kRedrawModel = rpGrid | rpProfile;

// Creates an action owned by owner and named for lookup. Unlike the main window's helper, it sets
// no tag.
QAction* MeshItem(QObject* owner, const char* name, const char* text)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    return a;
}

} // namespace

void TSaboMainWin::BuildImplantComponents()
{
    // The Implant menu goes before Settings and starts hidden. BeginImplantUI shows it and
    // EndImplant hides it.
    p_mmMesh = new QMenu("&Implant", this);
    p_mmMesh->setObjectName("p_mmMesh");
    p_mmiMesh_Edit = MeshItem(this, "p_mmiMesh_Edit", "&Edit Mode on/off");
    p_mmiMesh_Edit->setCheckable(true);
    p_mmiMesh_Del = MeshItem(this, "p_mmiMesh_Del", "&Delete Curve... ");
    p_mmiMesh_Itpl = MeshItem(this, "p_mmiMesh_Itpl", "I&nterpolate Curve... ");
    p_mmiMesh_Make = MeshItem(this, "p_mmiMesh_Make", "Embed and &Remesh");
    p_mmiMesh_Expt = MeshItem(this, "p_mmiMesh_Expt", "E&xport Curve...");
    p_mmMesh->addActions({p_mmiMesh_Edit, p_mmiMesh_Del, p_mmiMesh_Itpl, p_mmiMesh_Make});
    p_mmMesh->addSeparator();
    p_mmMesh->addAction(p_mmiMesh_Expt);
    menuBar()->insertMenu(p_mmSet->menuAction(), p_mmMesh);
    p_mmMesh->menuAction()->setVisible(false);

    // The toolbar likewise stays hidden outside an implant.
    p_panMesh = new QToolBar("Implant", this);
    p_panMesh->setObjectName("p_panMesh");
    p_panMeshTxt = new QLabel(p_panMesh);
    p_panMeshTxt->setObjectName("p_panMeshTxt");
    p_panMesh->addWidget(p_panMeshTxt);
    p_bnMeshEdit = MeshItem(this, "p_bnMeshEdit", "Edit");
    p_bnMeshEdit->setCheckable(true);
    p_bnMeshEdit->setToolTip("Edit mode on/off");
    p_bnMeshItpl = MeshItem(this, "p_bnMeshItpl", "Interpolate");
    p_bnMeshItpl->setToolTip("Redefine the curve at every vertical");
    p_bnMeshMake = MeshItem(this, "p_bnMeshMake", "Remesh");
    p_bnMeshMake->setToolTip("Embed and remesh");
    p_bnMeshTip = MeshItem(this, "p_bnMeshTip", "?");
    p_bnMeshTip->setToolTip("How to implant a curve");
    p_panMesh->addActions({p_bnMeshEdit, p_bnMeshItpl, p_bnMeshMake, p_bnMeshTip});
    addToolBar(Qt::TopToolBarArea, p_panMesh);
    p_panMesh->hide();

    // Menu items and toolbar buttons for the same command share one handler. UpdateImplantMenu
    // sets their enabled and checked states together.
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    // One handler serves both items: true starts a top implant, false a base h-line implant.
    on(p_pmiSel_Top, [this] { p_pmiSel_TopClick(true); });
    on(p_pmiSel_BLine, [this] { p_pmiSel_TopClick(false); });
    for (QAction* a : {p_mmiMesh_Edit, p_bnMeshEdit})
        on(a, [this] { p_mmiMesh_EditClick(); });
    on(p_mmiMesh_Del, [this] { p_mmiMesh_DelClick(); });
    for (QAction* a : {p_mmiMesh_Itpl, p_bnMeshItpl})
        on(a, [this] { p_mmiMesh_ItplClick(); });
    for (QAction* a : {p_mmiMesh_Make, p_bnMeshMake})
        on(a, [this] { p_mmiMesh_MakeClick(); });
    on(p_mmiMesh_Expt, [this] { p_mmiMesh_ExptClick(); });
    on(p_pmRBgd_DelCrv, [this] { p_pmRBgd_DelCrvClick(); });
    on(p_mmiSet_Attr, [this] { p_mmiSet_AttrClick(); });
    on(p_bnMeshTip, [this] { p_ApEventHelp(0, 24003); });
}

// ---- Start and end ----

void TSaboMainWin::p_pmiSel_TopClick(bool top)
{
    // A curve needs at least three verticals. A model with fewer is refused before any state
    // changes.
    if (Model.GetNx() < 3) {
        MessageBox(1, LoadStr(sidThreeVerticals));
        return;
    }
    // A start that fails keeps the model with its selection and the undo copy of the last
    // operation; the copy becomes the undo model only once the implant has begun.
    BCEQuasiGrid start = Model;
    // On failure the model is restored from the copy, whatever InitRemesh left in it.
    if (!Model.InitRemesh(top)) {
        Model = std::move(start);
        MessageBox(0, LoadStr(sidImplantStripHorizon));
        return;
    }
    try {
        // The plotter gets room for Nx + 2 points: with 10 verticals, 12.
        curvePlotter_ = std::make_unique<TCurvePlotter1>();
        // A failed Init is turned into bad_alloc so both failures take the same path back.
        if (!curvePlotter_->Init(p_imgMain->GetMemCanvas(), Model.GetNx() + 2))
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        curvePlotter_.reset();
        Model = std::move(start);
        MessageBox(0, LoadStr(sidPlotterFailed));
        return;
    }
    // Only now does the start copy become the undo model. From here on, Cancel or an unfinished
    // end returns to it.
    UndoModel = std::move(start);
    UndoModel.UnselectCells();
    // The profile panel's visibility is remembered here and restored by EndImplant.
    ViewState.set(vsProfileShown, p_panVProf->isVisible());
    p_panVProf->hide();
    // implantKind 0 is a top implant, 1 a base h-line implant.
    Edit.implantKind = top ? 0 : 1;
    if (top) {
        BeginImplantUI();
        // The top's source dialog runs from the event loop, after this method has drawn and
        // updated the controls.
        QMetaObject::invokeMethod(
            this, [this] { RunTopSource(); }, Qt::QueuedConnection);
    } else {
        // A base implant first needs a row. The other selection items are hidden, and the row item
        // leads to p_pmiGrid_RowClick.
        for (QAction* a :
             {p_pmiGrid_SelCell, p_pmiGrid_SelCol, p_pmiGrid_SelLayer, p_pmiGrid_SelAll})
            a->setVisible(false);
        Edit.remeshState = rsBaseRow;
        MessageBox(1, LoadStr(sidImplantSelectRow));
        update();
    }
    // The curve, the selection and the anchor are cleared for both kinds.
    RemeshCurve.Clear();
    Model.UnselectCells();
    AnchorCell.column = 0;
    ShowSelectionLabel(false);
    Redraw(kRedrawModel, 0);
    UpdateControls();
}

void TSaboMainWin::RunTopSource()
{
    // The queued call may arrive after the implant has ended, so it acts only while a top implant
    // is set.
    if (Edit.implantKind != 0)
        return;
    TImplantSource src;
    src.model = &Model;
    src.project = &Project;
    src.curve = &RemeshCurve;
    // A cancelled source dialog ends the implant, which restores the start model.
    if (!TImplantDlg::RunTop(this, src)) {
        EndImplant();
        Redraw(kRedrawModel, 0);
        return;
    }
    Redraw(rpGrid, 1);
    UpdateImplantMenu();
}

void TSaboMainWin::p_pmiGrid_RowClick()
{
    // The click acts only while the implant waits for its base row and the cursor is on a cell;
    // column 0 means no cell.
    if (Edit.remeshState != rsBaseRow || CursorCell.column == 0)
        return;
    Model.SetSelectedRow(CursorCell);
    Redraw(rpGrid, 1);
    UpdateControls();
    HorToAdd = BCHor();
    HorToAdd.hline = CursorCell.row - 1;
    HorToAdd.id = 0;
    HorToAdd.origin = 0;
    TImplantSource src;
    src.model = &Model;
    src.project = &Project;
    src.hline = HorToAdd.hline;
    src.curve = &RemeshCurve;
    // The wave ids and colours are passed as two parallel lists, x as the id and y as the colour.
    std::vector<TCIntPoint> waves;
    Waves.GetWaveIdColors(waves, false);
    for (const TCIntPoint& w : waves) {
        src.waveIds.push_back(w.x);
        src.waveColors.push_back(w.y);
    }
    bool recalc = false;
    BCHor chosen;
    // A cancel here ends the implant and brings back the start model.
    if (!TImplantDlg::RunBase(this, src, chosen, recalc)) {
        EndImplant();
        Redraw(kRedrawModel, 0);
        return;
    }
    HorToAdd = chosen;
    // The dialog's recalc choice is passed to the model as its new-velocity flag.
    Model.SetNewVelFlag(recalc);
    // If the line cannot be replaced, the state stays rsBaseRow, so the user may pick another row.
    if (Model.SetLineToReplace())
        BeginImplantUI();
    else
        MessageBox(0, LoadStr(sidLineNotReplaceable));
    Model.UnselectCells();
    ShowSelectionLabel(false);
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TSaboMainWin::BeginImplantUI()
{
    std::string text = LoadStr(sidReplacingTop);
    // The base h-line is shown counting from 1: index 3 reads as 4.
    if (Edit.implantKind == 1)
        text = LoadStr(sidReplacingHLine) + std::to_string(Model.GetLineToReplace() + 1);
    p_panMeshTxt->setText(QString::fromStdString(text));
    // The label is sized to its text plus 6 pixels, so the toolbar shows all of it.
    p_panMeshTxt->setFixedWidth(
        QFontMetrics(p_panMeshTxt->font()).horizontalAdvance(QString::fromStdString(text)) + 6);
    Edit.remeshState = rsDefined;
    p_mmMesh->menuAction()->setVisible(true);
    p_panMesh->show();
    UpdateImplantMenu();
    UpdateControls();
}

void TSaboMainWin::EndImplant()
{
    // Only a finished re-mesh keeps the model; any other end brings back the start model.
    if (Edit.remeshState != rsRemeshed) {
        Model = UndoModel;
    } else {
        // After a re-mesh, the start model's velocities and depths are handed to the model. The
        // start copy then serves as Undo.
        std::vector<float> oldV = UndoModel.GetVV();
        std::vector<float> oldZ = UndoModel.GetZZ();
        Model.SetRemeshVelocity(&oldV, &oldZ);
        ViewState.set(vsUndo);
    }
    Model.CancelRemesh();
    for (QAction* a : {p_pmiGrid_SelCell, p_pmiGrid_SelCol, p_pmiGrid_SelLayer, p_pmiGrid_SelAll})
        a->setVisible(true);
    Edit.implantKind = kNone;
    Edit.remeshState = kNone;
    p_mmMesh->menuAction()->setVisible(false);
    p_panMesh->hide();
    // The profile panel returns only if it was visible when the implant began.
    if (ViewState[vsProfileShown])
        p_panVProf->show();
    NewCurve.clear();
    curvePlotter_.reset();
    RemeshCurve.Clear();
    HorToAdd = BCHor();
    HorToAdd.hline = 0;
    HorToAdd.id = 0;
    AnchorCell.column = 0;
    ShowSelectionLabel(false);
    KeepProfileColumn();
    UpdateControls();
}

void TSaboMainWin::UpdateImplantMenu()
{
    // The enabled items depend only on the state and on the number of curve points.
    const TImplantMenu m = ImplantMenu(Edit.remeshState, RemeshCurve.Count());
    for (QAction* a : {p_mmiMesh_Edit, p_bnMeshEdit}) {
        a->setEnabled(m.editEnabled);
        a->setChecked(m.editDown);
    }
    p_mmiMesh_Del->setEnabled(m.deleteCurve);
    p_mmiMesh_Itpl->setEnabled(m.interpolate);
    p_bnMeshItpl->setEnabled(m.interpolate);
    p_mmiMesh_Make->setEnabled(m.embed);
    p_bnMeshMake->setEnabled(m.embed);
    p_mmiMesh_Expt->setEnabled(m.exportCurve);
}

// ---- Editing ----

bool TSaboMainWin::CheckCurve()
{
    // CurveValid checks the curve against the vertical count; a failure shows the curve-ends
    // message.
    if (CurveValid(RemeshCurve, Model.GetNx()))
        return true;
    MessageBox(0, LoadStr(sidCurveEnds));
    return false;
}

void TSaboMainWin::p_mmiMesh_EditClick()
{
    // Any other state enters edit mode. Leaving edit mode needs a valid curve; otherwise edit mode
    // stays on.
    if (Edit.remeshState != rsEdit) {
        // DrawImplantCurve shows a redefined curve only in these two states, so the grid is
        // redrawn to drop it.
        const bool redraw = Edit.remeshState == rsInterpolated || Edit.remeshState == rsAccepted;
        Edit.remeshState = rsEdit;
        if (redraw)
            Redraw(rpGrid, 1);
    } else if (CheckCurve()) {
        Edit.remeshState = rsDefined;
    }
    UpdateImplantMenu();
}

void TSaboMainWin::ImplantDblClick(bool shift, bool ctrl)
{
    // Points change only in edit mode.
    if (!Edit.EditMode())
        return;
    // ctrl is passed both to the test and to the point, as its flag.
    if (CursorCell.column == 0 || !Model.CanAppendRemeshCurve(CursorCell.row, ctrl)) {
        qvos::Beep();
        return;
    }
    // Shift erases the point at the cursor's column; otherwise the point there is set to the
    // cursor row.
    if (shift)
        RemeshCurve.Erase(CursorCell.column);
    else
        RemeshCurve.Put(CursorCell.column, CursorCell.row, ctrl);
    Redraw(rpGrid, 1);
}

void TSaboMainWin::p_pmRBgd_DelCrvClick()
{
    // The rubber band's left edge is turned into a cell, so the range runs from that column to the
    // cursor's.
    BCCellInfo left = CursorCell;
    left.x = RBRect.left;
    const bool found = Model.GetCellInfo(left, false);
    // A failed lookup, no cell under the cursor, or nothing erased gives a beep.
    if (found && CursorCell.column != 0 && RemeshCurve.EraseRange(left.column, CursorCell.column)) {
        Redraw(rpGrid, 1);
        UpdateImplantMenu();
    } else {
        qvos::Beep();
    }
}

void TSaboMainWin::p_mmiMesh_DelClick()
{
    if (!Edit.EditMode())
        return;
    // Only a confirmation answered with 1 clears the curve.
    if (MesBoxC(2, Handle(), LoadStr(sidDeleteCurve), "") != 1)
        return;
    RemeshCurve.Clear();
    Redraw(rpGrid, 1);
    UpdateImplantMenu();
}

bool TSaboMainWin::FormKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // Shift+Delete clears the curve in edit mode, the same as the menu item.
    if (key == Qt::Key_Delete && mods == Qt::ShiftModifier && Edit.EditMode()) {
        p_mmiMesh_DelClick();
        return true;
    }
    return false;
}

void TSaboMainWin::keyPressEvent(QKeyEvent* e)
{
    // The keypad modifier is masked out, so the keypad's Delete counts too.
    if (FormKeyDown(e->key(), e->modifiers() & ~Qt::KeypadModifier))
        return;
    TGridBaseWin::keyPressEvent(e);
}

// ---- Redefinition, checks and the re-mesh ----

void TSaboMainWin::p_mmiMesh_ItplClick()
{
    if (!CheckCurve())
        return;
    // The dialog sets the method and parameter, which are kept for the next redefinition.
    if (!TInterpolDlg::Run(this, RemeshCurve.Count(), CurveMethod, CurveParam))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The old redefined curve is dropped first, so a failure leaves none to embed.
    NewCurve.clear();
    // Without a new curve nothing may be embedded: a redefinition that fails after an accepted
    // one takes the implant back to its defined curve.
    auto failed = [this](const std::string& text) {
        if (Edit.remeshState == rsInterpolated || Edit.remeshState == rsAccepted) {
            Edit.remeshState = rsDefined;
            Redraw(rpGrid, 1);
            UpdateImplantMenu();
        }
        QApplication::restoreOverrideCursor();
        MessageBox(0, text);
    };
    int code = 0;
    try {
        // A nonzero code is the method's error, shown together with the method number.
        code = RedefineCurve(Model, RemeshCurve, CurveMethod, CurveParam, NewCurve);
    } catch (const std::bad_alloc&) {
        failed(LoadStr(sidImplantMemory));
        return;
    }
    if (code != 0) {
        failed(FmtLoadStr(sidCurveError, CurveMethod, code));
        return;
    }
    // The new curve is drawn before it is checked, so the user also sees a curve that is refused.
    Edit.remeshState = rsInterpolated;
    Redraw(rpGrid, 1);
    UpdateImplantMenu();
    // CheckNewCurve returns a message id, or 0 for a curve that can be embedded.
    const int failure = CheckNewCurve(Model, NewCurve, Project.Resolution.y);
    QApplication::restoreOverrideCursor();
    if (failure != 0) {
        MessageBox(0, LoadStr(failure));
        return;
    }
    // Only an accepted curve enables the re-mesh.
    Edit.remeshState = rsAccepted;
    UpdateImplantMenu();
}

void TSaboMainWin::p_mmiMesh_MakeClick()
{
    // The new curve needs one depth per vertical: with Nx 10, exactly 10 values.
    if (Edit.remeshState != rsAccepted || static_cast<int>(NewCurve.size()) != Model.GetNx())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Model.DoRemesh(NewCurve.data());
    // rsRemeshed must be set before EndImplant, which otherwise restores the start model.
    Edit.remeshState = rsRemeshed;
    // A horizon is added only when the base dialog chose one with a nonzero id. A top implant
    // leaves the id at 0.
    if (HorToAdd.id != 0)
        Model.Horizons().Add(HorToAdd);
    EndImplant();
    Redraw(kRedrawModel, 0);
    UpdateControls();
    QApplication::restoreOverrideCursor();
}

void TSaboMainWin::p_mmiMesh_ExptClick()
{
    const std::string file = sdm_.ChooseMgForExport();
    if (file.empty())
        return;
    std::string reason;
    // The writer's reason, when given, goes under the write-failure message.
    if (ExportMgCurve(Model, Project, RemeshCurve, file, &reason))
        MessageBox(1, LoadStr(sidMgCreated));
    else
        MessageBox(0, LoadStr(sidFileWrite) + (reason.empty() ? "" : "\n" + reason));
}

// ---- The curve over the model ----

void TSaboMainWin::DrawImplantCurve()
{
    // Nothing is drawn without a plotter, an implant under way, curve points and attributes.
    if (!curvePlotter_ || !ImplantPending() || RemeshCurve.Empty() || CurveAttrs.empty())
        return;
    TCurvePlotter1& cp = *curvePlotter_;
    // The curve follows the model's zoom, scroll and clip.
    TCGridPlotter1& gp = GridPlotter();
    try {
        // The curve plotter copies the grid plotter's pad, initial clip and zoom.
        cp.SizeDrawingPad(&gp.GetDrawingPad());
        cp.SetIniClip(gp.GetIClip());
        if (gp.GetZoomLevel() > 0)
            cp.IncZoom(gp.GetZClip());
    } catch (const std::exception&) {
        return; // a view without a scale shows no model either
    }
    // The redefined curve is drawn only when it exists and matches the vertical count.
    const bool withNew = (Edit.remeshState == rsInterpolated || Edit.remeshState == rsAccepted) &&
                         static_cast<int>(NewCurve.size()) == Model.GetNx();
    int next = 0;
    // The plotter asks for curves one at a time until false is returned. Curve 0 holds the defined
    // points; curve 1 holds the redefined curve in the selection colour.
    cp.OnNextCurve = [&](TCurvePlotter1* p, TCBaseAttr1& attr) {
        // First marks a new drawing pass, so the counter restarts at curve 0.
        if (p->First)
            next = 0;
        const int curve = next++;
        if (curve > 1 || (curve == 1 && !withNew))
            return false;
        CurveAttrs.front().GetBaseAttr(attr);
        p->AddToBuf(BCFPoint(0.0f, FLT_MAX, 0.0f));
        if (curve == 0) {
            for (const TRemeshPoint& q : RemeshCurve.Points())
                p->AddToBuf(Model.GetRemeshPoint(q.col, q.row, q.flag != 0));
        } else {
            attr.Color = CurveAttrs.SelColor;
            // The redefined curve has one point per vertical, placed at that vertical's x.
            for (int i = 0; i < Model.GetNx(); ++i)
                p->AddToBuf(
                    BCFPoint(Model.GetXXValue(i), NewCurve[static_cast<std::size_t>(i)], 0.0f));
        }
        return true;
    };
    cp.DrawAll(false);
    // The callback captures locals by reference, so it is cleared before they go out of scope.
    cp.OnNextCurve = nullptr;
    p_imgMain->update();
}

void TSaboMainWin::p_mmiSet_AttrClick()
{
    // Only accepted attribute changes trigger a redraw.
    if (RunCurveAttrDialog(this, CurveAttrs)) {
        update();
        Redraw(rpGrid, 1);
    }
}
