// The true earth of the guide's lines with topography as a grid for the forward solver: columns
// with their nodes evenly from a flat bottom up to the ground, every cell the velocity at its
// centre. The picks shipped beside the guide are the solver's times through such a grid.
#pragma once

#include "model/quasigrid/quasigrid.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvguide
{

class GroundGrid : public BCQuasiGrid
{
  public:
    // The rectangle from left to right, its top at `top` and its bottom at `bottom`, nx columns
    // of nz nodes; ground(x) the elevation of the top, velocity(x, z) the earth's.
    GroundGrid(float left, float right, float top, float bottom, int nx, int nz,
               const std::function<double(double)>& ground,
               const std::function<double(double, double)>& velocity)
    {
        TIniModel ini;
        ini.domain = BCFRect(left, top, right, bottom);
        ini.Nx = nx;
        ini.Nz = nz;
        EXPECT_TRUE(Init(ini));
        for (int c = 0; c < nx; ++c)
            for (int r = 0; r < nz; ++r)
                ZZ[c * nz + r] = r + 1 == nz
                                     ? float(ground(XX[c]))
                                     : float(bottom + (ground(XX[c]) - bottom) * r / (nz - 1));
        // A cell takes the velocity of its upper-left node.
        for (int c = 0; c < nx; ++c)
            for (int r = 0; r < nz; ++r) {
                const int i = c * nz + r;
                const bool last = c + 1 == nx;
                const double x = last ? XX[c] : 0.5 * (XX[c] + XX[c + 1]);
                const double z =
                    r == 0 ? ZZ[i]
                           : 0.25 * (ZZ[i] + ZZ[i - 1] +
                                     (last ? ZZ[i] + ZZ[i - 1] : ZZ[i + nz] + ZZ[i + nz - 1]));
                VV[i] = float(velocity(x, z));
            }
    }
};

} // namespace qvguide
