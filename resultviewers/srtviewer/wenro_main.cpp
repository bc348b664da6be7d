/*
 * Main window of the SRT data viewer: it loads a file through the data module, lists the shown
 * sources in a grid and plots the TX-curves on a memory image through a curve plotter. Loading
 * first asks for formats and resolution, then runs synchronously behind a wait form. A rubber band
 * on the plot offers zoom, curve selection or apparent velocity, and the scroll bars follow the
 * plotter's zoom. flags_ (loaded, loading, verticals), selLine_ and the data module's hidden flag
 * drive UpdateControls, which every action calls to re-enable menus, popups and toolbar. The
 * recent-file list is read at start and saved on close.
 */
#include "resultviewers/srtviewer/wenro_main.h"

#include "foundation/components/mem_image.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/ui/hint_window.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/managerdialogs/wave_dialog.h"
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_filt.h"
#include "resultviewers/srtviewer/wenro_frmt.h"
#include "resultviewers/srtviewer/wenro_rules.h"
#include "resultviewers/srtviewer/wenro_vapp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace
{
namespace sn = SharedNames;
// Minimum widths of the nine status panels; panel 0 takes the spare width.
constexpr int kPanelWidths[TWenroMainWin::kStatusPanels] = {330, 75, 75, 44, 120, 90, 80, 50, 10};
constexpr unsigned kAddWavesHelp = 18503; // the help topic on adding waves

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

// BuildForm must run before BuildMenus and both before UpdateControls, which touches widgets and
// actions from each; the plotter needs the image made in BuildForm.
TWenroMainWin::TWenroMainWin(wenro::TWenroDM& dm, QWidget* parent) : QMainWindow(parent), dm_(dm)
{
    setWindowTitle(kCaption);
    BuildForm();
    BuildMenus();
    resize(950, 640);
    setMinimumSize(size() / 2);
    // The plotter starts with room for 2 points; SetupPlot sizes it again for each loaded file.
    plotter_.Init(p_imgMain->GetMemCanvas(), 2);
    plotter_.SetBaseParams(1, 0xE0E0E0, 0xFFFFFF, -1, -1);
    // LoadSrtFile calls AskFormats before every load and stops when it is empty or returns false;
    // here it opens the formats dialog in edit mode.
    AskFormats = [this] { return TFmtResDlg::Execute(dm_, true, this); };
    VADlg = new TVADlg(this);
    recent_.LoadFromFile(RecentListFile(), true);
    RebuildRecentMenu();
    UpdateControls();
}

TWenroMainWin::~TWenroMainWin() = default;

std::string TWenroMainWin::RecentListFile() const
{
    return qvos::JoinPath(S2_GetCtrlDir(), sn::kWenroListFile);
}

void TWenroMainWin::BuildForm()
{
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(2, 2, 2, 2);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    row->addWidget(splitter);

    p_panLeft = new QWidget(splitter);
    auto* left = new QVBoxLayout(p_panLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto* hideRow = new QHBoxLayout;
    hideRow->addStretch();
    // UpdateControls finds this button by its object name, so the name must stay as it is.
    auto* hide = new QPushButton("<<", p_panLeft);
    hide->setObjectName("p_bnHideLeft");
    hide->setFixedWidth(32);
    hideRow->addWidget(hide);
    left->addLayout(hideRow);
    auto* leftSplit = new QSplitter(Qt::Vertical, p_panLeft);
    p_splitSrc = leftSplit;
    p_dbgSrc = new QTableWidget(0, 3, leftSplit);
    p_dbgSrc->setHorizontalHeaderLabels({"FN", "FXs", "FZs"});
    p_dbgSrc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_dbgSrc->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_dbgSrc->setSelectionMode(QAbstractItemView::SingleSelection);
    p_dbgSrc->verticalHeader()->hide();
    // The columns take the width their titles and values need in the font in use, so all
    // three stand whole in the pane's design width.
    p_dbgSrc->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    p_dbgSrc->horizontalHeader()->setStretchLastSection(true);
    auto* tx = new QWidget(leftSplit);
    auto* txl = new QVBoxLayout(tx);
    txl->setContentsMargins(0, 0, 0, 0);
    auto* capRow = new QHBoxLayout;
    capRow->addWidget(new QLabel("Selected TX-Curve # "));
    p_labCNum = new QLabel(tx);
    capRow->addWidget(p_labCNum, 1);
    txl->addLayout(capRow);
    p_lvTX = new QTreeWidget(tx);
    p_lvTX->setRootIsDecorated(false);
    // The padded titles give the columns their starting widths.
    p_lvTX->setHeaderLabels({" w", " X     ", "Z      ", "T   "});
    p_lvTX->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvTX->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    txl->addWidget(p_lvTX);
    auto* rcvRow = new QHBoxLayout;
    rcvRow->addWidget(new QLabel("Receiver ID:"));
    p_labRcvID = new QLabel(tx);
    rcvRow->addWidget(p_labRcvID, 1);
    txl->addLayout(rcvRow);
    left->addWidget(leftSplit, 1);
    // The splitter takes a new size above 170 pixels that leaves more than 120 below.
    p_dbgSrc->setMinimumHeight(171);
    tx->setMinimumHeight(121);
    leftSplit->setChildrenCollapsible(false);

    auto* plot = new QWidget(splitter);
    auto* grid = new QGridLayout(plot);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* vcol = new QVBoxLayout;
    p_labTop = new QLabel(plot);
    p_labTop->setAlignment(Qt::AlignRight);
    vcol->addWidget(p_labTop);
    vcol->addWidget(new QLabel("T", plot), 0, Qt::AlignRight);
    p_obarV = new QScrollBar(Qt::Vertical, plot);
    vcol->addWidget(p_obarV, 1, Qt::AlignRight);
    p_labBot = new QLabel(plot);
    p_labBot->setAlignment(Qt::AlignRight);
    vcol->addWidget(p_labBot);
    grid->addLayout(vcol, 0, 0);
    p_imgMain = new TMemImage(plot);
    p_imgMain->RubberBand = true;
    p_imgMain->setMouseTracking(true);
    grid->addWidget(p_imgMain, 0, 1);
    {
        // An 11×9 red triangle pointing up, a child of the plot, marks the selected source on the
        // bottom edge of the view.
        QPixmap arrow(11, 9);
        arrow.fill(Qt::transparent);
        QPainter painter(&arrow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xCC, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(5, 0), QPoint(10, 8), QPoint(0, 8)}));
        p_imgSrc = new QLabel(p_imgMain);
        p_imgSrc->setPixmap(arrow);
        p_imgSrc->resize(arrow.size());
        srcMarker_.Init(p_imgSrc, p_imgMain, TCPtrImage::kCentred, "Selected source");
    }
    auto* hrow = new QHBoxLayout;
    p_labLeft = new QLabel(plot);
    hrow->addWidget(p_labLeft);
    p_obarH = new QScrollBar(Qt::Horizontal, plot);
    hrow->addWidget(p_obarH, 1);
    hrow->addWidget(new QLabel("  X ", plot));
    p_labRight = new QLabel(plot);
    hrow->addWidget(p_labRight);
    grid->addLayout(hrow, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 720});
    setCentralWidget(central);

    for (int i = 0; i < kStatusPanels; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setMinimumWidth(kPanelWidths[i]);
        // Panels 4 to 7, the selected-curve details, are centred.
        status_[i]->setAlignment(i >= 4 && i <= 7 ? Qt::AlignCenter : Qt::AlignLeft);
        statusBar()->addWidget(status_[i], i == 0 ? 1 : 0);
    }
    p_obarH->setSingleStep(scrollIncs_.x);
    p_obarV->setSingleStep(scrollIncs_.y);

    // Hiding the pane widens the plot, so Redraw(3) resizes the pad and refreshes the axis labels.
    connect(hide, &QPushButton::clicked, this, [this] {
        p_panLeft->hide();
        UpdateControls();
        if (Loaded())
            Redraw(3);
    });
    connect(p_imgMain, &TMemImage::OnMouseUp, this,
            [this](TMouseButton button, TShiftState shift, int x, int y) {
                // Only a left release without Shift ends a rubber band; other releases are ignored
                // here.
                if (button == mbLeft && (shift & ssShift) == 0)
                    BandReleased(x, y);
            });
    connect(p_imgMain, &TMemImage::OnMouseMove, this, [this](TShiftState, int x, int y) {
        if (!Loaded())
            return;
        // The pointer is turned into data coordinates and written to panels 1 and 2 in the
        // coordinate and time formats.
        const BCFPoint p = plotter_.ScreenToReal(TPoint{x, y});
        const QString xs = Q(dm_.FormatValue('C', p.x)), ts = Q(dm_.FormatValue('T', p.y));
        SetStatus(1, "X: " + xs);
        SetStatus(2, "T: " + ts);
    });
    // The coordinate hint: at most 200 pixels wide, following the pointer after 10 ms, gone
    // after 10 s.
    qvui::HintStyle hint;
    hint.maxWidth = 200;
    hint.reshowMs = 10;
    hint.hideMs = 10000;
    qvui::SetHintStyle(p_imgMain, hint);
    qvui::SetHintHandler(p_imgMain, [this](QWidget*, qvui::HintRequest& r) {
        // Returning false gives no hint, so hints appear only with "Show X, T under Cursor" on and
        // a file loaded.
        if (!showXT_ || !Loaded())
            return false;
        const BCFPoint p = plotter_.ScreenToReal(TPoint{r.pointer.x(), r.pointer.y()});
        r.text = "X: " + Q(dm_.FormatValue('C', p.x)) + "\nT: " + Q(dm_.FormatValue('T', p.y));
        return true;
    });
    connect(p_imgMain, &TMemImage::OnDblClick, this, [this] {
        if (selLine_)
            Unselect();
    });
    connect(p_imgMain, &TMemImage::OnResize, this, [this] {
        if (Loaded()) {
            // A new plot size needs the pad resized (flag 1), new labels (flag 2) and scroll bars
            // recomputed for the new page.
            Redraw(3);
            UpdateScrollBars();
        }
    });
    // Leaving the plot (for the margins, labels or the status bar) clears the readout.
    p_imgMain->installEventFilter(this);
    p_imgMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p_imgMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!Loaded())
            return;
        // The popup's items are enabled from the current state just before it opens.
        UpdateControls();
        p_pmImg->popup(p_imgMain->mapToGlobal(at));
    });
    connect(p_dbgSrc, &QTableWidget::itemSelectionChanged, this, [this] { MoveSourceMarker(); });
    KeepOneRowSelected(p_lvTX);
    connect(p_lvTX, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto items = p_lvTX->selectedItems();
        // The receiver ID is read from the user data of column 0, which FillTxList sets for each
        // ray.
        p_labRcvID->setText(items.isEmpty() ? QString()
                                            : items.front()->data(0, Qt::UserRole).toString());
    });
    for (QScrollBar* bar : {p_obarH, p_obarV})
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, bar](int action) { ScrollEvent(bar, action, bar->sliderPosition()); });
    // A thumb release is sent as kThumbReleased, which ScrollEvent turns into a position code.
    connect(p_obarH, &QAbstractSlider::sliderReleased, this,
            [this] { ScrollEvent(p_obarH, kThumbReleased, p_obarH->sliderPosition()); });
    connect(p_obarV, &QAbstractSlider::sliderReleased, this,
            [this] { ScrollEvent(p_obarV, kThumbReleased, p_obarV->sliderPosition()); });
}

