#include "tests/support/sample/sample_survey.h"

#include "foundation/base/files.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_import.h"
#include "impex/common/srt_text.h"
#include "impex/common/srt_writer.h"
#include "model/project/project.h"
#include "model/project/ref_curve_set.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "tests/support/sample/forward_times.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace sn = SharedNames;

namespace qvsample
{

namespace
{

// The grid reaches 50 m past both ends of the line so that the end stations are not on its
// edge; columns every 12.5 m put every station on a column.
constexpr double kGridLeft = -50.0;
constexpr double kGridRight = 1250.0;
constexpr int kColumns = 105;
constexpr int kRows = 25;
constexpr double kBottom = -220.0;

constexpr char kEmptyRtf[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\par}\r\n";
constexpr char kPicksFile[] = "sample picks.srt";
constexpr char kReflectedPicksFile[] = "basement reflection.srt";
constexpr char kHeadPicksFile[] = "basement head wave.srt";
// How far above the basement's top the builders' upper bound of the reflector area runs.
constexpr double kUpperBoundHeight = 15.0;
// Past the critical distance of the basement's head wave everywhere along the line.
constexpr double kHeadWaveMinOffset = 250.0;
// The reciprocal couples' shots lie this far apart, so that the receivers between them hold
// the head wave from both.
constexpr double kCoupleSpan = 800.0;
// The largest offset of the reflection's picks.
constexpr double kReflectionMaxOffset = 300.0;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Require(bool ok, const std::string& what, const std::string& reason = {})
{
    if (!ok)
        throw Failure(reason.empty() ? what : what + ": " + reason);
}

// Depth of the first interface below the surface.
constexpr double kFirstLayer = 22.0;
// The row of the study's true grid that runs along the basement's top.
constexpr int kBasementRow = 10;

// A quasi-grid whose columns follow the surface: each column's nodes evenly from the flat
// bottom to the surface, every cell the velocity at its centre.
class SurveyGrid : public BCQuasiGrid
{
  public:
    // With `followBasement` the rows below kBasementRow fill the room under the basement's
    // top and those above it the room over it, so that h-line kBasementRow is that top.
    explicit SurveyGrid(const std::function<double(double, double)>& velocity,
                        bool followBasement = false)
    {
        TIniModel ini;
        ini.domain = BCFRect(float(kGridLeft), float(SurfaceZ(kGridLeft)), float(kGridRight),
                             float(kBottom));
        ini.Nx = kColumns;
        ini.Nz = kRows;
        Require(Init(ini), "Cannot make the model grid");
        for (int c = 0; c < kColumns; ++c) {
            const double top = SurfaceZ(XX[c]);
            const double base = BasementZ(XX[c]);
            for (int r = 0; r < kRows; ++r) {
                double z = kBottom + (top - kBottom) * r / (kRows - 1);
                if (followBasement)
                    z = r <= kBasementRow
                            ? kBottom + (base - kBottom) * r / kBasementRow
                            : base + (top - base) * (r - kBasementRow) / (kRows - 1 - kBasementRow);
                ZZ[c * kRows + r] = r + 1 == kRows ? float(top) : float(z);
            }
        }
        // A cell takes the velocity of its upper-left node: each node gets the velocity at
        // the centre of the cell below and right of it.
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r) {
                const int i = c * kRows + r;
                const double x = c + 1 < kColumns ? 0.5 * (XX[c] + XX[c + 1]) : XX[c];
                const double z = r > 0
                                     ? 0.25 * (ZZ[i] + ZZ[i - 1] +
                                               (c + 1 < kColumns ? ZZ[i + kRows] + ZZ[i + kRows - 1]
                                                                 : ZZ[i] + ZZ[i - 1]))
                                     : ZZ[i];
                VV[i] = float(velocity(x, z));
            }
        }
    }
};

std::string Child(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / name).string();
}

// One node of the processing tree: its caption's level and text and its comment.
struct TreeNode {
    std::array<int, 4> key;
    std::string caption;
    std::string comment;
};

