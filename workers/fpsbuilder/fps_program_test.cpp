// Vesk and Lusk run as the horizon builder runs them: the fake manager stands in for the
// horizon builder's window (its handle is the second argument) and records the channel-3
// records; the test control presses the buttons.
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/settings.h"
#include "model/project/ref_curve_set.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/atomic_file.h"
#include "platform/os/node_lock.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"
#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/hfps_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

using nazlitest::Station;
using namespace std::chrono_literals;

namespace
{

constexpr int kWave = 11;

bool Logged(const std::string& text)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The spread and the catalogue of a flat reflector 100 m down under a homogeneous model.
void ReflectorNode(nazlitest::TestProject& p)
{
    const std::vector<Station> sources = {{1, 300, 0}, {2, 700, 0}};
    const auto receivers = nazlitest::SurfaceStations(200, 800, 200, 101);
    p.SetSpread(sources, receivers);
    p.AddAllCouples(kWave, sources, receivers, [](const Station& s, const Station& r) {
        return std::hypot(s.x - r.x, 200.0) / 2000.0;
    });
}

// A reflector survey on a homogeneous model with a flat reflector 100 m down.
struct Survey {
    explicit Survey(const nazlitest::ModelLayout& layout = {}) : p(pkRZStudy, layout, {0, kWave})
    {
        ReflectorNode(p);
    }
    nazlitest::TestProject p;
};

class Builder
{
  public:
    // `controlFile` names the test control's file (a fresh one in the test's folders when empty);
    // limit: see TCFakeManager::Limit.
    Builder(const std::string& program, const std::string& node, const std::string& wave = "11",
            const std::string& controlFile = {}, std::optional<std::chrono::seconds> limit = {})
    {
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        control = controlFile.empty() ? qvtest::MakeTempDir("control") + "/fps" : controlFile;
        setenv("QV_TEST_CONTROL", control.c_str(), 1);
        process = qvos::StartProcess({program, node, std::to_string(manager.Handle()), wave});
        unsetenv("QV_TEST_CONTROL");
        if (process && limit)
            manager.Limit(*process, *limit);
        if (const auto started = manager.WaitFor(mmcStarted)) {
            window = started->window;
            started_ = *started;
        }
    }
    std::int64_t Ask(TCTestQuery q) { return AskTestControl(window, q); }
    std::int64_t Do(TCTestAction a, std::int64_t arg = 0) { return DoTestControl(window, a, arg); }
    bool WaitLoaded()
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end && process && process->Running()) {
            const std::int64_t s = Ask(tqState);
            if (s >= 0 && (s & 2) != 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string Texts()
    {
        Do(taDump);
        return qvtest::ReadFile(control + ".txt");
    }
    // The close record and a clean end of the process.
    std::optional<TCFakeManager::Received> Closed()
    {
        const auto r = manager.WaitFor(mmcClosed, 120s);
        if (process) {
            EXPECT_TRUE(process->Wait(20s));
            EXPECT_EQ(process->ExitCode().value_or(-1), 0);
        }
        return r;
    }
    bool RunToClose()
    {
        if (!WaitLoaded() || Do(taStart) != 1)
            return false;
        const auto r = Closed();
        return r && (r->value & 0xFFFF) == 0;
    }

    TCFakeManager manager;
    std::unique_ptr<qvos::Process> process;
    qvos::WindowHandle window = 0;
    TCFakeManager::Received started_;
    std::string control;
};

// The horizon builder's shut-down command and the close record with the expected result.
void ShutDown(Builder& b, std::uint32_t result)
{
    b.manager.Command(b.window, mmcShutDown);
    const auto r = b.Closed();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value & 0xFFFF, result);
}

// A couple of sources 1 (x 100) and 2 (x 900) with receivers every `step` metres, times of a
// fictitious refractor, and the reference set of the couple.
void RefractorNode(nazlitest::TestProject& p, float step)
{
    const std::vector<Station> sources = {{1, 100, 0}, {2, 900, 0}};
    const auto receivers = nazlitest::SurfaceStations(0, 1000, step, 101);
    p.SetSpread(sources, receivers);
    p.AddAllCouples(kWave, sources, receivers, [](const Station& a, const Station& b) {
        return std::fabs(a.x - b.x) / 4000.0 + 0.05;
    });
    TCRefCurveSet set;
    set.SetID = kWave;
    set.Add(1, 2, 0.25);
    ASSERT_TRUE(set.Save(p.obsNode));
}

std::filesystem::file_time_type Stamp(const std::string& node, const char* table)
{
    return std::filesystem::last_write_time(node + "/" + table);
}

TEST(FpsProgram, WrongCommandLinesShowTheParameterError)
{
    Survey s;
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    const std::string handle = std::to_string(manager.Handle());
    const std::vector<std::vector<std::string>> lines = {
        {QV_VESK, s.p.obsNode, handle},          {QV_VESK, s.p.obsNode, handle, "11", "extra"},
        {QV_VESK, s.p.obsNode, "0", "11"},       {QV_LUSK, s.p.obsNode, handle, "x"},
        {QV_VESK, s.p.obsNode, handle, "70000"}, // no 16-bit wave identifier
    };
    for (const auto& args : lines) {
        auto proc = qvos::StartProcess(args);
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    const auto log = qvtest::MessageLogLines();
    ASSERT_EQ(log.size(), lines.size());
    for (const auto& l : log)
        EXPECT_EQ(l, "error\tError\tInternal error: parameters.");
    manager.PumpFor(100ms);
    EXPECT_TRUE(manager.Records().empty());
}

TEST(FpsProgram, StartPostsTheModulesIdAndShowsTheStoredParameters)
{
    Survey s;
    {
        // Without the control folder the parent hears of it on channel 10.
        std::filesystem::remove_all(S2_GetCtrlDir());
        TCFakeManager manager;
        auto proc = qvos::StartProcess(
            {QV_VESK, s.p.obsNode, std::to_string(manager.Handle()), std::to_string(kWave)});
        const auto failed = manager.WaitFor(mmcInitFailed);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message, ChannelMessage(ipcManager));
        EXPECT_EQ(failed->window, 0u);
        EXPECT_EQ(failed->sender, 0);
        ASSERT_TRUE(proc && proc->Wait(20s));
    }
    TCHfpsParams stored;
    stored.TEps0 = 0.003f;
    ASSERT_TRUE(stored.Save(s.p.obsNode));
    for (const auto& [program, sender] : {std::pair{QV_VESK, 215}, std::pair{QV_LUSK, 216}}) {
        Builder b(program, s.p.obsNode);
        ASSERT_NE(b.window, 0u) << program;
        EXPECT_EQ(b.started_.sender, sender);
        EXPECT_EQ(b.started_.value, b.window);
        if (sender == 216) {
            // No reference set on the node: the refractor cannot start.
            const auto r = b.Closed();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->value & 0xFFFF, 1u);
            EXPECT_TRUE(
                Logged("Error loading TX-curve description file.  Application terminates."));
            continue;
        }
        ASSERT_TRUE(b.WaitLoaded());
        const std::string texts = b.Texts();
        EXPECT_NE(texts.find("acc=3.000\n"), std::string::npos) << texts;
        EXPECT_NE(texts.find("caption=Reflector HFPS Builder\n"), std::string::npos) << texts;
        EXPECT_NE(texts.find("application=VESK: QuorvelRZ\n"), std::string::npos) << texts;
        // The horizon builder's shut-down while idle closes at once.
        ShutDown(b, 0);
    }
}

