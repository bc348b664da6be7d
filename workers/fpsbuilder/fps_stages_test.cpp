#include "workers/fpsbuilder/fps_stages.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/quasigrid/equasigrid.h"
#include "platform/os/process.h"
#include "tests/support/test_support.h"
#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"
#include "workers/fpsbuilder/refractor/refractor_dm.h"
#include "workers/fpsbuilder/refractor/refractor_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace sn = SharedNames;
using fpstest::Builder;
using fpstest::Record;
using fpstest::Rows;
using fpstest::RunStageThread;
using fpstest::StageRun;
using nazlitest::Station;

namespace
{

constexpr int kWave = 11;
constexpr double kV = 2000.0;
constexpr double kDepth = 100.0; // reflector depth below the flat surface z = 0

double ReflectedTime(const Station& s, const Station& r)
{
    const double dx = s.x - r.x;
    return std::sqrt(dx * dx + 4.0 * kDepth * kDepth) / kV;
}

std::vector<std::uint16_t> Codes(const StageRun& run)
{
    std::vector<std::uint16_t> codes;
    for (const Record& r : run.records)
        codes.push_back(r.code);
    return codes;
}

// Receivers 1..4 at x 100..400 (4 without rays of the wave), source 10 on receiver 2's place,
// source 11 without rays, source 12 at x 700; 20 m cells, 2000 m/s everywhere.
struct ReflectorSurvey {
    explicit ReflectorSurvey(const nazlitest::ModelLayout& layout = {})
        : p(pkRZStudy, layout, {0, kWave})
    {
        receivers = {{1, 100, 0}, {2, 200, 0}, {3, 300, 0}, {4, 400, 0}};
        sources = {{10, 200, 0}, {11, 600, 0}, {12, 700, 0}};
        p.SetSpread(sources, receivers);
        const std::vector<Station> withRays(receivers.begin(), receivers.begin() + 3);
        p.AddAllCouples(kWave, {sources[0], sources[2]}, withRays, ReflectedTime);
        // Rays of another wave do not count.
        p.AddCouple(0, sources[1], receivers[3], 0.5);
    }
    nazlitest::TestProject p;
    std::vector<Station> receivers, sources;
};

StageRun Stage1(TDM0& dm, std::function<void(TCStageThread&, const Record&)> on = {})
{
    return RunStageThread(
        [&](qvos::WindowHandle w) { return std::make_unique<TCEikThread>(dm, w); }, on);
}

template <class Thread = TCFpsThreadR> StageRun Stage2(TDM0& dm)
{
    return RunStageThread([&](qvos::WindowHandle w) { return std::make_unique<Thread>(dm, w); });
}

TEST(Stage1, ReflectorPointTableAndFields)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    const StageRun run = Stage1(*b.dm);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(b.dm->fieldCount, 4);

    const auto dvc = Rows(s.p.obsNode, "SELECT FD, FId, FE FROM \"dvc.db\" ORDER BY FD, FId");
    const std::vector<std::vector<double>> expected = {
        {'R', 1, 1}, {'R', 2, 2}, {'R', 3, 3}, {'S', 10, 2}, {'S', 12, -12}};
    EXPECT_EQ(dvc, expected);

    // Records: the three statuses, rising percents, the end.
    const auto codes = Codes(run);
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(std::vector<std::uint16_t>(codes.begin(), codes.begin() + 3),
              (std::vector<std::uint16_t>{133, 134, 135}));
    EXPECT_EQ(codes.back(), 137);
    int last = 0;
    for (const Record& r : run.records) {
        EXPECT_EQ(r.sender, 100);
        EXPECT_EQ(r.low, 0);
        if (r.code == 136) {
            EXPECT_GT(r.number, last);
            last = r.number;
        }
    }
    EXPECT_EQ(last, 100);

