// The user guide's own line, "Creek line", as a project the way the guide makes it: the Model
// page's rectangle, corner velocities and grid through the project dialog's checks and model
// builder, the physical resolution the dialog proposes, and SRT picks through the importer;
// and the lines and fields of its SRT files. The guide's tests of its first round and of its
// bad-pick road start from it.
#pragma once

#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_import.h"
#include "model/quasigrid/quasigrid.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/sample/sample_survey.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvguide
{

// The lines of an SRT text, CR LF or LF, the header first; an empty line ends the data.
inline std::vector<std::string> SrtLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        out.push_back(line);
    }
    return out;
}

// The picks of an SRT text: its lines without the header.
inline std::vector<std::string> SrtDataLines(const std::string& text)
{
    std::vector<std::string> out = SrtLines(text);
    if (!out.empty())
        out.erase(out.begin());
    return out;
}

// The comma-separated fields of a pick line.
inline std::vector<std::string> SrtFields(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        out.push_back(field);
    return out;
}

// Whether a pick line is the shot's pick into the receiver.
inline bool IsPick(const std::string& line, int shot, int receiver)
{
    const auto f = SrtFields(line);
    return f.size() >= 7 && f[0] == std::to_string(shot) && f[3] == std::to_string(receiver);
}

// An SRT file's text with one pick's time as `retyped` makes it of the file's time, CR LF lines.
template <typename Retype>
std::string WithOnePick(const std::string& file, int shot, int receiver, Retype retyped)
{
    std::string text;
    for (const std::string& line : SrtLines(qvtest::ReadFile(file))) {
        std::string out = line;
        if (IsPick(line, shot, receiver)) {
            auto f = SrtFields(line);
            f[6] = retyped(f[6]);
            out = fmt::format("{}", fmt::join(f, ","));
        }
        text += out + "\r\n";
    }
    return text;
}

// One pick as the guide's SRT files hold it: positions to 0.1 m, times to 0.1 ms.
inline std::string PickLine(const nazlitest::Station& s, const nazlitest::Station& r, double t)
{
    return fmt::format("{},{:.1f},{:.1f},{},{:.1f},{:.1f},{:.4f},0", s.id, s.x, s.z, r.id, r.x, r.z,
                       t);
}

// The picks of every shot into every receiver but its own: the forward solver's times on the
// model of the truth project with noise of the given deviation (seconds), shot by shot.
inline std::vector<std::string> NoisyPicks(nazlitest::TestProject& truth,
                                           const std::vector<nazlitest::Station>& shots,
                                           const std::vector<nazlitest::Station>& receivers,
                                           double deviation, unsigned seed)
{
    truth.SetSpread(shots, receivers);
    for (const auto& s : shots)
        for (const auto& r : receivers)
            if (r.x != s.x)
                truth.AddCouple(0, s, r);
    std::string error;
    const auto times = qvsample::ForwardTimes(truth.fpNode, error);
    EXPECT_EQ(error, "");
    qvsample::Noise noise(seed);
    std::vector<std::string> lines;
    for (const auto& s : shots)
        for (const auto& r : receivers) {
            if (r.x == s.x)
                continue;
            const auto t = times.find({s.id, r.id});
            if (t == times.end()) {
                ADD_FAILURE() << "no time for shot " << s.id << " into " << r.id;
                return {};
            }
            lines.push_back(PickLine(s, r, t->second + deviation * noise.Next()));
        }
    return lines;
}

// The picks a shipped SRT file holds against the picks computed for it: the same stations and
// waves line by line, each time within a tenth of a millisecond and a little (a time on the
// edge of its last digit may round the other way elsewhere).
inline void ExpectShippedPicks(const std::string& srtFile, const std::vector<std::string>& computed)
{
    const std::vector<std::string> shipped = SrtDataLines(qvtest::ReadFile(srtFile));
    ASSERT_EQ(shipped.size(), computed.size());
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        const auto a = SrtFields(shipped[i]);
        const auto b = SrtFields(computed[i]);
        ASSERT_EQ(a.size(), 8u) << shipped[i];
        ASSERT_EQ(b.size(), 8u);
        for (const std::size_t f : {0, 1, 2, 3, 4, 5, 7})
            EXPECT_EQ(a[f], b[f]) << shipped[i];
        EXPECT_NEAR(std::stod(a[6]), std::stod(b[6]), 0.00011) << shipped[i];
    }
}

