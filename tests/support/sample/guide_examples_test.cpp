// The user guide's examples with the suite's own code: the grid of its "own line" made by the
// project dialog's checks and model builder, the shipped picks of that line (docs/guide/
// creek.srt) as the forward solver computes them on a true model with noise, their import and
// first round (forward problem and inversion) giving the figures the guide quotes, and its
// velocity columns (VC) and model text (VFT) as the project dialog's primary model.
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_text.h"
#include "model/quasigrid/model_text.h"
#include "model/quasigrid/quasigrid.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/sample/sample_survey.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using qvguide::Ms;

const std::string kCreekFile = std::string(QV_GUIDE_DIR) + "/creek.srt";

// The creek line: receivers 101 to 125 every 10 m from x = 0, shots 1 to 5 every 60 m on
// receivers, all at 100 m elevation.
constexpr float kCreekTop = 100.0f;
std::vector<nazlitest::Station> CreekReceivers()
{
    return nazlitest::SurfaceStations(0.0f, 240.0f, 10.0f, 101, kCreekTop);
}
std::vector<nazlitest::Station> CreekShots()
{
    return nazlitest::SurfaceStations(0.0f, 240.0f, 60.0f, 1, kCreekTop);
}

// The earth under the creek line: a slow top whose base deepens from 8 m at x = 0 to 12 m at
// x = 240 m over a layer that gains velocity with depth.
double CreekTrueVelocity(double x, double z)
{
    const double depth = kCreekTop - z;
    const double base = 8.0 + x / 60.0;
    return depth < base ? 600.0 + 40.0 * depth : 1500.0 + 20.0 * (depth - base);
}
constexpr double kCreekNoise = 0.0005; // seconds
constexpr unsigned kCreekSeed = 20240612u;

// The picks the forward solver gives on the true model (a fine grid of 2.5 m cells) with the
// noise: every shot into every receiver but its own.
std::vector<std::string> ComputeCreekPicks()
{
    nazlitest::ModelLayout fine;
    fine.left = -10.0f;
    fine.right = 250.0f;
    fine.top = kCreekTop;
    fine.bottom = 40.0f;
    fine.nx = 105;
    fine.nz = 25;
    fine.velocity = CreekTrueVelocity;
    nazlitest::TestProject truth(pkFATomography, fine);
    return qvguide::NoisyPicks(truth, CreekShots(), CreekReceivers(), kCreekNoise, kCreekSeed);
}

// The text of the guide's <pre id="..."> block, entities undone.
std::string GuideBlock(const std::string& id)
{
    return qvguide::GuideBlock(QV_GUIDE_HTML, id);
}

