// The worker threads of the forward-problem solver: one thread per job (wave), driving the
// forward engine source by source and receiver by receiver and reporting to its window by
// posted messages only.
#pragma once

#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"
#include "engines/forward/field_pool.h"
#include "platform/os/transport.h"
#include "platform/os/worker_control.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TNazliDM;

// The common part of the two thread kinds. Created suspended: the window sets the public
// fields and calls Resume. Pause is cooperative: the thread waits at its next source or
// receiver while suspended, and Terminate wakes a paused thread so that it can end.
class TDPThread
{
  public:
    explicit TDPThread(TNazliDM& dm);
    // Terminates and waits for the thread.
    virtual ~TDPThread();
    TDPThread(const TDPThread&) = delete;
    TDPThread& operator=(const TDPThread&) = delete;

    qvos::WindowHandle ReportWindow = 0;
    TCIniGrid* IniGrid = nullptr; // owned by the window
    bool Record = false;          // record the travel-time fields into the wavefront table
    // Threads that build the fields ahead of the job's thread (TCFieldPool): 0 as many as the
    // machine has and its free memory holds; with one (or one source) the job's thread builds
    // each field itself. Rays, tables and messages follow the sources' order either way.
    int Builders = 0;
    std::chrono::steady_clock::time_point StartTime;

    // The first call starts the thread; later calls end a pause.
    void Resume();
    void Suspend();
    bool Suspended() const;
    void Terminate();
    bool Terminated() const;
    // Waits until a paused thread has reached its check point and waits there; false when the
    // limit passes first or the thread is not paused.
    bool WaitUntilHeld(std::chrono::milliseconds limit) const;
    // Waits until Execute has returned (its end messages are posted by then).
    void WaitFor();
    bool Finished() const;
    int ReturnValue() const;

  protected:
    // Points V and Z of the set-up record into the model arrays: one block of node x,
    // velocity, elevation and coverage, N floats each, starting at X.
    virtual bool PrepareArrays();
    virtual void ReleaseArrays() noexcept {}
    // The work routine; returns the whole seconds since StartTime. Sets result.
    virtual int SolveWave(int& result) = 0;

    // At each source and receiver: waits while paused, then ends the thread with
    // trTerminated when asked to.
    void CheckPoint();
    void Post(std::uint32_t message, std::uint64_t w, std::uint64_t l) const;
    int ElapsedSeconds() const;
    // Runs the body of SolveWave with the engine objects that it creates, turning what it
    // raises into a result code; the text of a table or system error goes to the data module.
    template <class Body> void Guarded(int& result, Body body);
    // The source and receiver walk of both threads: buildFields(k, source) gives the fields
    // of the k-th source (false skips it), trace(receiver) traces and writes one ray (false:
    // none), done(k) follows the source's last ray.
    template <class Fields, class Trace, class Done>
    void ForEachSource(Fields buildFields, Trace trace, Done done);
    // The fields' builders for the job: a started pool when more than one thread is to build
    // them, else null (the job's thread builds them). Throws the job's end on a failure.
    std::unique_ptr<TCFieldPool> StartBuilders(bool twoLegs);
    // The pool's fields of the k-th source; ends the job when the builders were stopped.
    const TCFieldPool::Fields& TakeFields(TCFieldPool& pool, int k);
    // The job's cell grid (trGridError when the engine cannot make it) and a field on it
    // (trNoMemory when it could not allocate its arrays).
    std::unique_ptr<TCDPGrid> OpenGrid() const;
    static std::unique_ptr<TCEikonal> MakeField(TCDPGrid& grid, bool firstLeg);
    // Terminates and waits; every derived destructor calls it first, so that the thread never
    // runs on a half-destroyed object.
    void Stop();

    TNazliDM& dm_;
    // The sources of the job in walk order, when builders build their fields ahead.
    std::vector<BCFPoint> sources_;

  private:
    void Execute();

    std::thread thread_;
    qvos::WorkerControl control_;
    mutable std::mutex mutex_;
    bool started_ = false;
    bool finished_ = false;
    int returnValue_ = 0;
};

// The first-arrival wave: one field per source, one trace per receiver.
class TTransThread final : public TDPThread
{
  public:
    using TDPThread::TDPThread;
    ~TTransThread() override { Stop(); }

  protected:
    int SolveWave(int& result) override;
};

// Reflected and head waves: a second field seeded from the first along the grid's first
// active row, and a trace in two parts per receiver.
class TRHWaveThread final : public TDPThread
{
  public:
    using TDPThread::TDPThread;
    ~TRHWaveThread() override { Stop(); }

  protected:
    bool PrepareArrays() override;
    void ReleaseArrays() noexcept override;
    int SolveWave(int& result) override;

  private:
    // The engine changes velocities (and for head waves elevations) in place: it works on
    // this copy so that the model stays intact for the next job.
    std::vector<float> copy_;
};

// TTransThread for wave 0, else TRHWaveThread.
std::unique_ptr<TDPThread> CreateSolverThread(int waveId, TNazliDM& dm);
