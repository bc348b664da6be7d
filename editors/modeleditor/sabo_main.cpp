// The model editor window's life and file commands: components, menu rules, the undo copy,
// Undo and Cancel, the settings key, the start-up notice, the close-time save, the backup,
// the horizon definitions and the velocity-column files.
#include "editors/modeleditor/sabo_main.h"

#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/file_commands.h"
#include "editors/modeleditor/sabo_dm.h"
#include "foundation/components/mem_image.h"
#include "foundation/settings/ini_file.h"
#include "model/project/shared_functions.h"
#include "outside/controls/controls.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/startup.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/framework/framework_strings.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

using namespace sabo;

namespace
{

// Section and key of the curve attributes in the settings file.
constexpr char kRemesh[] = "REMESH";
constexpr char kCrvAttr[] = "CrvAttr";
constexpr int kRedrawModel = rpGrid | rpProfile;
// The unstamped load caption is shared by the menu item, tooltip and status tip; a backup save
// stamps a time into it.
constexpr char kLoadCaption[] = "Load Model from Backup File";

// p_pmiSel_RIncClick and p_pmiSel_HMoveClick read the tag back with Tag to choose their operation.
QAction* NewItem(QObject* owner, const char* name, const char* text, int tag = 0)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    SetTag(a, tag);
    return a;
}

// Finds a top-level menu by its exact title, including the ampersand, or returns nullptr.
QMenu* MenuTitled(QMenuBar* bar, const char* title)
{
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

// The default Clock, giving the local hour and minute.
std::pair<int, int> LocalTime()
{
    const QTime t = QTime::currentTime();
    return {t.hour(), t.minute()};
}

} // namespace

TSaboMainWin::TSaboMainWin(TSaboDM& dm, TCModuleSession& session, QWidget* parent)
    : TGridBaseWin(dm, session, parent), sdm_(dm)
{
    FormHelpContext = kModelEditorHelp;
    HorToAdd.hline = 0;
    HorToAdd.id = 0;
    Clock = LocalTime;
    // The program entry has checked the argument; a window made without one allows nothing.
    if (qvos::ParamCount() >= 3)
        TopFlag = ParseTopFlag(qvos::ParamStr(3)).value_or(0);
    // The order matters: the commands connect to the components made first. The implant components
    // connect to items made here, such as p_pmiSel_Top and p_mmiSet_Attr.
    BuildEditorComponents();
    ConnectEditorCommands();
    BuildImplantComponents();
}

TSaboMainWin::~TSaboMainWin() = default;

