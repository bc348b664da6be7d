// The forward-problem result viewer's window: its components, the node's settings and start-up,
// the menu state, the TX panel's splitter and the pointer messages of its dialogs.
#include "resultviewers/forwardviewer/kelvo_main_win.h"

#include "foundation/base/programs.h"
#include "foundation/components/mem_image.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"
#include "resultviewers/forwardviewer/kelvo_attr_dlg.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_strings.h"
#include "resultviewers/forwardviewer/ray_cov_dlg.h"
#include "resultviewers/forwardviewer/ray_sample_dlg.h"
#include "resultviewers/forwardviewer/sr_list_dlg.h"
#include "resultviewers/forwardviewer/stat_dlg.h"
#include "viewers/framework/framework_strings.h"

#include <fmt/printf.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cstring>
#include <stdexcept>

namespace
{

// Section of the settings file under which LoadSettings and SaveSettings read and write the TX
// plotter's grid parameters, as the key "TXGrid".
constexpr char kKelvo[] = "KELVO";
// Codes of the records this viewer's own dialogs send. WMCopyData acts on a record only when its
// code matches one of these and its data size matches the byte count below.
constexpr std::uint16_t kPointMessage = 501;
constexpr std::uint16_t kCellMessage = 502;
// Three doubles. ShowPointerHint rounds the first to the hint's number and takes the second and
// third as the point's coordinates. Where double has 8 bytes, this is 24 bytes.
constexpr std::uint32_t kPointBytes = 3 * sizeof(double);
// Two 32-bit indices, which ShowPointerImage hands in order to Model.GetCellTopLeft.
constexpr std::uint32_t kCellBytes = 2 * sizeof(std::int32_t);

// Makes an action owned by `owner` and decodes its caption as UTF-8. The object name lets the
// action be found by name. The tag is stored with SetTag so that shared handlers can tell actions
// apart through Tag(a), as the zoom and ray-popup commands do.
QAction* Command(QObject* owner, const char* name, const char* text, int tag = 0)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    SetTag(a, tag);
    return a;
}

// A tool button's command: a picture, its text as the tooltip and on the status bar.
QAction* Button(QObject* owner, const char* name, const char* text, int image, int tag = 0)
{
    // The button's text serves twice, as its tooltip and as its status-bar tip. Its picture is
    // picked by the image index, out of the data module's image list.
    QAction* a = Command(owner, name, text, tag);
    MI_SetImageIndex(a, image);
    a->setToolTip(a->text());
    a->setStatusTip(a->text());
    return a;
}

QMenu* Popup(QWidget* owner, const char* name)
{
    auto* m = new QMenu(owner);
    m->setObjectName(name);
    return m;
}

// With MenuButtonPopup, a press on the button's main part triggers `action`, and the arrow opens
// `menu`. The default action also carries the button's text and picture, so ConnectKelvoCommands
// connects to defaultAction() and not to the button.
QToolButton* DropDown(QToolBar* bar, QAction* action, QMenu* menu, const char* name)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setMenu(menu);
    b->setDefaultAction(action);
    return b;
}

} // namespace

// ---- The TX splitter ----

TTXSplitter::TTXSplitter(QWidget* parent) : QWidget(parent)
{
    // A 4-pixel strip with the vertical-split cursor, laid out below the TX panel.
    setFixedHeight(4);
    setCursor(Qt::SplitVCursor);
}

void TTXSplitter::mousePressEvent(QMouseEvent* e)
{
    // The anchor is taken in global coordinates. As the panel above grows or shrinks, the splitter
    // itself moves, so a y taken relative to the widget would shift under the pointer.
    anchorY_ = e->globalPosition().toPoint().y();
}

void TTXSplitter::mouseMoveEvent(QMouseEvent* e)
{
    // Only a drag with the left button moves the panel. Any other move event is ignored.
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const int y = e->globalPosition().toPoint().y();
    // Each step emits the change since the last event and then moves the anchor. For example, a
    // press at 300, a move to 310 and a move to 305 emit +10 and then −5.
    emit Moving(y - anchorY_);
    anchorY_ = y;
}

// ---- Construction ----

TKelvoMainWin::TKelvoMainWin(TKelvoDM& dm, TCModuleSession& session, QWidget* parent)
    : TGridBaseWin(dm, session, parent), kdm_(dm)
{
    // The order matters here. ConnectKelvoCommands connects to actions made by BuildKelvoMenus, to
    // widgets made by BuildTXPanel and to SmplDlg, so all three must exist before it runs.
    FormHelpContext = kHelpStudy;
    BuildKelvoMenus();
    BuildTXPanel();
    SmplDlg = new TRaySmplDlg(dm, this);
    ConnectKelvoCommands();
    // The help file name is put on the application object as the "HelpFile" property.
    qApp->setProperty("HelpFile", QString::fromStdString(S2_GetHelpFile()));
    resize(800, 655);
    p_splitSp->setMinimumHeight(100);
    p_panVProf->setMinimumHeight(0);

    // A 12 by 12 red square. PtrImage moves it over the model to the top-left corner of the cell
    // that a dialog reports through kCellMessage.
    p_imgFix = new QLabel(p_panPad);
    p_imgFix->setObjectName("p_imgFix");
    QPixmap arrow(12, 12);
    arrow.fill(Qt::red);
    p_imgFix->setPixmap(arrow);
    PtrImage.Init(p_imgFix, p_panPad, TCPtrImage::kTopLeft, QString());
    // Sets a distance of 30 for the pointer hint that ShowPointerHint places over the model.
    PtrHint.SetDistance(30);
    PtrHint.SetParent(this);
}

TKelvoMainWin::~TKelvoMainWin()
{
    // The plotters must not keep the buffer past its life.
    RayPlotter.FreeBuffer();
    // Both plotters were given points_.data() in SetupPlotters, so each must let go of it before
    // the vector is destroyed.
    TXPlotter.FreeBuffer();
}

