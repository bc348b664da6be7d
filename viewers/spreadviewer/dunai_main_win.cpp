// The spread viewer's window: its components, the spread drawn over the model, the list and
// drawing-attribute commands, and the ray catalogue tool it starts and follows.
#include "viewers/spreadviewer/dunai_main_win.h"

#include "foundation/base/programs.h"
#include "foundation/components/mem_image.h"
#include "foundation/settings/ini_file.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/process.h"
#include "platform/ui/child_watch.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/spreadviewer/dunai_dm.h"
#include "viewers/spreadviewer/spread_settings.h"
#include "viewers/spreadviewer/spread_strings.h"
#include "viewers/spreadviewer/sr_draw_attr_dlg.h"
#include "viewers/spreadviewer/sr_list_base_dlg.h"

#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

namespace
{

// The kinds of box passed to MesBoxC.
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;

// Creates an action owned by `owner` that carries a tag and a picture index. The connected
// handlers read the tag back with Tag().
QAction* Command(QObject* owner, const char* name, const char* text, int tag = 0, int image = -1)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    SetTag(a, tag);
    MI_SetImageIndex(a, image);
    return a;
}

// A hint "short|long": the short part on the button, the long one in the status bar.
void SetHint(QAction* action, const std::string& hint)
{
    // Without '|', both tips get the whole hint. For example, "List|Displays list of
    // sources/receivers" puts "List" on the button and the rest in the status bar.
    const std::size_t bar = hint.find('|');
    action->setToolTip(QString::fromStdString(hint.substr(0, bar)));
    action->setStatusTip(
        QString::fromStdString(bar == std::string::npos ? hint : hint.substr(bar + 1)));
}

} // namespace

// SRAttr gets its two items before the components are built. Then every item index used by the
// commands and the drawing exists.
TDunaiMainWin::TDunaiMainWin(TDunaiDM& dm, TCModuleSession& session, QWidget* parent)
    : TGridBaseWin(dm, session, parent), ddm_(dm)
{
    FormHelpContext = kSpreadViewerHelp;
    SRAttr.resize(2);
    SRAttr[dunai::kAttrSources].SetDefaultsSrc();
    SRAttr[dunai::kAttrReceivers].SetDefaultsRcv();
    BuildDunaiComponents();
    ConnectDunaiCommands();
    PtrHint.SetParent(this);
    // The manager's commands reach the ray catalogue tool too while it runs.
    session.SetCommandHook([this](const TCInterProcMes& record) {
        RespondToCommand(record);
        return true;
    });
}

TDunaiMainWin::~TDunaiMainWin()
{
    // The hook is removed first because its lambda captures this window.
    Session().SetCommandHook(nullptr);
    SpreadPlotter.FreeBuffer();
}