void TSaboMainWin::BuildEditorComponents()
{
    QMenuBar* bar = menuBar();
    // These menus come from the base window and are found by their titles.
    p_mmFile = MenuTitled(bar, "&File");
    p_mmView = MenuTitled(bar, "&View");
    p_mmSet = MenuTitled(bar, "&Settings");

    p_mmiFile_BSave = NewItem(this, "p_mmiFile_BSave", "Save Model to Backup File");
    p_mmiFile_BLoad = NewItem(this, "p_mmiFile_BLoad", kLoadCaption);
    p_mmiFile_HImp = NewItem(this, "p_mmiFile_HImp", "Import Horizon Definitions...");
    MI_SetImageIndex(p_mmiFile_BSave, TMavDM::imgSave);
    MI_SetImageIndex(p_mmiFile_BLoad, TMavDM::imgOpen);
    // The backup and horizon items go before the File menu's first item, followed by a separator.
    // For an empty menu, value(0) gives nullptr, which appends instead.
    QAction* first = p_mmFile->actions().value(0);
    p_mmFile->insertActions(first, {p_mmiFile_BSave, p_mmiFile_BLoad, p_mmiFile_HImp});
    p_mmFile->insertSeparator(first);

    p_mmiSet_Attr = NewItem(this, "p_mmiSet_Attr", "&Curve Drawing Attributes...");
    p_mmiSet_Attr->setStatusTip("Allows changing drawing attributes for curve to implant");
    p_mmSet->addAction(p_mmiSet_Attr);

    p_bnFileBSave->setVisible(true);
    p_bnFileBLoad->setVisible(true);
    p_bnFileBSave->setToolTip("Save Model to Backup File");
    p_bnFileBLoad->setToolTip(kLoadCaption);
    p_bnFileBLoad->setStatusTip(kLoadCaption);
    p_bnGridUndo = NewItem(this, "p_bnGridUndo", "Undo");
    p_bnGridUndo->setToolTip("Undo");
    p_bnGridUndo->setStatusTip("Undoes last operation");
    p_bnCancel = NewItem(this, "p_bnCancel", "Cancel");
    p_bnCancel->setToolTip("Cancel operation");
    p_bnEndDrag = NewItem(this, "p_bnEndDrag", "Accept");
    p_bnEndDrag->setToolTip("Complete drag-drop");
    p_bnEndDrag->setStatusTip("Completes drag-drop operation");
    p_bnEndDrag->setVisible(false);
    p_tbarMain->insertActions(p_bnViewXZV, {p_bnGridUndo, p_bnCancel, p_bnEndDrag});
    p_tbarMain->insertSeparator(p_bnViewXZV);

    p_pmRBgd_DelCrv = NewItem(this, "p_pmRBgd_DelCrv", "&Delete Points");
    p_pmRBgd->addAction(p_pmRBgd_DelCrv);
    p_pmRBgd_DelCrv->setVisible(false);

    p_pmiVP_Save = NewItem(this, "p_pmiVP_Save", "&Add Velocity Column to VC file...");
    p_pmiVP_Imp = NewItem(this, "p_pmiVP_Imp", "Import &Velocity Column from VC file...");
    p_pmVP->addSeparator();
    p_pmVP->addActions({p_pmiVP_Save, p_pmiVP_Imp});

    // Tags 301 to 309 and 320 to 323 choose the operation in the handlers; the implant items need
    // none.
    p_pmiSel_Ins = NewItem(this, "p_pmiSel_Ins", "Insert--", 301);
    p_pmiSel_Del = NewItem(this, "p_pmiSel_Del", "Delete &Selected...", 302);
    p_pmiSel_RInc = NewItem(this, "p_pmiSel_RInc", "&Double Number of Rows", 303);
    p_pmiSel_RDec = NewItem(this, "p_pmiSel_RDec", "&Halve Number of Rows", 304);
    p_pmiSel_CInc = NewItem(this, "p_pmiSel_CInc", "Double &Number of Columns", 305);
    p_pmiSel_CDec = NewItem(this, "p_pmiSel_CDec", "Halve Number of &Columns", 306);
    p_pmiSel_EdCol = NewItem(this, "p_pmiSel_EdCol", "&Edit Column...", 307);
    p_pmiSel_Hrzn = NewItem(this, "p_pmiSel_Hrzn", "&Add Seismic Horizon...", 308);
    p_pmiSel_HMove = NewItem(this, "p_pmiSel_HMove", "&Move H-Line", 320);
    p_pmiSel_SMove = NewItem(this, "p_pmiSel_SMove", "Move Su&bgrid", 321);
    p_pmiSel_DBF = NewItem(this, "p_pmiSel_DBF", "&With Bottom Fixed", 322);
    p_pmiSel_DTF = NewItem(this, "p_pmiSel_DTF", "With Top Fi&xed", 323);
    p_pmiSel_Top = NewItem(this, "p_pmiSel_Top", "Implant Model &Top");
    p_pmiSel_BLine = NewItem(this, "p_pmiSel_BLine", "Implant Base H-&Line...");
    p_pmiSel_Vel = NewItem(this, "p_pmiSel_Vel", "Edit &Velocity", 309);
    p_pmSel->addSeparator();
    p_pmSel->addActions({p_pmiSel_Ins, p_pmiSel_Del, p_pmiSel_RInc, p_pmiSel_RDec, p_pmiSel_CInc,
                         p_pmiSel_CDec, p_pmiSel_EdCol, p_pmiSel_Hrzn});
    p_pmSel->addSeparator();
    p_pmSel->addActions({p_pmiSel_HMove, p_pmiSel_SMove});
    p_pmiSel_Dfrm = p_pmSel->addMenu("De&form Subgrid");
    p_pmiSel_Dfrm->setObjectName("p_pmiSel_Dfrm");
    p_pmiSel_Dfrm->addActions({p_pmiSel_DBF, p_pmiSel_DTF});
    p_pmSel->addSeparator();
    p_pmSel->addActions({p_pmiSel_Top, p_pmiSel_BLine});
    p_pmSel->addSeparator();
    p_pmSel->addAction(p_pmiSel_Vel);
    // The spectrum's "Assign to Selected" changes the model: the editor offers it.
    p_pmiSP_Assign->setVisible(true);

    // The drag handle is a 15-pixel child of the main image. It stays hidden until a drag starts,
    // and its mouse events go through eventFilter.
    p_imgDrag = new QLabel(p_imgMain);
    p_imgDrag->setObjectName("p_imgDrag");
    p_imgDrag->setFixedSize(15, 15);
    p_imgDrag->setAlignment(Qt::AlignCenter);
    p_imgDrag->setText("+");
    p_imgDrag->setCursor(Qt::CrossCursor);
    p_imgDrag->setAttribute(Qt::WA_TranslucentBackground);
    p_imgDrag->hide();
    p_imgDrag->installEventFilter(this);
}

