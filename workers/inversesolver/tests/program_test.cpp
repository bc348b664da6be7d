// fenno2 as the project manager runs it: a real process on a node that the forward-problem
// solver computed, started and closed by the fake manager, driven by the test-only control
// messages, with the solver library bound from the programs' folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "platform/os/text_file.h"
#include "platform/os/transport.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/inversesolver/program/fenno_control.h"
#include "workers/inversesolver/tests/fenno_fixture.h"

using namespace std::chrono_literals;

namespace
{

constexpr double kUpper = 1500.0;
constexpr double kLower = 2500.0;
constexpr double kInterface = -60.0;
constexpr double kSlow = 1200.0;
// The slow anomaly of the true model, inside the upper layer.
bool InAnomaly(double x, double z)
{
    return x > 400.0 && x < 600.0 && z > -50.0 && z < -10.0;
}

double TwoLayers(double, double z)
{
    return z > kInterface ? kUpper : kLower;
}

nazlitest::ModelLayout ModelOf(std::function<double(double, double)> v)
{
    nazlitest::ModelLayout m;
    m.nx = 41;
    m.nz = 11;
    m.velocity = std::move(v);
    return m;
}

const auto kSources = nazlitest::SurfaceStations(100.0f, 900.0f, 200.0f, 1);
const auto kReceivers = nazlitest::SurfaceStations(40.0f, 965.0f, 50.0f, 100);

// FTc of every ray of a node's catalogue, by ray number.
std::vector<double> ComputedTimes(const std::string& fpNode)
{
    qvdb::Query q(fpNode);
    q.AddSql("SELECT FTc FROM \"raytime.db\" ORDER BY FR");
    q.Open();
    std::vector<double> t;
    for (; !q.Eof(); q.Next())
        t.push_back(q.Fields(0).AsFloat());
    q.Close();
    return t;
}

// A forward-problem node of the two-layer model whose catalogue holds the times given (or
// 1 s where none are given), computed by the forward-problem solver, with its inverse-problem
// child node.
struct Node {
    explicit Node(const std::vector<double>& observed = {})
        : project(pkFATomography, ModelOf(TwoLayers))
    {
        std::size_t i = 0;
        project.AddAllCouples(0, kSources, kReceivers, [&](const auto&, const auto&) {
            return observed.empty() ? 1.0 : observed.at(i++);
        });
        nazlitest::RunOptions o;
        o.rx = o.rz = 5.0f;
        const auto forward = nazlitest::RunForward(project.fpNode, o);
        EXPECT_EQ(forward.startUp, 0);
        EXPECT_EQ(forward.jobs.at(0).result, nazli::trSolved);
        ipNode = project.fpNode + "/IP 4";
        std::filesystem::create_directory(ipNode);
        std::filesystem::copy_file(project.fpNode + "/model.db", ipNode + "/model.db");
    }
    nazlitest::TestProject project;
    std::string ipNode;
};

std::int64_t Flags(qvos::WindowHandle w)
{
    return qvos::SendMessage(w, kTestQuery, tqState, 0, {}, 0, 10s).value_or(-1);
}

bool WaitFlags(qvos::WindowHandle w, const std::function<bool(std::int64_t)>& done)
{
    for (int i = 0; i < 3000; ++i) {
        const std::int64_t f = Flags(w);
        if (f >= 0 && done(f))
            return true;
        qvos::PumpMessages(10ms);
    }
    return false;
}

struct ProgramRun {
    std::uint16_t closeCode = 0;
    std::vector<std::string> log;
    int exitCode = -1; // -1 also for a program that did not end, or ended on a signal
};

// Starts fenno2 on the node with the [FENNO] section given, presses Start, waits for the end
// of the run and shuts the program down as the manager does; `beforeStart` runs once the node
// is loaded, `beforeClose` once the run has ended.
// `program` and the test control's file `control` default to the build's and a fresh one.
ProgramRun RunProgram(const std::string& ipNode, const std::string& section,
                      const std::function<void()>& beforeStart = {},
                      const std::function<void()>& beforeClose = {},
                      const std::string& program = {}, const std::string& control = {})
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    qvtest::WriteFile(S2_GetCmnInifFile(), "[FENNO]\n" + section);
    setenv("QV_TEST_CONTROL",
           (control.empty() ? qvtest::MakeTempDir("control") + "/fenno" : control).c_str(), 1);
    ProgramRun out;
    TCFakeManager manager;
    auto process =
        manager.Launch(program.empty() ? qvtest::BinDir() + "/fenno2" : program, ipNode, 9);
    const auto started = manager.WaitFor(mmcStarted);
    EXPECT_TRUE(started) << testing::PrintToString(qvtest::MessageLogLines());
    if (!started) {
        process->Wait(1s);
        ADD_FAILURE() << "exit " << process->ExitCode().value_or(-1) << " signal "
                      << process->TermSignal().value_or(-1);
        return out;
    }
    const qvos::WindowHandle w = started->value;
    EXPECT_TRUE(WaitFlags(w, [](std::int64_t f) { return (f & rfLoaded) != 0; }));
    if (beforeStart)
        beforeStart();
    qvos::PostMessage(w, kTestAction, taStart, 0);
    EXPECT_TRUE(
        WaitFlags(w, [](std::int64_t f) { return (f & rfPrepared) != 0 && (f & rfRunning) == 0; }));
    if (beforeClose)
        beforeClose();
    manager.Command(w, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    out.closeCode = closed ? closed->code : 0;
    if (process->Wait(20s))
        out.exitCode = process->ExitCode().value_or(-1);
    out.log = qvos::ReadTextLines(ipNode + "/log.fenno").value_or(std::vector<std::string>{});
    return out;
}

std::size_t IndexOf(const std::vector<std::string>& log, const std::string& prefix)
{
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(prefix, 0) == 0)
            return i;
    return log.size();
}

} // namespace