// The own line's grid as the project dialog makes it from the guide's numbers: m and n count
// the horizontals and verticals between the rectangle's edges, so the cells are 10 m wide (the
// receiver spacing) and 5 m high.
TEST(GuideExamples, TheOwnLinesGridHasTheGuidesCells)
{
    TIniModel ini;
    const TModelParamFault fault =
        CheckModelParams(qvguide::CreekModelTexts(), TModelDlgKind::kCorner, ini);
    ASSERT_TRUE(fault.Ok()) << fault.Message;
    EXPECT_EQ(ini.Nx, 27);
    EXPECT_EQ(ini.Nz, 13);
    const std::string folder = qvtest::MakeTempDir("creekmodel");
    ASSERT_TRUE(S2_CreateModel(folder, false));
    TPrimaryModel model;
    const TModelOutcome built = BuildCornerModel(ini, folder, model);
    ASSERT_TRUE(built.Ok) << built.Message;
    EXPECT_FLOAT_EQ(model.MinDistance.x, 10.0f);
    EXPECT_FLOAT_EQ(model.MinDistance.y, 5.0f);

    // A shot between two receivers (x = 125 m) stands on a vertical only with cells of half the
    // spacing.
    const auto onAVertical = [](const TPrimaryModel& m, float x) {
        const float cells = (x - m.Rect.left) / m.MinDistance.x;
        return std::fabs(cells - std::round(cells)) < 1e-4f;
    };
    EXPECT_FALSE(onAVertical(model, 125.0f));
    TModelParamTexts halved = qvguide::CreekModelTexts();
    halved[mpN] = "51";
    TIniModel fine;
    ASSERT_TRUE(CheckModelParams(halved, TModelDlgKind::kCorner, fine).Ok());
    const std::string fineFolder = qvtest::MakeTempDir("creekmodelfine");
    ASSERT_TRUE(S2_CreateModel(fineFolder, false));
    TPrimaryModel fineModel;
    ASSERT_TRUE(BuildCornerModel(fine, fineFolder, fineModel).Ok);
    EXPECT_TRUE(onAVertical(fineModel, 125.0f));
    const int fineCells = fine.Nx - 1;

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote :
         {std::string("(here 11 and 25: 13 h-lines and 27 verticals, cells of 10 by 5 m)"),
          fmt::format("cell is (Xmax - Xmin) / (n + 1) wide and (Zmax - Zmin) / (m + 1) high"),
          fmt::format("n = 51 gives {} cells of {:.0f} m from {:.0f} to {:.0f} m", fineCells,
                      fineModel.MinDistance.x, fineModel.Rect.left, fineModel.Rect.right)})
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The first guess of the corner velocities the guide reads off the shipped picks: the direct
// wave at the receivers next to each shot, and the far apparent velocity of the two end shots
// over their last 50 m, taken together as the mean of their slopes.
TEST(GuideExamples, TheCornerVelocitiesAreReadOffTheCreekPicks)
{
    std::map<std::pair<int, long>, double> picks; // (shot, receiver x in m) -> seconds
    std::map<int, long> shotX;
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile))) {
        const auto f = qvguide::SrtFields(line);
        shotX[std::stoi(f[0])] = std::lround(std::stod(f[1]));
        picks[{std::stoi(f[0]), std::lround(std::stod(f[4]))}] = std::stod(f[6]);
    }
    double earliest = 1.0, latest = 0.0;
    for (const auto& [shot, x] : shotX)
        for (const long beside : {x - 10, x + 10})
            if (const auto it = picks.find({shot, beside}); it != picks.end()) {
                earliest = std::min(earliest, it->second);
                latest = std::max(latest, it->second);
            }
    const double far1 = 50.0 / (picks.at({1, 240}) - picks.at({1, 190}));
    const double far5 = 50.0 / (picks.at({5, 0}) - picks.at({5, 50}));
    // A top of 600 m/s at the surface and a layer below that gains velocity with depth.
    EXPECT_GT(10.0 / latest, 600.0);
    EXPECT_GT(far5, far1); // up-dip faster than down-dip: the top's base deepens to the right

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("the receivers 10 m from a shot have {} to {}, {:.0f} to {:.0f} m/s",
                         Ms(earliest), Ms(latest), 10.0 / latest, 10.0 / earliest),
             fmt::format("over its last 50 m shot 1 shows {:.0f} m/s and shot 5, the other way, "
                         "{:.0f} m/s",
                         far1, far5),
             // the mean of the two slopes, not of the two velocities
             fmt::format("take the mean of their slopes, 2 Va Vb / (Va + Vb), not of the "
                         "velocities: about {:.0f} m/s",
                         std::round(2.0 * far1 * far5 / (far1 + far5) / 50.0) * 50.0),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The shipped picks are the forward solver's times on the true model with the noise (to the
// tenth of a millisecond they are written with), and the lines the guide prints are among them.
// QV_CREEK_OUT names a file to write the picks into when the true model or the noise change.
TEST(GuideExamples, TheCreekPicksAreTheSolversTimesWithNoise)
{
    const std::vector<std::string> computed = ComputeCreekPicks();
    ASSERT_EQ(computed.size(), 120u);
    if (const char* out = std::getenv("QV_CREEK_OUT")) {
        std::string text = std::string(qvimpex::kSrtHeader) + "\r\n";
        for (const std::string& line : computed)
            text += line + "\r\n";
        qvtest::WriteFile(out, text);
    }
    qvguide::ExpectShippedPicks(kCreekFile, computed);
    const std::vector<std::string> shipped = qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile));

    const std::vector<std::string> printed = qvguide::SrtDataLines(GuideBlock("srt-example"));
    ASSERT_FALSE(printed.empty());
    for (const std::string& line : printed)
        EXPECT_NE(std::find(shipped.begin(), shipped.end(), line), shipped.end()) << line;
}

