/*
 * Implements the child side of the handshake in call order: Begin checks the arguments and folders
 * before any window exists and keeps the parent's handle, Attach stores the channel and sender id
 * and opens the main window's port, and PostClose and PostStartRefused post the 142 close record
 * to the parent on that channel.
 */
#include "projectmanager/ipc/child_session.h"

#include "platform/os/messages.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"

bool TCChildSession::Begin(std::size_t expectedArgs)
{
    KeepNodeFolder();
    if (qvos::ParamCount() != expectedArgs) {
        ShowParameterError();
        return false;
    }
    // A handle is 1..0x7FFFFFFF; anything else cannot name the parent's window.
    const auto handle = qvos::ParseInt(qvos::ParamStr(2));
    if (!handle || *handle <= 0 || *handle > 0x7FFFFFFF) {
        ShowParameterError();
        return false;
    }
    // Kept for Attach and PostClose; until Begin gets here it stays 0.
    parent_ = static_cast<qvos::WindowHandle>(*handle);
    if (!RuntimeFoldersUsable())
        return false;
    return EnterSuiteFolders(parent_);
}

qvui::WindowPort* TCChildSession::Attach(QWidget* mainWindow, qvos::Dispatch dispatch, int channel,
                                         std::uint16_t sender, std::uint32_t startMessage)
{
    channel_ = channel;
    sender_ = sender;
    return AttachMain(mainWindow, std::move(dispatch), startMessage, parent_, channel_, sender_);
}

void TCChildSession::PostClose(std::uint16_t result) const
{
    TCInterProcMes(Handle(), sender_, mmcClosed, result, std::uint16_t(0)).Post(parent_, channel_);
}

void TCChildSession::PostStartRefused() const
{
    PostClose(1);
    // The program ends at once: the record must leave before it does.
    qvos::FlushPosts(std::chrono::milliseconds(2000));
}
