// Renders a quasi-grid of 1001 x 1001 nodes (a million cells and a thousand h-lines) and
// replays a million wavefront arrivals into a 1920 x 1080 image, as the model viewer and the
// forward-problem player draw them, on Qt's offscreen platform. --quick: 201 x 201 nodes and
// 100 000 arrivals.
#include "bench/common/bench_harness.h"
#include "display/gridplot/eik_plotter.h"
#include "display/gridplot/grid_plotter.h"
#include "model/quasigrid/quasigrid.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kImageW = 1920;
constexpr int kImageH = 1080;
constexpr int kRuns = 3;

// A 10 km line, 2 km deep, velocity growing with depth.
bool BuildGrid(BCQuasiGrid& g, int n)
{
    TIniModel m;
    m.domain = BCFRect(0.0f, 0.0f, 10000.0f, -2000.0f);
    m.Nx = n;
    m.Nz = n;
    m.vTopLeft = m.vTopRight = 800.0f;
    m.vBottomLeft = m.vBottomRight = 4500.0f;
    m.useApexVels = true;
    return g.Init(m);
}

TColor VelocityColour(float v)
{
    const int t = std::clamp(static_cast<int>((v - 800.0f) / 3700.0f * 255.0f), 0, 255);
    return static_cast<TColor>(t | ((255 - t) << 16)); // blue (slow) to red (fast)
}

std::string Size(int n)
{
    return std::to_string(n) + "x" + std::to_string(n);
}

// One full picture: every cell, then every h-line as a horizon.
void RenderGrid(const BCQuasiGrid& g, int n, int rows)
{
    QImage image(kImageW, kImageH, QImage::Format_RGB32);
    TCanvas canvas(&image);
    TCGridPlotter1 plotter;
    plotter.Init(&canvas);
    plotter.SetIniClip(g.GetDomainRect());
    BCDrawCell cell;
    long long cells = 0;
    plotter.OnNextCell = [&](TCGridPlotter1* p, bool, TColor& line, TColor& fill) {
        if (p->First)
            cell.tl.x = -FLT_MAX;
        if (!g.GetNextCell(cell, sgkWhole))
            return false;
        const BCFPoint corners[4] = {cell.tl, cell.tr, cell.br, cell.bl};
        p->FillCellBuf(corners);
        line = 0x404040;
        fill = VelocityColour(cell.v);
        ++cells;
        return true;
    };
    int h = 0;
    plotter.OnNextHorizon = [&](TCGridPlotter1* p, int&, int&) {
        if (p->First)
            h = 0;
        if (h >= rows)
            return false;
        p->StartHorizon(0x000080, 2);
        BCFPoint pt(-FLT_MAX, 0.0f, 0.0f);
        while (g.GetNextHLinePoint(h, pt, sgkZoom))
            p->AddToBuf(pt);
        p->EndHorizon();
        ++h;
        return true;
    };
    plotter.RenderGrid(false);
    plotter.RenderHorizons();
    if (cells != static_cast<long long>(n - 1) * (n - 1))
        qvbench::Note("grid_render: " + std::to_string(cells) + " cells drawn");
}

// Arrival codes of a front spreading from the middle of the surface: every node once on the
// incident leg in order of distance, and every third node again on the secondary leg.
std::vector<int> Arrivals(int n, long long count)
{
    struct Item {
        float d;
        int node;
    };
    std::vector<Item> order;
    order.reserve(static_cast<std::size_t>(n) * n);
    for (int v = 0; v < n; ++v)
        for (int r = 0; r < n; ++r) {
            const float dx = static_cast<float>(v - n / 2);
            const float dz = static_cast<float>(n - 1 - r);
            order.push_back({dx * dx + dz * dz, v * n + r});
        }
    std::sort(order.begin(), order.end(), [](const Item& a, const Item& b) { return a.d < b.d; });
    std::vector<int> codes;
    codes.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; static_cast<long long>(codes.size()) < count; ++i) {
        const int node = order[i % order.size()].node;
        codes.push_back(node == 0 ? 0 : node);
        if (i % 3 == 0 && static_cast<long long>(codes.size()) < count)
            codes.push_back(-node);
    }
    return codes;
}

// A player's picture: the image, its canvas and the wavefront plotter over the model.
struct Player {
    explicit Player(BCQuasiGrid& g) : image(kImageW, kImageH, QImage::Format_RGB32), canvas(&image)
    {
        image.fill(Qt::white);
        plotter.Init(&canvas, &g);
        plotter.SetIniClip(g.GetDomainRect());
        plotter.SetParams(TEikPlotPrm());
    }
    void Replay(const std::vector<int>& codes)
    {
        plotter.ResetNodes();
        for (const int code : codes) {
            plotter.HasArrived(code);
            plotter.DrawPoint(code);
        }
    }

    QImage image;
    TCanvas canvas;
    TEikPlotter plotter;
};

template <class F>
void Case(const char* name, const std::string& sizes, qvbench::List params, long long items,
          const char* unit, F&& run)
{
    std::vector<double> times;
    double peak = 0.0;
    for (int i = 0; i < kRuns; ++i) {
        qvbench::PeakMemory mem;
        times.push_back(qvbench::Time(run));
        peak = std::max(peak, mem.MiB());
    }
    const double s = qvbench::Median(times);
    qvbench::List figures;
    figures.Add(std::string(unit) + "_per_s", s > 0 ? items / s : 0.0)
        .Add("ns_per_item", items > 0 ? s * 1e9 / items : 0.0, "%.1f");
    qvbench::Row("plot", name, sizes, params, kRuns, s, figures, peak);
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = qvbench::Quick(argc, argv);
    // Drawing needs no screen; the offscreen platform keeps the program runnable anywhere.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    qvbench::Header();

    const int n = quick ? 201 : 1001;
    const long long arrivals = quick ? 100000 : 1000000;
    BCQuasiGrid grid;
    if (!BuildGrid(grid, n)) {
        std::fprintf(stderr, "bench_plot: the %dx%d grid could not be built\n", n, n);
        return 1;
    }
    const std::string sizes = Size(n);
    const std::string image = std::to_string(kImageW) + "x" + std::to_string(kImageH);

    qvbench::List gridParams;
    gridParams.Add("image", image)
        .Add("cells", static_cast<long long>(n - 1) * (n - 1))
        .Add("hlines", n);
    Case("grid_render", sizes, gridParams, static_cast<long long>(n - 1) * (n - 1), "cells",
         [&] { RenderGrid(grid, n, n); });

    const std::vector<int> codes = Arrivals(n, arrivals);
    qvbench::List replayParams;
    replayParams.Add("image", image).Add("arrivals", arrivals);
    Player player(grid);
    Case("wavefront_replay", sizes, replayParams, arrivals, "arrivals",
         [&] { player.Replay(codes); });
    // The repaint after a zoom or scroll: every recorded arrival drawn again from its state.
    Case("wavefront_redraw", sizes, replayParams, arrivals, "arrivals",
         [&] { player.plotter.DrawAll(); });
    return 0;
}