void TSaboMainWin::ConnectEditorCommands()
{
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    // Menu items and buttons for the same command share one handler.
    for (QAction* a : {p_mmiFile_BSave, p_bnFileBSave})
        on(a, [this] { p_mmiFile_BSaveClick(); });
    for (QAction* a : {p_mmiFile_BLoad, p_bnFileBLoad})
        on(a, [this] { p_mmiFile_BLoadClick(); });
    on(p_mmiFile_HImp, [this] { p_mmiFile_HImpClick(); });
    on(p_bnGridUndo, [this] { p_bnGridUndoClick(); });
    on(p_bnCancel, [this] { p_bnCancelClick(); });
    on(p_bnEndDrag, [this] { p_bnEndDragClick(); });
    on(p_pmiVP_Save, [this] { p_pmiVP_SaveClick(); });
    on(p_pmiVP_Imp, [this] { p_pmiVP_ImpClick(); });
    on(p_pmiSel_Ins, [this] { p_pmiSel_InsClick(); });
    // All of these go to p_pmiSel_RIncClick, which tells them apart by tag.
    for (QAction* a : {p_pmiSel_Del, p_pmiSel_RInc, p_pmiSel_RDec, p_pmiSel_CInc, p_pmiSel_CDec,
                       p_pmiSel_EdCol, p_pmiSel_Vel})
        on(a, [this, a] { p_pmiSel_RIncClick(Tag(a)); });
    on(p_pmiSel_Hrzn, [this] { p_pmiSel_HrznClick(); });
    for (QAction* a : {p_pmiSel_HMove, p_pmiSel_SMove, p_pmiSel_DBF, p_pmiSel_DTF})
        on(a, [this, a] { p_pmiSel_HMoveClick(Tag(a)); });
    // A selection is the moment an operation may follow: the undo copy is taken then. These
    // items select on an unselected model, so the copy without the new selection is the
    // model as it was before it.
    for (QAction* a : {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer, p_pmiGrid_SelCell,
                       p_pmiGrid_SelRow, p_pmiGrid_SelCol, p_pmiGrid_SelLayer, p_pmiGrid_SelAll})
        on(a, [this, a] {
            // While an implant waits for its base row, the undo copy is the model of its start.
            if (ImplantPending()) {
                // While an implant waits, only the row item acts, feeding the base row. Other
                // selections do nothing, so the start model stays the undo copy.
                if (a == p_pmiGrid_SelRow)
                    p_pmiGrid_RowClick();
                return;
            }
            TakeUndo();
            UndoModel.UnselectCells();
        });

    // The mouse on the main image and the profile's popup go through the editor's state.
    disconnect(p_imgMain, &TMemImage::OnMouseDown, this, &TGridBaseWin::p_imgMainMouseDown);
    // The base window's mouse handlers are replaced by filtered ones that respect a drag or an
    // implant.
    disconnect(p_imgMain, &TMemImage::OnMouseUp, this, &TGridBaseWin::p_imgMainMouseUp);
    disconnect(p_imgMain, &TMemImage::OnDblClick, this, &TGridBaseWin::p_imgMainDblClick);
    disconnect(p_imgVP, &QWidget::customContextMenuRequested, this, nullptr);
    connect(p_imgMain, &TMemImage::OnMouseDown, this,
            [this](TMouseButton b, TShiftState s, int x, int y) {
                // Presses are ignored while a drag or an implant runs.
                if (!Dragging() && !ImplantPending())
                    p_imgMainMouseDown(b, s, x, y);
            });
    connect(p_imgMain, &TMemImage::OnMouseUp, this,
            [this](TMouseButton b, TShiftState s, int x, int y) {
                if (Dragging())
                    return;
                // During an implant, a right release is swallowed when a subgrid could be selected
                // or the remesh state is nonzero, so the base handler never gets it.
                if (b == mbRight && ImplantPending() &&
                    (CanSelectSubgrid() || Edit.remeshState != 0))
                    return;
                p_imgMainMouseUp(b, s, x, y);
            });
    connect(p_imgMain, &TMemImage::OnDblClick, this, [this] {
        // In an implant a double click edits the curve, with Shift and Ctrl read at the moment of
        // the click.
        if (ImplantPending()) {
            const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
            ImplantDblClick(m & Qt::ShiftModifier, m & Qt::ControlModifier);
            return;
        }
        if (Dragging())
            return;
        // A double click on an unselected model may select, so the undo copy is taken first, as
        // for the selection items.
        if (!Model.IsSelected())
            TakeUndo();
        p_imgMainDblClick();
    });
    connect(p_imgVP, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!Dragging() && !ImplantPending())
            p_pmVP->popup(p_imgVP->mapToGlobal(at));
    });
}

