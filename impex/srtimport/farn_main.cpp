/*
 * Lets the user pick an SRT file, choose which waves to import and for what purpose, and run the
 * import, while a SrtObservationImport object reads the file and builds the node's tables. Button
 * clicks post commands to the top panel, and those commands arrive in Dispatch as LoadSrtFile or
 * ImportObservations. The start message runs StartImporter. During long calls the import reports
 * its stages through a sink into ShowStatus. UpdateControls derives every enabled state from
 * busy_, the loaded file, the step edit and the wave count, and OnlyHelp freezes the window after
 * a fatal error or a finished import. checking_ marks check changes the window makes itself, so
 * they are not taken as the user's choice of horizon wave.
 */
#include "impex/srtimport/farn_main.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/path_text.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>

using qvimpex::ImportStep;
using qvimpex::SrtObservationImport;

namespace
{

// Filters take the form "description|pattern". The tests see the dialog log this after the start
// folder and a separating bar, as in "|SRT Files (*.srt)|*.srt".
constexpr const char* kSrtFilter = "SRT Files (*.srt)|*.srt";
constexpr const char* kTxsFilter = "TXS Files (*.txs)|*.txs";

// A wave of the check list: its check box, then its colour swatch and identifier.
class WaveItemDelegate : public TDrawItemDelegate
{
  public:
    using TDrawItemDelegate::TDrawItemDelegate;

    // Draws the check indicator itself in the rectangle the style assigns to it, then hands the
    // part of the row starting 4 pixels right of the box to DrawInto. The focus state is removed
    // from the box so no focus frame is drawn around it. On or Off is set from checkState because
    // the check primitive reads its look from the state flags.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, w);
        QStyleOptionViewItem box(opt);
        box.rect = check;
        box.state &= ~QStyle::State_HasFocus;
        box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
        QRect rest = option.rect;
        rest.setLeft(check.right() + 4);
        DrawInto(painter, rest, opt.font, index, opt.state & QStyle::State_Selected);
    }
};

// Used to remember the last SRT and TXS folders. A bare file name has no parent, so it yields an
// empty string; for the SRT folder that makes the next load start again in the project's Impex
// folder.
std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

// The import object is created on the session's node folder before Build runs. The stage sink is
// attached only after Build, because ShowStatus writes into p_labMes. Attaching the session comes
// last, so every widget and the sink exist before the session is attached.
TFarnMainWin::TFarnMainWin(TCModuleSession& session, QWidget* parent)
    : TImporterWin(session, "FARN: QuorvelRZ", "SRT Data Import from ASCII File",
                   Qt::WindowMinimizeButtonHint, kFarnHelpContext, parent),
      import_(std::make_unique<SrtObservationImport>(session.NodeFolder()))
{
    Build();
    import_->SetStageSink([this](SrtObservationImport::Stage s) { ShowStatus(s); });
    AttachSession();
}

// Clears the sink, which captures this. A stage reported while import_ is being destroyed after
// this body therefore no longer reaches ShowStatus on a window that is being torn down.
TFarnMainWin::~TFarnMainWin()
{
    import_->SetStageSink({});
}

