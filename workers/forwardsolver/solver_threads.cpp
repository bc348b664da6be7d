/*
 * Runs one wave job of the forward solver on its own thread. It prepares the model arrays, walks
 * the data module's catalogue source by source, builds the eikonal fields of each source, traces a
 * ray to every receiver and writes it through the data module. Progress is posted to ReportWindow,
 * and after the work the thread posts stSeconds and then stResult, also when a failure code was
 * set. Pause and stop go through control_ and are polled at CheckPoint before each source and
 * receiver. Failures are thrown and turned into result codes by Guarded. TTransThread traces on
 * one field; TRHWaveThread traces on two legs, the second before the first.
 */
#include "workers/forwardsolver/solver_threads.h"

#include "engines/forward/eikonal.h"
#include "engines/forward/ray_tracer.h"
#include "foundation/dbtables/table.h"
#include "platform/os/alloc.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace nazli;

namespace
{

// Ends a thread's work early with its result code; raised inside the thread only and turned
// into its return value there.
struct ThreadEnd {
    ThreadResult result;
};

} // namespace

// StartTime is taken here, so ElapsedSeconds counts from construction, not from the first Resume.
TDPThread::TDPThread(TNazliDM& dm) : StartTime(std::chrono::steady_clock::now()), dm_(dm) {}

TDPThread::~TDPThread()
{
    // Destroying the object stops and joins the thread, so Execute never runs on after the members
    // it uses are gone.
    Stop();
}

void TDPThread::Stop()
{
    Terminate();
    WaitFor();
}

void TDPThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first Resume creates the thread running Execute, and later calls only lift a pause.
        // The check under the mutex keeps two calls from creating two threads.
        if (!started_) {
            started_ = true;
            thread_ = std::thread(&TDPThread::Execute, this);
            return;
        }
    }
    control_.Resume();
}

void TDPThread::Suspend()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A terminated thread is not paused any more: the control ignores the request then.
    if (started_)
        control_.Pause();
}

bool TDPThread::Suspended() const
{
    return control_.IsPaused();
}

void TDPThread::Terminate()
{
    // A paused thread wakes up to see the request and end.
    control_.Stop();
}

bool TDPThread::Terminated() const
{
    return control_.IsStopped();
}

bool TDPThread::WaitUntilHeld(std::chrono::milliseconds limit) const
{
    return control_.WaitUntilHeld(limit);
}

void TDPThread::WaitFor()
{
    // A thread cannot join itself, because std::thread::join would fail with a deadlock error. So
    // a WaitFor called from inside Execute returns without joining.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool TDPThread::Finished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

int TDPThread::ReturnValue() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return returnValue_;
}

void TDPThread::CheckPoint()
{
    // Check returns false once a stop is requested; the throw unwinds to the nearest Guarded,
    // which sets trTerminated.
    if (!control_.Check())
        throw ThreadEnd{trTerminated};
}

void TDPThread::Post(std::uint32_t message, std::uint64_t w, std::uint64_t l) const
{
    qvos::PostMessage(ReportWindow, message, w, l);
}

