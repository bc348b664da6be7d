/*
 * Builds the binary inputs of the solver's tests, cell files and control records, byte by byte at
 * fixed offsets, and reads fields back out of records and output files. Every multi-byte value is
 * stored low byte first, and floats travel as their bit patterns, so the Get helpers invert the
 * Put and Add helpers on any host. RunRecord passes a record to the exported entry, which writes
 * its results into the same bytes for ResultCode and Detail to read. EnterTempFolder has to run
 * first so the short file names in a record resolve inside a fresh folder.
 */
#include "engines/inversion/tests/fixtures.h"

#include "engines/inversion/yembo.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace yembotest
{

namespace
{

// Little-endian store: byte i takes bits 8i to 8i+7, so 0x01020304 lands as 04 03 02 01.
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
// memcpy copies the float's bit pattern without breaking aliasing rules the way a pointer cast
// would.
std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// Grows the buffer by four bytes first, then writes into the new tail.
void Add32(std::vector<unsigned char>& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}
void AddF(std::vector<unsigned char>& b, float f)
{
    Add32(b, Bits(f));
}
// Casting to unsigned first keeps the two's-complement bits of a negative code, such as -4196 for
// a last code, before the shift.
void Add16(std::vector<unsigned char>& b, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    b.push_back(static_cast<unsigned char>(u));
    b.push_back(static_cast<unsigned char>(u >> 8));
}

} // namespace

// Writes the text and a terminating zero, so the caller must leave text.size() + 1 bytes free at
// offset.
void PutText(std::vector<unsigned char>& record, int offset, const std::string& text)
{
    std::memcpy(record.data() + offset, text.data(), text.size());
    record[offset + text.size()] = 0;
}
void PutI32(std::vector<unsigned char>& r, int offset, std::int32_t v)
{
    Put32(r, offset, static_cast<std::uint32_t>(v));
}
void PutF32(std::vector<unsigned char>& r, int offset, float v)
{
    Put32(r, offset, Bits(v));
}
std::int32_t GetI32(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                                     std::uint32_t(b[at + 2]) << 16 |
                                     std::uint32_t(b[at + 3]) << 24);
}
float GetF32(const std::vector<unsigned char>& b, std::size_t at)
{
    const auto u = static_cast<std::uint32_t>(GetI32(b, at));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
std::int16_t GetI16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::int16_t>(std::uint16_t(b[at]) | std::uint16_t(b[at + 1]) << 8);
}
// Stops at the first zero or after width bytes, so a field filled to its full width needs no
// terminator.
std::string GetText(const std::vector<unsigned char>& b, std::size_t at, std::size_t width)
{
    std::size_t n = 0;
    while (n < width && b[at + n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Each ray begins with a direction-7 code for its first cell, then one code per further cell, and
// its final code is negated. Row rays start at the 1-based cell 1 + iy*nx and step in direction 2;
// column rays start at 1 + ix and step in direction 4. With the defaults (6 x 5, units 100, scale
// 1e-4), a row ray has 6 codes and time 100*1e-4*6 = 0.06.
CellSpec RowsAndColumns(int units)
{
    CellSpec s;
    auto add = [&](int first, int direction, int steps, float residual) {
        TestRay r;
        r.first = first;
        // When steps is 0 the ray covers one cell, so its first code is also its last.
        r.codes.push_back(Code(7, units, steps == 0));
        for (int i = 1; i <= steps; ++i)
            r.codes.push_back(Code(direction, units, i == steps));
        r.time = float(units) * r.scale * float(steps + 1);
        r.residual = residual;
        s.rays.push_back(r);
    };
    for (int iy = 0; iy < s.ny; ++iy)
        add(1 + iy * s.nx, 2, s.nx - 1, 0.001f * float(iy + 1));
    for (int ix = 0; ix < s.nx; ++ix)
        add(1 + ix, 4, s.ny - 1, -0.001f * float(ix + 1));
    return s;
}

std::vector<unsigned char> CellHeaderBytes(const CellSpec& s)
{
    std::vector<unsigned char> h(536, 0);
    std::memcpy(h.data(), "#CEL", 4);
    // " 2.1 -" plus the dimension digit and "D" is exactly the 8 bytes copied on the next line.
    const std::string version = std::string(" 2.1 -") + char('0' + s.dimension) + "D";
    std::memcpy(h.data() + 4, version.data(), 8);
    std::memcpy(h.data() + 12, "13.12.2026 14:00", 16);
    std::memcpy(h.data() + 172, "data.tmp", 8);
    std::memcpy(h.data() + 212, "run.cel", 7);
    std::memcpy(h.data() + 252, "ray.tmp", 7);
    std::memcpy(h.data() + 292, "run.vel", 7);
    // The fourth flag also decides, in CellFileBytes, whether each ray record carries a weight.
    for (int i = 0; i < 7; ++i)
        h[372 + i] = static_cast<unsigned char>(s.flags[i]);
    h[379] = 'N';
    Put32(h, 380, s.rayFile ? 1 : 0);
    Put32(h, 388, Bits(10.0f));
    Put32(h, 404, 2);
    // Coordinates of the last nodes: 0 + 5*10 = 50 and 0 + 4*10 = 40 for the defaults; in 2D the z
    // extent stays at z0.
    const float x1 = s.x0 + (s.nx - 1) * s.dx, y1 = s.y0 + (s.ny - 1) * s.dy;
    const float z1 = s.dimension == 3 ? s.z0 + (s.nz - 1) * s.dz : s.z0;
    const float extents[6] = {s.x0, s.y0, s.z0, x1, y1, z1};
    for (int i = 0; i < 6; ++i)
        Put32(h, 416 + 4 * i, Bits(extents[i]));
    Put32(h, 440, static_cast<std::uint32_t>(s.nx));
    Put32(h, 444, static_cast<std::uint32_t>(s.ny));
    Put32(h, 448, static_cast<std::uint32_t>(s.nz));
    Put32(h, 452, Bits(s.dx));
    Put32(h, 456, Bits(s.dy));
    Put32(h, 460, Bits(s.dz));
    Put32(h, 464,
          static_cast<std::uint32_t>(s.rayRecords >= 0 ? s.rayRecords : int(s.rays.size())));
    Put32(h, 524, static_cast<std::uint32_t>(s.modelKind));
    Put32(h, 528, Bits(1.0f));
    Put32(h, 532, Bits(1.0f));
    return h;
}

// Header first, then vmin and vmax, one 16-bit code per cell (1 for every cell when codes is
// empty), then the ray records.
std::vector<unsigned char> CellFileBytes(const CellSpec& s)
{
    std::vector<unsigned char> b = CellHeaderBytes(s);
    AddF(b, s.vmin);
    AddF(b, s.vmax);
    const int n = s.nx * s.ny * s.nz;
    for (int i = 0; i < n; ++i)
        Add16(b, s.codes.empty() ? std::int16_t(1) : s.codes[i]);
    const bool weights = s.flags[3] == 'Y' || s.flags[3] == 'y';
    for (const TestRay& r : s.rays) {
        Add32(b, static_cast<std::uint32_t>(r.first));
        // A record whose first cell is 0 or less holds only that index and nothing more.
        if (r.first <= 0)
            continue;
        AddF(b, r.scale);
        AddF(b, r.residual);
        if (weights)
            AddF(b, r.weight);
        AddF(b, r.time);
        for (std::int16_t c : r.codes)
            Add16(b, c);
    }
    return b;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Starts from 2560 zero bytes, so every text written afterwards ends in a zero it does not write
// itself.
std::vector<unsigned char> DefaultRecord(const CellSpec& s)
{
    std::vector<unsigned char> r(2560, 0);
    std::memcpy(r.data(), "#CEL", 4);
    PutText(r, 4, " 2.1 -2D");
    PutText(r, 92, "data.tmp");
    PutText(r, 132, "run.cel");
    PutText(r, 172, "ray.tmp");
    PutText(r, 212, "run.vel");
    PutText(r, 252, "mdl.tmp");
    PutText(r, 292, "tstl.tmp");
    PutText(r, 1732, "run.fix");
    PutText(r, 1772, "run.sol");
    const char* flags = "YNNNNNN";
    // The flag letters sit at every second byte, so each letter keeps its own terminating zero.
    for (int i = 0; i < 7; ++i)
        PutText(r, 376 + 2 * i, std::string(1, flags[i]));
    PutText(r, 1812, "N");
    PutText(r, 1814, "N");
    const char* tail = "NYYNNY";
    for (int i = 0; i < 6; ++i)
        PutText(r, 2310 + 2 * i, std::string(1, tail[i]));
    PutText(r, 2352, "Y");
    PutF32(r, 400, 10.0f);
    PutI32(r, 416, 2);
    PutI32(r, 452, s.nx);
    PutI32(r, 456, s.ny);
    PutI32(r, 460, s.nz);
    PutI32(r, 520, -1);
    PutI32(r, 2348, s.dimension);
    PutI32(r, 1820, 1);
    PutF32(r, 1824, 0.001f);
    PutF32(r, 1828, 0.1f);
    // For RowsAndColumns the longest ray is a row ray with 6 codes, while column rays have 5.
    int longest = 0;
    for (const TestRay& ray : s.rays)
        longest = std::max(longest, int(ray.codes.size()));
    PutI32(r, 420, longest);
    return r;
}

std::int32_t RunRecord(std::vector<unsigned char>& record)
{
    return YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(record.data()));
}
std::int32_t ResultCode(const std::vector<unsigned char>& r)
{
    return GetI32(r, 2356);
}
std::int32_t Detail(const std::vector<unsigned char>& r)
{
    return GetI32(r, 2360);
}

// Throws if chdir fails, so files are never written into the previous folder.
void EnterTempFolder()
{
    const std::string dir = qvtest::MakeTempDir("inv");
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot enter " + dir);
}

} // namespace yembotest