// The Model page as the user types it: the rectangle, the corner velocities (600 m/s at the
// top, 2400 m/s at the bottom) and m horizontals, n verticals.
inline TModelParamTexts CreekModelTexts()
{
    TModelParamTexts t;
    t[mpXmin] = "-10";
    t[mpXmax] = "250";
    t[mpZmin] = "40";
    t[mpZmax] = "100";
    t[mpVtl] = t[mpVtr] = "600";
    t[mpVbl] = t[mpVbr] = "2400";
    t[mpM] = "11";
    t[mpN] = "25";
    return t;
}

// A project with the model a project dialog's method built in `built` (ini its grid's
// counts, model what the method handed back) in its model and forward nodes, the physical
// resolution the dialog proposes, and empty observations.
inline std::unique_ptr<nazlitest::TestProject>
ProjectWithModel(const std::string& built, const TIniModel& ini, const TPrimaryModel& model)
{
    const TResolutionAxis rx =
        ResolutionAfterModel(model.Rect.right - model.Rect.left, model.MinDistance.x);
    const TResolutionAxis rz =
        ResolutionAfterModel(model.Rect.top - model.Rect.bottom, model.MinDistance.y);
    nazlitest::ModelLayout layout;
    layout.left = model.Rect.left;
    layout.right = model.Rect.right;
    layout.top = model.Rect.top;
    layout.bottom = model.Rect.bottom;
    layout.nx = ini.Nx;
    layout.nz = ini.Nz;
    auto p = std::make_unique<nazlitest::TestProject>(pkFATomography, layout, std::vector<int>{0},
                                                      float(rx.R), float(rz.R));
    EXPECT_TRUE(S2_CopyModel(built, p->modelNode, false));
    EXPECT_TRUE(S2_CopyModel(p->modelNode, p->fpNode, false));
    return p;
}

// The project with the dialog's primary model in its model and forward nodes and empty
// observations.
inline std::unique_ptr<nazlitest::TestProject> CreekProject()
{
    TIniModel ini;
    EXPECT_TRUE(CheckModelParams(CreekModelTexts(), TModelDlgKind::kCorner, ini).Ok());
    const std::string built = qvtest::MakeTempDir("creekdialog");
    EXPECT_TRUE(S2_CreateModel(built, false));
    TPrimaryModel model;
    EXPECT_TRUE(BuildCornerModel(ini, built, model).Ok);
    return ProjectWithModel(built, ini, model);
}

// What the importer says of an SRT file it took into an observations node with all its waves
// checked.
struct CreekImport {
    std::vector<int> fileWaves;
    long long records = 0;
    std::size_t sources = 0;
};

inline CreekImport ImportPicks(const std::string& obsNode, const std::string& srtFile)
{
    CreekImport out;
    qvimpex::SrtObservationImport imp(obsNode);
    EXPECT_EQ(imp.Start(), "");
    const qvimpex::ImportStep loaded = imp.LoadFile(srtFile);
    EXPECT_TRUE(loaded.ok) << loaded.message;
    out.fileWaves = imp.FileWaves();
    qvimpex::SrtObservationImport::Request request;
    request.waves = imp.ListedWaves();
    const qvimpex::ImportStep imported = imp.Import(request);
    EXPECT_TRUE(imported.ok) << imported.message;
    out.records = imp.RecordCount();
    out.sources = imp.Sources().size();
    EXPECT_EQ(imp.Close(), qvimpex::SrtObservationImport::kImported);
    return out;
}

// The first round as the windows run it on a project with its picks imported: the forward
// problem with the ray resolution its window starts with, the error statistics of the start,
// and the inversion (Damping & Smoothing, regularization 0.1) on a new inversion node that the
// manager gives the forward node's model with its coverage.
struct FirstRound {
    qvsample::Residuals start;
    std::string ipNode;
    std::vector<std::string> log; // the closing lines of the inversion's log
};

inline FirstRound RunFirstRound(const nazlitest::TestProject& p)
{
    FirstRound out;
    const nazlitest::RunOutcome forward =
        nazlitest::RunForward(p.fpNode, qvsample::WindowRunOptions(p.fpNode));
    EXPECT_EQ(forward.startUp, 0);
    EXPECT_EQ(forward.jobs.size(), 1u);
    if (forward.jobs.size() != 1u || forward.jobs[0].result != nazli::trSolved) {
        ADD_FAILURE() << "the forward problem was not solved";
        return out;
    }
    out.start = qvsample::ResidualsOf(p.fpNode);
    out.ipNode = p.fpNode + "/IP 4";
    std::filesystem::create_directory(out.ipNode);
    EXPECT_TRUE(S2_CopyModel(p.fpNode, out.ipNode, false));
    EXPECT_EQ(qvsample::Invert(out.ipNode, qvtest::MakeTempDir("firstround"), &out.log), "");
    return out;
}

