// The components of the viewer base window: menus, tool bar, the drawing area with its margins
// and the status bar.
#include "foundation/components/mem_image.h"
#include "outside/controls/controls.h"
#include "viewers/framework/grid_base_win.h"
#include "viewers/framework/mav_dm.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// A menu item or tool button with its tag and picture.
QAction* Item(QWidget* owner, const char* name, const char* text, int tag, int image = -1)
{
    // The action is parented to the owner, so Qt deletes it with the window. SetTag stores the
    // number as the action's "Tag" property, and Tag reads it back, with 0 for a null object. The
    // image index goes to MI_SetImageIndex, and UpdateMenus later turns it into the icon from the
    // main image list.
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    SetTag(a, tag);
    MI_SetImageIndex(a, image);
    return a;
}

// A bare child widget. The object name lets the margin panels be picked out by name; their layouts
// are attached afterwards by the caller.
QWidget* Panel(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// The text is taken as UTF-8. Most labels start empty and are filled at run time, while "Z" and "
// X " keep their text.
QLabel* Label(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    return l;
}

// The tags tell the drawing images apart: 990 main, 991 spectrum, 992 profile, and 0 for both axis
// images.
TMemImage* Image(QWidget* parent, const char* name, int tag)
{
    auto* i = new TMemImage(parent);
    i->setObjectName(name);
    SetTag(i, tag);
    return i;
}

// Each popup starts empty. BuildPopups fills it, and the mouse handlers open it.
QMenu* Popup(QWidget* owner, const char* name)
{
    auto* m = new QMenu(owner);
    m->setObjectName(name);
    return m;
}

} // namespace

// The font is set on the window before anything is built, so every child widget created afterwards
// inherits Tahoma 8. BuildMenus must run first because the grid tool button takes p_pmFlags as its
// menu.
void TGridBaseWin::BuildComponents()
{
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);
    BuildMenus();
    BuildDrawingArea();
    BuildStatusBar();
}