void TFarnMainWin::Build()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    p_panTop = new QLabel("The module imports observed SRT data from  ASCII file of SRT format.   "
                          "Data  can be sampled  by wave and  receiver to fit import purpose.",
                          central);
    p_panTop->setWordWrap(true);
    p_panTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_panTop->setMargin(8);
    // The top panel takes focus because the wave list refuses it, and OnlyHelp parks the focus
    // here. It is also the target of the posted commands.
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(p_panTop);

    p_panMain = new QWidget(central);
    auto* main = new QVBoxLayout(p_panMain);
    main->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    p_edFile = new QLineEdit(p_panMain);
    p_edFile->setReadOnly(true);
    p_edFile->setFocusPolicy(Qt::NoFocus); // the name comes from the dialog only
    p_edFile->setContextMenuPolicy(Qt::PreventContextMenu);
    p_edFile->setMinimumWidth(320);
    p_bnFile = new QPushButton("File", p_panMain);
    fileRow->addWidget(p_edFile, 1);
    fileRow->addWidget(p_bnFile);
    main->addLayout(fileRow);

    p_panCtrl = new QWidget(p_panMain);
    auto* ctrl = new QHBoxLayout(p_panCtrl);
    auto* purpose = new QVBoxLayout;
    p_rbnTomo = new QRadioButton("Tomography", p_panCtrl);
    p_rbnTomo->setToolTip("Velocity refinement");
    p_rbnTomo->setChecked(true);
    p_rbnHorz = new QRadioButton("Build horizon", p_panCtrl);
    p_rbnHorz->setToolTip("Building horizon");
    purpose->addWidget(p_rbnTomo);
    purpose->addWidget(p_rbnHorz);
    purpose->addWidget(new QLabel("Receiver step", p_panCtrl));
    // The step edit takes unsigned floats only. Its default of 0.0 means no receiver sampling, and
    // every load resets it to that value.
    p_edStep = new TSEdit(p_panCtrl);
    p_edStep->EditKind = ekUFloat;
    p_edStep->SetText("0.0");
    p_edStep->setToolTip("0 means 'No samling'");
    p_edStep->setContextMenuPolicy(Qt::PreventContextMenu);
    purpose->addWidget(p_edStep);
    purpose->addStretch();
    ctrl->addLayout(purpose);
    p_lbWave = new QListWidget(p_panCtrl);
    // A custom menu request, so the lambda below can decline to show the menu when p_pmWavePopup
    // returns false.
    p_lbWave->setContextMenuPolicy(Qt::CustomContextMenu);
    p_lbWave->setFocusPolicy(Qt::NoFocus); // the top panel keeps the focus
    p_lbWave->setItemDelegate(new WaveItemDelegate(p_lbWave));
    ctrl->addWidget(p_lbWave, 1);
    main->addWidget(p_panCtrl);

    p_labMes = new QLabel(p_panMain);
    p_labMes->setAlignment(Qt::AlignCenter);
    p_labMes->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p_labMes->setMinimumHeight(p_labMes->fontMetrics().height() + 8);
    main->addWidget(p_labMes);
    outer->addWidget(p_panMain, 1);

    auto* buttons = new QHBoxLayout;
    p_bnStart = new QPushButton("Import", central);
    p_bnHelp = new QPushButton("Help", central);
    buttons->addStretch();
    buttons->addWidget(p_bnStart);
    buttons->addWidget(p_bnHelp);
    outer->addLayout(buttons);
    setCentralWidget(central);

    p_pmWave = new QMenu(this);
    p_pmiWave_Check = p_pmWave->addAction("&Check All");
    p_pmiWave_Uncheck = p_pmWave->addAction("&Uncheck All");
    p_pmWave->addSeparator();
    p_pmiWave_About = p_pmWave->addAction("&About...");

    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(p_bnFile, &QPushButton::clicked, this, [this] { p_bnFileClick(); });
    connect(p_bnStart, &QPushButton::clicked, this, [this] { p_bnStartClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    connect(p_rbnTomo, &QRadioButton::clicked, this, [this] { p_rbnTomoClick(); });
    // Both radio buttons call the same handler, which reads only p_rbnTomo. Either click therefore
    // sets tomography_ to whichever purpose is now selected.
    connect(p_rbnHorz, &QRadioButton::clicked, this, [this] { p_rbnTomoClick(); });
    connect(p_edStep, &QLineEdit::textChanged, this, [this] { p_edStepChange(); });
    // itemChanged fires for every item change, including setCheckState calls from code. The
    // handler relies on checking_ to tell those calls apart from the user's clicks.
    connect(p_lbWave, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { p_lbWaveClickCheck(item); });
    connect(p_lbWave, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (p_pmWavePopup())
            p_pmWave->popup(p_lbWave->viewport()->mapToGlobal(at));
    });
    connect(p_pmiWave_Check, &QAction::triggered, this, [this] { p_pmiWave_UncheckClick(true); });
    connect(p_pmiWave_Uncheck, &QAction::triggered, this,
            [this] { p_pmiWave_UncheckClick(false); });
    connect(p_pmiWave_About, &QAction::triggered, this, [this] { p_pmiWave_AboutClick(); });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { p_ApEventHelp(kFarnHelpContext); });

    // Nothing but File and Help is usable until a file is loaded. The window size is then fixed at
    // no less than 520 by 380.
    p_panCtrl->setEnabled(false);
    p_bnStart->setEnabled(false);
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(520, 380)));
}

