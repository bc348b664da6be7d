// A module for tests of the handshake: starts as the manager's modules do, answers commands,
// reports its windows' state to a query and closes with the result it was given.
//
// Environment: QV_FAKE_RESULT (close result), QV_FAKE_CLOSE_AFTER_START (close once the
// start message ran), QV_FAKE_EXTRA (hex handle of another process's window to treat as an
// extra window), QV_FAKE_MODE=extra (no handshake: one window whose handle goes to the file
// QV_FAKE_HANDLE_FILE), QV_FAKE_MODE=manager (a manager that starts this program as its module
// on the two arguments, writes the module's handle to QV_FAKE_HANDLE_FILE and dies at once),
// QV_FAKE_WORK_FILE (work is under way while that file exists).
#include "projectmanager/ipc/testing/fake_module.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{

std::int64_t StateBits(QWidget* main, QWidget* extra, bool started)
{
    std::int64_t bits = 0;
    if (main->isMinimized())
        bits |= 1;
    if (main->isVisible())
        bits |= 2;
    if (extra && extra->isMinimized())
        bits |= 4;
    if (started)
        bits |= 8;
    return bits;
}

class FakeWindow : public QMainWindow
{
  public:
    std::function<void()> onClose;

  protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (onClose)
            onClose();
        e->accept();
    }
};

const char* Env(const char* name)
{
    return std::getenv(name);
}

// A manager that dies while its module runs: no destructor, no shut-down command.
int RunDyingManager(char** argv)
{
    unsetenv("QV_FAKE_MODE");
    TCFakeManager manager;
    auto module = manager.Launch(argv[0], argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])));
    const auto started = module ? manager.WaitFor(mmcStarted) : std::nullopt;
    if (!started)
        ::_exit(1);
    if (const char* f = Env("QV_FAKE_HANDLE_FILE"))
        std::ofstream(f) << started->window << "\n";
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* mode = Env("QV_FAKE_MODE"); mode && std::string(mode) == "manager" && argc == 3)
        return RunDyingManager(argv);
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    if (const char* mode = Env("QV_FAKE_MODE"); mode && std::string(mode) == "extra") {
        FakeWindow w;
        w.show();
        auto* port = new qvui::WindowPort(
            &w,
            [&](const qvos::Message& m) -> std::int64_t {
                return m.message == kFakeQueryState ? StateBits(&w, nullptr, true) : 0;
            },
            1);
        if (const char* f = Env("QV_FAKE_HANDLE_FILE"))
            std::ofstream(f) << port->handle() << "\n";
        return app.exec();
    }

    TCModuleSession session;
    if (!session.Begin(2))
        return 0;
    // QV_FAKE_TAKE_NODE: the module takes its node as a program that changes it does.
    if (Env("QV_FAKE_TAKE_NODE") && !session.TakeNode("fake module"))
        return 0;

    FakeWindow main;
    QWidget extra;
    main.setWindowTitle("fake module");
    extra.setWindowTitle("extra");
    bool started = false;
    const std::uint16_t result =
        static_cast<std::uint16_t>(Env("QV_FAKE_RESULT") ? std::atoi(Env("QV_FAKE_RESULT")) : 0);
    // QV_FAKE_ENDS_EMPTY: the module closes as one that did not do its work (140).
    const bool endsEmpty = Env("QV_FAKE_ENDS_EMPTY") != nullptr;
    main.onClose = [&]() {
        session.PostClose(started && !endsEmpty, result);
        extra.close();
    };
    if (const char* work = Env("QV_FAKE_WORK_FILE"))
        session.SetWorkUnderWay(
            [path = std::string(work)] { return std::filesystem::exists(path); });
    main.show();
    extra.show();
    session.Attach(&main, [&](const qvos::Message& m) -> std::int64_t {
        if (m.message == kStartMessageSolvers) {
            started = true;
            if (Env("QV_FAKE_CLOSE_AFTER_START"))
                QTimer::singleShot(0, &main, [&]() { main.close(); });
            return 0;
        }
        if (m.message == kFakeQueryState)
            return StateBits(&main, &extra, started);
        if (m.message == kFakeBusy) {
            TCInterProcMes(session.Handle(), 0, kFakeBusyBegun, std::uint32_t(0))
                .Post(static_cast<qvos::WindowHandle>(m.wParam), ipcLocal);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return 0;
        }
        if (m.message == WM_COPYDATA_MSG) {
            TCInterProcMes record;
            if (!record.CrackMessage(m))
                return -1;
            const auto sum = FakeBlockChecksum(static_cast<const unsigned char*>(record.Data()),
                                               record.DataSize());
            return static_cast<std::int64_t>(sum + record.SenderId() * 1000000ULL +
                                             static_cast<std::uint64_t>(record.Code()));
        }
        if (m.message == ChannelMessage(ipcLocal) || m.message == ChannelMessage(ipcChild)) {
            TCInterProcMes record;
            record.CrackMessage(m);
            // Echoes the record back to its sender on the channel it came by + 1.
            TCInterProcMes(session.Handle(), record.SenderId(), record.Code(), record.Value())
                .Post(record.Window(), int(m.message - kChannelBase) + 1);
            return 0;
        }
        return 0;
    });
    // The main window's port first: it is window 1 of the process.
    auto* extraPort = new qvui::WindowPort(&extra, [](const qvos::Message&) { return 0; });
    qvos::WindowHandle otherExtra = 0;
    if (const char* h = Env("QV_FAKE_EXTRA"))
        otherExtra = static_cast<qvos::WindowHandle>(std::strtoul(h, nullptr, 10));
    session.SetExtraWindows([&]() {
        HWndVect v{extraPort->handle()};
        if (otherExtra)
            v.push_back(otherExtra);
        return v;
    });
    const int code = app.exec();
    // QV_FAKE_LINGER_MS: the process stays a while after its close record, as a program
    // that has more to tidy up does.
    if (const char* ms = Env("QV_FAKE_LINGER_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    return code;
}