void TGridBaseWin::BuildMenus()
{
    using I = TMavDM::TImage;
    // The unzoom items carry tags 70 and 71, and their tool-bar twins carry the same numbers.
    // UpdateControls enables all four together only while the plotter's zoom level is not 0.
    p_mmiFile_ImgExp =
        Item(this, "p_mmiFile_ImgExp", "&Image Export and Print...", 0, I::imgExportImage);
    p_mmiFile_AsciiExp = Item(this, "p_mmiFile_AsciiExp", "ASCII Export...", 0, I::imgExportText);
    p_mmiFile_Exit = Item(this, "p_mmiFile_Exit", "E&xit", 0, I::imgExit);
    p_mmiView_Unzoom1 =
        Item(this, "p_mmiView_Unzoom1", "&Reduce Image One Step Back", 71, I::imgUnzoomStep);
    p_mmiView_Unzoom =
        Item(this, "p_mmiView_Unzoom", "Reduce Image to &Normal Size", 70, I::imgUnzoom);
    p_mmiView_XZV = Item(this, "p_mmiView_XZV", "&Show X, Z, V under Cursor", 40, I::imgHints);
    p_mmiView_Spect = Item(this, "p_mmiView_Spect", "Show &Velocity Spectrum", 45);
    p_mmiView_VProf = Item(this, "p_mmiView_VProf", "Show Velocity &Profile", 50);
    p_mmiView_HideR = Item(this, "p_mmiView_HideR", "Hide Image Right &Margin", 55);
    // Only these four view items toggle. UpdateControls sets their checks from MainImageHints and
    // from which right-margin panes are visible, so a click that does not change a pane is
    // overwritten on the next update.
    for (QAction* a : {p_mmiView_XZV, p_mmiView_Spect, p_mmiView_VProf, p_mmiView_HideR})
        a->setCheckable(true);
    p_mmiSet_Grid = Item(this, "p_mmiSet_Grid", "&Grid Properties...", 0, I::imgGrid);
    p_mmiSet_Scroll = Item(this, "p_mmiSet_Scroll", "Scroll &Increments...", 0);
    p_mmiHelp_Contents = Item(this, "p_mmiHelp_Contents", "&Contents ...", 40, I::imgHelpContents);
    p_mmiHelp_Topic = Item(this, "p_mmiHelp_Topic", "&Model Viewer...", 41, I::imgHelpTopic);
    p_mmiHelp_About = Item(this, "p_mmiHelp_About", "&About...", 42, I::imgAbout);

    // The actions are owned by the window and only listed in the menus, so the same action could
    // also be placed on the tool bar or in a popup.
    QMenuBar* bar = menuBar();
    bar->setObjectName("p_mmMain");
    QMenu* file = bar->addMenu("&File");
    file->addActions({p_mmiFile_ImgExp, p_mmiFile_AsciiExp});
    file->addSeparator();
    file->addAction(p_mmiFile_Exit);
    QMenu* view = bar->addMenu("&View");
    view->addActions({p_mmiView_Unzoom1, p_mmiView_Unzoom});
    view->addSeparator();
    view->addActions({p_mmiView_XZV, p_mmiView_Spect, p_mmiView_VProf, p_mmiView_HideR});
    QMenu* settings = bar->addMenu("&Settings");
    settings->addActions({p_mmiSet_Grid, p_mmiSet_Scroll});
    QMenu* help = bar->addMenu("&Help");
    help->addActions({p_mmiHelp_Contents, p_mmiHelp_Topic});
    help->addSeparator();
    help->addAction(p_mmiHelp_About);

    // All six popups must exist before BuildPopups adds items to them and before p_bnSetGM is
    // handed p_pmFlags further down.
    p_pmFlags = Popup(this, "p_pmFlags");
    p_pmRBgd = Popup(this, "p_pmRBgd");
    p_pmGrid = Popup(this, "p_pmGrid");
    p_pmSel = Popup(this, "p_pmSel");
    p_pmSP = Popup(this, "p_pmSP");
    p_pmVP = Popup(this, "p_pmVP");
    BuildPopups();

    p_tbarMain = addToolBar("Main");
    p_tbarMain->setObjectName("p_tbarMain");
    p_tbarMain->setMovable(false);
    p_bnFileBSave = Item(this, "p_bnFileBSave", "Save", 0, I::imgSave);
    p_bnFileBLoad = Item(this, "p_bnFileBLoad", "Load", 0, I::imgOpen);
    // This is a separate action from p_mmiView_XZV, not a shared one. UpdateControls copies the
    // menu item's check onto it.
    p_bnViewXZV = Item(this, "p_bnViewXZV", "Show X, Z, V under Cursor", 0, I::imgHints);
    p_bnViewXZV->setCheckable(true);
    p_bnViewUnzoom1 =
        Item(this, "p_bnViewUnzoom1", "Reduce Image One Step Back", 71, I::imgUnzoomStep);
    p_bnViewUnzoom = Item(this, "p_bnViewUnzoom", "Reduce Image to Normal Size", 70, I::imgUnzoom);
    p_bnHelpTopic = Item(this, "p_bnHelpTopic", "Help", 41, I::imgHelpTopic);
    p_tbarMain->addActions({p_bnFileBSave, p_bnFileBLoad});
    p_tbarMain->addSeparator();
    p_tbarMain->addActions({p_bnViewXZV, p_bnViewUnzoom1, p_bnViewUnzoom});
    // With MenuButtonPopup, a click on the button runs its default action and the arrow opens the
    // display-flags popup. The default action is not one of the bar's actions, so UpdateMenus sets
    // its icon and size separately.
    p_bnSetGM = new QToolButton(p_tbarMain);
    p_bnSetGM->setObjectName("p_bnSetGM");
    p_bnSetGM->setPopupMode(QToolButton::MenuButtonPopup);
    p_bnSetGM->setMenu(p_pmFlags);
    p_bnSetGM->setDefaultAction(
        Item(this, "p_bnSetGMAction", "Grid Properties", 0, TMavDM::imgGrid));
    p_tbarMain->addWidget(p_bnSetGM);
    p_tbarMain->addSeparator();
    p_tbarMain->addAction(p_bnHelpTopic);
    // The model editor shows them.
    p_bnFileBSave->setVisible(false);
    p_bnFileBLoad->setVisible(false);
}

