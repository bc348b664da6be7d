#include "platform/os/shared_block.h"

#include "platform/os/folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qvos
{

namespace
{

// A reader probing a lock holds it for a moment only; a creator that finds the lock taken
// tries again for this long before it takes the holder for a live creator.
constexpr auto kProbeGrace = std::chrono::milliseconds(100);

class Fd
{
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release()
    {
        const int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

constexpr std::string_view kLockSuffix = ".lock";

bool OwnedByUser(int fd, struct stat* st)
{
    return ::fstat(fd, st) == 0 && st->st_uid == ::getuid() && S_ISREG(st->st_mode) &&
           (st->st_mode & 077) == 0;
}

Fd OpenLockFile(const std::string& blockPath)
{
    Fd lock(::open((blockPath + std::string(kLockSuffix)).c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat st {
    };
    if (lock && !OwnedByUser(lock.get(), &st))
        lock.reset();
    return lock;
}

// True when a live creator holds the block's lock.
bool CreatorAlive(const std::string& blockPath)
{
    Fd lock = OpenLockFile(blockPath);
    if (!lock)
        return false;
    if (::flock(lock.get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(lock.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// Takes the creator's lock; false when a live creator holds it.
bool TakeCreatorLock(const Fd& lock)
{
    const auto deadline = std::chrono::steady_clock::now() + kProbeGrace;
    for (;;) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Creates the block's file; only the holder of the creator's lock calls it, so a file of the
// name is a stale block of a dead creator (or whatever else took the name) and is replaced.
Fd CreateBlockFile(const std::string& path)
{
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    Fd fd(::open(path.c_str(), kFlags, 0600));
    if (!fd && errno == EEXIST && ::unlink(path.c_str()) == 0)
        fd = Fd(::open(path.c_str(), kFlags, 0600));
    return fd;
}

} // namespace

struct SharedBlock::Impl {
    std::string name;
    std::string path;
    Fd lock; // held by the creator only
    std::byte* map = nullptr;
    std::size_t size = 0;
    bool creator = false;
    bool writable = false;

    ~Impl()
    {
        if (map)
            ::munmap(map, size);
        // Unlink before the lock goes, so that a block whose lock is free is never live.
        if (creator)
            ::unlink(path.c_str());
    }

    bool Map(int fd, std::size_t bytes, bool write)
    {
        size = bytes;
        writable = write;
        if (bytes == 0)
            return true;
        void* p =
            ::mmap(nullptr, bytes, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            return false;
        map = static_cast<std::byte*>(p);
        return true;
    }
};

std::string SharedBlockPath(std::string_view name)
{
    // A name ending in the lock's suffix would be another block's lock file.
    if (name.empty() || name.size() > 200 || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || name == "." || name == ".." ||
        name.ends_with(kLockSuffix))
        return {};
    try {
        return RuntimeSubDir("shm") + "/" + std::string(name);
    } catch (const std::runtime_error&) {
        return {};
    }
}

SharedBlock::SharedBlock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SharedBlock::~SharedBlock() = default;

std::unique_ptr<SharedBlock> SharedBlock::Create(std::string_view name, const void* data,
                                                 std::size_t size, bool onlyIfNew)
{
    auto impl = std::make_unique<Impl>();
    impl->name = std::string(name);
    impl->path = SharedBlockPath(name);
    if (impl->path.empty())
        return nullptr;
    Fd lock = OpenLockFile(impl->path);
    if (!lock)
        return nullptr;
    const bool own = TakeCreatorLock(lock);
    if (own)
        impl->lock = std::move(lock); // released only after the destructor unlinked the object
    if (!own) {
        if (onlyIfNew)
            return nullptr;
        // The first creator keeps the block; this caller only writes into it.
        auto existing = Open(name, Access::ReadWrite);
        if (!existing)
            return nullptr;
        const std::size_t n = std::min(size, existing->size());
        if (data && n > 0)
            std::memcpy(existing->data(), data, n);
        return existing;
    }
    Fd fd = CreateBlockFile(impl->path);
    if (!fd)
        return nullptr;
    impl->creator = true; // from here on the destructor removes the file
    struct stat st {
    };
    if (!OwnedByUser(fd.get(), &st) || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0 ||
        !impl->Map(fd.get(), size, true))
        return nullptr;
    if (size > 0) {
        if (data)
            std::memcpy(impl->map, data, size);
        else
            std::memset(impl->map, 0, size);
    }
    return std::unique_ptr<SharedBlock>(new SharedBlock(std::move(impl)));
}

std::unique_ptr<SharedBlock> SharedBlock::Open(std::string_view name, Access access)
{
    auto impl = std::make_unique<Impl>();
    impl->name = std::string(name);
    impl->path = SharedBlockPath(name);
    if (impl->path.empty())
        return nullptr;
    const bool write = access == Access::ReadWrite;
    Fd fd(::open(impl->path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return nullptr;
    struct stat st {
    };
    if (!OwnedByUser(fd.get(), &st) || !CreatorAlive(impl->path))
        return nullptr;
    if (!impl->Map(fd.get(), static_cast<std::size_t>(st.st_size), write))
        return nullptr;
    return std::unique_ptr<SharedBlock>(new SharedBlock(std::move(impl)));
}

const std::string& SharedBlock::name() const
{
    return impl_->name;
}
std::size_t SharedBlock::size() const
{
    return impl_->size;
}
bool SharedBlock::isCreator() const
{
    return impl_->creator;
}
bool SharedBlock::writable() const
{
    return impl_->writable;
}
const std::byte* SharedBlock::bytes() const
{
    return impl_->map;
}
std::byte* SharedBlock::data()
{
    return impl_->writable ? impl_->map : nullptr;
}

bool SharedBlock::Read(std::size_t offset, void* target, std::size_t count) const
{
    if (offset > impl_->size || count > impl_->size - offset)
        return false;
    if (count > 0)
        std::memcpy(target, impl_->map + offset, count);
    return true;
}

bool SharedBlock::Write(std::size_t offset, const void* source, std::size_t count)
{
    if (!impl_->writable || offset > impl_->size || count > impl_->size - offset)
        return false;
    if (count > 0)
        std::memcpy(impl_->map + offset, source, count);
    return true;
}

std::optional<std::size_t> SharedBlockSize(std::string_view name)
{
    auto block = SharedBlock::Open(name);
    if (!block)
        return std::nullopt;
    return block->size();
}

bool ReadSharedBlock(std::string_view name, void* target, std::size_t count)
{
    auto block = SharedBlock::Open(name);
    return block && block->Read(0, target, count);
}

bool WriteSharedBlock(std::string_view name, const void* source, std::size_t count)
{
    auto block = SharedBlock::Open(name, SharedBlock::Access::ReadWrite);
    return block && block->Write(0, source, count);
}

} // namespace qvos
