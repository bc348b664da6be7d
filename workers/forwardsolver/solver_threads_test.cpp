// The solver threads through a windowless run: the messages they post, their results, pause,
// abort and the end messages after every kind of failure.
#include "workers/forwardsolver/solver_threads.h"

#include "foundation/dbtables/table.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/os/alloc.h"
#include "platform/os/transport.h"

using namespace nazli;
using nazlitest::ForwardRun;
using nazlitest::PostedMessage;
using nazlitest::RunOptions;
using nazlitest::Station;
using nazlitest::SurfaceStations;
using nazlitest::TestProject;

namespace
{

// 51 x 11 nodes over 1000 x 200, 2000 m/s.
nazlitest::ModelLayout Small()
{
    return {};
}

constexpr float kStep = 2.0f; // ray resolution: coarse enough to be quick

RunOptions Quick()
{
    RunOptions o;
    o.rx = kStep;
    o.rz = kStep;
    return o;
}

// The messages as (message, w, l) triples for comparison; the seconds, which depend on the
// machine's load, read as 0.
using Triple = std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>;
std::vector<Triple> Triples(const std::vector<PostedMessage>& posts)
{
    std::vector<Triple> out;
    for (const PostedMessage& p : posts)
        out.emplace_back(p.message, p.w, p.message == kMsgStatus && p.w == stSeconds ? 0 : p.l);
    return out;
}

std::int64_t Rows(const std::string& folder, const std::string& table)
{
    qvdb::Table t(folder, table);
    t.Open();
    return t.RecordCount();
}

} // namespace

TEST(NazliThreads, ReceiverProgressEveryFortyAndTheSourceOutsideTheGrid)
{
    TestProject p(pkModelling, Small());
    const std::vector<Station> receivers = SurfaceStations(100.0f, 940.0f, 10.0f, 100);
    ASSERT_EQ(receivers.size(), 85u);
    p.AddAllCouples(0, {Station{1, 50.0f, 0.0f}}, receivers);
    p.AddAllCouples(0, {Station{2, 2000.0f, 0.0f}}, {receivers[0]}); // beyond the model's end
    p.AddAllCouples(0, {Station{3, 990.0f, 0.0f}}, {receivers[0]});

    const auto out = nazlitest::RunForward(p.fpNode, Quick());
    ASSERT_EQ(out.startUp, 0);
    ASSERT_EQ(out.jobs.size(), 1u);
    EXPECT_EQ(out.jobs[0].result, trSolved);
    const std::vector<Triple> expected = {
        {kMsgSource, 1, 1},
        {kMsgStatus, stRaysToTrace, 85},
        {kMsgStatus, stFieldReady, 1},
        {kMsgStatus, stReceivers, 40},
        {kMsgStatus, stReceivers, 80},
        {kMsgStatus, stRaysTraced, 85},
        {kMsgSource, 2, 2},
        {kMsgStatus, stRaysToTrace, 1},
        {kMsgSource, 3, 3},
        {kMsgStatus, stRaysToTrace, 1},
        {kMsgStatus, stFieldReady, 1},
        {kMsgStatus, stRaysTraced, 1},
        {kMsgStatus, stSeconds, 0},
        {kMsgStatus, stResult, trSolved},
    };
    EXPECT_EQ(Triples(out.posts), expected);
    EXPECT_EQ(Rows(p.fpNode, "raytime.db"), 86);
}

TEST(NazliThreads, WaveWithoutRecordsEndsWithResultThreeAndOnlyTheEndMessages)
{
    TestProject p(pkModelling, Small());
    p.AddCouple(0, {1, 100.0f, 0.0f}, {2, 300.0f, 0.0f});
    ForwardRun run(p.fpNode);
    ASSERT_EQ(run.StartUp(), 0);
    p.ClearCatalogue();
    const auto out = run.Run(Quick());
    ASSERT_EQ(out.jobs.size(), 1u);
    EXPECT_EQ(out.jobs[0].result, trNoData);
    EXPECT_EQ(Triples(out.posts),
              (std::vector<Triple>{{kMsgStatus, stSeconds, 0}, {kMsgStatus, stResult, trNoData}}));
    EXPECT_EQ(out.log[out.log.size() - 4],
              "## Solving cancelled: no data in SRT for this wave ID.");
}

