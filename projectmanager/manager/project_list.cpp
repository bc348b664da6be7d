/*
 * Provides folder-level rules behind the project manager's lists. Fill reads the sub-folders of a
 * working folder, turns each into an entry through MakeEntry and places project folders through
 * Insert, which keeps entries in NameLess order. The folder comparisons (same folder, root,
 * within) all go through Canonical, so links, "." and ".." and trailing separators do not change
 * their answers. The list-file pair reads and writes the working folders one per line.
 */
#include "projectmanager/manager/project_list.h"

#include "foundation/base/files.h"
#include "foundation/base/string_list.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "projectmanager/manager/node_holds.h"

#include <algorithm>
#include <filesystem>

namespace
{

namespace fs = std::filesystem;

// Case-blind order, with ties broken by plain byte order so the result stays fixed: "Ab" and "ab"
// compare equal lowercased, and "Ab" comes first because 'A' sorts before 'a'.
bool NameLess(const std::string& a, const std::string& b)
{
    const std::string la = qvos::ToLowerAscii(a), lb = qvos::ToLowerAscii(b);
    return la != lb ? la < lb : a < b;
}

// weakly_canonical resolves the part of the path that exists; on error the path is used as given.
// Trailing slashes are cut, but "/" itself is kept.
std::string Canonical(const std::string& folder)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(folder), ec);
    if (ec)
        p = fs::path(folder);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

THovanProjectEntry THovanProjectList::MakeEntry(const std::string& folder)
{
    THovanProjectEntry entry;
    entry.name = HovanFolderName(folder);
    std::string file;
    const TCProjKind kind = GetQV2ProjFile(folder, file);
    // The project kind is stored as its number, except that no project file becomes
    // kHovanNoProjectFile.
    entry.kind = kind == pkNone ? kHovanNoProjectFile : static_cast<std::uint8_t>(kind);
    return entry;
}

bool THovanProjectList::Fill(const std::string& workFolder)
{
    entries_.clear();
    // Files lying directly in the working folder already count as foreign, before any sub-folder
    // is looked at.
    bool foreign = F_HasFolderFiles(workFolder, "*.*");
    BCStringList folders;
    // When F_GetDirList reports 0, only the file check above decides the result.
    if (F_GetDirList(qvos::JoinPath(workFolder, "\\*.*"), &folders) == 0)
        return foreign;
    for (const std::string& name : folders) {
        // What a project delete could not remove yet is nobody's project.
        if (HovanIsAsideName(name))
            continue;
        const THovanProjectEntry entry = MakeEntry(qvos::JoinPath(workFolder, name));
        if (entry.kind == kHovanNoProjectFile)
            foreign = true;
        else
            Insert(entry);
    }
    return foreign;
}

int THovanProjectList::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (qvos::EqualNoCase(entries_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

int THovanProjectList::Insert(const THovanProjectEntry& entry)
{
    // upper_bound places an entry after any equal names, so a duplicate name follows the entries
    // already there.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry,
                                     [](const THovanProjectEntry& a, const THovanProjectEntry& b) {
                                         return NameLess(a.name, b.name);
                                     });
    const auto placed = entries_.insert(at, entry);
    return static_cast<int>(placed - entries_.begin());
}

void THovanProjectList::Remove(std::size_t index)
{
    // An index out of range is ignored.
    if (index < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool HovanLoadWorkFolders(const std::string& listFile, std::vector<std::string>& folders)
{
    folders.clear();
    BCStringList list;
    list.LoadFromFile(listFile, true);
    for (const std::string& line : list) {
        // Lines are trimmed; empty lines and paths that are no longer directories are dropped.
        const std::string folder(qvos::Trim(line));
        std::error_code ec;
        if (!folder.empty() && fs::is_directory(folder, ec))
            folders.push_back(folder);
    }
    return !folders.empty();
}

bool HovanSaveWorkFolders(const std::string& listFile, const std::vector<std::string>& folders,
                          std::string* error)
{
    BCStringList list;
    for (const std::string& folder : folders)
        list.Add(folder);
    return list.SaveToFile(listFile, false, error);
}

bool HovanSameFolder(const std::string& a, const std::string& b)
{
    // Two empty paths count as the same; one empty path never matches a non-empty one.
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    return Canonical(a) == Canonical(b);
}

bool HovanIsRootFolder(const std::string& folder)
{
    return !folder.empty() && Canonical(folder) == "/";
}

bool HovanNameTaken(const std::string& container, const std::string& name)
{
    std::error_code ec;
    // Iteration stops on the first error. A container that does not exist sets ec, but the check
    // below then gives false, so the name counts as free.
    for (fs::directory_iterator it(container, ec), end; !ec && it != end; it.increment(ec))
        if (qvos::EqualNoCase(it->path().filename().string(), name))
            return true;
    // An unreadable container is taken as holding the name: nothing is made there blindly.
    return static_cast<bool>(ec) && fs::exists(container);
}

bool HovanHoldsProjectFile(const std::string& folder)
{
    return F_HasFolderFiles(folder, SharedNames::kProjectFileMask);
}

bool HovanFolderWithin(const std::string& folder, const std::string& outer)
{
    const std::string f = Canonical(folder), o = Canonical(outer);
    if (f.empty() || o.empty())
        return false;
    // The prefix carries a trailing slash, so "/w/ab" is not within "/w/a". The root is tested as
    // "/" itself, since "/" + "/" would never match.
    return f == o || f.rfind(o == "/" ? o : o + "/", 0) == 0;
}

std::string HovanFolderName(const std::string& folder)
{
    return fs::path(std::string(qvos::StripTrailingSeparators(folder))).filename().string();
}
