// The boundary velocity on horizon tables written here: FTb from the catalogue and the stored
// fields, the chains of each source against a refractor of known velocity, the gap filling,
// the failures and a table left as it was after them.
#include "workers/boundaryvelocity/boundary_velocity.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

using namespace qvtuskel;
namespace fs = std::filesystem;

namespace
{

constexpr int kWave = 12;
constexpr int kNz = 11;
constexpr int kNx = 51;

struct Point {
    double x = 0.0;
    double z = -50.0;
    int source = 1;
    int receiver = 1;
    double tb = 0.0; // wanted FTb: FTo - FT
    bool kept = true;
    std::string kind = "n";
    int hrz = 2;
    int vrt = 0;
    std::optional<double> storedTb = std::nullopt; // FTb already in the table
    std::optional<double> storedVb = std::nullopt; // FVb already in the table
};

struct Node {
    nazlitest::TestProject project{pkFATomography, {}};
    std::string folder = project.obsNode;

    // Writes the horizon table of the wave, and for each kept point a catalogue ray with
    // FTo = tb + 0.1 and a field time of 0.1 at the point's index.
    void Write(const std::vector<Point>& points, int tableWave = kWave, bool withFields = true)
    {
        qvdb::Table hrz(folder, "hrzn" + std::to_string(tableWave) + ".db");
        ASSERT_TRUE(CreateDBTableN(&hrz, S2_GetDBSampleDir() + "/hrzn.db"));
        hrz.Open();
        if (!fs::exists(folder + "/eik.db")) {
            ASSERT_TRUE(S2_CreateDBTable(folder, "eik.db"));
        }
        qvdb::Table eik(folder, "eik.db");
        eik.Open();
        std::set<std::pair<int, int>> rays;
        std::set<std::pair<int, std::int64_t>> fields;
        std::int64_t fn = 0;
        const auto opt = [](const std::optional<double>& v) {
            return v ? qvdb::Value(*v) : qvdb::Value();
        };
        for (const Point& p : points) {
            hrz.AppendRecord({qvdb::Value(++fn), qvdb::Value(p.x), qvdb::Value(p.z),
                              qvdb::Value(fn), qvdb::Value(std::int64_t{p.source}),
                              qvdb::Value(std::int64_t{p.receiver}), qvdb::Value(p.kind),
                              qvdb::Value(std::int64_t{p.hrz}), qvdb::Value(std::int64_t{p.vrt}),
                              p.kept ? qvdb::Value() : qvdb::Value(std::string("1")),
                              opt(p.storedTb), opt(p.storedVb)});
            if (!p.kept)
                continue;
            if (rays.insert({p.source, p.receiver}).second)
                project.AddCouple(kWave, {p.source, 0.0f, 0.0f},
                                  {p.receiver, static_cast<float>(p.x), 0.0f}, p.tb + 0.1);
            const std::int64_t index =
                std::int64_t{p.vrt} * kNz + p.hrz + (p.kind == "v" ? kNx * kNz : 0);
            if (withFields && fields.insert({p.receiver, index}).second)
                eik.AppendRecord(
                    {qvdb::Value(std::int64_t{p.receiver}), qvdb::Value(index), qvdb::Value(0.1)});
        }
    }
    TuskelRun Run() { return EvaluateBoundaryVelocity(folder, kWave, kNz, kNx); }
    // FTb and FVb of every row, in FN order.
    std::vector<std::pair<std::optional<double>, std::optional<double>>> Values()
    {
        std::vector<std::pair<std::optional<double>, std::optional<double>>> out;
        qvdb::Table t(folder, "hrzn12.db");
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const auto get = [&](const char* f) -> std::optional<double> {
                const qvdb::Field& v = t.FieldByName(f);
                return v.IsNull() ? std::nullopt : std::optional<double>(v.AsFloat());
            };
            out.emplace_back(get("FTb"), get("FVb"));
        }
        return out;
    }
};

// Points of one source along a flat refractor at 2500 m/s, each with its own receiver.
std::vector<Point> Refractor(int source, std::vector<double> xs, int firstReceiver)
{
    std::vector<Point> out;
    for (double x : xs)
        out.push_back({x, -50.0, source, firstReceiver++, 0.5 - x / 2500.0});
    return out;
}

