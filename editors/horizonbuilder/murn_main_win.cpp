// The horizon builder's window: its components, the drawing of the feasible points and the
// envelope, the selection of envelope points, and the settings of section "HBUILD".
#include "editors/horizonbuilder/murn_main_win.h"

#include "editors/horizonbuilder/murn_dialogs.h"
#include "editors/horizonbuilder/murn_dm.h"
#include "foundation/base/programs.h"
#include "foundation/components/mem_image.h"
#include "foundation/settings/ini_file.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/close_hold.h"
#include "projectmanager/ipc/module_session.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace
{

// The ini section holding this window's own settings.
constexpr char kSection[] = "HBUILD";
// The envelope's colour while the stored one is the generic default.
constexpr std::int32_t kEnvelopeColor = 7658236;

// Makes a menu action with a status-bar hint. The tag, 0 by default, is read back with Tag(a) by
// the handlers that share one slot.
QAction* Command(QObject* owner, const char* name, const char* text, const char* hint, int tag = 0)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    a->setStatusTip(QString::fromUtf8(hint));
    SetTag(a, tag);
    return a;
}

// A tool button's hint "short|long": the short part on the button, the long one in the bar.
QAction* Button(QObject* owner, const char* name, const std::string& hint)
{
    // Splits at the first '|'. With no '|', substr(0, npos) gives the whole hint for both parts,
    // so "Refine|Excludes ..." shows "Refine" on the button and the rest in the bar.
    const std::size_t bar = hint.find('|');
    auto* a = new QAction(QString::fromStdString(hint.substr(0, bar)), owner);
    a->setObjectName(name);
    a->setToolTip(QString::fromStdString(hint.substr(0, bar)));
    a->setStatusTip(QString::fromStdString(bar == std::string::npos ? hint : hint.substr(bar + 1)));
    return a;
}

} // namespace

std::vector<std::string> MurnChildCommand(const char* program, const std::string& nodeFolder,
                                          std::uint64_t window, int wave,
                                          const std::vector<int>& extra)
{
    // An argument vector: the node folder reaches the child whole, whatever it holds.
    std::vector<std::string> argv = {program, nodeFolder, std::to_string(window),
                                     std::to_string(wave)};
    // Extra numbers follow the wave in order: ("x", "/n", 5, 21, {3}) gives {"x", "/n", "5", "21",
    // "3"}.
    for (int n : extra)
        argv.push_back(std::to_string(n));
    return argv;
}

TMurnMainWin::TMurnMainWin(TMurnDM& dm, TCModuleSession& session, QWidget* parent)
    : TDunaiMainWin(dm, session, parent), mdm_(dm)
{
    FormHelpContext = kHorizonBuilderHelp;
    // Four attribute slots, so kAttrFps and kAttrEnvelope index inside SRAttr.
    SRAttr.resize(4);
    SRAttr[kAttrFps].SetDefaults();
    // The feasible points are drawn as nodes without links, in node colour 0.
    SRAttr[kAttrFps].ShowLinks = false;
    SRAttr[kAttrFps].NodeColor = 0;
    SRAttr[kAttrEnvelope].SetDefaults();
    SRAttr[kAttrEnvelope].NodeColor = kEnvelopeColor;
    BuildMurnComponents();
    ConnectMurnCommands();
}

TMurnMainWin::~TMurnMainWin()
{
    // Releases the point buffer that EnsureHorizonBuffer sized.
    HorizonPlotter.FreeBuffer();
}

