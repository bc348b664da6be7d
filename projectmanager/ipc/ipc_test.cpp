/*
 * Exercises the interprocess record and the module handshake: record fields, channel numbers, the
 * launch gate and the test control run in this process, while the handshake tests start the fake
 * module as a real process, through the fake manager or directly, and watch what reaches the
 * manager. Environment variables pick the fake module's behaviour; each is set for one start and
 * cleared or restored right after it, so later starts do not inherit it. Module state is read back
 * as kFakeQueryState bits.
 */
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "projectmanager/ipc/launch_gate.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "projectmanager/ipc/testing/fake_module.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

using namespace std::chrono_literals;

// Makes the control and temp folders a module's start enters; without a control folder a start
// posts 139 instead.
void MakeSuiteFolders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
}

// A synchronous ask for the fake module's state bits, waiting up to 10 s; -1 when no answer comes,
// which WaitForState treats as not yet.
std::int64_t Query(qvos::WindowHandle w)
{
    return qvos::SendMessage(w, kFakeQueryState, 0, 0, {}, 0, 10s).value_or(-1);
}

// Asks until the state bits match (the module applies a command in its own event loop),
// serving this thread's windows between the questions.
bool WaitForState(qvos::WindowHandle w, std::int64_t mask, std::int64_t want)
{
    return qvos::PumpUntil(
        [&]() {
            const std::int64_t s = Query(w);
            // Bits as the tests use them: 1 main window minimised, 2 main window shown, 4 extra
            // window minimised, 8 private start message handled.
            return s >= 0 && (s & mask) == want;
        },
        5s);
}

// Whether a process that is not this one's child has ended (its new parent may not have
// collected it yet).
bool Ended(pid_t pid)
{
    // Signal 0 only probes: ESRCH means the process is gone, while any other failure, such as no
    // permission, is counted as still running.
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter sits two characters after the last ')', which ends the command name;
    // searching from the end copes with a name that holds ')'. 'Z' means ended but not yet
    // collected.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(InterProcRecord, FieldsAndChannels)
{
    // Value packs the low half with the high half shifted by 16: 3 + 1 * 65536 = 65539.
    TCInterProcMes close(0x1234, 7, mmcClosed, std::uint16_t(3), std::uint16_t(1));
    EXPECT_EQ(close.Value(), 65539u);
    EXPECT_EQ(close.Low(), 3);
    EXPECT_EQ(close.High(), 1);

    std::vector<qvos::Message> got;
    auto ep = qvos::Endpoint::Open([&](const qvos::Message& m) -> std::int64_t {
        got.push_back(m);
        return 0;
    });
    // The same record on two channels arrives as two different message numbers, each channel
    // having its own.
    close.Post(ep->handle(), ipcManager);
    close.Post(ep->handle(), ipcCommand);
    ASSERT_TRUE(qvos::PumpUntil([&]() { return got.size() == 2; }, 5s));
    EXPECT_EQ(got[0].message, 34009u);
    EXPECT_EQ(got[1].message, 34019u);
    TCInterProcMes cracked;
    ASSERT_TRUE(cracked.CrackMessage(got[0]));
    EXPECT_EQ(cracked.SenderId(), 7);
    EXPECT_EQ(cracked.Code(), mmcClosed);
    EXPECT_EQ(cracked.Value(), 65539u);
    EXPECT_EQ(cracked.Window(), 0x1234u);

    // A data record whose block does not have the announced size is refused.
    qvos::Message forged;
    forged.message = WM_COPYDATA_MSG;
    // The upper 32 bits of lParam announce a 24-byte block, but only 8 bytes are carried.
    forged.lParam = std::uint64_t(24) << 32;
    forged.payload.resize(8);
    EXPECT_FALSE(cracked.CrackMessage(forged));
}

TEST(InterProcRecord, LaunchGateTakesOnlyPendingStarts)
{
    TCLaunchGate gate;
    gate.Launched(3);
    EXPECT_FALSE(gate.TakeStarted(4));
    EXPECT_TRUE(gate.TakeStarted(3));
    EXPECT_FALSE(gate.TakeStarted(3)); // a replayed 141 is not taken twice
}

TEST(TestControl, AnswersOnlyWhenQvTestControlNamesAFile)
{
    const std::string file = qvtest::MakeTempDir("control") + "/program";
    struct Case {
        const char* what;
        const char* env; // QV_TEST_CONTROL, unset for nullptr
        std::uint32_t message;
        std::uint64_t code;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"unset", nullptr, kTestQuery, tqState, std::nullopt},
        {"empty", "", kTestAction, taStart, std::nullopt},
        {"query", file.c_str(), kTestQuery, tqState, 10},
        {"action", file.c_str(), kTestAction, taStart, 105},
        {"a query code is no action", file.c_str(), kTestAction, tqControls, -1},
        {"unknown code", file.c_str(), kTestQuery, tqJobs, -1},
        {"code past 32 bits", file.c_str(), kTestQuery, (std::uint64_t(1) << 32) | tqState, -1},
        {"another message", file.c_str(), kTestAction + 1, taStart, std::nullopt},
    };
    // The control answers only when QV_TEST_CONTROL is a non-empty name; Answer gives nullopt for
    // another message or an inactive control, -1 for a code without a handler or above 32 bits,
    // else the handler's result for lParam 5: 5 * 2 = 10, 5 + 100 = 105.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.env)
            setenv("QV_TEST_CONTROL", c.env, 1);
        else
            unsetenv("QV_TEST_CONTROL");
        TCTestControl control;
        // Unset before the checks: Active and File must reflect what the constructor read.
        unsetenv("QV_TEST_CONTROL");
        EXPECT_EQ(control.Active(), c.env && *c.env);
        EXPECT_EQ(control.File(), c.env ? c.env : "");
        control.Query(tqState, [](std::int64_t arg) { return arg * 2; });
        control.Action(taStart, [](std::int64_t arg) { return arg + 100; });
        qvos::Message m;
        m.message = c.message;
        m.wParam = c.code;
        m.lParam = 5;
        EXPECT_EQ(control.Answer(m), c.want);
    }
}

