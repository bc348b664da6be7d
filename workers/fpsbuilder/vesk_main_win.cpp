/*
 * Runs a builder's window from start-up to close. The constructor lays out the controls, feeds
 * their edits into params_ and points the data module at this window's project, curve and
 * parameters. Open then makes the stage driver and joins the session, whose start-up message
 * reaches Init through Dispatch. Only after Init has read the project, model, curve and pair set
 * and checked the tables can Start run. A build is one node change: BeginBuild opens it, the stage
 * threads' records go through the driver, and ShowOutcome commits it with the saved parameters or
 * rolls it back.
 */
#include "workers/fpsbuilder/vesk_main_win.h"

#include "foundation/components/sedit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/messages.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "platform/ui/close_hold.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/child_session.h"
#include "workers/fpsbuilder/fps_data_module.h"
#include "workers/fpsbuilder/upper_bound_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <fmt/format.h>

#include <fstream>

namespace
{
// A build whose parameters cannot go into the node's settings is given back with its tables.
constexpr char kBuildNotKept[] =
    "The feasible point set of this run was not kept: its parameters could not be written into "
    "the node's settings. The node holds its tables and its settings as before the run; start "
    "the build again.";
} // namespace

TVeskMainWin::TVeskMainWin(TCChildSession& session, TDM0& dm) : session_(session), dm_(dm)
{
    setWindowTitle("Reflector HFPS Builder");
    auto* layout = new QVBoxLayout(this);

    p_panTop = new QWidget(this);
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    auto* top = new QHBoxLayout(p_panTop);
    auto* intro = new QLabel("To build a horizon, the user have to define  half-space where it is "
                             "expected to be located. The the half-space upper bound is defined "
                             "by a sequence of points (X, Z). ",
                             p_panTop);
    intro->setWordWrap(true);
    top->addWidget(intro);
    layout->addWidget(p_panTop);

    p_panData = new QWidget(this);
    form_ = new QFormLayout(p_panData);
    auto* links = new QHBoxLayout;
    p_labView = new QPushButton("View", p_panData);
    p_labEdit = new QPushButton("Edit", p_panData);
    for (QPushButton* b : {p_labView, p_labEdit}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        links->addWidget(b);
    }
    links->addStretch();
    form_->addRow("Upper Bound of Reflector Area  z = Ho(x)", links);
    p_edAcc = new TSEdit(p_panData);
    p_edAcc->EditKind = ekUFloat;
    form_->addRow("Time Accuracy for Reflector Equation (ms)", p_edAcc);
    p_sedRed = new QSpinBox(p_panData);
    p_sedRed->setRange(1, 9);
    p_sedRed->setValue(5);
    // The degree is chosen with the arrows only.
    if (auto* line = p_sedRed->findChild<QLineEdit*>())
        line->setReadOnly(true);
    form_->addRow("Degree  of  Reducing  Feasible Points Set", p_sedRed);
    layout->addWidget(p_panData);

    p_labMes = new QLabel(this);
    layout->addWidget(p_labMes);
    p_pbarMain = new QProgressBar(this);
    p_pbarMain->setRange(0, 100);
    p_pbarMain->setValue(0);
    layout->addWidget(p_pbarMain);

    auto* buttons = new QHBoxLayout;
    p_bnStart = new QPushButton("Start", this);
    p_bnStop = new QPushButton("Stop", this);
    p_bnHelp = new QPushButton("Help", this);
    p_bnStart->setEnabled(false);
    p_bnStop->setEnabled(false);
    buttons->addStretch();
    for (QPushButton* b : {p_bnStart, p_bnStop, p_bnHelp})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(p_bnStart, &QPushButton::clicked, this, [this] { p_bnStartClick(); });
    connect(p_bnStop, &QPushButton::clicked, this, [this] { p_bnStopClick(); });
    auto help = [this] {
        S2_DisplayHelpTopic(session_.Handle(), S2_GetConHelpType(), helpContext_);
    };
    connect(p_bnHelp, &QPushButton::clicked, this, help);
    // The application's help key shows the window's topic as the Help button does.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, help);
    connect(p_labView, &QPushButton::clicked, this, [this] { CurveLink(false); });
    connect(p_labEdit, &QPushButton::clicked, this, [this] { CurveLink(true); });
    // Each degree change goes straight into params_ and refreshes the buttons.
    connect(p_sedRed, &QSpinBox::valueChanged, this, [this](int v) {
        params_.Degree = static_cast<std::int16_t>(v);
        UpdateControls();
    });
    connect(p_edAcc, &QLineEdit::textEdited, this, [this] {
        // A text that is no number yet (".") keeps the value; Start waits for a number.
        if (const auto v = qvos::ParseDouble(p_edAcc->Text())) {
            // The edit is in milliseconds and TEps0 in seconds: "12.5" becomes 0.0125. Each parsed
            // change flags the points as stale.
            params_.TEps0 = static_cast<float>(*v * 0.001);
            params_.pointsStale = 1;
        }
        UpdateControls();
    });

    // The data module reads the project, curve and parameters through these pointers, so it sees
    // every change this window makes to them.
    dm_.project = &project_;
    dm_.curve = &curve_;
    dm_.params = &params_;
    // params_.wave is qvos::ParamStr(3) read as an integer, 0 when it does not parse.
    params_.wave = static_cast<std::int16_t>(qvos::ParseInt(qvos::ParamStr(3)).value_or(0));
    resize(520, 330);
}

