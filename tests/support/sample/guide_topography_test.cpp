// The user guide's line with topography, "Creek hill": the Creek line's stations on a hill
// (docs/guide/creek-hill.srt, the forward solver's times on a true earth below the hill with
// noise) and the MG file of its top and base h-lines (docs/guide/creek-hill.mg). The project
// dialog's "Curved grid defined by a set of base h-lines" makes a top through the stations, the
// importer then takes every station on it and the first round runs; a normal grid (corner
// velocities, velocity columns) keeps its top flat at Zmax and the importer takes the stations
// below it without a word. The figures the guide quotes are the figures these runs give.
#include "editors/modeleditor/implant.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_text.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/quasigrid.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/ground_grid.h"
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
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using qvguide::Ms;

const std::string kHillFile = std::string(QV_GUIDE_DIR) + "/creek-hill.srt";
const std::string kHillMg = std::string(QV_GUIDE_DIR) + "/creek-hill.mg";

// The Creek line's stations (receivers 101 to 125 every 10 m from x = 0, shots 1 to 5 every
// 60 m on receivers) on a hill: 100 m at x = 0, 104 m at the crest (x = 150 m), 102.4 m at
// the far end, to a tenth of a metre as the file holds them.
double StationZ(double x)
{
    return std::round(10.0 * (100.0 + 4.0 * std::sin(M_PI * x / 300.0))) / 10.0;
}
std::vector<nazlitest::Station> Stations(float step, int firstId)
{
    std::vector<nazlitest::Station> out;
    for (int k = 0; k * step <= 240.0f; ++k) {
        const float x = k * step;
        out.push_back({firstId + k, x, float(StationZ(x))});
    }
    return out;
}
std::vector<nazlitest::Station> HillReceivers()
{
    return Stations(10.0f, 101);
}
std::vector<nazlitest::Station> HillShots()
{
    return Stations(60.0f, 1);
}

// The ground between the stations: straight from one to the next, level beyond the ends.
double Surface(double x)
{
    const double c = std::clamp(x, 0.0, 240.0);
    const double left = std::min(std::floor(c / 10.0) * 10.0, 230.0);
    return StationZ(left) + (StationZ(left + 10.0) - StationZ(left)) * (c - left) / 10.0;
}

// The earth below the hill: the Creek line's, its depths counted from the ground. A slow top
// whose base deepens from 8 m at x = 0 to 12 m at x = 240 m over a layer that gains velocity
// with depth.
double HillTrueVelocity(double x, double z)
{
    const double depth = Surface(x) - z;
    const double base = 8.0 + x / 60.0;
    return depth < base ? 600.0 + 40.0 * depth : 1500.0 + 20.0 * (depth - base);
}
constexpr double kHillNoise = 0.0005; // seconds
constexpr unsigned kHillSeed = 20241214u;
constexpr double kHillBottom = 40.0;

// The picks the forward solver gives on the true grid with the noise: every shot into every
// receiver but its own.
std::vector<std::string> ComputeHillPicks()
{
    nazlitest::ModelLayout layout;
    layout.left = -10.0f;
    layout.right = 250.0f;
    layout.top = 104.0f;
    layout.bottom = float(kHillBottom);
    layout.nx = 105;
    layout.nz = 25;
    // The true grid: 2.5 m columns, each with its nodes evenly from the flat bottom up to the
    // ground.
    return qvguide::GroundPicks(layout, Surface, HillTrueVelocity, HillShots(), HillReceivers(),
                                kHillNoise, kHillSeed);
}

