/*
 * Checks TKelvoData against real forward-problem nodes. ForwardNode traces rays once through a
 * uniform model for the whole suite and tests the sample SQL, the spread marks, the sampled
 * sources and receivers, the control values and the TX curves over them. HandNode writes small
 * catalogue and path tables by hand for each test, so statistics, TX splits, quoted folder names
 * and failures can be checked against known numbers. The last test samples a subgrid in a gradient
 * model. Tables are read back as maps by field name, and SqlTrace records the SQL texts run while
 * a step executes.
 */
#include "resultviewers/forwardviewer/kelvo_data.h"

#include "foundation/dbtables/dbextrz.h"
#include "model/project/project.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using qvdb::Value;

namespace
{

// Sources 1..10 at x = 50, 150 ... 950 and receivers 101..110 at x = 0, 100 ... 900, all on the
// surface of a 2000 m/s model: every source but the last has receivers on both sides.
const std::vector<nazlitest::Station> kSources = nazlitest::SurfaceStations(50, 950, 100, 1);
const std::vector<nazlitest::Station> kReceivers = nazlitest::SurfaceStations(0, 900, 100, 101);
constexpr double kV = 2000.0;

// The added term is 0.002 * id - 0.01, so source 1 is shifted by -0.008, source 5 by 0 and source
// 10 by +0.01, on top of the straight-line time.
double Observed(const nazlitest::Station& s, const nazlitest::Station& r)
{
    // Residuals of both signs, growing with the source id.
    return std::fabs(double(r.x) - double(s.x)) / kV + 0.002 * s.id - 0.01;
}

// A point whose x is the largest float tells every TKelvoData iterator to start from its first
// element.
BCFPoint First()
{
    return BCFPoint(FLT_MAX, 0.0f, 0.0f);
}

// Every record of a table, by field name.
std::vector<std::map<std::string, Value>> Rows(const std::string& folder, const std::string& name)
{
    // Opens the table fresh and walks it from its first record, so it sees what the code under
    // test has written and committed.
    qvdb::Table t(folder, name);
    t.Open();
    std::vector<std::map<std::string, Value>> rows;
    for (; !t.Eof(); t.Next()) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < t.FieldCount(); ++i)
            row[t.Fields(i).Name()] = t.Fields(i).AsValue();
    }
    return rows;
}

// Only double and int64 values are numbers here; a null or a string reads as 0.0, so a missing FNs
// or FW counts as 0.
double Num(const Value& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return double(*i);
    return 0.0;
}

// The set collapses duplicates: thirty rays from three sources give three ids.
std::set<int> SourcesOf(const std::vector<std::map<std::string, Value>>& rows)
{
    std::set<int> ids;
    for (const auto& r : rows)
        ids.insert(int(Num(r.at("FNs"))));
    return ids;
}

// The SQL texts run while it lives.
class SqlTrace
{
  public:
    // The hook gets two strings and only the SQL text, the second one, is kept.
    SqlTrace()
    {
        qvdb::SetSqlTraceHook(
            [this](const std::string&, const std::string& text) { texts.push_back(text); });
    }
    // The destructor clears the hook because the installed lambda captures this and would outlive
    // the object otherwise.
    ~SqlTrace() { qvdb::SetSqlTraceHook({}); }
    // rfind(head, 0) == 0 is a prefix test, so a head must match the builder's spacing exactly,
    // double spaces included.
    std::vector<std::string> Starting(const std::string& head) const
    {
        std::vector<std::string> out;
        for (const auto& t : texts)
            if (t.rfind(head, 0) == 0)
                out.push_back(t);
        return out;
    }
    std::vector<std::string> texts;
};

// Splits on '\n' only; a text without a newline gives one line, and a trailing newline would add
// an empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));
    return lines;
}

// A forward-problem node with real rays, traced once for every test.
class ForwardNode : public ::testing::Test
{
  protected:
    // Runs once for all ForwardNode tests: a 21 by 5 model at 2000 m/s, every source paired with
    // every receiver on wave 0, giving 100 rays. Throwing makes every test of the suite fail
    // rather than run on a node without computed times.
    static void SetUpTestSuite()
    {
        nazlitest::ModelLayout m;
        m.nx = 21;
        m.nz = 5;
        m.velocity = [](double, double) { return kV; };
        node_ = new nazlitest::TestProject(pkFATomography, m);
        node_->SetSpread(kSources, kReceivers);
        node_->AddAllCouples(0, kSources, kReceivers, Observed);
        const auto run = nazlitest::RunForward(node_->fpNode);
        if (run.startUp != 0 || run.jobs.empty() || run.jobs[0].result != nazli::trSolved)
            throw std::runtime_error("the forward run of the fixture failed");
        // The project is loaded after the forward run so it sees the solved node.
        project_ = new TCQV2Project(node_->LoadProject());
    }
    static void TearDownTestSuite()
    {
        delete project_;
        delete node_;
    }

