/*
 * Builds small ray problems with known answers and dense reference solutions for the solver tests.
 * StraightRays draws random straight rays across a 2-D grid and walks each through its cells with
 * Traverse. It stores every ray twice: as the step codes the cell file holds (in the layout) and
 * as a dense list of 0-based cells with quantised times. SetResiduals then derives each ray's
 * residual from a chosen perturbation. Assemble turns the dense rays into the regularised normal
 * matrix, right side and lambda, which DenseSolve (Cholesky with held cells) or BoxSolve (bounded)
 * solve. Harness runs the real InversionRun on buffers it owns, so its state stays readable
 * afterwards.
 */
#include "engines/inversion/tests/problem.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace yembotest
{

namespace
{

// Slowness in seconds per metre: a segment's time is its length times this, so a 10 m crossing
// takes 0.01 s.
constexpr double kSlowness = 1e-3;

// One crossed cell: 0-based column and row, and the length in metres of the ray inside it.
struct Segment {
    int ix, iy;
    double length;
};

// Cells crossed by the segment a-b in a grid of nx x ny cells of size dx x dy, each with the
// length inside it, walking from cell to side neighbour.
std::vector<Segment> Traverse(double ax, double ay, double bx, double by, int nx, int ny, double dx,
                              double dy)
{
    // tx and ty are the fractions of the segment at which it next meets a vertical or horizontal
    // cell border; ddx and ddy are how far those fractions advance per cell. An axis the segment
    // does not move along gets 1e300, so that axis is never chosen. Each turn records the length
    // up to the nearer border, then steps across it. Example: a=(0,5), b=(20,5) with 10 m cells:
    // tx=0.5 records cell (0,0) with 10 m, then tx=1.0 records cell (1,0) with 10 m and ends.
    const double len = std::hypot(bx - ax, by - ay);
    // Clamping puts a start exactly on the far edge, such as ax equal to the grid width, in the
    // last cell rather than one past it.
    int ix = std::clamp(int(std::floor(ax / dx)), 0, nx - 1);
    int iy = std::clamp(int(std::floor(ay / dy)), 0, ny - 1);
    const int sx = bx > ax ? 1 : -1, sy = by > ay ? 1 : -1;
    const double ddx = std::fabs(bx - ax) > 0 ? dx / std::fabs(bx - ax) : 1e300;
    const double ddy = std::fabs(by - ay) > 0 ? dy / std::fabs(by - ay) : 1e300;
    double tx =
        std::fabs(bx - ax) > 0 ? ((sx > 0 ? (ix + 1) * dx : ix * dx) - ax) / (bx - ax) : 1e300;
    double ty =
        std::fabs(by - ay) > 0 ? ((sy > 0 ? (iy + 1) * dy : iy * dy) - ay) / (by - ay) : 1e300;
    std::vector<Segment> out;
    double t = 0;
    while (t < 1.0) {
        const double next = std::min({tx, ty, 1.0});
        out.push_back({ix, iy, (next - t) * len});
        t = next;
        if (t >= 1.0)
            break;
        // On an exact tie the x border is taken first; the next turn then finds ty equal to t and
        // records a zero-length segment in that x neighbour before the y step.
        if (tx <= ty) {
            ix += sx;
            tx += ddx;
        } else {
            iy += sy;
            ty += ddy;
        }
        // Leaving the grid ends the walk even if t has not yet reached 1.
        if (ix < 0 || ix >= nx || iy < 0 || iy >= ny)
            break;
    }
    return out;
}

} // namespace

// Cells are 10 m square. Side 0 is x = 0, side 1 is x = w, side 2 is y = 0 and side 3 is y = h.
// Fractions drawn from [0.02, 0.98) keep the endpoints off the corners. A ray with both ends on
// one side, or crossing fewer than two cells, is drawn again, so the loop keeps exactly `count`
// rays.
Problem StraightRays(int nx, int ny, int count, unsigned seed, const std::vector<double>& xTrue)
{
    Problem p;
    p.layout.nx = nx, p.layout.ny = ny;
    p.layout.dx = 10, p.layout.dy = 10;
    p.layout.vmin = 1000, p.layout.vmax = 2000;
    const double w = nx * p.layout.dx, h = ny * p.layout.dy;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.02, 0.98);
    auto sidePoint = [&](int side, double f) -> std::pair<double, double> {
        switch (side) {
        case 0:
            return {0.0, f * h};
        case 1:
            return {w, f * h};
        case 2:
            return {f * w, 0.0};
        default:
            return {f * w, h};
        }
    };
    while (int(p.rays.size()) < count) {
        const int s1 = int(random() % 4), s2 = int(random() % 4);
        if (s1 == s2)
            continue;
        auto [ax, ay] = sidePoint(s1, u(random));
        auto [bx, by] = sidePoint(s2, u(random));
        const std::vector<Segment> segs =
            Traverse(ax, ay, bx, by, nx, ny, p.layout.dx, p.layout.dy);
        double longest = 0;
        for (const Segment& s : segs)
            longest = std::max(longest, s.length * kSlowness);
        if (segs.size() < 2 || longest <= 0)
            continue;
        TestRay ray;
        // The scale makes the longest cell time in the ray exactly 4095 units, so every step's
        // units stay below 4096; a 10 m crossing of 0.01 s gives about 2.44e-6 s per unit.
        ray.scale = static_cast<float>(longest / 4095);
        DenseRay dense;
        int previous = -1;
        for (std::size_t i = 0; i < segs.size(); ++i) {
            const int cell = segs[i].ix + segs[i].iy * nx;
            // Direction 7 marks the starting cell. Later steps are 1 for -x, 2 for +x, 3 for -y
            // and 4 otherwise (+y); that covers every case because Traverse only moves to side
            // neighbours.
            int direction = 7;
            if (previous >= 0)
                direction = cell == previous - 1    ? 1
                            : cell == previous + 1  ? 2
                            : cell == previous - nx ? 3
                                                    : 4;
            // The dense copy stores units * scale rather than the exact time, so the reference
            // sees the same quantised times the solver decodes; the ray's total time is the sum of
            // these.
            const int units = int(std::lround(segs[i].length * kSlowness / ray.scale));
            ray.codes.push_back(Code(direction, units, i + 1 == segs.size()));
            // `first` is the 1-based index of the starting cell.
            if (previous < 0)
                ray.first = cell + 1;
            previous = cell;
            const float t = static_cast<float>(units) * ray.scale;
            dense.cells.push_back(cell);
            dense.t.push_back(t);
            dense.time += t;
        }
        ray.time = static_cast<float>(dense.time);
        p.layout.rays.push_back(ray);
        p.rays.push_back(dense);
    }
    // Residuals are taken from the quantised dense times, so they match what the solver can
    // reproduce.
    SetResiduals(p, xTrue);
    return p;
}

