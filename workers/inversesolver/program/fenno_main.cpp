/*
 * Runs the main window of the inverse-problem program. Its five tabs take the run settings, check
 * them, and hand them to TFennoDM, which prepares the solver's input. The bound solver then runs
 * on a worker thread, and the solution goes back into the node at the end. LoadOnStart runs on the
 * session's start message. Start goes through CheckControls, TakeSettings, PrepareRun and
 * StartThread. The worker's progress and end posts come back through Dispatch to OnProgress and
 * OnRunEnd on the UI thread. flags_ holds the run state that both the controls and the test
 * queries read.
 */
#include "workers/inversesolver/program/fenno_main.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/text_core.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engines/inversion/progress.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/byte_io.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/shared_block.h"
#include "platform/os/text_file.h"
#include "platform/ui/close_hold.h"
#include "projectmanager/ipc/module_session.h"
#include "workers/inversesolver/fenno_dm.h"
#include "workers/inversesolver/fenno_strings.h"
#include "workers/inversesolver/run_log.h"

using namespace fenno;
using qvbase::FloatToStrFixed;
using qvset::IniFile;

namespace
{

// The name of the shared block that carries the stop flag and this window's handle to the solver
// library (see CreateProgressBlock).
constexpr const char* kBlockName = "FENNOMainWinInfo0";
// The node's files a run writes.
constexpr const char* kModelTable = "model.db";
// Together with kModelTable and kLogFile, these are the node files that OnRunEnd changes as one
// NodeChange.
constexpr const char* kSettingsFile = "local2.set";
constexpr const char* kLogFile = "log.fenno";
// Help topics of the pages and the window's own context while each page is shown.
constexpr unsigned kPageHelp[] = {320, 320, 32002, 32003, 32004};
// Both tables have one entry per tab, in the order BuildPages adds the five tabs. kPageHelp is
// indexed by p_bnHelpClick and kWindowHelp by F1 in eventFilter.
constexpr unsigned kWindowHelp[] = {630, 63002, 63003, 63004, 63004};

// CheckControls takes the first and last items of each list as the accepted range. For example,
// the regularization parameter must lie in [0.01, 25.0].
const QStringList kAlphaItems = {"0.01", "0.03", "0.05", "0.07", "0.1", "0.3",
                                 "0.5",  "0.7",  "1.0",  "2.0",  "3.0", "5.0",
                                 "7.0",  "10.0", "15.0", "20.0", "25.0"};
const QStringList kBetaItems = {"0.01", "0.02", "0.03", "0.05", "0.1",  "0.3",  "0.5",  "0.8",
                                "1.0",  "3.0",  "5.0",  "7.0",  "10.0", "15.0", "20.0", "25.0"};
const QStringList kEpsItems = {"0.0001", "0.0005", "0.001", "0.005", "0.01", "0.05", "0.1", "0.5"};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
std::string S(const QString& s)
{
    return s.toStdString();
}

// A number typed into a control; nothing for an empty or unreadable text.
std::optional<double> Number(const QString& text)
{
    return qvos::ParseDouble(S(text));
}

// An infinity as a control shows it ("INF", "-inf"): a value out of any range, not a text
// that is no number.
bool IsInfinityText(const QString& text)
{
    // For example, " -INF " trims to "-INF", loses its sign and then matches "inf" with case
    // ignored.
    const std::string whole = S(text);
    std::string_view t = qvos::Trim(whole);
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    return qvos::EqualNoCase(t, "inf") || qvos::EqualNoCase(t, "infinity");
}

QComboBox* MakeCombo(QWidget* parent, const QStringList& items, int maxLength)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->addItems(items);
    // NoInsert keeps typed values out of the list, so item 0 and the last item stay the range ends
    // that CheckControls reads.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(maxLength);
    return c;
}

TSEdit* MakeEdit(QWidget* parent, int maxLength)
{
    auto* e = new TSEdit(parent);
    e->EditKind = ekUFloat;
    // A length of 0 leaves the editor's own limit, as for V1 and V2.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLabel* MakePanel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setWordWrap(true);
    l->setMinimumHeight(60);
    return l;
}

} // namespace

TFennoMainWin::TFennoMainWin(TFennoDM& dm, TCModuleSession& session, QWidget* parent)
    : QMainWindow(parent), dm_(dm), session_(session)
{
    QApplication::setApplicationName("FENNOP: QuorvelRZ");
    setWindowTitle("FENNOP : Tomography Inverse Problem Solver");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    BuildPages();
    // The layout must exist before sizeHint is read; the fixed size is never smaller than 560 by
    // 440.
    setFixedSize(sizeHint().expandedTo(QSize(560, 440)));
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The preparation's steps reach the bar directly: it runs on this thread.
    dm_.SetProgressSink([this](int steps) { AdvanceBar(steps); });
    session_.SetCommandHook([this](const TCInterProcMes& r) { return OnManagerCommand(r); });
    RegisterTestControl();
    // The session asks through this whether a run is under way; the answer is the rfRunning flag.
    session_.SetWorkUnderWay([this] { return Has(rfRunning); });
    session_.Attach(this, [this](const qvos::Message& m) { return Dispatch(m); });
    // The solver library cannot be held from outside: a paused run waits where its thread
    // posts a progress report to this window.
    qvos::SetWindowPostHook(Handle(), [this](const qvos::Message& m) {
        // Any message other than a progress report passes at once. A progress report passes on
        // run_.Check()'s answer.
        return m.message != kFennoProgress || run_.Check();
    });
}

TFennoMainWin::~TFennoMainWin()
{
    // A window destroyed with a run under way lets the library end before the record goes.
    if (thread_.joinable()) {
        SetStopFlag();
        // A held report of the ending run is dropped: no window is left to take it.
        run_.Stop();
        thread_.join();
    }
    // Both hooks capture this, so clearing them keeps later posts and manager commands from
    // calling into a destroyed window.
    qvos::SetWindowPostHook(Handle(), {});
    session_.SetCommandHook({});
}

qvos::WindowHandle TFennoMainWin::Handle() const
{
    return session_.Handle();
}