void TMurnMainWin::BuildMurnComponents()
{
    setWindowTitle("MURNB");
    p_mmiHelp_Topic->setVisible(false);
    p_bnSRCs->setVisible(false);
    p_bnSRCr->setVisible(false);

    QMenuBar* bar = menuBar();
    // The new items go in front of the image export item in the bar's first menu, followed by a
    // separator.
    QMenu* file = bar->actions().value(0)->menu();
    p_mmiFile_Save =
        Command(this, "p_mmiFile_Save", "&Accept and Save Horizon", "Saves built horizon");
    p_mmiFile_Load = Command(this, "p_mmiFile_Load", "&Load Horizon anew",
                             "Loads horizon built in last session");
    p_mmiFile_BLN = Command(this, "p_mmiFile_BLN", "ASCII Horizon &Export...",
                            "Exports horizon built to ASCII file of BLN format");
    file->insertActions(p_mmiFile_ImgExp, {p_mmiFile_Save, p_mmiFile_Load, p_mmiFile_BLN});
    file->insertSeparator(p_mmiFile_ImgExp);

    p_mmHrz = new QMenu("Hori&zon", this);
    p_mmHrz->setObjectName("p_mmHrz");
    p_mmHrz->setStatusTip("Commands for building seismic horizon");
    p_mmiHrz_FPS = Command(this, "p_mmiHrz_FPS", "Compute &Feasible Point Set...",
                           "Invokes Quorvel RZ module for calculating FPS");
    p_mmiHrz_AllFps =
        Command(this, "p_mmiHrz_AllFps", "&Output Whole  HFPS", "Shows entire Feasible Point Set");
    p_mmiHrz_AllFps->setCheckable(true);
    p_mmiHrz_Build = Command(this, "p_mmiHrz_Build", "&Build  HFPS  Envelope",
                             "Builds feasible point set envelope");
    p_mmiHrz_Refine = Command(this, "p_mmiHrz_Refine", "&Refine Envelope",
                              "Refines envelope by excluding fluctuating points");
    p_mmiHrz_Undo = Command(this, "p_mmiHrz_Undo", "&Undo Last Operation", "Undoes last operation");
    p_mmiHrz_Vbnd = Command(this, "p_mmiHrz_Vbnd", "&Compute Boundary Velocity",
                            "Calculates boundary velocity along refractor");
    p_mmiHrz_VbShow = Command(this, "p_mmiHrz_VbShow", "&Display Boundary Velocity...",
                              "Displays boundary velocity as graph and table");
    p_mmiHrz_DelHor = Command(this, "p_mmiHrz_DelHor", "Discard &Horizon",
                              "Destroys horizon in memory leaving it intact on disk");
    p_mmHrz->addActions({p_mmiHrz_FPS, p_mmiHrz_AllFps});
    p_mmHrz->addSeparator();
    p_mmHrz->addActions({p_mmiHrz_Build, p_mmiHrz_Refine, p_mmiHrz_Undo});
    p_mmHrz->addSeparator();
    p_mmHrz->addActions({p_mmiHrz_Vbnd, p_mmiHrz_VbShow});
    p_mmHrz->addSeparator();
    p_mmHrz->addAction(p_mmiHrz_DelHor);

    p_mmServ = new QMenu("S&ervice", this);
    p_mmServ->setObjectName("p_mmServ");
    p_mmiServ_DelEik = Command(this, "p_mmiServ_DelEik", "Remove &TX-Curves Continuation",
                               "Removes T Downward Continuation to free disk space");
    p_mmiServ_DelFps = Command(this, "p_mmiServ_DelFps", "Remove &HFPS",
                               "Removes HFPS from disk to free disk space");
    p_mmiServ_Quib =
        Command(this, "p_mmiServ_Quib", "&Evaluate Reflector Depth...",
                "Runs utility to evaluate horizon depth using vertical reflected rays ");
    p_mmServ->addActions({p_mmiServ_DelEik, p_mmiServ_DelFps});
    p_mmServ->addSeparator();
    p_mmServ->addAction(p_mmiServ_Quib);
    // The Horizon and Service menus are placed in front of the bar's fourth menu.
    QAction* settingsMenu = bar->actions().value(3);
    bar->insertMenu(settingsMenu, p_mmHrz);
    bar->insertMenu(settingsMenu, p_mmServ);

    p_mmiHelp_Horz =
        Command(this, "p_mmiHelp_Horz", "&Building Horizons", "About building horizons", 330);
    // The last menu gets the horizon help in front of p_mmiHelp_Topic, which is hidden above. Tag
    // 330 is also the topic passed to p_ApEventHelp.
    bar->actions().constLast()->menu()->insertAction(p_mmiHelp_Topic, p_mmiHelp_Horz);

    p_pmRBgd_Hpnt = Command(this, "p_pmRBgd_Hpnt", "Select &Horizon Points",
                            "Selects all captured horizon points");
    p_pmRBgd_Left = Command(this, "p_pmRBgd_Left", "Select &Leftmost Horizon Point",
                            "Selects leftmost horizon point within rubber-band");
    p_pmRBgd->addSeparator();
    p_pmRBgd->addActions({p_pmRBgd_Hpnt, p_pmRBgd_Left});
    p_pmiSel_Excl = Command(this, "p_pmiSel_Excl", "&Exclude Selected Points",
                            "Excludes selected points from horizon curve");
    p_pmSel->addSeparator();
    p_pmSel->addAction(p_pmiSel_Excl);

    // The tags kAttrFps and kAttrEnvelope tell the single flags handler which attribute slot to
    // toggle.
    p_pmSRFlags_FPS =
        Command(this, "p_pmSRFlags_FPS", "Show FPS", "Shows/Hides Feasible Points Set", kAttrFps);
    p_pmSRFlags_Env = Command(this, "p_pmSRFlags_Env", "Show FPS Envelope",
                              "Shows/Hides FPS envelope curve (horizon)", kAttrEnvelope);
    for (QAction* a : {p_pmSRFlags_FPS, p_pmSRFlags_Env}) {
        a->setCheckable(true);
        p_pmSRFlags->addAction(a);
    }

    p_bnHrzFPS =
        Button(this, "p_bnHrzFPS", "Compute FPS|Invokes  Quorvel RZ module for calculating FPS");
    p_bnHrzBuild =
        Button(this, "p_bnHrzBuild", "Build envelope|Builds feasible point set envelope");
    // Clicking the split button runs the refine command, and its arrow opens p_pmRefine, which
    // p_pmRefinePopup fills when it is about to show.
    p_pmRefine = new QMenu(this);
    p_pmRefine->setObjectName("p_pmRefine");
    p_bnHrzRefine = new QToolButton(p_tbarMain);
    p_bnHrzRefine->setObjectName("p_bnHrzRefine");
    p_bnHrzRefine->setPopupMode(QToolButton::MenuButtonPopup);
    p_bnHrzRefine->setMenu(p_pmRefine);
    p_bnHrzRefine->setDefaultAction(
        Button(this, "p_bnHrzRefineAction",
               "Refine|Excludes fluctuating points. Drop-down for parameter value"));
    p_bnHrzUndo = Button(this, "p_bnHrzUndo", "Undo last|Undoes last refine operation");
    p_bnHrzVbnd = Button(this, "p_bnHrzVbnd",
                         "Boundary velocity|Calculates boundary velocity along refractor");
    p_bnHrzVbShow =
        Button(this, "p_bnHrzVbShow", "Show Vb|Displays boundary velocity as graph and table");
    using I = TMurnDM::TMurnImage;
    // The menu item and the tool button get the same picture index from the data module's list.
    const auto picture = [](int image, QAction* item, QAction* button) {
        MI_SetImageIndex(item, image);
        MI_SetImageIndex(button, image);
    };
    picture(I::imgHrzFps, p_mmiHrz_FPS, p_bnHrzFPS);
    picture(I::imgHrzBuild, p_mmiHrz_Build, p_bnHrzBuild);
    picture(I::imgHrzRefine, p_mmiHrz_Refine, p_bnHrzRefine->defaultAction());
    picture(I::imgHrzUndo, p_mmiHrz_Undo, p_bnHrzUndo);
    picture(I::imgHrzVbnd, p_mmiHrz_Vbnd, p_bnHrzVbnd);
    picture(I::imgHrzVbShow, p_mmiHrz_VbShow, p_bnHrzVbShow);
    p_tbarMain->addSeparator();
    p_tbarMain->addActions({p_bnHrzFPS, p_bnHrzBuild});
    p_tbarMain->addWidget(p_bnHrzRefine);
    p_tbarMain->addActions({p_bnHrzUndo, p_bnHrzVbnd, p_bnHrzVbShow});
    p_tbarMain->addSeparator();
    // A sunken panel on the tool bar whose wave text LoadData sets.
    p_panWave = new QLabel(p_tbarMain);
    p_panWave->setObjectName("p_panWave");
    p_panWave->setFrameShape(QFrame::Panel);
    p_panWave->setFrameShadow(QFrame::Sunken);
    p_panWave->setContentsMargins(6, 0, 6, 0);
    p_tbarMain->addWidget(p_panWave);
}

