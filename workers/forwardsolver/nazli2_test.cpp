// nazli2 run as the project manager runs it: started by a fake manager on a generated
// forward-problem node and driven through the window's test control as a user would drive it.
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/atomic_file.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

using nazlitest::Station;
using nazlitest::SurfaceStations;
using nazlitest::TestProject;
using namespace std::chrono_literals;

namespace
{

bool Has(std::int64_t state, int s)
{
    return (state >> s) & 1;
}

// One nazli2 under a fake manager, with the test control on.
class Nazli
{
  public:
    // limit: see TCFakeManager::Limit.
    explicit Nazli(const std::string& node, std::uint16_t serial = 7,
                   const std::string& program = QV_NAZLI2, std::string controlFolder = {},
                   std::optional<std::chrono::seconds> limit = {})
    {
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        control =
            (controlFolder.empty() ? qvtest::MakeTempDir("control") : controlFolder) + "/nazli";
        setenv("QV_TEST_CONTROL", control.c_str(), 1);
        process = manager.Launch(program, node, serial);
        unsetenv("QV_TEST_CONTROL");
        if (process && limit)
            manager.Limit(*process, *limit);
        const auto started = manager.WaitFor(mmcStarted);
        if (started)
            window = started->window;
    }

    std::int64_t Ask(TCTestQuery q, std::int64_t arg = 0) { return AskTestControl(window, q, arg); }
    std::int64_t Do(TCTestAction a, std::int64_t arg = 0) { return DoTestControl(window, a, arg); }
    // Asks until the state bits satisfy the condition.
    bool WaitState(const std::function<bool(std::int64_t)>& ok, std::chrono::seconds limit = 60s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && process && process->Running()) {
            const std::int64_t s = Ask(tqState);
            if (s >= 0 && ok(s))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool WaitLoaded()
    {
        return WaitState([](std::int64_t s) { return Has(s, 1); });
    }
    bool RunToEnd()
    {
        // The window clicks Start when its loop next turns. After an earlier run "started" is
        // set already, so a later run is first awaited as under way, or its end would be seen
        // before it began.
        const bool earlier = Has(Ask(tqState), 2);
        Do(taStart);
        if (earlier && !WaitState([](std::int64_t s) { return Has(s, 3); }))
            return false;
        return WaitState([](std::int64_t s) { return Has(s, 2) && !Has(s, 3); });
    }
    // The close record and the end of the process.
    std::optional<TCFakeManager::Received> Closed()
    {
        std::optional<TCFakeManager::Received> r;
        const auto end = std::chrono::steady_clock::now() + 30s;
        for (bool ended = false; !r && !ended && std::chrono::steady_clock::now() < end;) {
            // Records sent before an end are still pumped once.
            ended = process && !process->Running();
            manager.PumpFor(20ms);
            for (const auto& rec : manager.Records())
                if (rec.code == mmcClosed || rec.code == mmcEndedEmpty)
                    r = rec;
        }
        if (process) {
            EXPECT_TRUE(process->Wait(20s));
            EXPECT_EQ(process->ExitCode().value_or(-1), 0) << "nazli2 ended cleanly";
        }
        return r;
    }
    std::string Texts()
    {
        Do(taDump);
        return qvtest::ReadFile(control + ".txt");
    }

    TCFakeManager manager;
    std::unique_ptr<qvos::Process> process;
    qvos::WindowHandle window = 0;
    std::string control;
};

// Two horizons under a 1000 m x 200 m model of 20 m cells; a project resolution of 16 m gives
// a ray resolution of about 2 m at the track bars' start.
nazlitest::ModelLayout Layered()
{
    nazlitest::ModelLayout m;
    m.velocity = [](double, double z) { return z > -60.0 ? 1500.0 : z > -120.0 ? 2200.0 : 3000.0; };
    m.horizons = {{1, 3}, {2, 6}};
    return m;
}

std::vector<float> CoverageColumn(const std::string& node)
{
    std::vector<float> out;
    qvdb::Table t(node, "model.db");
    t.Open();
    for (; !t.Eof(); t.Next())
        out.push_back(static_cast<float>(t.Fields(7).AsFloat()));
    return out;
}

// The boxes of the message log, without the beeps that come with them.
std::vector<std::string> Boxes()
{
    std::vector<std::string> out;
    for (const auto& l : qvtest::MessageLogLines())
        if (l.rfind("beep", 0) != 0)
            out.push_back(l);
    return out;
}

std::int64_t Rows(const std::string& node, const std::string& table)
{
    if (!std::filesystem::exists(node + "/" + table))
        return -1;
    qvdb::Table t(node, table);
    t.Open();
    return t.RecordCount();
}

std::string SolvedWaves(const std::string& node)
{
    return qvset::IniFile(node + "/local2.set").ReadString("NAZLI", "FENNOWaves", "");
}

TEST(Nazli2Start, WrongArgumentsOrNoManagerShowTheParameterError)
{
    TestProject p(pkModelling, {});
    qvtest::ClearMessageLog();
    {
        auto proc = qvos::StartProcess({QV_NAZLI2, p.fpNode, "1"});
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    TCFakeManager manager;
    {
        auto proc = manager.Launch(QV_NAZLI2, p.fpNode, 1, {"extra"});
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines)
        EXPECT_EQ(l, "error\tError\tInternal error: parameters.");
    manager.PumpFor(100ms);
    EXPECT_TRUE(manager.Records().empty());
}

TEST(Nazli2Close, StartUpFailureAndLoadWithoutStartEndWith140)
{
    {
        SCOPED_TRACE("no spread, no catalogue");
        TestProject p(pkModelling, {});
        qvtest::ClearMessageLog();
        Nazli n(p.fpNode);
        const auto closed = n.Closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
        EXPECT_EQ(closed->sender, 7);
        const auto lines = Boxes();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "error\tError\tSpread database is empty.  Application terminates.");
    }
    {
        SCOPED_TRACE("loaded, closed by the manager without Start");
        TestProject p(pkModelling, {});
        p.AddAllCouples(0, SurfaceStations(100, 300, 100, 1), SurfaceStations(500, 700, 100, 10));
        Nazli n(p.fpNode);
        ASSERT_TRUE(n.WaitLoaded());
        EXPECT_NE(n.Texts().find("load=Input data loaded.\n"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(p.fpNode + "/raytime.db"));
        n.manager.Command(n.window, mmcShutDown);
        const auto closed = n.Closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
        EXPECT_FALSE(std::filesystem::exists(p.fpNode + "/raytime.db"))
            << "the empty result tables are deleted";
        EXPECT_FALSE(std::filesystem::exists(p.fpNode + "/raypath.db"));
    }
}

// A pipe or a link to a device in the horizon list's place: the solver neither waits on it nor
// reads it, loads as without a list, tells the node file's refusal and closes at the manager's
// shutdown. A watch lets a solver that waits on the pipe go, and a limit kills one that reads the
// device without end, so that either fails the test rather than holds it.
TEST(Nazli2Close, APipeOrADeviceInTheHorizonListsPlaceIsToldNeverWaitedOn)
{
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        TestProject p(pkModelling, {});
        p.AddAllCouples(0, SurfaceStations(100, 300, 100, 1), SurfaceStations(500, 700, 100, 10));
        const std::string list = p.fpNode + "/model2.qhz";
        qvtest::PutNotPlainFile(list, c.link);
        qvtest::ClearMessageLog();
        {
            const qvtest::PipeWatch watch(list, std::chrono::seconds(10));
            Nazli n(p.fpNode, 7, QV_NAZLI2, {}, 10s);
            EXPECT_TRUE(n.WaitLoaded());
            n.manager.Command(n.window, mmcShutDown);
            EXPECT_TRUE(n.Closed());
            EXPECT_FALSE(n.manager.KilledAtTheLimit()) << "the solver never ended";
            if (!c.link) {
                EXPECT_FALSE(watch.LetAReaderGo()) << "the solver waited on the pipe";
            }
        }
        if (!c.link) {
            const int writer = ::open(list.c_str(), O_WRONLY | O_NONBLOCK);
            EXPECT_LT(writer, 0) << "the solver still waits on the pipe";
            if (writer >= 0)
                ::close(writer);
        }
        const std::vector<std::string> boxes = Boxes();
        EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                            "error\tError\t" + qvos::NodeFileNotPlainText(list, c.link)),
                  boxes.end())
            << testing::PrintToString(boxes);
    }
}

