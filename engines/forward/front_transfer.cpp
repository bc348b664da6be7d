/*
 * Carries a front across one grid cell, from its entry edge to the five entries of one member's
 * group. Transfer first has the grid subdivide the entry edge (FormEntryEdge fills the grid's
 * Crush arrays and returns their count) and packs the bool marks into bits. TransferFormed then
 * switches to a TransferMember built for that member's row of kMembers. There the least time
 * through the subdivision points, at the cell's own speed, sets each entry's time, and routes
 * through faster neighbour cells, taken from the member's candidate table, can only lower it. Only
 * marked entries of times are written.
 */
#include <algorithm>
#include <utility>

#include "engines/forward/detail/field_kernels.h"
#include "engines/forward/detail/field_math.h"
#include "engines/forward/detail/update_tables.h"
#include "engines/forward/eikonal.h"

using namespace qvdps;

// The cell is a constant-velocity block with straight rays; the entry edge is a line source
// known at its subdivision points, and faster neighbours add routes along the cell's edges.
void TCEikonal::Transfer(int member, int node, const bool* mark, float* times) const
{
    // The edge is subdivided before the member runs, because TransferMember reads CrushT, CrushX
    // and CrushZ up to the count FormEntryEdge returns; ToBits gives the bit word that
    // TransferMember shifts by the member's kGroupBase.
    TransferFormed(member, node, FormEntryEdge(member, node), ToBits(mark), times);
}

// Subdivides the entry edge from its lower (vertical) or left (horizontal) end.
int TCEikonal::FormEntryEdge(int member, int node) const
{
    const Member& m = kMembers[member];
    // q is the entry edge's other end, found from node by the member's q offset in column-major
    // indexing (index = column * Nz + row).
    const int q = node + m.q.dc * Nz + m.q.dr;
    if (m.vertical) {
        // Example with Nz = 10: node 23 (column 2, row 3) and q.dr = -1 give q = 22, so lower = 22
        // and upper = 23; Tv[23] is the mid point between rows 2 and 3, since Tv is kept at the
        // edge's higher index.
        const int lower = std::min(node, q);
        const int upper = lower + 1;
        // Only the first leg hands the snapped source to the subdivision; the second-leg call
        // gives the edge's times alone.
        return FirstLeg ? Grid->FormCrushArraysV(lower, T[lower], Tv[upper], T[upper],
                                                 SnappedSource.x, SnappedSource.y)
                        : Grid->FormCrushArraysV(lower, T[lower], Tv[upper], T[upper]);
    }
    // Example with Nz = 10: node 23 and q.dc = -1 give q = 13, so left = 13, right = 23, and
    // Th[13] is the mid point kept at the left end.
    const int left = std::min(node, q);
    const int right = left + Nz;
    return FirstLeg ? Grid->FormCrushArraysH(left, T[left], Th[left], T[right], SnappedSource.x,
                                             SnappedSource.y)
                    : Grid->FormCrushArraysH(left, T[left], Th[left], T[right]);
}

void TCEikonal::TransferFormed(int member, int node, int n, MarkBits mark, float* times) const
{
    // A switch, not a table of member pointers: GCC 12 with -fsanitize=bounds computes the
    // call through an indexed member-pointer table from a wrong index.
    switch (member) {
    case 0:
        return TransferMember<0>(node, n, mark, times);
    case 1:
        return TransferMember<1>(node, n, mark, times);
    case 2:
        return TransferMember<2>(node, n, mark, times);
    case 3:
        return TransferMember<3>(node, n, mark, times);
    case 4:
        return TransferMember<4>(node, n, mark, times);
    case 5:
        return TransferMember<5>(node, n, mark, times);
    case 6:
        return TransferMember<6>(node, n, mark, times);
    case 7:
        return TransferMember<7>(node, n, mark, times);
    default:
        return;
    }
}

