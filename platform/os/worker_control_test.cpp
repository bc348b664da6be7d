#include "platform/os/worker_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/os/transport.h"

using namespace qvos;
using namespace std::chrono_literals;

namespace
{

constexpr auto kLimit = 20s; // only a stuck test ever waits this long

} // namespace

TEST(WorkerControl, PausedWorkerWaitsAtCheckUntilResumeOrStop)
{
    struct Case {
        const char* name;
        std::function<void(WorkerControl&)> release;
        bool goesOn; // what Check reports
    };
    const Case cases[] = {
        {"resume", [](WorkerControl& c) { c.Resume(); }, true},
        {"stop", [](WorkerControl& c) { c.Stop(); }, false},
        // A resume does not undo a stop.
        {"stop, then resume",
         [](WorkerControl& c) {
             c.Stop();
             c.Resume();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerControl control;
        control.Pause();
        EXPECT_TRUE(control.IsPaused());
        std::packaged_task<bool()> work([&] { return control.Check(); });
        std::future<bool> checked = work.get_future();
        std::thread worker(std::move(work));
        // Held: the worker is inside Check and cannot have returned.
        ASSERT_TRUE(control.WaitUntilHeld(kLimit));
        EXPECT_EQ(checked.wait_for(0s), std::future_status::timeout);
        c.release(control);
        ASSERT_EQ(checked.wait_for(kLimit), std::future_status::ready);
        worker.join();
        EXPECT_EQ(checked.get(), c.goesOn);
        EXPECT_FALSE(control.IsPaused());
        EXPECT_EQ(control.IsStopped(), !c.goesOn);
    }
}

TEST(WorkerControl, StopWithoutPauseEndsARunningWorkerAndOutlastsLaterPauses)
{
    WorkerControl control;
    std::atomic<long> passes{0};
    std::thread worker([&] {
        while (control.Check())
            ++passes;
    });
    // Let it run at least once, so that the stop meets a worker under way.
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (passes == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_GT(passes.load(), 0);
    control.Stop();
    worker.join();
    EXPECT_TRUE(control.IsStopped());

    // A pause after the stop neither holds anyone nor hides the stop.
    control.Pause();
    EXPECT_FALSE(control.IsPaused());
    EXPECT_FALSE(control.Check());
    EXPECT_FALSE(control.WaitUntilHeld(0ms));
}

TEST(WorkerControl, ResumeWithoutPauseIsHarmless)
{
    WorkerControl control;
    control.Resume();
    EXPECT_FALSE(control.IsPaused());
    EXPECT_FALSE(control.IsStopped());
    EXPECT_TRUE(control.Check());
    // Nobody is held without a pause, and a pause made later still holds.
    EXPECT_FALSE(control.WaitUntilHeld(0ms));
    control.Pause();
    std::future<bool> checked = std::async(std::launch::async, [&] { return control.Check(); });
    ASSERT_TRUE(control.WaitUntilHeld(kLimit));
    control.Resume();
    control.Resume();
    EXPECT_TRUE(checked.get());
}

// The control with the transport's window hook: a worker held at its report to one window.
TEST(WindowPostHook, HoldsAWorkerAtItsReportToOneWindowOnly)
{
    constexpr std::uint32_t kReport = 0x8101;
    constexpr std::uint32_t kOther = 0x8102;
    std::vector<std::uint64_t> got;
    std::vector<std::uint64_t> otherGot;
    auto window = Endpoint::Open([&](const Message& m) -> std::int64_t {
        got.push_back(m.lParam);
        return 0;
    });
    auto other = Endpoint::Open([&](const Message& m) -> std::int64_t {
        otherGot.push_back(m.lParam);
        return 0;
    });
    const WindowHandle h = window->handle();
    WorkerControl control;
    SetWindowPostHook(h, [&](const Message& m) { return m.message != kReport || control.Check(); });
    const auto report = [&](std::uint64_t n) {
        return std::async(std::launch::async, [=] { return PostMessage(h, kReport, 0, n); });
    };

    control.Pause();
    std::future<bool> held = report(1);
    ASSERT_TRUE(control.WaitUntilHeld(kLimit));
    // Other messages to the window and reports to another window are not held.
    EXPECT_TRUE(PostMessage(h, kOther, 0, 2));
    EXPECT_TRUE(PostMessage(other->handle(), kReport, 0, 3));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 1 && otherGot.size() == 1; }, kLimit));
    EXPECT_EQ(got, std::vector<std::uint64_t>{2});
    control.Resume();
    EXPECT_TRUE(held.get());
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }, kLimit));
    EXPECT_EQ(got, (std::vector<std::uint64_t>{2, 1}));

    // A stop drops the held report.
    control.Pause();
    std::future<bool> dropped = report(4);
    ASSERT_TRUE(control.WaitUntilHeld(kLimit));
    control.Stop();
    EXPECT_FALSE(dropped.get());
    EXPECT_TRUE(PostMessage(h, kOther, 0, 5));
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 3; }, kLimit));
    EXPECT_EQ(got, (std::vector<std::uint64_t>{2, 1, 5}));

    // Removed, the hook sees nothing more.
    SetWindowPostHook(h, {});
    EXPECT_TRUE(report(6).get());
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 4; }, kLimit));
    EXPECT_EQ(got.back(), 6u);

    // Closing the window removes its hook: a window opened later under the same handle
    // gets its posts.
    const WindowHandle otherHandle = other->handle();
    SetWindowPostHook(otherHandle, [](const Message&) { return false; });
    EXPECT_FALSE(PostMessage(otherHandle, kReport, 0, 7));
    other.reset();
    otherGot.clear();
    other = Endpoint::Open(
        [&](const Message& m) -> std::int64_t {
            otherGot.push_back(m.lParam);
            return 0;
        },
        HandleIndex(otherHandle));
    ASSERT_EQ(other->handle(), otherHandle);
    EXPECT_TRUE(PostMessage(otherHandle, kReport, 0, 8));
    ASSERT_TRUE(PumpUntil([&] { return !otherGot.empty(); }, kLimit));
    EXPECT_EQ(otherGot, std::vector<std::uint64_t>{8});
}