void TGridBaseWin::BuildPopups()
{
    using I = TMavDM::TImage;
    // These four become checkable at the end of this method, after p_pmFlags has been filled.
    p_pmiFlags_Lines = Item(this, "p_pmiFlags_Lines", "Show Grid &Lines", 10);
    p_pmiFlags_Cells = Item(this, "p_pmiFlags_Cells", "&Discolor Grid Cells", 20);
    p_pmiFlags_Horzn = Item(this, "p_pmiFlags_Horzn", "Show &Horizons", 30);
    p_pmiFlags_Spect = Item(this, "p_pmiFlags_Spect", "&Continuous Spectrum", 40);
    p_pmFlags->addActions({p_pmiFlags_Lines, p_pmiFlags_Cells, p_pmiFlags_Horzn});
    p_pmFlags->addSeparator();
    p_pmFlags->addAction(p_pmiFlags_Spect);

    // Magnify is tagged 60 to 62 and the selection kinds 0 to 2, so one handler can tell the
    // variants apart by tag.
    p_pmiRB_Zoom = Item(this, "p_pmiRB_Zoom", "&Magnify", 60);
    p_pmiRB_ZoomH = Item(this, "p_pmiRB_ZoomH", "&Magnify &Horizontally", 61);
    p_pmiRB_ZoomV = Item(this, "p_pmiRB_ZoomV", "Magnify &Vertcally", 62);
    p_pmiRB_SelSub = Item(this, "p_pmiRB_SelSub", "Select &Subgrid", 0);
    p_pmiRB_SelHor = Item(this, "p_pmiRB_SelHor", "Select H&orizontal Strip", 1);
    p_pmiRB_SelVer = Item(this, "p_pmiRB_SelVer", "Select V&ertical Strip", 2);
    p_pmiRB_Props = Item(this, "p_pmiRB_Props", "R&ubber-band...", 0);
    p_pmRBgd->addActions({p_pmiRB_Zoom, p_pmiRB_ZoomH, p_pmiRB_ZoomV});
    p_pmRBgd->addSeparator();
    p_pmRBgd->addActions({p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer});
    p_pmRBgd->addSeparator();
    p_pmRBgd->addAction(p_pmiRB_Props);

    // Its tag 70 matches Reduce Image to Normal Size in the View menu.
    p_pmiGrid_Zoom = Item(this, "p_pmiGrid_Zoom", "&Zoom out", 70, I::imgUnzoom);
    p_pmiGrid_SelCell = Item(this, "p_pmiGrid_SelCell", "&Select Cell", 0);
    p_pmiGrid_SelRow = Item(this, "p_pmiGrid_SelRow", "Select &Row", 0);
    p_pmiGrid_SelCol = Item(this, "p_pmiGrid_SelCol", "Select &Column", 0);
    p_pmiGrid_SelLayer = Item(this, "p_pmiGrid_SelLayer", "Select &Layer", 0);
    p_pmiGrid_SelAll = Item(this, "p_pmiGrid_SelAll", "Select &All", 0);
    p_pmGrid->addAction(p_pmiGrid_Zoom);
    p_pmGrid->addSeparator();
    p_pmGrid->addActions(
        {p_pmiGrid_SelCell, p_pmiGrid_SelRow, p_pmiGrid_SelCol, p_pmiGrid_SelLayer});
    p_pmGrid->addSeparator();
    p_pmGrid->addAction(p_pmiGrid_SelAll);

    p_pmiSel_Unselect = Item(this, "p_pmiSel_Unselect", "&Unselect", 0);
    p_pmiSel_Zoom = Item(this, "p_pmiSel_Zoom", "&Zoom out", 0, I::imgUnzoom);
    p_pmSel->addActions({p_pmiSel_Unselect, p_pmiSel_Zoom});

    p_pmiSP_Assign = Item(this, "p_pmiSP_Assign", "&Assign to Selected", 0);
    p_pmiSP_Assign->setVisible(false); // the model editor shows it
    p_pmiSP_Line = Item(this, "p_pmiSP_Line", "Line Spectrum", 0);
    p_pmiSP_Cont = Item(this, "p_pmiSP_Cont", "Continuous ", 1);
    p_pmiSP_Edit = Item(this, "p_pmiSP_Edit", "Edit...", 0, I::imgGrid);
    // A QActionGroup is exclusive by default, so checking Line unchecks Continuous and the other
    // way round. Their tags are 0 and 1.
    auto* kinds = new QActionGroup(this);
    for (QAction* a : {p_pmiSP_Line, p_pmiSP_Cont}) {
        a->setCheckable(true);
        kinds->addAction(a);
    }
    p_pmSP->addAction(p_pmiSP_Assign);
    p_pmSP->addSeparator();
    p_pmSP->addActions({p_pmiSP_Line, p_pmiSP_Cont});
    p_pmSP->addSeparator();
    p_pmSP->addAction(p_pmiSP_Edit);

    p_pmiVP_Col = Item(this, "p_pmiVP_Col", "Does V Increase in Column?", 0);
    p_pmiVP_Model = Item(this, "p_pmiVP_Model", "Does V Increase In Model?", 0);
    p_pmVP->addActions({p_pmiVP_Col, p_pmiVP_Model});

    for (QAction* a : {p_pmiFlags_Lines, p_pmiFlags_Cells, p_pmiFlags_Horzn, p_pmiFlags_Spect})
        a->setCheckable(true);
}