void TFennoMainWin::BuildPages()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    p_pgcMain = new QTabWidget(central);
    outer->addWidget(p_pgcMain);

    // The tabs are added in a fixed order: cover 0, Method 1, Parameters 2, Constraints 3,
    // Execution 4. The help tables and p_pgcMainChange rely on these indices.
    p_pgCover = new QWidget;
    {
        auto* l = new QVBoxLayout(p_pgCover);
        auto* title = new QLabel("FENNOP\nTomography Inverse Problem Solver", p_pgCover);
        title->setAlignment(Qt::AlignCenter);
        QFont f = title->font();
        f.setPointSize(f.pointSize() + 4);
        f.setBold(true);
        title->setFont(f);
        p_labNode = new QLabel(p_pgCover);
        p_labNode->setAlignment(Qt::AlignCenter);
        p_labLoad = new QLabel("...Loading and analyzing data ...", p_pgCover);
        p_labLoad->setAlignment(Qt::AlignCenter);
        p_labAbout = new QLabel("<a href=\"about\">About the program</a>", p_pgCover);
        p_labAbout->setAlignment(Qt::AlignCenter);
        connect(p_labAbout, &QLabel::linkActivated, this, [this] { p_labAboutClick(); });
        l->addStretch();
        l->addWidget(title);
        l->addWidget(p_labNode);
        l->addWidget(p_labLoad);
        l->addStretch();
        l->addWidget(p_labAbout);
    }
    p_pgcMain->addTab(p_pgCover, "FENNOP");

    p_pgMethod = new QWidget;
    {
        auto* l = new QVBoxLayout(p_pgMethod);
        l->addWidget(new QLabel("Regularized least-squares method (RLSM):", p_pgMethod));
        p_cbMethod = new QComboBox(p_pgMethod);
        // The combo index from 0 to 2 is the Method value that TakeSettings stores. No selection
        // (-1) stands for back projection.
        p_cbMethod->addItems({"Damping", "Damping & Smoothing", "Damping & Evenning"});
        p_cbnBack =
            new QCheckBox("Use, instead, Back Projection method for rough evaluation.", p_pgMethod);
        p_panComment = MakePanel(p_pgMethod);
        p_labComment = new QLabel(p_pgMethod);
        p_labComment->setWordWrap(true);
        l->addWidget(p_cbMethod);
        l->addWidget(p_cbnBack);
        l->addWidget(p_panComment);
        l->addWidget(p_labComment);
        l->addStretch();
        connect(p_cbMethod, &QComboBox::currentIndexChanged, this, [this] { p_cbMethodChange(); });
        connect(p_cbnBack, &QCheckBox::clicked, this, [this] { p_cbnBackClick(); });
    }
    p_pgcMain->addTab(p_pgMethod, "Method");

    p_pgPrms = new QWidget;
    {
        auto* l = new QVBoxLayout(p_pgPrms);
        p_panPrmR = new QWidget(p_pgPrms);
        auto* g = new QGridLayout(p_panPrmR);
        p_cbAlpha = MakeCombo(p_panPrmR, kAlphaItems, 5);
        p_cbBeta = MakeCombo(p_panPrmR, kBetaItems, 5);
        g->addWidget(new QLabel("Regularization parameter:", p_panPrmR), 0, 0);
        g->addWidget(p_cbAlpha, 0, 1);
        g->addWidget(new QLabel("Evenning factor:", p_panPrmR), 1, 0);
        g->addWidget(p_cbBeta, 1, 1);
        l->addWidget(p_panPrmR);

        p_panFluct = new QWidget(p_pgPrms);
        auto* f = new QGridLayout(p_panFluct);
        auto* text = new QLabel("FENNO  can  ignore  all  rays  with  relative  time error  Er   "
                                "satisfying:   | Er |  > Eo.",
                                p_panFluct);
        text->setWordWrap(true);
        p_cbnThres = new QCheckBox("Filter off ray with error fluctuations", p_panFluct);
        p_edThres = MakeEdit(p_panFluct, 6);
        f->addWidget(text, 0, 0, 1, 3);
        f->addWidget(p_cbnThres, 1, 0);
        f->addWidget(new QLabel("Eo", p_panFluct), 1, 1, Qt::AlignRight);
        f->addWidget(p_edThres, 1, 2);
        l->addWidget(p_panFluct);

        p_panComp = new QWidget(p_pgPrms);
        auto* c = new QGridLayout(p_panComp);
        p_cbEps = MakeCombo(p_panComp, kEpsItems, 6);
        // The value moves in steps of 25 between 25 and 5000, and the spin edit's own text editor
        // is disabled. A double-click sets the value to 200.
        p_sedIter = new TCSpinEdit(p_panComp);
        p_sedIter->SetMinValue(25);
        p_sedIter->SetMaxValue(5000);
        p_sedIter->SetIncrement(25);
        p_sedIter->SetEditorEnabled(false);
        c->addWidget(new QLabel("Computational accuracy:", p_panComp), 0, 0);
        c->addWidget(p_cbEps, 0, 1);
        c->addWidget(new QLabel("Limit number of iterations:", p_panComp), 1, 0);
        c->addWidget(p_sedIter, 1, 1);
        l->addWidget(p_panComp);
        l->addStretch();
        connect(p_cbnThres, &QCheckBox::clicked, this, [this] { p_cbnThresClick(); });
    }
    p_pgcMain->addTab(p_pgPrms, "Parameters");

    p_pgConstr = new QWidget;
    {
        auto* l = new QVBoxLayout(p_pgConstr);
        p_cbnConstr = new QCheckBox("Interval constraints", p_pgConstr);
        l->addWidget(p_cbnConstr);
        p_panCon = new QWidget(p_pgConstr);
        auto* g = new QGridLayout(p_panCon);
        p_rbnAbs = new QRadioButton("Absolute:  V1, V2  are defined in velocity units", p_panCon);
        p_rbnRel = new QRadioButton("Relative:   V1 < V by  P1%,    V2  > V  by  P2% ", p_panCon);
        p_edV1 = MakeEdit(p_panCon, 0);
        p_edV2 = MakeEdit(p_panCon, 0);
        p_edP1 = MakeEdit(p_panCon, 5);
        p_edP2 = MakeEdit(p_panCon, 5);
        // The less-than-or-equal sign (character 163 of the Symbol font).
        p_labLE1 = new QLabel(QString(QChar(0x2264)) + "  V  " + QChar(0x2264), p_panCon);
        p_labLE2 = new QLabel(QString(QChar(0x2264)) + "  V  " + QChar(0x2264), p_panCon);
        g->addWidget(p_rbnAbs, 0, 0, 1, 3);
        g->addWidget(p_edV1, 1, 0);
        g->addWidget(p_labLE1, 1, 1, Qt::AlignCenter);
        g->addWidget(p_edV2, 1, 2);
        g->addWidget(p_rbnRel, 2, 0, 1, 3);
        g->addWidget(p_edP1, 3, 0);
        g->addWidget(p_labLE2, 3, 1, Qt::AlignCenter);
        g->addWidget(p_edP2, 3, 2);
        l->addWidget(p_panCon);
        p_labVRange = new QLabel(p_pgConstr);
        p_labVRange->setAlignment(Qt::AlignCenter);
        l->addWidget(p_labVRange);
        p_cbnFix = new QCheckBox("Apply \"fix V\" constraints", p_pgConstr);
        p_labFix = new QLabel("(There are fixed cells in grid)", p_pgConstr);
        l->addWidget(p_cbnFix);
        l->addWidget(p_labFix);
        l->addStretch();
        // These buttons reuse p_cbnThresClick, which only calls UpdateControls, so the edits that
        // depend on them are enabled or disabled again.
        for (QAbstractButton* b :
             std::initializer_list<QAbstractButton*>{p_cbnConstr, p_rbnAbs, p_rbnRel, p_cbnFix})
            connect(b, &QAbstractButton::clicked, this, [this] { p_cbnThresClick(); });
    }
    p_pgcMain->addTab(p_pgConstr, "Constraints");

    p_pgExec = new QWidget;
    {
        auto* l = new QVBoxLayout(p_pgExec);
        auto* buttons = new QHBoxLayout;
        p_bnStart = new QPushButton("Start", p_pgExec);
        p_bnPause = new QPushButton("Pause", p_pgExec);
        // The button is checkable so it can show a held run. UpdateControls keeps its checked
        // state equal to rfPaused.
        p_bnPause->setCheckable(true);
        p_bnStop = new QPushButton("Abort", p_pgExec);
        buttons->addWidget(p_bnStart);
        buttons->addWidget(p_bnPause);
        buttons->addWidget(p_bnStop);
        buttons->addStretch();
        l->addLayout(buttons);
        p_labProg = new QLabel(p_pgExec);
        p_ProgBar = new QProgressBar(p_pgExec);
        p_ProgBar->setTextVisible(false);
        p_labIter = new QLabel(p_pgExec);
        l->addWidget(p_labProg);
        l->addWidget(p_ProgBar);
        l->addWidget(p_labIter);
        p_memLog = new QPlainTextEdit(p_pgExec);
        p_memLog->setReadOnly(true);
        p_memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        l->addWidget(p_memLog);
        connect(p_bnStart, &QPushButton::clicked, this, [this] { p_bnStartClick(); });
        connect(p_bnPause, &QPushButton::clicked, this, [this] { p_bnPauseClick(); });
        connect(p_bnStop, &QPushButton::clicked, this, [this] { p_bnStopClick(); });
    }
    p_pgcMain->addTab(p_pgExec, "Execution");

    auto* below = new QHBoxLayout;
    p_bnHelp = new QPushButton("Help", central);
    p_bnDef = new QPushButton("Defaults", central);
    p_bnDef->setToolTip("Load default task");
    p_bnEsc = new QPushButton("Close", central);
    p_bnEsc->setToolTip("Terminates the application");
    below->addWidget(p_bnHelp);
    below->addStretch();
    below->addWidget(p_bnDef);
    below->addWidget(p_bnEsc);
    outer->addLayout(below);
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    connect(p_bnDef, &QPushButton::clicked, this, [this] { p_bnDefClick(); });
    connect(p_bnEsc, &QPushButton::clicked, this, [this] { p_bnEscClick(); });
    connect(p_pgcMain, &QTabWidget::currentChanged, this, [this](int i) { p_pgcMainChange(i); });

    // The combos' line edits are filtered for double-clicks, which restore defaults, and for key
    // presses, which are checked as number input.
    for (QComboBox* c : {p_cbAlpha, p_cbBeta, p_cbEps})
        c->lineEdit()->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{p_edThres, p_edV1, p_edV2, p_edP1, p_edP2,
                                                      p_sedIter, p_sedIter->Editor()})
        w->installEventFilter(this);
    // Context menus are suppressed on every page, panel and label; F1 anywhere asks for the
    // help of the page shown.
    for (QWidget* w : central->findChildren<QWidget*>()) {
        w->setContextMenuPolicy(Qt::NoContextMenu);
        w->installEventFilter(this);
    }
    setCentralWidget(central);
}

