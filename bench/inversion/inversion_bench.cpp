// Speed of the inversion solver on synthetic surveys of straight rays between random points on
// the sides of the grid (cells of 10 m, a velocity growing with depth, residuals from a smooth
// slowness anomaly plus noise), solved with damping (method 0) to accuracy 1e-3.
//
// Every survey runs twice through the solver driver: with a work space that holds every ray
// ("memory") and with one that holds only the solver's vectors, so every pass re-reads the
// rays from the cell file ("file"). One more row per grid times the exported entry
// YB_GetInverseProblemSolution, which sizes its own work space.
//
// --quick runs the 100x40 grid only; --large adds 1,000,000 rays on the 1000x400 grid;
// --only NXxNY runs the surveys of one grid.
// With --export DIR the surveys marked for the side-by-side comparison also write the system
// (rays, times, residuals, lambda and the solver's solution) to DIR for
// bench/inversion/lsqr_compare.py, which solves the same damped system with SciPy's LSQR.
#include "bench/common/bench_harness.h"
#include "engines/inversion/inversion_packing.h"
#include "engines/inversion/memory.h"
#include "engines/inversion/solver.h"
#include "engines/inversion/yembo.h"
#include "platform/os/byte_io.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr float kCell = 10.0f;
constexpr float kVmin = 1000.0f, kVmax = 4000.0f;
constexpr float kRequired = 1e-3f;
constexpr float kDamping = 0.1f;

struct Survey {
    int nx = 0, ny = 0, rays = 0;
    long long codes = 0;      // codes of all rays
    long long storeWords = 0; // words the solver's ray store needs for all of them
    long long rayBytes = 0;   // bytes of the ray records in the cell file
    int longest = 0;          // codes of the longest ray
};

int Code(int row, int ny)
{
    return 1 + yembo::kPackingSteps * row / std::max(1, ny - 1);
}

// The smooth anomaly of the relative slowness change.
double Anomaly(int ix, int iy, int nx, int ny)
{
    constexpr double kPi = 3.14159265358979323846;
    return 0.05 * std::sin(3.0 * kPi * (ix + 0.5) / nx) * std::sin(2.0 * kPi * (iy + 0.5) / ny);
}

template <class T> void Put(std::FILE* f, T v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::fwrite(b, 1, sizeof(T), f);
}

