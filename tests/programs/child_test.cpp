// Child processes: the sending process of a message, the child watch, the program folder of
// tests and the stand-in child (qvtest_child) started under the children's names.
#include "foundation/settings/settings.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/platform_ui.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// QApplication keeps references to argc and argv for its whole life, so both live in static
// storage rather than on a stack.
char g_arg0[] = "qvchild_test";
char* g_argv[] = {g_arg0, nullptr};
int g_argc = 1;

QApplication& App()
{
    // The application is built once per test binary, on the first call, and is never deleted.
    // Every test shares it, and InitApplication runs once, right after construction.
    static QApplication* app = [] {
        auto* a = new QApplication(g_argc, g_argv);
        qvui::InitApplication(*a, g_argc, g_argv);
        return a;
    }();
    return *app;
}

// Runs the Qt event loop until done() or the limit.
bool RunUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    // The limit is checked only before each pass. Because a pass can block for up to 20 ms, a wait
    // may overrun limitMs by about one pass.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        // WaitForMoreEvents with a 20 ms cap makes an idle pass sleep until an event arrives or 20
        // ms pass, after which done() is checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Gone for good: neither running nor a zombie (a zombie still takes signal 0).
bool Reaped(pid_t pid)
{
    // Any other failure of kill, such as EPERM for a process of another user, counts as not
    // reaped.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits until the child has ended without collecting its status, so the watch still has it
// to collect.
void WaitEndedNotReaped(pid_t pid)
{
    // WNOWAIT leaves the child waitable, so the watch's own wait still receives its status. The
    // loop retries only on EINTR; any other failure returns at once.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

// A trailing newline in the file yields no empty last entry, and a missing or empty file yields an
// empty vector.
std::vector<std::string> Lines(const std::string& file)
{
    std::vector<std::string> out;
    std::istringstream in(qvtest::ReadFile(file));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Only a whole-line, exact match counts; a line that merely contains the text does not.
bool Logged(const std::string& file, const std::string& line)
{
    for (const std::string& l : Lines(file))
        if (l == line)
            return true;
    return false;
}

// A record as the watching window saw it.
struct Seen {
    // channel is the message number minus kChannelBase, so a record posted on
    // ChannelMessage(ipcDialog) is seen with channel ipcDialog.
    int channel = -1;
    std::uint16_t sender = 0;
    std::uint16_t code = 0;
    std::uint32_t value = 0;
    // window is the handle the record carries. pid is the sender's process as reported by the
    // transport (senderPid), not anything the record claims.
    qvos::WindowHandle window = 0;
    pid_t pid = 0;
};

// The test's window, the stand-ins in the program folder, and the children's log.
class Children : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        App();
        qvos::SetProgramDirForTesting(QV_CHILD_DIR);
        log = qvtest::MakeTempDir("children") + "/children.log";
        setenv("QV_CHILD_LOG", log.c_str(), 1);
        widget = std::make_unique<QWidget>();
        port = new qvui::WindowPort(
            widget.get(), [this](const qvos::Message& m) -> std::int64_t { return OnMessage(m); });
    }
    void TearDown() override
    {
        // Env stores only the pointer, so it must be given names that outlive the test, such as
        // string literals. A name set twice is simply unset twice.
        for (const char* v : set)
            unsetenv(v);
        unsetenv("QV_CHILD_LOG");
        qvos::SetProgramDirForTesting("");
        widget.reset();
    }

    // Messages that are not records are answered with 0. Data records are copied into data and
    // answered with answer, which is what the sender's Send returns. They are kept out of seen and
    // never reach onRecord.
    std::int64_t OnMessage(const qvos::Message& m)
    {
        TCInterProcMes record;
        if (!record.CrackMessage(m))
            return 0;
        if (m.message == WM_COPYDATA_MSG) {
            const auto* p = static_cast<const unsigned char*>(record.Data());
            data.assign(p, p + record.DataSize());
            dataSender = record.SenderId();
            dataCode = record.Code();
            return answer;
        }
        // Every other record is appended to seen before onRecord runs, so a routine already sees
        // the record counted.
        seen.push_back({int(m.message - kChannelBase), record.SenderId(), record.Code(),
                        record.Value(), record.Window(), m.senderPid});
        if (onRecord)
            onRecord(m, record);
        return 0;
    }

    // The child's settings for this test; removed again at its end.
    void Env(const char* name, const std::string& value)
    {
        setenv(name, value.c_str(), 1);
        set.push_back(name);
    }

    std::unique_ptr<qvos::Process> Start(const std::vector<std::string>& argv)
    {
        return qvos::StartProcess(argv);
    }

    std::string Handle() const { return std::to_string(port->handle()); }

    std::string log;
    std::vector<const char*> set;
    std::unique_ptr<QWidget> widget;
    qvui::WindowPort* port = nullptr;
    std::vector<Seen> seen;
    std::function<void(const qvos::Message&, const TCInterProcMes&)> onRecord;
    std::vector<unsigned char> data;
    std::uint16_t dataSender = 0, dataCode = 0;
    // answer stays 0 unless a test sets it before the data record arrives.
    std::int64_t answer = 0;
};

TEST_F(Children, ProgramFolderOfTestsFindsTheStandIns)
{
    EXPECT_EQ(qvos::ProgramSearchDir(), QV_CHILD_DIR);
    EXPECT_EQ(qvos::ResolveProgram("XOMBE.exe"), std::string(QV_CHILD_DIR) + "/xombe");
    EXPECT_EQ(qvos::ResolveProgram("nosuchchild.exe"), "");

    auto child = Start({"xombe.exe", "/Проект 1/node a", "12345"});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->Wait(20s));
    EXPECT_EQ(child->ExitCode(), 0);
    // The child logs its arguments exactly as given, including spaces and non-ASCII text.
    EXPECT_EQ(Lines(log), std::vector<std::string>{"xombe\tstart\t/Проект 1/node a\t12345"});

    // The suite's folders follow the same folder, both ways.
    semra2::SetProgramDirForTesting("/opt/suite/bin/");
    EXPECT_EQ(qvos::ProgramSearchDir(), "/opt/suite/bin");
    EXPECT_EQ(S2_GetAppPath(), "/opt/suite/bin/");
    semra2::SetProgramDirForTesting("");
    EXPECT_EQ(qvos::ProgramSearchDir(), qvos::ProgramDir());
    EXPECT_EQ(S2_GetAppPath(), qvos::ProgramDir() + "/");
}