TEST(Nazli2Close, AStartUpFailureOfATableShowsTheTablesReason)
{
    const struct {
        const char* name;
        const char* table; // made unreadable; "obs/" names the observation folder
        const char* box;
    } cases[] = {
        {"unreadable spread", "obs/raytime.db", "Error opening Spread or SRT database."},
        {"unreadable model", "model.db", "Error loading model.  Application terminates."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProject p(pkModelling, {});
        p.AddAllCouples(0, SurfaceStations(100, 300, 100, 1), SurfaceStations(500, 700, 100, 10));
        const std::string table(c.table);
        qvtest::WriteFile(table.rfind("obs/", 0) == 0 ? p.obsNode + "/" + table.substr(4)
                                                      : p.fpNode + "/" + table,
                          "no table at all");
        qvtest::ClearMessageLog();
        Nazli n(p.fpNode);
        const auto closed = n.Closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
        const auto lines = Boxes();
        ASSERT_EQ(lines.size(), 1u);
        // The message, and on a line of its own (logged as "\n") what the table layer said.
        const std::string head = std::string("error\tError\t") + c.box + "\\n";
        EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), head.size()) << lines[0];
    }
}

// Start-up boxes that name the real cause: a cell velocity that is no finite number, one so
// large that every other falls below the velocity resolution, a model table held by another
// program (waited for once, not taken for a bad table).
TEST(Nazli2Close, StartUpBoxesNameTheRealCause)
{
    const auto inCorner = [](double v) {
        return
            [v](double x, double z) { return x > 400.0 && x < 440.0 && z < -150.0 ? v : 2000.0; };
    };
    const struct {
        const char* what;
        std::function<double(double, double)> velocity;
        bool lockModel;
        const char* box; // the first line
        const char* detail;
    } cases[] = {
        {"infinite velocity", inCorner(std::numeric_limits<double>::infinity()), false,
         "Grid cell with infinite or undefined velocity is discovered in grid.   Application "
         "terminates.",
         "velocity inf"},
        {"1e30", inCorner(1e30), false,
         "Grid cell with velocity below resolution (0.00001 of the greatest velocity) is "
         "discovered in grid.   Application terminates.",
         "velocity 1e+30"},
        {"model table locked", inCorner(2000.0), true,
         "Model database is in use by another program.  Application terminates.",
         "model.db is in use by another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nazlitest::ModelLayout m;
        m.velocity = c.velocity;
        TestProject p(pkModelling, m);
        p.AddAllCouples(0, SurfaceStations(100, 300, 100, 1), SurfaceStations(500, 700, 100, 10));
        qvdb::Table holder(p.fpNode, "model.db");
        if (c.lockModel) {
            holder.SetExclusive(true);
            holder.Open();
        }
        qvtest::ClearMessageLog();
        Nazli n(p.fpNode);
        const auto closed = n.Closed();
        holder.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
        const auto lines = Boxes();
        ASSERT_EQ(lines.size(), 1u);
        const std::string head = std::string("error\tError\t") + c.box + "\\n";
        EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.detail), std::string::npos) << lines[0];
    }
}

