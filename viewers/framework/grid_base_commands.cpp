// The viewer base window's commands: export, view toggles, unzoom, grid properties, scroll
// increments and help, with the status panels and the resizing of the drawing area.
#include "display/plot/plot_records.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/mem_image.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/shared_functions.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/framework/framework_strings.h"
#include "viewers/framework/grid_base_win.h"
#include "viewers/framework/mav_dm.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace viewerfw;

namespace
{

// The command value that p_ApEventHelp turns into topic -1 whatever data it gets; help tag 40
// passes it.
constexpr unsigned kHelpFinder = 11;

} // namespace

void TGridBaseWin::ConnectCommands()
{
    // Each connection has this window as context, so it ends when the window is destroyed.
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    on(p_mmiFile_ImgExp, [this] { p_mmiFile_ImgExpClick(); });
    on(p_mmiFile_AsciiExp, [this] { p_mmiFile_AsciiExpClick(); });
    on(p_mmiFile_Exit, [this] { close(); });
    // Each action of a group shares one handler and is told apart by its Tag, read when it fires.
    for (QAction* a : {p_mmiView_Unzoom1, p_mmiView_Unzoom, p_bnViewUnzoom1, p_bnViewUnzoom})
        on(a, [this, a] { p_mmiView_UnzoomClick(Tag(a)); });
    for (QAction* a : {p_mmiView_XZV, p_mmiView_Spect, p_mmiView_VProf, p_mmiView_HideR})
        on(a, [this, a] { p_mmiView_Click(Tag(a)); });
    // The tool button clicks the menu item.
    on(p_bnViewXZV, [this] { p_mmiView_XZV->trigger(); });
    // The menu item and its tool button open the grid dialog at page 0; a double click on the
    // spectrum image opens it at page 2.
    on(p_mmiSet_Grid, [this] { p_mmiSet_GridClick(0); });
    on(p_bnSetGM->defaultAction(), [this] { p_mmiSet_GridClick(0); });
    on(p_mmiSet_Scroll, [this] { p_mmiSet_ScrollClick(); });
    for (QAction* a : {p_mmiHelp_Contents, p_mmiHelp_Topic, p_mmiHelp_About, p_bnHelpTopic})
        on(a, [this, a] { p_mmiHelp_Click(Tag(a)); });
    connect(p_imgSp, &TMemImage::OnDblClick, this, [this] { p_mmiSet_GridClick(2); });
    // The platform's help key shows this form's help context, as help tag 41 does.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { p_ApEventHelp(0, FormHelpContext); });
    // Any state other than active, such as a switch to another application, calls FormDeactivate.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            FormDeactivate();
    });
}

// ---- File ----

void TGridBaseWin::p_mmiFile_ImgExpClick()
{
    // A nonzero result is a string id shown as an error, and the exporting state is then not
    // entered.
    const int id = ExportPicture();
    if (id != 0) {
        ShowError(id);
        return;
    }
    ViewState.set(vsExporting);
    UpdateControls();
}

void TGridBaseWin::p_mmiFile_AsciiExpClick()
{
    // The window stays disabled until AsciiExportEnded runs; a start that fails leaves it enabled.
    if (ExportModelAscii())
        setEnabled(false);
}

bool TGridBaseWin::ExportModelAscii()
{
    return StartTextExporter({"xombe.exe", Project.NodeDir, std::to_string(Handle())});
}

bool TGridBaseWin::StartTextExporter(const std::vector<std::string>& args)
{
    // A null process means the start failed: nothing is watched and false goes back to the caller.
    std::unique_ptr<qvos::Process> child = qvos::StartProcess(args);
    if (!child)
        return false;
    // The exporter's closing record and its end share one routine: whichever comes first
    // enables the window.
    children_->Watch(std::move(child), [this](const qvui::ChildEnd&) { AsciiExportEnded(); });
    return true;
}

// ---- View ----

