/*
 * Chooses a ray catalogue tool's handshake once and passes every later call to one of two session
 * cores. Begin must run first: it parses the program arguments into choice_ and starts either the
 * module session (reporting to the manager) or the child session. Core, Attach and PostClose all
 * branch on choice_.byManager. Until Begin runs, that field is false, so they act on the child
 * session.
 */
#include "resultviewers/raycatalogue/raycat_session.h"

#include "platform/os/startup.h"

bool TRayCatSession::Begin(bool needsEditFlag)
{
    const auto choice = raycat::ChooseLauncher(qvos::ProgramArguments(), needsEditFlag);
    if (!choice) {
        // Argument errors end the program with the parameter error and no session.
        TCSessionCore::ShowParameterError();
        return false;
    }
    choice_ = *choice;
    if (choice_.byManager) {
        if (!module_.Begin(4))
            return false;
        // ChooseLauncher leaves the sender at 0 for the manager, so the launch serial known to the
        // module session fills it in here.
        choice_.sender = module_.Serial();
        return true;
    }
    return child_.Begin(4);
}

TCSessionCore& TRayCatSession::Core() const
{
    if (choice_.byManager)
        return module_;
    return child_;
}

void TRayCatSession::Attach(QWidget* window, qvos::Dispatch dispatch, std::function<void()> onClose)
{
    // The hook answers true for every record it receives; only a shutdown record calls `onClose`.
    Core().SetCommandHook([onClose = std::move(onClose)](const TCInterProcMes& record) {
        // A tool window is neither minimised nor restored by its launcher; only 147 counts.
        if (record.Code() == mmcShutDown && onClose)
            onClose();
        return true;
    });
    if (choice_.byManager)
        module_.Attach(window, std::move(dispatch), kStartMessageSolvers);
    else
        child_.Attach(window, std::move(dispatch), choice_.channel, choice_.sender,
                      kStartMessageSolvers);
}

void TRayCatSession::PostClose(std::uint16_t result) const
{
    if (choice_.byManager)
        module_.PostClose(true, result);
    else
        child_.PostClose(result);
}
