/*
 * BCStringList edits its inherited vector by int index and raises range errors with the vector's
 * own message. Case-blind search and sort go through qvbase::UpperCase, lines are read and written
 * through S_ReadLn and S_WriteLn, and file loads decode the text through qvbase::ReadDecodedFile.
 * A section is found by IndexOf on its exact name line and ends at the next line whose first
 * keyLen characters equal the name's. Key gives an empty key when keyLen is not positive, so every
 * line matches and every section is empty.
 */
#include "foundation/base/string_list.h"

#include "platform/os/atomic_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

// substr takes the whole string when keyLen passes its length, so a short line is its own key.
std::string Key(const std::string& s, int keyLen)
{
    return keyLen <= 0 ? std::string() : s.substr(0, static_cast<std::size_t>(keyLen));
}

} // namespace

const std::string& BCStringList::Item(int i) const
{
    // Throws with the same message that std::vector::at raises, for negative indexes and for those
    // at or past the count.
    if (i < 0 || i >= GetCount())
        throw std::out_of_range("invalid vector<T> subscript");
    return (*this)[static_cast<std::size_t>(i)];
}

void BCStringList::SetCount(int n)
{
    // A negative count clamps to zero, and growing fills the new items with empty strings.
    resize(static_cast<std::size_t>(std::max(n, 0)));
}

void BCStringList::SetCapacity(int n)
{
    // A zero or negative capacity does nothing, and reserve never shrinks, so the capacity
    // survives a Clear.
    if (n > 0 && static_cast<std::size_t>(n) > max_size())
        throw std::length_error("vector<T> too long");
    if (n > 0)
        reserve(static_cast<std::size_t>(n));
}

int BCStringList::Add(const std::string& s)
{
    push_back(s);
    return GetCount() - 1;
}

void BCStringList::Delete(int i)
{
    erase(begin() + i);
}

void BCStringList::Delete(int i, int n)
{
    // Nothing happens for a non-positive n or an i at or past the end. The end is clamped to the
    // count, so Delete(1, 10) on five items removes four.
    if (n <= 0 || i >= GetCount())
        return;
    erase(begin() + i, begin() + std::min(i + n, GetCount()));
}

int BCStringList::IndexOf(const std::string& s) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (Item(i) == s)
            return i;
    return -1;
}

int BCStringList::IndexOf_ci(const std::string& s) const
{
    const std::string u = qvbase::UpperCase(s);
    for (int i = 0; i < GetCount(); ++i)
        if (qvbase::UpperCase(Item(i)) == u)
            return i;
    return -1;
}

// Item(from) comes first so that a bad index throws before the list changes. Move(0, 2) on A B C D
// erases A to leave B C D, then inserts it at 2 - 1 = 1, giving B A C D, with A in front of the
// former C.
void BCStringList::Move(int from, int to)
{
    if (from == to)
        return;
    std::string item = Item(from);
    if (to < 0 || to > GetCount())
        throw std::out_of_range("invalid vector<T> subscript");
    erase(begin() + from);
    insert(begin() + (to < from ? to : to - 1), std::move(item));
}

void BCStringList::Insert(int i, const std::string& s)
{
    insert(begin() + i, s);
}

void BCStringList::Insert(int i, int n, const std::string& s)
{
    if (n > 0)
        insert(begin() + i, static_cast<std::size_t>(n), s);
}

int BCStringList::FindPartial(const std::string& s, int start, bool ignoreCase, bool atStart) const
{
    // An empty list answers -1 before the start check, so a negative start raises only on a
    // non-empty list.
    if (empty())
        return -1;
    if (start < 0)
        throw std::out_of_range("invalid vector<T> subscript");
    // Both sides are uppercased, so "BC" finds "abc" when ignoreCase is set. With atStart, only a
    // match at position 0 counts.
    const std::string what = ignoreCase ? qvbase::UpperCase(s) : s;
    for (int i = start; i < GetCount(); ++i) {
        const std::string item = ignoreCase ? qvbase::UpperCase(Item(i)) : Item(i);
        const std::size_t p = item.find(what);
        if (p != std::string::npos && (!atStart || p == 0))
            return i;
    }
    return -1;
}

void BCStringList::Sort()
{
    std::sort(begin(), end());
}