TEST(FpsProgram, FullRunThenOnlyWhatAChangeMadeStale)
{
    Survey s;
    const std::string node = s.p.obsNode;
    qvtest::ClearMessageLog();
    {
        Builder b(QV_VESK, node);
        ASSERT_TRUE(b.RunToClose());
    }
    EXPECT_TRUE(Logged("Feasible Point Set for the reflector successfully built."));
    const auto marks = fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\" WHERE FRed = '*'");
    EXPECT_GT(marks[0][0], 0.0);
    EXPECT_NE(qvtest::ReadFile(node + "/local2.set").find("[VESKO]"), std::string::npos);

    // A new degree: the reduction alone.
    const auto eik = Stamp(node, "eik.db");
    const auto fields = fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\"")[0][0];
    {
        Builder b(QV_VESK, node);
        ASSERT_TRUE(b.WaitLoaded());
        b.Do(taTypeParam, 1);
        ASSERT_TRUE(b.RunToClose());
    }
    EXPECT_EQ(Stamp(node, "eik.db"), eik);
    EXPECT_EQ(fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\"")[0][0], fields);
    const auto fewer = fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\" WHERE FRed = '*'");
    EXPECT_LT(fewer[0][0], marks[0][0]);

    // A new accuracy: points and reduction, the fields stay.
    {
        Builder b(QV_VESK, node);
        ASSERT_TRUE(b.WaitLoaded());
        b.Do(taTypeParam, (std::int64_t{1} << 32) | 1000); // 1 ms
        ASSERT_TRUE(b.RunToClose());
    }
    EXPECT_EQ(Stamp(node, "eik.db"), eik);
    EXPECT_LT(fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\"")[0][0], fields);
}