// Writes the cell file; with `system` the decoded rays go there too, as lsqr_compare.py reads
// them: per ray int32 count, float32 residual, then count int32 cells and count float32 times.
Survey WriteSurvey(const std::string& path, int nx, int ny, int rays, const std::string& system)
{
    Survey s{nx, ny, rays};
    std::vector<unsigned char> h(yembo::kHeaderSize, 0);
    std::memcpy(h.data(), "#CEL 2.1 -2D", 12);
    std::memcpy(h.data() + 372, "YNNNNNNN", 8);
    qvos::StoreU32(h.data() + 404, 2);
    qvos::StoreF32(h.data() + 428, nx * kCell);
    qvos::StoreF32(h.data() + 432, ny * kCell);
    qvos::StoreU32(h.data() + 440, std::uint32_t(nx));
    qvos::StoreU32(h.data() + 444, std::uint32_t(ny));
    qvos::StoreU32(h.data() + 448, 1);
    qvos::StoreF32(h.data() + 452, kCell);
    qvos::StoreF32(h.data() + 456, kCell);
    qvos::StoreF32(h.data() + 460, 1.0f);
    qvos::StoreU32(h.data() + 464, std::uint32_t(rays));
    qvos::StoreU32(h.data() + 524, std::uint32_t(-1));
    qvos::StoreF32(h.data() + 528, 1.0f);
    qvos::StoreF32(h.data() + 532, 1.0f);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::FILE* sys = system.empty() ? nullptr : std::fopen(system.c_str(), "wb");
    std::vector<char> buffer(1 << 20), sysBuffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    if (sys)
        std::setvbuf(sys, sysBuffer.data(), _IOFBF, sysBuffer.size());
    std::fwrite(h.data(), 1, h.size(), f);
    Put(f, kVmin);
    Put(f, kVmax);
    std::vector<float> slowness(std::size_t(nx) * ny);
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix) {
            const int code = Code(iy, ny);
            Put(f, std::int16_t(code));
            slowness[std::size_t(iy) * nx + ix] =
                static_cast<float>(1.0 / yembo::UnpackCode(code, kVmin, kVmax));
        }

    const double w = nx * kCell, hgt = ny * kCell;
    std::mt19937 random(20261213u + unsigned(nx) * 7u + unsigned(rays));
    std::uniform_real_distribution<double> u(0.01, 0.99);
    std::normal_distribution<double> noise(0.0, 2e-4);
    auto sidePoint = [&](int side, double t, double& x, double& y) {
        x = side == 0 ? 0.0 : side == 1 ? w : t * w;
        y = side == 2 ? 0.0 : side == 3 ? hgt : t * hgt;
    };
    std::vector<int> cells;
    std::vector<double> lengths;
    std::vector<std::int16_t> codes;
    std::vector<float> times;
    for (int r = 0; r < rays;) {
        const int s1 = int(random() % 4), s2 = int(random() % 4);
        if (s1 == s2)
            continue;
        double ax, ay, bx, by;
        sidePoint(s1, u(random), ax, ay);
        sidePoint(s2, u(random), bx, by);
        // Cells crossed from a to b, stepping to a side neighbour each time.
        cells.clear();
        lengths.clear();
        const double len = std::hypot(bx - ax, by - ay);
        int ix = std::clamp(int(std::floor(ax / kCell)), 0, nx - 1);
        int iy = std::clamp(int(std::floor(ay / kCell)), 0, ny - 1);
        const int sx = bx > ax ? 1 : -1, sy = by > ay ? 1 : -1;
        const double adx = std::fabs(bx - ax), ady = std::fabs(by - ay);
        const double ddx = adx > 0 ? kCell / adx : 1e300, ddy = ady > 0 ? kCell / ady : 1e300;
        double tx = adx > 0 ? ((sx > 0 ? (ix + 1) * kCell : ix * kCell) - ax) / (bx - ax) : 1e300;
        double ty = ady > 0 ? ((sy > 0 ? (iy + 1) * kCell : iy * kCell) - ay) / (by - ay) : 1e300;
        double t = 0;
        while (t < 1.0) {
            const double next = std::min({tx, ty, 1.0});
            cells.push_back(ix + iy * nx);
            lengths.push_back((next - t) * len);
            t = next;
            if (t >= 1.0)
                break;
            if (tx <= ty)
                ix += sx, tx += ddx;
            else
                iy += sy, ty += ddy;
            if (ix < 0 || ix >= nx || iy < 0 || iy >= ny)
                break;
        }
        if (cells.size() < 2)
            continue;
        double longest = 0;
        for (std::size_t i = 0; i < cells.size(); ++i)
            longest = std::max(longest, lengths[i] * slowness[cells[i]]);
        const float scale = static_cast<float>(longest / 4095);
        codes.clear();
        times.clear();
        double total = 0, residual = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            int direction = 7;
            if (i > 0) {
                const int d = cells[i] - cells[i - 1];
                direction = d == -1 ? 1 : d == 1 ? 2 : d == -nx ? 3 : 4;
            }
            const int units = int(std::lround(lengths[i] * slowness[cells[i]] / scale));
            const int v = direction * 4096 + units;
            codes.push_back(std::int16_t(i + 1 == cells.size() ? -v : v));
            // The time exactly as the solver decodes it.
            const float ti = static_cast<float>(units) * scale;
            times.push_back(ti);
            total += ti;
            residual += ti * Anomaly(cells[i] % nx, cells[i] / nx, nx, ny);
        }
        residual += noise(random);
        Put(f, std::int32_t(cells[0] + 1));
        Put(f, scale);
        Put(f, static_cast<float>(residual));
        Put(f, static_cast<float>(total));
        std::fwrite(codes.data(), 2, codes.size(), f);
        if (sys) {
            Put(sys, std::int32_t(cells.size()));
            Put(sys, static_cast<float>(residual));
            std::fwrite(cells.data(), 4, cells.size(), sys);
            std::fwrite(times.data(), 4, times.size(), sys);
        }
        const long long n = static_cast<long long>(codes.size());
        s.codes += n;
        s.storeWords += 5 + (n + 1) / 2;
        s.rayBytes += 16 + 2 * n;
        s.longest = std::max(s.longest, int(n));
        ++r;
    }
    std::fclose(f);
    if (sys)
        std::fclose(sys);
    return s;
}