void TDunaiMainWin::BuildDunaiComponents()
{
    using I = TDunaiDM::TDunaiImage;
    p_mmiFile_AsciiExp->setVisible(false);
    p_mmiHelp_Topic->setText("&Model-Spread  Viewer...");

    QMenuBar* bar = menuBar();
    const QList<QAction*> menus = bar->actions();
    // The base's third menu is taken as Settings. The Spread menu goes in before it.
    QAction* settingsMenu = menus.value(2);
    settingsMenu->setText("Se&ttings");
    p_mmiSet_Scroll->setText("&Scroll Increments...");

    p_mmSRC = new QMenu("&Spread", this);
    p_mmSRC->setObjectName("p_mmSRC");
    p_mmiSRC_S = Command(this, "p_mmiSRC_S", "&Sources", kTagSources, I::imgSRSources);
    p_mmiSRC_R = Command(this, "p_mmiSRC_R", "&Receivers", kTagReceivers, I::imgSRReceivers);
    for (QAction* a : {p_mmiSRC_S, p_mmiSRC_R})
        a->setCheckable(true);
    p_mmiSRC_List = Command(this, "p_mmiSRC_List", "&Display List...", 0, I::imgSRList);
    p_mmiSRC_SDb = Command(this, "p_mmiSRC_SDb", "&Create/Edit Ray Catalog...");
    // Hidden until AfterDataLoad shows exactly one of the two catalogue items, according to the
    // project kind.
    p_mmiSRC_SDb->setVisible(false);
    p_mmiSRC_ODb = Command(this, "p_mmiSRC_ODb", "&View Ray Catalog...");
    p_mmSRC->addActions({p_mmiSRC_S, p_mmiSRC_R});
    p_mmSRC->addSeparator();
    p_mmSRC->addAction(p_mmiSRC_List);
    p_mmSRC->addSeparator();
    p_mmSRC->addActions({p_mmiSRC_SDb, p_mmiSRC_ODb});
    bar->insertMenu(settingsMenu, p_mmSRC);

    p_mmiSet_Draw = Command(this, "p_mmiSet_Draw", "&Drawing Attributes", 0, I::imgSRDraw);
    settingsMenu->menu()->addAction(p_mmiSet_Draw);

    p_pmSRFlags = new QMenu(this);
    p_pmSRFlags->setObjectName("p_pmSRFlags");
    p_pmSRFlags_S = Command(this, "p_pmSRFlags_S", "Show &Sources", dunai::kAttrSources);
    p_pmSRFlags_R = Command(this, "p_pmSRFlags_R", "Show &Receivers", dunai::kAttrReceivers);
    for (QAction* a : {p_pmSRFlags_S, p_pmSRFlags_R}) {
        a->setCheckable(true);
        p_pmSRFlags->addAction(a);
    }

    p_bnHelpTopic->setVisible(false);
    // Takes the place of the hidden base help button, with help topic 41.
    p_bnHelpTopic1 =
        Command(this, "p_bnHelpTopic1", "&Model-Spread  Viewer...", 41, TMavDM::imgHelpTopic);
    auto* drawAttr = Command(this, "p_bnSetDrawAction", "Drawing attributes", 0, I::imgSRDraw);
    SetHint(drawAttr, "Drawing attributes|Invokes dialog to change S-R drawing attributes");
    // Clicking the button's face runs the drawing-attributes action. Its arrow opens the
    // visibility menu.
    p_bnSetDraw = new QToolButton(p_tbarMain);
    p_bnSetDraw->setObjectName("p_bnSetDraw");
    p_bnSetDraw->setPopupMode(QToolButton::MenuButtonPopup);
    p_bnSetDraw->setMenu(p_pmSRFlags);
    p_bnSetDraw->setDefaultAction(drawAttr);
    p_bnSRCs = Command(this, "p_bnSRCs", "Source Mode", kTagSources, I::imgSRSources);
    p_bnSRCr = Command(this, "p_bnSRCr", "Receiver Mode", kTagReceivers, I::imgSRReceivers);
    for (QAction* a : {p_bnSRCs, p_bnSRCr})
        a->setCheckable(true);
    p_bnSRCList = Command(this, "p_bnSRCList", "List", 0, I::imgSRList);
    SetHint(p_bnSRCList, "List|Displays list of  sources/receivers");

    // Draw button, mode and list actions are inserted before a new separator ahead of the base
    // help button. The replacement help action goes to the end.
    QAction* sep = p_tbarMain->insertSeparator(p_bnHelpTopic);
    p_tbarMain->insertWidget(sep, p_bnSetDraw);
    p_tbarMain->insertActions(sep, {p_bnSRCs, p_bnSRCr, p_bnSRCList});
    p_tbarMain->addAction(p_bnHelpTopic1);
}

