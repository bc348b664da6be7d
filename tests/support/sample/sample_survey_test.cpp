// The sample survey as the suite's first start shows it: the generated projects through the
// project library, the manager's project list and the observation tables; the whole road
// without windows (forward, inversion, forward on the updated model); the road of the
// basement's reflector and refractor (feasible points, horizons, reflector depths, boundary
// velocity) against the true basement; and a second generation refused without a change.
#include "tests/support/sample/sample_survey.h"

#include "editors/horizonbuilder/murn_data.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/folders.h"
#include "platform/os/text_file.h"
#include "projectmanager/manager/project_list.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/horizon_steps.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/test_support.h"
#include "workers/boundaryvelocity/boundary_velocity.h"
#include "workers/fpsbuilder/fps_stages.h"
#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"
#include "workers/fpsbuilder/refractor/refractor_dm.h"
#include "workers/fpsbuilder/refractor/refractor_stages.h"
#include "workers/reflectordepth/quib_dm.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qvsample;

namespace
{

std::int64_t Count(const std::string& folder, const std::string& table)
{
    qvdb::Table t(folder, table);
    t.Open();
    std::int64_t n = 0;
    for (; !t.Eof(); t.Next())
        ++n;
    return n;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[e.path().string()] = e.is_regular_file() ? qvtest::ReadFile(e.path().string()) : "/";
    return out;
}

class SampleSurvey : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        work_ = new std::string(qvtest::MakeTempDir("samplework"));
        error_ = new std::string(MakeSampleSurvey(*work_));
    }
    static void TearDownTestSuite()
    {
        delete work_;
        delete error_;
    }
    void SetUp() override { ASSERT_EQ(*error_, ""); }

    static std::string* work_;
    static std::string* error_;
};
std::string* SampleSurvey::work_ = nullptr;
std::string* SampleSurvey::error_ = nullptr;

TEST_F(SampleSurvey, TheManagerListsItAndItsTablesHoldThePicks)
{
    THovanProjectList list;
    EXPECT_FALSE(list.Fill(*work_)); // nothing else in the folder
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0].name, kStudyName);
    EXPECT_EQ(int(list[0].kind), int(pkRZStudy));
    EXPECT_EQ(list[1].name, kProjectName);
    EXPECT_EQ(int(list[1].kind), int(pkFATomography));

    // The model and its observations; the solvers' nodes are made when the solvers start.
    const SampleNodes n = NodesOf(*work_);
    TCQV2Project p;
    ASSERT_TRUE(p.Init(n.observations));
    EXPECT_TRUE(p.IsObsrvNode());
    const auto lines = qvos::ReadTextLines(p.GetTreeFileName());
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (std::vector<std::string>{"Model 1", "\tObservations 1"}));
    EXPECT_EQ(Count(n.project, "ptree.db"), 2);
    EXPECT_FALSE(fs::exists(n.forward));

    // 25 shots into 49 receivers, less the receiver at each shot.
    EXPECT_EQ(Count(n.observations, "src.db"), 25);
    EXPECT_EQ(Count(n.observations, "rcv.db"), 49);
    EXPECT_EQ(Count(n.observations, "raytime.db"), 25 * 49 - 25);
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(n.observations, module, source));
    EXPECT_EQ(module, "FARN");

    // The starting model rises with depth in every column (the cells above the lowest row);
    // the stations lie on its surface.
    BCQuasiGrid g;
    ASSERT_TRUE(g.LoadModelDb(n.model, false, 1, false));
    const int nz = g.GetNz();
    for (int c = 0; c < g.GetNx(); ++c)
        for (int r = 2; r + 1 < nz; ++r)
            ASSERT_GT(g.GetVV()[c * nz + r - 1], g.GetVV()[c * nz + r]) << c << ' ' << r;
    qvdb::Table rcv(n.observations, "rcv.db");
    rcv.Open();
    for (; !rcv.Eof(); rcv.Next())
        EXPECT_NEAR(rcv.FieldByName("FZ").AsFloat(),
                    g.GetTopZ(float(rcv.FieldByName("FX").AsFloat())), 1e-3);
}