void TWenroMainWin::BuildMenus()
{
    auto* file = menuBar()->addMenu("&File");
    p_mmiFile_Open = file->addAction("&Open SRT File...", this, [this] { OpenFile(); });
    p_mmiFile_Reop = file->addAction("&Reopen...", this, [this] {
        // The reopen menu drops down under the Open tool button, as its own arrow would show it.
        p_pmReop->popup(p_bnOpen->mapToGlobal(QPoint(0, p_bnOpen->height())));
    });
    p_mmiFile_Save =
        file->addAction("&Save for later processing", this, [this] { SaveForLaterProcessing(); });
    file->addSeparator();
    p_mmiFile_Exit = file->addAction("&Exit", this, [this] { close(); });

    auto* view = menuBar()->addMenu("&View");
    p_mmiView_ZmOut1 = view->addAction("Zoo&m out (One Step)", this, [this] { ZoomOutOne(); });
    p_mmiView_ZmOut = view->addAction("&Zoom out (Completely)", this, [this] { ZoomOutAll(); });
    p_mmiView_Unsel = view->addAction("&Unselect Selected TX-Curve", this, [this] { Unselect(); });
    p_mmiView_Filt = view->addAction("&Define Data Filter", this, [this] { DefineFilter(); });
    p_mmiView_Hidn =
        view->addAction("&List of Hidden TX-Curves...", this, [this] { ListHidden(); });
    view->addSeparator();
    p_mmiView_ShowXT = view->addAction("&Show X, T under Cursor", this, [this] {
        // Only showXT_ decides the state; UpdateControls sets the menu and toolbar check marks
        // from it.
        showXT_ = !showXT_;
        UpdateControls();
    });
    p_mmiView_ShowXT->setCheckable(true);
    p_mmiView_Table = view->addAction("S&how Table Panel", this, [this] {
        p_panLeft->setVisible(!p_panLeft->isVisible());
        UpdateControls();
        if (Loaded())
            Redraw(3);
    });
    p_mmiView_Table->setCheckable(true);
    p_mmiView_Axes = view->addAction("Show Source &Verticals", this, [this] {
        // The menu and toolbar check marks follow flags_ through UpdateControls; Redraw does
        // nothing while no file is loaded.
        flags_ ^= kVerticals;
        UpdateControls();
        Redraw(0);
    });
    p_mmiView_Axes->setCheckable(true);

    auto* cfg = menuBar()->addMenu("&Configure");
    p_mmiCfg_Fmt = cfg->addAction("&Formats and Resolution", this,
                                  [this] { TFmtResDlg::Execute(dm_, false, this); });
    p_mmiCfg_Wave = cfg->addAction("&Wave List...", this, [this] { ManageWaves(); });
    p_mmiCfg_Scroll = cfg->addAction("Scroll &Increments...", this, [this] {
        // The new increments become the bars' single step, which UpdateScrollBars and ScrollEvent
        // pass to the plotter.
        if (ChangeScrollIncs(this, scrollIncs_)) {
            p_obarH->setSingleStep(scrollIncs_.x);
            p_obarV->setSingleStep(scrollIncs_.y);
        }
    });

    auto* help = menuBar()->addMenu("&Help");
    p_mmiHelp_Topic = help->addAction("&SRT File Viewer Help", this, [] {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
    });
    p_mmHelp_About = help->addAction("&About...", this, [this] { DisplayAboutDlg(this); });

    p_pmRB = new QMenu(this);
    // The rubber-band actions work on band_, set by BandReleased before this menu opens.
    p_pmRB_Zoom = p_pmRB->addAction("&Zoom in...", this, [this] { ZoomTo(band_); });
    p_pmRB_SelTX = p_pmRB->addAction("&Select TX-Curve", this, [this] { SelectCurveIn(band_); });
    p_pmRB_Va =
        p_pmRB->addAction("&Apparent velocity", this, [this] { ApparentVelocityIn(band_); });
    p_pmRB_Prop = p_pmRB->addAction("Rubber Band...", this, [this] {
        DisplayRBProps(this, p_imgMain->RBMoveColor, p_imgMain->RBDrawColor, p_imgMain->RBWidth);
    });
    p_pmImg = new QMenu(this);
    p_pmiImg_ZmOut = p_pmImg->addAction("&Zoom out", this, [this] { ZoomOutOne(); });
    p_pmiImg_Unsel = p_pmImg->addAction("&Unselect", this, [this] { Unselect(); });
    p_pmiImg_Hide = p_pmImg->addAction("Hide Selected", this, [this] { HideSelected(); });
    p_pmiImg_Show = p_pmImg->addAction("Show All", this, [this] { ShowAllCurves(); });

    p_tbarMain = addToolBar("Main");
    p_tbarMain->setMovable(false);
    p_pmReop = new QMenu(this);
    p_bnOpen = new QToolButton(p_tbarMain);
    p_bnOpen->setText("Open");
    p_bnOpen->setToolTip("Open SRT file");
    p_bnOpen->setPopupMode(QToolButton::MenuButtonPopup);
    p_bnOpen->setMenu(p_pmReop);
    connect(p_bnOpen, &QToolButton::clicked, this, [this] { OpenFile(); });
    // A tag of 100 keeps a toolbar item visible with no file loaded.
    p_tbarMain->addWidget(p_bnOpen)->setProperty("tag", 100);
    // Each toolbar button mirrors a menu action: its tooltip is the menu text without '&', it
    // copies checkability and triggers the menu action. UpdateControls finds the menu action again
    // by that tooltip, so a menu text and its button must stay matched.
    auto add = [this](QAction* a, const QString& text) {
        QAction* b = p_tbarMain->addAction(text);
        b->setToolTip(a->text().remove('&'));
        b->setCheckable(a->isCheckable());
        connect(b, &QAction::triggered, a, &QAction::trigger);
        return b;
    };
    add(p_mmiFile_Save, "Save");
    p_tbarMain->addSeparator();
    add(p_mmiView_ZmOut1, "Zoom -");
    add(p_mmiView_ZmOut, "Zoom 0");
    add(p_mmiView_Unsel, "Unselect");
    p_bnFilt = add(p_mmiView_Filt, "Filter");
    p_bnSep7 = p_tbarMain->addSeparator();
    // Show All has no menu twin; UpdateControls enables it directly.
    p_bnShowAll = p_tbarMain->addAction("Show All", this, [this] { ShowAllCurves(); });
    p_bnViewHidn = add(p_mmiView_Hidn, "Hidden");
    p_tbarMain->addSeparator();
    add(p_mmiView_ShowXT, "X,T");
    add(p_mmiView_Axes, "Verticals");
    add(p_mmiCfg_Wave, "Waves");
    QAction* helpBn = add(p_mmiHelp_Topic, "Help");
    helpBn->setProperty("tag", 100);
}

