// The transport, shared blocks and processes, with a real second process (qvtest_peer).
#include "platform/os/folders.h"
#include "platform/os/node_lock.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/text_file.h"
#include "platform/os/transport.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace qvos;
using namespace std::chrono_literals;

namespace
{

// Message numbers shared with qvtest_peer; the tests below show what each one is expected to do.
constexpr std::uint32_t kEcho = 0x8001;
constexpr std::uint32_t kCompute = 0x8002;
constexpr std::uint32_t kCallBack = 0x8003;
constexpr std::uint32_t kPayload = 0x8004;
constexpr std::uint32_t kQuit = 0x8005;
constexpr std::uint32_t kControlSeen = 0x8006;
constexpr std::uint32_t kStall = 0x8007;
constexpr std::uint32_t kStalled = 0x8008;

// Uses the test bin folder when the support code names one, else the bin folder beside this
// program's.
std::string PeerPath()
{
    const std::string bin = qvtest::BinDir().empty() ? ProgramDir() + "/../bin" : qvtest::BinDir();
    return bin + "/qvtest_peer";
}

// Waits (briefly, serving this thread's windows) until the peer has published the file and
// returns its text.
std::string WaitForFile(const std::string& path, std::chrono::milliseconds limit = 5000ms)
{
    std::optional<std::string> text;
    // PumpUntil serves this thread's windows while polling, so messages from the peer are handled
    // during the wait; if the file never appears before the limit, the text is empty.
    PumpUntil([&] { return (text = ReadTextFile(path)).has_value(); }, limit);
    return text.value_or("");
}

// The test's own window and a peer window in another process.
class PeerWindow : public ::testing::Test
{
  protected:
    // Opens this test's window with index 1, starts the peer with a file to write into and this
    // window's handle, then waits for the peer's own handle.
    void SetUp() override
    {
        self = Endpoint::Open(
            [this](const Message& m) -> std::int64_t {
                received.push_back(m);
                if (m.message == kCompute)
                    return static_cast<std::int64_t>(m.wParam * 1000 + m.lParam);
                return 0;
            },
            1);
        const std::string file = qvtest::MakeTempDir("peer") + "/handle";
        char hex[16];
        // The handle is passed to the peer as hexadecimal text.
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(self->handle()));
        peerProcess = StartProcess({PeerPath(), "window", file, hex});
        ASSERT_NE(peerProcess, nullptr);
        const std::string text = WaitForFile(file);
        ASSERT_FALSE(text.empty()) << "the peer did not open its window";
        // The peer writes its handle back in hex, so it is read with base 16.
        peer = static_cast<WindowHandle>(std::stoul(text, nullptr, 16));
        // The handle carries a process and a window index: it must name the peer's pid and index
        // 1.
        ASSERT_EQ(HandleProcess(peer), peerProcess->pid());
        ASSERT_EQ(HandleIndex(peer), 1u);
    }
    void TearDown() override
    {
        // Kills a peer that a test left running and waits for it, so that it is reaped.
        if (peerProcess && peerProcess->Running()) {
            peerProcess->Kill(SIGKILL);
            peerProcess->Wait();
        }
    }
    // The wParam of every recorded message with the given number, in arrival order.
    std::vector<std::uint64_t> Received(std::uint32_t message) const
    {
        std::vector<std::uint64_t> w;
        for (const Message& m : received)
            if (m.message == message)
                w.push_back(m.wParam);
        return w;
    }

    std::unique_ptr<Endpoint> self;
    std::unique_ptr<Process> peerProcess;
    WindowHandle peer = 0;
    // Filled by the window's handler as messages are handled.
    std::vector<Message> received;
};

} // namespace