TEST_F(SampleSurvey, TheWholeRoadRecoversTheSurvey)
{
    const SampleNodes n = NodesOf(*work_);
    // One inversion from the smooth start takes most of the misfit; the second, from the
    // first update (the forward problem and the inversion run again on it), reaches the noise.
    std::vector<double> misfit;
    BCQuasiGrid updated;
    RoadFigures figures;
    ASSERT_EQ(RunRoad(*work_, qvtest::MakeTempDir("ipwork"), 2, misfit, &updated, &figures), "");
    ASSERT_EQ(misfit.size(), 3u);
    ASSERT_EQ(figures.forward.size(), 3u);
    ASSERT_EQ(figures.inversions.size(), 2u);
    long long rays = 0;
    Misfit(n.forward, &rays);
    EXPECT_EQ(rays, 25 * 49 - 25);

    // The solver nodes were made as the manager makes them.
    TCQV2Project p;
    ASSERT_TRUE(p.Init(n.inversion));
    EXPECT_TRUE(p.IsIPNode());
    EXPECT_EQ(*qvos::ReadTextLines(p.GetTreeFileName()),
              (std::vector<std::string>{"Model 1", "\tObservations 1", "\t\tForward Problem 1",
                                        "\t\t\tTomography Inversion 1"}));
    EXPECT_EQ(Count(n.project, "ptree.db"), 4);
    std::cout << "misfit: start " << misfit[0] << " s, first update " << misfit[1]
              << " s, second update " << misfit[2] << " s\n";
    EXPECT_GE(misfit[0], 5.0 * kNoiseSeconds);
    EXPECT_LT(misfit[1], 0.5 * misfit[0]);
    EXPECT_LT(misfit[2], 2.0 * kNoiseSeconds);
    // No model explains the noise: a misfit far below it would be fitting the noise itself.
    EXPECT_GT(misfit[2], 0.5 * kNoiseSeconds);

    // The guide's road quotes what the windows show on the way: the forward viewer's error
    // statistics (in seconds, "%4.2E") with the RMS they give, and the inversions' logs.
    using qvguide::Ms;
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const Residuals& start = figures.forward[0];
    std::vector<std::string> quotes = {
        fmt::format("for the {} rays the absolute error Ea = To - Tc has a mean of {} and a "
                    "standard deviation of {}",
                    start.rays, Ms(start.mean), Ms(start.deviation)),
        fmt::format("{:4.2E} and {:4.2E}", start.mean, start.deviation),
        fmt::format("an RMS misfit of {}", Ms(start.rms)),
        fmt::format("an RMS misfit of {} (mean {}, standard deviation {})",
                    Ms(figures.forward[1].rms), Ms(figures.forward[1].mean),
                    Ms(figures.forward[1].deviation)),
        fmt::format("an RMS misfit of {} (mean {}, standard deviation {}",
                    Ms(figures.forward[2].rms), Ms(figures.forward[2].mean),
                    Ms(figures.forward[2].deviation)),
    };
    for (const auto& log : figures.inversions) {
        ASSERT_EQ(log.size(), 2u);
        quotes.push_back(fmt::format("\"{}\"", qvguide::Squeezed(log[1])));
    }
    quotes.push_back(fmt::format("\"{}\"", figures.inversions[0][0]));
    for (const std::string& quote : quotes)
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;

    // The lens's cells against the same layer's cells at its sides, at the same depth.
    const auto& xx = updated.GetXX();
    const auto& zz = updated.GetZZ();
    const auto& vv = updated.GetVV();
    const int nz = updated.GetNz();
    double lens = 0.0, side = 0.0;
    int lensCells = 0, sideCells = 0;
    for (int c = 0; c + 1 < updated.GetNx(); ++c) {
        for (int r = 1; r < nz; ++r) {
            const int i = c * nz + r;
            const double x = 0.5 * (xx[c] + xx[c + 1]);
            const double z = 0.25 * (zz[i] + zz[i - 1] + zz[i + nz] + zz[i + nz - 1]);
            const double depth = SurfaceZ(x) - z;
            if (InLens(x, z)) {
                lens += vv[i];
                ++lensCells;
            } else if (std::fabs(depth - kLensDepth) < kLensHalfHeight &&
                       std::fabs(x - kLensX) > 1.5 * kLensHalfWidth &&
                       std::fabs(x - kLensX) < 3.0 * kLensHalfWidth) {
                side += vv[i];
                ++sideCells;
            }
        }
    }
    ASSERT_GT(lensCells, 5);
    ASSERT_GT(sideCells, 5);
    EXPECT_LT(lens / lensCells, side / sideCells);

    // The inverted node holds the ray coverage of the forward run it started from, as a node
    // the manager makes after that run: the first arrivals cross every cell of the lens, and
    // the coverage is what the forward node's run wrote.
    qvdb::Table cells(n.inversion, "model.db");
    cells.Open();
    int lensCovered = 0, lensSeen = 0, covered = 0;
    for (; !cells.Eof(); cells.Next()) {
        const double rays = cells.FieldByName("FRc").AsFloat();
        covered += rays > 0.0 ? 1 : 0;
        const int node = int(cells.FieldByName("FN").AsInteger());
        const int c = node / nz, r = node % nz;
        if (c + 1 >= updated.GetNx() || r == 0)
            continue;
        const double x = 0.5 * (xx[c] + xx[c + 1]);
        const double z = 0.25 * (zz[node] + zz[node - 1] + zz[node + nz] + zz[node + nz - 1]);
        if (InLens(x, z)) {
            ++lensSeen;
            lensCovered += rays > 0.0 ? 1 : 0;
        }
    }
    cells.Close();
    EXPECT_EQ(lensSeen, lensCells);
    EXPECT_EQ(lensCovered, lensCells);
    EXPECT_GT(covered, updated.GetNx() * nz / 4);
}