void TMurnMainWin::ConnectMurnCommands()
{
    const auto on = [this](QAction* a, auto slot) { connect(a, &QAction::triggered, this, slot); };
    on(p_mmiFile_Save, [this] { p_mmiFile_SaveClick(); });
    on(p_mmiFile_Load, [this] { p_mmiFile_LoadClick(); });
    on(p_mmiFile_BLN, [this] { p_mmiFile_BLNClick(); });
    // The menu item and its tool button run the same handler.
    for (QAction* a : {p_mmiHrz_FPS, p_bnHrzFPS})
        on(a, [this] { p_mmiHrz_FPSClick(); });
    on(p_mmiHrz_AllFps, [this] { p_mmiHrz_AllFpsClick(); });
    for (QAction* a : {p_mmiHrz_Build, p_bnHrzBuild})
        on(a, [this] { p_mmiHrz_BuildClick(); });
    for (QAction* a : {p_mmiHrz_Refine, p_bnHrzRefine->defaultAction()})
        on(a, [this] { p_mmiHrz_RefineClick(); });
    connect(p_pmRefine, &QMenu::aboutToShow, this, [this] { p_pmRefinePopup(); });
    for (QAction* a : {p_mmiHrz_Undo, p_bnHrzUndo})
        on(a, [this] { p_mmiHrz_UndoClick(); });
    for (QAction* a : {p_mmiHrz_Vbnd, p_bnHrzVbnd})
        on(a, [this] { p_mmiHrz_VbndClick(); });
    for (QAction* a : {p_mmiHrz_VbShow, p_bnHrzVbShow})
        on(a, [this] { p_mmiHrz_VbShowClick(); });
    on(p_mmiHrz_DelHor, [this] { p_mmiHrz_DelHorClick(); });
    // 'E' and 'F' are the letters that RemoveNodeTable takes for eik.db and fps.db.
    on(p_mmiServ_DelEik, [this] { p_mmiServ_DelTableClick('E'); });
    on(p_mmiServ_DelFps, [this] { p_mmiServ_DelTableClick('F'); });
    on(p_mmiServ_Quib, [this] { p_mmiServ_QuibClick(); });
    on(p_mmiHelp_Horz, [this] { p_ApEventHelp(0, 330); });
    on(p_pmRBgd_Hpnt, [this] { SelectHorizonPoints(false); });
    on(p_pmRBgd_Left, [this] { SelectHorizonPoints(true); });
    on(p_pmiSel_Excl, [this] { p_pmiSel_ExclClick(); });
    // The base's unselect runs first; the envelope's selection goes after it.
    on(p_pmiSel_Unselect, [this] { p_pmiSel_KillClick(); });
    connect(p_pmSRFlags, &QMenu::aboutToShow, this, [this] { p_pmSRFlagsPopup(); });
    for (QAction* a : {p_pmSRFlags_FPS, p_pmSRFlags_Env})
        on(a, [this, a] { p_pmSRFlags_FPSClick(Tag(a)); });

    // The list, the attributes and the double click are this window's own.
    for (QAction* a : {p_mmiSRC_List, p_bnSRCList, p_mmiSet_Draw, p_bnSetDraw->defaultAction()})
        disconnect(a, &QAction::triggered, this, nullptr);
    for (QAction* a : {p_mmiSRC_List, p_bnSRCList})
        on(a, [this] { p_mmiSRC_ListClick(); });
    for (QAction* a : {p_mmiSet_Draw, p_bnSetDraw->defaultAction()})
        on(a, [this] { p_mmiSet_DrawClick(); });
    // The base window's double-click handler is replaced the same way.
    disconnect(p_imgMain, &TMemImage::OnDblClick, this, nullptr);
    connect(p_imgMain, &TMemImage::OnDblClick, this, [this] { p_imgMainDblClick(); });
}

