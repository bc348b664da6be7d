// The data module against generated projects: start-up checks, the catalogue walk and what
// one written ray leaves in the result tables.
#include "workers/forwardsolver/nazli_dm.h"

#include "foundation/dbtables/table.h"
#include "model/quasigrid/quasigrid.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using nazlitest::Station;
using nazlitest::TestProject;
using qvdb::Table;

namespace
{

// Source ids 1 and 2 sit at x = 100 and 300. Receiver ids 11, 12 and 13 sit at x = 500, 200 and
// 800, so ordering by x (12, 11, 13) differs from ordering by id, and the walk test can tell which
// order is used.
const Station kS1{1, 100.0f, 0.0f};
const Station kS2{2, 300.0f, 0.0f};
const Station kR1{11, 500.0f, 0.0f};
const Station kR2{12, 200.0f, 0.0f};
const Station kR3{13, 800.0f, 0.0f};

// Counts rows through a fresh handle on the file, apart from the module's own tables, so it sees
// what a write left on disk.
std::int64_t Rows(const std::string& folder, const std::string& table)
{
    Table t(folder, table);
    t.Open();
    return t.RecordCount();
}

// True only when none of the module's five tables is active. A failing OpenTables must leave it
// true whichever table failed.
bool AllClosed(TNazliDM& dm)
{
    for (Table* t : {&dm.p_tabSRC, &dm.p_tabPath, &dm.p_tabRCat, &dm.p_tabVideo, &dm.p_tabConvp})
        if (t->Active())
            return false;
    return true;
}

} // namespace

TEST(NazliOpenTables, ChecksInOrderAndClosesEverythingOnFailure)
{
    // One way to spoil a freshly generated project, with the string id and message OpenTables must
    // then give.
    struct Case {
        const char* name;
        TCProjKind kind;
        std::function<void(TestProject&)> spoil;
        int code;
        const char* text;
        // The table whose own reason is kept as the error text, when it gave one.
        const char* reasonTable = nullptr;
        // Picks the folder whose path, joined with reasonTable, must appear in the error text: the
        // node folder for the result tables, the observation folder for the catalogue.
        std::string TestProject::*reasonNode = nullptr;
    };
    namespace fs = std::filesystem;
    // A directory standing where a result table's file would go keeps that table from being made.
    // The catalogue itself is read from the observation folder, so removing or replacing it there
    // gives 61.
    const Case cases[] = {
        {"computed catalogue cannot be made", pkFATomography,
         [](TestProject& p) { fs::create_directories(p.fpNode + "/raytime.db/x"); }, 62,
         "Error creating or opening Ray Catalog.", "/raytime.db", &TestProject::fpNode},
        {"ray paths cannot be made", pkFATomography,
         [](TestProject& p) { fs::create_directories(p.fpNode + "/raypath.db/x"); }, 63,
         "Error creating or opening Ray path database.", "/raypath.db", &TestProject::fpNode},
        {"catalogue missing", pkFATomography,
         [](TestProject& p) { fs::remove(p.obsNode + "/raytime.db"); }, 61,
         "Error opening Spread or SRT database.", "/raytime.db", &TestProject::obsNode},
        {"catalogue not a table", pkModelling,
         [](TestProject& p) {
             // The file still exists but is plain text, so opening it as a table fails. The error
             // is the same 61 as for a missing file.
             fs::remove(p.obsNode + "/raytime.db");
             std::FILE* f = std::fopen((p.obsNode + "/raytime.db").c_str(), "w");
             std::fputs("not a table at all, just some text", f);
             std::fclose(f);
         },
         61, "Error opening Spread or SRT database.", "/raytime.db", &TestProject::obsNode},
        {"empty catalogue, inversion", pkFATomography, [](TestProject& p) { p.ClearCatalogue(); },
         66, "SRT database is empty.   Application terminates."},
        {"empty catalogue, layered study", pkRZStudy, [](TestProject& p) { p.ClearCatalogue(); },
         66, "SRT database is empty.   Application terminates."},
        {"empty catalogue, modelling", pkModelling, [](TestProject& p) { p.ClearCatalogue(); }, 67,
         "Spread database is empty.  Application terminates."},
        {"all well", pkModelling, [](TestProject&) {}, 0, ""},
    };
    // Each case starts from a new project holding one pair on wave 0 with an observed time of
    // 0.25.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProject p(c.kind, {});
        p.AddCouple(0, kS1, kR1, 0.25);
        c.spoil(p);
        TCQV2Project project = p.LoadProject();
        TNazliDM dm;
        dm.Project = &project;
        // Stale text set beforehand: an empty-catalogue or successful open must clear it, not keep
        // it.
        dm.SetErrorText("left from before");
        EXPECT_EQ(dm.OpenTables(), c.code);
        // Also pins the message each string id maps to; id 0 maps to the empty string.
        EXPECT_STREQ(nazli::NazliString(c.code), c.text);
        // The reason must name the failing table's full path, not just a generic text.
        if (c.reasonTable)
            EXPECT_NE(dm.ErrorText().find(p.*c.reasonNode + c.reasonTable), std::string::npos)
                << dm.ErrorText();
        else
            EXPECT_EQ(dm.ErrorText(), "");
        if (c.code != 0) {
            EXPECT_TRUE(AllClosed(dm));
        } else {
            // A successful open leaves exactly the catalogue, computed catalogue and ray paths
            // active. The recording and conversion-point tables wait for OpenVideoTable and
            // OpenConvPointTable.
            EXPECT_TRUE(dm.p_tabSRC.Active() && dm.p_tabRCat.Active() && dm.p_tabPath.Active());
            EXPECT_FALSE(dm.p_tabVideo.Active() || dm.p_tabConvp.Active());
            // The catalogue is walked through the index of this name, which gives the order
            // checked by the walk test.
            EXPECT_EQ(dm.p_tabSRC.IndexName(), "WNsXr");
        }
    }
}

