// Re-meshing a strip of cell rows along a new line: the line to replace moves onto the
// curve and the other lines of the strip follow proportionally.
#include <algorithm>
#include <cfloat>

#include "model/quasigrid/equasigrid.h"

// a is the h-line of the highest selected cell row and b that of the lowest. A normal remesh needs
// two or more rows, and a top remesh needs a == 0. When horizons exist, a multi-row band must be
// reported empty by horizons_. bandA_ >= 0 marks the remesh as active for every other method here.
bool BCEQuasiGrid::InitRemesh(bool top)
{
    if (!ValidSubgrid(selected_)) {
        return false;
    }
    const int a = GetIH(selected_.high);
    const int b = GetIH(selected_.low);
    if ((!top && a == b) || (top && a != 0)) {
        return false;
    }
    if (GetHors() > 0 && a != b && !horizons_.IsBandEmpty(a, b, false)) {
        return false;
    }
    bandA_ = a;
    bandB_ = b;
    topMode_ = top;
    if (top) {
        lineL_ = 0;
    }
    NullifyVelOutsideBand();
    return true;
}

// Zeroes velocities below row rB and, unless the band reaches the top, above row rA. For example,
// Nz = 6 and band 1..3 give rA = 4 and rB = 2, zeroing rows 0, 1 and 5.
void BCEQuasiGrid::NullifyVelOutsideBand()
{
    if (bandA_ < 0) {
        return;
    }
    const int rA = Nz - 1 - bandA_;
    const int rB = Nz - 1 - bandB_;
    for (int c = 0; c < GetNx(); ++c) {
        float* v = VV.data() + static_cast<std::ptrdiff_t>(c) * Nz;
        if (rB > 1) {
            std::fill(v, v + rB, 0.0f);
        }
        if (bandA_ != 0) {
            std::fill(v + rA + 1, v + Nz, 0.0f);
        }
    }
}

// Only clears the active mark; depths and velocities stay as they are.
void BCEQuasiGrid::CancelRemesh()
{
    bandA_ = -1;
}

// In top mode any selected h-line but 0 is taken. Otherwise it must lie below the band's upper
// line and not below h-line bandB_.
bool BCEQuasiGrid::SetLineToReplace()
{
    if (!ValidSubgrid(selected_)) {
        return false;
    }
    const int ih = GetIH(selected_.high);
    if (topMode_) {
        if (ih == 0) {
            return false;
        }
        lineL_ = ih;
        return true;
    }
    if (ih > bandA_ && ih <= bandB_) {
        lineL_ = ih;
        return true;
    }
    return false;
}

