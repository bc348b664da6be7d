/*
 * Turns the iteration's accuracy into a percent. Only at multiples of five does it read the stop
 * flag and window through the current hooks, post the percent there, and throw StopRequested on a
 * set flag.
 */
#include "engines/inversion/progress.h"

#include "engines/inversion/run_failure.h"
#include "engines/inversion/yembo.h"

#include <cmath>

namespace yembo
{

ProgressHooks& CurrentProgressHooks()
{
    static ProgressHooks hooks = DefaultProgressHooks();
    return hooks;
}

int ProgressPercent(double achieved, double required)
{
    // Example: achieved 1e-2 and required 1e-4 give |-4.61 / -9.21| x 100 = 50.
    double p = std::fabs(std::log(achieved) / std::log(required)) * 100.0;
    if (std::isnan(p) || p > 100.0)
        p = 100.0;
    return static_cast<int>(p);
}

void ReportProgress(double achieved, double required)
{
    const int percent = ProgressPercent(achieved, required);
    if (percent % 5 != 0)
        return;
    const ProgressHooks& hooks = CurrentProgressHooks();
    std::int32_t stop = 0;
    std::uint32_t window = 0;
    if (!hooks.readBlock || !hooks.readBlock(&stop, &window))
        return;
    if (hooks.post)
        hooks.post(window, kProgressMessage, 0, static_cast<std::uint64_t>(percent));
    if (stop != 0)
        throw StopRequested{};
}

} // namespace yembo