// Method 0 damps, method 1 smooths.
std::vector<unsigned char> Record(int method)
{
    std::vector<unsigned char> r(yembo::kInvControlRecordSize + 64, 0);
    using namespace yembo::record;
    std::memcpy(r.data() + kCellFileName, "bench.cel", 9);
    std::memcpy(r.data() + kSolutionFileName, "bench.sol", 9);
    for (int off : {kFixFlag, kThresholdFlag, kCheckedFlag})
        r[off] = 'N';
    r[kEchoFlag] = 'Y';
    qvos::StoreI32(r.data() + kDimension, 2);
    qvos::StoreI32(r.data() + kMethod, method);
    qvos::StoreF32(r.data() + kAccuracy, kRequired);
    qvos::StoreF32(r.data() + kAlpha, kDamping);
    return r;
}

// Bytes this process has read through read() so far (page cache included).
long long ReadBytes()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    long long v = 0;
    while (in >> key >> v)
        if (key == "rchar:")
            return v;
    return -1;
}

struct Result {
    bool ok = false;
    double total = 0, firstScan = 0, solve = 0;
    int iterations = 0, raysUsed = 0;
    double lambda = 0;
    long long bytesRead = 0;
    double peak = 0;
    int runs = 1;
    std::vector<float> x;
};

// One run through the driver with a work space of `words` words.
Result RunDriver(const Survey& s, long long words, bool keepSolution, int method = 0)
{
    Result out;
    qvbench::PeakMemory peak;
    const long long n = 1LL * s.nx * s.ny;
    std::vector<unsigned char> record = Record(method);
    std::vector<float> space(static_cast<std::size_t>(words));
    const std::size_t perRay = std::size_t(2 * std::max(s.longest, s.nx + s.ny + 1));
    std::vector<std::int16_t> codes(perRay);
    std::vector<std::int32_t> cells(perRay);
    std::vector<float> times(perRay);
    yembo::RunMemory memory{
        space.data(), words,
        yembo::RayScratch{std::int64_t(perRay), codes.data(), cells.data(), times.data()}};
    const long long before = ReadBytes();
    yembo::InversionRun run(record.data(), memory);
    out.total = qvbench::Time([&] { run.Run(); });
    out.bytesRead = ReadBytes() - before;
    out.peak = peak.MiB();
    out.ok = run.outcome().code == yembo::result::kSolved;
    if (!out.ok)
        qvbench::Note("inversion: result code " + std::to_string(run.outcome().code));
    out.firstScan = run.firstScanSeconds();
    out.solve = run.solveSeconds();
    out.iterations = run.iterations();
    out.raysUsed = run.raysUsed();
    out.lambda = run.lambda();
    if (keepSolution)
        out.x.assign(run.solution(), run.solution() + n);
    return out;
}

// Runs the driver `runs` times; the times are the medians, the rest is the last run's.
Result RunMedian(const Survey& s, long long words, bool keepSolution, int runs)
{
    std::vector<double> total, firstScan, solve, peak;
    Result r;
    for (int k = 0; k < runs; ++k) {
        r = RunDriver(s, words, keepSolution && k + 1 == runs);
        total.push_back(r.total);
        firstScan.push_back(r.firstScan);
        solve.push_back(r.solve);
        peak.push_back(r.peak);
    }
    r.total = qvbench::Median(total);
    r.firstScan = qvbench::Median(firstScan);
    r.solve = qvbench::Median(solve);
    r.peak = *std::max_element(peak.begin(), peak.end());
    r.runs = runs;
    return r;
}

std::string Sizes(const Survey& s)
{
    return std::to_string(s.nx) + "x" + std::to_string(s.ny);
}

