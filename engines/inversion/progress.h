// Progress reports of the least-squares iteration and the caller's stop request, through the
// shared block "FENNOMainWinInfo0" and a posted window message. Both go through hooks so that
// the platform layer (or a test) supplies the block and the transport.
#pragma once

#include "platform/os/byte_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace yembo
{

// The bytes of the block kProgressBlockName, little-endian: the stop flag (int32, nonzero asks
// the run to stop) at 0 and the handle of the window that takes the progress (uint32) at 4.
struct ProgressBlock {
    std::int32_t stopFlag = 0;
    std::uint32_t window = 0;
};
inline constexpr std::size_t kProgressBlockSize = 8;
inline constexpr std::size_t kProgressStopFlagOffset = 0;

inline std::array<unsigned char, kProgressBlockSize> EncodeProgressBlock(const ProgressBlock& b)
{
    std::array<unsigned char, kProgressBlockSize> bytes{};
    qvos::StoreI32(bytes.data() + kProgressStopFlagOffset, b.stopFlag);
    qvos::StoreU32(bytes.data() + 4, b.window);
    return bytes;
}

// Nothing when fewer than kProgressBlockSize bytes are given.
inline std::optional<ProgressBlock> DecodeProgressBlock(const void* bytes, std::size_t size)
{
    qvos::ByteReader r(bytes, size);
    ProgressBlock b;
    b.stopFlag = r.I32();
    b.window = r.U32();
    if (!r.ok())
        return std::nullopt;
    return b;
}

struct ProgressHooks {
    // Reads the block's stop flag and window handle; false when the block does not exist.
    bool (*readBlock)(std::int32_t* stopFlag, std::uint32_t* window) = nullptr;
    // Posts a message to a window.
    void (*post)(std::uint32_t window, std::uint32_t message, std::uint64_t wParam,
                 std::uint64_t lParam) = nullptr;
};

// The hooks in use; the defaults come from the platform layer.
ProgressHooks& CurrentProgressHooks();
ProgressHooks DefaultProgressHooks();

// Percent of the way from accuracy 1 to the required accuracy: trunc(|ln a / ln r| x 100),
// 100 when above 100 or not a number.
int ProgressPercent(double achieved, double required);

// Reports progress when the percent is a multiple of 5: posts it to the window named in the
// block and throws StopRequested when the block's stop flag is set.
void ReportProgress(double achieved, double required);

} // namespace yembo
