// hovan2 as a user starts it, in real processes: one manager per user, the hand-over of a
// second start, the take-over after a killed manager, the window as the user sees it, the
// deferred start. The program runs from a programs' folder of its own, where no logo
// program lies: the manager then goes on at once, without a word.
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/transport.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a loaded machine; the waits end as soon as their condition holds.
constexpr std::chrono::milliseconds kLimit = 20s;

class Hovan2 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string bin = qvtest::MakeTempDir("inst") + "/bin";
        fs::create_directories(bin);
        program_ = bin + "/hovan2";
        fs::copy_file(QV_HOVAN2, program_);
        control_ = qvtest::MakeTempDir("control") + "/hovan2";
        setenv("QV_TEST_CONTROL", control_.c_str(), 1);
        fs::remove_all(S2_GetCmnInifFile());
        qvtest::ClearMessageLog();
    }
    void TearDown() override
    {
        for (auto& p : started_)
            if (p->Running()) {
                p->Kill(SIGKILL);
                p->Wait();
            }
        unsetenv("QV_TEST_CONTROL");
        unsetenv("QV_LOGO_SHOW_MS");
    }

    qvos::Process& Start()
    {
        started_.push_back(qvos::StartProcess({program_}));
        EXPECT_TRUE(started_.back());
        return *started_.back();
    }

    static qvos::WindowHandle ManagerOf(const qvos::Process& p)
    {
        const qvos::WindowHandle h = S2_RetrieveHovanHandle();
        return qvos::HandleProcess(h) == p.pid() ? h : 0;
    }

    // Waits until the process's manager window has run its deferred start; its handle.
    static qvos::WindowHandle StartedManager(qvos::Process& p)
    {
        qvos::WindowHandle h = 0;
        EXPECT_TRUE(
            qvos::PumpUntil([&] { return (h = ManagerOf(p)) != 0 || !p.Running(); }, kLimit));
        if (!h)
            return 0;
        EXPECT_TRUE(qvos::PumpUntil(
            [&] {
                const auto state = qvos::SendMessage(h, kTestQuery, tqState, 0, {}, 0, 5s);
                return state && (*state & 1) != 0;
            },
            kLimit));
        return h;
    }

    std::map<std::string, std::string> Dump(qvos::WindowHandle h) const
    {
        std::map<std::string, std::string> values;
        if (qvos::SendMessage(h, kTestAction, taDump, 0, {}, 0, 10s) != 1)
            return values;
        std::istringstream in(qvtest::ReadFile(control_ + ".txt"));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }

    static void CloseAndWait(qvos::WindowHandle h, qvos::Process& p)
    {
        qvos::PostMessage(h, kTestAction, taClose, 0);
        ASSERT_TRUE(p.Wait(20s));
        EXPECT_EQ(p.ExitCode(), 0);
    }

    std::string program_;
    std::string control_;
    std::vector<std::unique_ptr<qvos::Process>> started_;
};

