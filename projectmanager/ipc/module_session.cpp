#include "projectmanager/ipc/module_session.h"

#include "foundation/settings/settings.h"
#include "platform/os/messages.h"
#include "platform/os/startup.h"

#include <charconv>

void TCModuleSession::ShowParameterError()
{
    qvos::MessageRequest box;
    box.kind = qvos::MsgKind::Error;
    box.caption = "Error";
    box.text = "Internal error: parameters.";
    box.systemModal = true;
    qvos::ShowMessage(box);
}

bool TCModuleSession::Begin(std::size_t expectedArgs)
{
    if (qvos::ParamCount() != expectedArgs) {
        ShowParameterError();
        return false;
    }
    manager_ = S2_RetrieveHovanHandle();
    if (manager_ == 0) {
        ShowParameterError();
        return false;
    }
    if (!S2_SetCurrentDirToCtrl()) {
        TCInterProcMes(0, TCIpmSenderId::StartFailed, mmcInitFailed, std::uint32_t(0))
            .Post(manager_, ipcManager);
        qvos::FlushPosts(std::chrono::milliseconds(2000));
        return false;
    }
    S2_SetCurrentDirToTemp();
    const std::string serial = qvos::ParamStr(2);
    unsigned value = 0;
    std::from_chars(serial.data(), serial.data() + serial.size(), value);
    serial_ = static_cast<std::uint16_t>(value);
    return true;
}

std::string TCModuleSession::NodeFolder() const
{
    return qvos::ParamStr(1);
}

qvos::WindowHandle TCModuleSession::Handle() const
{
    return port_ ? port_->handle() : 0;
}

qvui::WindowPort* TCModuleSession::Attach(QWidget* mainWindow, qvos::Dispatch dispatch,
                                          std::uint32_t startMessage)
{
    dispatch_ = std::move(dispatch);
    port_ = new qvui::WindowPort(
        mainWindow, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
    const qvos::WindowHandle own = port_->handle();
    TCInterProcMes(own, serial_, mmcStarted, own).Post(manager_, ipcManager);
    qvos::PostMessage(own, startMessage, 0, 0, own);
    return port_;
}

std::int64_t TCModuleSession::Dispatch(const qvos::Message& message)
{
    if (message.message == ChannelMessage(ipcCommand)) {
        TCInterProcMes record;
        if (!record.CrackMessage(message))
            return 0;
        if (hook_ && hook_(record))
            return 0;
        record.CommandResponse(extras_ ? extras_() : HWndVect{});
        return 0;
    }
    if (const auto answer = testControl_.Answer(message))
        return *answer;
    return dispatch_ ? dispatch_(message) : 0;
}

void TCModuleSession::PostClose(bool worked, std::uint16_t result) const
{
    TCInterProcMes(Handle(), serial_, worked ? mmcClosed : mmcEndedEmpty, result, std::uint16_t(0))
        .Post(manager_, ipcManager);
}
