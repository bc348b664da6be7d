/*
 * Reads a station list, checks it against a quasigrid model, turns a typed datum range into model
 * elevations, fills in per-station corrections from the model's vertical times and writes one
 * correction file per datum. CheckStationList reads the whole list, stops at the first failing
 * line and reports it by its 1-based number. ReadStationList reads the same lines again without
 * the scale or model checks. HasHeader and StationLinesEnd give both readers the same station
 * range. A caller then takes datums from CheckDatums and, for each, runs ComputeCorrections and
 * WriteCorrectionFile.
 */
#include "workers/statics/statics.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "workers/statics/statics_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace qvstatics
{
namespace
{

// ToModelUnits multiplies by a positive scale and divides by the magnitude of a negative one.
constexpr std::array kZScales{-10000, -1000, -100, -10, 1, 10, 100, 1000, 10000};

// Texts with "%d" name the line they concern.
std::string WithLine(std::string_view text, int line)
{
    std::string out(text);
    if (const auto at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(line));
    return out;
}

std::optional<Station> ParseStation(const std::string& line)
{
    StringVect items;
    // The tests show that runs of delimiters count as one and that items after the third are
    // ignored.
    S_StrToStrArray(line, " ,\t", items);
    if (items.size() < 3)
        return std::nullopt;
    // The id must be an integer, so "1.5" as an id fails the line.
    const auto id = qvos::ParseInt32(items[0]);
    const auto x = qvos::ParseFloat(items[1]);
    const auto z = qvos::ParseFloat(items[2]);
    if (!id || !x || !z)
        return std::nullopt;
    // The correction starts at 0 until ComputeCorrections fills it.
    return Station{*id, *x, *z, 0};
}

// The first two lines of a list must be there and not empty; the stations follow up to the
// end of the file or the first empty line.
bool HasHeader(const std::vector<std::string>& lines)
{
    return lines.size() >= 2 && !lines[0].empty() && !lines[1].empty();
}

std::size_t StationLinesEnd(const std::vector<std::string>& lines)
{
    std::size_t end = 2;
    while (end < lines.size() && !lines[end].empty())
        ++end;
    return end;
}

} // namespace

std::optional<int> ParseZScale(const std::string& line)
{
    const auto eq = line.find('=');
    // Only the text after the first '=' is parsed. "a=b=10" leaves "b=10", which fails.
    const auto value = qvos::ParseInt32(eq == std::string::npos ? line : line.substr(eq + 1));
    if (!value)
        return std::nullopt;
    // Any value outside kZScales, such as 250 or 0, is refused.
    for (int s : kZScales)
        if (s == *value)
            return value;
    return std::nullopt;
}

float ToModelUnits(int value, int zScale)
{
    if (zScale >= 1)
        return static_cast<float>(value) * static_cast<float>(zScale);
    // For example, value 100 at scale -1000 gives -100 / -1000 = 0.1, and value 100 at scale 10
    // gives 1000.
    return -static_cast<float>(value) / static_cast<float>(zScale);
}

StationListCheck CheckStationList(const std::string& path, const BCQuasiGrid& grid)
{
    StationListCheck out;
    const auto lines = qvos::ReadTextLines(path);
    if (!lines) {
        // A file that opens but cannot be read fails at its first line.
        out.outcome.message =
            std::ifstream(path).is_open() ? WithLine(kTextReadLine, 1) : kTextOpenSls;
        return out;
    }
    // An empty file or an empty first line is reported as too short before the scale is parsed.
    if (lines->empty() || (*lines)[0].empty()) {
        out.outcome.message = kTextFewLines;
        return out;
    }
    const auto scale = ParseZScale((*lines)[0]);
    if (!scale) {
        out.outcome.message = kTextFormatLine1;
        return out;
    }
    if (!HasHeader(*lines)) {
        out.outcome.message = kTextFewLines;
        return out;
    }
    const std::size_t end = StationLinesEnd(*lines);
    for (std::size_t i = 2; i < end; ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const auto station = ParseStation((*lines)[i]);
        if (!station) {
            out.outcome.message = WithLine(kTextFormatLine, lineNo);
            return out;
        }
        // Only x and z place the station; the third coordinate is 0.
        BCFPoint p(station->x, station->z, 0.0f);
        if (grid.InsideGrid(p, true) == 0) {
            out.outcome.message = WithLine(kTextOutside, lineNo);
            return out;
        }
    }
    // A valid header with no station lines fails only here, after the loop, with the same text as
    // a short file.
    if (end == 2) {
        out.outcome.message = kTextFewLines;
        return out;
    }
    // stations and zScale are set only on success, so both stay 0 after any failure.
    out.stations = static_cast<int>(end - 2);
    out.zScale = *scale;
    return out;
}

std::optional<std::vector<Station>> ReadStationList(const std::string& path)
{
    const auto lines = qvos::ReadTextLines(path);
    // The scale line is not parsed and stations are not checked against the model; only the header
    // and the parse of each station line count.
    if (!lines || !HasHeader(*lines))
        return std::nullopt;
    const std::size_t end = StationLinesEnd(*lines);
    std::vector<Station> stations;
    stations.reserve(end - 2);
    for (std::size_t i = 2; i < end; ++i) {
        const auto station = ParseStation((*lines)[i]);
        if (!station)
            return std::nullopt;
        stations.push_back(*station);
    }
    if (stations.empty())
        return std::nullopt;
    return stations;
}

DatumPlan CheckDatums(int z1, int z2, int h, int zScale, const BCQuasiGrid& grid)
{
    DatumPlan plan;
    if (z2 < z1 || h <= 0) {
        plan.outcome.message = kTextDatumFields;
        return plan;
    }
    // Typed extremes must not overflow; a range that large fails the model checks below.
    const auto count =
        static_cast<int>(std::min<long long>((static_cast<long long>(z2) - z1) / h + 1, INT_MAX));
    const float z1Model = ToModelUnits(z1, zScale);
    // The user and model values are stored even when a check below fails.
    plan.z2 = z2;
    plan.h = h;
    plan.z2Model = ToModelUnits(z2, zScale);
    plan.hModel = ToModelUnits(h, zScale);
    // The upper datum must not be above the grid's top minimum Z. The negated form makes any
    // comparison that is not true, NaN included, a failure.
    if (!(grid.GetTopMinZ() >= plan.z2Model)) {
        plan.outcome.message = kTextTopDatum;
        plan.focusUpper = true;
        return plan;
    }
    // The check is strict and uses z1, not the lowest datum the walk reaches. With a bottom of
    // -100, a z1 of -100 fails.
    if (!(z1Model > grid.GetDomainRect().bottom)) {
        plan.outcome.message = kTextBottomDatum;
        return plan;
    }
    plan.count = count;
    return plan;
}

int CorrectionMs(double seconds)
{
    // Seconds are scaled to milliseconds before rounding, so 0.0135 s becomes 13.5 ms and then 14.
    return static_cast<int>(qvbase::Round(seconds * 1000.0));
}

void ComputeCorrections(const BCQuasiGrid& grid, float datumElevation,
                        std::vector<Station>& stations)
{
    for (Station& s : stations)
        s.correction = CorrectionMs(grid.GetVertTime(s.x, s.z, datumElevation));
}

std::string CorrectionFileName(const OutputFiles& out, int datumValue)
{
    // For example, prefix "statics", datum -70 and extension "txt" give "statics(-70).txt" inside
    // the folder.
    const std::string name = fmt::format("{}({}).{}", out.prefix, datumValue, out.extension);
    return (std::filesystem::path(out.folder) / name).string();
}

std::vector<std::string> CorrectionFileLines(int datumValue, const std::vector<Station>& stations)
{
    std::vector<std::string> lines;
    lines.reserve(stations.size() + 3);
    lines.push_back(fmt::format("Reference datum elevation: {}", datumValue));
    lines.emplace_back("\"Station ID\", \"Correction (ms)\"");
    // Three fixed lines come before the stations: the datum, the column titles and this row of
    // nines in the station format. The fmt widths are minimums, so longer numbers are not cut.
    lines.push_back(fmt::format("{:9d}      {:7d}", 999999999, 9999999));
    for (const Station& s : stations)
        lines.push_back(fmt::format("{:9d}      {:7d}", s.id, s.correction));
    return lines;
}

bool WriteCorrectionFile(const OutputFiles& out, int datumValue,
                         const std::vector<Station>& stations, std::string* error)
{
    // The line ends follow out.crlf.
    return qvos::WriteTextLines(CorrectionFileName(out, datumValue),
                                CorrectionFileLines(datumValue, stations), out.crlf, error);
}

} // namespace qvstatics
