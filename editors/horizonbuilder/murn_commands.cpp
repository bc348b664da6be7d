// The horizon builder's commands: building, refining, editing, saving, reloading, discarding
// and exporting the envelope, the menu state that follows from it, the child programs it
// starts and the records they send back.
#include "editors/horizonbuilder/murn_bndvel_dlg.h"
#include "editors/horizonbuilder/murn_dm.h"
#include "editors/horizonbuilder/murn_main_win.h"
#include "foundation/components/mem_image.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/process.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace
{

// The kinds of box passed to MesBoxC; below, a return of 1 from a question box is taken as consent
// and anything else stops the command.
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;
constexpr int kMbConfirm = 3;
constexpr int kMbWarnQuestion = 4;

} // namespace

// Any change to the envelope marks the boundary velocities as absent, so the velocity dialog turns
// off and, for a head wave, so do BLN export and removing "eik".
void TMurnMainWin::EnvelopeChanged()
{
    mdm_.SetHasBndVel(false);
}

// ---- Horizon commands ----

void TMurnMainWin::p_mmiHrz_BuildClick()
{
    {
        // The wait cursor covers only the braced block; the early return for an empty load also
        // ends it.
        qvui::WaitCursor busy;
        Envelope.clear();
        Selection.clear();
        auto work = std::make_unique<TCQV2Curve>();
        mdm_.LoadFps(*work);
        // With no feasible points loaded, Build ends with an empty undo curve and leaves
        // RefineLevel and ModifiedCount as they were.
        if (work->empty()) {
            UndoCurve = std::make_unique<TCQV2Curve>();
            MesBoxC(kMbError, Handle(), LoadStr(sidEnvelopeError), "");
            return;
        }
        // Run minima are marked and the marked points then dropped, so the envelope keeps only
        // what survives that pass.
        work->MarkRunMinima();
        work->RemoveBadPoints();
        Envelope = *work;
        // The undo copy holds no earlier envelope: Undo stays off until the next change.
        UndoCurve = std::make_unique<TCQV2Curve>();
        ViewState.reset(vsEnvelopeUndo);
        // The horizon buffer is sized to the envelope's new point count before the redraw reads
        // it.
        EnsureHorizonBuffer(Envelope.size());
        Redraw(rpGrid, 0);
    }
    // A fresh envelope starts refining at level 1, and level 1 is also recorded as the saved
    // level.
    RefineLevel = 1;
    SavedRefineLevel = 1;
    ++ModifiedCount;
    EnvelopeChanged();
    UpdateControls();
}

void TMurnMainWin::p_mmiHrz_RefineClick()
{
    // Refine does nothing without an envelope or with a level outside 1 to kMaxRefineLevel; the
    // menu is off in those cases as well.
    if (Envelope.empty() || RefineLevel < 1 || RefineLevel > kMaxRefineLevel)
        return;
    // The point count before the pass tells whether this level removed anything.
    const std::size_t before = Envelope.size();
    {
        qvui::WaitCursor busy;
        *UndoCurve = Envelope;
        Envelope.MarkFluctuations(RefineLevel);
        Envelope.RemoveBadPoints();
        Selection.clear();
        Redraw(rpGrid, 0);
        ++ModifiedCount;
        ViewState.set(vsEnvelopeUndo);
        EnvelopeChanged();
        UpdateControls();
    }
    // If points were removed, the level stays so the same level can be run again.
    if (Envelope.size() != before)
        return;
    // A pass that removed nothing moves to the next level. Past kMaxRefineLevel, the exhausted
    // message is shown and UpdateMenus turns Refine off.
    ++RefineLevel;
    UpdateControls();
    MesBoxC(kMbInformation, Handle(),
            LoadStr(RefineLevel <= kMaxRefineLevel ? sidRefineNoChange : sidRefineExhausted), "");
}

