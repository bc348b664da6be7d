// Ray tracer: receiver times, the tracing loop, the step rules and rays against physics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"
#include "engines/forward/ray_tracer.h"

namespace
{

using Fn = std::function<double(double x, double z)>;

Fn Constant(double v)
{
    return [v](double, double) { return v; };
}

// Straight travel time from s at velocity v.
Fn Straight(BCFPoint s, double v)
{
    return [s, v](double x, double z) { return std::hypot(x - s.x, z - s.y) / v; };
}

// A regular grid: column c at x = c dx, row r at z = r dz (row 0 the deepest). A cell keeps the
// velocity of its centre at its upper-left node.
struct Model {
    int columns;
    int nz;
    std::vector<float> x, v, z;
    TCCVect horizons;
    TCIniGrid ini;
    TCDPGrid grid;
    bool opened = false;

    Model(int columns_, int nz_, float dx, float dz, float rx, float rz, const Fn& velocity,
          int waveCode = 0, int horizonRow = 0)
        : columns(columns_), nz(nz_)
    {
        const int n = columns * nz;
        x.resize(n);
        z.resize(n);
        v.resize(n);
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < nz; ++r) {
                const int i = c * nz + r;
                x[i] = c * dx;
                z[i] = r * dz;
                const int cc = std::min(c, columns - 2);
                v[i] = static_cast<float>(velocity(cc * dx + dx / 2, r * dz - dz / 2));
            }
        horizons = {{horizonRow, 1.0f}};
        ini.X = x.data();
        ini.V = v.data();
        ini.Z = z.data();
        ini.N = n;
        ini.Columns = columns;
        ini.Layer = waveCode != 0 ? 0 : -1;
        ini.WaveCode = waveCode;
        ini.Rx = rx;
        ini.Rz = rz;
        ini.Horizons = &horizons;
        opened = grid.Open(&ini);
    }
    int Node(int column, int row) const { return column * nz + row; }
    bool Active(int cell) const
    {
        const int row = cell % nz;
        const int column = cell / nz;
        return row > grid.FirstActiveRow && row < nz && column >= 0 && column <= columns - 2;
    }
};

// Writes a time function into a field at the nodes and the edge mid points.
void Fill(TCEikonal& f, const TCDPGrid& g, const Fn& time)
{
    for (int i = 0; i < g.N; ++i) {
        f.T[i] = static_cast<float>(time(g.X()[i], g.Z()[i]));
        f.Tv[i] = i % g.Nz > 0 ? static_cast<float>(time(g.Xv()[i], g.Zv()[i])) : 0.0f;
    }
    for (int i = 0; i < g.N - g.Nz; ++i)
        f.Th[i] = static_cast<float>(time(g.Xh()[i], g.Zh()[i]));
}

void Fill(TCEikonal& f, float value)
{
    std::fill(f.T, f.T + f.N, value);
    std::fill(f.Tv, f.Tv + f.N, value);
    std::fill(f.Th, f.Th + f.N - f.Nz, value);
}

// The source of a field filled by hand; snapped stays source unless given.
void PlaceSource(TCEikonal& f, const TCDPGrid& g, BCFPoint source, BCFPoint snapped)
{
    f.Source = source;
    f.SnappedSource = snapped;
    int cell = 0;
    ASSERT_TRUE(g.GetCellIndex(snapped, cell));
    f.SourceCell = cell;
}

void PlaceSource(TCEikonal& f, const TCDPGrid& g, BCFPoint source)
{
    PlaceSource(f, g, source, source);
}

double SegmentDistance(double px, double pz, const BCFPoint& a, const BCFPoint& b)
{
    const double dx = b.x - a.x;
    const double dz = b.y - a.y;
    const double len2 = dx * dx + dz * dz;
    double u = len2 > 0.0 ? ((px - a.x) * dx + (pz - a.y) * dz) / len2 : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(px - (a.x + u * dx), pz - (a.y + u * dz));
}

// A traced path: starts at the receiver given, ends at the source with time 0, every segment
// takes time, the times add up to the receiver time, every cell is an active cell.
void ExpectWholePath(const TCRayTracer& tr, const Model& m, const TCEikonal& f,
                     const BCFPoint& receiver)
{
    const TCRayPath& p = tr.Path;
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p.front().x, receiver.x);
    EXPECT_EQ(p.front().z, receiver.y);
    EXPECT_EQ(p.back().x, f.Source.x);
    EXPECT_EQ(p.back().z, f.Source.y);
    EXPECT_EQ(p.back().t, 0.0f);
    EXPECT_EQ(p.back().cell, f.SourceCell);
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        EXPECT_GT(p[i].t, 0.0f) << "point " << i;
        sum += p[i].t;
    }
    for (const TCRayPoint& q : p)
        EXPECT_TRUE(m.Active(q.cell)) << "cell " << q.cell;
    EXPECT_NEAR(sum, tr.TotalTime, 1e-5 * tr.TotalTime + 1e-7);
}

// ---------------------------------------------------------------------------------------------
// Receiver set-up