bool TFennoMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // Every double-click on a watched widget goes to the default handler, which acts only for the
    // controls it knows. Returning false lets the widget still handle the click.
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (watched == p_sedIter || watched == p_sedIter->Editor())
            p_sedIterDblClick();
        else
            p_cbAlphaDblClick(qobject_cast<QWidget*>(watched));
        return false;
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
        // The key is consumed. An index of -1 (no tab shown) is clamped to entry 0.
        p_ApEventHelp(kWindowHelp[std::max(0, p_pgcMain->currentIndex())]);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        for (QComboBox* c : {p_cbAlpha, p_cbBeta, p_cbEps}) {
            if (watched != c->lineEdit())
                continue;
            const QString t = static_cast<QKeyEvent*>(e)->text();
            // Only a single printable ASCII character is checked, so Backspace, arrows and the
            // like pass through. Returning true drops a key that p_cbAlphaKeyPress rejects.
            if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127)
                return !p_cbAlphaKeyPress(c, static_cast<char>(t[0].unicode()));
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

std::int64_t TFennoMainWin::Dispatch(const qvos::Message& m)
{
    switch (m.message) {
    case kStartMessageSolvers:
        // The session's start message triggers loading once the window is up and able to show the
        // cover page.
        LoadOnStart();
        return 0;
    case kFennoPrepStep:
        AdvanceBar(static_cast<int>(m.lParam));
        return 0;
    case kFennoRunEnd:
        // lParam carries the solver's int32 result as an unsigned 32-bit value, and the double
        // cast gives the sign back. For example, -1 is posted as 0xFFFFFFFF and reads back as -1.
        OnRunEnd(static_cast<std::int32_t>(static_cast<std::uint32_t>(m.lParam)));
        return 0;
    case kFennoProgress:
        OnProgress(static_cast<int>(m.lParam));
        return 0;
    default:
        return 0;
    }
}