void TMurnMainWin::p_pmRefinePopup()
{
    // The menu is rebuilt on each popup, so it always starts at the current level.
    p_pmRefine->clear();
    if (RefineLevel < 1 || RefineLevel > kMaxRefineLevel)
        return;
    auto* group = new QActionGroup(p_pmRefine);
    // Only the current level and those above it are offered, so a level once passed cannot be
    // chosen again.
    for (int level = RefineLevel; level <= kMaxRefineLevel; ++level) {
        QAction* item = p_pmRefine->addAction(QString::fromStdString(LoadStr(sidRefineLevel)) +
                                              QString::number(level));
        item->setStatusTip(QString::fromStdString(LoadStr(sidRefineHint)));
        item->setCheckable(true);
        item->setChecked(level == RefineLevel);
        item->setActionGroup(group);
        SetTag(item, level);
        // The level is read back from the action's tag; choosing one only sets RefineLevel and
        // does not refine.
        connect(item, &QAction::triggered, this, [this, item] {
            RefineLevel = static_cast<std::int16_t>(Tag(item));
            item->setChecked(true);
            UpdateControls();
        });
    }
}

void TMurnMainWin::p_mmiHrz_UndoClick()
{
    // Only one step can be undone: the flag is cleared here and set again only by the next edit.
    if (!ViewState[vsEnvelopeUndo] || !UndoCurve)
        return;
    {
        qvui::WaitCursor busy;
        Envelope = *UndoCurve;
        Selection.clear();
        EnsureHorizonBuffer(Envelope.size());
        Redraw(rpGrid, 0);
    }
    ViewState.reset(vsEnvelopeUndo);
    // The count goes down by one, matching the single increment of the edit being undone.
    --ModifiedCount;
    EnvelopeChanged();
    UpdateControls();
}

void TMurnMainWin::p_pmiSel_ExclClick()
{
    if (Selection.empty())
        return;
    // At least two points must remain: with 10 points and 9 selected, 1 would be left, so the
    // command is refused.
    if (Envelope.size() - Selection.size() <= 1) {
        MesBoxC(kMbInformation, Handle(), LoadStr(sidTwoPointsLeft), "");
        return;
    }
    *UndoCurve = Envelope;
    // Only the captured points go: points between two of them that the band missed stay.
    std::vector<int> gone = Selection;
    // Sorted high to low, so erasing one index does not shift the indices still to be erased.
    std::sort(gone.rbegin(), gone.rend());
    for (int i : gone)
        if (i >= 0 && i < static_cast<int>(Envelope.size()))
            Envelope.erase(Envelope.begin() + i);
    // The cursor is reset, since the index it held may now point at a different point or past the
    // end.
    Envelope.cursor = -1;
    Selection.clear();
    Redraw(rpGrid, 0);
    ViewState.set(vsEnvelopeUndo);
    ++ModifiedCount;
    EnvelopeChanged();
    UpdateControls();
}

void TMurnMainWin::p_mmiFile_SaveClick()
{
    if (Envelope.empty())
        return;
    // The stored velocities go with the save even when a change of the envelope has already
    // parted them from it.
    if ((mdm_.HasBndVel() || mdm_.StoredBndVel()) &&
        MesBoxC(kMbWarnQuestion, Handle(), LoadStr(sidBndVelLost), "") != 1)
        return;
    // SaveHorizon returns the number of points stored, or a negative number on failure.
    const int n = mdm_.SaveHorizon(Envelope);
    if (n < 0) {
        MesBoxC(kMbError, Handle(), LoadStr(sidSaveFailed) + "\n" + mdm_.LastError(), "");
        return;
    }
    const int size = static_cast<int>(Envelope.size());
    if (n < size) {
        // The box reports how many points were stored out of how many there are.
        MesBoxC(kMbInformation, Handle(), MurnFillNumbers(LoadStr(sidNotAllSaved), {n, size}), "");
        // With nothing stored, ModifiedCount stays as it was and the envelope is kept for another
        // attempt.
        if (n == 0)
            return;
        // Row i of the stored horizon must stay envelope point i: the envelope becomes what
        // was stored.
        if (!mdm_.LoadHorizon(Envelope))
            MesBoxC(kMbError, Handle(), mdm_.LastError(), "");
        Selection.clear();
        Redraw(rpGrid, 0);
    }
    // Only after a save that stored points does the envelope count as saved; RecheckEik then
    // refreshes the "eik" state for the menus.
    ModifiedCount = 0;
    mdm_.RecheckEik();
    UpdateControls();
}