void Report(const Survey& s, const char* rays, const Result& r, long long fileBytesPerPass,
            long long storeBytesPerPass, int method = 0)
{
    // Passes over the rays: first scan, the pass that builds b and the preconditioner, the
    // starting residual, one per iteration, the confirming residual and the end objective.
    const int passes = r.iterations + 5;
    const double perIteration = r.iterations > 0 ? r.solve / r.iterations : 0.0;
    qvbench::List params;
    params.Add("rays", static_cast<long long>(s.rays))
        .Add("rays_from", rays)
        .Add("method", method == 0 ? "0_damping" : "1_smoothing")
        .Add("alpha", kDamping, "%g")
        .Add("accuracy", kRequired, "%g")
        .Add("mean_cells_per_ray", static_cast<double>(s.codes) / s.rays, "%.0f");
    qvbench::List figures;
    figures.Add("first_scan_s", r.firstScan, "%.4f")
        .Add("pcg_iteration_s", perIteration, "%.5f")
        .Add("iterations_to_1e-3", r.iterations)
        .Add("solve_s", r.solve, "%.3f")
        .Add("file_bytes_per_iteration", fileBytesPerPass)
        .Add("store_bytes_per_iteration", storeBytesPerPass)
        .Add("read_bytes_per_pass_measured", static_cast<double>(r.bytesRead) / std::max(1, passes),
             "%.0f")
        .Add("ray_cells_per_s_per_iteration",
             perIteration > 0 ? static_cast<double>(s.codes) / perIteration : 0.0, "%.3g")
        .Add("rays_used", r.raysUsed)
        .Add("result", r.ok ? "ok" : "failed");
    qvbench::Row("inversion",
                 std::string(method == 0 ? "solve_rays_in_" : "smoothing_rays_in_") + rays,
                 Sizes(s), params, r.runs, r.total, figures, r.peak);
}