// ---- Overrides ----

TMavDM* TSaboMainWin::GetDM()
{
    return &sdm_;
}

void TSaboMainWin::SetAppInfo()
{
    AppInfo.ProgId = static_cast<std::int16_t>(TCIpmSenderId::ModelEditor);
    AppInfo.Name = "Model Editor";
    AppInfo.Acronym = "SABO";
    AppInfo.LaunchNo = Session().Serial();
    AppInfo.ModelFromNode = 0;
    AppInfo.LoadMask = 1;
    AppInfo.AuxMask = 1;
    AppInfo.LoadFlag = 0;
}

std::string TSaboMainWin::LoadStr(int id) const
{
    // Editor strings come first; an id the editor lacks falls back to the base window's table.
    std::string text = sabo::LoadStr(id);
    return text.empty() ? TGridBaseWin::LoadStr(id) : text;
}

void TSaboMainWin::MessageBox(int kind, const std::string& text)
{
    MesBoxC(kind, Handle(), text, "");
}

void TSaboMainWin::AfterStartUp()
{
    // Only projects of kind pkRZStudy look for a horizon table.
    if (Project.Kind != pkRZStudy)
        return;
    int wave = 0;
    const std::string table = FindHrzDbFile(Project.NodeDir, wave);
    if (table.empty())
        return;
    // The table's wave number divided by 10 is looked up as a horizon id: wave 230 looks for id
    // 23. A missing id brings a notice.
    if (Model.Horizons().IndexOfId(wave / 10, -1) < 0)
        MessageBox(1, FmtLoadStr(sidHrzFileAwaiting, wave));
}

void TSaboMainWin::Render(int parts, int flag)
{
    // The handle is hidden while the base draws. It is then put back at the anchor's screen place,
    // which zoom or scroll may have moved.
    const bool dragging = Dragging();
    if (dragging)
        p_imgDrag->hide();
    TGridBaseWin::Render(parts, flag);
    // The implant curve is drawn over the fresh model image.
    DrawImplantCurve();
    if (dragging) {
        PlaceDragHandle();
        p_imgDrag->show();
    }
}

void TSaboMainWin::BeforeClose()
{
    // An empty model has nothing to save.
    if (Model.GetNx() == 0)
        return;
    // An unfinished implant is discarded; the moves of a drag in progress stay.
    if (ImplantPending())
        Model = UndoModel;
    std::string reason;
    // A failed save is thrown as runtime_error, with the reason as its message.
    if (!SaveModelAtClose(Model, Project.NodeDir, AppInfo.AuxMask, reason))
        throw std::runtime_error(reason);
}