// Each residual is sign times the sum of t_i * x[cell_i] over the ray's dense copy; an empty x
// gives 0 for every ray. Only the layout changes, so a run sees the new residuals only once the
// layout is written out to the cell file again.
void SetResiduals(Problem& p, const std::vector<double>& x, double sign)
{
    for (std::size_t r = 0; r < p.rays.size(); ++r) {
        double sum = 0;
        for (std::size_t i = 0; i < p.rays[r].cells.size(); ++i)
            sum += p.rays[r].t[i] * (x.empty() ? 0.0 : x[p.rays[r].cells[i]]);
        p.layout.rays[r].residual = static_cast<float>(sign * sum);
    }
}

Dense Assemble(const Problem& p, int method, double alpha, double evenning)
{
    const int nx = p.layout.nx, ny = p.layout.ny, n = p.cells();
    Dense d;
    d.n = n;
    d.M.assign(std::size_t(n) * n, 0.0);
    d.b.assign(n, 0.0);
    const double dx = p.layout.dx, dy = p.layout.dy, vol = dx * dy * 1.0;
    const double k = double(p.rays.size());
    double sumT2 = 0, sumR2 = 0;
    for (std::size_t r = 0; r < p.rays.size(); ++r) {
        const double T = p.layout.rays[r].time, res = p.layout.rays[r].residual;
        sumT2 += T * T;
        sumR2 += res * res;
    }
    // The floor of 1e-15 keeps s, and so lambda, above 0 when every time and residual is 0.
    const double s = std::max({std::sqrt(sumT2 / k), 3 * std::sqrt(sumR2 / k), 1e-15});
    const double pi = 3.14159265358979323846;
    if (method == 0) {
        d.lambda = s * s * alpha / (vol * 2 * pi);
    } else {
        // The extra factor (lx² + ly²) / diagonals equals dx² when dx = dy; with the tests' 10 m
        // cells it is 100.
        const double lx = (nx - 1) * dx, ly = (ny - 1) * dy;
        const double diagonals = double(nx - 1) * (nx - 1) + double(ny - 1) * (ny - 1);
        d.lambda = (lx * lx + ly * ly) * s * s * alpha / (vol * 2 * pi * diagonals);
    }
    for (std::size_t r = 0; r < p.rays.size(); ++r) {
        const DenseRay& ray = p.rays[r];
        const double res = p.layout.rays[r].residual;
        for (std::size_t i = 0; i < ray.cells.size(); ++i) {
            // A ray crossing cells i and j adds t_i * t_j / lambda to both M[i][j] and M[j][i],
            // which keeps M symmetric.
            d.b[ray.cells[i]] += ray.t[i] * res / d.lambda;
            for (std::size_t j = 0; j < ray.cells.size(); ++j)
                d.M[std::size_t(ray.cells[i]) * n + ray.cells[j]] += ray.t[i] * ray.t[j] / d.lambda;
        }
    }
    // couple adds weight * (e_a - e_c)(e_a - e_c)ᵀ. It keeps M symmetric and contributes nothing
    // for a vector that is equal in a and c.
    auto couple = [&](int a, int c, double weight) {
        d.M[std::size_t(a) * n + a] += weight;
        d.M[std::size_t(c) * n + c] += weight;
        d.M[std::size_t(a) * n + c] -= weight;
        d.M[std::size_t(c) * n + a] -= weight;
    };
    if (method == 0) {
        for (int c = 0; c < n; ++c)
            d.M[std::size_t(c) * n + c] += vol;
    } else {
        // With dx = dy = 10 and vol = 100, both weights are 1; method 2 multiplies only the x
        // weight, by evenning, which defaults to 10.
        const double wx = vol / (dx * dx) * (method == 2 ? evenning : 1.0);
        const double wy = vol / (dy * dy);
        for (int iy = 0; iy < ny; ++iy)
            for (int ix = 0; ix < nx; ++ix) {
                const int c = ix + iy * nx;
                if (ix + 1 < nx)
                    couple(c, c + 1, wx);
                if (iy + 1 < ny)
                    couple(c, c + nx, wy);
            }
    }
    return d;
}