void TDunaiMainWin::ConnectDunaiCommands()
{
    // The mode commands carry tag 17 or 18, and the handler turns that tag into the mode.
    for (QAction* a : {p_mmiSRC_S, p_mmiSRC_R, p_bnSRCs, p_bnSRCr})
        connect(a, &QAction::triggered, this, [this, a] { p_mmiSRC_ModeClick(Tag(a)); });
    for (QAction* a : {p_mmiSRC_List, p_bnSRCList})
        connect(a, &QAction::triggered, this, [this] { p_mmiSRC_ListClick(); });
    for (QAction* a : {p_mmiSet_Draw, p_bnSetDraw->defaultAction()})
        connect(a, &QAction::triggered, this, [this] { p_mmiSet_DrawClick(); });
    // The ticks are refreshed from the visible flags each time the menu opens, since they can
    // change elsewhere, for example in the attributes dialog.
    connect(p_pmSRFlags, &QMenu::aboutToShow, this, [this] { p_pmSRFlagsPopup(); });
    // These tags are SRAttr indices.
    for (QAction* a : {p_pmSRFlags_S, p_pmSRFlags_R})
        connect(a, &QAction::triggered, this, [this, a] { p_pmSRFlags_Click(Tag(a)); });
    for (QAction* a : {p_mmiSRC_SDb, p_mmiSRC_ODb})
        connect(a, &QAction::triggered, this, [this] { p_mmiSRC_DbClick(); });
    connect(p_bnHelpTopic1, &QAction::triggered, this, [this] { p_mmiHelp_Click(41); });
}

// ---- Virtual operations added here ----

void TDunaiMainWin::UpdateSRListCaptions()
{
    // Mode 'R' is receivers; any other mode gets the source captions.
    const bool receivers = ddm_.GetMode() == 'R';
    p_mmiSRC_List->setText(QString::fromStdString(
        LoadStr(receivers ? dunai::sidListReceivers : dunai::sidListSources)));
    SetHint(p_bnSRCList,
            LoadStr(receivers ? dunai::sidListReceiversHint : dunai::sidListSourcesHint));
}

// Only the list dialog's selection record is used. The argument-less MoveTo runs first, so an
// unknown id or a point outside the zoom clip ends there and the hint goes to no new point.
void TDunaiMainWin::HandleSRMessage(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message) || record.SenderId() != TCIpmSenderId::OwnDialog ||
        record.Code() != TSRListBaseDlg::kSelectCode)
        return;
    PtrHint.MoveTo();
    const auto id = static_cast<std::int32_t>(record.Value());
    BCFPoint p;
    if (!ddm_.FindPoint(id, p) || !(p & GridPlotter().GetZClip()))
        return;
    // The model point is turned into image coordinates and then mapped into the window for the
    // hint.
    const TPoint s = GridPlotter().RealToScreen(p);
    PtrHint.MoveTo(p_imgMain->mapTo(this, QPoint(s.x, s.y)), id);
}

void TDunaiMainWin::RespondToCommand(const TCInterProcMes& record)
{
    // ChildToolWnd is 0 while no tool has reported its window.
    record.CommandResponse(ChildToolWnd);
}

// ---- Overrides ----

TMavDM* TDunaiMainWin::GetDM()
{
    return &ddm_;
}

void TDunaiMainWin::SetAppInfo()
{
    AppInfo.ProgId = static_cast<std::int16_t>(TCIpmSenderId::SpreadViewer);
    AppInfo.Name = "Spread Viewer";
    AppInfo.Acronym = "DUNAIV";
    // The launch number is the session's serial.
    AppInfo.LaunchNo = Session().Serial();
    AppInfo.ModelFromNode = 0;
    AppInfo.LoadMask = 1;
}

void TDunaiMainWin::AfterDataLoad()
{
    // Every load starts in source mode. Inversion projects get the view item and other projects
    // get the create/edit item.
    ddm_.SetMode('S');
    UpdateSRListCaptions();
    const bool inversion = Project.IsInvProj();
    p_mmiSRC_ODb->setVisible(inversion);
    p_mmiSRC_SDb->setVisible(!inversion);
}

void TDunaiMainWin::PrepareSpreadPlotter(TCurvePlotter1& plotter)
{
    // The plotter pulls each point through NextSpreadPoint, which reads DrawKind and SRAttr of
    // this window.
    plotter.OnNextPoint = [this](TCurvePlotter1* p, TCBaseAttr1& attr, BCFPoint& point) {
        return NextSpreadPoint(p, attr, point);
    };
    plotter.SetBaseParams(0, 0, -1, 0, 0);
    // Points are tested against the full extent only.
    plotter.ExMargin = -1;
    plotter.SetExtendedClip();
}

