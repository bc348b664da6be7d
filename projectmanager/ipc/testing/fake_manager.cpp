#include "projectmanager/ipc/testing/fake_manager.h"

#include "outside/interproc/ipc_codes.h"
#include "platform/os/byte_io.h"

TCFakeManager::TCFakeManager()
{
    endpoint_ = qvos::Endpoint::Open([this](const qvos::Message& m) -> std::int64_t {
        TCInterProcMes record;
        if (!record.CrackMessage(m))
            return 0;
        received_.push_back(
            {m.message, record.Window(), record.SenderId(), record.Code(), record.Value()});
        return 0;
    });
    unsigned char handle[4];
    qvos::StoreU32(handle, endpoint_->handle());
    block_ = qvos::SharedBlock::Create("QuorvelRZ2ProjMngrHandle", handle, sizeof handle, false);
}

qvos::WindowHandle TCFakeManager::Handle() const
{
    return endpoint_->handle();
}

std::unique_ptr<qvos::Process> TCFakeManager::Launch(const std::string& program,
                                                     const std::string& node, std::uint16_t serial,
                                                     const std::vector<std::string>& extra)
{
    std::vector<std::string> argv{program, node, std::to_string(serial)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return qvos::StartProcess(argv);
}

void TCFakeManager::Command(qvos::WindowHandle module, std::uint16_t code)
{
    TCInterProcMes(Handle(), TCIpmSenderId::ProjectManager, code, std::uint32_t(0))
        .Post(module, ipcCommand);
}

std::optional<TCFakeManager::Received> TCFakeManager::WaitFor(std::uint16_t code,
                                                              std::chrono::milliseconds limit)
{
    std::optional<Received> found;
    qvos::PumpUntil(
        [&]() {
            for (Received& r : received_)
                if (!r.taken && r.code == code) {
                    r.taken = true;
                    found = r;
                    return true;
                }
            return false;
        },
        limit);
    return found;
}

void TCFakeManager::PumpFor(std::chrono::milliseconds duration)
{
    qvos::PumpUntil([]() { return false; }, duration);
}