// Messages posted by the buttons and the session land here. Every case returns 0, and unknown
// messages are ignored.
std::int64_t TFarnMainWin::Dispatch(const qvos::Message& m)
{
    switch (m.message) {
    case kStartMessageImporters:
        StartImporter();
        return 0;
    case kFarnLoadFile:
        LoadSrtFile();
        return 0;
    case kFarnImport:
        ImportObservations();
        return 0;
    default:
        return 0;
    }
}

// k from 0 to 7 selects a fixed text, and 8 reports the import's record count. Any other value, as
// LoadSrtFile and ImportObservations pass -1, empties the line. For example, k = 8 after a
// three-record import shows "Observation Database created ( 3 records )." The repaint draws the
// text at once, since the import runs synchronously with no event loop turning.
void TFarnMainWin::ShowStatus(int k)
{
    static const char* const kTexts[] = {
        "Copying file to temporary database ...",
        "Making up wave list ...",
        "Select SRT file using the File button.",
        "Deleting  unchecked wave observations ...",
        "Creating source list ...",
        "Deleting redundant observations ...",
        "Creating Observation Database ...",
        "Please, close application window.",
    };
    QString text;
    if (k >= 0 && k < 8)
        text = kTexts[k];
    else if (k == 8)
        text = QString::fromStdString(qvimpex::ImportText(
            "Observation Database created ( %d records ).", {import_->RecordCount()}));
    p_labMes->setText(text);
    p_labMes->repaint();
}

// Start needs the window to be idle, a loaded file, a non-empty step text and at least one listed
// wave. With the step edit emptied, Start is disabled even though the panel stays enabled.
void TFarnMainWin::UpdateControls()
{
    const bool loaded = import_->FileLoaded();
    p_panCtrl->setEnabled(!busy_ && loaded);
    p_bnStart->setEnabled(!busy_ && loaded && !p_edStep->IsEditEmpty() && p_lbWave->count() > 0);
    p_bnHelp->setEnabled(!busy_);
    p_bnFile->setEnabled(!busy_);
}

// The state after a fatal error or a completed import: only Help stays enabled, and the focus goes
// to the top panel.
void TFarnMainWin::OnlyHelp()
{
    p_panCtrl->setEnabled(false);
    p_bnStart->setEnabled(false);
    p_bnFile->setEnabled(false);
    p_bnHelp->setEnabled(true);
    p_panTop->setFocus();
}

// If StartRefused rejects the import's start result, nothing more happens here. Otherwise the
// status asks for a file. The step edit is usable only in 2D profiling projects, and StartDone
// receives the import's start notice last.
void TFarnMainWin::StartImporter()
{
    repaint();
    if (StartRefused(import_->Start()))
        return;
    ShowStatus(2);
    p_edStep->setEnabled(import_->Project().Is2DProfiling());
    UpdateControls();
    StartDone(import_->StartNotice());
}

