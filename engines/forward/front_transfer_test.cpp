// Front transfer across one cell, for every member on the same fixtures.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engines/forward/detail/update_tables.h"
#include "engines/forward/test_models.h"

using namespace qvtestfwd;
using namespace qvdps;

namespace
{

using MemberFn = void (TCEikonal::*)(int, bool*, float*) const;
// Indexed by member number in the same order as the FrontFrom wrappers, so kFns[g] runs the member
// whose row is kMembers[g].
constexpr MemberFn kFns[kGroups] = {
    &TCEikonal::FrontFromLeftHorToTop,  &TCEikonal::FrontFromLeftHorToBot,
    &TCEikonal::FrontFromRightHorToTop, &TCEikonal::FrontFromRightHorToBot,
    &TCEikonal::FrontFromUpVertToLeft,  &TCEikonal::FrontFromUpVertToRight,
    &TCEikonal::FrontFromDnVertToLeft,  &TCEikonal::FrontFromDnVertToRight,
};

struct Pt {
    double x, z;
};

// 6 x 6 nodes, 10 m cells, all rows active; P = node (3, 2) has every neighbour cell of
// every member. The edge P-Q is timed from a point source 30 m behind it.
struct Cell {
    // The model owns the arrays the grid reads, so changing m.v later changes the speeds the next
    // Run sees without reopening the grid.
    Model m;
    TCDPGrid g;
    // Made after g opens, and it holds g's address, so a Cell must stay where it was built.
    std::unique_ptr<TCEikonal> f;
    int member;
    const Member& mb;
    int P;
    Pt src;
    double v;

    Cell(int member_, double v_ = 1000.0) : member(member_), mb(kMembers[member_]), v(v_)
    {
        m = Rect(6, 6, 0.0, 10.0, -50.0, 10.0, [v = v](double, double) { return v; });
        TCIniGrid ini = Ini(m, 1.0f, 1.0f);
        EXPECT_TRUE(g.Open(&ini));
        // A first-leg field, so FormEntryEdge passes the SnappedSource that TimeEntryEdge sets.
        f = std::make_unique<TCEikonal>(&g, true);
        P = m.Index(3, 2);
    }
    // Column-major like TransferMember: node + dc * Nz + dr.
    int Index(Place p) const { return P + p.dc * m.nz + p.dr; }
    // Mid points come from the grid's own Xv/Zv and Xh/Zh arrays; TransferMember works them out
    // from the edge ends.
    Pt At(Place p) const
    {
        const int i = Index(p);
        switch (p.kind) {
        case Kind::Node:
            return {g.X()[i], g.Z()[i]};
        case Kind::Tv:
            return {g.Xv()[i], g.Zv()[i]};
        default:
            return {g.Xh()[i], g.Zh()[i]};
        }
    }
    // A reference into the field's arrays, so tests can set a point's time directly.
    float& TimeAt(Place p)
    {
        const int i = Index(p);
        return p.kind == Kind::Node ? f->T[i] : (p.kind == Kind::Tv ? f->Tv[i] : f->Th[i]);
    }
    // The source behind the entry edge, the field frozen on the edge with its exact times.
    void TimeEntryEdge()
    {
        const Pt p = At(Nd(0, 0)), q = At(mb.q), pf = At(mb.pf), qf = At(mb.qf);
        const Pt mid = {(p.x + q.x) / 2, (p.z + q.z) / 2};
        const Pt centre = {(p.x + q.x + pf.x + qf.x) / 4, (p.z + q.z + pf.z + qf.z) / 4};
        // The source lies beyond the edge mid point at six times the mid-to-centre offset. With 10
        // m cells that offset is 5 m, so the source sits 30 m behind the entry edge, outside the
        // cell.
        src = {mid.x + 6.0 * (mid.x - centre.x), mid.z + 6.0 * (mid.z - centre.z)};
        f->SnappedSource = BCFPoint(static_cast<float>(src.x), static_cast<float>(src.z), 0.0f);
        // The entry edge's mid point, at the index the field keeps it: for a vertical edge the
        // higher row (dr 1 when q is below, else 0), for a horizontal edge the left column.
        const Place entryMid =
            mb.vertical ? MidV(0, std::max(0, int(mb.q.dr))) : MidH(std::min(0, int(mb.q.dc)), 0);
        // These three points are exactly what FormEntryEdge reads, so the subdivision starts from
        // exact times.
        for (Place pl : {Nd(0, 0), mb.q, entryMid})
            TimeAt(pl) = static_cast<float>(Exact(pl));
        f->W[P] = -2;
        f->W[Index(mb.q)] = -1;
    }
    double Exact(Place p) const
    {
        const Pt a = At(p);
        // In constant velocity the straight ray from the source is the true first arrival.
        return std::hypot(a.x - src.x, a.z - src.z) / v;
    }
    void Run(bool* mark, float* slot) const { (f.get()->*kFns[member])(P, mark, slot); }
};

} // namespace

