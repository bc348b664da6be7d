// The recount of "raycov.db": hand-made ray paths on a 30 x 20 model, and real rays of a traced
// node.
#include "resultviewers/forwardviewer/kelvo_data.h"

#include "foundation/dbtables/dbextrz.h"
#include "model/project/project.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

using qvdb::Value;

namespace
{

using Counts = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// Every record of "raycov.db" by its key.
std::map<std::int64_t, Counts> CoverageTable(const std::string& folder)
{
    // Opens the table by folder and file name alone. Records that share a key in field 0 would
    // leave only the last one in the map.
    qvdb::Table t(folder, "raycov.db");
    t.Open();
    std::map<std::int64_t, Counts> rows;
    for (; !t.Eof(); t.Next())
        rows[t.Fields(0).AsInteger()] = {t.FieldByName("FRc").AsInteger(),
                                         t.FieldByName("FRch").AsInteger(),
                                         t.FieldByName("FRcv").AsInteger()};
    return rows;
}

// The SQL texts run while it lives.
struct SqlTrace {
    SqlTrace()
    {
        // Collects the SQL text of each statement the tables run while this object lives. The
        // first argument of the hook is ignored.
        qvdb::SetSqlTraceHook(
            [this](const std::string&, const std::string& text) { texts.push_back(text); });
    }
    // The lambda captures this, so the hook is cleared here before the vector it writes into is
    // destroyed.
    ~SqlTrace() { qvdb::SetSqlTraceHook({}); }
    std::vector<std::string> texts;
};

// One point of a hand-made ray: the model cell it lies in and its x and z coordinates.
struct RayPoint {
    std::int64_t cell;
    double x;
    double z;
};

// A node whose rays are written by hand: ray 1 (0, 0) -> (3, -1) -> (4, -4) through cells 0, 7
// and 8; ray 2 a (2, 2) step into cell 101; ray 3 a single point; ray 4 ends in a cell the model
// does not have.
class HandRays : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // 30 x 20 gives 600 cells, so a newly created coverage table holds keys 0 to 599.
        nazlitest::ModelLayout m;
        m.nx = 30;
        m.nz = 20;
        node_ = std::make_unique<nazlitest::TestProject>(pkFATomography, m);
        project_ = std::make_unique<TCQV2Project>(node_->LoadProject());
        // Expected counts: ray 1's step (0,0)->(3,-1) moves 3 across and 1 down, so it counts as
        // horizontal in cell 7. Its step (3,-1)->(4,-4) moves 1 across and 3 down, so it counts as
        // vertical in cell 8. Ray 2's equal 2-and-2 step counts as vertical in cell 101. The first
        // point of every ray and the lone point of ray 3 add nothing, and ray 4's step into cell
        // 99999 is dropped.
        WriteRays({{{0, 0, 0}, {7, 3, -1}, {8, 4, -4}},
                   {{100, 10, -10}, {101, 12, -12}},
                   {{200, 50, -50}},
                   {{7, 20, -1}, {99999, 30, -1}}});
        Open();
    }

    // Creates both ray tables and fills them. The catalogue gets one record per ray, numbered from
    // 1. The path table gets one record per point, numbered from 0 within its ray and carrying the
    // point's coordinates and cell.
    void WriteRays(const std::vector<std::vector<RayPoint>>& rays)
    {
        qvdb::Table cat(node_->fpNode, "raytime.db");
        qvdb::Table path(node_->fpNode, "raypath.db");
        ASSERT_TRUE(CreateDBTable(&cat)) << qvdb::LastError();
        ASSERT_TRUE(CreateDBTable(&path)) << qvdb::LastError();
        cat.Open();
        path.Open();
        for (std::size_t r = 0; r < rays.size(); ++r) {
            const auto fr = static_cast<std::int64_t>(r + 1);
            cat.AppendRecord({Value(fr), Value(std::int64_t(1)), Value(0.0), Value(0.0),
                              Value(std::int64_t(101)), Value(double(r)), Value(0.0), Value(0.1),
                              Value(std::int64_t(0)), Value(0.1), Value(0.0), Value(0.0)});
            for (std::size_t i = 0; i < rays[r].size(); ++i) {
                const RayPoint& p = rays[r][i];
                path.AppendRecord({Value(fr), Value(std::int64_t(i)), Value(p.x), Value(p.z),
                                   Value(0.0), Value(p.cell), Value(std::int64_t(1)),
                                   Value(std::int64_t(1))});
            }
        }
    }

    void Open()
    {
        // Each call builds a fresh data object over the tables as they now stand. MakeSample must
        // succeed because RecountCoverage refuses to run without a loaded ray set.
        data_ = std::make_unique<TKelvoData>();
        data_->Attach(project_.get(), &node_->Grid());
        ASSERT_TRUE(data_->OpenTables()) << data_->LastError();
        ASSERT_EQ(data_->MakeSample(), TKelvoData::msDone) << data_->LastError();
    }

    std::unique_ptr<nazlitest::TestProject> node_;
    std::unique_ptr<TCQV2Project> project_;
    std::unique_ptr<TKelvoData> data_;
};

} // namespace