TEST(FpsProgram, LuskRunsWithItsBaseBounds)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    RefractorNode(p, 100);
    qvtest::ClearMessageLog();
    Builder b(QV_LUSK, p.obsNode);
    ASSERT_TRUE(b.WaitLoaded());
    std::string texts = b.Texts();
    EXPECT_NE(texts.find("caption=Refractor HFPS Builder\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("application=LUSKB: QuorvelRZ\n"), std::string::npos) << texts;
    // An empty bound keeps Start disabled.
    b.Do(taTypeParam, (std::int64_t{3} << 32) | 0xFFFFFFFF);
    EXPECT_NE(b.Texts().find("start=0\n"), std::string::npos);
    b.Do(taTypeParam, (std::int64_t{3} << 32) | 200000); // 200 m
    b.Do(taTypeParam, (std::int64_t{2} << 32) | 100000); // 100 m
    b.Do(taTypeParam, (std::int64_t{1} << 32) | 10000);  // 10 ms
    EXPECT_NE(b.Texts().find("start=1\n"), std::string::npos);
    ASSERT_EQ(b.Do(taStart), 1);
    const auto r = b.Closed();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sender, 216);
    EXPECT_EQ(r->value & 0xFFFF, 0u);
    EXPECT_TRUE(Logged("Feasible Point Set for the refractor successfully built."));
    const auto rows = fpstest::Rows(p.obsNode, "SELECT DISTINCT FNr, FNr1 FROM \"fps.db\"");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_GE((row[1] - row[0]) * 100.0, 100.0);
        EXPECT_LE((row[1] - row[0]) * 100.0, 200.0);
    }
}

