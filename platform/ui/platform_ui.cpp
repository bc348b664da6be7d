#include "platform/ui/platform_ui.h"

#include "platform/os/messages.h"
#include "platform/os/process.h"
#include "platform/os/startup.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/detail/printer_dialog.h"
#include "platform/ui/font_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qvui
{

namespace
{

// Carries a same-process post through the Qt event queue of the port's thread.
class TransportEvent : public QEvent
{
  public:
    static QEvent::Type Kind()
    {
        static const QEvent::Type kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    explicit TransportEvent(const qvos::Message& m) : QEvent(Kind()), message(m) {}
    qvos::Message message;
};

std::mutex g_portsMutex;
std::map<qvos::WindowHandle, WindowPort*> g_ports;

bool PostThroughQt(const qvos::Message& m)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    auto it = g_ports.find(m.target);
    if (it == g_ports.end())
        return false;
    // Under the lock, so the port cannot be half destroyed; its QObject destructor drops
    // events still queued for it.
    QCoreApplication::postEvent(it->second, new TransportEvent(m));
    return true;
}

QWidget* OwnerWidget(qvos::WindowHandle owner)
{
    WindowPort* port = owner ? FindWindowPort(owner) : nullptr;
    return port ? port->window() : nullptr;
}

QMessageBox::Icon IconOf(qvos::MsgKind kind)
{
    switch (kind) {
    case qvos::MsgKind::Error:
        return QMessageBox::Critical;
    case qvos::MsgKind::Information:
        return QMessageBox::Information;
    case qvos::MsgKind::Confirmation:
        return QMessageBox::Question;
    case qvos::MsgKind::Warning:
    case qvos::MsgKind::WarningQuestion:
        return QMessageBox::Warning;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButtons ButtonsOf(qvos::MsgButtons b)
{
    switch (b) {
    case qvos::MsgButtons::Ok:
        return QMessageBox::Ok;
    case qvos::MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case qvos::MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case qvos::MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ButtonOf(qvos::MsgAnswer a)
{
    switch (a) {
    case qvos::MsgAnswer::Ok:
        return QMessageBox::Ok;
    case qvos::MsgAnswer::Cancel:
        return QMessageBox::Cancel;
    case qvos::MsgAnswer::Yes:
        return QMessageBox::Yes;
    case qvos::MsgAnswer::No:
        return QMessageBox::No;
    case qvos::MsgAnswer::None:
        break;
    }
    return QMessageBox::NoButton;
}

qvos::MsgAnswer AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return qvos::MsgAnswer::Ok;
    case QMessageBox::Cancel:
        return qvos::MsgAnswer::Cancel;
    case QMessageBox::Yes:
        return qvos::MsgAnswer::Yes;
    case QMessageBox::No:
        return qvos::MsgAnswer::No;
    }
    return qvos::MsgAnswer::None;
}

// Runs f on the GUI thread and returns its result; boxes and dialogs exist only there.
template <class F> auto OnGuiThread(F f) -> decltype(f())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return f();
    decltype(f()) result{};
    QMetaObject::invokeMethod(
        app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The box a request shows, not yet shown; measuring builds the very same box.
std::unique_ptr<QMessageBox> MakeBox(const qvos::MessageRequest& r, QWidget* owner)
{
    auto box =
        std::make_unique<QMessageBox>(IconOf(r.kind), QString::fromStdString(r.caption),
                                      QString::fromStdString(r.text), ButtonsOf(r.buttons), owner);
    const QMessageBox::StandardButton def = ButtonOf(r.defaultAnswer);
    if (def != QMessageBox::NoButton)
        box->setDefaultButton(def);
    if (r.systemModal) {
        box->setWindowModality(Qt::ApplicationModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    return box;
}

qvos::MessageSize MeasureBox(const qvos::MessageRequest& r)
{
    const std::unique_ptr<QMessageBox> box = MakeBox(r, OwnerWidget(r.owner));
    // A message box settles its size only when shown; shown to nobody, it does so unseen.
    box->setAttribute(Qt::WA_DontShowOnScreen);
    box->show();
    const QSize size = box->size();
    box->hide();
    return {size.width(), size.height()};
}

qvos::MsgAnswer ShowBox(const qvos::MessageRequest& r)
{
    QWidget* owner = OwnerWidget(r.owner);
    const std::unique_ptr<QMessageBox> made = MakeBox(r, owner);
    QMessageBox& box = *made;
    if (r.x != qvos::kCentreOnOwner || r.y != qvos::kCentreOnOwner) {
        box.adjustSize();
        QPoint at(r.x, r.y);
        // One centred direction still centres on the owner (or the screen) in that direction.
        const QRect ref = owner ? owner->frameGeometry()
                                : (box.screen() ? box.screen()->availableGeometry() : QRect());
        if (r.x == qvos::kCentreOnOwner)
            at.setX(ref.x() + (ref.width() - box.width()) / 2);
        if (r.y == qvos::kCentreOnOwner)
            at.setY(ref.y() + (ref.height() - box.height()) / 2);
        box.move(at);
    }
    box.exec();
    const qvos::MsgAnswer a = AnswerOf(box.standardButton(box.clickedButton()));
    if (a != qvos::MsgAnswer::None)
        return a;
    // Closed by the window's close button: the answer of Escape.
    switch (r.buttons) {
    case qvos::MsgButtons::Ok:
        return qvos::MsgAnswer::Ok;
    case qvos::MsgButtons::YesNo:
        return qvos::MsgAnswer::No;
    default:
        return qvos::MsgAnswer::Cancel;
    }
}

// "Text files|*.txt;*.lst|All|*.*" as Qt writes it: "Text files (*.txt *.lst);;All (*.*)".
// A description that shows its masks already ("PNG files (*.png)") gets them once.
QString QtFilter(const std::string& filter)
{
    const QString f = QString::fromStdString(filter);
    if (!f.contains('|'))
        return f;
    const QStringList parts = f.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        const qsizetype open = text.lastIndexOf('(');
        if (text.endsWith(')') && open >= 0 && text.indexOf('*', open) > open)
            text = text.left(open).trimmed();
        out << text + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    }
    return out.join(";;");
}

std::optional<std::string> AskWithDialog(const std::string& kind, const std::string& title,
                                         const std::string& start, const std::string& filter)
{
    if (kind == "printer")
        return detail::AskPrinterWithDialog(title);
    QWidget* parent = QApplication::activeWindow();
    const QString t = QString::fromStdString(title);
    const QString s = QString::fromStdString(start);
    QString chosen;
    if (kind == "folder") {
        chosen = QFileDialog::getExistingDirectory(parent, t, s);
    } else {
        // The suite's masks match without regard to case ("*.srt" lists "DATA.SRT"); the
        // desktop's own dialogs match with case, so the dialog is Qt's, told to ignore it.
        QFileDialog dialog(parent, t, s, QtFilter(filter));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        const bool append = kind == "save-append";
        const bool save = kind == "save" || append;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, append);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().front();
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

// Runs `ended` on the GUI thread once the child has ended, without blocking the event loop:
// a document opener that still runs is watched here, so its failure is still reported.
void WatchEnd(std::unique_ptr<qvos::Process> started, std::function<void(qvos::Process&)> ended)
{
    std::shared_ptr<qvos::Process> child = std::move(started);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::thread([child, ended] {
            child->Wait();
            ended(*child);
        }).detach();
        return;
    }
    QMetaObject::invokeMethod(app, [child, ended] {
        // The watcher is quiet before `ended` runs: that may show a box with its own loop.
        auto finish = [child, ended](QObject* watcher) {
            watcher->deleteLater();
            ended(*child);
        };
        if (child->pidfd() < 0) {
            // No pidfd on this kernel: look now and then.
            auto* timer = new QTimer(QCoreApplication::instance());
            QObject::connect(timer, &QTimer::timeout, [timer, child, finish] {
                if (child->Running())
                    return;
                timer->stop();
                finish(timer);
            });
            timer->start(50);
            return;
        }
        auto* notifier = new QSocketNotifier(child->pidfd(), QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [notifier, child, finish] {
            notifier->setEnabled(false);
            child->Wait();
            finish(notifier);
        });
    });
}

} // namespace

WindowPort::WindowPort(QWidget* window, qvos::Dispatch dispatch, unsigned n)
    : QObject(window), window_(window)
{
    endpoint_ = qvos::Endpoint::Open(std::move(dispatch), n);
    endpoint_->SetControlHandler([this](qvos::ControlCode code) { ApplyControl(window_, code); });
    // Messages kept while a SendMessage waited do not wake the notifier again.
    endpoint_->SetPendingNotifier([this] {
        QMetaObject::invokeMethod(
            this, [this] { pump(); }, Qt::QueuedConnection);
    });
    notifier_ = new QSocketNotifier(endpoint_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { pump(); });
    std::lock_guard<std::mutex> lock(g_portsMutex);
    g_ports[endpoint_->handle()] = this;
}

WindowPort::~WindowPort()
{
    {
        std::lock_guard<std::mutex> lock(g_portsMutex);
        g_ports.erase(endpoint_->handle());
    }
    delete notifier_;
    notifier_ = nullptr;
}

qvos::WindowHandle WindowPort::handle() const
{
    return endpoint_->handle();
}
QWidget* WindowPort::window() const
{
    return window_;
}
void WindowPort::setDispatch(qvos::Dispatch dispatch)
{
    endpoint_->SetDispatch(std::move(dispatch));
}
void WindowPort::setControlHandler(qvos::ControlHandler handler)
{
    endpoint_->SetControlHandler(std::move(handler));
}

int WindowPort::drain()
{
    return endpoint_->Pump();
}

void WindowPort::pump()
{
    // The dispatch may delete this port (its window closed); the endpoint guards itself.
    endpoint_->Pump();
}

bool WindowPort::event(QEvent* e)
{
    if (e->type() == TransportEvent::Kind()) {
        endpoint_->Deliver(static_cast<TransportEvent*>(e)->message);
        return true;
    }
    return QObject::event(e);
}

void WindowPort::ApplyControl(QWidget* w, qvos::ControlCode code)
{
    if (!w)
        return;
    switch (code) {
    case qvos::ControlCode::Minimise:
        w->showMinimized();
        break;
    case qvos::ControlCode::Restore:
    case qvos::ControlCode::BringToFront:
        if (w->isMinimized() || code == qvos::ControlCode::Restore)
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
        w->raise();
        w->activateWindow();
        break;
    case qvos::ControlCode::Close:
        w->close(); // the window's close handler runs and may refuse
        break;
    }
}

WindowPort* FindWindowPort(qvos::WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    auto it = g_ports.find(handle);
    return it == g_ports.end() ? nullptr : it->second;
}

void InstallHooks()
{
    qvos::SetLocalPostHook(PostThroughQt);
    qvos::SetMessageBoxHook(
        [](const qvos::MessageRequest& r) { return OnGuiThread([&] { return ShowBox(r); }); });
    qvos::SetMessageSizeHook(
        [](const qvos::MessageRequest& r) { return OnGuiThread([&] { return MeasureBox(r); }); });
    qvos::SetBeepHook([] { QApplication::beep(); });
    qvos::SetDialogHook([](const std::string& kind, const std::string& title,
                           const std::string& start, const std::string& filter) {
        return OnGuiThread([&] { return AskWithDialog(kind, title, start, filter); });
    });
    qvos::SetColorHook([](const qvos::ColorRequest& r) {
        return OnGuiThread([&] { return ShowColorDialog(r); });
    });
    qvos::SetFontHook([](const qvos::FontChoice& f, const std::string& title) {
        return OnGuiThread([&] { return ShowFontDialog(f, title); });
    });
    qvos::SetProcessEndWatch(WatchEnd);
}

QIcon SuiteIcon()
{
    QIcon icon;
    for (const char* size : {"16", "32", "64"})
        icon.addFile(QStringLiteral(":/quorvel/icon%1.png").arg(QLatin1String(size)));
    return icon;
}

void InitApplication(QApplication& app, int argc, char** argv)
{
    // The application must exist: QApplication sets the locale from the environment.
    qvos::InitProgram(argc, argv);
    InstallHooks();
    app.setWindowIcon(SuiteIcon());
}

int RunGuarded(const std::string& title, const std::function<int()>& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        qvos::ShowError(title, e.what());
        return 1;
    }
}

} // namespace qvui