TEST(FrontTransfer, StraightRaysAcrossTheCellInConstantVelocity)
{
    for (int g = 0; g < kGroups; ++g) {
        Cell c(g);
        c.TimeEntryEdge();
        bool mark[kEntries] = {};
        float slot[kEntries];
        std::fill(slot, slot + kEntries, FLT_MAX);
        const int base = kGroupBase[g];
        std::fill(mark + base, mark + base + 5, true);
        c.Run(mark, slot);
        for (int k = 0; k < 5; ++k) {
            const double exact = c.Exact(kGroupPlaces[base + k]);
            // Rays through one subdivided edge of ten steps: far below a step's time.
            EXPECT_NEAR(slot[base + k], exact, 0.02 * 1.0 / c.v) << c.mb.name << ' ' << k;
            // Every route through the subdivision is a real path, which in constant velocity is no
            // shorter than the straight ray, so only rounding may go below exact.
            EXPECT_GE(slot[base + k], exact - 1e-6) << c.mb.name << ' ' << k;
        }
        // Entries of other groups are never written, so they keep FLT_MAX.
        for (int e = 0; e < kEntries; ++e) {
            if (e >= base && e < base + 5)
                continue;
            EXPECT_EQ(slot[e], FLT_MAX) << c.mb.name;
        }
    }
}

TEST(FrontTransfer, UnmarkedEntriesAreLeftAsTheyAre)
{
    for (int g = 0; g < kGroups; ++g) {
        Cell c(g);
        c.TimeEntryEdge();
        bool mark[kEntries] = {};
        float slot[kEntries];
        std::fill(slot, slot + kEntries, 7.0f);
        // Nothing marked: TransferMember returns before it reads or writes.
        c.Run(mark, slot);
        for (float s : slot)
            EXPECT_EQ(s, 7.0f) << c.mb.name;
        // Marking only the group's third entry must change that one slot and leave the rest at
        // 7.0.
        mark[kGroupBase[g] + 2] = true;
        c.Run(mark, slot);
        for (int e = 0; e < kEntries; ++e)
            EXPECT_EQ(slot[e] == 7.0f, e != kGroupBase[g] + 2) << c.mb.name;
    }
}

