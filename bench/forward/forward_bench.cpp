// Speed and accuracy of the forward engine: travel-time fields (TCEikonal::Build) and rays
// (TCRayTracer::Trace) on a 4000 m x 2000 m section sampled by grids of growing size, for
// constant, gradient, two-layer and random blocky models, first arrivals, a reflection and a
// head wave, at three resolution steps. Every speed is quoted with the error of the same run
// against the analytic time (or, for the blocky model, the reciprocity of the sources).
//
// The matrix: on 101x51 and 401x201 every model (wave 0) and the reflection and head wave of
// the two-layer model at every resolution; on 1001x401 every model at medium, the gradient also
// coarse and finest, both two-leg waves at medium; on 2001x1001 the gradient at every
// resolution, the blocky model and both two-leg waves at medium. --quick: 101x51 complete and
// the 401x201 gradient at medium.
//
// Resolution steps, relative to the cell: coarse = cell / 2 (3 points per edge), medium =
// cell / 10 (11 points), finest = cell / 200 (the engine's limit of 199 points).
//
// The live front (the engine's heap of live records) is not exposed during Build; its length
// is measured by replaying one source's build through the public front operations with the
// linear FindMin, which picks records in the same (time, place) order, and the replayed field
// is checked to equal the built one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/common/bench_harness.h"
#include "bench/forward/fast_marching.h"
#include "engines/forward/field_pool.h"
#include "engines/forward/ray_tracer.h"
#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

constexpr double kWidth = 4000.0, kDepth = 2000.0;
// Constant model; gradient v = 1500 + depth; two layers 1500 over 3000 with the interface at
// 400 m (a node row on every grid of the matrix).
constexpr double kV = 2000.0, kV0 = 1500.0, kGrad = 1.0;
constexpr double kV1 = 1500.0, kV2 = 3000.0, kH = 400.0;

enum class Kind { Constant, Gradient, TwoLayer, Blocky };
enum class Wave { First, Reflection, Head };

const char* Name(Kind k)
{
    switch (k) {
    case Kind::Constant:
        return "constant";
    case Kind::Gradient:
        return "gradient";
    case Kind::TwoLayer:
        return "twolayer";
    default:
        return "blocky";
    }
}

const char* Name(Wave w)
{
    switch (w) {
    case Wave::First:
        return "first";
    case Wave::Reflection:
        return "reflection";
    default:
        return "head";
    }
}

int Code(Wave w)
{
    return w == Wave::First ? 0 : w == Wave::Reflection ? 10 : 12;
}

struct Resolution {
    const char* name;
    double perCell; // steps per cell side
};
constexpr Resolution kCoarse{"coarse", 2.0}, kMedium{"medium", 10.0}, kFinest{"finest", 200.0};

// Blocks of 200 m x 100 m with velocities 1500..4500 from a fixed hash of the block.
double Blocky(double x, double z)
{
    const auto bx = static_cast<std::uint32_t>(std::floor(x / 200.0));
    const auto bz = static_cast<std::uint32_t>(std::floor(-z / 100.0));
    std::uint32_t h = bx * 73856093u ^ bz * 19349663u ^ 0x9e3779b9u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 1500.0 + 3000.0 * static_cast<double>(h % 1000u) / 999.0;
}

std::function<double(double, double)> Velocity(Kind k)
{
    switch (k) {
    case Kind::Constant:
        return [](double, double) { return kV; };
    case Kind::Gradient:
        return [](double, double z) { return kV0 + kGrad * (-z); };
    case Kind::TwoLayer:
        return [](double, double z) { return z > -kH ? kV1 : kV2; };
    default:
        return Blocky;
    }
}

double HeadIntercept()
{
    return 2.0 * kH * std::sqrt(kV2 * kV2 - kV1 * kV1) / (kV1 * kV2);
}

