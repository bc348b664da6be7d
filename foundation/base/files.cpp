/*
 * Implements the F_ file and folder calls on std::filesystem and POSIX stat calls. MatchesMask
 * upper-cases both sides and compares UTF-8 characters with a back-tracking wildcard match.
 * Enumerate applies it to one folder and returns sorted entries, which the listing, copy, exists
 * and delete calls walk. Destructive calls pass SafeTarget before touching anything, and deletes
 * by mask re-check each entry with symlink_status so links go as links. Times come from stat or
 * statx, are turned into local calendar fields by ToLocal, and are stored either as a TDateTime
 * day count or as text.
 */
#include "foundation/base/files.h"

#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// UTF-8 text cut into characters, so that "?" stands for one letter, not one byte.
std::vector<std::string_view> Characters(std::string_view s)
{
    // A byte whose top two bits are 10 is a UTF-8 continuation byte and joins the piece begun
    // before it. A continuation byte at the very start still opens its own piece.
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
            ++n;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Matches name[n..] against pat[p..] piece by piece. On a mismatch after a star, the star takes
// one more character and matching resumes after it. Example "ABC" against "A*C*": A matches, the
// star is recorded at n=1, C fails on B, the star then takes B, C matches C, and the last star is
// skipped, so the result is true.
bool Match(const std::vector<std::string_view>& name, std::size_t n,
           const std::vector<std::string_view>& pat, std::size_t p)
{
    // Iterative wildcard match with back-tracking to the last star.
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == "*") {
            starP = p++;
            starN = n;
        } else if (p < pat.size() && (pat[p] == "?" || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end may match nothing, so "MODEL*" also takes "MODEL".
    while (p < pat.size() && pat[p] == "*")
        ++p;
    return p == pat.size();
}

// One listed item: the bare name, the full path built by the directory iterator, and whether it
// resolves to a folder.
struct Entry {
    std::string name;
    std::string path;
    bool isDir = false;
};

// The path with native separators and without trailing ones.
std::string NativePath(const std::string& path)
{
    return std::string(qvos::StripTrailingSeparators(qvos::ToNativeSeparators(path)));
}

// The folder and the name pattern of a mask; the folder is "." for a bare pattern.
std::pair<std::string, std::string> SplitMask(const std::string& mask)
{
    const std::string m = qvos::ToNativeSeparators(mask);
    const std::size_t p = m.rfind('/');
    if (p == std::string::npos)
        return {".", m};
    return {p == 0 ? "/" : m.substr(0, p), m.substr(p + 1)};
}

bool HasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

// Entries of the mask's folder that match its pattern, never "." or "..", sorted by name
// without regard to case.
std::vector<Entry> Enumerate(const std::string& mask)
{
    const auto [folder, pattern] = SplitMask(mask);
    std::vector<Entry> out;
    // A mask ending in a separator has an empty pattern and lists nothing.
    if (pattern.empty())
        return out;
    std::error_code ec;
    // A folder that cannot be opened, or an error part-way through, sets ec and ends the walk with
    // what was gathered so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!qvbase::MatchesMask(name, pattern))
            continue;
        std::error_code sec;
        // directory_entry::is_directory follows links, so a link to a folder is marked a folder.
        // On error it reports false, and the entry is taken for a file.
        const bool isDir = it->is_directory(sec);
        out.push_back({name, it->path().string(), isDir});
    }
    // Upper-cased names decide the order and the exact name breaks ties, so the order does not
    // depend on the directory. For example, "Model.db" comes before "modelBK.db" because '.' sorts
    // before 'B'.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        const std::string ua = qvbase::UpperCase(a.name), ub = qvbase::UpperCase(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return out;
}

// A path a delete, clear or move may act on: absolute, not the root, and with no "." or ".."
// component that could lead it out of the place it names.
bool SafeTarget(const std::string& path)
{
    const std::string p = qvos::ToNativeSeparators(path);
    if (!qvos::IsSafeDestructivePath(p))
        return false;
    // Iterating an fs::path yields its components, so "/a/../b" shows ".." and is refused.
    for (const fs::path& part : fs::path(p))
        if (part == "." || part == "..")
            return false;
    return true;
}

bool RemoveEntry(const std::string& path, bool isDir)
{
    std::error_code ec;
    // remove_all reports failure as (uintmax_t)-1 and also sets ec, and both are checked. remove
    // returns false for a missing entry, which counts as failure.
    if (isDir)
        return fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec;
    return fs::remove(path, ec) && !ec;
}

// Deletes the path, or the entries its last component matches when that holds wildcards.
bool DeleteMatching(const std::string& pathOrMask, bool filesOnly)
{
    // Trailing separators are stripped first, so "/d/gone/" splits into folder "/d" and name
    // "gone" and is handled as a plain path.
    const std::string path = NativePath(pathOrMask);
    const auto [folder, pattern] = SplitMask(path);
    // Without a wildcard the whole path is removed: a folder with everything below it, or a file
    // or link by itself.
    if (!HasWildcard(pattern)) {
        if (!SafeTarget(path))
            return false;
        std::error_code ec;
        // symlink_status looks at the link and not its target, so a link to a folder is removed as
        // a link and never through remove_all.
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::exists(st))
            return false;
        return RemoveEntry(path, fs::is_directory(st));
    }
    std::error_code ec;
    // The folder holding the wildcards must itself pass SafeTarget and exist. A bare mask such as
    // "*.db" has folder ".", so it is refused.
    if (!SafeTarget(folder) || !fs::is_directory(folder, ec))
        return false;
    bool ok = true;
    for (const Entry& e : Enumerate(path)) {
        if (e.isDir && filesOnly)
            continue;
        // A link to a folder goes as a link: a delete never leaves the folder it was given.
        std::error_code lec;
        const bool realDir = fs::is_directory(fs::symlink_status(e.path, lec));
        // ok goes last so every entry is still tried after one fails; the result is false if any
        // failed.
        ok = RemoveEntry(e.path, realDir) && ok;
    }
    return ok;
}