// Adds the nodes to the tree file and the tree's table, as the manager does when it makes them.
void AddTreeNodes(const std::string& project, const std::vector<TreeNode>& nodes)
{
    const std::string treeFile = qvos::JoinPath(project, sn::kProcTreeFile);
    std::vector<std::string> lines;
    if (auto old = qvos::ReadTextLines(treeFile))
        lines = std::move(*old);
    std::string reason;
    {
        qvdb::Table tree(project, sn::kProcTreeTable);
        tree.Open();
        qvdb::Transaction t(tree);
        for (const TreeNode& node : nodes) {
            const auto level =
                std::count_if(node.key.begin() + 1, node.key.end(), [](int k) { return k != 0; });
            lines.push_back(std::string(std::size_t(level), '\t') + node.caption);
            tree.AppendRecord({qvdb::Value(std::int64_t(node.key[0])),
                               qvdb::Value(std::int64_t(node.key[1])),
                               qvdb::Value(std::int64_t(node.key[2])),
                               qvdb::Value(std::int64_t(node.key[3])), qvdb::Value(node.comment)});
        }
        t.Commit();
        tree.Close();
    }
    Require(qvos::WriteTextLines(treeFile, lines, true, &reason), "Cannot write the tree file",
            reason);
}

// The colour scale of the sample's viewers ("GRID" "VSpect" of the node settings, which the
// manager hands on to the nodes it makes below): bands of 25 m/s over the second layer's
// velocities, so that the slow lens (some 30 to 50 m/s below the layer around it once inverted)
// shows, and wide bands elsewhere.
std::string SampleSpectrum()
{
    const double values[] = {700,  900,  1100, 1300, 1450, 1525, 1575, 1600, 1625,
                             1650, 1675, 1700, 1800, 2000, 2300, 2600, 3000, 4000};
    // 0x00BBGGRR, warm for slow, cold for fast; the colour turns from yellow to cyan at
    // 1625 m/s, between the lens and the layer around it.
    const int colours[] = {0x000060, 0x0000A0, 0x0040E0, 0x0080FF, 0x00B0FF, 0x00E0FF,
                           0x00FFC0, 0x00FF60, 0xFFFF00, 0xFFC000, 0xFF8000, 0xC06000,
                           0xFF0000, 0xC00000, 0x800040, 0x600080, 0x400060, 0x300040};
    const double lo = values[0], hi = values[std::size(values) - 1];
    std::string points = "0";
    for (std::size_t i = 0; i < std::size(values); ++i)
        points +=
            fmt::format(",{}-{}", std::lround(1e6 * (values[i] - lo) / (hi - lo)), colours[i]);
    return fmt::format("{:.1f};{:.1f};%7.1f;V;{}", lo, hi, points);
}

// What a generated project holds besides its model: kind, waves and observation nodes.
struct ProjectPlan {
    TCProjKind kind = pkFATomography;
    std::vector<int> waves = {0};
    std::string modelComment;
    std::vector<std::string> observationComments; // "Observations 1", "Observations 2", ...
    bool followBasement = false;                  // the grid's h-line kBasementRow is horizon 1
};

