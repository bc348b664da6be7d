/*
 * Turns the dialogs' ten texts into a TIniModel and builds primary models from it. There are three
 * sources: corner velocities, a velocity-column file and a VFT import. An MG wireframe file is
 * first checked and then laid into the grid. Each builder saves the model database into the given
 * folder and writes out only on success, with the rectangle, smallest node distances, velocity
 * bounds and, for file sources, the file's name. Failures come back as a TModelOutcome whose
 * message may carry a reason on a second line. For MG the order is CheckModelParams with the MG
 * kind, then MG_CheckWireframe, which raises Nz by the base curves, then BuildMGModel.
 */
#include "projectmanager/managerdialogs/primary_model.h"

#include "model/project/mg_curves.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/model_text.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace
{

constexpr const char* kEmptyField = "Empty field not allowed.";
constexpr const char* kZeroVelocity = "Zero velocity not allowed.";
constexpr const char* kZeroMN = "Zero m or n not allowed.";
constexpr const char* kBadRectangle = "Model rectangular is incorrect.";
constexpr const char* kSaveError = "Error saving model.";
constexpr const char* kStoreError = "Error creating temporary storage for primary model.";
constexpr const char* kReadError = "File open/read error.";

// Relies on the four velocity indices lying between mpVtl and mpVbr.
bool IsVelocity(int edit)
{
    return edit >= mpVtl && edit <= mpVbr;
}

bool IsCount(int edit)
{
    return edit == mpM || edit == mpN;
}

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The reason, when given, is appended on its own line below the message.
TModelOutcome Failure(std::string message, const std::string& reason = {})
{
    if (!reason.empty())
        message += "\n" + reason;
    return TModelOutcome{false, std::move(message)};
}

// The grid's extent and smallest distances, read back as the project dialog takes them.
void TakeGeometry(const BCQuasiGrid& grid, TPrimaryModel& out)
{
    out.Rect = grid.GetDomainRect();
    out.MinDistance = FPoint(grid.GetMinDistanceX(), grid.GetMinDistanceZ());
}

// The lowest and highest of the four corner velocities: 1500, 2000, 1800 and 3000 give (1500,
// 3000).
BCFPoint CornerBounds(const TIniModel& m)
{
    const auto [lo, hi] = std::minmax({m.vTopLeft, m.vTopRight, m.vBottomLeft, m.vBottomRight});
    return FPoint(lo, hi);
}

} // namespace

// ---- Parameter dialogs ----

TModelParamFault CheckModelParams(const TModelParamTexts& texts, TModelDlgKind kind,
                                  TIniModel& model)
{
    // Fields are checked in parameter order and the first fault wins, so its index tells the
    // dialog which field to focus. Counts must parse as 32-bit integers: negatives are reported as
    // invalid and zero has its own message. Other fields must be finite numbers, and velocities
    // must not be zero.
    std::array<double, mpCount> v{};
    for (int i = 0; i < mpCount; ++i) {
        const std::string_view t = qvos::Trim(texts[static_cast<std::size_t>(i)]);
        if (t.empty())
            return {i, kEmptyField};
        if (IsCount(i)) {
            const auto n = qvos::ParseInt32(t);
            if (!n || *n < 0)
                return {i, "'" + std::string(t) + "' is not a valid integer value."};
            if (*n == 0)
                return {i, kZeroMN};
            v[static_cast<std::size_t>(i)] = *n;
            continue;
        }
        const auto d = qvos::ParseDouble(t);
        if (!d || !std::isfinite(*d))
            return {i, "'" + std::string(t) + "' is not a valid floating point value."};
        if (IsVelocity(i) && *d == 0.0)
            return {i, kZeroVelocity};
        v[static_cast<std::size_t>(i)] = *d;
    }
    // The order is left Xmin, top Zmax, right Xmax, bottom Zmin. A rejected rectangle is reported
    // on the Xmin field.
    const BCFRect rect(static_cast<float>(v[mpXmin]), static_cast<float>(v[mpZmax]),
                       static_cast<float>(v[mpXmax]), static_cast<float>(v[mpZmin]));
    if (!rect.IsNormal())
        return {mpXmin, kBadRectangle};

    // The model is reset only after every text has passed, so failing input leaves the caller's
    // model untouched.
    model = TIniModel{};
    model.domain = rect;
    // n = 3 gives Nx = 5. For the MG kind m is taken as it is, so the fixed "2" gives Nz = 2; the
    // other kinds add 2.
    model.Nx = static_cast<int>(v[mpN]) + 2;
    model.Nz = kind == TModelDlgKind::kMG ? static_cast<int>(v[mpM]) : static_cast<int>(v[mpM]) + 2;
    // For VC the velocities come from the file, so the corner values and useApexVels keep
    // TIniModel's defaults.
    if (kind != TModelDlgKind::kVC) {
        model.vTopLeft = static_cast<float>(v[mpVtl]);
        model.vTopRight = static_cast<float>(v[mpVtr]);
        model.vBottomLeft = static_cast<float>(v[mpVbl]);
        model.vBottomRight = static_cast<float>(v[mpVbr]);
        model.useApexVels = true;
    }
    return {};
}

