// The grid image file of the inversion (a reference velocity model as text) read against a
// cell file's grid.
// Input: four bytes choosing the grid (dimension 1 + b0 % 3, nx 2 + b1 % 15, ny 2 + b2 % 15,
// nz 1 + b3 % 8 in three dimensions, else 1; the grid spans x 0..100, y 0..50, z 0..10), then
// the image file's bytes.
#include "engines/inversion/image_file.h"
#include "engines/inversion/run_failure.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qvfuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    yembo::CellHeader h;
    h.dimension = 1 + data[0] % 3;
    h.nx = 2 + data[1] % 15;
    h.ny = 2 + data[2] % 15;
    h.nz = h.dimension == 3 ? 1 + data[3] % 8 : 1;
    h.x0 = 0, h.x1 = 100, h.y0 = 0, h.y1 = 50, h.z0 = 0, h.z1 = 10;
    const std::string name = qvfuzz::WriteInput("run.img", qvfuzz::AsText(data + 4, size - 4));
    std::vector<float> velocity(static_cast<std::size_t>(h.cells()), -1.0f);
    try {
        yembo::ReadGridImage(name, h, velocity.data());
    } catch (const yembo::RunFailure&) {
        return 0;
    }
    // An image that was taken gives the solver a usable velocity in every cell.
    for (float v : velocity)
        if (!(v >= 1e-30f) || !std::isfinite(v))
            Broken("an image velocity of " + std::to_string(v));
    return 0;
}
