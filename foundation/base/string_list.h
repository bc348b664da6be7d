// BCStringList: the ordered, growable list of text lines that the suite keeps its small
// list files in, with a scheme of named sections inside one list.
#pragma once

#include "foundation/base/text_utils.h"

#include <iosfwd>
#include <string>
#include <vector>

class BCStringList : public StringVect
{
  public:
    int GetCount() const { return static_cast<int>(size()); }
    int GetCapacity() const { return static_cast<int>(capacity()); }
    void SetCount(int n);
    // Never shrinks; beyond the largest size raises std::length_error.
    void SetCapacity(int n);

    int Add(const std::string& s);
    void Delete(int i);
    void Delete(int i, int n);
    void Clear() { clear(); }
    int IndexOf(const std::string& s) const;
    int IndexOf_ci(const std::string& s) const;
    // The item always ends in front of the item that stood at `to` before the call.
    void Move(int from, int to);
    void Insert(int i, const std::string& s);
    void Insert(int i, int n, const std::string& s);
    int FindPartial(const std::string& s, int start, bool ignoreCase, bool atStart) const;
    void Sort();
    void SortCI();

    // Appends every item and a line feed; `out` is not emptied first.
    void GetText(std::string& out) const;
    // Replaces the items by the non-empty lines of text (CR and LF each end a line).
    void BuildFromText(const std::string& text);

    int LoadFromStream(std::istream& in, int maxLines);
    void SaveToStream(std::ostream& out) const;
    int LoadFromFile(const std::string& name, bool clearFirst);
    int NLoadFromFile(const std::string& name, int maxLines, bool clearFirst);
    // Each item and CR LF, after the file's text when appending, through qvos::WriteFileAtomic:
    // a failed save leaves the old file whole, and the reason goes to *error when given.
    bool SaveToFile(const std::string& name, bool append, std::string* error = nullptr) const;

    // A section is its name line followed by its lines up to the next line that begins with
    // the same keyLen characters as the name.
    void AddSection(const std::string& text, const std::string& name);
    void AddSection(const StringVect& lines, const std::string& name);
    void ExtractSection(std::string& out, const std::string& name, int keyLen) const;
    void ExtractSection(StringVect& out, const std::string& name, int keyLen) const;

  private:
    // Range-checked item access; raises std::out_of_range ("invalid vector<T> subscript").
    const std::string& Item(int i) const;
    int SectionStart(const std::string& name, int keyLen, std::string& key) const;
};
