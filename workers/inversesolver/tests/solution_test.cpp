/*
 * Checks how the inversion worker turns a solver solution file into stored velocities.
 * UpdatedVelocity applies one slowness change within limits. ReadSolution parses a file into a
 * record and a velocity vector, returning kSolutionStored, kSolutionRead or kSolutionOpen. A round
 * trip through yembo::BuildSolutionFile shows that the library's packing and this unpacking agree.
 * Velocities are held vertical by vertical (node = vertical * nz + row) while files hold them row
 * by row, so each test maps between the two orders.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engines/inversion/solution_file.h"
#include "tests/support/test_support.h"
#include "workers/inversesolver/solution_reader.h"
#include "workers/inversesolver/tests/fenno_fixture.h"

using namespace fenno;

using fennotest::SolutionBytes;

TEST(Solution, VelocityUpdateClampsTheChangeAndKeepsSmallOnes)
{
    // x is the velocity floor. The new value is u / (1 + q) with q clamped to [-0.67, 2], so 2000
    // with q 0.25 gives 1600, and 3000 with q 2.5 gives 3000 / 3 = 1000.
    const float x = 0.0001f;
    const struct {
        float u;
        double q;
        float v;
    } cases[] = {
        {3000.0f, 2.5, 1000.0f},        // q above 2 counts as 2
        {330.0f, -0.9, 330.0f / 0.33f}, // q below -0.67 counts as -0.67
        {2000.0f, 0.25, 1600.0f},
        {2000.0f, 1e-9, 2000.0f}, // a change below x keeps the old value exactly
        {0.00025f, 2.0, x},       // never below x
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(UpdatedVelocity(c.u, c.q, x), c.v) << c.u << " " << c.q;
}

TEST(Solution, CodesDecodeWithTheLibraryScaleInTheFileOrder)
{
    // 3 x 2 grid; file order row by row, node = vertical * 2 + row.
    const std::vector<float> loaded = {1000, 1100, 1200, 1300, 1400, 1600};
    // Codes over [-0.5, 1.5]: 1 is -0.5, 16383 is 1.5, 8192 is 0.5; the sign is ignored.
    const std::vector<std::int16_t> codes = {1, 8192, -16383, 16383, 1, -8192};
    const std::string path = qvtest::MakeTempDir("sol") + "/s.sol";
    qvtest::WriteFile(path, SolutionBytes(3, 2, -0.5f, 1.5f, codes));
    InvControlRecord r;
    std::vector<float> v;
    // The dimensions passed must match the file. The record receives the rays used and the
    // objectives before and after, which SolutionBytes writes as 7, 2.0 and 0.5.
    ASSERT_EQ(ReadSolution(path, 3, 2, loaded, 0.0001f, r, v), kSolutionStored);
    EXPECT_EQ(r.Int(rec::kRaysUsed), 7);
    EXPECT_EQ(r.Float(rec::kObjectiveStart), 2.0f);
    EXPECT_EQ(r.Float(rec::kObjectiveEnd), 0.5f);
    const double q[6] = {-0.5, 0.5, 1.5, 1.5, -0.5, 0.5}; // by file position
    for (int i = 0; i < 6; ++i) {
        // File position i is vertical i % 3 and row i / 3. Position 4 is therefore node 3, whose
        // code 1 gives q -0.5 and a velocity of 1300 / 0.5 = 2600.
        const int node = (i % 3) * 2 + i / 3;
        EXPECT_FLOAT_EQ(v[std::size_t(node)], float(loaded[std::size_t(node)] / (1.0 + q[i]))) << i;
    }
}

TEST(Solution, ShortFileIsAReadFailure)
{
    const std::vector<float> loaded(6, 1000.0f);
    const std::string full = SolutionBytes(3, 2, 0.0f, 1.0f, std::vector<std::int16_t>(6, 1));
    // A full file is 732 bytes plus 4 per node. A file cut one byte short, cut to 722 bytes or cut
    // to 10 bytes must each give kSolutionRead, while a missing file gives kSolutionOpen.
    ASSERT_EQ(full.size(), std::size_t(4 * 6 + 732));
    const std::string dir = qvtest::MakeTempDir("sol");
    for (std::size_t size : {full.size() - 1, std::size_t(2 * 6 + 710), std::size_t(10)}) {
        qvtest::WriteFile(dir + "/s.sol", full.substr(0, size));
        InvControlRecord r;
        std::vector<float> v;
        EXPECT_EQ(ReadSolution(dir + "/s.sol", 3, 2, loaded, 0.0001f, r, v), kSolutionRead) << size;
    }
    InvControlRecord r;
    std::vector<float> v;
    EXPECT_EQ(ReadSolution(dir + "/missing.sol", 3, 2, loaded, 0.0001f, r, v), kSolutionOpen);
}

// What the library packs, this program unpacks: every node's slowness change comes back
// within one packing step of the library's solution.
TEST(Solution, LibraryPackingRoundTrip)
{
    const int nx = 5;
    const int nz = 4;
    yembo::CellHeader h;
    h.nx = nx;
    h.ny = nz;
    h.nz = 1;
    h.rayRecords = 2;
    // The library's arrays are row-major (cell = row * nx + vertical), so loaded, which is
    // vertical-major, is built below by transposing start.
    std::vector<float> start(std::size_t(nx * nz));
    std::vector<float> x(start.size());
    std::vector<std::uint8_t> covered(start.size(), 1);
    for (std::size_t c = 0; c < start.size(); ++c) {
        start[c] = 1500.0f + 50.0f * float(c);
        x[c] = -0.3f + 0.037f * float(c);
    }
    // One cell is marked as not covered; every node, this one included, is still compared below.
    covered[3] = 0;
    yembo::SolutionContent content;
    content.header = &h;
    content.startVelocity = start.data();
    content.solution = x.data();
    content.covered = &covered;
    content.raysUsed = 2;
    content.objectiveBefore = 3.0f;
    content.objectiveAfter = 1.0f;
    const std::vector<unsigned char> bytes = yembo::BuildSolutionFile(content);
    const std::string path = qvtest::MakeTempDir("sol") + "/lib.sol";
    qvtest::WriteFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    std::vector<float> loaded(start.size());
    for (int j = 0; j < nx; ++j)
        for (int k = 0; k < nz; ++k)
            loaded[std::size_t(j * nz + k)] = start[std::size_t(k * nx + j)];
    InvControlRecord r;
    std::vector<float> v;
    ASSERT_EQ(ReadSolution(path, nx, nz, loaded, 0.0001f, r, v), kSolutionStored);
    EXPECT_EQ(r.Int(rec::kRaysUsed), 2);
    EXPECT_EQ(r.Float(rec::kObjectiveStart), 3.0f);
    // Codes span the solution's range in 16382 steps, so decoding may be off by half a step; the
    // 1e-6 absorbs float rounding. Here the range is 0.703, so a step is about 4.3e-5.
    const double step = (x.back() - x.front()) / 16382.0;
    for (int j = 0; j < nx; ++j) {
        for (int k = 0; k < nz; ++k) {
            const std::size_t node = std::size_t(j * nz + k);
            // The change is recovered by inverting v = loaded / (1 + q).
            const double q = loaded[node] / double(v[node]) - 1.0;
            EXPECT_NEAR(q, x[std::size_t(k * nx + j)], 0.5 * step + 1e-6) << j << ", " << k;
        }
    }
}
