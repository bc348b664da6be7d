// qv2 as the manager runs it, in real processes.
#include "foundation/base/files.h"
#include "foundation/settings/settings.h"
#include "platform/os/process.h"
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
#include <set>
#include <sstream>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a loaded machine; the waits end as soon as their condition holds.
constexpr std::chrono::milliseconds kLimit = 20s;

// Lists the file names directly in the folder. A missing or unreadable folder gives an empty set
// through ec instead of throwing.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

class Qv2 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        temp_ = S2_GetTempDir();
        // Cleared first, so files left by an earlier run cannot decide the checks.
        fs::remove_all(temp_);
        fs::create_directories(S2_GetCtrlDir());
        fs::create_directories(temp_ + "/sub");
        qvtest::WriteFile(temp_ + "/run.cel", "cells");
        qvtest::WriteFile(temp_ + "/sub/x", "x");
        // The sample model tables of the build's sample folder.
        BCStringList list;
        F_GetFileList(S2_GetDBSampleDir() + "/model.*", &list, false, false);
        samples_.insert(list.begin(), list.end());
        // With no sample tables, every check that only the samples remain would pass on an empty
        // folder.
        ASSERT_FALSE(samples_.empty());
        control_ = qvtest::MakeTempDir("control") + "/qv2";
        // Set before any process is started, for the qv2 processes these tests start to read.
        setenv("QV_TEST_CONTROL", control_.c_str(), 1);
        qvtest::ClearMessageLog();
    }
    void TearDown() override { unsetenv("QV_TEST_CONTROL"); }

    bool HoldsOnlyTheSamples() const { return Names(temp_) == samples_; }

    std::string temp_;
    std::string control_;
    std::set<std::string> samples_;
};

TEST_F(Qv2, WithoutACaptionItEndsAtOnceAndTouchesNothing)
{
    // With no argument and with an empty first argument alike, qv2 must end with 0.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{QV_QV2}, std::vector<std::string>{QV_QV2, ""}}) {
        auto p = qvos::StartProcess(argv);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->Wait(10s));
        EXPECT_EQ(p->ExitCode(), 0);
    }
    // Exactly the fixture's two entries remain, so nothing was cleared or copied.
    EXPECT_EQ(Names(temp_), (std::set<std::string>{"run.cel", "sub"}));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(Qv2, WithACaptionItShowsItsWindowAndPreparesTheTemporaryFolder)
{
    auto p = qvos::StartProcess({QV_QV2, "Quorvel-RZ  starting"});
    ASSERT_TRUE(p);
    // The folder holds the samples and nothing else only after the clearing path ran, since
    // run.cel and sub are gone.
    ASSERT_TRUE(qvos::PumpUntil([&] { return HoldsOnlyTheSamples(); }, kLimit));
    // Its window answers while it is shown.
    qvos::WindowHandle window = 0;
    // Picks the live window whose process is the started qv2.
    for (qvos::WindowHandle w : qvos::ListLiveWindows())
        if (qvos::HandleProcess(w) == p->pid())
            window = w;
    ASSERT_NE(window, 0u);
    // It must answer 1, meaning the dump file was written, before the file is read.
    ASSERT_EQ(qvos::SendMessage(window, kTestAction, taDump, 0, {}, 0, 10s), 1);
    const std::string dump = qvtest::ReadFile(control_ + ".txt");
    EXPECT_NE(dump.find("displayName=qv2: QuorvelRZ\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("caption=Launcer\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("strip=Quorvel-RZ  starting\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("width=477\nheight=322\n"), std::string::npos) << dump;
    // Killed instead of waiting out the full show time.
    p->Kill();
    p->Wait(10s);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(Qv2, AfterItsShowTimeItClosesAndEnds)
{
    // Set only around the start, so only this qv2 gets the 50 ms and the test sees the logo close
    // on its own.
    setenv("QV_LOGO_SHOW_MS", "50", 1);
    auto p = qvos::StartProcess({QV_QV2, "Quorvel-RZ"});
    unsetenv("QV_LOGO_SHOW_MS");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Wait(kLimit));
    EXPECT_EQ(p->ExitCode(), 0);
    EXPECT_TRUE(HoldsOnlyTheSamples());
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(Qv2, BesideALiveModuleOtherFilesSurvive)
{
    TCFakeManager manager;
    auto module = manager.Launch(QV_FAKE_MODULE, qvtest::MakeTempDir("node"), 1);
    ASSERT_TRUE(module);
    // The module has posted record 141 before qv2 starts, so its window is already up when qv2
    // looks for other programs.
    const auto started = manager.WaitFor(141);
    ASSERT_TRUE(started);
    fs::remove_all(temp_ + "/sub"); // one file beside the tables is enough to watch
    // A stale file stands where a sample table will be copied, so its replacement shows that the
    // copy ran.
    qvtest::WriteFile(temp_ + "/model.db", "a solver's old copy");

    auto p = qvos::StartProcess({QV_QV2, "Quorvel-RZ"});
    ASSERT_TRUE(p);
    ASSERT_TRUE(qvos::PumpUntil(
        [&] { return qvtest::ReadFile(temp_ + "/model.db") != "a solver's old copy"; }, kLimit));
    EXPECT_TRUE(qvos::PumpUntil(
        [&] {
            // With another program running, only model.* files are deleted and copied. The folder
            // should end as the samples plus the untouched run.cel.
            std::set<std::string> want = samples_;
            want.insert("run.cel");
            return Names(temp_) == want;
        },
        kLimit));
    EXPECT_EQ(qvtest::ReadFile(temp_ + "/run.cel"), "cells");
    p->Kill();
    p->Wait(10s);
    // The module gets command 147 and up to 10 s to end before the manager is destroyed.
    manager.Command(started->window, 147);
    module->Wait(10s);
}

} // namespace
