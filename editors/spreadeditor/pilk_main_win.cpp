// The spread editor's window: its components, the selection window, and the commands that
// change the spread through the data module.
#include "editors/spreadeditor/pilk_main_win.h"

#include "editors/spreadeditor/new_sr_dlg.h"
#include "editors/spreadeditor/pilk_dm.h"
#include "editors/spreadeditor/pilk_sr_list_dlg.h"
#include "editors/spreadeditor/pilk_strings.h"
#include "editors/spreadeditor/srline_dlg.h"
#include "foundation/base/programs.h"
#include "foundation/components/mem_image.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/spreadviewer/spread_settings.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <cstring>

namespace
{

// Kinds passed to MesBoxC. For a confirmation, p_mmiSRC_DelSRClick treats a result of 1 as the
// user agreeing.
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;
constexpr int kMbConfirm = 2;

// The marker record carries the point as the dialog sends it: x, z and v, 12 bytes.
static_assert(sizeof(BCFPoint) == 12);

// Builds an action owned by owner, with UTF-8 text and an object name; a status tip is set only
// when a hint is given.
QAction* Command(QObject* owner, const char* name, const char* text, const char* hint = nullptr)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    if (hint)
        a->setStatusTip(QString::fromUtf8(hint));
    return a;
}

// The marker of the point being added: a small cross in a circle.
QPixmap MarkerPicture()
{
    // The circle of radius 6 around the image centre (7.5, 7.5) spans 1.5 to 13.5, inside the 15
    // by 15 image. The cross arms run from 1 to 13 and so reach the circle.
    QImage img(15, 15, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::magenta, 2));
    p.drawEllipse(QPointF(7.5, 7.5), 6, 6);
    p.drawLine(7, 1, 7, 13);
    p.drawLine(1, 7, 13, 7);
    return QPixmap::fromImage(img);
}

} // namespace

TPilkMainWin::TPilkMainWin(TPilkDM& dm, TCModuleSession& session, QWidget* parent)
    : TDunaiMainWin(dm, session, parent), pdm_(dm)
{
    FormHelpContext = kSpreadEditorHelp;
    BuildPilkComponents();
}