// What a test may ask and do (projectmanager/ipc/test_control.h).
void TFennoMainWin::RegisterTestControl()
{
    TCTestControl& test = session_.TestControl();
    // The answer is the run flags as a bit set. For example, loaded and running gives 1 | 4 = 5.
    test.Query(tqState, [this](std::int64_t) { return std::int64_t(flags_); });
    test.Action(taStart, [this](std::int64_t) -> std::int64_t {
        p_bnStartClick();
        return 0;
    });
    test.Action(taPause, [this](std::int64_t) -> std::int64_t {
        p_bnPauseClick();
        return 0;
    });
    test.Action(taAbort, [this](std::int64_t) -> std::int64_t {
        p_bnStopClick();
        return 0;
    });
    test.Action(taMethod, [this](std::int64_t method) -> std::int64_t {
        // A negative method selects back projection in the same way as ticking the box. Any other
        // value is taken as the combo index, followed by the usual control update.
        if (static_cast<std::int32_t>(method) < 0) {
            p_cbnBack->setChecked(true);
            p_cbnBackClick();
        } else {
            p_cbnBack->setChecked(false);
            p_cbMethod->setCurrentIndex(static_cast<int>(method));
            UpdateControls();
        }
        return 0;
    });
}

void TFennoMainWin::AdvanceBar(int steps)
{
    // Clamped at the maximum. For example, with a maximum of 104, a value of 103 and 3 steps, the
    // bar shows 104.
    p_ProgBar->setValue(std::min(p_ProgBar->maximum(), p_ProgBar->value() + steps));
}

void TFennoMainWin::Set(TFennoRunFlag f, bool on)
{
    // Sets or clears one bit and leaves the other flags as they are.
    flags_ = on ? (flags_ | f) : (flags_ & ~static_cast<unsigned>(f));
}

void TFennoMainWin::Error(const std::string& text)
{
    MesBoxC(0, Handle(), text, "");
}

std::string TFennoMainWin::WithReason(const std::string& text) const
{
    const std::string& reason = dm_.ErrorText();
    // The data module's last failure reason, when it has one, goes on its own line below the text.
    return reason.empty() ? text : text + "\n" + reason;
}

std::string TFennoMainWin::VarStr(float v) const
{
    return dm_.Project().GetVarStr(v, 'V');
}

void TFennoMainWin::LoadOnStart()
{
    // The repaint lets the cover page show its loading label before the blocking reads below.
    repaint();
    std::string message;
    std::string notice;
    // The node's inputs are read from the parent folder. If they are not held, the message is
    // shown and the window closes before any data are loaded.
    inputs_ = qvdb::ReadNode(dm_.ParentFolder(), &message, &notice);
    if (!inputs_.Held()) {
        Error(message);
        close();
        return;
    }
    if (!notice.empty())
        MesBoxC(1, Handle(), notice, "");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    // LoadData runs on the UI thread, so the window is disabled and shows a wait cursor meanwhile.
    // A nonzero result is the string id of the failure.
    const int r = dm_.LoadData();
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (r != 0) {
        Error(WithReason(FennoString(r)));
        close();
        return;
    }
    ShowSettings();
    UpdateControls();
    qvos::Beep();
    // rfLoaded is set last. Until then p_pgcMainChange keeps the cover tab and p_bnStartClick does
    // nothing.
    Set(rfLoaded, true);
}

void TFennoMainWin::ShowSettings()
{
    // The data module's defaults come first, then the settings file overrides the keys it holds.
    // Load does not read Threshold, V1 or V2, so they stay the defaults.
    settings_ = dm_.DefaultSettings();
    settings_.Load(S2_GetCmnInifFile());
    ShowControls();
}

void TFennoMainWin::ShowControls()
{
    const TCFennoSettings& s = settings_;
    p_labNode->setText(Q("[ " + dm_.Project().GetFullNodeName() + " ]"));
    p_labLoad->setText(FennoString(kStrDataLoaded));
    {
        const QSignalBlocker block(p_cbMethod);
        // A Method outside 0 to 2 (back projection is -1) shows no selection. The blocker keeps
        // p_cbMethodChange from running while the method is being set.
        p_cbMethod->setCurrentIndex(s.Method >= 0 && s.Method <= 2 ? s.Method : -1);
    }
    p_cbnBack->setChecked(s.Method == -1);
    // Recording the shown method keeps the next p_cbMethodChange for the same index from redoing
    // the comment texts.
    methodShown_ = s.Method;
    if (p_cbMethod->currentIndex() < 0) {
        p_panComment->setText(FennoString(kStrNoRlsm));
        p_labComment->clear();
    } else {
        p_panComment->clear();
        p_labComment->setText(FennoString(kStrMethodFirst + p_cbMethod->currentIndex()));
    }
    p_cbAlpha->setEditText(Q(FloatToStrFixed(s.RegPrm, 4, 2)));
    p_cbBeta->setEditText(Q(FloatToStrFixed(s.FlatFact, 5, 2)));
    p_cbnThres->setChecked(s.ThreshFlag);
    p_edThres->SetText(FloatToStrFixed(s.Threshold, 7, 4));
    p_cbEps->setEditText(Q(FloatToStrFixed(s.Accuracy, 6, 4)));
    p_sedIter->SetValue(s.Iteration);
    const TCFennoSettings& d = dm_.DefaultSettings();
    // The label shows the model's velocity range from the defaults, whatever the current settings
    // hold.
    p_labVRange->setText(Q(FormatString(kStrVelocityRange, VarStr(d.V1), VarStr(d.V2))));
    p_cbnConstr->setChecked(s.ConstrKind >= 0);
    // Both -1 (constraints off) and 0 check Absolute, so turning constraints on starts on absolute
    // bounds.
    p_rbnAbs->setChecked(s.ConstrKind < 1);
    p_rbnRel->setChecked(s.ConstrKind == 1);
    p_edV1->SetText(VarStr(s.V1));
    p_edV2->SetText(VarStr(s.V2));
    p_edP1->SetText(FloatToStrFixed(s.RVInf, 5, 1));
    p_edP2->SetText(FloatToStrFixed(s.RVSup, 5, 1));
    const bool fixes = dm_.NumOfFixes() > 0;
    // The fix box can be checked only when the grid has fixed cells, whatever the saved FixFlag
    // says.
    p_cbnFix->setChecked(fixes && s.FixFlag);
    p_labFix->setVisible(fixes);
}