// Tells whether inner equals outer or lies below it, after both are made canonical as far as they
// exist. mismatch walks outer's components against inner's, and outer is a prefix when it runs out
// first. Example: outer "/s" with inner "/s/sub" gives true, while inner "/s2" gives false.
bool Inside(const fs::path& inner, const fs::path& outer)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(inner, ec);
    const fs::path b = fs::weakly_canonical(outer, ec);
    const auto [ib, ia] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    // A trailing separator of the outer folder leaves an empty last component.
    return ib == b.end() || (ib->empty() && std::next(ib) == b.end());
}

bool CopyEntry(const std::string& from, const std::string& to, bool isDir)
{
    std::error_code ec;
    if (isDir) {
        if (Inside(to, from))
            return false; // a folder copied into itself would never end
        // copy_symlinks copies links as links rather than the files they name. overwrite_existing
        // replaces files already present, and recursive takes the whole tree.
        fs::copy(from, to,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                     fs::copy_options::copy_symlinks,
                 ec);
    } else {
        fs::copy(from, to, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
                 ec);
    }
    return !ec;
}

// The same instant as calendar fields for text and as a TDateTime day count, both in local time.
struct LocalTime {
    std::tm tm{};
    TDateTime value = 0;
};

bool ToLocal(const timespec& ts, LocalTime& out)
{
    const std::time_t t = ts.tv_sec;
    if (!localtime_r(&t, &out.tm))
        return false;
    // Whole milliseconds are cut from the nanoseconds by integer division. The UTC offset is added
    // before dividing by 86400 seconds, so the day count is local, and t = 0 at offset 0 gives
    // 25569.0. A local time of 14:05 adds 845 / 1440 ≈ 0.5868 to the day.
    const double ms = static_cast<double>(ts.tv_nsec / 1000000);
    out.value = (static_cast<double>(t) + static_cast<double>(out.tm.tm_gmtoff)) / 86400.0 +
                25569.0 + ms / 86400000.0;
    return true;
}

// tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900. Example: 12 March 2007 at
// 14:05 with '.' gives "12.03.2007 14.05".
std::string TimeText(const std::tm& tm, char timeSeparator)
{
    return fmt::format("{:02d}.{:02d}.{:04d} {:02d}{}{:02d}", tm.tm_mday, tm.tm_mon + 1,
                       tm.tm_year + 1900, tm.tm_hour, timeSeparator, tm.tm_min);
}

