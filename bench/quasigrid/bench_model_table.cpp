// Saves, loads and updates one column of a full-size model table (2000 x 1249 nodes) and
// prints one CSV row per operation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "equasigrid.h"
#include "model_table.h"

namespace
{

using Clock = std::chrono::steady_clock;

void Row(const char* op, long long count, Clock::time_point t0, bool ok)
{
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%s,%lld,%.3f,%.1f,%s\n", op, count, s, count > 0 ? s * 1e9 / count : 0.0,
                ok ? "ok" : "failed");
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("qv-bench-model-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string();
    const int nx = 2000;
    const int nz = 1249;
    const long long n = static_cast<long long>(nx) * nz;
    std::printf("operation,records,seconds,ns_per_record,result\n");
    TIniModel m;
    m.domain = BCFRect(0.0f, 0.0f, 20000.0f, -6000.0f);
    m.Nx = nx;
    m.Nz = nz;
    m.vTopLeft = 1500.0f;
    m.vTopRight = 1800.0f;
    m.vBottomLeft = 5000.0f;
    m.vBottomRight = 5500.0f;
    m.useApexVels = true;
    BCEQuasiGrid g;
    if (!g.Init(m)) {
        return 1;
    }
    auto t0 = Clock::now();
    bool ok = g.SaveModelDb(folder, false, 1);
    Row("save_full", n, t0, ok);

    BCEQuasiGrid h;
    t0 = Clock::now();
    ok = h.LoadModelDb(folder, false, 1, true) && h.GetNx() == nx && h.GetNz() == nz;
    Row("load_geometry_velocity", n, t0, ok);

    std::vector<float> coverage(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        coverage[static_cast<std::size_t>(i)] = static_cast<float>(i % 97);
    }
    t0 = Clock::now();
    {
        TCModelFiler f(folder, false, 'w');
        f.SetFloatVectPtr(7, &coverage);
        ok = f.opened && f.UpdateFV();
    }
    Row("update_one_column", n, t0, ok);

    std::vector<float> back;
    t0 = Clock::now();
    ok = h.LoadRayCoverage(folder, back) && back == coverage;
    Row("load_one_column", n, t0, ok);

    t0 = Clock::now();
    h.SetSelectedAll();
    h.FixSelectedSubgrid(true, nullptr);
    ok = h.SaveModelDb(folder, false, 2);
    Row("update_fixed_flags", n, t0, ok);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