void TDunaiMainWin::SetupPlotters()
{
    TGridBaseWin::SetupPlotters();
    // Mapped onto the main image's memory canvas and then synchronised, so the spread uses the
    // same pad and clip as the model.
    SpreadPlotter.Init(p_imgMain->GetMemCanvas(), 0);
    PrepareSpreadPlotter(SpreadPlotter);
    SyncSpreadPlotter();
}

void TDunaiMainWin::SyncSpreadPlotter()
{
    SyncToGrid(SpreadPlotter);
}

void TDunaiMainWin::SyncToGrid(TCurvePlotter1& plotter)
{
    // No canvas yet, before SetupPlotters, means there is nothing to map.
    if (!plotter.GetCanvas())
        return;
    try {
        plotter.SizeDrawingPad(nullptr);
        plotter.SetIniClip(GridPlotter().GetIClip());
        // The zoom clip is applied only while the grid is zoomed; at level 0 the full extent
        // stays.
        if (GridPlotter().GetZoomLevel() != 0)
            plotter.IncZoom(GridPlotter().GetZClip());
    } catch (const BasePlotError&) {
        // An image without size or a model without extent: nothing to map onto yet; the grid
        // plotter has told the user.
    }
}

// The spread is drawn after the base, so it lies over the model. A cleared image first resizes the
// pad.
void TDunaiMainWin::Render(int parts, int flag)
{
    TGridBaseWin::Render(parts, flag);
    if (parts & rpClearMain)
        SpreadPlotter.SizeDrawingPad(nullptr);
    if (parts & (rpGrid | rpClearMain))
        DrawSpread('B');
}

void TDunaiMainWin::DrawSpread(char kind)
{
    // Guards against drawing before the plotter exists or the two attribute items are set.
    if (!SpreadPlotter.GetCanvas() || SRAttr.size() < 2)
        return;
    SyncSpreadPlotter();
    if ((kind == 'S' || kind == 'B') && SRAttr[dunai::kAttrSources].Visible) {
        // DrawKind must be set before each point set, because NextSpreadPoint reads it for every
        // point.
        DrawKind = 'S';
        SpreadPlotter.DrawPointSet(false);
    }
    if ((kind == 'R' || kind == 'B') && SRAttr[dunai::kAttrReceivers].Visible) {
        DrawKind = 'R';
        SpreadPlotter.DrawPointSet(false);
    }
}

bool TDunaiMainWin::NextSpreadPoint(TCurvePlotter1*, TCBaseAttr1& attr, BCFPoint& point)
{
    // A pen-up x marks the start of a set. The set's attributes are loaded once, and the base
    // colours are kept so that points after a highlighted one get them back.
    if (point.x == TCurvePlotter1::kPenUp) {
        SRAttr[DrawKind == 'S' ? dunai::kAttrSources : dunai::kAttrReceivers].GetBaseAttr(attr);
        baseColor_ = attr.Color;
        baseBorder_ = attr.BorderColor;
    }
    // False ends the set.
    if (!ddm_.NextPoint(DrawKind, point))
        return false;
    const dunai::TSpreadPaint paint{DrawKind, ddm_.GetMode(), HighlightRect, SRAttr.SelColor};
    // The colour decision uses this kind, the mode and HighlightRect, which is empty in this
    // window.
    const bool selected = dunai::IsHighlighted(paint, point);
    attr.Color = selected ? SRAttr.SelColor : baseColor_;
    attr.BorderColor = selected ? SRAttr.SelColor : baseBorder_;
    return true;
}

bool TDunaiMainWin::ScrollView(QScrollBar* bar, int oldPos, int newPos)
{
    // The base redraws the view it moved to; the spread follows it there in Render.
    return TGridBaseWin::ScrollView(bar, oldPos, newPos);
}

// The settings load always reports 0.
int TDunaiMainWin::LoadSettings(qvset::IniFile& ini)
{
    dunai::LoadSpreadAttr(ini, SRAttr);
    return 0;
}

void TDunaiMainWin::SaveSettings(qvset::IniFile& ini)
{
    dunai::SaveSpreadAttr(ini, SRAttr);
}