    // Each field: 2N rows FN 0..2N-1, FNr the point's FE; straight-line times. Identifier 0
    // holds the fingerprint of the inputs in two rows.
    const int n = 51 * 11;
    const auto fields = Rows(s.p.obsNode, "SELECT FNr, COUNT(*), MIN(FN), MAX(FN) FROM \"eik.db\" "
                                          "GROUP BY FNr ORDER BY FNr");
    const std::vector<std::vector<double>> whole = {{-12, 2.0 * n, 0, 2.0 * n - 1},
                                                    {0, 2, 0, 1},
                                                    {1, 2.0 * n, 0, 2.0 * n - 1},
                                                    {2, 2.0 * n, 0, 2.0 * n - 1},
                                                    {3, 2.0 * n, 0, 2.0 * n - 1}};
    EXPECT_EQ(fields, whole);
    const auto times = Rows(s.p.obsNode, "SELECT FN, FT FROM \"eik.db\" WHERE FNr = 1 AND FN < " +
                                             std::to_string(n) + " ORDER BY FN");
    ASSERT_EQ(times.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = (i / 11) * 20.0, z = -200.0 + (i % 11) * 20.0;
        const double t = std::hypot(x - 100.0, z) / kV;
        EXPECT_NEAR(times[static_cast<std::size_t>(i)][1], t, 0.005 * t + 1e-6) << i;
    }
}

TEST(Stage1, VelocityBelowTheCurveIsContinuedDown)
{
    nazlitest::ModelLayout layout;
    layout.velocity = [](double, double z) { return 1000.0 - 10.0 * z; };
    nazlitest::TestProject p(pkRZStudy, layout, {0, kWave});
    BCEQuasiGrid g;
    ASSERT_TRUE(g.LoadModelDb(p.modelNode, false, 1, false));
    TCUpperCurve curve;
    curve.Points = {TCFCrvPoint(0.0f, -50.0f, 0), TCFCrvPoint(1000.0f, -130.0f, 0)};
    const std::vector<float> before = g.GetVV();
    TCEikThread::ContinueDown(g, curve);
    const int nz = g.GetNz();
    for (int c = 0; c + 1 < g.GetNx(); ++c) {
        const float zc = std::min(curve.GetZ(g.GetXX()[c]), 0.0f);
        // The cell holding (x, zc): its owner is the lowest node above zc on this vertical.
        int owner = nz - 1;
        while (owner > 0 && g.GetZZ()[c * nz + owner - 1] >= zc)
            --owner;
        const float v = before[c * nz + owner];
        for (int r = 0; r < owner; ++r)
            EXPECT_EQ(g.GetVV()[c * nz + r], v) << c << " " << r;
        for (int r = owner; r < nz; ++r)
            EXPECT_EQ(g.GetVV()[c * nz + r], before[c * nz + r]) << c << " " << r;
    }
}

TEST(Stage1, FirstPointOutsideTheGridIsSkipped)
{
    ReflectorSurvey s;
    // Receiver 1 moved out of the model: its field cannot be seeded.
    {
        qvdb::Table t(s.p.obsNode, sn::kReceiverTable);
        t.Open();
        ASSERT_TRUE(t.FindKey({qvdb::Value(std::int64_t{1})}));
        t.Edit();
        t.FieldByName("FX").SetFloat(-500.0);
        t.Post();
    }
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    const auto ids =
        Rows(s.p.obsNode, "SELECT DISTINCT FNr FROM \"eik.db\" WHERE FNr <> 0 ORDER BY FNr");
    EXPECT_EQ(ids, (std::vector<std::vector<double>>{{-12}, {2}, {3}}));

    // Stage 2: the rays to receiver 1 add nothing, the others do.
    const StageRun run2 = Stage2(*b.dm);
    EXPECT_EQ(run2.result, 0);
    EXPECT_TRUE(Rows(s.p.obsNode, "SELECT FN FROM \"fps.db\" WHERE FNr = 1").empty());
    EXPECT_FALSE(Rows(s.p.obsNode, "SELECT FN FROM \"fps.db\" WHERE FNr = 3").empty());
}

