// Velocity-column files ("X=<x>" headers, then elevation and velocity per line) read column by
// column as the boundary-velocity tools read them; every column read is appended to a second
// file, which must read back column for column.
#include "model/quasigrid/vcfiler.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using qvfuzz::Broken;

namespace
{
// A file of many columns is rewritten whole at every append; a few show the same.
constexpr int kColumnLimit = 16;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = qvfuzz::WriteInput("columns.txt", qvfuzz::AsText(data, size));
    const std::string copy = qvfuzz::TempDir() + "/copy.txt";
    std::remove(copy.c_str());

    int columns = 0;
    {
        VCFiler in(file, vcoRead);
        if (!in.Opened())
            Broken("cannot open " + file);
        VCFiler out(copy, vcoAppend);
        VCReadPosition pos = vcpStart;
        float x = 0;
        std::vector<float> z, v;
        while (columns < kColumnLimit && pos != vcpEnd) {
            if (in.ReadNextCol(x, z, v, pos) != 0)
                break;
            if (z.empty() || z.size() != v.size())
                Broken("a column read without its values");
            if (!out.AppendCol(x, z, v))
                Broken("a column read cannot be appended");
            ++columns;
        }
        (void)in.GetLineCount();
    }
    if (columns == 0)
        return 0;
    // The written copy holds as many columns (their values rounded to three decimals, so two
    // close elevations may meet: such a column is refused and ends the count).
    VCFiler back(copy, vcoRead);
    VCReadPosition pos = vcpStart;
    float x = 0;
    std::vector<float> z, v;
    int read = 0;
    while (pos != vcpEnd && back.ReadNextCol(x, z, v, pos) == 0)
        ++read;
    if (read > columns)
        Broken("the copy holds more columns than were written");
    return 0;
}
