// The user guide's valley line (docs/guide/valley.srt, the forward solver's times through a
// true earth below a valley with noise; shots off the ends and between the receivers) and its
// MG file (docs/guide/valley.mg), written by the guide's own awk command from the SRT file: a
// top through every station and base h-lines that follow the ground, flattening with depth.
// Level base h-lines cross the ground and are refused; a top through the receivers alone is
// refused at the SRT line of a shot above it, or buries a shot below it without a word. The
// figures the guide quotes are the figures these runs give.
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/import_texts.h"
#include "impex/common/srt_import.h"
#include "impex/common/srt_text.h"
#include "model/quasigrid/quasigrid.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/sample/ground_grid.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using nazlitest::Station;
using qvguide::Ms;

const std::string kValleyFile = std::string(QV_GUIDE_DIR) + "/valley.srt";
const std::string kValleyMg = std::string(QV_GUIDE_DIR) + "/valley.mg";

// The ground: a long gentle side from 112 m at x = -20 m down to the valley floor at 100 m
// (x = 120 to 160 m), a steep side up to 112 m at x = 200 m, level beyond.
double Ground(double x)
{
    if (x <= 120.0)
        return 106.0 + 6.0 * std::cos(M_PI * (x + 20.0) / 140.0);
    if (x <= 160.0)
        return 100.0;
    if (x <= 200.0)
        return 106.0 - 6.0 * std::cos(M_PI * (x - 160.0) / 40.0);
    return 112.0;
}
// A station's elevation to a tenth of a metre, as the file holds it.
float StationZ(double x)
{
    return float(std::round(10.0 * Ground(x)) / 10.0);
}

// 25 receivers every 10 m from x = 0; six shots: one off each end, four between receivers.
std::vector<Station> Receivers()
{
    std::vector<Station> out;
    for (int k = 0; k <= 24; ++k)
        out.push_back({101 + k, 10.0f * k, StationZ(10.0 * k)});
    return out;
}
const std::vector<float> kShotX = {-15.0f, 55.0f, 125.0f, 165.0f, 195.0f, 255.0f};
std::vector<Station> Shots()
{
    std::vector<Station> out;
    for (std::size_t k = 0; k < kShotX.size(); ++k)
        out.push_back({int(k) + 1, kShotX[k], StationZ(kShotX[k])});
    return out;
}
// Every station once, from left to right: the points of the top.
std::vector<Station> Stations(const std::vector<Station>& a, const std::vector<Station>& b)
{
    std::vector<Station> out = a;
    out.insert(out.end(), b.begin(), b.end());
    std::sort(out.begin(), out.end(), [](const Station& l, const Station& r) { return l.x < r.x; });
    return out;
}

// The rectangle of the road and of the truth.
constexpr float kXmin = -20.0f;
constexpr float kXmax = 260.0f;
constexpr int kVerticals = 55; // n: one every 5 m, on every station
constexpr int kBaseCurves = 14;

// The true ground between the stations: straight from one to the next, level beyond the ends.
double Surface(double x)
{
    const std::vector<Station> all = Stations(Receivers(), Shots());
    if (x <= all.front().x)
        return all.front().z;
    for (std::size_t k = 1; k < all.size(); ++k)
        if (x <= all[k].x) {
            const Station& a = all[k - 1];
            const Station& b = all[k];
            return a.z + (b.z - a.z) * (x - a.x) / (b.x - a.x);
        }
    return all.back().z;
}

// The earth below the valley: a slow top whose base deepens from 8 m to 12 m over a layer that
// gains velocity with depth, depths counted from the ground.
double TrueVelocity(double x, double z)
{
    const double depth = Surface(x) - z;
    const double base = 8.0 + (x - kXmin) / 70.0;
    return depth < base ? 600.0 + 40.0 * depth : 1500.0 + 20.0 * (depth - base);
}
constexpr double kNoise = 0.0005; // seconds
constexpr unsigned kSeed = 20261214u;

// The picks the forward solver gives through the true grid (2.5 m columns from a flat bottom at
// 50 m up to the ground) with the noise: every shot into every receiver.
std::vector<std::string> ComputeValleyPicks()
{
    nazlitest::ModelLayout layout;
    layout.left = kXmin;
    layout.right = kXmax;
    layout.top = 112.0f;
    layout.bottom = 50.0f;
    layout.nx = 113;
    layout.nz = 25;
    return qvguide::GroundPicks(layout, Surface, TrueVelocity, Shots(), Receivers(), kNoise, kSeed);
}