// The MG file of the road: curve 0 the top through every receiver, with a point at Xmin and
// one at Xmax (a curve's first and last points stand for the rectangle's sides), then level
// base h-lines every 5 m from 95 m down to 45 m, each from Xmin to Xmax.
constexpr int kBaseCurves = 11;
std::string HillMgText()
{
    std::string text = "\"Curve #\",\"X\",\"Z\"\r\n";
    text += fmt::format("0,-10.0,{:.1f}\r\n", StationZ(0.0));
    for (const auto& r : HillReceivers())
        text += fmt::format("0,{:.1f},{:.1f}\r\n", r.x, r.z);
    text += fmt::format("0,250.0,{:.1f}\r\n", StationZ(240.0));
    for (int k = 1; k <= kBaseCurves; ++k)
        for (const double x : {-10.0, 250.0})
            text += fmt::format("{},{:.1f},{:.1f}\r\n", k, x, 100.0 - 5.0 * k);
    return text;
}

// The Model page of the MG method as the guide has it: the rectangle with its top at the
// highest station, n verticals (m is hidden and holds 2), the velocities at the rectangle's
// vertices.
TModelParamTexts HillModelTexts(const std::string& zmax = "105")
{
    TModelParamTexts t = qvguide::CreekModelTexts();
    t[mpZmax] = zmax;
    t[mpM] = "2";
    return t;
}

// The wireframe method as the project dialog runs it on the shipped MG file, into `built`.
TModelOutcome BuildHillModel(const TModelParamTexts& texts, const std::string& built,
                             TIniModel& ini, TPrimaryModel& model)
{
    const TModelParamFault fault = CheckModelParams(texts, TModelDlgKind::kMG, ini);
    if (!fault.Ok())
        return {false, fault.Message};
    TMGWireframe wire;
    const TModelOutcome checked = MG_CheckWireframe(kHillMg, ini, wire);
    if (!checked.Ok)
        return checked;
    EXPECT_EQ(wire.BaseCurves, kBaseCurves);
    EXPECT_TRUE(S2_CreateModel(built, false));
    return BuildMGModel(ini, wire, kHillMg, built, model);
}

// How far below the model's top the stored stations stand: how many places (a shot shares its
// receiver's) stand more than a centimetre below it, the shallowest and the deepest of them.
struct BelowTop {
    int count = 0;
    double shallowest = 0.0;
    double deepest = 0.0;
};
BelowTop StationsBelowTop(const std::string& node, const BCQuasiGrid& grid)
{
    std::map<long, double> depths; // by x in decimetres
    for (const char* table : {SharedNames::kSourceTable, SharedNames::kReceiverTable})
        for (const auto& [id, at] : qvguide::StoredStations(node, table))
            depths[std::lround(at.first * 10.0)] = grid.GetTopZ(float(at.first)) - at.second;
    BelowTop out;
    for (const auto& [x, depth] : depths) {
        out.deepest = std::max(out.deepest, depth);
        if (depth <= 0.01)
            continue;
        out.shallowest = out.count++ == 0 ? depth : std::min(out.shallowest, depth);
    }
    return out;
}

