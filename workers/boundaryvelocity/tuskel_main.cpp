/*
 * Runs the boundary velocity evaluation once inside a small dialog of a child session. The
 * constructor builds the message label and a disabled Close button, registers the test-control
 * hooks and attaches to the session so that Dispatch receives its messages. On the start message
 * Dispatch schedules Run, which evaluates the node folder's horizon table, shows the result text
 * and enables Close. The running_ flag is shared by closeEvent, which refuses to close until Run
 * has finished, and by the test-control state query. Closing posts 0 to the parent on success and
 * 1 on any failure.
 */
#include "workers/boundaryvelocity/tuskel_main.h"

#include "outside/interproc/ipc_codes.h"
#include "platform/os/messages.h"
#include "platform/ui/window_fit.h"
#include "projectmanager/ipc/test_control.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>

// session_ is a reference, so the session must outlive the window.
TTuskelMainWin::TTuskelMainWin(TCChildSession& session, int wave, int nz, int nx)
    : session_(session), wave_(wave), nz_(nz), nx_(nx)
{
    setWindowTitle("Boundary Velocity Evaluator");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(this);
    auto* message = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    message->addWidget(image, 0, Qt::AlignTop);
    p_labMes = new QLabel("Loading data ...", this);
    p_labMes->setWordWrap(true);
    p_labMes->setMinimumWidth(360);
    message->addWidget(p_labMes, 1);
    layout->addLayout(message, 1);
    // The outcome stays until the user closes the window: a desktop without title bars
    // (a kiosk, a virtual display) leaves this button as the way to do it.
    p_bnClose = new QPushButton("Close", this);
    // Close stays disabled until Run has finished, and closeEvent ignores any other close request
    // before then.
    p_bnClose->setEnabled(false);
    connect(p_bnClose, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(p_bnClose);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(420, 90)));
    // The parent's window belongs to another process: the window goes to the screen's centre.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RegisterTestControl();
    // Messages from the session go to Dispatch, and kTuskelStartMessage is the one that starts the
    // work.
    session_.Attach(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, ipcChildTuskel,
        TCIpmSenderId::BoundaryVelocity, kTuskelStartMessage);
}

std::int64_t TTuskelMainWin::Dispatch(const qvos::Message& m)
{
    if (m.message == kTuskelStartMessage) {
        // repaint paints at once instead of waiting for the event loop.
        repaint();
        // A short pause so the window shows before the work holds the thread.
        QTimer::singleShot(300, this, [this] { Run(); });
    }
    // Every message is answered with 0, whether it was handled or not.
    return 0;
}

void TTuskelMainWin::Run()
{
    p_labMes->setText("Please wait. Operation is under way ...");
    // The wait text is painted now because the evaluation blocks the GUI thread until it returns.
    p_labMes->repaint();
    run_ = qvtuskel::EvaluateBoundaryVelocity(session_.NodeFolder(), wave_, nz_, nx_);
    // Only a failure that carries a detail is logged.
    if (run_.result != qvtuskel::trSuccess && !run_.detail.empty())
        qWarning("TUSKEL: %s", run_.detail.c_str());
    p_labMes->setText(QString::fromStdString(qvtuskel::TuskelResultText(run_)));
    // A long outcome takes the lines it needs.
    qvui::FitHeightToWidth(this);
    qvos::Beep();
    // Only from here does the state query answer 1 and closeEvent let the window close.
    running_ = false;
    p_bnClose->setEnabled(true);
    p_bnClose->setDefault(true);
    p_bnClose->setFocus();
}

void TTuskelMainWin::closeEvent(QCloseEvent* e)
{
    if (running_) {
        e->ignore();
        return;
    }
    // 0 for trSuccess and 1 for any other result.
    session_.PostClose(run_.result == qvtuskel::trSuccess ? 0 : 1);
    e->accept();
}

void TTuskelMainWin::RegisterTestControl()
{
    TCTestControl& test = session_.TestControl();
    // Answers 0 while the run is under way and 1 once it has finished; tests poll this.
    test.Query(tqState, [this](std::int64_t) -> std::int64_t { return running_ ? 0 : 1; });
    test.Action(taClose, [this](std::int64_t) -> std::int64_t {
        // The close is queued on the event loop, so the action returns its 0 before the window
        // closes.
        QTimer::singleShot(0, this, [this] { close(); });
        return 0;
    });
    test.Action(taDump, [this, file = test.File()](std::int64_t) -> std::int64_t {
        std::ofstream out(file + ".txt");
        out << "caption=" << windowTitle().toStdString() << "\n"
            << "title=" << QApplication::applicationDisplayName().toStdString() << "\n"
            << "status=" << p_labMes->text().toStdString() << "\n";
        // 1 when the dump file could not be written.
        return out ? 0 : 1;
    });
}