TEST_F(Children, MessagesCarryTheSendingProcess)
{
    // A post of this process through the Qt queue of the window.
    qvos::PostMessage(port->handle(), ChannelMessage(ipcDialog), 0, 0);
    // A post of this process through a socket (a window without a Qt port).
    std::vector<pid_t> plain;
    auto endpoint = qvos::Endpoint::Open([&](const qvos::Message& m) -> std::int64_t {
        plain.push_back(m.senderPid);
        return 0;
    });
    qvos::PostMessage(endpoint->handle(), 0x8001, 0, 0);
    // A post of the stand-in.
    Env("QV_CHILD_START", "8,226,142,0");
    auto child = Start({"xombe.exe", "/node", Handle()});
    ASSERT_TRUE(child);
    // PumpMessages drives the endpoints that the Qt loop does not serve. RunUntil drives the Qt
    // loop. Both are needed before the window's two records and the plain message are all in.
    ASSERT_TRUE(RunUntil([&] {
        qvos::PumpMessages(0ms);
        return seen.size() == 2 && plain.size() == 1;
    }));
    // The two reach the window in either order: the child may answer before the queue runs.
    if (seen[0].channel != ipcDialog)
        std::swap(seen[0], seen[1]);
    EXPECT_EQ(seen[0].channel, ipcDialog);
    EXPECT_EQ(seen[0].pid, ::getpid());
    EXPECT_EQ(plain[0], ::getpid());
    EXPECT_EQ(seen[1].channel, ipcExporter);
    EXPECT_EQ(seen[1].sender, 226);
    EXPECT_EQ(seen[1].code, 142);
    EXPECT_EQ(seen[1].pid, child->pid());
    // HandleProcess maps the handle carried in the record back to the process that owns that
    // window.
    EXPECT_EQ(qvos::HandleProcess(seen[1].window), child->pid());
    // Waiting collects the child, so no zombie outlives the test.
    EXPECT_TRUE(child->Wait(20s));
}