    // Each test gets a new TKelvoData, but the node's tables persist across tests, so marks and
    // columns written by one test stay in place for the next.
    void SetUp() override
    {
        data_ = std::make_unique<TKelvoData>();
        data_->Attach(project_, &node_->Grid());
        ASSERT_TRUE(data_->OpenTables()) << data_->LastError();
    }

    TCQueryData& Plan() { return data_->GetQueryData(); }
    std::vector<std::map<std::string, Value>> Sample() const
    {
        return Rows(node_->fpNode, "rtmp.db");
    }
    std::vector<std::map<std::string, Value>> Catalogue() const
    {
        return Rows(node_->fpNode, "raytime.db");
    }
    // Only an FM holding the string "+" counts; a null mark or any other text, such as "1", is
    // left out.
    std::set<int> Marked(const std::string& table) const
    {
        std::set<int> ids;
        for (const auto& r : Rows(node_->obsNode, table))
            if (std::holds_alternative<std::string>(r.at("FM")) &&
                std::get<std::string>(r.at("FM")) == "+")
                ids.insert(int(Num(r.at("FN"))));
        return ids;
    }
    // Walks the sampled sources ('S') or receivers of the current ray set from the first one.
    std::vector<int> Sampled(char kind)
    {
        std::vector<int> ids;
        BCFPoint p = First();
        int id = 0;
        while (data_->NextSampledSR(kind, p, &id))
            ids.push_back(id);
        return ids;
    }

    static nazlitest::TestProject* node_;
    static TCQV2Project* project_;
    std::unique_ptr<TKelvoData> data_;
};

nazlitest::TestProject* ForwardNode::node_ = nullptr;
TCQV2Project* ForwardNode::project_ = nullptr;

// Sources 2, 5 and 6 over waves 0 and 10: the only wave traced is 0, so the sample holds 3 sources
// times 10 receivers, 30 rays.
TEST_F(ForwardNode, SampleQueryIsBuiltLineByLineAndReturnsTheRaysOfTheMarkedSources)
{
    Plan().Waves = "0,10";
    Plan().ParseIdList("2,5-6", 'S');
    SqlTrace trace;
    ASSERT_EQ(data_->MakeSample(), 0) << data_->LastError();

    // Marking the spread records runs other statements; exactly one text starts as the sample
    // query.
    const auto queries = trace.Starting("SELECT  * FROM");
    ASSERT_EQ(queries.size(), 1u);
    const std::vector<std::string> expected = {
        "SELECT  * FROM  \"raytime.db\"",
        "WHERE",
        "(",
        "   FW IN (0,10)",
        ")",
        "AND",
        "(",
        "   FNs  IN",
        "   (",
        "       SELECT  FN  FROM \"" + qvdb::TableFilePath(node_->obsNode, "src.db") + "\"",
        "       WHERE FM IS NOT NULL",
        "   )",
        ")",
        "ORDER BY FW, FNs, FXr",
    };
    EXPECT_EQ(Lines(queries[0]), expected);

    const auto sample = Sample();
    EXPECT_EQ(sample.size(), 3 * kReceivers.size());
    EXPECT_EQ(SourcesOf(sample), (std::set<int>{2, 5, 6}));
    // Counts independently how many catalogue rows belong to sources 2, 5 or 6, so the sample must
    // be neither smaller nor larger than that.
    std::size_t fromCatalogue = 0;
    for (const auto& r : Catalogue())
        fromCatalogue +=
            SourcesOf({r}).count(2) + SourcesOf({r}).count(5) + SourcesOf({r}).count(6);
    EXPECT_EQ(sample.size(), fromCatalogue);
    // The sample must follow the query's ORDER BY FW, FNs, FXr; tuples compare field by field, and
    // equal keys are allowed.
    for (std::size_t i = 1; i < sample.size(); ++i) {
        const auto key = [](const auto& r) {
            return std::tuple(Num(r.at("FW")), Num(r.at("FNs")), Num(r.at("FXr")));
        };
        EXPECT_LE(key(sample[i - 1]), key(sample[i])) << i;
    }
    EXPECT_TRUE(data_->HasSample());
    EXPECT_EQ(data_->GetCurrentCount(), int(sample.size()));
    EXPECT_EQ(Marked("src.db"), (std::set<int>{2, 5, 6}));
    EXPECT_EQ(Sampled('S'), (std::vector<int>{2, 5, 6}));
    EXPECT_EQ(Sampled('R').size(), kReceivers.size());
    // Two point queries ran while the trace lived: one for the sampled sources and one for the
    // sampled receivers.
    EXPECT_EQ(trace.Starting("SELECT  FN, FX, FZ  FROM").size(), 2u);
}

