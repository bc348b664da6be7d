// Small grids for the tests, with access to the node arrays so that a test can shape them.
#pragma once

#include <vector>

#include "model/quasigrid/equasigrid.h"

namespace qgtest
{

class TestGrid : public BCEQuasiGrid
{
  public:
    void SetTolerances(float x, float z)
    {
        xTol_ = x;
        zTol_ = z;
    }
    std::vector<float>& Z() { return ZZ; }
    std::vector<float>& V() { return VV; }
    std::vector<float>& X() { return XX; }
    std::vector<std::uint8_t>& F() { return flags_; }
    void SetSelected(const BCSubgrid& s)
    {
        UnselectCells();
        selected_ = s;
        MarkSelSubGridCells(s);
        selFlag_ = true;
    }
    void SetZoom(const BCSubgrid& s) { zoom_ = s; }
};

// A regular grid over [left, right] x [bottom, top] with nx verticals and nz nodes each,
// every cell of velocity v.
inline TIniModel Model(int nx, int nz, float left, float top, float right, float bottom,
                       float v = 0.0f)
{
    TIniModel m;
    m.domain = BCFRect(left, top, right, bottom);
    m.Nx = nx;
    m.Nz = nz;
    m.vTopLeft = m.vTopRight = m.vBottomLeft = m.vBottomRight = v;
    m.useApexVels = v > 0.0f;
    return m;
}

inline void Build(TestGrid& g, int nx, int nz, float left, float top, float right, float bottom,
                  float v = 0.0f)
{
    TIniModel m = Model(nx, nz, left, top, right, bottom, v);
    g.Init(m);
}

// How many nodes carry the selection mark.
inline int MarkedNodes(const BCQuasiGrid& g)
{
    int n = 0;
    for (std::uint8_t f : g.GetFlags()) {
        n += (f & kNodeSelected) ? 1 : 0;
    }
    return n;
}

inline BCHor Hor(int hline, int id)
{
    BCHor h;
    h.hline = hline;
    h.id = static_cast<std::int16_t>(id);
    return h;
}

} // namespace qgtest