void TWenroMainWin::SetStatus(int panel, const QString& text)
{
    if (panel >= 0 && panel < kStatusPanels)
        status_[panel]->setText(text);
    // Panels 4-7 stand out while a curve is selected.
    if (panel >= 4 && panel <= 7)
        status_[panel]->setStyleSheet(text.isEmpty() ? QString() : "color: #CC0000");
}

QString TWenroMainWin::StatusText(int panel) const
{
    return panel >= 0 && panel < kStatusPanels ? status_[panel]->text() : QString();
}

void TWenroMainWin::UpdateControls()
{
    const bool data = Loaded();
    const bool loading = Loading();
    const bool zoomed = data && plotter_.GetZoomLevel() > 0;
    // hidden enables the list of hidden curves, Show All and their toolbar buttons.
    const bool hidden = data && dm_.IsHidden(0);
    const bool selected = data && selLine_ != 0;
    p_mmiFile_Open->setEnabled(!loading);
    p_mmiFile_Reop->setEnabled(!loading && !recent_.empty());
    p_bnOpen->setEnabled(!loading);
    p_mmiFile_Save->setEnabled(data && !loading);
    for (QAction* a : {p_mmiView_ShowXT, p_mmiView_Table, p_mmiView_Axes, p_mmiCfg_Fmt,
                       p_mmiCfg_Wave, p_mmiCfg_Scroll})
        a->setEnabled(data);
    p_mmiView_ZmOut1->setEnabled(zoomed);
    p_mmiView_ZmOut->setEnabled(zoomed);
    p_pmiImg_ZmOut->setEnabled(zoomed);
    p_mmiView_Unsel->setEnabled(selected);
    p_pmiImg_Unsel->setEnabled(selected);
    p_pmiImg_Hide->setEnabled(selected);
    // The filter cannot be changed while a curve is selected.
    p_mmiView_Filt->setEnabled(data && !selected);
    p_mmiView_Hidn->setEnabled(hidden);
    p_pmiImg_Show->setEnabled(hidden);
    p_pmRB_SelTX->setEnabled(!selected);
    p_pmRB_Va->setEnabled(selected);
    p_mmiView_ShowXT->setChecked(showXT_);
    p_mmiView_Table->setChecked(p_panLeft->isVisible());
    p_mmiView_Axes->setChecked((flags_ & kVerticals) != 0);
    for (QAction* a : p_tbarMain->actions()) {
        // Items tagged 100 (Open and Help) stay visible; Show All, Hidden and the separator before
        // them appear only when hidden holds.
        const bool always = a->property("tag").toInt() == 100;
        bool visible = always || data;
        if (a == p_bnShowAll || a == p_bnViewHidn || a == p_bnSep7)
            visible = visible && hidden;
        a->setVisible(visible);
        // Filter and Show All have no tooltip match in the loop below, so their enabled state is
        // set here.
        if (!always && a != p_bnSep7) {
            if (a == p_bnFilt)
                a->setEnabled(data && !selected);
            else if (a == p_bnShowAll)
                a->setEnabled(hidden);
        }
    }
    for (QAction* a : p_tbarMain->actions())
        for (QAction* m : {p_mmiView_ZmOut1, p_mmiView_ZmOut, p_mmiView_Unsel, p_mmiView_Hidn,
                           p_mmiView_ShowXT, p_mmiView_Axes, p_mmiCfg_Wave, p_mmiFile_Save})
            if (a->toolTip() == m->text().remove('&')) {
                a->setEnabled(m->isEnabled());
                a->setChecked(m->isChecked());
            }
    // A bar keeps the state UpdateScrollBars gave it while a file is loaded; with no data both are
    // off.
    p_obarH->setEnabled(p_obarH->isEnabled() && data);
    p_obarV->setEnabled(p_obarV->isEnabled() && data);
    if (!data) {
        p_obarH->setEnabled(false);
        p_obarV->setEnabled(false);
    }
    findChild<QPushButton*>("p_bnHideLeft")->setEnabled(data);
}