TEST_F(PeerWindow, PostsKeepTheirOrderBothWays)
{
    // Far more than a socket queue holds: the outbox of each side must keep the order.
    constexpr int kCount = 300;
    // Each post names this window as its sender, so the peer's echo comes back here.
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(PostMessage(peer, kEcho, static_cast<std::uint64_t>(i), 0, self->handle()));
    // Pumping handles the echoes; all 300 must arrive within 10 seconds.
    ASSERT_TRUE(PumpUntil([&] { return Received(kEcho).size() == kCount; }, 10s));
    const auto got = Received(kEcho);
    // The i-th echo to arrive must carry i.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i));
    // Posts that waited in the peer's outbox left from another thread of the same process.
    for (const Message& m : received) {
        // Each echo carries the peer's handle and the peer process's pid as its sender.
        EXPECT_EQ(m.sender, peer);
        EXPECT_EQ(m.senderPid, peerProcess->pid());
    }
}

TEST_F(PeerWindow, SendReturnsTheHandlerResult)
{
    // The peer answers kCompute by the same rule as this test's handler: 7 * 1000 + 5.
    EXPECT_EQ(SendMessage(peer, kCompute, 7, 5), 7005);
    std::vector<std::byte> payload(100000);
    std::int64_t sum = 0;
    // A 100000-byte payload of i * 7 cut to a byte; sum is the byte total the peer must return for
    // kPayload.
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::byte>(i * 7);
        sum += static_cast<std::uint8_t>(payload[i]);
    }
    EXPECT_EQ(SendMessage(peer, kPayload, 0, 0, payload), sum);
    // The peer's handler sends back to us while we wait: we serve it, then get its answer.
    EXPECT_EQ(SendMessage(peer, kCallBack, 3, 0, {}, self->handle()), 3002);
    // Exactly one kCompute reached this window during that call, with wParam 3.
    EXPECT_EQ(Received(kCompute), std::vector<std::uint64_t>{3});
    // Too big for a datagram: refused at once.
    EXPECT_FALSE(SendMessage(peer, kPayload, 0, 0, std::vector<std::byte>(kMaxPayload + 1)));
}

TEST_F(PeerWindow, ControlMessagesReachTheOwner)
{
    ASSERT_TRUE(PostControl(peer, ControlCode::Minimise));
    ASSERT_TRUE(PostControl(peer, ControlCode::Restore));
    ASSERT_TRUE(PostControl(peer, ControlCode::BringToFront));
    ASSERT_TRUE(PostControl(peer, ControlCode::Close));
    // Close ends the peer, which must exit with code 0 within five seconds.
    ASSERT_TRUE(peerProcess->Wait(5000ms));
    EXPECT_EQ(peerProcess->ExitCode(), 0);
    // The peer has already exited, so its four reports must already be queued for this window and
    // arrive in the expected order.
    ASSERT_TRUE(PumpUntil([&] { return Received(kControlSeen).size() == 4; }, 5s));
    EXPECT_EQ(Received(kControlSeen), (std::vector<std::uint64_t>{1, 2, 4, 3}));
}

TEST_F(PeerWindow, LiveWindowsAndAPostToAGoneWindow)
{
    // Both this window and the peer's are listed while both processes live.
    const auto live = ListLiveWindows();
    EXPECT_NE(std::find(live.begin(), live.end(), peer), live.end());
    EXPECT_NE(std::find(live.begin(), live.end(), self->handle()), live.end());
    EXPECT_TRUE(IsWindowAlive(peer));

    // Killed without a chance to clean up: its endpoint file stays behind.
    peerProcess->Kill(SIGKILL);
    peerProcess->Wait();
    struct stat st {
    };
    // The killed peer's endpoint file is still on disk.
    ASSERT_EQ(::lstat(EndpointPath(peer).c_str(), &st), 0);
    EXPECT_FALSE(PostMessage(peer, kEcho, 1, 2)); // lost, no error raised
    // The failed post removes the stale endpoint file.
    EXPECT_NE(::lstat(EndpointPath(peer).c_str(), &st), 0) << "stale endpoint not removed";
    EXPECT_FALSE(IsWindowAlive(peer));
    // A send to the dead window gives no value.
    EXPECT_FALSE(SendMessage(peer, kCompute, 1, 1).has_value());
    const auto after = ListLiveWindows();
    EXPECT_EQ(std::find(after.begin(), after.end(), peer), after.end());
}