// One member, its table row known at compile time: the entries and their candidate lists
// unroll and every choice the table makes is made by the compiler.
template <int M> void TCEikonal::TransferMember(int node, int n, MarkBits mark, float* times) const
{
    constexpr const Member& m = kMembers[M];
    constexpr int base = kGroupBase[M];
    // Each member owns five consecutive bits from kGroupBase[M]. Example: base 10 with entries 1
    // and 3 marked gives marks = 0b01010.
    const unsigned marks = static_cast<unsigned>(mark >> base) & 31u;
    // With no marked entry nothing is read or written, so times keeps every value it had.
    if (marks == 0)
        return;
    const int pc = node / Nz;
    const int pr = node % Nz;
    auto cellActive = [&](CellOffset o) {
        const int col = pc + o.dc;
        const int row = pr + o.dr;
        // Example: Columns = 6, Nz = 7 and FirstActiveRow = 1 allow cell columns 0 to 4 and rows 2
        // to 6; any neighbour outside that range counts as absent.
        return col >= 0 && col <= Columns - 2 && row >= FirstActiveRow + 1 && row <= Nz - 1;
    };
    auto vel = [&](CellOffset o) { return static_cast<double>(V[(pc + o.dc) * Nz + pr + o.dr]); };

    const double vk = vel(m.vk);
    const bool pSide = cellActive(m.vp);
    const bool qSide = cellActive(m.vq);
    const bool farSide = cellActive(m.vf);
    // A missing side or far cell gets speed 0, but no route reads it: taken checks that the cell
    // exists before it compares speeds.
    const double vp = pSide ? vel(m.vp) : 0.0;
    const double vq = qSide ? vel(m.vq) : 0.0;
    const double vf = farSide ? vel(m.vf) : 0.0;
    // Speed along the far edge: the faster of this cell and the far cell when the far cell exists.
    const double vfar = farSide ? std::max(vk, vf) : vk;

    struct Pos {
        double x, z, t; // t: the position's own time (0 when unset)
    };
    auto at = [&](Role r) __attribute__((always_inline))
    {
        const Place p = RolePlace(m, r);
        const int i = node + p.dc * Nz + p.dr;
        // Mid points from their ends, as the grid stores them: fewer arrays to read.
        switch (p.kind) {
        case Kind::Node:
            return Pos{X[i], Z[i], T[i]};
        case Kind::Tv:
            return Pos{X[i], MidCoordinate(Z[i - 1], Z[i]), Tv[i]};
        default:
            return Pos{MidCoordinate(X[i], X[i + Nz]), MidCoordinate(Z[i], Z[i + Nz]), Th[i]};
        }
    };
    auto d = [](const Pos& a, const Pos& b) { return Dist(a.x, a.z, b.x, b.z); };
    // A time at or below kTimeSet counts as not yet set and turns into kInf, so an unset point
    // cannot shorten a route.
    auto ifSet = [](double t) { return t > kTimeSet ? t : kInf; };
    // Whether a candidate route is open: its condition compares the P-side or Q-side cell, or the
    // far cell, with this cell's speed vk.
    auto taken = [&](const Candidate& cd) __attribute__((always_inline))
    {
        const bool sideExists = cd.fromQ ? qSide : pSide;
        const double vx = cd.fromQ ? vq : vp;
        switch (cd.cond) {
        case Cond::SideFaster:
            return sideExists && vx > vk;
        case Cond::SideOrFarFaster:
            return sideExists && (vx > vk || vfar > vk);
        case Cond::SideExists:
            return sideExists;
        default:
            return farSide && vf > vk;
        }
    };
    // Worked out at compile time, so members whose table has no FH route skip the far-route scan
    // entirely.
    constexpr bool hasFarRoute = [] {
        for (const EntryCands& ec : kMembers[M].cands)
            for (int c = 0; c < ec.count; ++c)
                if (ec.c[c].kind == Cand::FH)
                    return true;
        return false;
    }();

    // The subdivision times C(t) of the marked entries, and of the far mid point when a route
    // along the far edge is open, in one pass over the points.
    float tx[6], tz[6];
    // Targets are packed in entry order. With marks = 0b01010, entry 1 goes to tx[0] and entry 3
    // to tx[1], which is the order the entry loop's j follows.
    int targets = 0;
    auto addTarget = [&]<int K>(std::integral_constant<int, K>) {
        if ((marks >> K) & 1u) {
            const Pos target = at(m.entries[K]);
            tx[targets] = static_cast<float>(target.x);
            tz[targets] = static_cast<float>(target.z);
            ++targets;
        }
    };
    [&]<int... K>(std::integer_sequence<int, K...>)
    {
        (addTarget(std::integral_constant<int, K>{}), ...);
    }
    (std::make_integer_sequence<int, 5>{});
    // The far mid point is needed only when some marked entry has an open FH candidate.
    bool farRoute = false;
    if constexpr (hasFarRoute) {
        for (int k = 0; k < 5; ++k)
            if ((marks >> k) & 1u)
                for (int c = 0; c < m.cands[k].count; ++c)
                    farRoute =
                        farRoute || (m.cands[k].c[c].kind == Cand::FH && taken(m.cands[k].c[c]));
    }
    Pos mf{};
    // The far mid point goes right after the marked entries, at index targets. This keeps indices
    // 0 to targets-1 for entries and gives FH routes subdivided[targets].
    if (farRoute) {
        mf = at(rMF);
        tx[targets] = static_cast<float>(mf.x);
        tz[targets] = static_cast<float>(mf.z);
    }
    const int points = targets + (farRoute ? 1 : 0);
    float subdivided[6];
    // One pass over the subdivision points gives, for each target, the least time through any
    // point at the cell's speed vk.
    if (vk > 0.0) {
        double least[6];
        MinTimesViaPoints(CrushT, CrushX, CrushZ, n, tx, tz, points, vk, least);
        for (int j = 0; j < points; ++j)
            subdivided[j] = ToTime(least[j]);
    } else {
        std::fill(subdivided, subdivided + 6, kNoTime); // a cell without velocity is not crossed
    }

    // The routes of each marked entry in table order, their least with C(t).
    int j = 0;
    auto entry = [&]<int K>(std::integral_constant<int, K>) {
        if (((marks >> K) & 1u) == 0)
            return;
        const Pos target = at(m.entries[K]);
        // j advances only on marked entries in the same K order as addTarget, so subdivided[j] is
        // this entry's own subdivision time.
        double best = subdivided[j++];
        auto route = [&]<int C>(std::integral_constant<int, C>) {
            constexpr Candidate cd = m.cands[K].c[C];
            if (!taken(cd))
                return;
            const double vx = cd.fromQ ? vq : vp;
            const Pos x = at(cd.fromQ ? rQ : rP);
            double t = kInf;
            if constexpr (cd.kind == Cand::E) {
                // E: straight from the P or Q node to the target at the side cell's speed.
                t = x.t + Travel(d(x, target), vx);
            } else if constexpr (cd.kind == Cand::EM) {
                const Pos xf = at(cd.fromQ ? rQf : rPf), mx = at(cd.fromQ ? rMQ : rMP);
                // EM: along the side edge to its mid point at side speed, or the mid point's own
                // time if set and earlier, then on to the far corner at side speed.
                t = std::min(x.t + Travel(d(x, mx), vx), ifSet(mx.t)) + Travel(d(mx, xf), vx);
            } else if constexpr (cd.kind == Cand::R) {
                const Pos mx = at(cd.fromQ ? rMQ : rMP);
                // R: to the side mid point at the faster of the two cells, then across this cell
                // to the target at vk.
                t = std::min(x.t + Travel(d(x, mx), std::max(vx, vk)), ifSet(mx.t)) +
                    Travel(d(mx, target), vk);
            } else if constexpr (cd.kind == Cand::FE) {
                const Pos xf = at(cd.fromQ ? rQf : rPf);
                const double leg = cd.legAtSideSpeed ? vx : std::max(vx, vk);
                // FE: to the far corner on the same side, then along the far edge at vfar;
                // legAtSideSpeed holds the first leg to the side cell's speed.
                t = std::min(x.t + Travel(d(x, xf), leg), ifSet(xf.t)) +
                    Travel(d(xf, target), vfar);
            } else {
                // FH: a route is only taken when farRoute was set, so subdivided[targets] holds
                // the far mid point's time; from there the front runs along the far edge at vf.
                t = std::min(static_cast<double>(subdivided[targets]), ifSet(mf.t)) +
                    Travel(d(mf, target), vf);
            }
            best = std::min(best, t);
        };
        [&]<int... C>(std::integer_sequence<int, C...>)
        {
            (route(std::integral_constant<int, C>{}), ...);
        }
        (std::make_integer_sequence<int, m.cands[K].count>{});
        // Unmarked entries never reach this line, so the caller's values for them stay as they
        // were.
        times[base + K] = ToTime(best);
    };
    [&]<int... K>(std::integer_sequence<int, K...>)
    {
        (entry(std::integral_constant<int, K>{}), ...);
    }
    (std::make_integer_sequence<int, 5>{});
}

