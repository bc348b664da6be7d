// Small models for the engine's tests: node arrays of a rectangular or deformed grid.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"

namespace qvtestfwd
{

// Node arrays of a model; velocities are those of the cells (a cell takes the velocity of
// its upper-left node).
struct Model {
    int columns = 0;
    int nz = 0;
    std::vector<float> x, z, v;
    TCCVect horizons;

    int N() const { return columns * nz; }
    int Index(int col, int row) const { return col * nz + row; }
};

// Columns at x0 + i dx, rows at zBottom + j dz (row 0 deepest); velocity by the cell centre
// below and right of each node, so a cell's velocity is taken at its own centre.
inline Model Rect(int columns, int nz, double x0, double dx, double zBottom, double dz,
                  const std::function<double(double, double)>& vel)
{
    Model m;
    m.columns = columns;
    m.nz = nz;
    m.x.resize(m.N());
    m.z.resize(m.N());
    m.v.resize(m.N());
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < nz; ++r) {
            const int i = m.Index(c, r);
            m.x[i] = static_cast<float>(x0 + c * dx);
            m.z[i] = static_cast<float>(zBottom + r * dz);
            m.v[i] = static_cast<float>(vel(x0 + (c + 0.5) * dx, zBottom + (r - 0.5) * dz));
        }
    }
    return m;
}

// Cells of width dx and height dz whose h-lines all rise by tan(dipDeg) per metre of x, so
// every upper and lower cell edge slopes; one velocity everywhere.
inline Model Sloped(int columns, int nz, double dx, double dz, double dipDeg, double v)
{
    Model m;
    m.columns = columns;
    m.nz = nz;
    m.x.resize(m.N());
    m.z.resize(m.N());
    m.v.assign(m.N(), static_cast<float>(v));
    const double rise = std::tan(dipDeg * M_PI / 180.0);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < nz; ++r) {
            const int i = m.Index(c, r);
            m.x[i] = static_cast<float>(c * dx);
            m.z[i] = static_cast<float>((r - (nz - 1)) * dz + c * dx * rise);
        }
    }
    return m;
}

inline TCIniGrid Ini(Model& m, float rx, float rz, int waveCode = 0, int layer = -1)
{
    TCIniGrid ini;
    ini.X = m.x.data();
    ini.V = m.v.data();
    ini.Z = m.z.data();
    ini.N = m.N();
    ini.Columns = m.columns;
    ini.Layer = layer;
    ini.WaveCode = waveCode;
    ini.Rx = rx;
    ini.Rz = rz;
    ini.Horizons = &m.horizons;
    return ini;
}

// A grid opened on a model, and a first-leg field built from one source.
struct Solved {
    std::unique_ptr<TCDPGrid> grid = std::make_unique<TCDPGrid>();
    std::unique_ptr<TCEikonal> field;
    int init = -1;
};

inline Solved Solve(Model& m, float rx, float rz, BCFPoint src, int waveCode = 0, int layer = -1)
{
    Solved s;
    TCIniGrid ini = Ini(m, rx, rz, waveCode, layer);
    if (!s.grid->Open(&ini))
        return s;
    s.field = std::make_unique<TCEikonal>(s.grid.get(), true);
    s.init = s.field->Init(src);
    if (s.init == 0)
        s.field->Build();
    return s;
}

} // namespace qvtestfwd