TEST_F(Children, AnEndIsReportedOnceOnTheGuiThreadAndNoZombieIsLeft)
{
    struct Case {
        const char* exitCode;
        int want;
    } cases[] = {{"0", 0}, {"3", 3}};
    // Each pass sets a new exit code and builds a fresh watch that is destroyed at the end of the
    // pass. This checks both a zero and a nonzero status.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        Env("QV_CHILD_EXIT", c.exitCode);
        qvui::ChildWatch watch(port);
        std::vector<qvui::ChildEnd> ends;
        bool onGuiThread = false;
        // Watch takes ownership of the started process and returns its pid, which is positive on
        // success.
        const pid_t pid =
            watch.Watch(Start({"xombe.exe", "/node", Handle()}), [&](const qvui::ChildEnd& e) {
                ends.push_back(e);
                onGuiThread = QThread::currentThread() == App().thread();
            });
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(watch.Watching(pid));
        ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }));
        EXPECT_TRUE(onGuiThread);
        EXPECT_TRUE(Reaped(pid));
        EXPECT_FALSE(watch.Watching(pid));
        // Whatever the loop still holds reports nothing more.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].pid, pid);
        EXPECT_FALSE(ends[0].byRecord);
        EXPECT_EQ(ends[0].exitCode, c.want);
        EXPECT_FALSE(ends[0].termSignal);
    }
}

// The closing record is posted just before the child exits, and the child has already ended before
// Watch is called. The routine must still see that record first and be reported byRecord.
TEST_F(Children, ClosingRecordThenEndRunTheRoutineOnce)
{
    // The window's own notifier is held back, so only the watch's drain can bring the record
    // before the end: the record must still come first.
    auto* notifier = port->findChild<QSocketNotifier*>();
    ASSERT_NE(notifier, nullptr);
    notifier->setEnabled(false);

    qvui::ChildWatch watch(port);
    std::vector<std::string> events;
    // The closing record is identified by sender GraphicExporter and code 62, matching the
    // QV_CHILD_END entry "0,6754,62,0". Finish is called with the sending pid.
    onRecord = [&](const qvos::Message& m, const TCInterProcMes& r) {
        if (r.SenderId() == TCIpmSenderId::GraphicExporter && r.Code() == 62) {
            events.push_back("record");
            watch.Finish(m.senderPid);
        }
    };
    Env("QV_CHILD_END", "0,6754,62,0");
    auto child = Start({"xombe.exe", "/node", Handle()});
    ASSERT_TRUE(child);
    const pid_t pid = child->pid();
    WaitEndedNotReaped(pid);
    watch.Watch(std::move(child), [&](const qvui::ChildEnd& e) {
        events.push_back(e.byRecord ? "finished by record" : "finished by end");
    });
    // The extra pass after reaping lets any report still queued run, so a second call of the
    // routine would show up in events.
    ASSERT_TRUE(RunUntil([&] { return Reaped(pid); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"record", "finished by record"}));
    EXPECT_FALSE(watch.Finish(pid)) << "a replayed record runs nothing";
    // Re-enabled so the window reads its socket again before teardown.
    notifier->setEnabled(true);
}

