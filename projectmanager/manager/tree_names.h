// The processing tree's names: node captions and folder names by level, node numbers, keys,
// node folders, short references, and the tree file's lines. Levels: 0 model, 1 observations,
// 2 forward problem, 3 inverse problem.
#pragma once

#include "projectmanager/manager/module_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace hovtree
{

constexpr int kLevels = 4;
// The largest node number: numbers are positive 16-bit values.
constexpr int kMaxNumber = 32767;

// "Model ", "Observations ", "Forward Problem ", "Tomography Inversion "; empty for another
// level.
std::string_view CaptionPrefix(int level);
// "Model ", "Observations ", "FP ", "IP "; empty for another level.
std::string_view FolderPrefix(int level);

std::string NodeCaption(int level, int number);
std::string NodeFolderName(int level, int number);

// The number of a caption: the text after its last blank as a whole number from 1 to 32767;
// -1 for anything else (no blank, no digits, out of range).
int CaptionNumber(std::string_view caption);
// The caption a tree file may hold at the level: its prefix and then digits only (none
// passes too); the prefix is compared exactly.
bool IsValidCaption(std::string_view caption, int level);
// The number of a folder name the manager made at the level (its prefix, exactly, and the
// number written plainly); -1 for any other name.
int FolderNumber(std::string_view folderName, int level);

// Index of the key's last non-zero number (0 for a key of zeros).
int KeyLevel(const THovanNodeKey& key);
// The project folder followed by one folder per non-zero key number.
std::string NodeFolder(const std::string& projectFolder, const THovanNodeKey& key);
// The non-zero key numbers joined by "/" ("1/2/3").
std::string ShortReference(const THovanNodeKey& key);
// True when `node` is `ancestor` or lies below it.
bool KeyWithin(const THovanNodeKey& node, const THovanNodeKey& ancestor);

// One line of the tree file: a node's level and caption.
struct TreeLine {
    int level = 0;
    std::string caption;
    bool operator==(const TreeLine&) const = default;
};

// The nodes of the tree file's lines in tree order. Leading tabs (or blanks) give the depth;
// a line indented deeper than one level below the line before is taken as a child of that
// line. Blank lines are skipped; trailing blanks are dropped.
std::vector<TreeLine> ReadTreeLines(const std::vector<std::string>& lines);
// One line per node: a tab per level, then the caption.
std::vector<std::string> WriteTreeLines(const std::vector<TreeLine>& nodes);

} // namespace hovtree