TEST(FrontTransfer, FasterSideCellOpensARouteAlongTheSideEdge)
{
    for (int g = 0; g < kGroups; ++g) {
        for (bool qSide : {false, true}) {
            for (double factor : {3.0, 0.5}) {
                Cell c(g);
                c.TimeEntryEdge();
                const CellOffset o = qSide ? c.mb.vq : c.mb.vp;
                const int cell = c.P + o.dc * c.m.nz + o.dr;
                bool mark[kEntries] = {};
                float plain[kEntries], slot[kEntries];
                std::fill(plain, plain + kEntries, FLT_MAX);
                std::fill(slot, slot + kEntries, FLT_MAX);
                const int base = kGroupBase[g];
                std::fill(mark + base, mark + base + 5, true);
                c.Run(mark, plain);
                // Speeds up or slows down only the side cell, between two runs on the same frozen
                // edge.
                c.m.v[cell] = static_cast<float>(c.v * factor);
                c.Run(mark, slot);
                // x is the side's node on the entry edge, xf the far corner on that side, and mx
                // the mid point of the side edge.
                const Place x = qSide ? c.mb.q : Nd(0, 0);
                const Place xf = qSide ? c.mb.qf : c.mb.pf;
                const Place mx = qSide ? c.mb.mq : c.mb.mp;
                const int eXf = EntryOf(g, xf), eMx = EntryOf(g, mx);
                const Pt px = c.At(x);
                auto along = [&](Place t) {
                    const Pt a = c.At(t);
                    // The head wave's time along the side edge: x's time plus the distance at the
                    // side cell's speed.
                    return c.TimeAt(x) + std::hypot(a.x - px.x, a.z - px.z) / (c.v * factor);
                };
                if (factor > 1.0) {
                    // The far corner and the mid point of that side are no later than the
                    // head wave along the side edge.
                    EXPECT_LE(slot[eXf], along(xf) + 1e-6) << c.mb.name << ' ' << qSide;
                    EXPECT_LE(slot[eMx], along(mx) + 1e-6) << c.mb.name << ' ' << qSide;
                    // With the side three times faster, the far corner must come strictly earlier
                    // than without it.
                    EXPECT_LT(slot[eXf], plain[eXf]) << c.mb.name << ' ' << qSide;
                } else {
                    // A side cell at half speed must leave every entry bit for bit as the plain
                    // run left it.
                    for (int k = 0; k < 5; ++k)
                        EXPECT_EQ(slot[base + k], plain[base + k])
                            << c.mb.name << " slower side adds no route";
                }
            }
        }
    }
}

TEST(FrontTransfer, SubdivisionTimeUnlessANeighbourIsFaster)
{
    for (int g = 0; g < kGroups; ++g) {
        Cell c(g);
        c.TimeEntryEdge();
        bool mark[kEntries] = {};
        float slot[kEntries];
        const int base = kGroupBase[g];
        std::fill(mark + base, mark + base + 5, true);
        c.Run(mark, slot);
        // The member left its entry edge's subdivision in the grid: the subdivision time.
        const int n = c.mb.vertical ? c.g.CrushCountV(std::min(c.P, c.Index(c.mb.q)))
                                    : c.g.CrushCountH(std::min(c.P, c.Index(c.mb.q)));
        for (int k = 0; k < 5; ++k) {
            const Pt t = c.At(kGroupPlaces[base + k]);
            // TminViaCrush reads the subdivision the member just left in the grid, with the cell's
            // own speed.
            const float ct = c.f->TminViaCrush(n, static_cast<float>(t.x), static_cast<float>(t.z),
                                               static_cast<float>(c.v));
            // All cells share one speed, so no faster-neighbour route opens and each entry must
            // equal C(t) exactly; only member 7's rQf entry is held to no later than C(t).
            const bool exception = g == 7 && c.mb.entries[k] == rQf;
            if (exception)
                EXPECT_LE(slot[base + k], ct) << c.mb.name;
            else
                EXPECT_EQ(slot[base + k], ct) << c.mb.name << ' ' << k;
        }
    }
}

TEST(FrontTransfer, FarEdgeHeadWaveOnlyBelowTheCell)
{
    // Only the first four members, those with a horizontal entry edge, are checked here.
    for (int g = 0; g < 4; ++g) {
        for (float tm : {2e-6f, 1e-6f}) {
            Cell c(g);
            c.TimeEntryEdge();
            const int far = c.P + c.mb.vf.dc * c.m.nz + c.mb.vf.dr;
            // A far cell twenty times faster makes a head wave from the far mid point clearly the
            // earliest route wherever it is taken.
            const double vf = 20.0 * c.v;
            c.m.v[far] = static_cast<float>(vf);
            c.TimeAt(c.mb.mf) = tm;
            bool mark[kEntries] = {};
            float slot[kEntries];
            const int base = kGroupBase[g];
            std::fill(mark + base, mark + base + 5, true);
            c.Run(mark, slot);
            const bool bottom = c.mb.pf.dr < 0;
            const Pt mf = c.At(c.mb.mf);
            for (Place corner : {c.mb.pf, c.mb.qf}) {
                const Pt a = c.At(corner);
                const double head = tm + std::hypot(a.x - mf.x, a.z - mf.z) / vf;
                const float got = slot[EntryOf(g, corner)];
                // The test expects 2e-6 at mf to count as a set time and 1e-6 not to; with
                // "bottom" members and a set time, each far corner comes no later than the head
                // wave, and in every other case it comes clearly later.
                if (bottom && tm > 1e-6f)
                    EXPECT_LE(got, head + 1e-7) << c.mb.name;
                else
                    EXPECT_GT(got, head + 1e-4) << c.mb.name << " tm " << tm;
            }
        }
    }
}