void TGridBaseWin::BuildDrawingArea()
{
    // The central panel stacks three parts: a 10-pixel top margin, the middle row and the bottom
    // margin. There is no spacing or padding, so the widths below add up exactly.
    p_panDraw = Panel(this, "p_panDraw");
    setCentralWidget(p_panDraw);
    auto* rows = new QVBoxLayout(p_panDraw);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    p_panUMarg = Panel(p_panDraw, "p_panUMarg");
    p_panUMarg->setFixedHeight(10);
    rows->addWidget(p_panUMarg);

    // Stretch 1 gives the middle row all the height the fixed margins leave.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    rows->addLayout(middle, 1);

    // Left margin: the Z labels beside the Z axis image, the vertical scroll bar outside.
    p_panLMarg = Panel(p_panDraw, "p_panLMarg");
    // The 80-pixel width is matched by the addSpacing(80) at the start of each bottom row, so the
    // X axis lines up with the plot.
    p_panLMarg->setFixedWidth(80);
    auto* left = new QHBoxLayout(p_panLMarg);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // Both scroll bars start disabled. Tag 1 marks this one as vertical and 0 marks the horizontal
    // one, so a single handler can tell them apart.
    p_obarV = new QScrollBar(Qt::Vertical, p_panLMarg);
    p_obarV->setObjectName("p_obarV");
    SetTag(p_obarV, 1);
    p_obarV->setEnabled(false);
    left->addWidget(p_obarV);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    left->addLayout(labels, 1);
    // Initialize fixes this panel at half the pad's height, which puts the bottom-aligned "Z" near
    // the middle of the Z axis. Example: a pad 400 pixels high gives a 200-pixel panel.
    p_panLTop = Panel(p_panLMarg, "p_panLTop");
    auto* top = new QVBoxLayout(p_panLTop);
    top->setContentsMargins(2, 0, 2, 0);
    p_labZTop = Label(p_panLTop, "p_labZTop");
    p_labZTop->setAlignment(Qt::AlignRight | Qt::AlignTop);
    top->addWidget(p_labZTop);
    top->addStretch(1);
    p_labZ = Label(p_panLTop, "p_labZ", "Z");
    p_labZ->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    top->addWidget(p_labZ);
    labels->addWidget(p_panLTop);
    labels->addStretch(1);
    // The stretch above pushes the bottom Z value down to the foot of the axis.
    p_labZBot = Label(p_panLMarg, "p_labZBot");
    p_labZBot->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    p_labZBot->setContentsMargins(2, 0, 2, 0);
    labels->addWidget(p_labZBot);
    // The axis image sits on the plot side of the left margin. It is 12 pixels wide, matching the
    // 12-pixel height of the X axis image.
    p_imgZ = Image(p_panLMarg, "p_imgZ", 0);
    p_imgZ->setFixedWidth(12);
    left->addWidget(p_imgZ);
    middle->addWidget(p_panLMarg);

    // The black frame round the pad of the main image.
    p_panBlack = new QFrame(p_panDraw);
    p_panBlack->setObjectName("p_panBlack");
    p_panBlack->setStyleSheet("QFrame#p_panBlack { background: black; }");
    auto* frame = new QVBoxLayout(p_panBlack);
    // The 1-pixel margins let the black background show as a frame around the pad.
    frame->setContentsMargins(1, 1, 1, 1);
    p_panPad = Panel(p_panBlack, "p_panPad");
    auto* pad = new QVBoxLayout(p_panPad);
    pad->setContentsMargins(0, 0, 0, 0);
    // Mouse tracking sends moves without a pressed button to the image, which the cursor readouts
    // need.
    p_imgMain = Image(p_panPad, "p_imgMain", 990);
    p_imgMain->RubberBand = true;
    p_imgMain->setMouseTracking(true);
    // Its popups open from the mouse-up handler.
    p_imgMain->setContextMenuPolicy(Qt::PreventContextMenu);
    pad->addWidget(p_imgMain);
    frame->addWidget(p_panPad);
    middle->addWidget(p_panBlack, 1);

    // Right margin: the spectrum over the velocity profile.
    p_panRMarg = Panel(p_panDraw, "p_panRMarg");
    // The 72 pixels match the trailing addSpacing(72) in the bottom rows. p_labBRight takes this
    // width minus 3, which Initialize sets again from the width the panel actually has.
    p_panRMarg->setFixedWidth(72);
    auto* right = new QVBoxLayout(p_panRMarg);
    right->setContentsMargins(2, 0, 0, 0);
    // Panes cannot be collapsed to nothing, and the two start at 174 and 300 pixels. Initialize
    // later raises the spectrum pane's minimum to 120.
    p_splitSp = new QSplitter(Qt::Vertical, p_panRMarg);
    p_splitSp->setObjectName("p_splitSp");
    p_splitSp->setChildrenCollapsible(false);
    p_panSpPad = Panel(p_splitSp, "p_panSpPad");
    auto* sp = new QVBoxLayout(p_panSpPad);
    sp->setContentsMargins(0, 0, 0, 0);
    p_imgSp = Image(p_panSpPad, "p_imgSp", 991);
    // With CustomContextMenu, a right click emits customContextMenuRequested instead of opening a
    // default menu.
    p_imgSp->setContextMenuPolicy(Qt::CustomContextMenu);
    p_imgSp->setVisible(false); // until the plotters are set up
    sp->addWidget(p_imgSp);
    p_panVProf = Panel(p_splitSp, "p_panVProf");
    auto* vp = new QVBoxLayout(p_panVProf);
    vp->setContentsMargins(0, 0, 0, 0);
    p_imgVP = Image(p_panVProf, "p_imgVP", 992);
    p_imgVP->setContextMenuPolicy(Qt::CustomContextMenu);
    p_imgVP->setToolTip("To change column of cells, click it with Alt pressed");
    vp->addWidget(p_imgVP);
    p_splitSp->addWidget(p_panSpPad);
    p_splitSp->addWidget(p_panVProf);
    p_splitSp->setSizes({174, 300});
    // The spectrum pad takes a new size only below 300 pixels.
    p_panSpPad->setMaximumHeight(299);
    p_panVProf->setMinimumHeight(80);
    right->addWidget(p_splitSp);
    middle->addWidget(p_panRMarg);

    // Bottom margin: the horizontal scroll bar under the X labels and axis image.
    p_panBMarg = Panel(p_panDraw, "p_panBMarg");
    auto* bottom = new QVBoxLayout(p_panBMarg);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto* axis = new QHBoxLayout;
    axis->setSpacing(0);
    axis->addSpacing(80);
    p_imgX = Image(p_panBMarg, "p_imgX", 0);
    p_imgX->setFixedHeight(12);
    axis->addWidget(p_imgX, 1);
    axis->addSpacing(72);
    bottom->addLayout(axis);
    auto* texts = new QHBoxLayout;
    texts->setSpacing(0);
    texts->addSpacing(80);
    p_labXLeft = Label(p_panBMarg, "p_labXLeft");
    texts->addWidget(p_labXLeft);
    texts->addStretch(1);
    // Initialize fixes this panel at three fifths of the pad's width, which puts "  X " about two
    // fifths along the plot. Example: a 500-pixel pad gives a 300-pixel panel, so the label starts
    // near 200 pixels in.
    p_panBRight = Panel(p_panBMarg, "p_panBRight");
    auto* bright = new QHBoxLayout(p_panBRight);
    bright->setContentsMargins(0, 0, 0, 0);
    p_labX = Label(p_panBRight, "p_labX", "  X ");
    bright->addWidget(p_labX);
    bright->addStretch(1);
    p_labXRight = Label(p_panBRight, "p_labXRight");
    p_labXRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bright->addWidget(p_labXRight);
    texts->addWidget(p_panBRight);
    p_labBRight = Label(p_panBMarg, "p_labBRight");
    p_labBRight->setFixedWidth(72 - 3);
    texts->addWidget(p_labBRight);
    bottom->addLayout(texts);
    auto* tail = new QHBoxLayout;
    tail->setSpacing(4);
    // Tag 0 marks it as horizontal. The selection label follows it on the same row.
    p_obarH = new QScrollBar(Qt::Horizontal, p_panBMarg);
    p_obarH->setObjectName("p_obarH");
    SetTag(p_obarH, 0);
    p_obarH->setEnabled(false);
    tail->addSpacing(80);
    tail->addWidget(p_obarH, 1);
    p_labSel = Label(p_panBMarg, "p_labSel");
    tail->addWidget(p_labSel);
    // The clock stands over the status bar's left end, outside every layout: its showing
    // must not move the drawing area, whose resize redraws and would show it again.
    p_imgClock = Label(statusBar(), "p_imgClock");
    // The position is fixed, 4 and 2 pixels into the status bar, because no layout places the
    // label.
    p_imgClock->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(16, 16));
    p_imgClock->setGeometry(4, 2, 16, 16);
    p_imgClock->setVisible(false);
    tail->addSpacing(72);
    bottom->addLayout(tail);
    rows->addWidget(p_panBMarg);

    // The window filters these panes' events itself. The main image's filter is installed at the
    // end of the method.
    for (QWidget* w :
         std::initializer_list<QWidget*>{p_panUMarg, p_panLMarg, p_panPad, p_imgSp, p_imgVP})
        w->installEventFilter(this);
    // The margins clear the cursor readouts when the pointer crosses them.
    for (QWidget* w : std::initializer_list<QWidget*>{p_panUMarg, p_panLMarg, p_panBMarg,
                                                      p_panRMarg, p_panDraw}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    p_imgMain->installEventFilter(this);
}

void TGridBaseWin::BuildStatusBar()
{
    // The size grip sits after the last panel, which stretches to fill the bar.
    QStatusBar* bar = statusBar();
    bar->setObjectName("p_sbarMain");
    bar->setSizeGripEnabled(true);
    // Panel 0 carries hints and busy texts; 1 to 5 are X, Z, V, row and column.
    const int widths[8] = {330, 78, 73, 68, 68, 68, 100, 50};
    // There are eight labels with fixed widths. Panel 0 has no frame, panels 1 to 5 centre their
    // values, and only panel 7 takes stretch 1.
    for (int i = 0; i < 8; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QString("p_sbarMain%1").arg(i));
        panel->setFixedWidth(widths[i]);
        if (i >= 1 && i <= 5)
            panel->setAlignment(Qt::AlignCenter);
        if (i > 0)
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(panel, i == 7 ? 1 : 0);
        // p_sbarMain keeps the panels by index, 0 to 7, so values are written by position.
        p_sbarMain[static_cast<std::size_t>(i)] = panel;
    }
}