void TFennoMainWin::TakeSettings()
{
    TCFennoSettings& s = settings_;
    // This is -1 when no method is selected, which is the back projection case.
    s.Method = static_cast<std::int16_t>(p_cbMethod->currentIndex());
    // A text that Number cannot read keeps the value held before. TakeSettings runs only after
    // CheckControls has passed in p_bnStartClick.
    s.RegPrm = static_cast<float>(Number(p_cbAlpha->currentText()).value_or(s.RegPrm));
    s.FlatFact = static_cast<float>(Number(p_cbBeta->currentText()).value_or(s.FlatFact));
    s.Accuracy = static_cast<float>(Number(p_cbEps->currentText()).value_or(s.Accuracy));
    s.ThreshFlag = p_cbnThres->isChecked();
    s.Threshold = static_cast<float>(Number(p_edThres->text()).value_or(s.Threshold));
    s.Iteration = static_cast<std::int16_t>(p_sedIter->Value());
    // -1 means constraints off, 0 absolute bounds and 1 relative bounds.
    s.ConstrKind = !p_cbnConstr->isChecked() ? -1 : (p_rbnAbs->isChecked() ? 0 : 1);
    s.V1 = static_cast<float>(Number(p_edV1->text()).value_or(s.V1));
    s.V2 = static_cast<float>(Number(p_edV2->text()).value_or(s.V2));
    s.RVInf = static_cast<float>(Number(p_edP1->text()).value_or(s.RVInf));
    s.RVSup = static_cast<float>(Number(p_edP2->text()).value_or(s.RVSup));
    s.FixFlag = p_cbnFix->isChecked();
}