// The road of the guide's own line in the windows' steps: the project's model from the dialog's
// code (corner velocities, the guide's m and n, the physical resolution the dialog proposes),
// the shipped picks through the importer, the forward problem with the ray resolution its
// window starts with, its error statistics, and the inversion with Damping & Smoothing and the
// regularization 0.1; the guide quotes what they give.
TEST(GuideExamples, TheCreekLinesFirstRoundGivesTheGuidesFigures)
{
    const auto project = qvguide::CreekProject();
    nazlitest::TestProject& p = *project;
    // The Values page's velocity bounds as the guide gives them for the colour scales.
    TCQV2Project values = p.LoadProject();
    values.VelBounds = FPoint(600.0f, 3500.0f);
    ASSERT_TRUE(values.Save());

    const qvguide::CreekImport imported = qvguide::ImportPicks(p.obsNode, kCreekFile);
    ASSERT_EQ(imported.fileWaves, std::vector<int>{0});
    EXPECT_EQ(imported.records, 120);
    EXPECT_EQ(imported.sources, 5u);

    const qvguide::FirstRound round = qvguide::RunFirstRound(p);
    const qvsample::Residuals& start = round.start;
    const std::string& ipNode = round.ipNode;
    const std::vector<std::string>& log = round.log;
    EXPECT_EQ(start.rays, 120);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "120 rays of 120 has been used for inversion.");

    // The refined model: the start and the update of every cell, with its rays.
    BCQuasiGrid before, after;
    ASSERT_TRUE(before.LoadModelDb(ipNode, false, 1, false));
    ASSERT_TRUE(after.LoadModelDb(ipNode, false, 3, false));
    std::map<int, double> coverage;
    {
        qvdb::Table cells(ipNode, SharedNames::kModelTable);
        cells.Open();
        for (; !cells.Eof(); cells.Next())
            coverage[int(cells.FieldByName("FN").AsInteger())] = cells.FieldByName("FRc").AsFloat();
    }
    const int nx = after.GetNx(), nz = after.GetNz();
    int rayFree = 0, rayFreeChanged = 0;
    double rayFreeLargest = 0.0, fastest = 0.0, slowest = 1e30;
    int fastestCell = -1;
    // The refined velocity by depth of the cell's top, over the line's stations (0 to 240 m),
    // and in the two edge columns outside them; whether a cell between the stations has no ray.
    std::map<int, std::pair<double, double>> byDepth, edgeByDepth;
    std::map<int, int> rayFreeBetween;
    for (int c = 0; c + 1 < nx; ++c) {
        for (int r = 1; r < nz; ++r) {
            const int i = c * nz + r;
            const double change = std::fabs(after.GetVV()[i] - before.GetVV()[i]);
            if (after.GetVV()[i] > fastest) {
                fastest = after.GetVV()[i];
                fastestCell = i;
            }
            slowest = std::min<double>(slowest, after.GetVV()[i]);
            if (coverage[i] <= 0.0) {
                ++rayFree;
                rayFreeChanged += change > 1.0 ? 1 : 0;
                rayFreeLargest = std::max(rayFreeLargest, change);
            }
            const int depth = int(std::lround(kCreekTop - after.GetZZ()[i]));
            const bool edge = after.GetXX()[c] < 0.0f || after.GetXX()[c + 1] > 240.0f;
            if (edge) {
                EXPECT_LE(coverage[i], 0.0) << "edge cell " << i;
            } else if (coverage[i] <= 0.0) {
                ++rayFreeBetween[depth];
            }
            auto& rows = edge ? edgeByDepth : byDepth;
            auto [it, fresh] = rows.try_emplace(depth, after.GetVV()[i], after.GetVV()[i]);
            it->second.first = std::min<double>(it->second.first, after.GetVV()[i]);
            it->second.second = std::max<double>(it->second.second, after.GetVV()[i]);
        }
    }
    // Within the colour scale of the project's Vmin and Vmax (600 and 3500 m/s): no black cell.
    EXPECT_GE(slowest, 600.0);
    EXPECT_LE(fastest, 3500.0);
    // The fastest cell is a ray-free one of the bottom row.
    EXPECT_EQ(coverage[fastestCell], 0.0);
    EXPECT_EQ(fastestCell % nz, 1);
    std::string rows;
    for (const auto& [depth, range] : byDepth)
        rows += fmt::format("{} m: {:.0f}-{:.0f}; ", depth, range.first, range.second);
    const auto band = [&](int depth) {
        const auto range = byDepth.at(depth);
        return fmt::format("{:.0f}-{:.0f} m/s", range.first, range.second);
    };
    // Between the stations the rays cross every cell down to 15 m, not all of them deeper.
    for (const int depth : {0, 5, 10})
        EXPECT_EQ(rayFreeBetween[depth], 0) << depth << " m";
    std::cout << "ray-free cells between the stations at 30 m: " << rayFreeBetween[30] << "\n";
    const auto edgeBand = [&](int depth) {
        const auto range = edgeByDepth.at(depth);
        return range.first == range.second
                   ? fmt::format("{:.0f} m/s", range.first)
                   : fmt::format("{:.0f} and {:.0f} m/s", range.first, range.second);
    };
    std::cout << "edge columns: 0 m " << edgeBand(0) << ", 10 m " << edgeBand(10) << ", 30 m "
              << edgeBand(30) << "; slowest cell " << slowest << " m/s\n";
    std::cout << "start: mean " << Ms(start.mean) << ", deviation " << Ms(start.deviation)
              << ", RMS " << Ms(start.rms) << "\n"
              << log[1] << "\nray-free cells " << rayFree << ", changed " << rayFreeChanged
              << ", largest change " << rayFreeLargest << " m/s\nrefined by depth: " << rows
              << "\n";

    // The reciprocal couples of the picks: shot i at shot j's station and j at i's.
    std::map<std::pair<int, int>, double> picks;
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kCreekFile))) {
        const auto f = qvguide::SrtFields(line);
        picks[{std::stoi(f[0]), std::stoi(f[3])}] = std::stod(f[6]);
    }
    double largest = 0.0, squares = 0.0;
    int couples = 0;
    const auto shots = CreekShots();
    for (std::size_t i = 0; i < shots.size(); ++i)
        for (std::size_t j = i + 1; j < shots.size(); ++j) {
            const int atJ = 101 + int(std::lround(shots[j].x / 10.0f));
            const int atI = 101 + int(std::lround(shots[i].x / 10.0f));
            const double d = picks.at({shots[i].id, atJ}) - picks.at({shots[j].id, atI});
            largest = std::max(largest, std::fabs(d));
            squares += d * d;
            ++couples;
        }
    EXPECT_EQ(couples, 10);

    // The true model's slow top: the depth of its base at the line's ends and the velocities on
    // either side of the step there. The refined model's 10-15 m row lies between the two
    // layers: the smoothing draws the step as a gradient.
    const auto stepAt = [](double x) {
        double depth = 0.0;
        while (CreekTrueVelocity(x, kCreekTop - depth - 0.01) <
               CreekTrueVelocity(x, kCreekTop - depth) + 100.0)
            depth += 0.01;
        return std::pair{depth, CreekTrueVelocity(x, kCreekTop - depth - 0.01)};
    };
    const auto [baseLeft, stepVelocity] = stepAt(0.0);
    const double baseRight = stepAt(240.0).first;
    EXPECT_GT(byDepth.at(10).first, CreekTrueVelocity(240.0, kCreekTop - baseRight));
    EXPECT_LT(byDepth.at(10).second, stepVelocity);

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             std::string("\"Observation Database created ( 120 records ).\""),
             fmt::format("5 sources with 24 rays each, Ea has a mean of {} and a standard "
                         "deviation of {}: an RMS misfit of {}",
                         Ms(start.mean), Ms(start.deviation), Ms(start.rms)),
             fmt::format("\"{}\" and \"{}\"", log[0], qvguide::Squeezed(log[1])),
             fmt::format("the 10 reciprocal couples of creek.srt differ by {} at most (RMS {}",
                         Ms(largest), Ms(std::sqrt(squares / couples))),
             fmt::format("The refined model has {} in its top row of cells (0 to 5 m deep), {} "
                         "from 10 to 15 m and {} from 30 to 35 m",
                         band(0), band(10), band(30)),
             fmt::format("as its refined model reaches {:.0f} m/s in its ray-free bottom cells",
                         fastest),
             fmt::format("(its slowest cell has {:.0f} m/s)", slowest),
             fmt::format("The Creek line's slow top ends {:.0f} to {:.0f} m deep with a step to "
                         "{:.0f} m/s; its refined model passes through it with {} from 10 to 15 "
                         "m, between the two layers",
                         baseLeft, baseRight, stepVelocity, band(10)),
             fmt::format("the rays cross every cell there down to 15 m deep, and at 30 to 35 m "
                         "all but {}. The two edge columns outside them (-10 to 0 and 240 to 250 "
                         "m) have no rays, and the viewer shows other values there (from 10 to 15 "
                         "m: {})",
                         rayFreeBetween[30], edgeBand(10)),
             fmt::format("{} {} cells without rays changed, by up to {:.0f} m/s",
                         rayFreeChanged == rayFree ? std::string("all")
                                                   : fmt::format("{} of the", rayFreeChanged),
                         rayFree, rayFreeLargest),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// The model examples as the project dialog takes them: the VC columns on a 240 m wide grid, the