TEST_F(Children, ARoutineEndingTheWatchWhileItsRecordsAreDispatchedStopsTheWatch)
{
    // As above, only the watch's drain brings the closing record, whose routine ends the watch.
    auto* notifier = port->findChild<QSocketNotifier*>();
    ASSERT_NE(notifier, nullptr);
    notifier->setEnabled(false);

    // The watch lives on the heap so its own routine can destroy it. onRecord checks the pointer
    // so that Finish is never called after the reset.
    auto watch = std::make_unique<qvui::ChildWatch>(port);
    int routines = 0;
    onRecord = [&](const qvos::Message& m, const TCInterProcMes& r) {
        if (watch && r.Code() == 62)
            watch->Finish(m.senderPid);
    };
    // There are two end records, 62 and then 63. The test requires the routine to run once, both
    // records to reach the window, and the watch to be gone.
    Env("QV_CHILD_END", "0,6754,62,0;0,6754,63,0");
    auto child = Start({"xombe.exe", "/node", Handle()});
    ASSERT_TRUE(child);
    const pid_t pid = child->pid();
    WaitEndedNotReaped(pid);
    watch->Watch(std::move(child), [&](const qvui::ChildEnd&) {
        ++routines;
        watch.reset();
    });
    ASSERT_TRUE(RunUntil([&] { return Reaped(pid) && seen.size() == 2; }));
    EXPECT_EQ(routines, 1);
    EXPECT_FALSE(watch);
    notifier->setEnabled(true);
}

TEST_F(Children, AKilledChildIsReported)
{
    // Window mode keeps the child alive. Its start record, carrying its own handle, shows the
    // child is running before it is killed.
    Env("QV_CHILD_MODE", "window");
    Env("QV_CHILD_START", "3,215,141,self");
    qvui::ChildWatch watch(port);
    std::optional<qvui::ChildEnd> end;
    const pid_t pid = watch.Watch(Start({"vesk.exe", "/node", Handle(), "1"}),
                                  [&](const qvui::ChildEnd& e) { end = e; });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(RunUntil([&] { return !seen.empty(); })) << "the child runs";
    EXPECT_TRUE(watch.Kill(pid, SIGKILL));
    ASSERT_TRUE(RunUntil([&] { return end.has_value(); }));
    EXPECT_FALSE(end->byRecord);
    EXPECT_EQ(end->termSignal, SIGKILL);
    EXPECT_FALSE(end->exitCode);
    EXPECT_TRUE(Reaped(pid));
    // Once the end is reported the pid is no longer watched, so Kill refuses it.
    EXPECT_FALSE(watch.Kill(pid, SIGKILL));
}

// The first child has already ended but is not collected; the second is still running. The watch
// is destroyed with both still watched, yet both must end up reaped with no routine run.
TEST_F(Children, ADestroyedWatchNeverCallsBack)
{
    int calls = 0;
    std::vector<pid_t> pids;
    {
        // One child has ended already (its end waits in the loop), one still runs.
        auto watch = std::make_unique<qvui::ChildWatch>(port);
        auto ended = Start({"xombe.exe", "/node", Handle()});
        ASSERT_TRUE(ended);
        WaitEndedNotReaped(ended->pid());
        pids.push_back(watch->Watch(std::move(ended), [&](const qvui::ChildEnd&) { ++calls; }));
        Env("QV_CHILD_VESK_MODE", "window");
        auto running = Start({"vesk.exe", "/node", Handle(), "1"});
        ASSERT_TRUE(running);
        pids.push_back(running->pid());
        watch->Watch(std::move(running), [&](const qvui::ChildEnd&) { ++calls; });
    }
    ::kill(pids[1], SIGKILL);
    ASSERT_TRUE(RunUntil([&] { return Reaped(pids[0]) && Reaped(pids[1]); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// The child posts its start record with its own handle as the value ("self"). It logs the records
// it receives in numeric form. On mmcShutDown it posts its end record (value 5) and exits with
// code 0.
TEST_F(Children, WindowModeLogsWhatReachesItUntilShutDown)
{
    Env("QV_CHILD_MODE", "window");
    Env("QV_CHILD_START", "3,215,141,self");
    Env("QV_CHILD_END", "3,215,142,5");
    qvui::ChildWatch watch(port);
    std::optional<qvui::ChildEnd> end;
    const pid_t pid = watch.Watch(Start({"vesk.exe", "/node", Handle(), "7"}),
                                  [&](const qvui::ChildEnd& e) { end = e; });
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].channel, ipcChild);
    EXPECT_EQ(seen[0].sender, TCIpmSenderId::ReflectorBuilder);
    EXPECT_EQ(seen[0].code, mmcStarted);
    // value and window match because the start record's value is "self".
    EXPECT_EQ(seen[0].value, seen[0].window);
    EXPECT_EQ(qvos::HandleProcess(seen[0].value), pid);
    const qvos::WindowHandle child = seen[0].value;

    TCInterProcMes(port->handle(), TCIpmSenderId::HorizonBuilder, mmcRestore, std::uint32_t(9))
        .Post(child, ipcCommand);
    // The expected log line is the numeric form of the record posted just above, with channel,
    // sender, code and value 9.
    ASSERT_TRUE(RunUntil([&] { return Logged(log, "vesk\tseen\t20\t213\t145\t9"); }));
    EXPECT_FALSE(end.has_value());
    TCInterProcMes(port->handle(), TCIpmSenderId::HorizonBuilder, mmcShutDown, std::uint32_t(0))
        .Post(child, ipcCommand);
    ASSERT_TRUE(RunUntil([&] { return end.has_value(); }));
    EXPECT_EQ(end->exitCode, 0);
    // The end record was posted before exit, so it must already be in seen when the end is
    // reported.
    ASSERT_EQ(seen.size(), 2u) << "the end record came before the end";
    EXPECT_EQ(seen[1].code, mmcClosed);
    EXPECT_EQ(seen[1].value, 5u);
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"vesk\tstart\t/node\t" + Handle() + "\t7",
                                                    "vesk\tseen\t20\t213\t145\t9",
                                                    "vesk\tseen\t20\t213\t147\t0"}));
}