// SrcJ 3 and SrcK 2 mark sources 2, 2 + 3 and 2 + 6; the next one, 11, is past the last source,
// 10.
TEST_F(ForwardNode, StepMarksEveryJthSourceFromTheKth)
{
    Plan().SrcJ = 3;
    Plan().SrcK = 2;
    ASSERT_TRUE(data_->MarkSpreadRecords('S')) << data_->LastError();
    EXPECT_EQ(Marked("src.db"), (std::set<int>{2, 5, 8}));
    // MakeSample marks the spread again from the same plan, so the sample has the same three
    // sources.
    ASSERT_EQ(data_->MakeSample(), 0) << data_->LastError();
    EXPECT_EQ(SourcesOf(Sample()), (std::set<int>{2, 5, 8}));
}

TEST_F(ForwardNode, IdRangesStopAfterTheLastRange)
{
    qvdb::Table src(node_->obsNode, "src.db");
    src.Open();
    // Clearing FM first means that only MarkIdRanges can produce the marks checked below.
    ASSERT_TRUE(NullifyField(&src, "FM"));
    // Records 1..7 are read, and 8, whose id ends the walk; 9 and 10 are never reached.
    EXPECT_EQ(MarkIdRanges(src, {{2, 4}, {7, 7}}), 8);
    src.Close();
    EXPECT_EQ(Marked("src.db"), (std::set<int>{2, 3, 4, 7}));
}

// Record 3 gets the mark "1" so the test can show that an empty plan leaves existing marks alone.
TEST_F(ForwardNode, EmptyPlanTakesTheCatalogueAndMarksNothing)
{
    {
        qvdb::Table src(node_->obsNode, "src.db");
        src.Open();
        ASSERT_TRUE(src.FindKey({Value(std::int64_t(3))}));
        src.Edit();
        src.FieldByName("FM").SetString("1");
        src.Post();
    }
    // Both an empty plan and AllRays, even with a source list, must skip every UPDATE and the
    // sample query and take the catalogue itself as the ray set, indexed by WNsXr, with all 10
    // times 10 rays and every source and receiver sampled.
    for (const bool allRays : {false, true}) {
        Plan() = TCQueryData();
        if (allRays) {
            Plan().AllRays = true;
            Plan().ParseIdList("4", 'S');
        }
        SqlTrace trace;
        ASSERT_EQ(data_->MakeSample(), 0) << data_->LastError();
        EXPECT_TRUE(trace.Starting("UPDATE").empty());
        EXPECT_TRUE(trace.Starting("SELECT  * FROM").empty());
        EXPECT_FALSE(data_->HasSample());
        EXPECT_TRUE(data_->HasRaySet());
        EXPECT_EQ(data_->p_tabCat.IndexName(), "WNsXr");
        EXPECT_EQ(data_->GetCurrentCount(), data_->CatalogueCount());
        EXPECT_EQ(data_->CatalogueCount(), int(kSources.size() * kReceivers.size()));
        EXPECT_EQ(Sampled('S').size(), kSources.size());
        EXPECT_EQ(Sampled('R').size(), kReceivers.size());
    }
    // rows[2] is the third record, source 3, whose "1" survived both passes.
    const auto rows = Rows(node_->obsNode, "src.db");
    EXPECT_EQ(std::get<std::string>(rows[2].at("FM")), "1");
}