// Project folder with its project file, wave list, attached document, tree file, the tree's
// table, the model node and the observations nodes, each as the manager makes it. The solver
// nodes are made when the solvers run, as in the manager.
void WriteProject(const std::string& project, const ProjectPlan& plan,
                  const std::function<double(double, double)>& velocity)
{
    const std::string model = Child(project, std::string(sn::kModelCaption) + "1");
    Require(fs::create_directories(model), "Cannot create the folder " + model);
    SurveyGrid grid(velocity, plan.followBasement);
    if (plan.followBasement) {
        BCHor basement;
        basement.id = 1;
        basement.hline = kRows - 1 - kBasementRow;
        grid.Horizons().push_back(basement);
    }
    float vmin = 0.0f, vmax = 0.0f;
    grid.GetVelocityBounds(vmin, vmax);

    TCQV2Project p;
    p.Kind = plan.kind;
    p.Model = 0;
    p.ProjectDir = project;
    p.Source = "the sample survey's generator";
    p.ModelRect = BCFRect(float(kGridLeft), grid.GetZMax(), float(kGridRight), float(kBottom));
    p.VelBounds = FPoint(std::floor(vmin * 0.5f), std::ceil(vmax * 1.5f));
    p.Resolution = FPoint(1.0f, 1.0f);
    // The survey is in metres, seconds and m/s: the default formats are sized for kilometres
    // and km/s, and a velocity like 1500.00 does not fit "%5.2f" for the colour scale.
    const std::pair<char, const char*> formats[] = {
        {'X', "%8.2f"}, {'Z', "%7.2f"}, {'T', "%6.4f"}, {'V', "%7.1f"}};
    for (const auto& [letter, format] : formats)
        Require(p.SetVarFormat(letter, format), std::string("Cannot set the format ") + format);
    std::string reason;
    Require(p.Save(&reason), "Cannot write the project file", reason);
    TCQV2Waves waves;
    if (plan.waves != std::vector<int>{0}) {
        waves.clear();
        // Colours apart enough to tell the waves in every viewer: red, green, blue.
        const int colours[] = {0x0000C0, 0x00A000, 0xC00000, 0x808000};
        for (std::size_t i = 0; i < plan.waves.size(); ++i) {
            TCurveDrawAttr a;
            a.ID = plan.waves[i];
            a.NodeColor = colours[i % std::size(colours)];
            waves.push_back(a);
        }
    }
    Require(waves.Save(project, &reason), "Cannot write the wave list", reason);
    Require(qvos::WriteFileAtomic(p.GetDocFileName(), kEmptyRtf, &reason),
            "Cannot write the attached document", reason);
    Require(qvos::WriteTextLines(p.GetTreeFileName(), {}, true, &reason),
            "Cannot write the tree file", reason);
    Require(S2_CreateDBTable(project, sn::kProcTreeTable, &reason),
            "Cannot create the tree's table", reason);
    std::vector<TreeNode> nodes = {
        {{1, 0, 0, 0}, std::string(sn::kModelCaption) + "1", plan.modelComment}};
    for (std::size_t i = 0; i < plan.observationComments.size(); ++i)
        nodes.push_back({{1, int(i) + 1, 0, 0},
                         std::string(sn::kObservationsCaption) + std::to_string(i + 1),
                         plan.observationComments[i]});
    AddTreeNodes(project, nodes);

    Require(S2_CreateModel(model, false, &reason), "Cannot create the model table", reason);
    Require(grid.SaveModelDb(model, false, 1, &reason), "Cannot save the model", reason);
    Require(S2_CreateDBTable(model, sn::kModelBackupTable, &reason),
            "Cannot create the model's backup table", reason);
    Require(grid.SaveHor(qvos::JoinPath(model, sn::kHorizonListFile)),
            "Cannot write the horizon list");
    {
        qvset::IniFile settings = qvset::NodeSettings(model);
        settings.WriteString("GRID", "VSpect", SampleSpectrum());
    }
    for (std::size_t i = 0; i < plan.observationComments.size(); ++i) {
        const std::string obs =
            Child(model, std::string(sn::kObservationsCaption) + std::to_string(i + 1));
        Require(fs::create_directory(obs), "Cannot create the folder " + obs);
        Require(F_CopyFile(qvos::JoinPath(model, sn::kLocalSettingsFile), obs),
                "Cannot copy the settings of " + model);
        Require(S2_CreateObsrv(obs, &reason), "Cannot create the observation tables", reason);
    }
}

// The first-arrival project, "Sample line".
ProjectPlan LinePlan()
{
    ProjectPlan plan;
    plan.modelComment = "Starting model: velocity rising linearly with depth.";
    plan.observationComments = {"First-arrival picks of 25 shots into 49 receivers."};
    return plan;
}

// A solver's node below `parent` as the manager makes it when the solver starts on the
// parent: the parent's settings and the model of `modelFrom` copied in, and the tree entry.
void AddSolverNode(const std::string& project, const std::string& parent, const std::string& folder,
                   const std::string& modelFrom, const TreeNode& node)
{
    std::error_code ec;
    if (fs::exists(folder, ec))
        return;
    Require(fs::create_directory(folder, ec), "Cannot create the folder " + folder, ec.message());
    const std::string settings = qvos::JoinPath(parent, sn::kLocalSettingsFile);
    if (fs::is_regular_file(settings, ec))
        Require(F_CopyFile(settings, folder), "Cannot copy " + settings);
    std::string reason;
    Require(S2_CopyModel(modelFrom, folder, false, &reason), "Cannot copy the model", reason);
    AddTreeNodes(project, {node});
}

void MakeForwardNode(const SampleNodes& n)
{
    AddSolverNode(n.project, n.observations, n.forward, n.model,
                  {{1, 1, 1, 0}, std::string(sn::kForwardProblemCaption) + "1", ""});
}