void TGridBaseWin::p_mmiView_UnzoomClick(int tag)
{
    // Tag 71 goes one step back; 70 and the untagged popup items return to normal size.
    try {
        // tag % 10: 71 gives 1, so true (one step back); 70 and an untagged 0 give false (normal
        // size). A failed zoom still falls through to the bars, redraw and state update below.
        ZoomOut(tag % 10 != 0);
    } catch (const BasePlotError& e) {
        ShowPlotError("The view cannot be reduced.", e);
    }
    UpdateScrollBars(false);
    Redraw(3, 0);
    ViewState.reset(vsUndo);
    UpdateControls();
}

void TGridBaseWin::p_mmiView_Click(int tag)
{
    // Tag 40 only flips the hint flag and so redraws with parts 0.
    int parts = 0;
    switch (tag) {
    case 40:
        MainImageHints = !MainImageHints;
        break;
    case 45:
        // setVisible(isHidden()) flips the panel's visibility.
        p_panSpPad->setVisible(p_panSpPad->isHidden());
        parts = 1;
        break;
    case 50:
        p_panVProf->setVisible(p_panVProf->isHidden());
        // Only a profile that became visible gets its parts redrawn; hiding it redraws with parts
        // 0.
        parts = p_panVProf->isHidden() ? 0 : 40;
        break;
    case 55:
        p_panRMarg->setVisible(p_panRMarg->isHidden());
        // The bottom-right label follows the margin: width 0 when hidden, else the margin's width
        // less 3.
        p_labBRight->setFixedWidth(p_panRMarg->isHidden() ? 0 : p_panRMarg->width() - 3);
        parts = 17;
        break;
    // Any other tag returns without redrawing or updating controls.
    default:
        return;
    }
    Redraw(parts, 0);
    UpdateControls();
}

// ---- Settings ----

std::array<std::string, 4> TGridBaseWin::GridDistanceTexts() const
{
    // The four dialog texts are X absolute, X in resolution units, Z absolute, Z in resolution
    // units; e.g. dx 25 with resolution 12.5 gives the ratio 2 followed by R.
    const float dx = Model.GetMinDistanceX();
    const float dz = Model.GetMinDistanceZ();
    auto relative = [](float d, float res) {
        return qvbase::FloatToStrFixed(static_cast<double>(d) / static_cast<double>(res), 8, 2) +
               "R";
    };
    return {Project.GetVarStr(dx, 'X'), relative(dx, Project.Resolution.x),
            Project.GetVarStr(dz, 'Z'), relative(dz, Project.Resolution.y)};
}

void TGridBaseWin::p_mmiSet_GridClick(int page)
{
    // The wave list is refreshed, then the texts are computed under a wait cursor that ends when
    // the block closes, before the dialog opens.
    UpdateWaveList();
    std::array<std::string, 4> texts;
    {
        qvui::WaitCursor busy;
        texts = GridDistanceTexts();
    }
    TCGridManager& gm = gridManager_;
    const int r = gm.Display(this, Model.GetGridSize().y, page, texts);
    // A result of 0 saves and redraws nothing; any other result saves, and 2 also resets the plot
    // bounds and clears the axis labels and main image.
    if (r == 0)
        return;
    repaint();
    std::vector<std::string> reasons;
    try {
        std::string error;
        // The project is saved only when the velocity bounds changed; a failed save throws into
        // the outer catch, which skips the redraw and both later saves but still reports the
        // reason.
        if (Project.UpdateVelBounds(gm.GetVMin(), gm.GetVMax()) && !Project.Save(&error))
            throw std::runtime_error(error);
        int parts = rpGrid | rpSpectrum;
        if (r == 2) {
            ResetPlotBounds();
            parts |= rpAxisLabels | rpClearMain;
        }
        // The profile follows the new velocity range at once rather than at the next resize.
        if (SetProfileClip(Model.GetZMax()))
            parts |= rpProfile | rpClearProfile;
        Redraw(parts, 0);
        // The node's settings not written (a link in their place) do not cost the horizon list.
        try {
            // Only IniError is caught here; any other exception from Save skips the horizon list
            // and reaches the outer catch.
            gm.Save(Project.NodeDir);
        } catch (const qvset::IniError& e) {
            reasons.emplace_back(e.what());
        }
        // The dialog may have changed the horizons: a list that did not reach the disk is told;
        // a link in its place is refused, as the node's settings are, and says what to do.
        const std::string list = qvos::JoinPath(Project.NodeDir, SharedNames::kHorizonListFile);
        // A refusal message is kept as it is; any other error becomes a text that names the path.
        if (!Model.SaveHor(list, &error))
            reasons.push_back(qvos::IsNodeFileRefusal(error)
                                  ? error
                                  : "The horizon list cannot be written to " + list + ".");
    } catch (const std::exception& e) {
        reasons.emplace_back(e.what());
    }
    // The reasons from all three saves go to one call, made even when the list is empty.
    TellSaveFailure(reasons);
}