TEST(NazliCatalogueWalk, SourcesByIdReceiversByXWithinTheWave)
{
    TestProject p(pkFATomography, {}, {0, 11}, 1.0f, 1.0f);
    // Wave 11 gets 2 sources × 3 receivers = 6 records, wave 0 one more record from source 2.
    // CountSources therefore sees 2 distinct ids, since source 2 is in both waves.
    p.AddAllCouples(11, {kS2, kS1}, {kR1, kR2, kR3}, [](auto&, auto&) { return 0.3; });
    p.AddAllCouples(0, {kS2}, {kR1}, [](auto&, auto&) { return 0.3; });
    TCQV2Project project = p.LoadProject();
    TNazliDM dm;
    dm.Project = &project;
    ASSERT_EQ(dm.OpenTables(), 0);
    EXPECT_EQ(dm.CountSources(), 2);
    EXPECT_EQ(dm.CountRays(11), 6);
    EXPECT_EQ(dm.CountRays(0), 1);
    EXPECT_EQ(dm.CountRays(21), 0);

    // Sources are listed as S2 then S1, yet must come out by id: 1, then 2.
    dm.WaveId = 11;
    ASSERT_TRUE(dm.FirstSource());
    std::vector<std::pair<int, std::vector<float>>> walk;
    int id = 0, rays = 0;
    BCFPoint s, r;
    while (dm.NextSource(id, s, rays)) {
        // raysToTrace is the number of catalogue records of this source in the walked wave: 3
        // receivers here.
        EXPECT_EQ(rays, 3);
        std::vector<float> xs;
        // Passing true restarts the receiver walk at the current source's first record; false
        // moves to the next one.
        for (bool first = true; dm.NextReceiver(r, first); first = false)
            xs.push_back(r.x);
        walk.push_back({id, xs});
        EXPECT_EQ(s.x, id == 1 ? kS1.x : kS2.x);
    }
    // x order 200, 500, 800, that is receivers 12, 11, 13 rather than their id order.
    const std::vector<float> byX{200.0f, 500.0f, 800.0f};
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[0].first, 1);
    EXPECT_EQ(walk[1].first, 2);
    EXPECT_EQ(walk[0].second, byX);
    EXPECT_EQ(walk[1].second, byX);

    // A wave without records has no first source; a modelling project walks wave 0 for all.
    dm.WaveId = 21;
    // In an inversion project the walked wave is WaveId, and wave 21 has no records.
    EXPECT_FALSE(dm.FirstSource());
    // In a modelling project CatalogueWaveKey is 0, so wave 0's single record (source 2) is walked
    // even though WaveId is still 21.
    project.Kind = pkModelling;
    EXPECT_TRUE(dm.FirstSource());
    ASSERT_TRUE(dm.NextSource(id, s, rays));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(rays, 1);
    EXPECT_FALSE(dm.NextSource(id, s, rays));
}

