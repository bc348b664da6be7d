/*
 * Holds a paused run at the moment its solver posts a progress report. One process-wide gate keeps
 * the paused flag, the watched message number and a condition variable. The post hook waits on the
 * condition variable while the flag is set, and Resume clears the flag and wakes every waiting
 * post.
 */
#include "workers/inversesolver/pause_gate.h"

#include <condition_variable>
#include <mutex>

#include "platform/os/transport.h"

namespace fenno
{

namespace
{

// Shared by the hook and by the UI-thread calls. paused is read and written only under mutex.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool paused = false;
    std::uint32_t message = 0;
};

// A function-local static, so the gate is built on first use and is the same object for every
// caller.
Gate& G()
{
    static Gate g;
    return g;
}

} // namespace

// Install must run before Pause has any effect, because until then message holds 0 and no post is
// held.
void TFennoPauseGate::Install(std::uint32_t message)
{
    G().message = message;
    qvos::SetLocalPostHook([](const qvos::Message& m) {
        Gate& g = G();
        if (m.message == g.message) {
            std::unique_lock<std::mutex> lock(g.mutex);
            // The predicate is rechecked on each wake, so a spurious wake-up while still paused
            // keeps waiting.
            g.opened.wait(lock, [&g] { return !g.paused; });
        }
        return false;
    });
}

void TFennoPauseGate::Pause()
{
    std::lock_guard<std::mutex> lock(G().mutex);
    G().paused = true;
}

void TFennoPauseGate::Resume()
{
    {
        std::lock_guard<std::mutex> lock(G().mutex);
        G().paused = false;
    }
    G().opened.notify_all();
}

bool TFennoPauseGate::Paused()
{
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().paused;
}

} // namespace fenno
