// kelvo2 run as the project manager runs it: the first run on a traced forward node with its
// boxes, title and close, a node without ray paths that ends with 140, and a first run on a node
// another program holds.
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// Builds a 21 by 5 tomography node with surface sources and receivers. Each couple's time is the
// horizontal offset divided by 2000, so source 50 and receiver 1000 give 0.475. The forward run
// must start with code 0 before kelvo2 sees the node.
std::unique_ptr<nazlitest::TestProject> Node()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    nazlitest::ModelLayout m;
    m.nx = 21;
    m.nz = 5;
    auto p = std::make_unique<nazlitest::TestProject>(pkFATomography, m);
    const auto sources = nazlitest::SurfaceStations(50, 950, 450, 1);
    const auto receivers = nazlitest::SurfaceStations(0, 1000, 200, 101);
    p->SetSpread(sources, receivers);
    p->AddAllCouples(0, sources, receivers, [](const auto& s, const auto& r) {
        return std::fabs(double(r.x) - double(s.x)) / 2000.0;
    });
    EXPECT_EQ(nazlitest::RunForward(p->fpNode).startUp, 0);
    return p;
}

// Looks for the text as a substring of any line in the message log.
bool LogHas(const std::string& text)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(Kelvo2Program, FirstRunInitialisesTheNodeAndClosesOnTheManagersCommand)
{
    const auto p = Node();
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    // The control path is in the environment only around Launch, so the child inherits it and
    // later launches in this process do not.
    const std::string control = qvtest::MakeTempDir("control") + "/kelvo";
    setenv("QV_TEST_CONTROL", control.c_str(), 1);
    // Sender id 9 should come back in both the started and the closed messages.
    auto process = manager.Launch(QV_KELVO2, p->fpNode, 9);
    unsetenv("QV_TEST_CONTROL");
    ASSERT_TRUE(process);
    const auto started = manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->sender, 9);
    const qvos::WindowHandle window = started->window;
    // A query with no reply within 20 s yields -100. Since -100 & 1 is 0, a silent program fails
    // the bit tests instead of passing them.
    auto ask = [&](std::uint32_t kind, std::uint32_t code) {
        return qvos::SendMessage(window, kind, code, 0, {}, 0, 20s).value_or(-100);
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    // Polls bit 0 of the state every 10 ms for up to 30 s.
    while ((ask(kTestQuery, tqState) & 1) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ask(kTestQuery, tqState) & 1, 1);
    // Flag 8: the node was initialised.
    EXPECT_NE(ask(kTestQuery, tqState) & (1 << 8), 0);
    // The dump action writes the window texts to the control path plus ".txt", which is read next.
    ASSERT_EQ(ask(kTestAction, taDump), 1);
    const std::string texts = qvtest::ReadFile(control + ".txt");
    EXPECT_NE(texts.find("title=KELVO: QuorvelRZ\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("caption=KELVO : Forward Problem Viewer ["), std::string::npos) << texts;
    EXPECT_TRUE(LogHas("Node data need initialization"));

    manager.Command(window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sender, 9);
    ASSERT_TRUE(process->Wait(30s));
    EXPECT_EQ(process->ExitCode().value_or(-1), 0);
    // After a clean exit, the node's local settings hold the KELVO values written at close.
    qvset::IniFile ini(qvos::JoinPath(p->fpNode, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString("KELVO", "Waves", ""), "0");
    EXPECT_EQ(ini.ReadInteger("KELVO", "TXMax", 0), 6);
    EXPECT_GT(ini.ReadInteger("KELVO", "RayMax", 0), 1);
}

TEST(Kelvo2Program, NodeWithoutRayPathsEndsWith140)
{
    const auto p = Node();
    {
        // The table is closed at the end of this scope, before kelvo2 opens the emptied ray path
        // table.
        qvdb::Table t(p->fpNode, "raypath.db");
        t.Open();
        qvdb::Query q(t);
        q.SetSql("DELETE  FROM \"raypath.db\"");
        q.ExecSql();
    }
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto process = manager.Launch(QV_KELVO2, p->fpNode, 4);
    ASSERT_TRUE(process);
    // A node without ray paths should end with mmcEndedEmpty instead of reporting a start.
    const auto ended = manager.WaitFor(mmcEndedEmpty);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->sender, 4);
    ASSERT_TRUE(process->Wait(30s));
    EXPECT_TRUE(LogHas("Error opening ray path database."));
}

// The first start writes the cell columns of the node's ray paths, so it takes the node as any
// program that changes it: while an inversion reads the node, or another program changes it,
// the start is refused with the holder named and the node keeps every byte. Once the node is
// free, the next start fills the cells.
TEST(Kelvo2Program, AFirstStartOnANodeAnotherProgramHoldsIsRefusedAndWritesNothing)
{
    using Kind = qvdbtest::NodeHeldElsewhere::Kind;
    // Each case holds the node in a different way and gives the phrase the error message must
    // name.
    const struct {
        const char* what;
        Kind kind;
        const char* holder;
    } cases[] = {
        {"read for a run", Kind::kReading, "which reads it for a run"},
        {"changed", Kind::kChanging, "is in use by another program ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = Node();
        const std::string paths = p->fpNode + "/raypath.db";
        const std::string settings = p->fpNode + "/local2.set";
        // The settings file may not exist yet, so the check later is that it still does not exist.
        const bool hadSettings = std::filesystem::exists(settings);
        const std::string settingsBefore = hadSettings ? qvtest::ReadFile(settings) : "";
        {
            const qvdbtest::NodeHeldElsewhere other(p->fpNode, c.kind);
            ASSERT_TRUE(other.Held());
            const std::string pathsBefore = qvtest::ReadFile(paths);
            qvtest::ClearMessageLog();
            // A 50 ms lock wait makes the refused start come back quickly. The variable is unset
            // right after Launch.
            setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
            TCFakeManager manager;
            auto process = manager.Launch(QV_KELVO2, p->fpNode, 4);
            unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
            ASSERT_TRUE(process);
            const auto ended = manager.WaitFor(mmcEndedEmpty);
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->sender, 4);
            ASSERT_TRUE(process->Wait(30s));
            EXPECT_EQ(process->ExitCode().value_or(-1), 0);
            bool told = false;
            // The start must log an error line, beginning with "error\t", that has both the
            // initialization text and the holder phrase.
            for (const std::string& l : qvtest::MessageLogLines())
                told = told || (l.rfind("error\t", 0) == 0 &&
                                l.find("Node data need initialization") != std::string::npos &&
                                l.find(c.holder) != std::string::npos);
            EXPECT_TRUE(told) << testing::PrintToString(qvtest::MessageLogLines());
            // The ray path file must match the copy taken while the node was held, byte for byte.
            EXPECT_EQ(qvtest::ReadFile(paths), pathsBefore);
            EXPECT_EQ(std::filesystem::exists(settings), hadSettings);
            if (hadSettings) {
                EXPECT_EQ(qvtest::ReadFile(settings), settingsBefore);
            }
        }
        // Free again: the cells are filled.
        TCFakeManager manager;
        const auto run = viewertest::LaunchLoaded(manager, QV_KELVO2, p->fpNode, 5);
        ASSERT_TRUE(run);
        manager.Command(run->started.window, mmcShutDown);
        ASSERT_TRUE(manager.WaitFor(mmcClosed));
        ASSERT_TRUE(run->process->Wait(30s));
        qvdb::Table t(p->fpNode, "raypath.db");
        t.SetReadOnly(true);
        t.Open();
        // FCol is not null after a normal first start, showing the cell columns were filled.
        EXPECT_FALSE(t.FieldByName("FCol").IsNull());
    }
}