TEST(Nazli2Run, SolvedWavesAndCoverageAfterAFullRunTheEarlierResultsAfterAFailedSecond)
{
    for (const bool secondFails : {false, true}) {
        SCOPED_TRACE(secondFails ? "the second job fails" : "every job succeeds");
        TestProject p(pkFATomography, Layered(), {0, 11, 21}, 16.0f, 16.0f);
        const auto sources = SurfaceStations(100, 900, 400, 1);
        const auto receivers = SurfaceStations(50, 950, 150, 100);
        for (const int wave : {0, 11, 21})
            p.AddAllCouples(wave, sources, receivers,
                            [](const Station&, const Station&) { return 0.3; });
        const auto before = CoverageColumn(p.fpNode);
        Nazli n(p.fpNode);
        ASSERT_TRUE(n.WaitLoaded());
        EXPECT_EQ(n.Ask(tqJobs), 3);
        if (secondFails) {
            // The catalogue loses wave 11 after the job list was built.
            qvdb::Query q(p.obsNode);
            q.SetSql("DELETE  FROM \"raytime.db\" WHERE FW = 11");
            q.ExecSql();
        }
        ASSERT_TRUE(n.RunToEnd());
        if (!secondFails) {
            EXPECT_EQ(n.Ask(tqProgress), n.Ask(tqProgressMax)) << "every source could start";
        }
        const auto after = CoverageColumn(p.fpNode);
        if (secondFails) {
            // A failed run is no result: the node keeps what it held before (here nothing).
            EXPECT_EQ(SolvedWaves(p.fpNode), "");
            EXPECT_EQ(Rows(p.fpNode, "raytime.db"), 0) << "the first wave's rays went with the run";
            EXPECT_EQ(after, before) << "the coverage is written only after a full run";
        } else {
            EXPECT_EQ(SolvedWaves(p.fpNode), "0,11,21");
            ASSERT_EQ(after.size(), before.size());
            EXPECT_NE(after, before);
            double sum = 0.0;
            for (float c : after)
                sum += c;
            EXPECT_GT(sum, 0.0);
        }
        const auto log = qvtest::ReadFile(p.fpNode + "/log.nazli");
        EXPECT_NE(log.find("FORWARD PROBLEM SOLVER LOG"), std::string::npos);
        EXPECT_EQ(log.find("Forward problem for wave 11 successfully solved.") != std::string::npos,
                  !secondFails);
        if (secondFails) {
            EXPECT_NE(log.find("## Solving cancelled: no data in SRT for this wave ID."),
                      std::string::npos);
            EXPECT_NE(log.find("The node keeps the results of the run before this one."),
                      std::string::npos);
        }
        n.Do(taClose);
        const auto closed = n.Closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed) << "any run closes with 142";
        EXPECT_EQ(closed->value, 0u);
    }
}

TEST(Nazli2Run, ALogThatCannotBeWrittenLosesNoResult)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    p.AddAllCouples(0, SurfaceStations(100, 900, 400, 1), SurfaceStations(50, 950, 150, 100));
    // A folder where the log file should go.
    std::filesystem::create_directories(p.fpNode + "/log.nazli");
    const auto before = CoverageColumn(p.fpNode);
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    qvtest::ClearMessageLog();
    ASSERT_TRUE(n.RunToEnd());
    EXPECT_EQ(SolvedWaves(p.fpNode), "0");
    EXPECT_NE(CoverageColumn(p.fpNode), before);
    const auto lines = Boxes();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot create file"), std::string::npos) << lines[0];
    n.Do(taClose);
    const auto closed = n.Closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
}