bool BCEQuasiGrid::MapForRemesh(const BCFPoint& point, int& vertical, int& line,
                                bool& midpoint) const
{
    BCCell cell;
    if (bandA_ < 0 || !GetCell(point.x, point.y, cell, sgkWhole)) {
        return false;
    }
    const int ih = GetIH(cell.node);
    if (ih < bandA_ || ih > bandB_) {
        return false;
    }
    const int c = cell.col;
    const int n = cell.node;
    const bool lastColumn = c + 1 == GetNx() - 1;
    struct Candidate {
        float x, z;
        int vertical, line;
        bool midpoint, allowed;
    };
    const float xl = XX[c];
    const float xr = XX[c + 1];
    const float* z = ZZ.data();
    // The fixed upper band line, the strip's lower bounding line and the grid's last vertical are
    // excluded. The left midpoint never is, so best is always set.
    const bool upperFixed = ih == bandA_ && !topMode_;
    const bool lowerFixed = ih == bandB_;
    const Candidate cand[6] = {
        {xl, (z[n] + z[n - 1]) * 0.5f, c + 1, ih + 1, true, true},
        {xl, z[n], c + 1, ih + 1, false, !upperFixed},
        {xl, z[n - 1], c + 1, ih + 2, false, !lowerFixed},
        {xr, (z[n + Nz] + z[n + Nz - 1]) * 0.5f, c + 2, ih + 1, true, !lastColumn},
        {xr, z[n + Nz], c + 2, ih + 1, false, !lastColumn && !upperFixed},
        {xr, z[n + Nz - 1], c + 2, ih + 2, false, !lastColumn && !lowerFixed},
    };
    int best = -1;
    double bestD = 0.0;
    for (int i = 0; i < 6; ++i) {
        if (!cand[i].allowed) {
            continue;
        }
        const double dx = static_cast<double>(cand[i].x) - point.x;
        const double dz = static_cast<double>(cand[i].z) - point.y;
        const double d = dx * dx + dz * dz;
        // The strict comparison keeps the earliest candidate on ties.
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    vertical = cand[best].vertical;
    line = cand[best].line;
    midpoint = cand[best].midpoint;
    return true;
}

bool BCEQuasiGrid::CanAppendRemeshCurve(int line, bool midpoint) const
{
    // Outside top mode the band's upper line is never moved by DoRemesh, so only its midpoints are
    // accepted.
    const int h = line - 1;
    if (h < bandA_ || h > bandB_) {
        return false;
    }
    return !(h == bandA_ && !midpoint && !topMode_);
}

BCFPoint BCEQuasiGrid::GetRemeshPoint(int vertical, int line, bool midpoint) const
{
    BCFPoint p;
    if (vertical < 1 || vertical > GetNx() || line < 1 || line > Nz) {
        return p;
    }
    const int node = (vertical - 1) * Nz + Nz - line;
    p.x = XX[vertical - 1];
    p.y = midpoint && node % Nz > 0 ? (ZZ[node] + ZZ[node - 1]) * 0.5f : ZZ[node];
    return p;
}

bool BCEQuasiGrid::CurveInsideRemeshBand(const float* curve) const
{
    if (curve == nullptr || bandA_ < 0) {
        return false;
    }
    const int rA = Nz - 1 - bandA_;
    const int rB = Nz - 1 - bandB_;
    for (int c = 0; c < GetNx(); ++c) {
        const float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
        // curve holds one depth per vertical, and each must lie strictly between the upper limit
        // and z[rB - 1], the strip's lower line. The negated tests also refuse NaN.
        if (!topMode_ && !(curve[c] < z[rA])) {
            return false;
        }
        if (topMode_ && curve[c] > modelRect_.top) {
            return false;
        }
        if (!(curve[c] > z[rB - 1])) {
            return false;
        }
    }
    return true;
}

// Repeats DoRemesh's scaling in double without writing, refusing any node that would end closer
// than minSpacing to the line it scales about. Factors of 1 or more only stretch and are not
// checked. For example, a line moving from 30 to 25 above a base of 10 gives g = 0.75, putting the
// node at 20 only 7.5 above the base.
bool BCEQuasiGrid::CurveMeetsResolution(const float* curve, float minSpacing) const
{
    if (curve == nullptr || bandA_ < 0 || lineL_ < 0) {
        return false;
    }
    const int rA = Nz - 1 - bandA_;
    const int rB = Nz - 1 - bandB_;
    const int rL = Nz - 1 - lineL_;
    for (int c = 0; c < GetNx(); ++c) {
        const float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
        const double zNew = curve[c];
        if (!topMode_) {
            const double f = (z[rA] - zNew) / (static_cast<double>(z[rA]) - z[rL]);
            if (f < 1.0) {
                for (int k = rA - 1; k >= rL; --k) {
                    if ((static_cast<double>(z[rA]) - z[k]) * f < minSpacing) {
                        return false;
                    }
                }
            }
        }
        const double base = z[rB - 1];
        const double g = (zNew - base) / (z[rL] - base);
        if (g < 1.0) {
            for (int k = rL; k >= rB; --k) {
                if ((z[k] - base) * g < minSpacing) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Nodes between rL and rA scale about z[rA] (not in top mode), and those from rB upward scale
// about z[rB - 1]. Both factors read the old z[rL], so it is written last; in the example above,
// 20 becomes 17.5.
void BCEQuasiGrid::DoRemesh(float* curve)
{
    if (curve == nullptr || bandA_ < 0 || lineL_ < 0) {
        return;
    }
    const int rA = Nz - 1 - bandA_;
    const int rB = Nz - 1 - bandB_;
    const int rL = Nz - 1 - lineL_;
    for (int c = 0; c < GetNx(); ++c) {
        float* z = ZZ.data() + static_cast<std::ptrdiff_t>(c) * Nz;
        const float zNew = curve[c];
        if (zNew == z[rL]) {
            continue; // the line stays, and so do the others
        }
        if (!topMode_ && rA - rL > 1) {
            const float f = (z[rA] - zNew) / (z[rA] - z[rL]);
            for (int k = rL + 1; k < rA; ++k) {
                z[k] = z[rA] - (z[rA] - z[k]) * f;
            }
        }
        if (rB < rL) {
            const float base = z[rB - 1];
            const float g = (zNew - base) / (z[rL] - base);
            for (int k = rL - 1; k >= rB; --k) {
                z[k] = base + (z[k] - base) * g;
            }
        }
        z[rL] = zNew;
    }
}

// oldV and oldZ must match VV and ZZ in size. Rows outside the band get their old velocities back.
// With newVel_ set and not in top mode, rows rB..rA - 1 are re-sampled from the old profile of
// rows rB - 1..rA at their new depths, and the result is copied only when QGInterpolateList
// returns 0.
void BCEQuasiGrid::SetRemeshVelocity(std::vector<float>* oldV, std::vector<float>* oldZ)
{
    if (oldV == nullptr || oldZ == nullptr || bandA_ < 0 || oldV->size() != VV.size() ||
        oldZ->size() != ZZ.size()) {
        return;
    }
    const int rA = Nz - 1 - bandA_;
    const int rB = Nz - 1 - bandB_;
    const std::vector<float>& V0 = *oldV;
    const std::vector<float>& Z0 = *oldZ;
    for (int c = 0; c < GetNx(); ++c) {
        const int base = c * Nz;
        for (int r = 0; r < rB; ++r) {
            VV[base + r] = V0[base + r];
        }
        for (int r = rA + 1; r < Nz; ++r) {
            VV[base + r] = V0[base + r];
        }
        if (topMode_ || !newVel_ || rA - rB < 1) {
            continue;
        }
        const std::vector<float> pz(Z0.begin() + base + rB - 1, Z0.begin() + base + rA + 1);
        const std::vector<float> pv(V0.begin() + base + rB - 1, V0.begin() + base + rA + 1);
        const std::vector<float> q(ZZ.begin() + base + rB, ZZ.begin() + base + rA);
        std::vector<float> out;
        if (QGInterpolateList(pz, pv, q, out, 0.0f) == 0) {
            std::copy(out.begin(), out.end(), VV.begin() + base + rB);
        }
    }
}