// A look at Lusk during stage 2 as a user sees it, for a person to judge: runs only when
// QV_FPS_SCREENSHOT names the picture to write (under a real display server such as Xvfb).
TEST(FpsProgram, LuskPictureDuringStageTwo)
{
    const char* picture = std::getenv("QV_FPS_SCREENSHOT");
    if (picture == nullptr)
        GTEST_SKIP() << "QV_FPS_SCREENSHOT not set";
    nazlitest::ModelLayout fine;
    fine.nx = 401;
    fine.nz = 81;
    nazlitest::TestProject p(pkRZStudy, fine, {0, kWave});
    RefractorNode(p, 25);
    Builder b(QV_LUSK, p.obsNode);
    ASSERT_TRUE(b.WaitLoaded());
    b.Do(taTypeParam, (std::int64_t{3} << 32) | 300000);
    ASSERT_EQ(b.Do(taStart), 1);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (b.Texts().find("refractor equation") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(b.Do(taScreenshot), 1);
    std::filesystem::copy_file(b.control + ".png", picture,
                               std::filesystem::copy_options::overwrite_existing);
    ShutDown(b, 1);
}

TEST(FpsProgram, ShutDownDuringStageOneClosesWithFailure)
{
    // A finer grid, so that stage 1 is still under way when the command arrives.
    nazlitest::ModelLayout fine;
    fine.nx = 401;
    fine.nz = 81;
    Survey s(fine);
    Builder b(QV_VESK, s.p.obsNode);
    ASSERT_TRUE(b.WaitLoaded());
    ASSERT_EQ(b.Do(taStart), 1);
    // Wait until the run is under way, then ask to shut down.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (b.Ask(tqState) != 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    // While a stage runs a close is refused and the curve cannot be edited.
    b.Do(taClose);
    const std::string texts = b.Texts();
    EXPECT_EQ(b.Ask(tqState) & 1, 1) << "still running";
    EXPECT_NE(texts.find("edit=0\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("start=0\n"), std::string::npos) << texts;
    ShutDown(b, 1);
}

// The node's settings replaced by a link to a file outside the project at each moment of a
// builder's life, by the user who runs it, root or another: the parameters never go through the
// link, a build that cannot keep them with its tables is given back and said so, the user is
// told once, and the horizon builder always gets the close record.
TEST(FpsProgram, SettingsThatBecomeALinkAreToldOnceAndTheCloseRecordStillComes)
{
    namespace fs = std::filesystem;
    enum class When { kBeforeStart, kDuringTheBuild, kWithoutARun };
    const struct {
        const char* what;
        When when;
        const char* told;     // the start of the one box
        std::uint32_t result; // in the close record: 1 for a build given back
        bool lusk = false;    // the refractor's builder, on the same window
    } cases[] = {
        {"before Start", When::kBeforeStart, "The node's file ", 0},
        {"while the build runs", When::kDuringTheBuild,
         "The feasible point set of this run was not kept", 1},
        {"closed without a run", When::kWithoutARun, "Error saving program's data.\\n", 0},
        {"Lusk closed without a run", When::kWithoutARun, "Error saving program's data.\\n", 0,
         true},
    };
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the run as another user needs root, as in CI";
    // The programs where the other user can reach them: the build folder may be closed.
    const qvtest::UserFolder install(0, 0755);
    const std::string vesk = qvtest::InstallationCopy(QV_VESK, install.path());
    const std::string lusk = fs::path(vesk).parent_path() / fs::path(QV_LUSK).filename();
    for (const uid_t user : {uid_t(0), *nobody}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("uid " + std::to_string(user) + ", " + c.what);
            // A grid fine enough that the build is still under way when the link comes.
            nazlitest::ModelLayout fine;
            fine.nx = 201;
            fine.nz = 41;
            nazlitest::TestProject p(pkRZStudy, c.lusk ? nazlitest::ModelLayout{} : fine,
                                     {0, kWave});
            if (c.lusk)
                RefractorNode(p, 100);
            else
                ReflectorNode(p);
            const std::string program = c.lusk ? lusk : vesk;
            const qvtest::UserProjectCopy copy(user, p.project, "[OUTSIDE]\r\nKept=1\r\n");
            const std::string node = copy.In(p.obsNode);
            const std::string settings = node + "/local2.set";
            const std::string& outside = copy.Outside();
            const std::string outsideBytes = qvtest::ReadFile(outside);

            const std::string failed = qvtest::RunAsUser(user, [&]() -> std::string {
                qvtest::UseOwnFolders(copy.Home());
                const auto putLink = [&] {
                    std::error_code ec;
                    fs::remove(settings, ec);
                    fs::create_symlink(outside, settings, ec);
                    return !ec;
                };
                Builder b(program, node, "11", copy.Home() + "/control");
                if (!b.WaitLoaded())
                    return "not loaded";
                qvtest::ClearMessageLog();
                if (c.when == When::kBeforeStart && !putLink())
                    return "no link";
                if (c.when != When::kWithoutARun) {
                    if (b.Do(taStart) != 1)
                        return "not started";
                    if (c.when == When::kDuringTheBuild) {
                        const auto end = std::chrono::steady_clock::now() + 20s;
                        while (b.Ask(tqState) != 3 && std::chrono::steady_clock::now() < end)
                            std::this_thread::sleep_for(1ms);
                        if (b.Ask(tqState) != 3)
                            return "the build was over before the link";
                        if (!putLink())
                            return "no link";
                    }
                    // The run over (or refused with its box), the window waits for the user.
                    const auto end = std::chrono::steady_clock::now() + 60s;
                    while (((b.Ask(tqState) & 1) != 0 || qvtest::MessageLogLines().empty()) &&
                           std::chrono::steady_clock::now() < end)
                        std::this_thread::sleep_for(10ms);
                } else if (!putLink()) {
                    return "no link";
                }
                b.manager.Command(b.window, mmcShutDown);
                const auto closed = b.manager.WaitFor(mmcClosed, 60s);
                if (!closed)
                    return "no close record";
                if ((closed->value & 0xFFFF) != c.result)
                    return "closed with " + std::to_string(closed->value & 0xFFFF);
                if (!b.process->Wait(20s))
                    return "did not end";
                if (b.process->ExitCode().value_or(-1) != 0)
                    return "ended with exit " + std::to_string(b.process->ExitCode().value_or(-1)) +
                           ", signal " + std::to_string(b.process->TermSignal().value_or(0));
                return "";
            });
            EXPECT_EQ(failed, "");
            EXPECT_EQ(qvtest::ReadFile(outside), outsideBytes);
            // A build given back gives the node its own settings back with its tables.
            EXPECT_EQ(fs::is_symlink(settings), c.when != When::kDuringTheBuild);
            const std::vector<std::string> boxes = copy.Boxes();
            ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
            EXPECT_NE(boxes[0].find(std::string("\t") + c.told), std::string::npos) << boxes[0];
            // The link still there is to be replaced by a copy; one the rollback took away is
            // not, for a copy put there would go over the settings the node has back.
            const bool givenBack = c.when == When::kDuringTheBuild;
            EXPECT_NE(
                boxes[0].find(settings + (givenBack ? " was replaced by a link" : " is a link")),
                std::string::npos)
                << boxes[0];
            EXPECT_EQ(boxes[0].find("Put a copy") == std::string::npos, givenBack) << boxes[0];
            EXPECT_EQ(boxes[0].find("access rights"), std::string::npos) << boxes[0];
            EXPECT_FALSE(fs::exists(node + "/fps.db") &&
                         fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\"")[0][0] > 0)
                << "no table of the given-back build";
        }
    }
}

// The horizon builder holds its node while a builder it started works there: the builder
// works under the lock it was handed. A builder that another program's lock keeps out says so
// and ends without touching the node.
TEST(FpsProgram, ABuilderWorksUnderItsStartersLockAndIsRefusedAnotherProgramsNode)
{
    Survey s;
    const std::string node = s.p.obsNode;
    {
        std::string why;
        const qvos::NodeHold starter = qvos::HoldNode(node, 0, &why);
        ASSERT_TRUE(starter.Held()) << why;
        Builder b(QV_VESK, node);
        ASSERT_TRUE(b.RunToClose());
    }
    EXPECT_TRUE(std::filesystem::exists(node + "/fps.db"));

    // Another builder, started by a program without the lock, holds the node.
    Builder holder(QV_VESK, node);
    ASSERT_TRUE(holder.WaitLoaded());
    const auto stamp = Stamp(node, "fps.db");
    qvtest::ClearMessageLog();
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    auto refused =
        qvos::StartProcess({QV_VESK, node, std::to_string(holder.manager.Handle()), "11"});
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    ASSERT_TRUE(refused && refused->Wait(20s));
    EXPECT_EQ(refused->ExitCode().value_or(-1), 0);
    EXPECT_TRUE(Logged("is in use by another program"));
    EXPECT_EQ(Stamp(node, "fps.db"), stamp);
    holder.Do(taClose);
    EXPECT_TRUE(holder.Closed());
}

// A build killed before it is made final leaves the tables of the build before it, at the
// next start of any program on the node.
TEST(FpsProgram, ABuildKilledAtTheCommitPointLeavesTheEarlierTables)
{
    Survey s;
    const std::string node = s.p.obsNode;
    {
        Builder b(QV_VESK, node);
        ASSERT_TRUE(b.RunToClose());
    }
    const auto marks = fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\" WHERE FRed = '*'");
    const auto eik = Stamp(node, "eik.db");

    // A new degree: the reduction alone, in the point set where it is.
    setenv("QV_TEST_KILL_AT", "commit", 1);
    Builder b(QV_VESK, node);
    unsetenv("QV_TEST_KILL_AT");
    ASSERT_TRUE(b.WaitLoaded());
    b.Do(taTypeParam, 1);
    ASSERT_EQ(b.Do(taStart), 1);
    ASSERT_TRUE(b.process->Wait(60s));
    EXPECT_EQ(b.process->ExitCode().value_or(-1), 9) << "ended at the commit point";
    b.process.reset();

    EXPECT_EQ(fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\" WHERE FRed = '*'"), marks);
    EXPECT_EQ(Stamp(node, "eik.db"), eik);
    EXPECT_FALSE(std::filesystem::exists(node + "/.node-change"));
    TCHfpsParams params;
    params.Load(node);
    EXPECT_EQ(params.Degree, 5) << "the earlier build's degree with its tables";

    // Killed just after the commit: the new point set with the degree it was reduced with.
    setenv("QV_TEST_KILL_AT", "committed", 1);
    Builder again(QV_VESK, node);
    unsetenv("QV_TEST_KILL_AT");
    ASSERT_TRUE(again.WaitLoaded());
    again.Do(taTypeParam, 1);
    ASSERT_EQ(again.Do(taStart), 1);
    ASSERT_TRUE(again.process->Wait(60s));
    EXPECT_EQ(again.process->ExitCode().value_or(-1), 9) << "ended after the commit";
    again.process.reset();
    EXPECT_NE(fpstest::Rows(node, "SELECT COUNT(*) FROM \"fps.db\" WHERE FRed = '*'"), marks);
    params.Load(node);
    EXPECT_EQ(params.Degree, 1) << "the new degree with the new tables";
}