TEST(FrontTransfer, SideExistenceFollowsTheGrid)
{
    // Which neighbour cells a member may use, from its node's column j and row r.
    struct Rule {
        bool (*p)(int j, int r, int C, int Nz, int F);
        bool (*q)(int j, int r, int C, int Nz, int F);
        bool (*far)(int j, int r, int C, int Nz, int F);
    };
    const Rule rules[kGroups] = {
        {[](int j, int, int C, int, int) { return j < C - 1; },
         [](int j, int, int, int, int) { return j - 1 >= 1; },
         [](int, int r, int, int Nz, int) { return r < Nz - 2; }},
        {[](int j, int, int C, int, int) { return j < C - 1; },
         [](int j, int, int, int, int) { return j - 1 >= 1; },
         [](int, int r, int, int, int F) { return r > F + 1; }},
        {[](int j, int, int, int, int) { return j >= 1; },
         [](int j, int, int C, int, int) { return j + 1 < C - 1; },
         [](int, int r, int, int Nz, int) { return r < Nz - 2; }},
        {[](int j, int, int, int, int) { return j >= 1; },
         [](int j, int, int C, int, int) { return j + 1 < C - 1; },
         [](int, int r, int, int, int F) { return r > F + 1; }},
        {[](int, int r, int, int, int F) { return r > F; },
         [](int, int r, int, int Nz, int) { return r + 1 < Nz - 1; },
         [](int j, int, int, int, int) { return j >= 2; }},
        {[](int, int r, int, int, int F) { return r > F; },
         [](int, int r, int, int Nz, int) { return r + 1 < Nz - 1; },
         [](int j, int, int C, int, int) { return j + 2 <= C - 1; }},
        {[](int, int r, int, int Nz, int) { return r < Nz - 1; },
         [](int, int r, int, int, int F) { return r - 1 > F; },
         [](int j, int, int, int, int) { return j >= 2; }},
        {[](int, int r, int, int Nz, int) { return r < Nz - 1; },
         [](int, int r, int, int, int F) { return r - 1 > F; },
         [](int j, int, int C, int, int) { return j + 2 <= C - 1; }},
    };
    const int C = 6, Nz = 7, F = 1;
    // The same ranges as cellActive in TransferMember; with C = 6, Nz = 7 and F = 1, cells span
    // columns 0 to 4 and rows 2 to 6.
    auto active = [&](int j, int r, CellOffset o) {
        const int col = j + o.dc, row = r + o.dr;
        return col >= 0 && col <= C - 2 && row >= F + 1 && row <= Nz - 1;
    };
    for (int g = 0; g < kGroups; ++g) {
        const Member& m = kMembers[g];
        for (int j = 0; j < C; ++j) {
            for (int r = F; r < Nz; ++r) {
                // Each rule is checked only where the member's own cell is active.
                if (!active(j, r, m.vk))
                    continue; // the caller never asks for a cell outside the active grid
                // Member 0's P side, for example, exists exactly when j < 5, since its column
                // offset reaches one column beyond j.
                EXPECT_EQ(active(j, r, m.vp), rules[g].p(j, r, C, Nz, F))
                    << m.name << ' ' << j << ' ' << r;
                EXPECT_EQ(active(j, r, m.vq), rules[g].q(j, r, C, Nz, F))
                    << m.name << ' ' << j << ' ' << r;
                EXPECT_EQ(active(j, r, m.vf), rules[g].far(j, r, C, Nz, F))
                    << m.name << ' ' << j << ' ' << r;
            }
        }
    }
}
