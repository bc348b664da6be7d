// The private messages of the fake module (testing/fake_module.cpp) and its tests.
#pragma once

#include <cstdint>

// Send: the state bits of the windows (1 main minimised, 2 main visible, 4 extra minimised,
// 8 the start message ran).
constexpr std::uint32_t kFakeQueryState = 0x9001;
// Post: the main window's handler posts a kFakeBusyBegun record to the window in wParam on
// channel 0, then stays busy for 600 ms.
constexpr std::uint32_t kFakeBusy = 0x9002;
constexpr std::uint16_t kFakeBusyBegun = 0x9003;

// The fake module answers a data record with this checksum of its block, so the sender sees it
// arrived whole. Unsigned, because the sum is meant to wrap.
inline std::uint64_t FakeBlockChecksum(const unsigned char* block, std::uint32_t size)
{
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        sum = sum * 31 + block[i];
    return sum;
}