// Analytic time from a surface source at xs to (x, z), or a negative value where the case has
// no closed form to compare with.
double Exact(Kind k, Wave w, double xs, double x, double z)
{
    const double dx = x - xs;
    if (w == Wave::Reflection) // mirror source in the reflector, upper layer only
        return z >= -kH ? std::hypot(dx, z + 2.0 * kH) / kV1 : -1.0;
    if (w == Wave::Head) {
        const double critical = 2.0 * kH * std::tan(std::asin(kV1 / kV2));
        return z == 0.0 && std::fabs(dx) >= critical + 50.0 ? std::fabs(dx) / kV2 + HeadIntercept()
                                                            : -1.0;
    }
    switch (k) {
    case Kind::Constant:
        return std::hypot(dx, z) / kV;
    case Kind::Gradient: {
        const double r2 = dx * dx + z * z;
        return std::acosh(1.0 + kGrad * kGrad * r2 / (2.0 * kV0 * (kV0 - kGrad * z))) / kGrad;
    }
    case Kind::TwoLayer: {
        // Upper layer: the direct wave, or the head wave beyond its critical offset.
        if (z < -kH)
            return -1.0;
        const double d = -z, thc = std::asin(kV1 / kV2);
        double t = std::hypot(dx, z) / kV1;
        if (std::fabs(dx) >= (2.0 * kH - d) * std::tan(thc))
            t = std::min(t, std::fabs(dx) / kV2 + (2.0 * kH - d) * std::cos(thc) / kV1);
        return t;
    }
    default:
        return -1.0;
    }
}

struct Error {
    double maxRel = 0.0;
    double maxAbs = 0.0;
    void Add(double t, double exact)
    {
        const double e = std::fabs(t - exact);
        maxAbs = std::max(maxAbs, e);
        if (exact > 0.0)
            maxRel = std::max(maxRel, e / exact);
    }
};