TEST(Stage1, UnreachedNodesAreNullAndNeverFeasible)
{
    nazlitest::ModelLayout layout;
    // A column of cells without velocity at x 500..520.
    layout.velocity = [](double x, double) { return x > 500.0 && x < 520.0 ? 0.0 : kV; };
    ReflectorSurvey s(layout);
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    const auto nulls =
        Rows(s.p.obsNode, "SELECT COUNT(*) FROM \"eik.db\" WHERE FNr = 1 AND FT IS NULL");
    EXPECT_GT(nulls[0][0], 0.0);
    // Receiver 1's field never reaches beyond the dead column.
    const int n = 51 * 11;
    const auto beyond =
        Rows(s.p.obsNode,
             "SELECT COUNT(*) FROM \"eik.db\" WHERE FNr = 1 AND FN >= " + std::to_string(26 * 11) +
                 " AND FN < " + std::to_string(n) + " AND FT IS NOT NULL");
    EXPECT_EQ(beyond[0][0], 0.0);
    // Source 12 sits right of it: no point of its rays to receivers 1..3 is reached by both
    // fields; source 10's rays stay left of it and keep their points.
    ASSERT_EQ(Stage2(*b.dm).result, 0);
    EXPECT_TRUE(Rows(s.p.obsNode, "SELECT FN FROM \"fps.db\" WHERE FNs = 12").empty());
    EXPECT_FALSE(Rows(s.p.obsNode, "SELECT FN FROM \"fps.db\" WHERE FNs = 10").empty());
}

TEST(Stage1, FailuresEndWithTheirCodes)
{
    {
        ReflectorSurvey s;
        Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
        const StageRun run = Stage1(*b.dm, [](TCStageThread& t, const Record& r) {
            if (r.code == 134)
                t.Terminate();
        });
        EXPECT_EQ(run.result, 11);
        EXPECT_EQ(Codes(run).back(), 137);
    }
    {
        ReflectorSurvey s;
        Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
        // src.db cannot be opened: a file that is no table (table 1 of the order).
        qvtest::WriteFile(s.p.obsNode + "/src.db", "not a table");
        EXPECT_EQ(Stage1(*b.dm).result, 101);
    }
    {
        ReflectorSurvey s;
        Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
        // dvc.db cannot be made: a folder holds its place.
        std::filesystem::create_directories(s.p.obsNode + "/dvc.db");
        EXPECT_EQ(Stage1(*b.dm).result, 15);
    }
    {
        ReflectorSurvey s;
        Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
        std::filesystem::remove(s.p.modelNode + "/model.db");
        EXPECT_EQ(Stage1(*b.dm).result, 13);
    }
    {
        // The disk fills while the fields are written: the field that failed leaves no row.
        ReflectorSurvey s;
        Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
        StageRun run;
        {
            qvtest::FileSizeLimit limit(64 * 1024);
            run = Stage1(*b.dm);
        }
        EXPECT_EQ(run.result, 20);
        // Whole fields only, and no fingerprint: the set is unfinished.
        const auto fields = Rows(s.p.obsNode, "SELECT FNr, COUNT(*) FROM \"eik.db\" GROUP BY FNr");
        EXPECT_FALSE(b.dm->StoredFieldInputs());
        for (const auto& f : fields)
            EXPECT_EQ(f[1], 2.0 * 51 * 11) << f[0];
        EXPECT_LT(fields.size(), 4u);
    }
}

TEST(Stage1, MissingSampleOfThePointTableEndsWith15)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    // A sample folder that holds every sample table but the point table's.
    const std::string root = qvtest::MakeTempDir("nodvc");
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/Db");
    for (const auto& e : std::filesystem::directory_iterator(S2_GetDBSampleDir()))
        if (e.path().filename().string().rfind("dvc.", 0) != 0)
            std::filesystem::copy(e.path(), root + "/Db/" + e.path().filename().string(),
                                  std::filesystem::copy_options::recursive);
    qvos::SetProgramDirForTesting(root + "/bin");
    const StageRun run = Stage1(*b.dm);
    qvos::SetProgramDirForTesting("");
    EXPECT_EQ(run.result, 15);
    EXPECT_EQ(Codes(run), (std::vector<std::uint16_t>{133, 134, 137}));
    EXPECT_FALSE(DBFileExists(s.p.obsNode, sn::kEikTable));
}

TEST(Stage1, UnexpectedErrorEndsWith12AndLeavesNoTableOpen)
{
    struct Broken : TLDM {
        bool BuildPointTable() override { throw std::runtime_error("broken walk"); }
    };
    ReflectorSurvey s;
    Builder b(std::make_unique<Broken>(), s.p.obsNode, kWave);
    EXPECT_EQ(Stage1(*b.dm).result, 12);
    // The next stage thread opens its own connections.
    for (const qvdb::Table* t : {&b.dm->p_tabSrc, &b.dm->p_tabRcv, &b.dm->p_tabCat, &b.dm->p_tabDev,
                                 &b.dm->p_tabEik, &b.dm->p_tabFPS})
        EXPECT_FALSE(t->Active()) << t->TableName();
}