// The node's settings replaced by a link to a file outside the project while the run solves,
// by the user who runs it, root or another: the run's tables are whole, so they stay, and a
// later program on the node finds them; the user is told once that the solved waves are not
// listed, why and what to do. The manager gets the close record, the program ends cleanly and
// nothing is written through the link, which leads to a file the user could write.
TEST(Nazli2Run, SettingsThatBecomeALinkDuringARunCostNoResult)
{
    namespace fs = std::filesystem;
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the run as another user needs root, as in CI";
    // The programs where the other user can reach them: the build folder may be closed.
    const qvtest::UserFolder install(0, 0755);
    const std::string program = qvtest::InstallationCopy(QV_NAZLI2, install.path());
    for (const uid_t user : {uid_t(0), *nobody}) {
        SCOPED_TRACE("uid " + std::to_string(user));
        TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
        p.AddAllCouples(0, SurfaceStations(100, 900, 200, 1), SurfaceStations(50, 950, 100, 100));
        const std::int64_t couples = Rows(p.obsNode, "raytime.db");
        ASSERT_GT(couples, 0);
        const auto before = CoverageColumn(p.fpNode);
        const qvtest::UserProjectCopy copy(user, p.project, "[OUTSIDE]\r\nKept=1\r\n");
        const std::string node = copy.In(p.fpNode);
        const std::string settings = node + "/local2.set";
        const std::string& outside = copy.Outside();
        const std::string outsideBytes = qvtest::ReadFile(outside);

        const std::string failed = qvtest::RunAsUser(user, [&]() -> std::string {
            qvtest::UseOwnFolders(copy.Home());
            Nazli n(node, 7, program, copy.Home());
            if (!n.WaitLoaded())
                return "not loaded";
            n.Do(taPauseAtSource, 2);
            n.Do(taStart);
            if (!n.WaitState([](std::int64_t s) { return Has(s, 3) && Has(s, 4); }))
                return "not paused at source 2";
            std::error_code ec;
            fs::remove(settings, ec);
            fs::create_symlink(outside, settings, ec);
            if (ec)
                return "cannot put the link in: " + ec.message();
            qvtest::ClearMessageLog();
            n.Do(taPause);
            if (!n.WaitState([](std::int64_t s) { return Has(s, 2) && !Has(s, 3); }))
                return n.process->Wait(0ms) ? "ended during the run, exit " +
                                                  std::to_string(n.process->ExitCode().value_or(-1))
                                            : "the run did not end";
            n.Do(taClose);
            // The record comes before the end of the process, or never.
            bool closed = false;
            for (bool ended = false; !closed && !ended;) {
                ended = n.process->Wait(20ms);
                n.manager.PumpFor(20ms);
                for (const auto& r : n.manager.Records())
                    closed = closed || r.code == mmcClosed;
            }
            if (!closed)
                return "no close record";
            if (!n.process->Wait(20s))
                return "did not end";
            if (n.process->ExitCode().value_or(-1) != 0)
                return "ended with exit " + std::to_string(n.process->ExitCode().value_or(-1)) +
                       ", signal " + std::to_string(n.process->TermSignal().value_or(0));
            return "";
        });
        EXPECT_EQ(failed, "");
        EXPECT_EQ(qvtest::ReadFile(outside), outsideBytes);
        EXPECT_TRUE(fs::is_symlink(settings));
        const std::vector<std::string> boxes = copy.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
        EXPECT_EQ(boxes[0].rfind("error\t", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("The results of this run are kept"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(qvset::NodeSettingsNotPlainText(settings, true)), std::string::npos)
            << boxes[0];
        // Opening the tables gives back what a change left unfinished: nothing here.
        EXPECT_EQ(Rows(node, "raytime.db"), couples);
        EXPECT_NE(CoverageColumn(node), before);
        EXPECT_FALSE(fs::exists(node + "/" + qvdb::kNodeChangeFolder));
    }
}

TEST(Nazli2Run, ControlsFollowTheRunAndAnAbortedRunCanBeStartedAgain)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    p.AddAllCouples(0, SurfaceStations(20, 980, 40, 1), SurfaceStations(10, 990, 20, 100));
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    EXPECT_EQ(n.Ask(tqControls) & ~tcChangeCC,
              tcStart | tcClose | tcJobs | tcResolution | tcRecord);

    n.Do(taPauseAtSource, 3);
    n.Do(taStart);
    ASSERT_TRUE(n.WaitState([](std::int64_t s) { return Has(s, 4); }));
    EXPECT_EQ(n.Ask(tqControls), tcPause) << "paused: only Pause (to resume)";
    EXPECT_NE(n.Texts().find("pause=Pause\n"), std::string::npos) << "the caption stays";
    n.Do(taPause);
    EXPECT_EQ(n.Ask(tqControls) & (tcPause | tcAbort), tcPause | tcAbort);
    n.Do(taAbort);
    ASSERT_TRUE(n.WaitState([](std::int64_t s) { return !Has(s, 3); }));
    EXPECT_TRUE(Has(n.Ask(tqState), 1)) << "the window stays after an abort";
    auto log = qvtest::ReadFile(p.fpNode + "/log.nazli");
    EXPECT_NE(log.find("## Solving interrupted by the user."), std::string::npos);
    EXPECT_EQ(SolvedWaves(p.fpNode), "");
    EXPECT_EQ(Rows(p.fpNode, "raytime.db"), 0) << "an aborted run leaves no ray of its own";

    // A second run with the wavefront recording empties the result tables first.
    n.Do(taRecord, 1);
    ASSERT_TRUE(n.RunToEnd());
    EXPECT_EQ(SolvedWaves(p.fpNode), "0");
    EXPECT_EQ(Rows(p.fpNode, "raytime.db"), 25 * 50);
    EXPECT_GT(Rows(p.fpNode, "video.db"), 0);
    log = qvtest::ReadFile(p.fpNode + "/log.nazli");
    EXPECT_NE(log.find("Wave front eikonal recorded."), std::string::npos);
    EXPECT_EQ(log.find("interrupted"), std::string::npos) << "the log holds the last run only";
    n.Do(taClose);
    const auto closed = n.Closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
}

TEST(Nazli2Run, APauseThatMeetsTheEndOfAJobLeavesTheControlsOfARunningJob)
{
    // Wave 0 has one source, outside the model: its thread ends without meeting another
    // receiver, so a pause at that source ends with the job, and wave 11 runs unpaused.
    TestProject p(pkFATomography, Layered(), {0, 11}, 16.0f, 16.0f);
    const auto receivers = SurfaceStations(10, 990, 20, 100);
    p.AddAllCouples(0, {Station{1, 5000.0f, 0.0f}}, receivers);
    p.AddAllCouples(11, SurfaceStations(20, 980, 40, 1), receivers);
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    n.Do(taPauseAtSource, 1);
    n.Do(taStart);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (n.Ask(tqProgress) <= 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    const std::int64_t controls = n.Ask(tqControls);
    const std::int64_t state = n.Ask(tqState);
    ASSERT_TRUE(Has(state, 3)) << "wave 11 is still running";
    EXPECT_FALSE(Has(state, 4));
    EXPECT_EQ(controls, tcPause | tcAbort);
    EXPECT_NE(n.Texts().find("pause=Pause\n"), std::string::npos);
    n.Do(taAbort);
    ASSERT_TRUE(n.WaitState([](std::int64_t s) { return !Has(s, 3); }));
    n.Do(taClose);
    EXPECT_TRUE(n.Closed());
}

TEST(Nazli2ShutDown, DuringARunAndWhilePausedTheRunStopsAndTheWindowCloses)
{
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "while paused" : "while running");
        TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
        p.AddAllCouples(0, SurfaceStations(20, 980, 40, 1), SurfaceStations(10, 990, 20, 100));
        Nazli n(p.fpNode);
        ASSERT_TRUE(n.WaitLoaded());
        n.Do(taPauseAtSource, 3);
        n.Do(taStart);
        ASSERT_TRUE(n.WaitState([](std::int64_t s) { return Has(s, 4); })) << "paused";
        if (paused) {
            EXPECT_GT(n.Ask(tqProgress), 0);
            // Under a real display: the pages as the user sees them in the middle of the run,
            // the Execution page last (<name>.png, <name>-job.png, <name>-parameters.png).
            if (const char* shot = std::getenv("QV_NAZLI_SCREENSHOT")) {
                const std::string base = std::filesystem::path(shot).replace_extension().string();
                const std::pair<int, std::string> pages[] = {
                    {1, base + "-job.png"}, {2, base + "-parameters.png"}, {3, shot}};
                for (const auto& [page, file] : pages) {
                    EXPECT_EQ(n.Do(taScreenshot, page), 1);
                    std::filesystem::copy_file(n.control + ".png", file,
                                               std::filesystem::copy_options::overwrite_existing);
                }
            }
        } else {
            n.Do(taPause); // resume
        }
        n.manager.Command(n.window, mmcShutDown);
        const auto closed = n.Closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
        const auto log = qvtest::ReadFile(p.fpNode + "/log.nazli");
        EXPECT_NE(log.find("## Solving interrupted by Quorvel supervisor."), std::string::npos)
            << log;
        EXPECT_EQ(SolvedWaves(p.fpNode), "");
    }
}

