/*
 * TGridMngDlg, the four-page Grid Properties dialog, edits a copy of a TCGridManager's settings.
 * Init fills the controls and keeps the working spectrum spect_ and horizon list hors_, and
 * ReadBack writes them back after OK. The bounds panel, adding a horizon and editing one are modes
 * (rangeEditing_, adding_, editing_). While one is open the page cannot be left and OK is
 * disabled. UpdateControls derives the enabled states from those flags, so each handler calls it
 * after changing them.
 */
#include "display/gridmanager/grid_manager_dialog.h"

#include "display/gridmanager/color_set_dialog.h"
#include "display/gridmanager/color_shape.h"
#include "display/gridmanager/grid_manager.h"
#include "display/spectrum/spectrum_dialog.h"
#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hint_window.h"

#include <fmt/format.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr const char* kInequality = "Inequality 0 < Vmin < Vmax is not satisfied.";
constexpr const char* kFormat = "Not all spectrum values can be represented by velocity format";
constexpr const char* kAllAdded = "All horizons suggested by Wave List has been added.";
constexpr const char* kNoWave = "Horizon list is corrupted: no wave is found for selected horizon.";
constexpr const char* kConfirmRemove = "Confirm removing horizon from the list.";
constexpr const char* kCorruptedSet = "Color set file is corrupted.";
constexpr const char* kWaveTypes = "Wave Types:\n0 - reflected monotype\n1 - reflected "
                                   "converted\n2 - head monotype\n3 - head converted";
// Help topic per page, indexed by the current tab; the cover and grid pages share the first topic.
constexpr std::array<int, 4> kPageHelp = {20004, 20004, 205, 237};
constexpr int kSpectrumEditorHelp = 20503;
constexpr int kBoundsHelp = 20501;
// Colour and width of a newly added horizon until the user edits it.
constexpr TColor kNewHorizonColor = 0x404080;
constexpr int kNewHorizonWidth = 3;

void ErrorBox(const std::string& text)
{
    MesBoxC(0, 0, text, "");
}

// A horizon row's picture: a boundary between two layers.
QIcon HorizonIcon()
{
    // Two bands with a line on the boundary between them at y = 8.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(1, 2, 14, 6, QColor(0xE8, 0xD8, 0xA8));
    p.fillRect(1, 8, 14, 6, QColor(0xB8, 0xA0, 0x78));
    p.setPen(QPen(QColor(0x80, 0x40, 0x40), 2));
    p.drawLine(1, 8, 14, 8);
    return QIcon(QPixmap::fromImage(img));
}

// The cover's small pictures of what each page sets.
QPixmap CoverPicture(int which)
{
    // which follows the cover rows 0..3; any value above 2 draws the horizons picture.
    QImage img(40, 32, QImage::Format_RGB32);
    img.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&img);
    switch (which) {
    case 0: // grid lines
        p.setPen(QColor(0x80, 0x80, 0x80));
        for (int x = 2; x < 40; x += 9)
            p.drawLine(x, 2, x + 2, 29);
        for (int y = 4; y < 32; y += 8)
            p.drawLine(2, y, 38, y - 2);
        break;
    case 1: // coloured cells
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                p.fillRect(2 + i * 9, 3 + j * 9, 8, 8,
                           QColor::fromHsv((i * 40 + j * 70) % 300, 150, 230));
        break;
    case 2: // spectrum
        for (int j = 0; j < 6; ++j)
            p.fillRect(14, 2 + j * 5, 12, 5, QColor::fromHsv(240 - j * 45, 200, 230));
        break;
    default: // horizons
        p.setPen(QPen(QColor(0x80, 0x40, 0x40), 2));
        p.drawLine(2, 10, 38, 14);
        p.setPen(QPen(QColor(0x40, 0x80, 0x40), 2));
        p.drawLine(2, 24, 38, 20);
        break;
    }
    p.setPen(Qt::black);
    p.drawRect(0, 0, 39, 31);
    return QPixmap::fromImage(img);
}

