// The cell file: header checks, the packed starting model and the ray records.
#include "engines/inversion/cell_file.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/tests/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace yembotest;

namespace
{

// Each test starts in a fresh temporary folder with the row-and-column layout and a default record
// that names run.cel as its cell file, so a test only writes the bytes it wants read.
class CellFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnterTempFolder();
        layout = RowsAndColumns();
        record = DefaultRecord(layout);
    }
    // Runs the entry on the given cell-file bytes.
    void RunOn(const std::vector<unsigned char>& bytes)
    {
        // RunRecord reports success by its return value even when the run fails: failures are
        // written into the record as a result code and detail, which the tests read back.
        WriteBytes("run.cel", bytes);
        ASSERT_EQ(RunRecord(record), 0);
    }
    CellSpec layout;
    std::vector<unsigned char> record;
};

TEST_F(CellFileTest, HeaderRefusals)
{
    // Each case spoils one field of a copy of the layout, so every refusal is tested against an
    // otherwise valid file.
    struct Case {
        const char* what;
        void (*spoil)(CellSpec&);
        int code, detail;
    };
    const Case cases[] = {
        {"nz 2 in two dimensions", [](CellSpec& s) { s.nz = 2; }, 1003, 448},
        {"zero x spacing", [](CellSpec& s) { s.dx = 0; }, 1003, 452},
        {"zero y spacing", [](CellSpec& s) { s.dy = 0; }, 1003, 456},
        {"no layer", [](CellSpec& s) { s.nz = 0; }, 1003, 448},
        {"bad flag", [](CellSpec& s) { s.flags = "YNXNNNN"; }, 1003, 374},
        {"ray file flag", [](CellSpec& s) { s.rayFile = true; }, 1003, 380},
        {"one ray", [](CellSpec& s) { s.rayRecords = 1; }, 1003, 464},
        {"model kind 0", [](CellSpec& s) { s.modelKind = 0; }, 1003, 524},
        {"too many layers", [](CellSpec& s) { s.modelKind = 201; }, 1, 200},
        {"vmax below vmin", [](CellSpec& s) { s.vmax = 500; }, 1003, 540},
        {"layered model", [](CellSpec& s) { s.modelKind = 3; }, 1003, 524},
        {"layered velocity flag with 2 layers",
         [](CellSpec& s) { s.flags = "YNYNNNN", s.modelKind = 2; }, 1003, 524},
    };
    for (const Case& c : cases) {
        CellSpec s = layout;
        c.spoil(s);
        RunOn(CellFileBytes(s));
        EXPECT_EQ(ResultCode(record), c.code) << c.what;
        EXPECT_EQ(Detail(record), c.detail) << c.what;
        // Only the 1003 refusals are checked for the file name in the record's text field; the
        // code 1 case reports detail 200 and no name is checked for it.
        if (c.code == 1003) {
            EXPECT_EQ(GetText(record, 2381, 41), "run.cel") << c.what;
        }
    }
}

TEST_F(CellFileTest, TagVersionDimensionAndOpening)
{
    // The first four bytes hold the tag; 1005 puts the expected tag text in the record, while the
    // version refusal (1004) echoes the eight version bytes as found.
    std::vector<unsigned char> bytes = CellFileBytes(layout);
    std::memcpy(bytes.data(), "#CEX", 4);
    RunOn(bytes);
    EXPECT_EQ(ResultCode(record), 1005);
    EXPECT_EQ(GetText(record, 2368, 13), "CEL");
    EXPECT_EQ(GetText(record, 2381, 41), "run.cel");

    bytes = CellFileBytes(layout);
    std::memcpy(bytes.data() + 4, " 2.2 -2D", 8);
    RunOn(bytes);
    EXPECT_EQ(ResultCode(record), 1004);
    EXPECT_EQ(GetText(record, 2368, 13), " 2.2 -2D");

    CellSpec three = layout;
    three.dimension = 3;
    RunOn(CellFileBytes(three));
    EXPECT_EQ(ResultCode(record), 1008);
    EXPECT_EQ(GetText(record, 2381, 41), "run.cel");

    bytes = CellFileBytes(layout);
    // Cutting the file to 300 bytes ends it inside the header, which is refused like any other bad
    // header field.
    bytes.resize(300);
    RunOn(bytes);
    EXPECT_EQ(ResultCode(record), 1003);

    CellSpec layered = layout;
    layered.flags = "YNYNNNN";
    layered.modelKind = 1;
    // Setting the record byte at 1812 to Y combines a fix file with layered velocities, which is
    // refused with code 210; it is reset to N so the following check runs without it.
    PutText(record, 1812, "Y");
    RunOn(CellFileBytes(layered));
    EXPECT_EQ(ResultCode(record), 210) << "layered velocities and the fix file";
    PutText(record, 1812, "N");

    // The record now names a file that was never written, so opening fails with 1007 and that name
    // is reported.
    PutText(record, 132, "absent.cel");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 1007);
    EXPECT_EQ(GetText(record, 2381, 41), "absent.cel");
}

