// Private helpers of the project library: whole-text number reading and shortest float text
// (both free of the process locale), path names, and atomic line files. Not part of the
// library's interface.
#pragma once

#include "foundation/base/text_utils.h"
#include "foundation/settings/shared_names.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvproj
{

// Non-empty pieces of s between characters of delimiters.
std::vector<std::string> Split(const std::string& s, const std::string& delimiters);
std::string ToLower(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);

// Whole-text decimal integer (leading and trailing blanks allowed, optional sign).
std::optional<long long> ParseInt(std::string_view s);
std::optional<int> ParseInt32(std::string_view s);
// Whole-text decimal number, always with the full stop whatever the process locale.
std::optional<float> ParseFloat(std::string_view s);
// Shortest text that reads back as the same float, in fixed notation with the full stop.
std::string ShortestFloatText(float v);

// Last path component, ignoring trailing separators; parent folder; trailing separators off.
std::string LastName(std::string_view path);
std::string ParentDir(std::string_view path);
std::string StripTrailingSeparators(std::string_view path);

bool FileExists(const std::string& path);
// Lines of a text file as the base library's string list reads them; nullopt when the file
// does not exist.
std::optional<std::vector<std::string>> ReadLines(const std::string& path);
// Writes the lines with CR LF through a temporary file and a rename.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);
bool RemoveFile(const std::string& path);

} // namespace qvproj
