// Named shared-memory blocks: small data shared between the suite's processes.
//
// A block is the file "<runtime>/shm/<name>" in the user's runtime folder (the folders are
// 0700 and the user's own, so no other user can create, hold or remove a name), mapped with
// mmap, mode 0600, owner checked on open. Blocks are seen by the same processes that see each
// other's windows, and parallel test runs never meet. Its bytes are exactly the caller's
// bytes, no header. The creator holds an exclusive flock on "<runtime>/shm/<name>.lock" for
// the block's life. The kernel drops the lock when the creator dies, so a block lives as long
// as its creator: a block whose lock is free is stale, reads as absent, and is removed and
// created anew by the next creator. The creator removes the block when its SharedBlock is
// destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qvos
{

class SharedBlock
{
  public:
    enum class Access { ReadOnly, ReadWrite };

    // Creates the named block of `size` bytes and copies `data` into it (zeros when data is
    // null). When a live creator already holds the name: with onlyIfNew nothing is returned
    // and the block keeps its contents; without it the existing block is opened and
    // overwritten from its start (up to its own size), and the handle returned is not the
    // creator's. Nothing is returned on any failure (bad name, no runtime folder, foreign
    // owner, no memory).
    static std::unique_ptr<SharedBlock> Create(std::string_view name, const void* data,
                                               std::size_t size, bool onlyIfNew);
    // Opens an existing block of a live creator with its real size; nothing when there is
    // none, it is stale, or it is not the user's own.
    static std::unique_ptr<SharedBlock> Open(std::string_view name,
                                             Access access = Access::ReadOnly);

    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    const std::string& name() const;
    std::size_t size() const;
    bool isCreator() const;
    bool writable() const;

    // The mapped bytes (null for a block of size 0). data() of a read-only block is null.
    const std::byte* bytes() const;
    std::byte* data();

    // Copies `count` bytes from `offset`; false (and nothing copied) when that reaches past
    // the block's size.
    bool Read(std::size_t offset, void* target, std::size_t count) const;
    // Copies into the block; false when not writable or past the block's size.
    bool Write(std::size_t offset, const void* source, std::size_t count);

    struct Impl;

  private:
    explicit SharedBlock(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The file of a block, "<runtime>/shm/<name>"; empty when the name is not usable (empty, "."
// or "..", holds '/' or a NUL, ends in ".lock", or longer than 200 bytes) or there is no
// runtime folder. Code that must open a block without this library maps this file.
std::string SharedBlockPath(std::string_view name);

// One-call helpers that open, copy and close.
// Size of a live block; nothing when there is none.
std::optional<std::size_t> SharedBlockSize(std::string_view name);
// Copies the first `count` bytes; false when there is no live block or it is smaller.
bool ReadSharedBlock(std::string_view name, void* target, std::size_t count);
// Copies over the start of a live block; false when there is none (nothing is created) or it
// is smaller than `count`.
bool WriteSharedBlock(std::string_view name, const void* source, std::size_t count);

} // namespace qvos