// Each named direction is one row of kMembers, numbered 0 to 7 in the order TransferFormed
// switches on.
void TCEikonal::FrontFromLeftHorToTop(int node, bool* mark, float* times) const
{
    Transfer(0, node, mark, times);
}
void TCEikonal::FrontFromLeftHorToBot(int node, bool* mark, float* times) const
{
    Transfer(1, node, mark, times);
}
void TCEikonal::FrontFromRightHorToTop(int node, bool* mark, float* times) const
{
    Transfer(2, node, mark, times);
}
void TCEikonal::FrontFromRightHorToBot(int node, bool* mark, float* times) const
{
    Transfer(3, node, mark, times);
}
void TCEikonal::FrontFromUpVertToLeft(int node, bool* mark, float* times) const
{
    Transfer(4, node, mark, times);
}
void TCEikonal::FrontFromUpVertToRight(int node, bool* mark, float* times) const
{
    Transfer(5, node, mark, times);
}
void TCEikonal::FrontFromDnVertToLeft(int node, bool* mark, float* times) const
{
    Transfer(6, node, mark, times);
}
void TCEikonal::FrontFromDnVertToRight(int node, bool* mark, float* times) const
{
    Transfer(7, node, mark, times);
}

// The local update calls the members directly.
template void TCEikonal::TransferMember<0>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<1>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<2>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<3>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<4>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<5>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<6>(int, int, MarkBits, float*) const;
template void TCEikonal::TransferMember<7>(int, int, MarkBits, float*) const;
