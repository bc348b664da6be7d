// The fix file: data lines, keyword lines in their fixed columns, and refusals.
#include "engines/inversion/fix_file.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/tests/fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace yembotest;

namespace
{

constexpr int kCells = 30;

struct FixResult {
    int code = 0, detail = 0;
    std::string file;
    std::vector<float> fixed = std::vector<float>(kCells, 0.0f);
    std::vector<std::uint8_t> region;
    yembo::FixSettings settings;
};

FixResult ReadFix(const std::string& text, int dimension = 2)
{
    qvtest::WriteFile("run.fix", text);
    FixResult r;
    try {
        yembo::ReadFixFile("run.fix", dimension, kCells, r.fixed.data(), r.region, r.settings);
    } catch (const yembo::RunFailure& f) {
        r.code = f.code;
        r.detail = f.detail;
        r.file = f.fileText;
    }
    return r;
}

class FixFileTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnterTempFolder(); }
};

TEST_F(FixFileTest, DataLinesFixCellVelocities)
{
    FixResult r = ReadFix("1 17 2.5\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.fixed[16], 2.5f);
    EXPECT_EQ(r.settings.fixedCells, 1);

    r = ReadFix("1 17 2,5\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.fixed[16], 2.0f) << "the comma ends the third field";

    // The quasi-grid library's own layout, then a later line for the same cell.
    r = ReadFix("1           17   1500.000\r\n\n1\t17\t900\n1 3 -0\n");
    EXPECT_EQ(r.fixed[16], 1500.0f) << "the first line naming a cell wins";
    EXPECT_EQ(r.code, 1002) << "a velocity must be positive";
    EXPECT_EQ(r.detail, 4);
}

TEST_F(FixFileTest, BadDataLinesAre1002WithTheirLineNumber)
{
    const char* bad[] = {
        "1 17",        // too few fields
        "1 17 2e3",    // exponent
        "1 17 +2.5",   // plus sign
        "1 17 2.5.1",  // two points
        "1 17.0 2.5",  // integer with a point
        "1 0 2.5",     // cell before the grid
        "1 31 2.5",    // cell past the grid
        "3 17 2.5",    // unknown kind
        "2 1 2.0 3.0", // column ranges are not read
        "-1 0 5",      // region out of range
        "-1 3 31",     // region cell past the grid
        "1 12345678901234567890 2",
        "1,17 2.5", // commas separate only after the first field
    };
    for (const char* line : bad) {
        const FixResult r = ReadFix(std::string("#crocr  Y\n1 5 1.0\n") + line + "\n");
        EXPECT_EQ(r.code, 1002) << line;
        EXPECT_EQ(r.detail, 3) << line;
        EXPECT_EQ(r.file, "run.fix") << line;
    }
}

TEST_F(FixFileTest, KeywordLinesReadTheirColumns)
{
    FixResult r = ReadFix("#crocr  Y\n#racor  n\n#strat  n\n#divreg Y\n"
                          "#add 12 1.5\n#add  3 25\n-1 12 7\n");
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.settings.crocr);
    EXPECT_FALSE(r.settings.racor);
    EXPECT_FALSE(r.settings.strat);
    EXPECT_TRUE(r.settings.divreg);
    EXPECT_FLOAT_EQ(r.settings.regionWeight[12], 1.5f);
    EXPECT_FLOAT_EQ(r.settings.regionWeight[3], 25e-10f) << "10 implied decimals";
    EXPECT_FLOAT_EQ(r.settings.regionWeight[4], 1.0f);
    ASSERT_EQ(r.region.size(), std::size_t(kCells));
    EXPECT_EQ(r.region[6], 12);
    EXPECT_TRUE(r.settings.regionsUsed);
}

TEST_F(FixFileTest, KeywordRefusals)
{
    const char* bad[] = {
        "#crocr  X",      // not a Y/N letter
        "#crocr Y",       // the letter is read from column 9 only
        "#foo     Y",     // unknown keyword
        "#add  0 1.0",    // region 0
        "#add 12 -1.0",   // negative weight
        "#image   2",     // image kind out of range
        "#fil_im  a.img", // no image kind before the name
        "#vel_im  1500.", // no constant-velocity image
        "#add  x 1.0",    // region not a number (a formatted-read error)
        "#add  4 1.x",    // weight not a number
        "#image   abc",   // image kind not a number
    };
    for (const char* line : bad) {
        const FixResult r = ReadFix(std::string("1 5 1.0\n") + line + "\n");
        EXPECT_EQ(r.code, 1002) << line;
        EXPECT_EQ(r.detail, 2) << line;
    }
}

TEST_F(FixFileTest, ImageFileNamesStayInTheRunFolder)
{
    FixResult r = ReadFix("#image   -1\n#fil_im  ref.img\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.settings.image, yembo::ImageKind::Grid);
    EXPECT_EQ(r.settings.imageFile, "ref.img");
    for (const char* name : {"../ref.img", "/etc/passwd", "sub/ref.img", "..", "a\\b"}) {
        r = ReadFix(std::string("#image   -1\n#fil_im  ") + name + "\n");
        EXPECT_EQ(r.code, 1002) << name;
        EXPECT_EQ(r.detail, 2) << name;
    }
    r = ReadFix("#image   0\n#vel_im  1500.\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.settings.imageVelocity, 1500.0f);
}

TEST_F(FixFileTest, StratRegionsMustCoverEveryCell)
{
    std::string text = "#strat  Y\n";
    for (int c = 1; c <= kCells; ++c)
        text += "-1 " + std::to_string(c % 3 + 1) + " " + std::to_string(c) + "\n";
    EXPECT_EQ(ReadFix(text).code, 0);
    const std::string missing = "#strat  Y\n-1 2 5\n";
    const FixResult r = ReadFix(missing);
    EXPECT_EQ(r.code, 219);
    EXPECT_EQ(r.file, "run.fix");
}

TEST_F(FixFileTest, UnopenableFixFileIs1007)
{
    std::vector<float> fixed(kCells);
    std::vector<std::uint8_t> region;
    yembo::FixSettings s;
    try {
        yembo::ReadFixFile("nowhere.fix", 2, kCells, fixed.data(), region, s);
        FAIL();
    } catch (const yembo::RunFailure& f) {
        EXPECT_EQ(f.code, 1007);
        EXPECT_EQ(f.fileText, "nowhere.fix");
    }
}

TEST_F(FixFileTest, FixedCellsAndFixFileErrorsThroughTheEntry)
{
    CellSpec layout = RowsAndColumns();
    WriteBytes("run.cel", CellFileBytes(layout));
    std::vector<unsigned char> record = DefaultRecord(layout);
    PutText(record, 1812, "Y");
    qvtest::WriteFile("run.fix", "1 1 2000\n1 40 1000\n");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 1002);
    EXPECT_EQ(Detail(record), 2);
    EXPECT_EQ(GetText(record, 2381, 41), "run.fix");

    qvtest::WriteFile("run.fix", "1 1 2000\n");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 0);
}

} // namespace
