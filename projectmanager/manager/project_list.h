// The project manager's working folders and project lists, without windows: the list of
// working folders kept between starts, the projects of one working folder, and the name and
// folder rules that creating, adding, copying and renaming a project share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The kind of a project list entry: the project kinds 0, 1, 2, or a folder without project
// file.
constexpr std::uint8_t kHovanNoProjectFile = 255;

struct THovanProjectEntry {
    std::string name; // the project folder's name
    std::uint8_t kind = kHovanNoProjectFile;
};

// The projects of a working folder, sorted by name without regard to case.
class THovanProjectList
{
  public:
    // An entry for a folder: its last path component and the kind of its project file.
    static THovanProjectEntry MakeEntry(const std::string& folder);

    // Lists the projects of the working folder. True when the folder also holds files or
    // folders without a project file (the user is asked to remove them).
    bool Fill(const std::string& workFolder);
    void Clear() { entries_.clear(); }

    const std::vector<THovanProjectEntry>& Entries() const { return entries_; }
    std::size_t Count() const { return entries_.size(); }
    const THovanProjectEntry& operator[](std::size_t i) const { return entries_[i]; }
    // The entry of that name without regard to case; -1 when there is none.
    int IndexOf(const std::string& name) const;
    // Inserts at the entry's place in name order; its index.
    int Insert(const THovanProjectEntry& entry);
    void Remove(std::size_t index);

  private:
    std::vector<THovanProjectEntry> entries_;
};

// The working-folder list file, one folder a line: the folders that still exist, in file
// order. False when the file cannot be read or no listed folder exists any more.
bool HovanLoadWorkFolders(const std::string& listFile, std::vector<std::string>& folders);
// Writes the list in its order; false with the reason.
bool HovanSaveWorkFolders(const std::string& listFile, const std::vector<std::string>& folders,
                          std::string* error = nullptr);

// Two folder paths name the same folder: equal once made canonical (links and "." or ".."
// resolved), letter case included, since two Linux folders may differ only by case.
bool HovanSameFolder(const std::string& a, const std::string& b);
// The filesystem root, which cannot serve as a working folder.
bool HovanIsRootFolder(const std::string& folder);
// The folder holds an entry (file or folder) of that name in any letter case: a project of
// that name would clash with it on a filesystem that ignores case, and the user could not
// tell the two apart in the project list.
bool HovanNameTaken(const std::string& container, const std::string& name);
// The folder holds a project file ("qv2pj.*").
bool HovanHoldsProjectFile(const std::string& folder);
// The last component of a folder path ("/w/Line 7/" gives "Line 7").
std::string HovanFolderName(const std::string& folder);
// The folder lies inside `outer` or is `outer` itself (canonical paths, whole components).
bool HovanFolderWithin(const std::string& folder, const std::string& outer);