// ---- Overrides ----

TMavDM* TMurnMainWin::GetDM()
{
    return &mdm_;
}

void TMurnMainWin::SetAppInfo()
{
    TDunaiMainWin::SetAppInfo();
    AppInfo.ProgId = static_cast<std::int16_t>(TCIpmSenderId::HorizonBuilder);
    AppInfo.Name = "Horizon Builder";
    AppInfo.Acronym = "MURNB";
}

void TMurnMainWin::AfterDataLoad()
{
    TDunaiMainWin::AfterDataLoad();
    // The boundary-velocity commands appear only when HeadWave() holds for the node's wave.
    const bool head = HeadWave();
    for (QAction* a : {p_mmiHrz_Vbnd, p_mmiHrz_VbShow, p_bnHrzVbnd, p_bnHrzVbShow})
        a->setVisible(head);
}

void TMurnMainWin::SetupPlotters()
{
    TDunaiMainWin::SetupPlotters();
    // Draws on the main image's memory canvas. The feasible points come through NextFpsPoint and
    // the envelope through NextEnvelopeCurve.
    HorizonPlotter.Init(p_imgMain->GetMemCanvas(), 0);
    HorizonPlotter.OnNextPoint = [this](TCurvePlotter1* p, TCBaseAttr1& attr, BCFPoint& point) {
        return NextFpsPoint(p, attr, point);
    };
    HorizonPlotter.OnNextCurve = [this](TCurvePlotter1* p, TCBaseAttr1& attr) {
        return NextEnvelopeCurve(p, attr);
    };
    HorizonPlotter.SetBaseParams(0, 0, -1, 0, 0);
    HorizonPlotter.ExMargin = -1;
    // Sizes the buffer for the envelope before the first draw.
    EnsureHorizonBuffer(Envelope.size());
    SyncHorizonPlotter();
}

