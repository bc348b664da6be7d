/*
 * Keeps the list of recent inversion project folders in a text file under the control folder, one
 * folder per line. Loading drops lines whose folder holds no project file, and drops repeats.
 * Saving skips empty entries and entries with line breaks, and writes the file atomically.
 * PushRecentProject moves a folder to the front and trims the list to kMaxProjects.
 */
#include "impex/srtadapter/project_list.h"

#include "platform/os/atomic_file.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace qvselk
{

namespace
{

constexpr const char* kProjectFiles[] = {"qv2pj.ifa", "qv2pj.irz"};

} // namespace

std::string ProjectListFile(const std::string& controlFolder)
{
    return (fs::path(controlFolder) / kProjectListName).string();
}

bool IsInversionProjectFile(const std::string& path)
{
    // Only the file name is compared, ignoring case, so QV2PJ.IFA in any folder counts.
    const std::string name = fs::path(path).filename().string();
    return std::any_of(std::begin(kProjectFiles), std::end(kProjectFiles),
                       [&](const char* f) { return qvos::EqualNoCase(name, f); });
}

bool HoldsInversionProject(const std::string& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A missing or unreadable folder counts as holding no project rather than raising an error.
    if (ec)
        return false;
    for (const auto& entry : it) {
        // An error reading an entry's type only means that entry does not match.
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && IsInversionProjectFile(entry.path().string()))
            return true;
    }
    return false;
}

std::vector<std::string> LoadProjectList(const std::string& file)
{
    std::vector<std::string> out;
    // A missing file gives an empty list, since reading from the failed stream stops at once.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends are read too: the trailing CR is dropped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && HoldsInversionProject(line) &&
            std::find(out.begin(), out.end(), line) == out.end())
            out.push_back(line);
    }
    return out;
}

bool SaveProjectList(const std::string& file, const std::vector<std::string>& folders,
                     std::string* error)
{
    std::string text;
    for (const auto& f : folders)
        if (!f.empty() && f.find_first_of("\r\n") == std::string::npos)
            text += f + "\n";
    return qvos::WriteFileAtomic(file, text, error);
}

void PushRecentProject(std::vector<std::string>& folders, const std::string& folder)
{
    // Removing the folder first keeps one copy, at the front; pushing B onto [A,B,C] gives
    // [B,A,C].
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
    folders.insert(folders.begin(), folder);
    if (folders.size() > kMaxProjects)
        folders.resize(kMaxProjects);
}

} // namespace qvselk
