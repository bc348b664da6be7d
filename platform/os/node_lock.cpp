#include "platform/os/node_lock.h"

#include "platform/os/text_core.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qvos
{

namespace
{

struct HeldLock {
    int fd = -1;
    int count = 0;
    bool shared = false; // held for reading
};

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, HeldLock>& Registry()
{
    static std::map<std::string, HeldLock> held;
    return held;
}

std::string LockPath(const std::string& folder)
{
    return folder + "/" + kNodeLockName;
}

std::string ReaderPath(const std::string& folder, long pid)
{
    return folder + "/" + kNodeReaderPrefix + std::to_string(pid);
}

std::string ProgramName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "a suite program" : name;
}

// What the holder wrote into the lock file: "<program> <pid>".
std::string HolderOf(int fd)
{
    char buf[256] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return {};
    std::string text(buf, static_cast<std::size_t>(n));
    text = std::string(Trim(text));
    const auto blank = text.rfind(' ');
    if (blank == std::string::npos)
        return text;
    return text.substr(0, blank) + ", process " + text.substr(blank + 1);
}

// A lock handed on by the program that started this one, for this folder, named in the
// variable; taken (flock operation) on that descriptor.
int InheritedLock(const std::string& folder, const char* variable, int operation)
{
    const char* names = std::getenv(variable);
    if (names == nullptr)
        return -1;
    struct stat lockFile {
    };
    if (::lstat(LockPath(folder).c_str(), &lockFile) != 0)
        return -1;
    std::string_view rest(names);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto colon = item.find(':');
        if (colon == std::string_view::npos || item.substr(colon + 1) != folder)
            continue;
        const auto parsed = ParseInt32(item.substr(0, colon));
        if (!parsed || *parsed < 3)
            continue;
        const int fd = *parsed;
        // Only a descriptor that really is this node's lock file counts.
        struct stat st {
        };
        if (::fstat(fd, &st) != 0 || st.st_dev != lockFile.st_dev || st.st_ino != lockFile.st_ino)
            continue;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (::flock(fd, operation | LOCK_NB) == 0)
            return fd;
    }
    return -1;
}

// The process number in the name of a reader's file, or 0.
long ReaderPid(std::string_view name)
{
    const std::string_view prefix = kNodeReaderPrefix;
    if (!name.starts_with(prefix))
        return 0;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return ParseInt(digits).value_or(0);
}

// The plain reader files of the folder with their process numbers; links and other kinds are
// never read nor followed.
std::vector<std::pair<long, std::string>> ReaderFiles(const std::string& folder)
{
    std::vector<std::pair<long, std::string>> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = ReaderPid(entry->d_name);
        if (pid <= 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.emplace_back(pid, path);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// The programs that read the node now, for the message of a program it refuses:
// "<program>, process <pid>, which reads it for a run", the living readers only.
std::string ReadersOf(const std::string& folder)
{
    std::string names;
    for (const auto& [pid, path] : ReaderFiles(folder)) {
        if (!detail::ProcessHasNodeLockOpen(pid, folder))
            continue;
        std::string program;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            char buf[256] = {};
            const ssize_t n = ::read(fd, buf, sizeof buf - 1);
            ::close(fd);
            if (n > 0) {
                const std::string text(Trim(std::string_view(buf, static_cast<std::size_t>(n))));
                const auto blank = text.rfind(' ');
                program = blank == std::string::npos ? text : text.substr(0, blank);
            }
        }
        if (!names.empty())
            names += "; ";
        names += (program.empty() ? std::string() : program + ", ") + "process " +
                 std::to_string(pid) + ", which reads it for a run";
    }
    return names;
}

// Removes the files of readers that are gone (killed readers leave theirs).
void RemoveDeadReaders(const std::string& folder)
{
    for (const auto& [pid, path] : ReaderFiles(folder))
        if (pid != ::getpid() && !detail::ProcessHasNodeLockOpen(pid, folder))
            ::unlink(path.c_str());
}

// Names this process as a reader of the folder: the file is made anew, never through a link.
bool WriteReaderFile(const std::string& folder, std::string* reason)
{
    const std::string path = ReaderPath(folder, ::getpid());
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (reason != nullptr)
            *reason = error == ELOOP ? "the node's reader file " + path + " is a link"
                                     : "cannot write the node's reader file " + path + ": " +
                                           std::generic_category().message(error);
        return false;
    }
    const std::string me = ProgramName() + " " + std::to_string(::getpid()) + "\n";
    const bool written = ::write(fd, me.data(), me.size()) == static_cast<ssize_t>(me.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        if (reason != nullptr)
            *reason = "cannot write the node's reader file " + path;
        return false;
    }
    return true;
}

