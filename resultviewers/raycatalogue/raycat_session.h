// The handshake of a ray catalogue tool with whoever started it: the project manager (module
// session, channel 10, signed with the launch serial) or a program of the spread viewer family
// (child session, channel 3, signed with that program's id). One face for both windows.
#pragma once

#include "projectmanager/ipc/child_session.h"
#include "projectmanager/ipc/module_session.h"
#include "resultviewers/raycatalogue/raycat_start.h"

#include <functional>
#include <optional>

class TRayCatSession
{
  public:
    // The steps before any window: the launcher choice from the arguments, then the session
    // of that kind. False means the program ends now, after the box or the 139 record.
    bool Begin(bool needsEditFlag);

    // For the editing tool: takes the node for the program's life (a tool started by the
    // program that holds the node works under its lock). False after the box.
    bool TakeNode(const std::string& caption) { return Core().TakeNode(caption); }

    const raycat::LaunchChoice& Choice() const { return choice_; }
    std::string NodeFolder() const { return Core().NodeFolder(); }
    qvos::WindowHandle Handle() const { return Core().Handle(); }
    TCTestControl& TestControl() { return Core().TestControl(); }
    qvui::WindowPort* Port() const { return Core().Port(); }

    // Opens the window's port, posts 141 and the start message (0x84ED) to the window;
    // `onClose` runs for the command 147 (143 and 145 do nothing).
    void Attach(QWidget* window, qvos::Dispatch dispatch, std::function<void()> onClose);
    // 142 with the result: 0 after a normal run, 1 when loading failed.
    void PostClose(std::uint16_t result) const;

  private:
    TCSessionCore& Core() const;

    raycat::LaunchChoice choice_;
    mutable TCModuleSession module_;
    mutable TCChildSession child_;
};