TEST(NazliThreads, FailuresOfEveryKindStillPostTheEndMessages)
{
    struct Case {
        const char* name;
        std::function<void(ForwardRun&)> spoil;
        int result;
    };
    const Case cases[] = {
        // A table error before the first source (the catalogue closed under the thread).
        {"table error", [](ForwardRun& r) { r.DataModule().p_tabSRC.Close(); }, trDatabase},
        // Computed records cannot be written: the table is read only now.
        {"write error",
         [](ForwardRun& r) {
             auto& t = r.DataModule().p_tabRCat;
             t.Close();
             t.SetReadOnly(true);
             t.Open();
         },
         trDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProject p(pkModelling, Small());
        p.AddCouple(0, {1, 100.0f, 0.0f}, {2, 300.0f, 0.0f});
        ForwardRun run(p.fpNode);
        ASSERT_EQ(run.StartUp(), 0);
        c.spoil(run);
        const auto out = run.Run(Quick());
        ASSERT_EQ(out.jobs.size(), 1u);
        EXPECT_EQ(out.jobs[0].result, c.result);
        ASSERT_GE(out.posts.size(), 2u);
        EXPECT_EQ(Triples({out.posts.end() - 2, out.posts.end()}),
                  (std::vector<Triple>{{kMsgStatus, stSeconds, 0},
                                       {kMsgStatus, stResult, std::uint64_t(c.result)}}));
        EXPECT_FALSE(run.DataModule().ErrorText().empty());
        EXPECT_EQ(out.log[out.log.size() - 4].rfind("Database error:  ", 0), 0u);
    }
}

TEST(NazliThreads, AbortBetweenReceiversKeepsTheRaysWritten)
{
    TestProject p(pkModelling, Small());
    p.AddAllCouples(0, {Station{1, 50.0f, 0.0f}}, SurfaceStations(100.0f, 940.0f, 10.0f, 100));
    RunOptions o = Quick();
    o.onPost = [](TDPThread& t, const PostedMessage& m) {
        if (m.message == kMsgStatus && m.w == stReceivers)
            t.Terminate();
    };
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.jobs.size(), 1u);
    EXPECT_EQ(out.jobs[0].result, trTerminated);
    EXPECT_EQ(out.posts.back().l, std::uint64_t(trTerminated));
    const auto written = Rows(p.fpNode, "raytime.db");
    EXPECT_GE(written, 40);
    EXPECT_LT(written, 85);
    EXPECT_EQ(out.log[out.log.size() - 4], "## Solving interrupted by the user.");
}

TEST(NazliThreads, PauseHoldsTheThreadAndShutDownWhilePausedEndsIt)
{
    for (const bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "shut down while paused" : "pause and resume");
        TestProject p(pkModelling, Small());
        p.AddAllCouples(0, SurfaceStations(50.0f, 150.0f, 50.0f, 1),
                        SurfaceStations(300.0f, 700.0f, 100.0f, 100));
        std::vector<PostedMessage> seen;
        std::vector<PostedMessage> whileHeld;
        std::int64_t raysAtHold = -1;
        RunOptions o = Quick();
        o.onPost = [&](TDPThread& t, const PostedMessage& m) {
            seen.push_back(m);
            if (m.message != kMsgSource || m.w != 1)
                return;
            // The request meets the thread at its next check point; once it waits there,
            // nothing more may happen while it is held.
            t.Suspend();
            EXPECT_TRUE(t.WaitUntilHeld(std::chrono::seconds(60)));
            // What it posted on the way is delivered before the hold is measured.
            qvos::PumpMessages(std::chrono::milliseconds(0));
            const std::size_t heldAt = seen.size();
            raysAtHold = Rows(p.fpNode, "raytime.db");
            qvos::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
            whileHeld.assign(seen.begin() + static_cast<std::ptrdiff_t>(heldAt), seen.end());
            EXPECT_EQ(Rows(p.fpNode, "raytime.db"), raysAtHold) << "no ray while paused";
            EXPECT_TRUE(t.Suspended());
            if (shutDown)
                t.Terminate();
            else
                t.Resume();
        };
        const auto out = nazlitest::RunForward(p.fpNode, o);
        ASSERT_EQ(out.jobs.size(), 1u);
        // At most a field still being built when the pause came reports in.
        for (const PostedMessage& m : whileHeld) {
            EXPECT_EQ(m.message, kMsgStatus);
            EXPECT_LE(m.w, std::uint64_t(stFieldReady));
        }
        EXPECT_EQ(out.jobs[0].result, shutDown ? trTerminated : trSolved);
        EXPECT_EQ(out.posts.back().w, std::uint64_t(stResult));
        EXPECT_EQ(Rows(p.fpNode, "raytime.db"), shutDown ? raysAtHold : 15);
    }
}

