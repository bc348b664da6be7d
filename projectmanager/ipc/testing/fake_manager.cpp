/*
 * Lets a test play the project manager. The constructor opens a message endpoint and publishes its
 * handle in a named shared block; the endpoint's handler appends each record it can crack to
 * received_. WaitFor and PumpFor pump messages so that handler runs. Limit sets up one shared
 * Limited state and a watchdog thread that kills a program at its deadline. WaitFor checks that
 * state to stop once the program has ended, and the destructor releases and joins the thread.
 */
#include "projectmanager/ipc/testing/fake_manager.h"

#include "outside/interproc/ipc_codes.h"
#include "platform/os/byte_io.h"

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The manager and the watchdog thread each hold this through a shared_ptr. The mutex guards done
// and killed, while pidfd is written before the thread starts.
struct TCFakeManager::Limited {
    int pidfd = -1;
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    bool killed = false;

    // The pidfd turns readable when the program has ended.
    bool Ended() const
    {
        pollfd p{pidfd, POLLIN, 0};
        // A zero timeout makes this a check, not a wait, and a pidfd of -1 from a failed
        // pidfd_open counts as not ended.
        return pidfd >= 0 && ::poll(&p, 1, 0) == 1;
    }
};

TCFakeManager::TCFakeManager()
{
    endpoint_ = qvos::Endpoint::Open([this](const qvos::Message& m) -> std::int64_t {
        TCInterProcMes record;
        if (!record.CrackMessage(m))
            return 0;
        // Entries are only appended: WaitFor marks them taken instead of removing them, so
        // Records() keeps the whole history.
        received_.push_back(
            {m.message, record.Window(), record.SenderId(), record.Code(), record.Value()});
        return 0;
    });
    unsigned char handle[4];
    qvos::StoreU32(handle, endpoint_->handle());
    block_ = qvos::SharedBlock::Create("QuorvelRZ2ProjMngrHandle", handle, sizeof handle, false);
}

TCFakeManager::~TCFakeManager()
{
    if (!limited_)
        return;
    {
        std::lock_guard lock(limited_->mutex);
        // Set under the lock so the watchdog's predicate sees it; the notify then wakes the thread
        // at once instead of letting it sleep out the limit.
        limited_->done = true;
    }
    limited_->released.notify_all();
    // Joined before the pidfd is closed, since the thread may still signal through it.
    limitThread_.join();
    ::close(limited_->pidfd);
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

void TCFakeManager::Limit(const qvos::Process& program, std::chrono::seconds limit)
{
    // A second call is ignored, so the first program keeps its limit.
    if (limited_)
        return;
    limited_ = std::make_shared<Limited>();
    // A descriptor of the program's own: it is never taken for a later process of the same pid.
    limited_->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, program.pid(), 0));
#if !defined(__SANITIZE_ADDRESS__)
    // As the in-process readers have in RunWithin (the sanitizer's shadow memory needs more).
    const rlimit cap{rlim_t{4} << 30, rlim_t{4} << 30};
    ::prlimit(program.pid(), RLIMIT_AS, &cap, nullptr);
#endif
    limitThread_ = std::thread([state = limited_, limit] {
        std::unique_lock lock(state->mutex);
        // Returns without a kill when released before the limit or when the program has already
        // ended. Otherwise SIGKILL goes through the pidfd, and killed records whether that send
        // succeeded.
        if (state->released.wait_for(lock, limit, [&] { return state->done; }) || state->Ended())
            return;
        state->killed = ::syscall(SYS_pidfd_send_signal, state->pidfd, SIGKILL, nullptr, 0) == 0;
    });
}

bool TCFakeManager::KilledAtTheLimit() const
{
    if (!limited_)
        return false;
    std::lock_guard lock(limited_->mutex);
    return limited_->killed;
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
    const auto take = [&]() {
        for (Received& r : received_)
            if (!r.taken && r.code == code) {
                r.taken = true;
                // The earliest untaken record with this code wins; marking it keeps a later
                // WaitFor from returning it again.
                found = r;
                return true;
            }
        return false;
    };
    qvos::PumpUntil([&]() { return take() || (limited_ && limited_->Ended()); }, limit);
    // An ended program sends nothing more: what it sent before its end is still taken.
    if (!found && limited_ && limited_->Ended())
        qvos::PumpUntil(take, std::chrono::milliseconds(200));
    return found;
}

void TCFakeManager::PumpFor(std::chrono::milliseconds duration)
{
    // A predicate that never holds makes PumpUntil run for the whole duration.
    qvos::PumpUntil([]() { return false; }, duration);
}