int TDPThread::ElapsedSeconds() const
{
    const auto d = std::chrono::steady_clock::now() - StartTime;
    // The count is whole seconds, truncated; 2.9 s is reported as 2.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

bool TDPThread::PrepareArrays()
{
    // X must point at the model's consecutive arrays of N floats each. V and Z are then set to the
    // second and third arrays, so for N = 100 V is X+100 and Z is X+200.
    if (IniGrid == nullptr || IniGrid->X == nullptr)
        return false;
    IniGrid->V = IniGrid->X + IniGrid->N;
    IniGrid->Z = IniGrid->X + 2 * static_cast<std::ptrdiff_t>(IniGrid->N);
    return true;
}

// Turns each way the body can end early into a result code. A body that ends normally leaves
// result as it was. Table errors and other std exceptions leave their text in the data module for
// the log.
template <class Body> void TDPThread::Guarded(int& result, Body body)
{
    try {
        body();
    } catch (const ThreadEnd& e) {
        result = e.result;
    } catch (const qvdb::TableError& e) {
        dm_.SetErrorText(e.what());
        result = trDatabase;
    } catch (const std::exception& e) {
        // Allocation and system failures of the engine or the tables: the log gives the text.
        dm_.SetErrorText(e.what());
        result = trOther;
    }
}

void TDPThread::Execute()
{
    int result = trSolved;
    int seconds = 0;
    // The text of an earlier job's failure must not be taken for this one's.
    dm_.SetErrorText({});
    // Whatever happens, the window gets both end messages: it leaves its running state only
    // through them.
    Guarded(result, [&] {
        if (!PrepareArrays())
            throw ThreadEnd{trNoMemory};
        dm_.BeginWave();
        if (!dm_.FirstSource())
            throw ThreadEnd{trNoData};
        // SolveWave guards its own work and returns the elapsed seconds even after setting a
        // failure code, so failed jobs report their seconds too.
        seconds = SolveWave(result);
    });
    // The arrays are released for every result, before the end is published.
    ReleaseArrays();
    {
        // The result is stored under the mutex before the messages are posted, so ReturnValue
        // already holds the final code when the window handles stResult.
        std::lock_guard<std::mutex> lock(mutex_);
        returnValue_ = result;
        finished_ = true;
    }
    // seconds stays 0 when the job fails before SolveWave, for example on trNoData.
    Post(kMsgStatus, stSeconds, static_cast<std::uint64_t>(std::max(seconds, 0)));
    Post(kMsgStatus, stResult, static_cast<std::uint64_t>(result));
}

std::unique_ptr<TCDPGrid> TDPThread::OpenGrid() const
{
    auto grid = std::make_unique<TCDPGrid>();
    if (!grid->Open(IniGrid))
        throw ThreadEnd{trGridError};
    return grid;
}

std::unique_ptr<TCEikonal> TDPThread::MakeField(TCDPGrid& grid, bool firstLeg)
{
    auto field = std::make_unique<TCEikonal>(&grid, firstLeg);
    // A field that is not Ok could not allocate its own arrays, and that is reported as
    // trNoMemory.
    if (!field->Ok)
        throw ThreadEnd{trNoMemory};
    return field;
}

template <class Fields, class Trace, class Done>
void TDPThread::ForEachSource(Fields buildFields, Trace trace, Done done)
{
    int ordinal = 0;
    int sourceId = 0;
    int rays = 0;
    BCFPoint source;
    while (dm_.NextSource(sourceId, source, rays)) {
        CheckPoint();
        // k is zero-based and indexes the builders' sources, while the posted ordinal is
        // one-based: the first source is posted as 1 with k 0.
        const int k = ordinal++;
        // The builders were given the sources of one walk over the catalogue; another walk
        // must meet the same ones.
        if (!sources_.empty() && (k >= static_cast<int>(sources_.size()) ||
                                  sources_[static_cast<std::size_t>(k)].x != source.x ||
                                  sources_[static_cast<std::size_t>(k)].y != source.y)) {
            dm_.SetErrorText("the sources of the catalogue changed during the run");
            throw ThreadEnd{trDatabase};
        }
        Post(kMsgSource, static_cast<std::uint64_t>(ordinal), static_cast<std::uint64_t>(sourceId));
        Post(kMsgStatus, stRaysToTrace, static_cast<std::uint64_t>(rays));
        // A source whose fields cannot be built is skipped, with no stFieldReady and no rays, but
        // done(k) still runs so that a builder's fields are released.
        if (!buildFields(k, source)) {
            done(k);
            continue;
        }
        Post(kMsgStatus, stFieldReady, 1);
        int taken = 0;
        int traced = 0;
        BCFPoint receiver;
        // first is true only on the first call, which starts the receiver walk of the current
        // source.
        for (bool first = true; dm_.NextReceiver(receiver, first); first = false) {
            CheckPoint();
            ++taken;
            // With 100 receivers, progress is posted at 40 and 80 only; the full count follows in
            // stRaysTraced.
            if (taken % kReceiverReportStep == 0)
                Post(kMsgStatus, stReceivers, static_cast<std::uint64_t>(taken));
            if (trace(receiver))
                ++traced;
        }
        // traced counts only receivers whose ray was traced and written, so it can be below the
        // number taken.
        Post(kMsgStatus, stRaysTraced, static_cast<std::uint64_t>(traced));
        done(k);
    }
}

std::unique_ptr<TCFieldPool> TDPThread::StartBuilders(bool twoLegs)
{
    sources_.clear();
    // The walk over the catalogue once, to hand the builders every source of the job.
    std::vector<BCFPoint> sources = dm_.WaveSources();
    // The number of builders depends on the requested Builders, the source count, the grid size,
    // whether two legs are built, and three quarters of the available memory.
    const int builders =
        TCFieldPool::BuildersFor(Builders, static_cast<int>(sources.size()), IniGrid->N, twoLegs,
                                 qvos::AvailableMemory() / 4 * 3);
    // With one builder or none, the job's own thread builds the fields. sources_ then stays empty,
    // which turns off the source check in ForEachSource.
    if (builders <= 1)
        return nullptr;
    // sources_ keeps a copy before the vector is moved into the pool; ForEachSource compares each
    // later source with it.
    sources_ = sources;
    auto pool = std::make_unique<TCFieldPool>();
    switch (pool->Start(IniGrid, twoLegs, builders, std::move(sources),
                        [this] { return control_.IsStopped(); })) {
    case TCFieldPool::StartResult::Started:
        return pool;
    case TCFieldPool::StartResult::GridError:
        throw ThreadEnd{trGridError};
    case TCFieldPool::StartResult::NoMemory:
        break;
    }
    // Only NoMemory falls out of the switch; the pool's failure text then goes to the log.
    dm_.SetErrorText(pool->Failure);
    throw ThreadEnd{trNoMemory};
}

const TCFieldPool::Fields& TDPThread::TakeFields(TCFieldPool& pool, int k)
{
    // Take gives the fields built for source k, or null when the builders could not deliver them.
    const TCFieldPool::Fields* f = pool.Take(k);
    if (f == nullptr) {
        if (pool.OutOfMemory()) {
            dm_.SetErrorText("out of memory");
            throw ThreadEnd{trNoMemory};
        }
        // Any other error of a builder ends the job as it would on the job's own thread.
        if (const std::string why = pool.BuildFailure(); !why.empty()) {
            dm_.SetErrorText(why);
            throw ThreadEnd{trOther};
        }
        // Otherwise the builders end only when the job is asked to end.
        CheckPoint();
        throw ThreadEnd{trTerminated};
    }
    return *f;
}

int TTransThread::SolveWave(int& result)
{
    Guarded(result, [&] {
        auto grid = OpenGrid();
        // Transmitted waves skip no row, while TRHWaveThread sets the grid's FirstActiveRow.
        dm_.SkipRow = 0;
        auto pool = StartBuilders(false);
        // Without builders the job's thread builds every field into this one.
        auto own = pool ? nullptr : MakeField(*grid, true);
        TCEikonal* field = nullptr;
        TCRayTracer tracer(grid.get());
        ForEachSource(
            [&](int k, const BCFPoint& source) {
                if (pool) {
                    const TCFieldPool::Fields& f = TakeFields(*pool, k);
                    // A nonzero firstInit means the builder could not start the field from this
                    // source, so the source is skipped.
                    if (f.firstInit != 0)
                        return false;
                    field = f.first;
                } else {
                    if (own->Init(source) != 0)
                        return false;
                    own->Build();
                    field = own.get();
                }
                if (Record)
                    dm_.RecordWavefront(*field, '0');
                return true;
            },
            [&](const BCFPoint& receiver) {
                if (!tracer.Init(receiver))
                    return false;
                tracer.SetEikonal(field);
                if (!tracer.Trace())
                    return false;
                // A single-leg ray has no conversion point, so all three of its values are written
                // as zero.
                dm_.WriteRay(tracer.Path, tracer.TotalTime, 0.0f, 0.0f, 0.0f);
                return true;
            },
            [&](int k) {
                // The source's fields are given back to the pool once its receivers are done.
                if (pool)
                    pool->Release(k);
            });
    });
    return ElapsedSeconds();
}

bool TRHWaveThread::PrepareArrays()
{
    if (IniGrid == nullptr || IniGrid->X == nullptr)
        return false;
    const std::size_t n = static_cast<std::size_t>(IniGrid->N);
    // The last digit of WaveCode chooses what is copied. With N = 100, a code ending in 0 or 1
    // copies only velocities (100 floats) and leaves Z in the model. A code ending in 2 or more
    // copies velocities and elevations (200 floats).
    const bool reflected = IniGrid->WaveCode % 10 < 2;
    // If the copy cannot be allocated, the result is false, which Execute reports as trNoMemory.
    if (!qvos::TryResize(copy_, reflected ? n : 2 * n))
        return false;
    const float* model = IniGrid->X;
    std::copy(model + n, model + 2 * n, copy_.begin()); // velocities
    IniGrid->V = copy_.data();
    if (reflected) {
        IniGrid->Z = IniGrid->X + 2 * n;
    } else {
        std::copy(model + 2 * n, model + 3 * n, copy_.begin() + static_cast<std::ptrdiff_t>(n));
        IniGrid->Z = copy_.data() + n;
    }
    return true;
}

void TRHWaveThread::ReleaseArrays() noexcept
{
    // Gives the memory back without the allocation that shrink_to_fit may make.
    std::vector<float>().swap(copy_);
}

int TRHWaveThread::SolveWave(int& result)
{
    Guarded(result, [&] {
        auto grid = OpenGrid();
        dm_.SkipRow = grid->FirstActiveRow;
        auto pool = StartBuilders(true);
        // Without builders the job's thread builds both legs of every source into these.
        auto ownFirst = pool ? nullptr : MakeField(*grid, true);
        auto ownSecond = pool ? nullptr : MakeField(*grid, false);
        TCEikonal* first = nullptr;
        TCEikonal* second = nullptr;
        // Only a wave code whose last digit is 1, such as 11, writes a conversion point with its
        // rays.
        const bool converted = IniGrid->WaveCode % 10 == 1;
        TCRayTracer tracer(grid.get());
        ForEachSource(
            [&](int k, const BCFPoint& source) {
                // TakeFields throws when the pool has no fields for k, so built is null only when
                // there is no pool.
                const TCFieldPool::Fields* built = pool ? &TakeFields(*pool, k) : nullptr;
                if (built) {
                    if (built->firstInit != 0)
                        return false;
                    first = built->first;
                } else {
                    if (ownFirst->Init(source) != 0)
                        return false;
                    ownFirst->Build();
                    first = ownFirst.get();
                }
                // stFieldReady with 0 reports that the first leg is built, before the second one
                // is started.
                Post(kMsgStatus, stFieldReady, 0);
                if (Record)
                    dm_.RecordWavefront(*first, '0');
                // Without a usable first field the source cannot carry this wave.
                if (built) {
                    if (built->secondInit != 0)
                        return false;
                    second = built->second;
                } else {
                    // The second leg is started from the first field, not from the source point.
                    if (ownSecond->Init(ownFirst.get()) != 0)
                        return false;
                    ownSecond->Build();
                    second = ownSecond.get();
                }
                if (Record)
                    dm_.RecordWavefront(*second, '1');
                return true;
            },
            [&](const BCFPoint& receiver) {
                if (!tracer.Init(receiver))
                    return false;
                // Each ray is traced through the second leg first. PrevX, PrevZ and PrevT are read
                // after this trace, before the tracer switches to the first field.
                tracer.SetEikonal(second);
                if (!tracer.Trace())
                    return false;
                // The first part stops on the reflecting row: that is the conversion point.
                float cx = 0.0f, cz = 0.0f, ct = 0.0f;
                if (converted) {
                    cx = tracer.PrevX;
                    cz = tracer.PrevZ;
                    ct = tracer.PrevT;
                }
                // The second Trace uses the same tracer without a new Init, and the ray is written
                // only after both traces succeed.
                tracer.SetEikonal(first);
                if (!tracer.Trace())
                    return false;
                dm_.WriteRay(tracer.Path, tracer.TotalTime, cx, cz, ct);
                return true;
            },
            [&](int k) {
                if (pool)
                    pool->Release(k);
            });
    });
    return ElapsedSeconds();
}

std::unique_ptr<TDPThread> CreateSolverThread(int waveId, TNazliDM& dm)
{
    // Wave id 0 gets the single-leg thread; any other id, negative ones included, gets the two-leg
    // thread.
    if (waveId == 0)
        return std::make_unique<TTransThread>(dm);
    return std::make_unique<TRHWaveThread>(dm);
}
