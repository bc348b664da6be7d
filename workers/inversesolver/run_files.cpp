/*
 * Names a node's run files from the last four names of its folder plus a hash of the project
 * folder, and creates them in the temporary folder. MakeRunBaseName walks the folder upward and
 * hashes ProjectIdentity of what is left. CreateRunFile first clears the name through
 * RemoveOldRunFile, then opens with O_EXCL and O_NOFOLLOW, so the open fails if anything takes the
 * name in between.
 */
#include "workers/inversesolver/run_files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/os/folders.h"
#include "platform/os/text_core.h"

namespace fenno
{

namespace
{

// The project folder as one text however the node folder was spelled: the resolved path
// when it exists, else the absolute path as given.
std::string ProjectIdentity(const std::string& folder)
{
    // A relative folder is joined to the current one first; realpath then resolves links and "..",
    // and when it fails the joined text is kept without its trailing separators.
    std::string absolute = folder;
    if (absolute.empty() || absolute.front() != '/')
        absolute = qvos::JoinPath(qvos::CurrentDir(), absolute);
    char resolved[PATH_MAX];
    if (realpath(absolute.c_str(), resolved) != nullptr)
        return resolved;
    return std::string(qvos::StripTrailingSeparators(absolute));
}

std::string HashText(const std::string& s)
{
    // 32-bit FNV-1a over the bytes, printed as eight hex digits with leading zeros.
    std::uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return fmt::format("{:08x}", h);
}

bool PlainNodeText(std::string_view s)
{
    for (unsigned char c : s) {
        if (!std::isalnum(c))
            return false;
    }
    return true;
}

} // namespace

std::string MakeRunBaseName(const std::string& nodeFolder)
{
    const std::string path =
        std::string(qvos::StripTrailingSeparators(qvos::ToNativeSeparators(nodeFolder)));
    // The folder still to walk is path[0, end).
    std::size_t end = path.size();
    std::string built;
    // Example: ".../proj/Model 1/Observations 2/FP 3/IP 4" yields "4", "3", "2", "1" from the
    // right, each with a "-" in front, giving "-1-2-3-4", and end stops at the slash before "Model
    // 1", so the project is ".../proj".
    for (int level = 0; level < 4; ++level) {
        const std::string_view folder(path.data(), end);
        const std::size_t slash = folder.rfind('/');
        const std::string_view name =
            slash == std::string_view::npos ? folder : folder.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return {};
        const std::size_t blank = name.rfind(' ');
        const std::string_view text =
            blank == std::string_view::npos ? std::string_view() : name.substr(blank + 1);
        if (!PlainNodeText(text))
            return {};
        built.insert(0, text);
        built.insert(0, 1, '-');
        end = slash == std::string_view::npos ? 0 : slash;
        // Reaching the root before the fourth name means too few levels. At the fourth name, end
        // becomes 0 and the project is "/", or "." for a relative path.
        if (slash == 0 && level < 3)
            return {};
    }
    const std::string project = end == 0 ? (path.front() == '/' ? "/" : ".") : path.substr(0, end);
    const std::string base = "tmp" + built + "-" + HashText(ProjectIdentity(project));
    return base.size() <= kMaxRunBaseName ? base : std::string();
}

bool RemoveOldRunFile(const std::string& path)
{
    struct stat st {
    };
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    // lstat does not follow links, so a link is removed whoever owns it. Anything else must be a
    // regular file of the effective user. A name that is already gone counts as removed.
    const bool ours = S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (!ours && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

int CreateRunFile(const std::string& path)
{
    if (!RemoveOldRunFile(path))
        return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace fenno