TEST_F(HandRays, ANewTableHoldsOneRecordPerCellWithTheHandCountedSegments)
{
    ASSERT_EQ(node_->Grid().GetGridSize().x, 30);
    ASSERT_EQ(node_->Grid().GetGridSize().y, 20);
    // With no table yet, the recount takes the creation path, which appends records and so must
    // run no UPDATE.
    ASSERT_FALSE(DBFileExists(node_->fpNode, "raycov.db"));
    SqlTrace trace;
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    EXPECT_TRUE(data_->CoverageValid);
    for (const auto& t : trace.texts)
        EXPECT_EQ(t.find("UPDATE"), std::string::npos) << t;

    const auto table = CoverageTable(node_->fpNode);
    ASSERT_EQ(table.size(), 600u);
    EXPECT_EQ(table.begin()->first, 0);
    EXPECT_EQ(table.rbegin()->first, 599);
    const std::map<std::int64_t, Counts> expected = {
        {7, {1, 1, 0}}, {8, {1, 0, 1}}, {101, {1, 0, 1}}};
    // Every other cell holds zeros, cells 0, 100 and 200 included, where rays only start or stay.
    // In every cell RC is the sum of RCh and RCv.
    for (const auto& [cell, counts] : table) {
        const auto it = expected.find(cell);
        EXPECT_EQ(counts, (it == expected.end() ? Counts{0, 0, 0} : it->second)) << cell;
        EXPECT_EQ(std::get<0>(counts), std::get<1>(counts) + std::get<2>(counts)) << cell;
    }
    EXPECT_EQ(data_->GetCoverageMaxima(), (std::array<std::int32_t, 3>{1, 1, 1}));

    // With an output pointer the call only reports the count and returns false; the -5 shows the
    // value was overwritten.
    std::int32_t out = -5;
    EXPECT_FALSE(data_->CoverageInRange(rckVertical, 8, 0, 0, &out));
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(data_->CoverageInRange(rckAll, 8, 1, 1));
    EXPECT_FALSE(data_->CoverageInRange(rckHorizontal, 8, 1, 1));
    // Cell 200 has a record holding zeros, so its count 0 lies within [0, 0].
    EXPECT_TRUE(data_->CoverageInRange(rckAll, 200, 0, 0));
    EXPECT_FALSE(data_->CoverageInRange(rckAll, 600, 0, 0)); // no record
    EXPECT_EQ(data_->GetCoverageText(7), "RC:   1\nRCh: 1\nRCv: 0");
    // A cell with no record reads as zeros in the hint text.
    EXPECT_EQ(data_->GetCoverageText(600), "RC:   0\nRCh: 0\nRCv: 0");
}

TEST_F(HandRays, AnExistingTableIsResetOnItsOwnConnectionAndRecountedAlike)
{
    // The second recount finds the table and takes the reset path: one UPDATE zeroes every record,
    // then only nonzero cells are rewritten.
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    const auto first = CoverageTable(node_->fpNode);
    SqlTrace trace;
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    EXPECT_EQ(CoverageTable(node_->fpNode), first);
    EXPECT_EQ(data_->GetCoverageMaxima(), (std::array<std::int32_t, 3>{1, 1, 1}));
    int resets = 0;
    for (const auto& t : trace.texts)
        if (t.find("UPDATE") != std::string::npos) {
            ++resets;
            EXPECT_EQ(t, "UPDATE  \"raycov.db\"\nSET FRc = 0,  FRch = 0, FRcv = 0");
        }
    EXPECT_EQ(resets, 1);
}

