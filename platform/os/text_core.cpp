/*
 * Locale-free text helpers: trimming over the six ASCII white-space bytes, whole-text numbers
 * through std::from_chars, and ASCII-only case folding. ParseWhole is the one parser behind all
 * four Parse functions and trims through Trim, so every parser accepts exactly the white space the
 * Trim family removes.
 */
#include "platform/os/text_core.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace qvos
{

namespace
{

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Trims, takes off one '+', then requires from_chars to consume every remaining byte: "12x" stops
// at 'x' and gives nullopt. from_chars never consults the locale, so "2,5" fails even where the
// process uses a decimal comma.
template <class T> std::optional<T> ParseWhole(std::string_view s)
{
    std::string_view v = Trim(s);
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
        // from_chars would take the "-5" of "+-5", and a second sign is no number.
        if (!v.empty() && v.front() == '-')
            return std::nullopt;
    }
    if (v.empty())
        return std::nullopt;
    T x{};
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // The error code also covers range: "9223372036854775808" sets result_out_of_range for long
    // long, and "1e39" does the same for float.
    if (ec != std::errc() || ptr != v.data() + v.size())
        return std::nullopt;
    // from_chars accepts "inf" and "nan" for floating types; only this check turns them away.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(x))
            return std::nullopt;
    }
    return x;
}

} // namespace

std::string_view TrimLeft(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && IsSpace(s[b]))
        ++b;
    return s.substr(b);
}

std::string_view TrimRight(std::string_view s)
{
    std::size_t e = s.size();
    while (e > 0 && IsSpace(s[e - 1]))
        --e;
    return s.substr(0, e);
}

std::string_view Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

std::optional<long long> ParseInt(std::string_view s)
{
    return ParseWhole<long long>(s);
}

std::optional<int> ParseInt32(std::string_view s)
{
    return ParseWhole<int>(s);
}

std::optional<double> ParseDouble(std::string_view s)
{
    return ParseWhole<double>(s);
}

std::optional<float> ParseFloat(std::string_view s)
{
    return ParseWhole<float>(s);
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    // Compares the common prefix byte by byte after folding; when it agrees the shorter text comes
    // first, so "ab" sorts before "AB_".
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The size test first skips the byte scan for texts of different lengths.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string ToLowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string_view StripTrailingSeparators(std::string_view path)
{
    std::size_t e = path.size();
    // e > 1 keeps the first character, so "///" becomes "/" and an empty path stays empty.
    while (e > 1 && (path[e - 1] == '/' || path[e - 1] == '\\'))
        --e;
    return path.substr(0, e);
}

} // namespace qvos
