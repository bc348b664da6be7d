// The run's heap blocks, taken through one helper that tests can make fail.
#pragma once

#include "platform/os/alloc.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace yembo
{

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Block = std::unique_ptr<T[], FreeDeleter>;

// Zero-filled memory for n elements of T; null when out of memory or made to fail (through
// the platform layer's allocation helper).
template <class T> Block<T> Allocate(std::size_t n)
{
    if (n > static_cast<std::size_t>(-1) / sizeof(T))
        return nullptr;
    return Block<T>(static_cast<T*>(qvos::TryAllocate(n * sizeof(T))));
}

// Largest work space accepted, in 32-bit words; a bigger size is refused as out of memory.
inline constexpr long long kMaxWorkspaceWords = (1LL << 31) - 1;
// Words of the work space for a grid of the record's counts, in 64 bits; -1 when the size is
// beyond kMaxWorkspaceWords.
long long WorkspaceWords(long long nx, long long ny, long long nz);

// Largest number of codes of one ray accepted for the per-ray arrays.
inline constexpr long long kMaxRayCodes = 1LL << 26;

} // namespace yembo