void TWenroMainWin::OpenFile()
{
    // The first dialog opens in the home folder, later ones where the last file was chosen.
    const auto path = qvos::AskPath("open", "Select SRT File",
                                    openFolder_.empty() ? qvos::HomeDir() : openFolder_,
                                    "Quorvel SRT files  (*.srt)|*.srt");
    if (!path)
        return;
    // The folder of the chosen file becomes the start folder of the next open dialog.
    openFolder_ = std::filesystem::path(*path).parent_path().string();
    LoadSrtFile(*path);
}

void TWenroMainWin::ShowLoadError(int code, int line)
{
    qvos::ShowKindBox(0, 0, wenro::LoadErrorText(code, line), "");
}

void TWenroMainWin::LoadSrtFile(const std::string& path)
{
    if (Loading())
        return;
    // Opening the file already shown only brings a message; the displayed data stays.
    if (dm_.SameAsLoaded(path)) {
        qvos::ShowKindBox(0, 0, kAlreadyOpen, "");
        return;
    }
    // Cancelling the formats dialog leaves the current data and state untouched.
    if (!AskFormats || !AskFormats())
        return;
    wait_ = std::make_unique<TWaitDlg>(this);
    wait_->setWindowTitle(Q(std::filesystem::path(path).filename().string()));
    wait_->adjustSize();
    // Over the plot: centred on the pad across, on the window up and down.
    const QPoint pad = p_imgMain->mapTo(this, QPoint(p_imgMain->width() / 2, 0));
    wait_->move(
        mapToGlobal(QPoint(pad.x() - wait_->width() / 2, (height() - wait_->height()) / 2)));
    // Showing and repainting before Load draws the wait form, because Load blocks the event loop.
    wait_->show();
    wait_->repaint();
    // From here on Loading() is true: UpdateControls disables Open, Reopen and Save, and another
    // LoadSrtFile returns at once.
    flags_ &= ~kLoaded;
    flags_ |= kLoading;
    selLine_ = 0;
    ClearSelectionPanels();
    SetStatus(3, QString());
    p_dbgSrc->setRowCount(0);
    p_lvTX->clear();
    p_imgMain->Clear(clWhite);
    p_imgMain->ShowMem();
    VADlg->ClearList();
    setWindowTitle(kCaption);
    UpdateControls();
    dm_.SetChosenFile(path);
    int code = 0;
    {
        qvui::WaitCursor busy;
        code = dm_.Load();
    }
    if (code != 0) {
        // The line is read now, before the pause, with the code from the same load.
        const int line = dm_.LineNumber();
        // The window stays responsive during the pause before the message, but no other load
        // starts until the message has been shown.
        QTimer::singleShot(LoadErrorPauseMs, this, [this, code, line] {
            wait_.reset();
            flags_ &= ~kLoading;
            UpdateControls();
            repaint();
            ShowLoadError(code, line);
        });
        return;
    }
    // On an error kLoaded stays cleared and the cleared plot, grid and list remain.
    flags_ &= ~kLoading;
    flags_ |= kLoaded;
    // The loaded file goes into the recent list, then the reopen menu is rebuilt from it.
    wenro::UpdateRecentFiles(recent_, dm_.LoadedFile());
    RebuildRecentMenu();
    ClearSelectionPanels();
    SetStatus(3, QString());
    SetStatus(8, QString());
    setWindowTitle(QString("%1  [%2]").arg(kCaption, Q(dm_.LoadedFile())));
    // SetupPlot and Redraw run before FillSourceGrid: selecting the first row moves the source
    // marker, which needs the plotter's clip and scale.
    SetupPlot();
    Redraw(3);
    FillSourceGrid();
    wait_.reset();
    UpdateScrollBars();
    UpdateControls();
}