TEST(Fenno2Program, DampingFindsTheSlowAnomaly)
{
    // The observed times are the forward solver's times through the model with the anomaly.
    std::vector<double> observed;
    {
        nazlitest::TestProject truth(pkFATomography, ModelOf([](double x, double z) {
                                         return InAnomaly(x, z) ? kSlow : TwoLayers(x, z);
                                     }));
        truth.AddAllCouples(0, kSources, kReceivers, [](const auto&, const auto&) { return 1.0; });
        nazlitest::RunOptions o;
        o.rx = o.rz = 5.0f;
        ASSERT_EQ(nazlitest::RunForward(truth.fpNode, o).jobs.at(0).result, nazli::trSolved);
        observed = ComputedTimes(truth.fpNode);
    }
    Node node(observed);
    const ProgramRun run = RunProgram(node.ipNode, "Method=0\n");
    EXPECT_EQ(run.closeCode, mmcClosed);

    const auto& log = run.log;
    const std::size_t solved = IndexOf(log, "Inverse problem successfully solved.");
    ASSERT_LT(solved, log.size()) << testing::PrintToString(log);
    EXPECT_EQ(IndexOf(log, "   RLSM. Regularization: Damping"), 6u);
    EXPECT_EQ(IndexOf(log, "Data prepared for inversion"), solved - 1);
    EXPECT_EQ(log.at(solved + 1), "Solution unpacked and stored");
    EXPECT_NE(log.at(solved + 2).find(" rays of "), std::string::npos);
    EXPECT_EQ(log.at(solved + 3).rfind("Objective function decrease:  ", 0), 0u);
    EXPECT_EQ(log.at(solved + 4).rfind("Computation time:  ", 0), 0u);
    EXPECT_EQ(log.at(solved + 5).rfind("Execution terminated at  ", 0), 0u);
    EXPECT_EQ(qvset::IniFile(node.ipNode + "/local2.set").ReadString("FENNO", "Inversion", ""),
              "1");

    // Nodes are numbered vertical by vertical, row 0 at the bottom.
    const std::vector<double> v = fennotest::ModelColumn(node.ipNode, 8);
    const int nx = 41, nz = 11;
    double inside = 0.0, around = 0.0;
    int nInside = 0, nAround = 0;
    for (int i = 0; i < nx; ++i) {
        for (int k = 0; k < nz; ++k) {
            const double x = 1000.0 * i / (nx - 1);
            const double z = -200.0 + 200.0 * k / (nz - 1);
            if (z <= -50.0 || z >= -10.0)
                continue;
            const double value = v.at(static_cast<std::size_t>(i * nz + k));
            if (InAnomaly(x, z)) {
                inside += value;
                ++nInside;
            } else if ((x > 200.0 && x < 350.0) || (x > 650.0 && x < 800.0)) {
                around += value;
                ++nAround;
            }
        }
    }
    ASSERT_GT(nInside, 0);
    ASSERT_GT(nAround, 0);
    EXPECT_LT(inside / nInside, around / nAround - 20.0)
        << inside / nInside << " vs " << around / nAround;
}