TEST(BoundaryVelocity, FTbIsTheObservedTimeLessTheReceiverFieldAtThePoint)
{
    Node n;
    Point node{100.0, -50.0, 7, 8, 0.06};
    node.vrt = 3;
    node.hrz = 2;
    Point edge{200.0, -50.0, 7, 9, 0.02, true, "v", 4, 5};
    Point dropped{300.0, -50.0, 7, 10, 0.0, false};
    dropped.storedTb = 0.5;
    dropped.storedVb = 1234.0;
    n.Write({node, edge, dropped});
    const TuskelRun run = n.Run();
    ASSERT_EQ(run.result, trSuccess) << run.detail;
    EXPECT_EQ(run.total, 3);
    EXPECT_EQ(run.count, 2);
    const auto v = n.Values();
    EXPECT_NEAR(*v[0].first, 0.06, 1e-12);
    EXPECT_NEAR(*v[1].first, 0.02, 1e-12);
    EXPECT_DOUBLE_EQ(*v[2].first, 0.5) << "a point the first pass dropped keeps its FTb";
    // 100 m over 0.04 s; the dropped point is filled from the last known one.
    EXPECT_NEAR(*v[0].second, 2500.0, 1e-6);
    EXPECT_NEAR(*v[2].second, 2500.0, 1e-6);
    EXPECT_EQ(TuskelResultText(run),
              "Success. Boundary velocity is calculated at 2 refractor points of 3.");
}

TEST(BoundaryVelocity, ChainsGiveTheRefractorVelocity)
{
    Node n;
    auto points = Refractor(1, {0, 50, 100, 175, 300}, 1);
    const auto other = Refractor(2, {400, 500, 650}, 20);
    points.insert(points.end(), other.begin(), other.end());
    n.Write(points);
    const TuskelRun run = n.Run();
    ASSERT_EQ(run.result, trSuccess) << run.detail;
    EXPECT_EQ(run.count, 8);
    for (const auto& [tb, vb] : n.Values())
        EXPECT_NEAR(*vb, 2500.0, 1e-6);
}

TEST(BoundaryVelocity, ARefractorOfKnownVelocityGivesItBack)
{
    // A refractor dipping at 1 in 5: FTb falls by the distance along it over 3000 m/s.
    {
        Node n;
        std::vector<Point> points;
        const double slope = 0.2;
        for (int i = 0; i < 5; ++i) {
            const double x = 100.0 * i;
            const double along = x * std::sqrt(1.0 + slope * slope);
            points.push_back({x, -40.0 - slope * x, 1, i + 1, 0.5 - along / 3000.0});
        }
        n.Write(points);
        const TuskelRun run = n.Run();
        ASSERT_EQ(run.result, trSuccess) << run.detail;
        EXPECT_EQ(run.count, 5);
        for (const auto& [tb, vb] : n.Values())
            EXPECT_NEAR(*vb, 3000.0, 1e-3);
    }
    // 2000 m/s from x 0 to 100, 4000 m/s from 100 to 300: the ends keep their segment's
    // velocity, the point where they meet takes the mean of the two, and each point counts once.
    {
        Node n;
        n.Write({{0.0, -50.0, 1, 1, 0.5}, {100.0, -50.0, 1, 2, 0.45}, {300.0, -50.0, 1, 3, 0.4}});
        const TuskelRun run = n.Run();
        ASSERT_EQ(run.result, trSuccess) << run.detail;
        EXPECT_EQ(run.count, 3);
        const auto v = n.Values();
        EXPECT_NEAR(*v[0].second, 2000.0, 1e-3);
        EXPECT_NEAR(*v[1].second, 3000.0, 1e-3);
        EXPECT_NEAR(*v[2].second, 4000.0, 1e-3);
    }
}

TEST(BoundaryVelocity, ChainsSkipTheSameReceiverAndTimesThatDoNotFall)
{
    Node n;
    // p1 shares p0's receiver; p2's FTb equals p0's: the chain goes from p0 to p3, at 50 m per
    // 0.02 s. p1 and p2 are then filled between p0 and p3 by x.
    std::vector<Point> points = {{0.0, -50.0, 1, 1, 0.5},
                                 {10.0, -50.0, 1, 1, 0.49},
                                 {20.0, -50.0, 1, 2, 0.5},
                                 {50.0, -50.0, 1, 3, 0.48}};
    n.Write(points);
    const TuskelRun run = n.Run();
    ASSERT_EQ(run.result, trSuccess) << run.detail;
    EXPECT_EQ(run.count, 2);
    const auto v = n.Values();
    for (const auto& [tb, vb] : v)
        EXPECT_NEAR(*vb, 2500.0, 1e-6);
}