bool FileTime(const std::string& name, LocalTime& out)
{
    struct stat st {
    };
    // Folders are refused, so only file times come back.
    if (::stat(qvos::ToNativeSeparators(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ToLocal(st.st_mtim, out);
}

bool FolderCreationTime(const std::string& folder, LocalTime& out)
{
    struct statx sx {
    };
    const std::string path = qvos::ToNativeSeparators(folder);
    // STATX_BTIME asks for the birth time; stx_mask tells which fields the file system actually
    // filled.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_TYPE, &sx) != 0 ||
        !S_ISDIR(sx.stx_mode))
        return false;
    // File systems that keep no birth time give the last change of the folder instead.
    const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    // The statx seconds and nanoseconds are put into a timespec so that ToLocal serves both
    // readers.
    return ToLocal(timespec{static_cast<std::time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)}, out);
}

// The two Store overloads let ReadTime produce either the day count or the text with '.' between
// hours and minutes.
void Store(const LocalTime& t, TDateTime& out)
{
    out = t.value;
}
void Store(const LocalTime& t, std::string& out)
{
    out = TimeText(t.tm, '.');
}

// The time as value or as "dd.mm.yyyy hh.nn"; out untouched on failure.
template <typename Out>
bool ReadTime(bool (*read)(const std::string&, LocalTime&), const std::string& path, Out& out)
{
    LocalTime t;
    if (!read(path, t))
        return false;
    Store(t, out);
    return true;
}

// Upper-cased components without the root and without the empty part left by a trailing separator,
// so neither case nor a trailing "/" affects F_IsInDir.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> out;
    for (const fs::path& part : fs::path(qvos::ToNativeSeparators(path)))
        if (!part.empty() && part != "/")
            out.push_back(qvbase::UpperCase(part.string()));
    return out;
}

} // namespace

namespace qvbase
{

bool MatchesMask(std::string_view name, std::string_view pattern)
{
    if (name == "." || name == "..")
        return false;
    const std::string n = UpperCase(name), p = UpperCase(pattern);
    const auto nc = Characters(n);
    // The plain match comes first, and the two fallbacks below apply only to names without a dot.
    // Example: "MODEL" fails against "MODEL.*" here, then the ".*" is cut and "MODEL" matches.
    if (Match(nc, 0, Characters(p), 0))
        return true;
    // "name.*" also takes "name", and "name." takes only names without an extension.
    const bool noExtension = n.find('.') == std::string::npos;
    if (noExtension && p.size() >= 2 && p.ends_with(".*"))
        return Match(nc, 0, Characters(std::string_view(p).substr(0, p.size() - 2)), 0);
    // Example: "X" against "*." matches "*" once the dot is cut, while "X.TXT" has a dot and is
    // refused.
    if (noExtension && p.size() >= 1 && p.back() == '.')
        return Match(nc, 0, Characters(std::string_view(p).substr(0, p.size() - 1)), 0);
    return false;
}

} // namespace qvbase

std::string F_GetPathName(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        throw std::out_of_range("F_GetPathName: empty folder");
    std::string path = qvos::ToNativeSeparators(folder);
    // A separator is added only when missing, and separators leading the name are removed, so
    // "/a/" with "b.db" gives "/a/b.db".
    if (path.back() != '/')
        path += '/';
    std::string n = qvos::ToNativeSeparators(name);
    while (!n.empty() && n.front() == '/')
        n.erase(0, 1);
    return path + n;
}

bool F_IsInDir(const std::string& fileName, const std::string& folder)
{
    // A bare name without separators is looked up on disk inside the folder. An empty folder gives
    // false before F_GetPathName could throw.
    if (qvos::ToNativeSeparators(fileName).find('/') == std::string::npos) {
        if (folder.empty())
            return false;
        std::error_code ec;
        return fs::exists(F_GetPathName(folder, fileName), ec);
    }
    // Whole components, so "/p/model 1" is not taken to hold "/p/model 10/x".
    const std::vector<std::string> file = Components(fileName), dir = Components(folder);
    if (dir.empty() || dir.size() > file.size())
        return false;
    // The folder's components must appear as a consecutive run anywhere in the file's components.
    // For example, [P, MODEL 1] is found in [P, MODEL 1, X.DB] but not in [P, MODEL 10, X.DB].
    return std::search(file.begin(), file.end(), dir.begin(), dir.end()) != file.end();
}