TEST_F(HandRays, AFailedWriteLeavesTheEarlierCountsAndTheCoverageInvalid)
{
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    const auto before = CoverageTable(node_->fpNode);

    // Ray 1 goes on into cell 8 once more, and cell 9 appears.
    data_.reset();
    // Ray 1 gains a vertical step (4,-4)->(4,-10) in cell 8 and a horizontal step (4,-10)->(5,-10)
    // in cell 9. Rays 3 and 4 are no longer written.
    WriteRays({{{0, 0, 0}, {7, 3, -1}, {8, 4, -4}, {8, 4, -10}, {9, 5, -10}},
               {{100, 10, -10}, {101, 12, -12}}});
    Open();
    // On the reset path the hook runs only before each nonzero cell is written. So n == 1 throws
    // at the second write, after the UPDATE, inside the uncommitted transaction.
    data_->SetCoverageHookForTesting([](std::int64_t n) {
        if (n == 1)
            throw std::runtime_error("disk full");
    });
    EXPECT_FALSE(data_->RecountCoverage());
    EXPECT_EQ(data_->LastError(), "disk full");
    EXPECT_FALSE(data_->CoverageValid);
    EXPECT_EQ(data_->GetCoverageMaxima(), (std::array<std::int32_t, 3>{0, 0, 0}));
    // The failed write leaves the counts of the first recount in the table.
    EXPECT_EQ(CoverageTable(node_->fpNode), before);

    data_->SetCoverageHookForTesting({});
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    const auto after = CoverageTable(node_->fpNode);
    // Cell 8 now holds two vertical segments, so the maxima become {2, 1, 2}.
    EXPECT_EQ(after.at(8), (Counts{2, 0, 2}));
    EXPECT_EQ(after.at(9), (Counts{1, 1, 0}));
    EXPECT_EQ(data_->GetCoverageMaxima(), (std::array<std::int32_t, 3>{2, 1, 2}));
}

TEST_F(HandRays, AFailedCreationLeavesNoTableBehind)
{
    // On the creation path the hook runs before every cell, so this throws after 300 of the 600
    // appends.
    data_->SetCoverageHookForTesting([](std::int64_t n) {
        if (n == 300)
            throw std::runtime_error("disk full");
    });
    EXPECT_FALSE(data_->RecountCoverage());
    EXPECT_FALSE(data_->CoverageValid);
    // An empty table left here would make the next recount find no record to count into.
    EXPECT_FALSE(DBFileExists(node_->fpNode, "raycov.db"));
    data_->SetCoverageHookForTesting({});
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    EXPECT_EQ(CoverageTable(node_->fpNode).size(), 600u);
}

TEST_F(HandRays, ATableThatCannotBeCreatedLeavesTheCoverageInvalid)
{
    // A folder under a file: nothing can be made there.
    data_->p_tabRC.SetDatabaseName(qvdb::TableFilePath(node_->fpNode, "raytime.db"));
    EXPECT_FALSE(data_->RecountCoverage());
    EXPECT_FALSE(data_->CoverageValid);
    EXPECT_NE(data_->LastError().find("cannot be created"), std::string::npos)
        << data_->LastError();
}

TEST_F(HandRays, ARecordMissingFromAnExistingTableGetsNothing)
{
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    // Closing all the viewer's tables, the coverage table included, frees raycov.db for the
    // separate edit. It also ends the ray set, so a new sample is needed before recounting.
    data_->CloseTables(true, true);
    {
        qvdb::Table t(node_->fpNode, "raycov.db");
        t.Open();
        ASSERT_TRUE(t.FindKey({Value(std::int64_t(8))}));
        t.Delete();
    }
    ASSERT_EQ(data_->MakeSample(), TKelvoData::msDone) << data_->LastError();
    ASSERT_TRUE(data_->RecountCoverage()) << data_->LastError();
    const auto table = CoverageTable(node_->fpNode);
    EXPECT_EQ(table.size(), 599u);
    EXPECT_EQ(table.count(8), 0u);
    EXPECT_FALSE(data_->CoverageInRange(rckAll, 8, 0, 0));
    EXPECT_EQ(data_->GetCoverageText(8), "RC:   0\nRCh: 0\nRCv: 0");
    // The maxima still read 1 each, because cell 101 carries a vertical count of 1 just as the
    // deleted cell 8 did.
    EXPECT_EQ(data_->GetCoverageMaxima(), (std::array<std::int32_t, 3>{1, 1, 1}));
}