// The lock file takes the folder's group rights, as the node's other files take its group: in
// a folder a group shares (group-writable), every member opens it to read or change the node.
// Its owner gives them also to a lock file made before for the owner alone.
void ShareLockWithFolderGroup(int fd, const std::string& folder)
{
    struct stat dir {
    }, lock{};
    if (::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_IWGRP) == 0 ||
        ::fstat(fd, &lock) != 0 || lock.st_uid != ::geteuid())
        return;
    // Not setgid, the folder gives a new file the maker's group: the folder's own, where the
    // maker is a member of it.
    if (lock.st_gid != dir.st_gid && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) == 0)
        lock.st_gid = dir.st_gid;
    const mode_t rights = S_IRGRP | S_IWGRP;
    if (lock.st_gid == dir.st_gid && (lock.st_mode & rights) != rights &&
        ::fchmod(fd, (lock.st_mode & 07777) | rights) != 0) {
        // The members then cannot take the node; the owner can, which is all it can do.
    }
}

// Whose lock file keeps this user out, and what to do: in a folder a group shares, a lock file an
// earlier build made for its owner alone is given to the group at its owner's next open.
std::string LockFileOfAnotherText(const std::string& path, const std::string& folder, int error)
{
    struct stat lock {
    }, dir{};
    if (error != EACCES || ::lstat(path.c_str(), &lock) != 0 || lock.st_uid == ::geteuid())
        return {};
    const std::string owner = FileOwnerName(path);
    // Given to the group already, it keeps out only a user outside the group.
    const bool shared = ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_IWGRP) != 0 &&
                        (lock.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP);
    return ". It is " + owner + "'s" +
           (shared ? ", made for " + owner + " alone: ask " + owner +
                         " to open the node once with any of its programs, which gives it to the "
                         "group that shares the folder, then try again"
                   : ": ask " + owner + " for the right to read and write it, then try again");
}

// Opens the node's lock file (never through a link) and takes it with the flock operation,
// trying for up to waitMs. -1 with *reason and *busy when it cannot be had.
int TakeLockFile(const std::string& resolved, int operation, int waitMs, std::string* reason,
                 bool* busy)
{
    const std::string path = LockPath(resolved);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ShareLockWithFolderGroup(fd, resolved);
    if (fd < 0) {
        const int error = errno;
        if (reason != nullptr)
            *reason = error == ELOOP ? "the node's lock file " + path + " is a link"
                                     : "cannot open the node's lock file " + path + ": " +
                                           std::generic_category().message(error) +
                                           LockFileOfAnotherText(path, resolved, error);
        return -1;
    }
    // Tests cut the wait short.
    if (const char* cap = std::getenv("QUORVEL_NODE_LOCK_WAIT_MS"))
        waitMs = std::min(waitMs, ParseInt32(cap).value_or(waitMs));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
            const bool held = errno == EWOULDBLOCK;
            if (busy != nullptr)
                *busy = held;
            if (reason != nullptr) {
                // A shared lock is held by readers, who name themselves in their files; the
                // changing program names itself in the lock file.
                std::string holder;
                if (held && operation == LOCK_EX)
                    holder = ReadersOf(resolved);
                if (held && holder.empty())
                    holder = HolderOf(fd);
                *reason =
                    held ? NodeBusyText(resolved, holder)
                         : "cannot lock " + path + ": " + std::generic_category().message(errno);
            }
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fd;
}

} // namespace

std::string FileOwnerName(const std::string& path)
{
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (const passwd* pw = ::getpwuid(st.st_uid); pw != nullptr)
        return pw->pw_name;
    return "the user of uid " + std::to_string(st.st_uid);
}