void TFennoMainWin::FailCheck(QWidget* page, QWidget* control, int stringId)
{
    Error(FennoString(stringId));
    p_pgcMain->setCurrentWidget(page);
    // The control gets focus only if it is enabled and takes focus; otherwise only its tab is
    // shown.
    if (control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus();
}

bool TFennoMainWin::CheckControls()
{
    // The first faulty combo stops the check. Empty text gives kStrEmptyField, an infinity gives
    // kStrComboRange, and any other unreadable text gives kStrComboNotNumber.
    for (QComboBox* c : {p_cbAlpha, p_cbBeta, p_cbEps}) {
        const std::optional<double> v = Number(c->currentText());
        if (!v) {
            // Empty, an infinity (out of range) or a text that is no number ("nan").
            const int fault = qvos::Trim(S(c->currentText())).empty() ? kStrEmptyField
                              : IsInfinityText(c->currentText())      ? kStrComboRange
                                                                      : kStrComboNotNumber;
            FailCheck(p_pgPrms, c, fault);
            return false;
        }
        // For example, the accuracy list runs from 0.0001 to 0.5, so a typed 0.7 fails the range
        // test.
        const double a = Number(c->itemText(0)).value_or(0.0);
        const double b = Number(c->itemText(c->count() - 1)).value_or(0.0);
        // Written so that a value that compares false with everything fails it too.
        if (!(*v >= std::min(a, b) && *v <= std::max(a, b))) {
            FailCheck(p_pgPrms, c, kStrComboRange);
            return false;
        }
    }
    const bool absolute = p_cbnConstr->isChecked() && p_rbnAbs->isChecked();
    const bool relative = p_cbnConstr->isChecked() && p_rbnRel->isChecked();
    // The model's range as the V format shows it, so that the bounds shown by default pass.
    const TCFennoSettings& d = dm_.DefaultSettings();
    const double least = Number(Q(VarStr(d.V1))).value_or(d.V1);
    const double greatest = Number(Q(VarStr(d.V2))).value_or(d.V2);
    struct Item {
        TSEdit* edit;
        QWidget* page;
    };
    // The edits are checked in this order and the first fault stops the check. Each edit must hold
    // a number even when it is disabled.
    for (const Item& it :
         {Item{p_edThres, p_pgPrms}, Item{p_edV1, p_pgConstr}, Item{p_edV2, p_pgConstr},
          Item{p_edP1, p_pgConstr}, Item{p_edP2, p_pgConstr}}) {
        const std::optional<double> v = Number(it.edit->text());
        if (!v) {
            FailCheck(it.page, it.edit, kStrEmptyField);
            return false;
        }
        int fault = 0;
        // With the filter on, an Eo of zero counts as an empty field.
        if (it.edit == p_edThres && p_cbnThres->isChecked() && *v == 0.0)
            fault = kStrEmptyField;
        else if (absolute &&
                 ((it.edit == p_edV1 && *v > least) || (it.edit == p_edV2 && *v < greatest)))
            fault = kStrRangeNotInside;
        else if (relative && (it.edit == p_edP1 || it.edit == p_edP2) && *v > 90.0)
            fault = kStrRelativeLimit;
        if (fault) {
            FailCheck(it.page, it.edit, fault);
            return false;
        }
    }
    // The loop above has made sure both edits hold numbers, so the dereferences are valid. For
    // example, V1 1900 and V2 2000 fail because 1900 >= 0.9 * 2000 = 1800; V1 must stay below 90%
    // of V2.
    if (absolute && *Number(p_edV1->text()) >= 0.9 * *Number(p_edV2->text())) {
        FailCheck(p_pgConstr, p_edV1, kStrNarrowInterval);
        return false;
    }
    return true;
}

void TFennoMainWin::UpdateControls()
{
    // While a run is under way, Start, Defaults, Close and every setting control are disabled.
    const bool r = Has(rfRunning);
    for (QWidget* w : std::initializer_list<QWidget*>{p_bnDef, p_bnEsc, p_cbMethod, p_cbnBack,
                                                      p_panFluct, p_panPrmR, p_panComp, p_cbnConstr,
                                                      p_cbnFix, p_panCon, p_bnStart})
        w->setEnabled(!r);
    // Pause is offered only for a running least-squares run, that is, with a method selected and
    // back projection off.
    p_bnPause->setEnabled(r && !p_cbnBack->isChecked() && p_cbMethod->currentIndex() >= 0);
    // A held run shows the button pressed; its caption stays.
    p_bnPause->setChecked(Has(rfPaused));
    // Abort is unavailable while the run is held.
    p_bnStop->setEnabled(r && !Has(rfPaused));
    // While a run is under way, the finer enabling below is skipped. The panels holding those
    // controls are already disabled.
    if (r)
        return;
    const int i = p_cbMethod->currentIndex();
    p_cbMethod->setEnabled(!p_cbnBack->isChecked());
    p_cbAlpha->setEnabled(i >= 0);
    p_cbEps->setEnabled(i >= 0);
    p_sedIter->setEnabled(i >= 0);
    p_cbnThres->setEnabled(i >= 0);
    // The evenning factor applies only to method 2, Damping & Evenning.
    p_cbBeta->setEnabled(i == 2);
    p_edThres->setEnabled(i >= 0 && p_cbnThres->isChecked());
    const bool constr = p_cbnConstr->isChecked();
    p_rbnAbs->setEnabled(constr);
    p_rbnRel->setEnabled(constr);
    p_edV1->setEnabled(constr && p_rbnAbs->isChecked());
    p_edV2->setEnabled(constr && p_rbnAbs->isChecked());
    p_edP1->setEnabled(constr && !p_rbnAbs->isChecked());
    p_edP2->setEnabled(constr && !p_rbnAbs->isChecked());
    p_cbnFix->setEnabled(dm_.NumOfFixes() > 0);
}

void TFennoMainWin::AddLog(int id, const std::string& text)
{
    // -3 clears the log, -2 adds an empty line, 0 adds the given text, and any other id adds its
    // table text. log_ mirrors the screen lines for SaveLog, except the blank separator that
    // OnRunEnd adds to the screen only.
    if (id == -3) {
        log_.clear();
        p_memLog->clear();
        return;
    }
    const std::string line = id == -2 ? std::string() : id == 0 ? text : FennoString(id);
    log_.push_back(line);
    p_memLog->appendPlainText(Q(line));
    // Scrolling to the end keeps the newest line in view.
    p_memLog->verticalScrollBar()->setValue(p_memLog->verticalScrollBar()->maximum());
}

void TFennoMainWin::WriteLogHeader()
{
    // The header uses the combo and edit texts as typed, together with the settings taken for the
    // run. AddLog(-3) drops the previous run's lines first.
    TCLogJob job;
    job.node = dm_.Project().GetFullNodeName();
    job.method = settings_.Method;
    job.alpha = S(p_cbAlpha->currentText());
    job.beta = S(p_cbBeta->currentText());
    job.thresholdOn = p_cbnThres->isChecked();
    job.threshold = p_edThres->Text();
    job.accuracy = S(p_cbEps->currentText());
    job.iteration = settings_.Iteration;
    job.constrKind = settings_.ConstrKind;
    job.v1 = VarStr(settings_.V1);
    job.v2 = VarStr(settings_.V2);
    job.rvInf = settings_.RVInf;
    job.rvSup = settings_.RVSup;
    job.fix = settings_.FixFlag;
    job.fixedCells = dm_.NumOfFixes();
    job.raysLeftOut = dm_.RaysLeftOut();
    job.startTime = S(QTime::currentTime().toString("hh:mm:ss"));
    AddLog(-3);
    for (const std::string& line : LogHeaderLines(job))
        AddLog(0, line);
}

bool TFennoMainWin::WriteInversionFlag(std::string* why)
{
    try {
        // Opening or writing the node settings may throw; the exception text is returned through
        // why.
        IniFile ini = qvset::NodeSettings(dm_.NodeFolder());
        ini.WriteString("FENNO", "Inversion", Has(rfSolved) ? "1" : "0");
        return true;
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
}

void TFennoMainWin::ShowProgressState(Progress state)
{
    switch (state) {
    case Progress::Idle:
        p_ProgBar->setValue(0);
        p_labProg->clear();
        break;
    case Progress::Preparing:
        p_labProg->setText(FennoString(kStrPreparing));
        // The range allows one step per ray plus 4, starting at 1. PrepareRun's steps advance the
        // bar through the progress sink.
        p_ProgBar->setRange(0, dm_.RayCount() + 4);
        p_ProgBar->setValue(1);
        break;
    case Progress::Solving:
        // While solving, the bar shows the percent of the current iteration that OnProgress
        // receives.
        p_ProgBar->setRange(0, 100);
        p_ProgBar->setValue(0);
        break;
    case Progress::Updating:
        p_ProgBar->setValue(p_ProgBar->maximum());
        p_labProg->setText(FennoString(kStrUpdating));
        p_labIter->clear();
        break;
    }
    p_ProgBar->repaint();
}

bool TFennoMainWin::CreateProgressBlock()
{
    // The block starts with the stop flag at 0 and carries this window's handle, to which the
    // library posts its progress.
    const auto bytes = yembo::EncodeProgressBlock({.stopFlag = 0, .window = Handle()});
    // The library finds the block by its name alone, so a second run of the same user could
    // only steal the first run's progress and stop flag: it is refused instead.
    block_ = qvos::SharedBlock::Create(kBlockName, bytes.data(), bytes.size(), true);
    if (!block_) {
        Error(FennoString(kStrNoProgressBlock));
        return false;
    }
    return true;
}

bool TFennoMainWin::SetStopFlag()
{
    // Stores a 32-bit 1 at the stop flag's offset. The result is false when there is no block, for
    // example during a back-projection run, for which none is created.
    unsigned char stop[4];
    qvos::StoreI32(stop, 1);
    return block_ && block_->Write(yembo::kProgressStopFlagOffset, stop, sizeof stop);
}

void TFennoMainWin::StartThread()
{
    startTime_ = std::chrono::steady_clock::now();
    // The thread copies the solver entry, the record pointer and the handle, so it never touches
    // this. The record lives in dm_, which the destructor keeps alive until the join.
    const TSolverEntry solve = solver_;
    auto* record = reinterpret_cast<::InvControlRecord*>(dm_.Record().data());
    const qvos::WindowHandle own = Handle();
    thread_ = std::thread([solve, record, own] {
        const std::int32_t r = solve(record);
        // The end is posted to this window, so OnRunEnd runs on the UI thread.
        qvos::PostMessage(own, kFennoRunEnd, 0, static_cast<std::uint32_t>(r), own);
    });
}

void TFennoMainWin::p_bnStartClick()
{
    // A second Start during a run, or one before the data are loaded, is ignored.
    if (Has(rfRunning) || !Has(rfLoaded))
        return;
    if (!CheckControls())
        return;
    // The data module writes the run's files into the current folder, so the temporary folder must
    // be current before PrepareRun.
    if (!S2_SetCurrentDirToTemp()) {
        Error(FennoString(kStrTempFolder));
        return;
    }
    TakeSettings();
    std::string why;
    // If the solver library cannot be bound, the reason is shown and nothing has been changed.
    solver_ = BindInverseSolver(why);
    if (!solver_) {
        Error(why);
        return;
    }
    // Only least-squares runs (Method >= 0) get a block. A back-projection run has none, so Abort
    // cannot reach it.
    if (settings_.Method >= 0 && !CreateProgressBlock())
        return;
    Set(rfRunning, true);
    WriteLogHeader();
    ShowProgressState(Progress::Preparing);
    UpdateControls();
    // Preparation runs on the UI thread. On failure the block, the running flag and the bar are
    // put back as they were before Start.
    const std::string message = dm_.PrepareRun(settings_);
    if (!message.empty()) {
        Error(WithReason(message));
        block_.reset();
        Set(rfRunning, false);
        ShowProgressState(Progress::Idle);
        UpdateControls();
        return;
    }
    Set(rfPrepared, true);
    AddLog(kStrDataPrepared);
    ShowProgressState(Progress::Solving);
    // The thread starts only after the bar has switched to the solving range.
    StartThread();
    UpdateControls();
}

void TFennoMainWin::p_bnPauseClick()
{
    // A click with no least-squares run under way changes nothing but the button's look.
    if (!Has(rfRunning) || !thread_.joinable() || settings_.Method < 0) {
        // The click has toggled the button; a run that cannot be held leaves it up.
        p_bnPause->setChecked(Has(rfPaused));
        return;
    }
    // Each click toggles between held and running.
    Set(rfPaused, !Has(rfPaused));
    UpdateControls();
    if (Has(rfPaused))
        run_.Pause();
    else
        run_.Resume();
}

void TFennoMainWin::p_bnStopClick()
{
    // rfStopAsked is set even when the flag cannot be written; RunOutcome reads it at the end.
    Set(rfStopAsked, true);
    if (!SetStopFlag())
        MesBoxC(1, Handle(), FennoString(kStrCannotInterrupt), "");
}

void TFennoMainWin::OnProgress(int percent)
{
    if (!Has(rfRunning))
        return;
    // A percent lower than the last one starts a new iteration. For example, with Iteration 25,
    // the 26th drop sets rfIterLimit and asks the run to stop; later reports are ignored.
    if (percent < lastPercent_) {
        ++iteration_;
        if (iteration_ > settings_.Iteration) {
            if (!Has(rfIterLimit)) {
                Set(rfIterLimit, true);
                p_bnStopClick();
            }
            return;
        }
        // A new iteration starts the bar at 0.
        percent = 0;
    }
    lastPercent_ = percent;
    p_labIter->setText(Q(FennoString(kStrIteration) + std::to_string(iteration_)));
    p_ProgBar->setValue(percent);
}

int TFennoMainWin::UnpackSolution()
{
    ShowProgressState(Progress::Updating);
    const int result = dm_.StoreSolution();
    ShowProgressState(Progress::Idle);
    // The data module's result is turned into the string id of its log line.
    return SolutionResultStringId(result);
}

void TFennoMainWin::SaveLog()
{
    const std::string path = qvos::JoinPath(dm_.NodeFolder(), kLogFile);
    struct stat st {
    };
    // lstat looks at the name itself, so a link is seen as a link and not followed.
    const bool present = lstat(path.c_str(), &st) == 0;
    // A link in the log's place may lead out of the node: nothing is written through it.
    if (present && !S_ISREG(st.st_mode))
        return;
    if (present)
        chmod(path.c_str(), 0644);
    if (qvos::WriteTextLines(path, log_))
        chmod(path.c_str(), 0444);
}

void TFennoMainWin::OnRunEnd(std::int32_t result)
{
    // The worker posts this message only after the solver has returned, so the join waits only for
    // the thread to exit.
    if (thread_.joinable())
        thread_.join();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - startTime_)
                             .count();
    // The outcome depends on the solver's result and the record, and on whether a stop was asked
    // or the iteration limit was reached.
    const TCRunOutcome outcome =
        RunOutcome(result, dm_.Record(), Has(rfStopAsked), Has(rfIterLimit));
    for (const std::string& line : outcome.lines)
        AddLog(0, line);
    std::string ownFilesText;
    // When the outcome names the run's own files, its lines are gathered into one text, shown in a
    // box after the state is reset.
    for (const std::string& line : outcome.ownFiles ? outcome.lines : std::vector<std::string>{})
        ownFilesText += (ownFilesText.empty() ? "" : "\n") + line;
    // The solution, the flag that the node holds one and the log are one change of the node:
    // a run killed while they are written leaves the node's earlier model whole.
    qvdb::NodeChange results(dm_.NodeFolder());
    // Why a solved run's result does not go into the node; told in a box at the end.
    std::string notKept;
    // If the change cannot begin, its reason is logged. For a solved run the reason also becomes
    // the not-kept text, and the solution is not unpacked.
    if (!results.Begin({kModelTable, kSettingsFile, kLogFile})) {
        AddLog(0, "   " + results.Error());
        if (outcome.success)
            notKept = results.Error();
    } else if (outcome.success) {
        AddLog(UnpackSolution());
    }
    // The solved summary is logged only when the solution went into an active change.
    if (outcome.success && results.Active()) {
        if (!dm_.ErrorText().empty())
            AddLog(0, "   " + dm_.ErrorText());
        for (const std::string& line : SolvedLines(dm_.Record(), settings_.Method))
            AddLog(0, line);
    }
    AddLog(0, FormatString(kStrComputationTime, static_cast<int>(elapsed)));
    // A run counts as solved only if it succeeded and its change is open.
    Set(rfSolved, outcome.success && results.Active());
    // The refined model and its flag go together: a model the node would not know for an
    // inversion's is given back.
    if (std::string why; Has(rfSolved) && !WriteInversionFlag(&why)) {
        AddLog(0, "   " + why);
        Set(rfSolved, false);
        notKept = why;
        // After a rollback the node keeps its earlier model. If the rollback fails, its error is
        // logged and the flag's refusal stays as the reason.
        if (!results.Rollback())
            AddLog(0, "   " + results.Error());
        else
            notKept = qvset::SettingsRefusalAfterRollback(dm_.NodeFolder(), why) +
                      " Start the inversion again.";
    }
    AddLog(0, FormatString(kStrTerminatedAt,
                           S(QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss"))));
    // The log is saved before the commit, so it is part of the same change.
    SaveLog();
    // The change is committed only when it is still active, that is, when it neither failed to
    // begin nor was rolled back.
    if (results.Active())
        session_.CommitChange(results);
    // The empty line separates runs on the screen only.
    p_memLog->appendPlainText("");
    qvos::Beep();
    // The resets below prepare the next run. Setting lastPercent_ to 101, above any percent, makes
    // the first report count as iteration 1.
    run_.Resume();
    Set(rfPaused, false);
    Set(rfRunning, false);
    UpdateControls();
    ShowProgressState(Progress::Idle);
    block_.reset();
    iteration_ = 0;
    lastPercent_ = 101;
    Set(rfStopAsked, false);
    Set(rfIterLimit, false);
    // Told once the window takes commands again.
    if (!ownFilesText.empty())
        Error(ownFilesText);
    if (!notKept.empty()) {
        // The refusal is remembered so closeEvent does not show the same refusal again.
        refusalTold_ = qvos::IsNodeFileRefusal(notKept);
        Error(std::string(FennoString(kStrResultNotKept)) + "\n" + notKept);
    }
    // With DelTemp on, the run's files are removed after the log has been saved.
    if (settings_.DelTemp)
        dm_.DeleteRunFiles();
    // A shut-down asked during the run closes now; closeEvent refused it while rfRunning was set.
    if (Has(rfShutDown))
        close();
}

bool TFennoMainWin::OnManagerCommand(const TCInterProcMes& record)
{
    // Any other command, or a shut-down with no worker thread, is left to the session.
    if (record.Code() != mmcShutDown || !thread_.joinable())
        return false;
    Set(rfShutDown, true);
    // A least-squares run is stopped as the user would stop it, so that the manager does not
    // wait for the whole inversion; a back-projection run cannot be stopped and ends itself.
    // A held run is let go, or the shut-down would wait for the user.
    if (SetStopFlag())
        Set(rfStopAsked, true);
    if (Has(rfPaused)) {
        Set(rfPaused, false);
        UpdateControls();
        run_.Resume();
    }
    return true;
}

void TFennoMainWin::closeEvent(QCloseEvent* e)
{
    // Closing is refused during a run; a shut-down under way closes from OnRunEnd instead.
    if (Has(rfRunning)) {
        e->ignore();
        return;
    }
    // A run that solved has set the flag with its model; a failed one leaves the flag of the
    // model the node still holds, and only a node without one is marked as not inverted.
    // A mark that cannot be written is told, unless the run's end told the same refusal.
    std::vector<std::string> refused;
    std::string why;
    if (Has(rfPrepared) &&
        !qvset::NodeSettings(dm_.NodeFolder()).ValueExists("FENNO", "Inversion") &&
        !WriteInversionFlag(&why) && !(refusalTold_ && qvos::IsNodeFileRefusal(why)))
        refused.push_back(why);
    block_.reset();
    // Settings are saved to the common file only after a run that solved.
    if (Has(rfLoaded) && Has(rfSolved)) {
        try {
            settings_.Save(S2_GetCmnInifFile());
        } catch (const std::exception& ex) {
            refused.emplace_back(ex.what());
        }
    }
    if (!refused.empty()) {
        // Other closes are held while the failure box is shown.
        const qvui::HoldOtherCloses held(this);
        Error(qvset::SaveFailureText(refused));
    }
    // The manager learns that the program closed whatever could be saved.
    session_.PostClose(Has(rfLoaded) && Has(rfPrepared));
    e->accept();
}

void TFennoMainWin::p_bnDefClick()
{
    // Defaults replace every setting, including those read from the file; nothing is saved until a
    // solved run closes.
    settings_ = dm_.DefaultSettings();
    ShowControls();
    UpdateControls();
    p_bnDef->setFocus();
}

void TFennoMainWin::p_bnEscClick()
{
    close();
}

void TFennoMainWin::p_bnHelpClick()
{
    const int page = p_pgcMain->currentIndex();
    // An index of -1 (no tab) uses the first topic.
    S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), kPageHelp[page < 0 ? 0 : page]);
    p_pgcMain->currentWidget()->setFocus();
}

void TFennoMainWin::p_ApEventHelp(unsigned context)
{
    // A context of 0 shows no help.
    if (context != 0)
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), context);
}