// CPU seconds of the calling thread: on a shared machine a build's own time, without the
// time the thread waited for a core.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// FNV-1a over the bit patterns of a field's node and edge mid-point times: equal checksums
// say two builds gave the same field bit for bit.
struct Checksum {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const float* t, int n)
    {
        for (int i = 0; i < n; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &t[i], sizeof bits);
            for (int k = 0; k < 4; ++k) {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }
    void Add(const TCEikonal& f)
    {
        Add(f.T, f.N);
        Add(f.Tv, f.N);
        Add(f.Th, f.N - f.Nz);
    }
    std::string Text() const
    {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

struct Grid {
    int columns, nz;
    std::string Text() const { return std::to_string(columns) + "x" + std::to_string(nz); }
    long long Nodes() const { return 1LL * columns * nz; }
};

struct Case {
    Grid grid;
    Kind kind;
    Wave wave;
    Resolution res;
};

// Replays one build with the linear FindMin and records the live front before each freeze.
struct FrontStats {
    double mean = 0.0;
    long long largest = 0;
    bool same = false;
};

FrontStats ReplayFront(TCEikonal& f, const std::vector<float>& built)
{
    FrontStats s;
    double sum = 0.0;
    long long steps = 0;
    f.CurrentPlace = 0;
    while (f.CurrentPlace < f.ActiveNodes) {
        if (f.CurrentPlace > 0)
            f.ModifyWFTF(f.Front[f.CurrentPlace].node);
        const int k = f.CurrentPlace + 1;
        const int size = static_cast<int>(f.Front.size());
        const int a = f.Front.FindMin(k);
        if (a >= size)
            break;
        const long long live = size - k;
        sum += static_cast<double>(live);
        s.largest = std::max(s.largest, live);
        ++steps;
        f.CurrentPlace = k;
        if (a != k) {
            f.Front.Swap(a, k);
            f.W[f.Front[a].node] = a;
        }
        f.W[f.Front[k].node] = -k;
    }
    s.mean = steps > 0 ? sum / static_cast<double>(steps) : 0.0;
    s.same = std::equal(built.begin(), built.end(), f.T);
    return s;
}

bool gDeformed = false; // --deformed

struct Outcome {
    double buildPerSource = 0.0; // median seconds, both legs of a two-leg wave
    double frozenPerSecond = 0.0;
    double tracePerReceiverUs = 0.0;
};

Outcome Run(const Case& c, int sources, int receivers, bool replayFront)
{
    const double dx = kWidth / (c.grid.columns - 1), dz = kDepth / (c.grid.nz - 1);
    Model m = Rect(c.grid.columns, c.grid.nz, 0.0, dx, -kDepth, dz, Velocity(c.kind));
    const int top = c.grid.nz - 1;
    for (int col = 0; col < m.columns; ++col) // the surface exactly at z = 0
        m.z[m.Index(col, top)] = 0.0f;
    if (gDeformed) {
        // Sloping h-lines below a flat surface, to compare fields on cells that are no
        // rectangles (the checksums; the errors then mean nothing).
        for (int col = 0; col < m.columns; ++col)
            for (int r = 0; r < top; ++r)
                m.z[m.Index(col, r)] +=
                    static_cast<float>(0.05 * m.x[m.Index(col, r)] * (top - r) / top);
    }
    const int interfaceRow = static_cast<int>(std::lround(kH / dz)); // counted from the top
    m.horizons = {{interfaceRow, 1.0f}};
    const float rx = static_cast<float>(dx / c.res.perCell);
    const float rz = static_cast<float>(dz / c.res.perCell);

    Outcome out;
    qvbench::PeakMemory peak;
    TCIniGrid ini = Ini(m, rx, rz, Code(c.wave), c.wave == Wave::First ? -1 : 0);
    TCDPGrid g;
    const double openSeconds = qvbench::Time([&] { g.Open(&ini); });
    if (!g.Failure.empty()) {
        qvbench::Note("forward " + c.grid.Text() + " " + Name(c.kind) +
                      ": open failed: " + g.Failure);
        return out;
    }
    const bool twoLegs = c.wave != Wave::First;
    TCEikonal first(&g, true);
    std::unique_ptr<TCEikonal> second = twoLegs ? std::make_unique<TCEikonal>(&g, false) : nullptr;
    TCRayTracer tracer(&g);

    std::vector<double> builds, cpuBuilds;
    long long frozen = 0;
    double buildTotal = 0.0, traceTotal = 0.0;
    int traced = 0, traceFailed = 0, incomplete = 0;
    Error fieldError, rayError, reciprocity;
    std::vector<int> sourceColumns;
    std::vector<std::vector<float>> surfaceTimes; // wave 0: times along the surface per source
    FrontStats front;
    Checksum checksum;
    for (int s = 0; s < sources; ++s) {
        const int col = static_cast<int>(std::lround((m.columns - 1) * (s + 0.5) / sources));
        const double xs = m.x[m.Index(col, top)];
        sourceColumns.push_back(col);
        const BCFPoint src(static_cast<float>(xs), 0.0f, 0.0f);
        int init = 0;
        TCBuildStatus status = TCBuildStatus::NotBuilt;
        const double cpu0 = ThreadSeconds();
        const double seconds = qvbench::Time([&] {
            init = first.Init(src);
            if (init != 0)
                return;
            status = first.Build();
            if (twoLegs && status == TCBuildStatus::Complete) {
                second->Init(&first);
                status = second->Build();
            }
        });
        cpuBuilds.push_back(ThreadSeconds() - cpu0);
        if (init != 0) {
            qvbench::Note("forward: source outside the grid");
            continue;
        }
        incomplete += status == TCBuildStatus::Complete ? 0 : 1;
        checksum.Add(first);
        if (twoLegs)
            checksum.Add(*second);
        builds.push_back(seconds);
        buildTotal += seconds;
        frozen += first.Frozen + (twoLegs ? second->Frozen : 0);

        const TCEikonal& field = twoLegs ? *second : first;
        const int firstRow = g.FirstActiveRow;
        for (int cc = 0; cc < m.columns && receivers > 0; ++cc)
            for (int r = firstRow; r < m.nz; ++r) {
                const int i = m.Index(cc, r);
                const double t = Exact(c.kind, c.wave, xs, m.x[i], m.z[i]);
                // Nodes within three cells of the source: the start's own error, not the front's.
                if (t > 0.0 && std::hypot(m.x[i] - xs, m.z[i]) > 3.0 * std::max(dx, dz))
                    fieldError.Add(field.T[i], t);
            }
        if (!twoLegs) {
            surfaceTimes.emplace_back();
            for (int cc = 0; cc < m.columns; ++cc)
                surfaceTimes.back().push_back(first.T[m.Index(cc, top)]);
        }

        // Receivers along the surface, none within two cells of the source.
        const auto t0 = qvbench::Clock::now();
        int tracedHere = 0;
        for (int k = 0; k < receivers; ++k) {
            const double xr = kWidth * (k + 0.5) / receivers;
            if (std::fabs(xr - xs) < 2.0 * dx)
                continue;
            const BCFPoint rcv(static_cast<float>(xr), 0.0f, 0.0f);
            bool ok = tracer.Init(rcv);
            if (ok && twoLegs) {
                tracer.SetEikonal(second.get());
                ok = tracer.Trace();
            }
            if (ok) {
                tracer.SetEikonal(&first);
                ok = tracer.Trace();
            }
            if (!ok) {
                ++traceFailed;
                continue;
            }
            ++tracedHere;
            const double exact = Exact(c.kind, c.wave, xs, tracer.SnappedReceiver.x, 0.0);
            if (exact > 0.0)
                rayError.Add(tracer.TotalTime, exact);
        }
        traceTotal += qvbench::SecondsSince(t0);
        traced += tracedHere;

        if (s == 0 && replayFront) {
            const std::vector<float> built(first.T, first.T + m.N());
            first.Init(src);
            front = ReplayFront(first, built);
        }
    }
    // Reciprocity of the sources (all on surface nodes): the time from a at b against b at a.
    for (std::size_t a = 0; a < surfaceTimes.size(); ++a)
        for (std::size_t b = a + 1; b < surfaceTimes.size(); ++b)
            reciprocity.Add(surfaceTimes[a][sourceColumns[b]], surfaceTimes[b][sourceColumns[a]]);

    const double peakMiB = peak.MiB();
    if (builds.empty())
        return out;
    out.buildPerSource = qvbench::Median(builds);
    out.frozenPerSecond = static_cast<double>(frozen) / buildTotal;
    out.tracePerReceiverUs = traced > 0 ? traceTotal / traced * 1e6 : 0.0;

    qvbench::List params;
    params.Add("model", Name(c.kind))
        .Add("wave", std::to_string(Code(c.wave)) + "_" + Name(c.wave))
        .Add("resolution", c.res.name)
        .Add("rx_m", rx, "%.4g")
        .Add("rz_m", rz, "%.4g")
        .Add("sources", static_cast<int>(builds.size()))
        .Add("receivers_per_source", receivers);
    qvbench::List figures;
    figures.Add("build_s_per_source", out.buildPerSource, "%.5f")
        .Add("build_cpu_s_per_source", qvbench::Median(cpuBuilds), "%.5f")
        .Add("checksum", checksum.Text())
        .Add("open_s", openSeconds, "%.5f")
        .Add("frozen_nodes_per_s", out.frozenPerSecond, "%.0f");
    if (replayFront)
        figures.Add("front_mean", front.mean, "%.0f")
            .Add("front_max", front.largest)
            .Add("front_replay_same", front.same ? "yes" : "NO");
    figures.Add("trace_us_per_receiver", out.tracePerReceiverUs, "%.1f")
        .Add("traced", traced)
        .Add("trace_failed", traceFailed)
        .Add("bytes_per_node", peakMiB * 1048576.0 / static_cast<double>(c.grid.Nodes()), "%.1f");
    if (c.kind == Kind::Blocky && c.wave == Wave::First) {
        figures.Add("reciprocity_max_rel", reciprocity.maxRel, "%.2e");
    } else {
        figures.Add("field_max_rel_err", fieldError.maxRel, "%.2e")
            .Add("field_max_abs_ms", fieldError.maxAbs * 1e3, "%.3f")
            .Add("ray_max_rel_err", rayError.maxRel, "%.2e");
        if (c.wave == Wave::First)
            figures.Add("reciprocity_max_rel", reciprocity.maxRel, "%.2e");
    }
    if (incomplete > 0)
        figures.Add("incomplete_builds", incomplete);
    qvbench::Row("forward", std::string(Name(c.kind)) + "_" + Name(c.wave) + "_" + c.res.name,
                 c.grid.Text(), params, static_cast<int>(builds.size()), out.buildPerSource,
                 figures, peakMiB);
    return out;
}

// The gradient model on a grid, its surface exactly at z = 0.
Model GradientModel(const Grid& grid)
{
    const double dx = kWidth / (grid.columns - 1), dz = kDepth / (grid.nz - 1);
    Model m = Rect(grid.columns, grid.nz, 0.0, dx, -kDepth, dz, Velocity(Kind::Gradient));
    for (int col = 0; col < m.columns; ++col)
        m.z[m.Index(col, grid.nz - 1)] = 0.0f;
    return m;
}

// Surface source columns of a run of `count` sources, as Run places them.
std::vector<int> SourceColumns(const Grid& grid, int count)
{
    std::vector<int> out;
    for (int s = 0; s < count; ++s)
        out.push_back(static_cast<int>(std::lround((grid.columns - 1) * (s + 0.5) / count)));
    return out;
}

// The fields of 16 surface sources (gradient model, first arrivals, medium steps) built on
// the engine's pool with 1, 2, 4 and all hardware threads, taken in source order: the
// throughput, its gain over one builder, and the checksum of all fields, which must not
// depend on the builders.
void ParallelRows(const Grid& grid, int sources)
{
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::vector<int> counts = {1, 2, 4, hardware};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    std::vector<BCFPoint> points;
    {
        const Model m = GradientModel(grid);
        for (const int col : SourceColumns(grid, sources))
            points.emplace_back(m.x[m.Index(col, grid.nz - 1)], 0.0f, 0.0f);
    }
    double oneBuilder = 0.0;
    for (const int builders : counts) {
        Model m = GradientModel(grid);
        const float rx = static_cast<float>(kWidth / (grid.columns - 1) / kMedium.perCell);
        const float rz = static_cast<float>(kDepth / (grid.nz - 1) / kMedium.perCell);
        TCIniGrid ini = Ini(m, rx, rz);
        qvbench::PeakMemory peak;
        TCFieldPool pool;
        Checksum checksum;
        const double seconds = qvbench::Time([&] {
            if (pool.Start(&ini, false, builders, points) != TCFieldPool::StartResult::Started)
                return;
            for (int k = 0; k < sources; ++k) {
                const TCFieldPool::Fields* f = pool.Take(k);
                if (f == nullptr)
                    return;
                checksum.Add(*f->first);
                pool.Release(k);
            }
        });
        if (pool.Builders() != builders) {
            qvbench::Note("forward parallel " + grid.Text() +
                          ": pool not started: " + pool.Failure);
            continue;
        }
        if (builders == 1)
            oneBuilder = seconds;
        qvbench::List params;
        params.Add("model", "gradient")
            .Add("wave", "0_first")
            .Add("resolution", "medium")
            .Add("sources", sources)
            .Add("builders", builders)
            .Add("hardware_threads", hardware);
        qvbench::List figures;
        figures.Add("s_per_field", seconds / sources, "%.5f")
            .Add("fields_per_s", sources / seconds, "%.2f")
            .Add("speedup_vs_1", oneBuilder > 0.0 ? oneBuilder / seconds : 0.0, "%.2f")
            .Add("checksum", checksum.Text());
        qvbench::Row("forward", "parallel_fields", grid.Text(), params, 1, seconds, figures,
                     peak.MiB());
    }
}

// The engine against the fast-marching yardstick on the gradient model: seconds per field
// (median), RMS relative and largest absolute error against the analytic time over the
// nodes more than three cells from the source, for the same surface sources.
void ComparisonRows(const Grid& grid, int sources)
{
    const double dx = kWidth / (grid.columns - 1), dz = kDepth / (grid.nz - 1);
    Model m = GradientModel(grid);
    const std::vector<int> columns = SourceColumns(grid, sources);
    struct Stats {
        std::vector<double> seconds;
        double sumSq = 0.0, maxAbs = 0.0;
        long long count = 0;
        void Add(double t, double exact)
        {
            const double e = std::fabs(t - exact);
            maxAbs = std::max(maxAbs, e);
            sumSq += (e / exact) * (e / exact);
            ++count;
        }
    };
    auto measure = [&](int col, const std::function<double(int, int)>& time, Stats& st) {
        const double xs = m.x[m.Index(col, grid.nz - 1)];
        for (int c = 0; c < m.columns; ++c)
            for (int r = 0; r < m.nz; ++r) {
                const int i = m.Index(c, r);
                if (std::hypot(m.x[i] - xs, m.z[i]) <= 3.0 * std::max(dx, dz))
                    continue;
                st.Add(time(c, r), Exact(Kind::Gradient, Wave::First, xs, m.x[i], m.z[i]));
            }
    };
    Stats engine, reference;
    {
        TCIniGrid ini = Ini(m, static_cast<float>(dx / kMedium.perCell),
                            static_cast<float>(dz / kMedium.perCell));
        TCDPGrid g;
        if (!g.Open(&ini))
            return;
        TCEikonal f(&g, true);
        for (const int col : columns) {
            const BCFPoint src(m.x[m.Index(col, grid.nz - 1)], 0.0f, 0.0f);
            engine.seconds.push_back(qvbench::Time([&] {
                if (f.Init(src) == 0)
                    f.Build();
            }));
            measure(
                col, [&](int c, int r) { return static_cast<double>(f.T[m.Index(c, r)]); }, engine);
        }
    }
    {
        // Node slowness of the same model, the node's depth taken exactly.
        qvbench::FastMarching fm(grid.columns, grid.nz, dx, dz, [&](int, int r) {
            return 1.0 / (kV0 + kGrad * (kDepth - r * dz));
        });
        for (const int col : columns) {
            const std::vector<double>* t = nullptr;
            reference.seconds.push_back(qvbench::Time([&] { t = &fm.Solve(col, grid.nz - 1); }));
            measure(
                col, [&](int c, int r) { return (*t)[fm.Index(c, r)]; }, reference);
        }
    }
    for (const auto& [name, st] :
         {std::pair<const char*, Stats&>{"engine_medium", engine},
          std::pair<const char*, Stats&>{"fast_marching_2nd_order", reference}}) {
        qvbench::List params;
        params.Add("model", "gradient")
            .Add("wave", "0_first")
            .Add("solver", name)
            .Add("sources", sources);
        qvbench::List figures;
        const double median = qvbench::Median(st.seconds);
        figures.Add("s_per_field", median, "%.5f")
            .Add("rms_rel_err", st.count > 0 ? std::sqrt(st.sumSq / st.count) : 0.0, "%.2e")
            .Add("max_abs_ms", st.maxAbs * 1e3, "%.3f");
        qvbench::Row("forward", std::string("compare_") + name, grid.Text(), params,
                     static_cast<int>(st.seconds.size()), median, figures, 0.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = qvbench::Quick(argc, argv);
    const Grid g101{101, 51}, g401{401, 201}, g1001{1001, 401}, g2001{2001, 1001};
    const Kind kinds[] = {Kind::Constant, Kind::Gradient, Kind::TwoLayer, Kind::Blocky};
    const Resolution all[] = {kCoarse, kMedium, kFinest};

    std::vector<Case> cases;
    // Small and medium grids: every model at every resolution, and both two-leg waves.
    for (const Grid& g : {g101, g401}) {
        if (quick && g.columns > 101) {
            cases.push_back({g, Kind::Gradient, Wave::First, kMedium});
            break;
        }
        for (const Resolution& r : all) {
            for (Kind k : kinds)
                cases.push_back({g, k, Wave::First, r});
            cases.push_back({g, Kind::TwoLayer, Wave::Reflection, r});
            cases.push_back({g, Kind::TwoLayer, Wave::Head, r});
        }
    }
    if (!quick) {
        // 1001x401: every model at medium; the gradient also coarse and finest; two-leg waves.
        for (Kind k : kinds)
            cases.push_back({g1001, k, Wave::First, kMedium});
        cases.push_back({g1001, Kind::Gradient, Wave::First, kCoarse});
        cases.push_back({g1001, Kind::Gradient, Wave::First, kFinest});
        cases.push_back({g1001, Kind::TwoLayer, Wave::Reflection, kMedium});
        cases.push_back({g1001, Kind::TwoLayer, Wave::Head, kMedium});
        // 2001x1001: the gradient at all three steps, the blocky model and both two-leg waves at
        // medium; the constant and two-layer first arrivals are left out there.
        cases.push_back({g2001, Kind::Gradient, Wave::First, kCoarse});
        cases.push_back({g2001, Kind::Gradient, Wave::First, kMedium});
        cases.push_back({g2001, Kind::Blocky, Wave::First, kMedium});
        cases.push_back({g2001, Kind::Gradient, Wave::First, kFinest});
        cases.push_back({g2001, Kind::TwoLayer, Wave::Reflection, kMedium});
        cases.push_back({g2001, Kind::TwoLayer, Wave::Head, kMedium});
    }

    // --only TEXT keeps the cases whose "case@sizes" name contains TEXT (for timing one case).
    std::string only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    if (!only.empty()) {
        std::erase_if(cases, [&](const Case& c) {
            const std::string name = std::string(Name(c.kind)) + "_" + Name(c.wave) + "_" +
                                     c.res.name + "@" + c.grid.Text();
            return name.find(only) == std::string::npos;
        });
    }

    for (int i = 1; i < argc; ++i)
        gDeformed = gDeformed || std::string(argv[i]) == "--deformed";
    // --builds-only: no rays, no field errors and no front replay, so that a whole-process
    // timing is mostly the builds'.
    bool buildsOnly = false;
    for (int i = 1; i < argc; ++i)
        buildsOnly = buildsOnly || std::string(argv[i]) == "--builds-only";

    qvbench::Header();
    double smallest = 0.0, largest = 0.0;
    Grid smallGrid{}, largeGrid{};
    for (const Case& c : cases) {
        const long long n = c.grid.Nodes();
        const int sources = n > 500000 ? 3 : 5;
        const int receivers = n > 500000 ? 21 : 41;
        // The replay scans the whole live front for every freeze: on the largest grid only the
        // gradient at medium steps, so that it stays within seconds.
        const bool replay = n <= 500000 || (c.kind == Kind::Gradient && c.wave == Wave::First &&
                                            c.res.perCell == kMedium.perCell);
        const Outcome o = Run(c, sources, buildsOnly ? 0 : receivers, replay && !buildsOnly);
        if (c.kind == Kind::Gradient && c.wave == Wave::First && c.res.perCell == kMedium.perCell) {
            if (smallest == 0.0) {
                smallest = o.buildPerSource;
                smallGrid = c.grid;
            }
            largest = o.buildPerSource;
            largeGrid = c.grid;
        }
    }
    // The fast-marching yardstick and the pool of builders (with --only when it names them).
    auto wanted = [&](const char* name) {
        return only.empty() || only.find(name) != std::string::npos;
    };
    const std::vector<Grid> extraGrids =
        quick ? std::vector<Grid>{g101} : std::vector<Grid>{g401, g1001};
    for (const Grid& g : extraGrids)
        if (wanted("compare") &&
            (only.empty() || only.find(g.Text()) != std::string::npos || only == "compare"))
            ComparisonRows(g, 5);
    for (const Grid& g : extraGrids)
        if (wanted("parallel") &&
            (only.empty() || only.find(g.Text()) != std::string::npos || only == "parallel"))
            ParallelRows(g, 16);
    if (smallest > 0.0 && largeGrid.Nodes() > smallGrid.Nodes()) {
        const double n1 = static_cast<double>(smallGrid.Nodes());
        const double n2 = static_cast<double>(largeGrid.Nodes());
        const double timeRatio = largest / smallest;
        const double nlogn = n2 * std::log(n2) / (n1 * std::log(n1));
        qvbench::List params;
        params.Add("model", "gradient").Add("wave", "0_first").Add("resolution", "medium");
        qvbench::List figures;
        figures.Add("from", smallGrid.Text())
            .Add("to", largeGrid.Text())
            .Add("time_ratio", timeRatio, "%.1f")
            .Add("nodes_ratio", n2 / n1, "%.1f")
            .Add("nlogn_ratio", nlogn, "%.1f")
            .Add("time_over_nlogn", timeRatio / nlogn, "%.2f");
        qvbench::Row("forward", "scaling_build_per_field",
                     smallGrid.Text() + "_to_" + largeGrid.Text(), params, 1, largest, figures,
                     0.0);
    }
    return 0;
}