TEST_F(PeerWindow, SendGivesUpWhenTheTargetDies)
{
    // The killer's own window hears from the peer once the peer is inside the handler that
    // never answers; only then does the peer die.
    std::promise<WindowHandle> killerWindow;
    std::future<WindowHandle> killerHandle = killerWindow.get_future();
    bool stalled = false;
    // Opens its own window, hands its handle back through the promise, pumps until the peer
    // reports kStalled, and only then kills the peer.
    std::thread killer([&] {
        auto window = Endpoint::Open([&](const Message& m) -> std::int64_t {
            stalled = stalled || m.message == kStalled;
            return 0;
        });
        killerWindow.set_value(window->handle());
        PumpUntil([&] { return stalled; }, 5s);
        ::kill(peerProcess->pid(), SIGKILL);
    });
    // The killer's handle goes to the peer as wParam, so the stalled peer knows where to report.
    const WindowHandle killerSide = killerHandle.get();
    const auto start = std::chrono::steady_clock::now();
    // Must end without a value once the peer dies, not keep waiting for an answer.
    EXPECT_FALSE(SendMessage(peer, kStall, killerSide, 0).has_value());
    killer.join();
    EXPECT_TRUE(stalled) << "the peer never reached the handler";
    // The send must end well within 3 seconds of its start.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Transport, SendLimitEndsTheWaitOnAWindowThatDoesNotAnswer)
{
    // A window of another thread that never pumps.
    std::unique_ptr<Endpoint> deaf;
    // The window is opened on a thread that ends at once, so nothing ever pumps it.
    std::thread([&] { deaf = Endpoint::Open(nullptr); }).join();
    const auto start = std::chrono::steady_clock::now();
    // The last argument limits the wait to 50 ms, and the send gives no value once that time runs
    // out.
    EXPECT_FALSE(SendMessage(deaf->handle(), 1, 0, 0, {}, 0, 50ms).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // A window that does not answer is still alive: only the wait ended.
    EXPECT_TRUE(IsWindowAlive(deaf->handle()));
}

TEST(Transport, WireFormatIsLittleEndianFields)
{
    Message m;
    m.kind = MessageKind::Send;
    m.target = 0x01020304;
    m.sender = 0x7FFFFF01;
    m.message = 34009;
    m.wParam = 0x1122334455667788ull;
    m.lParam = 0xFFFFFFFFFFFFFFFEull;
    m.correlation = 42;
    m.payload = {std::byte{9}, std::byte{8}};
    const std::vector<std::byte> bytes = EncodeDatagram(m);
    // The fixed part runs to byte 48, where the payload starts after its length at 44, so two
    // payload bytes make 50.
    ASSERT_EQ(bytes.size(), 50u);
    auto at = [&](std::size_t i) { return std::to_integer<int>(bytes[i]); };
    EXPECT_EQ(at(0), 'Q');
    EXPECT_EQ(at(5), 2);    // kind
    // Multi-byte fields are written low byte first, e.g. target 0x01020304 puts 0x04 at byte 8 and
    // 0x01 at byte 11.
    EXPECT_EQ(at(8), 0x04); // target, low byte first
    EXPECT_EQ(at(11), 0x01);
    EXPECT_EQ(at(16), 34009 & 0xFF);
    EXPECT_EQ(at(20), 0x88);
    EXPECT_EQ(at(44), 2); // payload length
    EXPECT_EQ(at(48), 9);

    // Decoding the same bytes gives back every field.
    const auto back = DecodeDatagram(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, m.kind);
    EXPECT_EQ(back->target, m.target);
    EXPECT_EQ(back->sender, m.sender);
    EXPECT_EQ(back->message, m.message);
    EXPECT_EQ(back->wParam, m.wParam);
    EXPECT_EQ(back->lParam, m.lParam);
    EXPECT_EQ(back->correlation, m.correlation);
    EXPECT_EQ(back->payload, m.payload);
}

TEST(Transport, MalformedDatagramsAreRefused)
{
    Message good;
    // 0x100 has a zero low byte, so clearing bytes 8 and 9 in the "target 0" case is enough to
    // make the target 0.
    good.target = 0x100;
    const std::vector<std::byte> base = EncodeDatagram(good);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::byte>&)> spoil;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"short", [](auto& b) { b.resize(47); }},
        {"magic", [](auto& b) { b[0] = std::byte{'X'}; }},
        {"version", [](auto& b) { b[4] = std::byte{2}; }},
        {"kind 0", [](auto& b) { b[5] = std::byte{0}; }},
        {"kind 5", [](auto& b) { b[5] = std::byte{5}; }},
        {"reserved", [](auto& b) { b[6] = std::byte{1}; }},
        {"target 0",
         [](auto& b) {
             b[8] = std::byte{0};
             b[9] = std::byte{0};
         }},
        {"target sign", [](auto& b) { b[11] = std::byte{0x80}; }},
        {"length long", [](auto& b) { b[44] = std::byte{1}; }},
        {"length short", [](auto& b) { b.push_back(std::byte{0}); }},
        {"bad control",
         [](auto& b) {
             b[5] = std::byte{4};
             b[16] = std::byte{9};
         }},
    };
    // Each case spoils its own copy of the valid datagram, and the untouched one must still
    // decode.
    for (const Case& c : cases) {
        std::vector<std::byte> b = base;
        c.spoil(b);
        EXPECT_FALSE(DecodeDatagram(b.data(), b.size())) << c.what;
    }
    EXPECT_TRUE(DecodeDatagram(base.data(), base.size()));
}