void TWenroMainWin::RebuildRecentMenu()
{
    p_pmReop->clear();
    int n = 0;
    for (const auto& f : recent_) {
        // At most kMaxRecentFiles entries are listed, numbered from 1.
        if (++n > static_cast<int>(wenro::kMaxRecentFiles))
            break;
        QAction* a = p_pmReop->addAction(QString("%1. %2").arg(n).arg(Q(f)));
        a->setStatusTip("Opens this file.");
        // Each action keeps its own copy of the path, so it opens that file even after the list is
        // rebuilt.
        const std::string file = f;
        connect(a, &QAction::triggered, this, [this, file] { LoadSrtFile(file); });
    }
}

void TWenroMainWin::FillSourceGrid()
{
    p_dbgSrc->setRowCount(0);
    if (!Loaded())
        return;
    // The grid lists the sources that pass the data filter.
    const auto sources = dm_.SourcesShown();
    p_dbgSrc->setRowCount(static_cast<int>(sources.size()));
    int r = 0;
    for (const auto& s : sources) {
        p_dbgSrc->setItem(r, 0, new QTableWidgetItem(QString::number(s.id)));
        p_dbgSrc->setItem(r, 1, new QTableWidgetItem(Q(dm_.FormatValue('C', s.x))));
        p_dbgSrc->setItem(r, 2, new QTableWidgetItem(Q(dm_.FormatValue('C', s.z))));
        ++r;
    }
    // The first row is selected and focused, which also places the source marker.
    if (r > 0) {
        p_dbgSrc->selectRow(0);
        p_dbgSrc->setFocus();
    }
}

void TWenroMainWin::SetupPlot()
{
    // Room for the longest curve or two points per source for the verticals, plus two: with 40
    // points at most and 30 sources, n = max(40, 60) + 2 = 62.
    const int n = std::max(dm_.MaxLinePoints(), 2 * dm_.SourceCount()) + 2;
    plotter_.Init(p_imgMain->GetMemCanvas(), n);
    try {
        plotter_.SizeDrawingPad(nullptr);
        const BCFRect& e = dm_.Extent();
        // The first view spans the data's X extent and time from 0 up to the extent's top.
        plotter_.SetIniClip(BCFRect(e.left, e.top, e.right, 0.0f));
    } catch (const std::exception&) {
        // A pad without size yet: the first resize draws.
    }
}