// A station position that is missing has nowhere to trace from or to: it is refused with its
// ray, never read as x = 0 (which gave a computed time for a receiver that is not there).
TEST(NazliCatalogueWalk, MissingStationPositionsAreRefusedWithTheirRay)
{
    // Each of the four position fields is emptied in turn on ray 2 only. The walk must stop with
    // an error naming that field and that ray, whichever call reads it.
    for (const char* field : {"FXs", "FZs", "FXr", "FZr"}) {
        SCOPED_TRACE(field);
        TestProject p(pkFATomography, {}, {0}, 1.0f, 1.0f);
        p.AddAllCouples(0, {kS1}, {kR1, kR2}, [](auto&, auto&) { return 0.3; });
        qvdb::Query q(p.obsNode);
        q.SetSql(std::string("UPDATE \"raytime.db\" SET ") + field + " = NULL WHERE FR = 2");
        // Exactly one record must be changed, or the test would not be exercising a single missing
        // value.
        ASSERT_EQ(q.ExecSql(), 1);
        TCQV2Project project = p.LoadProject();
        TNazliDM dm;
        dm.Project = &project;
        ASSERT_EQ(dm.OpenTables(), 0);
        dm.WaveId = 0;
        ASSERT_TRUE(dm.FirstSource());
        int id = 0, rays = 0;
        BCFPoint s, r;
        try {
            // The source is read from the source's first ray, the receivers from each ray.
            ASSERT_TRUE(dm.NextSource(id, s, rays));
            for (bool first = true; dm.NextReceiver(r, first); first = false) {
            }
            // Reached only when the whole walk finished without throwing.
            ADD_FAILURE() << "the walk read a missing position";
        } catch (const qvdb::TableError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("field ") + field + " holds no value"),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("ray 2 of raytime.db"), std::string::npos)
                << e.what();
        }
    }
}

namespace
{

// A module on a project with one catalogue pair, positioned on it.
struct OneRay {
    // Members are built in this order, so the project exists before it is loaded and dm is
    // declared after project. dm keeps raw pointers to project and coverage, so a OneRay must stay
    // where it was made.
    TestProject p;
    TCQV2Project project;
    TNazliDM dm;
    // Must be large enough for every cell index the test paths use (up to 31); all start at zero
    // so increments can be counted exactly.
    std::vector<float> coverage = std::vector<float>(561, 0.0f);

    // wave is the job's WaveId, and catalogueWave is the wave the one pair is stored under. They
    // differ in the modelling case, where the catalogue wave 0 is walked for job wave 11.
    OneRay(TCProjKind kind, int wave, std::optional<double> observed, int catalogueWave)
        : p(kind, {}, {0, 11, 12}, 1.0f, 0.5f)
    {
        p.AddCouple(catalogueWave, kS1, kR1, observed);
        project = p.LoadProject();
        dm.Project = &project;
        dm.Coverage = coverage.data();
        dm.CoverageSize = static_cast<int>(coverage.size());
        dm.Nz = 11;
        EXPECT_EQ(dm.OpenTables(), 0);
        EXPECT_TRUE(dm.OpenConvPointTable());
        dm.WaveId = wave;
        // BeginWave must come before the walk: it clears this wave's earlier results and the
        // zero-pick counter.
        dm.BeginWave();
        int id = 0, rays = 0;
        BCFPoint s, r;
        EXPECT_TRUE(dm.FirstSource());
        EXPECT_TRUE(dm.NextSource(id, s, rays));
        // Leaves dm on the one source and receiver, whose ids and positions WriteRay takes for its
        // records.
        EXPECT_TRUE(dm.NextReceiver(r, true));
    }
};

// Receiver first, source last with time 0; times are those of the segments towards the source.
TCRayPath FivePoints()
{
    // The segment times 0.05 + 0.06 + 0.07 + 0.08 sum to 0.26, the computed time the tests pass to
    // WriteRay.
    return {{500.0f, 0.0f, 0.05f, 30},
            {400.0f, -40.0f, 0.06f, 31},
            {300.0f, -60.0f, 0.07f, 30},
            {200.0f, -40.0f, 0.08f, 20},
            {100.0f, 0.0f, 0.0f, 12}};
}

} // namespace

