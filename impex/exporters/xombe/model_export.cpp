/*
 * Exports a node folder's model in four kinds. ExportModel sends VFT and DAT to ExportTable, which
 * writes through TCModelImpex and copies the node's horizon list beside a VFT file. It sends BLN
 * and MG to ExportCurves, which loads the grid and its horizons and writes each curve's points.
 * Every failure returns an xbs text identifier, with 0 for success, and may leave a system reason
 * in the optional reason string. NumberFormat builds one float format out of several, and both
 * writers print through it with CRLF line ends.
 */
#include "impex/exporters/xombe/model_export.h"

#include "foundation/base/var_format.h"
#include "foundation/settings/shared_names.h"
#include "impex/exporters/export_texts.h"
#include "model/quasigrid/model_text.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/folders.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace xombe
{
namespace
{

// The table is indexed by kind through KindInfo; each entry holds the list item, the comment, the
// file filter and the extension.
constexpr TCKindInfo kKindInfo[kKinds] = {
    {"Model description as VFT file",
     "For exchanging models within Quorvel. Exported together with horizon list.",
     "ASCII VFT  Files  (*.vft)|*.vft", ".vft"},
    {"Model velocity  V( X, Z)  as DAT file",
     "For building velocity contour map with external graphic application.",
     "ASCII DAT  Files  (*.dat)|*.dat", ".dat"},
    {"Horizon curves as BLN file", "For drawing with external graphic application.",
     "ASCII BLN  Files  (*.bln)|*.bln", ".bln"},
    {"Horizon curves as MG file", "For data transfer within Quorvel.",
     "ASCII MG  Files  (*.mg)|*.mg", ".mg"},
};

void SetReason(std::string* reason, const std::string& text)
{
    // The reason is optional, and callers pass null when they need only the identifier.
    if (reason)
        *reason = text;
}

int ExportTable(const TCExportRequest& r, std::string* reason)
{
    TCModelImpex impex(r.file, r.node, 'E', reason);
    // Stage 1 is reported as a model that failed to load, and any other nonzero stage as a write
    // failure.
    if (impex.stage == 1)
        return xbs::sidModelLoad;
    if (impex.stage != 0)
        return xbs::sidFileWrite;
    if (!impex.SetNumberFormat(r.numberFormat)) {
        SetReason(reason, "The number format \"" + r.numberFormat + "\" is no float format.");
        return xbs::sidFileWrite;
    }
    const bool written =
        r.kind == xkVFT ? impex.ExportVFT(r.inverted, reason) : impex.ExportDAT(r.inverted, reason);
    if (!written)
        return xbs::sidFileWrite;
    // A DAT export is complete at this point; only a VFT file is followed by the horizon list.
    if (r.kind != xkVFT)
        return 0;
    // The horizon list goes beside the VFT under its name.
    const std::string list = qvos::JoinPath(r.node, SharedNames::kHorizonListFile);
    std::error_code ec;
    // A list that is absent, or whose existence cannot be checked, is a model without horizons and
    // is no error.
    if (!std::filesystem::exists(list, ec))
        return 0;
    std::string refusal;
    const std::optional<std::string> bytes = qvos::ReadNodeFile(list, &refusal);
    if (!bytes) {
        SetReason(reason, refusal.empty() ? "cannot read " + list : refusal);
        return xbs::sidHorizonCopy;
    }
    // For example, "out/model.vft" gets its list copied to "out/model.qhz".
    const std::string target = std::filesystem::path(r.file).replace_extension(".qhz").string();
    if (!qvos::WriteTextFile(target, *bytes, reason))
        return xbs::sidHorizonCopy;
    return 0;
}

int ExportCurves(const TCExportRequest& r, std::string* reason)
{
    BCQuasiGrid grid;
    if (!grid.LoadModelDb(r.node, false, 1, false, reason))
        return xbs::sidModelLoad;
    // A missing list is a model without horizons; a positive result names a bad horizon. One
    // that is no plain file is not read: the export is refused with what to do.
    std::string refusal;
    if (grid.LoadHor(qvos::JoinPath(r.node, SharedNames::kHorizonListFile), &refusal) > 0)
        return xbs::sidCorrupted;
    // A refusal that does not come with a positive result still stops the export, with the refusal
    // as the reason.
    if (!refusal.empty()) {
        SetReason(reason, refusal);
        return xbs::sidCorrupted;
    }
    const std::vector<TCCurve> curves = CurvesOf(grid, r.withTop);
    if (curves.empty())
        return xbs::sidNoHorizons;
    const std::optional<TCVarFormat> number = TCVarFormat::Parse(r.numberFormat);
    // Only an 'f' conversion is accepted, so an integer or exponent format is refused before
    // anything is written.
    if (!number || number->Conversion != 'f') {
        SetReason(reason, "The number format \"" + r.numberFormat + "\" is no float format.");
        return xbs::sidFileWrite;
    }
    std::ostringstream text;
    if (r.kind == xkBLN)
        WriteBLN(text, grid, curves, *number);
    else
        WriteMG(text, grid, curves, *number);
    // A failed stream is caught before writing, so an incomplete text never reaches the file.
    if (!text || !qvos::WriteTextFile(r.file, text.str(), reason))
        return xbs::sidFileWrite;
    return 0;
}

} // namespace

// Eighteen bytes including the terminating null; WriteMG writes all of them except that null.
const char kMGHeader[18] = "\"Curve #\x94,\x94X\x94,\x94Z\"";

const TCKindInfo& KindInfo(int kind)
{
    // Kinds out of range are clamped: -1 gives the first entry and a kind beyond the last gives
    // the last.
    return kKindInfo[std::clamp(kind, 0, kKinds - 1)];
}

std::string NumberFormat(const std::array<std::string, 4>& formats)
{
    // Formats that do not parse are skipped, so with none valid the result is "%2.1f".
    int width = 1;
    int decimals = 1;
    for (const std::string& text : formats) {
        const std::optional<TCVarFormat> f = TCVarFormat::Parse(text);
        if (!f)
            continue;
        width = std::max(width, f->Width);
        // An integer format adds no decimals but can still widen the field.
        decimals = std::max(decimals, f->Conversion == 'd' ? 0 : f->Decimals());
    }
    // A conversion takes at most two digits of width.
    width = std::min(width + 1, 99);
    // For example, "%7.3f", "%6.3f", "%5d" and "%10.2f" give width 10 and 3 decimals, widened by
    // one to "%11.3f".
    return fmt::format("%{}.{}f", width, decimals);
}

std::vector<TCCurve> CurvesOf(const BCQuasiGrid& grid, bool withTop)
{
    std::vector<TCCurve> curves;
    if (withTop)
        curves.push_back({0, 0});
    for (int i = 0; i < grid.GetHors(); ++i)
        curves.push_back({grid.Horizons()[i].id, grid.Horizons()[i].hline});
    return curves;
}

std::vector<std::pair<float, float>> CurvePoints(const BCQuasiGrid& grid, int hline)
{
    std::vector<std::pair<float, float>> points;
    // A grid without verticals yields no points, so the curve's block in the file has only its
    // count line.
    if (grid.GetNx() == 0)
        return points;
    // The walk starts over for any x left of the first vertical; one metre left of it may be
    // no smaller in float far from the origin.
    const float x0 = grid.GetXXValue(0);
    float start = x0 - 1.0f;
    if (!(start < x0))
        start = std::nextafter(x0, -FLT_MAX);
    BCFPoint p(start, 0.0f, 0.0f);
    // Each call advances p along the horizon line and stops when no point is left; p.y holds the Z
    // written out.
    while (grid.GetNextHLinePoint(hline, p, sgkZoom))
        points.emplace_back(p.x, p.y);
    return points;
}

void WriteBLN(std::ostream& out, const BCQuasiGrid& grid, const std::vector<TCCurve>& curves,
              const TCVarFormat& number)
{
    int nx = 0;
    int nz = 0;
    grid.GetGridDimensions(nx, nz);
    for (const TCCurve& c : curves) {
        // Every curve's block begins with the grid's nx as its count line, followed by the points
        // CurvePoints returns.
        out << nx << "\r\n";
        for (const auto& [x, z] : CurvePoints(grid, c.hline))
            out << "    " << FormatVarValue(number, x) << "      " << FormatVarValue(number, z)
                << "\r\n";
    }
}

void WriteMG(std::ostream& out, const BCQuasiGrid& grid, const std::vector<TCCurve>& curves,
             const TCVarFormat& number)
{
    out.write(kMGHeader, sizeof kMGHeader - 1);
    out << "\r\n";
    // Curve numbers are printed as integers four wide, in front of each point's X and Z.
    const TCVarFormat id{.Width = 4, .Conversion = 'd'};
    for (const TCCurve& c : curves)
        for (const auto& [x, z] : CurvePoints(grid, c.hline))
            out << FormatVarValue(id, c.number) << ",     " << FormatVarValue(number, x) << ",     "
                << FormatVarValue(number, z) << "\r\n";
}

int ExportModel(const TCExportRequest& request, std::string* reason)
{
    switch (request.kind) {
    case xkVFT:
    case xkDAT:
        return ExportTable(request, reason);
    case xkBLN:
    case xkMG:
        return ExportCurves(request, reason);
    default:
        SetReason(reason, "There is no data kind " + std::to_string(request.kind) + ".");
        // An unknown kind writes nothing and names the kind in the reason.
        return xbs::sidUnidentified;
    }
}

} // namespace xombe
