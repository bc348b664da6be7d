/*
 * Runs the Vorlen observation import in a fixed-size window: choose an arrival map, check waves,
 * pick a purpose and a receiver step, then start. Dispatch receives the project manager's start
 * message, which fills the map list from VorlenImport, and the import message posted by Start,
 * which runs the import synchronously while VorlenImport's stage callbacks write into the status
 * label. The checking_ flag is set around every programmatic check change so the wave list's
 * itemChanged handler ignores them. Tomography allows any set of waves, while horizon mode allows
 * a single nonzero wave.
 */
#include "impex/vorlenimport/zenda_main.h"

#include "foundation/components/sedit.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "impex/common/observation_tables.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/vcl_types.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

using qvimpex::ImportStep;
using qvimpex::VorlenImport;

namespace
{

constexpr const char* kTextCloseWindow = "Please, close application window.";
constexpr const char* kTextDone =
    "Operation successfully completed.  Please, close application window.";

// Stages without a text give an empty status.
const char* StageText(VorlenImport::Stage stage)
{
    switch (stage) {
    case VorlenImport::kSources:
        return "Analyzing T-Map data:  sources ...";
    case VorlenImport::kReceivers:
        return "Analyzing T-Map data:  receivers ...";
    case VorlenImport::kBuilding:
        return "Creating Observation Database ...";
    }
    return "";
}

} // namespace

TZendaMainWin::TZendaMainWin(TCModuleSession& session, QWidget* parent)
    : TImporterWin(session, "ZENDA: QuorvelRZ", "SRT Data Importer from Vorlen",
                   Qt::WindowMinimizeButtonHint, kZendaHelpContext, parent),
      import_(std::make_unique<VorlenImport>(session.NodeFolder()))
{
    // Build must come first, because the stage sink writes through ShowStatus into p_labMes, which
    // Build creates.
    Build();
    import_->SetStageSink([this](VorlenImport::Stage s) { ShowStatus(StageText(s)); });
    AttachSession();
}

TZendaMainWin::~TZendaMainWin()
{
    // import_ is destroyed only after this body runs, so the sink capturing this is dropped first.
    import_->SetStageSink({});
}

void TZendaMainWin::Build()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    p_panTop = new QFrame(central);
    p_panTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    auto* top = new QHBoxLayout(p_panTop);
    Label1 = new QLabel("Module   imports  observed  S-R-T data from a  specified Vorlen1  "
                        "T-modification.  Requirements  for  data  depends on import purpose. "
                        "Check waves needed in wave list.",
                        p_panTop);
    Label1->setWordWrap(true);
    top->addWidget(Label1);
    outer->addWidget(p_panTop);

    p_panMain = new QWidget(central);
    auto* main = new QHBoxLayout(p_panMain);
    main->setContentsMargins(0, 0, 0, 0);
    auto* maps = new QVBoxLayout;
    maps->addWidget(new QLabel("Vorlen1  Arrival Maps", p_panMain));
    p_lvMap = new QListWidget(p_panMain);
    p_lvMap->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    maps->addWidget(p_lvMap);
    // The stretch factors 2:1:1 give the map list half the width.
    main->addLayout(maps, 2);

    auto* waves = new QVBoxLayout;
    waves->addWidget(new QLabel("Waves", p_panMain));
    p_lbWave = new QListWidget(p_panMain);
    p_lbWave->setFocusPolicy(Qt::NoFocus); // the wave list never keeps the focus
    p_lbWave->setContextMenuPolicy(Qt::CustomContextMenu);
    waves->addWidget(p_lbWave);
    main->addLayout(waves, 1);

    auto* right = new QVBoxLayout;
    auto* purpose = new QGroupBox("Import Purpose", p_panMain);
    auto* purposeLayout = new QVBoxLayout(purpose);
    p_rbnTomo = new QRadioButton("Tomography", purpose);
    p_rbnTomo->setToolTip("Velocity refinement");
    p_rbnTomo->setChecked(true);
    p_rbnHorz = new QRadioButton("Horizon", purpose);
    p_rbnHorz->setToolTip("Building horizon");
    purposeLayout->addWidget(p_rbnTomo);
    purposeLayout->addWidget(p_rbnHorz);
    right->addWidget(purpose);
    auto* sampling = new QGroupBox("Receiver Sampling:", p_panMain);
    auto* samplingLayout = new QHBoxLayout(sampling);
    samplingLayout->addWidget(new QLabel("Step", sampling));
    // The step accepts unsigned floats and starts at 0.0. Its tooltip says 0 means no sampling.
    p_edStep = new TSEdit(sampling);
    p_edStep->EditKind = ekUFloat;
    p_edStep->SetText("0.0");
    p_edStep->setToolTip("0 means 'No samling'");
    samplingLayout->addWidget(p_edStep);
    right->addWidget(sampling);
    right->addStretch();
    main->addLayout(right, 1);
    outer->addWidget(p_panMain, 1);

    p_labMes = new QLabel("Loading data...", central);
    p_labMes->setAlignment(Qt::AlignCenter);
    p_labMes->setWordWrap(true);
    outer->addWidget(p_labMes);

    auto* buttons = new QHBoxLayout;
    p_bnStart = new QPushButton("Start", central);
    p_bnHelp = new QPushButton("Help", central);
    buttons->addStretch();
    buttons->addWidget(p_bnStart);
    buttons->addWidget(p_bnHelp);
    outer->addLayout(buttons);
    setCentralWidget(central);

    // This wave-list context menu is shown only by the customContextMenuRequested handler below.
    p_pmWave = new QMenu(this);
    QAction* checkAll = p_pmWave->addAction("&Check All");
    QAction* uncheckAll = p_pmWave->addAction("&Uncheck All");
    p_pmWave->addSeparator();
    QAction* about = p_pmWave->addAction("&About...");
    connect(checkAll, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(uncheckAll, &QAction::triggered, this, [this] { CheckAll(false); });
    connect(about, &QAction::triggered, this, [this] { DisplayAboutDlg(this); });
    connect(p_lbWave, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Only the tomography's free choice of waves has use for checking them all.
        if (tomography_ && p_lbWave->count() > 0 && !busy_)
            p_pmWave->popup(p_lbWave->viewport()->mapToGlobal(at));
    });

    // The selected map gets the open-folder icon and all others the closed one. When the list has
    // no current row (-1), no waves are loaded.
    connect(p_lvMap, &QListWidget::currentRowChanged, this, [this](int row) {
        for (int i = 0; i < p_lvMap->count(); ++i)
            p_lvMap->item(i)->setIcon(
                style()->standardIcon(i == row ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon));
        if (row >= 0)
            LoadMapWaves(row);
    });
    connect(p_lbWave, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { p_lbWaveClickCheck(item); });
    // Both radio buttons run one handler, which reads p_rbnTomo to decide the mode.
    connect(p_rbnTomo, &QRadioButton::clicked, this, [this] { p_rbnTomoClick(); });
    connect(p_rbnHorz, &QRadioButton::clicked, this, [this] { p_rbnTomoClick(); });
    connect(p_edStep, &QLineEdit::textChanged, this, [this] { p_edStepChange(); });
    connect(p_bnStart, &QPushButton::clicked, this, [this] { p_bnStartClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { p_ApEventHelp(kZendaHelpContext); });

    adjustSize();
    // The window is fixed to its natural size, but never smaller than 560 by 340.
    setFixedSize(sizeHint().expandedTo(QSize(560, 340)));
}