TEST(Transport, ForeignSendersAreRefused)
{
    // Only credentials with this process's uid are accepted, and no credentials at all are
    // refused.
    ucred mine{::getpid(), ::getuid(), ::getgid()};
    ucred other = mine;
    other.uid = ::getuid() + 1;
    EXPECT_TRUE(IsTrustedSender(&mine));
    EXPECT_FALSE(IsTrustedSender(&other));
    EXPECT_FALSE(IsTrustedSender(nullptr));
}

TEST(Transport, GarbageOnTheSocketIsDroppedAndTheNextMessageArrives)
{
    std::vector<Message> got;
    auto ep = Endpoint::Open([&](const Message& m) -> std::int64_t {
        got.push_back(m);
        return 0;
    });
    // A raw datagram socket that sends straight to the endpoint's socket path, outside the
    // transport.
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = EndpointPath(ep->handle());
    // path.size() + 1 also copies the terminating NUL.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Junk long enough to pass a size check, and then a well-formed datagram for another handle;
    // both must be dropped.
    const char junk[] = "not a message at all, but long enough to pass a length check ....";
    ASSERT_GT(::sendto(sock, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
              0);
    Message wrongTarget;
    wrongTarget.target = ep->handle() + 1;
    const auto w = EncodeDatagram(wrongTarget);
    ASSERT_GT(
        ::sendto(sock, w.data(), w.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);
    ASSERT_TRUE(PostMessage(ep->handle(), 1234, 5, 6));
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }, 2s));
    // Pumps a little longer, so a late junk message handed to the handler would show up in got.
    PumpMessages(10ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, 1234u);
    EXPECT_EQ(got[0].lParam, 6u);
}

