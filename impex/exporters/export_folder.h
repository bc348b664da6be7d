// Where an exporter may write: into the project's import/export folder, or anywhere that is
// not the working folder or below it, so that no export lands among the projects' own files.
#pragma once

#include <string>

namespace xbs
{

// True when a file may be written into `folder`. The paths are compared as the file system
// resolves them (links and "." / ".." followed, its own case) by whole components, so
// "/data/work2" does not lie below "/data/work". An empty import/export folder matches nothing;
// an empty working folder contains nothing.
bool IsExportFolderAllowed(const std::string& folder, const std::string& impexFolder,
                           const std::string& workFolder);

} // namespace xbs