// Source 2 is sampled first; then a plan matching no source (20 to 30) and a copy that throws must
// both leave "rtmp.db" as it was.
TEST_F(ForwardNode, EmptyOrFailedSampleLeavesThePreviousOne)
{
    Plan().ParseIdList("2", 'S');
    ASSERT_EQ(data_->MakeSample(), 0) << data_->LastError();
    const auto before = Sample();
    ASSERT_EQ(SourcesOf(before), (std::set<int>{2}));

    Plan().ParseIdList("20-30", 'S');
    EXPECT_EQ(data_->MakeSample(), 1);
    // An empty result (1) leaves no ray set open, although the previous sample still sits in the
    // table.
    EXPECT_FALSE(data_->HasRaySet());
    EXPECT_EQ(Sample(), before);

    Plan().ParseIdList("3", 'S');
    // The hook throws at row 4, the fifth row copied, so part of source 3's rays would already be
    // copied if the copy were not undone.
    data_->SetCopyHookForTesting([](std::int64_t row) {
        if (row == 4)
            throw std::runtime_error("disk full");
    });
    EXPECT_EQ(data_->MakeSample(), -2);
    EXPECT_EQ(data_->LastError(), "disk full");
    EXPECT_EQ(Sample(), before);
    int wave = 0;
    // After the failure no ray set is open, so the ray iterator ends at once.
    EXPECT_FALSE(data_->NextRay(true, wave));

    // With the hook removed the same plan succeeds, so the failure came only from the hook.
    data_->SetCopyHookForTesting({});
    ASSERT_EQ(data_->MakeSample(), 0) << data_->LastError();
    EXPECT_EQ(SourcesOf(Sample()), (std::set<int>{3}));
}

// Each case puts a bad value in one place: a negative bound or "-0" for an absolute mode, or text
// that would close a parenthesis inside the residual bound or the wave list.
TEST_F(ForwardNode, ValuesThatCannotReachSqlFailTheSampleBeforeAnySql)
{
    const struct {
        std::int16_t mode;
        const char* l;
        const char* r;
        const char* waves;
    } cases[] = {
        {TCQueryData::emAbsEa, "", "-0.5", ""},
        {TCQueryData::emAbsEr, "-0", "", ""},
        {TCQueryData::emEa, "0.1) OR (1=1", "", ""},
        {TCQueryData::emEa, "", "", "0) OR (1=1"},
    };
    for (const auto& c : cases) {
        Plan() = TCQueryData();
        Plan().ErrMode = c.mode;
        Plan().L = c.l;
        Plan().R = c.r;
        Plan().Waves = c.waves;
        Plan().ParseIdList("2", 'S');
        SqlTrace trace;
        EXPECT_EQ(data_->MakeSample(), -1) << c.l << c.r << c.waves;
        // The streamed message is evaluated only when the expectation fails, that is, when texts
        // is not empty.
        EXPECT_TRUE(trace.texts.empty()) << trace.texts.front();
    }
    // Asking for the subgrid on the fixture's grid fails with -1, and the reason names the
    // subgrid.
    Plan() = TCQueryData();
    Plan().Subgrid = true;
    EXPECT_EQ(data_->MakeSample(), -1);
    EXPECT_NE(data_->LastError().find("subgrid"), std::string::npos);
}

// emAbsEa with L 0.005 and R 0.009 keeps rays whose |FEa| lies between them, both ends included.
TEST_F(ForwardNode, ResidualWindowSelectsByTheAbsoluteResidual)
{
    Plan().ErrMode = TCQueryData::emAbsEa;
    Plan().L = "0.005";
    Plan().R = "0.009";
    ASSERT_EQ(data_->MakeSample(), 0) << data_->LastError();
    std::size_t expected = 0;
    for (const auto& r : Catalogue()) {
        const double ea = std::fabs(Num(r.at("FEa")));
        expected += ea >= 0.005 && ea <= 0.009;
    }
    const auto sample = Sample();
    // A window that caught no ray would make the count check pass trivially, so an empty
    // expectation stops the test.
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(sample.size(), expected);
    for (const auto& r : sample) {
        EXPECT_GE(std::fabs(Num(r.at("FEa"))), 0.005);
        EXPECT_LE(std::fabs(Num(r.at("FEa"))), 0.009);
    }
}