// Text-only and horizontally expanding, so the horizon buttons share the width of their column.
QToolButton* SpeedButton(const char* text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

// The tabs are added in the order the page constants index them: cover, grid, spectrum, horizons.
TGridMngDlg::TGridMngDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Grid Properties");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    p_pcGM = new QTabWidget(this);
    p_pgCover = new QWidget;
    p_pgGrid = new QWidget;
    p_pgVel = new QWidget;
    p_pgHorz = new QWidget;
    p_pcGM->addTab(p_pgCover, QString());
    p_pcGM->addTab(p_pgGrid, "Grid");
    p_pcGM->addTab(p_pgVel, "Spectrum");
    p_pcGM->addTab(p_pgHorz, "Horizons");
    BuildCoverPage();
    BuildGridPage();
    BuildSpectrumPage();
    BuildHorizonPage();
    // Every tab change passes through PageChanged, which may send the user back to the page being
    // edited.
    connect(p_pcGM, &QTabWidget::currentChanged, this, [this](int i) { PageChanged(i); });

    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setDefault(true);
    // There is no Cancel button: closing the window or pressing Esc rejects, and Display then
    // takes nothing back.
    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    p_bnHelp = new QPushButton("Help", this);
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { ShowHelp(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(p_bnOk);
    buttons->addWidget(p_bnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(p_pcGM, 1);
    layout->addLayout(buttons);

    // Starts on the cover; Init picks the page to open.
    p_pcGM->setCurrentIndex(pgCover);
    resize(380, 360);
}

TGridMngDlg::~TGridMngDlg() = default;

void TGridMngDlg::BuildCoverPage()
{
    auto* layout = new QGridLayout(p_pgCover);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setVerticalSpacing(14);
    const char* titles[] = {"Grid lines view properties", "Grid cells view properties",
                            "Velocity  color  spectrum", "List  of  seismic  horizons"};
    for (int i = 0; i < 4; ++i) {
        auto* picture = new QLabel(p_pgCover);
        picture->setPixmap(CoverPicture(i));
        auto* title = new QLabel(titles[i], p_pgCover);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        layout->addWidget(picture, i, 0);
        layout->addWidget(title, i, 1);
    }
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(4, 1);
    // The cover can take the focus, so PageChanged and showEvent can give it the focus.
    p_pgCover->setFocusPolicy(Qt::StrongFocus);
}

void TGridMngDlg::BuildGridPage()
{
    auto* layout = new QGridLayout(p_pgGrid);
    auto* show = new QGroupBox("Show", p_pgGrid);
    auto* showLayout = new QVBoxLayout(show);
    p_chLines = new QCheckBox("Grid lines", show);
    p_chCells = new QCheckBox("Colored cells", show);
    p_chHorz = new QCheckBox("Horizons", show);
    showLayout->addWidget(p_chLines);
    showLayout->addWidget(p_chCells);
    showLayout->addWidget(p_chHorz);

    auto* colors = new QGroupBox("Colors", p_pgGrid);
    auto* colorLayout = new QGridLayout(colors);
    p_shpLine = new TColorSwatch(colors);
    p_shpCell = new TColorSwatch(colors);
    for (TColorSwatch* s : {p_shpLine, p_shpCell}) {
        s->setFixedSize(28, 18);
        s->setCursor(Qt::PointingHandCursor);
        // Each swatch opens the colour question for itself, without a title.
        connect(s, &TColorSwatch::Clicked, this, [s] { ChooseShapeColor(s); });
    }
    colorLayout->addWidget(p_shpLine, 0, 0);
    colorLayout->addWidget(new QLabel("Grid lines", colors), 0, 1);
    colorLayout->addWidget(p_shpCell, 1, 0);
    colorLayout->addWidget(new QLabel("Selected cells", colors), 1, 1);

    auto* space = new QGroupBox("Space above grid", p_pgGrid);
    auto* spaceLayout = new QHBoxLayout(space);
    p_sedSpace = new TMSpinEdit(space);
    p_sedSpace->SetMinValue(0);
    // The spin range equals the range of ClampSpace; ReadBack clamps again for typed values.
    p_sedSpace->SetMaxValue(TCGridManager::kMaxSpace);
    p_sedSpace->setFixedWidth(56);
    auto* spaceLabel = new QLabel("Size (%)", space);
    spaceLabel->setBuddy(p_sedSpace);
    spaceLayout->addWidget(spaceLabel);
    spaceLayout->addWidget(p_sedSpace);
    spaceLayout->addStretch(1);

    auto* dist = new QGroupBox("Minimal Distance between Nodes", p_pgGrid);
    auto* distLayout = new QGridLayout(dist);
    p_labAbsX = new QLabel(dist);
    p_labRelX = new QLabel(dist);
    p_labAbsZ = new QLabel(dist);
    p_labRelZ = new QLabel(dist);
    distLayout->addWidget(new QLabel("X:", dist), 0, 0);
    distLayout->addWidget(p_labAbsX, 0, 1);
    distLayout->addWidget(p_labRelX, 0, 2);
    distLayout->addWidget(new QLabel("Z:", dist), 1, 0);
    distLayout->addWidget(p_labAbsZ, 1, 1);
    distLayout->addWidget(p_labRelZ, 1, 2);
    distLayout->setColumnStretch(1, 1);
    distLayout->setColumnStretch(2, 1);

    layout->addWidget(show, 0, 0);
    layout->addWidget(colors, 0, 1);
    layout->addWidget(space, 1, 0, 1, 2);
    layout->addWidget(dist, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);
}

void TGridMngDlg::BuildSpectrumPage()
{
    p_imgSpect = new QLabel(p_pgVel);
    // spectImage_ takes the label's fixed size, so DrawSpectrum fills the whole label.
    p_imgSpect->setGeometry(10, 8, 150, 250);
    p_imgSpect->setContextMenuPolicy(Qt::CustomContextMenu);
    p_imgSpect->setToolTip("Right-click for menu");
    spectImage_ = QImage(p_imgSpect->size(), QImage::Format_RGB32);
    connect(p_imgSpect, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (rangeEditing_)
            return; // the bounds panel is open
        UpdateSpectrumMenu();
        p_pmVSp->popup(p_imgSpect->mapToGlobal(at));
    });

    p_pmVSp = new QMenu(this);
    p_pmiVSp_Bounds = p_pmVSp->addAction("Edit Spectrum &Bounds...");
    p_pmiVSp_Edit = p_pmVSp->addAction("&Edit... ");
    p_pmiVSp_Undo = p_pmVSp->addAction("&Undo last change");
    p_pmVSp->addSeparator();
    p_pmiVSp_Sets = p_pmVSp->addAction("&User's Color Sets...");
    p_pmVSp->addSeparator();
    p_pmiVSp_Line = p_pmVSp->addAction("&Line Spectrum");
    p_pmiVSp_Cont = p_pmVSp->addAction("&Continuous Spectrim");
    auto* kinds = new QActionGroup(this);
    // The action group makes the two kinds exclusive, so checking one unchecks the other.
    for (QAction* a : {p_pmiVSp_Line, p_pmiVSp_Cont}) {
        a->setCheckable(true);
        kinds->addAction(a);
    }
    p_pmiVSp_Line->setData(0);
    p_pmiVSp_Cont->setData(1);
    p_pmiVSp_Line->setChecked(true);
    p_pmVSp->addSeparator();
    p_pmiVSp_Default = p_pmVSp->addAction("&Default Spectrum");
    connect(p_pmiVSp_Bounds, &QAction::triggered, this, [this] { EditBounds(); });
    connect(p_pmiVSp_Edit, &QAction::triggered, this, [this] { EditSpectrum(); });
    connect(p_pmiVSp_Undo, &QAction::triggered, this, [this] { UndoSpectrum(); });
    connect(p_pmiVSp_Sets, &QAction::triggered, this, [this] { UserColorSets(); });
    connect(p_pmiVSp_Line, &QAction::triggered, this, [this] { SetDrawKind(0); });
    connect(p_pmiVSp_Cont, &QAction::triggered, this, [this] { SetDrawKind(1); });
    connect(p_pmiVSp_Default, &QAction::triggered, this, [this] { DefaultSpectrum(); });

    // The bounds panel lies over the spectrum picture and stays hidden until EditBounds.
    p_panVel = new QFrame(p_pgVel);
    p_panVel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_panVel->setAutoFillBackground(true);
    auto* panLayout = new QGridLayout(p_panVel);
    auto* caption = new QLabel("Spectrum bounds", p_panVel);
    caption->setAlignment(Qt::AlignCenter);
    p_edVmin = new TSEdit(p_panVel);
    p_edVmax = new TSEdit(p_panVel);
    for (TSEdit* e : {p_edVmin, p_edVmax}) {
        e->EditKind = ekUFloat;
        // F1 reads this property in keyPressEvent to open the bounds topic.
        e->setProperty("helpContext", kBoundsHelp);
        e->setFixedWidth(90);
    }
    auto* minLabel = new QLabel("Vmin", p_panVel);
    minLabel->setBuddy(p_edVmin);
    auto* maxLabel = new QLabel("Vmax", p_panVel);
    maxLabel->setBuddy(p_edVmax);
    p_bnVelOk = new QToolButton(p_panVel);
    p_bnVelOk->setText("Apply");
    p_bnVelEsc = new QToolButton(p_panVel);
    p_bnVelEsc->setText("Cancel");
    connect(p_bnVelOk, &QToolButton::clicked, this, [this] { ApplyBounds(); });
    connect(p_bnVelEsc, &QToolButton::clicked, this, [this] { CancelBounds(); });
    panLayout->addWidget(caption, 0, 0, 1, 2);
    panLayout->addWidget(minLabel, 1, 0);
    panLayout->addWidget(p_edVmin, 1, 1);
    panLayout->addWidget(maxLabel, 2, 0);
    panLayout->addWidget(p_edVmax, 2, 1);
    panLayout->addWidget(p_bnVelOk, 3, 0);
    panLayout->addWidget(p_bnVelEsc, 3, 1);
    p_panVel->adjustSize();
    p_panVel->move(30, 66);
    p_panVel->hide();
}

void TGridMngDlg::BuildHorizonPage()
{
    auto* layout = new QHBoxLayout(p_pgHorz);
    p_lvHorz = new QTreeWidget(p_pgHorz);
    p_lvHorz->setColumnCount(2);
    p_lvHorz->setHeaderLabels({"Horizon ID", "H-line #"});
    p_lvHorz->header()->setSectionsClickable(false);
    p_lvHorz->header()->setStretchLastSection(false);
    // The columns keep their widths unless this font needs more for the captions.
    const QFontMetrics fm = p_lvHorz->header()->fontMetrics();
    // Each column is at least its fixed width, or its caption width plus a 14-pixel margin when
    // that is wider.
    const int idWidth = std::max(kHorizonIdWidth, fm.horizontalAdvance("Horizon ID") + 14);
    const int lineWidth = std::max(60, fm.horizontalAdvance("H-line #") + 14);
    p_lvHorz->header()->resizeSection(0, idWidth);
    p_lvHorz->header()->resizeSection(1, lineWidth);
    p_lvHorz->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    p_lvHorz->setRootIsDecorated(false);
    p_lvHorz->setItemsExpandable(false);
    p_lvHorz->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvHorz->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvHorz->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list is exactly as wide as its two columns plus 6 pixels.
    p_lvHorz->setFixedWidth(idWidth + lineWidth + 6);
    // The selection, not the current row: a list that takes the focus makes its first row
    // current without selecting it, and selecting that row later changes no current row.
    connect(p_lvHorz, &QTreeWidget::itemSelectionChanged, this, [this] {
        // While adding, the selected row is the unfinished horizon with id 0. Loading it would
        // overwrite the chosen wave and h-line and could raise the no-wave message.
        if (!adding_)
            HorizonSelected();
        UpdateControls();
    });
    // A click below the rows selects the last row.
    p_lvHorz->viewport()->installEventFilter(this);

    auto* right = new QVBoxLayout;
    p_panRight = new QWidget(p_pgHorz);
    p_panRight->setFocusPolicy(Qt::StrongFocus);
    auto* fields = new QGridLayout(p_panRight);
    fields->setContentsMargins(0, 0, 0, 0);
    p_sedHLine = new TMSpinEdit(p_panRight);
    p_cbWID = new QComboBox(p_panRight);
    // The items carry each wave's node colour under kItemColorRole, set in Init.
    CB_SetOwnerDrawn(p_cbWID);
    p_labHID = new QLabel(p_panRight);
    p_labHID->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p_sedWidth = new TMSpinEdit(p_panRight);
    p_sedWidth->SetMinValue(1);
    p_sedWidth->SetMaxValue(20);
    p_shpHorz = new TColorSwatch(p_panRight);
    p_shpHorz->setFixedSize(28, 18);
    connect(p_shpHorz, &TColorSwatch::Clicked, this, [this] {
        // The colour can change only in edit mode; UpdateControls also disables the swatch outside
        // it.
        if (editing_)
            ChooseShapeColor(p_shpHorz);
    });
    p_imgWave = new QLabel("?", p_panRight);
    p_imgWave->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p_imgWave->setAlignment(Qt::AlignCenter);
    p_imgWave->setFixedSize(18, 18);
    p_imgWave->setToolTip(kWaveTypes);
    qvui::HintStyle hint;
    hint.maxWidth = 150;
    qvui::SetHintStyle(p_imgWave, hint);
    // Choosing a wave shows its horizon id, the wave ID divided by 10: wave 23 shows 2.
    connect(p_cbWID, &QComboBox::currentIndexChanged, this, [this] { WaveChosen(); });

    fields->addWidget(new QLabel("Grid h-line", p_panRight), 0, 0);
    fields->addWidget(p_sedHLine, 0, 1);
    fields->addWidget(new QLabel("Wave ID", p_panRight), 1, 0);
    auto* waveRow = new QHBoxLayout;
    waveRow->addWidget(p_cbWID, 1);
    waveRow->addWidget(p_imgWave);
    fields->addLayout(waveRow, 1, 1);
    fields->addWidget(new QLabel("Horizon ID", p_panRight), 2, 0);
    fields->addWidget(p_labHID, 2, 1);

    p_shpEdit = new QFrame(p_panRight);
    p_shpEdit->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Only the frame itself turns red, not the labels inside it.
    p_shpEdit->setObjectName("p_shpEdit");
    p_shpEdit->setStyleSheet("#p_shpEdit { color: #C00000; }");
    auto* editLayout = new QGridLayout(p_shpEdit);
    editLayout->setContentsMargins(3, 3, 3, 3);
    editLayout->addWidget(new QLabel("Width", p_shpEdit), 0, 0);
    editLayout->addWidget(p_sedWidth, 0, 1);
    editLayout->addWidget(new QLabel("Color", p_shpEdit), 1, 0);
    editLayout->addWidget(p_shpHorz, 1, 1);
    // The frame shows while editing; its contents stay in place either way.
    auto* editHolder = new QWidget(p_panRight);
    auto* holderLayout = new QGridLayout(editHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(p_shpEdit, 0, 0);
    fields->addWidget(editHolder, 3, 0, 1, 2);

    p_bnAdd = SpeedButton("Add horizon", p_panRight);
    // Add and Edit are checkable, so their pressed look shows the open mode; UpdateControls sets
    // it from adding_ and editing_.
    p_bnAdd->setCheckable(true);
    p_bnDel = SpeedButton("Remove horizon", p_panRight);
    p_bnEdit = SpeedButton("Edit width and color", p_panRight);
    p_bnEdit->setCheckable(true);
    p_bnDone = SpeedButton("Accept changes", p_panRight);
    connect(p_bnAdd, &QToolButton::clicked, this, [this] { AddHorizon(); });
    connect(p_bnDel, &QToolButton::clicked, this, [this] { RemoveHorizon(); });
    connect(p_bnEdit, &QToolButton::clicked, this, [this] { EditHorizon(); });
    connect(p_bnDone, &QToolButton::clicked, this, [this] { AcceptHorizon(); });
    fields->addWidget(p_bnAdd, 4, 0, 1, 2);
    fields->addWidget(p_bnDel, 5, 0, 1, 2);
    fields->addWidget(p_bnEdit, 6, 0, 1, 2);
    fields->addWidget(p_bnDone, 7, 0, 1, 2);

    p_panStatus = new QFrame(p_pgHorz);
    p_panStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* status = new QGridLayout(p_panStatus);
    status->setContentsMargins(4, 2, 4, 2);
    p_labWA = new QLabel(p_panStatus);
    p_labState = new QLabel(p_panStatus);
    p_labState->setWordWrap(true);
    status->addWidget(new QLabel("Associated with wave(s)", p_panStatus), 0, 0);
    status->addWidget(p_labWA, 0, 1);
    status->addWidget(new QLabel("Status:", p_panStatus), 1, 0);
    status->addWidget(p_labState, 1, 1);
    status->setColumnStretch(1, 1);

    right->addWidget(p_panRight);
    right->addStretch(1);
    auto* column = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(p_lvHorz);
    top->addLayout(right, 1);
    column->addLayout(top, 1);
    column->addWidget(p_panStatus);
    layout->addLayout(column);
}

void TGridMngDlg::Init(const TCGridManager& manager, const std::string& spectrum, int page,
                       int hlines, const TCQV2Waves* waves, const HorVect* horizons,
                       const std::string& folder)
{
    p_chLines->setChecked(manager.Lines);
    p_chCells->setChecked(manager.Cell);
    p_chHorz->setChecked(manager.Horzn);
    p_shpLine->SetColor(manager.LColor);
    p_shpCell->SetColor(manager.CColor);
    p_sedSpace->SetValue(manager.Space);

    // Starting from the manager's spectrum gives SetSpectrum the format and caption to read the
    // text into.
    spect_ = manager.Spectrum;
    if (!spect_.SetSpectrum(spectrum))
        spect_ = manager.Spectrum; // the manager's own spectrum when its text does not read
    DrawSpectrum();
    // The bounds DefaultSpectrum rebuilds over, taken once at Init.
    iniVMin_ = spect_.VMin;
    iniVMax_ = spect_.VMax;
    folder_ = folder;
    hlines_ = hlines;

    // The horizons page exists only when the wave list has secondary waves. Otherwise the horizon
    // state is never filled, and ReadBack leaves the caller's horizons alone.
    horzShown_ = waves && waves->GetNumOfSecondary() != 0;
    p_pcGM->setTabVisible(pgHorz, horzShown_);
    if (!horzShown_) {
        p_pcGM->setCurrentIndex(PageIndex(page));
        UpdateControls();
        return;
    }

    horEditing_ = manager.HorEditing;
    requestedHLine_ = manager.RequestedHLine;
    if (horizons)
        hors_ = *horizons;
    waves_ = *waves;
    // Waves with ID 0 are dropped and the rest sorted. The combo is filled in this order, so a
    // combo index is an index into waves_.
    waves_.erase(std::remove_if(waves_.begin(), waves_.end(),
                                [](const TCurveDrawAttr& w) { return w.ID == 0; }),
                 waves_.end());
    waves_.Sort();
    {
        // Blocked so that filling and clearing the combo does not run WaveChosen.
        const QSignalBlocker block(p_cbWID);
        p_cbWID->clear();
        for (const TCurveDrawAttr& w : waves_) {
            p_cbWID->addItem(QString::number(w.ID));
            p_cbWID->setItemData(p_cbWID->count() - 1, static_cast<int>(w.NodeColor),
                                 kItemColorRole);
        }
        // No wave is chosen until the user picks one or a horizon is selected.
        p_cbWID->setCurrentIndex(-1);
    }
    // Only the interior h-lines may become horizons (1-based numbers).
    p_sedHLine->SetMinValue(2);
    p_sedHLine->SetMaxValue(std::max(2, hlines - 1));
    FillHorizonList();
    if (requestedHLine_ != 0) {
        p_pcGM->setCurrentIndex(pgHorz);
        // The requested h-line is 0-based and the spin 1-based: 4 shows as 5.
        p_sedHLine->SetValue(requestedHLine_ + 1);
    } else {
        p_pcGM->setCurrentIndex(PageIndex(page));
    }
    UpdateControls();
}

int TGridMngDlg::PageIndex(int page) const
{
    // A page outside 0..3, or the horizons page when it is hidden, opens the cover.
    if (page < pgCover || page > pgHorz || (page == pgHorz && !horzShown_))
        return pgCover;
    return page;
}

bool TGridMngDlg::ReadBack(TCGridManager& manager, std::string& spectrum, HorVect* horizons) const
{
    manager.Lines = p_chLines->isChecked();
    manager.Cell = p_chCells->isChecked();
    manager.Horzn = p_chHorz->isChecked();
    // A swatch left without a colour keeps the manager's colour.
    manager.LColor = p_shpLine->Color().value_or(manager.LColor);
    manager.CColor = p_shpCell->Color().value_or(manager.CColor);
    const std::int16_t old = manager.Space;
    manager.Space = TCGridManager::ClampSpace(p_sedSpace->Value());
    spectrum = spect_.SpectToFullStr();
    if (horzShown_ && horizons)
        *horizons = hors_;
    // Display turns this into its return value 2.
    return manager.Space != old;
}

// ---- Pages ----

void TGridMngDlg::PageChanged(int index)
{
    // Leaving a page in the middle of an edit is refused: the page comes back.
    if ((lastPage_ == pgVel && rangeEditing_) || (lastPage_ == pgHorz && (adding_ || editing_))) {
        // Signals are blocked so that going back does not re-enter PageChanged; lastPage_ stays
        // the page being edited.
        if (index != lastPage_) {
            const QSignalBlocker block(p_pcGM);
            p_pcGM->setCurrentIndex(lastPage_);
        }
        return;
    }
    lastPage_ = index;
    switch (index) {
    case pgCover:
        p_pgCover->setFocus();
        break;
    case pgGrid:
        p_chLines->setFocus();
        break;
    case pgVel:
        p_imgSpect->setFocus();
        break;
    case pgHorz:
        // Selecting row 0 fires the selection handler, which loads that horizon into the fields.
        if (!hors_.empty()) {
            SelectHorizon(0);
            p_lvHorz->setFocus();
        } else {
            p_panRight->setFocus();
        }
        break;
    default:
        break;
    }
    UpdateControls();
}

void TGridMngDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show sets the focus and may start adding.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (p_pcGM->currentIndex() == pgCover)
        p_pgCover->setFocus();
    else if (p_pcGM->currentIndex() == pgHorz)
        p_panRight->setFocus();
    // A requested h-line with editing allowed starts adding at once. Init has already put that
    // h-line in the spin, and HorizonSelected leaves the spin alone while a request is pending.
    if (requestedHLine_ != 0 && horzShown_ && horEditing_)
        AddHorizon();
}

void TGridMngDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        // The bounds edits have a topic of their own.
        const QWidget* f = focusWidget();
        // Only the two bounds edits set this property here; any other focus opens the page's
        // topic.
        const QVariant topic = f ? f->property("helpContext") : QVariant();
        if (topic.isValid())
            S2_DisplayHelpTopic(0, S2_GetConHelpType(), topic.toUInt());
        else
            ShowHelp();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TGridMngDlg::ShowHelp()
{
    // The page index is clamped to the four help entries, and the page takes the focus before help
    // opens.
    const int page = std::clamp(p_pcGM->currentIndex(), 0, 3);
    p_pcGM->currentWidget()->setFocus();
    S2_DisplayHelpTopic(0, S2_GetConHelpType(),
                        static_cast<unsigned>(kPageHelp[static_cast<std::size_t>(page)]));
}

// Delete needs editing allowed, a selected row and no open mode. Edit stays enabled while editing,
// so the same button can end it, but not while adding. Add is refused while editing.
void TGridMngDlg::UpdateControls()
{
    const bool hasList = !hors_.empty();
    const bool selected = SelectedHorizon() >= 0;
    p_lvHorz->setEnabled(hasList);
    p_panStatus->setVisible(hasList && selected);
    p_cbWID->setEnabled(adding_);
    p_sedHLine->setEnabled(adding_);
    p_sedWidth->setEnabled(editing_);
    p_shpHorz->setEnabled(editing_);
    p_bnAdd->setEnabled(horEditing_ && !editing_);
    p_bnAdd->setChecked(adding_);
    p_bnDel->setEnabled(horEditing_ && selected && !editing_ && !adding_);
    p_bnEdit->setEnabled(horEditing_ && selected && !adding_);
    p_bnEdit->setChecked(editing_);
    p_bnDone->setEnabled(adding_ || editing_);
    p_shpEdit->setFrameShape(editing_ ? QFrame::Box : QFrame::NoFrame);
    // OK stays disabled while any mode is open, so accepting never carries an unfinished edit.
    p_bnOk->setEnabled(!editing_ && !adding_ && !rangeEditing_);
}

void TGridMngDlg::done(int r)
{
    // An unfinished horizon never stays in the list.
    if (adding_ && !hors_.empty()) {
        // AddHorizon put the unfinished horizon last, so popping removes just that one.
        hors_.pop_back();
        adding_ = false;
    }
    QDialog::done(r);
}

// ---- Spectrum page ----

void TGridMngDlg::DrawSpectrum()
{
    // Filled white first, because the spectrum is drawn over what the image held before.
    spectImage_.fill(Qt::white);
    TCanvas canvas(&spectImage_);
    spect_.DefaultDraw(&canvas, skKeep);
    p_imgSpect->setPixmap(QPixmap::fromImage(spectImage_));
}

void TGridMngDlg::KeepUndo()
{
    // Only one step is kept, and each KeepUndo replaces it. Bounds, the editor and the default
    // spectrum keep undo, while colour sets and the draw kind do not. Undo leaves the copy valid,
    // so repeating it restores the same state.
    undo_ = spect_;
    undoValid_ = true;
}

void TGridMngDlg::UpdateSpectrumMenu()
{
    p_pmiVSp_Line->setChecked(spect_.Mode == 0);
    p_pmiVSp_Cont->setChecked(spect_.Mode == 1);
    p_pmiVSp_Undo->setEnabled(undoValid_);
}

void TGridMngDlg::EditBounds()
{
    if (rangeEditing_)
        return;
    // The undo step is taken on opening, so it holds the state from before the bounds even if the
    // panel is cancelled.
    KeepUndo();
    p_edVmin->SetText(spect_.GetValAsTrimmedStr(spect_.VMin));
    p_edVmax->SetText(spect_.GetValAsTrimmedStr(spect_.VMax));
    p_panVel->show();
    p_panVel->raise();
    rangeEditing_ = true;
    p_edVmin->setFocus();
    UpdateControls();
}

void TGridMngDlg::ApplyBounds()
{
    if (!rangeEditing_)
        return;
    // An empty or unreadable text gives no value. Bounds 0..2000 or 1500..1500 are refused.
    const std::optional<float> lo = qvos::ParseFloat(p_edVmin->Text());
    const std::optional<float> hi = qvos::ParseFloat(p_edVmax->Text());
    // An empty or unreadable bound cannot satisfy the inequality either.
    if (!lo || !hi || !(*lo > 0) || !(*lo < *hi)) {
        ErrorBox(kInequality);
        return;
    }
    int width = 0, decimals = 0;
    bool shown = false;
    try {
        // Throws EConvertError when the format string has no width and decimals.
        FM_GetFormatParams(spect_.FmtStr, width, decimals);
        // Every base value lies between the bounds, so the two bounds and the band step
        // decide whether the format can show them all.
        shown = FM_TestFloat(*lo, width, decimals) && FM_TestFloat(*hi, width, decimals) &&
                spect_.CheckBounds(*lo, *hi, spect_.GetStripes());
    } catch (const qvbase::EConvertError&) {
        shown = false; // a format without width and decimals shows no value
    }
    // The rebuild runs on a copy, so a failure leaves spect_ and the open panel unchanged.
    TCSpectrum rebuilt = spect_;
    if (!shown || !rebuilt.Rebuild(*lo, *hi)) {
        ErrorBox(kFormat);
        return;
    }
    spect_ = rebuilt;
    DrawSpectrum();
    // The panel closes only after valid bounds; after an error it stays open for correction.
    p_panVel->hide();
    rangeEditing_ = false;
    p_imgSpect->setFocus();
    UpdateControls();
}

void TGridMngDlg::CancelBounds()
{
    // Cancelling leaves spect_ as it was.
    p_panVel->hide();
    rangeEditing_ = false;
    UpdateControls();
}

void TGridMngDlg::EditSpectrum()
{
    KeepUndo();
    // The spectrum editor changes spect_ in place; the picture is redrawn only when it returns
    // true.
    if (DisplaySpectrum(this, &spect_, true, kSpectrumEditorHelp))
        DrawSpectrum();
}

void TGridMngDlg::UserColorSets()
{
    // The current colours go in as text and come back replaced when a set is picked. The chooser
    // also demands at least as many colours as this text holds.
    std::string colors = spect_.GetColorsAsStr();
    if (!CS_SelectColorSet(this, folder_, colors))
        return;
    if (!spect_.ReplaceColors(colors)) {
        ErrorBox(kCorruptedSet); // an item of the set is no colour
        return;
    }
    DrawSpectrum();
}

void TGridMngDlg::UndoSpectrum()
{
    if (!undoValid_)
        return;
    spect_ = undo_;
    DrawSpectrum();
}

void TGridMngDlg::SetDrawKind(int kind)
{
    // Choosing the kind already set redraws nothing; the menu check is set either way.
    if (kind != spect_.Mode) {
        spect_.Mode = static_cast<std::int8_t>(kind);
        DrawSpectrum();
    }
    (kind == 0 ? p_pmiVSp_Line : p_pmiVSp_Cont)->setChecked(true);
}

void TGridMngDlg::DefaultSpectrum()
{
    KeepUndo();
    // Rebuilds the default spectrum over the bounds from Init; on failure it beeps and redraws
    // what spect_ holds.
    if (!spect_.SetSpectrum(iniVMin_, iniVMax_))
        qvos::Beep();
    DrawSpectrum();
}

// ---- Horizons page ----

int TGridMngDlg::SelectedHorizon() const
{
    const QList<QTreeWidgetItem*> items = p_lvHorz->selectedItems();
    // The selection is single, so the first selected item is the only one.
    return items.isEmpty() ? -1 : p_lvHorz->indexOfTopLevelItem(items.front());
}

void TGridMngDlg::SelectHorizon(int i)
{
    QTreeWidgetItem* item = p_lvHorz->topLevelItem(i);
    if (!item)
        return;
    // Selecting and making current in one call fires itemSelectionChanged, unless signals are
    // blocked.
    p_lvHorz->setCurrentItem(item, 0,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    p_lvHorz->scrollToItem(item);
}

void TGridMngDlg::FillHorizonList()
{
    // Blocked so that clearing and refilling does not run the selection handler; callers select a
    // row afterwards.
    const QSignalBlocker block(p_lvHorz);
    p_lvHorz->clear();
    // Built on the first call, once an application exists, and reused.
    static const QIcon icon = HorizonIcon();
    for (const BCHor& h : hors_) {
        auto* item = new QTreeWidgetItem(p_lvHorz);
        item->setText(0, QString::fromStdString(fmt::format("   {}", h.id)));
        item->setIcon(0, icon);
        // Stored h-lines are 0-based; the list shows them from 1.
        item->setText(1, QString::number(h.hline + 1));
        item->setTextAlignment(1, Qt::AlignCenter);
    }
}

bool TGridMngDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == p_lvHorz->viewport() && e->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(e);
        // A press on empty space below the rows selects the last row and is swallowed, so the list
        // does not clear the selection.
        if (!p_lvHorz->itemAt(m->position().toPoint()) && p_lvHorz->topLevelItemCount() > 0) {
            SelectHorizon(p_lvHorz->topLevelItemCount() - 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TGridMngDlg::HorizonSelected()
{
    const int i = SelectedHorizon();
    if (i < 0 || i >= static_cast<int>(hors_.size()))
        return;
    const BCHor& h = hors_[static_cast<std::size_t>(i)];
    // A horizon without its own wave ID takes the wave the wave list gives for its horizon id.
    int wave = h.GetWaveID();
    if (wave == 0)
        wave = waves_.GetWaveForHorizon(h.id);
    {
        const QSignalBlocker block(p_cbWID);
        CB_SetComboTo(p_cbWID, std::to_string(wave), false, true);
    }
    p_labHID->setText(QString::fromStdString(fmt::format(" {} ", wave > 0 ? wave / 10 : h.id)));
    // While a requested h-line is pending, the spin keeps it.
    if (requestedHLine_ == 0)
        p_sedHLine->SetValue(h.hline + 1);
    p_sedWidth->SetValue(h.width);
    p_shpHorz->SetColor(static_cast<TColor>(h.colour));
    std::string waves;
    // Lists the waves of this horizon, those whose ID divided by 10 equals its id: waves 20 and 21
    // for horizon 2 give "20, 21".
    for (const TCurveDrawAttr& w : waves_)
        if (w.ID / 10 == h.id)
            waves += fmt::format("{}{}", waves.empty() ? "" : ", ", w.ID);
    p_labWA->setText(QString::fromStdString(waves));
    p_labState->setText(QString::fromStdString(h.StatusAsString()));
    // A horizon with no wave in the list is reported after its fields are shown.
    if (waves.empty())
        ErrorBox(kNoWave);
}

void TGridMngDlg::WaveChosen()
{
    const int i = p_cbWID->currentIndex();
    if (i < 0 || i >= static_cast<int>(waves_.size()))
        return;
    p_labHID->setText(
        QString::fromStdString(fmt::format(" {} ", waves_[static_cast<std::size_t>(i)].ID / 10)));
}

void TGridMngDlg::AddHorizon()
{
    // Pressing Add again cancels: the unfinished horizon is removed and the first row selected.
    if (adding_) {
        // A second press cancels adding.
        if (!hors_.empty())
            hors_.pop_back();
        adding_ = false;
        requestedHLine_ = 0;
        FillHorizonList();
        SelectHorizon(0);
        UpdateControls();
        return;
    }
    // The list holds at most as many horizons as the wave list suggests.
    if (static_cast<int>(hors_.size()) >= waves_.GetNumOfHorizons()) {
        ErrorBox(kAllAdded);
        UpdateControls();
        return;
    }
    adding_ = true;
    {
        const QSignalBlocker block(p_cbWID);
        p_cbWID->setCurrentIndex(-1);
    }
    p_labHID->setText("   ");
    BCHor h;
    h.hline = 0;
    h.id = 0;
    h.width = kNewHorizonWidth;
    h.colour = static_cast<std::int32_t>(kNewHorizonColor);
    h.origin = 0;
    hors_.push_back(h);
    FillHorizonList();
    // Selecting the new last row does not load its fields, since the handler skips HorizonSelected
    // while adding.
    SelectHorizon(static_cast<int>(hors_.size()) - 1);
    UpdateControls();
}

void TGridMngDlg::AcceptHorizon()
{
    const int sel = SelectedHorizon();
    if (editing_) {
        if (sel >= 0 && sel < static_cast<int>(hors_.size())) {
            BCHor& h = hors_[static_cast<std::size_t>(sel)];
            // The width is clamped to the spin's range 1..20; a swatch without a colour keeps the
            // old colour.
            h.width = static_cast<std::int16_t>(std::clamp(p_sedWidth->Value(), 1, 20));
            h.colour = static_cast<std::int32_t>(p_shpHorz->Color().value_or(h.colour));
        }
        editing_ = false;
        UpdateControls();
        return;
    }
    if (!adding_)
        return;
    // The combo index doubles as the index into waves_, as both keep the order Init gave them.
    const int wave = p_cbWID->currentIndex();
    if (wave < 0 || wave >= static_cast<int>(waves_.size())) {
        qvos::Beep();
        p_cbWID->setFocus();
        return;
    }
    // The spin is 1-based; the list stores 0-based h-lines.
    const int hline = p_sedHLine->Value() - 1;
    // Only an interior h-line can be a horizon.
    if (hline < 1 || hline > hlines_ - 2) {
        qvos::Beep();
        p_sedHLine->setFocus();
        return;
    }
    const int id = waves_[static_cast<std::size_t>(wave)].ID / 10;
    // A nonzero code means the h-line or id clashes with the list, and the message is built from
    // that code.
    if (const int code = hors_.CanAppendList(hline, id); code != 0) {
        ErrorBox(HorVect::GetAddErrorStr(code, hline + 1, id));
        return;
    }
    // Before sorting, the unfinished horizon is still the last element.
    BCHor& h = hors_.back();
    h.hline = hline;
    h.id = static_cast<std::int16_t>(id);
    h.origin = 0;
    // Sorting may move the new horizon, so it is found again by its h-line to select it.
    hors_.Sort();
    adding_ = false;
    requestedHLine_ = 0;
    FillHorizonList();
    SelectHorizon(hors_.IndexOf(hline, -1));
    UpdateControls();
}

void TGridMngDlg::EditHorizon()
{
    // Ending edit mode without Accept reloads the selected horizon, discarding the width and
    // colour shown.
    editing_ = !editing_;
    if (!editing_)
        HorizonSelected(); // what was not accepted goes back
    UpdateControls();
}

void TGridMngDlg::RemoveHorizon()
{
    const int i = SelectedHorizon();
    if (!horEditing_ || i < 0 || adding_ || editing_)
        return;
    // Only an answer of 1 removes the horizon.
    if (MesBoxC(2, 0, kConfirmRemove, "") != 1)
        return;
    hors_.Delete(i);
    FillHorizonList();
    if (!hors_.empty()) {
        // Selects the row that moved into the removed place, or the new last row: removing index 2
        // of 3 selects 1.
        SelectHorizon(std::min(i, static_cast<int>(hors_.size()) - 1));
    } else {
        const QSignalBlocker block(p_cbWID);
        p_cbWID->setCurrentIndex(-1);
        // With the list empty, the wave choice and horizon id are cleared as well.
        p_labHID->setText("    ");
    }
    UpdateControls();
}