TEST(NazliThreads, SecondRunOfAWaveReplacesItsRays)
{
    TestProject p(pkFATomography, Small());
    p.AddAllCouples(
        0, SurfaceStations(50.0f, 150.0f, 50.0f, 1), SurfaceStations(300.0f, 700.0f, 100.0f, 100),
        [](const Station& s, const Station& r) { return std::abs(r.x - s.x) / 2000.0; });
    ForwardRun run(p.fpNode);
    ASSERT_EQ(run.StartUp(), 0);
    ASSERT_EQ(run.Run(Quick()).jobs.at(0).result, trSolved);
    const auto pathsAfterFirst = Rows(p.fpNode, "raypath.db");
    ASSERT_EQ(run.Run(Quick()).jobs.at(0).result, trSolved);
    EXPECT_EQ(Rows(p.fpNode, "raytime.db"), 15);
    EXPECT_EQ(Rows(p.fpNode, "raypath.db"), pathsAfterFirst);
    // Ray numbers go on from the first run, and every path belongs to a ray of the second.
    qvdb::Table cat(p.fpNode, "raytime.db");
    cat.Open();
    EXPECT_EQ(cat.FieldByName("FR").AsInteger(), 16);
    qvdb::Table paths(p.fpNode, "raypath.db");
    paths.Open();
    for (; !paths.Eof(); paths.Next())
        ASSERT_GE(paths.FieldByName("FR").AsInteger(), 16);
}

TEST(NazliThreads, PrepareArraysFailureIsResultOne)
{
    TestProject p(pkModelling, {.horizons = {{1, 5}}}, {0, 10});
    p.AddCouple(0, {1, 100.0f, 0.0f}, {2, 300.0f, 0.0f});
    ForwardRun run(p.fpNode);
    ASSERT_EQ(run.StartUp(), 0);
    RunOptions o = Quick();
    o.onlyWaves = {10};
    qvos::ScopedAllocationFailure fail;
    const auto out = run.Run(o);
    ASSERT_EQ(out.jobs.size(), 1u);
    EXPECT_EQ(out.jobs[0].result, trNoMemory);
    EXPECT_EQ(Triples(out.posts), (std::vector<Triple>{{kMsgStatus, stSeconds, 0},
                                                       {kMsgStatus, stResult, trNoMemory}}));
}

TEST(NazliThreads, WavefrontRecordingByWaveAndLeg)
{
    // Horizon 1 on h-line 5: the active part of a secondary wave's grid is six rows deep.
    TestProject p(pkModelling, {.horizons = {{1, 5}}}, {0, 10, 12});
    p.AddAllCouples(0, {Station{4, 500.0f, 0.0f}}, {Station{100, 800.0f, 0.0f}});
    RunOptions o = Quick();
    o.record = true;
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.jobs.size(), 3u);
    for (const auto& j : out.jobs)
        ASSERT_EQ(j.result, trSolved) << j.waveId;
    EXPECT_NE(std::find(out.log.begin(), out.log.end(), "   Wave front eikonal recorded."),
              out.log.end());

    const int nz = 11, nx = 51;
    const int reflectorRow = nz - 1 - 5; // storage row of h-line 5
    qvdb::Table video(p.fpNode, "video.db");
    video.Open();
    EXPECT_EQ(video.IndexNames(), std::vector<std::string>{"WNsT"});
    struct Leg {
        std::int64_t rows = 0;
        std::map<int, int> byRow; // records per storage row
        double lastT = -1.0;
        std::int64_t lastN = 0;
    };
    std::map<std::pair<int, std::string>, Leg> legs;
    for (; !video.Eof(); video.Next()) {
        EXPECT_EQ(video.FieldByName("FNs").AsInteger(), 4);
        const int wave = static_cast<int>(video.FieldByName("FW").AsInteger());
        Leg& leg = legs[{wave, video.FieldByName("FIS").AsString()}];
        ++leg.rows;
        const auto node = video.FieldByName("FAi").AsInteger();
        ASSERT_GE(node, 0);
        ASSERT_LT(node, nx * nz);
        ++leg.byRow[static_cast<int>(node % nz)];
        // In the order of the primary key: places ascending, times never earlier.
        const auto fn = video.FieldByName("FN").AsInteger();
        EXPECT_GT(fn, leg.lastN);
        leg.lastN = fn;
        const double t = video.FieldByName("FT").AsFloat();
        EXPECT_GE(t, leg.lastT);
        leg.lastT = t;
    }
    auto Legs = [](auto& all, int wave, const char* leg) -> Leg& { return all[{wave, leg}]; };
    const std::vector<std::pair<int, std::string>> keys = {
        {0, "0"}, {10, "0"}, {10, "1"}, {12, "0"}, {12, "1"}};
    ASSERT_EQ(legs.size(), keys.size());
    // The first-arrival field freezes every node; a reflected wave's fields the six rows down
    // to the reflector, its row included. A head wave's grid reaches one row deeper, to the
    // bottom of the thin layer in which it runs, and that seeded row is left out.
    EXPECT_EQ(Legs(legs, 0, "0").rows, nx * nz);
    for (const char* leg : {"0", "1"}) {
        EXPECT_EQ(Legs(legs, 10, leg).rows, nx * 6);
        EXPECT_EQ(Legs(legs, 10, leg).byRow[reflectorRow], nx);
        EXPECT_EQ(Legs(legs, 12, leg).rows, nx * 6);
        EXPECT_EQ(Legs(legs, 12, leg).byRow.count(reflectorRow - 1), 0u);
        EXPECT_EQ(Legs(legs, 12, leg).byRow[reflectorRow], nx);
    }
}

