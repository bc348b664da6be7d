// Speed and accuracy of the forward engine's travel-time fields: constant velocity and a
// linear gradient on grids of growing size, the steps a tenth of a cell.
// Prints CSV: case, grid, resolution, median Build seconds per source, frozen nodes per
// second, maximum relative error against the analytic time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "test_models.h"

using namespace qvtestfwd;

namespace
{

struct Case {
    const char* name;
    std::function<double(double, double)> velocity;
    // Analytic time from a surface source at xs to (x, z).
    std::function<double(double xs, double x, double z)> exact;
};

void Run(const Case& c, int columns, int nz, double cell, int sources)
{
    const double width = (columns - 1) * cell, depth = (nz - 1) * cell;
    Model m = Rect(columns, nz, 0.0, cell, -depth, cell, c.velocity);
    const float step = static_cast<float>(cell / 10.0);
    TCIniGrid ini = Ini(m, step, step);
    TCDPGrid g;
    if (!g.Open(&ini)) {
        std::printf("%s,%dx%d,%g,open failed: %s\n", c.name, columns, nz, step, g.Failure.c_str());
        return;
    }
    TCEikonal f(&g, true);
    std::vector<double> seconds;
    double worst = 0.0;
    long frozen = 0;
    for (int s = 0; s < sources; ++s) {
        const double xs = width * (s + 0.5) / sources + 0.37 * cell;
        if (f.Init(BCFPoint(static_cast<float>(xs), 0.0f, 0.0f)) != 0)
            continue;
        const auto t0 = std::chrono::steady_clock::now();
        f.Build();
        const auto t1 = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        frozen += f.Frozen;
        for (int i = 0; i < m.N(); ++i) {
            const double t = c.exact(xs, m.x[i], m.z[i]);
            if (t > 10.0 * cell / 1500.0)
                worst = std::max(worst, std::fabs(f.T[i] - t) / t);
        }
    }
    if (seconds.empty())
        return;
    double total = 0.0;
    for (double s : seconds)
        total += s;
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%s,%dx%d,%g,%.6f,%.0f,%.2e\n", c.name, columns, nz, step, median, frozen / total,
                worst);
    std::fflush(stdout);
}

} // namespace

int main()
{
    const double v = 2000.0, v0 = 1500.0, grad = 1.0;
    const Case cases[] = {
        {"constant", [=](double, double) { return v; },
         [=](double xs, double x, double z) { return std::hypot(x - xs, z) / v; }},
        {"gradient", [=](double, double z) { return v0 + grad * (-z); },
         [=](double xs, double x, double z) {
             const double r2 = (x - xs) * (x - xs) + z * z;
             return std::acosh(1.0 + grad * grad * r2 / (2.0 * v0 * (v0 - grad * z))) / grad;
         }},
    };
    std::printf("case,grid,resolution,median_build_s,frozen_nodes_per_s,max_rel_error\n");
    const int sizes[][2] = {{101, 51}, {201, 101}, {401, 201}};
    for (const Case& c : cases)
        for (const auto& sz : sizes)
            Run(c, sz[0], sz[1], 2000.0 / (sz[0] - 1), 5);
    return 0;
}
