// The Qt side of the Linux layer: transport messages delivered in the Qt event loop, control
// messages applied to the owning window, the message-box, beep and file-dialog hooks, and the
// start-up routine every program with windows runs.
#pragma once

#include "platform/os/transport.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QApplication;
class QSocketNotifier;

namespace qvui
{

// A window's message endpoint, read in the Qt event loop (QSocketNotifier). Messages go to
// the dispatch, which switches on the message number as a window procedure would. Control
// messages act on the owning widget: minimise, restore (and raise), close (through the
// widget's close handler, so it can refuse or post its close record) and bring to front.
// Lives on the GUI thread; give it the widget as parent so both go together.
class WindowPort : public QObject
{
    Q_OBJECT
  public:
    // n = 1 for the main window, 0 for any other window (the next free index from 2 up).
    // Throws std::runtime_error when the endpoint cannot be opened.
    WindowPort(QWidget* window, qvos::Dispatch dispatch, unsigned n = 0);
    ~WindowPort() override;

    qvos::WindowHandle handle() const;
    QWidget* window() const;
    void setDispatch(qvos::Dispatch dispatch);
    // Replaces the default action of control messages.
    void setControlHandler(qvos::ControlHandler handler);
    // Dispatches every message that waits now, before the event loop would; returns how many
    // (a child's records are handled before its end is reported). The dispatch may delete
    // the port.
    int drain();

    // The default action of a control message on a widget.
    static void ApplyControl(QWidget* window, qvos::ControlCode code);

  protected:
    bool event(QEvent* e) override;

  private:
    void pump();
    QPointer<QWidget> window_;
    std::unique_ptr<qvos::Endpoint> endpoint_;
    QSocketNotifier* notifier_ = nullptr;
};

// The WindowPort of a handle of this process, or null.
WindowPort* FindWindowPort(qvos::WindowHandle handle);

// Installs the QMessageBox hooks (showing and measuring), beep, file- and colour-dialog hooks
// and the same-process post path through the Qt event queue. Called by InitApplication; safe to
// call again.
void InstallHooks();

// The start-up routine of every program with windows: call right after the QApplication
// exists. Sets LC_NUMERIC to "C", installs the hooks and the transport, keeps the command
// line (qvos::ProgramArguments, qvos::ParamStr) and gives every window the suite's icon.
void InitApplication(QApplication& app, int argc, char** argv);

// The suite's icon (the one InitApplication sets for the application).
QIcon SuiteIcon();

// The guarded part of a program's main: `run` makes the main window, shows it and runs the event
// loop, giving the exit code. A std::exception that escapes it (an endpoint that cannot be
// opened, say) is shown in an error box captioned with the program's title, and the exit code
// is then 1.
int RunGuarded(const std::string& title, const std::function<int()>& run);

} // namespace qvui
