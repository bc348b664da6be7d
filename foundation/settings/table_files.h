// File-group operations on tables and masks, as the settings and table libraries need them:
// a table is every file of one base name, selected by an old-style wildcard mask.
#pragma once

#include <string>
#include <vector>

namespace semra2 {

// True when the name matches the mask ('*' any run, '?' one character), without regard to
// case; "." and ".." never match.
bool MaskMatches(const std::string& mask, const std::string& name);
// Names of the regular files of the mask's folder that match its last component, sorted
// without regard to case. The mask is a path ("<folder>/model.*").
std::vector<std::string> MatchingFiles(const std::string& mask);
// Copies the matching files into folder (replacing files of the same name); false when
// nothing matched or a copy failed (files already copied stay).
bool CopyMatchingFiles(const std::string& mask, const std::string& toFolder);
// Deletes the matching files; false when one could not be deleted. Refuses unsafe paths.
bool DeleteMatchingFiles(const std::string& mask);
// The name with its extension (from the last point on) replaced; "raytime.db" -> "raytime.*".
std::string ChangeExt(const std::string& name, const std::string& ext);

} // namespace semra2