TEST(ModuleHandshake, StartPostSendAndClose)
{
    MakeSuiteFolders();
    TCFakeManager manager;
    // The fake module will close with result 3, which comes back in the close record below.
    setenv("QV_FAKE_RESULT", "3", 1);
    // Serial 5 returns as the sender of the 141; the node folder has a space.
    auto module = manager.Launch(QV_FAKE_MODULE, "/tmp/node folder", 5);
    unsetenv("QV_FAKE_RESULT");
    ASSERT_TRUE(module);
    auto started = manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->message, ChannelMessage(ipcManager));
    EXPECT_EQ(started->sender, 5);
    EXPECT_EQ(started->value, started->window);
    const qvos::WindowHandle w = started->window;
    EXPECT_TRUE(WaitForState(w, 8, 8)) << "the private start message ran";

    // A post returns at once even while the target is busy in a handler.
    qvos::PostMessage(w, kFakeBusy, manager.Handle(), 0);
    ASSERT_TRUE(manager.WaitFor(kFakeBusyBegun)) << "the module's handler is busy";
    const auto t0 = std::chrono::steady_clock::now();
    TCInterProcMes(manager.Handle(), 7, 142, std::uint16_t(3), std::uint16_t(1)).Post(w, ipcLocal);
    // Post must come back within 300 ms though the handler is still busy.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 300ms);
    // The module echoes a channel-0 record on channel 1.
    auto echo = manager.WaitFor(142);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->message, 34000u);
    EXPECT_EQ(echo->sender, 7);
    // The echo keeps the sender 7 and the packed value 3 | 1 << 16.
    EXPECT_EQ(echo->value, 65539u);

    // A 24-byte data record arrives whole and Send returns the handler's result.
    unsigned char block[24];
    for (int i = 0; i < 24; ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 1);
    TCInterProcMes data(manager.Handle(), block, 24, 9, 61);
    // The fake handler returns the block's checksum plus 9 * 1000000 plus 61, so equality shows
    // the block came whole with both numbers and that Send waited for the answer.
    EXPECT_EQ(data.Send(w, 0),
              static_cast<std::int64_t>(FakeBlockChecksum(block, 24) + 9 * 1000000ULL + 61));

    manager.Command(w, mmcShutDown);
    auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 5);
    EXPECT_EQ(closed->value, 3u); // result in the low half, 0 in the high half
    ASSERT_TRUE(module->Wait(10s));
    // Exit code 0 although the result was 3: the result travels in the 142, not in the exit code.
    EXPECT_EQ(module->ExitCode().value_or(-1), 0);

    // A record to the window of an ended process is lost silently.
    TCInterProcMes(manager.Handle(), 1, 2, std::uint32_t(3)).Post(w, ipcCommand);
    EXPECT_EQ(TCInterProcMes(manager.Handle(), 1, 2, std::uint32_t(3)).Send(w, ipcLocal), 0);
}