TEST(Nazli2Window, CaptionsAndTheResolutionTrackBars)
{
    // 40 computational steps in x (cx = 0.01 m over 1000 m), fewer than 4 in z (cz = 0.002 m).
    TestProject p(pkModelling, {}, {0}, 0.4f, 0.006f);
    p.AddAllCouples(0, SurfaceStations(100, 300, 100, 1), SurfaceStations(500, 700, 100, 10));
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    const std::string texts = n.Texts();
    EXPECT_NE(texts.find("caption=NAZLI : Forward Problem Solver\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("title=NAZLI: QuorvelRZ\n"), std::string::npos) << texts;

    EXPECT_EQ(n.Ask(tqXMax), 16);
    EXPECT_EQ(n.Ask(tqXPos), 2);
    EXPECT_EQ(n.Ask(tqXEnabled), 1);
    EXPECT_NEAR(n.Ask(tqXRR), (0.02 + 2.0 / 16.0 * (0.4 - 0.02)) * 1e6, 2.0);

    EXPECT_EQ(n.Ask(tqZMax), 1);
    EXPECT_EQ(n.Ask(tqZPos), 0);
    EXPECT_EQ(n.Ask(tqZEnabled), 0);
    EXPECT_NEAR(n.Ask(tqZRR), 0.004 * 1e6, 1.0);
    auto value = [&](const std::string& key) {
        const auto at = texts.find(key + "=");
        return texts.substr(at + key.size() + 1, texts.find('\n', at) - at - key.size() - 1);
    };
    EXPECT_EQ(value("zresp"), value("zresc"));
    EXPECT_NE(value("xresp"), value("xresc"));
    n.manager.Command(n.window, mmcShutDown);
    EXPECT_TRUE(n.Closed());
}

TEST(Nazli2Window, NoCheckedJobAndTheConversionCoefficient)
{
    TestProject p(pkModelling, Layered(), {0, 10, 11, 21}, 16.0f, 16.0f);
    p.AddAllCouples(0, SurfaceStations(100, 300, 100, 1), SurfaceStations(500, 700, 100, 10));
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    ASSERT_EQ(n.Ask(tqJobs), 4);

    // A coefficient of 0.001 or less leaves OK disabled; an accepted one reaches every job of
    // the horizon.
    EXPECT_EQ(n.Do(taChangeCC, (std::int64_t(1) << 32) | 1000), 0);
    EXPECT_EQ(n.Ask(tqCC, 1), 1000);
    EXPECT_EQ(n.Do(taChangeCC, (std::int64_t(2) << 32) | 500000), 1);
    EXPECT_EQ(n.Ask(tqCC, 0), -1) << "wave 0 has no CC";
    EXPECT_EQ(n.Ask(tqCC, 1), 500);
    EXPECT_EQ(n.Ask(tqCC, 2), 500);
    EXPECT_EQ(n.Ask(tqCC, 3), 1000);

    qvtest::ClearMessageLog();
    for (int row = 0; row < 4; ++row)
        n.Do(taCheck, row * 2);
    n.Do(taStart);
    ASSERT_TRUE(n.WaitState([&](std::int64_t) { return !Boxes().empty(); }));
    const auto lines = Boxes();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error\t", 0), 0u);
    EXPECT_NE(lines[0].find("\tNo wave is checked in NAZLI Job."), std::string::npos) << lines[0];
    EXPECT_EQ(n.Ask(tqPage), 1) << "the Job page is shown";
    EXPECT_FALSE(Has(n.Ask(tqState), 2)) << "no run was started";
    n.manager.Command(n.window, mmcShutDown);
    const auto closed = n.Closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcEndedEmpty);
}

TEST(Nazli2Window, AJobWithoutDataCannotBeChecked)
{
    // Wave 10 has no picks and its horizon no other wave: it stays, unchecked, for the CC of
    // horizon 1; wave 20 has none either but wave 21 carries horizon 2.
    TestProject p(pkFATomography, Layered(), {0, 10, 20, 21}, 16.0f, 16.0f);
    for (const int wave : {0, 21})
        p.AddAllCouples(wave, SurfaceStations(100, 300, 100, 1),
                        SurfaceStations(500, 700, 100, 10));
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    ASSERT_EQ(n.Ask(tqJobs), 3);
    EXPECT_EQ(n.Ask(tqChecked, 1), 0);
    qvtest::ClearMessageLog();
    n.Do(taCheck, 1 * 2 + 1);
    EXPECT_EQ(n.Ask(tqChecked, 1), 0);
    EXPECT_EQ(qvtest::MessageLogLines(), std::vector<std::string>{"beep\t\t"});
    n.Do(taCheck, 0 * 2 + 0);
    n.Do(taCheck, 2 * 2 + 0);
    n.Do(taCheck, 2 * 2 + 1);
    EXPECT_EQ(n.Ask(tqChecked, 0), 0);
    EXPECT_EQ(n.Ask(tqChecked, 2), 1);
    n.manager.Command(n.window, mmcShutDown);
    EXPECT_TRUE(n.Closed());
}

// The program builds the fields of a job's sources on as many threads as the machine has;
// its tables and coverage are those of a run whose one thread builds every field.
TEST(Nazli2Run, FieldsBuiltAheadLeaveTheTablesOfOneBuilder)
{
    auto survey = [] {
        auto p = std::make_unique<TestProject>(pkFATomography, Layered(), std::vector<int>{0, 11});
        const auto sources = SurfaceStations(30, 940, 70, 1);
        const auto receivers = SurfaceStations(50, 950, 100, 100);
        for (const int wave : {0, 11})
            p->AddAllCouples(wave, sources, receivers,
                             [](const Station&, const Station&) { return 0.3; });
        return p;
    };
    const auto program = survey();
    float rx = 0.0f, rz = 0.0f;
    {
        Nazli n(program->fpNode);
        ASSERT_TRUE(n.WaitLoaded());
        // The ray resolution the track bars give, reckoned as the window reckons it.
        const TCQV2Project project = program->LoadProject();
        const BCFPoint compu = project.GetCompuRes();
        auto resolution = [&](double c, double physical, TCTestQuery pos, TCTestQuery max) {
            const double e = 2.0 * c;
            const auto at = n.Ask(pos);
            return static_cast<float>(
                at == 0 ? e : e + static_cast<double>(at) / n.Ask(max) * (physical - e));
        };
        rx = resolution(compu.x, project.Resolution.x, tqXPos, tqXMax);
        rz = resolution(compu.y, project.Resolution.y, tqZPos, tqZMax);
        ASSERT_EQ(n.Ask(tqXRR), std::llround(rx * 1e6));
        ASSERT_EQ(n.Ask(tqZRR), std::llround(rz * 1e6));
        n.Do(taRecord, 1);
        ASSERT_TRUE(n.RunToEnd());
        EXPECT_EQ(SolvedWaves(program->fpNode), "0,11");
        n.Do(taClose);
        ASSERT_TRUE(n.Closed());
    }
    const auto reference = survey();
    nazlitest::RunOptions o;
    o.rx = rx;
    o.rz = rz;
    o.builders = 1;
    o.record = true;
    const auto out = nazlitest::RunForward(reference->fpNode, o);
    ASSERT_EQ(out.jobs.size(), 2u);
    EXPECT_EQ(out.sources, 14);
    for (const char* table : {"raytime.db", "raypath.db", "video.db", "convpoint.db"}) {
        const auto expected = nazlitest::TableRecords(reference->fpNode, table);
        EXPECT_FALSE(expected.empty()) << table;
        EXPECT_EQ(nazlitest::TableRecords(program->fpNode, table), expected) << table;
    }
    EXPECT_EQ(CoverageColumn(program->fpNode), CoverageColumn(reference->fpNode));
}

// The names in a node folder, without the lock file (no data).
std::set<std::string> Listing(const std::string& node)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(node))
        if (e.path().filename() != ".node.lock")
            names.insert(e.path().filename().string());
    return names;
}

