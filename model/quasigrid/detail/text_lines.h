// Line-based text files of the quasi-grid library: lines end with CR LF when written, a
// trailing CR is dropped when read.
#pragma once

#include <string>
#include <vector>

namespace brelk2
{

// False when the file cannot be read.
bool ReadTextLines(const std::string& file, std::vector<std::string>& lines);
// False when the file cannot be written.
bool WriteTextLines(const std::string& file, const std::vector<std::string>& lines);
// Items of s split at any of the separator characters; empty items are dropped.
std::vector<std::string> SplitItems(const std::string& s, const char* separators);
// Whole-text conversions with the full stop as decimal point; blanks around are allowed.
bool ParseInt(const std::string& s, long long& out);
bool ParseFloat(const std::string& s, float& out);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool FileExists(const std::string& file);

} // namespace brelk2