void MakeInversionNode(const SampleNodes& n)
{
    AddSolverNode(n.project, n.forward, n.inversion, n.forward,
                  {{1, 1, 1, 1}, std::string(sn::kTomographyInversionCaption) + "1", ""});
}

// Runs a step of the generator; empty text, else the reason it failed.
std::string Guarded(const std::function<void()>& step)
{
    try {
        step();
        return {};
    } catch (const Failure& e) {
        return e.what();
    } catch (const qvdb::TableError& e) {
        return std::string("A table failed: ") + e.what();
    } catch (const fs::filesystem_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        // What the libraries raise below the generator (a runtime folder that cannot be made,
        // memory) says its own reason.
        return e.what();
    }
}

struct Station {
    int id;
    double x;
    double z;
};

std::vector<Station> Stations(const BCQuasiGrid& grid, int firstId, double step)
{
    std::vector<Station> out;
    for (int k = 0; kLineStart + k * step <= kLineEnd + 1e-6; ++k) {
        const double x = kLineStart + k * step;
        out.push_back({firstId + k, x, grid.GetTopZ(float(x))});
    }
    return out;
}

std::string SrtLine(const Station& s, const Station& r, double t, int wave = 0)
{
    return fmt::format("{},{:.9g},{:.9g},{},{:.9g},{:.9g},{:.6f},{},0.0", s.id, s.x, s.z, r.id, r.x,
                       r.z, t, wave);
}

void WriteSrt(const std::string& path, const std::vector<std::string>& lines)
{
    qvimpex::SrtFileWriter w;
    bool ok = w.Open(path);
    for (std::size_t i = 0; ok && i < lines.size(); ++i)
        ok = w.Write(lines[i]);
    Require(ok && w.Commit(), "Cannot write " + path, w.Error());
}

// The importer's own steps, as its window takes them with every wave checked; a study's
// secondary wave is imported for its horizon ("Build horizon"), a head wave with its TXS file.
void Import(const std::string& node, const std::string& srt, int horizonWave = 0,
            const std::string& txs = {})
{
    qvimpex::SrtObservationImport imp(node);
    std::string text = imp.Start();
    Require(text.empty(), "The import cannot start", text);
    qvimpex::ImportStep step = imp.LoadFile(srt);
    Require(step.ok, "The import refused " + srt, step.message);
    qvimpex::SrtObservationImport::Request request;
    request.waves = imp.ListedWaves();
    request.tomography = horizonWave == 0;
    request.horizonWave = horizonWave;
    request.txsPath = txs;
    step = imp.Import(request);
    Require(step.ok, "The import failed", step.message);
    std::string error;
    Require(imp.Close(&error) == qvimpex::SrtObservationImport::kImported, "The import failed",
            error);
}