// A first run to its end on a node of stations along the surface: the results a later run
// killed in its change must leave whole.
void RunOnce(TestProject& p)
{
    p.AddAllCouples(0, SurfaceStations(100, 900, 400, 1), SurfaceStations(50, 950, 150, 100));
    Nazli n(p.fpNode);
    ASSERT_TRUE(n.WaitLoaded());
    ASSERT_TRUE(n.RunToEnd());
    n.Do(taClose);
    ASSERT_TRUE(n.Closed());
}

// Killed between writing its results and making them final, a run leaves the node with the
// results of the run before it, all of them, at the next start of any program.
TEST(Nazli2Run, KilledAtTheCommitPointLeavesTheEarlierResultsWhole)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    RunOnce(p);
    const std::int64_t rays = Rows(p.fpNode, "raytime.db");
    ASSERT_GT(rays, 0);
    const auto coverage = CoverageColumn(p.fpNode);
    const std::string log = qvtest::ReadFile(p.fpNode + "/log.nazli");
    const auto listing = Listing(p.fpNode);

    // The second run records the wavefront: a new table and a new log if it were kept.
    setenv("QV_TEST_KILL_AT", "commit", 1);
    Nazli n(p.fpNode);
    unsetenv("QV_TEST_KILL_AT");
    ASSERT_TRUE(n.WaitLoaded());
    n.Do(taRecord, 1);
    n.Do(taStart);
    ASSERT_TRUE(n.process->Wait(60s));
    EXPECT_EQ(n.process->ExitCode().value_or(-1), 9) << "ended at the commit point";
    n.process.reset();

    // Opening a table of the node is a start of a program there.
    EXPECT_EQ(Rows(p.fpNode, "raytime.db"), rays);
    EXPECT_EQ(Listing(p.fpNode), listing) << "no wavefront table, no kept files left";
    EXPECT_EQ(CoverageColumn(p.fpNode), coverage);
    EXPECT_EQ(qvtest::ReadFile(p.fpNode + "/log.nazli"), log);
    EXPECT_EQ(SolvedWaves(p.fpNode), "0");
}

