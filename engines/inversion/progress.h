// Progress reports of the least-squares iteration and the caller's stop request, through the
// shared block "FENNOMainWinInfo0" and a posted window message. Both go through hooks so that
// the platform layer (or a test) supplies the block and the transport.
#pragma once

#include <cstdint>

namespace yembo
{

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