// Takes the base's menu bar as File, View, Settings and Help, in positions 0 to 3. It renames some
// base items, adds the Sample, Rays and Fix menus, builds the popups and the tool bar's picture
// buttons, and ends in the state with no ray set.
void TKelvoMainWin::BuildKelvoMenus()
{
    // Captions of the base's items as this viewer names them.
    p_mmiFile_ImgExp->setText("&M-Image Export and Print...");
    p_mmiView_Unzoom1->setText("Zoo&m out M-View (One Step)");
    p_mmiView_Unzoom->setText("&Zoom out M-View (Completely)");
    p_mmiView_XZV->setText("&Show Cursor Coordinates");
    p_mmiHelp_Topic->setText("&Forward Problem Viewer...");
    // The base's help topic is hidden. The Study item is inserted just before it, so Study takes
    // the topic's place in the Help menu.
    p_mmiHelp_Topic->setVisible(false);
    p_bnHelpTopic->setVisible(false);

    QMenuBar* bar = menuBar();
    const QList<QAction*> menus = bar->actions();
    // QList::value returns a null pointer past the end, so a missing menu gives nullptr here and
    // does not read out of range.
    auto menuOf = [&](int i) { return menus.value(i) ? menus.value(i)->menu() : nullptr; };
    QMenu* file = menuOf(0);
    QMenu* view = menuOf(1);
    QMenu* settings = menuOf(2);
    QAction* helpMenu = menus.value(3);

    p_mmiFile_ExpTx = Command(this, "p_mmiFile_ExpTx", "&T-Image Export and Print...");
    // The T-image export is inserted just before the ASCII export item.
    file->insertAction(p_mmiFile_AsciiExp, p_mmiFile_ExpTx);

    p_mmiView_ZmOutTx1 = Command(this, "p_mmiView_ZmOutTx1", "Zoom out T-View (&One Step)", 1);
    p_mmiView_ZmOutTx = Command(this, "p_mmiView_ZmOutTx", "Zoom out T-View (&Completely)", 0);
    p_mmiView_TPan = Command(this, "p_mmiView_TPan", "Show &T-Panel");
    p_mmiView_TPan->setCheckable(true);
    // The three items go before the View menu's third action. If that menu has fewer actions,
    // value(2) is null, and Qt then appends them.
    view->insertActions(view->actions().value(2),
                        {p_mmiView_ZmOutTx1, p_mmiView_ZmOutTx, p_mmiView_TPan});

    p_mmSmp = new QMenu("&Sample", this);
    p_mmSmp->setObjectName("p_mmSmp");
    p_mmiSmp_Smp = Command(this, "p_mmiSmp_Smp", "&Create Ray Sample");
    p_mmiSmp_Stat = Command(this, "p_mmiSmp_Stat", "Co&mpute Error Statistics");
    p_mmiSmp_Src = Command(this, "p_mmiSmp_Src", "&Display Source List");
    p_mmiSmp_Rcv = Command(this, "p_mmiSmp_Rcv", "Display Receiver &List");
    p_mmSmp->addActions({p_mmiSmp_Smp, p_mmiSmp_Stat});
    p_mmSmp->addSeparator();
    p_mmSmp->addActions({p_mmiSmp_Src, p_mmiSmp_Rcv});

    p_mmRay = new QMenu("&Rays", this);
    p_mmRay->setObjectName("p_mmRay");
    p_mmiRay_RC = Command(this, "p_mmiRay_RC", "&Compute Ray Coverage");
    p_mmiRay_Cell = Command(this, "p_mmiRay_Cell", "&View RC Distribution...");
    p_mmiRay_Unsel = Command(this, "p_mmiRay_Unsel", "Hide &RC Distribution");
    p_mmiRay_Hint = Command(this, "p_mmiRay_Hint", "Show RC under Cursor");
    p_mmiRay_Hint->setCheckable(true);
    p_mmiRay_Error = Command(this, "p_mmiRay_Error", "Ray-&Error Distributions...");
    p_mmRay->addActions({p_mmiRay_RC, p_mmiRay_Cell, p_mmiRay_Unsel, p_mmiRay_Hint});
    // The separator is kept as a member so that AfterDataLoad can hide it together with the error
    // item in projects that are not inversions.
    p_mmiSep7 = p_mmRay->addSeparator();
    p_mmiSep7->setObjectName("p_mmiSep7");
    p_mmRay->addAction(p_mmiRay_Error);

    p_mmFix = new QMenu("Fi&x", this);
    p_mmFix->setObjectName("p_mmFix");
    p_mmiFix_List = Command(this, "p_mmiFix_List", "&Display List of Fixes...");
    p_mmiFix_Show = Command(this, "p_mmiFix_Show", "&Show Cells with Fixed  V");
    p_mmiFix_Show->setCheckable(true);
    p_mmiFix_All = Command(this, "p_mmiFix_All", "&Release All Cells");
    p_mmFix->addActions({p_mmiFix_List, p_mmiFix_Show, p_mmiFix_All});

    // Each new menu goes in just before Settings, so the bar reads File, View, Sample, Rays, Fix,
    // Settings, Help.
    bar->insertMenu(settings->menuAction(), p_mmSmp);
    bar->insertMenu(settings->menuAction(), p_mmRay);
    bar->insertMenu(settings->menuAction(), p_mmFix);

    p_mmiSet_DA = Command(this, "p_mmiSet_DA", "&Drawing Attributes...");
    p_mmiSet_Cord = Command(this, "p_mmiSet_Cord", "TX Coordinate Grid...");
    p_mmiSet_Wave = Command(this, "p_mmiSet_Wave", "Refresh Wave List");
    settings->addSeparator();
    settings->addActions({p_mmiSet_DA, p_mmiSet_Cord, p_mmiSet_Wave});

    p_mmiHelp_Study = Command(this, "p_mmiHelp_Study", "&Forward Problem Solution...");
    // The Study item is added only when a fourth menu exists and has a menu.
    if (helpMenu && helpMenu->menu())
        helpMenu->menu()->insertAction(p_mmiHelp_Topic, p_mmiHelp_Study);

    // Popups.
    p_pmRay = Popup(this, "p_pmRay");
    // Tags 0 to 6 are what p_pmiRay_Click receives through Tag(a). "Show All" is the only one of
    // them left uncheckable, as it is a command and not a switch.
    p_pmiRay_Ray = Command(this, "p_pmiRay_Ray", "&Show Rays", 0);
    p_pmiRay_Src = Command(this, "p_pmiRay_Src", "Show &Sources", 1);
    p_pmiRay_Rcv = Command(this, "p_pmiRay_Rcv", "Show &Receivers", 2);
    p_pmiRay_TXc = Command(this, "p_pmiRay_TXc", "Show TX-Curves  &Computed", 3);
    p_pmiRay_TXo = Command(this, "p_pmiRay_TXo", "Show TX-Curves  &Observed", 4);
    p_pmiRay_All = Command(this, "p_pmiRay_All", "Show &All Listed Above", 5);
    p_pmiRay_Over = Command(this, "p_pmiRay_Over", "Computed o&ver Observed", 6);
    for (QAction* a :
         {p_pmiRay_Ray, p_pmiRay_Src, p_pmiRay_Rcv, p_pmiRay_TXc, p_pmiRay_TXo, p_pmiRay_Over})
        a->setCheckable(true);
    p_pmRay->addActions({p_pmiRay_Ray, p_pmiRay_Src, p_pmiRay_Rcv, p_pmiRay_TXc});
    // Its visibility, set in AfterDataLoad, decides whether the observed-curve,
    // computed-over-observed and TX error-statistics items are shown.
    p_pmiSep1 = p_pmRay->addSeparator();
    p_pmiSep1->setObjectName("p_pmiSep1");
    p_pmRay->addAction(p_pmiRay_TXo);
    p_pmRay->addSeparator();
    p_pmRay->addActions({p_pmiRay_All, p_pmiRay_Over});

    p_pmRBtx = Popup(this, "p_pmRBtx");
    // Tags 50 to 52 are passed unchanged to ZoomCommand. The model view's band items go to
    // ZoomCommand in the same way.
    p_pmiRBtx_Zoom = Command(this, "p_pmiRBtx_Zoom", "&Magnify", 50);
    p_pmiRBtx_ZoomH = Command(this, "p_pmiRBtx_ZoomH", "&Magnify &Horizontally", 51);
    p_pmiRBtx_ZoomV = Command(this, "p_pmiRBtx_ZoomV", "Magnify &Vertcally", 52);
    p_pmRBtx_Error = Command(this, "p_pmRBtx_Error", "&Error Statistics...");
    p_pmiRBtx_RB = Command(this, "p_pmiRBtx_RB", "&Rubber-Band...");
    p_pmRBtx->addActions({p_pmiRBtx_Zoom, p_pmiRBtx_ZoomH, p_pmiRBtx_ZoomV, p_pmRBtx_Error});
    p_pmRBtx->addSeparator();
    p_pmRBtx->addAction(p_pmiRBtx_RB);

    p_pmRC = Popup(this, "p_pmRC");
    // These tags are compared with RcMode.Mode, in p_pmRCPopup to check and disable the current
    // mode, and in p_pmiRC_Click to skip a repeat.
    p_pmiRC_Pos = Command(this, "p_pmiRC_Pos", "Show &Non-zero RC", 1);
    p_pmiRC_Zero = Command(this, "p_pmiRC_Zero", "Show &Zero RC", 2);
    p_pmRC->addActions({p_pmiRC_Pos, p_pmiRC_Zero});

    p_pmiSel_Fix = Command(this, "p_pmiSel_Fix", "&Fix V in Selected Cells");
    p_pmiSel_Free = Command(this, "p_pmiSel_Free", "&Release V in Selected Cells");
    // The fix and release items are added to the base's selection popup and rubber-band popup.
    // UpdateMenus shows them only in projects that are not modelling projects.
    p_pmSel->addSeparator();
    p_pmSel->addActions({p_pmiSel_Fix, p_pmiSel_Free});
    p_pmRBgd_Fix = Command(this, "p_pmRBgd_Fix", "&Fix  V  in Rubber-band");
    p_pmRBgd_Free = Command(this, "p_pmRBgd_Free", "Fre&e  V  in Rubber-band");
    p_pmRBgd->addSeparator();
    p_pmRBgd->addActions({p_pmRBgd_Fix, p_pmRBgd_Free});

    // Tool bar, before the help button. Pictures, not texts: the texts would need twice the
    // window's width and hide most commands behind the bar's extension.
    using I = TKelvoDM::TKelvoImage;
    QToolBar* tb = p_tbarMain;
    // Every button is inserted before the help button, which is hidden, so the viewer's commands
    // sit at the end of the bar.
    QAction* before = p_bnHelpTopic;
    p_bnViewZmOutTx1 =
        Button(this, "p_bnViewZmOutTx1", "Zoom out T-View (One Step)", I::imgTXZoomOutStep, 1);
    p_bnViewZmOutTx =
        Button(this, "p_bnViewZmOutTx", "Zoom out T-View (Completely)", I::imgTXZoomOut, 0);
    p_bnViewTPan = Button(this, "p_bnViewTPan", "Show T-Panel", I::imgTXPanel);
    p_bnViewTPan->setCheckable(true);
    tb->insertActions(before, {p_bnViewZmOutTx1, p_bnViewZmOutTx, p_bnViewTPan});
    tb->insertSeparator(before);
    // "Create Ray Sample" doubles as a drop-down: its arrow opens the ray-display popup.
    p_bnRaySample =
        DropDown(tb, Button(this, "p_bnRaySampleAction", "Create Ray Sample", I::imgRaySample),
                 p_pmRay, "p_bnRaySample");
    tb->insertWidget(before, p_bnRaySample);
    p_bnSmpStat = Button(this, "p_bnSmpStat", "Compute Error Statistics", I::imgErrorStats);
    p_bnRayError = Button(this, "p_bnRayError", "Ray-Error Distributions", I::imgErrorDistr);
    p_bnRayRC = Button(this, "p_bnRayRC", "Compute Ray Coverage", I::imgComputeRC);
    tb->insertActions(before, {p_bnSmpStat, p_bnRayError, p_bnRayRC});
    p_bnRayCell =
        DropDown(tb, Button(this, "p_bnRayCellAction", "View RC Distribution", I::imgViewRC),
                 p_pmRC, "p_bnRayCell");
    tb->insertWidget(before, p_bnRayCell);
    p_bnRayUnsel = Button(this, "p_bnRayUnsel", "Hide RC Distribution", I::imgHideRC);
    p_bnRayHint = Button(this, "p_bnRayHint", "Show RC under Cursor", I::imgRCHint);
    p_bnRayHint->setCheckable(true);
    tb->insertActions(before, {p_bnRayUnsel, p_bnRayHint});
    // Kept as a member so that UpdateMenus can hide it together with the fix buttons.
    p_bnSep8 = tb->insertSeparator(before);
    p_bnFixShow = Button(this, "p_bnFixShow", "Show Cells with Fixed V", I::imgFixShow);
    p_bnFixShow->setCheckable(true);
    p_bnFixList = Button(this, "p_bnFixList", "Display List of Fixes", I::imgFixList);
    tb->insertActions(before, {p_bnFixShow, p_bnFixList});
    tb->insertSeparator(before);
    // The drop-down buttons are widgets on the bar, not its actions: their pictures come apart.
    for (QToolButton* b : {p_bnRaySample, p_bnRayCell}) {
        QAction* a = b->defaultAction();
        // The icon is taken from the data module's list by the index that Button stored. The icon
        // size is set to the full size of the list's pictures so that these two buttons match the
        // rest.
        a->setIcon(kdm_.p_imlMain.Icon(MI_ImageIndex(a)));
        b->setIconSize(QSize(kdm_.p_imlMain.Width(), kdm_.p_imlMain.Height()));
    }

    // The window starts with no ray set, so it starts in the state that NoRaySetCommands sets.
    NoRaySetCommands();
}