TEST_F(SampleSurvey, ASecondGenerationIsRefusedAndChangesNothing)
{
    const auto before = Tree(*work_);
    const std::string error = MakeSampleSurvey(*work_);
    EXPECT_NE(error.find("already holds \"Sample line\""), std::string::npos) << error;
    EXPECT_EQ(Tree(*work_), before);

    // Another letter case is the same name to the user.
    const std::string other = qvtest::MakeTempDir("samplecase");
    fs::create_directory(other + "/SAMPLE LINE");
    EXPECT_NE(MakeSampleSurvey(other), "");
    EXPECT_EQ(Tree(other).size(), 1u);
    const std::string study = qvtest::MakeTempDir("samplecase");
    fs::create_directory(study + "/sample basement");
    EXPECT_NE(MakeSampleSurvey(study), "");
    EXPECT_EQ(Tree(study).size(), 1u);
    EXPECT_NE(MakeSampleSurvey(other + "/missing").find("does not exist"), std::string::npos);
}

// The numbers joined as a reader writes them: "a, b and c".
std::string JoinedWithAnd(const std::vector<long>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i == 0 ? "" : i + 1 == values.size() ? " and " : ", ") + std::to_string(values[i]);
    return out;
}

// The colour scale the viewers of the sample use (the nodes' "GRID" "VSpect": the lowest and
// highest velocity, then each colour's place between them in millionths) as the guide and the
// README give it.
TEST_F(SampleSurvey, TheGuideAndTheReadmeGiveItsColourScale)
{
    const qvset::IniFile settings(
        qvos::JoinPath(NodesOf(*work_).observations, SharedNames::kLocalSettingsFile));
    const std::string spectrum = settings.ReadString("GRID", "VSpect", "");
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t to = spectrum.find(';', from);
        parts.push_back(spectrum.substr(from, to - from));
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    ASSERT_EQ(parts.size(), 5u) << spectrum;
    const double lo = std::stod(parts[0]), hi = std::stod(parts[1]);
    std::vector<long> limits, layer;
    for (std::size_t from = parts[4].find(','); from != std::string::npos;
         from = parts[4].find(',', from + 1)) {
        const long place = std::stol(parts[4].substr(from + 1));
        const long v = std::lround(lo + (hi - lo) * double(place) / 1e6);
        limits.push_back(v);
        if (v >= 1450 && v <= 1700)
            layer.push_back(v);
    }
    ASSERT_GT(layer.size(), 3u);
    const std::string all = "limits at " + JoinedWithAnd(limits) + " m/s";
    const std::string second = "limits at " + JoinedWithAnd(layer) + " m/s";
    EXPECT_NE(qvguide::PageText(QV_GUIDE_HTML).find(all), std::string::npos) << all;
    EXPECT_NE(qvguide::Squeezed(qvtest::ReadFile(QV_README)).find(second), std::string::npos)
        << second;
}

