#include <algorithm>

#include "engines/forward/detail/field_math.h"
#include "engines/forward/detail/update_tables.h"
#include "engines/forward/eikonal.h"

using namespace qvdps;

// The cell is a constant-velocity block with straight rays; the entry edge is a line source
// known at its subdivision points, and faster neighbours add routes along the cell's edges.
void TCEikonal::Transfer(int member, int node, const bool* mark, float* times) const
{
    const Member& m = kMembers[member];
    const int base = kGroupBase[member];
    const int pc = node / Nz;
    const int pr = node % Nz;
    auto index = [&](Place p) { return node + p.dc * Nz + p.dr; };
    auto cellActive = [&](CellOffset o) {
        const int col = pc + o.dc;
        const int row = pr + o.dr;
        return col >= 0 && col <= Columns - 2 && row >= FirstActiveRow + 1 && row <= Nz - 1;
    };
    auto vel = [&](CellOffset o) { return static_cast<double>(V[(pc + o.dc) * Nz + pr + o.dr]); };

    // Subdivide the entry edge from its lower (vertical) or left (horizontal) end.
    const int q = index(m.q);
    int n = 0;
    if (m.vertical) {
        const int lower = std::min(node, q);
        const int upper = lower + 1;
        n = FirstLeg ? Grid->FormCrushArraysV(lower, T[lower], Tv[upper], T[upper], SnappedSource.x,
                                              SnappedSource.y)
                     : Grid->FormCrushArraysV(lower, T[lower], Tv[upper], T[upper]);
    } else {
        const int left = std::min(node, q);
        const int right = left + Nz;
        n = FirstLeg ? Grid->FormCrushArraysH(left, T[left], Th[left], T[right], SnappedSource.x,
                                              SnappedSource.y)
                     : Grid->FormCrushArraysH(left, T[left], Th[left], T[right]);
    }

    const double vk = vel(m.vk);
    const bool pSide = cellActive(m.vp);
    const bool qSide = cellActive(m.vq);
    const bool farSide = cellActive(m.vf);
    const double vp = pSide ? vel(m.vp) : 0.0;
    const double vq = qSide ? vel(m.vq) : 0.0;
    const double vf = farSide ? vel(m.vf) : 0.0;
    const double vfar = farSide ? std::max(vk, vf) : vk;

    struct Pos {
        double x, z, t; // t: the position's own time (0 when unset)
    };
    auto at = [&](Role r) {
        const Place p = RolePlace(m, r);
        const int i = index(p);
        switch (p.kind) {
        case Kind::Node:
            return Pos{X[i], Z[i], T[i]};
        case Kind::Tv:
            return Pos{Xv[i], Zv[i], Tv[i]};
        default:
            return Pos{Xh[i], Zh[i], Th[i]};
        }
    };
    const Pos P = at(rP), Q = at(rQ), Pf = at(rPf), Qf = at(rQf), MP = at(rMP), MQ = at(rMQ),
              MF = at(rMF);
    auto d = [](const Pos& a, const Pos& b) { return Dist(a.x, a.z, b.x, b.z); };
    auto ifSet = [](double t) { return t > kTimeSet ? t : kInf; };

    for (int k = 0; k < 5; ++k) {
        if (!mark[base + k])
            continue;
        const Pos target = at(m.entries[k]);
        double best = TminViaCrush(n, static_cast<float>(target.x), static_cast<float>(target.z),
                                   static_cast<float>(vk));
        const EntryCands& ec = m.cands[k];
        for (int c = 0; c < ec.count; ++c) {
            const Candidate& cd = ec.c[c];
            const bool sideExists = cd.fromQ ? qSide : pSide;
            const double vx = cd.fromQ ? vq : vp;
            bool take = false;
            switch (cd.cond) {
            case Cond::SideFaster:
                take = sideExists && vx > vk;
                break;
            case Cond::SideOrFarFaster:
                take = sideExists && (vx > vk || vfar > vk);
                break;
            case Cond::SideExists:
                take = sideExists;
                break;
            case Cond::FarFaster:
                take = farSide && vf > vk;
                break;
            }
            if (!take)
                continue;
            const Pos& x = cd.fromQ ? Q : P;
            const Pos& xf = cd.fromQ ? Qf : Pf;
            const Pos& mx = cd.fromQ ? MQ : MP;
            double t = kInf;
            switch (cd.kind) {
            case Cand::E:
                t = x.t + Travel(d(x, target), vx);
                break;
            case Cand::EM:
                t = std::min(x.t + Travel(d(x, mx), vx), ifSet(mx.t)) + Travel(d(mx, xf), vx);
                break;
            case Cand::R:
                t = std::min(x.t + Travel(d(x, mx), std::max(vx, vk)), ifSet(mx.t)) +
                    Travel(d(mx, target), vk);
                break;
            case Cand::FE: {
                const double leg = cd.legAtSideSpeed ? vx : std::max(vx, vk);
                t = std::min(x.t + Travel(d(x, xf), leg), ifSet(xf.t)) +
                    Travel(d(xf, target), vfar);
                break;
            }
            case Cand::FH: {
                const double cm = TminViaCrush(n, static_cast<float>(MF.x),
                                               static_cast<float>(MF.z), static_cast<float>(vk));
                t = std::min(cm, ifSet(MF.t)) + Travel(d(MF, target), vf);
                break;
            }
            }
            best = std::min(best, t);
        }
        times[base + k] = ToTime(best);
    }
}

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