TEST(Fenno2Program, ObservedEqualToComputedKeepsTheModel)
{
    Node node;
    {
        qvdb::Query q(node.project.fpNode);
        q.AddSql("UPDATE \"raytime.db\" SET FTo = FTc, FEa = 0, FEr = 0");
        q.ExecSql();
    }
    const ProgramRun run = RunProgram(node.ipNode, "Method=0\n");
    EXPECT_EQ(run.closeCode, mmcClosed);
    ASSERT_LT(IndexOf(run.log, "Inverse problem successfully solved."), run.log.size())
        << testing::PrintToString(run.log);
    const std::vector<double> model = fennotest::ModelColumn(node.ipNode, 4);
    const std::vector<double> inverted = fennotest::ModelColumn(node.ipNode, 8);
    ASSERT_EQ(model.size(), inverted.size());
    const auto [lo, hi] = std::minmax_element(model.begin(), model.end());
    const double step = (*hi - *lo) / 16382.0;
    for (std::size_t i = 0; i < model.size(); ++i)
        EXPECT_NEAR(inverted[i], model[i], step) << i;
}

// A run killed between storing its solution and making it final leaves the node's model, its
// flag and its log as they were, at the next start of any program on the node.
TEST(Fenno2Program, KilledAtTheCommitPointLeavesTheEarlierModelWhole)
{
    Node node;
    {
        qvdb::Query q(node.project.fpNode);
        q.AddSql("UPDATE \"raytime.db\" SET FTo = 1.05 * FTc, FEa = 0.05 * FTc, FEr = 0.05 / 1.05");
        q.ExecSql();
    }
    const std::vector<double> before = fennotest::ModelColumn(node.ipNode, 8);
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    qvtest::WriteFile(S2_GetCmnInifFile(), "[FENNO]\nMethod=0\n");
    setenv("QV_TEST_CONTROL", (qvtest::MakeTempDir("control") + "/fenno").c_str(), 1);
    setenv("QV_TEST_KILL_AT", "commit", 1);
    TCFakeManager manager;
    auto process = manager.Launch(qvtest::BinDir() + "/fenno2", node.ipNode, 9);
    unsetenv("QV_TEST_KILL_AT");
    const auto started = manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    const qvos::WindowHandle w = started->value;
    ASSERT_TRUE(WaitFlags(w, [](std::int64_t f) { return (f & rfLoaded) != 0; }));
    qvos::PostMessage(w, kTestAction, taStart, 0);
    ASSERT_TRUE(process->Wait(120s));
    EXPECT_EQ(process->ExitCode().value_or(-1), 9) << "ended at the commit point";

    // Opening the model table is a start of a program on the node.
    EXPECT_EQ(fennotest::ModelColumn(node.ipNode, 8), before);
    EXPECT_FALSE(std::filesystem::exists(node.ipNode + "/log.fenno"));
    EXPECT_FALSE(qvset::IniFile(node.ipNode + "/local2.set").ValueExists("FENNO", "Inversion"));
    EXPECT_FALSE(std::filesystem::exists(node.ipNode + "/.node-change"));
}

