/*
 * Reads the solver's solution file and turns its packed relative slowness changes into new node
 * velocities. ReadSolution stores the fit figures in the record, decodes each code on the scale
 * the file carries, and passes the result with the loaded velocity to UpdatedVelocity.
 */
#include "workers/inversesolver/solution_reader.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engines/inversion/inversion_packing.h"
#include "platform/os/byte_io.h"

namespace fenno
{

namespace
{

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

float UpdatedVelocity(float u, double q, float x)
{
    if (q > 2.0)
        q = 2.0;
    if (q < -0.67)
        q = -0.67;
    // Example: u = 1000 and q = 0.25 give 800; q at its floor of -0.67 gives about 3030, and at
    // its ceiling of 2.0 about 333.
    float v = static_cast<float>(u / (q + 1.0));
    if (v < x)
        v = x;
    // Example with x = 1: u = 1000 and v = 999.6 keep 1000.
    if (std::fabs(v - u) < x)
        v = u;
    return v;
}

int ReadSolution(const std::string& path, int nx, int nz, const std::vector<float>& loaded, float x,
                 InvControlRecord& r, std::vector<float>& v)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return kSolutionOpen;
    // The cell count is computed as a long. A grid with no cells, or too few loaded velocities,
    // fails before anything is read.
    const long n = long(nx) * long(nz);
    if (n <= 0 || loaded.size() < static_cast<std::size_t>(n))
        return kSolutionOther;
    if (std::fseek(file.get(), 2 * n + 700, SEEK_SET) != 0)
        return kSolutionRead;
    unsigned char fit[32];
    if (std::fread(fit, 1, sizeof fit, file.get()) != sizeof fit)
        return kSolutionRead;
    // The record holds these figures even if the read of the codes below then fails.
    r.SetInt(rec::kRaysUsed, qvos::LoadI32(fit));
    r.SetFloat(rec::kObjectiveStart, qvos::LoadF32(fit + 4));
    r.SetFloat(rec::kObjectiveEnd, qvos::LoadF32(fit + 8));
    const double least = qvos::LoadF32(fit + 24);
    const double greatest = qvos::LoadF32(fit + 28);

    std::vector<unsigned char> codes(static_cast<std::size_t>(2 * n));
    if (std::fread(codes.data(), 1, codes.size(), file.get()) != codes.size())
        return kSolutionRead;
    v.assign(loaded.begin(), loaded.begin() + n);
    for (long i = 0; i < n; ++i) {
        const int c = qvos::LoadI16(codes.data() + 2 * i);
        // The library packs with its own scale, so its codes decode with it.
        const double q = yembo::UnpackCode(c, least, greatest);
        // Codes run row by row across the grid, while velocities are stored by vertical. On a 3 x
        // 2 grid, code 4 (column 1, row 1) goes to node 1 * 2 + 1 = 3.
        const long node = (i % nx) * nz + i / nx;
        v[static_cast<std::size_t>(node)] =
            UpdatedVelocity(loaded[static_cast<std::size_t>(node)], q, x);
    }
    return kSolutionStored;
}

} // namespace fenno
