// The small text helpers every library needs: trimming, whole-text numbers, case-insensitive
// comparison and trailing path separators. Free of the process locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvos
{

// Blanks, tabs, CR, LF, VT and FF at the ends.
std::string_view Trim(std::string_view s);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);

// The whole text as one decimal number with the full stop, whatever the process locale:
// white space around it and one leading '+' are allowed; empty text, trailing text, a value
// out of the type's range and, for floating types, "inf" and "nan" give nullopt.
std::optional<long long> ParseInt(std::string_view s);
std::optional<int> ParseInt32(std::string_view s);
std::optional<double> ParseDouble(std::string_view s);
std::optional<float> ParseFloat(std::string_view s);

// ASCII letters compared without regard to case; other bytes as they are (unsigned order).
bool EqualNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);

// The path without its trailing '/' or '\' characters; a path of separators only keeps one.
std::string_view StripTrailingSeparators(std::string_view path);

} // namespace qvos
