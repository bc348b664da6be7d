#include "model/project/mg_curves.h"

#include "foundation/base/text_utils.h"
#include "platform/os/atomic_file.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <cstddef>

namespace
{

// The header the writer emits; the readers never compare the first line with it, they only require
// it to be non-blank.
constexpr std::string_view kHeader = "\"Curve #\", \"X\", \"Z\"";

bool IsEmptyLine(std::string_view line)
{
    return qvos::Trim(line).empty();
}

TCMGStatus FormatError(std::size_t line)
{
    return TCMGStatus{TCMGError::kFormat, static_cast<int>(line), 0};
}

// lines[0] is the header; nothing when it is there and not empty.
std::optional<TCMGStatus> CheckHeader(const std::vector<std::string>& lines)
{
    if (lines.empty() || IsEmptyLine(lines[0]))
        return FormatError(0);
    return std::nullopt;
}

TCMGStatus FindCurve(const std::vector<std::string>& lines, int wanted,
                     std::vector<BCFPoint>& points, TCMGItems items)
{
    points.clear();
    if (auto bad = CheckHeader(lines))
        return *bad;
    bool found = false;
    // The scan stops at the first blank line, so a curve that comes after a blank line is never
    // found and the result is kCurveMissing.
    for (std::size_t i = 1; i < lines.size() && !IsEmptyLine(lines[i]); ++i) {
        const auto p = MG_ParsePointLine(lines[i], items);
        // A bad line fails the read even when it lies before the wanted curve; lines after the
        // curve has ended are never parsed.
        if (!p)
            return FormatError(i);
        if (p->Curve != wanted) {
            // Other curves are skipped until the wanted one starts; after that, the first
            // different number ends it.
            if (found)
                break;
            continue;
        }
        found = true;
        points.push_back(FPoint(p->X, p->Z));
    }
    if (!found)
        return TCMGStatus{TCMGError::kCurveMissing, 0, wanted};
    return {};
}

TCMGStatus SplitCurves(const std::vector<std::string>& lines, std::vector<TCMGCurve>& curves,
                       TCMGItems items)
{
    curves.clear();
    if (auto bad = CheckHeader(lines))
        return *bad;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (IsEmptyLine(lines[i])) {
            if (items == TCMGItems::kExactlyThree && i + 1 < lines.size())
                return FormatError(i);
            break;
        }
        const auto p = MG_ParsePointLine(lines[i], items);
        if (!p)
            return FormatError(i);
        // A new curve starts whenever the number differs from the previous line's, so numbers 1,
        // 2, 1 give three curves; FirstLine keeps the index of the curve's first point line.
        if (curves.empty() || curves.back().Number != p->Curve)
            curves.push_back(TCMGCurve{p->Curve, static_cast<int>(i), {}});
        curves.back().Points.push_back(FPoint(p->X, p->Z));
    }
    return {};
}

} // namespace

std::optional<TCMGPoint> MG_ParsePointLine(std::string_view line, TCMGItems items)
{
    StringVect parts;
    // Blanks, commas and tabs all separate items, so a decimal comma splits a number into two
    // items.
    S_StrToStrArray(std::string(line), " ,\t", parts);
    if (parts.size() < 3 || (items == TCMGItems::kExactlyThree && parts.size() != 3))
        return std::nullopt;
    // The curve must parse as an integer, so "1.5" in the first item fails the line.
    const auto curve = qvos::ParseInt32(parts[0]);
    const auto x = qvos::ParseFloat(parts[1]);
    const auto z = qvos::ParseFloat(parts[2]);
    if (!curve || !x || !z)
        return std::nullopt;
    return TCMGPoint{*curve, *x, *z};
}

TCMGStatus MG_ReadCurve(const std::string& path, int wanted, std::vector<BCFPoint>& points,
                        TCMGItems items)
{
    // points is cleared before the file is opened, so a failed open leaves it empty.
    points.clear();
    const auto lines = qvos::ReadTextLines(path);
    if (!lines)
        return TCMGStatus{TCMGError::kOpenRead, 0, 0};
    return FindCurve(*lines, wanted, points, items);
}

TCMGStatus MG_ReadCurves(const std::string& path, std::vector<TCMGCurve>& curves, TCMGItems items)
{
    curves.clear();
    const auto lines = qvos::ReadTextLines(path);
    if (!lines)
        return TCMGStatus{TCMGError::kOpenRead, 0, 0};
    return SplitCurves(*lines, curves, items);
}

TCMGWriter::TCMGWriter(int width) : width_(width)
{
    text_ = kHeader;
    text_ += "\r\n";
}

void TCMGWriter::Add(int curve, std::string_view x, std::string_view z)
{
    text_ += std::to_string(curve);
    text_ += ',';
    // A text wider than width_ is kept whole, so its line is longer than the others and its
    // columns no longer line up.
    text_ += S_LeftPad(std::string(x), width_);
    text_ += ',';
    text_ += S_LeftPad(std::string(z), width_);
    text_ += "\r\n";
    ++points_;
}

bool TCMGWriter::Save(const std::string& path, std::string* error) const
{
    return qvos::WriteFileAtomic(path, text_, error);
}
