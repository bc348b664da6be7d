/*
 * Builds and parses the names of the processing tree's nodes. It makes captions and folder names
 * from a level and a number, and reads numbers back from captions and folder names. It turns a
 * four-number key into a folder path or a short reference, and converts the tree file's
 * tab-indented lines to nodes and back. Two prefix tables, one entry per level, are indexed by
 * level. A level outside 0..3 gives an empty prefix, which IsValidCaption and FolderNumber treat
 * as failure. In a key, a zero marks an unused level.
 */
#include "projectmanager/manager/tree_names.h"

#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <array>

namespace hovtree
{

namespace
{

namespace sn = SharedNames;

// Indexed by level, so the entries must stay in level order 0 to 3. Both tables share the first
// two prefixes but differ at levels 2 and 3, as in "Forward Problem 3" against "FP 3".
constexpr std::array<std::string_view, kLevels> kCaptionPrefixes = {
    sn::kModelCaption, sn::kObservationsCaption, sn::kForwardProblemCaption,
    sn::kTomographyInversionCaption};
constexpr std::array<std::string_view, kLevels> kFolderPrefixes = {
    sn::kModelCaption, sn::kObservationsCaption, sn::kFpCaption, sn::kIpCaption};

// An empty view counts as all digits. CaptionNumber rejects that case itself, while IsValidCaption
// lets it pass.
bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string_view CaptionPrefix(int level)
{
    // The range check comes before the index, so level -1 or 4 gives an empty view rather than
    // reading outside the array.
    return level >= 0 && level < kLevels ? kCaptionPrefixes[level] : std::string_view();
}

std::string_view FolderPrefix(int level)
{
    return level >= 0 && level < kLevels ? kFolderPrefixes[level] : std::string_view();
}

std::string NodeCaption(int level, int number)
{
    // With an out-of-range level only the number is left: NodeCaption(4, 2) gives "2".
    return std::string(CaptionPrefix(level)) + std::to_string(number);
}

std::string NodeFolderName(int level, int number)
{
    return std::string(FolderPrefix(level)) + std::to_string(number);
}

// The prefix is not checked here, only the text after the last blank. For "Forward Problem 12" the
// blank is at index 15, giving digits "12" and the result 12. "Model -3" and "Model +4" fail
// AllDigits before any parse, and "Model 32768" parses but exceeds kMaxNumber.
int CaptionNumber(std::string_view caption)
{
    const std::size_t blank = caption.rfind(' ');
    if (blank == std::string_view::npos)
        return -1;
    const std::string_view digits = caption.substr(blank + 1);
    if (digits.empty() || !AllDigits(digits))
        return -1;
    const auto n = qvos::ParseInt(digits);
    return n && *n >= 1 && *n <= kMaxNumber ? static_cast<int>(*n) : -1;
}

bool IsValidCaption(std::string_view caption, int level)
{
    const std::string_view prefix = CaptionPrefix(level);
    const std::size_t blank = caption.rfind(' ');
    if (prefix.empty() || blank == std::string_view::npos)
        return false;
    // Splitting at the last blank makes "Model  1" fail: its head "Model  " has two blanks and
    // does not equal "Model ". The digits are not range-checked here.
    return AllDigits(caption.substr(blank + 1)) && caption.substr(0, blank + 1) == prefix;
}

int FolderNumber(std::string_view folderName, int level)
{
    const std::string_view prefix = FolderPrefix(level);
    // If the name is shorter than the prefix, substr returns the whole name, which cannot equal
    // the longer prefix.
    if (prefix.empty() || folderName.substr(0, prefix.size()) != prefix)
        return -1;
    const std::string_view digits = folderName.substr(prefix.size());
    const auto n = AllDigits(digits) ? qvos::ParseInt(digits) : std::nullopt;
    // "Model 01" would name the folder of node 1 a second time.
    if (!n || *n < 1 || *n > kMaxNumber || std::to_string(*n) != digits)
        return -1;
    return static_cast<int>(*n);
}

// The result is the position of the last non-zero number, not a count: {1,2,3,0} gives 2. A key of
// zeros and a model key {1,0,0,0} both give 0.
int KeyLevel(const THovanNodeKey& key)
{
    int level = 0;
    for (int i = 0; i < kLevels; ++i)
        if (key[i] != 0)
            level = i;
    return level;
}

std::string NodeFolder(const std::string& projectFolder, const THovanNodeKey& key)
{
    std::string folder = projectFolder;
    for (int i = 0; i < kLevels; ++i)
        if (key[i] != 0)
            folder = qvos::JoinPath(folder, NodeFolderName(i, key[i]));
    return folder;
}

std::string ShortReference(const THovanNodeKey& key)
{
    std::string text;
    for (int i = 0; i < kLevels; ++i) {
        if (key[i] == 0)
            continue;
        if (!text.empty())
            text += '/';
        text += std::to_string(key[i]);
    }
    return text;
}

// Only positions 0 through the ancestor's level are compared, and deeper positions of `node` are
// free. {1,2,3,0} lies within {1,2,0,0} because positions 0 and 1 match.
bool KeyWithin(const THovanNodeKey& node, const THovanNodeKey& ancestor)
{
    const int level = KeyLevel(ancestor);
    for (int i = 0; i <= level; ++i)
        if (node[i] != ancestor[i])
            return false;
    return true;
}

std::vector<TreeLine> ReadTreeLines(const std::vector<std::string>& lines)
{
    std::vector<TreeLine> nodes;
    for (const std::string& line : lines) {
        // Trimming first turns a line of only blanks and tabs into empty text, so
        // find_first_not_of gives npos and the line is skipped.
        const std::string_view text = qvos::TrimRight(line);
        // Each leading tab or blank counts as one level.
        const std::size_t depth = text.find_first_not_of("\t ");
        if (depth == std::string_view::npos)
            continue;
        const int deepest = nodes.empty() ? 0 : nodes.back().level + 1;
        // The depth is clamped to one below the previous node, and to 0 for the first line. Five
        // tabs after a level-2 line therefore give level 3.
        const int level = static_cast<int>(std::min<std::size_t>(depth, deepest));
        nodes.push_back({level, std::string(text.substr(depth))});
    }
    return nodes;
}

std::vector<std::string> WriteTreeLines(const std::vector<TreeLine>& nodes)
{
    std::vector<std::string> lines;
    lines.reserve(nodes.size());
    // One tab per level, so ReadTreeLines reads this output back to the same nodes.
    for (const TreeLine& n : nodes)
        lines.push_back(std::string(static_cast<std::size_t>(n.level), '\t') + n.caption);
    return lines;
}

} // namespace hovtree
