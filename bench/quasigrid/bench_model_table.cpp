// Saves, loads and updates one column of a full-size model table (2000 x 1249 nodes, the
// size the model editor works on) and prints one CSV row per operation, in rows per second.
// --quick runs a 200 x 125 table.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/bench_harness.h"
#include "bench/quasigrid/survey_model.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/model_table.h"

namespace
{

// Times `op` `runs` times and prints its row; false when any run failed.
bool Measure(const char* name, int nx, int nz, int runs, const std::function<bool()>& op)
{
    // The product is taken in long long, so a table as large as 2000 x 1249 (2,498,000 rows) gives
    // no int overflow in the per-row figures.
    const long long rows = static_cast<long long>(nx) * nz;
    qvbench::PeakMemory peak;
    std::vector<double> seconds;
    bool ok = true;
    for (int k = 0; k < runs; ++k)
        seconds.push_back(qvbench::Time([&] { ok = op() && ok; }));
    const double median = qvbench::Median(seconds);
    qvbench::List params;
    params.Add("rows", rows);
    qvbench::List figures;
    figures.Add("rows_per_s", median > 0 ? static_cast<double>(rows) / median : 0.0, "%.0f")
        .Add("ns_per_row", rows > 0 ? median * 1e9 / static_cast<double>(rows) : 0.0, "%.1f")
        .Add("result", ok ? "ok" : "failed");
    qvbench::Row("model_table", name, std::to_string(nx) + "x" + std::to_string(nz), params, runs,
                 median, figures, peak.MiB());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const bool quick = qvbench::Quick(argc, argv);
    // The folder is named by process id, so two benchmark processes running at once never share a
    // table.
    const fs::path dir =
        fs::temp_directory_path() / ("qv-bench-model-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string();
    const int nx = quick ? 200 : 2000;
    const int nz = quick ? 125 : 1249;
    constexpr int runs = 3;
    const long long n = static_cast<long long>(nx) * nz;
    qvbench::Header();
    TIniModel m = SurveyModel(nx, nz);
    BCEQuasiGrid g;
    if (!g.Init(m)) {
        return 1;
    }
    // This save must run first: every later case reads or rewrites the table it leaves in folder.
    Measure("save_full", nx, nz, runs, [&] { return g.SaveModelDb(folder, false, 1); });

    BCEQuasiGrid h;
    Measure("load_geometry_velocity", nx, nz, runs, [&] {
        // The load also checks the dimensions read back, so a load that succeeds with the wrong
        // size counts as failed.
        return h.LoadModelDb(folder, false, 1, true) && h.GetNx() == nx && h.GetNz() == nz;
    });

    std::vector<float> coverage(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        // The values cycle 0..96, so the comparison in load_one_column catches a value read back
        // at the wrong position.
        coverage[static_cast<std::size_t>(i)] = static_cast<float>(i % 97);
    }
    Measure("update_one_column", nx, nz, runs, [&] {
        TCModelFiler f(folder, false, 'w');
        f.SetFloatVectPtr(7, &coverage);
        return f.opened && f.UpdateFV();
    });

    std::vector<float> back;
    Measure("load_one_column", nx, nz, runs,
            [&] { return h.LoadRayCoverage(folder, back) && back == coverage; });

    // Selecting and fixing the whole grid happens once, outside the timing, so only the save of
    // the last case is measured.
    h.SetSelectedAll();
    h.FixSelectedSubgrid(true, nullptr);
    Measure("update_fixed_flags", nx, nz, runs, [&] { return h.SaveModelDb(folder, false, 2); });

    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing, and the exit code stays 0.
    fs::remove_all(dir, ec);
    return 0;
}