TEST(RayTracerReceiver, AtNodeTakesTheNodeTime)
{
    Model m(6, 6, 10, 10, 1, 1, Constant(2000));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    const BCFPoint s(12.5f, 23.5f, 0);
    PlaceSource(f, m.grid, s);
    Fill(f, m.grid, Straight(s, 2000));
    TCRayTracer tr(&m.grid);
    for (const BCFPoint rcv : {BCFPoint(40, 50, 0), BCFPoint(30, 20, 0), BCFPoint(50, 50, 0)}) {
        ASSERT_TRUE(tr.Init(rcv));
        tr.SetEikonal(&f);
        const int node = m.Node(static_cast<int>(rcv.x / 10), static_cast<int>(rcv.y / 10));
        ASSERT_TRUE(tr.Trace());
        EXPECT_EQ(tr.TotalTime, f.T[node]);
        ExpectWholePath(tr, m, f, rcv);
    }
}

TEST(RayTracerReceiver, NearASubdivisionPointMovesOntoIt)
{
    // Edges of 10 at a step of 1.7: five subdivision points 2.5 apart. Sources on the line of
    // the edge make the times linear along it, so the interpolation is exact.
    Model m(11, 12, 10, 10, 1.7f, 1.7f, Constant(1000));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    TCRayTracer tr(&m.grid);

    const BCFPoint surfaceSource(100, 110, 0);
    PlaceSource(f, m.grid, surfaceSource);
    Fill(f, m.grid, Straight(surfaceSource, 1000));
    struct {
        float x, snapped;
    } const horizontal[] = {{23.1f, 22.5f}, {24.3f, 25.0f}, {23.75f, 23.75f}, {26.0f, 26.0f}};
    for (const auto& c : horizontal) {
        const BCFPoint rcv(c.x, 110, 0);
        ASSERT_TRUE(tr.Init(rcv));
        tr.SetEikonal(&f);
        EXPECT_EQ(tr.Kind, pecTopEdge);
        ASSERT_TRUE(tr.Trace());
        EXPECT_NEAR(tr.SnappedReceiver.x, c.snapped, 1e-5f) << c.x;
        EXPECT_NEAR(tr.TotalTime, (100 - c.snapped) / 1000.0, 1e-7) << c.x;
        EXPECT_EQ(tr.Path.front().x, c.x); // the path still starts at the receiver given
        ExpectWholePath(tr, m, f, rcv);
    }

    const BCFPoint deepSource(50, 1, 0);
    PlaceSource(f, m.grid, deepSource);
    Fill(f, m.grid, Straight(deepSource, 1000));
    const BCFPoint onVertical(50, 63.3f, 0);
    ASSERT_TRUE(tr.Init(onVertical));
    EXPECT_EQ(tr.Kind, pecLeftEdge);
    ASSERT_TRUE(tr.Trace());
    EXPECT_NEAR(tr.SnappedReceiver.y, 62.5f, 1e-5f);
    EXPECT_NEAR(tr.TotalTime, (62.5 - 1) / 1000.0, 1e-7);
    ExpectWholePath(tr, m, f, onVertical);
}

TEST(RayTracerReceiver, InsideTheSourceCellTakesTheStraightTime)
{
    Model m(6, 6, 10, 10, 1, 1, Constant(2000));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    const BCFPoint s(25, 35, 0);
    PlaceSource(f, m.grid, s);
    Fill(f, m.grid, Straight(s, 2000));
    TCRayTracer tr(&m.grid);
    const BCFPoint rcv(28, 32.5f, 0);
    ASSERT_TRUE(tr.Init(rcv));
    tr.SetEikonal(&f);
    EXPECT_EQ(tr.Kind, pecInside);
    ASSERT_TRUE(tr.Trace());
    const float straight = static_cast<float>(std::hypot(3.0, 2.5) / 2000);
    EXPECT_LE(tr.TotalTime, straight);
    EXPECT_FLOAT_EQ(tr.TotalTime, straight);
    // No edge point does better: one segment to the source.
    ASSERT_EQ(tr.Path.size(), 2u);
    EXPECT_EQ(tr.Path[0].cell, f.SourceCell);
    ExpectWholePath(tr, m, f, rcv);
}

// ---------------------------------------------------------------------------------------------
// The tracing loop

TEST(RayTracerTrace, ReceiverNearTheSourceGetsNoRay)
{
    Model m(6, 6, 10, 10, 1, 1, Constant(2000));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    const BCFPoint s(25, 35, 0);
    PlaceSource(f, m.grid, s);
    Fill(f, m.grid, Straight(s, 2000));
    TCRayTracer tr(&m.grid);
    ASSERT_TRUE(tr.Init(BCFPoint(26.5f, 36.5f, 0)));
    tr.SetEikonal(&f);
    EXPECT_FALSE(tr.Trace());
    ASSERT_TRUE(tr.Init(BCFPoint(26.5f, 38.5f, 0))); // 2 Rz away in z
    EXPECT_TRUE(tr.Trace());
}