// busy_ disables File, Help and the panel while the file dialog is open. The dialog starts in the
// last SRT folder, or in the project's Impex folder when none has been used. A cancelled dialog
// only restores the controls and keeps the file already loaded.
void TFarnMainWin::LoadSrtFile()
{
    busy_ = true;
    UpdateControls();
    fatal_ = false;
    const std::string start = srtFolder_.empty() ? import_->Project().Impex : srtFolder_;
    const std::optional<std::string> chosen =
        qvos::AskPath("open", "Select SRT File", start, kSrtFilter);
    if (!chosen) {
        busy_ = false;
        UpdateControls();
        return;
    }
    // The chosen path is passed through WithExtension with ".srt", then remembered as the next
    // start folder and shown in the file edit.
    const std::string path = qvimpex::WithExtension(*chosen, ".srt");
    srtFolder_ = FolderOf(path);
    qvui::ShowPath(p_edFile, path);
    // Each load resets the purpose to tomography, the step to 0.0 (which also sets step_ through
    // p_edStepChange) and empties the wave list, whatever the load's outcome.
    p_rbnTomo->setChecked(true);
    tomography_ = true;
    p_edStep->SetText("0.0");
    checking_ = true;
    p_lbWave->clear();
    checking_ = false;

    repaint();
    ImportStep step;
    {
        qvui::WaitCursor wait;
        step = import_->LoadFile(path);
        if (step.ok) {
            checking_ = true;
            const qvimpex::SrtObservationImport& imp = *import_;
            // Each listed wave becomes an unchecked, checkable item. Its text and UserRole hold
            // the id, and kItemColorRole holds the colour the delegate paints. checking_ is held
            // so that these initial check states do not reach p_lbWaveClickCheck.
            for (const int id : imp.ListedWaves()) {
                auto* item = new QListWidgetItem(QString::number(id), p_lbWave);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                item->setData(Qt::UserRole, id);
                item->setData(kItemColorRole, imp.Waves().GetColor(id));
            }
            checking_ = false;
        }
    }
    // A failure shows its message as an error. A success whose file also names waves the project
    // lacks gets a notification, because those picks are dropped.
    if (!step.ok && !step.message.empty())
        Error(step.message);
    else if (step.ok && import_->HasUnlistedWaves())
        MesBoxC(1, Handle(), std::string(qvimpex::kTextUnlistedWaves), "");
    fatal_ = step.fatal;
    busy_ = false;
    // A fatal load leaves only Help and the close message. Otherwise the status line empties and
    // the controls follow the new load state.
    if (fatal_) {
        ShowStatus(7);
        OnlyHelp();
    } else {
        ShowStatus(-1);
        UpdateControls();
    }
}

// Collects the ids from UserRole in list order, so the request lists checked waves in the order
// they are displayed.
std::vector<int> TFarnMainWin::CheckedWaves() const
{
    std::vector<int> waves;
    for (int i = 0; i < p_lbWave->count(); ++i) {
        const QListWidgetItem* item = p_lbWave->item(i);
        if (item->checkState() == Qt::Checked)
            waves.push_back(item->data(Qt::UserRole).toInt());
    }
    return waves;
}

// The request is built from the window's state. With no wave checked, the user gets an error and
// the window is left exactly as it was.
void TFarnMainWin::ImportObservations()
{
    SrtObservationImport::Request request;
    request.waves = CheckedWaves();
    request.step = step_;
    request.tomography = tomography_;
    request.horizonWave = horizonWave_;
    if (request.waves.empty()) {
        Error(std::string(qvimpex::kTextNoWaveChecked));
        return;
    }
    // NeedsTxs decides from the purpose and the horizon wave. A "no" to the question (answer 0) or
    // a cancelled TXS dialog ends the command silently. The TXS dialog starts in txsFolder_, which
    // is empty until a TXS file has been chosen once.
    if (SrtObservationImport::NeedsTxs(tomography_, horizonWave_)) {
        if (MesBoxC(2, Handle(), std::string(qvimpex::kTextTxsQuestion), "") == 0)
            return;
        const std::optional<std::string> chosen =
            qvos::AskPath("open", "Select TXS File", txsFolder_, kTxsFilter);
        if (!chosen)
            return;
        request.txsPath = qvimpex::WithExtension(*chosen, ".txs");
        txsFolder_ = FolderOf(request.txsPath);
    }
    // The step check comes after the TXS question and under the wait cursor. A refused step, such
    // as -1 from an empty or unparsable edit, shows an error and leaves the controls enabled.
    qvui::WaitCursor wait;
    if (!import_->StepAcceptable(step_)) {
        Error(std::string(qvimpex::kTextStepTooSmall));
        return;
    }
    busy_ = true;
    UpdateControls();
    // On success the window beeps, reports the record count and allows only Help. A failure shows
    // its message and ends as fatal or re-enables the controls, as a failed load does.
    const ImportStep step = import_->Import(request);
    busy_ = false;
    if (step.ok) {
        qvos::Beep();
        ShowStatus(8);
        OnlyHelp();
        return;
    }
    if (!step.message.empty())
        Error(step.message);
    if (step.fatal) {
        fatal_ = true;
        ShowStatus(7);
        OnlyHelp();
    } else {
        ShowStatus(-1);
        UpdateControls();
    }
}