// A log replaced by a link to a file outside the node: the run changes nothing of the node
// and nothing is written through the link, nor the named file's permissions changed.
TEST(Fenno2Program, LogThatIsALinkIsNotWrittenThrough)
{
    Node node;
    const std::string outside = qvtest::MakeTempDir("outside") + "/notes.txt";
    qvtest::WriteFile(outside, "outside\n");
    std::filesystem::create_symlink(outside, node.ipNode + "/log.fenno");
    const std::vector<double> before = fennotest::ModelColumn(node.ipNode, 8);
    const ProgramRun run = RunProgram(node.ipNode, "Method=0\n");
    EXPECT_EQ(run.closeCode, mmcClosed);
    EXPECT_EQ(qvtest::ReadFile(outside), "outside\n");
    EXPECT_NE(std::filesystem::status(outside).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_EQ(fennotest::ModelColumn(node.ipNode, 8), before);
}

// The node's settings replaced by a link to a file outside the project while fenno2 is open,
// by the user who runs it, root or another. Before Start the run's model cannot go into the node
// with its flag: the node keeps its model and the user is told so once, with why and what to
// do. After the run the result stays, and the close says that it could not mark the node. Never
// an abort, always the close record, nothing written through the link, which leads to a file the
// user could write.
TEST(Fenno2Program, SettingsThatBecomeALinkAreToldOnceAndTheManagerLearnsOfTheClose)
{
    namespace fs = std::filesystem;
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the run as another user needs root, as in CI";
    // The programs and the solver library where the other user can reach them.
    const qvtest::UserFolder install(0, 0755);
    const std::string program =
        qvtest::InstallationCopy(qvtest::BinDir() + "/fenno2", install.path());
    for (const uid_t user : {uid_t(0), *nobody}) {
        for (const bool beforeStart : {true, false}) {
            SCOPED_TRACE("uid " + std::to_string(user) +
                         (beforeStart ? ", the link put in before Start" : ", after the run"));
            Node node;
            {
                qvdb::Query q(node.project.fpNode);
                q.AddSql("UPDATE \"raytime.db\" SET FTo = 1.05 * FTc, FEa = 0.05 * FTc, "
                         "FEr = 0.05 / 1.05");
                q.ExecSql();
            }
            const std::vector<double> before = fennotest::ModelColumn(node.ipNode, 8);
            // Without the flag: the close would mark the node as not inverted.
            const qvtest::UserProjectCopy copy(user, node.project.project,
                                               "[OUTSIDE]\r\nKept=1\r\n");
            const std::string ipNode = copy.In(node.ipNode);
            const std::string settings = ipNode + "/local2.set";
            const std::string& outside = copy.Outside();
            const std::string outsideBytes = qvtest::ReadFile(outside);

            const std::string failed = qvtest::RunAsUser(user, [&]() -> std::string {
                qvtest::UseOwnFolders(copy.Home());
                std::string linked;
                const auto putLink = [&] {
                    std::error_code ec;
                    fs::remove(settings, ec);
                    fs::create_symlink(outside, settings, ec);
                    linked = ec ? "cannot put the link in: " + ec.message() : "linked";
                    qvtest::ClearMessageLog();
                };
                const ProgramRun run = RunProgram(ipNode, "Method=0\n",
                                                  beforeStart ? putLink : std::function<void()>(),
                                                  beforeStart ? std::function<void()>() : putLink,
                                                  program, copy.Home() + "/control");
                if (linked != "linked")
                    return linked;
                if (run.closeCode != mmcClosed)
                    return "no close record";
                if (run.exitCode != 0)
                    return "ended with exit " + std::to_string(run.exitCode) + " (or a signal)";
                return "";
            });
            EXPECT_EQ(failed, "");
            EXPECT_EQ(qvtest::ReadFile(outside), outsideBytes);
            EXPECT_TRUE(fs::is_symlink(settings));
            const std::vector<std::string> boxes = copy.Boxes();
            if (beforeStart) {
                ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
                EXPECT_EQ(boxes[0].rfind("error\t", 0), 0u) << boxes[0];
                EXPECT_NE(boxes[0].find("The result of this inversion was not kept"),
                          std::string::npos)
                    << boxes[0];
                EXPECT_NE(boxes[0].find(settings + " is a link"), std::string::npos) << boxes[0];
                EXPECT_NE(boxes[0].find("in its place, then"), std::string::npos) << boxes[0];
                EXPECT_EQ(fennotest::ModelColumn(ipNode, 8), before);
            } else {
                // The close's mark is what was not saved.
                ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
                EXPECT_NE(boxes[0].find("\tError saving program's data.\\n" +
                                        qvset::NodeSettingsNotPlainText(settings, true)),
                          std::string::npos)
                    << boxes[0];
                EXPECT_NE(fennotest::ModelColumn(ipNode, 8), before) << "the run's model kept";
            }
        }
    }
}

TEST(Fenno2Program, CatalogueOfOneRayEndsTheStartWith140)
{
    fennotest::FixtureSpec fixture;
    fennotest::FixtureRay ray;
    ray.ray = 1;
    ray.cells = {0, 2, 4};
    ray.times = {0.0, 0.1, 0.2};
    ray.ftc = 0.2;
    ray.fto = 0.21;
    fixture.rays = {ray};
    const fennotest::FixtureProject p = fennotest::MakeProject(fixture);
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto process = manager.Launch(qvtest::BinDir() + "/fenno2", p.ipNode, 3);
    ASSERT_TRUE(process);
    EXPECT_TRUE(manager.WaitFor(mmcStarted));
    const auto closed = manager.WaitFor(mmcEndedEmpty);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 3);
    EXPECT_TRUE(process->Wait(10s));
    const std::vector<std::string> shown = qvtest::MessageLogLines();
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "error\tError\tRay catalog database must contain at least 2 rays."),
              shown.end())
        << testing::PrintToString(shown);
}

