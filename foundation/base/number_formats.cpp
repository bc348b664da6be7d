/*
 * Turns printf float formats into their width and decimals, and from those builds format texts,
 * edit masks, value limits and short texts. FM_GetFormatParams is the one parser:
 * FM_GetMinFmtValAsStr and FM_GetDisplayFormat read formats through it, and the mask and limit
 * functions take the width and decimals it yields. Format texts and masks use
 * qvbase::DecimalSeparator. The limits are computed from texts with a full stop, read by
 * std::from_chars. The display format and its rendering use a full stop through the fmt library.
 */
#include "foundation/base/number_formats.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{

// n copies of c; an n of zero gives an empty text, which the masks with no integer nines rely on.
std::string Repeat(int n, char c)
{
    return S_Space(n, c);
}

// The decimal value of a text written with a full stop, rounded to `decimals` places.
float RoundedValue(const std::string& text, int decimals)
{
    double v = 0;
    // A text from_chars cannot read leaves v at zero; the callers below pass only digits and a
    // full stop.
    std::from_chars(text.data(), text.data() + text.size(), v);
    const double scale = std::pow(10.0, decimals);
    if (std::fabs(v * scale) >= 9e15)
        return static_cast<float>(v); // no decimal a float could keep is left to round
    // qvbase::Round halves to even on the scaled value: "999.999" with 3 decimals scales to 999999
    // and comes back as 999.999.
    return static_cast<float>(static_cast<double>(qvbase::Round(v * scale)) / scale);
}

} // namespace

void FM_GetFormatParams(const std::string& fmt, int& width, int& decimals)
{
    const char sep = qvbase::DecimalSeparator();
    // Both outputs are zeroed first, so a format without the separator ("%7d", "") yields 0 and 0,
    // and a throw below leaves them at 0.
    width = 0;
    decimals = 0;
    if (fmt.find(sep) == std::string::npos)
        return;
    std::string t = fmt;
    // Only one trailing 'f', one '%' and one '-' are stripped, so "%7.3e" keeps its 'e' and fails
    // as decimals, and "%--5.2f" leaves "-5" as a negative width.
    if (!t.empty() && t.back() == 'f')
        t.pop_back();
    if (!t.empty() && t.front() == '%')
        t.erase(0, 1);
    if (!t.empty() && t.front() == '-')
        t.erase(0, 1);
    const std::size_t p = t.rfind(sep);
    // A separator at the end means no decimals ("%7.f" gives 0); StrToInt raises on anything that
    // is not an integer or lies beyond int.
    const int d = p + 1 == t.size() ? 0 : qvbase::StrToInt(t.substr(p + 1));
    if (d < 0 || d > kFmMaxDecimals)
        throw qvbase::EConvertError("'" + fmt + "' has more decimals than a format may have");
    // With no width before the separator, the width is the decimals plus one for the separator:
    // "%.2f" gives 3 and "%.99f" gives 100.
    const int w = p == 0 ? d + 1 : qvbase::StrToInt(t.substr(0, p));
    if (w < 0 || w > kFmMaxWidth)
        throw qvbase::EConvertError("'" + fmt + "' is wider than a format may be");
    width = w;
    decimals = d;
}

void FM_GetFloatFmt(const std::string& numberText, int& length, int& decimals)
{
    // The length counts every character, sign and separator included, and decimals are the
    // characters after the first separator: "12.345" gives 6 and 3.
    length = static_cast<int>(numberText.size());
    const std::size_t p = numberText.find(qvbase::DecimalSeparator());
    decimals = p == std::string::npos ? 0 : static_cast<int>(numberText.size() - p - 1);
}

std::string FM_GetFloatFmtStr(int width, int decimals, bool leftAlign)
{
    // The inverse of FM_GetFormatParams: 7 and 3 give "%7.3f", and with leftAlign "%-7.3f".
    return std::string(leftAlign ? "%-" : "%") + std::to_string(width) +
           qvbase::DecimalSeparator() + std::to_string(decimals) + "f";
}

std::string FM_GetFloatFmtStr(const std::string& numberText, bool leftAlign)
{
    int length = 0, decimals = 0;
    FM_GetFloatFmt(numberText, length, decimals);
    return FM_GetFloatFmtStr(length, decimals, leftAlign);
}

std::string FM_GetMinFmtValAsStr(const std::string& fmt)
{
    int width = 0, decimals = 0;
    // Errors of FM_GetFormatParams pass through to the caller.
    FM_GetFormatParams(fmt, width, decimals);
    // With no decimals the smallest shown value is 1; with 3 decimals it is "0.001", a 1 in the
    // last place.
    if (decimals <= 0)
        return "1";
    std::string text = "0";
    text += qvbase::DecimalSeparator();
    text += Repeat(decimals - 1, '0');
    text += '1';
    return text;
}

namespace
{
bool BeyondCaps(int width, int decimals)
{
    // Only the upper caps; callers check the lower bounds themselves.
    return width > kFmMaxWidth || decimals > kFmMaxDecimals;
}
} // namespace

std::string FM_GetFloatMask(int width, int decimals)
{
    // One place of the width goes to the separator, so decimals may be at most width - 1.
    if (decimals < 0 || width <= 0 || decimals > width - 1 || BeyondCaps(width, decimals))
        return "";
    // (7, 3) gives "999.999", (4, 3) gives ".999" and (1, 0) gives a lone separator.
    return Repeat(width - decimals - 1, '9') + qvbase::DecimalSeparator() + Repeat(decimals, '9');
}

