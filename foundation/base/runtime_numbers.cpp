/*
 * Holds the process-wide decimal and thousand separators, parses text into numbers strictly, and
 * prints numbers in fixed point, rounding on the exact decimal expansion of a double.
 * FloatToStrFixed expands a value with ExactDecimal, cuts it with RoundDigits and reads places
 * through DigitAt. StrToFloat and FloatToStrFixed both follow the separator set here. Round
 * separately rounds half to even to a 64-bit integer.
 */
#include "foundation/base/runtime_numbers.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace qvbase
{

namespace
{

// Atomic, so any thread may read or change the separators, and a change affects every later call
// in the process.
std::atomic<char> g_decimalSeparator{'.'};
std::atomic<char> g_thousandSeparator{','};

bool IsBlank(char c)
{
    // Only spaces and tabs count as blanks.
    return c == ' ' || c == '\t';
}

[[noreturn]] void ThrowNotInteger(std::string_view s)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

[[noreturn]] void ThrowNotFloat(std::string_view s)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

// Exact decimal expansion of |v|: significant digits (no leading zeros) and the count of
// integer digits, so that |v| = 0.<digits> * 10^intDigits.
struct Decimal {
    std::string digits;
    int intDigits = 0;
};

Decimal ExactDecimal(double v)
{
    Decimal d;
    if (v == 0)
        return d;
    // 770 significant digits hold the exact expansion of every finite double.
    char buf[800];
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 770);
    std::string_view t(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = t.find('e');
    d.digits.push_back(t[0]);
    d.digits.append(t.substr(2, e - 2));
    int exp = 0;
    // from_chars takes no '+', so it is skipped; a negative exponent is read with its sign, so
    // 0.05 gets an intDigits of -1.
    std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(), exp);
    d.intDigits = exp + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps `keep` significant digits, halves away from zero (on the exact expansion a digit of
// 5 or more behind the cut means at least half).
void RoundDigits(Decimal& d, int keep)
{
    // A keep of 0 still rounds on the first digit: 0.05 kept to 0 digits becomes "1" with
    // intDigits raised to 0, that is 0.1. A negative keep leaves zero.
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        // Carries through nines: "9996" kept to 3 becomes "000", then takes a leading 1 with
        // intDigits one higher, and ends as "1" once zeros are stripped.
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.intDigits;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

char DigitAt(const Decimal& d, int i)
{
    // Places beyond the digits in either direction read as '0', which pads both integer and
    // fraction places.
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)]
                                                           : '0';
}

} // namespace

char DecimalSeparator()
{
    return g_decimalSeparator.load();
}
void SetDecimalSeparator(char c)
{
    g_decimalSeparator.store(c);
}
char ThousandSeparator()
{
    return g_thousandSeparator.load();
}
void SetThousandSeparator(char c)
{
    g_thousandSeparator.store(c);
}

int StrToInt(std::string_view s)
{
    std::size_t i = 0;
    // Blanks are skipped only in front; a trailing blank fails as a non-digit.
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        ThrowNotInteger(s);
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            ThrowNotInteger(s);
        value = value * 10 + (s[i] - '0');
        // The bound of INT_MAX + 1 lets "-2147483648" through and keeps the int64 from overflowing
        // on long texts; a positive value of that size fails once the sign is applied.
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1)
            ThrowNotInteger(s);
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        ThrowNotInteger(s);
    return static_cast<int>(value);
}

double StrToFloat(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    std::string t(s.substr(b, e - b));
    // std::from_chars rejects a leading '+', so it is dropped.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    const char sep = DecimalSeparator();
    // The separator becomes '.' for from_chars, and a '.' is refused when another separator is
    // set.
    for (char& c : t) {
        if (c == sep)
            c = '.';
        else if (c == '.' && sep != '.')
            ThrowNotFloat(s);
    }
    double v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed, so an empty text, trailing characters or an out-of-range
    // value raises.
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size())
        ThrowNotFloat(s);
    return v;
}

std::string FloatToStrFixed(double v, int precision, int digits)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 400);

    const Decimal exact = ExactDecimal(v);
    Decimal d = exact;
    // Rounds to the fewer of precision and the places up to the last decimal: 1234.5678 with 15
    // and 2 keeps 6 digits, "123457", printed as "1234.57".
    RoundDigits(d, std::min(precision, d.intDigits + digits));
    std::string out;
    // A value that rounds to nothing prints as zero, with no minus sign.
    if (d.digits.empty())
        d.intDigits = 0;
    else if (v < 0)
        out += '-';

    // Checked after rounding, so a carry that adds an integer digit can also switch to exponent
    // form; 1.5e10 with precision 3 prints "1.5E+10", and the exponent always has at least two
    // digits.
    if (d.intDigits > precision) {
        // Too many integer digits for the precision: exponent form.
        d = exact;
        RoundDigits(d, precision);
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += DecimalSeparator();
            out.append(d.digits, 1);
        }
        const int exp = d.intDigits - 1;
        out += exp < 0 ? "E-" : "E+";
        const std::string e = std::to_string(std::abs(exp));
        if (e.size() < 2)
            out += '0';
        out += e;
        return out;
    }

    // For 0.05 with 3 decimals, intDigits is -1, so the integer part is "0" and DigitAt(-1),
    // DigitAt(0) and DigitAt(1) give "050".
    if (d.intDigits <= 0)
        out += '0';
    else
        for (int i = 0; i < d.intDigits; ++i)
            out += DigitAt(d, i);
    if (digits > 0) {
        out += DecimalSeparator();
        for (int i = 0; i < digits; ++i)
            out += DigitAt(d, d.intDigits + i);
    }
    return out;
}

std::int64_t Round(double v)
{
    // Beyond 2^63 there is no integer to give; the nearest end of the range stands for it.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN gives 0.
    if (std::isnan(v))
        return 0;
    if (v >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (v < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    const double f = std::floor(v);
    const double diff = v - f;
    double r = f;
    // Half to even: a fraction of exactly one half goes up only from an odd floor, so 2.5 gives 2,
    // 3.5 gives 4, and -2.5, from a floor of -3, gives -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0))
        r = f + 1;
    return static_cast<std::int64_t>(r);
}

} // namespace qvbase