TVeskMainWin::~TVeskMainWin()
{
    thread_.reset();
}

void TVeskMainWin::Open()
{
    // SetModuleId is virtual and runs here rather than in the constructor, where a derived
    // window's override would not be reached; the driver and the session then get that window's
    // id.
    SetModuleId();
    driver_ = std::make_unique<TCStageDriver>(params_, moduleId_);
    session_.SetCommandHook([this](const TCInterProcMes& r) { return OnCommand(r); });
    RegisterTestControl();
    session_.Attach(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, ipcChild, moduleId_,
        kVeskStartUp);
}

std::int64_t TVeskMainWin::Dispatch(const qvos::Message& m)
{
    // Always returns 0; other messages are ignored here.
    if (m.message == kVeskStartUp) {
        Init();
    } else if (m.message == kVeskStage) {
        OnStageMessage(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
    } else if (m.message == ChannelMessage(ipcLocal)) {
        TCInterProcMes r;
        if (r.CrackMessage(m))
            OnThreadRecord(r);
    }
    return 0;
}

bool TVeskMainWin::OnCommand(const TCInterProcMes& r)
{
    // Only a shutdown during a run is taken here; any other command, or a shutdown while idle,
    // returns false and is left to the session.
    if (r.Code() != mmcShutDown || !running_)
        return false;
    // The run ends first; the window closes once its outcome is shown.
    if (thread_)
        thread_->Terminate();
    closeRequested_ = true;
    return true;
}

void TVeskMainWin::PostToSelf(std::uint32_t message, std::uint64_t w, std::uint64_t l)
{
    qvos::PostMessage(session_.Handle(), message, w, l);
}

void TVeskMainWin::Init()
{
    // The window is drawn before the reads that follow.
    repaint();
    if (std::string refusal; !project_.Init(session_.NodeFolder(), &refusal))
        return FailStartUp(ProjectReadText(TCStageDriver::StartUpText(5), refusal));
    std::string message;
    std::string notice;
    const std::string modelNode = project_.GetIniModelDir();
    modelHold_ = qvdb::ReadNode(modelNode, &message, &notice);
    // No model node at all: the model's own failure tells it.
    if (!modelHold_.Held() && !qvos::ResolveNodeFolder(modelNode).empty())
        return FailStartUp(message);
    // A notice about the model node is shown as an information box and the start-up goes on.
    if (!notice.empty())
        MesBoxC(1, session_.Handle(), notice, "");
    dm_.SetDatabase(project_.NodeDir);
    params_.Load(project_.NodeDir);
    ShowParams();
    std::string refusal;
    // With the model loaded this fails only on the model; a missing or bad curve file falls back
    // to the default curve.
    if (!LoadModelAndCurve(project_, model_, curve_, nullptr, &refusal))
        return FailStartUp(4);
    // A curve file that is no plain file is not read: the default curve, and the user told why.
    if (!refusal.empty())
        MesBoxC(0, session_.Handle(), refusal, "");
    std::string pairSetRefusal;
    if (!DataModule().LoadPairSet(&pairSetRefusal))
        return FailStartUp(pairSetRefusal.empty()
                               ? TCStageDriver::StartUpText(30)
                               : TCStageDriver::StartUpText(30) + "\n" + pairSetRefusal);
    DataModule().CheckTables();
    // Set only after CheckTables: on any earlier failure Start stays disabled and the close
    // removes nothing.
    checked_ = true;
    UpdateControls();
    // Set last, so every FailStartUp path above leaves it false and a failed start-up never writes
    // the parameters.
    saveOnClose_ = true;
}

void TVeskMainWin::FailStartUp(int code)
{
    FailStartUp(TCStageDriver::StartUpText(code));
}

void TVeskMainWin::FailStartUp(const std::string& text)
{
    // The horizon builder must not take a failed start for a success.
    result_ = 1;
    saveOnClose_ = false;
    MesBoxC(0, session_.Handle(), text, "");
    // The close is queued on the event loop instead of called from inside the start-up handler.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TVeskMainWin::ShowParams()
{
    // pointsStale is saved and put back around filling the controls, so showing the loaded values
    // leaves it as params_.Load set it.
    const bool stale = params_.pointsStale;
    p_edAcc->SetText(fmt::format("{:.3f}", double(params_.TEps0) * 1000.0));
    p_sedRed->setValue(params_.Degree);
    params_.pointsStale = stale;
}

std::unique_ptr<TCStageThread> TVeskMainWin::CreateStageThread(int stage)
{
    // Stages 1 to 3 each have their own thread; any other number gives null, which OnStageMessage
    // takes as the end of the run without an outcome.
    switch (stage) {
    case 1:
        return std::make_unique<TCEikThread>(DataModule(), session_.Handle());
    case 2:
        return std::make_unique<TCFpsThreadR>(DataModule(), session_.Handle());
    case 3:
        return std::make_unique<TCEnvThread>(DataModule(), session_.Handle());
    default:
        return nullptr;
    }
}

bool TVeskMainWin::HoldsNumber(const TSEdit* edit)
{
    return qvos::ParseDouble(edit->Text()).has_value();
}

void TVeskMainWin::UpdateControls()
{
    p_labEdit->setEnabled(!running_);
    // Start needs an idle window, checked tables and an accuracy that parses; Stop is offered
    // during a run until it is pressed.
    p_bnStart->setEnabled(!running_ && checked_ && HoldsNumber(p_edAcc));
    p_bnStop->setEnabled(running_ && !stopRequested_);
    p_edAcc->setEnabled(!running_);
    p_sedRed->setEnabled(!running_);
}

bool TVeskMainWin::EditBoundaryCurve(bool edit)
{
    return RunUpperBoundDialog(this, project_, curve_, edit);
}

void TVeskMainWin::CurveLink(bool edit)
{
    // After a confirmed dialog the curve is written at once. A failed save is reported, yet the
    // edited curve stays in memory and both stale flags are still set.
    if (EditBoundaryCurve(edit)) {
        std::string why;
        if (!curve_.SaveToFile(CurveFile(project_.NodeDir), &why))
            MesBoxC(0, session_.Handle(), why, "");
        params_.fieldsStale = 1;
        params_.pointsStale = 1;
    }
    UpdateControls();
}

void TVeskMainWin::p_bnStartClick()
{
    // The test control's start arrives queued, so the button's state is checked again here.
    if (running_ || !p_bnStart->isEnabled())
        return;
    p_panTop->setFocus();
    // running_ is set only once the node change is open; on failure nothing has started.
    if (!BeginBuild())
        return;
    running_ = true;
    stopRequested_ = false;
    UpdateControls();
    p_labMes->setText("Preparing ...");
    PostToSelf(kVeskStage, static_cast<std::uint64_t>(driver_->FirstStage()), 0);
}

bool TVeskMainWin::BeginBuild()
{
    TDM0& dm = DataModule();
    // The tables are closed before their files are moved or copied.
    dm.CloseTables(kTabAll);
    // Another program may have changed the model, the spread or the catalogue since the
    // start-up check.
    if (params_.fieldsStale == 0 && !dm.FieldsMatchInputs())
        params_.fieldsStale = params_.pointsStale = 1;
    staleBefore_[0] = params_.fieldsStale;
    staleBefore_[1] = params_.pointsStale;
    build_ = std::make_unique<qvdb::NodeChange>(dm.Database());
    // The stages make anew the tables from the first one to run (moved aside, not copied);
    // the reduction alone changes the point set where it is.
    const int first = driver_->FirstStage();
    // Each step runs only if the one before succeeded. Example: a first stage of 1 moves the dev,
    // eik and FPS tables aside; a first stage of 3 keeps dev and eik and copies FPS, so the
    // reduction changes a copy while the original stays for a rollback.
    bool kept = first > 1 || build_->Begin({dm.p_tabDev.TableName(), dm.p_tabEik.TableName()},
                                           qvdb::NodeChange::Keep::kMove);
    if (kept)
        kept = build_->Begin({dm.p_tabFPS.TableName()}, first < 3 ? qvdb::NodeChange::Keep::kMove
                                                                  : qvdb::NodeChange::Keep::kCopy);
    // The parameters the tables are built with go into the node with them.
    if (kept)
        kept = build_->Begin({std::string(SharedNames::kLocalSettingsFile).substr(1)});
    if (kept)
        return true;
    MesBoxC(0, session_.Handle(), build_->Error(), "");
    // Remembers that a node-file refusal has been shown, so the close's save does not repeat it.
    refusalTold_ = refusalTold_ || qvos::IsNodeFileRefusal(build_->Error());
    build_.reset();
    return false;
}

void TVeskMainWin::RollBackBuild()
{
    if (!build_)
        return;
    // The tables are closed before the rollback puts the old files back; the stale flags then
    // return to their values at Start.
    DataModule().CloseTables(kTabAll);
    if (!build_->Rollback())
        MesBoxC(0, session_.Handle(), build_->Error(), "");
    build_.reset();
    params_.fieldsStale = staleBefore_[0];
    params_.pointsStale = staleBefore_[1];
}

void TVeskMainWin::p_bnStopClick()
{
    p_panTop->setFocus();
    if (thread_)
        thread_->Terminate();
    // Besides ending the running stage, stopRequested_ ends any stage thread OnStageMessage makes
    // later in this run, and disables Stop.
    stopRequested_ = true;
    UpdateControls();
}

void TVeskMainWin::OnStageMessage(int stage, int result)
{
    // The thread that posted the end record has ended or is about to: join it first.
    thread_.reset();
    // Stage 0 is the finish posted by OnThreadRecord, with the result in lParam.
    if (stage == 0) {
        // The bar ends where the run ended: full after a success, where the failed stage
        // stopped otherwise.
        if (result == 0)
            p_pbarMain->setValue(p_pbarMain->maximum());
        ShowOutcome(result);
        return;
    }
    // Each stage's progress starts from 0.
    p_pbarMain->setValue(0);
    thread_ = CreateStageThread(stage);
    if (!thread_) {
        running_ = false;
        UpdateControls();
        return;
    }
    // A stage made after Stop or a shutdown is terminated before it starts.
    if (stopRequested_ || closeRequested_)
        thread_->Terminate();
    thread_->Start();
}

void TVeskMainWin::OnThreadRecord(const TCInterProcMes& r)
{
    // The driver turns each record into one action. Next and Finish are posted rather than handled
    // here, so the next thread is made from Dispatch after this record is done.
    const TCStageAction a = driver_->OnRecord(r.SenderId(), r.Code(), r.High());
    switch (a.kind) {
    case TCStageAction::Ignore:
        break;
    case TCStageAction::Status:
        p_labMes->setText(QString::fromStdString(a.text));
        p_labMes->repaint();
        break;
    case TCStageAction::Progress:
        p_pbarMain->setValue(a.value);
        break;
    case TCStageAction::Next:
        PostToSelf(kVeskStage, static_cast<std::uint64_t>(a.value), 0);
        break;
    case TCStageAction::Finish:
        PostToSelf(kVeskStage, 0, static_cast<std::uint64_t>(a.value));
        break;
    }
}

void TVeskMainWin::ShowOutcome(int result)
{
    if (result == 0) {
        result_ = 0;
        running_ = false;
        if (build_) {
            std::string why;
            // The parameters go into the node before the change is committed; if they cannot be
            // written, the whole build is rolled back and the run counts as failed.
            if (!params_.Save(project_.NodeDir, &why)) {
                // The tables and the parameters they were built with are one change.
                RollBackBuild();
                refusalTold_ = refusalTold_ || qvos::IsNodeFileRefusal(why);
                MesBoxC(0, session_.Handle(),
                        std::string(kBuildNotKept) + "\n" +
                            qvset::SettingsRefusalAfterRollback(project_.NodeDir, why),
                        "");
                result_ = 1;
                UpdateControls();
                return;
            }
            session_.CommitChange(*build_);
            build_.reset();
        }
        MesBoxC(1, session_.Handle(), driver_->OutcomeText(0), "");
        close();
        return;
    }
    // On failure or stop the status line keeps the driver's text, the build is rolled back and the
    // window stays open unless a shutdown asked it to close.
    p_labMes->setText(QString::fromStdString(driver_->OutcomeText(result)));
    qvos::Beep();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RollBackBuild();
    DataModule().Cleanup();
    QApplication::restoreOverrideCursor();
    result_ = 1;
    running_ = false;
    UpdateControls();
    if (closeRequested_)
        close();
}

void TVeskMainWin::closeEvent(QCloseEvent* e)
{
    // A close during a run is refused; a shutdown closes from ShowOutcome once the run has ended.
    if (running_) {
        e->ignore();
        return;
    }
    thread_.reset();
    // Before the tables were checked the flags say nothing about them: nothing is removed.
    if (checked_)
        DataModule().Cleanup();
    // The result goes to the session before the save: 0 for a success, 1 after a failed start-up
    // or run.
    session_.PostClose(static_cast<std::uint16_t>(result_));
    if (saveOnClose_) {
        // Kept for the save and its message box.
        const qvui::HoldOtherCloses held(this);
        std::string why;
        // A refusal already told during a build is not shown again; any other failure is reported.
        if (!params_.Save(project_.NodeDir, &why) &&
            !(refusalTold_ && qvos::IsNodeFileRefusal(why)))
            MesBoxC(0, session_.Handle(), qvset::SaveFailureText({why}), "");
    }
    e->accept();
}

bool TVeskMainWin::TypeParam(int field, const std::string& text)
{
    // Field 0 sets the spin box, keeping its value when the text does not parse.
    if (field == 0) {
        p_sedRed->setValue(qvos::ParseInt(text).value_or(p_sedRed->value()));
        return true;
    }
    if (field != 1)
        return false;
    p_edAcc->SetText(text);
    // Setting the text does not by itself run the handler for user typing; the signal is emitted
    // by hand so TEps0 and the stale flag are updated the same way.
    emit p_edAcc->textEdited(p_edAcc->text());
    return true;
}

std::string TVeskMainWin::Dump() const
{
    // One key=value line for each item, so a test can compare the window's state as text.
    return fmt::format("caption={}\napplication={}\nstatus={}\nacc={}\ndegree={}\nstart={}\n"
                       "stop={}\nedit={}\nprogress={}\n",
                       windowTitle().toStdString(),
                       QApplication::applicationDisplayName().toStdString(),
                       p_labMes->text().toStdString(), p_edAcc->Text(), p_sedRed->value(),
                       int(p_bnStart->isEnabled()), int(p_bnStop->isEnabled()),
                       int(p_labEdit->isEnabled()), p_pbarMain->value());
}

void TVeskMainWin::RegisterTestControl()
{
    TCTestControl& t = session_.TestControl();
    if (!t.Active())
        return;
    // Bit 0 a stage runs, bit 1 the start-up has checked the tables.
    t.Query(tqState,
            [this](std::int64_t) { return std::int64_t{running_} | std::int64_t{checked_} << 1; });
    t.Query(tqProgress, [this](std::int64_t) { return std::int64_t{p_pbarMain->value()}; });
    t.Action(taStart, [this](std::int64_t) {
        // The start is queued; the answer is whether Start was enabled when asked.
        QTimer::singleShot(0, this, [this] { p_bnStartClick(); });
        return std::int64_t{p_bnStart->isEnabled()};
    });
    t.Action(taAbort, [this](std::int64_t) {
        p_bnStopClick();
        return std::int64_t{1};
    });
    t.Action(taClose, [this](std::int64_t) {
        QTimer::singleShot(0, this, [this] { close(); });
        return std::int64_t{1};
    });
    t.Action(taScreenshot, [this](std::int64_t) -> std::int64_t {
        // Pending paint events are handled before the grab; the answer is whether the image was
        // saved.
        QApplication::processEvents();
        return grab().save(QString::fromStdString(session_.TestControl().File() + ".png"));
    });
    t.Action(taDump, [this](std::int64_t) {
        std::ofstream(session_.TestControl().File() + ".txt") << Dump();
        return std::int64_t{1};
    });
    t.Action(taTypeParam, [this](std::int64_t arg) {
        // The field is in the high 32 bits and the value in the low ones; a value of 0xFFFFFFFF
        // means empty text. Example: field 1 with value 12500 types "12.500" ms, field 0 with
        // value 7 types "7".
        const auto value = static_cast<std::uint32_t>(arg & 0xFFFFFFFF);
        const int field = static_cast<int>(arg >> 32);
        std::string text;
        if (value != 0xFFFFFFFFu)
            text = field == 0 ? std::to_string(value) : fmt::format("{:.3f}", value / 1000.0);
        return std::int64_t{TypeParam(field, text)};
    });
}
