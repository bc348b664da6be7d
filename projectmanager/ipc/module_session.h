// The start and close handshake of a suite program with the window that started it, so that
// no program writes it again: TCModuleSession for a module of the project manager, and
// TCChildSession (child_session.h) for a child of another suite program. Both share the
// parameter box, the control and temporary folders with 139, the main window's port with its
// 141, and the standard answer to 143 / 145 / 147.
#pragma once

#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/node_lock.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/test_control.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qvdb
{
class NodeChange;
}

// What both sides of the handshake share; the dispatch of the main window refers to it, so a
// session stays where it was made.
class TCSessionCore
{
  public:
    TCSessionCore(const TCSessionCore&) = delete;
    TCSessionCore& operator=(const TCSessionCore&) = delete;

    // The node folder: the first argument, resolved to an absolute path without links at the
    // start (the program's current folder changes after it).
    std::string NodeFolder() const;

    // For a program that changes its node: takes the node for the program's life, gives back
    // what a program that died in the middle of a change left, and removes the temporary files
    // of writes that died. False after a box that says the node is in use by another program
    // (or why it cannot be taken): the program then ends without changing anything.
    bool TakeNode(const std::string& caption);
    bool HoldsNode() const { return nodeHold_.Held(); }
    // Makes a program's change of its node final (a test may end the program just before,
    // QV_TEST_KILL_AT=commit); false after a box with the reason when it cannot.
    bool CommitChange(qvdb::NodeChange& change) const;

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

    // The box every wrong start shows.
    static void ShowParameterError();

  protected:
    TCSessionCore() = default;
    virtual ~TCSessionCore() = default;

    // Lets go of the node taken by TakeNode, once the program changes it no more.
    void ReleaseNode() const { nodeHold_.Release(); }
    // Keeps the first argument as the node folder, resolved while the start folder is current.
    void KeepNodeFolder();
    // Tells the starter that the program ends at its start without having done anything.
    virtual void PostStartRefused() const = 0;

    // The folders of the window transport and the shared blocks; one that cannot be used
    // would end the program at its first window. False after a box that names the folder and
    // what is wrong with it.
    static bool RuntimeFoldersUsable();
    // Makes the control folder current, else posts 139 (window 0, sender 0, value 0) on
    // channel 10 to the starter and answers false; then makes the temporary folder current.
    static bool EnterSuiteFolders(qvos::WindowHandle starter);
    // Opens the main window's port (window 1 of the process), posts 141 with its handle on
    // the channel to the starter, then the private start message to the window itself.
    // `dispatch` receives every message but the command records, which the session answers.
    qvui::WindowPort* AttachMain(QWidget* mainWindow, qvos::Dispatch dispatch,
                                 std::uint32_t startMessage, qvos::WindowHandle starter,
                                 int channel, std::uint16_t sender);

  private:
    std::int64_t Dispatch(const qvos::Message& message);

    std::string nodeFolder_;
    // Mutable: the close paths are const, and a module ending empty lets its node go there.
    mutable qvos::NodeHold nodeHold_;
    qvui::WindowPort* port_ = nullptr;
    qvos::Dispatch dispatch_;
    std::function<bool(const TCInterProcMes&)> hook_;
    std::function<HWndVect()> extras_;
    TCTestControl testControl_;
};

// A module of the project manager: its second argument is the launch serial it signs with.
class TCModuleSession : public TCSessionCore
{
  public:
    TCModuleSession() = default;

    // Steps before any window exists. False means the program ends now (exit code 0): a wrong
    // argument count, a launch serial that is not a number from 0 to 65535 or no live manager
    // has shown "Internal error: parameters.", a runtime folder that cannot be used has shown
    // which folder and what is wrong with it, a control folder that cannot be made current has
    // posted 139 to the manager.
    bool Begin(std::size_t expectedArgs);

    qvos::WindowHandle Manager() const { return manager_; }
    std::uint16_t Serial() const { return serial_; }

    // Opens the main window's port, posts 141 with its handle to the manager on channel 10
    // and then the private start message to the window itself.
    qvui::WindowPort* Attach(QWidget* mainWindow, qvos::Dispatch dispatch,
                             std::uint32_t startMessage = kStartMessageSolvers);

    // The close record: 142 with the result in the low half, or 140 when the module ended
    // without having done its work (the node it took is let go first).
    void PostClose(bool worked, std::uint16_t result = 0) const;

    // A module outlives a manager that dies. Once attached, the session looks after the
    // manager's window; when it is gone, the user is told once, work under way (`busy`)
    // finishes and keeps its results, and the main window then closes, as the manager's
    // shut-down would have closed it.
    void SetWorkUnderWay(std::function<bool()> busy) { busy_ = std::move(busy); }
    bool ManagerGone() const { return managerGone_; }

    // The text a module shows when its manager has gone.
    static constexpr const char* kManagerGoneText =
        "The project manager that started this program has ended. The program finishes "
        "the work under way and keeps its results, then closes.";

  protected:
    void PostStartRefused() const override;

  private:
    void WatchManager(QWidget* mainWindow);

    qvos::WindowHandle manager_ = 0;
    std::uint16_t serial_ = 0;
    std::function<bool()> busy_;
    bool managerGone_ = false;
};
