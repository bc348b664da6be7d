#include "platform/os/node_lock.h"

#include "platform/os/text_core.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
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

// A lock handed on by the program that started this one, for this folder.
int InheritedLock(const std::string& folder)
{
    const char* names = std::getenv(detail::kNodeLocksVariable);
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
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
    }
    return -1;
}

} // namespace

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

void NodeHold::Release()
{
    if (folder_.empty())
        return;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    auto it = Registry().find(folder_);
    if (it != Registry().end() && --it->second.count == 0) {
        ::close(it->second.fd); // drops the lock
        Registry().erase(it);
    }
    folder_.clear();
}

NodeHold HoldNode(const std::string& folder, int waitMs, std::string* reason, bool* busy)
{
    if (busy != nullptr)
        *busy = false;
    const std::string resolved = ResolveNodeFolder(folder);
    if (resolved.empty()) {
        if (reason != nullptr)
            *reason = "the node folder " + folder + " does not exist";
        return {};
    }
    std::lock_guard<std::mutex> guard(RegistryMutex());
    auto it = Registry().find(resolved);
    if (it != Registry().end()) {
        ++it->second.count;
        return NodeHold(resolved);
    }
    int fd = InheritedLock(resolved);
    if (fd < 0) {
        const std::string path = LockPath(resolved);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (reason != nullptr)
                *reason = (errno == ELOOP ? "the node's lock file " + path + " is a link"
                                          : "cannot open the node's lock file " + path + ": " +
                                                std::generic_category().message(errno));
            return {};
        }
        // Tests cut the wait short.
        if (const char* cap = std::getenv("QUORVEL_NODE_LOCK_WAIT_MS"))
            waitMs = std::min(waitMs, ParseInt32(cap).value_or(waitMs));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
                const bool held = errno == EWOULDBLOCK;
                if (busy != nullptr)
                    *busy = held;
                if (reason != nullptr)
                    *reason = held ? NodeBusyText(resolved, HolderOf(fd))
                                   : "cannot lock " + path + ": " +
                                         std::generic_category().message(errno);
                ::close(fd);
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Who holds the node, for the message another program shows.
        const std::string me = ProgramName() + " " + std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, me.data(), me.size(), 0) < 0) {
            // The text only serves the message of another program; the lock is what counts.
        }
    }
    Registry()[resolved] = HeldLock{fd, 1};
    return NodeHold(resolved);
}

bool HoldsNode(const std::string& folder)
{
    const std::string resolved = ResolveNodeFolder(folder);
    std::lock_guard<std::mutex> guard(RegistryMutex());
    return !resolved.empty() && Registry().count(resolved) != 0;
}

namespace detail
{

std::vector<std::pair<int, std::string>> HeldNodeLocks()
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    std::vector<std::pair<int, std::string>> held;
    for (const auto& [folder, lock] : Registry())
        held.emplace_back(lock.fd, folder);
    return held;
}

} // namespace detail

} // namespace qvos
