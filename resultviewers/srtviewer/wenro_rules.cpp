/*
 * Window-free dialog rules: a resolution's decimals set the auto coordinate mask, its text and the
 * mask check at OK; velocity rows sort by wave, source and Xm; recent files match by resolved
 * path.
 */
#include "resultviewers/srtviewer/wenro_rules.h"

#include "foundation/base/number_formats.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

namespace wenro
{

int ResolutionDecimals(double r)
{
    // Below 1 the count comes from FM_FloatMinDecimal, e.g. 0.05 gives 2.
    return r >= 1.0 ? 0 : FM_FloatMinDecimal(r);
}

std::string ResolutionText(double r)
{
    // 0.05 gives "0.050" and 5 gives "5.0".
    return fmt::format("{:.{}f}", r, ResolutionDecimals(r) + 1);
}

double ResolutionValue(const std::string& text)
{
    const auto v = qvos::ParseDouble(std::string(qvos::Trim(text)));
    // Unparsable, non-positive, infinite or NaN text all give 0.
    return v && *v > 0.0 && std::isfinite(*v) ? *v : 0.0;
}

std::string AutoCoordMask(double r)
{
    return FM_GetFloatMask(8, ResolutionDecimals(r));
}

void MaskParams(const std::string& mask, int& width, int& decimals)
{
    const std::string m(qvos::Trim(mask));
    width = static_cast<int>(m.size());
    const auto p = m.find('.');
    // Decimals count the characters after the first '.': "9999." gives width 5 and decimals 0.
    decimals = p == std::string::npos ? 0 : static_cast<int>(m.size() - p - 1);
}

std::string CheckFormatMasks(const std::string& coordMask, const std::string& timeMask, double r,
                             char& faulty)
{
    int width = 0, decimals = 0;
    // faulty is set before each check so an early return names the failing edit; the decimals
    // check runs only for r below 1, e.g. "999999.9" has 1 decimal where 0.05 needs 2.
    faulty = 'C';
    if (coordMask.find('.') == std::string::npos)
        return kNoPointText;
    MaskParams(coordMask, width, decimals);
    if (r < 1.0 && decimals < ResolutionDecimals(r))
        return kResolutionMismatchText;
    faulty = 'T';
    if (timeMask.find('.') == std::string::npos)
        return kNoPointText;
    faulty = 0;
    return "";
}

bool MaskCharAllowed(char c)
{
    // The cast keeps bytes above 127 from passing as control characters; space passes, being below
    // '!'.
    return c == '9' || c == '.' || static_cast<unsigned char>(c) < '!';
}

int FilterLimit(int sources)
{
    // 7 sources give 4; 0 sources give 1.
    return std::max(1, (sources + 1) / 2);
}

bool VaRowBefore(const VaRow& a, const VaRow& b)
{
    if (a.wave != b.wave)
        return a.wave < b.wave;
    if (a.sid != b.sid)
        return a.sid < b.sid;
    return a.xm < b.xm;
}

void SortVaRows(std::vector<VaRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), VaRowBefore);
}

namespace
{
std::string CanonicalPath(const std::string& path)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    // On error the path is compared as given.
    return ec ? path : p.string();
}
} // namespace

bool SamePath(const std::string& a, const std::string& b)
{
    return CanonicalPath(a) == CanonicalPath(b);
}

void UpdateRecentFiles(std::vector<std::string>& list, const std::string& file)
{
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const std::string& s) { return SamePath(s, file); });
    // A known file keeps its stored spelling and only swaps with the first; the others stay where
    // they are.
    if (it == list.end()) {
        list.insert(list.begin(), file);
        if (list.size() > kMaxRecentFiles)
            list.resize(kMaxRecentFiles);
    } else if (it != list.begin()) {
        std::iter_swap(list.begin(), it);
    }
}

} // namespace wenro