// Side-by-side data: lambda, the volume term, the accuracy, the solver's time and solution.
void ExportSolution(const std::string& dir, const Survey& s, const Result& r)
{
    const std::string stem = dir + "/" + Sizes(s) + "_" + std::to_string(s.rays);
    std::ofstream meta(stem + ".meta");
    meta.precision(17);
    meta << "nx " << s.nx << "\nny " << s.ny << "\nrays " << s.rays << "\nnnz " << s.codes
         << "\nlambda " << r.lambda << "\nvol " << double(kCell) * kCell << "\naccuracy "
         << kRequired << "\npcg_solve_s " << r.solve << "\npcg_total_s " << r.total
         << "\npcg_iterations " << r.iterations << "\n";
    std::ofstream x(stem + ".x", std::ios::binary);
    x.write(reinterpret_cast<const char*>(r.x.data()),
            static_cast<std::streamsize>(r.x.size() * sizeof(float)));
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = qvbench::Quick(argc, argv);
    std::string exportDir;
    bool large = false;
    std::string only; // --only NXxNY: the surveys of one grid
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--export") == 0 && i + 1 < argc)
            exportDir = fs::absolute(argv[i + 1]).string();
        large = large || std::strcmp(argv[i], "--large") == 0;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[i + 1];
    }

    char folder[] = "/tmp/qv-bench-inversion-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        return 1;

    struct Case {
        int nx, ny, rays;
        bool compare; // exported for the LSQR side-by-side
    };
    std::vector<Case> cases;
    if (quick) {
        cases = {{100, 40, 1000, false}, {100, 40, 100000, true}};
    } else {
        cases = {{100, 40, 1000, false},   {100, 40, 100000, true},   {100, 40, 1000000, false},
                 {400, 100, 1000, false},  {400, 100, 100000, true},  {400, 100, 1000000, false},
                 {1000, 400, 1000, false}, {1000, 400, 100000, false}};
        if (large)
            cases.push_back({1000, 400, 1000000, false});
        else
            qvbench::Note("inversion: 1000x400 with 1,000,000 rays is left out (run with --large): "
                          "about 7.8e8 ray cells, a 1.5 GB cell file and minutes per solve");
    }

    qvbench::Header();
    const auto skipped = [&](int nx, int ny) {
        return !only.empty() && only != std::to_string(nx) + "x" + std::to_string(ny);
    };
    for (const Case& c : cases) {
        if (skipped(c.nx, c.ny))
            continue;
        const std::string system = c.compare && !exportDir.empty()
                                       ? exportDir + "/" + std::to_string(c.nx) + "x" +
                                             std::to_string(c.ny) + "_" + std::to_string(c.rays) +
                                             ".rays"
                                       : std::string();
        Survey s;
        const double writeSeconds =
            qvbench::Time([&] { s = WriteSurvey("bench.cel", c.nx, c.ny, c.rays, system); });
        const long long n = 1LL * c.nx * c.ny;
        const long long vectors = 1 + yembo::WorkspaceVectors(true, false, false, false) * n;
        {
            qvbench::List params;
            params.Add("rays", static_cast<long long>(c.rays));
            qvbench::List figures;
            figures
                .Add("cell_file_mib", (yembo::kHeaderSize + 8 + 2.0 * n + s.rayBytes) / 1048576.0,
                     "%.1f")
                .Add("ray_cells", s.codes);
            qvbench::Row("inversion", "write_cell_file", Sizes(s), params, 1, writeSeconds, figures,
                         0.0);
        }

        // Medians of three runs where a run takes a few seconds at most.
        const int runs = s.codes <= 30000000 ? 3 : 1;
        const Result inMemory = RunMedian(s, vectors + s.storeWords, c.compare, runs);
        Report(s, "memory", inMemory, 0, s.storeWords * 4);
        if (c.compare && !exportDir.empty())
            ExportSolution(exportDir, s, inMemory);

        const Result fromFile = RunMedian(s, vectors, false, runs);
        Report(s, "file", fromFile, s.rayBytes, 0);

        // The same survey smoothed (method 1), the usual choice for a section: one run.
        if (c.rays == 100000 && c.nx <= 400) {
            const Result smoothed = RunDriver(s, vectors + s.storeWords, false, 1);
            Report(s, "memory", smoothed, 0, s.storeWords * 4, 1);
        }
    }

    // The exported entry, one survey per grid: its work space keeps 1000 (nx + ny + 1) words
    // beyond the vectors for rays, so a large survey is mostly re-read from the file.
    struct Entry {
        int nx, ny, rays;
    };
    std::vector<Entry> entries = {{100, 40, 100000}};
    if (!quick)
        entries = {{100, 40, 100000}, {400, 100, 100000}, {1000, 400, 100000}};
    for (const Entry& e : entries) {
        if (skipped(e.nx, e.ny))
            continue;
        const Survey s = WriteSurvey("bench.cel", e.nx, e.ny, e.rays, {});
        std::vector<unsigned char> record = Record(0);
        qvos::StoreI32(record.data() + yembo::record::kNx, e.nx);
        qvos::StoreI32(record.data() + yembo::record::kNy, e.ny);
        qvos::StoreI32(record.data() + yembo::record::kNz, 1);
        qvos::StoreI32(record.data() + yembo::record::kLongestRay, s.longest);
        qvbench::PeakMemory peak;
        std::int32_t code = -1;
        const double seconds = qvbench::Time([&] {
            code = YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(record.data()));
        });
        const long long words = yembo::WorkspaceWords(e.nx, e.ny, 1);
        const long long n = 1LL * e.nx * e.ny;
        const long long room = words - 1 - 8 * n;
        qvbench::List params;
        params.Add("rays", static_cast<long long>(e.rays)).Add("method", "0_damping");
        qvbench::List figures;
        figures.Add("returned", code)
            .Add("result_code", qvos::LoadI32(record.data() + yembo::record::kResultCode))
            .Add("store_share_of_rays", std::min(1.0, static_cast<double>(room) / s.storeWords),
                 "%.3f");
        qvbench::Row("inversion", "exported_entry", Sizes(s), params, 1, seconds, figures,
                     peak.MiB());
    }

    std::remove("bench.cel");
    std::remove("bench.sol");
    if (chdir("/") == 0)
        rmdir(folder);
    return 0;
}
