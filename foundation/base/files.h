// The F_ family: file and folder names, sizes and times, copying, renaming and deleting, and
// listings of files and folders into a BCStringList.
//
// Masks hold the wildcards "*" and "?" and match without regard to case; "name.*" also
// matches "name" with no extension. Listings come sorted by name without regard to case.
// Destructive calls refuse an empty, relative or root path and paths with "." or ".."
// components; a mask never expands to "." or "..".
#pragma once

#include "foundation/base/string_list.h"

#include <cstdint>
#include <string>
#include <string_view>

// Days since 30.12.1899 with the time of day as fraction, local time.
using TDateTime = double;

// The size of a file that could not be read.
constexpr std::uint64_t kUnknownFileSize = ~std::uint64_t{0};

// Raises std::out_of_range for an empty folder.
std::string F_GetPathName(const std::string& folder, const std::string& name);
bool F_IsInDir(const std::string& fileName, const std::string& folder);
std::uint64_t F_GetFileSize(const std::string& name);
std::uint64_t F_GetAvailDiskSpace(const std::string& folder);
bool F_CanCopyFile(const std::string& fileName, const std::string& folder);
bool F_GetFileTime(const std::string& name, TDateTime& time);
// "dd.mm.yyyy hh.nn"; text untouched on failure.
bool F_GetFileTimeStr(const std::string& name, std::string& text);
bool F_GetDirCreationTime(const std::string& folder, TDateTime& time);
bool F_GetDirCreationTime(const std::string& folder, std::string& text);

// `quiet` kept for the callers: nothing here ever shows a dialog.
bool F_DeleteDirectory(const std::string& folder, bool quiet);
bool F_DeleteDirectories(const std::string& folders, bool quiet);
// A plain folder is emptied, not deleted; filesOnly keeps the sub-folders.
bool F_ClearDirectory(const std::string& folderOrMask, bool filesOnly, bool quiet);
bool F_CopyDirFiles(const std::string& sourceFolderOrMask, const std::string& targetFolder,
                    bool filesOnly);
bool F_DeleteFiles(const std::string& mask);
// An existing target receives the folder inside it; a new target becomes the copy.
bool F_CopyDirectory(const std::string& sourceFolder, const std::string& targetFolder);
bool F_RenameDirectory(const std::string& oldName, const std::string& newName);
bool F_CopyFile(const std::string& fileName, const std::string& folder);

bool F_FileExists(const std::string& mask);
bool F_HasFolderFiles(const std::string& folder, const std::string& mask);
bool F_HasSubFolders(const std::string& folder);
bool F_IsFolderEmpty(const std::string& folder);

// "mask|EXCL" leaves out names holding EXCL in any case. Entries: name, then
// "/dd.mm.yyyy hh:nn" with withTime, then "/<size / 1024 + 1> K" with withSize.
int F_AppendFileList(const std::string& mask, BCStringList* list, bool withTime, bool withSize);
int F_GetFileList(const std::string& mask, BCStringList* list, bool withTime, bool withSize);
int F_GetDirList(const std::string& mask, BCStringList* list);
// Entries "name/dd.mm.yyyy hh.nn" with the folder's creation time.
int F_GetDirListEx(const std::string& mask, BCStringList& list);

namespace qvbase
{

// The old wildcard rules, without regard to case.
bool MatchesMask(std::string_view name, std::string_view pattern);

} // namespace qvbase