void BCStringList::SortCI()
{
    // Each item is paired with its uppercased key and the pairs are sorted on the key alone, so
    // "C" sorts between "b" and the Cyrillic items.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(size());
    for (std::string& s : *this)
        keyed.emplace_back(qvbase::UpperCase(s), std::move(s));
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        (*this)[i] = std::move(keyed[i].second);
}

void BCStringList::GetText(std::string& out) const
{
    for (int i = 0; i < GetCount(); ++i) {
        out += Item(i);
        out += '\n';
    }
}

void BCStringList::BuildFromText(const std::string& text)
{
    // S_StrToStrArray empties the list first and drops empty pieces, so blank lines vanish.
    S_StrToStrArray(text, "\r\n", *this);
}

int BCStringList::LoadFromStream(std::istream& in, int maxLines)
{
    // A negative limit loads nothing, and zero means no limit.
    if (maxLines < 0)
        return 0;
    if (maxLines == 0)
        maxLines = std::numeric_limits<int>::max();
    int added = 0;
    try {
        std::string line;
        while (added < maxLines) {
            // S_ReadLn returns false for a last line that has no line end. That line is still
            // added if it is not empty, and then the loop stops.
            const bool ended = S_ReadLn(in, line);
            // An empty read at the end of input is not a line, so a file ending in CR LF adds no
            // empty trailing item.
            if (!ended && line.empty())
                break;
            push_back(line);
            ++added;
            if (!ended)
                break;
        }
    } catch (const std::exception&) {
        // A failing read keeps the lines it delivered.
    }
    return added;
}

void BCStringList::SaveToStream(std::ostream& out) const
{
    for (int i = 0; i < GetCount(); ++i)
        S_WriteLn(out, Item(i));
}

int BCStringList::LoadFromFile(const std::string& name, bool clearFirst)
{
    return NLoadFromFile(name, 0, clearFirst);
}

int BCStringList::NLoadFromFile(const std::string& name, int maxLines, bool clearFirst)
{
    // The list is cleared before the file is opened, so a missing file still leaves it empty.
    if (clearFirst)
        clear();
    const auto text = qvbase::ReadDecodedFile(name);
    if (!text)
        return 0;
    std::istringstream in(*text);
    return LoadFromStream(in, maxLines);
}

bool BCStringList::SaveToFile(const std::string& name, bool append, std::string* error) const
{
    std::string bytes;
    // An append rewrites the file with its old text first, so that a failure leaves it whole.
    // Only a regular file has a text to keep: a pipe or device in its place gets the lines.
    struct stat st {
    };
    // Only an existing regular file is read back. A missing file simply starts empty.
    if (append && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::ifstream in(name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            if (error)
                *error = "cannot read " + name;
            return false;
        }
    }
    // Each item ends in CR LF, unlike GetText, which uses a bare line feed.
    for (int i = 0; i < GetCount(); ++i) {
        bytes += Item(i);
        bytes += "\r\n";
    }
    return qvos::WriteFileAtomic(name, bytes, error);
}

void BCStringList::AddSection(const std::string& text, const std::string& name)
{
    if (name.empty())
        return;
    push_back(name);
    if (!text.empty())
        push_back(text);
}

void BCStringList::AddSection(const StringVect& lines, const std::string& name)
{
    if (name.empty())
        return;
    push_back(name);
    // Copied first: lines may be this list itself.
    const StringVect copy = lines;
    insert(end(), copy.begin(), copy.end());
}

int BCStringList::SectionStart(const std::string& name, int keyLen, std::string& key) const
{
    key = Key(name, keyLen);
    // The section's lines start just after its exact name line.
    const int at = IndexOf(name);
    return at < 0 ? -1 : at + 1;
}

void BCStringList::ExtractSection(std::string& out, const std::string& name, int keyLen) const
{
    if (name.empty())
        return;
    out.clear();
    std::string key;
    const int first = SectionStart(name, keyLen, key);
    // The string form takes only the first line, and only when it is not already the next
    // section's name line. An empty section leaves out cleared.
    if (first >= 0 && first < GetCount() && Key(Item(first), keyLen) != key)
        out = Item(first);
}

void BCStringList::ExtractSection(StringVect& out, const std::string& name, int keyLen) const
{
    if (name.empty())
        return;
    out.clear();
    std::string key;
    const int first = SectionStart(name, keyLen, key);
    if (first < 0)
        return;
    // Collects lines until the next key match or the end of the list.
    for (int i = first; i < GetCount() && Key(Item(i), keyLen) != key; ++i)
        out.push_back(Item(i));
}