// VFT nodes as they stand.
TEST(GuideExamples, TheModelTextsImport)
{
    const std::string dir = qvtest::MakeTempDir("guidemodel");
    const std::string vc = GuideBlock("vc-example");
    const std::string vft = GuideBlock("vft-example");
    ASSERT_FALSE(vc.empty());
    ASSERT_FALSE(vft.empty());
    qvtest::WriteFile(dir + "/columns.vc", vc);
    qvtest::WriteFile(dir + "/model.vft", vft);

    TIniModel grid;
    grid.domain = BCFRect(0.0f, 100.0f, 240.0f, 40.0f);
    grid.Nx = 5;
    grid.Nz = 4;
    TPrimaryModel model;
    ASSERT_TRUE(S2_CreateModel(dir + "/vc", false));
    const TModelOutcome columns = BuildVCModel(grid, dir + "/columns.vc", dir + "/vc", model);
    ASSERT_TRUE(columns.Ok) << columns.Message;
    // Cells take the velocity at their top: from the top's 600 m/s to below the bottom's.
    EXPECT_FLOAT_EQ(model.VelBounds.x, 600.0f);
    EXPECT_GT(model.VelBounds.y, 1500.0f);
    EXPECT_LE(model.VelBounds.y, 2400.0f);

    ASSERT_TRUE(S2_CreateModel(dir + "/vft", false));
    const TModelOutcome text = ImportVFTModel(dir + "/model.vft", dir + "/vft", model);
    ASSERT_TRUE(text.Ok) << text.Message;
    EXPECT_FLOAT_EQ(model.Rect.left, 0.0f);
    EXPECT_FLOAT_EQ(model.Rect.right, 240.0f);
    EXPECT_FLOAT_EQ(model.Rect.top, 100.0f);
    EXPECT_FLOAT_EQ(model.Rect.bottom, 40.0f);
    // The Values page starts at the slowest and the fastest cell: the bottom nodes' velocity
    // is no cell's.
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string bounds =
        fmt::format("the VFT example of section 8 starts at {:.0f} and {:.0f} m/s: its bottom "
                    "nodes' 2400 m/s is no cell's",
                    model.VelBounds.x, model.VelBounds.y);
    EXPECT_NE(guide.find(bounds), std::string::npos) << bounds;

    // The exporter numbers the nodes as the example does: row by row from the bottom.
    const auto numbers = [](const std::string& text) {
        std::vector<long> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line) && !qvguide::Squeezed(line).empty())
            out.push_back(std::stol(qvguide::Squeezed(line)));
        return out;
    };
    {
        TCModelImpex out(dir + "/again.vft", dir + "/vft", 'E');
        ASSERT_EQ(out.stage, 0);
        ASSERT_TRUE(out.ExportVFT(false));
    }
    EXPECT_EQ(numbers(qvtest::ReadFile(dir + "/again.vft")), numbers(vft));

    // In a grid of 107 verticals the first column's nodes are 0, 107, 214, ... and the second's
    // 1, 108, 215, ...
    TModelParamTexts wide = qvguide::CreekModelTexts();
    wide[mpN] = "105";
    TIniModel wideIni;
    ASSERT_TRUE(CheckModelParams(wide, TModelDlgKind::kCorner, wideIni).Ok());
    ASSERT_EQ(wideIni.Nx, 107);
    ASSERT_TRUE(S2_CreateModel(dir + "/wide", false));
    TPrimaryModel wideModel;
    ASSERT_TRUE(BuildCornerModel(wideIni, dir + "/wide", wideModel).Ok);
    {
        TCModelImpex out(dir + "/wide.vft", dir + "/wide", 'E');
        ASSERT_EQ(out.stage, 0);
        ASSERT_TRUE(out.ExportVFT(false));
    }
    const std::vector<long> listed = numbers(qvtest::ReadFile(dir + "/wide.vft"));
    const std::size_t column = std::size_t(wideIni.Nz);
    ASSERT_GT(listed.size(), column + 3);
    const std::string quote =
        fmt::format("in a grid of {} verticals the file lists the first column's nodes as {}, {}, "
                    "{}, ... from the bottom up, and the second column's as {}, {}, {}, ....",
                    wideIni.Nx, listed[0], listed[1], listed[2], listed[column], listed[column + 1],
                    listed[column + 2]);
    EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

} // namespace