// The ray statistics are only carried into the solution file: a ray observed at time 0 makes
// its relative error and their sum of squares infinite, and the run goes on all the same.
TEST_F(CellFileTest, StatisticsAreCarriedAsTheyStand)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<unsigned char> bytes = CellFileBytes(layout);
    PutF32(bytes, 496, -inf); // least relative error
    PutF32(bytes, 504, inf);  // sum of squares of the relative errors
    PutF32(bytes, 392, inf);  // a carried value
    RunOn(bytes);
    ASSERT_EQ(ResultCode(record), 0);
    const std::vector<unsigned char> sol = ReadBytes("run.sol");
    // Bytes 380 to 508 of the solution file must equal the cell file's, so infinite statistics
    // pass through unchanged.
    EXPECT_TRUE(std::equal(sol.begin() + 380, sol.begin() + 508, bytes.begin() + 380));

    // A NaN at offset 492 or 504 is refused, and the detail is the byte offset of the bad value,
    // while infinities at those places were accepted above.
    for (int offset : {492, 504}) {
        bytes = CellFileBytes(layout);
        PutF32(bytes, offset, std::numeric_limits<float>::quiet_NaN());
        RunOn(bytes);
        EXPECT_EQ(ResultCode(record), 1003) << offset;
        EXPECT_EQ(Detail(record), offset);
    }
}

// Cell velocities decode as vmin + (code - 1) / 16382 * (vmax - vmin): with vmin 1 and vmax 2,
// code 1 gives 1, code 16383 gives 2, and code 8192 gives 1 + 8191/16382.
TEST(CellFileModel, CodesDecodeWith16382Steps)
{
    EnterTempFolder();
    CellSpec s;
    s.nx = 3, s.ny = 2;
    s.vmin = 1.0f, s.vmax = 2.0f;
    s.codes = {16383, 1, 16384, 8192, 1, 1};
    s.rays.resize(2);
    WriteBytes("m.cel", CellFileBytes(s));
    yembo::CellFile file("m.cel");
    const yembo::CellHeader h = file.ReadHeader(2, 1000);
    float v[6];
    file.ReadModel(h, v);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_FLOAT_EQ(v[2], 1.0f + 16383.0f / 16382.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f + 8191.0f / 16382.0f);

    // Cell 4's code becomes 0; codes start at byte 544 with two bytes per cell, so the refusal
    // detail is 544 + 2 * 4.
    s.codes[4] = 0;
    WriteBytes("m.cel", CellFileBytes(s));
    yembo::CellFile bad("m.cel");
    const yembo::CellHeader hb = bad.ReadHeader(2, 1000);
    try {
        bad.ReadModel(hb, v);
        FAIL() << "a code of 0 is refused";
    } catch (const yembo::RunFailure& f) {
        EXPECT_EQ(f.code, 1003);
        EXPECT_EQ(f.detail, 536 + 8 + 2 * 4);
    }
}