TEST(Transport, WindowsOfOneProcess)
{
    int seen = 0;
    // An extra window made first does not take the main window's index.
    auto second = Endpoint::Open(nullptr);
    // Asks for index 1; the extra windows take the next free indexes 2 and 3.
    auto main = Endpoint::Open(
        [&](const Message& m) -> std::int64_t {
            ++seen;
            return static_cast<std::int64_t>(m.wParam) * 2;
        },
        1);
    auto third = Endpoint::Open(nullptr);
    EXPECT_EQ(HandleIndex(main->handle()), 1u);
    EXPECT_EQ(HandleIndex(second->handle()), 2u);
    EXPECT_EQ(HandleIndex(third->handle()), 3u);
    EXPECT_EQ(HandleProcess(main->handle()), ::getpid());
    // A second window asking for index 1 in the same process throws.
    EXPECT_THROW(Endpoint::Open(nullptr, 1), std::runtime_error);
    struct stat st {
    };
    ASSERT_EQ(::stat(EndpointPath(main->handle()).c_str(), &st), 0);
    // The endpoint file has no group or other permission bits.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Same thread: a direct call, as a window procedure is called.
    EXPECT_EQ(SendMessage(main->handle(), 1, 21, 0), 42);
    // Another thread: through the socket, answered by this thread's pump.
    std::optional<std::int64_t> fromThread;
    // From another thread the send goes over the socket and is answered while this thread pumps:
    // 50 * 2 = 100.
    std::thread t([&] { fromThread = SendMessage(main->handle(), 1, 50, 0); });
    // seen counts both the direct call and the thread's send.
    ASSERT_TRUE(PumpUntil([&] { return seen == 2; }, 5s));
    t.join();
    EXPECT_EQ(fromThread, 100);

    // A closed window of this process is gone at once.
    const WindowHandle gone = second->handle();
    // Closing the endpoint takes effect at once: the window is not alive, posts fail, and its file
    // is gone.
    second.reset();
    EXPECT_FALSE(IsWindowAlive(gone));
    EXPECT_FALSE(PostMessage(gone, 1, 0, 0));
    EXPECT_FALSE(::stat(EndpointPath(gone).c_str(), &st) == 0);
}

TEST(Transport, PostsFromManyThreadsArriveInOrderPerThread)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    auto ep = Endpoint::Open([&](const Message& m) -> std::int64_t {
        got.emplace_back(m.wParam, m.lParam);
        return 0;
    });
    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                PostMessage(ep->handle(), 7, static_cast<std::uint64_t>(t),
                            static_cast<std::uint64_t>(i));
        });
    ASSERT_TRUE(PumpUntil([&] { return got.size() == kThreads * kEach; }, 10s));
    for (auto& th : threads)
        th.join();
    // next[t] is the lParam expected next from thread t; threads may interleave, but each thread's
    // posts must keep their order.
    std::vector<std::uint64_t> next(kThreads, 0);
    for (auto [t, i] : got)
        EXPECT_EQ(i, next[t]++);
}

TEST(SharedBlockIpc, OnlyIfNewRefusesWhileTheCreatorLivesAndNotAfterSigkill)
{
    const std::string name = "QvTestPublished";
    const std::string file = qvtest::MakeTempDir("block") + "/result";
    // The peer creates a 4-byte block and writes "created" to the file once it has.
    auto creator = StartProcess({PeerPath(), "block", name, "WXYZ", file});
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(WaitForFile(file), "created");

    const std::uint32_t mine = 0x12345678;
    // With the last argument true, creating a block whose creator still runs gives null.
    EXPECT_EQ(SharedBlock::Create(name, &mine, 4, true), nullptr);
    char text[5] = {};
    // text has a fifth zero byte, so the 4 bytes read compare as a C string.
    ASSERT_TRUE(ReadSharedBlock(name, text, 4));
    EXPECT_STREQ(text, "WXYZ");
    EXPECT_EQ(SharedBlockSize(name), 4u);
    EXPECT_FALSE(ReadSharedBlock(name, text, 5)); // never past the block's size

    creator->Kill(SIGKILL);
    creator->Wait();
    // Killed by a signal: there is no exit code, and the signal is reported.
    EXPECT_EQ(creator->ExitCode(), std::nullopt);
    EXPECT_EQ(creator->TermSignal(), SIGKILL);
    // The dead creator's block is stale: absent to readers, and free for a new creator.
    EXPECT_FALSE(SharedBlockSize(name).has_value());
    // After the creator's death the name can be created again, and this process becomes its
    // creator.
    auto second = SharedBlock::Create(name, &mine, 4, true);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isCreator());
    std::uint32_t back = 0;
    ASSERT_TRUE(ReadSharedBlock(name, &back, 4));
    EXPECT_EQ(back, mine);
}

