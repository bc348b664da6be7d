// Private helpers of the project library: shortest float text (free of the process locale),
// path names, and atomic line files. Trimming, whole-text numbers and case folding come from
// platform/os/text_core.h. Not part of the library's interface.
#pragma once

#include "foundation/base/text_utils.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/atomic_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvproj
{

// Non-empty pieces of s between characters of delimiters.
std::vector<std::string> Split(const std::string& s, const std::string& delimiters);
// Shortest text that reads back as the same float, in fixed notation with the full stop.
std::string ShortestFloatText(float v);

// Last path component, ignoring trailing separators; parent folder.
std::string LastName(std::string_view path);
std::string ParentDir(std::string_view path);
// The path with its "." and ".." names resolved as the system resolves them (a ".." after a
// link leads to the parent of the link's target), without a trailing separator; a path
// without such names comes back unchanged.
std::string ResolveDotNames(const std::string& path);

bool FileExists(const std::string& path);
// Lines of a project's or node's text file as the base library's string list reads them; nullopt
// when the file does not exist or cannot be read. A pipe or a device in its place (after a link)
// is neither waited on nor read: nullopt, with the node file's refusal in *refusal when given.
std::optional<std::vector<std::string>> ReadLines(const std::string& path,
                                                  std::string* refusal = nullptr);
// Writes the lines with CR LF through the layer's atomic writer; on failure the reason goes to
// *error when given.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines,
                std::string* error = nullptr, qvos::LinkPolicy links = qvos::LinkPolicy::kFollow);
bool RemoveFile(const std::string& path);

} // namespace qvproj
