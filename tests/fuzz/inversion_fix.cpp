// The fix file of the inversion (fixed cell velocities, cell regions and keyword lines) read
// for a grid of 8 x 8 cells.
#include "engines/inversion/fix_file.h"
#include "engines/inversion/run_failure.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qvfuzz::Broken;

namespace
{
constexpr std::int64_t kCells = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name = qvfuzz::WriteInput("run.fix", qvfuzz::AsText(data, size));
    std::vector<float> fixed(kCells, 0.0f);
    std::vector<std::uint8_t> region;
    yembo::FixSettings s;
    try {
        yembo::ReadFixFile(name, 2, kCells, fixed.data(), region, s);
    } catch (const yembo::RunFailure&) {
        return 0;
    } catch (const yembo::OutOfMemory&) {
        return 0;
    }
    std::int64_t count = 0;
    for (float v : fixed) {
        if (v == 0)
            continue;
        ++count;
        if (!(v > 0) || !std::isfinite(v))
            Broken("a fixed velocity of " + std::to_string(v));
    }
    if (count != s.fixedCells)
        Broken("fixed cells counted " + std::to_string(s.fixedCells) + ", set " +
               std::to_string(count));
    if (!region.empty() && static_cast<std::int64_t>(region.size()) != kCells)
        Broken("a region list of " + std::to_string(region.size()) + " cells");
    // The image is named relative to the run folder and must not reach elsewhere.
    if (s.imageFile.find_first_of("/\\:") != std::string::npos || s.imageFile == ".." ||
        s.imageFile == ".")
        Broken("an image file name that leaves the run folder: " + s.imageFile);
    for (float w : s.regionWeight)
        if (!(w >= 0) || !std::isfinite(w))
            Broken("a region weight of " + std::to_string(w));
    return 0;
}
