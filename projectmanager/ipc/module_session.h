// The module side of the start and close handshake with the project manager, so that no
// program writes it again: argument count, finding the manager, control and temporary
// folders, 139 / 141 / 140 / 142, and the standard answer to 143 / 145 / 147.
#pragma once

#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/test_control.h"

#include <cstdint>
#include <functional>
#include <string>

class TCModuleSession
{
  public:
    // Steps before any window exists. False means the program ends now (exit code 0): a wrong
    // argument count or no live manager has shown "Internal error: parameters.", a control
    // folder that cannot be made current has posted 139 to the manager.
    bool Begin(std::size_t expectedArgs);

    qvos::WindowHandle Manager() const { return manager_; }
    std::uint16_t Serial() const { return serial_; }
    // The node folder: the first argument.
    std::string NodeFolder() const;

    // Opens the main window's port (window 1 of the process), posts 141 with its handle to the
    // manager and then the private start message to the window itself. `dispatch` receives
    // every message but the command records, which the session answers.
    qvui::WindowPort* Attach(QWidget* mainWindow, qvos::Dispatch dispatch,
                             std::uint32_t startMessage = kStartMessageSolvers);
    qvui::WindowPort* Port() const { return port_; }
    qvos::WindowHandle Handle() const;

    // Called with a command record before the standard answer; returns true when it handled
    // the record itself (the forward solver stops its thread on 147).
    void SetCommandHook(std::function<bool(const TCInterProcMes&)> hook)
    {
        hook_ = std::move(hook);
    }
    // Windows that share the main window's answer to a command (children, extra windows).
    void SetExtraWindows(std::function<HWndVect()> extras) { extras_ = std::move(extras); }

    // The answers to a test (QV_TEST_CONTROL): the main window registers its handlers here,
    // and the session answers the test messages before the window's dispatch sees them.
    TCTestControl& TestControl() { return testControl_; }

    // The close record: 142 with the result in the low half, or 140 when the module ended
    // without having done its work.
    void PostClose(bool worked, std::uint16_t result = 0) const;

    // The box every wrong start shows.
    static void ShowParameterError();

  private:
    std::int64_t Dispatch(const qvos::Message& message);

    qvos::WindowHandle manager_ = 0;
    std::uint16_t serial_ = 0;
    qvui::WindowPort* port_ = nullptr;
    qvos::Dispatch dispatch_;
    std::function<bool(const TCInterProcMes&)> hook_;
    std::function<HWndVect()> extras_;
    TCTestControl testControl_;
};
