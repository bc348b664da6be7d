// The adapter's list of recent project folders, "selk.lst" in the control folder: one folder
// per line, the latest first, at most 20.
#pragma once

#include <string>
#include <vector>

namespace qvselk
{

inline constexpr std::size_t kMaxProjects = 20;
inline constexpr const char* kProjectListName = "selk.lst";

// The control folder's "selk.lst".
std::string ProjectListFile(const std::string& controlFolder);

// True when the folder holds the project file of an inversion project ("qv2pj.ifa" or
// "qv2pj.irz", whatever the case of the name).
bool HoldsInversionProject(const std::string& folder);
// True when the file's name is an inversion project file's name, whatever its case.
bool IsInversionProjectFile(const std::string& path);

// The listed folders, in file order, that still hold an inversion project; a missing file
// gives none.
std::vector<std::string> LoadProjectList(const std::string& file);
// Replaces the file with the folders, one a line; a folder whose name holds a line break is
// not stored. False with the reason in *error when the file cannot be written.
bool SaveProjectList(const std::string& file, const std::vector<std::string>& folders,
                     std::string* error = nullptr);
// Puts the folder at the top (moved there when listed) and drops the last beyond 20.
void PushRecentProject(std::vector<std::string>& folders, const std::string& folder);

} // namespace qvselk
