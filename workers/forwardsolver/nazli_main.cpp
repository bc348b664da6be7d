/*
 * Main window of a forward-problem solver. It builds four tabbed pages, loads the project, model,
 * waves, horizons and observation inputs when the start message arrives, fills a job list, and
 * runs the checked jobs one at a time on a solver thread. Control moves through posted messages:
 * Dispatch sends the start message to StartUp and kMsgNextJob to NextJob, and passes the thread's
 * source and status reports to OnSource and OnStatus; the stResult report ends a job in
 * OnThreadEnd, which queues the next one. State flags shared by every handler drive
 * UpdateControls. The result files are wrapped in a NodeChange that is begun before a run and
 * committed or rolled back at its end.
 */
#include "workers/forwardsolver/nazli_main.h"
#include "outside/messagebox/mesbox.h"

#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"
#include "foundation/dbtables/table.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/quasigrid/model_table.h"
#include "platform/os/alloc.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/test_control.h"
#include "workers/forwardsolver/conv_coef_dlg.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/solver_threads.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sn = SharedNames;
using namespace nazli;

namespace
{

// The start-up text for a model table that another program holds, in the string table's
// words (the table has no text of its own for it).
constexpr char kModelInUse[] =
    "Model database is in use by another program.  Application terminates.";

// Help topics of the pages, in page order.
constexpr char kEarlierResultsKept[] = "The node keeps the results of the run before this one.";
// A run whose tables are whole keeps them when only the settings could not take the list.
constexpr char kWavesNotListed[] =
    "The results of this run are kept, but the node's settings do not list its solved waves, "
    "which the inverse problem needs:";
// Indexed by the current tab index in bnHelpClick, so it needs one entry per tab, in tab order.
// The four entries match the four tabs added in the constructor.
constexpr unsigned kPageTopics[] = {400, 410, 40502, 40503};
// These values double as tab indexes because the constructor adds the tabs in this order.
// UpdateControls loops from pgJob to pgExec to enable every tab except the cover.
enum TPage { pgCover, pgJob, pgPrms, pgExec };

// Column indexes that match the header labels set in the constructor. jcWave also carries each
// row's check box and colour swatch.
enum TJobColumn { jcWave, jcHorizon, jcCC, jcType };

// The finest ray resolution offered on a track bar is this many steps below the project's.
constexpr int kMaxResolutionSteps = 16;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Builds a progress text. For example, OfText(3, 10) gives "3 of 10".
QString OfText(int a, int b)
{
    return QString::fromStdString(fmt::format("{} of {}", a, b));
}

// The 12 x 12 swatch of a wave in the job list.
QIcon Swatch(TColor fill, TColor border)
{
    // TColor keeps red in the low byte, green in the next and blue in the third. So 0xE0E0E0
    // becomes the grey (224, 224, 224).
    auto colour = [](TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    QPixmap pixmap(12, 12);
    pixmap.fill(colour(fill));
    QPainter painter(&pixmap);
    painter.setPen(colour(border));
    // A 0..11 rectangle draws a one-pixel frame along the edges of the 12 x 12 pixmap.
    painter.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

// A label and its value side by side.
QLabel* AddField(QGridLayout* grid, int row, const char* caption, QWidget* parent)
{
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* value = new QLabel(parent);
    // Keeps the value column at least 120 pixels wide even while the value label is still empty.
    value->setMinimumWidth(120);
    grid->addWidget(value, row, 1);
    return value;
}

// The hourglass and a disabled window while the input loads.
class BusyWindow
{
  public:
    // Works as a scope guard. StartUp keeps it in the block around its try, so the window is
    // enabled again and the cursor restored before any error box, whether the loaders return or
    // throw.
    explicit BusyWindow(QWidget* window) : window_(window)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window_->setEnabled(false);
    }
    ~BusyWindow()
    {
        window_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    // Copying is deleted so the cursor and the enabled state are restored exactly once.
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

  private:
    QWidget* window_;
};

} // namespace

// Builds every widget first, then connects the signals. It sets the CC dialog runner, attaches the
// log, and only then hooks into the session, so messages only arrive once the widgets exist.
TNazliMainWin::TNazliMainWin(TCModuleSession& session, TNazliDM& dm) : session_(session), dm_(dm)
{
    setWindowTitle("NAZLI : Forward Problem Solver");
    resize(560, 470);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);

    p_pgcMain = new QTabWidget(central);
    outer->addWidget(p_pgcMain, 1);

    // Cover.
    p_pgCover = new QWidget;
    {
        auto* v = new QVBoxLayout(p_pgCover);
        auto* title = new QLabel("NAZLI", p_pgCover);
        QFont f = title->font();
        f.setPointSize(f.pointSize() * 2);
        f.setBold(true);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        auto* about = new QLabel(
            "Forward problem solver: travel times and ray paths of the observed waves through "
            "the velocity model of the node.",
            p_pgCover);
        about->setWordWrap(true);
        about->setAlignment(Qt::AlignCenter);
        v->addWidget(about);
        p_labNode = new QLabel(p_pgCover);
        p_labNode->setAlignment(Qt::AlignCenter);
        v->addWidget(p_labNode);
        p_labLoad = new QLabel(p_pgCover);
        p_labLoad->setAlignment(Qt::AlignCenter);
        v->addWidget(p_labLoad);
        v->addStretch();
        p_bnAbout = new QPushButton("About the program", p_pgCover);
        v->addWidget(p_bnAbout, 0, Qt::AlignCenter);
    }
    p_pgcMain->addTab(p_pgCover, "Cover");

    // Job.
    p_pgJob = new QWidget;
    {
        auto* v = new QVBoxLayout(p_pgJob);
        p_panJob = new QWidget(p_pgJob);
        auto* pv = new QVBoxLayout(p_panJob);
        pv->setContentsMargins(0, 0, 0, 0);
        p_lvJob = new QTreeWidget(p_panJob);
        p_lvJob->setRootIsDecorated(false);
        p_lvJob->setHeaderLabels({"Wave ID", "Horizon ID", " CC ", "Wave type"});
        p_lvJob->setSelectionMode(QAbstractItemView::SingleSelection);
        p_lvJob->setIconSize(QSize(12, 12));
        p_lvJob->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Keys reach the tree itself, but mouse presses reach its viewport, so eventFilter needs
        // both.
        p_lvJob->installEventFilter(this);
        p_lvJob->viewport()->installEventFilter(this);
        pv->addWidget(p_lvJob);
        // Stays disabled here; UpdateControls enables it only while the current job has a horizon.
        p_labCC = new QPushButton("Change selected CC", p_panJob);
        p_labCC->setFlat(true);
        p_labCC->setEnabled(false);
        pv->addWidget(p_labCC, 0, Qt::AlignLeft);
        v->addWidget(p_panJob);
    }
    p_pgcMain->addTab(p_pgJob, "  Job");

    // Parameters.
    p_pgPrms = new QWidget;
    {
        auto* v = new QVBoxLayout(p_pgPrms);
        p_panRes = new QGroupBox("Ray resolution (RR)", p_pgPrms);
        auto* g = new QGridLayout(p_panRes);
        g->addWidget(new QLabel("Computational", p_panRes), 0, 1);
        g->addWidget(new QLabel("Physical", p_panRes), 0, 3);
        // The widgets are created inside the lambda and handed back through the reference
        // parameters, so the member pointers hold the bars and labels of each axis.
        auto addAxis = [&](int row, const char* name, QSlider*& bar, QLabel*& c, QLabel*& p) {
            g->addWidget(new QLabel(name, p_panRes), row, 0);
            c = new QLabel(p_panRes);
            p = new QLabel(p_panRes);
            bar = new QSlider(Qt::Horizontal, p_panRes);
            bar->setTickPosition(QSlider::TicksBelow);
            // One step per Page Up or Page Down, so each key press moves the resolution by one
            // step.
            bar->setPageStep(1);
            g->addWidget(c, row, 1);
            g->addWidget(bar, row, 2);
            g->addWidget(p, row, 3);
        };
        addAxis(1, "X", p_tbarXRR, p_labXResC, p_labXResP);
        addAxis(2, "Z", p_tbarZRR, p_labZResC, p_labZResP);
        g->setColumnStretch(2, 1);
        v->addWidget(p_panRes);
        p_panRecord = new QWidget(p_pgPrms);
        auto* rv = new QHBoxLayout(p_panRecord);
        p_cbnRecord =
            new QCheckBox("Record  wave front eikonal  for later playing back", p_panRecord);
        rv->addWidget(p_cbnRecord);
        v->addWidget(p_panRecord);
        v->addStretch();
    }
    p_pgcMain->addTab(p_pgPrms, "Parameters");

    // Execution.
    p_pgExec = new QWidget;
    {
        auto* v = new QVBoxLayout(p_pgExec);
        auto* buttons = new QHBoxLayout;
        p_bnStart = new QPushButton("Start", p_pgExec);
        p_bnPause = new QPushButton("Pause", p_pgExec);
        p_bnStop = new QPushButton("Abort", p_pgExec);
        // Held down while the run is paused; its caption stays "Pause".
        p_bnPause->setCheckable(true);
        buttons->addWidget(p_bnStart);
        buttons->addWidget(p_bnPause);
        buttons->addWidget(p_bnStop);
        buttons->addStretch();
        v->addLayout(buttons);
        auto* status = new QGridLayout;
        p_labWave = AddField(status, 0, "Wave", p_pgExec);
        p_labSrc = AddField(status, 1, "Source", p_pgExec);
        p_labRays = AddField(status, 2, "Ray", p_pgExec);
        p_labWFE = new QLabel("Building eikonal...", p_pgExec);
        p_labWFE->setVisible(false);
        status->addWidget(p_labWFE, 0, 2);
        status->setColumnStretch(2, 1);
        v->addLayout(status);
        p_ProgBar = new QProgressBar(p_pgExec);
        // A placeholder range; StartRun sets the real maximum from the number of checked rays.
        p_ProgBar->setRange(0, 1);
        p_ProgBar->setValue(0);
        v->addWidget(p_ProgBar);
        p_memLog = new QPlainTextEdit(p_pgExec);
        p_memLog->setReadOnly(true);
        p_memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont mono("Monospace");
        mono.setStyleHint(QFont::TypeWriter);
        p_memLog->setFont(mono);
        v->addWidget(p_memLog, 1);
    }
    p_pgcMain->addTab(p_pgExec, "Execution");

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    p_bnEsc = new QPushButton("Close", central);
    p_bnHelp = new QPushButton("Help", central);
    bottom->addWidget(p_bnEsc);
    bottom->addWidget(p_bnHelp);
    outer->addLayout(bottom);

    // Only reaches the widgets that exist at this point. Items added to the job tree later are not
    // widgets.
    for (QWidget* w : findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::NoContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);

    connect(p_bnAbout, &QPushButton::clicked, this, [this] { bnAboutClick(); });
    connect(p_labCC, &QPushButton::clicked, this, [this] { labCCClick(); });
    connect(p_lvJob, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { lvJobItemChanged(item); });
    // Selecting another job re-evaluates whether "Change selected CC" can be used.
    connect(p_lvJob, &QTreeWidget::currentItemChanged, this, [this] { UpdateControls(); });
    connect(p_tbarXRR, &QSlider::valueChanged, this, [this] { tbarChange(p_tbarXRR, 'X'); });
    connect(p_tbarZRR, &QSlider::valueChanged, this, [this] { tbarChange(p_tbarZRR, 'Z'); });
    connect(p_bnStart, &QPushButton::clicked, this, [this] { StartRun(); });
    connect(p_bnPause, &QPushButton::clicked, this, [this] { bnPauseClick(); });
    connect(p_bnStop, &QPushButton::clicked, this, [this] { bnStopClick(); });
    connect(p_bnEsc, &QPushButton::clicked, this, [this] { close(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { bnHelpClick(); });
    // The standard help key opens the same topic as the Help button.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { bnHelpClick(); });

    // The modal exec sits behind a std::function so the taChangeCC test action can replace it with
    // a runner that fills in the dialog without showing it.
    RunCCDialog = [](TConvCoefDlg& dialog) { return dialog.exec() == QDialog::Accepted; };

    p_pgcMain->setCurrentWidget(p_pgCover);
    // The first sink appends a line and scrolls to the bottom so the newest line stays visible;
    // the second empties the log view.
    log_.Attach(
        [this](const std::string& line) {
            p_memLog->appendPlainText(Q(line));
            p_memLog->verticalScrollBar()->setValue(p_memLog->verticalScrollBar()->maximum());
        },
        [this] { p_memLog->clear(); });
    // dm_ keeps a pointer to this window's project_ member, so the data module reads the project
    // that LoadProjectAndModel fills.
    dm_.Project = &project_;
    manager_ = session_.Manager();
    serial_ = session_.Serial();
    UpdateControls();
    RegisterTestControl();

    // 141 to the manager and the start message to the window itself.
    session_.SetWorkUnderWay([this] { return InState(stRunning); });
    session_.Attach(this, [this](const qvos::Message& m) { return Dispatch(m); });
    session_.SetCommandHook([this](const TCInterProcMes& r) { return OnCommand(r); });
}

// Terminate only asks the thread to stop; WaitFor then blocks until it has finished, and only
// after that can the members it uses be destroyed.
TNazliMainWin::~TNazliMainWin()
{
    // A thread still running here would write into the arrays being freed.
    if (thread_) {
        thread_->Terminate();
        thread_->WaitFor();
    }
}

// Every case returns 0, and messages not listed here are ignored with 0 as well.
std::int64_t TNazliMainWin::Dispatch(const qvos::Message& m)
{
    switch (m.message) {
    case kStartMessageSolvers:
        StartUp();
        return 0;
    case kMsgNextJob:
        NextJob();
        return 0;
    case kMsgSource:
        OnSource(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        return 0;
    case kMsgStatus:
        OnStatus(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        return 0;
    default:
        return 0;
    }
}

// Returning true tells the session the command is handled here. Any other command, or a shut-down
// while idle, returns false and is left to the session. NextJob or OnThreadEnd later see
// stShutDown and close the window.
bool TNazliMainWin::OnCommand(const TCInterProcMes& record)
{
    // A shut-down during a run stops the thread; the window closes once its end is handled.
    if (record.Code() != mmcShutDown || !InState(stRunning))
        return false;
    Enter(stShutDown);
    if (thread_)
        thread_->Terminate();
    return true;
}

void TNazliMainWin::ErrorBox(const std::string& text)
{
    MesBoxC(0, session_.Handle(), text, "");
}

// For example, ("Cannot open", "disk full") gives "Cannot open\ndisk full", and an empty reason
// leaves the text unchanged.
std::string TNazliMainWin::WithReason(const std::string& text, const std::string& reason)
{
    return reason.empty() ? text : text + "\n" + reason;
}

// Each step runs only when the previous one returned 0, so the first failure's string id is kept.
// The error text prefers a specific startFailure_, then the id's string with loadError_ or the
// data module's error as the reason. An exception's text is used only while the code is still 0.
// Any failure shows a box and closes the window.
void TNazliMainWin::StartUp()
{
    int code = 0;
    std::string failure;
    {
        const BusyWindow busy(this);
        try {
            code = LoadProjectAndModel();
            if (code == 0)
                code = HoldInputs();
            if (code == 0)
                code = dm_.OpenTables();
            if (code == 0) {
                sources_ = dm_.CountSources();
                // A node without sources cannot be solved, so this counts as a failure with its
                // own string id.
                if (sources_ == 0)
                    code = sidNoSources;
            }
            if (code == 0) {
                std::vector<int> ids;
                waves_.GetWaveIDs(ids);
                // The callback lets the job builder count each job's rays through the data module.
                code = BuildJobList(jobs_, ids, horizons_, project_.IsInvProj(),
                                    [this](int key) { return dm_.CountRays(key); });
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // After a failure, startFailure_ wins because it already holds the full text.
    if (code != 0)
        failure =
            !startFailure_.empty()
                ? startFailure_
                : WithReason(NazliString(code), loadError_.empty() ? dm_.ErrorText() : loadError_);
    if (!failure.empty()) {
        ErrorBox(failure);
        close();
        return;
    }
    FillJobPage();
    // stLoaded enables the other tabs, the Start button and the Close button through
    // UpdateControls.
    Enter(stLoaded);
    UpdateControls();
    p_labLoad->setText(NazliString(sidInputLoaded));
}

// Returns 0 or the string id of the first step that failed. The steps run in this order: project,
// wave file, model database, horizon list, velocity checks, model arrays, then the wave sort and
// the ray resolution bars, which read the loaded project.
int TNazliMainWin::LoadProjectAndModel()
{
    const std::string node = session_.NodeFolder();
    if (!project_.Init(node, &loadError_))
        return sidProjectFile;
    p_labNode->setText(Q("[ " + project_.GetFullNodeName() + " ]"));
    if (!waves_.Load(project_.ProjectDir))
        return sidWaveFile;
    bool inUse = false;
    // A model held by another program gets its own full text in startFailure_. Any other failure
    // is reported through sidModel and loadError_.
    if (!grid_.LoadModelDb(node, false, 1, false, &loadError_, &inUse)) {
        if (inUse)
            startFailure_ = WithReason(kModelInUse, loadError_);
        return sidModel;
    }
    std::string refusal;
    // A result of 1 or more is a failure. A non-empty refusal with a lower result is only shown,
    // and loading goes on.
    if (horizons_.Load(qvos::JoinPath(node, sn::kHorizonListFile), &refusal) >= 1)
        return sidHorizonFile;
    // A list that is no plain file is not read, as one that cannot be read: the user told why.
    if (!refusal.empty())
        MesBoxC(0, session_.Handle(), refusal, "");
    // A velocity of zero or below, one that is no finite number, and one lost below the
    // resolution of the greatest each have their own text, with the cell named.
    // An empty velocity reads as 0: it is refused as missing, before the velocities' rules.
    try {
        startFailure_ = CheckMissingVelocities(grid_, node);
    } catch (const qvdb::TableError& e) {
        loadError_ = e.what();
        return sidModel;
    }
    // Cell velocities are checked only when no velocity is missing, so only one of the two texts
    // is ever reported.
    if (startFailure_.empty())
        startFailure_ = CheckCellVelocities(grid_, project_.VelBounds.y);
    if (!startFailure_.empty())
        return sidZeroVelocity;
    // The arrays are laid out only after the velocities pass, and before SetupResolution, which
    // needs the project resolution.
    if (const int code = SetupModelArrays(); code != 0)
        return code;
    waves_.Sort();
    SetupResolution();
    return 0;
}

// Reads the observation node once. A failed read stops start-up only when the observation folder
// resolves to a path. When it resolves to nothing, start-up goes on with 0. A notice is shown as a
// message box but does not stop loading.
int TNazliMainWin::HoldInputs()
{
    std::string message;
    std::string notice;
    const std::string observations = project_.GetObsrvDir();
    inputs_ = qvdb::ReadNode(observations, &message, &notice);
    // No observation node at all: the catalogue's own failure tells it.
    if (!inputs_.Held() && !qvos::ResolveNodeFolder(observations).empty()) {
        startFailure_ = message;
        return sidOpenCatalogue;
    }
    if (!notice.empty())
        MesBoxC(1, session_.Handle(), notice, "");
    return 0;
}

// Uses one allocation of four slices of n_ floats each. The first three slices get the model
// arrays, in the order CopyModelArrays takes them: slice 0, then slice 2, then slice 1. The fourth
// slice is the coverage handed to dm_. For example, nx = 100 and nz = 50 give n_ = 5000 and 20000
// floats.
int TNazliMainWin::SetupModelArrays()
{
    const int nx = grid_.GetNx();
    const int nz = grid_.GetNz();
    n_ = nx * nz;
    // The multiplication is done in std::size_t; a failed resize is reported as
    // sidMemoryAllocation instead of throwing.
    if (!qvos::TryResize(arrays_, 4 * static_cast<std::size_t>(n_)))
        return sidMemoryAllocation;
    // Zeroing matters mainly for the coverage slice, which CopyModelArrays does not fill.
    std::fill(arrays_.begin(), arrays_.end(), 0.0f);
    float* x = arrays_.data();
    grid_.CopyModelArrays(x, x + 2 * n_, x + n_);
    ini_.Columns = nx;
    dm_.Nz = nz;
    dm_.Coverage = x + 3 * n_;
    dm_.CoverageSize = n_;
    return 0;
}

// The computational label shows twice the computational resolution. r is physical over
// computational, never below 2. The bar gets r - 2 steps, capped at kMaxResolutionSteps and at
// least 1. For example, c = 1 and physical = 10 give r = 10 and 8 steps, starting at step 2. With
// physical = 3, r - 2 = 1: the bar is disabled at 0 and the physical label repeats the
// computational text.
void TNazliMainWin::SetupResolution()
{
    const BCFPoint compu = project_.GetCompuRes();
    auto setup = [this](float c, float physical, QSlider* bar, QLabel* labC, QLabel* labP) {
        labC->setText(Q(project_.GetVarStr(2.0f * c, 'R')));
        labP->setText(Q(project_.GetVarStr(physical, 'R')));
        const double r = std::max(2.0, static_cast<double>(physical) / c);
        const int max = r - 2.0 >= kMaxResolutionSteps
                            ? kMaxResolutionSteps
                            : std::max(1, static_cast<int>(std::floor(r - 2.0)));
        // Blocks valueChanged while the range and value change. The tooltips are then set once, by
        // the explicit tbarChange calls after both axes are set up.
        const QSignalBlocker block(bar);
        bar->setRange(0, max);
        bar->setValue(max == 1 ? 0 : 2);
        bar->setEnabled(max > 1);
        if (max == 1)
            labP->setText(labC->text());
    };
    setup(compu.x, project_.Resolution.x, p_tbarXRR, p_labXResC, p_labXResP);
    setup(compu.y, project_.Resolution.y, p_tbarZRR, p_labZResC, p_labZResP);
    tbarChange(p_tbarXRR, 'X');
    tbarChange(p_tbarZRR, 'Z');
}

// Maps the bar position linearly from e, twice the computational resolution, at position 0 to the
// project's physical resolution at the maximum. For example, c = 1, p = 10, maximum 8 and position
// 2 give 2 + 2/8 * (10 - 2) = 4.
float TNazliMainWin::RayResolution(char axis) const
{
    const BCFPoint compu = project_.GetCompuRes();
    const bool x = axis == 'X';
    const QSlider* bar = x ? p_tbarXRR : p_tbarZRR;
    const double e = 2.0 * (x ? compu.x : compu.y);
    const double p = x ? project_.Resolution.x : project_.Resolution.y;
    // Position 0 returns e directly; this is also the only position of a disabled bar, whose
    // maximum is 1.
    if (bar->value() == 0)
        return static_cast<float>(e);
    return static_cast<float>(e + static_cast<double>(bar->value()) / bar->maximum() * (p - e));
}

void TNazliMainWin::tbarChange(QSlider* bar, char axis)
{
    // The tooltip shows the ray resolution of the current position in the project's own format.
    bar->setToolTip(Q(project_.GetVarStr(RayResolution(axis), 'R')));
}

// Rebuilds the tree so that row i stands for jobs_[i]. StartRun, labCCClick and the tests rely on
// that. Signals are blocked so that setting each check box does not reach lvJobItemChanged.
void TNazliMainWin::FillJobPage()
{
    const QSignalBlocker block(p_lvJob);
    p_lvJob->clear();
    p_imlWaves.clear();
    for (const TCJobRec& job : jobs_) {
        const bool data = !job.WithoutData();
        // A job with data gets its wave's colour with a black border; a job without data gets a
        // white swatch with a grey border.
        p_imlWaves.push_back(data ? Swatch(static_cast<TColor>(waves_.GetColor(job.WaveId)), 0)
                                  : Swatch(0xFFFFFF, 0xE0E0E0));
        auto* item = new QTreeWidgetItem(
            p_lvJob, QStringList{Q(TCJobList::WaveText(job)), Q(TCJobList::HorizonText(job)),
                                 Q(TCJobList::CCText(job)), Q(TCJobList::WaveTypeText(job))});
        item->setIcon(jcWave, p_imlWaves.back());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(jcWave, job.Checked ? Qt::Checked : Qt::Unchecked);
    }
    if (p_lvJob->topLevelItemCount() > 0)
        p_lvJob->setCurrentItem(p_lvJob->topLevelItem(0));
}

// Reacts to every item edit. Items outside jobs_ are ignored, and a check put on a job without
// data is taken back with a beep.
void TNazliMainWin::lvJobItemChanged(QTreeWidgetItem* item)
{
    const int row = p_lvJob->indexOfTopLevelItem(item);
    if (row < 0 || row >= static_cast<int>(jobs_.size()))
        return;
    // A job whose wave has no data is never run.
    if (jobs_[row].WithoutData() && item->checkState(jcWave) == Qt::Checked) {
        // Blocked so that unchecking the item does not fire itemChanged and call this method
        // again.
        const QSignalBlocker block(p_lvJob);
        item->setCheckState(jcWave, Qt::Unchecked);
        qvos::Beep();
    }
}

// With no current job, any key press on the tree beeps and is swallowed. An unmodified C opens the
// CC dialog. A click on empty space clears the current item, which disables the CC button through
// currentItemChanged. Everything else goes to the base filter.
bool TNazliMainWin::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == p_lvJob && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (!p_lvJob->currentItem()) {
            qvos::Beep();
            return true;
        }
        if (key->key() == Qt::Key_C && key->modifiers() == Qt::NoModifier) {
            labCCClick();
            return true;
        }
    } else if (watched == p_lvJob->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (!p_lvJob->itemAt(mouse->position().toPoint())) {
            p_lvJob->setCurrentItem(nullptr);
            p_lvJob->clearSelection();
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// Needs a current job that has a horizon. On acceptance the new value is stored for that row, and
// then the CC text of every row is rewritten from jobs_, not only the chosen one.
void TNazliMainWin::labCCClick()
{
    QTreeWidgetItem* item = p_lvJob->currentItem();
    const int row = item ? p_lvJob->indexOfTopLevelItem(item) : -1;
    if (row < 0 || jobs_[row].HorizonId == 0)
        return;
    TConvCoefDlg dialog(this, jobs_[row].HorizonId, jobs_[row].CC);
    W_PosCreatedForm(this, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (!RunCCDialog(dialog))
        return;
    jobs_.SetCC(static_cast<std::size_t>(row), dialog.Value());
    const QSignalBlocker block(p_lvJob);
    for (int i = 0; i < p_lvJob->topLevelItemCount(); ++i)
        p_lvJob->topLevelItem(i)->setText(jcCC, Q(TCJobList::CCText(jobs_[i])));
}

// Everything here derives from the state flags and the current item, so it can be called after any
// change. Abort is disabled while paused. Close and Start need a loaded node and no run. The tabs
// after the cover open only once the node is loaded.
void TNazliMainWin::UpdateControls()
{
    const bool running = InState(stRunning);
    const bool loaded = InState(stLoaded);
    p_panJob->setEnabled(!running);
    p_panRes->setEnabled(!running);
    p_panRecord->setEnabled(!running);
    p_bnStart->setEnabled(!running && loaded);
    p_bnPause->setEnabled(running);
    p_bnPause->setChecked(InState(stPaused));
    p_bnStop->setEnabled(running && !InState(stPaused));
    p_bnEsc->setEnabled(!running && loaded);
    for (int page = pgJob; page <= pgExec; ++page)
        p_pgcMain->setTabEnabled(page, loaded);
    QTreeWidgetItem* item = p_lvJob->currentItem();
    const int row = item ? p_lvJob->indexOfTopLevelItem(item) : -1;
    p_labCC->setEnabled(row >= 0 && row < static_cast<int>(jobs_.size()) &&
                        jobs_[row].HorizonId != 0);
}

// Pending events are processed before the check boxes and CC texts are copied back into jobs_. A
// job without data is never checked, and a job without a horizon always gets CC 1.0. strtof reads
// text it cannot parse as 0.
void TNazliMainWin::StartRun()
{
    QApplication::processEvents();
    for (int i = 0; i < p_lvJob->topLevelItemCount() && i < static_cast<int>(jobs_.size()); ++i) {
        QTreeWidgetItem* item = p_lvJob->topLevelItem(i);
        TCJobRec& job = jobs_[i];
        job.Checked = item->checkState(jcWave) == Qt::Checked && !job.WithoutData();
        job.CC = job.HorizonId != 0 ? std::strtof(item->text(jcCC).toStdString().c_str(), nullptr)
                                    : 1.0f;
    }
    if (jobs_.CheckedCount() == 0) {
        ErrorBox(NazliString(sidNoWaveChecked));
        p_pgcMain->setCurrentWidget(p_pgJob);
        p_lvJob->setFocus();
        return;
    }
    // Starts the change on the result files before any table is renewed, so every later failure
    // can roll back.
    if (!BeginResults())
        return;
    // The first run of the program starts from empty result tables; later ones add to them.
    if (!ownTables_ && !dm_.RenewResultTables()) {
        ErrorBox(WithReason(NazliString(sidComputedCatalogue), dm_.ErrorText()));
        RollBackResults();
        return;
    }
    // Recording is optional: if the video table cannot be opened, the box is unticked and the run
    // goes on without it.
    if (p_cbnRecord->isChecked()) {
        if (dm_.OpenVideoTable()) {
            dm_.ClearResultTables();
        } else {
            ErrorBox(NazliString(sidVideoTable));
            p_cbnRecord->setChecked(false);
        }
    }
    // For an inverse project with reflected or converted waves checked, the conversion point table
    // is required. Failing to open it rolls back and closes the window.
    if (project_.IsInvProj() && jobs_.HasCheckedReflectedConverted()) {
        if (!dm_.OpenConvPointTable()) {
            ErrorBox(NazliString(sidConvPointTable));
            RollBackResults();
            close();
            return;
        }
        dm_.ClearResultTables();
    }

    Enter(stRunning);
    UpdateControls();
    totalSeconds_ = 0;
    solvedWaves_.clear();
    ini_.X = arrays_.data();
    ini_.N = n_;
    ini_.Rx = RayResolution('X');
    ini_.Rz = RayResolution('Z');
    // Only the coverage slice is zeroed; the model slices stay as loaded.
    std::fill(arrays_.begin() + 3 * n_, arrays_.end(), 0.0f);
    // The maximum is at least 1 so that a run with no rays still has a valid range.
    p_ProgBar->setRange(0, std::max(1, jobs_.CheckedRays()));
    p_ProgBar->setValue(0);
    log_.Clear();
    TCRunHeader header;
    header.nodeName = project_.GetFullNodeName();
    header.jobs = &jobs_;
    header.xResolution = project_.GetVarStr(ini_.Rx, 'R');
    header.zResolution = project_.GetVarStr(ini_.Rz, 'R');
    header.xRatio = ini_.Rx / project_.Resolution.x;
    header.zRatio = ini_.Rz / project_.Resolution.y;
    header.recorded = p_cbnRecord->isChecked();
    header.sources = sources_;
    header.rays = jobs_.CheckedRays();
    log_.WriteHeader(header);
    p_labWave->clear();
    p_labSrc->clear();
    p_labRays->clear();
    // Set to -1 so that NextJob's search for the next checked job starts at row 0.
    current_ = -1;
    p_pgcMain->setCurrentWidget(p_pgExec);
    // The first job starts from the message loop, the same way every following job starts after
    // OnThreadEnd.
    qvos::PostMessage(session_.Handle(), kMsgNextJob, 0, 0);
}

// Runs when kMsgNextJob arrives. stStarted marks that a job was reached, which closeEvent reports.
// It skips unchecked rows, and past the last row it ends the run as a success. Otherwise it sets
// the job's wave, conversion vector and horizons in ini_ and dm_, writes the job to the log, and
// starts a new solver thread that reports to this window.
void TNazliMainWin::NextJob()
{
    if (!InState(stRunning))
        return;
    Enter(stStarted);
    // A shut-down that met the thread after its last message: no further job.
    if (InState(stShutDown)) {
        log_.AddBlank();
        log_.WriteString(sidInterruptedBySupervisor);
        EndRun(false);
        close();
        return;
    }
    int next = current_ + 1;
    while (next < static_cast<int>(jobs_.size()) && !jobs_[next].Checked)
        ++next;
    if (next >= static_cast<int>(jobs_.size())) {
        EndRun(true);
        return;
    }
    current_ = next;
    const TCJobRec& job = jobs_[current_];
    ini_.WaveCode = job.WaveId;
    // The conversion vector is built into the member cc_ because ini_.Horizons keeps a pointer to
    // it for the thread.
    ini_.Layer = jobs_.BuildConvVector(job.WaveId, cc_);
    ini_.Horizons = &cc_;
    dm_.WaveId = job.WaveId;
    p_labWave->setText(QString::number(job.WaveId));
    p_labSrc->clear();
    p_labRays->clear();
    log_.WriteJob(job, cc_, ini_.Layer);
    jobSeconds_ = 0;
    thread_ = CreateSolverThread(job.WaveId, dm_);
    thread_->ReportWindow = session_.Handle();
    thread_->IniGrid = &ini_;
    thread_->Record = p_cbnRecord->isChecked();
    thread_->Resume();
}

// pauseAtSource_ works once: it is reset before pausing, so the same source number does not pause
// again.
void TNazliMainWin::OnSource(int ordinal, int sourceId)
{
    p_labSrc->setText(OfText(ordinal, sources_));
    log_.WriteSource(ordinal, sources_, sourceId);
    if (pauseAtSource_ > 0 && ordinal == pauseAtSource_ && !InState(stPaused)) {
        pauseAtSource_ = 0;
        bnPauseClick();
    }
}

// Keeps the progress bar in steps. Each stReceivers report adds kReceiverReportStep, and
// stRaysTraced adds only the remainder raysToTrace_ % kReceiverReportStep. For example, 25 rays
// with a step of 10 and two receiver reports add 10 + 10 + 5. stSeconds has to arrive before
// stResult, which passes the stored seconds on.
void TNazliMainWin::OnStatus(int status, int value)
{
    switch (status) {
    case stRaysToTrace:
        raysToTrace_ = value;
        p_labWFE->setVisible(true);
        log_.WriteRaysToTrace(value);
        break;
    case stFieldReady:
        if (value == 1) {
            p_labWFE->setVisible(false);
            p_labRays->setText(OfText(0, raysToTrace_));
        }
        break;
    case stReceivers:
        p_labRays->setText(OfText(value, raysToTrace_));
        p_ProgBar->setValue(p_ProgBar->value() + kReceiverReportStep);
        break;
    case stRaysTraced:
        log_.WriteRaysTraced(value);
        p_labRays->setText(OfText(value, raysToTrace_));
        p_ProgBar->setValue(p_ProgBar->value() + raysToTrace_ % kReceiverReportStep);
        break;
    case stSeconds:
        jobSeconds_ = value;
        break;
    case stResult:
        OnThreadEnd(jobSeconds_, value);
        break;
    default:
        break;
    }
}

// Adds the job's seconds to the total, joins and frees the thread, then logs the job's end. A
// solved job adds its wave id and a comma to solvedWaves_ and posts the next job. Any other result
// ends the run as a failure and closes the window if a shut-down was requested.
void TNazliMainWin::OnThreadEnd(int seconds, int result)
{
    totalSeconds_ += seconds;
    if (thread_) {
        thread_->WaitFor();
        thread_.reset();
    }
    // A pause that the thread did not meet ends with its job: the next job runs unpaused.
    Leave(stPaused);
    UpdateControls();
    p_labWFE->setVisible(false);
    const TCJobRec& job = jobs_[current_];
    log_.WriteJobEnd(job.WaveId, result, seconds, InState(stShutDown), dm_.ErrorText());
    log_.WriteZeroTimePicks(dm_.ZeroTimePicks());
    if (result == trSolved) {
        solvedWaves_ += std::to_string(job.WaveId) + ",";
        qvos::Beep();
        qvos::PostMessage(session_.Handle(), kMsgNextJob, 0, 0);
        return;
    }
    qvos::Beep();
    EndRun(false);
    if (InState(stShutDown))
        close();
}

// On success it saves the solved wave list and the coverage; otherwise it rolls the result files
// back. It then writes the log, and the change is committed last. The commit's result becomes
// ownTables_, so the next StartRun skips renewing the tables.
void TNazliMainWin::EndRun(bool success)
{
    Leave(stRunning);
    Leave(stPaused);
    UpdateControls();
    // The results go first: a log that cannot be written must not cost the solved waves or
    // the coverage.
    std::string notListed;
    if (success) {
        notListed = SaveSolvedWaves();
        if (!notListed.empty()) {
            log_.AddBlank();
            log_.Add(kWavesNotListed);
            log_.Add(notListed);
        }
        WriteCoverage();
    } else {
        RollBackResults();
        log_.AddBlank();
        log_.Add(kEarlierResultsKept);
    }
    const std::string node = session_.NodeFolder();
    if (!log_.WriteEndAndSave(totalSeconds_, node))
        ErrorBox("Cannot create file \"" + qvos::JoinPath(node, sn::kNazliLogFile) + "\".");
    if (results_) {
        ownTables_ = session_.CommitChange(*results_);
        results_.reset();
    }
    // Shown after the commit so the box does not hold back the commit of the kept results.
    if (!notListed.empty())
        ErrorBox(std::string(kWavesNotListed) + "\n" + notListed);
}

// Lists the files the change may replace; the settings and log names have their first character
// dropped. symlink_status does not follow links, so the log is included only as a regular file or
// when it does not exist yet. On failure the error is shown and no change is kept.
bool TNazliMainWin::BeginResults()
{
    std::vector<std::string> files = {
        sn::kRayTimeTable,   sn::kRayPathTable, sn::kVideoTable,
        sn::kConvPointTable, sn::kModelTable,   std::string(sn::kLocalSettingsFile).substr(1)};
    // The log joins the change only where it can be kept; one that cannot be written costs
    // no result.
    const std::string log = std::string(sn::kNazliLogFile).substr(1);
    std::error_code ec;
    const auto type =
        std::filesystem::symlink_status(qvos::JoinPath(session_.NodeFolder(), log), ec).type();
    if (type == std::filesystem::file_type::regular ||
        type == std::filesystem::file_type::not_found)
        files.push_back(log);
    results_ = std::make_unique<qvdb::NodeChange>(session_.NodeFolder());
    if (results_->Begin(files))
        return true;
    ErrorBox(results_->Error());
    results_.reset();
    return false;
}

// Does nothing without a begun change. The four result tables are closed before the rollback, and
// afterwards only the ray catalogue and path tables are opened again. An open error is shown
// rather than thrown.
void TNazliMainWin::RollBackResults()
{
    if (!results_)
        return;
    // The files go back under the tables: they are closed first and opened again after.
    for (qvdb::Table* t : {&dm_.p_tabRCat, &dm_.p_tabPath, &dm_.p_tabVideo, &dm_.p_tabConvp})
        t->Close();
    if (!results_->Rollback())
        ErrorBox(results_->Error());
    results_.reset();
    try {
        dm_.p_tabRCat.Open();
        dm_.p_tabPath.Open();
    } catch (const std::exception& e) {
        ErrorBox(e.what());
    }
}

// Drops the trailing comma, so "3,7," is written as "3,7". Returns the exception text when the
// settings cannot be written, and an empty string when they were written or nothing was solved.
std::string TNazliMainWin::SaveSolvedWaves()
{
    if (solvedWaves_.empty())
        return {};
    try {
        qvset::IniFile ini = qvset::NodeSettings(session_.NodeFolder());
        ini.WriteString("NAZLI", "FENNOWaves", solvedWaves_.substr(0, solvedWaves_.size() - 1));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Hands the coverage slice to the model filer in slot 7 and writes it back. A filer that did not
// open, an UpdateFA failure or an exception all end in one error box with the reason.
void TNazliMainWin::WriteCoverage()
{
    bool ok = false;
    std::string why;
    try {
        TCModelFiler filer(session_.NodeFolder(), false, 'w', &why);
        filer.fa[7] = arrays_.data() + 3 * n_;
        ok = filer.opened && filer.UpdateFA(&why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!ok)
        ErrorBox(WithReason(NazliString(sidCoverageError), why));
}

// Toggles between suspending and resuming the thread, and does nothing when no run or thread
// exists. UpdateControls always resets the button's checked state from stPaused, undoing the
// toggle a click makes when nothing changed.
void TNazliMainWin::bnPauseClick()
{
    if (InState(stRunning) && thread_) {
        if (InState(stPaused)) {
            Leave(stPaused);
            thread_->Resume();
        } else {
            Enter(stPaused);
            thread_->Suspend();
        }
    }
    UpdateControls();
}

void TNazliMainWin::bnStopClick()
{
    // Only asks the thread to stop; the window's state is left unchanged here.
    if (thread_)
        thread_->Terminate();
}

void TNazliMainWin::bnHelpClick()
{
    // currentIndex is -1 without a current tab, so the index is clamped to 0 before indexing
    // kPageTopics.
    const int page = std::max(0, p_pgcMain->currentIndex());
    S2_DisplayHelpTopic(session_.Handle(), S2_GetConHelpType(), kPageTopics[page]);
}

void TNazliMainWin::bnAboutClick()
{
    DisplayAboutDlg(this);
}

// A close during a run is refused. Otherwise it passes on whether a loaded node reached a job,
// removes empty result tables if the node was loaded, and tells the session before accepting.
void TNazliMainWin::closeEvent(QCloseEvent* e)
{
    if (InState(stRunning)) {
        e->ignore();
        return;
    }
    const bool worked = InState(stLoaded) && InState(stStarted);
    if (InState(stLoaded))
        dm_.DeleteEmptyResultTables();
    session_.PostClose(worked);
    e->accept();
}

// What a test may ask and do (projectmanager/ipc/test_control.h). Actions that may open
// boxes or nested loops run after the answer.
void TNazliMainWin::RegisterTestControl()
{
    TCTestControl& test = session_.TestControl();
    // Maps a row number to its tree item, or nullptr when the row is out of range; every row-based
    // query and action goes through it.
    auto item = [this](std::int64_t row) -> QTreeWidgetItem* {
        return row >= 0 && row < p_lvJob->topLevelItemCount()
                   ? p_lvJob->topLevelItem(static_cast<int>(row))
                   : nullptr;
    };
    // Wraps a reader that takes no argument into the query form, which ignores its argument.
    auto value = [&test](TCTestQuery code, std::function<std::int64_t()> read) {
        test.Query(code, [read = std::move(read)](std::int64_t) { return read(); });
    };

    value(tqState, [this] { return std::int64_t(state_); });
    value(tqXMax, [this] { return std::int64_t(p_tbarXRR->maximum()); });
    value(tqXPos, [this] { return std::int64_t(p_tbarXRR->value()); });
    value(tqXEnabled, [this] { return std::int64_t(p_tbarXRR->isEnabled()); });
    value(tqZMax, [this] { return std::int64_t(p_tbarZRR->maximum()); });
    value(tqZPos, [this] { return std::int64_t(p_tbarZRR->value()); });
    value(tqZEnabled, [this] { return std::int64_t(p_tbarZRR->isEnabled()); });
    // The resolution is scaled by 1e6 and rounded so it fits the integer answer; for example, 0.25
    // becomes 250000.
    value(tqXRR, [this] { return std::int64_t(std::llround(RayResolution('X') * 1e6)); });
    value(tqZRR, [this] { return std::int64_t(std::llround(RayResolution('Z') * 1e6)); });
    value(tqJobs, [this] { return std::int64_t(p_lvJob->topLevelItemCount()); });
    value(tqPage, [this] { return std::int64_t(p_pgcMain->currentIndex()); });
    value(tqProgress, [this] { return std::int64_t(p_ProgBar->value()); });
    value(tqProgressMax, [this] { return std::int64_t(p_ProgBar->maximum()); });
    // Returns the row's CC times 1000, rounded; for example, "0.5" gives 500. An empty CC or a
    // missing row gives -1.
    test.Query(tqCC, [item](std::int64_t row) -> std::int64_t {
        if (QTreeWidgetItem* it = item(row); it && !it->text(jcCC).isEmpty())
            return std::llround(it->text(jcCC).toDouble() * 1000.0);
        return -1;
    });
    test.Query(tqChecked, [item](std::int64_t row) -> std::int64_t {
        if (QTreeWidgetItem* it = item(row))
            return it->checkState(jcWave) == Qt::Checked;
        return -1;
    });
    // Packs the enabled state of each listed control into one bit mask.
    value(tqControls, [this] {
        const std::pair<const QWidget*, TCTestControlBit> controls[] = {
            {p_bnStart, tcStart},    {p_bnPause, tcPause}, {p_bnStop, tcAbort},
            {p_bnEsc, tcClose},      {p_panJob, tcJobs},   {p_panRes, tcResolution},
            {p_panRecord, tcRecord}, {p_labCC, tcChangeCC}};
        std::int64_t bits = 0;
        for (const auto& [control, bit] : controls)
            if (control->isEnabled())
                bits |= bit;
        return bits;
    });

    // arg packs the row and the state as row * 2 + state; for example, 7 checks row 3 and 6
    // unchecks it.
    test.Action(taCheck, [item](std::int64_t arg) -> std::int64_t {
        if (QTreeWidgetItem* it = item(arg / 2))
            it->setCheckState(jcWave, arg % 2 ? Qt::Checked : Qt::Unchecked);
        return 0;
    });
    test.Action(taStart, [this](std::int64_t) -> std::int64_t {
        QTimer::singleShot(0, this, [this] { p_bnStart->click(); });
        return 0;
    });
    test.Action(taPause, [this](std::int64_t) -> std::int64_t {
        bnPauseClick();
        return 0;
    });
    test.Action(taAbort, [this](std::int64_t) -> std::int64_t {
        p_bnStop->click();
        return 0;
    });
    test.Action(taClose, [this](std::int64_t) -> std::int64_t {
        QTimer::singleShot(0, this, [this] { close(); });
        return 0;
    });
    // The high 32 bits of arg give the row and the low 32 bits the CC times 1e6; for example, (2
    // << 32) | 500000 sets row 2 to 0.5. The dialog runner is swapped for one that types the text
    // and accepts only when OK is enabled. The original runner is restored afterwards, and the OK
    // state is returned.
    test.Action(taChangeCC, [this, item](std::int64_t arg) -> std::int64_t {
        QTreeWidgetItem* it = item(arg >> 32);
        if (!it)
            return -1;
        p_lvJob->setCurrentItem(it);
        const std::string text = fmt::format("{:g}", static_cast<double>(arg & 0xFFFFFFFF) / 1e6);
        bool okEnabled = false;
        const auto saved = RunCCDialog;
        RunCCDialog = [&](TConvCoefDlg& dialog) {
            dialog.p_edCC->SetText(text);
            okEnabled = dialog.p_bnOk->isEnabled();
            return okEnabled;
        };
        labCCClick();
        RunCCDialog = saved;
        return okEnabled;
    });
    test.Action(taPauseAtSource, [this](std::int64_t source) -> std::int64_t {
        pauseAtSource_ = static_cast<int>(source);
        return 0;
    });
    // Writes the window's visible texts as key=value lines to the test file with ".txt" added, and
    // returns whether the stream is still good.
    test.Action(taDump, [this, file = test.File()](std::int64_t) -> std::int64_t {
        std::ofstream out(file + ".txt");
        out << "caption=" << windowTitle().toStdString() << "\n"
            << "title=" << QApplication::applicationDisplayName().toStdString() << "\n"
            << "load=" << p_labLoad->text().toStdString() << "\n"
            << "node=" << p_labNode->text().toStdString() << "\n"
            << "xresc=" << p_labXResC->text().toStdString() << "\n"
            << "xresp=" << p_labXResP->text().toStdString() << "\n"
            << "zresc=" << p_labZResC->text().toStdString() << "\n"
            << "zresp=" << p_labZResP->text().toStdString() << "\n"
            << "xhint=" << p_tbarXRR->toolTip().toStdString() << "\n"
            << "pause=" << p_bnPause->text().toStdString() << "\n";
        return out.good();
    });
    // A page above 0 selects that tab, and 0 or below selects the Execution tab. Events are
    // processed so the tab is drawn before the whole primary screen is saved as a PNG.
    test.Action(taScreenshot, [this, file = test.File()](std::int64_t page) -> std::int64_t {
        p_pgcMain->setCurrentIndex(page > 0 ? static_cast<int>(page) : pgExec);
        QApplication::processEvents();
        return QApplication::primaryScreen()->grabWindow(0).save(Q(file + ".png"));
    });
    test.Action(taRecord, [this](std::int64_t on) -> std::int64_t {
        p_cbnRecord->setChecked(on != 0);
        return 0;
    });
}
