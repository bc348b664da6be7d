/*
 * Checks the cell file writer against the solver library's own reader and decoder: header bytes,
 * start-model packing, ray step codes, small files byte for byte, and a round trip through the
 * library. VectorRays feeds fixed rays to WriteCellFile, Record builds a control record for a grid
 * of a given size, and Node and Entries translate between 1-based cell numbers, nodes and encoded
 * steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engines/inversion/cell_file.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/solution_file.h"
#include "platform/os/byte_io.h"
#include "tests/support/test_support.h"
#include "workers/inversesolver/cell_file_writer.h"

using namespace fenno;

namespace
{

// A RaySource over a fixed list: each Next copies out the next ray, and it returns false once all
// rays are handed out.
class VectorRays : public RaySource
{
  public:
    explicit VectorRays(std::vector<RayPath> rays) : rays_(std::move(rays)) {}
    bool Next(RayPath& ray) override
    {
        if (next_ >= rays_.size())
            return false;
        ray = rays_[next_++];
        return true;
    }

  private:
    std::vector<RayPath> rays_;
    std::size_t next_ = 0;
};

RayPath Ray(std::int32_t n, float fea, float ftc, std::vector<std::int32_t> cells,
            std::vector<float> times)
{
    // The fields follow RayPath's order: ray number, FEa, FTc, then the nodes and cumulative times
    // of the path points.
    return RayPath{n, fea, ftc, std::move(cells), std::move(times)};
}

InvControlRecord Record(int nx, int nz, int rays)
{
    InvControlRecord r;
    FillDefaults(r, "tmp-1-2-3-4-0badf00d", "13.12.2026 14:00:00");
    r.SetFloat(rec::kX1, 200.0f);
    r.SetFloat(rec::kY0, -50.0f);
    r.SetInt(rec::kNx, nx);
    r.SetInt(rec::kNy, nz);
    // Spacing spreads 200 across nx nodes and 50 across nz: nx = 3 and nz = 2 give 100 and 50.
    r.SetFloat(rec::kDx, 200.0f / float(nx - 1));
    r.SetFloat(rec::kDy, 50.0f / float(nz - 1));
    r.SetInt(rec::kRayCount, rays);
    r.SetInt(rec::kRayCountCopy, rays);
    return r;
}

// The node of a 1-based cell number.
std::int32_t Node(std::int32_t cell, int nx, int nz)
{
    // Inverts the row-by-row cell numbering: on a 3 x 2 grid, cell 5 is column 1, row 1, so node 1
    // * 2 + 1 = 3.
    return ((cell - 1) % nx) * nz + (cell - 1) / nx;
}

std::vector<std::int16_t> Entries(std::int32_t from, std::int32_t to, int nx, int nz)
{
    EncodedRay e;
    // The start point is repeated, so the first entry is a stay in the start cell of time 1, and
    // the second step, also of time 1, goes to `to`. Both equal the longest time and so get time
    // code 4095.
    EXPECT_TRUE(EncodeRay(Ray(1, 0, 2, {Node(from, nx, nz), Node(from, nx, nz), Node(to, nx, nz)},
                              {0.0f, 1.0f, 2.0f}),
                          nx, nz, e));
    return e.entries;
}

} // namespace

TEST(CellFile, HeaderTakesTheRecordFieldByField)
{
    InvControlRecord r = Record(3, 2, 5);
    // Distinct values at record offsets 392 to 516 show whether the header copies each one in
    // place.
    for (int offset = 392; offset < 520; offset += 4)
        r.SetInt(offset, 1000 + offset);
    r.SetText(rec::kName2150, 40, "first");
    r.SetText(rec::kName2190, 40, "second");
    r.SetText(rec::kSeventhName, 40, "seventh");
    r.SetInt(rec::kReservedInt, 0x01020304);
    const auto h = BuildCellHeader(r);
    const std::string text(reinterpret_cast<const char*>(h.data()), h.size());
    EXPECT_EQ(text.substr(0, 12), "#CEL 2.1 -2D");
    EXPECT_EQ(std::string(text.c_str() + 12), "13.12.2026 14:00:00");
    // The third to sixth names come from the base name given to FillDefaults; the first, second
    // and seventh are copied from the record.
    const std::pair<int, const char*> names[] = {
        {92, "first"},     {132, "second"},
        {172, "data.tmp"}, {212, "tmp-1-2-3-4-0badf00d.cel"},
        {252, "ray.tmp"},  {292, "tmp-1-2-3-4-0badf00d.vel"},
        {332, "seventh"},
    };
    for (const auto& [offset, name] : names)
        EXPECT_EQ(std::string(text.c_str() + offset), name) << offset;
    EXPECT_EQ(text.substr(372, 8), "YNNNNNNN");
    // Header offsets lie 12 below the record's: the 128 bytes from record offset 392 land at
    // header offset 380.
    EXPECT_EQ(std::memcmp(h.data() + 380, r.data() + 392, 128), 0);
    // The reserved int is written four times, at 508, 512, 516 and 520.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(qvos::LoadI32(h.data() + 508 + 4 * i), 0x01020304);
    EXPECT_EQ(qvos::LoadI32(h.data() + 524), -1);
    EXPECT_EQ(qvos::LoadF32(h.data() + 528), 1.0f);
    EXPECT_EQ(qvos::LoadF32(h.data() + 532), 1.0f);
}

// Every value the program puts in the header comes back from the library's reader as the
// record holds it, and the solution file repeats the header at the same offsets.
TEST(CellFile, LibraryReadsEveryHeaderValueOfTheRecord)
{
    InvControlRecord r = Record(9, 6, 17);
    const char* const flags = "YNNYNNY";
    for (int i = 0; i < rec::kHeaderFlagCount; ++i)
        r.SetYesNo(rec::kHeaderFlags + rec::kYesNoWidth * i, flags[i] == 'Y');
    const std::pair<int, float> floats[] = {
        {rec::kX0, -120.5f}, {rec::kY0, -50.25f}, {rec::kZ0, 3.0f},
        {rec::kX1, 200.0f},  {rec::kY1, 12.5f},   {rec::kZ1, 3.0f},
        {rec::kDx, 40.0f},   {rec::kDy, 12.5f},   {rec::kDz, 0.5f},
    };
    for (const auto& [offset, value] : floats)
        r.SetFloat(offset, value);
    for (int i = 0; i < rec::kRayStatCount; ++i)
        r.SetFloat(rec::kRayStats + 4 * i, 0.25f * float(i + 1));
    const auto built = BuildCellHeader(r);
    const std::string path = qvtest::MakeTempDir("cel") + "/header.cel";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(built.data(), 1, built.size(), f), built.size());
    std::fclose(f);

    // The file is read through the library's CellFile, so the layout is checked by the code that
    // consumes it.
    yembo::CellFile file(path);
    const yembo::CellHeader h = file.ReadHeader(2, 1 << 20);
    EXPECT_EQ(std::memcmp(h.raw, built.data(), built.size()), 0);
    for (int i = 0; i < rec::kHeaderFlagCount; ++i)
        EXPECT_EQ(h.flags[i], flags[i] == 'Y') << "flag " << i;
    EXPECT_EQ(h.rayFileFlag, r.Int(rec::kRayFileFlag));
    // Listed in the same order as floats, so index i compares the same field.
    const float read[] = {h.x0, h.y0, h.z0, h.x1, h.y1, h.z1, h.dx, h.dy, h.dz};
    for (std::size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(read[i], floats[i].second) << "field at " << floats[i].first;
    EXPECT_EQ(h.nx, 9);
    EXPECT_EQ(h.ny, 6);
    EXPECT_EQ(h.nz, r.Int(rec::kNz));
    EXPECT_EQ(h.rayRecords, 17);
    EXPECT_EQ(h.modelKind, r.Int(rec::kModelKind));
    for (int i = 0; i < rec::kRayStatCount; ++i)
        EXPECT_EQ(qvos::LoadF32(h.raw + 468 + 4 * i), 0.25f * float(i + 1)) << "statistic " << i;

    // A solution file built from this header with a flat model of 1000 shows which header parts
    // the library carries into its own file.
    std::vector<float> cells(std::size_t(h.cells()), 1000.0f);
    yembo::SolutionContent content;
    content.header = &h;
    content.startVelocity = cells.data();
    content.solution = cells.data();
    const std::vector<unsigned char> sol = yembo::BuildSolutionFile(content);
    ASSERT_GE(sol.size(), built.size());
    EXPECT_EQ(std::string(sol.begin(), sol.begin() + 4), "#SOL");
    // Title and six names, then the values block and the model block, as written.
    EXPECT_EQ(std::memcmp(sol.data() + 4, built.data() + 4, 332 - 4), 0);
    // The seventh name is not carried over: the solution has 40 blanks there, and an eighth flag
    // of N follows the seven.
    EXPECT_EQ(std::string(sol.begin() + 332, sol.begin() + 372), std::string(40, ' '));
    EXPECT_EQ(std::string(sol.begin() + 372, sol.begin() + 380), "YNNYNNYN");
    EXPECT_EQ(std::memcmp(sol.data() + 380, built.data() + 380, 508 - 380), 0);
    // The reserved ints are not carried over either, while the 12 bytes from 524 are.
    EXPECT_EQ(std::string(sol.begin() + 508, sol.begin() + 524), std::string(16, '\0'));
    EXPECT_EQ(std::memcmp(sol.data() + 524, built.data() + 524, 12), 0);
}

TEST(CellFile, StartModelCodesSpanTheLibraryScale)
{
    // Codes run from 1 at vmin to 16383 at vmax and keep only the whole part. For example, 1200 in
    // 1000..1600 is one third of 16382, or 5460.67, plus 1, giving 5461. A range of no width, or
    // one too narrow to resolve, gives the top code even at vmin.
    const struct {
        double v, vmin, vmax;
        int code;
    } cases[] = {
        {1000, 1000, 1600, 1},     {1600, 1000, 1600, 16383}, {1300, 1000, 1600, 8192},
        {1200, 1000, 1600, 5461},  {1100, 1000, 1600, 2731},  {1234.5, 1234.5, 1234.50005, 16383},
        {1500, 1500, 1500, 16383}, {0.3, 0.1, 0.7, 5461},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackStartVelocity(c.v, c.vmin, c.vmax), c.code)
            << c.v << " in " << c.vmin << ".." << c.vmax;
}

TEST(CellFile, StepsBetweenCellsGiveTheirDirectionsAndDiagonalEntries)
{
    const int nx = 10;
    const int nz = 10;
    const std::int16_t t = 4095; // the second step is the longest
    // Each entry is a direction times 4096 plus a time code, and the last entry is negated. From
    // cell 57 of the 10 x 10 grid, 7 stays, 1 and 2 go to the cells left and right, 3 and 4 to the
    // previous and next row, and a diagonal is a zero-time row move followed by the timed column
    // move.
    const struct {
        std::int32_t to;
        std::vector<int> entries;
    } cases[] = {
        {57, {7 * 4096 + t, -(7 * 4096 + t)}},
        {56, {7 * 4096 + t, -(1 * 4096 + t)}},
        {58, {7 * 4096 + t, -(2 * 4096 + t)}},
        {47, {7 * 4096 + t, -(3 * 4096 + t)}},
        {67, {7 * 4096 + t, -(4 * 4096 + t)}},
        {46, {7 * 4096 + t, 12288, -(1 * 4096 + t)}},
        {48, {7 * 4096 + t, 12288, -(2 * 4096 + t)}},
        {66, {7 * 4096 + t, 16384, -(1 * 4096 + t)}},
        {68, {7 * 4096 + t, 16384, -(2 * 4096 + t)}},
        // Past the neighbours: moves of no time, then the step with the time.
        {59, {7 * 4096 + t, 2 * 4096, -(2 * 4096 + t)}},
        {35, {7 * 4096 + t, 3 * 4096, 3 * 4096, 1 * 4096, -(1 * 4096 + t)}},
    };
    // Row moves come before column moves: 57 to 35 is two rows back (3, 3) and one column left
    // with no time, then the timed left step.
    for (const auto& c : cases) {
        const std::vector<std::int16_t> e = Entries(57, c.to, nx, nz);
        EXPECT_EQ(std::vector<int>(e.begin(), e.end()), c.entries) << "57 -> " << c.to;
        // The library's decoder ends in the same cell.
        std::vector<std::int32_t> cells(e.size());
        std::vector<float> times(e.size());
        // The decoder starts from 1-based cell 57 and fills 0-based cells, hence the + 1 below.
        yembo::DecodeRayCodes(57, 1.0f, e.data(), int(e.size()), nx, nx * nz, nx * nz, cells.data(),
                              times.data(), "x.cel", 0);
        EXPECT_EQ(cells.back() + 1, c.to);
    }
}

TEST(CellFile, TimeCodesOfZeroAndOutsideTheGrid)
{
    EncodedRay e;
    // All times 0: a scale of 0 and time codes 0, no division.
    ASSERT_TRUE(EncodeRay(Ray(1, 0, 0, {4, 4, 2}, {0, 0, 0}), 3, 2, e));
    EXPECT_EQ(e.scale, 0.0f);
    EXPECT_EQ(std::vector<int>(e.entries.begin(), e.entries.end()),
              (std::vector<int>{7 * 4096, -(1 * 4096)}));
    // One point is no path; the last of one entry is negative.
    ASSERT_TRUE(EncodeRay(Ray(1, 0, 0, {4}, {0}), 3, 2, e));
    EXPECT_TRUE(e.entries.empty());
    ASSERT_TRUE(EncodeRay(Ray(1, 0, 1, {4, 4}, {0, 1}), 3, 2, e));
    EXPECT_EQ(std::vector<int>(e.entries.begin(), e.entries.end()),
              (std::vector<int>{-(7 * 4096 + 4095)}));
    // Times that run backwards give no negative time codes.
    ASSERT_TRUE(EncodeRay(Ray(1, 0, 1, {4, 4, 2}, {0, 1, 0.5f}), 3, 2, e));
    EXPECT_EQ(e.entries[1], -(1 * 4096));
    // Nodes 6 and -1 lie outside the 3 x 2 grid's nodes 0 to 5, so encoding fails.
    EXPECT_FALSE(EncodeRay(Ray(1, 0, 1, {4, 6}, {0, 1}), 3, 2, e));
    EXPECT_FALSE(EncodeRay(Ray(1, 0, 1, {4, -1}, {0, 1}), 3, 2, e));
}

// A 3 x 2 grid, node = vertical * 2 + row; cells row by row: nodes 0, 2, 4 are cells 1, 2, 3
// and nodes 1, 3, 5 cells 4, 5, 6.
TEST(CellFile, TinyGridByteForByte)
{
    // In cell order, these velocities are 1000, 1200, 1400, 1100, 1300 and 1600.
    const std::vector<float> v = {1000, 1100, 1200, 1300, 1400, 1600};
    InvControlRecord r = Record(3, 2, 3);
    VectorRays rays({
        // Cell 1, a diagonal step up to cell 5, then right to cell 6.
        Ray(1, 0.125f, 1.5f, {0, 0, 3, 5}, {0.0f, 0.25f, 1.0f, 1.5f}),
        Ray(2, 0.0f, 1.0f, {2}, {0.0f}),
        Ray(3, -0.5f, 0.0f, {4, 4, 2}, {0.0f, 0.0f, 0.0f}),
    });
    const std::string dir = qvtest::MakeTempDir("cel");
    const std::string path = dir + "/tmp.cel";
    std::vector<int> steps;
    ASSERT_EQ(WriteCellFile(path, r, v, 3, 2, rays, [&](int n) { steps.push_back(n); }), 0);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1}));
    // The longest ray is ray 1, with four entries.
    EXPECT_EQ(r.Int(rec::kLongestRay), 4);

    qvos::ByteWriter w;
    const auto header = BuildCellHeader(Record(3, 2, 3));
    w.Bytes(header.data(), header.size());
    w.F32(1000.0f);
    w.F32(1600.0f);
    // 1400 in 1000..1600 is two thirds of 16382, or 10921.33, plus 1, giving 10922.
    for (int code : {1, 5461, 10922, 2731, 8192, 16383})
        w.I16(static_cast<std::int16_t>(code));
    // Ray 1 is written as its number, its time scale, FEa and FTc, then its entries. The scale is
    // the longest segment time over 4095, here 0.75.
    w.I32(1);
    w.F32(0.75f * (1.0f / 4095.0f));
    w.F32(0.125f);
    w.F32(1.5f);
    // Ray 1's segments take 0.25, 0.75 and 0.5. The stay in cell 1 gets 0.25 / 0.75 * 4095 = 1365,
    // the diagonal to cell 5 is a zero-time move 4 followed by the timed move 2, and the last step
    // to cell 6 gets 2730 for 0.5, negated.
    for (int e : {7 * 4096 + 1365, 16384, 2 * 4096 + 4095, -(2 * 4096 + 2730)})
        w.I16(static_cast<std::int16_t>(e));
    w.I32(0);
    // Ray 3's times are all zero, so its scale is 0 and its entries carry directions only.
    w.I32(3);
    w.F32(0.0f);
    w.F32(-0.5f);
    w.F32(0.0f);
    for (int e : {7 * 4096, -(1 * 4096)})
        w.I16(static_cast<std::int16_t>(e));

    const std::string bytes = qvtest::ReadFile(path);
    const std::string expected(reinterpret_cast<const char*>(w.bytes().data()), w.size());
    ASSERT_EQ(bytes.size(), expected.size());
    // The header carries 0 at 420 however long the rays turn out.
    EXPECT_EQ(qvos::LoadI32(reinterpret_cast<const unsigned char*>(bytes.data()) + 408), 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(CellFile, FlatModelWritesTheTopCode)
{
    InvControlRecord r = Record(3, 2, 2);
    VectorRays rays({});
    const std::string path = qvtest::MakeTempDir("cel") + "/flat.cel";
    // All nodes are equal, so vmin and vmax are both this value and every code is the top code,
    // 16383.
    const std::vector<float> v(6, 1500.00005f);
    ASSERT_EQ(WriteCellFile(path, r, v, 3, 2, rays, {}), 0);
    const std::string bytes = qvtest::ReadFile(path);
    // 536 header bytes, the two bounds and six codes; an empty ray source adds nothing after them.
    ASSERT_EQ(bytes.size(), 536u + 8u + 12u);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(qvos::LoadF32(p + 536), 1500.00005f);
    EXPECT_EQ(qvos::LoadF32(p + 540), 1500.00005f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(qvos::LoadI16(p + 544 + 2 * i), 16383);
}

TEST(CellFile, CreationFailureAndBadCellsGiveTheirCodes)
{
    InvControlRecord r = Record(3, 2, 1);
    VectorRays none({});
    std::string why;
    EXPECT_EQ(WriteCellFile("/nonexistent-folder/x.cel", r, std::vector<float>(6, 1.0f), 3, 2, none,
                            {}, &why),
              kCellCreate);
    // The reason names the file and the system's cause.
    EXPECT_EQ(why, "/nonexistent-folder/x.cel: No such file or directory");
    VectorRays bad({Ray(1, 0, 1, {0, 0, 17}, {0, 0.5f, 1})});
    const std::string path = qvtest::MakeTempDir("cel") + "/bad.cel";
    // Node 17 lies outside the six nodes; this call passes no reason pointer and still gets
    // kCellRays.
    EXPECT_EQ(WriteCellFile(path, r, std::vector<float>(6, 1.0f), 3, 2, bad, {}), kCellRays);
    VectorRays badAgain({Ray(7, 0, 1, {0, 0, 17}, {0, 0.5f, 1})});
    EXPECT_EQ(WriteCellFile(path, r, std::vector<float>(6, 1.0f), 3, 2, badAgain, {}, &why),
              kCellRays);
    EXPECT_EQ(why, path + ": ray 7 crosses a cell outside the model's grid");
}

// The library's own reader takes what this program writes: the start model within one packing
// step, every ray's cells, and per-cell times that add up to the ray's travel time.
TEST(CellFile, SolverLibraryReadsItBack)
{
    const int nx = 12;
    const int nz = 7;
    std::vector<float> v(std::size_t(nx * nz));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 800.0f + 37.3f * static_cast<float>(i % 11) + 5.1f * static_cast<float>(i / 11);
    // Rays across the grid: steps right, up and diagonal, with uneven segment times.
    std::vector<RayPath> paths;
    for (int n = 0; n < 40; ++n) {
        RayPath p;
        p.ray = n + 1;
        int col = n % 3;
        int row = n % nz;
        float t = 0.0f;
        // The start cell is pushed twice, as the start point and as the first step's cell, so each
        // ray opens with a timed stay. Each later step moves one column right and, on some steps,
        // one row up.
        p.cells.push_back(col * nz + row);
        p.times.push_back(0.0f);
        // At least two steps are taken while the ray is left of the last column, so every ray here
        // has a path.
        for (int k = 0; k < 2 + n % 9 && col < nx - 1; ++k) {
            p.cells.push_back(col * nz + row);
            t += 0.001f * static_cast<float>(1 + (k * 7 + n) % 13);
            p.times.push_back(t);
            if ((k + n) % 3 == 0 && row < nz - 1)
                ++row;
            ++col;
        }
        p.ftc = t;
        p.fea = 0.001f * static_cast<float>(n % 5) - 0.002f;
        paths.push_back(p);
    }
    InvControlRecord r = Record(nx, nz, int(paths.size()));
    VectorRays rays(paths);
    const std::string path = qvtest::MakeTempDir("cel") + "/trip.cel";
    std::vector<int> steps;
    ASSERT_EQ(WriteCellFile(path, r, v, nx, nz, rays, [&](int n) { steps.push_back(n); }), 0);
    // One step of 30 after the 30th ray with a path.
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 30, 1}));

    yembo::CellFile file(path);
    const yembo::CellHeader h = file.ReadHeader(2, 1 << 20);
    EXPECT_EQ(h.nx, nx);
    EXPECT_EQ(h.ny, nz);
    EXPECT_EQ(h.rayRecords, int(paths.size()));
    std::vector<float> cellV(v.size());
    file.ReadModel(h, cellV.data());
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // Packing keeps the whole part, so each decoded value lies less than one step below the table
    // value, a step being the range over 16382.
    const float step = (*hi - *lo) / 16382.0f;
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < nx; ++j) {
            // The table is stored by vertical (j * nz + k) and the library's model by row (k * nx
            // + j).
            const float table = v[std::size_t(j * nz + k)];
            const float decoded = cellV[std::size_t(k * nx + j)];
            EXPECT_LE(decoded, table + 1e-3f);
            EXPECT_GT(decoded, table - step - 1e-3f) << j << ", " << k;
        }
    }

    // The longest ray's entry count sizes the scratch buffers the reader decodes into.
    const std::int64_t capacity = r.Int(rec::kLongestRay);
    const auto size = static_cast<std::size_t>(capacity);
    std::vector<std::int16_t> codes(size);
    std::vector<std::int32_t> cells(size);
    std::vector<float> times(size);
    const yembo::RayScratch scratch{capacity, codes.data(), cells.data(), times.data()};
    for (const RayPath& p : paths) {
        yembo::Ray ray;
        // The rays come back in the order they were written.
        ASSERT_TRUE(file.NextRay(h, scratch, ray, false)) << p.ray;
        EXPECT_EQ(ray.residual, p.fea);
        EXPECT_EQ(ray.time, p.ftc);
        // The cells the ray visits, in order, are its path's cells (diagonal steps add a
        // visit of no time to the cell beside).
        std::vector<std::int32_t> visited;
        double sum = 0.0;
        for (int i = 0; i < ray.count; ++i) {
            sum += ray.times[i];
            if (ray.times[i] > 0.0f)
                visited.push_back(ray.cells[i]);
        }
        std::vector<std::int32_t> expected;
        // The first point opens the path and adds no entry, so the expected cells start from the
        // second point, as 0-based cell numbers.
        for (std::size_t i = 1; i < p.cells.size(); ++i)
            expected.push_back(CellNumber(p.cells[i], nx, nz) - 1);
        EXPECT_EQ(visited, expected) << p.ray;
        const double n = double(p.cells.size() - 1);
        // The bound allows half a time step of the ray's scale for each segment.
        EXPECT_NEAR(sum, p.ftc, n * 0.5 * ray.scale + 1e-7) << p.ray;
    }
}