// The guide's command run in a folder holding the SRT file as valley.srt: the MG file it writes.
std::string MgByTheGuidesCommand(const std::string& srtText)
{
    const std::string dir = qvtest::MakeTempDir("valleyawk");
    qvtest::WriteFile(dir + "/valley.srt", srtText);
    qvtest::WriteFile(dir + "/make-mg.sh", qvguide::GuideBlock(QV_GUIDE_HTML, "valley-mg"));
    const std::string command = "cd '" + dir + "' && bash make-mg.sh 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buf[512];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        output.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "");
    return fs::exists(dir + "/valley.mg") ? qvtest::ReadFile(dir + "/valley.mg") : std::string();
}

// The lines of an MG text by curve number, its header left out.
std::map<int, std::vector<std::string>> MgCurves(const std::string& text)
{
    std::map<int, std::vector<std::string>> out;
    const std::vector<std::string> lines = qvguide::SrtDataLines(text);
    for (const std::string& line : lines)
        out[std::stoi(line)].push_back(line);
    return out;
}

// An MG text: the header, the top through the given stations, their X and Z as the SRT file
// writes them, with a point at Xmin and one at Xmax (as the command's -v gives them) at the
// outermost stations' elevations, then the given base h-lines' lines.
std::string MgText(const std::vector<Station>& top, const std::vector<std::string>& base)
{
    std::string text = "\"Curve #\",\"X\",\"Z\"\n";
    text += fmt::format("0,{:g},{:.1f}\n", kXmin, top.front().z);
    for (const Station& s : top)
        text += fmt::format("0,{:.1f},{:.1f}\n", s.x, s.z);
    text += fmt::format("0,{:g},{:.1f}\n", kXmax, top.back().z);
    for (const std::string& line : base)
        text += line + "\n";
    return text;
}
// The base h-lines of the shipped MG file.
std::vector<std::string> ShippedBaseLines()
{
    std::vector<std::string> out;
    for (const auto& [curve, lines] : MgCurves(qvtest::ReadFile(kValleyMg)))
        if (curve > 0)
            out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

// The Model page of the MG method as the guide has it for the valley.
TModelParamTexts ValleyModelTexts(const std::string& zmin = "60")
{
    TModelParamTexts t = qvguide::CreekModelTexts();
    t[mpXmin] = "-20";
    t[mpXmax] = "260";
    t[mpZmin] = zmin;
    t[mpZmax] = "113";
    t[mpM] = "2";
    t[mpN] = std::to_string(kVerticals);
    return t;
}

// The wireframe method as the project dialog runs it on an MG file, into `built`.
TModelOutcome BuildModel(const std::string& mgFile, const std::string& built, TIniModel& ini,
                         TPrimaryModel& model, const std::string& zmin = "60")
{
    const TModelParamFault fault =
        CheckModelParams(ValleyModelTexts(zmin), TModelDlgKind::kMG, ini);
    if (!fault.Ok())
        return {false, fault.Message};
    TMGWireframe wire;
    const TModelOutcome checked = MG_CheckWireframe(mgFile, ini, wire);
    if (!checked.Ok)
        return checked;
    EXPECT_TRUE(S2_CreateModel(built, false));
    return BuildMGModel(ini, wire, mgFile, built, model);
}

// A project whose model the wireframe method built from the MG text, with empty observations.
struct ValleyProject {
    std::unique_ptr<nazlitest::TestProject> project;
    BCQuasiGrid grid;
};
void ProjectFromMg(const std::string& mgText, ValleyProject& out)
{
    const std::string dir = qvtest::MakeTempDir("valleymg");
    qvtest::WriteFile(dir + "/top.mg", mgText);
    const std::string built = dir + "/model";
    fs::create_directory(built);
    TIniModel ini;
    TPrimaryModel model;
    const TModelOutcome outcome = BuildModel(dir + "/top.mg", built, ini, model);
    EXPECT_TRUE(outcome.Ok) << outcome.Message;
    if (!outcome.Ok)
        return;
    EXPECT_TRUE(out.grid.LoadModelDb(built, false, 1, false));
    out.project = qvguide::ProjectWithModel(built, ini, model);
}

// What the importer says when it stops: its message, empty when it took the file.
std::string ImportRefusal(const std::string& obsNode)
{
    qvimpex::SrtObservationImport imp(obsNode);
    EXPECT_EQ(imp.Start(), "");
    const qvimpex::ImportStep loaded = imp.LoadFile(kValleyFile);
    EXPECT_TRUE(loaded.ok) << loaded.message;
    qvimpex::SrtObservationImport::Request request;
    request.waves = imp.ListedWaves();
    const qvimpex::ImportStep imported = imp.Import(request);
    EXPECT_EQ(imported.ok, !imported.fatal);
    return imported.ok ? std::string() : imported.message;
}

std::string GuideText()
{
    return qvguide::PageText(QV_GUIDE_HTML);
}

// The shipped picks are the forward solver's times below the valley with the noise, and the
// shipped MG file is what the guide's command writes from them. QV_VALLEY_OUT names a folder to
// write both into when the earth, the noise or the command change.
TEST(GuideValley, TheValleyFilesAreTheSolversTimesAndTheGuidesCommandsWireframe)
{
    const std::vector<std::string> computed = ComputeValleyPicks();
    ASSERT_EQ(computed.size(), 150u);
    if (const char* out = std::getenv("QV_VALLEY_OUT")) {
        std::string text = std::string(qvimpex::kSrtHeader) + "\r\n";
        for (const std::string& line : computed)
            text += line + "\r\n";
        qvtest::WriteFile(std::string(out) + "/valley.srt", text);
        qvtest::WriteFile(std::string(out) + "/valley.mg", MgByTheGuidesCommand(text));
    }
    qvguide::ExpectShippedPicks(kValleyFile, computed);
    const std::string mg = qvtest::ReadFile(kValleyMg);
    EXPECT_EQ(MgByTheGuidesCommand(qvtest::ReadFile(kValleyFile)), mg);

    // The top through every station and the Xmin and Xmax points at the outermost stations'
    // elevations; every base h-line on the same X, a step and a share of the relief lower than
    // the one above, the last level.
    const std::vector<Station> all = Stations(Receivers(), Shots());
    const auto curves = MgCurves(mg);
    ASSERT_EQ(curves.size(), std::size_t(kBaseCurves + 1));
    EXPECT_EQ(curves.at(0), qvguide::SrtDataLines(MgText(all, {})));
    for (const auto& [curve, lines] : curves)
        EXPECT_EQ(lines.size(), all.size() + 2) << "curve " << curve;
    for (const std::string& line : curves.at(kBaseCurves))
        EXPECT_EQ(qvguide::SrtFields(line).at(2), "65.0") << line;
    const double lastLevel = std::stod(qvguide::SrtFields(curves.at(kBaseCurves).front()).at(2));

    const std::string guide = GuideText();
    const auto join = [](const std::vector<float>& xs) {
        std::string out;
        for (std::size_t k = 0; k < xs.size(); ++k)
            out += (k == 0 ? "" : k + 1 == xs.size() ? " and " : ", ") + fmt::format("{:g}", xs[k]);
        return out;
    };
    for (const std::string& quote : {
             fmt::format("25 receivers (101 to 125) every 10 m from x = 0 to 240 m and 6 shots "
                         "(1 to 6) at x = {} m, none on a receiver",
                         join(kShotX)),
             fmt::format("the ground falls gently from {:.1f} m at the first receiver to {:.1f} m "
                         "on the valley floor (x = 120 to 160 m) and rises steeply to {:.1f} m at "
                         "x = 200 m",
                         StationZ(0.0), StationZ(140.0), StationZ(200.0)),
             fmt::format("valley.mg, the {} points of the top (the {} stations, Xmin and Xmax) and "
                         "{} base h-lines on the same X, is this command's file; its last curve is "
                         "level at {:g} m",
                         all.size() + 2, all.size(), kBaseCurves, lastLevel),
             fmt::format(
                 "(the valley's n = {} gives a vertical every {:g} m, on every receiver and "
                 "every shot)",
                 kVerticals, (kXmax - kXmin) / (kVerticals + 1)),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    EXPECT_EQ(Receivers().size(), 25u);
    EXPECT_EQ(Shots().size(), 6u);
    // No shot on a receiver, and every station on the 5 m verticals of the road.
    for (const Station& s : all) {
        EXPECT_EQ(std::fmod(s.x - kXmin, 5.0f), 0.0f) << s.id;
        EXPECT_EQ(
            std::count_if(all.begin(), all.end(), [&](const Station& o) { return o.x == s.x; }), 1)
            << s.id;
    }

    // The guide links both files beside itself, and the installed help holds them.
    const std::string html = qvtest::ReadFile(QV_GUIDE_HTML);
    for (const char* name : {"valley.srt", "valley.mg"}) {
        EXPECT_NE(html.find(fmt::format("<a href=\"{}\">", name)), std::string::npos) << name;
        EXPECT_EQ(qvtest::ReadFile(std::string(QV_HELP_FOLDER) + "/" + name),
                  qvtest::ReadFile(std::string(QV_GUIDE_DIR) + "/" + name));
    }
}

// The road: level base h-lines under the valley cross the top and are refused at the vertical
// where they do; the shipped lines that follow the ground make a model whose top passes through
// every receiver and every shot, the importer takes every station on it and the first round runs.
TEST(GuideValley, BaseHLinesThatFollowTheGroundPutTheTopThroughEveryStation)
{
    const std::vector<Station> all = Stations(Receivers(), Shots());
    const std::string guide = GuideText();
    {
        // Level lines every 2.5 m from a step below the highest station.
        const float highest =
            std::max_element(all.begin(), all.end(), [](const Station& a, const Station& b) {
                return a.z < b.z;
            })->z;
        std::vector<std::string> level;
        for (int k = 1; k <= kBaseCurves; ++k)
            for (const float x : {kXmin, kXmax})
                level.push_back(fmt::format("{},{:.1f},{:.1f}", k, x, highest - 2.5 * k));
        const std::string dir = qvtest::MakeTempDir("valleylevel");
        qvtest::WriteFile(dir + "/level.mg", MgText(all, level));
        TIniModel ini;
        TPrimaryModel model;
        const TModelOutcome refused = BuildModel(dir + "/level.mg", dir, ini, model);
        ASSERT_FALSE(refused.Ok);
        const int vertical = 10;
        ASSERT_EQ(
            refused.Message,
            fmt::format("Curve #1 is too close to the previous one at vertical #{}.", vertical));
        // The vertical's X from the rectangle and n, and the top there under curve 1.
        const double dx = (kXmax - kXmin) / (kVerticals + 1);
        const double x = kXmin + (vertical - 1) * dx;
        EXPECT_EQ(x, 25.0);
        EXPECT_LT(Surface(x), highest - 2.5);
        EXPECT_GT(Surface(x - dx), highest - 2.5);
        for (const std::string& quote : {
                 fmt::format("level lines every 2.5 m from {:.1f} m, a step below the highest "
                             "station, are refused with \"{}\"",
                             highest - 2.5, refused.Message),
                 fmt::format("with the valley's rectangle from {:g} to {:g} m and n = {}, vertical "
                             "#{} is at x = {:g} + ({} - 1) x {:g} = {:g} m, where the top is at "
                             "{:.2f} m, below curve 1's {:.1f} m",
                             kXmin, kXmax, kVerticals, vertical, kXmin, vertical, dx, x, Surface(x),
                             highest - 2.5),
             })
            EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    }

    // The last curve, level at 65 m, is told the same way where it is not above Zmin.
    {
        TIniModel ini;
        TPrimaryModel model;
        const TModelOutcome refused =
            BuildModel(kValleyMg, qvtest::MakeTempDir("valleyzmin"), ini, model, "65");
        EXPECT_EQ(
            refused.Message,
            fmt::format("Curve #{} is too close to the previous one at vertical #1.", kBaseCurves));
    }

    const std::string built = qvtest::MakeTempDir("valleymodel");
    TIniModel ini;
    TPrimaryModel model;
    const TModelOutcome outcome = BuildModel(kValleyMg, built, ini, model);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(ini.Nx, kVerticals + 2);
    EXPECT_EQ(ini.Nz, 2 + kBaseCurves);
    EXPECT_FLOAT_EQ(model.Rect.top, 113.0f);
    BCQuasiGrid grid;
    ASSERT_TRUE(grid.LoadModelDb(built, false, 1, false));
    for (const Station& s : all)
        EXPECT_NEAR(grid.GetTopZ(s.x), s.z, 1e-4) << "station " << s.id;

    const auto project = qvguide::ProjectWithModel(built, ini, model);
    nazlitest::TestProject& p = *project;
    const qvguide::CreekImport imported = qvguide::ImportPicks(p.obsNode, kValleyFile);
    EXPECT_EQ(imported.records, 150);
    for (const char* table : {SharedNames::kSourceTable, SharedNames::kReceiverTable})
        for (const auto& [id, at] : qvguide::StoredStations(p.obsNode, table))
            EXPECT_NEAR(at.second, grid.GetTopZ(float(at.first)), 1e-3) << table << " " << id;

    const TModelParamTexts typed = ValleyModelTexts();
    EXPECT_EQ(typed[mpVtl], typed[mpVtr]);
    EXPECT_EQ(typed[mpVbl], typed[mpVbr]);
    const float highest =
        std::max_element(all.begin(), all.end(), [](const Station& a, const Station& b) {
            return a.z < b.z;
        })->z;
    const std::string fields = fmt::format(
        "Xmin {}, Xmax {}, Zmin {}, Zmax {} (above the highest station at {:.1f} m), n {}, the "
        "corner velocities {} m/s at the top and {} m/s at the bottom",
        typed[mpXmin], typed[mpXmax], typed[mpZmin], typed[mpZmax], highest, typed[mpN],
        typed[mpVtl], typed[mpVbl]);
    EXPECT_NE(guide.find(fields), std::string::npos) << fields;

    const qvguide::FirstRound round = qvguide::RunFirstRound(p);
    ASSERT_EQ(round.log.size(), 2u);
    EXPECT_EQ(round.start.rays, 150);
    EXPECT_EQ(round.log[0], "150 rays of 150 has been used for inversion.");
    for (const std::string& quote : {
             fmt::format("m + 2 = {} h-lines: the top, the {} base h-lines and the bottom", ini.Nz,
                         kBaseCurves),
             fmt::format("\"Observation Database created ( {} records ).\"", imported.records),
             fmt::format("an RMS misfit of {} on the starting model, and the first inversion's log "
                         "says \"{}\" and \"{}\"",
                         Ms(round.start.rms), round.log[0], qvguide::Squeezed(round.log[1])),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

// A top through the receivers alone: the importer stops at the first SRT line (the header is
// line 1) whose shot stands above the top, and takes a shot below it where it is.
TEST(GuideValley, ATopThroughTheReceiversAloneIsRefusedAtTheSrtLineOfAShotAboveIt)
{
    const std::vector<std::string> lines = qvguide::SrtLines(qvtest::ReadFile(kValleyFile));
    const std::string guide = GuideText();
    struct Case {
        std::vector<Station> top;
        int line;
        int shot;
    };
    const std::vector<Station> shots = Shots();
    for (const Case& c :
         {Case{Receivers(), 2, 1}, Case{Stations(Receivers(), {shots[0]}), 102, 5}}) {
        ValleyProject v;
        ProjectFromMg(MgText(c.top, ShippedBaseLines()), v);
        ASSERT_TRUE(v.project);
        const std::string refusal = ImportRefusal(v.project->obsNode);
        EXPECT_EQ(refusal, fmt::format("Source or receiver is located outside model\n"
                                       "( line {} ).",
                                       c.line));
        // Line N of the file is a pick of the shot that stands above the top.
        const std::vector<std::string> f = qvguide::SrtFields(lines.at(std::size_t(c.line - 1)));
        ASSERT_EQ(std::stoi(f.at(0)), c.shot);
        const Station& shot = shots.at(std::size_t(c.shot - 1));
        const double above = shot.z - v.grid.GetTopZ(shot.x);
        EXPECT_GT(above, 0.1);
        const std::string quote = fmt::format(
            "\"{}\": line {} of valley.srt is a pick of shot {} at x = {:g} m, {:.1f} m "
            "above",
            qvguide::Squeezed(refusal), c.line, c.shot, shot.x, above);
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
        // Shot 4 at the steep side's foot lies below the straight top between its receivers.
        const Station& buried = shots.at(3);
        const double below = v.grid.GetTopZ(buried.x) - buried.z;
        const std::string buriedQuote =
            fmt::format("shot 4 at x = {:g} m would have been taken {:.1f} m below the top without "
                        "a word",
                        buried.x, below);
        EXPECT_GT(below, 0.1);
        EXPECT_NE(guide.find(buriedQuote), std::string::npos) << buriedQuote;
    }
}

// The guide's command on a line written to the centimetre and with blanks between its columns:
// the top keeps the stations' elevations as the file writes them, so the importer takes every
// station on it (a top rounded to 0.1 m would leave stations up to 5 cm above it, more than the
// z resolution, and the import would stop at the first). A spreadsheet's text with a decimal
// comma is refused at the line the guide quotes.
TEST(GuideValley, TheGuidesCommandKeepsTheStationsElevationsAsTheFileWritesThem)
{
    // valley.srt with every station 4 cm higher, its elevations written to the centimetre and
    // blanks between the columns.
    std::string text = std::string(qvimpex::kSrtHeader) + "\r\n";
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kValleyFile))) {
        std::vector<std::string> f = qvguide::SrtFields(line);
        for (const std::size_t z : {std::size_t(2), std::size_t(5)})
            f[z] = fmt::format("{:.2f}", std::stod(f[z]) + 0.04);
        text += fmt::format("{}\r\n", fmt::join(f, " "));
    }
    const std::string mg = MgByTheGuidesCommand(text);
    const auto curves = MgCurves(mg);
    ASSERT_EQ(curves.size(), std::size_t(kBaseCurves + 1));
    EXPECT_EQ(curves.at(0).at(1), "0,-15.0,112.04");

    ValleyProject v;
    ProjectFromMg(mg, v);
    ASSERT_TRUE(v.project);
    const std::string srt = qvtest::MakeTempDir("valleycm") + "/valley-cm.srt";
    qvtest::WriteFile(srt, text);
    const qvguide::CreekImport imported = qvguide::ImportPicks(v.project->obsNode, srt);
    EXPECT_EQ(imported.records, 150);
    for (const char* table : {SharedNames::kSourceTable, SharedNames::kReceiverTable})
        for (const auto& [id, at] : qvguide::StoredStations(v.project->obsNode, table))
            EXPECT_NEAR(at.second, v.grid.GetTopZ(float(at.first)), 1e-3) << table << " " << id;

    // The same file saved with a decimal comma and semicolons, as a spreadsheet may write it.
    std::string semi = "\"Curve #\";\"X\";\"Z\"\n";
    for (const std::string& line : qvguide::SrtDataLines(qvtest::ReadFile(kValleyMg))) {
        std::vector<std::string> f = qvguide::SrtFields(line);
        for (std::string& field : f)
            std::replace(field.begin(), field.end(), '.', ',');
        semi += fmt::format("{}\n", fmt::join(f, ";"));
    }
    const std::string dir = qvtest::MakeTempDir("valleysemi");
    qvtest::WriteFile(dir + "/semi.mg", semi);
    TIniModel ini;
    TPrimaryModel model;
    const TModelOutcome refused = BuildModel(dir + "/semi.mg", dir, ini, model);
    ASSERT_FALSE(refused.Ok);
    const std::string quote =
        fmt::format("(a decimal comma or a semicolon makes \"{}\", its lines counted after "
                    "the header)",
                    refused.Message);
    EXPECT_NE(GuideText().find(quote), std::string::npos) << quote;
}

// Section 12 lists the two refusals of the valley's road as the programs word them, N and K for
// their numbers.
TEST(GuideValley, TheRefusalsOfTheRoadAreListedAsTheProgramsSayThem)
{
    const std::string guide = GuideText();
    std::string outside = qvguide::Squeezed(std::string(qvimpex::kTextOutsideModel));
    outside.replace(outside.find("%d"), 2, "N");
    // In 3.3, in the road and in the table.
    for (const std::string& quote : {
             fmt::format("refused (\"{}\", N the line of the SRT file", outside),
             fmt::format("The refusal \"{}\" names the line of the SRT file", outside),
             // the table cell follows the message without a blank
             fmt::format("{}N is the line of the SRT file", outside),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;

    const std::string dir = qvtest::MakeTempDir("valleyzmax");
    TIniModel ini;
    TPrimaryModel model;
    const TModelOutcome refused = BuildModel(kValleyMg, dir, ini, model, "65");
    ASSERT_FALSE(refused.Ok);
    std::string listed = refused.Message;
    listed.replace(listed.find(std::to_string(kBaseCurves)), std::to_string(kBaseCurves).size(),
                   "N");
    listed.replace(listed.find("#1."), 3, "#K.");
    EXPECT_NE(guide.find(listed), std::string::npos) << listed;
}

} // namespace