TEST_F(Children, TheExporterSendsTheBlockUnchangedAndClosesWith62)
{
    // The pattern is not uniform, so a shifted, cut or reordered copy fails the comparison. For
    // example, byte 300 is (11100 + 1) & 0xFF = 93.
    std::vector<unsigned char> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 37 + i / 256) & 0xFF);
    auto block = qvos::SharedBlock::Create("QVTestTask1012", bytes.data(), bytes.size(), true);
    ASSERT_TRUE(block);
    answer = 7;
    Env("QV_CHILD_GORSE_MODE", "exporter");
    qvui::ChildWatch watch(port);
    std::vector<std::string> events;
    onRecord = [&](const qvos::Message&, const TCInterProcMes& r) {
        events.push_back("record " + std::to_string(r.SenderId()) + " " + std::to_string(r.Code()) +
                         " " + std::to_string(r.Value()));
    };
    // In exporter mode the caller's handle is argument 1, followed by the block name, the picture
    // file and the decimals.
    const pid_t pid =
        watch.Watch(Start({"gorse.exe", Handle(), "QVTestTask1012", "/node/VIREgorse.bmp", "3"}),
                    [&](const qvui::ChildEnd& e) {
                        events.push_back("end " + std::to_string(e.exitCode.value_or(-1)));
                    });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(RunUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(dataSender, TCIpmSenderId::GraphicExporter);
    EXPECT_EQ(dataCode, 61);
    // events holds only the closing record and the end, because data records never reach onRecord.
    EXPECT_EQ(events, (std::vector<std::string>{"record 6754 62 0", "end 0"}));
    EXPECT_EQ(seen[0].channel, ipcLocal);
    EXPECT_EQ(seen[0].pid, pid);
    EXPECT_TRUE(Logged(log, "gorse\tanswer\t7"));

    // Without its block the exporter sends nothing and still closes.
    block.reset();
    data.clear();
    events.clear();
    watch.Watch(Start({"gorse.exe", Handle(), "QVTestTask1012", "/node/VIREgorse.bmp", "3"}),
                [&](const qvui::ChildEnd&) { events.push_back("end"); });
    ASSERT_TRUE(RunUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"record 6754 62 0", "end"}));
    EXPECT_TRUE(Logged(log, "gorse\tno block\tQVTestTask1012"));
}

} // namespace
