/*
 * Recomputes travel times around a node just frozen by the front. Each node's neighbourhood has 20
 * positions (nodes, vertical mid points Tv, horizontal mid points Th), each reached by two of
 * forty entries laid out in groups of five. An update first marks the entries that may still
 * improve; this comes from the free state of the node and its eight neighbours, and from whether a
 * position is the source's mid point. For each marked group it then fills slot times, either by
 * carrying the front across the edge (TransferMember) or by treating the node as a point source
 * inside the cell (PointCellKind). ApplyTimes finally writes the better entry of each position
 * into T, Tv or Th. FillMarks, ToBits, LocTimesFromPoint and ModifyFromLocTimes are the bool-array
 * forms of the same steps.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engines/forward/detail/field_math.h"
#include "engines/forward/detail/update_tables.h"
#include "engines/forward/eikonal.h"

using namespace qvdps;

namespace
{

// Columns lie Nz apart, so with Nz = 6, node 13 and offset (dc 1, dr -1) the index is 13 + 6 - 1 =
// 18.
inline int IndexOf(int n, Place p, int nz)
{
    return n + p.dc * nz + p.dr;
}

// Checked at compile time, so PointCellKind never writes a negative slot index.
constexpr bool AllSlotsFound()
{
    for (const PointSlots& s : kPointSlots) {
        for (int e : {s.dH, s.dV, s.madH, s.madV, s.mbdH, s.mbdV, s.b, s.mpb, s.a, s.mpa})
            if (e < 0)
                return false;
    }
    return true;
}
static_assert(AllSlotsFound(), "every position of the point-source model has its entries");

} // namespace

// Marks the entries of one group whose positions may still improve from the edge n-other.
bool TCEikonal::FillMarks(int node, int other, int base, bool* mark, bool horizontalEdge) const
{
    // Only a group start is accepted: a multiple of 5 from 0 to 35, one of eight groups; any other
    // base marks nothing.
    if (base % 5 != 0 || base < 0 || base > 35)
        return false;
    const int group = base / 5;
    // A group enters through either a horizontal or a vertical edge; asking with the other
    // orientation marks nothing and returns false.
    if (GroupEntersHorizontal(group) != horizontalEdge)
        return false;
    // Rule offsets are taken from the lower or higher index end of the edge, so one rule serves
    // whichever end is the node.
    const int lo = std::min(node, other);
    const int hi = std::max(node, other);
    auto ref = [&](const MarkNode& m) { return (m.fromHi ? hi : lo) + m.dc * Nz + m.dr; };
    auto isFree = [&](int i) { return W[i] >= 0; };
    bool any = false;
    for (int k = 0; k < 5; ++k) {
        const MarkRule& r = kMarkRules[kMarkRuleOfGroup[group]][k];
        const bool a = isFree(ref(r.a));
        bool set = false;
        // Node marks when node a is free; Either when a or b is free; EitherOrSrc when a is free,
        // or when b is free and the position is not the source; EitherNotSrc when a or b is free
        // and the position is not the source.
        switch (r.mode) {
        case MarkMode::Node:
            set = a;
            break;
        case MarkMode::Either:
            set = a || isFree(ref(r.b));
            break;
        case MarkMode::EitherOrSrc:
        case MarkMode::EitherNotSrc: {
            const Place p = kGroupPlaces[base + k];
            const int i = IndexOf(node, p, Nz);
            const bool src =
                p.kind == Kind::Th ? IsSourcePoint(Xh[i], Zh[i]) : IsSourcePoint(Xv[i], Zv[i]);
            const bool b = isFree(ref(r.b));
            set = r.mode == MarkMode::EitherOrSrc ? (a || (b && !src)) : ((a || b) && !src);
            break;
        }
        }
        if (set) {
            mark[base + k] = true;
            any = true;
        }
    }
    return any;
}

bool TCEikonal::Fill_bTTh(int node, int other, int base, bool* mark) const
{
    return FillMarks(node, other, base, mark, true);
}

bool TCEikonal::Fill_bTTv(int node, int other, int base, bool* mark) const
{
    return FillMarks(node, other, base, mark, false);
}

// Bit e mirrors mark[e], so a group's bits sit at the same indices that MarkGroup shifts them to.
TCEikonal::MarkBits TCEikonal::ToBits(const bool* mark)
{
    MarkBits bits = 0;
    for (int e = 0; e < kEntries; ++e)
        bits |= static_cast<MarkBits>(mark[e] ? 1 : 0) << e;
    return bits;
}

void TCEikonal::RefreshSourceMids()
{
    // The lists are rebuilt only when the snapped source moves; the byte comparison with the last
    // key skips a rebuild on repeated calls.
    const float key[2] = {SnappedSource.x, SnappedSource.y};
    if (sourceMidsValid_ && std::memcmp(key, sourceMidsFor_, sizeof key) == 0)
        return;
    sourceMidV_.clear();
    sourceMidH_.clear();
    // Tv is scanned over all N positions, Th only over N - Nz, because the last column has no edge
    // to its right.
    for (int i = 0; i < N; ++i)
        if (IsSourcePoint(Xv[i], Zv[i]))
            sourceMidV_.push_back(i);
    for (int i = 0; i < N - Nz; ++i)
        if (IsSourcePoint(Xh[i], Zh[i]))
            sourceMidH_.push_back(i);
    std::memcpy(sourceMidsFor_, key, sizeof key);
    sourceMidsValid_ = true;
    // With no source mid point anywhere, MarkGroup can take every conditional mark without
    // checking positions.
    sourceMids_ = !sourceMidV_.empty() || !sourceMidH_.empty();
    sourceMidVCount_ = static_cast<int>(sourceMidV_.size());
    sourceMidHCount_ = static_cast<int>(sourceMidH_.size());
}

// Free (not frozen) state of the node and its eight neighbours, one bit each
// (NeighbourBit); neighbours outside the active grid stay 0, no rule of a cell that exists
// asks for them.
unsigned TCEikonal::FreeNeighbours(int n, int col, int row) const
{
    // Missing sides are skipped, so no neighbour outside the grid or below FirstActiveRow is read.
    const bool left = col > 0, right = col < Columns - 1;
    const bool down = row > FirstActiveRow, up = row < Nz - 1;
    unsigned bits = 0;
    auto take = [&](int dc, int dr) {
        bits |= static_cast<unsigned>(W[n + dc * Nz + dr] >= 0) << NeighbourBit(dc, dr);
    };
    for (int dc = -1; dc <= 1; ++dc) {
        if ((dc < 0 && !left) || (dc > 0 && !right))
            continue;
        if (down)
            take(dc, -1);
        take(dc, 0);
        if (up)
            take(dc, 1);
    }
    return bits;
}

// The marks of one group from the table: the same marks FillMarks sets.
template <int G> TCEikonal::MarkBits TCEikonal::MarkGroup(int n, unsigned freeBits) const
{
    // The table is indexed by group and the 9-bit free state: sure marks hold always, unlessSource
    // marks only where the position is not the source's mid point.
    const GroupMarks gm = kMarkTable[G][freeBits];
    unsigned bits = gm.sure;
    constexpr int base = kGroupBase[G];
    unsigned maybe = gm.unlessSource & ~bits;
    if (maybe != 0 && !sourceMids_) {
        bits |= maybe;
        maybe = 0;
    }
    // Each pass clears the lowest set bit; countr_zero gives that entry's place k within the
    // group.
    for (; maybe != 0; maybe &= maybe - 1) {
        const int k = std::countr_zero(maybe);
        const Place p = kGroupPlaces[base + k];
        const int i = IndexOf(n, p, Nz);
        if (!(p.kind == Kind::Th ? IsSourceMidH(i) : IsSourceMidV(i)))
            bits |= 1u << k;
    }
    // Shifting by base puts the group's five bits at its entries among the forty.
    return static_cast<MarkBits>(bits) << base;
}

bool TCEikonal::ModifyWFTF(int n)
{
    // Nodes are stored column by column, Nz per column; rows below FirstActiveRow are never
    // updated and report false.
    const int col = n / Nz;
    const int row = n % Nz;
    if (row < FirstActiveRow)
        return false;
    RefreshSourceMids();
    // Kind 0 is the first, 1 inner and 2 last column or row; the border call gets
    // colKind*3+rowKind, so bottom-left is 0 and top-right 8.
    const int colKind = col == 0 ? 0 : (col == Columns - 1 ? 2 : 1);
    const int rowKind = row == FirstActiveRow ? 0 : (row == Nz - 1 ? 2 : 1);
    // The interior class directly, so that the march is compiled with it inside (Build); the
    // classes of the grid's border, met far less often, through a call of their own.
    if (colKind == 1 && rowKind == 1)
        ModifyClass<1, 1>(n, col, row);
    else
        ModifyBorder(colKind * 3 + rowKind, n, col, row);
    return true;
}

__attribute__((noinline)) void TCEikonal::ModifyBorder(int cls, int n, int col, int row)
{
    switch (cls) {
    case 0:
        ModifyClass<0, 0>(n, col, row);
        break;
    case 1:
        ModifyClass<0, 1>(n, col, row);
        break;
    case 2:
        ModifyClass<0, 2>(n, col, row);
        break;
    case 3:
        ModifyClass<1, 0>(n, col, row);
        break;
    case 5:
        ModifyClass<1, 2>(n, col, row);
        break;
    case 6:
        ModifyClass<2, 0>(n, col, row);
        break;
    case 7:
        ModifyClass<2, 1>(n, col, row);
        break;
    case 8:
        ModifyClass<2, 2>(n, col, row);
        break;
    default:
        ModifyClass<1, 1>(n, col, row);
        break;
    }
}

// The update of one position class, its edges and groups known at compile time.
template <int ColKind, int RowKind> void TCEikonal::ModifyClass(int n, int col, int row)
{
    // Slots start as kNoTime; only marked entries receive a time.
    float slot[kEntries];
    std::fill(slot, slot + kEntries, kNoTime);
    MarkBits mark = 0;
    // Time of the front element being processed; an edge's mid time later than this does not count
    // as the front having arrived.
    const double t = Front[CurrentPlace].time;
    const unsigned freeBits = FreeNeighbours(n, col, row);
    // One cache per cell kind, used as cache[kind - 1], so the two groups of one cell share its
    // corner times.
    PointCellCache cache[4];

    auto edge = [&]<int E>(std::integral_constant<int, E>) {
        constexpr UpdateEdge ed = kNodeClasses[ColKind][RowKind].edges[E];
        const int other = n + ed.otherDc * Nz + ed.otherDr;
        MarkBits flag[2] = {0, 0};
        flag[0] = MarkGroup<ed.groups[0]>(n, freeBits);
        if constexpr (ed.count > 1)
            flag[1] = MarkGroup<ed.groups[1]>(n, freeBits);
        mark |= flag[0] | flag[1];
        // An edge with no marked entries computes nothing; its empty marks leave the total
        // unchanged.
        if (flag[0] == 0 && flag[1] == 0)
            return;
        bool frontCame = false;
        // The front counts as having come across only when the other end is frozen and the edge's
        // mid time is set and not later than t, or, for a horizontal edge, its mid point is the
        // source. Th is indexed by the lesser node, Tv by the greater.
        if (W[other] < 0) {
            if constexpr (ed.otherDr == 0) {
                const int m = std::min(n, other);
                const float tm = Th[m];
                frontCame = (tm > kTimeSet || IsSourceMidH(m)) && tm <= t;
            } else {
                const int m = std::max(n, other);
                frontCame = Tv[m] > kTimeSet && Tv[m] <= t;
            }
        }
        auto group = [&]<int G>(std::integral_constant<int, G>, int points) {
            if constexpr (G < ed.count) {
                constexpr int gr = ed.groups[G];
                if (flag[G] == 0)
                    return;
                // A front already on the edge is carried across it; otherwise the node itself
                // serves as a point source in the cell.
                if (frontCame) {
                    TransferMember<gr>(n, points, mark, slot);
                } else {
                    constexpr int kind = kGroupCellKind[gr];
                    PointCellKind<kind, kGroupDir[gr]>(n, mark, slot, cache[kind - 1]);
                }
            }
        };
        // Both cells beside the edge are entered through the same subdivision.
        const int points = frontCame ? FormEntryEdge(ed.groups[0], n) : 0;
        group(std::integral_constant<int, 0>{}, points);
        group(std::integral_constant<int, 1>{}, points);
    };
    // Expands to one edge call per edge of the class, in order, at compile time.
    [&]<int... E>(std::integer_sequence<int, E...>)
    {
        (edge(std::integral_constant<int, E>{}), ...);
    }
    (std::make_integer_sequence<int, kNodeClasses[ColKind][RowKind].count>{});
    // Times are written only after every edge has filled its slots, so no slot sees another's
    // result.
    ApplyTimes(n, mark, slot);
}

// A fresh cache for each call, so nothing carries over between calls.
void TCEikonal::LocTimesFromPoint(int n, int kind, int dir, bool* mark, float* times) const
{
    PointCellCache cache;
    PointCellTimes(n, kind, dir, ToBits(mark), times, cache);
}

void TCEikonal::PointCellTimes(int n, int kind, int dir, MarkBits mark, float* times,
                               PointCellCache& cache) const
{
    // A switch, not a table of member pointers (see TransferFormed).
    const bool viaH = dir > 0;
    // Kinds 1 to 4 are the four cells around the node; any other kind writes nothing. A positive
    // dir fills the H entries.
    switch (kind) {
    case 1:
        return viaH ? PointCellKind<1, 1>(n, mark, times, cache)
                    : PointCellKind<1, -1>(n, mark, times, cache);
    case 2:
        return viaH ? PointCellKind<2, 1>(n, mark, times, cache)
                    : PointCellKind<2, -1>(n, mark, times, cache);
    case 3:
        return viaH ? PointCellKind<3, 1>(n, mark, times, cache)
                    : PointCellKind<3, -1>(n, mark, times, cache);
    case 4:
        return viaH ? PointCellKind<4, 1>(n, mark, times, cache)
                    : PointCellKind<4, -1>(n, mark, times, cache);
    default:
        return;
    }
}

// The point-source model of one cell. Its candidates depend only on T[n] and the grid, so
// the second group of the same cell in one update reuses those the first one computed.
template <int Kind, int Dir>
void TCEikonal::PointCellKind(int n, MarkBits mark, float* times, PointCellCache& cache) const
{
    constexpr const PointCell& pc = kPointCells[Kind - 1];
    constexpr const PointSlots& ps = kPointSlots[Kind - 1];
    constexpr bool viaH = Dir > 0;
    auto marked = [mark](int e) { return ((mark >> e) & 1u) != 0; };
    const int c = n + pc.cellDc * Nz + pc.cellDr;
    const double v = V[c];
    struct Pt {
        double x, z;
    };
    // A node's coordinates are read directly; a Tv mid point lies between rows i-1 and i, a Th mid
    // point between columns i and i+Nz.
    auto at = [&](Place p) __attribute__((always_inline))
    {
        const int i = IndexOf(n, p, Nz);
        // Mid points from their ends, as the grid stores them: fewer arrays to read.
        switch (p.kind) {
        case qvdps::Kind::Node:
            return Pt{X[i], Z[i]};
        case qvdps::Kind::Tv:
            return Pt{X[i], MidCoordinate(Z[i - 1], Z[i])};
        default:
            return Pt{MidCoordinate(X[i], X[i + Nz]), MidCoordinate(Z[i], Z[i + Nz])};
        }
    };
    auto d = [](Pt a, Pt b) { return Dist(a.x, a.z, b.x, b.z); };
    const Pt p = at(Nd(0, 0));
    const Pt a = at(Nd(pc.aDc, pc.aDr));
    const Pt b = at(Nd(pc.bDc, pc.bDr));
    const Pt dd = at(Nd(pc.dDc, pc.dDr));
    const double tP = T[n];

    if (!cache.corners) {
        const int ccol = c / Nz;
        const int crow = c % Nz;
        // Along an edge the wave may run in the faster of the cell and its neighbour across.
        auto speed = [&](Side s) __attribute__((always_inline))
        {
            // Beyond the grid's edge the neighbour speed is 0, so the cell's own speed is used.
            double across = 0.0;
            switch (s) {
            case Side::Top:
                across = crow < Nz - 1 ? V[c + 1] : 0.0;
                break;
            case Side::Bottom:
                across = crow > FirstActiveRow + 1 ? V[c - 1] : 0.0;
                break;
            case Side::Left:
                across = ccol >= 1 ? V[c - Nz] : 0.0;
                break;
            case Side::Right:
                across = ccol < Columns - 2 ? V[c + Nz] : 0.0;
                break;
            }
            return std::max(v, across);
        };
        cache.sPA = speed(pc.pa);
        cache.sPB = speed(pc.pb);
        cache.sAD = speed(pc.ad);
        cache.sBD = speed(pc.bd);
        // A leg's length is the same taken from either end, so the way around the cell
        // (D to B, D to A) reuses the legs B to D and A to D.
        const double legAD = Travel(d(a, dd), cache.sAD);
        const double legBD = Travel(d(b, dd), cache.sBD);
        // Example from the slow-cell case: P to A is 10 at 1000 (0.01), and A to D is 10 at 5000
        // (0.002), so tDviaA = tP + 0.012.
        cache.tA = tP + Travel(d(p, a), cache.sPA);
        cache.tB = tP + Travel(d(p, b), cache.sPB);
        cache.tDviaA = cache.tA + legAD;
        cache.tDviaB = cache.tB + legBD;
        // Around the cell: reaching B through A and D, or A through B and D, for when the direct
        // edge is slow.
        cache.tBaround = cache.tDviaA + legBD;
        cache.tAaround = cache.tDviaB + legAD;
        cache.corners = true;
    }
    const double tA = cache.tA, tB = cache.tB, tDviaA = cache.tDviaA, tDviaB = cache.tDviaB;

    // The same candidate goes to the H or V entry of its position, depending on the entering
    // direction.
    auto put = [&](int entryH, int entryV, float value) { times[viaH ? entryH : entryV] = value; };
    if (marked(ps.dH) || marked(ps.dV)) {
        if (!cache.hasD) {
            // Straight across the cell at its own speed, or around either corner along the edges.
            cache.d = ToTime(std::min({tP + Travel(d(p, dd), v), tDviaA, tDviaB}));
            cache.hasD = true;
        }
        put(ps.dH, ps.dV, cache.d);
    }
    if (marked(ps.madH) || marked(ps.madV)) {
        if (!cache.hasMAD) {
            const double sAD = cache.sAD;
            const Pt mAD = at(MidOf(pc.aDc, pc.aDr, pc.dDc, pc.dDr));
            const double aToMid = Travel(d(a, mAD), sAD);
            double best = std::min(
                {tP + Travel(d(p, mAD), v), tA + aToMid, tDviaB + Travel(d(dd, mAD), sAD)});
            // In the lower-right cell, A's own set time offers one more start for the mid point of
            // AD.
            if constexpr (Kind == 4) {
                const int iA = IndexOf(n, Nd(pc.aDc, pc.aDr), Nz);
                if (T[iA] > kTimeSet)
                    best = std::min(best, T[iA] + aToMid);
            }
            cache.mad = ToTime(best);
            cache.hasMAD = true;
        }
        put(ps.madH, ps.madV, cache.mad);
    }
    if (marked(ps.mbdH) || marked(ps.mbdV)) {
        if (!cache.hasMBD) {
            const double sBD = cache.sBD;
            const Pt mBD = at(MidOf(pc.bDc, pc.bDr, pc.dDc, pc.dDr));
            cache.mbd = ToTime(std::min({tP + Travel(d(p, mBD), v), tB + Travel(d(b, mBD), sBD),
                                         tDviaA + Travel(d(dd, mBD), sBD)}));
            cache.hasMBD = true;
        }
        put(ps.mbdH, ps.mbdV, cache.mbd);
    }
    // An H entry fills the B side of the cell, a V entry the A side.
    if constexpr (viaH) {
        const double tBaround = cache.tBaround;
        if (marked(ps.b))
            times[ps.b] = ToTime(std::min(tB, tBaround));
        if (marked(ps.mpb)) {
            const double sPB = cache.sPB;
            const Pt mPB = at(MidOf(0, 0, pc.bDc, pc.bDr));
            times[ps.mpb] =
                ToTime(std::min(tP + Travel(d(p, mPB), sPB), tBaround + Travel(d(b, mPB), sPB)));
        }
    } else {
        const double tAaround = cache.tAaround;
        if (marked(ps.a))
            times[ps.a] = ToTime(std::min(tA, tAaround));
        if (marked(ps.mpa)) {
            const double sPA = cache.sPA;
            const Pt mPA = at(MidOf(0, 0, pc.aDc, pc.aDr));
            times[ps.mpa] =
                ToTime(std::min(tP + Travel(d(p, mPA), sPA), tAaround + Travel(d(a, mPA), sPA)));
        }
    }
}

void TCEikonal::ModifyFromLocTimes(int n, const bool* mark, const float* times)
{
    // Refreshed first, because ApplyTimes skips the source's mid points by these lists.
    RefreshSourceMids();
    ApplyTimes(n, ToBits(mark), times);
}

// The 20 positions in their order, each when either of its entries is marked.
void TCEikonal::ApplyTimes(int n, MarkBits mark, const float* times)
{
    // The 20 positions follow kApplyOrder; each pairs the two entries of one position.
    [&]<std::size_t... J>(std::index_sequence<J...>)
    {
        auto apply = [&]<std::size_t Pair>(std::integral_constant<std::size_t, Pair>) {
            constexpr EntryPair e = kApplyOrder[Pair];
            // A position neither of whose entries is marked keeps its time.
            if ((((mark >> e.a) | (mark >> e.b)) & 1u) == 0)
                return;
            constexpr Place p = kGroupPlaces[e.a];
            const int i = IndexOf(n, p, Nz);
            if constexpr (p.kind == qvdps::Kind::Node) {
                // A node takes the choice between both entries; its slots may still be kNoTime
                // where unmarked.
                ChooseNodeTime(i, times[e.a], times[e.b]);
            } else if constexpr (p.kind == qvdps::Kind::Tv) {
                // The source's own mid point keeps its time 0.
                if (!IsSourceMidV(i))
                    Tv[i] = ChooseAddNodeTime(Tv[i], times[e.a], times[e.b]);
            } else {
                // The source's horizontal mid point keeps its time as well.
                if (!IsSourceMidH(i))
                    Th[i] = ChooseAddNodeTime(Th[i], times[e.a], times[e.b]);
            }
        };
        (apply(std::integral_constant<std::size_t, J>{}), ...);
    }
    (std::make_index_sequence<20>{});
}