// A starting velocity must be a positive float: a scale that is not a number, a cell that
// decodes to no velocity and one past the largest float (codes above the packing steps decode
// past vmax) are refused at the value that makes them so.
TEST(CellFileModel, VelocitiesThatAreNoPositiveFloatAreRefused)
{
    EnterTempFolder();
    const float largest = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    // Byte offset of cell 2's code, where a refusal caused by that cell is reported.
    const int cell2 = 536 + 8 + 2 * 2;
    struct Case {
        const char* what;
        float vmin, vmax;
        std::int16_t code; // of cell 2
        int refusedAt;     // -1: taken
    } cases[] = {
        {"vmin not a number", std::numeric_limits<float>::quiet_NaN(), 2000, 1, 536},
        {"infinite vmin", -inf, 2000, 1, 536},
        {"infinite vmax", 1000, inf, 1, 540},
        {"a zero velocity", 0, 2000, 1, cell2},
        {"the largest float", 1, largest, 16383, -1},
        {"past the largest float", 1, largest, 16384, cell2},
        {"the fuzzers' find", 1, 3.3895e38f, 17658, cell2},
        {"the highest code", 1, 3.3895e38f, 32767, cell2},
        {"the highest code of a small scale", 1000, 2000, 32767, -1},
    };
    // A case with refusedAt -1 must decode cell 2 to a finite positive velocity; any other case
    // must throw 1003 with exactly that offset as detail. With vmax the largest float, code 16383
    // decodes to vmax itself and is taken, while 16384 lies one step past it and is refused.
    for (const Case& c : cases) {
        CellSpec s;
        s.nx = 3, s.ny = 2;
        s.vmin = c.vmin, s.vmax = c.vmax;
        s.codes = {2, 2, c.code, 3, 2, 2};
        s.rays.resize(2);
        WriteBytes("m.cel", CellFileBytes(s));
        yembo::CellFile file("m.cel");
        const yembo::CellHeader h = file.ReadHeader(2, 1000);
        float v[6];
        try {
            file.ReadModel(h, v);
            EXPECT_EQ(c.refusedAt, -1) << c.what << ": taken as " << v[2];
            EXPECT_TRUE(std::isfinite(v[2]) && v[2] > 0) << c.what << ": " << v[2];
        } catch (const yembo::RunFailure& f) {
            EXPECT_EQ(f.code, 1003) << c.what;
            EXPECT_EQ(f.detail, c.refusedAt) << c.what;
        }
    }
}

// Reads every ray record of a file; returns the number of rays read or the failure code.
int ReadRays(const CellSpec& s, std::vector<std::vector<int>>* cells = nullptr)
{
    WriteBytes("r.cel", CellFileBytes(s));
    yembo::CellFile file("r.cel");
    const yembo::CellHeader h = file.ReadHeader(s.dimension, 100000);
    std::vector<float> v(h.cells());
    file.ReadModel(h, v.data());
    std::int16_t codes[64];
    std::int32_t cell[64];
    float times[64];
    // The scratch holds 64 codes, cells and times per ray, which sets the longest ray these tests
    // can read.
    const yembo::RayScratch scratch{64, codes, cell, times};
    int rays = 0;
    try {
        // NextRay returning false marks a record with no ray, such as one whose first cell is 0;
        // it is skipped and not counted, so the count can be below rayRecords.
        for (int r = 0; r < h.rayRecords; ++r) {
            yembo::Ray ray;
            if (!file.NextRay(h, scratch, ray, false))
                continue;
            ++rays;
            if (cells)
                cells->emplace_back(ray.cells, ray.cells + ray.count);
        }
    } catch (const yembo::RunFailure& f) {
        // Failures come back as negative codes so they cannot be mistaken for a ray count.
        return -f.code;
    }
    return rays;
}