// Disables everything that needs a ray set. The cursor-coordinate command is turned back on
// explicitly, because with a ray set UpdateMenus disables it while the coverage hint is on, and
// losing the set must not leave it off.
void TKelvoMainWin::NoRaySetCommands()
{
    // Without a ray set nothing but the model is drawn.
    for (QAction* a : {p_mmiFile_ExpTx, p_mmiView_ZmOutTx1, p_mmiView_ZmOutTx, p_bnViewZmOutTx1,
                       p_bnViewZmOutTx, p_mmiSmp_Stat, p_bnSmpStat, p_mmiSmp_Src, p_mmiSmp_Rcv,
                       p_bnRayError, p_bnRayRC, p_bnRayUnsel, p_bnRayHint})
        a->setEnabled(false);
    // Both the menu and its action on the menu bar are disabled, so the title greys out and cannot
    // be opened.
    p_mmRay->setEnabled(false);
    p_mmRay->menuAction()->setEnabled(false);
    p_bnRayCell->setEnabled(false);
    p_mmiView_XZV->setEnabled(true);
    p_bnViewXZV->setEnabled(true);
}

// Takes the base's central drawing widget and puts it under a new column. The TX panel sits on top
// at a fixed height, then comes the splitter, and the drawing gets stretch 1 so that only it
// changes height with the window. The TX panel's left and right columns copy the widths of the
// model view's margins, so that the TX image lines up horizontally with the model image.
void TKelvoMainWin::BuildTXPanel()
{
    QWidget* draw = takeCentralWidget();
    auto* client = new QWidget(this);
    client->setObjectName("p_panClient");
    auto* rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    p_panTX = new QWidget(client);
    p_panTX->setObjectName("p_panTX");
    // The panel opens at its shown height. IsTXPanelShown only compares this height with kTXOpen.
    p_panTX->setFixedHeight(kTXShown);
    auto* cols = new QHBoxLayout(p_panTX);
    cols->setContentsMargins(0, 10, 0, 4);
    cols->setSpacing(0);

    p_panTXLeft = new QWidget(p_panTX);
    p_panTXLeft->setObjectName("p_panTXLeft");
    // Uses the width the left margin has at build time.
    p_panTXLeft->setFixedWidth(p_panLMarg->width());
    auto* left = new QHBoxLayout(p_panTXLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    p_obarTV = new QScrollBar(Qt::Vertical, p_panTXLeft);
    p_obarTV->setObjectName("p_obarTV");
    SetTag(p_obarTV, 2);
    // The vertical time scroll bar starts disabled.
    p_obarTV->setEnabled(false);
    left->addWidget(p_obarTV);
    auto* labels = new QVBoxLayout;
    left->addLayout(labels, 1);
    p_panTXLTop = new QWidget(p_panTXLeft);
    p_panTXLTop->setObjectName("p_panTXLTop");
    auto* top = new QVBoxLayout(p_panTXLTop);
    top->setContentsMargins(2, 0, 2, 0);
    p_labTTop = new QLabel(p_panTXLTop);
    p_labTTop->setObjectName("p_labTTop");
    p_labTTop->setAlignment(Qt::AlignRight | Qt::AlignTop);
    top->addWidget(p_labTTop);
    top->addStretch(1);
    p_labT = new QLabel("T", p_panTXLTop);
    p_labT->setObjectName("p_labT");
    p_labT->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    top->addWidget(p_labT);
    labels->addWidget(p_panTXLTop);
    labels->addStretch(1);
    p_labTBot = new QLabel(p_panTXLeft);
    p_labTBot->setObjectName("p_labTBot");
    p_labTBot->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    labels->addWidget(p_labTBot);
    p_imgT = new TMemImage(p_panTXLeft);
    p_imgT->setObjectName("p_imgT");
    p_imgT->setFixedWidth(12);
    left->addWidget(p_imgT);
    cols->addWidget(p_panTXLeft);

    // The one-pixel margin inside a black frame gives the TX image a one-pixel black border.
    auto* black = new QFrame(p_panTX);
    black->setObjectName("p_panTXBlack");
    black->setStyleSheet("QFrame#p_panTXBlack { background: black; }");
    p_panTXBlack = black;
    auto* frame = new QVBoxLayout(black);
    frame->setContentsMargins(1, 1, 1, 1);
    p_panTXLPad = new QWidget(black);
    p_panTXLPad->setObjectName("p_panTXLPad");
    auto* pad = new QVBoxLayout(p_panTXLPad);
    pad->setContentsMargins(0, 0, 0, 0);
    p_imgTX = new TMemImage(p_panTXLPad);
    p_imgTX->setObjectName("p_imgTX");
    SetTag(p_imgTX, 1000);
    // With mouse tracking on, OnMouseMove fires with no button pressed, which the readouts and
    // hints over the TX image need.
    p_imgTX->setMouseTracking(true);
    pad->addWidget(p_imgTX);
    frame->addWidget(p_panTXLPad);
    cols->addWidget(black, 1);

    p_panTXRight = new QWidget(p_panTX);
    p_panTXRight->setObjectName("p_panTXRight");
    // Its visibility is later tied to the right margin by the margin toggle in
    // ConnectKelvoCommands.
    p_panTXRight->setFixedWidth(p_panRMarg->width());
    auto* right = new QVBoxLayout(p_panTXRight);
    right->setContentsMargins(4, 0, 0, 0);
    p_labSmpRay = new QLabel(p_panTXRight);
    p_labSmpRay->setObjectName("p_labSmpRay");
    p_labSmpRay->setAlignment(Qt::AlignCenter);
    p_labSmpRay->setWordWrap(true);
    right->addWidget(p_labSmpRay);
    cols->addWidget(p_panTXRight);

    p_splitTX = new TTXSplitter(client);
    p_splitTX->setObjectName("p_splitTX");
    rows->addWidget(p_panTX);
    rows->addWidget(p_splitTX);
    rows->addWidget(draw, 1);
    setCentralWidget(client);
    // Gives the time labels a first height. The OnResize handler fits them again whenever the TX
    // image changes size.
    FitTXTimeLabels();
}

// The height is the larger of half the pad's height and the height the labels need. For example, a
// pad of 120 pixels gives 60, which is kept if the labels need 34. A pad of 40 gives 20, so 34 is
// used.
void TKelvoMainWin::FitTXTimeLabels()
{
    // "T" stands half way down the panel, the top time below the panel's top; both keep the
    // height of their text, which a panel still without its size would not give them.
    p_panTXLTop->setFixedHeight(
        std::max(p_panTXLPad->height() / 2, p_panTXLTop->layout()->minimumSize().height()));
}

// Each menu item and its tool-bar twin are wired to one handler. Where the viewer replaces a base
// behaviour, the base's connection to this window is removed first. That disconnect removes every
// slot of this window on that signal, so it must come before the new connect.
void TKelvoMainWin::ConnectKelvoCommands()
{
    // Connects an action's triggered signal to a handler that runs in this window's context.
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    on(p_mmiView_TPan, [this] { p_mmiView_TPanClick(); });
    on(p_bnViewTPan, [this] { p_mmiView_TPanClick(); });
    on(p_mmiSmp_Smp, [this] { p_mmiSmp_SmpClick(); });
    on(p_bnRaySample->defaultAction(), [this] { p_mmiSmp_SmpClick(); });
    on(p_mmiSmp_Stat, [this] { p_mmiSmp_StatClick(); });
    on(p_mmiSmp_Src, [this] { p_mmiSmp_SrcClick('S'); });
    on(p_mmiSmp_Rcv, [this] { p_mmiSmp_SrcClick('R'); });
    on(p_bnSmpStat, [this] { p_mmiSmp_StatClick(); });
    on(p_mmiRay_RC, [this] { p_mmiRay_RCClick(); });
    on(p_bnRayRC, [this] { p_mmiRay_RCClick(); });
    on(p_mmiRay_Cell, [this] { p_mmiRay_CellClick(); });
    on(p_bnRayCell->defaultAction(), [this] { p_mmiRay_CellClick(); });
    on(p_pmiRC_Pos, [this] { p_pmiRC_Click(1); });
    on(p_pmiRC_Zero, [this] { p_pmiRC_Click(2); });
    connect(p_pmRC, &QMenu::aboutToShow, this, [this] { p_pmRCPopup(); });
    on(p_mmiRay_Unsel, [this] { p_mmiRay_UnselClick(); });
    on(p_bnRayUnsel, [this] { p_mmiRay_UnselClick(); });
    on(p_mmiRay_Hint, [this] { p_mmiRay_HintClick(); });
    on(p_bnRayHint, [this] { p_mmiRay_HintClick(); });
    for (QAction* a : {p_pmiRay_Ray, p_pmiRay_Src, p_pmiRay_Rcv, p_pmiRay_TXc, p_pmiRay_TXo,
                       p_pmiRay_All, p_pmiRay_Over})
        on(a, [this, a] { p_pmiRay_Click(Tag(a)); });
    connect(p_pmRay, &QMenu::aboutToShow, this, [this] { p_pmRayPopup(); });
    on(p_mmiRay_Error, [this] { p_mmiRay_ErrorClick(); });
    on(p_bnRayError, [this] { p_mmiRay_ErrorClick(); });
    on(p_mmiFix_List, [this] { p_mmiFix_ListClick(); });
    on(p_bnFixList, [this] { p_mmiFix_ListClick(); });
    on(p_mmiFix_Show, [this] { p_mmiFix_ShowClick(); });
    on(p_bnFixShow, [this] { p_mmiFix_ShowClick(); });
    on(p_mmiFix_All, [this] { p_mmiFix_AllClick(); });
    on(p_pmiSel_Fix, [this] { p_pmiSel_FixClick(true); });
    on(p_pmiSel_Free, [this] { p_pmiSel_FixClick(false); });
    on(p_pmRBgd_Fix, [this] { p_pmRBgd_FixClick(true); });
    on(p_pmRBgd_Free, [this] { p_pmRBgd_FixClick(false); });
    // The double click selects no cell while the fixed cells are on show.
    disconnect(p_imgMain, &TMemImage::OnDblClick, this, nullptr);
    // The viewer's own double-click handler takes the place of the base's.
    connect(p_imgMain, &TMemImage::OnDblClick, this, [this] { p_imgMainDblClickKelvo(); });
    // The TX panel: readouts, hints, its band and its bar.
    connect(p_imgTX, &TMemImage::OnMouseMove, this,
            [this](TShiftState, int x, int y) { p_imgTXMouseMove(p_imgTX, x, y); });
    connect(p_imgTX, &TMemImage::OnMouseUp, this,
            [this](TMouseButton b, TShiftState s, int x, int y) { p_imgTXMouseUp(b, s, x, y); });
    // The labels are fitted on every resize. The scroll bar and the TX redraw wait until the data
    // is loaded, since before that there is nothing to draw.
    connect(p_imgTX, &TMemImage::OnResize, this, [this] {
        FitTXTimeLabels();
        if (!ViewState[vsLoaded])
            return;
        UpdateTXScrollBar(true);
        Redraw(rpTXPanel | rpTXResize | rpTXLabels, 0);
    });
    p_imgTX->installEventFilter(this);
    // These panels and the TX image are tracked and filtered, so their mouse moves reach this
    // window's event filter even with no button pressed.
    for (QWidget* w : {p_panTX, p_panTXLeft, p_panTXRight, p_panTXLTop}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    connect(p_obarTV, &QScrollBar::valueChanged, this, [this](int v) { p_obarTVScroll(v); });
    connect(p_pmRBtx, &QMenu::aboutToShow, this, [this] { p_pmRBtxPopup(); });
    for (QAction* a : {p_pmiRBtx_Zoom, p_pmiRBtx_ZoomH, p_pmiRBtx_ZoomV})
        on(a, [this, a] { ZoomCommand(Tag(a)); });
    on(p_pmRBtx_Error, [this] { p_pmRBtx_ErrorClick(); });
    on(p_pmiRBtx_RB, [this] { EditRubberBand(p_imgTX); });
    // The model's band and zoom-out commands go through the linked zoom.
    for (QAction* a : {p_pmiRB_Zoom, p_pmiRB_ZoomH, p_pmiRB_ZoomV}) {
        disconnect(a, &QAction::triggered, this, nullptr);
        on(a, [this, a] { ZoomCommand(Tag(a)); });
    }
    for (QAction* a : {p_mmiView_Unzoom1, p_mmiView_Unzoom, p_bnViewUnzoom1, p_bnViewUnzoom,
                       p_pmiGrid_Zoom, p_pmiSel_Zoom}) {
        disconnect(a, &QAction::triggered, this, nullptr);
        // The first argument to ZoomOutCommand chooses the model view (true) or the T-view
        // (false). Only the two one-step items zoom out by a single step; every other item zooms
        // out completely.
        const bool oneStep = a == p_mmiView_Unzoom1 || a == p_bnViewUnzoom1;
        on(a, [this, oneStep] { ZoomOutCommand(true, oneStep); });
    }
    on(p_mmiView_ZmOutTx1, [this] { ZoomOutCommand(false, true); });
    on(p_bnViewZmOutTx1, [this] { ZoomOutCommand(false, true); });
    on(p_mmiView_ZmOutTx, [this] { ZoomOutCommand(false, false); });
    on(p_bnViewZmOutTx, [this] { ZoomOutCommand(false, false); });
    on(p_mmiSet_Cord, [this] { p_mmiSet_CordClick(); });
    on(p_mmiFile_ExpTx, [this] { p_mmiFile_ExpTxClick(); });
    disconnect(p_mmiFile_AsciiExp, &QAction::triggered, this, nullptr);
    on(p_mmiFile_AsciiExp, [this] { p_mmiFile_AsciiExpKelvoClick(); });
    on(p_mmiSet_DA, [this] { p_mmiSet_DAClick(); });
    on(p_mmiSet_Wave, [this] { p_mmiSet_WaveClick(); });
    on(p_mmiHelp_Study, [this] { p_mmiHelp_StudyClick(); });
    // The margin's toggle suspends drawing and moves the TX panel's margin along.
    disconnect(p_mmiView_HideR, &QAction::triggered, this, nullptr);
    // Both images are cleared, and drawing is suspended while the right margins are toggled. The
    // resize events that the toggle causes then return early from Redraw, and a single Redraw
    // follows.
    on(p_mmiView_HideR, [this] {
        p_imgMain->Clear(static_cast<TColor>(0xFF00000F));
        p_imgTX->Clear(static_cast<TColor>(0xFF00000F));
        ViewState.set(vsNoRedraw);
        p_panRMarg->setVisible(p_panRMarg->isHidden());
        // The TX panel's right column follows whatever state the model's right margin has just
        // been given, so the two images stay the same width.
        p_panTXRight->setVisible(!p_panRMarg->isHidden());
        ViewState.reset(vsNoRedraw);
        Redraw(209, 0);
        UpdateControls();
    });
    connect(p_splitTX, &TTXSplitter::Moving, this,
            [this](int dy) { MoveTXSplitter(p_panTX->height() + dy); });
}

// ---- Overrides ----

TMavDM* TKelvoMainWin::GetDM()
{
    // Hands the base this viewer's data module, which holds the viewer's tables together with the
    // base's images.
    return &kdm_;
}

void TKelvoMainWin::SetAppInfo()
{
    // The viewer's identity and load settings for the base's start-up. The launch number comes
    // from the session's serial.
    AppInfo.ProgId = static_cast<std::int16_t>(TCIpmSenderId::ForwardViewer);
    AppInfo.Name = "Forward Problem Viewer";
    AppInfo.Acronym = "KELVO";
    AppInfo.LaunchNo = Session().Serial();
    AppInfo.ModelFromNode = 1;
    AppInfo.LoadMask = 5;
    AppInfo.AuxMask = 2;
}

void TKelvoMainWin::AfterDataLoad()
{
    // Statistics, error distributions and their separators exist only in inversion projects.
    const bool inversion = Project.IsInvProj();
    for (QAction* a : {p_mmiSmp_Stat, p_bnSmpStat, p_mmiRay_Error, p_mmiSep7, p_pmiSep1})
        a->setVisible(inversion);
    // These items follow the separator's visibility, which was just set from the inversion flag.
    for (QAction* a : {p_pmiRay_TXo, p_pmiRay_Over, p_pmRBtx_Error})
        a->setVisible(p_pmiSep1->isVisible());
}

void TKelvoMainWin::InitDrawing()
{
    // The plotters must be set up before the TX panel is initialised.
    SetupPlotters();
    InitTXPanel();
}

void TKelvoMainWin::SetupPlotters()
{
    TGridBaseWin::SetupPlotters();
    // The stored sizes are only the first size: a longer curve grows its plotter's buffer.
    points_.assign(static_cast<std::size_t>(Node.FirstBufferSize()), TPoint());
    const int n = static_cast<int>(points_.size());
    RayPlotter.Init(p_imgMain->GetMemCanvas(), points_.data(), n);
    TXPlotter.Init(p_imgTX->GetMemCanvas(), points_.data(), n);
    // Each plotter gets its own extra margin from the common settings: the ray margin for the
    // model view, the time margin for the TX view.
    RayPlotter.ExMargin = Margins.RayDilate;
    TXPlotter.ExMargin = Margins.TimeDilate;
    SyncRayPlotter();
}

void TKelvoMainWin::Redraw(int parts, int flag)
{
    // While the margin toggle suspends drawing, no part is drawn.
    if (ViewState[vsNoRedraw])
        return;
    ShowBusyStatus(viewerfw::LoadStr(viewerfw::sidRendering));
    {
        // The wait cursor is scoped, so it is gone before the status text is cleared.
        qvui::WaitCursor busy;
        // `parts` is a bit mask. Any of its low four bits goes to Render, bit 1 also shows the
        // main image, and rpTXPanel draws and shows the TX panel. For example, Redraw(rpTXPanel |
        // 1, 0) renders the model with its rays and shows both images.
        if ((parts & 15) != 0) {
            Render(parts, flag);
            if (parts & 1)
                p_imgMain->ShowMem();
        }
        if (parts & rpTXPanel) {
            DrawTXPanel(parts);
            p_imgTX->ShowMem();
        }
    }
    ShowBusyStatus("");
}

void TKelvoMainWin::Render(int parts, int flag)
{
    TGridBaseWin::Render(parts, flag);
    // Rays, then sources, then receivers are drawn over the base's picture, so the markers lie on
    // top of the rays.
    if (parts & 1) {
        DrawRays();
        DrawSources();
        DrawReceivers();
    }
}

// Writes the model table at closing only if the fixed cells differ from the ones LoadData stored.
// A failure is thrown as a runtime_error carrying its reason.
void TKelvoMainWin::BeforeClose()
{
    // The base's guarded save: a failure reaches its failed-save box with the reason. The
    // viewer changes the model copy (its fixed cells) only while no other program changes the
    // node; the change is undone if the table cannot be written whole.
    std::vector<TPoint> fixes;
    Model.GetFixCells(fixes);
    if (fixes == storedFixes_)
        return;
    qvdb::NodeChange change(Project.NodeDir);
    if (!change.Begin({SharedNames::kModelTable}))
        throw std::runtime_error(change.Error());
    std::string reason;
    if (!Model.SaveModelDb(Project.NodeDir, false, AppInfo.AuxMask, &reason))
        throw std::runtime_error(reason.empty() ? "The model table was not written." : reason);
    if (!change.Commit())
        throw std::runtime_error(change.Error());
}

// If the node's settings are missing, vsNodeInit is set, and LoadData then runs InitNode to
// compute them. The TX grid parameters default to an empty string.
int TKelvoMainWin::LoadSettings(qvset::IniFile& ini)
{
    Node.Load(ini);
    if (Node.Missing())
        ViewState.set(vsNodeInit);
    LoadKelvoAttributes(ini, Project.IsInvProj(), Attr);
    SmplDlg->LoadSettings(ini);
    TXPlotter.SetBaseParamsFromStr(ini.ReadString(kKelvo, "TXGrid", ""));
    return 0;
}

void TKelvoMainWin::LoadCommonSettings(qvset::IniFile& ini)
{
    Margins.Load(ini);
}

void TKelvoMainWin::SaveSettings(qvset::IniFile& ini)
{
    Node.Save(ini);
    SaveKelvoAttributes(ini, Project.IsInvProj(), Attr);
    SmplDlg->SaveSettings(ini);
    ini.WriteString(kKelvo, "TXGrid", TXPlotter.GetBaseParamsAsStr());
}

void TKelvoMainWin::SaveCommonSettings(qvset::IniFile& ini)
{
    // The margins are written between BeginUpdate and EndUpdate as a single update of the common
    // file.
    ini.BeginUpdate();
    Margins.Save(ini);
    ini.EndUpdate();
}

// Returns 0 on success and otherwise a string id for the base's start-up, with the reason set
// through SetLoadReason. The tables are opened first; missing cell columns force a node
// initialisation; and the fixed cells are stored for BeforeClose before the waves are checked.
int TKelvoMainWin::LoadData()
{
    // A failing id is shown by the base's start-up, with this window's texts and the reason.
    if (!kdm_.OpenTables()) {
        SetLoadReason(kdm_.LastError());
        return kelvo::sidRayPathOpen;
    }
    CellsEmpty = kdm_.CellColumnsMissing();
    if (CellsEmpty)
        ViewState.set(vsNodeInit);
    if (ViewState[vsNodeInit]) {
        // Filling the cell columns writes the node's ray paths: the viewer takes the node as
        // any program that changes it, and starts no fill while another program reads or
        // changes the node.
        qvos::NodeHold hold;
        // The node is held only when InitNode will fill the cell columns, which happens under the
        // same condition. The hold lives to the end of the block, so it covers InitNode.
        if (CellsEmpty || Node.RayMax <= 0) {
            std::string refused;
            std::string notice;
            hold = qvdb::TakeNode(Project.NodeDir, &refused, &notice);
            if (!hold.Held()) {
                SetLoadReason(refused);
                return kelvo::sidNodeNeedsInit;
            }
            // A notice returned with a granted hold is only shown; loading goes on.
            if (!notice.empty())
                MesBoxC(1, Handle(), notice, "");
        }
        MesBoxC(1, Handle(), Str(kelvo::sidNodeNeedsInit), "");
        InitNode();
    }
    // This snapshot is what BeforeClose compares against, so only fixes changed during this
    // session cause a write.
    Model.GetFixCells(storedFixes_);
    return CheckWaves();
}

std::string TKelvoMainWin::LoadStr(int id) const
{
    return Str(id);
}

// Computes each control value that is missing: the ray maximum with the filled cell columns, the
// wave list, the maximum time and the rays per shot. Each failure records the data module's last
// error, so if several fail the message carries the last one.
void TKelvoMainWin::InitNode()
{
    ShowBusyStatus(Str(kelvo::sidInitializing));
    std::string failed;
    if (CellsEmpty || Node.RayMax <= 0) {
        int rayMax = 0;
        // On success the cells count as filled, and the maximum it reports is kept as Node.RayMax.
        if (kdm_.FillRayCells(rayMax)) {
            Node.RayMax = rayMax;
            CellsEmpty = false;
        } else {
            failed = kdm_.LastError();
        }
    }
    if (Node.Waves.empty() && !kdm_.GetWaveList(Node.Waves))
        failed = kdm_.LastError();
    if (Node.TMax == 0.0f && !kdm_.GetMaxTime(Node.TMax))
        failed = kdm_.LastError();
    if (Node.TXMax <= 0) {
        Node.TXMax = kdm_.GetMaxRaysPerShot();
        if (Node.TXMax <= 0)
            failed = kdm_.LastError();
    }
    ShowBusyStatus("");
    // A value that could not be computed stays missing and is computed at the next start.
    if (!failed.empty())
        MesBoxC(0, Handle(), "The node's control data cannot be computed.\n" + failed, "");
}

int TKelvoMainWin::CheckWaves()
{
    // If no wave is known, loading fails with that string id. If only some are unknown, a warning
    // is shown and loading goes on.
    switch (CheckNodeWaves(Node.Waves, Waves, WaveColors)) {
    case TWaveCheck::NoneKnown:
        return kelvo::sidNoWaveKnown;
    case TWaveCheck::SomeUnknown:
        MesBoxC(1, Handle(), Str(kelvo::sidSomeWaveUnknown), "");
        return 0;
    case TWaveCheck::AllKnown:
        break;
    }
    return 0;
}

// Sets the enabled, checked and visible states of the commands from the view state. The base's
// update runs last, and popup images are refreshed when asked for.
void TKelvoMainWin::UpdateMenus(bool withImages)
{
    const bool s = CanSelectSubgrid();
    const bool sample = ViewState[vsRaySet];
    const bool rc = CoverageShown();
    const bool valid = kdm_.CoverageValid;
    const bool inversion = Project.IsInvProj();

    // Fix commands exist only in projects that are not modelling projects. The Fix menu is greyed
    // while a subgrid can be selected or coverage is shown, while its items depend only on the
    // subgrid.
    const bool fixes = Project.Kind != pkModelling;
    p_mmFix->menuAction()->setVisible(fixes);
    for (QAction* a : {p_bnFixShow, p_bnFixList, p_bnSep8, p_pmiSel_Fix, p_pmiSel_Free,
                       p_pmRBgd_Fix, p_pmRBgd_Free})
        a->setVisible(fixes);
    if (fixes) {
        p_mmFix->setEnabled(!s && !rc);
        p_mmFix->menuAction()->setEnabled(!s && !rc);
        for (QAction* a : {p_mmiFix_List, p_mmiFix_Show, p_mmiFix_All})
            a->setEnabled(!s);
        p_mmiFix_Show->setChecked(ViewState[vsFixShown]);
        p_bnFixShow->setEnabled(p_mmFix->isEnabled());
        p_bnFixShow->setChecked(p_mmiFix_Show->isChecked());
        p_bnFixList->setEnabled(p_mmFix->isEnabled());
    }

    p_mmiView_TPan->setEnabled(true);
    p_mmiView_TPan->setChecked(IsTXPanelShown());
    p_bnViewTPan->setEnabled(true);
    p_bnViewTPan->setChecked(IsTXPanelShown());

    if (sample) {
        // Rubber banding on the TX image is allowed only once there is a ray set.
        p_imgTX->RubberBand = true;
        p_mmiFile_ExpTx->setEnabled(IsTXPanelShown());
        p_mmiView_XZV->setEnabled(!ViewState[vsCoverHint]);
        const bool txZoomed = TXPlotter.GetZoomLevel() != 0;
        p_mmiView_ZmOutTx1->setEnabled(txZoomed);
        p_mmiView_ZmOutTx->setEnabled(txZoomed);
        p_bnViewXZV->setEnabled(p_mmiView_XZV->isEnabled());
        for (QAction* a : {p_mmiSmp_Stat, p_mmiSmp_Src, p_mmiSmp_Rcv})
            a->setEnabled(true);
        // The ray commands are off while a subgrid can be selected or fixed cells are shown, since
        // both of those own the cell display.
        const bool rays = !s && !ViewState[vsFixShown];
        p_mmRay->setEnabled(rays);
        p_mmRay->menuAction()->setEnabled(rays);
        // Coverage is computed only while the current count is not valid, and viewed or hinted
        // only while it is.
        p_mmiRay_RC->setEnabled(!valid);
        p_mmiRay_Cell->setEnabled(valid);
        p_mmiRay_Hint->setEnabled(valid);
        p_mmiRay_Hint->setChecked(ViewState[vsCoverHint]);
        p_mmiRay_Unsel->setEnabled(rc);
        p_mmiRay_Error->setEnabled(inversion);
        p_bnRayCell->setEnabled(valid && rays);
        p_bnRayHint->setEnabled(valid && rays);
        p_bnRayHint->setChecked(ViewState[vsCoverHint]);
        p_bnRayUnsel->setEnabled(rc && rays);
        p_bnViewZmOutTx1->setEnabled(txZoomed);
        p_bnViewZmOutTx->setEnabled(txZoomed);
        p_bnRayRC->setEnabled(p_mmiRay_RC->isEnabled());
        p_bnSmpStat->setEnabled(true);
        p_bnRayError->setEnabled(p_mmiRay_Error->isEnabled());
    } else {
        // The ray set can be lost by a failed sample after an accepted one.
        NoRaySetCommands();
    }
    TGridBaseWin::UpdateMenus(withImages);
    if (withImages) {
        const TImageList& images = GetDM()->p_imlMain;
        // Images are set on these three popups too, as they are not part of the base's menus.
        for (QMenu* m : {p_pmRay, p_pmRBtx, p_pmRC})
            MI_SetPopMenuImages(m, images);
    }
}

void TKelvoMainWin::ResetPlotBounds()
{
    TGridBaseWin::ResetPlotBounds();
    // The ray plotter follows the model view's new bounds.
    SyncRayPlotter();
}

std::int64_t TKelvoMainWin::WMCopyData(const qvos::Message& message)
{
    // The base handles every record first, and its result is returned whatever follows.
    const std::int64_t result = TGridBaseWin::WMCopyData(message);
    TCInterProcMes record;
    // Only records from this viewer's own dialogs are read here.
    if (!record.CrackMessage(message) || record.SenderId() != TCIpmSenderId::OwnDialog)
        return result;
    // A record shorter or longer than its code's data is not one of this viewer's dialogs'.
    if (record.Code() == kPointMessage && record.DataSize() == kPointBytes) {
        double data[3];
        // The data is copied into local arrays, so nothing depends on the alignment of the
        // record's buffer.
        std::memcpy(data, record.Data(), sizeof data);
        ShowPointerHint(data);
    } else if (record.Code() == kCellMessage && record.DataSize() == kCellBytes) {
        std::int32_t data[2];
        std::memcpy(data, record.Data(), sizeof data);
        ShowPointerImage(data);
    }
    return result;
}

// ---- Operations ----

std::string TKelvoMainWin::Str(int id)
{
    // The viewer's string table is tried first. An empty text means the id is not there, and the
    // framework's table is used.
    std::string text = kelvo::LoadStr(id);
    return text.empty() ? viewerfw::LoadStr(id) : text;
}

std::string TKelvoMainWin::GetSampleLabel()
{
    // The label's format receives the current count and the catalogue count, in that order.
    return fmt::sprintf(Str(kelvo::sidSampleLabel), kdm_.GetCurrentCount(), kdm_.CatalogueCount());
}

bool TKelvoMainWin::IsTXPanelShown() const
{
    return p_panTX->height() >= kTXOpen;
}

bool TKelvoMainWin::TXHeightAllowed(int h) const
{
    // The client height below the menu bar, less the tool bar, the status bar and the proposed
    // panel height h, must stay above kTXMinRest.
    const int client = height() - menuBar()->height();
    return client - p_tbarMain->height() - statusBar()->height() - h > kTXMinRest;
}

// A height that is not allowed changes nothing and returns the current height. A height below
// kTXOpen is not kept: it snaps to kTXClosed if above 20, and to kTXOpen otherwise.
int TKelvoMainWin::MoveTXSplitter(int h)
{
    if (!TXHeightAllowed(h))
        return p_panTX->height();
    if (h < kTXOpen)
        h = h > 20 ? kTXClosed : kTXOpen;
    p_panTX->setFixedHeight(h);
    // At or below kTXOpen the T-Panel check may have changed, so the menus are updated.
    if (h <= kTXOpen)
        UpdateMenus(true);
    return h;
}

// Any coverage on show is hidden and the coverage marked invalid, since it no longer matches the
// new rays. Then both views are redrawn and the sample label and commands are updated.
void TKelvoMainWin::SampleAccepted()
{
    repaint();
    // The coverage on show was counted from the ray set just replaced.
    if (CoverageShown())
        HideCoverage();
    ViewState.set(vsRaySet);
    kdm_.CoverageValid = false;
    Redraw(rpTXPanel | 1, 0);
    p_labSmpRay->setText(QString::fromStdString(GetSampleLabel()));
    UpdateMenus(true);
}

void TKelvoMainWin::SyncRayPlotter()
{
    // The ray plotter maps through the model view's clip onto the main image.
    try {
        // The ray plotter takes the model view's initial clip, and, when the model view is zoomed,
        // its zoom clip too, so rays are drawn where the cells are.
        RayPlotter.SizeDrawingPad(nullptr);
        RayPlotter.SetIniClip(GridPlotter().GetIClip());
        if (GridPlotter().GetZoomLevel() != 0)
            RayPlotter.IncZoom(GridPlotter().GetZClip());
    } catch (const std::exception&) {
        // An image without size or an empty model: nothing can be mapped yet.
    }
}

void TKelvoMainWin::ShowPointerHint(const double* data)
{
    // MoveTo with no arguments hides the hint first. A point outside the model view's zoom clip
    // therefore leaves no hint showing.
    PtrHint.MoveTo();
    const BCFPoint p(static_cast<float>(data[1]), static_cast<float>(data[2]), 0.0f);
    if (!(p & GridPlotter().GetZClip()))
        return;
    SyncRayPlotter();
    const TPoint s = RayPlotter.RealToScreen(p);
    const QPoint at = p_imgMain->mapTo(this, QPoint(s.x, s.y));
    // The number is rounded by adding 0.5 and truncating. For example, 3.6 gives 4 and 3.4 gives
    // 3.
    PtrHint.MoveTo(at, static_cast<int>(data[0] + 0.5));
}

void TKelvoMainWin::ShowPointerImage(const std::int32_t* data)
{
    PtrImage.MoveTo();
    SyncRayPlotter();
    // The marker is placed at the cell's top-left corner, mapped through the ray plotter and then
    // from the main image into the pad.
    const TPoint s = RayPlotter.RealToScreen(Model.GetCellTopLeft(data[0], data[1]));
    PtrImage.MoveTo(p_imgMain->mapTo(p_panPad, QPoint(s.x, s.y)));
}

// ---- Commands ----

void TKelvoMainWin::p_mmiView_TPanClick()
{
    // Toggles between the closed height and the shown height.
    p_panTX->setFixedHeight(IsTXPanelShown() ? kTXClosed : kTXShown);
    UpdateControls();
}

void TKelvoMainWin::p_mmiSmp_SmpClick()
{
    p_labSmpRay->clear();
    W_PosCreatedForm(this, SmplDlg, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // The dialog lists the known waves with their colours and is told whether the model has a
    // selection.
    SmplDlg->SetWaveList(WaveColors, Model.IsSelected());
    // The dialog has asked the data module for the sample when it closes with OK.
    if (SmplDlg->exec() == QDialog::Accepted)
        SampleAccepted();
    else
        SampleDialogLeft();
}

void TKelvoMainWin::SampleDialogLeft()
{
    // A failed run of the dialog closes the previous ray set: what it drew goes with it, and
    // the commands return to their state before the first sample.
    if (ViewState[vsRaySet] && !kdm_.HasRaySet()) {
        ViewState.reset(vsRaySet);
        kdm_.CoverageValid = false;
        if (CoverageShown() || ViewState[vsCoverHint])
            HideCoverage();
        repaint();
        Redraw(rpTXPanel | 1, 0);
        UpdateMenus(true);
    } else if (ViewState[vsRaySet]) {
        p_labSmpRay->setText(QString::fromStdString(GetSampleLabel()));
    }
}

void TKelvoMainWin::p_mmiSmp_StatClick()
{
    ShowBusyStatus(Str(kelvo::sidComputingStats));
    {
        qvui::WaitCursor busy;
        // Passing std::nullopt computes the statistics for the whole sample. The same empty choice
        // goes to ShowStatistics.
        kdm_.ComputeStatistics(std::nullopt);
    }
    ShowBusyStatus("");
    ShowStatistics(this, kdm_.GetStatsAccumulator(), Project.Impex, SmplDlg->Description(),
                   std::nullopt);
}

void TKelvoMainWin::p_mmiSmp_SrcClick(char kind)
{
    ShowSRList(this, Handle(), kdm_, kind, false);
    // The pointer hint that the list may have placed is hidden once the list closes.
    PtrHint.MoveTo();
}

// ---- Ray coverage ----

bool TKelvoMainWin::IsCellMarked(const BCDrawCell& cell)
{
    if (cell.selected)
        return true;
    if (CoverageShown())
        return kdm_.CoverageInRange(RcMode.Kind, cell.node, RcMode.Lower, RcMode.Upper);
    if (ViewState[vsFixShown])
        return cell.fixed;
    return false;
}

void TKelvoMainWin::GetPointHint(std::string& hint)
{
    if (kdm_.CoverageValid && ViewState[vsCoverHint])
        hint = kdm_.GetCoverageText(CursorCell.column != 0 ? CursorCell.node : -1);
    else
        TGridBaseWin::GetPointHint(hint);
}

void TKelvoMainWin::ShowCursorInfo()
{
    TGridBaseWin::ShowCursorInfo();
    if (!CoverageShown()) {
        ShowStatusPanel(6, "");
        return;
    }
    std::int32_t count = 0;
    // Only the count that CoverageInRange writes out is used here. The range 0 to 0 is not used to
    // mark cells.
    kdm_.CoverageInRange(RcMode.Kind, CursorCell.column != 0 ? CursorCell.node : -1, 0, 0, &count);
    ShowStatusPanel(6, std::to_string(count), RcMode.GetKindLabel());
}

void TKelvoMainWin::PrepareGridPopup()
{
    TGridBaseWin::PrepareGridPopup();
    // The right button over the cells belongs to the coverage or fixed-cell display while on.
    if (CoverageShown() || ViewState[vsFixShown])
        QMetaObject::invokeMethod(p_pmGrid, &QMenu::close, Qt::QueuedConnection);
}

void TKelvoMainWin::p_mmiRay_RCClick()
{
    ShowBusyStatus(Str(kelvo::sidComputingCoverage));
    bool done = false;
    {
        qvui::WaitCursor busy;
        done = kdm_.RecountCoverage();
    }
    // The reason, when there is one, is put on a line of its own after the generic failure text.
    if (!done) {
        const std::string reason = kdm_.LastError();
        MesBoxC(0, Handle(),
                reason.empty() ? Str(kelvo::sidCoverageFailed)
                               : Str(kelvo::sidCoverageFailed) + "\n" + reason,
                "");
    }
    ShowBusyStatus("");
    UpdateControls();
}

void TKelvoMainWin::p_mmiRay_CellClick()
{
    if (!ShowRayCovDlg(this, kdm_.GetCoverageMaxima(), RcMode))
        return;
    repaint();
    // After the dialog is accepted, the chosen mode is resolved against the coverage maxima before
    // the model is redrawn.
    RcMode.Resolve(kdm_.GetCoverageMaxima());
    Redraw(1, 0);
    UpdateMenus(true);
}

void TKelvoMainWin::p_pmRCPopup()
{
    // The item texts carry an "h" or "v" suffix when the horizontal or vertical coverage is the
    // one counted.
    const char* suffix = RcMode.Kind == rckHorizontal ? "h" : RcMode.Kind == rckVertical ? "v" : "";
    p_pmiRC_Pos->setText(QString::fromStdString(Str(kelvo::sidShowNonZeroRC) + suffix));
    p_pmiRC_Zero->setText(QString::fromStdString(Str(kelvo::sidShowZeroRC) + suffix));
    for (QAction* a : {p_pmiRC_Pos, p_pmiRC_Zero}) {
        const int tag = Tag(a);
        a->setCheckable(true);
        // The mode already in force is shown checked and disabled, so only the other mode can be
        // chosen.
        a->setEnabled(RcMode.Mode != tag);
        a->setChecked(RcMode.Mode == tag);
    }
}

void TKelvoMainWin::p_pmiRC_Click(int tag)
{
    if (tag == RcMode.Mode)
        return;
    // Quick mode is set only for the positive-coverage item.
    RcMode.SetQuick(tag == TCRayCovMode::mPositive);
    RcMode.Mode = static_cast<std::int8_t>(tag);
    Redraw(1, 0);
    UpdateMenus(true);
}

void TKelvoMainWin::p_mmiRay_UnselClick()
{
    HideCoverage();
    Redraw(1, 0);
    UpdateMenus(true);
}

void TKelvoMainWin::HideCoverage()
{
    RcMode.Mode = TCRayCovMode::mNone;
    ViewState.reset(vsCoverHint);
    // The user's own hint setting, saved when the coverage hint was turned on, is put back.
    MainImageHints = SavedHints;
    ShowStatusPanel(6, "");
}

void TKelvoMainWin::p_mmiRay_HintClick()
{
    // The user's setting is saved only on the way in. While the coverage hint is on, main-image
    // hints are forced on; turning it off restores the saved value. For example, hints off, then
    // hint on, gives true; hint off again restores false.
    if (!ViewState[vsCoverHint])
        SavedHints = MainImageHints;
    ViewState.flip(vsCoverHint);
    MainImageHints = ViewState[vsCoverHint] ? true : SavedHints;
    UpdateMenus(true);
}

void TKelvoMainWin::p_mmiSet_DAClick()
{
    int pixels = Node.RayPix;
    // Node.RayPix is changed only when the dialog is accepted. Then both views are drawn again.
    if (!DisplayKelvoDrawAttr(this, Attr, pixels))
        return;
    Node.RayPix = pixels;
    repaint();
    Redraw(rpTXPanel | 1, 0);
}

void TKelvoMainWin::p_mmiSet_WaveClick()
{
    // The node's wave list is replaced only when the refresh succeeds and the data module returns
    // a list. The waves are then checked again.
    if (!UpdateWaveList())
        return;
    std::string waves;
    if (kdm_.GetWaveList(waves))
        Node.Waves = waves;
    CheckWaves();
}

void TKelvoMainWin::p_mmiHelp_StudyClick()
{
    p_ApEventHelp(0, kHelpStudy);
}