TEST_F(ForwardNode, ControlValuesAgreeWithTheTables)
{
    // This test relies on being the first to fill the cell columns of the shared node; the check
    // fails if FCol and FRow were already written.
    ASSERT_TRUE(data_->CellColumnsMissing());
    int rayMax = 0;
    ASSERT_TRUE(data_->FillRayCells(rayMax)) << data_->LastError();
    std::map<std::int64_t, int> points;
    for (const auto& p : Rows(node_->fpNode, "raypath.db")) {
        ++points[std::int64_t(Num(p.at("FR")))];
        // Each point's FCol and FRow must be the column and row the grid gives for its cell FAi.
        const TPoint cr = node_->Grid().GetColRow(int(Num(p.at("FAi"))));
        EXPECT_EQ(Num(p.at("FCol")), cr.x);
        EXPECT_EQ(Num(p.at("FRow")), cr.y);
    }
    int longest = 0;
    for (const auto& [ray, n] : points)
        longest = std::max(longest, n);
    EXPECT_EQ(rayMax, longest);
    EXPECT_GT(rayMax, 2);
    EXPECT_FALSE(data_->CellColumnsMissing());
    // A second instance opened after the fill sees the columns as present, so the flag is read
    // from the table when the tables are opened.
    TKelvoData again;
    again.Attach(project_, &node_->Grid());
    ASSERT_TRUE(again.OpenTables());
    EXPECT_FALSE(again.CellColumnsMissing());

    // Each source has one ray to each of the 10 receivers on its only wave, so the most rays per
    // shot is 10.
    EXPECT_EQ(data_->GetMaxRaysPerShot(), int(kReceivers.size()));
    std::string waves;
    ASSERT_TRUE(data_->GetWaveList(waves));
    EXPECT_EQ(waves, "0");
    double tmax = 0.0;
    double ermax = 0.0;
    for (const auto& r : Catalogue()) {
        tmax = std::max({tmax, Num(r.at("FTc")), Num(r.at("FTo"))});
        ermax = std::max(ermax, std::fabs(Num(r.at("FEr"))));
    }
    float got = 0.0f;
    ASSERT_TRUE(data_->GetMaxTime(got));
    EXPECT_FLOAT_EQ(got, float(tmax));
    // The longest offset, source 10 at 950 m to the receiver at 0, at 2000 m/s.
    EXPECT_NEAR(got, 950.0 / kV + 0.002 * 10 - 0.01, 1e-6);
    // An empty plan makes the catalogue the ray set, so the largest relative error is taken over
    // every ray.
    ASSERT_EQ(data_->MakeSample(), 0);
    EXPECT_NEAR(data_->GetMaxAbsRelError(), ermax, 1e-12);

    // Every ray of the set, with all its points.
    int wave = -1;
    int rays = 0;
    // NextRay moves through the catalogue, so the current ray number is read from p_tabCat and its
    // point count is compared with the path table.
    for (bool first = true; data_->NextRay(first, wave); first = false) {
        EXPECT_EQ(wave, 0);
        int n = 0;
        for (BCFPoint p = First(); data_->NextRayPoint(p);)
            ++n;
        const auto ray = std::int64_t(data_->p_tabCat.FieldByName("FR").AsInteger());
        EXPECT_EQ(n, points[ray]) << ray;
        ++rays;
    }
    EXPECT_EQ(rays, data_->CatalogueCount());
}

// Curves split by wave, source and side: side 0 holds the receivers at or to the right of the
// source, side 1 those to its left.
TEST_F(ForwardNode, TXCurvesSplitByWaveSourceAndSide)
{
    ASSERT_EQ(data_->MakeSample(), 0);
    std::map<int, float> sourceX;
    for (const auto& s : kSources)
        sourceX[s.id] = s.x;
    int curves = 0;
    int points = 0;
    int wave = -1;
    for (bool first = true; data_->FirstTXCurve(first, wave); first = false) {
        const TCTXCurveKey key = data_->CurrentTXKey();
        EXPECT_EQ(wave, 0);
        float previous = -FLT_MAX;
        int n = 0;
        for (BCFPoint p = First(); data_->NextTXPoint(true, p); ++n) {
            EXPECT_EQ(p.x >= sourceX[key.Source] ? 0 : 1, key.Side) << key.Source;
            // Points of a curve come in ascending x.
            EXPECT_GE(p.x, previous);
            previous = p.x;
            // A computed time through a uniform model is the straight-line time.
            EXPECT_NEAR(p.y, std::fabs(p.x - sourceX[key.Source]) / kV, 0.004) << key.Source;
        }
        EXPECT_GT(n, 0);
        points += n;
        ++curves;
        // Stops the test if FirstTXCurve never reports its end.
        ASSERT_LT(curves, 100);
    }
    // Sources 1..9 have receivers on both sides, source 10 on its left only.
    EXPECT_EQ(curves, 19);
    EXPECT_EQ(points, data_->CatalogueCount());
}