int TSaboMainWin::LoadSettings(qvset::IniFile& ini)
{
    TCurveDrawAttr a;
    a.Load(ini, kRemesh, kCrvAttr, 'A');
    // Nodes and links are always shown, whatever the file holds.
    a.ShowNodes = true;
    a.ShowLinks = true;
    // 1 is the library's default attribute colour, which the curve shows in black.
    if (a.NodeColor == 1)
        a.NodeColor = 0;
    CurveAttrs.clear();
    CurveAttrs.push_back(a);
    return 0;
}

void TSaboMainWin::SaveSettings(qvset::IniFile& ini)
{
    // The base settings are saved first; the curve attributes follow only when some are loaded.
    TGridBaseWin::SaveSettings(ini);
    if (!CurveAttrs.empty())
        CurveAttrs.front().Save(ini, kRemesh, kCrvAttr);
}

void TSaboMainWin::UpdateMenus(bool withImages)
{
    const TMenuRules r =
        MenuRules(Edit, ViewState[vsUndo], ViewState[vsBackupSaved], Model.GetHors() > 0);
    p_mmFile->menuAction()->setEnabled(r.file);
    p_bnFileBSave->setEnabled(r.file);
    p_mmiFile_HImp->setEnabled(r.horizonImport);
    p_mmView->menuAction()->setEnabled(r.view);
    p_mmSet->menuAction()->setEnabled(r.settings);
    p_mmiFile_BLoad->setEnabled(r.backupLoad);
    p_bnFileBLoad->setEnabled(r.backupLoad);
    p_mmiSet_Grid->setEnabled(r.gridProperties);
    p_bnViewXZV->setEnabled(r.hintsAndGrid);
    p_bnSetGM->setEnabled(r.hintsAndGrid);
    p_bnGridUndo->setEnabled(r.undo);
    p_bnCancel->setEnabled(r.cancel);
    TGridBaseWin::UpdateMenus(withImages);
}

void TSaboMainWin::PrepareRBPopup()
{
    // During an implant, the rubber band's selection items give way to deleting curve points,
    // which works only in edit mode.
    const bool implant = ImplantPending();
    for (QAction* a : {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer})
        a->setVisible(!implant);
    p_pmRBgd_DelCrv->setVisible(implant);
    p_pmRBgd_DelCrv->setEnabled(Edit.EditMode());
    TGridBaseWin::PrepareRBPopup();
}

// ---- Undo and Cancel ----

void TSaboMainWin::TakeUndo()
{
    // Vectors keep their storage between copies, so a large model is copied in place.
    UndoModel = Model;
}

void TSaboMainWin::RestoreUndo()
{
    Model = UndoModel;
    AnchorCell.column = 0;
    ShowSelectionLabel(false);
    KeepProfileColumn();
}

void TSaboMainWin::KeepProfileColumn()
{
    // A column past the model's last would show no profile, and a column import there would
    // report a replacement that never happened.
    ProfileColumn = std::clamp(ProfileColumn, 1, std::max(1, Model.GetNx() - 1));
}

void TSaboMainWin::p_bnGridUndoClick()
{
    // Undo acts once: vsUndo is cleared after the restore, and the next change sets it again.
    if (!ViewState[vsUndo])
        return;
    RestoreUndo();
    Redraw(kRedrawModel, 0);
    ViewState.reset(vsUndo);
    UpdateControls();
}

void TSaboMainWin::p_bnCancelClick()
{
    // Cancelling a drag ends it and restores the copy taken at the selection, dropping all its
    // moves. Cancelling an implant restores the start model through EndImplant.
    if (Dragging()) {
        EndDrag();
        RestoreUndo();
        ViewState.reset(vsUndo);
        UpdateControls();
    } else if (ImplantPending()) {
        EndImplant();
    }
    Redraw(kRedrawModel, 0);
}

// ---- Backup ----

