/*
 * Selects, copies and deletes groups of files named by a path mask whose last component is a
 * case-insensitive wildcard pattern. SplitMask cuts the mask into a folder and a pattern.
 * MatchingFiles lists that folder's regular files that MaskMatches accepts. CopyMatchingFiles and
 * DeleteMatchingFiles act on that list, joining each name back to the folder. ChangeExt builds
 * such masks from a table's name.
 */
#include "table_files.h"

#include <folders.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace semra2 {

namespace {

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// When a character fails after a '*', the '*' takes one more name character and matching resumes
// behind it. For "a*c" against "abbc", "c" fails on the first "b" and then on the second "b", and
// then matches the final "c".
bool Match(const char* m, const char* n)
{
    // Iterative wildcard match with one back-tracking point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*m == '*') {
            star = m++;
            resume = n;
        } else if (*m && (*m == '?' || Lower(*m) == Lower(*n))) {
            ++m;
            ++n;
        } else if (star) {
            m = star + 1;
            n = ++resume;
        } else
            return false;
    }
    // Trailing '*' match an empty rest, so "model.*" accepts "model.".
    while (*m == '*')
        ++m;
    return *m == 0;
}

void SplitMask(const std::string& mask, std::string& folder, std::string& pattern)
{
    const std::string native = qvos::ToNativeSeparators(mask);
    const auto slash = native.rfind('/');
    // With no '/', the folder is the current one. With the only '/' first, the folder is the root,
    // since substr(0, 0) would be empty.
    if (slash == std::string::npos)
        folder.assign(1, '.');
    else if (slash == 0)
        folder.assign(1, '/');
    else
        folder = native.substr(0, slash);
    pattern = slash == std::string::npos ? native : native.substr(slash + 1);
}

} // namespace

bool MaskMatches(const std::string& mask, const std::string& name)
{
    // These entries are refused before any pattern is tried, so "*" never selects them.
    if (name == "." || name == "..")
        return false;
    // "*.*" matches names without a point too, as the old wildcard rules had it.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return Match(mask.substr(0, mask.size() - 2).c_str(), name.c_str());
    // A mask not ending in ".*", or a name with a point, is matched as written. Mask "model.*"
    // with name "model" was already tried above as "model" against "model".
    return Match(mask.c_str(), name.c_str());
}

std::vector<std::string> MatchingFiles(const std::string& mask)
{
    std::string folder;
    std::string pattern;
    SplitMask(mask, folder, pattern);
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop with no names instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // An entry whose status cannot be read counts as not regular and is skipped.
        if (!it->is_regular_file(e2))
            continue;
        const std::string name = it->path().filename().string();
        if (MaskMatches(pattern, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    });
    return names;
}

bool CopyMatchingFiles(const std::string& mask, const std::string& toFolder)
{
    std::string folder;
    std::string pattern;
    SplitMask(mask, folder, pattern);
    const auto names = MatchingFiles(mask);
    if (names.empty())
        return false;
    std::error_code ec;
    if (!fs::is_directory(toFolder, ec))
        return false;
    for (const auto& n : names) {
        const fs::path from = fs::path(folder) / n;
        const fs::path to = fs::path(toFolder) / n;
        // A source that is the same file as its target is skipped, so it is not copied onto
        // itself.
        if (fs::equivalent(from, to, ec))
            continue;
        // equivalent reports an error when the target does not exist yet, so it is cleared and
        // only the copy's own outcome is tested.
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    return true;
}

bool DeleteMatchingFiles(const std::string& mask)
{
    std::string folder;
    std::string pattern;
    SplitMask(mask, folder, pattern);
    if (!qvos::IsSafeDestructivePath(folder))
        return false;
    bool ok = true;
    for (const auto& n : MatchingFiles(mask)) {
        std::error_code ec;
        fs::remove(fs::path(folder) / n, ec);
        // Deletion goes on past a failure, and any failure makes the result false.
        ok = ok && !ec;
    }
    return ok;
}

std::string ChangeExt(const std::string& name, const std::string& ext)
{
    const auto slash = name.find_last_of("/\\");
    const auto dot = name.rfind('.');
    // A point before the last separator belongs to a folder. "dir.v1/table" with ".*" gives
    // "dir.v1/table.*", and "raytime.db" gives "raytime.*".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + ext;
    return name.substr(0, dot) + ext;
}

} // namespace semra2
