/*
 * Builds the solution file's bytes and writes them. The header reuses the cell header's raw title,
 * names, values and model bytes under the tag "#SOL". Then come the start velocities packed on
 * their own scale, the run's settings and fit in fixed-width fields, and the solution packed with
 * each uncovered cell's code negated. FillColumnGaps may widen the coverage beforehand, and
 * WriteSolutionFile removes a file it could not write completely.
 */
#include "engines/inversion/solution_file.h"

#include "engines/inversion/inversion_packing.h"
#include "engines/inversion/run_failure.h"
#include "platform/os/byte_io.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace yembo
{

using qvos::ByteWriter;

namespace
{

namespace ch = cell_header;

// Writes the least and greatest value as floats, then one 16-bit code per value on that scale.
// Codes are at least 1, so a negated code is always negative, and UnpackCode ignores the sign.
// With n of 0 the block is two zero floats and no codes.
void PackBlock(ByteWriter& out, const float* values, std::int64_t n,
               const std::vector<std::uint8_t>* covered)
{
    float vmin = n > 0 ? values[0] : 0.0f, vmax = vmin;
    for (std::int64_t i = 1; i < n; ++i) {
        vmin = std::min(vmin, values[i]);
        vmax = std::max(vmax, values[i]);
    }
    out.F32(vmin);
    out.F32(vmax);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int16_t code = PackValue(values[i], vmin, vmax);
        out.I16(covered && !(*covered)[i] ? static_cast<std::int16_t>(-code) : code);
    }
}

} // namespace

void FillColumnGaps(const CellHeader& h, std::vector<std::uint8_t>& covered)
{
    // A column runs along the last axis of the grid: y in two dimensions, z in three; a
    // one-dimensional grid is a single line.
    std::int64_t columns, length, stride;
    if (h.dimension == 1) {
        columns = 1, length = h.cells(), stride = 1;
    } else if (h.dimension == 2) {
        columns = h.nx, length = h.ny, stride = h.nx;
    } else {
        columns = std::int64_t(h.nx) * h.ny, length = h.nz, stride = std::int64_t(h.nx) * h.ny;
    }
    for (std::int64_t col = 0; col < columns; ++col) {
        // Example: a column covered at k = 2 and k = 5 gets 3 and 4 filled. Cells before the first
        // and after the last covered one are left as they are, as is a column with none, where
        // first stays -1.
        std::int64_t first = -1, last = -1;
        for (std::int64_t k = 0; k < length; ++k)
            if (covered[col + k * stride]) {
                if (first < 0)
                    first = k;
                last = k;
            }
        for (std::int64_t k = first + 1; first >= 0 && k < last; ++k)
            covered[col + k * stride] = 1;
    }
}

std::vector<unsigned char> BuildSolutionFile(const SolutionContent& c)
{
    const CellHeader& h = *c.header;
    const std::int64_t n = h.cells();
    ByteWriter out;
    out.Text("#SOL", ch::kTagWidth, ' ');
    out.Text(VersionText(h.dimension), ch::kVersionWidth, ' ');
    // The title and six names as read.
    out.Bytes(h.raw + ch::kTitle, ch::kSeventhName - ch::kTitle);
    // The seventh name is always written blank rather than copied.
    out.Text("", ch::kNameWidth, ' ');
    for (bool flag : h.flags)
        out.Text(flag ? "Y" : "N", 1, ' ');
    out.Text("N", ch::kFlagBytes - ch::kFlagCount, ' ');
    out.Bytes(h.raw + ch::kValues, ch::kValuesWidth);
    // The reserved bytes between the values and the model are written as zeros rather than copied.
    out.Zeros(ch::kModel - ch::kReserved);
    out.Bytes(h.raw + ch::kModel, ch::kModelWidth);

    PackBlock(out, c.startVelocity, n, nullptr);

    out.Text(c.fixName, 40, ' ');
    out.Text(c.solutionName, 40, ' ');
    out.Text("", 40, ' ');
    out.Text(c.fixFlag ? "Y" : "N", 1, ' ');
    out.Text(c.thresholdFlag ? "Y" : "N", 1, ' ');
    out.Text("NN", 2, ' ');
    out.I32(c.method);
    out.F32(c.accuracy);
    out.F32(c.alpha);
    out.I32(c.constraintKind);
    for (float v : c.constraint)
        out.F32(v);
    out.F32(c.thresholdPercent);
    out.I32(c.raysUsed);
    out.F32(c.objectiveBefore);
    out.F32(c.objectiveAfter);
    out.Zeros(12);

    PackBlock(out, c.solution, n, c.covered);
    return out.bytes();
}

void WriteSolutionFile(const SolutionContent& c)
{
    const std::vector<unsigned char> bytes = BuildSolutionFile(c);
    std::FILE* f = std::fopen(c.solutionName.c_str(), "wb");
    if (!f)
        Fail(result::kSolutionNotCreated, 0, c.solutionName);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fflush and fclose run before ok is tested, so the file is flushed and closed even after a
    // short write.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(c.solutionName.c_str());
        Fail(result::kSolutionWriteFailed, 0, c.solutionName);
    }
}

} // namespace yembo