// Killed at the commit point, a run whose parent has not collected it yet holds the node no
// more, for root and for a second user alike (whose own zombie's descriptors are closed to it):
// the next take, or the next reader, gives the change back and finds the earlier results.
TEST(Nazli2Run, KilledAndNotYetCollectedLeavesTheEarlierResultsToTheNextTakeOrReader)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    RunOnce(p);
    const std::int64_t rays = Rows(p.fpNode, "raytime.db");
    ASSERT_GT(rays, 0);
    const auto listing = Listing(p.fpNode);
    std::vector<std::optional<uid_t>> users = {std::nullopt};
    if (qvtest::NobodyUid())
        users.push_back(qvtest::SecondUserUid());
    for (const std::optional<uid_t>& user : users) {
        for (const bool taken : {true, false}) {
            SCOPED_TRACE(std::string(user ? "as a second user" : "as root") +
                         (taken ? ", then a take" : ", then a reader"));
            // The project where the user reaches it, the user's.
            const qvtest::UserFolder home(user.value_or(::getuid()), 0755);
            const std::string project = home.path() + "/project";
            std::filesystem::copy(p.project, project, std::filesystem::copy_options::recursive);
            for (const auto& e : std::filesystem::recursive_directory_iterator(home.path()))
                ASSERT_EQ(::lchown(e.path().c_str(), user.value_or(::getuid()),
                                   user.value_or(::getgid())),
                          0);
            const std::string node = project + p.fpNode.substr(p.project.size());
            const std::string program =
                user ? qvtest::InstallationCopy(QV_NAZLI2, home.path()) : QV_NAZLI2;
            const auto body = [&]() -> std::string {
                if (user) {
                    for (const char* sub : {"/data", "/run", "/tmp"})
                        std::filesystem::create_directories(home.path() + sub);
                    std::filesystem::permissions(home.path() + "/run",
                                                 std::filesystem::perms::owner_all);
                    ::setenv("HOME", home.path().c_str(), 1);
                    ::setenv("QUORVEL_DATA", (home.path() + "/data").c_str(), 1);
                    ::setenv("XDG_RUNTIME_DIR", (home.path() + "/run").c_str(), 1);
                    ::setenv("TMPDIR", (home.path() + "/tmp").c_str(), 1);
                    ::setenv("QUORVEL_MESSAGE_LOG", (home.path() + "/messages.log").c_str(), 1);
                }
                std::string faults;
                ::setenv("QV_TEST_KILL_AT", "commit", 1);
                Nazli n(node, 7, program, user ? home.path() + "/tmp" : std::string());
                ::unsetenv("QV_TEST_KILL_AT");
                if (!n.process || !n.WaitLoaded())
                    return "nazli2 did not start";
                // The second run records the wavefront: a new table if it were kept.
                n.Do(taRecord, 1);
                n.Do(taStart);
                if (qvtest::EndedUncollected(n.process->pid()) != 9)
                    return "nazli2 did not end at the commit point";
                if (taken) {
                    std::string message, notice;
                    const qvos::NodeHold hold = qvdb::TakeNode(node, &message, &notice);
                    if (!hold.Held())
                        faults += "the take was refused: " + message + "\n";
                    if (notice != qvdb::kNodeRecoveredText)
                        faults += "the take said \"" + notice + "\"\n";
                }
                if (const std::int64_t now = Rows(node, "raytime.db"); now != rays)
                    faults += "raytime.db holds " + std::to_string(now) + " rows\n";
                if (Listing(node) != listing)
                    faults += "the wavefront table or kept files are left\n";
                if (SolvedWaves(node) != "0")
                    faults += "the solved waves read " + SolvedWaves(node) + "\n";
                n.process->Wait(20s);
                n.process.reset();
                return faults;
            };
            EXPECT_EQ(user ? qvtest::RunAsUser(*user, body) : body(), "");
        }
    }
}