// Held cells take their values and move to the right side, rhs_i = b_i - sum over held c of M_ic *
// x_c, leaving an m x m system over the free cells. Indices in `fixed` are 0-based, and a cell
// listed twice keeps the last value. With every cell held, m is 0 and only the held values are
// returned.
std::vector<double> DenseSolve(const Dense& d, const std::vector<int>& fixed,
                               const std::vector<double>& fixedValues)
{
    const int n = d.n;
    std::vector<double> x(n, 0.0);
    std::vector<bool> isFixed(n, false);
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        isFixed[fixed[i]] = true;
        x[fixed[i]] = fixedValues[i];
    }
    std::vector<int> freeCells;
    for (int c = 0; c < n; ++c)
        if (!isFixed[c])
            freeCells.push_back(c);
    const int m = int(freeCells.size());
    std::vector<double> a(std::size_t(m) * m), rhs(m);
    for (int i = 0; i < m; ++i) {
        rhs[i] = d.b[freeCells[i]];
        for (int c = 0; c < n; ++c)
            if (isFixed[c])
                rhs[i] -= d.M[std::size_t(freeCells[i]) * n + c] * x[c];
        for (int j = 0; j < m; ++j)
            a[std::size_t(i) * m + j] = d.M[std::size_t(freeCells[i]) * n + freeCells[j]];
    }
    // Cholesky: M is symmetric positive definite.
    for (int j = 0; j < m; ++j) {
        // The factor L overwrites the lower triangle of a, column by column; the upper entries are
        // never read again. A pivot of 0 or less throws instead of taking a square root.
        double diag = a[std::size_t(j) * m + j];
        for (int k = 0; k < j; ++k)
            diag -= a[std::size_t(j) * m + k] * a[std::size_t(j) * m + k];
        if (diag <= 0)
            throw std::runtime_error("not positive definite");
        diag = std::sqrt(diag);
        a[std::size_t(j) * m + j] = diag;
        for (int i = j + 1; i < m; ++i) {
            double v = a[std::size_t(i) * m + j];
            for (int k = 0; k < j; ++k)
                v -= a[std::size_t(i) * m + k] * a[std::size_t(j) * m + k];
            a[std::size_t(i) * m + j] = v / diag;
        }
    }
    // Forward substitution solves L y = rhs. Back substitution then solves Lᵀ z = y, reading
    // Lᵀ(i,k) as a[k][i].
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < i; ++k)
            rhs[i] -= a[std::size_t(i) * m + k] * rhs[k];
        rhs[i] /= a[std::size_t(i) * m + i];
    }
    for (int i = m - 1; i >= 0; --i) {
        for (int k = i + 1; k < m; ++k)
            rhs[i] -= a[std::size_t(k) * m + i] * rhs[k];
        rhs[i] /= a[std::size_t(i) * m + i];
    }
    for (int i = 0; i < m; ++i)
        x[freeCells[i]] = rhs[i];
    return x;
}