void TMurnMainWin::SyncHorizonPlotter()
{
    SyncToGrid(HorizonPlotter);
}

void TMurnMainWin::EnsureHorizonBuffer(std::size_t points)
{
    // The restart point and every point of the envelope.
    const int need = static_cast<int>(std::max<std::size_t>(points + 2, 16));
    if (HorizonPlotter.Capacity < need)
        HorizonPlotter.SetBuffer(need);
}

void TMurnMainWin::Render(int parts, int flag)
{
    TDunaiMainWin::Render(parts, flag);
    // The horizon is drawn again only when the render includes the grid or a clearing of the main
    // image.
    if (parts & (rpGrid | rpClearMain))
        DrawHorizon();
}

void TMurnMainWin::DrawHorizon()
{
    // There is no canvas before SetupPlotters has run.
    if (!HorizonPlotter.GetCanvas())
        return;
    SyncHorizonPlotter();
    EnsureHorizonBuffer(Envelope.size());
    // The feasible points are drawn first, then the envelope, then the selection highlighted
    // without pushing the image to the screen.
    HorizonPlotter.SetExtendedClip();
    HorizonPlotter.DrawPointSet(false);
    HorizonPlotter.DrawAll(false);
    DrawSelection(true, false);
}

bool TMurnMainWin::NextFpsPoint(TCurvePlotter1*, TCBaseAttr1& attr, BCFPoint& point)
{
    // Returning false ends the point set when the slot is missing or hidden.
    if (SRAttr.size() <= kAttrFps || !SRAttr[kAttrFps].Visible)
        return false;
    SRAttr[kAttrFps].GetBaseAttr(attr);
    // The data module walks fps.db under its current filter; point carries the walk's position
    // from call to call.
    return mdm_.NextFpsPoint(point);
}

