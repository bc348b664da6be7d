#include "workers/forwardsolver/solver_threads.h"

#include "engines/forward/eikonal.h"
#include "engines/forward/ray_tracer.h"
#include "foundation/dbtables/table.h"
#include "platform/os/alloc.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"

#include <algorithm>

using namespace nazli;

namespace
{

// Ends a thread's work early with its result code; raised inside the thread only and turned
// into its return value there.
struct ThreadEnd {
    ThreadResult result;
};

} // namespace

TDPThread::TDPThread(TNazliDM& dm) : StartTime(std::chrono::steady_clock::now()), dm_(dm) {}

TDPThread::~TDPThread()
{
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
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

bool TDPThread::PrepareArrays()
{
    if (IniGrid == nullptr || IniGrid->X == nullptr)
        return false;
    IniGrid->V = IniGrid->X + IniGrid->N;
    IniGrid->Z = IniGrid->X + 2 * static_cast<std::ptrdiff_t>(IniGrid->N);
    return true;
}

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
        seconds = SolveWave(result);
    });
    ReleaseArrays();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        returnValue_ = result;
        finished_ = true;
    }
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
    if (!field->Ok)
        throw ThreadEnd{trNoMemory};
    return field;
}

template <class Fields, class Trace> void TDPThread::ForEachSource(Fields buildFields, Trace trace)
{
    int ordinal = 0;
    int sourceId = 0;
    int rays = 0;
    BCFPoint source;
    while (dm_.NextSource(sourceId, source, rays)) {
        CheckPoint();
        ++ordinal;
        Post(kMsgSource, static_cast<std::uint64_t>(ordinal), static_cast<std::uint64_t>(sourceId));
        Post(kMsgStatus, stRaysToTrace, static_cast<std::uint64_t>(rays));
        if (!buildFields(source))
            continue;
        Post(kMsgStatus, stFieldReady, 1);
        int taken = 0;
        int traced = 0;
        BCFPoint receiver;
        for (bool first = true; dm_.NextReceiver(receiver, first); first = false) {
            CheckPoint();
            ++taken;
            if (taken % kReceiverReportStep == 0)
                Post(kMsgStatus, stReceivers, static_cast<std::uint64_t>(taken));
            if (trace(receiver))
                ++traced;
        }
        Post(kMsgStatus, stRaysTraced, static_cast<std::uint64_t>(traced));
    }
}

int TTransThread::SolveWave(int& result)
{
    Guarded(result, [&] {
        auto grid = OpenGrid();
        dm_.SkipRow = 0;
        auto field = MakeField(*grid, true);
        TCRayTracer tracer(grid.get());
        ForEachSource(
            [&](const BCFPoint& source) {
                if (field->Init(source) != 0)
                    return false;
                field->Build();
                if (Record)
                    dm_.RecordWavefront(*field, '0');
                return true;
            },
            [&](const BCFPoint& receiver) {
                if (!tracer.Init(receiver))
                    return false;
                tracer.SetEikonal(field.get());
                if (!tracer.Trace())
                    return false;
                dm_.WriteRay(tracer.Path, tracer.TotalTime, 0.0f, 0.0f, 0.0f);
                return true;
            });
    });
    return ElapsedSeconds();
}

bool TRHWaveThread::PrepareArrays()
{
    if (IniGrid == nullptr || IniGrid->X == nullptr)
        return false;
    const std::size_t n = static_cast<std::size_t>(IniGrid->N);
    const bool reflected = IniGrid->WaveCode % 10 < 2;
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
        auto first = MakeField(*grid, true);
        auto second = MakeField(*grid, false);
        const bool converted = IniGrid->WaveCode % 10 == 1;
        TCRayTracer tracer(grid.get());
        ForEachSource(
            [&](const BCFPoint& source) {
                if (first->Init(source) != 0)
                    return false;
                first->Build();
                Post(kMsgStatus, stFieldReady, 0);
                if (Record)
                    dm_.RecordWavefront(*first, '0');
                // Without a usable first field the source cannot carry this wave.
                if (second->Init(first.get()) != 0)
                    return false;
                second->Build();
                if (Record)
                    dm_.RecordWavefront(*second, '1');
                return true;
            },
            [&](const BCFPoint& receiver) {
                if (!tracer.Init(receiver))
                    return false;
                tracer.SetEikonal(second.get());
                if (!tracer.Trace())
                    return false;
                // The first part stops on the reflecting row: that is the conversion point.
                float cx = 0.0f, cz = 0.0f, ct = 0.0f;
                if (converted) {
                    cx = tracer.PrevX;
                    cz = tracer.PrevZ;
                    ct = tracer.PrevT;
                }
                tracer.SetEikonal(first.get());
                if (!tracer.Trace())
                    return false;
                dm_.WriteRay(tracer.Path, tracer.TotalTime, cx, cz, ct);
                return true;
            });
    });
    return ElapsedSeconds();
}

std::unique_ptr<TDPThread> CreateSolverThread(int waveId, TNazliDM& dm)
{
    if (waveId == 0)
        return std::make_unique<TTransThread>(dm);
    return std::make_unique<TRHWaveThread>(dm);
}