TEST(NazliWriteRay, FivePointsFromTheSourceWithCoverageAndErrors)
{
    OneRay w(pkFATomography, 0, 0.5, 0);
    const TCRayPath path = FivePoints();
    w.dm.WriteRay(path, 0.26f, 0.0f, 0.0f, 0.0f);

    Table paths(w.p.fpNode, "raypath.db");
    paths.Open();
    ASSERT_EQ(paths.RecordCount(), 5);
    // Path records run from the source, so FN 1 is path[4] (x = 100) and FN 5 is path[0], the
    // receiver.
    for (int fn = 1; fn <= 5; ++fn, paths.Next()) {
        const TCRayPoint& q = path[static_cast<std::size_t>(5 - fn)];
        EXPECT_EQ(paths.FieldByName("FR").AsInteger(), 1);
        EXPECT_EQ(paths.FieldByName("FN").AsInteger(), fn);
        EXPECT_FLOAT_EQ(paths.FieldByName("FX").AsFloat(), q.x);
        EXPECT_FLOAT_EQ(paths.FieldByName("FZ").AsFloat(), q.z);
        EXPECT_EQ(paths.FieldByName("FAi").AsInteger(), q.cell);
        if (fn == 1) {
            EXPECT_EQ(paths.FieldByName("FTi").AsFloat(), 0.0);
        }
    }
    // Four increments: every point but the source's, by its cell.
    EXPECT_EQ(w.coverage[30], 2.0f);
    EXPECT_EQ(w.coverage[31], 1.0f);
    EXPECT_EQ(w.coverage[20], 1.0f);
    EXPECT_EQ(w.coverage[12], 0.0f);
    float sum = 0.0f;
    for (float c : w.coverage)
        sum += c;
    EXPECT_EQ(sum, 4.0f);

    Table cat(w.p.fpNode, "raytime.db");
    cat.Open();
    ASSERT_EQ(cat.RecordCount(), 1);
    EXPECT_EQ(cat.FieldByName("FR").AsInteger(), 1);
    EXPECT_EQ(cat.FieldByName("FNs").AsInteger(), kS1.id);
    EXPECT_EQ(cat.FieldByName("FNr").AsInteger(), kR1.id);
    EXPECT_FLOAT_EQ(cat.FieldByName("FXr").AsFloat(), kR1.x);
    EXPECT_FLOAT_EQ(cat.FieldByName("FTc").AsFloat(), 0.26f);
    // Observed 0.5 minus computed 0.26 gives an absolute error of 0.24 and a relative error of
    // 0.24 / 0.5 = 0.48.
    EXPECT_NEAR(cat.FieldByName("FEa").AsFloat(), 0.5 - 0.26, 1e-7);
    EXPECT_NEAR(cat.FieldByName("FEr").AsFloat(), (0.5 - 0.26) / 0.5, 1e-7);
    // Nothing is written to the conversion-point table for this job's wave.
    EXPECT_EQ(Rows(w.p.fpNode, "convpoint.db"), 0);

    // Ray numbers go on; an empty path writes nothing and takes no number.
    w.dm.WriteRay({}, 0.1f, 0, 0, 0);
    w.dm.WriteRay(path, 0.27f, 0, 0, 0);
    // Refresh is needed to see the records written through the module's handle after this one was
    // opened.
    cat.Refresh();
    cat.Last();
    EXPECT_EQ(cat.RecordCount(), 2);
    EXPECT_EQ(cat.FieldByName("FR").AsInteger(), 2);
    EXPECT_EQ(Rows(w.p.fpNode, "raypath.db"), 10);
}

TEST(NazliWriteRay, CumulativeTimesFromTheSource)
{
    OneRay w(pkFATomography, 0, 0.5, 0);
    const TCRayPath path = FivePoints();
    w.dm.WriteRay(path, 0.26f, 0, 0, 0);
    Table paths(w.p.fpNode, "raypath.db");
    paths.Open();
    // From the source: 0, 0.08, 0.15, 0.21, 0.26.
    const double expected[] = {0.0, 0.08, 0.15, 0.21, 0.26};
    for (double t : expected) {
        EXPECT_NEAR(paths.FieldByName("FTi").AsFloat(), t, 1e-6);
        paths.Next();
    }
}