TEST(BoundaryVelocity, GapsAreFilledFromTheKnownPoints)
{
    Node n;
    // Source 1: 0 -> 100 at 2000 m/s. Source 2: 300 -> 400 at 4000 m/s. Source 3 has one point
    // at 200 (no velocity of its own); source 4 one point at 500 (after the last known).
    // The first row (source 5 at x -50) comes before every known point.
    std::vector<Point> points = {{-50.0, -50.0, 5, 9, 0.3},  {0.0, -50.0, 1, 1, 0.5},
                                 {100.0, -50.0, 1, 2, 0.45}, {200.0, -50.0, 3, 3, 0.4},
                                 {300.0, -50.0, 2, 4, 0.5},  {400.0, -50.0, 2, 5, 0.475},
                                 {500.0, -50.0, 4, 6, 0.3}};
    n.Write(points);
    const TuskelRun run = n.Run();
    ASSERT_EQ(run.result, trSuccess) << run.detail;
    EXPECT_EQ(run.count, 4);
    const auto v = n.Values();
    const std::vector<double> expected = {2000, 2000, 2000, 3000, 4000, 4000, 4000};
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(*v[i].second, expected[i], 1e-6) << i;

    // Two known points at one x: the rows between take their mean.
    Node m;
    m.Write({{0.0, -50.0, 1, 1, 0.5},
             {100.0, -50.0, 1, 2, 0.45},
             {150.0, -50.0, 3, 3, 0.4},
             {100.0, -60.0, 2, 4, 0.5},
             {100.0, -70.0, 2, 5, 0.4975}});
    ASSERT_EQ(m.Run().result, trSuccess);
    const auto w = m.Values();
    // Source 2: 10 m over 0.0025 s, 4000 m/s; the gap row lies between 100 (2000) and 100.
    EXPECT_NEAR(*w[2].second, 3000.0, 1e-6);
    EXPECT_TRUE(std::isfinite(*w[2].second));
}

TEST(BoundaryVelocity, FailuresLeaveTheTableAsItWas)
{
    struct Case {
        std::string name;
        std::function<void(Node&)> make;
        int result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no velocity",
         [](Node& n) {
             Point a{0.0, -50.0, 1, 1, 0.5, true};
             a.storedVb = 1000.0;
             n.Write({a, {50.0, -50.0, 1, 2, 0.5}});
         },
         trNoVelocity, "Error. Boundary velocity cannot be calculated [15]."},
        {"no field at point 3",
         [](Node& n) {
             auto points = Refractor(1, {0, 50, 100, 150}, 1);
             points[0].storedVb = 1000.0;
             n.Write(points);
             qvdb::Table eik(n.folder, "eik.db");
             eik.Open();
             ASSERT_TRUE(eik.FindKey({qvdb::Value(std::int64_t{3}), qvdb::Value(std::int64_t{2})}));
             eik.Delete();
         },
         trNoFieldTime, "Error during TX-curves downward continuation [14]."},
        {"no ray",
         [](Node& n) {
             auto points = Refractor(1, {0, 50}, 1);
             n.Write(points);
             n.project.ClearCatalogue();
         },
         trNoRay, "Error during TX-curves downward continuation [13]."},
        {"another wave's table",
         [](Node& n) {
             n.Write(Refractor(1, {0, 50}, 1), 21);
         },
         trWrongTable, "Error: Horizon file name is wrong [16]."},
        {"two tables",
         [](Node& n) {
             n.Write(Refractor(1, {0, 50}, 1));
             n.Write(Refractor(1, {200, 250}, 3), 22);
         },
         trWrongTable, "Error: Horizon file name is wrong [16]."},
        {"no table", [](Node&) {}, trWrongTable, "Error: Horizon file name is wrong [16]."},
        {"a table that does not open",
         [](Node& n) { qvtest::WriteFile(n.folder + "/hrzn12.db", "not a table"); }, trOpen,
         "Error opening a database [12]."},
    };
    for (const Case& c : cases) {
        Node n;
        c.make(n);
        const bool hasTable = fs::exists(n.folder + "/hrzn12.db");
        const std::string bytes = hasTable ? qvtest::ReadFile(n.folder + "/hrzn12.db") : "";
        const TuskelRun run = n.Run();
        EXPECT_EQ(run.result, c.result) << c.name << ": " << run.detail;
        EXPECT_EQ(TuskelResultText(run), c.text) << c.name;
        if (hasTable) {
            EXPECT_EQ(qvtest::ReadFile(n.folder + "/hrzn12.db"), bytes) << c.name;
        }
    }
}

} // namespace