// Works only from a velocity field whose trimmed text is not empty. Its trimmed value goes into
// each corner that is blank after trimming; corners already filled keep their text.
void FillEmptyCorners(TModelParamTexts& texts, int from)
{
    if (!IsVelocity(from))
        return;
    const std::string value(qvos::Trim(texts[static_cast<std::size_t>(from)]));
    if (value.empty())
        return;
    for (int i = mpVtl; i <= mpVbr; ++i)
        if (qvos::Trim(texts[static_cast<std::size_t>(i)]).empty())
            texts[static_cast<std::size_t>(i)] = value;
}

// ---- The methods ----

std::string ImportErrorText(const std::string& kind, int code, int line)
{
    // A line of 0 means no line is known: ("VC", 6, 0) gives "VC import error #6." followed by the
    // help line.
    if (line == 0)
        return fmt::format("{} import error #{}.\nSee Help for details.", kind, code);
    return fmt::format("{} import error #{}.\nFound when analyzing file line #{}.\nSee Help for "
                       "details.",
                       kind, code, line);
}

// The node count is computed in long long so that Nx × Nz cannot overflow. When it reaches
// kMaxGridNodes, the default outcome is returned instead of the save error.
TModelOutcome BuildCornerModel(const TIniModel& model, const std::string& folder,
                               TPrimaryModel& out)
{
    BCQuasiGrid grid;
    // A refused grid has had its own box when it is too large; any other refusal has not.
    if (!grid.Init(model)) {
        const long long nodes = static_cast<long long>(model.Nx) * model.Nz;
        return nodes >= kMaxGridNodes ? TModelOutcome{} : Failure(kSaveError);
    }
    std::string reason;
    if (!grid.SaveModelDb(folder, false, 1, &reason))
        return Failure(kSaveError, reason);
    const BCFRect& d = model.domain;
    out = TPrimaryModel{};
    out.Rect = d;
    // The spacing is uniform. For X from 0 to 1000 with Nx 5 it is 250, and for Z from 0 to 100
    // with Nz 6 it is 20.
    out.MinDistance = FPoint((d.right - d.left) / static_cast<float>(model.Nx - 1),
                             (d.top - d.bottom) / static_cast<float>(model.Nz - 1));
    out.VelBounds = CornerBounds(model);
    return TModelOutcome{true, {}};
}

TModelOutcome BuildVCModel(const TIniModel& model, const std::string& vcFile,
                           const std::string& folder, TPrimaryModel& out)
{
    // Init failure is reported as #6 and save failure as #7. The geometry is read before the
    // import, and out is assigned only at the end.
    BCEQuasiGrid grid;
    if (!grid.Init(model))
        return Failure(ImportErrorText("VC", 6, 0));
    TPrimaryModel result;
    TakeGeometry(grid, result);
    int line = 0;
    if (const int code = grid.ImportVelColSet(vcFile, line); code != 0)
        return Failure(ImportErrorText("VC", code, line));
    float vmin = 0.0f;
    float vmax = 0.0f;
    grid.GetVelocityBounds(vmin, vmax);
    result.VelBounds = FPoint(vmin, vmax);
    std::string reason;
    if (!grid.SaveModelDb(folder, false, 1, &reason))
        return Failure(ImportErrorText("VC", 7, 0), reason);
    result.Source = FileNameOf(vcFile);
    out = result;
    return TModelOutcome{true, {}};
}