void TGridBaseWin::p_mmiSet_ScrollClick()
{
    // The increments are applied only when the dialog reports a change.
    if (ChangeScrollIncs(this, ScrollIncs))
        ApplyScrollIncs();
}

void TGridBaseWin::ApplyScrollIncs()
{
    // The increments are in the plotter's bar units: a view is 100 of them wide and high.
    p_obarH->setSingleStep(std::clamp(ScrollIncs.x, 1, 32767));
    // Each axis is clamped to 1..32767: 0 or a negative value becomes 1, 40000 becomes 32767.
    p_obarV->setSingleStep(std::clamp(ScrollIncs.y, 1, 32767));
}

// ---- Help ----

void TGridBaseWin::p_mmiHelp_Click(int tag)
{
    // Tag 40 opens the help finder, 41 this form's topic, 42 the about box; other tags do nothing.
    switch (tag) {
    case 40:
        p_ApEventHelp(kHelpFinder, 0);
        break;
    case 41:
        p_ApEventHelp(0, FormHelpContext);
        break;
    case 42:
        DisplayAboutDlg(this);
        break;
    default:
        break;
    }
}

void TGridBaseWin::p_ApEventHelp(unsigned command, int data)
{
    const bool kind = S2_GetConHelpType();
    // The finder command forces topic -1 whatever data holds; otherwise data is the topic, and
    // topic 0 shows nothing.
    const int topic = command == kHelpFinder ? -1 : data;
    if (topic != 0)
        S2_DisplayHelpTopic(Handle(), kind, static_cast<unsigned>(topic));
}

// ---- Status bar, scroll bars and labels ----

void TGridBaseWin::ShowStatusPanel(int panel, const std::string& value, const std::string& prefix)
{
    // An explicit prefix replaces the panel's default one; an empty value clears the panel, e.g.
    // panel 1 with "12.5" shows "X: 12.5".
    static const char* const kPrefixes[] = {"", "X: ", "Z: ", "V: ", "Row: ", "Col: ", "", ""};
    if (panel < 0 || panel >= static_cast<int>(p_sbarMain.size()))
        return;
    const std::string text =
        value.empty() ? std::string()
                      : (prefix.empty() ? std::string(kPrefixes[panel]) : prefix) + value;
    p_sbarMain[static_cast<std::size_t>(panel)]->setText(QString::fromStdString(text));
}

void TGridBaseWin::ClearStatusPanels()
{
    // Clears panels 1 to size-2, leaving the first panel (the busy text) and the last one
    // untouched.
    for (int i = 1; i + 1 < static_cast<int>(p_sbarMain.size()); ++i)
        ShowStatusPanel(i, "");
}

void TGridBaseWin::ShowBusyStatus(const std::string& text)
{
    ShowStatusPanel(0, text);
    // A busy text stands out from the hints in the panel.
    p_sbarMain[0]->setStyleSheet(text.empty() ? QString() : QString("color: #800040;"));
    // The clock is raised over the panel and shown only while a busy text is up; repaint draws the
    // panel at once rather than at the next event-loop pass.
    p_imgClock->raise();
    p_imgClock->setVisible(!text.empty());
    p_sbarMain[0]->repaint();
}

