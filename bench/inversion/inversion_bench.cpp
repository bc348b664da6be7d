// Inversion solver timings on synthetic surveys: one CSV row per grid.
// Columns: grid, rays, first scan seconds, one PCG iteration seconds, iterations to 1e-3,
// peak memory (MiB of the process so far).
#include "byte_io.h"
#include "solver.h"
#include "yembo.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

void Put(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    yembo::StoreU32(b.data() + at, v);
}
void PutFloat(std::vector<unsigned char>& b, std::size_t at, float v)
{
    yembo::StoreF32(b.data() + at, v);
}
template <class T> void Append(std::vector<unsigned char>& b, T v)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    b.insert(b.end(), bytes, bytes + sizeof(T));
}

// A shot line along the surface (the top row): rays dive from a source, walk down and across
// the section in a staircase and come back up to a receiver, with times from a smooth model.
std::vector<unsigned char> Survey(int nx, int ny, int rays, int& longest)
{
    const float d = 5.0f;
    std::vector<unsigned char> f(536, 0);
    std::memcpy(f.data(), "#CEL 2.1 -2D", 12);
    std::memcpy(f.data() + 372, "YNNNNNNN", 8);
    Put(f, 404, 2);
    PutFloat(f, 428, (nx - 1) * d);
    PutFloat(f, 432, (ny - 1) * d);
    Put(f, 440, std::uint32_t(nx));
    Put(f, 444, std::uint32_t(ny));
    Put(f, 448, 1);
    PutFloat(f, 452, d);
    PutFloat(f, 456, d);
    PutFloat(f, 460, 1.0f);
    Put(f, 464, std::uint32_t(rays));
    Put(f, 524, std::uint32_t(-1));
    PutFloat(f, 528, 1.0f);
    PutFloat(f, 532, 1.0f);
    Append(f, 1000.0f);
    Append(f, 4000.0f);
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix)
            Append(f, std::int16_t(1 + 16382 * iy / std::max(1, ny - 1)));

    std::mt19937 random(7);
    longest = 0;
    std::vector<std::int16_t> codes;
    for (int r = 0; r < rays; ++r) {
        const int a = int(random() % unsigned(nx)), b = int(random() % unsigned(nx));
        const int depth = 1 + int(std::abs(a - b) / 3 % (ny - 1));
        codes.clear();
        int cell = a + (ny - 1) * nx; // top row
        const int first = cell + 1;
        const int across = b > a ? 2 : 1;
        codes.push_back(std::int16_t(7 * 4096 + 800));
        double time = 0.0008;
        auto step = [&](int direction) {
            const int units = 400 + int(random() % 800);
            codes.push_back(std::int16_t(direction * 4096 + units));
            time += units * 1e-6;
        };
        for (int k = 0; k < depth; ++k)
            step(3);
        for (int k = 0; k < std::abs(b - a); ++k)
            step(across);
        for (int k = 0; k < depth; ++k)
            step(4);
        codes.back() = std::int16_t(-codes.back());
        longest = std::max(longest, int(codes.size()));
        Append(f, std::int32_t(first));
        Append(f, 1e-6f);
        Append(f, float((random() % 2001) * 1e-6 - 1e-3));
        Append(f, float(time));
        for (std::int16_t c : codes)
            Append(f, c);
        (void)cell;
    }
    return f;
}

} // namespace

int main()
{
    char folder[] = "/tmp/inversion-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        return 1;
    std::printf("grid,rays,first_scan_s,pcg_iteration_s,iterations_to_1e-3,peak_memory_mib\n");
    const struct {
        int nx, ny, rays;
    } cases[] = {{100, 50, 5000}, {300, 100, 20000}, {600, 200, 40000}};
    for (const auto& c : cases) {
        int longest = 0;
        const std::vector<unsigned char> file = Survey(c.nx, c.ny, c.rays, longest);
        std::FILE* out = std::fopen("bench.cel", "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);

        std::vector<unsigned char> record(2560, 0);
        std::memcpy(record.data() + 132, "bench.cel", 9);
        std::memcpy(record.data() + 1772, "bench.sol", 9);
        for (int off : {1812, 1814, 2310})
            record[off] = 'N';
        record[2312] = 'Y';
        Put(record, 2348, 2);
        Put(record, 1820, 1);
        PutFloat(record, 1824, 1e-3f);
        PutFloat(record, 1828, 0.1f);

        const long long n = 1LL * c.nx * c.ny;
        std::vector<float> words(std::size_t(1000 * (c.nx + c.ny + 1) + 13 * n));
        const std::size_t perRay = std::size_t(2 * std::max(longest, c.nx + c.ny + 1));
        std::vector<std::int16_t> codes(perRay);
        std::vector<std::int32_t> cells(perRay);
        std::vector<float> times(perRay);
        yembo::RunMemory memory{
            words.data(), std::int64_t(words.size()),
            yembo::RayScratch{std::int64_t(perRay), codes.data(), cells.data(), times.data()}};
        yembo::InversionRun run(record.data(), memory);
        run.Run();
        const int iterations = std::max(1, run.iterations());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%dx%d,%d,%.4f,%.5f,%d,%.1f\n", c.nx, c.ny, run.raysUsed(),
                    run.firstScanSeconds(), run.solveSeconds() / iterations, run.iterations(),
                    usage.ru_maxrss / 1024.0);
        if (run.outcome().code != 0)
            std::printf("# result code %d\n", run.outcome().code);
    }
    std::remove("bench.cel");
    std::remove("bench.sol");
    rmdir(folder);
    return 0;
}