TModelOutcome ImportVFTModel(const std::string& vftFile, const std::string& folder,
                             TPrimaryModel& out)
{
    {
        // The block ends the importer's life before the grid loads what it wrote. A non-zero stage
        // maps to code stage + 6: stage 1 reports #7.
        std::string reason;
        TCModelImpex impex(vftFile, folder, 'I', &reason);
        if (impex.stage != 0)
            return Failure(ImportErrorText("VFT", impex.stage + 6, 0), reason);
        int line = 0;
        int code = impex.ImportVFT(2, line, &reason);
        if (code != 0) {
            // -3 is the importer's own failure; the help lists it as 9.
            if (code == -3)
                code = 9;
            return Failure(ImportErrorText("VFT", code, line), reason);
        }
    }
    // The imported database is loaded back to read its geometry and velocity bounds.
    BCQuasiGrid grid;
    std::string reason;
    if (!grid.LoadModelDb(folder, false, 1, true, &reason))
        return Failure(ImportErrorText("VFT", 7, 0), reason);
    TPrimaryModel result;
    TakeGeometry(grid, result);
    float vmin = 0.0f;
    float vmax = 0.0f;
    grid.GetVelocityBounds(vmin, vmax);
    result.VelBounds = FPoint(vmin, vmax);
    result.Source = FileNameOf(vftFile);
    out = result;
    return TModelOutcome{true, {}};
}

// ---- MG wireframe ----

namespace
{

// The tolerances of the check: a hundred-thousandth of the rectangle's width and height.
struct MGFrame {
    BCFRect rect;
    int nx = 0;
    double epsX = 0;
    double epsZ = 0;
    double dx = 0;
};

MGFrame FrameOf(const TIniModel& m)
{
    MGFrame f;
    f.rect = m.domain;
    f.nx = m.Nx;
    f.epsX = 0.00001 * (static_cast<double>(m.domain.right) - m.domain.left);
    f.epsZ = 0.00001 * (static_cast<double>(m.domain.top) - m.domain.bottom);
    f.dx = (static_cast<double>(m.domain.right) - m.domain.left) / (m.Nx - 1);
    return f;
}

// The points' fault, when any: outside the rectangle, or not clearly right of the one before.
std::optional<std::string> PointFault(const TCMGCurve& c, const MGFrame& f)
{
    const BCFRect& r = f.rect;
    for (std::size_t k = 0; k < c.Points.size(); ++k) {
        const double x = c.Points[k].x;
        const double z = c.Points[k].y;
        const int number = static_cast<int>(k) + 1;
        if (x < r.left - f.epsX || x > r.right + f.epsX || z > r.top + f.epsZ ||
            z < r.bottom - f.epsZ)
            return fmt::format("Point #{} of curve #{} falls outside model rectangle.", number,
                               c.Number);
        if (k > 0 && x < c.Points[k - 1].x + f.epsX)
            return fmt::format("Point #{} of curve #{} is too close to the previous point.", number,
                               c.Number);
    }
    return std::nullopt;
}

// The curve's Z at every vertical, its ends stretched to the rectangle's sides.
std::vector<float> AtVerticals(const TCMGCurve& c, const MGFrame& f)
{
    std::vector<double> xs;
    std::vector<double> zs;
    for (const BCFPoint& p : c.Points) {
        xs.push_back(p.x);
        zs.push_back(p.y);
    }
    xs.front() = f.rect.left;
    xs.back() = f.rect.right;
    std::vector<float> z(static_cast<std::size_t>(f.nx));
    z.front() = static_cast<float>(zs.front());
    z.back() = static_cast<float>(zs.back());
    std::size_t seg = 1;
    for (int i = 1; i < f.nx - 1; ++i) {
        const double x = f.rect.left + i * f.dx;
        while (seg + 1 < xs.size() && xs[seg] < x)
            ++seg;
        const double t = (x - xs[seg - 1]) / (xs[seg] - xs[seg - 1]);
        z[static_cast<std::size_t>(i)] =
            static_cast<float>(zs[seg - 1] + t * (zs[seg] - zs[seg - 1]));
    }
    return z;
}

std::string TooClose(int curve, int vertical)
{
    return fmt::format("Curve #{} is too close to the previous one at vertical #{}.", curve,
                       vertical);
}

std::string FormatError(int line)
{
    return fmt::format("Format error in file line #{}.", line);
}

} // namespace