TEST(Process, ChildGetsArgumentsFolderEnvironmentAndNoDescriptors)
{
    const std::string dir = qvtest::MakeTempDir("child folder");
    const std::string report = dir + "/report";
    // A descriptor without close-on-exec must still not reach the child.
    const int leak = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are taken, so the leaked one is 3 or above; the child must report only 0
    // 1 2 as open.
    ASSERT_GE(leak, 3);
    const std::string oldCwd = CurrentDir();
    // The child starts in the current folder at launch time, so the folder is changed just before
    // the start and put back just after.
    ASSERT_TRUE(SetCurrentDir(dir));
    ::setenv("QV_PEER_ENV", "inherited", 1);
    // The quoted path with inner quotes and the empty last argument check that the child gets its
    // arguments back exactly.
    const std::string line = BuildCommandLine(
        PeerPath(), {"report", {report, true}, {"/Проект 1/fp \"3\"", true}, "17", ""});
    auto child = StartCommandLine(line);
    SetCurrentDir(oldCwd);
    ::unsetenv("QV_PEER_ENV");
    ::close(leak);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Wait(5000ms));
    EXPECT_EQ(child->ExitCode(), 0);
    const auto lines = ReadTextLines(report);
    ASSERT_TRUE(lines);
    // The report lists the child's folder, the inherited variable, its open descriptors, and then
    // the arguments after the report path.
    const std::vector<std::string> want = {dir,  "inherited", "0 1 2", "/Проект 1/fp \"3\"",
                                           "17", ""};
    EXPECT_EQ(*lines, want);
}

TEST(Process, ExitCodesWaitingAndSignals)
{
    for (int code : {0, 3, 255}) {
        auto p = StartProcess({PeerPath(), "exit", std::to_string(code)});
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->Wait());
        EXPECT_EQ(p->ExitCode(), code);
        EXPECT_FALSE(p->Running());
        // Kill on a process already waited for reports false.
        EXPECT_FALSE(p->Kill());
    }
    auto hang = StartProcess({PeerPath(), "hang"});
    ASSERT_NE(hang, nullptr);
    // A 30 ms wait on a process that does not end returns false and leaves it running.
    EXPECT_FALSE(hang->Wait(30ms));
    EXPECT_TRUE(hang->Running());
    EXPECT_EQ(hang->ExitCode(), std::nullopt);
    // Kill with no signal given ends the process with SIGTERM, as TermSignal shows after the wait.
    EXPECT_TRUE(hang->Kill());
    EXPECT_TRUE(hang->Wait(5000ms));
    EXPECT_EQ(hang->ExitCode(), std::nullopt);
    EXPECT_EQ(hang->TermSignal(), SIGTERM);

    // A program that cannot be found gives null, and so does an empty command line.
    EXPECT_EQ(StartProcess({"/no/such/program"}), nullptr);
    EXPECT_EQ(StartCommandLine("qv_no_such_program.exe \"/x\" 1"), nullptr);
    EXPECT_EQ(StartCommandLine(""), nullptr);
}