// Every message returns 0, including ones it does not handle.
std::int64_t TZendaMainWin::Dispatch(const qvos::Message& m)
{
    switch (m.message) {
    case kStartMessageImporters:
        StartImporter();
        return 0;
    case kZendaImport:
        ImportObservations();
        return 0;
    default:
        return 0;
    }
}

void TZendaMainWin::ShowStatus(const std::string& text)
{
    p_labMes->setText(QString::fromStdString(text));
    // repaint paints at once instead of waiting for the event loop, so stage texts appear while a
    // long call keeps the thread busy.
    p_labMes->repaint();
}

void TZendaMainWin::SetControls(bool on)
{
    p_panMain->setEnabled(on);
    // step_ is -1 while the step edit is empty, so Start stays disabled then. Help is only turned
    // off while an import runs.
    p_bnStart->setEnabled(on && step_ >= 0.0f);
    p_bnHelp->setEnabled(!busy_);
}

void TZendaMainWin::StartImporter()
{
    repaint();
    // When the start is refused, the map list stays empty and nothing else happens.
    if (StartRefused(import_->Start()))
        return;
    for (const std::string& map : import_->Maps())
        p_lvMap->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon),
                                             QString::fromStdString(map)));
    // Selecting row 0 fires currentRowChanged, which loads that map's waves.
    p_lvMap->setCurrentRow(0);
    p_lvMap->setFocus();
    ShowStatus({});
    StartDone(import_->StartNotice());
}

void TZendaMainWin::LoadMapWaves(int row)
{
    qvui::WaitCursor wait;
    // Adding items and setting their check state fires itemChanged, and checking_ keeps the
    // horizon rule out of it.
    checking_ = true;
    p_lbWave->clear();
    const auto waves = import_->MapWaves(p_lvMap->item(row)->text().toStdString());
    if (waves) {
        for (const int w : *waves) {
            auto* item = new QListWidgetItem("  " + QString::number(w), p_lbWave);
            item->setData(Qt::UserRole, w);
            // The wave's colour of the product's wave list beside its identifier.
            const int at = import_->Waves().IndexOfID(w);
            QPixmap swatch(12, 12);
            // A wave the product's wave list does not know gets a light gray swatch.
            swatch.fill(at >= 0 ? ToQColor(import_->Waves()[at].NodeColor) : QColor(Qt::lightGray));
            item->setIcon(QIcon(swatch));
            item->setCheckState(Qt::Unchecked);
        }
    }
    checking_ = false;
    SetCheckableWaves();
    // The wave list is already cleared when MapWaves gives nothing; only then is the locked-map
    // message shown.
    if (!waves)
        MesBoxC(1, Handle(), std::string(qvimpex::kTextMapLocked), "");
}

