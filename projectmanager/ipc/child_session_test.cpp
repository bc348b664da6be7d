// The child side of the start and close handshake, in this process, with the fake manager
// standing in for the parent program.
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/startup.h"
#include "projectmanager/ipc/child_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace
{

using namespace std::chrono_literals;

// QApplication keeps references to argc and argv, so they live in static storage for the whole
// test process.
char g_arg0[] = "qvipc_test";
char* g_argv[] = {g_arg0, nullptr};
int g_argc = 1;

QApplication& App()
{
    // One QApplication serves every test: it is built on first use and never deleted, as Qt allows
    // only one per process.
    static QApplication* app = [] {
        auto* a = new QApplication(g_argc, g_argv);
        qvui::InitApplication(*a, g_argc, g_argv);
        return a;
    }();
    return *app;
}

void SetArguments(const std::vector<std::string>& args)
{
    // "child" takes the program-name slot, so the test's first argument is ParamStr(1), the node
    // folder, and the second is the parent's handle that Begin reads.
    std::vector<const char*> argv{"child"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    qvos::SetProgramArguments(static_cast<int>(argv.size()), argv.data());
}

// Polls `done` between rounds of event processing that wait at most 20 ms each; false once limitMs
// (10 s by default) has passed without it.
bool RunUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Waits for a record of the code that reached the manager, running this thread's Qt loop too
// (a command to the child's own window travels through it).
std::optional<TCFakeManager::Received> Await(TCFakeManager& manager, std::uint16_t code)
{
    std::optional<TCFakeManager::Received> got;
    // The short 5 ms wait on the manager alternates with this thread's event rounds; the lambda
    // keeps the record in `got` when one comes.
    RunUntil([&] { return (got = manager.WaitFor(code, 5ms)).has_value(); });
    return got;
}

// Its close event calls the test's hook, which posts the close record the way a module's window
// does when it closes.
class ChildWindow : public QWidget
{
  public:
    std::function<void()> onClose;

  protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (onClose)
            onClose();
        e->accept();
    }
};

class ChildSession : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Folders are made so Begin can enter them, and the log is cleared so each test sees only
        // its own boxes.
        App();
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        qvtest::ClearMessageLog();
    }
    std::string Parent() const { return std::to_string(manager.Handle()); }

    TCFakeManager manager;
};

TEST_F(ChildSession, BadArgumentListsShowTheBoxAndPostNothing)
{
    // Begin(3) wants exactly three arguments; the handle cases fail the 1..0x7FFFFFFF test: 0 and
    // the negated handle are out of range, "12x" and "" are not whole numbers.
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"one argument too many", {"/node", Parent(), "1", "2"}},
        {"one argument too few", {"/node", Parent()}},
        {"handle 0", {"/node", "0", "1"}},
        {"handle with trailing text", {"/node", "12x", "1"}},
        {"negative handle", {"/node", std::to_string(-std::int64_t(manager.Handle())), "1"}},
        {"empty handle", {"/node", "", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ClearMessageLog();
        SetArguments(c.args);
        TCChildSession session;
        EXPECT_FALSE(session.Begin(3));
        EXPECT_EQ(qvtest::MessageLogLines(),
                  std::vector<std::string>{"error\tError\tInternal error: parameters."});
    }
    // Pumping for 200 ms gives any stray record time to arrive before the manager's records are
    // checked empty.
    manager.PumpFor(200ms);
    EXPECT_TRUE(manager.Records().empty());
}

TEST_F(ChildSession, NoControlFolderPosts139ToTheParent)
{
    const std::string saved = std::getenv("QUORVEL_DATA");
    // An empty data folder leaves no control folder to make current; the variable is restored
    // right after Begin so a failed check below cannot leak into later tests.
    setenv("QUORVEL_DATA", qvtest::MakeTempDir("nodata").c_str(), 1);
    SetArguments({"/node", Parent(), "1"});
    TCChildSession session;
    const bool begun = session.Begin(3);
    setenv("QUORVEL_DATA", saved.c_str(), 1);
    EXPECT_FALSE(begun);
    const auto failed = manager.WaitFor(mmcInitFailed);
    ASSERT_TRUE(failed);
    // The 139 is sent before any Attach, on the manager's channel, with window, sender and value
    // all 0.
    EXPECT_EQ(failed->message, ChannelMessage(ipcManager));
    EXPECT_EQ(failed->window, 0u);
    EXPECT_EQ(failed->sender, 0);
    EXPECT_EQ(failed->value, 0u);
    // The folder's own box, not the parameter box.
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tError\tCannot set HOVAN current directory."});
}

