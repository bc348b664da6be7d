#include <algorithm>

#include "engines/forward/detail/field_math.h"
#include "engines/forward/detail/update_tables.h"
#include "engines/forward/eikonal.h"

using namespace qvdps;

namespace
{

inline int IndexOf(int n, Place p, int nz)
{
    return n + p.dc * nz + p.dr;
}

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
    if (base % 5 != 0 || base < 0 || base > 35)
        return false;
    const int group = base / 5;
    if (GroupEntersHorizontal(group) != horizontalEdge)
        return false;
    const int lo = std::min(node, other);
    const int hi = std::max(node, other);
    auto ref = [&](const MarkNode& m) { return (m.fromHi ? hi : lo) + m.dc * Nz + m.dr; };
    auto isFree = [&](int i) { return W[i] >= 0; };
    bool any = false;
    for (int k = 0; k < 5; ++k) {
        const MarkRule& r = kMarkRules[kMarkRuleOfGroup[group]][k];
        const bool a = isFree(ref(r.a));
        bool set = false;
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

bool TCEikonal::ModifyWFTF(int n)
{
    bool mark[kEntries];
    float slot[kEntries];
    std::fill(mark, mark + kEntries, false);
    std::fill(slot, slot + kEntries, kNoTime);

    const int col = n / Nz;
    const int row = n % Nz;
    if (row < FirstActiveRow)
        return false;
    const int colKind = col == 0 ? 0 : (col == Columns - 1 ? 2 : 1);
    const int rowKind = row == FirstActiveRow ? 0 : (row == Nz - 1 ? 2 : 1);
    const NodeClass& cls = kNodeClasses[colKind][rowKind];
    const double t = Front[CurrentPlace].time;

    for (int e = 0; e < cls.count; ++e) {
        const UpdateEdge& edge = cls.edges[e];
        const int other = n + edge.otherDc * Nz + edge.otherDr;
        const bool horizontal = edge.otherDr == 0;
        bool flag[2] = {false, false};
        for (int g = 0; g < edge.count; ++g) {
            const int base = kGroupBase[edge.groups[g]];
            flag[g] =
                horizontal ? Fill_bTTh(n, other, base, mark) : Fill_bTTv(n, other, base, mark);
        }
        bool frontCame = false;
        if (W[other] < 0) {
            if (horizontal) {
                const int m = std::min(n, other);
                const float tm = Th[m];
                frontCame = (tm > kTimeSet || IsSourcePoint(Xh[m], Zh[m])) && tm <= t;
            } else {
                const int m = std::max(n, other);
                frontCame = Tv[m] > kTimeSet && Tv[m] <= t;
            }
        }
        for (int g = 0; g < edge.count; ++g) {
            if (!flag[g])
                continue;
            const int group = edge.groups[g];
            if (frontCame)
                Transfer(group, n, mark, slot);
            else
                LocTimesFromPoint(n, kGroupCellKind[group], kGroupDir[group], mark, slot);
        }
    }
    ModifyFromLocTimes(n, mark, slot);
    return true;
}

void TCEikonal::LocTimesFromPoint(int n, int kind, int dir, bool* mark, float* times) const
{
    const PointCell& pc = kPointCells[kind - 1];
    const PointSlots& ps = kPointSlots[kind - 1];
    const int c = n + pc.cellDc * Nz + pc.cellDr;
    const int ccol = c / Nz;
    const int crow = c % Nz;
    const double v = V[c];
    // Along an edge the wave may run in the faster of the cell and its neighbour across.
    auto speed = [&](Side s) {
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
    const double sPA = speed(pc.pa), sPB = speed(pc.pb), sAD = speed(pc.ad), sBD = speed(pc.bd);

    struct Pt {
        double x, z;
    };
    auto at = [&](Place p) {
        const int i = IndexOf(n, p, Nz);
        switch (p.kind) {
        case Kind::Node:
            return Pt{X[i], Z[i]};
        case Kind::Tv:
            return Pt{Xv[i], Zv[i]};
        default:
            return Pt{Xh[i], Zh[i]};
        }
    };
    auto d = [](Pt a, Pt b) { return Dist(a.x, a.z, b.x, b.z); };
    const Pt p = at(Nd(0, 0));
    const Pt a = at(Nd(pc.aDc, pc.aDr));
    const Pt b = at(Nd(pc.bDc, pc.bDr));
    const Pt dd = at(Nd(pc.dDc, pc.dDr));
    const Pt mPA = at(MidOf(0, 0, pc.aDc, pc.aDr));
    const Pt mPB = at(MidOf(0, 0, pc.bDc, pc.bDr));
    const Pt mAD = at(MidOf(pc.aDc, pc.aDr, pc.dDc, pc.dDr));
    const Pt mBD = at(MidOf(pc.bDc, pc.bDr, pc.dDc, pc.dDr));

    const double tP = T[n];
    const double tA = tP + Travel(d(p, a), sPA);
    const double tB = tP + Travel(d(p, b), sPB);
    const double tDviaA = tA + Travel(d(a, dd), sAD);
    const double tDviaB = tB + Travel(d(b, dd), sBD);
    const bool viaH = dir > 0;

    auto put = [&](int entryH, int entryV, double value) {
        times[viaH ? entryH : entryV] = ToTime(value);
    };
    if (mark[ps.dH] || mark[ps.dV])
        put(ps.dH, ps.dV, std::min({tP + Travel(d(p, dd), v), tDviaA, tDviaB}));
    if (mark[ps.madH] || mark[ps.madV]) {
        double best = std::min({tP + Travel(d(p, mAD), v), tA + Travel(d(a, mAD), sAD),
                                tDviaB + Travel(d(dd, mAD), sAD)});
        const int iA = IndexOf(n, Nd(pc.aDc, pc.aDr), Nz);
        if (kind == 4 && T[iA] > kTimeSet)
            best = std::min(best, T[iA] + Travel(d(a, mAD), sAD));
        put(ps.madH, ps.madV, best);
    }
    if (mark[ps.mbdH] || mark[ps.mbdV])
        put(ps.mbdH, ps.mbdV,
            std::min({tP + Travel(d(p, mBD), v), tB + Travel(d(b, mBD), sBD),
                      tDviaA + Travel(d(dd, mBD), sBD)}));
    const double tBaround = tDviaA + Travel(d(dd, b), sBD);
    if (viaH && mark[ps.b])
        times[ps.b] = ToTime(std::min(tB, tBaround));
    if (viaH && mark[ps.mpb])
        times[ps.mpb] =
            ToTime(std::min(tP + Travel(d(p, mPB), sPB), tBaround + Travel(d(b, mPB), sPB)));
    const double tAaround = tDviaB + Travel(d(dd, a), sAD);
    if (!viaH && mark[ps.a])
        times[ps.a] = ToTime(std::min(tA, tAaround));
    if (!viaH && mark[ps.mpa])
        times[ps.mpa] =
            ToTime(std::min(tP + Travel(d(p, mPA), sPA), tAaround + Travel(d(a, mPA), sPA)));
}

void TCEikonal::ModifyFromLocTimes(int n, const bool* mark, const float* times)
{
    for (const EntryPair& e : kApplyOrder) {
        if (!mark[e.a] && !mark[e.b])
            continue;
        const Place p = kGroupPlaces[e.a];
        const int i = IndexOf(n, p, Nz);
        switch (p.kind) {
        case Kind::Node:
            ChooseNodeTime(i, times[e.a], times[e.b]);
            break;
        case Kind::Tv:
            // The source's own mid point keeps its time 0.
            if (!IsSourcePoint(Xv[i], Zv[i]))
                Tv[i] = ChooseAddNodeTime(Tv[i], times[e.a], times[e.b]);
            break;
        case Kind::Th:
            if (!IsSourcePoint(Xh[i], Zh[i]))
                Th[i] = ChooseAddNodeTime(Th[i], times[e.a], times[e.b]);
            break;
        }
    }
}