std::uint64_t F_GetFileSize(const std::string& name)
{
    struct stat st {
    };
    // Missing entries and folders both give kUnknownFileSize.
    if (::stat(qvos::ToNativeSeparators(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return kUnknownFileSize;
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t F_GetAvailDiskSpace(const std::string& folder)
{
    struct statvfs sv {
    };
    if (::statvfs(qvos::ToNativeSeparators(folder).c_str(), &sv) != 0)
        return kUnknownFileSize;
    // f_bavail counts blocks free to unprivileged users, and f_frsize is the block unit for those
    // counts.
    return static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
}

bool F_CanCopyFile(const std::string& fileName, const std::string& folder)
{
    const std::uint64_t size = F_GetFileSize(fileName);
    const std::uint64_t free = F_GetAvailDiskSpace(folder);
    // A 4096-byte margin is required, and either unknown value refuses. For example, a 2500-byte
    // file needs more than 6596 bytes free.
    return size != kUnknownFileSize && free != kUnknownFileSize && size + 4096 < free;
}

bool F_GetFileTime(const std::string& name, TDateTime& time)
{
    return ReadTime(FileTime, name, time);
}

bool F_GetFileTimeStr(const std::string& name, std::string& text)
{
    return ReadTime(FileTime, name, text);
}

bool F_GetDirCreationTime(const std::string& folder, TDateTime& time)
{
    return ReadTime(FolderCreationTime, folder, time);
}

bool F_GetDirCreationTime(const std::string& folder, std::string& text)
{
    return ReadTime(FolderCreationTime, folder, text);
}

bool F_DeleteDirectory(const std::string& folder, bool /*quiet*/)
{
    // A plain path deletes the folder whole, while a path whose last part holds wildcards deletes
    // the matching entries.
    return DeleteMatching(folder, false);
}

bool F_DeleteDirectories(const std::string& folders, bool quiet)
{
    // Forwards the same string unchanged, so it handles one path or one mask.
    return F_DeleteDirectory(folders, quiet);
}

bool F_ClearDirectory(const std::string& folderOrMask, bool filesOnly, bool /*quiet*/)
{
    if (folderOrMask.empty())
        return false;
    std::string mask = qvos::ToNativeSeparators(folderOrMask);
    // Only '*' marks the text as a mask; anything else, even with '?', is taken as a folder. The
    // "*.*" appended to a folder matches every name, so the folder is emptied but stays.
    if (mask.find('*') == std::string::npos)
        mask = F_GetPathName(mask, "*.*");
    return DeleteMatching(mask, filesOnly);
}

bool F_CopyDirFiles(const std::string& sourceFolderOrMask, const std::string& targetFolder,
                    bool filesOnly)
{
    if (sourceFolderOrMask.empty() || targetFolder.empty())
        return false;
    std::string mask = qvos::ToNativeSeparators(sourceFolderOrMask);
    if (mask.find('*') == std::string::npos)
        mask = F_GetPathName(mask, "*.*");
    std::error_code ec;
    // The source folder must exist before the target is created, so a missing source leaves no
    // empty target behind.
    if (!fs::is_directory(SplitMask(mask).first, ec))
        return false;
    const std::string target = NativePath(targetFolder);
    // create_directories also makes missing parents. Its error is ignored, and the is_directory
    // check that follows decides.
    fs::create_directories(target, ec);
    if (!fs::is_directory(target, ec))
        return false;
    bool ok = true;
    for (const Entry& e : Enumerate(mask)) {
        if (e.isDir && filesOnly)
            continue;
        // Each entry lands under its own name in the target, and ok goes last so one failure does
        // not stop the rest.
        ok = CopyEntry(e.path, F_GetPathName(target, e.name), e.isDir) && ok;
    }
    return ok;
}

bool F_DeleteFiles(const std::string& mask)
{
    // An empty mask is refused here, before DeleteMatching sees it.
    return !mask.empty() && DeleteMatching(mask, false);
}

bool F_CopyDirectory(const std::string& sourceFolder, const std::string& targetFolder)
{
    if (sourceFolder.empty() || targetFolder.empty())
        return false;
    const std::string source = NativePath(sourceFolder);
    std::string target = NativePath(targetFolder);
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return false;
    // NativePath has stripped trailing separators, so filename() gives the source's last name
    // rather than an empty one. Example: source "/s" with an existing target "/t" copies into
    // "/t/s".
    if (fs::is_directory(target, ec))
        target = F_GetPathName(target, fs::path(source).filename().string());
    return CopyEntry(source, target, true);
}

bool F_RenameDirectory(const std::string& oldName, const std::string& newName)
{
    // Names that differ only in case are refused before anything is touched.
    if (qvbase::UpperCase(oldName) == qvbase::UpperCase(newName))
        return false;
    const std::string from = NativePath(oldName);
    const std::string to = NativePath(newName);
    // Both ends must pass SafeTarget, so relative names are refused; trailing separators were
    // already stripped by NativePath.
    if (!SafeTarget(from) || !SafeTarget(to))
        return false;
    // Never over an existing entry.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool F_CopyFile(const std::string& fileName, const std::string& folder)
{
    if (fileName.empty() || folder.empty())
        return false;
    const std::string source = qvos::ToNativeSeparators(fileName);
    std::error_code ec;
    // Only regular files are copied; a folder or a missing source fails.
    if (!fs::is_regular_file(source, ec))
        return false;
    const std::string target = F_GetPathName(folder, fs::path(source).filename().string());
    // A file of the same name in the folder is replaced. copy_file reports an error when source
    // and target are the same file.
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool F_FileExists(const std::string& mask)
{
    // A missing folder yields no entries; the first match that is not a folder ends the search.
    for (const Entry& e : Enumerate(mask))
        if (!e.isDir)
            return true;
    return false;
}

bool F_HasFolderFiles(const std::string& folder, const std::string& mask)
{
    return !folder.empty() && F_FileExists(F_GetPathName(folder, mask));
}

bool F_HasSubFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    // Folders whose names begin with '.' are not counted, so a folder holding only ".git" has no
    // sub-folders.
    for (const Entry& e : Enumerate(F_GetPathName(folder, "*.*")))
        if (e.isDir && e.name.front() != '.')
            return true;
    return false;
}

bool F_IsFolderEmpty(const std::string& folder)
{
    // Files whose names begin with '.' still count, since "*.*" matches them, while such folders
    // do not.
    return !F_HasFolderFiles(folder, "*.*") && !F_HasSubFolders(folder);
}

int F_AppendFileList(const std::string& mask, BCStringList* list, bool withTime, bool withSize)
{
    // The text after the last '|' becomes the upper-cased exclusion. For example, "*.db|bk" lists
    // "*.db" but drops "modelBK.db".
    std::string pattern = mask, exclusion;
    if (const std::size_t bar = mask.rfind('|'); bar != std::string::npos) {
        pattern = mask.substr(0, bar);
        exclusion = qvbase::UpperCase(mask.substr(bar + 1));
    }
    // "*.db" lists tables only: the extension must have the mask's length.
    std::size_t extLength = std::string::npos;
    const std::string namePattern = SplitMask(pattern).second;
    // Only an extension without '*' sets the length. Names without a dot, or with another
    // extension length, are then skipped.
    if (const std::size_t dot = namePattern.rfind('.'); dot != std::string::npos) {
        const std::string ext = namePattern.substr(dot + 1);
        if (ext.find('*') == std::string::npos)
            extLength = ext.size();
    }
    int count = 0;
    for (const Entry& e : Enumerate(pattern)) {
        if (e.isDir)
            continue;
        if (extLength != std::string::npos) {
            const std::size_t dot = e.name.rfind('.');
            if (dot == std::string::npos || e.name.size() - dot - 1 != extLength)
                continue;
        }
        if (!exclusion.empty() && qvbase::UpperCase(e.name).find(exclusion) != std::string::npos)
            continue;
        ++count;
        // With no list the entries are only counted.
        if (!list)
            continue;
        std::string text = e.name;
        // The '/' goes in even when the time can't be read, so the size part keeps its place.
        if (withTime) {
            LocalTime t;
            text += '/';
            if (FileTime(e.path, t))
                text += TimeText(t.tm, ':');
        }
        if (withSize) {
            const std::uint64_t size = F_GetFileSize(e.path);
            text += '/';
            // An unknown size counts as 0. For example, 2500 bytes gives 2500 / 1024 + 1 = 3 K,
            // and an empty file gives 1 K.
            text += std::to_string((size == kUnknownFileSize ? 0 : size / 1024) + 1);
            text += " K";
        }
        list->Add(text);
    }
    return count;
}

int F_GetFileList(const std::string& mask, BCStringList* list, bool withTime, bool withSize)
{
    // The list is emptied first, so a mask that matches nothing leaves it empty.
    if (list)
        list->Clear();
    return F_AppendFileList(mask, list, withTime, withSize);
}

int F_GetDirList(const std::string& mask, BCStringList* list)
{
    if (list)
        list->Clear();
    int count = 0;
    for (const Entry& e : Enumerate(mask)) {
        // Only folders are listed, and those whose names start with '.' are left out.
        if (!e.isDir || e.name.front() == '.')
            continue;
        ++count;
        if (list)
            list->Add(e.name);
    }
    return count;
}

int F_GetDirListEx(const std::string& mask, BCStringList& list)
{
    const int count = F_GetDirList(mask, &list);
    // With no folders listed there is nothing to add times to.
    if (count == 0)
        return 0;
    const std::string folder = SplitMask(mask).first;
    for (std::string& entry : list) {
        LocalTime t;
        // Each listed name is joined to the mask's folder to read its creation time. The '/' is
        // added even when that read fails.
        const bool known = FolderCreationTime(F_GetPathName(folder, entry), t);
        entry += '/';
        if (known)
            entry += TimeText(t.tm, '.');
    }
    return count;
}