std::string FM_GetCmnFloatMask(int width, int decimals)
{
    // Unlike FM_GetFloatMask, a width of 1 is refused, so (1, 0) gives an empty mask.
    if (decimals < 0 || width < 2 || decimals > width - 1 || BeyondCaps(width, decimals))
        return "";
    // intPlaces counts the integer places plus the separator: (7, 3) gives 4, that is two '#' and
    // one '0' before ".000"; at 1 the mask starts with the separator, as (4, 3) gives ".000".
    const int intPlaces = width - decimals;
    std::string mask;
    if (intPlaces > 2)
        mask = Repeat(intPlaces - 2, '#') + "0";
    else if (intPlaces == 2)
        mask = "0";
    return mask + qvbase::DecimalSeparator() + Repeat(decimals, '0');
}

void FM_GetFormatLimits(int width, int decimals, float& min, float& max)
{
    // An invalid or capped pair yields 0 and 0, so FM_TestFloat then accepts zero only.
    if (decimals >= width || BeyondCaps(width, decimals)) {
        min = max = 0;
        return;
    }
    if (decimals > 0) {
        // The texts carry a full stop rather than the separator because RoundedValue reads them
        // with std::from_chars; (7, 3) gives 0.001 and 999.999.
        min = RoundedValue("0." + Repeat(decimals - 1, '0') + "1", decimals);
        max =
            RoundedValue(Repeat(width - decimals - 1, '9') + "." + Repeat(decimals, '9'), decimals);
        return;
    }
    min = 1;
    // (21, 0) builds twenty nines, which is past the rounding threshold, so they are returned
    // unrounded and become 1e20 as a float.
    max = RoundedValue(Repeat(width - 1, '9'), 0);
}

bool FM_TestFloat(float v, int width, int decimals)
{
    // Zero passes for any pair, including one whose limits are 0 and 0.
    if (v == 0)
        return true;
    float min = 0, max = 0;
    FM_GetFormatLimits(width, decimals, min, max);
    // Compared by magnitude, so -999.999 fits (7, 3) just as 999.999 does.
    const float a = std::fabs(v);
    return min <= a && a <= max;
}

std::string FM_FloatToStr0(double v, unsigned precision, unsigned digits)
{
    // The separator itself stays: 12 with 3 digits prints "12.000" and ends as "12.", while 12.5
    // ends as "12.5".
    std::string t =
        qvbase::FloatToStrFixed(v, static_cast<int>(precision), static_cast<int>(digits));
    // Trailing zeros of an exponent ("1.5E+10") are not decimals and stay.
    if (t.find(qvbase::DecimalSeparator()) != std::string::npos && t.find('E') == std::string::npos)
        while (!t.empty() && t.back() == '0')
            t.pop_back();
    return t;
}

std::string FM_FloatToStr1(double v)
{
    // Values of 1 or more give an empty text. Below that, the loop finds the first n at which |v|
    // * 10^n passes one half: 0.06 stops at n = 1 and prints "0.1", while 0.05 scales to exactly
    // 0.5 there, waits for n = 2 and prints "0.05".
    if (v >= 1)
        return "";
    if (v == 0 || std::isnan(v))
        return "0";
    // Rounded half to even, a scaled value is not zero exactly when it exceeds one half.
    // Past 340 decimals every double that is not zero has shown a digit.
    for (int n = 0; n <= 340; ++n)
        if (std::fabs(v * std::pow(10.0, n)) > 0.5)
            return qvbase::FloatToStrFixed(v, n + 2, n);
    return "0";
}

int FM_FloatMinDecimal(double v)
{
    // Only values strictly between 0 and 1 have such a place; negatives, zero and values of 1 or
    // more give 0.
    if (v >= 1 || v <= 0)
        return 0;
    // Seven decimals at most, so a value such as 1e-8 prints as zeros and gives 0.
    const std::string t = qvbase::FloatToStrFixed(v, 9, 7);
    const std::size_t p = t.find(qvbase::DecimalSeparator());
    if (p == std::string::npos || p + 1 == t.size())
        return 0;
    // Returns the 1-based place of the first nonzero decimal: "0.0500000" gives 2 and "0.0000123"
    // gives 5.
    for (std::size_t i = p + 1; i < t.size() && i <= p + 7; ++i)
        if (t[i] != '0')
            return static_cast<int>(i - p);
    return 0;
}

std::string FM_GetDisplayFormat(const std::string& printfFormat)
{
    int width = 0, decimals = 0;
    try {
        FM_GetFormatParams(printfFormat, width, decimals);
    } catch (const qvbase::EConvertError&) {
        // An unreadable format leaves the grid's default display.
        return {};
    }
    // A format without the separator reads as 0 and 0 and gives "0"; "%.2f" reads as width 3 and
    // gives "#0.00".
    std::string mask(static_cast<std::size_t>(std::max(width - decimals, 0)), '#');
    mask += "0";
    if (decimals > 0)
        mask += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return mask;
}

std::string FM_FormatForDisplay(double value, const std::string& displayFormat)
{
    if (displayFormat.empty())
        return fmt::format("{}", value);
    // The decimals are the characters after the first full stop: "####0.000" gives 3, so 2.5
    // prints as "2.500". Without the L specifier, fmt output does not follow the locale.
    const auto point = displayFormat.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(displayFormat.size() - point - 1);
    return fmt::format("{:.{}f}", value, decimals);
}