TEST(Stage2, RaysWithoutWholeFieldsAddNothingAndNoPointEndsWith27)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    // Receivers 1 and 2 lose their fields, receiver 3 the last row of its field: every ray
    // ends at one of them.
    {
        qvdb::Query q(s.p.obsNode);
        q.SetSql("DELETE FROM \"eik.db\" WHERE (FNr IN (1, 2)) OR (FNr = 3 AND FN = " +
                 std::to_string(2 * 51 * 11 - 1) + ")");
        q.ExecSql();
    }
    const StageRun run = Stage2(*b.dm);
    EXPECT_EQ(run.result, 27);
    EXPECT_EQ(fpstest::Count(s.p.obsNode, sn::kFpsTable), 0);
}

// ---------------------------------------------------------------------------------------------
// Stage 2 selection on a hand-made grid: 3 verticals at x 0, 10, 20, rows at z -20, -10, 0.

struct SolverCase {
    TCHfpsParams params;
    TCUpperCurve curve;
    TCHorEqSolver solver;
    std::vector<float> f1, f2;
    SolverCase()
    {
        curve.Points = {TCFCrvPoint(-100.0f, 100.0f, 0), TCFCrvPoint(100.0f, 100.0f, 0)};
        solver.Params = &params;
        solver.Curve = &curve;
        solver.Nz = 3;
        solver.N = 9;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) {
                solver.X.push_back(c * 10.0f);
                solver.Z.push_back(-20.0f + r * 10.0f);
            }
        f1.assign(18, 1.0f);
        f2.assign(18, 1.0f);
        solver.F1 = f1.data();
        solver.F2 = f2.data();
    }
};

TEST(Stage2Selection, WindowToleranceCurveAndMidpoints)
{
    SolverCase c;
    c.params.TEps0 = 0.0f;
    // A sum one float step above 2.
    c.f2[4] = std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f);
    c.solver.SelectPoints(0.0f, 20.0f, 2.0f);
    // 9 nodes minus node 4, 6 midpoints of rows 1 and 2.
    EXPECT_EQ(c.solver.List.size(), 8u + 6u);
    for (const TCEllipsePoint& p : c.solver.List) {
        if (p.kind == 'v') {
            EXPECT_GE(p.row, 1);
        }
        EXPECT_FALSE(p.kind == 'n' && p.vertical == 1 && p.row == 1);
    }
    const TCEllipsePoint& v = c.solver.List.back();
    EXPECT_EQ(v.kind, 'v');
    EXPECT_EQ(v.row, 2);
    EXPECT_EQ(v.vertical, 2);
    EXPECT_EQ(v.z, -5.0f);

    // Zero-width window: only points at that x.
    c.solver.SelectPoints(10.0f, 10.0f, 2.0f);
    for (const TCEllipsePoint& p : c.solver.List)
        EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(c.solver.List.size(), 2u + 2u);

    // A node exactly on the curve is kept, one above it is not.
    c.curve.Points = {TCFCrvPoint(-100.0f, -10.0f, 0), TCFCrvPoint(100.0f, -10.0f, 0)};
    c.solver.SelectPoints(0.0f, 0.0f, 2.0f);
    std::set<float> zs;
    for (const TCEllipsePoint& p : c.solver.List)
        zs.insert(p.z);
    EXPECT_EQ(zs, (std::set<float>{-20.0f, -15.0f, -10.0f}));

    // Missing arrivals are never taken.
    c.f1.assign(18, std::numeric_limits<float>::quiet_NaN());
    c.params.TEps0 = 1e9f;
    c.solver.SelectPoints(0.0f, 20.0f, 2.0f);
    EXPECT_TRUE(c.solver.List.empty());
}

TEST(Stage2, ReflectorPointsNumberedInWritingOrder)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    const StageRun run = Stage2(*b.dm);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(Codes(run).front(), 143);
    EXPECT_EQ(Codes(run).back(), 145);
    const auto rows = Rows(s.p.obsNode, "SELECT FN, FNs1, FNr1, FRed FROM \"fps.db\" ORDER BY FN");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], double(i + 1));
        EXPECT_EQ(rows[i][1], 0.0);
        EXPECT_EQ(rows[i][2], 0.0);
        EXPECT_TRUE(std::isnan(rows[i][3]));
    }
    // Every ray with an observed time gets points.
    const auto rays = Rows(s.p.obsNode, "SELECT DISTINCT FNs, FNr FROM \"fps.db\"");
    EXPECT_EQ(rays.size(), 6u);
}