void TWenroMainWin::DrawVerticals()
{
    // verticalsDrawn_ counts the sources in view that got a vertical, 0 when verticals are off.
    verticalsDrawn_ = 0;
    if (!(flags_ & kVerticals))
        return;
    const BCFRect clip = plotter_.GetZClip();
    TCanvas* c = p_imgMain->GetMemCanvas();
    c->Pen.Color = 0x808080;
    c->Pen.Style = psDot;
    c->Pen.Width = 1;
    std::vector<TPoint> zig;
    // The points zigzag so one polyline draws every vertical: sources at X 10 and 20 give (10,
    // -1), (10, hi), (20, hi), (20, -1).
    bool up = true;
    for (const auto& s : dm_.SourcesInView(clip.left, clip.right)) {
        // The ends stand one unit outside 0 and the clip's top, so the joins between verticals lie
        // outside the unzoomed time range.
        const float lo = -1.0f, hi = clip.top + 1.0f;
        zig.push_back(plotter_.RealToScreen(BCFPoint(float(s.x), up ? lo : hi, 0.0f)));
        zig.push_back(plotter_.RealToScreen(BCFPoint(float(s.x), up ? hi : lo, 0.0f)));
        up = !up;
        ++verticalsDrawn_;
    }
    // Fewer than two points means no source is in view and nothing is drawn.
    if (zig.size() >= 2)
        c->Polyline(zig);
    c->Pen.Style = psSolid;
}

// Flag 1 resizes the pad for a new widget size, flag 2 refreshes the four axis labels, 0 redraws
// curves only; Redraw(3) does both.
void TWenroMainWin::Redraw(int flags)
{
    if (!Loaded())
        return;
    qvui::WaitCursor busy;
    // If sizing or scaling throws, the previous picture stays and nothing is drawn.
    try {
        if (flags & 1)
            plotter_.SizeDrawingPad(nullptr);
        plotter_.CalcScaleCoefs();
    } catch (const std::exception&) {
        return;
    }
    const BCFRect clip = plotter_.GetZClip();
    if (flags & 2) {
        p_labTop->setText(Q(dm_.FormatValue('T', clip.top)) + " ");
        p_labBot->setText(Q(dm_.FormatValue('T', clip.bottom)) + " ");
        p_labLeft->setText(Q(dm_.FormatValue('C', clip.left)) + " ");
        p_labRight->setText(Q(dm_.FormatValue('C', clip.right)) + " ");
    }
    p_imgMain->Clear(clWhite);
    plotter_.DrawXZGrid();
    DrawVerticals();
    curvesDrawn_ = 0;
    // last holds the most recent curve handed out apart from the selected one; the data module's
    // walk goes on from it.
    int last = 0;
    // With no selection, or a selection that is not drawable, no extra last curve is owed.
    bool selectedDone = selLine_ == 0 || !dm_.LineDrawable(selLine_);
    // DrawAll calls this once per curve and stops when it returns false.
    plotter_.OnNextCurve = [&](TCurvePlotter1* p, TCBaseAttr1& attr) {
        int n = dm_.NextDrawableLine(last);
        // The selected line is skipped in the walk and handed out after all others.
        while (n && n == selLine_)
            n = dm_.NextDrawableLine(n);
        bool selected = false;
        if (!n) {
            // The selected curve comes last, on top of the others.
            if (selectedDone)
                return false;
            selectedDone = true;
            n = selLine_;
            selected = true;
        } else {
            last = n;
        }
        const auto info = dm_.Curve(n);
        const auto rays = dm_.CurveRays(n);
        // The buffer grows when a curve has more rays than it holds, with two spare slots.
        if (static_cast<int>(rays.size()) + 2 > p->Capacity)
            p->SetBuffer(static_cast<int>(rays.size()) + 2);
        // Last = -1 empties the buffer; the pen-up point first keeps this curve from joining the
        // previous one.
        p->Last = -1;
        p->AddToBuf(BCFPoint(TCurvePlotter1::kPenUp, 0.0f, 0.0f));
        for (const auto& r : rays)
            p->AddToBuf(BCFPoint(float(r.x), float(r.t), 0.0f));
        attr = TCBaseAttr1();
        // Color and style come from the curve's wave, wave 0 when the data module has no info for
        // the line.
        dm_.Waves().GetBaseDA(info ? info->wave : 0, attr);
        if (selected) {
            attr.Color = dm_.Waves().SelColor;
            attr.BorderColor = -1;
        }
        ++curvesDrawn_;
        return true;
    };
    plotter_.DrawAll(false);
    // The callback refers to this call's locals, so it is removed before they go out of scope.
    plotter_.OnNextCurve = nullptr;
    p_imgMain->ShowMem();
    MoveSourceMarker();
}

void TWenroMainWin::MoveSourceMarker()
{
    const auto rows =
        p_dbgSrc->selectionModel() ? p_dbgSrc->selectionModel()->selectedRows() : QModelIndexList();
    if (!Loaded() || rows.isEmpty()) {
        srcMarker_.MoveTo();
        return;
    }
    // The selected row's first column holds the source ID.
    const int sid = p_dbgSrc->item(rows.front().row(), 0)->text().toInt();
    const BCFRect clip = plotter_.GetZClip();
    // A source outside the view's X range gets no marker position, and MoveTo is called with no
    // point, as with no selection.
    for (const auto& s : dm_.SourcesShown())
        if (s.id == sid && s.x >= clip.left && s.x <= clip.right) {
            const TPoint at = plotter_.RealToScreen(BCFPoint(float(s.x), clip.bottom, 0.0f));
            // The marker sits on the bottom edge of the view, raised by half its height.
            srcMarker_.MoveTo(QPoint(at.x, at.y - p_imgSrc->height() / 2));
            return;
        }
    srcMarker_.MoveTo();
}