bool TMurnMainWin::NextEnvelopeCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr)
{
    // The envelope is given only while plotter->First is set; false ends the curves.
    if (Envelope.empty() || !plotter->First || SRAttr.size() <= kAttrEnvelope ||
        !SRAttr[kAttrEnvelope].Visible)
        return false;
    SRAttr[kAttrEnvelope].GetBaseAttr(attr);
    // The restart point opens the curve, and GetNext steps from it through every envelope point.
    BCFPoint p(kCurveRestartX, 0.0f, 0.0f);
    plotter->AddToBuf(p);
    while (Envelope.GetNext(p))
        plotter->AddToBuf(p);
    return true;
}

void TMurnMainWin::DrawSelection(bool highlight, bool show)
{
    if (Envelope.empty() || Selection.empty() || !HorizonPlotter.GetCanvas())
        return;
    // Sized for the selected points plus the restart point.
    EnsureHorizonBuffer(Selection.size());
    HorizonPlotter.SetExtendedClip();
    HorizonPlotter.AddToBuf(BCFPoint(kCurveRestartX, 0.0f, 0.0f));
    // Indices that fall outside the envelope are skipped.
    for (int i : Selection)
        if (i >= 0 && i < static_cast<int>(Envelope.size()))
            HorizonPlotter.AddToBuf(Envelope[static_cast<std::size_t>(i)].GetAsFPoint());
    TCBaseAttr1 attr;
    SRAttr[kAttrEnvelope].GetBaseAttr(attr);
    // With highlight the points are drawn in SelColor; otherwise in the envelope's own colour,
    // which draws over an earlier highlight.
    HorizonPlotter.DrawCurve(attr, highlight ? SRAttr.SelColor : attr.Color);
    if (show)
        p_imgMain->ShowMem();
}

void TMurnMainWin::SelectHorizonPoints(bool leftmost)
{
    if (Envelope.empty())
        return;
    // The search starts at the first envelope point not ordered before the rubber band's (left,
    // top) under TCFCrvPoint's ordering.
    const TCFCrvPoint key(RBRect.left, RBRect.top, 0);
    const auto first = std::lower_bound(Envelope.begin(), Envelope.end(), key);
    const int start = static_cast<int>(first - Envelope.begin());
    for (int i = start; i < static_cast<int>(Envelope.size()); ++i) {
        // & tests whether the point lies inside the rubber band.
        if (!(Envelope[static_cast<std::size_t>(i)].GetAsFPoint() & RBRect))
            continue;
        // An index already in the selection is not added again.
        if (std::find(Selection.begin(), Selection.end(), i) == Selection.end())
            Selection.push_back(i);
        if (leftmost && i == start)
            break;
    }
    // Kept in ascending order, the order of the envelope points themselves.
    std::sort(Selection.begin(), Selection.end());
    if (!Selection.empty())
        DrawSelection(true, true);
    UpdateControls();
}

BCFRect TMurnMainWin::ZoomIn(int kind)
{
    const BCFRect r = TDunaiMainWin::ZoomIn(kind);
    // The horizon plotter follows the grid's new view on every zoom or reset of the bounds.
    SyncHorizonPlotter();
    return r;
}

void TMurnMainWin::ZoomOut(bool oneStep)
{
    TDunaiMainWin::ZoomOut(oneStep);
    SyncHorizonPlotter();
}

void TMurnMainWin::ResetPlotBounds()
{
    TDunaiMainWin::ResetPlotBounds();
    SyncHorizonPlotter();
}

void TMurnMainWin::BeforeClose()
{
    TDunaiMainWin::BeforeClose();
    // Posts a shutdown command to the depth-evaluation window if one was started.
    if (DepthEvalWnd != 0)
        TCInterProcMes(Handle(), TCIpmSenderId::HorizonBuilder, mmcShutDown, std::uint32_t(0))
            .Post(DepthEvalWnd, ipcCommand);
}