void TPilkMainWin::BuildPilkComponents()
{
    using I = TPilkDM::TPilkImage;
    // The label ignores the mouse, so clicks on it fall through to the grid image below. It starts
    // hidden, and Marker places it centred on the points given to MoveTo.
    p_imgSR = new QLabel(p_panPad);
    p_imgSR->setObjectName("p_imgSR");
    p_imgSR->setPixmap(MarkerPicture());
    p_imgSR->setAttribute(Qt::WA_TransparentForMouseEvents);
    p_imgSR->adjustSize();
    p_imgSR->hide();
    Marker.Init(p_imgSR, p_panPad, TCPtrImage::kCentred, QString());

    p_mmiSRC_DelSR =
        Command(this, "p_mmiSRC_DelSR", "Delete &All...", "Deletes all sources or receivers");
    MI_SetImageIndex(p_mmiSRC_DelSR, I::imgDelAllSources);
    p_mmiSRC_DelSprd =
        Command(this, "p_mmiSRC_DelSprd", "Delete &Spread", "DEletes all sources and receivers");
    // Resulting order: separator, the two deletion commands, separator, then the ray-catalogue
    // item.
    p_mmSRC->insertSeparator(p_mmiSRC_SDb);
    p_mmSRC->insertActions(p_mmiSRC_SDb, {p_mmiSRC_DelSR, p_mmiSRC_DelSprd});
    p_mmSRC->insertSeparator(p_mmiSRC_SDb);
    p_mmiHelp_Topic->setText("&Spread  Editor...");
    p_bnHelpTopic1->setText("&Spread  Editor...");

    p_pmRBgd->addSeparator();
    p_pmiRBgd_SR =
        Command(this, "p_pmiRBgd_SR", "S&elect ", "Selects group of sources or receivers");
    p_pmiRBgd_Line = Command(this, "p_pmiRBgd_Line", "Add array",
                             "Adds in-line array of sources or receivers to spread");
    p_pmRBgd->addActions({p_pmiRBgd_SR, p_pmiRBgd_Line});

    p_pmiSel_List = Command(this, "p_pmiSel_List", "Display &List of Selected");
    MI_SetImageIndex(p_pmiSel_List, TDunaiDM::imgSRList);
    p_pmiSel_Add1 =
        Command(this, "p_pmiSel_Add1", "Add One...", "Adds source/receiver at right-clicked point");
    p_pmiSel_DelSR = Command(this, "p_pmiSel_DelSR", "D&elete Selected",
                             "Deletes selected sources or receivers");
    p_pmSel->addSeparator();
    p_pmSel->addActions({p_pmiSel_List, p_pmiSel_Add1, p_pmiSel_DelSR});

    // The viewer's list, ray catalogue, unselect and double-click handlers give way to the
    // editor's.
    for (QAction* a : {p_mmiSRC_List, p_bnSRCList, p_mmiSRC_SDb, p_mmiSRC_ODb, p_pmiSel_Unselect})
        disconnect(a, &QAction::triggered, this, nullptr);
    // A null slot drops every connection from that signal to this window. Without it the viewer's
    // handler would run as well as the editor's one connected below.
    disconnect(p_imgMain, &TMemImage::OnDblClick, this, nullptr);
    for (QAction* a : {p_mmiSRC_List, p_bnSRCList})
        connect(a, &QAction::triggered, this, [this] { p_mmiSRC_ListClick(false); });
    connect(p_pmiSel_List, &QAction::triggered, this, [this] { p_mmiSRC_ListClick(true); });
    for (QAction* a : {p_mmiSRC_SDb, p_mmiSRC_ODb})
        connect(a, &QAction::triggered, this, [this] { p_mmiSRC_SDbClick(); });
    connect(p_pmiSel_Unselect, &QAction::triggered, this, [this] { p_pmiSel_KillClick(); });
    connect(p_imgMain, &TMemImage::OnDblClick, this, [this] { p_imgMainDblClick(); });
    connect(p_mmiSRC_DelSR, &QAction::triggered, this, [this] { p_mmiSRC_DelSRClick(false); });
    connect(p_mmiSRC_DelSprd, &QAction::triggered, this, [this] { p_mmiSRC_DelSRClick(true); });
    connect(p_pmiRBgd_SR, &QAction::triggered, this, [this] { p_pmiRBgd_SRClick(); });
    connect(p_pmiRBgd_Line, &QAction::triggered, this, [this] { p_pmiRBgd_LineClick(); });
    connect(p_pmiSel_Add1, &QAction::triggered, this, [this] { p_pmiSel_Add1Click(); });
    connect(p_pmiSel_DelSR, &QAction::triggered, this, [this] { p_pmiSel_DelSRClick(); });
}

// ---- Overrides ----

TMavDM* TPilkMainWin::GetDM()
{
    return &pdm_;
}

void TPilkMainWin::SetAppInfo()
{
    AppInfo.ProgId = static_cast<std::int16_t>(TCIpmSenderId::SpreadEditor);
    AppInfo.Name = "Spread Editor";
    AppInfo.Acronym = "PILK";
    AppInfo.LaunchNo = Session().Serial();
    AppInfo.ModelFromNode = 0;
    AppInfo.LoadMask = 1;
}

int TPilkMainWin::LoadData()
{
    // The viewer's load runs first. A nonzero result is returned at once, so on a failed load the
    // spread gets no project, main form or catalogue database.
    const int id = TDunaiMainWin::LoadData();
    if (id != 0)
        return id;
    // Gives WindowClause its number format and CheckNewPoint its resolution.
    pdm_.Spread.Project = &Project;
    pdm_.MainForm = Handle();
    // BindCatalogue reads the receiver table's database name and filters only tables already
    // active, so it must follow the viewer's load.
    pdm_.BindCatalogue();
    return 0;
}

