// The names of a run's files and their creation in the temporary folder, which every project
// of the user shares.
#pragma once

#include <string>

namespace fenno
{

// Base plus extension must fit the record's 40-byte name fields with their terminator.
inline constexpr std::size_t kMaxRunFileName = 39;
inline constexpr std::size_t kMaxRunBaseName = kMaxRunFileName - 4;

// "tmp" followed by "-" and the text after the last blank of each of the node's four folder
// names from the model node down ("tmp-1-2-3-4" for Model 1 / Observations 2 / FP 3 / IP 4),
// then "-" and eight hex digits of a hash of the project folder, so that the nodes of two
// projects never share their files. Empty when the folder is not four levels below a project
// folder, when a node's text holds anything but letters and digits (the name becomes a file
// mask at the end of a run) or when the name would be too long.
std::string MakeRunBaseName(const std::string& nodeFolder);

// Creates path as a new regular file for writing (mode 0600), never through a link: an old
// file of ours under that name, or a link, is removed first. -1 when it cannot be created
// (errno set).
int CreateRunFile(const std::string& path);

// Removes an old file (or link) at path before another writer creates it anew; false when
// something other than a file or link of ours stands there.
bool RemoveOldRunFile(const std::string& path);

} // namespace fenno