void TWenroMainWin::BandReleased(int x, int y)
{
    if (!Loaded() || p_imgMain->GetRBEmpty())
        return;
    const TRect r = p_imgMain->GetRBRect();
    BCFRect d = plotter_.ScrRectToReal(r);
    const BCFRect clip = plotter_.GetZClip();
    // The band's corners are sorted and clipped to the view: a drag from X 50 back to X 30 in a
    // view of 0 to 40 gives left 30 and right 40.
    band_ = BCFRect(std::max(std::min(d.left, d.right), clip.left),
                    std::min(std::max(d.top, d.bottom), clip.top),
                    std::min(std::max(d.left, d.right), clip.right),
                    std::max(std::min(d.top, d.bottom), clip.bottom));
    UpdateControls();
    // The band is removed before its menu opens; UpdateControls has just enabled Select or
    // Apparent velocity to match the selection.
    p_imgMain->RBDestroy(true);
    p_pmRB->popup(p_imgMain->mapToGlobal(QPoint(x, y)));
}

void TWenroMainWin::ZoomTo(const BCFRect& r)
{
    // Only a result of 3 lets the zoom go ahead; any other result, or a throw from IncZoom, brings
    // the kTooStrong message.
    if (plotter_.CanZoomIn(r, dm_.XFormat(), dm_.TFormat()) != 3) {
        qvos::ShowKindBox(1, 0, kTooStrong, "");
        return;
    }
    try {
        plotter_.IncZoom(r);
    } catch (const std::exception&) {
        qvos::ShowKindBox(1, 0, kTooStrong, "");
        return;
    }
    // Scroll bars come first so they match the new zoom; Redraw(2) then writes the new axis
    // labels.
    UpdateScrollBars();
    Redraw(2);
    UpdateControls();
}

void TWenroMainWin::ZoomOutOne()
{
    // Failing to zoom out is ignored; the view, bars and controls are refreshed either way.
    try {
        plotter_.DecZoom();
    } catch (const std::exception&) {
    }
    UpdateScrollBars();
    Redraw(2);
    UpdateControls();
}

void TWenroMainWin::ZoomOutAll()
{
    try {
        plotter_.UnZoom();
    } catch (const std::exception&) {
    }
    UpdateScrollBars();
    Redraw(2);
    UpdateControls();
}

void TWenroMainWin::UpdateScrollBars()
{
    if (!Loaded())
        return;
    // With no zoom the view shows everything, so neither bar is enabled.
    const bool zoomed = plotter_.GetZoomLevel() > 0;
    for (QScrollBar* bar : {p_obarH, p_obarV}) {
        const bool h = bar == p_obarH;
        const std::size_t index = h ? 0 : 1;
        int range = 0, page = 0, pos = 0;
        // The plotter gives the full range, the page (the visible share) and the current position
        // in its own units.
        if (h)
            plotter_.SetScrollBarH(range, page, pos);
        else
            plotter_.SetScrollBarV(range, page, pos);
        // Judged by the figures the bar is about to get, with its small change.
        const bool can = zoomed && (h ? plotter_.CanScrollH(range, bar->singleStep())
                                      : plotter_.CanScrollV(range, bar->singleStep()));
        bar->setEnabled(can);
        if (can) {
            // The range is kept for ScrollEvent, which passes it back to the plotter.
            scroll_.range[index] = range;
            // The bar ends a page before the plotter's maximum: its thumb stands for the view.
            const QSignalBlocker quiet(bar);
            // Signals are blocked so setting range and value does not start ScrollEvent; the page
            // step is at least 7.
            bar->setPageStep(std::max(page, 7));
            // The bar's maximum is range minus page: with range 1000 and page 200 the thumb moves
            // from 0 to 800.
            bar->setRange(0, std::max(0, range - page));
            bar->setValue(pos);
        }
        // The bar's value becomes the base the next ScrollEvent measures from, whether or not the
        // bar is enabled.
        scroll_.last[index] = bar->value();
        // A bar holding the focus hands it to the plot panel that holds the axis labels.
        if (bar->hasFocus())
            p_labTop->parentWidget()->setFocus();
    }
}

void TWenroMainWin::ScrollEvent(QScrollBar* bar, int action, int newPos)
{
    const std::size_t index = bar == p_obarH ? 0 : 1;
    // A thumb release counts as a move to a position; other actions are mapped through the
    // framework together with whether the thumb is held.
    const int code = action == kThumbReleased
                         ? viewerfw::scPosition
                         : viewerfw::ScrollCodeOfAction(action, bar->isSliderDown());
    // TakeScrollCode settles some codes itself, with or without a beep; only Scroll goes on to
    // move the view.
    switch (
        viewerfw::TakeScrollCode(scroll_, static_cast<int>(index), code, bar->value(), newPos)) {
    case viewerfw::TScrollTake::Handled:
        return;
    case viewerfw::TScrollTake::HandledBeep:
        qvos::Beep();
        return;
    case viewerfw::TScrollTake::Scroll:
        break;
    }
    int& last = scroll_.last[index];
    int pos = newPos;
    // The plotter moves the view from last toward pos and can change pos where an edge stops it.
    if (plotter_.ScrollTo(bar == p_obarH ? 'H' : 'V', scroll_.range[index], bar->singleStep(), last,
                          pos)) {
        if (pos != newPos) {
            // The plotter stopped at an edge: the thumb shows where the view went.
            const QSignalBlocker quiet(bar);
            bar->setSliderPosition(pos);
        }
        Redraw(2);
    } else {
        // A beep tells that the view could not move.
        qvos::Beep();
    }
    // The reached position becomes the base even when the move failed.
    last = pos;
}

void TWenroMainWin::ClearSelectionPanels()
{
    for (int i = 4; i <= 7; ++i)
        SetStatus(i, QString());
    p_labCNum->clear();
    p_labRcvID->clear();
}