class TempFolder
{
  public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qvsample.XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr, "Cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

void Report(void (*progress)(const std::string&), const std::string& text)
{
    if (progress)
        progress(text);
}

// Computed times of the waves on the true model (the study's grid along the basement), for
// every shot into every receiver but its own: a scratch project of the same shape, its
// forward problem solved by the suite's solver.
std::map<int, std::map<std::pair<int, int>, double>> TrueTimes(const std::vector<int>& waves)
{
    TempFolder scratch;
    const SampleNodes truth = NodesOf(scratch.Path());
    ProjectPlan plan;
    plan.kind = pkRZStudy;
    plan.waves = waves;
    plan.observationComments = {""};
    plan.followBasement = true;
    WriteProject(truth.project, plan, TrueVelocity);
    MakeForwardNode(truth);
    SurveyGrid grid(TrueVelocity, true);
    const std::vector<Station> shots = Stations(grid, kFirstShot, kShotStep);
    const std::vector<Station> receivers = Stations(grid, kFirstReceiver, kReceiverStep);
    std::vector<std::string> lines;
    for (const int wave : waves)
        for (const Station& s : shots)
            for (const Station& r : receivers)
                if (std::fabs(s.x - r.x) > 1.0) // a receiver at the shot has no pick
                    lines.push_back(SrtLine(s, r, std::fabs(s.x - r.x) / 1000.0, wave));
    const std::string layout = Child(scratch.Path(), "layout.srt");
    WriteSrt(layout, lines);
    Import(truth.observations, layout);
    std::map<int, std::map<std::pair<int, int>, double>> out;
    for (const int wave : waves) {
        std::string reason;
        out[wave] = ForwardTimes(truth.forward, reason, wave);
        Require(reason.empty(), "The forward problem on the true model failed", reason);
    }
    return out;
}

// The picks of a wave: the true times with the noise, for the couples `keep` accepts.
std::vector<std::string> Picks(const std::map<std::pair<int, int>, double>& times, int wave,
                               const std::function<bool(const Station&, const Station&)>& keep,
                               std::map<std::pair<int, int>, double>* kept = nullptr)
{
    const SurveyGrid grid(StartVelocity);
    Noise noise(kNoiseSeed + unsigned(wave));
    std::vector<std::string> lines;
    for (const Station& s : Stations(grid, kFirstShot, kShotStep)) {
        for (const Station& r : Stations(grid, kFirstReceiver, kReceiverStep)) {
            if (std::fabs(s.x - r.x) <= 1.0 || !keep(s, r))
                continue;
            const auto t = times.find({s.id, r.id});
            Require(t != times.end(), fmt::format("No time of wave {} for shot {} into receiver {}",
                                                  wave, s.id, r.id));
            const double pick = t->second + kNoiseSeconds * noise.Next();
            lines.push_back(SrtLine(s, r, pick, wave));
            if (kept)
                (*kept)[{s.id, r.id}] = pick;
        }
    }
    return lines;
}

void Generate(const std::string& workFolder, void (*progress)(const std::string&))
{
    Report(progress, "Computing the picks on the true model");
    auto times = TrueTimes({0, kReflectedWave, kHeadWave});

    const SampleNodes line = NodesOf(workFolder);
    Report(progress, "Writing the project \"" + std::string(kProjectName) + "\"");
    WriteProject(line.project, LinePlan(), StartVelocity);
    const std::string picks = Child(line.observations, kPicksFile);
    WriteSrt(picks, Picks(times[0], 0, [](const Station&, const Station&) { return true; }));
    Report(progress, "Importing " + picks);
    Import(line.observations, picks);

    const StudyNodes study = StudyNodesOf(workFolder);
    Report(progress, "Writing the project \"" + std::string(kStudyName) + "\"");
    ProjectPlan plan;
    plan.kind = pkRZStudy;
    plan.waves = {0, kReflectedWave, kHeadWave};
    plan.modelComment = "The overburden above the basement, as a first-arrival survey gives it.";
    plan.observationComments = {"Picks of the basement's reflection (wave 10).",
                                "Picks of the basement's head wave (wave 12)."};
    WriteProject(study.project, plan, OverburdenVelocity);
    std::string reason;

    // The builders take the overburden's velocity down to the upper bound of the reflector
    // area and continue it below: the bound is drawn where the reflector is expected, a little
    // above the basement's top as the first arrivals outline it.
    for (const std::string& node : {study.reflected, study.head}) {
        TCUpperCurve bound;
        for (const double x : {kGridLeft, kGridRight})
            bound.Points.emplace_back(float(x), float(BasementZ(x) + kUpperBoundHeight), 0u);
        Require(bound.SaveToFile(CurveFile(node), &reason), "Cannot write the upper bound", reason);
    }

    // The reflection is picked at the offsets where it stands clear of the head wave; at wide
    // angles a pick's time says little about the depth of its reflection point.
    const std::string reflected = Child(study.reflected, kReflectedPicksFile);
    WriteSrt(reflected,
             Picks(times[kReflectedWave], kReflectedWave, [](const Station& s, const Station& r) {
                 return std::fabs(s.x - r.x) <= kReflectionMaxOffset;
             }));
    Report(progress, "Importing " + reflected);
    Import(study.reflected, reflected, kReflectedWave);

    // The head wave is picked where it arrives, past the critical distance; the composer's
    // couples are the shots kCoupleSpan apart, each time picked at the other's station.
    std::map<std::pair<int, int>, double> head;
    const std::string headPicks = Child(study.head, kHeadPicksFile);
    WriteSrt(headPicks, Picks(
                            times[kHeadWave], kHeadWave,
                            [](const Station& s, const Station& r) {
                                return std::fabs(s.x - r.x) >= kHeadWaveMinOffset;
                            },
                            &head));
    TCRefCurveSet couples;
    couples.SetID = kHeadWave;
    const int span = int(std::lround(kCoupleSpan / kShotStep));
    const int lastShot = kFirstShot + int(std::lround((kLineEnd - kLineStart) / kShotStep));
    for (int first = kFirstShot; first + span <= lastShot; ++first) {
        const int second = first + span;
        const int atSecond =
            kFirstReceiver + int(std::lround((second - kFirstShot) * kShotStep / kReceiverStep));
        const auto t = head.find({first, atSecond});
        Require(t != head.end(),
                fmt::format("No head-wave pick of shot {} at shot {}", first, second));
        couples.Add(first, second, t->second);
    }
    Require(couples.Save(study.head, &reason), "Cannot write the TX-curve set", reason);
    const std::string txs = Child(study.head, std::to_string(kHeadWave) + ".txs");
    Report(progress, "Importing " + headPicks);
    Import(study.head, headPicks, kHeadWave, txs);
}

} // namespace