int TMurnMainWin::LoadSettings(qvset::IniFile& ini)
{
    const int id = TDunaiMainWin::LoadSettings(ini);
    // The base's load may leave fewer than four slots, and the two indexes below need all four.
    if (SRAttr.size() < 4)
        SRAttr.resize(4);
    TCurveDrawAttr& fps = SRAttr[kAttrFps];
    fps.Load(ini, kSection, "FPSAttr", 'A');
    // Links are turned off and nodes on, whatever was stored.
    fps.ShowLinks = false;
    fps.ShowNodes = true;
    // A stored node colour of 1 is the generic default: it becomes 0 for the feasible points and
    // kEnvelopeColor for the envelope.
    if (fps.NodeColor == 1)
        fps.NodeColor = 0;
    TCurveDrawAttr& env = SRAttr[kAttrEnvelope];
    env.Load(ini, kSection, "EnvAttr", 'A');
    env.ShowLinks = true;
    if (env.NodeColor == 1)
        env.NodeColor = kEnvelopeColor;
    // The refine level is stored under "Smooth" with a default of 0, and SavedRefineLevel keeps a
    // copy of it.
    RefineLevel = static_cast<std::int16_t>(ini.ReadInteger(kSection, "Smooth", 0));
    SavedRefineLevel = RefineLevel;
    return id;
}

void TMurnMainWin::SaveSettings(qvset::IniFile& ini)
{
    TDunaiMainWin::SaveSettings(ini);
    // Nothing of this window is written while a slot is missing.
    if (SRAttr.size() < 4)
        return;
    SRAttr[kAttrFps].Save(ini, kSection, "FPSAttr");
    SRAttr[kAttrEnvelope].Save(ini, kSection, "EnvAttr");
    ini.WriteInteger(kSection, "Smooth", RefineLevel);
}

int TMurnMainWin::LoadData()
{
    if (const int id = TDunaiMainWin::LoadData(); id != 0)
        return id;
    // On failure the reason goes to SetLoadReason, and the code (320 to 322) is returned as the
    // load's result.
    if (const int id = mdm_.InitNode(Project.NodeDir, WaveId); id != 0) {
        SetLoadReason(mdm_.LastError());
        return id;
    }
    mdm_.OpenFps();
    // A failed horizon read is only reported; loading goes on with the curve as it was.
    if (!mdm_.LoadHorizon(Envelope))
        MesBoxC(0, Handle(), mdm_.LastError(), "");
    UndoCurve = std::make_unique<TCQV2Curve>();
    // A loaded envelope raises a refine level of 0 to 1.
    if (!Envelope.empty() && RefineLevel == 0)
        RefineLevel = 1;
    // The panel shows the head-wave or reflected-wave text, with its %d filled by WaveId.
    p_panWave->setText(QString::fromStdString(
        MurnFillNumbers(LoadStr(HeadWave() ? sidWaveHead : sidWaveReflected), {WaveId})));
    return 0;
}

void TMurnMainWin::PrepareRBPopup()
{
    // CanSelectSubgrid is also true while envelope points are selected, so an existing selection
    // disables both picks.
    const bool can = !Envelope.empty() && !CanSelectSubgrid();
    p_pmRBgd_Hpnt->setEnabled(can);
    p_pmRBgd_Left->setEnabled(can);
    TDunaiMainWin::PrepareRBPopup();
}

void TMurnMainWin::PrepareSelPopup()
{
    p_pmiSel_Excl->setEnabled(!Selection.empty());
    TDunaiMainWin::PrepareSelPopup();
}

bool TMurnMainWin::CanSelectSubgrid()
{
    return TDunaiMainWin::CanSelectSubgrid() || !Selection.empty();
}