// A forward-problem node whose residuals are written directly.
class HandNode : public ::testing::Test
{
  protected:
    // No forward run takes place: an 11 by 3 model in a new project per test, with tables written
    // by WriteRays.
    void SetUp() override
    {
        nazlitest::ModelLayout m;
        m.nx = 11;
        m.nz = 3;
        node_ = std::make_unique<nazlitest::TestProject>(pkFATomography, m);
        project_ = node_->LoadProject();
    }

    // Rays at x = 100 i with Ea = ea[i], Er = Ea / 1, To = 0.5, Tc = To - Ea.
    void WriteRays(const std::vector<double>& ea)
    {
        qvdb::Table cat(node_->fpNode, "raytime.db");
        ASSERT_TRUE(CreateDBTable(&cat)) << qvdb::LastError();
        qvdb::Table path(node_->fpNode, "raypath.db");
        ASSERT_TRUE(CreateDBTable(&path)) << qvdb::LastError();
        cat.Open();
        path.Open();
        for (std::size_t i = 0; i < ea.size(); ++i) {
            const auto fr = std::int64_t(i + 1);
            const double to = 0.5;
            cat.AppendRecord({fr, std::int64_t(1), 0.0, 0.0, std::int64_t(100 + fr), 100.0 * fr,
                              0.0, to, std::int64_t(0), to - ea[i], ea[i], ea[i] / to});
            path.AppendRecord({fr, std::int64_t(1), 100.0 * fr, 0.0, 0.0, std::int64_t(0)});
        }
    }

    // AllRays makes the catalogue the current ray set without a sample query.
    std::unique_ptr<TKelvoData> Open()
    {
        auto data = std::make_unique<TKelvoData>();
        data->Attach(&project_, &node_->Grid());
        EXPECT_TRUE(data->OpenTables()) << data->LastError();
        data->GetQueryData().AllRays = true;
        EXPECT_EQ(data->MakeSample(), 0) << data->LastError();
        return data;
    }

    std::unique_ptr<nazlitest::TestProject> node_;
    TCQV2Project project_;
};