// The wireframe is reset first and model is changed only on success. Nx of at least 2 keeps the dx
// division by Nx − 1 away from zero.
TModelOutcome MG_CheckWireframe(const std::string& mgFile, TIniModel& model, TMGWireframe& wire)
{
    wire = TMGWireframe{};
    if (model.Nx < 2 || !model.domain.IsNormal())
        return Failure(kBadRectangle);
    std::vector<TCMGCurve> curves;
    const TCMGStatus status = MG_ReadCurves(mgFile, curves, TCMGItems::kExactlyThree);
    // A failure to open or read, or a format error with no line, is reported as a read error, not
    // a format error.
    if (status.Error == TCMGError::kOpenRead ||
        (status.Error == TCMGError::kFormat && status.Line == 0))
        return Failure(kReadError);
    // A line that does not parse stops the reading: the curves before it are judged first.
    const bool badLine = status.Error == TCMGError::kFormat;
    if (curves.empty())
        return Failure(FormatError(badLine ? status.Line : 1));

    const MGFrame f = FrameOf(model);
    // Starting from the rectangle's top makes the first curve keep more than 3 × epsZ below the
    // top at every vertical.
    std::vector<float> previous(static_cast<std::size_t>(f.nx), f.rect.top);
    int previousNumber = -1;
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const TCMGCurve& c = curves[k];
        // The first curve is numbered 0 or 1, and each later one is its predecessor's number plus
        // 1.
        const bool numbered =
            k == 0 ? (c.Number == 0 || c.Number == 1) : c.Number == previousNumber + 1;
        if (!numbered)
            return Failure(fmt::format("Curve numbering error (line {}).", c.FirstLine));
        // When a line failed to parse, the last curve read is the unfinished one: the curves
        // before it pass the checks first, and then the format error is reported for it.
        if (badLine && k + 1 == curves.size())
            return Failure(FormatError(status.Line));
        if (c.Points.size() < 2)
            return Failure(fmt::format("Curve #{} contains only one point.", c.Number));
        if (c.Number == 0 && curves.size() == 1)
            return Failure("Model wireframe cannot consist of the top line only.");
        if (c.Number == 0 && std::all_of(c.Points.begin(), c.Points.end(), [&](const BCFPoint& p) {
                return std::fabs(static_cast<double>(p.y) - f.rect.top) <= f.epsZ;
            }))
            return Failure("Model top cannot coincide with model rectangle top.");
        if (auto fault = PointFault(c, f))
            return Failure(*fault);
        std::vector<float> z = AtVerticals(c, f);
        for (int i = 0; i < f.nx; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // Each curve must lie more than 3 × epsZ below the previous one at every vertical,
            // ends included. For a height of 100 that margin is 0.003.
            if (z[at] >= previous[at] - 3 * f.epsZ)
                return Failure(TooClose(c.Number, i + 1));
        }
        // Only curves numbered 1 and up add h-lines to the grid. Curve 0 is recorded in Lines but
        // not counted.
        if (c.Number >= 1)
            ++wire.BaseCurves;
        previousNumber = c.Number;
        previous = z;
        wire.Lines.emplace_back(c.Number, std::move(z));
    }
    // The bottom h-line stays on the rectangle's bottom: the last curve must keep a cell's
    // height above it, as every curve does below the one above.
    for (int i = 0; i < f.nx; ++i)
        if (previous[static_cast<std::size_t>(i)] <= f.rect.bottom + 3 * f.epsZ)
            return Failure(TooClose(previousNumber, i + 1));
    // The MG dialog's Nz of 2 plus three base curves gives 5.
    model.Nz += wire.BaseCurves;
    return TModelOutcome{true, {}};
}

TModelOutcome BuildMGModel(const TIniModel& model, const TMGWireframe& wire,
                           const std::string& mgFile, const std::string& folder, TPrimaryModel& out)
{
    // Each recorded line replaces the grid's h-line of the same number. X spacing stays uniform,
    // but the smallest Z distance is read from the grid because the lines are curved. The velocity
    // bounds come from the corners, and out is written only after the save succeeds.
    BCEQuasiGrid grid;
    if (!grid.Init(model)) {
        const long long nodes = static_cast<long long>(model.Nx) * model.Nz;
        return nodes >= kMaxGridNodes ? TModelOutcome{} : Failure(kStoreError);
    }
    for (const auto& [hline, z] : wire.Lines)
        grid.ReplaceHLine(hline, z);
    TPrimaryModel result;
    const BCFRect& d = model.domain;
    result.Rect = d;
    result.MinDistance =
        FPoint((d.right - d.left) / static_cast<float>(model.Nx - 1), grid.GetMinDistanceZ());
    result.VelBounds = CornerBounds(model);
    result.Source = FileNameOf(mgFile);
    std::string reason;
    if (!grid.SaveModelDb(folder, false, 1, &reason))
        return Failure(kStoreError, reason);
    out = result;
    return TModelOutcome{true, {}};
}