double Noise::Next()
{
    const double u1 = (double(engine_()) + 1.0) / 4294967297.0;
    const double u2 = double(engine_()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double SurfaceZ(double x)
{
    // Largest slope 12 * pi / 600 = 0.063, under four degrees.
    return 20.0 + 12.0 * std::sin(std::numbers::pi * x / 600.0 - 0.6) + 0.004 * x;
}

bool InLens(double x, double z)
{
    const double dx = (x - kLensX) / kLensHalfWidth;
    const double dz = (SurfaceZ(x) - z - kLensDepth) / kLensHalfHeight;
    return dx * dx + dz * dz <= 1.0;
}

double BasementZ(double x)
{
    return -75.0 - 0.055 * x; // about 3 degrees of dip
}

double OverburdenVelocity(double x, double z)
{
    const double depth = SurfaceZ(x) - z;
    if (depth < kFirstLayer)
        return 800.0 + 10.0 * depth;
    return InLens(x, z) ? 1250.0 : 1500.0 + 4.0 * (depth - kFirstLayer);
}

double TrueVelocity(double x, double z)
{
    if (z > BasementZ(x))
        return OverburdenVelocity(x, z);
    return kBasementTopVelocity + kBasementGradient * (BasementZ(x) - z);
}

double StartVelocity(double x, double z)
{
    return 800.0 + 11.0 * (SurfaceZ(x) - z);
}

StudyNodes StudyNodesOf(const std::string& workFolder)
{
    StudyNodes n;
    n.project = Child(workFolder, kStudyName);
    n.model = Child(n.project, std::string(sn::kModelCaption) + "1");
    n.reflected = Child(n.model, std::string(sn::kObservationsCaption) + "1");
    n.head = Child(n.model, std::string(sn::kObservationsCaption) + "2");
    return n;
}

std::string AddForwardNode(const std::string& workFolder)
{
    return Guarded([&] { MakeForwardNode(NodesOf(workFolder)); });
}

std::string AddInversionNode(const std::string& workFolder)
{
    return Guarded([&] { MakeInversionNode(NodesOf(workFolder)); });
}

SampleNodes NodesOf(const std::string& workFolder)
{
    SampleNodes n;
    n.project = Child(workFolder, kProjectName);
    n.model = Child(n.project, std::string(sn::kModelCaption) + "1");
    n.observations = Child(n.model, std::string(sn::kObservationsCaption) + "1");
    n.forward = Child(n.observations, std::string(sn::kFpCaption) + "1");
    n.inversion = Child(n.forward, std::string(sn::kIpCaption) + "1");
    return n;
}

std::string MakeSampleSurvey(const std::string& workFolder, void (*progress)(const std::string&))
{
    std::error_code ec;
    if (workFolder.empty() || !fs::is_directory(workFolder, ec))
        return "The working folder \"" + workFolder + "\" does not exist.";
    for (const auto& entry : fs::directory_iterator(workFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (qvos::EqualNoCase(name, kProjectName) || qvos::EqualNoCase(name, kStudyName))
            return "The working folder \"" + workFolder + "\" already holds \"" + name +
                   "\": the sample survey is not written again.";
    }
    if (ec)
        return "Cannot read the working folder \"" + workFolder + "\": " + ec.message();
    std::string error = Guarded([&] { Generate(workFolder, progress); });
    if (!error.empty()) {
        fs::remove_all(NodesOf(workFolder).project, ec);
        fs::remove_all(StudyNodesOf(workFolder).project, ec);
    }
    return error;
}

} // namespace qvsample