// The manager removes the node of a module that ended empty as soon as the 140 arrives, so the
// module must have let go of the node by then, however long its process takes to end.
TEST(ModuleHandshake, AModuleEndingEmptyHasLetGoOfItsNodeWhenItSaysSo)
{
    MakeSuiteFolders();
    const std::string node = qvtest::MakeTempDir("empty-node");
    TCFakeManager manager;
    // The fake module takes its node, ends empty with 140 on shut-down and then lingers 3 s, so
    // the hold below is tried while its process still runs.
    setenv("QV_FAKE_TAKE_NODE", "1", 1);
    setenv("QV_FAKE_ENDS_EMPTY", "1", 1);
    setenv("QV_FAKE_LINGER_MS", "3000", 1);
    auto module = manager.Launch(QV_FAKE_MODULE, node, 6);
    unsetenv("QV_FAKE_TAKE_NODE");
    unsetenv("QV_FAKE_ENDS_EMPTY");
    unsetenv("QV_FAKE_LINGER_MS");
    ASSERT_TRUE(module);
    auto started = manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    std::string reason;
    bool busy = false;
    // While the module holds it, a second hold fails and reports the node as busy.
    EXPECT_FALSE(qvos::HoldNode(node, 0, &reason, &busy).Held()) << "the module holds its node";
    EXPECT_TRUE(busy);

    manager.Command(started->window, mmcShutDown);
    ASSERT_TRUE(manager.WaitFor(mmcEndedEmpty));
    const qvos::NodeHold hold = qvos::HoldNode(node, 0, &reason);
    EXPECT_TRUE(hold.Held()) << reason;
    // Still running proves the node was released before the process ended, not by its ending.
    EXPECT_FALSE(module->Wait(0ms)) << "the module was to be still running here";
    // The lingering process is killed so it does not outlive the test.
    module->Kill();
    module->Wait(10s);
}

TEST(ModuleHandshake, CommandsReachMainAndExtraWindows)
{
    MakeSuiteFolders();
    TCFakeManager manager;
    const std::string handleFile = qvtest::MakeTempDir("h") + "/handle";
    // A second fake process in extra mode writes its window's handle to the file; the module
    // launched next is given that window as its extra one.
    setenv("QV_FAKE_MODE", "extra", 1);
    setenv("QV_FAKE_HANDLE_FILE", handleFile.c_str(), 1);
    auto other = qvos::StartProcess({QV_FAKE_MODULE});
    unsetenv("QV_FAKE_MODE");
    unsetenv("QV_FAKE_HANDLE_FILE");
    ASSERT_TRUE(other);
    qvos::WindowHandle otherWindow = 0;
    qvos::PumpUntil(
        [&]() {
            // Until the number is in the file the read leaves 0, so the poll goes on.
            std::ifstream(handleFile) >> otherWindow;
            return otherWindow != 0;
        },
        10s);
    ASSERT_NE(otherWindow, 0u);

    setenv("QV_FAKE_EXTRA", std::to_string(otherWindow).c_str(), 1);
    auto module = manager.Launch(QV_FAKE_MODULE, "/tmp/node", 2);
    unsetenv("QV_FAKE_EXTRA");
    auto started = manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    const qvos::WindowHandle w = started->window;

    manager.Command(w, mmcMinimize);
    // One minimise reaches the main window, the extra window (bit 4) and the other process's own
    // window.
    EXPECT_TRUE(WaitForState(w, 1 | 4, 1 | 4)) << "main and extra window minimised";
    EXPECT_TRUE(WaitForState(otherWindow, 1, 1)) << "the other process's window minimised";
    manager.Command(w, mmcRestore);
    // Mask 1|2|4 with 2 wanted: nothing minimised and the main window shown.
    EXPECT_TRUE(WaitForState(w, 1 | 2 | 4, 2)) << "restored and shown";
    EXPECT_TRUE(WaitForState(otherWindow, 1, 0));
    manager.Command(w, mmcShutDown);
    EXPECT_TRUE(manager.WaitFor(mmcClosed)) << "the close handler posted the close record";
    EXPECT_TRUE(module->Wait(10s));
    EXPECT_TRUE(other->Wait(10s)) << "the extra window of the other process closed too";
}