void TFennoMainWin::p_labAboutClick()
{
    DisplayAboutDlg(this);
}

void TFennoMainWin::p_cbMethodChange()
{
    p_panComment->setFocus();
    const int i = p_cbMethod->currentIndex();
    // Reselecting the shown method changes nothing.
    if (i == methodShown_)
        return;
    methodShown_ = i;
    // With no selection, the comment texts stay as they were.
    if (i >= 0) {
        p_panComment->clear();
        p_labComment->setText(FennoString(kStrMethodFirst + i));
    }
    UpdateControls();
}

void TFennoMainWin::p_cbnBackClick()
{
    if (p_pgcMain->currentWidget() == p_pgMethod)
        p_panComment->setFocus();
    {
        // The blocker keeps p_cbMethodChange from running; methodShown_ is set by hand below.
        const QSignalBlocker block(p_cbMethod);
        if (p_cbnBack->isChecked()) {
            p_cbMethod->setCurrentIndex(-1);
            p_panComment->setText(FennoString(kStrNoRlsm));
            p_labComment->clear();
        } else {
            // Unticking back projection selects Damping, index 0.
            p_cbMethod->setCurrentIndex(0);
            p_panComment->clear();
            p_labComment->setText(FennoString(kStrMethodFirst));
        }
    }
    methodShown_ = p_cbMethod->currentIndex();
    UpdateControls();
}