// One ray of a forward node: its shot, receiver, the receiver's X, the offset, observed and
// computed time.
struct Ray {
    int shot = 0;
    int receiver = 0;
    double receiverX = 0.0;
    double offset = 0.0;
    double to = 0.0;
    double tc = 0.0;
    double Ea() const { return to - tc; }
};

inline std::vector<Ray> RaysOf(const std::string& fpNode)
{
    std::vector<Ray> rays;
    qvdb::Table t(fpNode, SharedNames::kRayTimeTable);
    t.Open();
    for (; !t.Eof(); t.Next())
        rays.push_back({int(t.FieldByName("FNs").AsInteger()),
                        int(t.FieldByName("FNr").AsInteger()), t.FieldByName("FXr").AsFloat(),
                        std::fabs(t.FieldByName("FXr").AsFloat() - t.FieldByName("FXs").AsFloat()),
                        t.FieldByName("FTo").AsFloat(), t.FieldByName("FTc").AsFloat()});
    return rays;
}

// The rays by their |Ea|, the largest first.
inline std::vector<Ray> ByLargestResidual(std::vector<Ray> rays)
{
    std::sort(rays.begin(), rays.end(),
              [](const Ray& a, const Ray& b) { return std::fabs(a.Ea()) > std::fabs(b.Ea()); });
    return rays;
}

// The forward problem on the forward node's model, as its window runs it; `log` gets the
// lines of its log.
inline void Forward(const std::string& fpNode, std::vector<std::string>* log = nullptr)
{
    const nazlitest::RunOutcome run =
        nazlitest::RunForward(fpNode, qvsample::WindowRunOptions(fpNode));
    ASSERT_EQ(run.startUp, 0);
    ASSERT_EQ(run.jobs.size(), 1u);
    ASSERT_EQ(run.jobs[0].result, nazli::trSolved);
    if (log)
        *log = run.log;
}

// An inversion node below the forward node with its model and coverage, inverted with
// Damping & Smoothing at 0.1 (Eo > 0 turns the ray filter on); the log's closing lines.
inline std::vector<std::string> Invert(const std::string& fpNode, const std::string& name,
                                       float eo = 0)
{
    const std::string ipNode = fpNode + "/" + name;
    std::filesystem::create_directory(ipNode);
    EXPECT_TRUE(S2_CopyModel(fpNode, ipNode, false));
    std::vector<std::string> log;
    EXPECT_EQ(qvsample::Invert(ipNode, qvtest::MakeTempDir("creekbadinv"), &log, eo), "");
    return log;
}

// The next round's start in the forward node: the inversion's refined velocities, as a new
// model node made by copying the inversion node holds them.
inline void NextStart(const std::string& fpNode, const std::string& name)
{
    BCQuasiGrid refined;
    std::string error;
    ASSERT_TRUE(refined.LoadModelDb(fpNode + "/" + name, false, 3, false, &error)) << error;
    ASSERT_TRUE(refined.SaveModelDb(fpNode, false, 1, &error)) << error;
}

// One round on the forward node's picks: the inversion, then the forward problem on its refined
// model as the next start; `log` gets the inversion log's closing lines.
inline void Round(const std::string& fpNode, const std::string& name, std::vector<std::string>& log)
{
    log = Invert(fpNode, name);
    ASSERT_EQ(log.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(NextStart(fpNode, name));
    ASSERT_NO_FATAL_FAILURE(Forward(fpNode));
}

// The stations of an observation node as the importer stored them: id -> (x, z).
inline std::map<int, std::pair<double, double>> StoredStations(const std::string& node,
                                                               const char* table)
{
    std::map<int, std::pair<double, double>> out;
    qvdb::Table t(node, table);
    t.Open();
    for (; !t.Eof(); t.Next())
        out[int(t.FieldByName("FN").AsInteger())] = {t.FieldByName("FX").AsFloat(),
                                                     t.FieldByName("FZ").AsFloat()};
    return out;
}

} // namespace qvguide
