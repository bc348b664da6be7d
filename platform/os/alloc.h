// The one allocation path of the places that report running out of memory, so that tests
// can make it fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qvos
{

// Raw zero-filled memory for `bytes`, freed with std::free; null when out of memory (or
// made to fail).
void* TryAllocate(std::size_t bytes);

// Memory the system can still give without swapping: MemAvailable of /proc/meminfo, else the
// free pages; 0 when neither can be read.
std::uint64_t AvailableMemory();

// True when the next allocation through this helper is to fail (counts the call).
bool AllocationShouldFail();

// Resizes the vector; false (the vector unchanged) when out of memory or made to fail.
template <class T> bool TryResize(std::vector<T>& v, std::size_t n)
{
    if (AllocationShouldFail())
        return false;
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// An array of n value-initialised T; null when out of memory or made to fail.
template <class T> std::unique_ptr<T[]> TryAllocateArray(std::size_t n)
{
    if (AllocationShouldFail())
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// For tests: the allocation after `okCount` successful ones fails, and every later one as
// well when `sticky`; a negative count turns failing off. Counted per process.
void FailAllocationsAfter(long okCount, bool sticky = false);

// For tests: makes allocations fail (after okCount good ones) while it lives.
class ScopedAllocationFailure
{
  public:
    explicit ScopedAllocationFailure(long okCount = 0, bool sticky = true)
    {
        FailAllocationsAfter(okCount, sticky);
    }
    ~ScopedAllocationFailure() { FailAllocationsAfter(-1); }
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

} // namespace qvos