TEST(Process, ChildNobodyWaitsForIsReapedByItsPid)
{
    pid_t pid;
    {
        auto p = StartProcess({PeerPath(), "exit", "0"});
        ASSERT_NE(p, nullptr);
        pid = p->pid();
    }
    // A zombie would stay visible to kill(); a reaped child is gone.
    PumpUntil([&] { return ::kill(pid, 0) != 0; }, 5s);
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(Process, ProgramLookupIgnoresCaseAndExe)
{
    const std::string dir = qvtest::MakeTempDir("bin");
    for (const char* name : {"Mav", "nazli2", "data.txt"}) {
        // Two executable scripts and one data file without execute permission.
        qvtest::WriteFile(dir + "/" + name, "#!/bin/sh\n");
        ::chmod((dir + "/" + name).c_str(), std::string(name) == "data.txt" ? 0644 : 0755);
    }
    // Case and a trailing .exe are ignored when a name is looked up in the folder.
    EXPECT_EQ(ResolveProgram("mav.exe", dir), dir + "/Mav");
    EXPECT_EQ(ResolveProgram("MAV.EXE", dir), dir + "/Mav");
    EXPECT_EQ(ResolveProgram("Nazli2.exe", dir), dir + "/nazli2");
    EXPECT_EQ(ResolveProgram("nazli2", dir), dir + "/nazli2");
    // A file without execute permission is not a program.
    EXPECT_EQ(ResolveProgram("data.txt", dir), "");
    EXPECT_EQ(ResolveProgram("absent.exe", dir), "");
    // A full path is taken as it stands and with exact case, so /mav does not find Mav.
    EXPECT_EQ(ResolveProgram(dir + "/Mav"), dir + "/Mav");
    EXPECT_EQ(ResolveProgram(dir + "/mav"), "");
    // Not a deliverable: found on $PATH.
    const std::string sh = ResolveProgram("sh", dir);
    EXPECT_TRUE(sh.size() > 3 && sh.compare(sh.size() - 3, 3, "/sh") == 0) << sh;
}

TEST(Process, DocumentsOpenThroughTheOpenerNeverByThemselves)
{
    const std::string dir = qvtest::MakeTempDir("open");
    const std::string log = dir + "/opened";
    const std::string marker = dir + "/ran";
    // The document is a script: opening it must never run it.
    const std::string doc = dir + "/report with blank.sh";
    qvtest::WriteFile(doc, "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(doc.c_str(), 0755);
    // A script named xdg-open, placed first on PATH, writes each argument it gets to the log.
    const std::string fake = dir + "/xdg-open";
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir + ":" + savedPath).c_str(), 1);

    qvtest::WriteFile(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\nexit 0\n");
    ::chmod(fake.c_str(), 0755);
    // The opener gets the document's path as one argument, despite the blank in it.
    EXPECT_TRUE(OpenDocument(doc));
    EXPECT_EQ(ReadTextLines(log).value(), std::vector<std::string>{doc});

    // The opener now exits with 3, so OpenDocument reports failure.
    qvtest::WriteFile(fake, "#!/bin/sh\nexit 3\n");
    EXPECT_FALSE(OpenDocument(doc)); // nothing could open it
    // A missing document fails too.
    EXPECT_FALSE(OpenDocument(dir + "/missing.txt"));
    ::setenv("PATH", savedPath.c_str(), 1);
    struct stat st {
    };
    // The marker was never made, so the script document was never run.
    EXPECT_NE(::stat(marker.c_str(), &st), 0);

    std::string asked;
    // An installed opener is used in place of the system one; nullptr removes it again.
    SetDocumentOpener([&](const std::string& p) {
        asked = p;
        return true;
    });
    EXPECT_TRUE(OpenDocument("/x/y.rtf"));
    EXPECT_EQ(asked, "/x/y.rtf");
    SetDocumentOpener(nullptr);
}

// The desktop's viewer a program opens a document in may run long after the program: it
// never takes the program's node lock with it, so the node is free when the program ends.
TEST(Process, DocumentViewerDoesNotKeepTheNodeLock)
{
    const std::string dir = qvtest::MakeTempDir("open");
    const std::string node = qvtest::MakeTempDir("node");
    const std::string doc = dir + "/guide.html";
    qvtest::WriteFile(doc, "<p>guide</p>\n");
    const std::string log = dir + "/descriptors";
    const std::string fake = dir + "/xdg-open";
    // The opener script writes the QUORVEL_NODE_LOCKS value it sees and the target of each
    // descriptor it has open.
    qvtest::WriteFile(fake,
                      "#!/bin/sh\n{ echo \"locks=$QUORVEL_NODE_LOCKS\"; for f in /proc/$$/fd/*; "
                      "do readlink \"$f\"; done; } > '" +
                          log + "'\nexit 0\n");
    ::chmod(fake.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    std::string reason;
    {
        // The node lock is held while the document opens and is released at the end of the block.
        NodeHold hold = HoldNode(node, 0, &reason);
        ASSERT_TRUE(hold.Held()) << reason;
        EXPECT_TRUE(OpenDocument(doc));
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    const std::string seen = qvtest::ReadFile(log);
    // The variable must be empty in the opener's environment, and none of its descriptors may
    // point at the lock file.
    EXPECT_NE(seen.find("locks=\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(kNodeLockName), std::string::npos) << seen;
}