TEST(NazliWriteRay, ErrorsConversionPointsAndWaveByProjectKind)
{
    struct Case {
        const char* name;
        TCProjKind kind;
        int wave;
        int catalogueWave;
        std::optional<double> observed;
        double fea, fer;
        int convPoints;
        int zeroPicks;
    };
    // In each case FEa is the observed time minus 0.26. A zero or negative pick gives -0.26 or
    // -0.36 with FEr 0 and counts as a zero pick; a missing pick is taken as 0 the same way.
    const Case cases[] = {
        {"inversion, converted reflected", pkFATomography, 11, 11, 0.5, 0.24, 0.48, 1, 0},
        {"inversion, head monotype", pkFATomography, 12, 12, 0.5, 0.24, 0.48, 0, 0},
        {"inversion, zero pick", pkFATomography, 0, 0, 0.0, -0.26, 0.0, 0, 1},
        {"inversion, negative pick", pkFATomography, 0, 0, -0.1, -0.36, 0.0, 0, 1},
        {"inversion, no pick", pkFATomography, 0, 0, std::nullopt, -0.26, 0.0, 0, 1},
        // An infinite time (from elsewhere: the tables take none) has no error at all.
        {"inversion, infinite pick", pkFATomography, 0, 0, HUGE_VAL, 0.0, 0.0, 0, 1},
        {"modelling, converted reflected", pkModelling, 11, 0, std::nullopt, 0.0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneRay w(c.kind, c.wave, c.observed, c.catalogueWave);
        w.dm.WriteRay(FivePoints(), 0.26f, 250.0f, -100.0f, 0.11f);
        EXPECT_EQ(w.dm.ZeroTimePicks(), c.zeroPicks);
        Table cat(w.p.fpNode, "raytime.db");
        cat.Open();
        // FW holds the job's wave, not the catalogue's: the modelling case writes 11 although its
        // pair is stored under wave 0.
        EXPECT_EQ(cat.FieldByName("FW").AsInteger(), c.wave);
        EXPECT_NEAR(cat.FieldByName("FEa").AsFloat(), c.fea, 1e-7);
        EXPECT_NEAR(cat.FieldByName("FEr").AsFloat(), c.fer, 1e-7);
        // FEr stays finite even for a zero observed time, because such picks get 0 instead of a
        // division.
        EXPECT_TRUE(std::isfinite(cat.FieldByName("FEr").AsFloat()));
        // Only an infinite observed time leaves FEa empty; every other case stores a value.
        EXPECT_EQ(cat.FieldByName("FEa").IsNull(), std::isinf(c.observed.value_or(0.0)));
        EXPECT_EQ(cat.FieldByName("FTo").IsNull(),
                  !c.observed || std::isinf(*c.observed) || c.kind == pkModelling);
        Table conv(w.p.fpNode, "convpoint.db");
        conv.Open();
        ASSERT_EQ(conv.RecordCount(), c.convPoints);
        if (c.convPoints == 1) {
            EXPECT_EQ(conv.FieldByName("FR").AsInteger(), 1);
            EXPECT_EQ(conv.FieldByName("FW").AsInteger(), 11);
            EXPECT_FLOAT_EQ(conv.FieldByName("FXs").AsFloat(), 250.0f);
            // The stored depth is not the convZ passed in: -100 becomes -100 + 1.8 × 0.5 = -99.1.
            EXPECT_FLOAT_EQ(conv.FieldByName("FZs").AsFloat(), -100.0f + 1.8f * 0.5f);
            EXPECT_FLOAT_EQ(conv.FieldByName("FTs").AsFloat(), 0.11f);
            EXPECT_EQ(conv.FieldByName("FNr").AsInteger(), kR1.id);
        }
    }
}

TEST(NazliResultTables, EmptyOnesAreDeletedFilledOnesKept)
{
    OneRay w(pkFATomography, 0, 0.5, 0);
    // The recording table is opened but nothing is recorded to it, and no conversion point is
    // written. Both end up empty and are removed, while the two written tables stay.
    ASSERT_TRUE(w.dm.OpenVideoTable());
    w.dm.WriteRay(FivePoints(), 0.26f, 0, 0, 0);
    w.dm.DeleteEmptyResultTables();
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(w.p.fpNode + "/raytime.db"));
    EXPECT_TRUE(fs::exists(w.p.fpNode + "/raypath.db"));
    EXPECT_FALSE(fs::exists(w.p.fpNode + "/video.db"));
    EXPECT_FALSE(fs::exists(w.p.fpNode + "/convpoint.db"));
}