TEST(Stage2, StopEndsWith21)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    const StageRun run = RunStageThread([&](qvos::WindowHandle w) {
        auto t = std::make_unique<TCFpsThreadR>(*b.dm, w);
        t->Terminate();
        return t;
    });
    EXPECT_EQ(run.result, 21);
}

// ---------------------------------------------------------------------------------------------
// Refractor

// Sources 1 at x 100 and 2 at x 900, a reciprocal couple (1, 2); receivers every 100 m from
// 0 to 1000 recorded from both; times of a fictitious refractor: t = |dx| / 4000 + 0.05.
struct RefractorSurvey {
    explicit RefractorSurvey(int setId = kWave) : p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave})
    {
        sources = {{1, 100, 0}, {2, 900, 0}, {3, 500, 0}};
        receivers = nazlitest::SurfaceStations(0.0f, 1000.0f, 100.0f, 101);
        p.SetSpread(sources, receivers);
        p.AddAllCouples(kWave, {sources[0], sources[1]}, receivers,
                        [](const Station& a, const Station& b) {
                            return std::fabs(a.x - b.x) / 4000.0 + 0.05;
                        });
        TCRefCurveSet set;
        set.SetID = static_cast<std::int16_t>(setId);
        set.Add(1, 2, 800.0 / 4000.0 + 0.05);
        set.Add(2, 1, 0.25);  // second source left of the first: nothing
        set.Add(1, 77, 0.25); // a source not in src.db: nothing
        EXPECT_TRUE(set.Save(p.obsNode));
    }
    nazlitest::TestProject p;
    std::vector<Station> sources, receivers;
};

TEST(Refractor, PointTableHoldsTheReceiversBetweenTheCouplesSourcesOnce)
{
    RefractorSurvey s;
    Builder b(std::make_unique<THDM>(), s.p.obsNode, kWave);
    ASSERT_TRUE(b.dm->LoadPairSet(nullptr));
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    const auto dvc = Rows(s.p.obsNode, "SELECT FId, FE, FX FROM \"dvc.db\" ORDER BY FD, FId");
    std::vector<std::vector<double>> expected;
    for (int k = 1; k <= 9; ++k)
        expected.push_back({101.0 + k, 101.0 + k, k * 100.0});
    EXPECT_EQ(dvc, expected);
    EXPECT_EQ(b.dm->fieldCount, 9);
}

TEST(Refractor, PairSetOfAnotherWaveIsRefused)
{
    RefractorSurvey s(kWave + 1);
    Builder b(std::make_unique<THDM>(), s.p.obsNode, kWave);
    EXPECT_FALSE(b.dm->LoadPairSet(nullptr));
}

TEST(Refractor, BaseBoundsSelectReceiversB)
{
    RefractorSurvey s;
    Builder b(std::make_unique<THDM>(), s.p.obsNode, kWave);
    ASSERT_TRUE(b.dm->LoadPairSet(nullptr));
    ASSERT_EQ(Stage1(*b.dm).result, 0);

    b.params.BaseL = 300.0f;
    b.params.BaseU = 200.0f;
    EXPECT_EQ(Stage2<TCFpsThreadH>(*b.dm).result, 27);

    b.params.BaseL = b.params.BaseU = 0.0f;
    b.params.TEps0 = 0.01f;
    ASSERT_EQ(Stage2<TCFpsThreadH>(*b.dm).result, 0);
    const auto pairs = Rows(s.p.obsNode, "SELECT DISTINCT FNs, FNr, FNs1, FNr1 FROM \"fps.db\"");
    ASSERT_FALSE(pairs.empty());
    for (const auto& r : pairs) {
        EXPECT_EQ(r[0], 2.0);
        EXPECT_EQ(r[2], 1.0);
        EXPECT_EQ(r[1], r[3]) << "B at the x of A";
    }

    b.params.BaseL = 100.0f;
    b.params.BaseU = 200.0f;
    ASSERT_EQ(Stage2<TCFpsThreadH>(*b.dm).result, 0);
    for (const auto& r : Rows(s.p.obsNode, "SELECT DISTINCT FNr, FNr1 FROM \"fps.db\"")) {
        const double base = (r[1] - r[0]) * 100.0;
        EXPECT_GE(base, 100.0);
        EXPECT_LE(base, 200.0);
    }
}

} // namespace

