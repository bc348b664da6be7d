#include "projectmanager/ipc/module_session.h"

#include "foundation/dbtables/node_change.h"
#include "foundation/settings/settings.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"

#include <QApplication>
#include <QTimer>

#include <optional>
#include <stdexcept>

void TCSessionCore::ShowParameterError()
{
    qvos::MessageRequest box;
    box.kind = qvos::MsgKind::Error;
    box.caption = "Error";
    box.text = "Internal error: parameters.";
    box.systemModal = true;
    qvos::ShowMessage(box);
}

bool TCSessionCore::RuntimeFoldersUsable()
{
    try {
        qvos::RuntimeSubDir("w");
        qvos::RuntimeSubDir("shm");
        return true;
    } catch (const std::runtime_error& e) {
        qvos::MessageRequest box;
        box.kind = qvos::MsgKind::Error;
        box.caption = "Error";
        box.text = e.what();
        box.systemModal = true;
        qvos::ShowMessage(box);
        return false;
    }
}

bool TCSessionCore::EnterSuiteFolders(qvos::WindowHandle starter)
{
    if (!S2_SetCurrentDirToCtrl()) {
        TCInterProcMes(0, TCIpmSenderId::StartFailed, mmcInitFailed, std::uint32_t(0))
            .Post(starter, ipcManager);
        // The program ends at once: the record must leave before it does.
        qvos::FlushPosts(std::chrono::milliseconds(2000));
        return false;
    }
    S2_SetCurrentDirToTemp();
    return true;
}

std::string TCSessionCore::NodeFolder() const
{
    return nodeFolder_.empty() ? qvos::ParamStr(1) : nodeFolder_;
}

void TCSessionCore::KeepNodeFolder()
{
    const std::string given = qvos::ParamStr(1);
    const std::string resolved = qvos::ResolveNodeFolder(given);
    nodeFolder_ = resolved.empty() ? given : resolved;
}

bool TCSessionCore::TakeNode(const std::string& caption)
{
    std::string message;
    std::string notice;
    nodeHold_ = qvdb::TakeNode(NodeFolder(), &message, &notice);
    qvos::MessageRequest box;
    box.caption = caption;
    if (!nodeHold_.Held()) {
        box.kind = qvos::MsgKind::Error;
        box.text = message;
        qvos::ShowMessage(box);
        PostStartRefused();
        return false;
    }
    if (!notice.empty()) {
        box.kind = qvos::MsgKind::Information;
        box.text = notice;
        qvos::ShowMessage(box);
    }
    return true;
}

bool TCSessionCore::CommitChange(qvdb::NodeChange& change) const
{
    if (change.Commit())
        return true;
    qvos::MessageRequest box;
    box.kind = qvos::MsgKind::Error;
    box.caption = QApplication::applicationDisplayName().toStdString();
    box.text = change.Error();
    box.owner = Handle();
    qvos::ShowMessage(box);
    return false;
}

qvos::WindowHandle TCSessionCore::Handle() const
{
    return port_ ? port_->handle() : 0;
}

qvui::WindowPort* TCSessionCore::AttachMain(QWidget* mainWindow, qvos::Dispatch dispatch,
                                            std::uint32_t startMessage, qvos::WindowHandle starter,
                                            int channel, std::uint16_t sender)
{
    dispatch_ = std::move(dispatch);
    port_ = new qvui::WindowPort(
        mainWindow, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
    const qvos::WindowHandle own = port_->handle();
    TCInterProcMes(own, sender, mmcStarted, own).Post(starter, channel);
    qvos::PostMessage(own, startMessage, 0, 0, own);
    return port_;
}

std::int64_t TCSessionCore::Dispatch(const qvos::Message& message)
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

namespace
{
// How often a module looks whether its manager's window is still there.
constexpr int kManagerWatchMs = 500;
} // namespace

bool TCModuleSession::Begin(std::size_t expectedArgs)
{
    // The launch serial is a 16-bit number; any other text is a wrong start, as a wrong
    // argument count is.
    KeepNodeFolder();
    const std::optional<std::int32_t> serial =
        qvos::ParamCount() == expectedArgs ? qvos::ParseInt32(qvos::ParamStr(2)) : std::nullopt;
    if (!serial || *serial < 0 || *serial > 0xFFFF) {
        ShowParameterError();
        return false;
    }
    if (!RuntimeFoldersUsable())
        return false;
    manager_ = S2_RetrieveHovanHandle();
    if (manager_ == 0) {
        ShowParameterError();
        return false;
    }
    if (!EnterSuiteFolders(manager_))
        return false;
    serial_ = static_cast<std::uint16_t>(*serial);
    return true;
}

qvui::WindowPort* TCModuleSession::Attach(QWidget* mainWindow, qvos::Dispatch dispatch,
                                          std::uint32_t startMessage)
{
    qvui::WindowPort* port =
        AttachMain(mainWindow, std::move(dispatch), startMessage, manager_, ipcManager, serial_);
    WatchManager(mainWindow);
    return port;
}

void TCModuleSession::WatchManager(QWidget* mainWindow)
{
    // A manager that dies sends no shut-down: without this look the module would stay open
    // for ever, unseen by the next manager.
    auto* timer = new QTimer(mainWindow);
    timer->setInterval(kManagerWatchMs);
    QObject::connect(timer, &QTimer::timeout, mainWindow, [this, mainWindow, timer] {
        if (!managerGone_) {
            if (qvos::IsWindowAlive(manager_))
                return;
            managerGone_ = true;
            qvos::MessageRequest box;
            box.kind = qvos::MsgKind::Information;
            box.caption = QApplication::applicationDisplayName().toStdString();
            box.text = kManagerGoneText;
            box.owner = Handle();
            // The box waits for the user; the work goes on meanwhile.
            timer->stop();
            qvos::ShowMessage(box);
            timer->start();
        }
        if (busy_ && busy_())
            return;
        // A close refused by the window (a run just begun) is tried again at the next tick.
        mainWindow->close();
    });
    timer->start();
}

void TCModuleSession::PostClose(bool worked, std::uint16_t result) const
{
    // A module that ended empty lets go of its node before it says so: the manager removes
    // that node at once and must not find it still held by a program about to exit.
    if (!worked)
        ReleaseNode();
    TCInterProcMes(Handle(), serial_, worked ? mmcClosed : mmcEndedEmpty, result, std::uint16_t(0))
        .Post(manager_, ipcManager);
}

void TCModuleSession::PostStartRefused() const
{
    PostClose(false);
    // The program ends at once: the record must leave before it does.
    qvos::FlushPosts(std::chrono::milliseconds(2000));
}
