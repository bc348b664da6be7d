/*
 * Shares a stop flag, a pause flag and a held-worker count between threads under one mutex. Each
 * change that can end a wait notifies the one condition variable, and both Check and WaitUntilHeld
 * wait on it. A stop clears any pause and is never undone.
 */
#include "platform/os/worker_control.h"

namespace qvos
{

void WorkerControl::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        paused_ = false;
    }
    changed_.notify_all();
}

void WorkerControl::Pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_)
        paused_ = true;
}

void WorkerControl::Resume()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

bool WorkerControl::IsStopped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

bool WorkerControl::IsPaused() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

bool WorkerControl::Check()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (paused_ && !stopped_) {
        ++held_;
        // The controlling side may be waiting to see the worker held.
        changed_.notify_all();
        changed_.wait(lock, [this] { return !paused_ || stopped_; });
        // Decremented before Check returns, so after a resume WaitUntilHeld no longer counts this
        // worker.
        --held_;
    }
    return !stopped_;
}

bool WorkerControl::WaitUntilHeld(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return held_ > 0 || !paused_ || stopped_; });
    // All three conditions are checked again, so both a timeout and a release give false.
    return held_ > 0 && paused_ && !stopped_;
}

} // namespace qvos