// One program changes a node at a time: a second solver on a node another one holds says so
// and ends without touching the node.
TEST(Nazli2Start, ASecondSolverOnTheNodeShowsTheInUseBoxAndChangesNothing)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    p.AddAllCouples(0, SurfaceStations(100, 900, 400, 1), SurfaceStations(50, 950, 150, 100));
    Nazli first(p.fpNode);
    ASSERT_TRUE(first.WaitLoaded());
    const auto listing = Listing(p.fpNode);
    qvtest::ClearMessageLog();
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    auto second = first.manager.Launch(QV_NAZLI2, p.fpNode, 8);
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    ASSERT_TRUE(second && second->Wait(20s));
    EXPECT_EQ(second->ExitCode().value_or(-1), 0);
    const auto lines = Boxes();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("is in use by another program"), std::string::npos) << lines[0];
    EXPECT_EQ(Listing(p.fpNode), listing);
    first.Do(taClose);
    ASSERT_TRUE(first.Closed());
}

// The run reads its observation node as it stood at the start: while the solver is open on
// its child, a change of the node by another program (the catalogue editor, an import, the
// spread editor) is refused with the solver named, and every couple of the catalogue is traced.
TEST(Nazli2Run, TheObservationNodeCannotBeChangedUnderARun)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    p.AddAllCouples(0, SurfaceStations(100, 900, 200, 1), SurfaceStations(50, 950, 100, 100));
    const std::int64_t couples = Rows(p.obsNode, "raytime.db");
    ASSERT_GT(couples, 0);
    {
        Nazli n(p.fpNode);
        ASSERT_TRUE(n.WaitLoaded());
        n.Do(taPauseAtSource, 2);
        n.Do(taStart);
        ASSERT_TRUE(n.WaitState([](std::int64_t s) { return Has(s, 3) && Has(s, 4); }));

        setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
        qvdb::NodeChange edit(p.obsNode);
        EXPECT_FALSE(edit.Begin({"raytime.db"}));
        unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
        EXPECT_TRUE(edit.Busy());
        EXPECT_NE(edit.Error().find("is in use by another program (nazli2, process " +
                                    std::to_string(n.process->pid()) + ", which reads it"),
                  std::string::npos)
            << edit.Error();
        EXPECT_FALSE(std::filesystem::exists(p.obsNode + "/" + qvdb::kNodeChangeFolder));

        n.Do(taPause);
        ASSERT_TRUE(n.WaitState([](std::int64_t s) { return Has(s, 2) && !Has(s, 3); }));
        EXPECT_EQ(Rows(p.fpNode, "raytime.db"), couples) << "every couple of the start traced";
        n.Do(taClose);
        ASSERT_TRUE(n.Closed());
    }
    EXPECT_EQ(Rows(p.obsNode, "raytime.db"), couples);
    // The solver gone, the node can be changed again.
    qvdb::NodeChange edit(p.obsNode);
    EXPECT_TRUE(edit.Begin({"raytime.db"})) << edit.Error();
    EXPECT_TRUE(edit.Commit());
}

// A solver started while another program changes the observation node says so and ends
// without reading it or writing its own node.
TEST(Nazli2Start, AnObservationNodeBeingChangedShowsTheInUseBoxAndChangesNothing)
{
    TestProject p(pkModelling, {}, {0}, 16.0f, 16.0f);
    p.AddAllCouples(0, SurfaceStations(100, 900, 400, 1), SurfaceStations(50, 950, 150, 100));
    const auto listing = Listing(p.fpNode);
    qvdbtest::NodeHeldElsewhere importer(p.obsNode);
    ASSERT_TRUE(importer.Held());
    qvtest::ClearMessageLog();
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    Nazli n(p.fpNode);
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    const auto closed = n.Closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcEndedEmpty);
    const auto lines = Boxes();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("is in use by another program"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("process " + std::to_string(importer.Pid())), std::string::npos)
        << lines[0];
    EXPECT_EQ(Listing(p.fpNode), listing);
}

} // namespace
