// Line-based text files of the quasi-grid library (written through qvos::WriteTextLines with CR
// LF): a trailing CR is dropped when read. Numbers are read with qvos::ParseInt / qvos::ParseFloat
// and written with {fmt}.
#pragma once

#include <string>
#include <vector>

namespace brelk2
{

// False when the file cannot be read. The files are a node's: a pipe or a device in the file's
// place (after a link) is neither waited on nor read, and refused in *refusal when given.
bool ReadTextLines(const std::string& file, std::vector<std::string>& lines,
                   std::string* refusal = nullptr);
// Items of s split at any of the separator characters; empty items are dropped.
std::vector<std::string> SplitItems(const std::string& s, const char* separators);
bool FileExists(const std::string& file);
// The reason of a failure for a caller that asked for it (error may be null).
void SetError(std::string* error, const std::string& reason);

} // namespace brelk2