// The grid is 6 cells wide and 5 high. Cells come back 0-based: the first cell 8 becomes 7, then
// directions 2, 4, 1 and 3 step by +1, +6, -1 and -6, giving 7, 8, 14, 13, 7.
TEST(CellFileRays, RecordsWalkTheirCells)
{
    EnterTempFolder();
    CellSpec s;
    TestRay empty; // first cell 0: four bytes, no ray
    TestRay a;
    a.first = 8; // ix 2, iy 2
    a.codes = {Code(7, 5), Code(2, 5), Code(4, 5), Code(1, 0), Code(3, 4, true)};
    TestRay b;
    b.first = 30;
    b.codes = {Code(7, 1, true)};
    s.rays = {empty, a, b};
    std::vector<std::vector<int>> cells;
    ASSERT_EQ(ReadRays(s, &cells), 2);
    EXPECT_EQ(cells[0], (std::vector<int>{7, 8, 14, 13, 7}));
    EXPECT_EQ(cells[1], (std::vector<int>{29}));
}

TEST(CellFileRays, CellsOutsideTheGridAndBadCodesAre1003)
{
    EnterTempFolder();
    struct Case {
        const char* what;
        int first;
        std::vector<std::int16_t> codes;
    };
    // The grid has 30 cells, so 31 is past it, and a step of -1 from cell 1 or +6 from cell 30
    // leaves the grid; each bad ray follows a good one so the reader has already moved past the
    // first record.
    const Case cases[] = {
        {"first cell past the grid", 31, {Code(7, 1, true)}},
        {"step below cell 1", 1, {Code(7, 1), Code(1, 1, true)}},
        {"step past the last cell", 30, {Code(7, 1), Code(4, 1, true)}},
        {"layer step in two dimensions", 1, {Code(7, 1), Code(6, 1, true)}},
        {"code 0", 1, {Code(7, 1), 0, Code(2, 1, true)}},
        {"direction 0", 1, {Code(7, 1), Code(0, 7, true)}},
        {"direction 8", 1, {Code(7, 1), -32768}},
    };
    for (const Case& c : cases) {
        CellSpec s;
        TestRay ok;
        ok.first = 1;
        ok.codes = {Code(7, 1, true)};
        TestRay bad;
        bad.first = c.first;
        bad.codes = c.codes;
        s.rays = {ok, bad};
        EXPECT_EQ(ReadRays(s), -1003) << c.what;
    }
}

TEST(CellFileRays, ARayLongerThanThePerRaySpaceIs205)
{
    EnterTempFolder();
    CellSpec s;
    TestRay longRay;
    // Seventy codes exceed the 64-entry scratch, and the read fails with 205 and not 1003.
    longRay.first = 1;
    for (int i = 0; i < 70; ++i)
        longRay.codes.push_back(Code(7, 1, i == 69));
    s.rays = {longRay, longRay};
    EXPECT_EQ(ReadRays(s), -205);
}

} // namespace

namespace
{

TEST(CellFileRays, RecordsAcrossBufferRefills)
{
    EnterTempFolder();
    const CellSpec one = RowsAndColumns();
    CellSpec many = one;
    many.rays.clear();
    // Repeating the pattern 600 times makes the file larger than 2 * 65536 bytes, so records must
    // be read correctly across buffer refills, including ones split at a boundary.
    for (int i = 0; i < 600; ++i)
        many.rays.insert(many.rays.end(), one.rays.begin(), one.rays.end());
    ASSERT_GT(CellFileBytes(many).size(), 2u * 65536);
    std::vector<std::vector<int>> cells;
    ASSERT_EQ(ReadRays(many, &cells), int(many.rays.size()));
    for (std::size_t r = 0; r < cells.size(); ++r) {
        // k is the ray's place in the repeated pattern: the first five are rows of 6 cells
        // stepping by 1, the others are columns of 5 cells stepping by the width, 6.
        const std::size_t k = r % one.rays.size();
        const bool row = k < 5;
        const int first = one.rays[k].first - 1;
        ASSERT_EQ(cells[r].size(), row ? 6u : 5u) << r;
        for (std::size_t i = 0; i < cells[r].size(); ++i)
            ASSERT_EQ(cells[r][i], first + int(i) * (row ? 1 : 6)) << r;
    }
}

} // namespace