// The cells are the owner nodes (not the bottom row, not the last vertical); a velocity the
// solver cannot take is named with its cell, in the words of the program's texts.
namespace
{

// Four verticals at x = 0, 100, 200, 300 of three nodes at z = -100, -50, 0, every node of
// velocity v but one.
BCQuasiGrid FourByThree(float v, int node, float nodeVelocity)
{
    BCQuasiGrid g;
    TIniModel m;
    m.domain = BCFRect(0.0f, 0.0f, 300.0f, -100.0f);
    m.Nx = 4;
    m.Nz = 3;
    EXPECT_TRUE(g.Init(m));
    std::vector<float>& velocity = *g.GetVVPtr();
    std::fill(velocity.begin(), velocity.end(), v);
    velocity[static_cast<std::size_t>(node)] = nodeVelocity;
    return g;
}

} // namespace

TEST(NazliModelCheck, CellVelocitiesTheSolverCannotTakeNameTheirCell)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::string zero = nazli::NazliString(nazli::sidZeroVelocity);
    const std::string notFinite = "Grid cell with infinite or undefined velocity is discovered "
                                  "in grid.   Application terminates.";
    const std::string belowRes = "Grid cell with velocity below resolution (0.00001 of the "
                                 "greatest velocity) is discovered in grid.   Application "
                                 "terminates.";
    const struct {
        const char* what;
        int node;
        float v;
        std::string text; // empty: the model passes
    } cases[] = {
        {"zero", 4, 0.0f,
         zero + "\nCell of vertical 1 and h-line 1 (upper-left node x = 100, z = -50), "
                "velocity 0."},
        {"negative", 5, -1500.0f,
         "Grid cell with negative velocity is discovered in grid.   Application terminates."
         "\nCell of vertical 1 and h-line 0 (upper-left node x = 100, z = 0), velocity -1500."},
        {"infinite", 7, kInf,
         notFinite + "\nCell of vertical 2 and h-line 1 (upper-left node x = 200, z = -50), "
                     "velocity inf."},
        {"not a number", 1, kNaN,
         notFinite + "\nCell of vertical 0 and h-line 1 (upper-left node x = 0, z = -50), "
                     "velocity nan."},
        {"so large that the others fall below the resolution", 8, 1e30f,
         belowRes + "\nCell of vertical 0 and h-line 1 (upper-left node x = 0, z = -50), "
                    "velocity 1500.\nGreatest: cell of vertical 2 and h-line 0 (upper-left node "
                    "x = 200, z = 0), velocity 1e+30."},
        {"zero on the bottom row, which owns no cell", 3, 0.0f, ""},
        {"zero on the last vertical, which owns no cell", 10, 0.0f, ""},
        {"every cell usable", 4, 1600.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the 1e30 case the resolution is 1e25. Every 1500 cell falls below it, and node 1 is
        // named first because cells are named in node order.
        EXPECT_EQ(nazli::CheckCellVelocities(FourByThree(1500.0f, c.node, c.v)), c.text);
    }
}