// The import decides the close code and may write into problem.
std::uint16_t TFarnMainWin::CloseImport(std::string* problem)
{
    return import_->Close(problem);
}

// Posting to the top panel instead of calling LoadSrtFile directly runs the dialog later, from the
// message loop through Dispatch.
void TFarnMainWin::p_bnFileClick()
{
    PostCommand(p_panTop, kFarnLoadFile, true);
}

void TFarnMainWin::p_bnStartClick()
{
    PostCommand(p_panTop, kFarnImport);
}

// Switching purpose clears every check. In horizon mode wave 0 is disabled, so only a secondary
// wave can be picked. horizonWave_ keeps its last value.
void TFarnMainWin::p_rbnTomoClick()
{
    tomography_ = p_rbnTomo->isChecked();
    checking_ = true;
    for (int i = 0; i < p_lbWave->count(); ++i) {
        QListWidgetItem* item = p_lbWave->item(i);
        item->setCheckState(Qt::Unchecked);
        // A horizon is built from a secondary wave only.
        const bool enabled = tomography_ || item->data(Qt::UserRole).toInt() != 0;
        item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                               : item->flags() & ~Qt::ItemIsEnabled);
    }
    checking_ = false;
}

// In horizon mode, checking one wave unchecks all the others, which keeps a single horizon wave.
// horizonWave_ takes the id of the item that changed. For example, checking 11 and then 12 leaves
// only 12 checked and horizonWave_ at 12. Changes made under checking_ and any change in
// tomography mode are ignored.
void TFarnMainWin::p_lbWaveClickCheck(QListWidgetItem* item)
{
    if (checking_ || tomography_ || !item)
        return;
    checking_ = true;
    for (int i = 0; i < p_lbWave->count(); ++i)
        if (p_lbWave->item(i) != item)
            p_lbWave->item(i)->setCheckState(Qt::Unchecked);
    checking_ = false;
    horizonWave_ = item->data(Qt::UserRole).toInt();
}

// UpdateControls runs first, so Start reflects an empty edit at once. step_ becomes -1 for an
// empty or unconvertible text. For example, "1" converts but is later refused by StepAcceptable in
// a project whose x-resolution it does not exceed, while "7" is accepted.
void TFarnMainWin::p_edStepChange()
{
    UpdateControls();
    if (p_edStep->IsEditEmpty()) {
        step_ = -1.0f;
        return;
    }
    // A text that is no number yet (a lone point) is refused as a step at the import.
    try {
        step_ = p_edStep->GetAsFloat();
    } catch (const qvbase::EConvertError&) {
        step_ = -1.0f;
    }
}

// The menu's Check All would break the single-wave rule of horizon mode, so the menu opens only in
// tomography mode and only when waves are listed.
bool TFarnMainWin::p_pmWavePopup()
{
    return p_lbWave->count() > 0 && tomography_;
}

// checking_ keeps these bulk changes from being handled as the user's single check.
void TFarnMainWin::p_pmiWave_UncheckClick(bool check)
{
    checking_ = true;
    for (int i = 0; i < p_lbWave->count(); ++i)
        p_lbWave->item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    checking_ = false;
}

void TFarnMainWin::p_pmiWave_AboutClick()
{
    DisplayAboutDlg(this);
}
