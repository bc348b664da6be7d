/*
 * Keeps a process-wide countdown that tests set to make the allocation helpers fail. It also reads
 * the available memory from /proc/meminfo, falling back to sysconf.
 */
#include "platform/os/alloc.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace qvos
{

namespace
{
// Successful allocations left before the injected failure; negative = never fail.
std::atomic<long> g_left{-1};
// Whether the countdown stays at 0 after firing, so that every later call fails too.
std::atomic<bool> g_sticky{false};
} // namespace

void FailAllocationsAfter(long okCount, bool sticky)
{
    g_sticky = sticky;
    g_left = okCount;
}

bool AllocationShouldFail()
{
    long left = g_left.load();
    while (left >= 0) {
        // From 2 the calls move it to 1 and then 0, and the third call fires and sets -1, or keeps
        // 0 when sticky. On a lost race, compare_exchange_weak reloads left and the loop retries.
        const long next = left == 0 ? (g_sticky ? 0 : -1) : left - 1;
        if (g_left.compare_exchange_weak(left, next))
            return left == 0;
    }
    return false;
}

void* TryAllocate(std::size_t bytes)
{
    if (AllocationShouldFail())
        return nullptr;
    // A zero-byte request still asks calloc for one byte, so that null comes only from failure.
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

std::uint64_t AvailableMemory()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib) {
        if (key == "MemAvailable:")
            return kib * 1024;
        std::getline(in, unit);
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)
               : 0;
}

} // namespace qvos