void TPilkMainWin::UpdateMenus(bool withImages)
{
    TDunaiMainWin::UpdateMenus(withImages);
    // While points are selected the mode stays.
    const bool free = selWindow_.IsEmpty();
    for (QAction* a : {p_mmiSRC_S, p_mmiSRC_R, p_bnSRCs, p_bnSRCr})
        a->setEnabled(free);
    // Deleting all of the mode needs points in the current table; deleting the spread needs a
    // point in either table.
    p_mmiSRC_DelSR->setEnabled(pdm_.CurrentCount() > 0);
    p_mmiSRC_DelSprd->setEnabled(pdm_.SourceCount() > 0 || pdm_.ReceiverCount() > 0);
    if (withImages)
        MI_SetPopMenuImages(p_mmSRC, pdm_.p_imlMain);
}

bool TPilkMainWin::ModeShown() const
{
    // Any mode but 'R' counts as sources. An attribute index past the end of SRAttr counts as not
    // shown.
    const std::size_t item = pdm_.GetMode() == 'R' ? dunai::kAttrReceivers : dunai::kAttrSources;
    return item < SRAttr.size() && SRAttr[item].Visible;
}

void TPilkMainWin::PrepareRBPopup()
{
    // CanSelectSubgrid is also true while a selection window is set. A second rubber-band
    // selection or array therefore waits until the first selection is cleared.
    const bool can = ModeShown() && !CanSelectSubgrid();
    p_pmiRBgd_SR->setEnabled(can);
    p_pmiRBgd_Line->setEnabled(can);
    TDunaiMainWin::PrepareRBPopup();
}

void TPilkMainWin::PrepareSelPopup()
{
    const bool shown = ModeShown();
    // Add One needs a selected subgrid of shape 0, because p_pmiSel_Add1Click places the new point
    // at its vertex. Listing and deleting selected points need a selection window.
    p_pmiSel_Add1->setEnabled(shown && Model.IsSelected() && Model.GetSelShape() == 0);
    p_pmiSel_List->setEnabled(shown && !selWindow_.IsEmpty());
    p_pmiSel_DelSR->setEnabled(shown && !selWindow_.IsEmpty());
    TDunaiMainWin::PrepareSelPopup();
}

bool TPilkMainWin::CanSelectSubgrid()
{
    // A set selection window counts as a selectable subgrid, which also makes a double-click clear
    // the selection instead of running the viewer's handler.
    return TDunaiMainWin::CanSelectSubgrid() || !selWindow_.IsEmpty();
}

std::int64_t TPilkMainWin::WMCopyData(const qvos::Message& message)
{
    // The base handles every message first, and its result is returned whether or not the marker
    // moves.
    const std::int64_t result = TDunaiMainWin::WMCopyData(message);
    TCInterProcMes record;
    // Only a whole point moves the marker.
    if (!record.CrackMessage(message) || record.SenderId() != TCIpmSenderId::OwnDialog ||
        record.Code() != TPilkDM::kMarkerCode || record.DataSize() != sizeof(BCFPoint) ||
        record.Data() == nullptr)
        return result;
    BCFPoint p;
    std::memcpy(&p, record.Data(), sizeof p);
    // The point was copied into a local, so no alignment of the record's bytes is assumed. It then
    // goes from model units to image pixels, to the screen, and to the pad, whose coordinates the
    // marker label uses.
    const TPoint s = GridPlotter().RealToScreen(p);
    const QPoint global = p_imgMain->mapToGlobal(QPoint(s.x, s.y));
    Marker.MoveTo(p_panPad->mapFromGlobal(global));
    return result;
}

QPoint TPilkMainWin::MarkerPos() const
{
    // The marker label's centre in pad coordinates, which is the point last given to
    // Marker.MoveTo, since Init centres the label.
    return p_imgSR->geometry().center();
}

void TPilkMainWin::UpdateSRListCaptions()
{
    using I = TPilkDM::TPilkImage;
    // The base sets its captions first, and the editor's items then take the mode's text and
    // picture. A text id of 0 keeps the caption, as for Delete Selected, which swaps only its
    // picture.
    TDunaiMainWin::UpdateSRListCaptions();
    const bool r = pdm_.GetMode() == 'R';
    auto set = [this](QAction* a, int text, int image) {
        if (text != 0)
            a->setText(QString::fromStdString(LoadStr(text)));
        MI_SetImageIndex(a, image);
    };
    set(p_mmiSRC_DelSR, r ? pilk::sidDelAllReceivers : pilk::sidDelAllSources,
        r ? I::imgDelAllReceivers : I::imgDelAllSources);
    set(p_pmiSel_Add1, r ? pilk::sidAddReceiver : pilk::sidAddSource,
        r ? I::imgAddReceiver : I::imgAddSource);
    set(p_pmiSel_DelSR, 0, r ? I::imgDelSelReceivers : I::imgDelSelSources);
    set(p_pmiRBgd_SR, r ? pilk::sidSelectReceivers : pilk::sidSelectSources,
        r ? I::imgSelReceivers : I::imgSelSources);
    set(p_pmiRBgd_Line, r ? pilk::sidArrayReceiver : pilk::sidArraySource,
        r ? I::imgArrayReceivers : I::imgArraySources);
}