// One stage of a feasible-point-set builder to its end: the result of its end record.
template <class Stage> int RunStage(TDM0& dm)
{
    return fpstest::RunStageThread([&dm](qvos::WindowHandle w) -> std::unique_ptr<TCStageThread> {
               return std::make_unique<Stage>(dm, w);
           })
        .result;
}

// The builder's three stages in the order its window runs them (fields, points, reduction):
// 0, or 100 times the failing stage's number plus its result.
template <class Points, class Reduction> int RunStages(TDM0& dm)
{
    if (const int r = RunStage<TCEikThread>(dm))
        return 100 + r;
    if (const int r = RunStage<Points>(dm))
        return 200 + r;
    if (const int r = RunStage<Reduction>(dm))
        return 300 + r;
    return 0;
}

// The horizon's points against the true basement; the largest miss in metres over the points
// between x0 and x1, with the number of such points.
std::pair<double, int> Miss(const TCQV2Curve& horizon, double x0, double x1)
{
    double worst = 0.0;
    int n = 0;
    for (const TCFCrvPoint& p : horizon) {
        if (p.x < x0 || p.x > x1)
            continue;
        worst = std::max(worst, std::fabs(p.y - BasementZ(p.x)));
        ++n;
    }
    return {worst, n};
}

// The builder's stages on its node, then the horizon of the points against the true basement
// between x0 and x1: the largest miss in metres and the number of points; a failed stage gives
// no points.
template <class Points, class Reduction>
std::pair<double, int> HorizonMiss(fpstest::Builder& b, double x0, double x1)
{
    const int stages = RunStages<Points, Reduction>(*b.dm);
    EXPECT_EQ(stages, 0);
    if (stages != 0)
        return {0.0, 0};
    const auto miss = Miss(qvguide::BuildHorizon(b.project.NodeDir, b.params.wave), x0, x1);
    std::cout << "wave " << b.params.wave << ": " << miss.second << " horizon points, largest miss "
              << miss.first << " m\n";
    return miss;
}

