#include "platform/os/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvos
{

namespace
{

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
// Room left in a file name for the temporary name's prefix and suffix.
constexpr std::size_t kMaxBaseInTempName = 200;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path at the end of the link chain starting at `path` (`path` itself when it is no link);
// a dangling link gives the path it points to. 0 or the errno of the failure.
int ResolveLinks(const std::string& path, std::string* resolved)
{
    std::string p = path;
    for (int hops = 0;; ++hops) {
        struct stat st {
        };
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            break;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops == kMaxLinkHops)
            return ELOOP;
        std::vector<char> buf(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
        ssize_t n;
        for (;;) {
            n = ::readlink(p.c_str(), buf.data(), buf.size());
            if (n < 0)
                return errno;
            if (static_cast<std::size_t>(n) < buf.size())
                break;
            buf.resize(buf.size() * 2);
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        p = link.starts_with('/') ? link : FolderOf(p) + "/" + link;
    }
    *resolved = p;
    return 0;
}

// What stands between a temporary file's name and its writer's process number.
constexpr std::string_view kTempMark = ".tmp";

// A name for the temporary file that no other writer of the same file uses.
std::string TempName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    std::string name = NameOf(target).substr(0, kMaxBaseInTempName);
    return FolderOf(target) + "/." + name + std::string(kTempMark) + std::to_string(::getpid()) +
           "-" + std::to_string(counter.fetch_add(1));
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::string NodeFileNotPlainText(const std::string& file, bool link, std::string_view what,
                                 std::string_view copy, std::string_view then)
{
    return "The node's " + std::string(what) + " " + file +
           (link ? " is a link: " : " is not a file: ") + std::string(kNodeFilesArePlain) +
           ". Put a copy of " + std::string(copy) + " in its place, then " + std::string(then) +
           ".";
}

std::string NodeFileRefusal(const std::string& path)
{
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return NodeFileNotPlainText(path, S_ISLNK(st.st_mode));
}

int OpenNodeFileForReading(const std::string& path, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (refusal) {
            *refusal = NodeFileRefusal(path);
            // Replaced by a plain file since it was opened: still told as what was opened.
            if (refusal->empty())
                *refusal = NodeFileNotPlainText(path, false);
        }
        errno = EINVAL;
        return -1;
    }
    // A plain file is read as any other: blocking reads never wait on one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<std::string> ReadAndClose(int fd)
{
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::optional<std::string> ReadNodeFile(const std::string& path, std::string* refusal)
{
    const int fd = OpenNodeFileForReading(path, refusal);
    if (fd < 0)
        return std::nullopt;
    return ReadAndClose(fd);
}

bool IsNodeFileRefusal(std::string_view reason)
{
    return reason.find(kNodeFilesArePlain) != std::string_view::npos;
}

AtomicFile::~AtomicFile()
{
    Discard();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})), error_(std::move(other.error_)),
      failed_(other.failed_), direct_(other.direct_)
{
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    if (this != &other) {
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
        error_ = std::move(other.error_);
        failed_ = other.failed_;
        direct_ = other.direct_;
    }
    return *this;
}

bool AtomicFile::Fail(std::string_view step, const std::string& path, int err)
{
    error_ = std::string(step) + " " + path + ": " + std::system_category().message(err);
    failed_ = true;
    return false;
}

void AtomicFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

bool AtomicFile::Open(const std::string& path, const AtomicFileOptions& options)
{
    Discard();
    error_.clear();
    failed_ = false;
    direct_ = false;
    target_ = path;
    if (options.links == LinkPolicy::kFollow) {
        if (const int err = ResolveLinks(path, &target_))
            return Fail("cannot follow the link", path, err);
    }

    struct stat st {
    };
    bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return Fail("cannot examine", target_, errno);
    if (exists && S_ISDIR(st.st_mode))
        return Fail("cannot replace", target_, EISDIR);
    // A node's file: a link would lead out of the node, and a pipe would hold the writer until
    // someone reads it.
    if (options.links == LinkPolicy::kRefuse) {
        if (std::string refusal = NodeFileRefusal(path); !refusal.empty()) {
            error_ = std::move(refusal);
            failed_ = true;
            return false;
        }
    }
    // A link replaced by the file (LinkPolicy::kReplace) passes on no permissions.
    if (exists && S_ISLNK(st.st_mode))
        exists = false;
    // A pipe or a device (/dev/null, a terminal) cannot be replaced: the bytes go straight to it.
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return Fail("cannot open", target_, errno);
        direct_ = true;
        return true;
    }

    const mode_t create_mode = exists ? (st.st_mode & 0777) : options.new_file_mode;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string temp = TempName(target_);
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd_ >= 0)
            temp_ = temp;
        else if (errno != EEXIST || attempt == 100)
            return Fail("cannot create a temporary file for", target_, errno);
    }
    if (exists) {
        // Ownership first: changing it clears the set-user and set-group bits. Only root may
        // give a file away, so anyone else's copy simply becomes theirs, as with any editor.
        struct stat own {
        };
        if (::fstat(fd_, &own) == 0 && (own.st_uid != st.st_uid || own.st_gid != st.st_gid) &&
            ::fchown(fd_, st.st_uid, st.st_gid) != 0 && errno != EPERM) {
            const int err = errno;
            const std::string temp = temp_;
            Discard();
            return Fail("cannot set the owner of", temp, err);
        }
        if (::fchmod(fd_, st.st_mode & 07777) != 0) {
            const int err = errno;
            const std::string temp = temp_;
            Discard();
            return Fail("cannot set the permissions of", temp, err);
        }
    }
    return true;
}

