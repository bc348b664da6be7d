// The cell file of the inversion (binary header, packed starting model, ray records) read as
// the solver reads it: header, model, every ray, and the rays again after a rewind.
#include "engines/inversion/cell_file.h"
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
// Keeps a hostile header's grid within memory that a fuzz run can give.
constexpr std::int64_t kWorkspaceWords = 1 << 20;
constexpr int kRayLimit = 4096;
constexpr std::int64_t kCodeCapacity = 4096;

void ReadRays(yembo::CellFile& file, const yembo::CellHeader& h, bool raised)
{
    std::vector<std::int16_t> codes(kCodeCapacity);
    std::vector<std::int32_t> cells(kCodeCapacity);
    std::vector<float> times(kCodeCapacity);
    const yembo::RayScratch scratch{kCodeCapacity, codes.data(), cells.data(), times.data()};
    for (int r = 0; r < h.rayRecords && r < kRayLimit; ++r) {
        yembo::Ray ray;
        if (!file.NextRay(h, scratch, ray, raised))
            continue;
        if (ray.count < 1 || ray.count > kCodeCapacity)
            Broken("a ray of " + std::to_string(ray.count) + " cells");
        for (int i = 0; i < ray.count; ++i)
            if (ray.cells[i] < 0 || ray.cells[i] >= h.cells())
                Broken("a ray reaches cell " + std::to_string(ray.cells[i]) + " of " +
                       std::to_string(h.cells()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name = qvfuzz::WriteInput("run.cel", qvfuzz::AsText(data, size));
    // The run's dimension is the one the file's version names, so the reader goes past it.
    int dimension = 2;
    if (size > 10 && data[10] >= '1' && data[10] <= '3')
        dimension = data[10] - '0';
    try {
        yembo::CellFile file(name);
        const yembo::CellHeader h = file.ReadHeader(dimension, kWorkspaceWords);
        if (h.cells() < 1 || h.cells() + 1 > kWorkspaceWords)
            Broken("a header of " + std::to_string(h.cells()) + " cells was taken");
        std::vector<float> velocity(static_cast<std::size_t>(h.cells()));
        file.ReadModel(h, velocity.data());
        for (float v : velocity)
            if (!(v >= 1e-30f) || !std::isfinite(v))
                Broken("a starting velocity of " + std::to_string(v));
        ReadRays(file, h, false);
        file.RewindToRays();
        ReadRays(file, h, true);
    } catch (const yembo::RunFailure&) {
    } catch (const yembo::OutOfMemory&) {
    }
    return 0;
}