TEST(RayTracerTrace, PathsRunStraightToTheSourceAndTheirTimesAddUp)
{
    // The caller's source lies off the snapped one: the path ends at the caller's.
    Model m(9, 7, 10, 10, 1, 1, Constant(1500));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    const BCFPoint snapped(35, 22, 0);
    PlaceSource(f, m.grid, BCFPoint(35.3f, 22.2f, 0), snapped);
    Fill(f, m.grid, Straight(snapped, 1500));
    TCRayTracer tr(&m.grid);
    int traced = 0;
    for (float x = 0; x <= 80; x += 7.5f)
        for (float z : {60.0f, 47.5f, 13.0f, 1.5f}) {
            const BCFPoint rcv(x, z, 0);
            ASSERT_TRUE(tr.Init(rcv));
            tr.SetEikonal(&f);
            if (std::fabs(x - snapped.x) < 2 && std::fabs(z - snapped.y) < 2)
                continue;
            ASSERT_TRUE(tr.Trace()) << x << " " << z;
            ExpectWholePath(tr, m, f, rcv);
            // Along an edge the times are interpolated between its subdivision points; inside
            // a cell the way through an edge point is a little late at short range.
            const BCFPoint& r = tr.SnappedReceiver;
            const double straight = std::hypot(r.x - snapped.x, r.y - snapped.y) / 1500;
            EXPECT_GE(tr.TotalTime, straight * (1 - 5e-4)) << x << " " << z;
            EXPECT_LE(tr.TotalTime, straight * 1.01) << x << " " << z;
            for (std::size_t i = 1; i + 1 < tr.Path.size(); ++i)
                EXPECT_LT(SegmentDistance(tr.Path[i].x, tr.Path[i].z, rcv, snapped), 1.0)
                    << x << " " << z << " point " << i;
            ++traced;
        }
    EXPECT_GT(traced, 40);
}

// Three columns, two rows: cells A (node 1) and B (node 3), edges of three points at Rx = 4.
struct TwoCells : Model {
    TwoCells() : Model(3, 2, 10, 10, 4, 4, Constant(1)) {}
};

TEST(RayTracerTrace, AStepWithoutTimeDifferenceAppendsNothing)
{
    TwoCells m;
    ASSERT_TRUE(m.opened);
    const BCFPoint s(5, 5, 0);
    // Cell A's velocity explains the time from node 3 to the source exactly.
    m.v[1] = static_cast<float>(std::hypot(5.0, 5.0));
    TCEikonal f(&m.grid, true);
    PlaceSource(f, m.grid, s);
    Fill(f, 5.0f);
    f.T[5] = 1.0f; // the receiver
    f.T[3] = 1.0f; // reached from it at no time
    TCRayTracer tr(&m.grid);
    const BCFPoint rcv(20, 10, 0);
    ASSERT_TRUE(tr.Init(rcv));
    tr.SetEikonal(&f);
    ASSERT_TRUE(tr.Trace());
    ASSERT_EQ(tr.Path.size(), 2u);
    EXPECT_EQ(tr.Path[0].x, 20.0f);
    EXPECT_EQ(tr.Path[0].t, 1.0f);
    EXPECT_EQ(tr.Path[0].cell, 1);
    ExpectWholePath(tr, m, f, rcv);
}

TEST(RayTracerTrace, TheStepLimitEndsARayThatCycles)
{
    // Node Q (node 7) and the mid point P of the edge below it share the earliest time; every
    // other point is later, so the ray goes back and forth between them for ever.
    Model m(4, 3, 10, 10, 4, 4, Constant(1));
    ASSERT_TRUE(m.opened);
    m.v[4] = 2.0f; // the cell left of the edge owns it
    TCEikonal f(&m.grid, true);
    PlaceSource(f, m.grid, BCFPoint(5, 5, 0));
    Fill(f, 10.0f);
    f.T[7] = 1.0f;
    f.Tv[7] = 1.0f;
    TCRayTracer tr(&m.grid);
    const BCFPoint q(20, 10, 0);
    ASSERT_TRUE(tr.Init(q));
    tr.SetEikonal(&f);
    tr.GetTotalTime();
    int cell = tr.ReceiverCell;
    float x = q.x, z = q.y, t = tr.TotalTime;
    const int limit = 4 * m.grid.Columns * m.grid.ActiveRows;
    for (int i = 0; i < 2 * limit; ++i) {
        ASSERT_TRUE(tr.Step(cell, x, z, t)) << "step " << i;
        EXPECT_EQ(x, 20.0f);
        EXPECT_EQ(z, i % 2 == 0 ? 5.0f : 10.0f);
    }
    ASSERT_TRUE(tr.Init(q));
    EXPECT_FALSE(tr.Trace());
    EXPECT_TRUE(tr.Path.empty());
}

// ---------------------------------------------------------------------------------------------
// Step rules

// Two cells and a field filled by hand: the source placed, every time 100 until a test sets
// its own, and a tracer started at the receiver on that field. The tracer reads the field's
// times only when it steps, so tests set them after Start.
class RayStep : public ::testing::Test
{
  protected:
    void Start(BCFPoint source, BCFPoint receiver)
    {
        ASSERT_TRUE(m.opened);
        PlaceSource(f, m.grid, source);
        Fill(f, 100.0f);
        ASSERT_TRUE(tr.Init(receiver));
        tr.SetEikonal(&f);
    }

    TwoCells m;
    TCEikonal f{&m.grid, true};
    TCRayTracer tr{&m.grid};
};

