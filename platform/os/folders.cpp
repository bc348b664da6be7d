/*
 * Finds the suite's folders on a POSIX system and guards paths given to destructive calls. The
 * program folder comes from the /proc/self/exe link, falling back to the current folder, and the
 * install root is its parent. The home and data folders follow environment variables before fixed
 * defaults. Runtime folders are made or checked through one helper, which throws a message for the
 * user unless the folder is a real directory owned by this user and left with no group or other
 * permission bits. The path helpers turn the backslashes of suite names into '/'.
 */
#include "platform/os/folders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvos
{

std::string ProgramDir()
{
    std::error_code ec;
    // When the link cannot be read, ec is set and the current folder is used instead.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return CurrentDir();
    return exe.parent_path().string();
}

std::string InstallRoot()
{
    // One level up from the program folder, e.g. /opt/qv/bin gives /opt/qv.
    return fs::path(ProgramDir()).parent_path().string();
}

std::string HomeDir()
{
    // An empty HOME counts as unset; the password entry of the real user id comes next, and "/"
    // when neither gives a folder.
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string AppDataDir()
{
    // Each variable is taken only when it is set and non-empty, in this order.
    if (const char* d = std::getenv("QUORVEL_DATA"); d && *d)
        return d;
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d)
        return d;
    return (fs::path(HomeDir()) / ".local" / "share").string();
}

namespace
{

std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

// Makes the folder mode 0700 when missing and refuses one that is not the user's own
// folder (a link, a file, another owner): endpoints and blocks below it must be private.
// The message says which folder and what is wrong with it, for the box the user sees.
std::string EnsurePrivateDir(const std::string& dir)
{
    // EEXIST is not an error: the folder may already exist, and it is then checked below just like
    // a new one.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        // errno is saved before the message is built, because building the strings may change it.
        const int error = errno;
        throw std::runtime_error("Cannot create runtime folder \"" + dir +
                                 "\": " + SystemReason(error) + ".");
    }
    struct stat st {
    };
    // lstat, not stat, so a symbolic link is seen as a link and not as the folder it points to.
    if (lstat(dir.c_str(), &st) != 0) {
        const int error = errno;
        throw std::runtime_error("Cannot read runtime folder \"" + dir +
                                 "\": " + SystemReason(error) + ".");
    }
    if (S_ISLNK(st.st_mode))
        throw std::runtime_error("Runtime folder \"" + dir +
                                 "\" is a link; it must be a folder of the user's own.");
    if (!S_ISDIR(st.st_mode))
        throw std::runtime_error("Runtime folder \"" + dir + "\" is not a folder.");
    if (st.st_uid != getuid())
        throw std::runtime_error("Runtime folder \"" + dir + "\" belongs to another user (uid " +
                                 std::to_string(st.st_uid) + ").");
    // The mode is reset to 0700 only when group or other bits are set; a failing chmod throws.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        const int error = errno;
        throw std::runtime_error("Cannot make runtime folder \"" + dir +
                                 "\" private: " + SystemReason(error) + ".");
    }
    return dir;
}

} // namespace

std::string RuntimeDir()
{
    // Without the runtime variable the folder goes under /tmp, named with the user id so that
    // users do not share it.
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
        return EnsurePrivateDir(std::string(r) + "/quorvel-rz");
    return EnsurePrivateDir("/tmp/quorvel-rz-" + std::to_string(getuid()));
}

std::string RuntimeSubDir(std::string_view name)
{
    // RuntimeDir is checked first, so the parent is private before the subfolder is made.
    return EnsurePrivateDir(RuntimeDir() + "/" + std::string(name));
}

std::string CurrentDir()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    // A current folder that cannot be read gives an empty string.
    return ec ? std::string() : p.string();
}

bool SetCurrentDir(const std::string& dir)
{
    // An empty folder is refused without calling chdir.
    return !dir.empty() && chdir(dir.c_str()) == 0;
}

std::string ToNativeSeparators(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string n = ToNativeSeparators(name);
    // Every leading separator is dropped, so "\common2.set" joins as common2.set and not as an
    // absolute path.
    while (!n.empty() && n.front() == '/')
        n.erase(0, 1);
    // The folder is a path of this system: a backslash in it is part of a folder's name.
    std::string f(folder);
    if (f.empty())
        return n;
    if (n.empty())
        return f;
    // A '/' is added only when the folder lacks one, e.g. "/p/ctrl/" and "\common2.set" give
    // "/p/ctrl/common2.set".
    if (f.back() != '/')
        f += '/';
    return f + n;
}

bool IsSafeDestructivePath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // "/", "//", "/./" and the like all name the root.
    std::error_code ec;
    // lexically_normal folds "//", "/./" and similar forms without touching the disk; trailing
    // slashes are then stripped, so every spelling of the root compares as "/".
    fs::path norm = fs::path(std::string(path)).lexically_normal();
    std::string s = norm.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s != "/" && s != "/." && s != "/..";
}

} // namespace qvos