// Real rays: the counts add up to the segments of the ray set inside the model.
TEST(TracedCoverage, CountsAddUpToTheSegmentsOfTheCurrentRaySet)
{
    nazlitest::ModelLayout m;
    m.nx = 21;
    m.nz = 5;
    // A 21 x 5 model. The forward run traces rays between surface sources and receivers, each
    // couple's time being its offset divided by 2000.
    nazlitest::TestProject node(pkFATomography, m);
    const auto sources = nazlitest::SurfaceStations(50, 950, 300, 1);
    const auto receivers = nazlitest::SurfaceStations(0, 900, 150, 101);
    node.SetSpread(sources, receivers);
    node.AddAllCouples(0, sources, receivers,
                       [](const nazlitest::Station& s, const nazlitest::Station& r) {
                           return std::fabs(double(r.x) - double(s.x)) / 2000.0;
                       });
    const auto run = nazlitest::RunForward(node.fpNode);
    ASSERT_EQ(run.startUp, 0);
    ASSERT_FALSE(run.jobs.empty());
    ASSERT_EQ(run.jobs[0].result, nazli::trSolved);
    const TCQV2Project project = node.LoadProject();

    // The expected counts, straight from the ray path table.
    const TPoint size = node.Grid().GetGridSize();
    const std::int64_t cells = std::int64_t(size.x) * size.y;
    std::int64_t segments = 0;
    {
        qvdb::Table path(node.fpNode, "raypath.db");
        path.Open();
        // A point adds one segment when the point before it belongs to the same ray and its own
        // cell lies inside the model. Starting at -1 means the first point never counts.
        std::int64_t ray = -1;
        for (; !path.Eof(); path.Next()) {
            const std::int64_t fr = path.FieldByName("FR").AsInteger();
            const std::int64_t cell = path.FieldByName("FAi").AsInteger();
            if (fr == ray && cell >= 0 && cell < cells)
                ++segments;
            ray = fr;
        }
    }
    ASSERT_GT(segments, 0);

    TKelvoData data;
    data.Attach(&project, &node.Grid());
    ASSERT_TRUE(data.OpenTables()) << data.LastError();
    ASSERT_EQ(data.MakeSample(), TKelvoData::msDone) << data.LastError();
    ASSERT_TRUE(data.RecountCoverage()) << data.LastError();
    const auto table = CoverageTable(node.fpNode);
    ASSERT_EQ(static_cast<std::int64_t>(table.size()), cells);
    std::int64_t total = 0;
    std::array<std::int64_t, 3> maxima{0, 0, 0};
    for (const auto& [cell, c] : table) {
        EXPECT_EQ(std::get<0>(c), std::get<1>(c) + std::get<2>(c)) << cell;
        total += std::get<0>(c);
        maxima = {std::max(maxima[0], std::get<0>(c)), std::max(maxima[1], std::get<1>(c)),
                  std::max(maxima[2], std::get<2>(c))};
    }
    // Every in-model segment of the whole ray set is counted exactly once across the cells.
    EXPECT_EQ(total, segments);
    const auto got = data.GetCoverageMaxima();
    EXPECT_EQ((std::array<std::int64_t, 3>{got[0], got[1], got[2]}), maxima);

    // A sample of one source: the maxima are those of the last recount, not the largest seen.
    data.GetQueryData().ParseIdList("1", 'S');
    ASSERT_EQ(data.MakeSample(), TKelvoData::msDone) << data.LastError();
    ASSERT_TRUE(data.RecountCoverage()) << data.LastError();
    std::int64_t sampled = 0;
    std::int32_t largest = 0;
    for (const auto& [cell, c] : CoverageTable(node.fpNode)) {
        sampled += std::get<0>(c);
        largest = std::max<std::int32_t>(largest, static_cast<std::int32_t>(std::get<0>(c)));
    }
    EXPECT_GT(sampled, 0);
    EXPECT_LT(sampled, total);
    EXPECT_EQ(data.GetCoverageMaxima()[0], largest);
}