TEST_F(RayStep, TheSourceBeatsAnEdgePointOfEqualMismatch)
{
    ASSERT_NO_FATAL_FAILURE(Start(BCFPoint(17, 6, 0), BCFPoint(20, 10, 0))); // 5 from node 5
    f.T[5] = 6.0f;
    f.Tv[5] = 0.0f; // (20, 5), 5 from node 5 as well
    tr.GetTotalTime();

    tr.PrevX = 20, tr.PrevZ = 10, tr.PrevT = 6;
    float et = FLT_MAX, ex = 0, ez = 0;
    TCPtEdgeCell ek = pecInside;
    const float edge = tr.FillCell(3, true, true, true, true, et, ex, ez, ek);
    EXPECT_EQ(ex, 20.0f);
    EXPECT_EQ(ez, 5.0f);
    int sc = 3;
    float sx = 20, sz = 10, st = 6;
    TCSourceCells onlyTheCell;
    onlyTheCell.center = true;
    const float source = tr.NextAsSrc(sc, sx, sz, st, onlyTheCell);
    ASSERT_EQ(edge, source);

    int cell = 3;
    float x = 20, z = 10, t = tr.TotalTime;
    ASSERT_TRUE(tr.Step(cell, x, z, t));
    EXPECT_EQ(x, 17.0f);
    EXPECT_EQ(z, 6.0f);
    EXPECT_EQ(t, 6.0f);
    EXPECT_EQ(cell, 3);
}

TEST_F(RayStep, EqualMismatchGoesToTheSmallerTime)
{
    ASSERT_NO_FATAL_FAILURE(Start(BCFPoint(5, 5, 0), BCFPoint(20, 10, 0)));
    f.T[5] = 10.0f;
    f.T[3] = 5.0f;  // (10, 10): 10 away, drop 5, mismatch 0.5, found first
    f.Tv[5] = 2.5f; // (20, 5): 5 away, drop 7.5, mismatch 0.5

    tr.FinalLeg = false; // keeps the source out
    tr.GetTotalTime();
    int cell = 3;
    float x = 20, z = 10, t = tr.TotalTime;
    ASSERT_TRUE(tr.Step(cell, x, z, t));
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(z, 5.0f);
    EXPECT_EQ(t, 2.5f);
    EXPECT_EQ(tr.Kind, pecRightEdge);
}

TEST_F(RayStep, BetweenCellsTheEarlierCallWins)
{
    // From node 3 at the first step cell B is scored before cell A; both offer mismatch 0.5,
    // A's point at the smaller time.
    ASSERT_NO_FATAL_FAILURE(Start(BCFPoint(5, 5, 0), BCFPoint(10, 10, 0)));
    f.T[3] = 10.0f;
    f.Th[3] = 7.5f; // (15, 10) in B
    f.Th[1] = 2.5f; // (5, 10) in A
    ASSERT_EQ(tr.ReceiverCell, 3);
    ASSERT_EQ(tr.Kind, pecTopLeft);
    tr.FinalLeg = false;
    tr.GetTotalTime();
    int cell = 3;
    float x = 10, z = 10, t = tr.TotalTime;
    ASSERT_TRUE(tr.Step(cell, x, z, t));
    EXPECT_EQ(x, 15.0f);
    EXPECT_EQ(t, 7.5f);
    EXPECT_EQ(cell, 3);
}

TEST_F(RayStep, ZeroDropIsACandidateAndNoCandidateFailsTheStep)
{
    ASSERT_NO_FATAL_FAILURE(Start(BCFPoint(5, 5, 0), BCFPoint(20, 10, 0)));
    f.T[5] = 10.0f;
    tr.PrevX = 20, tr.PrevZ = 10, tr.PrevT = 10;
    float t = FLT_MAX, x = 0, z = 0;
    TCPtEdgeCell k = pecInside;
    EXPECT_EQ(tr.FillCell(3, true, true, true, true, t, x, z, k), FLT_MAX);
    f.Th[3] = 10.0f;
    EXPECT_EQ(tr.FillCell(3, true, true, true, true, t, x, z, k), 1.0f);
    EXPECT_EQ(k, pecTopEdge);
    f.Th[3] = 100.0f;
    EXPECT_FALSE(tr.Trace());
}

// The case table at concrete places: what each step scores, written as the neighbour of the
// previous cell C and the letters of its edges (t b l r), calls in order; "end" when the step
// ends the first leg.
struct PlanCase {
    TCPtEdgeCell kind;
    int column, row;   // of C in a grid of 3 x 3 cells (rows 1 to 3)
    const char* flags; // F final leg, S first step, J just turned, R reached
    const char* fast;  // neighbours of C with the greater velocity
    const char* expected;
};

const char* const kNbNames[3][3] = {{"DL", "L", "UL"}, {"D", "C", "U"}, {"DR", "R", "UR"}};

std::string PlanText(const TCStepPlan& plan, int cell, int nz)
{
    if (plan.endsFirstLeg)
        return "end";
    std::string s;
    for (int k = 0; k < plan.count; ++k) {
        const TCStepPlan::Call& c = plan.calls[k];
        const int dc = c.cell / nz - cell / nz;
        const int dr = c.cell % nz - cell % nz;
        if (!s.empty())
            s += ' ';
        s += kNbNames[dc + 1][dr + 1];
        s += ':';
        if (c.top)
            s += 't';
        if (c.bottom)
            s += 'b';
        if (c.left)
            s += 'l';
        if (c.right)
            s += 'r';
    }
    return s;
}