void TZendaMainWin::SetCheckableWaves()
{
    checking_ = true;
    for (int i = 0; i < p_lbWave->count(); ++i) {
        QListWidgetItem* item = p_lbWave->item(i);
        // In horizon mode, wave 0 gets no flags, so it is shown disabled and cannot be checked.
        const bool checkable = tomography_ || item->data(Qt::UserRole).toInt() != 0;
        item->setFlags(checkable ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable)
                                 : Qt::ItemFlags(Qt::NoItemFlags));
    }
    checking_ = false;
}

void TZendaMainWin::CheckAll(bool on)
{
    checking_ = true;
    // Waves that cannot be checked keep their state.
    for (int i = 0; i < p_lbWave->count(); ++i)
        if (p_lbWave->item(i)->flags() & Qt::ItemIsUserCheckable)
            p_lbWave->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    checking_ = false;
}

std::vector<int> TZendaMainWin::CheckedWaves() const
{
    std::vector<int> out;
    // The identifiers come back in list order, read from Qt::UserRole.
    for (int i = 0; i < p_lbWave->count(); ++i)
        if (p_lbWave->item(i)->checkState() == Qt::Checked)
            out.push_back(p_lbWave->item(i)->data(Qt::UserRole).toInt());
    return out;
}

void TZendaMainWin::p_lbWaveClickCheck(QListWidgetItem* item)
{
    // The horizon rule runs only on a user's check in horizon mode; unchecks and the code's own
    // changes pass through.
    if (checking_ || tomography_ || item->checkState() != Qt::Checked)
        return;
    // One horizon at a time: the clicked wave stays the only checked one.
    checking_ = true;
    for (int i = 0; i < p_lbWave->count(); ++i)
        if (p_lbWave->item(i) != item)
            p_lbWave->item(i)->setCheckState(Qt::Unchecked);
    checking_ = false;
    horizonWave_ = item->data(Qt::UserRole).toInt();
}

void TZendaMainWin::p_rbnTomoClick()
{
    p_lvMap->setFocus();
    tomography_ = p_rbnTomo->isChecked();
    // All checks are cleared before the flags change, so horizon mode never starts with several
    // waves checked.
    CheckAll(false);
    SetCheckableWaves();
}

void TZendaMainWin::p_edStepChange()
{
    // "2.5" gives 2.5 and an empty edit gives -1. Start also stays off once an import is busy or
    // done.
    step_ = p_edStep->IsEditEmpty() ? -1.0f : p_edStep->text().toFloat();
    p_bnStart->setEnabled(!p_edStep->IsEditEmpty() && !busy_ && !done_);
}

void TZendaMainWin::p_bnStartClick()
{
    // The click only posts kZendaImport. Dispatch then runs ImportObservations.
    PostCommand(p_lvMap, kZendaImport);
}

void TZendaMainWin::ImportObservations()
{
    // Nothing happens unless the start has finished, no import has run or is running, and a map is
    // selected.
    if (!started_ || done_ || busy_ || !p_lvMap->currentItem())
        return;
    busy_ = true;
    SetControls(false);
    VorlenImport::Request request;
    request.map = p_lvMap->currentItem()->text().toStdString();
    request.waves = CheckedWaves();
    request.tomography = tomography_;
    request.step = step_;
    // The wait cursor covers only the import call and is gone before any message box.
    ImportStep step;
    {
        qvui::WaitCursor wait;
        step = import_->Import(request);
    }
    busy_ = false;
    if (step.ok) {
        // done_ ends the session, and later Start messages are ignored.
        done_ = true;
        qvos::Beep();
        ShowStatus(kTextDone);
        p_bnHelp->setEnabled(true);
        p_panTop->setFocus();
        // Picks the geometry has no place for were left out: the user is told how many.
        if (!step.message.empty())
            MesBoxC(1, Handle(), step.message, "");
        return;
    }
    if (!step.message.empty())
        Error(step.message);
    // A fatal failure also ends the session. Any other failure re-enables the controls so the user
    // can change the choices and retry.
    if (step.fatal) {
        done_ = true;
        ShowStatus(kTextCloseWindow);
        p_bnHelp->setEnabled(true);
    } else {
        ShowStatus({});
        SetControls(true);
    }
    p_panTop->setFocus();
}

std::uint16_t TZendaMainWin::CloseImport(std::string* problem)
{
    return import_->Close(problem);
}

void TZendaMainWin::p_bnHelpClick()
{
    // The focus goes back to the map list before the base class's help.
    p_lvMap->setFocus();
    TImporterWin::p_bnHelpClick();
}
