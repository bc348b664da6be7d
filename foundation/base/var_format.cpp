/*
 * Parses a user-given printf-style format into a TCVarFormat and writes numbers from it without
 * printf. Parse reads the text in one pass: the '%', the flags, up to two width digits, an
 * optional point with up to two precision digits, then a final 'f' or 'd'. FormatVarValue builds
 * the digits, then the sign, then the padding, and joins them by printf's flag rules. Its string
 * overload parses first and gives empty text for a bad format.
 */
#include "foundation/base/var_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

// At most two digits: wider fields or more decimals are no display format, and a bound keeps
// an edited file from asking for megabytes of padding.
bool ReadSmallNumber(std::string_view s, std::size_t& i, int& out)
{
    // An empty digit run succeeds with 0, so "%7.f" gets precision 0. The loop reads a third digit
    // only so that the check below can refuse it, as in "%100f".
    const std::size_t start = i;
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) {
        n = n * 10 + (s[i] - '0');
        ++i;
    }
    if (i - start > 2)
        return false;
    out = n;
    return true;
}

} // namespace

std::optional<TCVarFormat> TCVarFormat::Parse(std::string_view s)
{
    TCVarFormat f;
    std::size_t i = 0;
    if (s.empty() || s[i++] != '%')
        return std::nullopt;
    // The first character that is not a flag leaves flag null and ends the loop.
    for (; i < s.size(); ++i) {
        bool* flag = nullptr;
        switch (s[i]) {
        case '-':
            flag = &f.LeftAlign;
            break;
        case '+':
            flag = &f.PlusSign;
            break;
        case ' ':
            flag = &f.SpaceSign;
            break;
        case '0':
            flag = &f.ZeroPad;
            break;
        case '#':
            flag = &f.AltForm;
            break;
        default:
            break;
        }
        if (!flag)
            break;
        if (*flag)
            return std::nullopt; // a repeated flag is no format a dialog writes
        *flag = true;
    }
    if (!ReadSmallNumber(s, i, f.Width))
        return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!ReadSmallNumber(s, i, f.Precision))
            return std::nullopt;
    }
    // The conversion must be the last character: "%7.3f " and "%7.3lf" fail here. When the text
    // ends before any conversion, i + 1 differs from the size and s[i] is never read.
    if (i + 1 != s.size() || (s[i] != 'f' && s[i] != 'd'))
        return std::nullopt;
    f.Conversion = s[i];
    if (f.Conversion == 'd' && f.AltForm)
        return std::nullopt;
    return f;
}

int TCVarFormat::Decimals() const
{
    if (Conversion == 'd')
        return 0;
    // Without a precision, 'f' writes 6 decimals, as printf does.
    return Precision < 0 ? 6 : Precision;
}

std::string TCVarFormat::ToString() const
{
    std::string s = "%";
    if (LeftAlign)
        s += '-';
    if (PlusSign)
        s += '+';
    if (SpaceSign)
        s += ' ';
    if (ZeroPad)
        s += '0';
    if (AltForm)
        s += '#';
    // A width of 0 stands for no width and is left out, so the text comes back as Parse read it.
    if (Width > 0)
        s += std::to_string(Width);
    if (Precision >= 0) {
        s += '.';
        s += std::to_string(Precision);
    }
    s += Conversion;
    return s;
}

bool IsValidVarFormat(std::string_view text)
{
    return TCVarFormat::Parse(text).has_value();
}

std::string FormatVarValue(std::string_view fmt, double value)
{
    const auto f = TCVarFormat::Parse(fmt);
    return f ? FormatVarValue(*f, value) : std::string();
}

std::string FormatVarValue(const TCVarFormat& f, double value)
{
    char buf[400];
    std::string digits;
    bool negative = false;
    bool finite = std::isfinite(value);
    if (f.Conversion == 'd') {
        // Rounded and clamped: a NaN or a huge value must never reach an integer conversion.
        long long n = 0;
        // 9.2e18 lies just under the long long limit of about 9.22e18, so llround only gets values
        // that fit.
        if (std::isnan(value))
            n = 0;
        else if (value >= 9.2e18)
            n = std::numeric_limits<long long>::max();
        else if (value <= -9.2e18)
            n = std::numeric_limits<long long>::min() + 1;
        else
            n = std::llround(value);
        negative = n < 0;
        // The magnitude is taken in unsigned arithmetic, so negating a negative n cannot overflow.
        const unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(n)
                                                : static_cast<unsigned long long>(n);
        const auto r = std::to_chars(buf, buf + sizeof buf, mag);
        digits.assign(buf, r.ptr);
        // For 'd' the precision is a minimum digit count: "%.3d" of 7 gives "007". Precision 0
        // with value 0 gives no digits.
        if (f.Precision >= 0) {
            if (f.Precision == 0 && mag == 0)
                digits.clear();
            else if (static_cast<int>(digits.size()) < f.Precision)
                digits.insert(0, static_cast<std::size_t>(f.Precision) - digits.size(), '0');
        }
        finite = true;
    } else {
        // signbit keeps -0.0 negative, so "%.1f" writes "-0.0" as printf does.
        negative = std::signbit(value) && !std::isnan(value);
        const double mag = std::fabs(value);
        if (!finite) {
            digits = std::isnan(value) ? "nan" : "inf";
        } else {
            // The largest double has 309 whole digits; the point and the decimals follow.
            std::string fixed(311 + static_cast<std::size_t>(std::max(f.Decimals(), 0)), '\0');
            const auto r = std::to_chars(fixed.data(), fixed.data() + fixed.size(), mag,
                                         std::chars_format::fixed, f.Decimals());
            if (r.ec != std::errc())
                return std::string();
            digits.assign(fixed.data(), r.ptr);
            // '#' keeps the point when no decimals follow: "%#.0f" of 3 gives "3.".
            if (f.AltForm && f.Decimals() == 0)
                digits += '.';
        }
    }

    std::string sign;
    if (negative)
        sign = "-";
    else if (f.PlusSign)
        sign = "+";
    else if (f.SpaceSign)
        sign = " ";

    const int len = static_cast<int>(sign.size() + digits.size());
    // Example: "%+08.3f" of 12.5 has digits "12.500" and sign "+", so len is 7 and pad is 1. The
    // zeros branch then gives "+012.500".
    const int pad = f.Width > len ? f.Width - len : 0;
    // printf ignores the zero flag for an integer conversion with a precision, and for inf/nan.
    const bool zeros =
        f.ZeroPad && !f.LeftAlign && finite && !(f.Conversion == 'd' && f.Precision >= 0);
    // Left alignment pads with blanks on the right and ignores the zero flag.
    if (f.LeftAlign)
        return sign + digits + std::string(static_cast<std::size_t>(pad), ' ');
    if (zeros)
        return sign + std::string(static_cast<std::size_t>(pad), '0') + digits;
    return std::string(static_cast<std::size_t>(pad), ' ') + sign + digits;
}
