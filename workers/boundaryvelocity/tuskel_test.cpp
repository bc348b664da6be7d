// Tuskel run as the horizon builder runs it: started by a fake parent on a generated node with
// a horizon table, its records on channel 4 and what the user reads, through the test control.
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{

// One point per receiver along a refractor at 2500 m/s, all of source 1.
void WriteHorizon(nazlitest::TestProject& tp, int points)
{
    // The table name carries wave 12, so the runs below must pass 12 as the wave to succeed.
    qvdb::Table hrz(tp.obsNode, "hrzn12.db");
    ASSERT_TRUE(CreateDBTableN(&hrz, S2_GetDBSampleDir() + "/hrzn.db"));
    ASSERT_TRUE(S2_CreateDBTable(tp.obsNode, "eik.db"));
    hrz.Open();
    qvdb::Table eik(tp.obsNode, "eik.db");
    eik.Open();
    // Point i lies at x = 100 i with receiver i and source 1; the null kept mark counts it as
    // kept, and FTb and FVb start empty.
    for (std::int64_t i = 1; i <= points; ++i) {
        const double x = 100.0 * static_cast<double>(i);
        hrz.AppendRecord({qvdb::Value(i), qvdb::Value(x), qvdb::Value(-50.0), qvdb::Value(i),
                          qvdb::Value(std::int64_t{1}), qvdb::Value(i), qvdb::Value("n"),
                          qvdb::Value(std::int64_t{2}), qvdb::Value(std::int64_t{0}), qvdb::Value(),
                          qvdb::Value(), qvdb::Value()});
        // FTo = 0.6 - x/2500, less the field of 0.1 at index 0*11+2 = 2, gives FTb = 0.5 - x/2500:
        // 100 m between points and a 0.04 s drop give 2500 m/s.
        tp.AddCouple(12, {1, 0.0f, 0.0f}, {static_cast<int>(i), static_cast<float>(x), 0.0f},
                     0.6 - x / 2500.0);
        eik.AppendRecord({qvdb::Value(i), qvdb::Value(std::int64_t{2}), qvdb::Value(0.1)});
    }
}

struct Tuskel {
    explicit Tuskel(std::vector<std::string> args)
    {
        fs::create_directories(S2_GetCtrlDir());
        fs::create_directories(S2_GetTempDir());
        control = qvtest::MakeTempDir("control") + "/tuskel";
        // The variable is set only around the start, so the child inherits it and this process
        // does not keep it.
        setenv("QV_TEST_CONTROL", control.c_str(), 1);
        args.insert(args.begin(), QV_TUSKEL);
        // A "parent" third argument is replaced with the fake manager's handle; without one the
        // arguments pass unchanged.
        if (args.size() > 2 && args[2] == "parent")
            args[2] = std::to_string(parent.Handle());
        process = qvos::StartProcess(args);
        unsetenv("QV_TEST_CONTROL");
        // The window handle comes from the child's start message; it stays 0 when none arrives.
        started = parent.WaitFor(mmcStarted);
        if (started)
            window = started->window;
    }
    // Polls the state for up to 30 s, pumping the parent's messages for 10 ms between asks.
    bool WaitDone()
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            if (AskTestControl(window, tqState) == 1)
                return true;
            parent.PumpFor(10ms);
        }
        return false;
    }
    std::string Texts()
    {
        // The dump action writes the texts to the control path plus ".txt", which is read back
        // here.
        DoTestControl(window, taDump);
        return qvtest::ReadFile(control + ".txt");
    }

    TCFakeManager parent;
    std::unique_ptr<qvos::Process> process;
    std::optional<TCFakeManager::Received> started;
    qvos::WindowHandle window = 0;
    std::string control;
};

TEST(TuskelProgram, WrongStartsShowTheParameterBox)
{
    nazlitest::TestProject tp(pkFATomography, {});
    const std::vector<std::vector<std::string>> starts = {
        {tp.obsNode, "12345", "12", "11"},        // four arguments
        {tp.obsNode, "0", "12", "11", "51"},      // no parent
        {tp.obsNode, "12345", "12", "1x", "51"},  // Nz not an integer
        {tp.obsNode, "12345", "12", "11", "+51"}, // not a plain decimal
    };
    for (const auto& args : starts) {
        qvtest::ClearMessageLog();
        std::vector<std::string> argv{QV_TUSKEL};
        argv.insert(argv.end(), args.begin(), args.end());
        auto p = qvos::StartProcess(argv);
        // Each wrong start must exit within 20 s.
        ASSERT_TRUE(p && p->Wait(20s));
        EXPECT_EQ(qvtest::MessageLogLines(),
                  std::vector<std::string>{"error\tError\tInternal error: parameters."})
            << args.back();
    }
}

TEST(TuskelProgram, ARunReportsAtStartAndWhenTheUserCloses)
{
    nazlitest::TestProject tp(pkFATomography, {});
    WriteHorizon(tp, 4);
    // Wave 12, Nz 11 and Nx 51 match the table name and the field index 2 written above.
    Tuskel t({tp.obsNode, "parent", "12", "11", "51"});
    ASSERT_TRUE(t.started);
    EXPECT_EQ(t.started->message, ChannelMessage(ipcChildTuskel));
    EXPECT_EQ(t.started->sender, TCIpmSenderId::BoundaryVelocity);
    // The start message carries the window's handle as its value.
    EXPECT_EQ(t.started->value, t.window);
    ASSERT_TRUE(t.WaitDone());
    const std::string texts = t.Texts();
    EXPECT_NE(texts.find("caption=Boundary Velocity Evaluator\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("title=TUSKEL: QuorvelRZ\n"), std::string::npos);
    EXPECT_NE(texts.find("status=Success. Boundary velocity is calculated at 4 refractor points "
                         "of 4.\n"),
              std::string::npos)
        << texts;
    // The window stays until the user closes it.
    t.parent.PumpFor(100ms);
    // The process is still running after 100 ms because the window waits for the user.
    EXPECT_FALSE(t.process->Wait(0ms));
    DoTestControl(t.window, taClose);
    const auto closed = t.parent.WaitFor(mmcClosed, 30s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, TCIpmSenderId::BoundaryVelocity);
    // The low 16 bits carry the result, here 0 for success.
    EXPECT_EQ(closed->value & 0xFFFF, 0u);
    ASSERT_TRUE(t.process->Wait(20s));
}

TEST(TuskelProgram, AFailedRunClosesWithOne)
{
    nazlitest::TestProject tp(pkFATomography, {});
    WriteHorizon(tp, 3);
    // Wave 22 finds no hrzn22.db next to hrzn12.db, so the run fails with trWrongTable.
    Tuskel t({tp.obsNode, "parent", "22", "11", "51"});
    ASSERT_TRUE(t.started);
    ASSERT_TRUE(t.WaitDone());
    EXPECT_NE(t.Texts().find("status=Error: Horizon file name is wrong [16].\n"),
              std::string::npos);
    DoTestControl(t.window, taClose);
    const auto closed = t.parent.WaitFor(mmcClosed, 30s);
    ASSERT_TRUE(closed);
    // A failed run closes with 1 in the low 16 bits.
    EXPECT_EQ(closed->value & 0xFFFF, 1u);
    ASSERT_TRUE(t.process->Wait(20s));
}

} // namespace