TEST(ModuleHandshake, WrongStartsPostNothingOrFailure)
{
    MakeSuiteFolders();
    qvtest::ClearMessageLog();
    {
        // No live manager: the parameter box, exit code 0.
        auto p = qvos::StartProcess({QV_FAKE_MODULE, "/tmp/node", "1"});
        ASSERT_TRUE(p && p->Wait(20s));
        EXPECT_EQ(p->ExitCode().value_or(-1), 0);
    }
    TCFakeManager manager;
    {
        // A fourth argument is as wrong as a missing one.
        auto p = manager.Launch(QV_FAKE_MODULE, "/tmp/node", 1, {"extra"});
        ASSERT_TRUE(p && p->Wait(20s));
        EXPECT_EQ(p->ExitCode().value_or(-1), 0);
    }
    auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines)
        EXPECT_EQ(l, "error\tError\tInternal error: parameters.");
    manager.PumpFor(200ms);
    EXPECT_TRUE(manager.Records().empty());

    // A control folder that cannot be made current: 139 from window 0, sender 0, value 0.
    const std::string empty = qvtest::MakeTempDir("nodata");
    const std::string saved = std::getenv("QUORVEL_DATA");
    setenv("QUORVEL_DATA", empty.c_str(), 1);
    // With the data folder empty there is no control folder, so the start fails before a window
    // exists.
    auto p = manager.Launch(QV_FAKE_MODULE, "/tmp/node", 4);
    setenv("QUORVEL_DATA", saved.c_str(), 1);
    auto failed = manager.WaitFor(mmcInitFailed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, ChannelMessage(ipcManager));
    EXPECT_EQ(failed->window, 0u);
    EXPECT_EQ(failed->sender, 0);
    EXPECT_EQ(failed->value, 0u);
    ASSERT_TRUE(p->Wait(20s));
}