TEST(NazliThreads, GridTheEngineCannotOpenIsResultFour)
{
    TestProject p(pkModelling, Small());
    p.AddCouple(0, {1, 100.0f, 0.0f}, {2, 300.0f, 0.0f});
    TCQV2Project project = p.LoadProject();
    TNazliDM dm;
    dm.Project = &project;
    ASSERT_EQ(dm.OpenTables(), 0);
    // One column is no grid.
    std::vector<float> arrays(4 * 11, 1000.0f);
    TCCVect none;
    TCIniGrid ini;
    ini.X = arrays.data();
    ini.N = 11;
    ini.Columns = 1;
    ini.Rx = ini.Rz = kStep;
    ini.Horizons = &none;
    std::vector<Triple> posts;
    auto window = qvos::Endpoint::Open([&](const qvos::Message& m) -> std::int64_t {
        posts.emplace_back(m.message, m.wParam,
                           m.message == kMsgStatus && m.wParam == stSeconds ? 0 : m.lParam);
        return 0;
    });
    auto thread = CreateSolverThread(0, dm);
    thread->ReportWindow = window->handle();
    thread->IniGrid = &ini;
    thread->Resume();
    ASSERT_TRUE(qvos::PumpUntil([&] { return posts.size() == 2; }, std::chrono::seconds(60)));
    thread->WaitFor();
    EXPECT_EQ(thread->ReturnValue(), trGridError);
    EXPECT_EQ(posts, (std::vector<Triple>{{kMsgStatus, stSeconds, 0},
                                          {kMsgStatus, stResult, trGridError}}));
}

// ---------------------------------------------------------------------------------------
// Fields built ahead by several builders (TDPThread::Builders): the tables, the coverage, the
// messages and the log of a run are those of a run whose one thread builds every field.
namespace
{

struct Outcome {
    nazlitest::RunOutcome run;
    std::map<std::string, std::vector<std::string>> tables;
};

// `sourceCount` sources (the last beyond the model's end), 12 receivers each for the first
// arrival and 6 for a converted reflected and a head wave, on an inversion project.
void AddSurvey(TestProject& p, int sourceCount)
{
    std::vector<Station> sources =
        SurfaceStations(20.0f, 20.0f + 70.0f * (sourceCount - 2), 70.0f, 1);
    sources.push_back(Station{sourceCount, 1500.0f, 0.0f});
    p.AddAllCouples(
        0, sources, SurfaceStations(45.0f, 980.0f, 85.0f, 100),
        [](const Station& s, const Station& r) { return std::abs(r.x - s.x) / 2000.0; });
    for (const int wave : {11, 12})
        p.AddAllCouples(wave, sources, SurfaceStations(45.0f, 980.0f, 170.0f, 200),
                        [](const Station& s, const Station& r) {
                            return std::hypot(r.x - s.x, 160.0) / 2000.0;
                        });
}

// A survey run with the wavefronts recorded and a conversion coefficient for the horizon.
RunOptions SurveyOptions(int builders)
{
    RunOptions o = Quick();
    o.builders = builders;
    o.record = true;
    o.cc = {{1, 0.7f}};
    return o;
}

Outcome Survey(int builders, int sourceCount)
{
    TestProject p(pkFATomography, {.horizons = {{1, 5}}}, {0, 11, 12});
    AddSurvey(p, sourceCount);
    const RunOptions o = SurveyOptions(builders);
    Outcome out;
    out.run = nazlitest::RunForward(p.fpNode, o);
    for (const char* table : {"raytime.db", "raypath.db", "video.db", "convpoint.db"})
        out.tables[table] = nazlitest::TableRecords(p.fpNode, table);
    return out;
}

} // namespace