void TMurnMainWin::p_mmiFile_LoadClick()
{
    // A reload asks first only when there is an envelope to lose.
    if (!Envelope.empty() && MesBoxC(kMbWarnQuestion, Handle(), LoadStr(sidConfirmReload), "") != 1)
        return;
    TCQV2Curve stored;
    if (!mdm_.LoadHorizon(stored)) {
        MesBoxC(kMbError, Handle(), mdm_.LastError(), "");
        return;
    }
    // A table emptied or removed meanwhile gives nothing back: the unsaved envelope stays.
    if (stored.empty())
        return;
    // The undo curve is emptied so that Undo cannot bring back an envelope from before the reload.
    UndoCurve = std::make_unique<TCQV2Curve>();
    Envelope = std::move(stored);
    Selection.clear();
    EnsureHorizonBuffer(Envelope.size());
    Redraw(rpGrid, 0);
    // The level recorded at the last build or discard comes back with the stored horizon.
    RefineLevel = SavedRefineLevel;
    // A stored horizon without a stored level is refined from level 1, as at start-up.
    if (RefineLevel == 0)
        RefineLevel = 1;
    // The envelope is the stored horizon again: nothing is left to save or to undo.
    ModifiedCount = 0;
    ViewState.reset(vsEnvelopeUndo);
    UpdateControls();
}

void TMurnMainWin::p_mmiHrz_DelHorClick()
{
    if (MesBoxC(kMbWarnQuestion, Handle(), LoadStr(sidConfirmDiscard), "") != 1)
        return;
    // Repainted so that the area under the closed box is drawn before the wait.
    repaint();
    bool removed = false;
    {
        qvui::WaitCursor busy;
        removed = mdm_.RemoveNodeTable('H');
    }
    // If the table could not be removed, the envelope and levels are left untouched.
    if (!removed) {
        MesBoxC(kMbInformation, Handle(), LoadStr(sidRemoveBusy), "");
        return;
    }
    Envelope.clear();
    if (UndoCurve)
        UndoCurve->clear();
    Selection.clear();
    Redraw(rpGrid, 0);
    ModifiedCount = 0;
    // Level 0 turns Refine off until the next build or load; a later load then starts at level 1.
    RefineLevel = 0;
    SavedRefineLevel = 0;
    try {
        // A failure to save the view settings is reported but does not stop the discard.
        SaveViewSettings();
    } catch (const std::exception& e) {
        TellSaveFailure({e.what()});
    }
    mdm_.SetHasBndVel(false);
    ViewState.reset(vsEnvelopeUndo);
    UpdateControls();
}

void TMurnMainWin::p_mmiServ_DelTableClick(char table)
{
    if (MesBoxC(kMbConfirm, Handle(), LoadStr(sidConfirmRemove), "") != 1)
        return;
    bool removed = false;
    {
        qvui::WaitCursor busy;
        removed = mdm_.RemoveNodeTable(table);
    }
    // The busy message is shown, but the redraw and menu update still run either way.
    if (!removed)
        MesBoxC(kMbInformation, Handle(), LoadStr(sidRemoveBusy), "");
    // Only removing the feasible points table can change the picture, and only while that layer is
    // shown.
    if (table == 'F' && SRAttr[kAttrFps].Visible)
        Redraw(rpGrid, 0);
    UpdateControls();
}