void TWenroMainWin::FillTxList()
{
    p_lvTX->clear();
    if (!selLine_)
        return;
    for (const auto& r : dm_.CurveRays(selLine_)) {
        auto* item = new QTreeWidgetItem(p_lvTX);
        item->setText(0, QString::number(selWave_));
        item->setText(1, Q(dm_.FormatValue('C', r.x)));
        item->setText(2, Q(dm_.FormatValue('C', r.z)));
        item->setText(3, Q(dm_.FormatValue('T', r.t)));
        // The receiver ID travels in the item's user data, where the TX list's selection handler
        // reads it.
        item->setData(0, Qt::UserRole, r.rcvId);
    }
}

void TWenroMainWin::SelectCurveIn(const BCFRect& r)
{
    const auto c = dm_.FindCurveInWindow(r.left, r.top, r.right, r.bottom);
    // When no curve lies in the band, the current selection stays as it is.
    if (!c)
        return;
    selLine_ = c->line;
    selSid_ = c->sid;
    selWave_ = c->wave;
    SetStatus(4, "TX-Curve: " + QString::number(c->line));
    SetStatus(5, "SID: " + QString::number(c->sid));
    SetStatus(6, "Xs: " + Q(dm_.FormatValue('C', c->xs)));
    SetStatus(7, "W: " + QString::number(c->wave));
    p_labCNum->setText(QString::number(c->line));
    FillTxList();
    // Selecting the curve's source row also moves the source marker through the grid's selection
    // signal.
    for (int i = 0; i < p_dbgSrc->rowCount(); ++i)
        if (p_dbgSrc->item(i, 0)->text().toInt() == c->sid)
            p_dbgSrc->selectRow(i);
    // Redraw(0) draws the selected curve last in the selection color.
    Redraw(0);
    UpdateControls();
}

void TWenroMainWin::ApparentVelocityIn(const BCFRect& r)
{
    if (!selLine_)
        return;
    // The velocity is worked out for the selected curve between the band's left and right X.
    wenro::ApparentVelocity va{selWave_, selLine_, selSid_, r.left, r.right};
    if (!dm_.ComputeApparentVelocity(va)) {
        qvos::ShowKindBox(0, 0, wenro::kVaErrorText, "");
        return;
    }
    VADlg->ShowResult(va, dm_);
}

void TWenroMainWin::Unselect()
{
    selLine_ = 0;
    p_lvTX->clear();
    ClearSelectionPanels();
    Redraw(0);
    UpdateControls();
}

void TWenroMainWin::HideSelected()
{
    if (!selLine_)
        return;
    // The curve goes into the hidden list, so it also stops being the selection.
    dm_.Hide(selLine_);
    selLine_ = 0;
    p_lvTX->clear();
    ClearSelectionPanels();
    Redraw(0);
    UpdateControls();
}

void TWenroMainWin::ShowAllCurves()
{
    dm_.ShowAll();
    Redraw(0);
    UpdateControls();
}

void TWenroMainWin::DefineFilter()
{
    if (!Loaded())
        return;
    // Grid and plot are refreshed only when a filter was on before or is on after; panel 3 shows
    // FILTER while one is on.
    const bool before = dm_.AnyFilterOn();
    TFilterDlg dlg(dm_, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (before || dm_.AnyFilterOn()) {
        SetStatus(3, dm_.AnyFilterOn() ? "FILTER" : "");
        FillSourceGrid();
        Redraw(0);
    }
    UpdateControls();
}

void TWenroMainWin::ListHidden()
{
    // The dialog redraws through this callback each time it shows curves again.
    THiddenDlg dlg(
        dm_, [this] { Redraw(0); }, this);
    // An accepted dialog is followed by ShowAllCurves, which shows every hidden curve and redraws.
    if (dlg.exec() == QDialog::Accepted)
        ShowAllCurves();
    UpdateControls();
}

void TWenroMainWin::ManageWaves()
{
    TWaveDlg dlg(this);
    dlg.SetFlags(false, false, "");
    // The waves come from the file: the list's popup only tells how waves are added.
    auto* popup = new QMenu(&dlg);
    // The popup belongs to the dialog and goes with it.
    QAction* about = popup->addAction("About Adding Waves...");
    about->setStatusTip("Help on adding waves");
    about->setToolTip("Help on adding waves");
    connect(about, &QAction::triggered, &dlg,
            [] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), kAddWavesHelp); });
    connect(dlg.p_lvObject, &QWidget::customContextMenuRequested, popup,
            [&dlg, popup](const QPoint& at) {
                popup->popup(dlg.p_lvObject->viewport()->mapToGlobal(at));
            });
    dlg.SetAttrVect(dm_.Waves());
    // The wave list is written back and the curves redrawn only on OK.
    if (dlg.exec() != QDialog::Accepted)
        return;
    dlg.GetAttrVect(dm_.Waves());
    Redraw(0);
}

void TWenroMainWin::SaveForLaterProcessing()
{
    std::string error;
    // Either way a message box tells whether the copy succeeded.
    if (dm_.CopyToStorage(&error))
        qvos::ShowKindBox(1, 0, wenro::kCopiedText, "");
    else
        qvos::ShowKindBox(1, 0, wenro::kCopyFailedText, "");
}

bool TWenroMainWin::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == p_imgMain && e->type() == QEvent::Leave) {
        SetStatus(1, QString());
        SetStatus(2, QString());
    }
    return QMainWindow::eventFilter(watched, e);
}

void TWenroMainWin::closeEvent(QCloseEvent* e)
{
    // An empty list is not written; a failed save is only logged and the window still closes.
    if (!recent_.empty()) {
        std::string error;
        if (!recent_.SaveToFile(RecentListFile(), false, &error))
            qWarning("recent files not saved: %s", error.c_str());
    }
    QMainWindow::closeEvent(e);
}