std::string ResolveNodeFolder(const std::string& folder)
{
    if (folder.empty())
        return {};
    char buf[PATH_MAX];
    if (::realpath(folder.c_str(), buf) == nullptr)
        return {};
    struct stat st {
    };
    if (::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return buf;
}

std::string NodeBusyText(const std::string& folder, const std::string& holder)
{
    return "The node " + folder + " is in use by another program" +
           (holder.empty() ? std::string() : " (" + holder + ")") +
           ": one program at a time can change a node. Close that program, then try again.";
}

NodeHold::~NodeHold()
{
    Release();
}

NodeHold& NodeHold::operator=(NodeHold&& other) noexcept
{
    if (this != &other) {
        Release();
        folder_ = std::exchange(other.folder_, {});
    }
    return *this;
}

namespace
{
// The start of taking a hold of either kind: the folder resolved, or empty with the reason.
std::string FolderToHold(const std::string& folder, std::string* reason, bool* busy)
{
    if (busy != nullptr)
        *busy = false;
    std::string resolved = ResolveNodeFolder(folder);
    if (resolved.empty() && reason != nullptr)
        *reason = "the node folder " + folder + " does not exist";
    return resolved;
}
} // namespace

void NodeHold::Release()
{
    if (folder_.empty())
        return;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    auto it = Registry().find(folder_);
    if (it != Registry().end() && --it->second.count == 0) {
        if (it->second.shared)
            ::unlink(ReaderPath(folder_, ::getpid()).c_str());
        ::close(it->second.fd); // drops the lock
        Registry().erase(it);
    }
    folder_.clear();
}

NodeHold HoldNode(const std::string& folder, int waitMs, std::string* reason, bool* busy)
{
    const std::string resolved = FolderToHold(folder, reason, busy);
    if (resolved.empty())
        return {};
    std::lock_guard<std::mutex> guard(RegistryMutex());
    auto it = Registry().find(resolved);
    if (it != Registry().end()) {
        // This process reads the node for a run: it may not change it under its own reading
        // (and a shared flock turned exclusive is dropped first, not changed in place).
        if (it->second.shared) {
            if (busy != nullptr)
                *busy = true;
            if (reason != nullptr)
                *reason = NodeBusyText(resolved, ReadersOf(resolved));
            return {};
        }
        ++it->second.count;
        return NodeHold(resolved);
    }
    int fd = InheritedLock(resolved, detail::kNodeLocksVariable, LOCK_EX);
    if (fd < 0) {
        fd = TakeLockFile(resolved, LOCK_EX, waitMs, reason, busy);
        if (fd < 0)
            return {};
        // Who holds the node, for the message another program shows.
        const std::string me = ProgramName() + " " + std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, me.data(), me.size(), 0) < 0) {
            // The text only serves the message of another program; the lock is what counts.
        }
        // No one reads the node now: what killed readers left goes.
        RemoveDeadReaders(resolved);
    }
    Registry()[resolved] = HeldLock{fd, 1, false};
    return NodeHold(resolved);
}

NodeHold HoldNodeForReading(const std::string& folder, int waitMs, std::string* reason, bool* busy)
{
    const std::string resolved = FolderToHold(folder, reason, busy);
    if (resolved.empty())
        return {};
    std::lock_guard<std::mutex> guard(RegistryMutex());
    auto it = Registry().find(resolved);
    if (it != Registry().end()) {
        ++it->second.count;
        return NodeHold(resolved);
    }
    // A lock handed on: a reading one, else the starter's changing one, which covers reading.
    bool shared = true;
    int fd = InheritedLock(resolved, detail::kNodeReadLocksVariable, LOCK_SH);
    if (fd < 0) {
        fd = InheritedLock(resolved, detail::kNodeLocksVariable, LOCK_EX);
        shared = fd < 0;
    }
    if (fd < 0)
        fd = TakeLockFile(resolved, LOCK_SH, waitMs, reason, busy);
    if (fd < 0)
        return {};
    if (shared) {
        if (!WriteReaderFile(resolved, reason)) {
            ::close(fd);
            return {};
        }
        RemoveDeadReaders(resolved);
    }
    Registry()[resolved] = HeldLock{fd, 1, shared};
    return NodeHold(resolved);
}

bool HoldsNode(const std::string& folder)
{
    const std::string resolved = ResolveNodeFolder(folder);
    std::lock_guard<std::mutex> guard(RegistryMutex());
    const auto it = Registry().find(resolved);
    return !resolved.empty() && it != Registry().end() && !it->second.shared;
}

bool ReadsNode(const std::string& folder)
{
    const std::string resolved = ResolveNodeFolder(folder);
    std::lock_guard<std::mutex> guard(RegistryMutex());
    return !resolved.empty() && Registry().count(resolved) != 0;
}

namespace detail
{

std::vector<HeldNodeLock> HeldNodeLocks()
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    std::vector<HeldNodeLock> held;
    for (const auto& [folder, lock] : Registry())
        held.push_back(HeldNodeLock{lock.fd, folder, lock.shared});
    return held;
}

namespace
{
// Whether the thread whose state file this is has ended; one whose state cannot be read has not.
bool ThreadEnded(const std::string& stat)
{
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() &&
           (line[name + 2] == 'Z' || line[name + 2] == 'X');
}
} // namespace

bool ProcessLives(long pid)
{
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return true;
    bool seen = false;
    bool lives = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        seen = true;
        if (!ThreadEnded(tasks + "/" + entry->d_name + "/stat")) {
            lives = true;
            break;
        }
    }
    ::closedir(dir);
    return lives || !seen;
}

bool ProcessHasNodeLockOpen(long pid, const std::string& folder)
{
    // An ended process holds nothing, also while its parent has not collected it: its
    // descriptor list is closed to every user but root then, which is no sign of holding.
    if (!ProcessLives(pid))
        return false;
    struct stat lockFile {
    };
    if (::stat(LockPath(folder).c_str(), &lockFile) != 0)
        return true;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) // another user's process, or no /proc: take it as holding
        return true;
    bool open = false;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {
        };
        if (entry->d_name[0] != '.' && ::stat((fds + "/" + entry->d_name).c_str(), &st) == 0 &&
            st.st_dev == lockFile.st_dev && st.st_ino == lockFile.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(dir);
    return open;
}

} // namespace detail

} // namespace qvos
