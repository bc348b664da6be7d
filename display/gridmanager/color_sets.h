// Colour-set files: named sets of spectrum colours, one set per line "name=c1,c2,...", the
// colours decimal 0x00BBGGRR values. The user keeps them in the project's import/export folder
// ("\spectrum.cs") or in any other such file; TCColorSetList holds the lines of one file.
#pragma once

#include "display/gridmanager/pelvo_export.h"

#include <string>
#include <string_view>
#include <vector>

class PELVO_API TCColorSetList
{
  public:
    enum LoadResult { lrOk, lrNoSets, lrCorrupted };

    // Replaces the lines by the file's (blank lines left out). lrNoSets for a missing,
    // unreadable or empty file; lrCorrupted when a line lacks "=" or "," (the lines read stay).
    LoadResult Load(const std::string& path);
    // One line per set, replacing the file whole; false (old file kept) with the reason in
    // *error.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

    // The text before the first "=" and after it.
    std::string Name(int i) const;
    std::string ColorsText(int i) const;
    // The colour items of set i as they stand.
    std::vector<std::string> ColorItems(int i) const;
    // Index of the set of this name (letter case ignored), -1 when none.
    int Find(std::string_view name) const;
    // Replaces the set of the same name or adds one and sorts the sets by name ignoring
    // case; the set's new index.
    int Put(const std::string& name, const std::string& colors);
    void Delete(int i);

    // The number of items of a comma-separated colour text.
    static int CountItems(std::string_view colors);
    static std::vector<std::string> SplitItems(std::string_view colors);
    // A set name holds no blank, "," or "=" and is not empty.
    static bool IsValidName(std::string_view name);

  private:
    std::vector<std::string> lines_;
};