bool AtomicFile::Write(std::string_view bytes)
{
    if (failed_)
        return false;
    if (fd_ < 0) {
        error_ = "no file is open for writing";
        failed_ = true;
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail("cannot write", target_, errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size)
{
    return Write(std::string_view(static_cast<const char*>(data), size));
}

bool AtomicFile::Commit()
{
    if (fd_ < 0) {
        if (!failed_)
            error_ = "no file is open for writing";
        failed_ = true;
        return false;
    }
    if (failed_) {
        Discard();
        return false;
    }
    if (direct_) {
        if (::close(std::exchange(fd_, -1)) != 0)
            return Fail("cannot close", target_, errno);
        return true;
    }
    const auto fail_and_discard = [this](std::string_view step, const std::string& path) {
        const int err = errno;
        Fail(step, path, err);
        Discard();
        return false;
    };
    if (::fsync(fd_) != 0)
        return fail_and_discard("cannot sync", target_);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return fail_and_discard("cannot close", target_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail_and_discard("cannot rename the temporary file over", target_);
    temp_.clear();

    // The rename lasts a crash only once the folder is synced; file systems that cannot sync a
    // folder say EINVAL and need no such step.
    const std::string folder = FolderOf(target_);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return Fail("cannot open the folder", folder, errno);
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(dir);
    if (!synced)
        return Fail("cannot sync the folder", folder, err);
    return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error)
{
    return WriteFileAtomic(path, bytes, AtomicFileOptions{}, error);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes,
                     const AtomicFileOptions& options, std::string* error)
{
    AtomicFile file;
    const bool ok = file.Open(path, options) && file.Write(bytes) && file.Commit();
    if (!ok && error)
        *error = file.Error();
    return ok;
}

std::optional<pid_t> AtomicTempWriter(std::string_view fileName)
{
    const auto mark = fileName.rfind(kTempMark);
    if (!fileName.starts_with('.') || mark == std::string_view::npos || mark < 2)
        return std::nullopt;
    const std::string_view rest = fileName.substr(mark + kTempMark.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) ||
        !AllDigits(rest.substr(dash + 1)) || dash > 9)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

} // namespace qvos