TEST_F(Hovan2, ASecondStartPostsOneRecordToTheRunningManagerAndEnds)
{
    TCFakeManager fake;
    qvos::Process& second = Start();
    ASSERT_TRUE(second.Wait(20s));
    EXPECT_EQ(second.ExitCode(), 0);
    ASSERT_TRUE(fake.WaitFor(mmcSecondManager, 10s));
    fake.PumpFor(300ms);
    ASSERT_EQ(fake.Records().size(), 1u);
    const TCFakeManager::Received& r = fake.Records()[0];
    EXPECT_EQ(r.message, ChannelMessage(ipcCommand));
    EXPECT_EQ(r.window, 0u);
    EXPECT_EQ(r.sender, 201);
    EXPECT_EQ(r.code, 146);
    EXPECT_EQ(r.value, 0u);
    // It never made a window, so it named none and told nobody anything.
    EXPECT_EQ(S2_RetrieveHovanHandle(), fake.Handle());
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(Hovan2, TwoManagersStartedTogetherLeaveOne)
{
    qvos::Process& a = Start();
    qvos::Process& b = Start();
    ASSERT_TRUE(qvos::PumpUntil([&] { return !a.Running() || !b.Running(); }, kLimit));
    qvos::Process& gone = a.Running() ? b : a;
    qvos::Process& left = a.Running() ? a : b;
    ASSERT_TRUE(gone.Wait(5s));
    EXPECT_EQ(gone.ExitCode(), 0);
    const qvos::WindowHandle h = StartedManager(left);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(left.Running());
    for (qvos::WindowHandle w : qvos::ListLiveWindows())
        EXPECT_NE(qvos::HandleProcess(w), gone.pid());
    CloseAndWait(h, left);
}

TEST_F(Hovan2, AfterAKilledManagerTheNextStartBecomesTheManager)
{
    qvos::Process& first = Start();
    ASSERT_NE(StartedManager(first), 0u);
    first.Kill(SIGKILL);
    ASSERT_TRUE(first.Wait(10s));
    qvos::Process& next = Start();
    const qvos::WindowHandle h = StartedManager(next);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(next.Running());
    CloseAndWait(h, next);
}

TEST_F(Hovan2, TheWindowAsTheUserSeesItAndItsClose)
{
    qvset::IniFile(S2_GetCmnInifFile()).WriteInteger("HELP", "HTML", 0);
    qvos::Process& p = Start();
    const qvos::WindowHandle h = StartedManager(p);
    ASSERT_NE(h, 0u);
    auto seen = Dump(h);
    EXPECT_EQ(seen["displayName"], "HOVAN: QuorvelRZ");
    EXPECT_EQ(seen["caption"], "Quorvel-RZ Project Manager");
    EXPECT_EQ(seen["width"], "490");
    EXPECT_EQ(seen["minWidth"], "490");
    EXPECT_EQ(seen["maxWidth"], "490");
    EXPECT_EQ(seen["height"], "650");
    EXPECT_EQ(seen["minHeight"], "380");
    EXPECT_EQ(seen["x"], "1");
    EXPECT_EQ(seen["y"], "1");
    EXPECT_EQ(seen["icon"], "1");
    EXPECT_EQ(seen["visible"], "1");
    EXPECT_EQ(seen["status"], "");
    // The deferred start published the help kind, one byte.
    EXPECT_EQ(qvos::SharedBlockSize(SharedNames::kHtmlHelpFlagBlock), 1u);
    unsigned char kind = 9;
    EXPECT_TRUE(qvos::ReadSharedBlock(SharedNames::kHtmlHelpFlagBlock, &kind, 1));
    EXPECT_EQ(kind, 0);
    // The logo program is missing here: the manager went on without a message.
    const auto state = qvos::SendMessage(h, kTestQuery, tqState, 0, {}, 0, 5s);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state & 2, 2);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());

    CloseAndWait(h, p);
    EXPECT_EQ(S2_RetrieveHovanHandle(), 0u);
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kProjMngrHandleBlock));
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kHtmlHelpFlagBlock));
}

TEST_F(Hovan2, AHelpKindBlockOfAnotherProcessIsLeftAsItIs)
{
    const unsigned char seven = 7;
    auto held = qvos::SharedBlock::Create(SharedNames::kHtmlHelpFlagBlock, &seven, 1, true);
    ASSERT_TRUE(held);
    qvos::Process& p = Start();
    const qvos::WindowHandle h = StartedManager(p);
    ASSERT_NE(h, 0u);
    const auto state = qvos::SendMessage(h, kTestQuery, tqState, 0, {}, 0, 5s);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state & 4, 0); // the manager holds no help block
    unsigned char kind = 0;
    EXPECT_TRUE(qvos::ReadSharedBlock(SharedNames::kHtmlHelpFlagBlock, &kind, 1));
    EXPECT_EQ(kind, 7);
    CloseAndWait(h, p);
}

// With the logo beside it, the manager waits for the logo before its deferred start; the
// logo has prepared the temporary folder and closed by then. The logo shows itself briefly.
TEST_F(Hovan2, TheLogoRunsBeforeTheDeferredStart)
{
    setenv("QV_LOGO_SHOW_MS", "50", 1);
    fs::copy_file(QV_QV2, fs::path(program_).parent_path() / "qv2");
    fs::create_directories(fs::path(program_).parent_path().parent_path() / "Db");
    fs::copy_file(std::string(std::getenv("QV_BUILD_DIR")) + "/Db/model.db",
                  fs::path(program_).parent_path().parent_path() / "Db" / "model.db");
    fs::create_directories(S2_GetTempDir());
    qvtest::WriteFile(S2_GetTempDir() + "/old.tmp", "x");
    qvos::Process& p = Start();
    const qvos::WindowHandle h = StartedManager(p);
    ASSERT_NE(h, 0u);
    unsetenv("QV_LOGO_SHOW_MS");
    EXPECT_FALSE(fs::exists(S2_GetTempDir() + "/old.tmp"));
    EXPECT_TRUE(fs::exists(S2_GetTempDir() + "/model.db"));
    // The logo's window is gone: only the manager's lives.
    for (qvos::WindowHandle w : qvos::ListLiveWindows())
        EXPECT_EQ(qvos::HandleProcess(w), p.pid());
    CloseAndWait(h, p);
}

} // namespace