void TMurnMainWin::p_mmiHrz_AllFpsClick()
{
    if (!mdm_.FpsOpen())
        return;
    try {
        // The filter of the feasible points table is toggled; the menu's check mark shows the
        // unfiltered state.
        mdm_.p_tabFPS.SetFiltered(!mdm_.p_tabFPS.Filtered());
    } catch (const qvdb::TableError& e) {
        MesBoxC(kMbError, Handle(), e.what(), "");
    }
    // The redraw and menu update also run after a table error, so they show the table's actual
    // state.
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TMurnMainWin::p_mmiFile_BLNClick()
{
    const auto chosen = qvos::AskPath("save", "", Project.Impex, LoadStr(sidBlnFilter));
    if (!chosen)
        return;
    repaint();
    // The chosen name's extension is replaced by the BLN extension from the string table.
    const std::string name =
        std::filesystem::path(*chosen).replace_extension(LoadStr(sidBlnExt)).string();
    bool ok = false;
    {
        qvui::WaitCursor busy;
        ok = mdm_.ExportBln(name, Project);
    }
    if (!ok)
        MesBoxC(kMbError, Handle(), LoadStr(sidBlnFailed) + "\n" + mdm_.LastError(), "");
}

void TMurnMainWin::p_mmiHrz_VbShowClick()
{
    if (!mdm_.HasBndVel())
        return;
    // The model's left and right edges give the dialog's X range, and BndVelSmoothing is updated
    // in place when the dialog saves; its return value is not used.
    DisplayBndVelDlg(this, Handle(), mdm_, Project, Project.ModelRect.left, Project.ModelRect.right,
                     BndVelSmoothing);
    // Called without a position, as HandleBndVelPoint also does before placing a new hint, so the
    // hint left by the dialog's records is cleared.
    PtrHint.MoveTo();
}

// ---- Menu state ----

void TMurnMainWin::UpdateMenus(bool withImages)
{
    // The base menus are updated without images first; images come once, at the end, if asked for.
    TDunaiMainWin::UpdateMenus(false);
    const bool any = !Envelope.empty();
    const bool fps = mdm_.FpsOpen();
    const bool hrz = mdm_.HrzExists();
    const bool bndVel = mdm_.HasBndVel();
    const bool head = HeadWave();
    // Save needs unsaved changes, and Load needs both a stored horizon and changes that a reload
    // would discard.
    p_mmiFile_Save->setEnabled(any && ModifiedCount != 0);
    p_mmiFile_Load->setEnabled(hrz && ModifiedCount != 0);
    // BLN export needs a saved envelope and, for a head wave, boundary velocities.
    p_mmiFile_BLN->setEnabled(any && ModifiedCount == 0 && (!head || bndVel));
    // Build is offered only when there is no envelope, so Discard must come first.
    p_mmiHrz_Build->setEnabled(!any && fps);
    p_mmiHrz_AllFps->setEnabled(fps);
    p_mmiHrz_AllFps->setChecked(fps && mdm_.p_tabFPS.Active() && !mdm_.p_tabFPS.Filtered());
    p_mmiHrz_Refine->setEnabled(any && RefineLevel >= 1 && RefineLevel <= kMaxRefineLevel);
    p_mmiHrz_Undo->setEnabled(ViewState[vsEnvelopeUndo]);
    p_mmiHrz_DelHor->setEnabled(any);
    // Evaluating boundary velocities needs both the "eik" data and a stored horizon.
    p_mmiHrz_Vbnd->setEnabled(mdm_.EikExists() && hrz);
    p_mmiHrz_VbShow->setEnabled(hrz && bndVel);
    // The horizon is saved from the feasible points: they stay while it is unsaved.
    p_mmiServ_DelFps->setEnabled(fps && any && ModifiedCount == 0);
    p_mmiServ_DelEik->setEnabled(mdm_.EikExists() && (!head || bndVel));
    p_bnHrzBuild->setEnabled(p_mmiHrz_Build->isEnabled());
    p_bnHrzRefine->defaultAction()->setEnabled(p_mmiHrz_Refine->isEnabled());
    p_bnHrzUndo->setEnabled(p_mmiHrz_Undo->isEnabled());
    p_bnHrzVbnd->setEnabled(p_mmiHrz_Vbnd->isEnabled());
    p_bnHrzVbShow->setEnabled(p_mmiHrz_VbShow->isEnabled());
    // A running builder or evaluator keeps the window.
    if (FpsBuilderWnd != 0 || BndVelEvalWnd != 0)
        setEnabled(false);
    if (!withImages)
        return;
    // The base class sets the images of the ordinary actions.
    TDunaiMainWin::UpdateMenus(true);
    // The refine button is a widget on the bar: its picture comes apart.
    QAction* refine = p_bnHrzRefine->defaultAction();
    // The icon is looked up by the action's own image index and sized to the toolbar's icons.
    refine->setIcon(GetDM()->p_imlMain.Icon(MI_ImageIndex(refine)));
    p_bnHrzRefine->setIconSize(p_tbarMain->iconSize());
}

// ---- Child programs ----

bool TMurnMainWin::StartChild(Child kind, const std::vector<std::string>& command)
{
    // A program that cannot be started returns false, and nothing is watched.
    std::unique_ptr<qvos::Process> child = qvos::StartProcess(command);
    if (!child)
        return false;
    // The watcher is created on the first start and then serves every later child.
    if (!children_)
        children_ = std::make_unique<qvui::ChildWatch>(Session().Port(), this);
    // The started process's id is kept in the field for its kind, replacing any earlier one.
    pid_t& followed = kind == Child::Fps ? fpsPid_ : kind == Child::BndVel ? bndVelPid_ : depthPid_;
    // The callback looks the field up again when it runs, so it matches only the latest child of
    // that kind; ends of older children are ignored.
    followed = children_->Watch(std::move(child), [this, kind](const qvui::ChildEnd& end) {
        pid_t& pid = kind == Child::Fps ? fpsPid_ : kind == Child::BndVel ? bndVelPid_ : depthPid_;
        if (end.pid != pid)
            return;
        pid = 0;
        // A child that already sent its closing record has been handled by the record handler.
        if (end.byRecord)
            return;
        // Gone without its closing record: handled as a failed end, so the window does not
        // stay disabled.
        if (kind == Child::Fps && FpsBuilderWnd != 0)
            FpsBuilderEnded(1);
        else if (kind == Child::BndVel && BndVelEvalWnd != 0)
            BndVelEvalEnded(1);
        else if (kind == Child::Depth)
            DepthEvalWnd = 0;
    });
    return true;
}

void TMurnMainWin::p_mmiHrz_FPSClick()
{
    if ((mdm_.FpsOpen() || !Envelope.empty()) &&
        MesBoxC(kMbWarnQuestion, Handle(), LoadStr(sidFpsDestroyed), "") != 1)
        return;
    repaint();
    mdm_.CloseTables();
    Envelope.clear();
    if (UndoCurve)
        UndoCurve->clear();
    Selection.clear();
    Redraw(rpGrid, 0);
    ViewState.reset(vsEnvelopeUndo);
    UpdateControls();
    // The head wave uses one builder program and the other wave another; both receive the node
    // folder, this window's handle and the wave.
    const char* program = HeadWave() ? "lusk.exe" : "vesk.exe";
    // Tables and envelope are closed and cleared first, so the builder can replace them; on
    // success the window waits for its records.
    if (StartChild(Child::Fps, MurnChildCommand(program, Project.NodeDir, Handle(), WaveId)))
        return;
    // If the start fails, the feasible points and the stored horizon are opened again, so the
    // window shows what it showed before.
    MesBoxC(kMbError, Handle(), LoadStr(sidFpsLaunch), "");
    mdm_.OpenFps();
    if (!mdm_.LoadHorizon(Envelope))
        MesBoxC(kMbError, Handle(), mdm_.LastError(), "");
    EnsureHorizonBuffer(Envelope.size());
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TMurnMainWin::p_mmiHrz_VbndClick()
{
    // The evaluator works from the stored horizon, so unsaved changes must be saved first.
    if (ModifiedCount != 0) {
        MesBoxC(kMbInformation, Handle(), LoadStr(sidSaveBeforeBndVel), "");
        return;
    }
    const TPoint size = Model.GetGridSize();
    // The grid size goes to the evaluator as rows, then columns.
    if (!StartChild(Child::BndVel, MurnChildCommand("tuskel.exe", Project.NodeDir, Handle(), WaveId,
                                                    {size.y, size.x})))
        MesBoxC(kMbError, Handle(), LoadStr(sidBndVelLaunch), "");
}

void TMurnMainWin::p_mmiServ_QuibClick()
{
    // If a depth evaluator is already running, its window is asked to restore itself instead of
    // starting a second one.
    if (DepthEvalWnd != 0) {
        TCInterProcMes(Handle(), TCIpmSenderId::HorizonBuilder, mmcRestore, std::uint32_t(0))
            .Post(DepthEvalWnd, ipcCommand);
        return;
    }
    if (!StartChild(Child::Depth, MurnChildCommand("quib.exe", Project.NodeDir, Handle(), WaveId)))
        MesBoxC(kMbError, Handle(), LoadStr(sidBndVelLaunch), "");
}

void TMurnMainWin::FpsBuilderEnded(std::uint32_t value)
{
    // The window comes back first, whatever the builder's result.
    FpsBuilderWnd = 0;
    setEnabled(true);
    // The builder writes "eik.db" on success and removes it after a failed first stage.
    mdm_.RecheckEik();
    // A nonzero value is a failure, and the tables stay closed; 0 opens the new feasible points
    // and redraws.
    if (value != 0) {
        UpdateControls();
        return;
    }
    mdm_.OpenFps();
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TMurnMainWin::BndVelEvalEnded(std::uint32_t value)
{
    BndVelEvalWnd = 0;
    setEnabled(true);
    // Only a result of 0 marks boundary velocities as present; smoothing always restarts at 1.
    mdm_.SetHasBndVel(value == 0);
    BndVelSmoothing = 1;
    UpdateControls();
}

// ---- Records ----

std::int64_t TMurnMainWin::Dispatch(const qvos::Message& message)
{
    // Each child's channel goes to its own handler; every other message goes to the base window.
    switch (message.message) {
    case ChannelMessage(ipcBndVel):
        HandleBndVelPoint(message);
        return 0;
    case ChannelMessage(ipcChild):
        // The ray catalogue tool of the spread viewer's menu reports on the same channel.
        if (ChildToolPid() != 0 && message.senderPid == ChildToolPid())
            return TDunaiMainWin::Dispatch(message);
        HandleFpsBuilder(message);
        return 0;
    case ChannelMessage(ipcChildTuskel):
        HandleBndVelEval(message);
        return 0;
    case ChannelMessage(ipcChildQuib):
        HandleDepthEval(message);
        return 0;
    default:
        return TDunaiMainWin::Dispatch(message);
    }
}

void TMurnMainWin::HandleFpsBuilder(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return;
    // The started record's value is the child's window handle, kept for commands and shut-down,
    // and the window is disabled while the child runs.
    if (record.Code() == mmcStarted) {
        FpsBuilderWnd = record.Value();
        setEnabled(false);
    } else if (record.Code() == mmcClosed) {
        // The watch is finished only for the child it follows, so the end callback sees a
        // record-closed end and does nothing more.
        if (fpsPid_ != 0 && message.senderPid == fpsPid_ && children_)
            children_->Finish(fpsPid_);
        FpsBuilderEnded(record.Value());
    }
}

void TMurnMainWin::HandleBndVelEval(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return;
    if (record.Code() == mmcStarted) {
        BndVelEvalWnd = record.Value();
        setEnabled(false);
    } else if (record.Code() == mmcClosed) {
        if (bndVelPid_ != 0 && message.senderPid == bndVelPid_ && children_)
            children_->Finish(bndVelPid_);
        BndVelEvalEnded(record.Value());
    }
}

void TMurnMainWin::HandleDepthEval(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return;
    // Any record other than a start, the closing one included, forgets the evaluator's window.
    DepthEvalWnd = record.Code() == mmcStarted ? record.Value() : 0;
}

void TMurnMainWin::HandleBndVelPoint(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return;
    // The previous marker goes before any check, so a row that cannot be shown leaves no hint
    // behind.
    PtrHint.MoveTo();
    const std::uint32_t index = record.Value();
    // The dialog's rows come from the stored horizon; a row past the envelope marks nothing.
    if (index >= Envelope.size())
        return;
    // The velocity is unscaled with the project's current decimals: a first number of 1234 with 2
    // decimals shows as 12.34.
    const float v = UnscaleVelocity(record.First(), VelocityDecimals(Project));
    const BCFPoint p = Envelope[index].GetAsFPoint();
    // A point outside the plotter's visible clip gets no hint.
    if (!(p & GridPlotter().GetZClip()))
        return;
    const TPoint s = GridPlotter().RealToScreen(p);
    PtrHint.MoveTo(p_imgMain->mapTo(this, QPoint(s.x, s.y)),
                   QString::fromStdString(Project.GetVarStr(v, 'V')));
}

void TMurnMainWin::RespondToCommand(const TCInterProcMes& record)
{
    HWndVect extras;
    // On shut-down the windows of running children are reported along with this one.
    if (record.Code() == mmcShutDown)
        for (qvos::WindowHandle w : {FpsBuilderWnd, BndVelEvalWnd, DepthEvalWnd})
            if (w != 0)
                extras.push_back(w);
    // The ray catalogue tool's window is reported with every command, not only with shut-down.
    if (ChildToolWnd != 0)
        extras.push_back(ChildToolWnd);
    record.CommandResponse(extras);
}
