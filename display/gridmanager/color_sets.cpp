/*
 * TCColorSetList keeps the set lines of one file as the raw text read, in list order. Load reads
 * them and keeps only non-blank lines, then checks each for an "=" and a ","; Save writes them
 * back whole. Name and ColorsText split a line at its first "=", and SplitItems splits the colours
 * at commas. Put replaces a set by name, ignoring letter case, or adds one and keeps the lines
 * sorted by name.
 */
#include "display/gridmanager/color_sets.h"

#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <algorithm>

TCColorSetList::LoadResult TCColorSetList::Load(const std::string& path)
{
    lines_.clear();
    const auto read = qvos::ReadTextLines(path);
    if (!read)
        return lrNoSets;
    // Trim is used only to test for a blank line; the kept line is stored untrimmed.
    for (const std::string& line : *read)
        if (!qvos::Trim(line).empty())
            lines_.push_back(line);
    if (lines_.empty())
        return lrNoSets;
    // Each line needs just one "=" and one "," anywhere in it. On the first line that lacks
    // either, Load stops with lrCorrupted, and the lines already read stay.
    for (const std::string& line : lines_)
        if (line.find('=') == std::string::npos || line.find(',') == std::string::npos)
            return lrCorrupted;
    return lrOk;
}

bool TCColorSetList::Save(const std::string& path, std::string* error) const
{
    return qvos::WriteTextLines(path, lines_, true, error);
}

std::string TCColorSetList::Name(int i) const
{
    if (i < 0 || i >= Count())
        return {};
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    // A line without "=" gives npos here, and substr then returns the whole line as the name.
    return line.substr(0, line.find('='));
}

std::string TCColorSetList::ColorsText(int i) const
{
    if (i < 0 || i >= Count())
        return {};
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::vector<std::string> TCColorSetList::ColorItems(int i) const
{
    return SplitItems(ColorsText(i));
}

int TCColorSetList::Find(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i)
        if (qvos::EqualNoCase(Name(i), name))
            return i;
    return -1;
}

int TCColorSetList::Put(const std::string& name, const std::string& colors)
{
    const std::string line = name + "=" + colors;
    // A replaced set keeps its index and is not re-sorted, and the new letter case is kept:
    // Put("COLD", …) over "cold" stays at its place.
    if (const int i = Find(name); i >= 0) {
        lines_[static_cast<std::size_t>(i)] = line;
        return i;
    }
    lines_.push_back(line);
    // stable_sort keeps lines with equal keys in their order. Adding "beach" to "Autumn","cold"
    // puts it at index 1.
    std::stable_sort(lines_.begin(), lines_.end(), [](const std::string& a, const std::string& b) {
        return qvos::CompareNoCase(a.substr(0, a.find('=')), b.substr(0, b.find('='))) < 0;
    });
    // The name had no match before the add, so Find returns the line just added.
    return Find(name);
}

void TCColorSetList::Delete(int i)
{
    if (i >= 0 && i < Count())
        lines_.erase(lines_.begin() + i);
}

int TCColorSetList::CountItems(std::string_view colors)
{
    return static_cast<int>(SplitItems(colors).size());
}

std::vector<std::string> TCColorSetList::SplitItems(std::string_view colors)
{
    std::vector<std::string> items;
    // Empty text has no items. Otherwise n commas give n+1 items, and empty ones count: "1,,3"
    // gives "1", "", "3".
    if (colors.empty())
        return items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = colors.find(',', from);
        // For the last item comma is npos, so comma - from wraps to a huge length and substr takes
        // the rest.
        items.emplace_back(colors.substr(from, comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    return items;
}

bool TCColorSetList::IsValidName(std::string_view name)
{
    // Only the space character counts as a blank here; other white space passes.
    return !name.empty() && name.find_first_of(" ,=") == std::string_view::npos;
}