void TGridBaseWin::ShowSelectionLabel(bool show)
{
    if (!show) {
        p_labSel->clear();
        return;
    }
    TRect r;
    // With no selected subgrid the label keeps its previous text.
    if (Model.GetSelSubgridColRow(r))
        p_labSel->setText(QString::fromStdString(
            fmt::format("Selection: row {} - {}, col: {} - {}", r.top, r.bottom, r.left, r.right)));
}

// ---- Resizing and hints ----

void TGridBaseWin::p_panPadResize(QWidget* sender)
{
    // The margins follow the pad always, so the labels stand right at the first show too.
    p_panBRight->setFixedWidth(p_panPad->width() * 3 / 5);
    // The right-bottom margin is 3/5 of the pad's width and the left-top one half its height; e.g.
    // a 500×300 pad gives 300 and 150.
    p_panLTop->setFixedHeight(p_panPad->height() / 2);
    // Before the model is loaded only the margins follow; no scroll update or redraw.
    if (!ViewState[vsLoaded])
        return;
    update();
    UpdateScrollBars(true);
    // The parts redrawn depend on which widget resized; the two margins redraw nothing after the
    // scroll update.
    if (sender == p_panPad)
        Redraw(17, 0);
    else if (sender == p_imgSp)
        Redraw(4, 0);
    else if (sender == p_imgVP)
        Redraw(40, 0);
}

bool TGridBaseWin::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
        for (QWidget* w : {static_cast<QWidget*>(p_panUMarg), p_panLMarg, p_panPad,
                           static_cast<QWidget*>(p_imgSp), static_cast<QWidget*>(p_imgVP)})
            if (watched == w)
                p_panPadResize(w);
        break;
    case QEvent::MouseMove:
        // The margins and panels around the images: no value under the pointer.
        if (qobject_cast<TMemImage*>(watched) == nullptr) {
            // The position is relative to the watched widget, which is passed along as the sender.
            const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            p_imgMainMouseMove(watched, 0, at.x(), at.y());
        }
        break;
    case QEvent::ToolTip: {
        auto* control = qobject_cast<QWidget*>(watched);
        // Untagged controls are left to the base filter's default tooltip handling.
        if (!control || Tag(control) == 0)
            break;
        auto* help = static_cast<QHelpEvent*>(e);
        THintInfo info;
        info.HintControl = control;
        info.CursorPos = TPoint(help->pos().x(), help->pos().y());
        info.HintPos = TPoint(help->globalPos().x(), help->globalPos().y());
        TCHintInfo props;
        // A hint FillHint declines is swallowed (true) so no default tip appears either.
        const bool shown = FillHint(info);
        SetHintProperties(props, shown ? 200 : 0, control->screen()->geometry().width(), 10000);
        if (!shown) {
            QToolTip::hideText();
            return true;
        }
        // The tool tips share one palette: each hint sets its own colour or the usual one.
        static const QPalette plain = QToolTip::palette();
        QPalette look = plain;
        // A negative HintColor keeps the plain colour; otherwise the low byte is red, the next
        // green and the next blue, e.g. 0x0000FF is pure red.
        if (info.HintColor >= 0)
            look.setColor(QPalette::ToolTipBase,
                          QColor(info.HintColor & 0xFF, (info.HintColor >> 8) & 0xFF,
                                 (info.HintColor >> 16) & 0xFF));
        QToolTip::setPalette(look);
        QToolTip::showText(QPoint(info.HintPos.x, info.HintPos.y),
                           QString::fromStdString(info.HintStr), control, QRect(),
                           props.HideTimeout);
        // Returning true keeps the base filter from handling the tooltip again.
        return true;
    }
    default:
        break;
    }
    // Resize and mouse-move events are not consumed, so they reach the base filter too.
    return QMainWindow::eventFilter(watched, e);
}