TEST(FpsProgram, StartUpFailureKeepsTheTablesOfAnEarlierRun)
{
    Survey s;
    const std::string node = s.p.obsNode;
    {
        Builder b(QV_VESK, node);
        ASSERT_TRUE(b.RunToClose());
    }
    qvtest::ClearMessageLog();
    std::filesystem::remove(s.p.modelNode + "/model.db");
    Builder b(QV_VESK, node);
    const auto r = b.Closed();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value & 0xFFFF, 1u);
    EXPECT_TRUE(Logged("Error loading model.  Application terminates."));
    for (const char* t : {"dvc.db", "eik.db", "fps.db"})
        EXPECT_TRUE(std::filesystem::exists(node + "/" + t)) << t;
}

// A pipe or a link to a device in the place of a node file a builder reads at its start: the
// refractor's TX-curve set ends the start as a missing set does, the curve file gives the default
// curve as a missing one does; either way the builder never waits on it nor reads it, tells the
// node file's refusal and ends. A watch lets a builder that waits on the pipe go, and a limit kills
// one that reads the device without end, so that either fails the test rather than holds it.
TEST(FpsProgram, APipeOrADeviceWhereABuilderReadsANodeFileIsToldNeverWaitedOn)
{
    struct Place {
        const char* program;
        const char* file;
        bool endsTheStart;
    };
    const Place places[] = {{QV_LUSK, "11.txs", true}, {QV_VESK, "haub.bin", false}};
    for (const Place& place : places) {
        for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
            SCOPED_TRACE(std::string(place.file) + ", " + c.what);
            nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
            RefractorNode(p, 100);
            const std::string path = p.obsNode + "/" + place.file;
            qvtest::PutNotPlainFile(path, c.link);
            qvtest::ClearMessageLog();
            {
                const qvtest::PipeWatch watch(path, std::chrono::seconds(10));
                Builder b(place.program, p.obsNode, "11", {}, 10s);
                if (!place.endsTheStart) {
                    EXPECT_TRUE(b.WaitLoaded());
                    b.manager.Command(b.window, mmcShutDown);
                }
                const auto r = b.Closed();
                EXPECT_TRUE(r);
                if (r && place.endsTheStart) {
                    EXPECT_EQ(r->value & 0xFFFF, 1u);
                }
                EXPECT_FALSE(b.manager.KilledAtTheLimit()) << "the builder never ended";
                if (!c.link) {
                    EXPECT_FALSE(watch.LetAReaderGo()) << "the builder waited on the pipe";
                }
            }
            if (!c.link) {
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                EXPECT_LT(writer, 0) << "the builder still waits on the pipe";
                if (writer >= 0)
                    ::close(writer);
            }
            EXPECT_TRUE(Logged(qvos::NodeFileNotPlainText(path, c.link)))
                << testing::PrintToString(qvtest::MessageLogLines());
        }
    }
}