void TSaboMainWin::p_mmiFile_BSaveClick()
{
    std::string reason;
    // A failed save leaves the captions and the saved flag as they were.
    if (!SaveBackup(Model, Project.NodeDir, AppInfo.AuxMask, reason)) {
        MessageBox(0, sabo::LoadStr(sidBackupSave) + "\n" + reason);
        return;
    }
    // The load caption is stamped with the save's hour and minute, taken from Clock.
    const auto [hour, minute] = Clock();
    const std::string caption =
        StampBackupCaption(p_mmiFile_BLoad->text().toStdString(), hour, minute);
    p_mmiFile_BLoad->setText(QString::fromStdString(caption));
    const std::string hint = StampBackupHint(p_bnFileBLoad->toolTip().toStdString(), caption);
    // The tooltip keeps only the part before the first '|'; the status tip shows the full caption.
    p_bnFileBLoad->setToolTip(QString::fromStdString(hint.substr(0, hint.find('|'))));
    p_bnFileBLoad->setStatusTip(QString::fromStdString(caption));
    // vsBackupSaved feeds MenuRules, which decides whether the load items are enabled.
    ViewState.set(vsBackupSaved);
    UpdateControls();
}

void TSaboMainWin::p_mmiFile_BLoadClick()
{
    BCEQuasiGrid before = Model;
    std::string reason;
    if (!LoadBackup(Model, Project.NodeDir, AppInfo.LoadMask, reason)) {
        // The load leaves the grid as it was, the copy makes sure of it, and the undo of the
        // operation before stays.
        Model = std::move(before);
        MessageBox(0, sabo::LoadStr(sidBackupLoad) + (reason.empty() ? "" : "\n" + reason));
        return;
    }
    // Only a load that succeeds turns the copy into the undo model.
    UndoModel = std::move(before);
    ViewState.set(vsUndo);
    KeepProfileColumn();
    // GridManager().Space is divided by 100: a Space of 250 passes 2.5.
    Model.CorrectUpperBound(static_cast<float>(GridManager().Space) / 100.0f);
    Redraw(kRedrawModel, 0);
    UpdateControls();
    // A load that succeeds may still return a reason, shown as information.
    if (!reason.empty())
        MessageBox(1, reason);
}

// ---- Horizon definitions ----

void TSaboMainWin::p_mmiFile_HImpClick()
{
    // Definitions are imported only into a model without horizons, the same count that MenuRules
    // receives.
    if (Model.GetHors() > 0)
        return;
    const std::optional<std::string> file = sdm_.ChooseHorizonDefinitions();
    if (!file)
        return;
    // A nonzero id is the message for a failed import; the menus are updated either way.
    const int id = ImportHorizonDefinitions(Model, Waves, *file, Project.NodeDir);
    if (id != 0) {
        MessageBox(0, LoadStr(id));
        UpdateMenus(true);
        return;
    }
    Redraw(rpGrid, 0);
    UpdateMenus(true);
}

// ---- Velocity columns ----

void TSaboMainWin::p_pmiVP_SaveClick()
{
    const std::string file = sdm_.ChooseVcForExport();
    if (file.empty())
        return;
    std::string reason;
    // The column shown in the profile is the one written, in the project's velocity format.
    if (Model.ExportVelColToFile(file, ProfileColumn, Project.GetVarFormat('V'), &reason))
        MessageBox(1, FmtLoadStr(sidColumnAdded, ProfileColumn));
    else
        MessageBox(0, LoadStr(sidFileWrite) + (reason.empty() ? "" : "\n" + reason));
}

void TSaboMainWin::p_pmiVP_ImpClick()
{
    std::string file;
    if (!sdm_.ChooseVcForImport(file))
        return;
    // The undo of the last operation stays until the import has changed the model.
    BCEQuasiGrid before = Model;
    // The column is imported at ProfileColumn, which KeepProfileColumn holds within the model.
    const TColumnImportReport r = ImportVelocityColumn(Model, file, ProfileColumn);
    if (!r.ok) {
        Model = std::move(before);
        // Only a format error carries a value in its message.
        MessageBox(0, r.id == sidFileFormat ? FmtLoadStr(r.id, r.value) : LoadStr(r.id));
        return;
    }
    UndoModel = std::move(before);
    Redraw(kRedrawModel, 0);
    ViewState.set(vsUndo);
    UpdateControls();
    // A successful import also reports a message formatted with its value.
    MessageBox(1, FmtLoadStr(r.id, r.value));
}
