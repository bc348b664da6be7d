#include "tests/support/sample/sample_survey.h"

#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_import.h"
#include "impex/common/srt_text.h"
#include "impex/common/srt_writer.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "tests/support/sample/forward_times.h"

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

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Require(bool ok, const std::string& what, const std::string& reason = {})
{
    if (!ok)
        throw Failure(reason.empty() ? what : what + ": " + reason);
}

// Depth of the first interface below the surface, and the dipping second interface.
constexpr double kFirstLayer = 22.0;
double SecondInterfaceZ(double x)
{
    return -75.0 - 0.055 * x; // about 3 degrees of dip
}

// A quasi-grid whose columns follow the surface: each column's nodes evenly from the flat
// bottom to the surface, every cell the velocity at its centre.
class SurveyGrid : public BCQuasiGrid
{
  public:
    explicit SurveyGrid(const std::function<double(double, double)>& velocity)
    {
        TIniModel ini;
        ini.domain = BCFRect(float(kGridLeft), float(SurfaceZ(kGridLeft)), float(kGridRight),
                             float(kBottom));
        ini.Nx = kColumns;
        ini.Nz = kRows;
        Require(Init(ini), "Cannot make the model grid");
        for (int c = 0; c < kColumns; ++c) {
            const float top = float(SurfaceZ(XX[c]));
            for (int r = 0; r < kRows; ++r)
                ZZ[c * kRows + r] =
                    r + 1 == kRows ? top : float(kBottom + (top - kBottom) * r / (kRows - 1));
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

// Project folder with its project file, wave list, attached document, tree file, the tree's
// table and the four nodes of the processing tree, each as the manager makes it.
void WriteProject(const SampleNodes& n, const std::function<double(double, double)>& velocity)
{
    Require(fs::create_directories(n.inversion), "Cannot create the folder " + n.inversion);
    SurveyGrid grid(velocity);
    float vmin = 0.0f, vmax = 0.0f;
    grid.GetVelocityBounds(vmin, vmax);

    TCQV2Project p;
    p.Kind = pkFATomography;
    p.Model = 0;
    p.ProjectDir = n.project;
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
    Require(waves.Save(n.project, &reason), "Cannot write the wave list", reason);
    Require(qvos::WriteFileAtomic(p.GetDocFileName(), kEmptyRtf, &reason),
            "Cannot write the attached document", reason);
    Require(qvos::WriteTextLines(p.GetTreeFileName(),
                                 {std::string(sn::kModelCaption) + "1",
                                  "\t" + std::string(sn::kObservationsCaption) + "1",
                                  "\t\t" + std::string(sn::kForwardProblemCaption) + "1",
                                  "\t\t\t" + std::string(sn::kTomographyInversionCaption) + "1"},
                                 true, &reason),
            "Cannot write the tree file", reason);
    Require(S2_CreateDBTable(n.project, sn::kProcTreeTable, &reason),
            "Cannot create the tree's table", reason);
    {
        qvdb::Table tree(n.project, sn::kProcTreeTable);
        tree.Open();
        qvdb::Transaction t(tree);
        const std::pair<std::array<int, 4>, const char*> records[] = {
            {{1, 0, 0, 0}, "Starting model: velocity rising linearly with depth."},
            {{1, 1, 0, 0}, "First-arrival picks of 25 shots into 49 receivers."},
            {{1, 1, 1, 0}, ""},
            {{1, 1, 1, 1}, ""}};
        for (const auto& [key, comment] : records)
            tree.AppendRecord({qvdb::Value(std::int64_t(key[0])), qvdb::Value(std::int64_t(key[1])),
                               qvdb::Value(std::int64_t(key[2])), qvdb::Value(std::int64_t(key[3])),
                               qvdb::Value(std::string(comment))});
        t.Commit();
        tree.Close();
    }

    Require(S2_CreateModel(n.model, false, &reason), "Cannot create the model table", reason);
    Require(grid.SaveModelDb(n.model, false, 1, &reason), "Cannot save the model", reason);
    Require(S2_CreateDBTable(n.model, sn::kModelBackupTable, &reason),
            "Cannot create the model's backup table", reason);
    Require(grid.SaveHor(qvos::JoinPath(n.model, sn::kHorizonListFile)),
            "Cannot write the horizon list");
    Require(S2_CreateObsrv(n.observations, &reason), "Cannot create the observation tables",
            reason);
    Require(S2_CopyModel(n.model, n.forward, false, &reason), "Cannot copy the model", reason);
    Require(S2_CopyModel(n.forward, n.inversion, false, &reason), "Cannot copy the model", reason);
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

std::string SrtLine(const Station& s, const Station& r, double t)
{
    return fmt::format("{},{:.9g},{:.9g},{},{:.9g},{:.9g},{:.6f},0,0.0", s.id, s.x, s.z, r.id, r.x,
                       r.z, t);
}

void WriteSrt(const std::string& path, const std::vector<std::string>& lines)
{
    qvimpex::SrtFileWriter w;
    bool ok = w.Open(path);
    for (std::size_t i = 0; ok && i < lines.size(); ++i)
        ok = w.Write(lines[i]);
    Require(ok && w.Commit(), "Cannot write " + path, w.Error());
}

// The importer's own steps, as its window takes them with every wave checked.
void Import(const std::string& node, const std::string& srt)
{
    qvimpex::SrtObservationImport imp(node);
    std::string text = imp.Start();
    Require(text.empty(), "The import cannot start", text);
    qvimpex::ImportStep step = imp.LoadFile(srt);
    Require(step.ok, "The import refused " + srt, step.message);
    qvimpex::SrtObservationImport::Request request;
    request.waves = imp.ListedWaves();
    step = imp.Import(request);
    Require(step.ok, "The import failed", step.message);
    std::string error;
    Require(imp.Close(&error) == qvimpex::SrtObservationImport::kImported, "The import failed",
            error);
}

// A standard normal deviate by Box and Muller from the fully specified Mersenne twister, so
// that every standard library gives the same picks.
class Noise
{
  public:
    explicit Noise(unsigned seed) : engine_(seed) {}
    double Next()
    {
        const double u1 = (double(engine_()) + 1.0) / 4294967297.0;
        const double u2 = double(engine_()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

  private:
    std::mt19937 engine_;
};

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

void Generate(const std::string& workFolder, void (*progress)(const std::string&))
{
    const SampleNodes final = NodesOf(workFolder);
    // The true model's picks come from a scratch project of the same shape.
    TempFolder scratch;
    const SampleNodes truth = NodesOf(scratch.Path());
    Report(progress, "Computing the picks on the true model");
    WriteProject(truth, TrueVelocity);
    SurveyGrid grid(TrueVelocity);
    const std::vector<Station> shots = Stations(grid, kFirstShot, kShotStep);
    const std::vector<Station> receivers = Stations(grid, kFirstReceiver, kReceiverStep);
    std::vector<std::string> lines;
    for (const Station& s : shots)
        for (const Station& r : receivers)
            if (std::fabs(s.x - r.x) > 1.0) // a receiver at the shot has no pick
                lines.push_back(SrtLine(s, r, std::fabs(s.x - r.x) / 1000.0));
    const std::string layout = Child(scratch.Path(), "layout.srt");
    WriteSrt(layout, lines);
    Import(truth.observations, layout);
    std::string reason;
    const std::map<std::pair<int, int>, double> times = ForwardTimes(truth.forward, reason);
    Require(reason.empty(), "The forward problem on the true model failed", reason);

    Noise noise(kNoiseSeed);
    lines.clear();
    for (const Station& s : shots) {
        for (const Station& r : receivers) {
            if (std::fabs(s.x - r.x) <= 1.0)
                continue;
            const auto t = times.find({s.id, r.id});
            Require(t != times.end(),
                    fmt::format("No time for shot {} into receiver {}", s.id, r.id));
            lines.push_back(SrtLine(s, r, t->second + kNoiseSeconds * noise.Next()));
        }
    }

    Report(progress, "Writing the project \"" + std::string(kProjectName) + "\"");
    WriteProject(final, StartVelocity);
    const std::string picks = Child(final.observations, kPicksFile);
    WriteSrt(picks, lines);
    Report(progress, "Importing " + picks);
    Import(final.observations, picks);
}

} // namespace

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

double TrueVelocity(double x, double z)
{
    const double depth = SurfaceZ(x) - z;
    if (depth < kFirstLayer)
        return 800.0 + 10.0 * depth;
    if (z > SecondInterfaceZ(x))
        return InLens(x, z) ? 1250.0 : 1500.0 + 4.0 * (depth - kFirstLayer);
    return 2600.0 + 2.0 * (SecondInterfaceZ(x) - z);
}

double StartVelocity(double x, double z)
{
    return 800.0 + 11.0 * (SurfaceZ(x) - z);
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
        if (qvos::EqualNoCase(entry.path().filename().string(), kProjectName))
            return "The working folder \"" + workFolder + "\" already holds \"" +
                   entry.path().filename().string() + "\": the sample survey is not written again.";
    }
    if (ec)
        return "Cannot read the working folder \"" + workFolder + "\": " + ec.message();
    const std::string project = NodesOf(workFolder).project;
    try {
        Generate(workFolder, progress);
        return {};
    } catch (const Failure& e) {
        fs::remove_all(project, ec);
        return e.what();
    } catch (const qvdb::TableError& e) {
        fs::remove_all(project, ec);
        return std::string("A table failed: ") + e.what();
    } catch (const fs::filesystem_error& e) {
        fs::remove_all(project, ec);
        return e.what();
    }
}

} // namespace qvsample