TEST(NazliBuilders, TablesRowForRowAsWithOneBuilder)
{
    // More sources than builders, and fewer.
    for (const int sourceCount : {14, 3}) {
        const Outcome one = Survey(1, sourceCount);
        ASSERT_EQ(one.run.jobs.size(), 3u);
        for (const auto& j : one.run.jobs)
            ASSERT_EQ(j.result, trSolved) << j.waveId;
        EXPECT_GT(one.tables.at("convpoint.db").size(), 0u);
        EXPECT_GT(one.tables.at("video.db").size(), 0u);
        for (const int builders : {2, 5, 0}) {
            SCOPED_TRACE(::testing::Message()
                         << sourceCount << " sources, " << builders << " builders");
            const Outcome many = Survey(builders, sourceCount);
            for (const auto& [table, rows] : one.tables) {
                ASSERT_EQ(many.tables.at(table).size(), rows.size()) << table;
                for (std::size_t r = 0; r < rows.size(); ++r)
                    ASSERT_EQ(many.tables.at(table)[r], rows[r]) << table << " row " << r;
            }
            EXPECT_EQ(many.run.coverage, one.run.coverage);
            EXPECT_EQ(Triples(many.run.posts), Triples(one.run.posts));
            EXPECT_EQ(many.run.solvedWaves, one.run.solvedWaves);
            // The log differs in the seconds only.
            ASSERT_EQ(many.run.log.size(), one.run.log.size());
        }
    }
}

TEST(NazliBuilders, PauseResumeAbortAndShutDownWithSeveralBuilders)
{
    const Outcome whole = Survey(1, 14);
    const auto& rays = whole.tables.at("raytime.db");
    // The rays of wave 0 come first; 13 of its sources carry 12 receivers each.
    struct Case {
        const char* what;
        bool resume;   // paused at the fourth source, then resumed
        bool abort;    // aborted at the fourth source's first ray report
        bool shutDown; // ended while paused at the fourth source
    } cases[] = {
        {"pause and resume", true, false, false},
        {"abort", false, true, false},
        {"shut down while paused", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProject p(pkFATomography, {.horizons = {{1, 5}}}, {0, 11, 12});
        AddSurvey(p, 14);
        RunOptions o = SurveyOptions(4);
        std::int64_t raysAtHold = -1;
        bool done = false;
        o.onPost = [&](TDPThread& t, const PostedMessage& m) {
            if (done || m.message != kMsgSource || m.w != 4)
                return;
            done = true;
            if (c.abort) {
                t.Terminate();
                return;
            }
            t.Suspend();
            EXPECT_TRUE(t.WaitUntilHeld(std::chrono::seconds(60)));
            qvos::PumpMessages(std::chrono::milliseconds(0));
            raysAtHold = Rows(p.fpNode, "raytime.db");
            // Held: the builders may finish what they build, but no ray is written.
            qvos::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
            EXPECT_EQ(Rows(p.fpNode, "raytime.db"), raysAtHold);
            if (c.shutDown)
                t.Terminate();
            else
                t.Resume();
        };
        const auto out = nazlitest::RunForward(p.fpNode, o);
        ASSERT_FALSE(out.jobs.empty());
        const std::vector<std::string> written = nazlitest::TableRecords(p.fpNode, "raytime.db");
        if (c.resume) {
            ASSERT_EQ(out.jobs.size(), 3u);
            for (const auto& j : out.jobs)
                EXPECT_EQ(j.result, trSolved) << j.waveId;
            EXPECT_EQ(written, rays);
            EXPECT_EQ(out.coverage, whole.run.coverage);
        } else {
            ASSERT_EQ(out.jobs.size(), 1u);
            EXPECT_EQ(out.jobs[0].result, trTerminated);
            EXPECT_EQ(out.posts.back().l, std::uint64_t(trTerminated));
            // What was written is the first rays of the whole run, in its order.
            ASSERT_LE(written.size(), rays.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), rays.begin()));
            if (c.shutDown)
                EXPECT_EQ(static_cast<std::int64_t>(written.size()), raysAtHold);
            else
                EXPECT_LT(written.size(), 13u * 12u);
        }
    }
}
