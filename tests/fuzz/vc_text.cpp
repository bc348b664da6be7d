// The VC text of the primary model builder as the model library takes it: the columns set into
// a model grid (the primary model's build and the model editor's import of a column set) and
// one column into one grid column. Every column the reader takes is written again in the
// builder's layout (header, then elevation and velocity each right-aligned in 9 characters)
// and must read back with as many points.
#include "workers/modelbuilder/vc_text.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/vcfiler.h"
#include "tests/fuzz/fuzz_project.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <vector>

using qvfuzz::Broken;

namespace
{

constexpr int kColumnLimit = 16;

BCEQuasiGrid MakeGrid()
{
    BCEQuasiGrid grid;
    qvfuzz::MakeFlatGrid(grid, 6, 4);
    return grid;
}

// The column in the builder's layout with two decimals, when those texts still make a column
// the reader takes (elevations falling, velocities positive); empty otherwise.
std::string Written(float x, const std::vector<float>& z, const std::vector<float>& v)
{
    std::string text = VCHeaderLine(fmt::format("{:.2f}", x)) + "\r\n";
    float last = HUGE_VALF;
    for (std::size_t i = 0; i < z.size(); ++i) {
        const std::string zt = fmt::format("{:.2f}", z[i]);
        const std::string vt = fmt::format("{:.2f}", v[i]);
        // Compared as the reader's 32-bit floats, in which two close texts may meet.
        const float zr = std::strtof(zt.c_str(), nullptr);
        if (!(zr < last) || !(std::strtof(vt.c_str(), nullptr) > 0.0f) || !std::isfinite(zr))
            return {};
        last = zr;
        text += VCPointLine(zt, vt) + "\r\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = qvfuzz::WriteInput("model.vc", qvfuzz::AsText(data, size));
    {
        BCEQuasiGrid grid = MakeGrid();
        int line = 0;
        if (grid.ImportVelColSet(file, line) == 0)
            (void)grid.FindNullVelocity();
        BCEQuasiGrid one = MakeGrid();
        (void)one.ImportVelCol(file, 2, line);
    }

    VCFiler in(file, vcoRead);
    VCReadPosition pos = vcpStart;
    float x = 0;
    std::vector<float> z, v;
    for (int columns = 0; columns < kColumnLimit && pos != vcpEnd; ++columns) {
        if (in.ReadNextCol(x, z, v, pos) != 0)
            break;
        if (!(std::fabs(x) < 1e9f))
            continue;
        const std::string text = Written(x, z, v);
        if (text.empty())
            continue;
        const std::string copy = qvfuzz::WriteInput("copy.vc", text);
        VCFiler back(copy, vcoRead);
        VCReadPosition backPos = vcpStart;
        float bx = 0;
        std::vector<float> bz, bv;
        const int code = back.ReadNextCol(bx, bz, bv, backPos);
        if (code != 0 || bz.size() != z.size())
            Broken("a column written in the builder's layout does not read back:\n" + text);
    }
    return 0;
}
