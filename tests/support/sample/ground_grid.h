// The true earth of the guide's lines with topography as a grid for the forward solver: columns
// with their nodes evenly from a flat bottom up to the ground, every cell the velocity at its
// centre. The picks shipped beside the guide are the solver's times through such a grid.
#pragma once

#include "foundation/settings/settings.h"
#include "model/quasigrid/quasigrid.h"
#include "tests/support/sample/creek_project.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// The picks the forward solver gives through such a grid of the layout's rectangle, with noise
// of the given deviation (seconds): every shot into every receiver but its own.
inline std::vector<std::string> GroundPicks(const nazlitest::ModelLayout& layout,
                                            const std::function<double(double)>& ground,
                                            const std::function<double(double, double)>& velocity,
                                            const std::vector<nazlitest::Station>& shots,
                                            const std::vector<nazlitest::Station>& receivers,
                                            double deviation, unsigned seed)
{
    nazlitest::TestProject truth(pkFATomography, layout);
    const std::string built = qvtest::MakeTempDir("groundtruth");
    EXPECT_TRUE(S2_CreateModel(built, false));
    GroundGrid grid(layout.left, layout.right, layout.top, layout.bottom, layout.nx, layout.nz,
                    ground, velocity);
    EXPECT_TRUE(grid.SaveModelDb(built, false, 1));
    EXPECT_TRUE(S2_CopyModel(built, truth.modelNode, false));
    EXPECT_TRUE(S2_CopyModel(built, truth.fpNode, false));
    return NoisyPicks(truth, shots, receivers, deviation, seed);
}

} // namespace qvguide
