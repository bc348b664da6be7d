// The child side of the start and close handshake: a program that another suite program
// starts with its main window's handle as the second argument (the feasible-point-set
// builders, the evaluators, the ray catalogue tools), and that reports to that window on a
// channel of its own with the sender id its caller names.
#pragma once

#include "projectmanager/ipc/module_session.h"

#include <cstdint>

class TCChildSession : public TCSessionCore
{
  public:
    TCChildSession() = default;

    // Steps before any window exists. False means the program ends now (exit code 0): a wrong
    // argument count, or a second argument that is not a non-zero decimal window handle, has
    // shown "Internal error: parameters."; a runtime folder that cannot be used has shown which
    // folder and what is wrong with it; a control folder that cannot be made current has
    // posted 139 on channel 10 to the parent. The other arguments are the program's to check.
    bool Begin(std::size_t expectedArgs);

    // The parent's window: the second argument.
    qvos::WindowHandle Parent() const { return parent_; }
    int Channel() const { return channel_; }
    std::uint16_t SenderId() const { return sender_; }

    // Opens the main window's port (window 1 of the process), posts 141 with its handle and
    // the sender id on the channel to the parent, then the private start message to the
    // window itself. Command records (channel 20) get the standard answer unless the command
    // hook takes them; `dispatch` receives every other message.
    qvui::WindowPort* Attach(QWidget* mainWindow, qvos::Dispatch dispatch, int channel,
                             std::uint16_t sender,
                             std::uint32_t startMessage = kStartMessageSolvers);

    // The close record to the parent: 142 with the result in the low half (0 = success).
    void PostClose(std::uint16_t result = 0) const;

  protected:
    void PostStartRefused() const override;

  private:
    qvos::WindowHandle parent_ = 0;
    int channel_ = ipcChild;
    std::uint16_t sender_ = 0;
};