// Every stage reads the model node above the observation node: while a builder is open, the
// model editor (or any program) cannot change that node, and the refusal names the builder.
TEST(FpsProgram, TheModelNodeCannotBeChangedWhileABuilderReadsIt)
{
    Survey s;
    {
        Builder b(QV_VESK, s.p.obsNode);
        ASSERT_TRUE(b.WaitLoaded());
        ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
        qvdb::NodeChange edit(s.p.modelNode);
        EXPECT_FALSE(edit.Begin({"model.db"}));
        ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
        EXPECT_TRUE(edit.Busy());
        EXPECT_NE(
            edit.Error().find("process " + std::to_string(b.process->pid()) + ", which reads it"),
            std::string::npos)
            << edit.Error();
        ASSERT_TRUE(b.Do(taStart) == 1);
        const auto r = b.Closed();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value & 0xFFFF, 0u);
    }
    qvdb::NodeChange edit(s.p.modelNode);
    EXPECT_TRUE(edit.Begin({"model.db"})) << edit.Error();
    EXPECT_TRUE(edit.Commit());
}

// A builder started while another program changes the model node says so and ends with a
// failure, without making a table.
TEST(FpsProgram, AModelNodeBeingChangedEndsTheStartWithAFailure)
{
    Survey s;
    qvdbtest::NodeHeldElsewhere editor(s.p.modelNode);
    ASSERT_TRUE(editor.Held());
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    Builder b(QV_VESK, s.p.obsNode);
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    const auto r = b.Closed();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value & 0xFFFF, 1u);
    EXPECT_TRUE(Logged("is in use by another program"));
    EXPECT_TRUE(Logged("process " + std::to_string(editor.Pid())));
    for (const char* t : {"dvc.db", "eik.db", "fps.db"})
        EXPECT_FALSE(std::filesystem::exists(s.p.obsNode + "/" + t)) << t;
}

} // namespace