// Starting from x = 0, each coordinate moves to x_i - (Mx - b)_i / M_ii, clamped to [lo_i, hi_i],
// using entries already updated in the same sweep. Sweeps stop once no entry changes by 1e-13 or
// more, or after 200000 sweeps.
std::vector<double> BoxSolve(const Dense& d, const std::vector<double>& lo,
                             const std::vector<double>& hi)
{
    // Projected Gauss-Seidel: converges to the minimiser of a convex quadratic over a box.
    const int n = d.n;
    std::vector<double> x(n, 0.0);
    for (int sweep = 0; sweep < 200000; ++sweep) {
        double change = 0;
        for (int i = 0; i < n; ++i) {
            double g = -d.b[i];
            for (int j = 0; j < n; ++j)
                g += d.M[std::size_t(i) * n + j] * x[j];
            const double v = std::clamp(x[i] - g / d.M[std::size_t(i) * n + i], lo[i], hi[i]);
            change = std::max(change, std::fabs(v - x[i]));
            x[i] = v;
        }
        if (change < 1e-13)
            break;
    }
    return x;
}

// The run gets pointers into words, codes, cells and times, with a ray scratch of 4096 entries,
// and runs inside the constructor, so the outcome is in the record once the Harness exists. `run`
// is declared after the buffers and is therefore destroyed before them.
Harness::Harness(std::vector<unsigned char>& record, std::int64_t wordCount)
    : words(std::size_t(wordCount)), codes(4096), cells(4096), times(4096)
{
    yembo::RunMemory memory;
    memory.words = words.data();
    memory.wordCount = wordCount;
    memory.scratch = yembo::RayScratch{4096, codes.data(), cells.data(), times.data()};
    run = std::make_unique<yembo::InversionRun>(record.data(), memory);
    run->Run();
}

// Copies the run's cells() float solution values into doubles.
std::vector<double> Harness::x() const
{
    return std::vector<double>(run->solution(), run->solution() + run->cells());
}

// Gives 0 for an empty vector.
double MaxAbs(const std::vector<double>& v)
{
    double m = 0;
    for (double e : v)
        m = std::max(m, std::fabs(e));
    return m;
}

// Walks the length of a, so b must be at least as long.
double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double m = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

} // namespace yembotest