// The shipped picks are the forward solver's times below the hill with the noise, and the
// shipped MG file is the road's. QV_HILL_OUT names a folder to write both into when the earth,
// the noise or the wireframe change.
TEST(GuideTopography, TheHillFilesAreTheSolversTimesAndTheRoadsWireframe)
{
    const std::vector<std::string> computed = ComputeHillPicks();
    ASSERT_EQ(computed.size(), 120u);
    if (const char* out = std::getenv("QV_HILL_OUT")) {
        std::string text = std::string(qvimpex::kSrtHeader) + "\r\n";
        for (const std::string& line : computed)
            text += line + "\r\n";
        qvtest::WriteFile(std::string(out) + "/creek-hill.srt", text);
        qvtest::WriteFile(std::string(out) + "/creek-hill.mg", HillMgText());
    }
    EXPECT_EQ(qvtest::ReadFile(kHillMg), HillMgText());

    // What the guide says of the two files, and its MG example is their beginning.
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::vector<nazlitest::Station> receivers = HillReceivers();
    for (const std::string& quote : {
             fmt::format("the receivers at {:.1f} m elevation at x = 0 rising to {:.1f} m at the "
                         "crest (x = 140 to 160 m) and {:.1f} m at x = 240 m",
                         StationZ(0.0), StationZ(150.0), StationZ(240.0)),
             fmt::format("creek-hill.mg holds the top through the {} receivers and {} level base "
                         "h-lines every 5 m from 95 m down to {} m, all below the hill's lowest "
                         "station at {:g} m",
                         receivers.size(), kBaseCurves, 100 - 5 * kBaseCurves,
                         std::min_element(receivers.begin(), receivers.end(),
                                          [](const auto&a, const auto&b) { return a.z < b.z; })
                             ->z),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    EXPECT_EQ(StationZ(140.0), 104.0);
    EXPECT_EQ(StationZ(160.0), 104.0);
    const std::vector<std::string> mg = qvguide::SrtLines(HillMgText());
    const std::vector<std::string> example =
        qvguide::SrtLines(qvguide::GuideBlock(QV_GUIDE_HTML, "mg-example"));
    ASSERT_GT(example.size(), 2u);
    for (const std::string& line : example)
        EXPECT_NE(std::find(mg.begin(), mg.end(), line), mg.end()) << line;
    // The README's short road for an own line sends a line with topography to the guide's road,
    // by its heading's name, and the corner grid's Zmax of 3.2 points there too.
    EXPECT_NE(qvguide::Squeezed(qvtest::ReadFile(QV_README))
                  .find("for stations at different elevations take the base h-lines method with an "
                        "MG top instead, as the guide's \"A line with topography\" says: a top "
                        "through every receiver and every shot, and base h-lines that follow the "
                        "ground."),
              std::string::npos);
    EXPECT_NE(guide.find("for stations at different elevations this grid's flat top is the wrong "
                         "start, see A line with topography"),
              std::string::npos);
    const std::string html = qvtest::ReadFile(QV_GUIDE_HTML);
    EXPECT_NE(html.find("<h4 id=\"topography\">A line with topography</h4>"), std::string::npos);
    // The guide links both files beside itself, and the installed help holds them.
    for (const char* name : {"creek-hill.srt", "creek-hill.mg"}) {
        EXPECT_NE(html.find(fmt::format("<a href=\"{}\">", name)), std::string::npos) << name;
        EXPECT_EQ(qvtest::ReadFile(std::string(QV_HELP_FOLDER) + "/" + name),
                  qvtest::ReadFile(std::string(QV_GUIDE_DIR) + "/" + name));
    }
    qvguide::ExpectShippedPicks(kHillFile, computed);
}

// The road: the wireframe method with the rectangle's top above the crest puts the model's top
// through every station and gives its h-lines the velocities in equal steps from the top's to
// the bottom corners'; the importer takes every station on that top and the first round runs.
// With Zmax at the crest the top curve touches the rectangle's top and the check refuses it.
TEST(GuideTopography, TheWireframeTopPassesThroughTheStations)
{
    {
        TIniModel ini;
        TPrimaryModel model;
        const TModelOutcome touching =
            BuildHillModel(HillModelTexts("104"), qvtest::MakeTempDir("hilltouch"), ini, model);
        EXPECT_FALSE(touching.Ok);
        const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
        const std::string quote = "\"" + touching.Message + "\"";
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    }

    const std::string built = qvtest::MakeTempDir("hillmodel");
    TIniModel ini;
    TPrimaryModel model;
    const TModelOutcome outcome = BuildHillModel(HillModelTexts(), built, ini, model);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(ini.Nx, 27);
    EXPECT_EQ(ini.Nz, 2 + kBaseCurves);
    EXPECT_FLOAT_EQ(model.VelBounds.x, 600.0f);
    EXPECT_FLOAT_EQ(model.VelBounds.y, 2400.0f);
    EXPECT_FLOAT_EQ(model.Rect.top, 105.0f);

    BCQuasiGrid grid;
    ASSERT_TRUE(grid.LoadModelDb(built, false, 1, false));
    const int nz = grid.GetNz();
    for (const auto& r : HillReceivers())
        EXPECT_NEAR(grid.GetTopZ(r.x), r.z, 1e-4) << "receiver " << r.id;
    // Every h-line keeps one velocity along it, in equal steps from the top's 600 m/s down to
    // the bottom corners' 2400 m/s on the last base h-line, wherever its curve lies.
    for (int c = 0; c < grid.GetNx(); ++c)
        for (int h = 0; h <= kBaseCurves; ++h)
            EXPECT_NEAR(grid.GetVV()[c * nz + nz - 1 - h], 600.0 + 1800.0 * h / kBaseCurves, 0.01)
                << "vertical " << c << ", h-line " << h;

    const auto project = qvguide::ProjectWithModel(built, ini, model);
    nazlitest::TestProject& p = *project;
    const qvguide::CreekImport imported = qvguide::ImportPicks(p.obsNode, kHillFile);
    EXPECT_EQ(imported.records, 120);
    const BelowTop below = StationsBelowTop(p.obsNode, grid);
    EXPECT_EQ(below.count, 0);
    EXPECT_LT(below.deepest, 1e-3);

    const qvguide::FirstRound round = qvguide::RunFirstRound(p);
    const qvsample::Residuals& start = round.start;
    const std::vector<std::string>& log = round.log;
    EXPECT_EQ(start.rays, 120);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "120 rays of 120 has been used for inversion.");

    // The second round's forward problem on the refined model, and the rows of cells from the
    // bottom up that no ray crosses: the grid is deep enough when the last rows stay free.
    {
        BCQuasiGrid refined;
        ASSERT_TRUE(refined.LoadModelDb(round.ipNode, false, 3, false));
        ASSERT_TRUE(refined.SaveModelDb(p.fpNode, false, 1));
    }
    const nazlitest::RunOutcome second =
        nazlitest::RunForward(p.fpNode, qvsample::WindowRunOptions(p.fpNode));
    ASSERT_EQ(second.jobs.size(), 1u);
    ASSERT_EQ(second.jobs[0].result, nazli::trSolved);
    std::vector<int> crossed(std::size_t(nz), 0); // by storage row of the owner node
    {
        qvdb::Table cells(p.fpNode, SharedNames::kModelTable);
        cells.Open();
        for (int i = 0; !cells.Eof(); cells.Next(), ++i)
            if (cells.FieldByName("FRc").AsFloat() > 0.0)
                ++crossed[std::size_t(i % nz)];
    }
    int freeRows = 0;
    while (freeRows + 1 < nz && crossed[std::size_t(freeRows + 1)] == 0)
        ++freeRows;
    EXPECT_GE(freeRows, 1);

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const std::string rows = fmt::format(
        "(on the hill of creek-hill.srt the second round leaves its {} last rows of cells "
        "without a ray)",
        freeRows == 2 ? std::string("two") : std::to_string(freeRows));
    EXPECT_NE(guide.find(rows), std::string::npos) << rows;
    for (const std::string& quote : {
             fmt::format("an RMS misfit of {} on the starting model, and the first inversion's log "
                         "says \"{}\" and \"{}\"",
                         Ms(start.rms), log[0], qvguide::Squeezed(log[1])),
             std::string("m + 2 = 13 h-lines: the top, the 11 base h-lines and the bottom"),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// What the methods with a normal grid give with the hill's picks: the corner velocities and the
// velocity columns keep the top flat at Zmax, and the importer takes the stations below it
// without a word. The model editor's implant of a new top from the MG file's curve 0 puts each
// point on a node or a cell side's midpoint of the strip, a staircase of half cells.
TEST(GuideTopography, ANormalGridKeepsItsTopFlatAndTakesTheStationsBelowIt)
{
    TModelParamTexts texts = qvguide::CreekModelTexts();
    texts[mpZmax] = "104";
    TIniModel ini;
    ASSERT_TRUE(CheckModelParams(texts, TModelDlgKind::kCorner, ini).Ok());
    const std::string built = qvtest::MakeTempDir("hillflat");
    ASSERT_TRUE(S2_CreateModel(built, false));
    TPrimaryModel model;
    ASSERT_TRUE(BuildCornerModel(ini, built, model).Ok);
    BCEQuasiGrid grid;
    ASSERT_TRUE(grid.LoadModelDb(built, false, 1, false));
    for (const auto& r : HillReceivers())
        EXPECT_FLOAT_EQ(grid.GetTopZ(r.x), 104.0f);

    // Velocity columns at every station set velocities only: the top stays at Zmax.
    {
        std::string columns;
        for (const auto& r : HillReceivers())
            columns += fmt::format("X = {:.1f}\r\n {:.1f} 600\r\n 40 2400\r\n", r.x, r.z);
        const std::string dir = qvtest::MakeTempDir("hillvc");
        qvtest::WriteFile(dir + "/hill.vc", columns);
        TIniModel vcIni;
        ASSERT_TRUE(CheckModelParams(texts, TModelDlgKind::kVC, vcIni).Ok());
        ASSERT_TRUE(S2_CreateModel(dir, false));
        TPrimaryModel vcModel;
        const TModelOutcome vc = BuildVCModel(vcIni, dir + "/hill.vc", dir, vcModel);
        ASSERT_TRUE(vc.Ok) << vc.Message;
        BCQuasiGrid vcGrid;
        ASSERT_TRUE(vcGrid.LoadModelDb(dir, false, 1, false));
        for (const auto& r : HillReceivers())
            EXPECT_FLOAT_EQ(vcGrid.GetTopZ(r.x), 104.0f);
    }

    const auto project = qvguide::ProjectWithModel(built, ini, model);
    const qvguide::CreekImport imported = qvguide::ImportPicks(project->obsNode, kHillFile);
    EXPECT_EQ(imported.records, 120);
    const BelowTop below = StationsBelowTop(project->obsNode, grid);
    EXPECT_NEAR(below.deepest, 104.0 - StationZ(0.0), 1e-3);

    // The implant, as the editor runs it on the whole grid selected.
    grid.SetSelectedAll();
    ASSERT_TRUE(grid.InitRemesh(true));
    sabo::TRemeshCurve curve;
    const sabo::TImportReport read = sabo::ImportMgCurve(grid, kHillMg, 0, curve);
    ASSERT_TRUE(read.ok) << read.message;
    std::vector<float> top;
    ASSERT_EQ(sabo::RedefineCurve(grid, curve, sabo::cmLinear, 0, top), 0);
    double offTop = 0.0;
    for (const auto& r : HillReceivers()) {
        const int vertical = int(std::lround((r.x + 10.0f) / 10.0f));
        offTop = std::max(offTop, std::fabs(double(top[vertical]) - r.z));
    }
    std::set<float> levels(top.begin(), top.end());
    std::string steps;
    for (const float z : levels)
        steps += (steps.empty()                                ? ""
                  : levels.size() > 2 && z == *levels.rbegin() ? " and "
                                                               : ", ") +
                 fmt::format("{:.1f}", z);

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    // The guide gives the stations below the flat top in 3.2 and again in 3.3: every place holds
    // the figures.
    const auto count = [&guide](const std::string& text) {
        int n = 0;
        for (std::size_t at = guide.find(text); at != std::string::npos;
             at = guide.find(text, at + text.size()))
            ++n;
        return n;
    };
    const std::string belowTop =
        fmt::format("takes {} of the hill's 25 stations {:.1f} to {:.1f} m below its flat top "
                    "at 104 m",
                    below.count, below.shallowest, below.deepest);
    EXPECT_EQ(count(belowTop), count("of the hill's 25 stations")) << belowTop;
    EXPECT_GE(count(belowTop), 1) << belowTop;
    for (const std::string& quote : {
             fmt::format("\"{}\"", qvguide::Squeezed(read.message)),
             fmt::format("the top it makes runs at {} m, up to {:.1f} m off the stations", steps,
                         offTop),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

} // namespace