namespace
{

// ---------------------------------------------------------------------------------------------
// Stage 3

// fps.db rows of one ray: (vertical, z, kind) each.
void AddRay(TDM0& dm, int s, int r, int s1, int r1,
            std::initializer_list<std::tuple<int, float, char>> points)
{
    dm.curFNs = s;
    dm.curFNr = r;
    dm.curFNs1 = s1;
    dm.curFNr1 = r1;
    TCEllipse list;
    for (const auto& [v, z, kind] : points)
        list.push_back({v * 20.0f, z, kind, 3, v});
    ASSERT_TRUE(dm.StoreFeasiblePoints(list));
}

std::vector<std::vector<double>> Marked(const std::string& node)
{
    return Rows(node, "SELECT FNs, FNr, FVrt, FZ, FKind, FXT1 FROM \"fps.db\" WHERE FRed = '*' "
                      "ORDER BY FN");
}

template <class Thread = TCEnvThread> StageRun Stage3(TDM0& dm)
{
    return RunStageThread([&](qvos::WindowHandle w) { return std::make_unique<Thread>(dm, w); });
}

TEST(Stage3, DeepestPointsPerVerticalInTheRaysDirection)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(b.dm->CreatePointSetTable(), 0);
    // Ray 10 -> 3 runs forward (x 200 to 300), ray 12 -> 1 backward (700 to 100).
    AddRay(*b.dm, 10, 3, 0, 0,
           {{6, -80.0f, 'n'},
            {7, -100.0f, 'n'},
            {5, -100.0f, 'v'},
            {5, -100.0f, 'n'},
            {6, -100.0f, 'n'}});
    AddRay(*b.dm, 12, 1, 0, 0, {{5, -100.0f, 'n'}, {7, -100.0f, 'n'}, {6, -90.0f, 'n'}});
    b.dm->CloseTables(kTabAll);

    b.params.Degree = 1;
    const StageRun run = Stage3(*b.dm);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(Codes(run).front(), 146);
    EXPECT_EQ(Codes(run).back(), 148);
    for (const Record& r : run.records)
        EXPECT_EQ(r.sender, 300);
    std::vector<std::vector<double>> expected = {{10, 3, 5, -100, 'n', NAN},
                                                 {12, 1, 7, -100, 'n', NAN}};
    auto same = [](const std::vector<std::vector<double>>& a,
                   const std::vector<std::vector<double>>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < a[i].size(); ++j)
                if (!(a[i][j] == b[i][j] || (std::isnan(a[i][j]) && std::isnan(b[i][j]))))
                    return false;
        return true;
    };
    EXPECT_TRUE(same(Marked(s.p.obsNode), expected));

    // Degree 5 over three verticals: one point per vertical, the marks of Degree 1 cleared
    // first.
    b.params.Degree = 5;
    ASSERT_EQ(Stage3(*b.dm).result, 0);
    expected = {{10, 3, 7, -100, 'n', NAN}, {10, 3, 5, -100, 'n', NAN}, {10, 3, 6, -100, 'n', NAN},
                {12, 1, 5, -100, 'n', NAN}, {12, 1, 7, -100, 'n', NAN}, {12, 1, 6, -90, 'n', NAN}};
    EXPECT_TRUE(same(Marked(s.p.obsNode), expected));

    // The reduction does not look at stop requests: it runs to its end.
    const StageRun stopped = RunStageThread([&](qvos::WindowHandle w) {
        auto t = std::make_unique<TCEnvThread>(*b.dm, w);
        t->Terminate();
        return t;
    });
    EXPECT_EQ(stopped.result, 0);
    EXPECT_TRUE(same(Marked(s.p.obsNode), expected));
}