TEST_F(HandNode, StatisticsOfTheWholeSetAndOfAWindow)
{
    // Ea of 1 to 5: Sum is checked against the mean, 15 / 5 = 3, and Dev against the population
    // deviation, sqrt((4 + 1 + 0 + 1 + 4) / 5) = sqrt 2. Er is twice Ea, giving 6 and 2 sqrt 2.
    WriteRays({1.0, 2.0, 3.0, 4.0, 5.0});
    auto data = Open();
    data->ComputeStatistics(std::nullopt);
    const TCResidualStats& all = data->GetStatsAccumulator();
    EXPECT_FALSE(data->StatisticsWindowed());
    EXPECT_EQ(all.Count[0], 5);
    EXPECT_DOUBLE_EQ(all.Ea[0].Sum, 3.0);
    EXPECT_DOUBLE_EQ(all.Ea[0].Dev, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(all.Er[0].Sum, 6.0);
    EXPECT_DOUBLE_EQ(all.Er[0].Dev, 2 * std::sqrt(2.0));

    // X from 150 to 350 holds the rays at 200 and 300; Tc = 0.5 - Ea is -1.5 and -2.5, To 0.5.
    data->ComputeStatistics(BCFRect(150.0f, 0.6f, 350.0f, -3.0f));
    const TCResidualStats& local = data->GetStatsAccumulator();
    EXPECT_TRUE(data->StatisticsWindowed());
    EXPECT_EQ(local.Count[0], 2);
    EXPECT_DOUBLE_EQ(local.Ea[0].Sum, 2.5);
    EXPECT_DOUBLE_EQ(local.Ea[0].Dev, 0.5);
    // The filter is off again.
    EXPECT_EQ(data->GetCurrentCount(), 5);

    qvtest::ClearMessageLog();
    // X from 2000 to 3000 holds no ray: one beep is logged, the statistics are still flagged as
    // windowed with a count of 0, and the ray set is unfiltered afterwards.
    data->ComputeStatistics(BCFRect(2000.0f, 0.6f, 3000.0f, -3.0f));
    EXPECT_EQ(qvtest::MessageLogLines(), (std::vector<std::string>{"beep\t\t"}));
    EXPECT_TRUE(data->StatisticsWindowed());
    EXPECT_EQ(data->GetStatsAccumulator().Count[0], 0);
    EXPECT_EQ(data->GetStatsAccumulator().Ea[0].Min, 3.4028234663852886e38);
    EXPECT_EQ(data->GetCurrentCount(), 5);

    // A window of nullopt returns to the whole set.
    data->ComputeStatistics(std::nullopt);
    EXPECT_EQ(data->GetStatsAccumulator().Count[0], 5);
}

TEST_F(HandNode, OneRayAndZeroResidual)
{
    WriteRays({0.0});
    auto data = Open();
    data->ComputeStatistics(std::nullopt);
    const TCResidualStats& s = data->GetStatsAccumulator();
    // A single ray with zero residual: Count is checked per slot against {1, 1, 0}, and both
    // deviations and the largest relative error come out as 0.
    EXPECT_EQ(s.Count, (std::array<std::int32_t, 3>{1, 1, 0}));
    EXPECT_EQ(s.Ea[0].Dev, 0.0);
    EXPECT_EQ(s.Ea[1].Dev, 0.0);
    EXPECT_EQ(data->GetMaxAbsRelError(), 0.0);
}

TEST_F(HandNode, TXCurvesSplitWhenTheWaveChanges)
{
    // One source at x = 0, receivers at 100 .. 400 on its right: wave 0 for the first two
    // rays, wave 10 for the others.
    WriteRays({0.1, 0.2, 0.3, 0.4});
    {
        qvdb::Table cat(node_->fpNode, "raytime.db");
        cat.Open();
        for (; !cat.Eof(); cat.Next())
            if (cat.FieldByName("FR").AsInteger() > 2) {
                cat.Edit();
                cat.FieldByName("FW").SetInteger(10);
                cat.Post();
            }
    }
    auto data = Open();
    std::vector<std::pair<int, std::vector<float>>> curves;
    int wave = -1;
    for (bool first = true; data->FirstTXCurve(first, wave); first = false) {
        auto& curve = curves.emplace_back(wave, std::vector<float>());
        // NextTXPoint with false walks the observed times; only x is collected here.
        for (BCFPoint p = First(); data->NextTXPoint(false, p);)
            curve.second.push_back(p.x);
        ASSERT_LT(curves.size(), 10u);
    }
    const std::vector<std::pair<int, std::vector<float>>> expected = {{0, {100.0f, 200.0f}},
                                                                      {10, {300.0f, 400.0f}}};
    EXPECT_EQ(curves, expected);
}

// A project below a folder whose name holds a double quote: the spread tables are still named
// whole in the SQL, and the name adds nothing to it.
TEST_F(HandNode, FolderNamesWithQuotesReachTheSpreadTables)
{
    WriteRays({0.1, -0.2});
    node_->SetSpread(nazlitest::SurfaceStations(0, 0, 100, 1),
                     nazlitest::SurfaceStations(100, 200, 100, 101));
    // The folder name holds a double quote and text that would close an SQL string, and the copied
    // project is opened from below it.
    const std::filesystem::path copy =
        std::filesystem::path(qvtest::MakeTempDir("quote")) / "say \") OR (\"1" / "Line";
    std::filesystem::create_directories(copy);
    std::filesystem::copy(node_->project, copy, std::filesystem::copy_options::recursive);
    TCQV2Project project;
    ASSERT_TRUE(
        project.Init((copy / std::filesystem::relative(node_->fpNode, node_->project)).string()));
    ASSERT_NE(project.GetObsrvDir().find('"'), std::string::npos);

    // Runs without and with a source condition, so the receivers are read back both when no spread
    // table is named in the query and when "src.db" is.
    for (const bool sources : {false, true}) {
        TKelvoData data;
        data.Attach(&project, &node_->Grid());
        ASSERT_TRUE(data.OpenTables()) << data.LastError();
        if (sources)
            data.GetQueryData().ParseIdList("1", 'S');
        ASSERT_EQ(data.MakeSample(), 0) << data.LastError();
        EXPECT_EQ(data.GetCurrentCount(), 2);
        BCFPoint p = First();
        int id = 0;
        std::vector<int> ids;
        while (data.NextSampledSR('R', p, &id))
            ids.push_back(id);
        // The one source at x 0 has receivers 101 and 102 at 100 and 200, and both are sampled.
        EXPECT_EQ(ids, (std::vector<int>{101, 102}));
    }
}

TEST_F(HandNode, EmptyTablesRefuseToOpen)
{
    // Both tables are created but receive no records, so OpenTables refuses, and the reason names
    // the catalogue.
    WriteRays({});
    TKelvoData data;
    data.Attach(&project_, &node_->Grid());
    EXPECT_FALSE(data.OpenTables());
    EXPECT_NE(data.LastError().find("raytime.db"), std::string::npos) << data.LastError();
}

TEST_F(HandNode, ARayThroughACellTheModelLacksFailsTheCellFill)
{
    WriteRays({1.0});
    {
        qvdb::Table path(node_->fpNode, "raypath.db");
        path.Open();
        path.Edit();
        // Cell 10000 lies outside the 11 by 3 model.
        path.FieldByName("FAi").SetInteger(10000);
        path.Post();
    }
    TKelvoData data;
    data.Attach(&project_, &node_->Grid());
    ASSERT_TRUE(data.OpenTables());
    int rayMax = 0;
    EXPECT_FALSE(data.FillRayCells(rayMax));
    EXPECT_NE(data.LastError().find("10000"), std::string::npos) << data.LastError();
    // FCol of the point still holds the value's first alternative, so no column was written by the
    // failed fill.
    EXPECT_TRUE(Rows(node_->fpNode, "raypath.db")[0].at("FCol").index() == 0);
}

// Rays that dive through a gradient model, and a subgrid of a few columns and rows below the
// surface: the sample is exactly the rays with a point in one of its cells.
TEST(KelvoSubgridSample, APartialSubgridSamplesTheRaysThroughItsCells)
{
    nazlitest::ModelLayout m;
    m.nx = 21;
    m.nz = 5;
    // Velocity 2000 - 5 z rises below the surface, where z is negative, so rays bend and pass
    // through some cells only.
    m.velocity = [](double, double z) { return 2000.0 - 5.0 * z; };
    nazlitest::TestProject node(pkFATomography, m);
    node.SetSpread(kSources, kReceivers);
    node.AddAllCouples(0, kSources, kReceivers, Observed);
    const auto run = nazlitest::RunForward(node.fpNode);
    ASSERT_EQ(run.startUp, 0);
    ASSERT_FALSE(run.jobs.empty());
    ASSERT_EQ(run.jobs[0].result, nazli::trSolved);
    const TCQV2Project project = node.LoadProject();

    // A copy of the grid, so selecting a subgrid does not change the node's own grid.
    BCQuasiGrid grid = node.Grid();
    BCCellInfo a, b;
    a.x = 375.0f;
    a.z = -75.0f;
    b.x = 575.0f;
    b.z = -125.0f;
    ASSERT_TRUE(grid.GetCellInfo(a, false));
    ASSERT_TRUE(grid.GetCellInfo(b, false));
    // The subgrid spans the cells holding (375, -75) and (575, -125); cells gives its column and
    // row bounds.
    grid.SelectSubgrid(a, b);
    TRect cells;
    ASSERT_TRUE(grid.GetSelSubgridColRow(cells));

    TKelvoData data;
    data.Attach(&project, &grid);
    ASSERT_TRUE(data.OpenTables()) << data.LastError();
    int rayMax = 0;
    // The cell columns must be filled before sampling, because the subgrid condition works on FCol
    // and FRow.
    ASSERT_TRUE(data.FillRayCells(rayMax)) << data.LastError();
    data.GetQueryData().Subgrid = true;
    ASSERT_EQ(data.MakeSample(), 0) << data.LastError();

    std::set<std::int64_t> through;
    for (const auto& p : Rows(node.fpNode, "raypath.db")) {
        const TPoint cr = grid.GetColRow(int(Num(p.at("FAi"))));
        // A ray belongs to the subgrid when any of its points has a column and row inside the
        // bounds, both ends included.
        if (cr.x >= cells.left && cr.x <= cells.right && cr.y >= cells.top && cr.y <= cells.bottom)
            through.insert(std::int64_t(Num(p.at("FR"))));
    }
    std::set<std::int64_t> sampled;
    for (const auto& r : Rows(node.fpNode, "rtmp.db"))
        sampled.insert(std::int64_t(Num(r.at("FR"))));
    const std::size_t all = Rows(node.fpNode, "raytime.db").size();
    ASSERT_FALSE(through.empty());
    // If every ray passed through the subgrid, the comparison below could not tell a subgrid
    // sample from the whole catalogue.
    ASSERT_LT(through.size(), all) << "the subgrid must leave rays out";
    EXPECT_EQ(sampled, through);
}

} // namespace