// A runtime folder that cannot be used ends the start with a box that names it, before any
// window could fail on it, and posts nothing.
TEST_F(ChildSession, UnusableRuntimeFolderIsNamedWithItsFault)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const struct {
        const char* what;
        const char* says;
    } cases[] = {{"link", "is a link"}, {"file", "is not a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = qvtest::MakeTempDir("xdg");
        // The runtime folder Begin checks is this name under XDG_RUNTIME_DIR; each case puts a
        // symlink or a plain file in its place.
        const std::string dir = base + "/quorvel-rz";
        if (std::string(c.what) == "link")
            std::filesystem::create_directory_symlink(qvtest::MakeTempDir("elsewhere"), dir);
        else
            qvtest::WriteFile(dir, "");
        qvtest::ClearMessageLog();
        SetArguments({"/node", Parent(), "1"});
        TCChildSession session;
        // Set only around Begin and restored at once, so later cases and tests see the real
        // runtime folder.
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        bool begun = true;
        // The fault must come back as false with a box, not as an exception.
        EXPECT_NO_THROW(begun = session.Begin(3));
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        EXPECT_FALSE(begun);
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind at position 0 is a prefix test: the line is an error box, followed by the quoted
        // folder and the fault.
        EXPECT_EQ(lines[0].rfind("error\tError\t", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("\"" + dir + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
    manager.PumpFor(200ms);
    EXPECT_TRUE(manager.Records().empty());
}

TEST_F(ChildSession, StartAndCloseRecordsGoOnTheChildsChannel)
{
    struct Case {
        int channel;
        std::uint16_t sender;
        std::uint16_t result;
    } cases[] = {
        {ipcChild, TCIpmSenderId::ReflectorBuilder, 0},
        {ipcChildTuskel, TCIpmSenderId::BoundaryVelocity, 1},
        {ipcChildQuib, TCIpmSenderId::ReflectorDepth, 0x1234},
    };
    // Three channels and senders; results 1 and 0x1234 check that the result travels whole in the
    // low half of the close record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        // A node folder with a space must arrive as one argument and come back intact from
        // NodeFolder.
        SetArguments({"/node folder", Parent(), "4"});
        TCChildSession session;
        ASSERT_TRUE(session.Begin(3));
        EXPECT_EQ(session.Parent(), manager.Handle());
        EXPECT_EQ(session.NodeFolder(), "/node folder");
        EXPECT_EQ(qvos::CurrentDir(), S2_GetTempDir());

        ChildWindow window;
        bool started = false;
        // Closing the window at the end of the case posts this case's result.
        window.onClose = [&] { session.PostClose(c.result); };
        session.Attach(
            &window,
            [&](const qvos::Message& m) -> std::int64_t {
                // The dispatch only notes that the private start message reached the window; every
                // message is answered 0.
                started = started || m.message == kStartMessageSolvers;
                return 0;
            },
            c.channel, c.sender);
        const qvos::WindowHandle own = session.Handle();
        EXPECT_EQ(qvos::HandleIndex(own), 1u);

        const auto hello = Await(manager, mmcStarted);
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->message, ChannelMessage(c.channel));
        EXPECT_EQ(hello->sender, c.sender);
        EXPECT_EQ(hello->window, own);
        // The 141 carries the child's own handle both as the window and as the value.
        EXPECT_EQ(hello->value, own);
        EXPECT_TRUE(RunUntil([&] { return started; })) << "the start message reached the window";

        window.close();
        const auto bye = Await(manager, mmcClosed);
        ASSERT_TRUE(bye);
        EXPECT_EQ(bye->message, ChannelMessage(c.channel));
        EXPECT_EQ(bye->sender, c.sender);
        EXPECT_EQ(bye->window, own);
        EXPECT_EQ(bye->value, c.result); // the result in the low half, 0 in the high half
    }
}

TEST_F(ChildSession, CommandsGetTheStandardAnswerUnlessTheHookTakesThem)
{
    SetArguments({"/node", Parent(), "7"});
    TCChildSession session;
    ASSERT_TRUE(session.Begin(3));
    ChildWindow window;
    window.onClose = [&] { session.PostClose(); };
    window.show();
    // A null dispatch: only command records matter here, and the window is shown so minimising can
    // be seen.
    session.Attach(&window, nullptr, ipcChildQuib, TCIpmSenderId::ReflectorDepth);
    const qvos::WindowHandle own = session.Handle();
    ASSERT_TRUE(Await(manager, mmcStarted));

    bool take = true;
    std::vector<std::uint16_t> taken;
    // The hook's return value decides whether the session's standard answer runs; codes are
    // recorded only while it takes them.
    session.SetCommandHook([&](const TCInterProcMes& r) {
        if (take)
            taken.push_back(r.Code());
        return take;
    });
    manager.Command(own, mmcMinimize);
    manager.Command(own, mmcRestore);
    ASSERT_TRUE(RunUntil([&] { return taken.size() == 2; }));
    EXPECT_EQ(taken, (std::vector<std::uint16_t>{mmcMinimize, mmcRestore}));
    // Taken commands are not applied: the window neither minimised nor was hidden.
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // Not taken, the same command minimises, and 147 closes the window, which reports 142.
    take = false;
    manager.Command(own, mmcMinimize);
    EXPECT_TRUE(RunUntil([&] { return window.isMinimized(); }));
    manager.Command(own, mmcShutDown);
    const auto bye = Await(manager, mmcClosed);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->message, ChannelMessage(ipcChildQuib));
    EXPECT_EQ(bye->sender, TCIpmSenderId::ReflectorDepth);
    EXPECT_EQ(bye->value, 0u);
    EXPECT_FALSE(window.isVisible());
    // Commands the hook refused added nothing to `taken`.
    EXPECT_EQ(taken.size(), 2u);
}

} // namespace