void TPilkMainWin::HandleSRMessage(const qvos::Message& message)
{
    // The base sees every record first; this method acts only on records from the editor's own
    // dialogs.
    TDunaiMainWin::HandleSRMessage(message);
    TCInterProcMes record;
    if (!record.CrackMessage(message) || record.SenderId() != TCIpmSenderId::OwnDialog)
        return;
    // A filter record still queued when its list closed finds the filter already off.
    if (record.Code() == TPilkDM::kFilterCode && listOpen_) {
        // Goes through Change, so a database failure shows a box instead of leaving the message
        // handler as an exception.
        Change([this] { pdm_.CurrentTable().SetFiltered(true); });
        Redraw(rpGrid, 0);
    } else if (record.Code() == TPilkDM::kCatalogueCode) {
        // Posted by TPilkDM after AsOneChange emptied the ray catalogue.
        MesBoxC(kMbInformation, Handle(), LoadStr(pilk::sidCatalogueCleared), "");
    }
}

std::string TPilkMainWin::LoadStr(int id) const
{
    // The editor's strings are tried first. An id for which they give an empty string falls back
    // to the viewer's.
    std::string text = pilk::LoadStr(id);
    return text.empty() ? TDunaiMainWin::LoadStr(id) : text;
}

// ---- Commands ----

bool TPilkMainWin::Change(const std::function<void()>& change)
{
    // Only qvdb::TableError becomes an error box and false; any other exception reaches the
    // caller.
    try {
        change();
        return true;
    } catch (const qvdb::TableError& e) {
        // The box shows with the normal cursor; the command's own cursor comes back after it.
        const bool busy = QApplication::overrideCursor() != nullptr;
        if (busy)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        // e.what() may carry a second line from AsOneChange telling that the tables could not be
        // given back.
        MesBoxC(kMbError, Handle(), e.what(), "");
        if (busy)
            QApplication::restoreOverrideCursor();
        // The tables were rolled back: show them as they stand.
        pdm_.p_tabSrc.Refresh();
        pdm_.p_tabRcv.Refresh();
        return false;
    }
}

void TPilkMainWin::SetSelWindow(const BCFRect& r)
{
    // HighlightRect draws the selection window. Setting both here keeps the drawing and the window
    // used by the commands the same.
    selWindow_ = r;
    HighlightRect = r;
}