void TMurnMainWin::DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot)
{
    TDunaiMainWin::DrawExportOverlay(canvas, domain, plot);
    TCurvePlotter1 plotter;
    // Capacity is the envelope plus the restart point and one more.
    plotter.Init(canvas, static_cast<int>(Envelope.size() + 2));
    plotter.SetIniClip(domain);
    plotter.SizeDrawingPad(&plot);
    plotter.OnNextPoint = [this](TCurvePlotter1* p, TCBaseAttr1& attr, BCFPoint& point) {
        return NextFpsPoint(p, attr, point);
    };
    plotter.OnNextCurve = [this](TCurvePlotter1* p, TCBaseAttr1& attr) {
        return NextEnvelopeCurve(p, attr);
    };
    plotter.SetBaseParams(0, 0, -1, 0, 0);
    // The whole exported domain, however far the window is zoomed.
    plotter.ExMargin = -2;
    plotter.SetExtendedClip();
    plotter.DrawPointSet(false);
    plotter.DrawAll(false);
}

std::string TMurnMainWin::LoadStr(int id) const
{
    std::string text = MurnMessage(id);
    // The horizon builder's texts are looked up first; ids that MurnMessage does not know fall
    // back to the base window's texts.
    return text.empty() ? TDunaiMainWin::LoadStr(id) : text;
}

// ---- Handlers of the spread viewer's components ----

void TMurnMainWin::p_imgMainDblClick()
{
    // With a selection, a double click runs the base's unselect and then this window's kill, as
    // the Unselect command does. Without one it goes to TGridBaseWin's handler, past
    // TDunaiMainWin's.
    if (!Selection.empty()) {
        p_pmiSel_UnselectClick();
        p_pmiSel_KillClick();
    } else {
        TGridBaseWin::p_imgMainDblClick();
    }
}

void TMurnMainWin::p_pmiSel_KillClick()
{
    if (Selection.empty())
        return;
    // Draws the selected points in the envelope's colour and shows the image before the indices
    // are forgotten.
    DrawSelection(false, true);
    Selection.clear();
    UpdateControls();
}

void TMurnMainWin::p_pmSRFlagsPopup()
{
    // The feasible-points flag can be toggled only while fps.db is open, and the envelope flag
    // only while the envelope has points.
    p_pmSRFlags_FPS->setEnabled(mdm_.FpsOpen());
    p_pmSRFlags_FPS->setChecked(SRAttr[kAttrFps].Visible);
    p_pmSRFlags_Env->setEnabled(!Envelope.empty());
    p_pmSRFlags_Env->setChecked(SRAttr[kAttrEnvelope].Visible);
}

void TMurnMainWin::p_pmSRFlags_FPSClick(int tag)
{
    p_pmSRFlags_Click(tag);
}

void TMurnMainWin::p_mmiSRC_ListClick()
{
    // The list opens without a parent, placed over this window, and PtrHint is moved again after
    // it closes.
    TSRListMurnDlg dialog(mdm_, nullptr);
    W_PosCreatedForm(this, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.Setup(Handle());
    dialog.exec();
    PtrHint.MoveTo();
}

void TMurnMainWin::p_mmiSet_DrawClick()
{
    // Cancelling changes nothing. After acceptance the grid redraw reaches DrawHorizon through
    // Render.
    if (!DisplayMurnDrawAttrDlg(this, SRAttr))
        return;
    repaint();
    Redraw(rpGrid, 0);
}

// ---- Close ----

bool TMurnMainWin::FormCloseQuery()
{
    // The window may close with no changes, or when the answer to sidConfirmExit is 1.
    return ModifiedCount == 0 || Ask(3, sidConfirmExit) == 1;
}

void TMurnMainWin::closeEvent(QCloseEvent* e)
{
    // The question is answered before any other close is taken.
    const qvui::HoldOtherCloses held(this);
    // The exit question is asked only once the data has been loaded.
    if (ViewState[vsLoaded] && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    TDunaiMainWin::closeEvent(e);
}

int TMurnMainWin::Ask(int kind, int id)
{
    // kind is passed to MesBoxC as it is, and the text comes from LoadStr.
    return MesBoxC(kind, Handle(), LoadStr(id), "");
}