// One cell far faster than the project allows: that cell is named as too fast, not a sound
// cell as "below resolution". The other cells are said to fall below its resolution only when
// every one of them does; a node that owns no cell does not count.
TEST(NazliModelCheck, ACellBeyondTheProjectsRangeIsTheOneNamed)
{
    const std::string tooFast =
        "Grid cell with velocity above the project's velocity range is discovered in grid";
    const std::string named = ".   Application terminates.\nCell of vertical 2 and h-line 0 "
                              "(upper-left node x = 200, z = 0), velocity 1e+30.\nThe "
                              "project's velocity bound: 6000.";
    const std::string below = " (the other cells fall below its resolution)";
    const struct {
        const char* what;
        int second;  // a second node made fast, -1 for none
        float speed; // its velocity
        std::string text;
    } cases[] = {
        {"one fast cell", -1, 0.0f, tooFast + below + named},
        {"a second cell above its resolution", 4, 1e29f, tooFast + named},
        {"a second fast cell still below its resolution", 4, 1e24f, tooFast + below + named},
        {"a fast node of the bottom row, which owns no cell", 3, 1e29f, tooFast + below + named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cells are all 3452 apart from node 8 at 1e30, above the bound of 6000, which gives a
        // resolution of 1e25. The suffix "below" appears only when every other owner cell is under
        // 1e25: 1e29 at node 4 removes it, while 1e24 and the bottom-row node 3 leave it.
        BCQuasiGrid g = FourByThree(3452.0f, 8, 1e30f);
        if (c.second >= 0)
            (*g.GetVVPtr())[static_cast<std::size_t>(c.second)] = c.speed;
        EXPECT_EQ(nazli::CheckCellVelocities(g, 6000.0f), c.text);
    }
}

// A velocity the model table leaves empty is refused as missing, with its cell; an empty one
// on the bottom row, which owns no cell, is not used.
TEST(NazliModelCheck, AnEmptyVelocityIsMissingNotZero)
{
    struct Case {
        const char* what;
        int node;
        std::string text;
    };
    const Case cases[] = {
        {"a cell's node", 4,
         "Grid cell without velocity (empty in the model table) is discovered in grid.   "
         "Application terminates.\nCell of vertical 1 and h-line 1 (upper-left node x = 100, "
         "z = -50)."},
        {"the bottom row", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = qvtest::MakeTempDir("model");
        // A uniform 1500 model; the chosen node is then emptied in the saved table.
        BCQuasiGrid g = FourByThree(1500.0f, 0, 1500.0f);
        std::string error;
        ASSERT_TRUE(g.SaveModelDb(folder, false, 1, &error)) << error;
        qvdb::Query q(folder);
        // Table rows follow node order, so the record at offset node is that node's velocity.
        q.SetSql("UPDATE \"model.db\" SET FV = NULL WHERE rowid = (SELECT rowid FROM "
                 "\"model.db\" ORDER BY rowid LIMIT 1 OFFSET " +
                 std::to_string(c.node) + ")");
        q.ExecSql();
        BCQuasiGrid loaded;
        ASSERT_TRUE(loaded.LoadModelDb(folder, false, 1, false, &error)) << error;
        EXPECT_EQ(nazli::CheckMissingVelocities(loaded, folder), c.text);
    }
}

// A velocity far below what the project allows is refused whether one cell or every cell has
// it: the resolution comes from the project's upper bound when that is larger than the grid's
// own greatest velocity (a model of 1e-30 everywhere gave times near 1e32 s).
TEST(NazliModelCheck, OneRuleForASlowVelocityInSomeCellsOrInAll)
{
    const std::string belowRes = "Grid cell with velocity below resolution (0.00001 of the "
                                 "greatest velocity) is discovered in grid.   Application "
                                 "terminates.";
    const struct {
        const char* what;
        float everywhere;
        float inCell4;
        float projectVMax;
        std::string text; // empty: the model passes
    } cases[] = {
        {"every cell", 1e-30f, 1e-30f, 1500.0f,
         belowRes + "\nCell of vertical 0 and h-line 1 (upper-left node x = 0, z = -50), "
                    "velocity 1e-30.\nGreatest: the project's velocity bound 1500."},
        {"one cell", 1500.0f, 1e-30f, 1500.0f,
         belowRes + "\nCell of vertical 1 and h-line 1 (upper-left node x = 100, z = -50), "
                    "velocity 1e-30.\nGreatest: cell of vertical 0 and h-line 1 (upper-left "
                    "node x = 0, z = -50), velocity 1500."},
        {"every cell within the project's range", 0.02f, 0.02f, 1500.0f, ""},
        {"a project without bounds", 1e-30f, 1e-30f, 0.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With a bound of 1500 the resolution is 0.015. Thus 1e-30 fails everywhere or in one
        // cell, while 0.02 passes. With no bound the resolution comes from the grid's own
        // greatest, 1e-30, and 1e-35 passes the model.
        EXPECT_EQ(
            nazli::CheckCellVelocities(FourByThree(c.everywhere, 4, c.inCell4), c.projectVMax),
            c.text);
    }
}