// A window that cannot be set up (its endpoint's name taken by a folder left there) ends the
// program with a box and exit code 1, never an abort.
TEST(Fenno2Program, AWindowThatCannotOpenEndsWithABox)
{
    // The window is made before the node's data is read: any node will do.
    fennotest::FixtureSpec fixture;
    fixture.rays = {fennotest::FixtureRay{1, 0.21, 0.2, {0, 2, 4}, {0.0, 0.1, 0.2}}};
    const fennotest::FixtureProject p = fennotest::MakeProject(fixture);
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    // The main window's endpoint is named by the process id, which the shell keeps on exec.
    const std::string endpoints =
        std::filesystem::path(qvos::EndpointPath(qvos::MakeWindowHandle(1, 1))).parent_path();
    auto process = qvos::StartProcess(
        {"/bin/sh", "-c", "mkdir -p \"$0/$(printf %x $(( ($$ << 8) | 1 )))/kept\" && exec \"$@\"",
         endpoints, qvtest::BinDir() + "/fenno2", p.ipNode, "3"});
    ASSERT_TRUE(process);
    ASSERT_TRUE(process->Wait(20s));
    std::filesystem::remove_all(qvos::EndpointPath(qvos::MakeWindowHandle(process->pid(), 1)));
    EXPECT_EQ(process->TermSignal().value_or(0), 0);
    EXPECT_EQ(process->ExitCode().value_or(-1), 1);
    const std::vector<std::string> shown = qvtest::MessageLogLines();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
        return line.rfind("error\tFENNOP: QuorvelRZ\tcannot bind the window endpoint", 0) == 0;
    })) << testing::PrintToString(shown);
}

// The run reads the forward-problem node as it stood when the program read it: while fenno2 is
// open on its child, a change of that node by another program is refused with fenno2 named.
TEST(Fenno2Program, TheForwardNodeCannotBeChangedWhileTheSolverReadsIt)
{
    fennotest::FixtureSpec fixture;
    fixture.rays = {fennotest::RowRay(1, 2, 0, 0, 2, false),
                    fennotest::RowRay(2, 2, 1, 0, 2, true)};
    const fennotest::FixtureProject p = fennotest::MakeProject(fixture);
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    setenv("QV_TEST_CONTROL", (qvtest::MakeTempDir("control") + "/fenno").c_str(), 1);
    {
        TCFakeManager manager;
        auto process = manager.Launch(qvtest::BinDir() + "/fenno2", p.ipNode, 3);
        ASSERT_TRUE(process);
        const auto started = manager.WaitFor(mmcStarted);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WaitFlags(started->value, [](std::int64_t f) { return (f & rfLoaded) != 0; }));
        setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
        qvdb::NodeChange edit(p.fpNode);
        EXPECT_FALSE(edit.Begin({"raytime.db"}));
        unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
        EXPECT_TRUE(edit.Busy());
        EXPECT_NE(edit.Error().find("(fenno2, process " + std::to_string(process->pid()) +
                                    ", which reads it"),
                  std::string::npos)
            << edit.Error();
        manager.Command(started->value, mmcShutDown);
        EXPECT_TRUE(process->Wait(10s));
    }
    unsetenv("QV_TEST_CONTROL");
    qvdb::NodeChange edit(p.fpNode);
    EXPECT_TRUE(edit.Begin({"raytime.db"})) << edit.Error();
    EXPECT_TRUE(edit.Commit());
}

// Started while another program changes the forward-problem node, fenno2 says so and ends
// without reading it or writing its own node.
TEST(Fenno2Program, AForwardNodeBeingChangedEndsTheStartWith140)
{
    fennotest::FixtureSpec fixture;
    fixture.rays = {fennotest::RowRay(1, 2, 0, 0, 2, false),
                    fennotest::RowRay(2, 2, 1, 0, 2, true)};
    const fennotest::FixtureProject p = fennotest::MakeProject(fixture);
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    const std::string model = qvtest::ReadFile(p.ipNode + "/model.db");
    qvdbtest::NodeHeldElsewhere importer(p.fpNode);
    ASSERT_TRUE(importer.Held());
    qvtest::ClearMessageLog();
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    TCFakeManager manager;
    auto process = manager.Launch(qvtest::BinDir() + "/fenno2", p.ipNode, 3);
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    ASSERT_TRUE(process);
    EXPECT_TRUE(manager.WaitFor(mmcStarted));
    EXPECT_TRUE(manager.WaitFor(mmcEndedEmpty));
    EXPECT_TRUE(process->Wait(10s));
    const std::vector<std::string> shown = qvtest::MessageLogLines();
    ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
    EXPECT_NE(shown[0].find("is in use by another program"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("process " + std::to_string(importer.Pid())), std::string::npos)
        << shown[0];
    EXPECT_EQ(qvtest::ReadFile(p.ipNode + "/model.db"), model);
    EXPECT_FALSE(std::filesystem::exists(p.ipNode + "/log.fenno"));
}