// The study's road as the horizon builder takes it, without windows: the feasible points of the
// reflection and of the head wave on the true overburden, their horizons, the reflector depth
// under each source and the boundary velocity along the refractor, each against the true
// basement (its top dips from -75 m to -141 m, 90 to 160 m below the surface; 2600 m/s at its
// top, rising 2 m/s per metre).
TEST_F(SampleSurvey, TheBasementRoadRecoversTheBasement)
{
    const StudyNodes n = StudyNodesOf(*work_);
    // The builders' own time accuracy (3 ms) against picks with 2 ms of noise.
    const float accuracy = 0.003f;

    fpstest::Builder reflector(std::make_unique<TLDM>(), n.reflected, kReflectedWave);
    reflector.params.TEps0 = accuracy;
    // Reflection points lie between the sources and receivers: the whole line is covered.
    const auto [reflectorMiss, reflectorPoints] =
        (HorizonMiss<TCFpsThreadR, TCEnvThread>(reflector, 50.0, 1150.0));
    // The envelope is the deepest point within the equation's accuracy of each vertical: a few
    // metres below the reflector, within a grid cell (some 10 m) of it.
    EXPECT_GT(reflectorPoints, 40);
    EXPECT_LT(reflectorMiss, 12.0);

    // The reflector's depth under each source from its smallest-offset time.
    TQuibDM quib;
    ASSERT_TRUE(quib.SetupTables(n.reflected, std::to_string(kReflectedWave)));
    ASSERT_TRUE(quib.LoadProject());
    ASSERT_TRUE(quib.OpenResultTable());
    ASSERT_EQ(quib.FillTable(), 0);
    // Fill Table puts each row's T into To already: Compute Zo follows at once.
    int filled = 0;
    for (quib.p_tabQuib.First(); !quib.p_tabQuib.Eof(); quib.p_tabQuib.Next(), ++filled)
        EXPECT_EQ(quib.p_tabQuib.FieldByName("FT0").AsFloat(),
                  quib.p_tabQuib.FieldByName("FTo").AsFloat());
    EXPECT_EQ(filled, 25);
    int depths = 0;
    ASSERT_EQ(quib.ComputeZ0(depths), 0);
    EXPECT_EQ(depths, 25);
    double depthMiss = 0.0;
    for (quib.p_tabQuib.First(); !quib.p_tabQuib.Eof(); quib.p_tabQuib.Next()) {
        const double x = quib.p_tabQuib.FieldByName("FXs").AsFloat();
        depthMiss = std::max(depthMiss,
                             std::fabs(quib.p_tabQuib.FieldByName("FZ0").AsFloat() - BasementZ(x)));
    }
    std::cout << "reflector depths: largest miss " << depthMiss << " m\n";
    EXPECT_LT(depthMiss, 8.0);

    fpstest::Builder refractor(std::make_unique<THDM>(), n.head, kHeadWave);
    refractor.params.TEps0 = accuracy;
    // Conjugate receivers up to two receiver steps apart: the window asks for a base range.
    refractor.params.BaseL = 0.0f;
    refractor.params.BaseU = float(2.0 * kReceiverStep);
    ASSERT_TRUE(refractor.dm->LoadPairSet(nullptr));
    const auto [refractorMiss, refractorPoints] =
        (HorizonMiss<TCFpsThreadH, TCEnvThreadH>(refractor, 300.0, 900.0));
    // Between the upper bound (15 m above the basement) and the basement: within a tenth of
    // its depth.
    EXPECT_GT(refractorPoints, 10);
    EXPECT_LT(refractorMiss, 16.0);

    // The boundary velocity along the refractor: the basement's velocity at its top.
    int nx = 0, nz = 0;
    refractor.model.GetGridDimensions(nx, nz);
    const qvtuskel::TuskelRun velocity =
        qvtuskel::EvaluateBoundaryVelocity(n.head, kHeadWave, nz, nx);
    ASSERT_EQ(velocity.result, qvtuskel::trSuccess) << qvtuskel::TuskelResultText(velocity);
    const auto rows = fpstest::Rows(n.head, "SELECT FX, FVb FROM \"hrzn" +
                                                std::to_string(kHeadWave) + ".db\" ORDER BY FN");
    ASSERT_FALSE(rows.empty());
    // The display lists every horizon point, computed and filled alike.
    EXPECT_EQ(int(rows.size()), velocity.total);
    // The points run along x: a filled point, a straight line in x between its computed
    // neighbours or a copy of the end one, lies between them, so the extremes are computed.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i][0], rows[i - 1][0]) << "point " << i + 1;
    double sum = 0.0;
    for (const auto& r : rows)
        sum += r[1];
    const double mean = sum / double(rows.size());
    double lowest = rows[0][1], highest = rows[0][1];
    for (const auto& r : rows) {
        lowest = std::min(lowest, r[1]);
        highest = std::max(highest, r[1]);
    }
    std::cout << "boundary velocity: mean " << mean << " m/s over " << rows.size() << " points, "
              << lowest << " to " << highest << " m/s\n";
    EXPECT_NEAR(mean, kBasementTopVelocity, 0.1 * kBasementTopVelocity);

    // The guide quotes what this road gives, as the windows show it.
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("On the sample the horizon lies within {:.0f} m of the basement's top",
                         std::ceil(reflectorMiss)),
             fmt::format("on the sample within {:.0f} m of the basement under every source",
                         std::ceil(depthMiss)),
             fmt::format("\"Value of Zo is calculated for {} points.\"", depths),
             fmt::format("the refractor's horizon on the sample lies within {:.0f} m of the "
                         "basement's top",
                         std::ceil(refractorMiss)),
             fmt::format("its window says \"{}\".", qvtuskel::TuskelResultText(velocity)),
             fmt::format("The {} are the horizon points", velocity.count),
             fmt::format("the other {} are filled in", velocity.total - velocity.count),
             fmt::format("{} points with a mean of {:.0f} m/s, from {:.0f} to {:.0f} m/s",
                         rows.size(), mean, lowest, highest),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

} // namespace
