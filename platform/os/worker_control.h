// Stop and pause requests to a worker thread. The worker polls the object at the points where
// it may wait or end (Check); the controlling thread asks through the other calls. A thread
// cannot be suspended from outside on Linux, so pausing is always cooperative like this.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qvos
{

class WorkerControl
{
  public:
    WorkerControl() = default;
    WorkerControl(const WorkerControl&) = delete;
    WorkerControl& operator=(const WorkerControl&) = delete;

    // For good: wakes a paused worker, whose Check then reports the stop; later pauses are
    // ignored.
    void Stop();
    // The worker waits at its next Check until Resume or Stop. Ignored once stopped.
    void Pause();
    // Ends a pause; harmless without one.
    void Resume();

    bool IsStopped() const;
    bool IsPaused() const;

    // Called by the worker: waits while paused; false when a stop has been asked (also when
    // the stop ends the wait), true when the worker may go on.
    bool Check();

    // For the controlling side: waits until the worker sits in Check because of a pause.
    // False when the limit passes first or the worker is stopped or not paused.
    bool WaitUntilHeld(std::chrono::milliseconds limit) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopped_ = false;
    bool paused_ = false;
    int held_ = 0; // workers waiting in Check
};

} // namespace qvos