void TPilkMainWin::p_pmiRBgd_SRClick()
{
    // A failed count has been shown by Change and ends the command. An empty rubber band beeps and
    // keeps the old selection window.
    std::int64_t n = 0;
    if (!Change([&] { n = pdm_.CountInWindow(RBRect); }))
        return;
    if (n == 0) {
        qvos::Beep();
        return;
    }
    SetSelWindow(RBRect);
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TPilkMainWin::p_pmiSel_KillClick()
{
    // The subgrid selection is always dropped. The selection window is cleared and redrawn only
    // when one is set.
    TGridBaseWin::p_pmiSel_UnselectClick();
    if (selWindow_.IsEmpty())
        return;
    SetSelWindow(BCFRect::GetEmpty());
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TPilkMainWin::p_imgMainDblClick()
{
    // While a subgrid or selection window is active, a double-click clears the selection instead
    // of running the viewer's handling.
    if (CanSelectSubgrid())
        p_pmiSel_KillClick();
    else
        TGridBaseWin::p_imgMainDblClick();
}

void TPilkMainWin::p_pmiSel_DelSRClick()
{
    if (selWindow_.IsEmpty())
        return;
    // The window is copied for the change. It is cleared afterwards whether the delete worked or
    // not, since a failed change was rolled back.
    const BCFRect r = selWindow_;
    Change([&] { pdm_.DeleteInWindow(r); });
    SetSelWindow(BCFRect::GetEmpty());
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TPilkMainWin::p_pmiSel_Add1Click()
{
    BCFPoint vertex;
    if (!Model.GetSelSubgridVertex(vertex))
        return;
    // The dialog is placed beside the vertex's screen point, found the same way as the marker's
    // position in WMCopyData.
    const TPoint s = GridPlotter().RealToScreen(vertex);
    const QPoint screen = p_imgMain->mapToGlobal(QPoint(s.x, s.y));
    bool accepted = false;
    // If Run throws, Change shows the box and accepted stays false.
    Change([&] { accepted = TNewSRDlg::Run(pdm_, this, Handle(), vertex, screen, Model); });
    // Runs whatever the dialog's result, so the marker the dialog moved is not left where it was.
    Marker.MoveTo();
    if (!accepted)
        return;
    // Paints the window once before the selection is dropped and the grid is redrawn with the new
    // point.
    repaint();
    TGridBaseWin::p_pmiSel_UnselectClick();
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TPilkMainWin::p_pmiRBgd_LineClick()
{
    bool accepted = false;
    // Returns when the change failed (Change has shown its box) or when the array dialog was
    // cancelled; neither leaves anything to redraw.
    if (!Change([&] { accepted = TArrayDlg::Run(pdm_, this, RBRect, Model); }) || !accepted)
        return;
    Redraw(rpGrid, 0);
    UpdateControls();
}

void TPilkMainWin::p_mmiSRC_ListClick(bool selected)
{
    // Marks found now were left by an editor that ended with its list open.
    if (!Change([this] { pdm_.Spread.ClearStaleMarks(); }))
        return;
    bool changed = false;
    int result = 0;
    {
        // The dialog lives in its own block, so it is destroyed before the marker hint moves and
        // the window repaints.
        TPilkSRListDlg dialog(pdm_, this);
        W_PosCreatedForm(this, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
        dialog.Setup(Handle(), selected && !selWindow_.IsEmpty() ? &selWindow_ : nullptr);
        // listOpen_ is true only during exec. Filter records handled after the list closes are
        // therefore ignored by HandleSRMessage.
        listOpen_ = true;
        result = dialog.exec();
        listOpen_ = false;
        changed = dialog.Changed();
    }
    PtrHint.MoveTo();
    repaint();
    // The filter the list may have turned on is turned off whether or not anything changed.
    Change([this] { pdm_.CurrentTable().SetFiltered(false); });
    if (!changed) {
        Redraw(rpGrid, 0);
        return;
    }
    // A cancelled list deletes nothing and has its marks cleared, so the table keeps every point.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A deletion that failed leaves no marks behind, so no later command deletes them.
    if (result != QDialog::Accepted || !Change([this] { pdm_.DeleteMarked(); }))
        Change([this] { pdm_.ClearMarks(); });
    Redraw(rpGrid, 0);
    UpdateControls();
    QApplication::restoreOverrideCursor();
}

void TPilkMainWin::p_mmiSRC_DelSRClick(bool all)
{
    // The mode is read before the box, so the table deleted is the one named in the confirmation.
    const char mode = pdm_.GetMode();
    const int text = all ? pilk::sidConfirmSpread
                         : (mode == 'R' ? pilk::sidConfirmReceivers : pilk::sidConfirmSources);
    // Any answer but 1 leaves the spread untouched.
    if (MesBoxC(kMbConfirm, Handle(), LoadStr(text), "") != 1)
        return;
    // Repaints before the wait cursor and the delete, so the confirmation box leaves no trace
    // during the work.
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Change([&] {
        if (all)
            pdm_.Spread.DeleteSpread();
        else
            pdm_.DeleteAll(mode);
    });
    Redraw(rpGrid, 0);
    UpdateControls();
    QApplication::restoreOverrideCursor();
}

void TPilkMainWin::p_mmiSRC_SDbClick()
{
    // The catalogue menu item and button both start the same tool with the same argument.
    StartRayCatalogTool(1);
}