// A manager that dies sends no shut-down. Its module tells the user once, lets the work under
// way finish and then closes by itself, instead of staying open unseen for ever.
TEST(ModuleHandshake, AModuleWhoseManagerDiedFinishesItsWorkTellsTheUserOnceAndCloses)
{
    MakeSuiteFolders();
    qvtest::ClearMessageLog();
    const std::string dir = qvtest::MakeTempDir("dying");
    const std::string handleFile = dir + "/handle";
    const std::string work = dir + "/work";
    qvtest::WriteFile(work, "");
    // In manager mode the fake program plays the manager: it starts a module, writes that module's
    // window handle and exits 0, leaving the module without a live manager; the module keeps
    // working while the work file exists.
    setenv("QV_FAKE_MODE", "manager", 1);
    setenv("QV_FAKE_HANDLE_FILE", handleFile.c_str(), 1);
    setenv("QV_FAKE_WORK_FILE", work.c_str(), 1);
    auto manager = qvos::StartProcess({QV_FAKE_MODULE, "/tmp/node", "6"});
    unsetenv("QV_FAKE_MODE");
    unsetenv("QV_FAKE_HANDLE_FILE");
    unsetenv("QV_FAKE_WORK_FILE");
    ASSERT_TRUE(manager && manager->Wait(20s));
    ASSERT_EQ(manager->ExitCode().value_or(-1), 0) << "the manager started its module";
    const auto module = static_cast<qvos::WindowHandle>(std::stoul(qvtest::ReadFile(handleFile)));
    ASSERT_NE(module, 0u);
    const auto told = [] {
        int n = 0;
        for (const auto& line : qvtest::MessageLogLines())
            n += line.find(TCModuleSession::kManagerGoneText) != std::string::npos ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(qvos::PumpUntil([&] { return told() > 0; }, 20s)) << "the user is told";
    // Having told the user, the module still runs while the work file exists.
    EXPECT_TRUE(qvos::IsWindowAlive(module)) << "the work under way goes on";
    std::filesystem::remove(work);
    // The module is not this test's child, so Ended also takes a zombie not yet collected as
    // ended.
    EXPECT_TRUE(qvos::PumpUntil([&] { return Ended(qvos::HandleProcess(module)); }, 20s))
        << "the module ends once its work has";
    // Checked after the end, so a second box during the wind-down would show here.
    EXPECT_EQ(told(), 1) << "the user is told once";
}

// A launch serial that is no number from 0 to 65535 is a wrong start: the parameter box, no
// start record, exit code 0.
TEST(ModuleHandshake, LaunchSerialThatIsNoSixteenBitNumberIsAParameterError)
{
    MakeSuiteFolders();
    TCFakeManager manager;
    // Letters, a minus sign, nothing, values past 65535 and trailing text are each refused before
    // any record.
    for (const char* serial : {"abc", "-1", "", "70000", "65536", "12x"}) {
        SCOPED_TRACE(std::string("serial \"") + serial + "\"");
        qvtest::ClearMessageLog();
        auto p = qvos::StartProcess({QV_FAKE_MODULE, "/tmp/node", serial});
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->Wait(20s)) << "the module ended at once";
        EXPECT_EQ(p->ExitCode().value_or(-1), 0);
        EXPECT_EQ(qvtest::MessageLogLines(),
                  std::vector<std::string>{"error\tError\tInternal error: parameters."});
    }
    manager.PumpFor(200ms);
    EXPECT_TRUE(manager.Records().empty());
    // The bounds themselves start.
    for (std::uint16_t serial : {std::uint16_t(0), std::uint16_t(65535)}) {
        // Both ends of the range start and come back as the sender.
        auto p = manager.Launch(QV_FAKE_MODULE, "/tmp/node", serial);
        const auto started = manager.WaitFor(mmcStarted);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->sender, serial);
        manager.Command(started->window, mmcShutDown);
        EXPECT_TRUE(p->Wait(20s));
    }
}

// A runtime folder that cannot be used is named in the box with what is wrong with it, not
// taken for a missing manager.
TEST(ModuleHandshake, UnusableRuntimeFolderIsNamedWithItsFault)
{
    MakeSuiteFolders();
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const struct {
        const char* what;
        const char* says;
    } cases[] = {{"link", "is a link"}, {"file", "is not a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = qvtest::MakeTempDir("xdg");
        // The same two faults as in the child session test, now through a real process.
        const std::string dir = base + "/quorvel-rz";
        if (std::string(c.what) == "link")
            std::filesystem::create_directory_symlink(qvtest::MakeTempDir("elsewhere"), dir);
        else
            qvtest::WriteFile(dir, "");
        qvtest::ClearMessageLog();
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        // These arguments alone would show the parameter box, as in
        // WrongStartsPostNothingOrFailure; the single folder box shows the folder is checked
        // first.
        auto p = qvos::StartProcess({QV_FAKE_MODULE, "/tmp/node", "1"});
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        ASSERT_TRUE(p && p->Wait(20s));
        EXPECT_EQ(p->ExitCode().value_or(-1), 0);
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("error\tError\t", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("\"" + dir + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
}

} // namespace