// A non-zero id means failure; the data module's reason is passed to the base.
int TDunaiMainWin::LoadData()
{
    const int id = ddm_.OpenTables(Project.NodeDir);
    if (id != 0)
        SetLoadReason(ddm_.OpenReason());
    return id;
}

// ZoomIn, ZoomOut and ResetPlotBounds all let the base change the grid's clip first, then re-map
// the spread plotter to it.
BCFRect TDunaiMainWin::ZoomIn(int kind)
{
    const BCFRect r = TGridBaseWin::ZoomIn(kind);
    SyncSpreadPlotter();
    return r;
}

void TDunaiMainWin::ZoomOut(bool oneStep)
{
    TGridBaseWin::ZoomOut(oneStep);
    SyncSpreadPlotter();
}

void TDunaiMainWin::ResetPlotBounds()
{
    TGridBaseWin::ResetPlotBounds();
    SyncSpreadPlotter();
}

void TDunaiMainWin::UpdateMenus(bool withImages)
{
    // Menu items and toolbar buttons are checked from the mode, and the list commands are enabled
    // only when the current mode has points.
    const bool receivers = ddm_.GetMode() == 'R';
    p_mmiSRC_S->setChecked(!receivers);
    p_mmiSRC_R->setChecked(receivers);
    p_bnSRCs->setChecked(!receivers);
    p_bnSRCr->setChecked(receivers);
    const bool any = ddm_.CurrentCount() > 0;
    p_mmiSRC_List->setEnabled(any);
    p_bnSRCList->setEnabled(any);
    // The base enables the window; a running ray catalogue tool keeps it disabled.
    if (ChildToolWnd != 0)
        setEnabled(false);
    TGridBaseWin::UpdateMenus(withImages);
    // With images, the popup and the draw button get their icons from the main list. The button's
    // icon comes from its action's picture index.
    if (withImages) {
        MI_SetPopMenuImages(p_pmSRFlags, GetDM()->p_imlMain);
        QAction* draw = p_bnSetDraw->defaultAction();
        draw->setIcon(GetDM()->p_imlMain.Icon(MI_ImageIndex(draw)));
        p_bnSetDraw->setIconSize(p_tbarMain->iconSize());
    }
}

// A separate plotter draws on the export canvas. The domain is its initial clip and the plot
// rectangle is its pad; it shares DrawKind with the on-screen drawing.
void TDunaiMainWin::DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot)
{
    TCurvePlotter1 plotter;
    plotter.Init(canvas, 0);
    plotter.SetIniClip(domain);
    plotter.SizeDrawingPad(&plot);
    PrepareSpreadPlotter(plotter);
    for (const auto& [kind, item] :
         {std::pair{'S', dunai::kAttrSources}, std::pair{'R', dunai::kAttrReceivers}}) {
        if (!SRAttr[static_cast<std::size_t>(item)].Visible)
            continue;
        DrawKind = kind;
        plotter.DrawPointSet(false);
    }
}

// The viewer's strings come first. An empty result falls back to the base's.
std::string TDunaiMainWin::LoadStr(int id) const
{
    std::string text = dunai::LoadStr(id);
    return text.empty() ? TGridBaseWin::LoadStr(id) : text;
}

// ---- Commands ----

void TDunaiMainWin::p_mmiSRC_ModeClick(int tag)
{
    // Any tag other than 18 selects sources. Clicking the mode already set only restores the
    // checks, because a checkable action toggles itself on every click.
    const char mode = tag == kTagReceivers ? 'R' : 'S';
    if (mode == ddm_.GetMode()) {
        // The button or item clicked shows its state again.
        UpdateMenus(false);
        return;
    }
    ddm_.SetMode(mode);
    UpdateSRListCaptions();
    UpdateControls();
}

