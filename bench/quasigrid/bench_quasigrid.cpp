// Builds, queries and walks a full-size quasi-grid (2000 x 1249 nodes, just under the
// model table's limit) and prints one CSV row per operation (single runs).
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/bench_harness.h"
#include "bench/quasigrid/survey_model.h"
#include "model/quasigrid/quasigrid.h"

namespace
{

using Clock = qvbench::Clock;

// Prints one row for a single timed run; both rates fall back to 0 when the time or count is zero,
// and check is printed so the work done is visible in the output.
void Row(const char* op, long long count, Clock::time_point t0, double check)
{
    const double s = qvbench::SecondsSince(t0);
    qvbench::List params;
    params.Add("items", count);
    qvbench::List figures;
    figures.Add("items_per_s", s > 0 ? count / s : 0.0, "%.4g")
        .Add("ns_per_item", count > 0 ? s * 1e9 / count : 0.0, "%.1f")
        .Add("check", check, "%g");
    // Peak memory of the whole process so far: the grid is built once and shared.
    qvbench::Row("quasigrid", op, "2000x1249", params, 1, s, figures,
                 qvbench::StatusKiB("VmHWM") / 1024.0);
}

} // namespace

int main()
{
    const int nx = 2000;
    const int nz = 1249;
    qvbench::Header();
    TIniModel m = SurveyModel(nx, nz);
    BCQuasiGrid g;
    auto t0 = Clock::now();
    if (!g.Init(m)) {
        std::fprintf(stderr, "Init failed\n");
        return 1;
    }
    // One element of the built velocity array is printed as the check, so the init's result is
    // read after it is timed.
    Row("init_apex", static_cast<long long>(nx) * nz, t0, g.GetVV()[nz + 5]);

    // A fixed seed gives the same query points on every run, so the check sums of different runs
    // can be compared.
    std::mt19937 rng(12345);
    // Both ranges reach 100 m beyond the survey section (0..20000 in x, -6000..0 in z), so some
    // queries fall outside the grid and take the miss path.
    std::uniform_real_distribution<float> ux(-100.0f, 20100.0f);
    std::uniform_real_distribution<float> uz(-6100.0f, 100.0f);
    const int queries = 1000000;
    std::vector<float> xs(queries), zs(queries);
    for (int i = 0; i < queries; ++i) {
        xs[i] = ux(rng);
        zs[i] = uz(rng);
    }

    t0 = Clock::now();
    long long found = 0;
    BCCell c;
    for (int i = 0; i < queries; ++i) {
        // found counts only the hits, so it is normally below queries because of the points
        // outside the section.
        found += g.GetCell(xs[i], zs[i], c, sgkWhole) ? 1 : 0;
    }
    Row("get_cell", queries, t0, static_cast<double>(found));

    t0 = Clock::now();
    double sum = 0.0;
    BCCellInfo info;
    for (int i = 0; i < queries; ++i) {
        info.x = xs[i];
        info.z = zs[i];
        if (g.GetCellInfo(info, false)) {
            // Only queries that find a cell add their velocity to the sum.
            sum += info.v;
        }
    }
    Row("get_cell_info", queries, t0, sum);

    t0 = Clock::now();
    long long inside = 0;
    for (int i = 0; i < queries; ++i) {
        BCFPoint p(xs[i], zs[i], 0.0f);
        // The result is added as a count, so inside ends as the number of points reported inside.
        inside += g.InsideGrid(p, true);
    }
    Row("inside_grid", queries, t0, static_cast<double>(inside));

    t0 = Clock::now();
    sum = 0.0;
    for (int i = 0; i < queries; ++i) {
        sum += g.GetTopZ(xs[i]);
    }
    Row("get_top_z", queries, t0, sum);

    // Vertical times cross every cell between the two elevations: linear in the rows
    // crossed, which is the answer's own size.
    const int vt = 20000;
    t0 = Clock::now();
    sum = 0.0;
    // Only the first vt of the random x positions are used; the interval from -5900 to -10 spans
    // almost the whole 6 km depth.
    for (int i = 0; i < vt; ++i) {
        sum += g.GetVertTime(xs[i], -5900.0f, -10.0f);
    }
    Row("vert_time_full_column", vt, t0, sum);

    t0 = Clock::now();
    long long cells = 0;
    BCDrawCell dc;
    // The walk starts from a left edge of -FLT_MAX and each call advances dc until GetNextCell
    // returns false.
    dc.tl.x = -FLT_MAX;
    while (g.GetNextCell(dc, sgkWhole)) {
        ++cells;
    }
    Row("walk_cells", cells, t0, static_cast<double>(cells));

    t0 = Clock::now();
    long long points = 0;
    BCFPoint p(-FLT_MAX, 0.0f, 0.0f);
    for (;;) {
        const int r = g.GetNextHLinePoint(p);
        // Return value 2 ends the walk; only return value 0 counts as a point, and any other value
        // is stepped over.
        if (r == 2) {
            break;
        }
        points += r == 0 ? 1 : 0;
    }
    Row("walk_hline_points", points, t0, static_cast<double>(points));

    t0 = Clock::now();
    g.SetSelectedAll();
    g.UnselectCells();
    Row("select_unselect_all", static_cast<long long>(nx) * nz, t0, 0.0);

    // The size is multiplied in size_t, and the three arrays must hold nx*nz floats for
    // CopyModelArrays to fill.
    std::vector<float> ax(static_cast<std::size_t>(nx) * nz);
    std::vector<float> az(ax.size()), av(ax.size());
    t0 = Clock::now();
    g.CopyModelArrays(ax.data(), az.data(), av.data());
    // The element at 12345 is printed as the check, so the copied data is read after the timing.
    Row("copy_model_arrays", static_cast<long long>(ax.size()), t0, av[12345]);
    return 0;
}
