// The fix file: fixed cell velocities, cell regions and keyword lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace yembo
{

enum class ImageKind { None = -2, Grid = -1, Constant = 0, Points = 1 };

struct FixSettings {
    bool crocr = false;  // fill coverage gaps along columns in the solution
    bool racor = false;  // back projection returning the ray coverage
    bool strat = false;  // regions are not coupled by the smoothing
    bool divreg = false; // smoothing weighted by region weights
    bool regionsUsed = false;
    float regionWeight[256];
    ImageKind image = ImageKind::None;
    std::string imageFile;
    float imageVelocity = 0;
    float imageScale = 0;
    std::int64_t fixedCells = 0;

    FixSettings()
    {
        for (float& w : regionWeight)
            w = 1.0f;
    }
};

// Reads the fix file. `fixedVelocity` (one value per cell, 0 = not fixed) receives the fixed
// velocities; `region` (one byte per cell, 0 = none) is sized when a region line appears.
// Refusals throw result::kBadTextLine with the line number and the file name; an unopenable
// file result::kCannotOpen.
void ReadFixFile(const std::string& name, int dimension, std::int64_t cells, float* fixedVelocity,
                 std::vector<std::uint8_t>& region, FixSettings& settings);

} // namespace yembo