void TDunaiMainWin::p_mmiSRC_ListClick()
{
    // The dialog is modal. Once it closes, the hint is moved again.
    TSRListBaseDlg dialog(ddm_, this);
    W_PosCreatedForm(this, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.Setup(Handle());
    dialog.exec();
    PtrHint.MoveTo();
}

void TDunaiMainWin::p_mmiSet_DrawClick()
{
    // Redraws only when the dialog reports true.
    if (!DisplaySRDrawAttrDlg(this, SRAttr))
        return;
    repaint();
    Redraw(rpGrid, 0);
}

void TDunaiMainWin::p_pmSRFlagsPopup()
{
    p_pmSRFlags_S->setChecked(SRAttr[dunai::kAttrSources].Visible);
    p_pmSRFlags_R->setChecked(SRAttr[dunai::kAttrReceivers].Visible);
}

void TDunaiMainWin::p_pmSRFlags_Click(int tag)
{
    // An out-of-range tag is ignored. A valid one toggles that item's visibility; the grid redraw
    // draws the spread again through Render.
    if (tag < 0 || tag >= static_cast<int>(SRAttr.size()))
        return;
    TCurveDrawAttr& a = SRAttr[static_cast<std::size_t>(tag)];
    a.Visible = !a.Visible;
    Redraw(rpGrid, 0);
}

void TDunaiMainWin::p_mmiSRC_DbClick()
{
    // Without a catalogue, the user gets an information box instead of the tool.
    if (ddm_.HasRayCatalog())
        StartRayCatalogTool(0);
    else
        MesBoxC(kMbInformation, Handle(), LoadStr(dunai::sidNoRayCatalog), "");
}

bool TDunaiMainWin::StartRayCatalogTool(int flag)
{
    // One tool at a time: a second click before the first tool has taken the window starts
    // none, so the window follows the tool that will report.
    if (toolPid_ != 0)
        return false;
    // The tool's command line carries the project kind, the node folder, this window's handle,
    // program id and flag.
    std::unique_ptr<qvos::Process> child = qvos::StartProcess(dunai::RayToolCommand(
        Project.IsInvProj(), Project.NodeDir, Handle(), AppInfo.ProgId, flag));
    if (!child) {
        MesBoxC(kMbError, Handle(), LoadStr(dunai::sidToolLaunch), "");
        return false;
    }
    // The watcher is created on first use, on the session's port.
    if (!tools_)
        tools_ = std::make_unique<qvui::ChildWatch>(Session().Port(), this);
    // Watch returns the pid that the end callback compares against, so the end of a tool no longer
    // followed is ignored.
    toolPid_ = tools_->Watch(std::move(child), [this](const qvui::ChildEnd& end) {
        // Only the tool now followed gives the window back, by its close record or its end.
        if (end.pid != toolPid_)
            return;
        toolPid_ = 0;
        ChildToolEnded();
    });
    return true;
}

// ---- Messages ----

std::int64_t TDunaiMainWin::Dispatch(const qvos::Message& message)
{
    // Dialog and child channels are handled here, and everything else goes to the base.
    switch (message.message) {
    case ChannelMessage(ipcDialog):
        HandleSRMessage(message);
        return 0;
    case ChannelMessage(ipcChild):
        HandleChildToolMessage(message);
        return 0;
    default:
        return TGridBaseWin::Dispatch(message);
    }
}

void TDunaiMainWin::HandleChildToolMessage(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return;
    // The started record's value is the tool's window, which RespondToCommand then receives.
    if (record.Code() == mmcStarted) {
        // Only the tool this window started may take the window over.
        if (toolPid_ == 0 || message.senderPid != toolPid_)
            return;
        ChildToolWnd = record.Value();
        setEnabled(false);
    } else if (record.Code() == mmcClosed) {
        // The close record enables the window whoever sent it; the tool's own record ends its
        // watch, so its exit that follows changes nothing.
        if (toolPid_ != 0 && message.senderPid == toolPid_ && tools_ && tools_->Finish(toolPid_))
            return;
        ChildToolEnded();
    }
}

// toolPid_ is not cleared here. A close record from another sender therefore gives the window
// back, but a new tool is still refused until the followed tool ends.
void TDunaiMainWin::ChildToolEnded()
{
    ChildToolWnd = 0;
    setEnabled(true);
    UpdateControls();
}