TEST(RayStepPlan, EveryCaseOfTheTable)
{
    const PlanCase cases[] = {
        // edges
        {pecTopEdge, 1, 3, "F", "", "C:blr"},
        {pecTopEdge, 1, 2, "FS", "", "U:tlr C:tblr"},
        {pecTopEdge, 1, 2, "F", "U", "U:tblr"},
        {pecTopEdge, 1, 2, "F", "", "U:tlr C:tblr"},
        {pecBottomEdge, 1, 1, "", "", "end"},
        {pecBottomEdge, 1, 1, "FJR", "", "C:tlr"},
        {pecBottomEdge, 1, 1, "F", "", "C:tblr"},
        {pecBottomEdge, 1, 2, "FS", "C", "C:tblr D:blr"},
        {pecBottomEdge, 1, 2, "F", "", "D:tblr"},
        {pecLeftEdge, 0, 2, "F", "", "C:tbr"},
        {pecLeftEdge, 1, 2, "FS", "", "L:tbl C:tblr"},
        {pecLeftEdge, 1, 2, "F", "L", "L:tblr"},
        {pecRightEdge, 2, 2, "F", "", "C:tbl"},
        {pecRightEdge, 1, 2, "FS", "", "R:tblr C:tbl"},
        {pecRightEdge, 1, 2, "F", "C", "R:tbr C:tblr"},
        // top-left node
        {pecTopLeft, 0, 3, "FS", "", "C:tblr"},
        {pecTopLeft, 0, 3, "F", "", ""},
        {pecTopLeft, 1, 3, "FS", "", "C:tblr L:tbl"},
        {pecTopLeft, 0, 2, "FS", "U", "C:blr U:tblr"},
        {pecTopLeft, 1, 1, "", "L", "L:tblr"},
        {pecTopLeft, 1, 1, "F", "", "U:tlr L:tbl UL:tl"},
        {pecTopLeft, 1, 2, "FS", "UL", "C:tblr U:tr L:bl UL:tblr"},
        // top-right node
        {pecTopRight, 2, 3, "FS", "", "C:tblr"},
        {pecTopRight, 1, 3, "F", "C", "R:tbr"},
        {pecTopRight, 2, 2, "FS", "", "C:tbl U:tlr"},
        {pecTopRight, 1, 1, "", "R", "R:tblr"},
        {pecTopRight, 1, 2, "F", "U", "U:tblr R:tblr UR:tr"},
        {pecTopRight, 1, 1, "F", "", "U:tl R:tblr UR:tlr"},
        // bottom-left node
        {pecBottomLeft, 0, 1, "S", "", "end"},
        {pecBottomLeft, 0, 1, "FJR", "", "C:tblr"},
        {pecBottomLeft, 0, 1, "F", "", ""},
        {pecBottomLeft, 0, 2, "FS", "C", "C:tblr D:blr"},
        {pecBottomLeft, 1, 1, "", "", "end"},
        {pecBottomLeft, 1, 1, "FJR", "", "C:l L:tl"},
        {pecBottomLeft, 1, 1, "FS", "L", "C:tbr L:tblr"},
        {pecBottomLeft, 1, 2, "F", "DL", "D:tbr L:tl DL:tblr"},
        // bottom-right node
        {pecBottomRight, 2, 1, "", "", "end"},
        {pecBottomRight, 2, 1, "FS", "", "C:tblr"},
        {pecBottomRight, 2, 2, "F", "", "D:tblr"},
        {pecBottomRight, 1, 1, "S", "", "end"},
        {pecBottomRight, 1, 1, "FJR", "C", "C:r R:tr"},
        {pecBottomRight, 1, 1, "FS", "", "C:tbl R:tblr"},
        {pecBottomRight, 1, 2, "FS", "C", "C:tblr D:bl R:tr DR:tblr"},
    };
    Model m(4, 4, 10, 10, 1, 1, Constant(1));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    TCRayTracer tr(&m.grid);
    tr.SetEikonal(&f);
    for (const PlanCase& pc : cases) {
        const std::string flags = pc.flags;
        tr.FinalLeg = flags.find('F') != std::string::npos;
        tr.FirstStep = flags.find('S') != std::string::npos;
        tr.JustTurned = flags.find('J') != std::string::npos;
        tr.Reached = flags.find('R') != std::string::npos;
        const int cell = m.Node(pc.column, pc.row);
        std::fill(m.v.begin(), m.v.end(), 1.0f);
        const std::string fast = std::string(" ") + pc.fast + " ";
        for (int dc = -1; dc <= 1; ++dc)
            for (int dr = -1; dr <= 1; ++dr)
                if (fast.find(std::string(" ") + kNbNames[dc + 1][dr + 1] + " ") !=
                    std::string::npos)
                    m.v[cell + dc * m.nz + dr] = 2.0f;
        EXPECT_EQ(PlanText(tr.PlanStep(cell, pc.kind), cell, m.nz), pc.expected)
            << "kind " << int(pc.kind) << " at " << pc.column << "," << pc.row << " flags "
            << pc.flags << " fast " << pc.fast;
    }
}

TEST(RayStepPlan, SourceCellsAreTheCellsAroundThePoint)
{
    Model m(4, 4, 10, 10, 1, 1, Constant(1));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    TCRayTracer tr(&m.grid);
    tr.SetEikonal(&f);
    tr.FinalLeg = true;
    // Bits: C U D L R UL UR DL DR.
    EXPECT_EQ(tr.PlanStep(m.Node(1, 2), pecTopLeft).sourceCells, 0x1u | 0x2u | 0x8u | 0x20u);
    EXPECT_EQ(tr.PlanStep(m.Node(1, 2), pecBottomRight).sourceCells, 0x1u | 0x4u | 0x10u | 0x100u);
    EXPECT_EQ(tr.PlanStep(m.Node(0, 3), pecTopLeft).sourceCells, 0x1u);
    EXPECT_EQ(tr.PlanStep(m.Node(1, 2), pecRightEdge).sourceCells, 0x1u | 0x10u);
}