TEST(Stage3, RefractorSecondPassMarksWithFXT1)
{
    RefractorSurvey s;
    Builder b(std::make_unique<THDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(b.dm->CreatePointSetTable(), 0);
    // First-pass ray (2, 105), second-pass ray (1, 106): point FN 1 is the deepest of both.
    AddRay(*b.dm, 2, 105, 1, 106, {{5, -100.0f, 'n'}});
    AddRay(*b.dm, 2, 104, 1, 106, {{5, -90.0f, 'n'}, {6, -95.0f, 'n'}});
    b.dm->CloseTables(kTabAll);
    b.params.Degree = 2;
    ASSERT_EQ(Stage3<TCEnvThreadH>(*b.dm).result, 0);
    const auto rows = Rows(s.p.obsNode, "SELECT FN, FRed, FXT1 FROM \"fps.db\" ORDER BY FN");
    ASSERT_EQ(rows.size(), 3u);
    // Pass 1: ray (2,105) keeps FN 1; ray (2,104) keeps FN 3 and FN 2. Pass 2 keeps FN 1 and
    // FN 3, both marked already.
    for (const auto& r : rows) {
        EXPECT_EQ(r[1], '*') << r[0];
        EXPECT_TRUE(std::isnan(r[2])) << r[0];
    }

    // With Degree 1 the first pass keeps FN 1 and FN 3; the second pass over (1, 106) keeps
    // FN 1 again, so nothing gets FXT1. A point only the second pass keeps gets "1".
    ASSERT_EQ(b.dm->OpenTables(kTabFps), 0);
    AddRay(*b.dm, 2, 103, 1, 107, {{8, -150.0f, 'n'}, {9, -150.0f, 'n'}});
    b.dm->CloseTables(kTabAll);
    b.params.Degree = 1;
    ASSERT_EQ(Stage3<TCEnvThreadH>(*b.dm).result, 0);
    const auto second = Rows(s.p.obsNode, "SELECT FN, FRed, FXT1 FROM \"fps.db\" ORDER BY FN");
    ASSERT_EQ(second.size(), 5u);
    // Ray (2, 103) forward on pass 1 keeps vertical 8 (FN 4); pass 2 runs verticals downward
    // and keeps vertical 9 (FN 5), which only it marks.
    EXPECT_EQ(second[3][1], '*');
    EXPECT_TRUE(std::isnan(second[3][2]));
    EXPECT_EQ(second[4][1], '*');
    EXPECT_EQ(second[4][2], '1');
    EXPECT_TRUE(std::isnan(second[1][1])) << "FN 2 is no longer kept with Degree 1";
}

TEST(Stage3, EmptyPointSetEndsWith33)
{
    ReflectorSurvey s;
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    ASSERT_EQ(b.dm->CreatePointSetTable(), 0);
    b.dm->CloseTables(kTabAll);
    EXPECT_EQ(Stage3(*b.dm).result, 33);
}

TEST(Refractor, PointsSolveTheConjugateEquation)
{
    RefractorSurvey s;
    Builder b(std::make_unique<THDM>(), s.p.obsNode, kWave);
    ASSERT_TRUE(b.dm->LoadPairSet(nullptr));
    ASSERT_EQ(Stage1(*b.dm).result, 0);
    b.params.BaseL = 200.0f;
    b.params.BaseU = 400.0f;
    b.params.TEps0 = 0.002f;
    ASSERT_EQ(Stage2<TCFpsThreadH>(*b.dm).result, 0);
    std::map<int, double> x;
    for (const Station& r : s.receivers)
        x[r.id] = r.x;
    const double trcp = 800.0 / 4000.0 + 0.05;
    const auto rows = Rows(s.p.obsNode, "SELECT FNr, FNr1, FX, FZ FROM \"fps.db\"");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
        const double xa = x[static_cast<int>(r[0])], xb = x[static_cast<int>(r[1])];
        // tA from source 2 (x 900), tB from source 1 (x 100).
        const double ta = std::fabs(900.0 - xa) / 4000.0 + 0.05;
        const double tb = std::fabs(100.0 - xb) / 4000.0 + 0.05;
        const double t = std::hypot(r[2] - xa, r[3]) / kV + std::hypot(r[2] - xb, r[3]) / kV;
        EXPECT_NEAR(t, ta + tb - trcp, b.params.TEps0 + 0.005 * t) << r[0] << "/" << r[1];
        EXPECT_GE(r[2], std::min(xa, xb) - 1e-3);
        EXPECT_LE(r[2], std::max(xa, xb) + 1e-3);
    }
}

} // namespace