void TFennoMainWin::p_cbnThresClick()
{
    // Only updates the controls, for the checkboxes and radio buttons wired to it.
    UpdateControls();
}

void TFennoMainWin::p_cbAlphaDblClick(QWidget* sender)
{
    // Eo, V1 and V2 go back to the values in settings_; the other controls get fixed values, such
    // as 20 for P1 and P2.
    if (sender == p_cbAlpha->lineEdit())
        p_cbAlpha->setEditText("0.1");
    else if (sender == p_cbBeta->lineEdit())
        p_cbBeta->setEditText("10");
    else if (sender == p_cbEps->lineEdit())
        p_cbEps->setEditText("0.001");
    else if (sender == p_edThres)
        p_edThres->SetText(FloatToStrFixed(settings_.Threshold, 7, 4));
    else if (sender == p_edP1 || sender == p_edP2)
        static_cast<TSEdit*>(sender)->setText("20");
    else if (sender == p_edV1)
        p_edV1->SetText(VarStr(settings_.V1));
    else if (sender == p_edV2)
        p_edV2->SetText(VarStr(settings_.V2));
}

void TFennoMainWin::p_sedIterDblClick()
{
    // Iteration limit restored to 200.
    p_sedIter->SetValue(200);
}

bool TFennoMainWin::p_cbAlphaKeyPress(QComboBox* sender, char key)
{
    // S_ValidFloat decides whether the key may join the current text, with '.' as the decimal
    // point.
    return S_ValidFloat(key, S(sender->currentText()), '.', true);
}

void TFennoMainWin::p_pgcMainChange(int page)
{
    // Another page only once the data are loaded.
    if (!Has(rfLoaded) && page != 0) {
        // The blocker keeps setCurrentIndex from running this handler again.
        const QSignalBlocker block(p_pgcMain);
        p_pgcMain->setCurrentIndex(lastPage_);
        return;
    }
    lastPage_ = page;
    // The shown page takes focus, so F1 and keys reach its controls.
    if (QWidget* w = p_pgcMain->currentWidget())
        w->setFocus();
}