TEST(RayStepPlan, GridsOneCellWideOrOneRowHighNeverLeaveTheGrid)
{
    struct Shape {
        int columns, nz, waveCode, horizonRow;
    };
    const Shape shapes[] = {{2, 6, 0, 0}, {6, 2, 0, 0}, {6, 5, 10, 1}, {2, 5, 10, 1}, {2, 2, 0, 0}};
    for (const Shape& sh : shapes) {
        // Alternating velocities so that every comparison goes both ways somewhere.
        Model m(
            sh.columns, sh.nz, 10, 10, 1, 1,
            [](double x, double z) { return 1000 + 100 * std::fmod(x + 3 * z, 70.0); }, sh.waveCode,
            sh.horizonRow);
        ASSERT_TRUE(m.opened);
        TCEikonal f(&m.grid, true);
        TCRayTracer tr(&m.grid);
        tr.SetEikonal(&f);
        for (int cell = 0; cell < m.grid.N; ++cell) {
            if (!m.Active(cell))
                continue;
            for (int kind = 1; kind <= 8; ++kind)
                for (int flags = 0; flags < 16; ++flags) {
                    tr.FinalLeg = flags & 1;
                    tr.FirstStep = flags & 2;
                    tr.JustTurned = flags & 4;
                    tr.Reached = flags & 8;
                    const TCStepPlan plan = tr.PlanStep(cell, TCPtEdgeCell(kind));
                    for (int k = 0; k < plan.count; ++k)
                        EXPECT_TRUE(m.Active(plan.calls[k].cell))
                            << sh.columns << "x" << sh.nz << " cell " << cell << " kind " << kind;
                    const int around[9][2] = {{0, 0},  {0, 1}, {0, -1},  {-1, 0}, {1, 0},
                                              {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
                    for (int b = 0; b < 9; ++b)
                        if (plan.sourceCells & (1u << b)) {
                            const int row = cell % m.nz + around[b][1];
                            const int column = cell / m.nz + around[b][0];
                            EXPECT_TRUE(row > m.grid.FirstActiveRow && row < m.nz && column >= 0 &&
                                        column <= m.columns - 2);
                        }
                }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Grids one cell wide and reflections on the first h-line

TEST(RayTracerNarrowGrids, OneCellColumnTracesToTheSource)
{
    Model m(2, 9, 10, 10, 1, 1, Constant(1800));
    ASSERT_TRUE(m.opened);
    TCEikonal f(&m.grid, true);
    const BCFPoint s(4, 15, 0);
    PlaceSource(f, m.grid, s);
    Fill(f, m.grid, Straight(s, 1800));
    TCRayTracer tr(&m.grid);
    for (const BCFPoint rcv : {BCFPoint(0, 80, 0), BCFPoint(5, 80, 0), BCFPoint(10, 80, 0),
                               BCFPoint(7.5f, 44, 0), BCFPoint(10, 2, 0), BCFPoint(2, 33.3f, 0)}) {
        ASSERT_TRUE(tr.Init(rcv));
        tr.SetEikonal(&f);
        ASSERT_TRUE(tr.Trace()) << rcv.x << " " << rcv.y;
        ExpectWholePath(tr, m, f, rcv);
        const double straight = std::hypot(tr.SnappedReceiver.x - s.x, tr.SnappedReceiver.y - s.y);
        EXPECT_NEAR(tr.TotalTime, straight / 1800, 2e-3 * straight / 1800);
    }
}

// A reflected wave traced through analytic fields: the source's straight times and, for the
// second leg, the times from the source's mirror image in the reflector.
struct Reflection {
    Model m;
    float reflector;
    BCFPoint source;
    TCEikonal first;
    TCEikonal second;

    Reflection(int columns, int nz, int horizonRow, BCFPoint s, double v)
        : m(columns, nz, 10, 10, 1, 1, Constant(v), 10, horizonRow),
          reflector(m.z[nz - 1 - horizonRow]), source(s), first(&m.grid, true),
          second(&m.grid, false)
    {
        PlaceSource(first, m.grid, s);
        Fill(first, m.grid, Straight(s, v));
        Fill(second, m.grid, Straight(BCFPoint(s.x, 2 * reflector - s.y, 0), v));
    }
    double Time(const BCFPoint& r, double v) const
    {
        return std::hypot(r.x - source.x, r.y + source.y - 2 * reflector) / v;
    }
    double TurnX(const BCFPoint& r) const
    {
        const double hs = source.y - reflector;
        const double hr = r.y - reflector;
        return source.x + (r.x - source.x) * hs / (hs + hr);
    }
};

void ExpectReflectedRay(Reflection& w, TCRayTracer& tr, const BCFPoint& rcv, double v)
{
    ASSERT_TRUE(tr.Init(rcv));
    tr.SetEikonal(&w.second);
    ASSERT_TRUE(tr.Trace()) << rcv.x;
    EXPECT_TRUE(tr.FinalLeg);
    EXPECT_TRUE(tr.JustTurned);
    EXPECT_EQ(tr.PrevZ, w.reflector);
    EXPECT_NEAR(tr.PrevX, w.TurnX(rcv), 10.0) << rcv.x;
    const float turnX = tr.PrevX;
    for (const TCRayPoint& p : tr.Path)
        EXPECT_GE(p.z, w.reflector);
    tr.SetEikonal(&w.first);
    ASSERT_TRUE(tr.Trace()) << rcv.x;
    ExpectWholePath(tr, w.m, w.first, rcv);
    const double time = w.Time(tr.SnappedReceiver, v);
    EXPECT_GE(tr.TotalTime, time * (1 - 1e-6)) << rcv.x;
    EXPECT_LE(tr.TotalTime, time * 1.002) << rcv.x;
    const auto turn = std::find_if(tr.Path.begin(), tr.Path.end(), [&](const TCRayPoint& p) {
        return p.x == turnX && p.z == w.reflector;
    });
    EXPECT_NE(turn, tr.Path.end()) << "the turning point starts a segment";
}

TEST(RayTracerNarrowGrids, ReflectionOnTheFirstHLine)
{
    // One active cell row: the reflector is h-line 1 and every step meets a boundary.
    Reflection w(12, 6, 1, BCFPoint(20, 49, 0), 2000);
    ASSERT_TRUE(w.m.opened);
    ASSERT_EQ(w.m.grid.ActiveRows, 2);
    TCRayTracer tr(&w.m.grid);
    for (float x : {40.0f, 65.0f, 90.0f, 110.0f})
        ExpectReflectedRay(w, tr, BCFPoint(x, 50, 0), 2000);
}

// ---------------------------------------------------------------------------------------------
// Two-leg waves

TEST(RayTracerTwoLeg, FirstLegEndsOnTheReflectorSecondGoesOnToTheSource)
{
    Reflection w(21, 8, 4, BCFPoint(25, 69, 0), 2500);
    ASSERT_TRUE(w.m.opened);
    ASSERT_EQ(w.reflector, 30.0f);
    TCRayTracer tr(&w.m.grid);
    EXPECT_FALSE(tr.Init(BCFPoint(50, 25, 0))); // below the reflector
    EXPECT_FALSE(tr.Init(BCFPoint(50, 5, 0)));
    for (float x : {60.0f, 120.0f, 195.0f})
        ExpectReflectedRay(w, tr, BCFPoint(x, 70, 0), 2500);
    ExpectReflectedRay(w, tr, BCFPoint(150, 52.5f, 0), 2500);
}

TEST(RayTracerTwoLeg, ReceiverOnTheReflectorTakesTheFirstFieldAlone)
{
    Reflection w(21, 8, 4, BCFPoint(25, 69, 0), 2500);
    ASSERT_TRUE(w.m.opened);
    TCRayTracer tr(&w.m.grid);
    const BCFPoint rcv(155, 30.5f, 0); // snapped onto the reflecting row
    ASSERT_TRUE(tr.Init(rcv));
    EXPECT_EQ(tr.Kind, pecBottomEdge);
    tr.SetEikonal(&w.second);
    ASSERT_TRUE(tr.Trace());
    EXPECT_TRUE(tr.Path.empty());
    EXPECT_TRUE(tr.FirstStep);
    tr.SetEikonal(&w.first);
    ASSERT_TRUE(tr.Trace());
    ExpectWholePath(tr, w.m, w.first, rcv);
    const double straight = std::hypot(155 - 25, 30 - 69) / 2500.0;
    EXPECT_NEAR(tr.TotalTime, straight, 1e-3 * straight);
}

// ---------------------------------------------------------------------------------------------
// Rays through fields built by the engine, against analytic rays

struct BuiltField {
    Model& m;
    TCEikonal f;
    explicit BuiltField(Model& model, BCFPoint s) : m(model), f(&model.grid, true)
    {
        EXPECT_TRUE(f.Ok);
        EXPECT_EQ(f.Init(s), 0);
        f.Build();
    }
};

TEST(AnalyticRayTracer, ConstantVelocityRaysAreStraight)
{
    Model m(41, 21, 10, 10, 1, 1, Constant(2000));
    ASSERT_TRUE(m.opened);
    const BCFPoint s(205, 200, 0);
    BuiltField b(m, s);
    TCRayTracer tr(&m.grid);
    for (const BCFPoint rcv :
         {BCFPoint(15, 200, 0), BCFPoint(95, 200, 0), BCFPoint(300, 200, 0), BCFPoint(385, 200, 0),
          BCFPoint(100, 50, 0), BCFPoint(320, 17, 0), BCFPoint(210, 3, 0)}) {
        ASSERT_TRUE(tr.Init(rcv));
        tr.SetEikonal(&b.f);
        ASSERT_TRUE(tr.Trace()) << rcv.x << " " << rcv.y;
        ExpectWholePath(tr, m, b.f, rcv);
        const double straight = std::hypot(rcv.x - s.x, rcv.y - s.y) / 2000;
        EXPECT_NEAR(tr.TotalTime, straight, 0.005 * straight) << rcv.x << " " << rcv.y;
        double worst = 0;
        for (const TCRayPoint& p : tr.Path)
            worst = std::max(worst, SegmentDistance(p.x, p.z, rcv, s));
        EXPECT_LT(worst, 3.0) << rcv.x << " " << rcv.y;
    }
}

TEST(AnalyticRayTracer, LinearGradientRaysFollowCircularArcs)
{
    // v = v0 + g depth: a ray between two surface points is an arc whose centre lies v0 / g
    // above the surface, half-way between them.
    const double v0 = 1000, g = 10, top = 200;
    Model m(41, 21, 10, 10, 1, 1, [&](double, double z) { return v0 + g * (top - z); });
    ASSERT_TRUE(m.opened);
    const BCFPoint s(50, 200, 0);
    BuiltField b(m, s);
    TCRayTracer tr(&m.grid);
    for (float offset : {200.0f, 300.0f}) {
        const BCFPoint rcv(s.x + offset, 200, 0);
        ASSERT_TRUE(tr.Init(rcv));
        tr.SetEikonal(&b.f);
        ASSERT_TRUE(tr.Trace()) << offset;
        ExpectWholePath(tr, m, b.f, rcv);
        const double cx = s.x + offset / 2.0;
        const double cz = top + v0 / g;
        const double radius = std::hypot(offset / 2.0, v0 / g);
        const double time = 2.0 / g * std::asinh(offset * g / (2 * v0));
        EXPECT_NEAR(tr.TotalTime, time, 0.01 * time) << offset;
        double deepest = top;
        for (const TCRayPoint& p : tr.Path) {
            // Cells keep the velocity of their centre: the ray may stray about a cell.
            EXPECT_NEAR(std::hypot(p.x - cx, p.z - cz), radius, 15.0) << offset;
            deepest = std::min<double>(deepest, p.z);
        }
        EXPECT_NEAR(top - deepest, radius - v0 / g, 10.0) << offset;
    }
}

TEST(AnalyticRayTracer, ReflectionsOfATwoLayerModel)
{
    const double v1 = 2000, h = 100;
    // Horizon 1 at h-line 10 (z = 100), the lower layer faster.
    Model m(
        41, 21, 10, 10, 1, 1, [&](double, double z) { return z > 100 ? v1 : 3000; }, 10, 10);
    ASSERT_TRUE(m.opened);
    const BCFPoint s(50, 200, 0);
    TCEikonal first(&m.grid, true);
    ASSERT_EQ(first.Init(s), 0);
    first.Build();
    TCEikonal second(&m.grid, false);
    second.Init(&first);
    second.Build();
    TCRayTracer tr(&m.grid);
    for (float offset : {60.0f, 150.0f, 300.0f}) {
        const BCFPoint rcv(s.x + offset, 200, 0);
        ASSERT_TRUE(tr.Init(rcv));
        tr.SetEikonal(&second);
        ASSERT_TRUE(tr.Trace()) << offset;
        EXPECT_EQ(tr.PrevZ, 100.0f);
        EXPECT_NEAR(tr.PrevX, s.x + offset / 2, 10.0) << offset;
        tr.SetEikonal(&first);
        ASSERT_TRUE(tr.Trace()) << offset;
        ExpectWholePath(tr, m, first, rcv);
        const double time = std::sqrt(offset * offset + 4 * h * h) / v1;
        EXPECT_NEAR(tr.TotalTime, time, 0.005 * time) << offset;
    }
}

TEST(AnalyticRayTracer, HeadWaveAlongAFastLayerIsReciprocal)
{
    // 1500 over 3000 with the interface 80 below the surface: beyond the cross-over the first
    // arrival runs down at the critical angle, along the interface and up again.
    const double v1 = 1500, v2 = 3000, depth = 80, top = 200;
    Model m(41, 21, 10, 10, 1, 1, [&](double, double z) { return z > top - depth ? v1 : v2; });
    ASSERT_TRUE(m.opened);
    const BCFPoint s(30, 200, 0), r(370, 200, 0);
    BuiltField fs(m, s);
    BuiltField fr(m, r);
    TCRayTracer tr(&m.grid);
    ASSERT_TRUE(tr.Init(r));
    tr.SetEikonal(&fs.f);
    ASSERT_TRUE(tr.Trace());
    ExpectWholePath(tr, m, fs.f, r);
    const float forward = tr.TotalTime;
    const double critical = std::asin(v1 / v2);
    const double head = (r.x - s.x) / v2 + 2 * depth * std::cos(critical) / v1;
    EXPECT_NEAR(forward, head, 0.005 * head);
    const auto down = std::find_if(tr.Path.rbegin(), tr.Path.rend(),
                                   [&](const TCRayPoint& p) { return p.z <= top - depth; });
    ASSERT_NE(down, tr.Path.rend()) << "the ray reaches the interface";
    EXPECT_NEAR(down->x, s.x + depth * std::tan(critical), 10.0);
    for (const TCRayPoint& p : tr.Path)
        EXPECT_GE(p.z, top - depth - 10);

    ASSERT_TRUE(tr.Init(s));
    tr.SetEikonal(&fr.f);
    ASSERT_TRUE(tr.Trace());
    EXPECT_NEAR(tr.TotalTime, forward, 0.001 * forward);

    // Along the whole surface the first arrival is the direct wave, then the head wave.
    for (float x = 0; x <= 400; x += 7) {
        const BCFPoint g(x, top, 0);
        ASSERT_TRUE(tr.Init(g));
        tr.SetEikonal(&fs.f);
        ASSERT_TRUE(tr.Trace()) << x;
        ExpectWholePath(tr, m, fs.f, g);
        const double offset = std::fabs(tr.SnappedReceiver.x - s.x);
        const double first =
            std::min(offset / v1, offset / v2 + 2 * depth * std::cos(critical) / v1);
        EXPECT_NEAR(tr.TotalTime, first, 0.005 * first) << x;
    }
}

} // namespace
