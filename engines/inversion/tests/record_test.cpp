// The control record: its checks, clamps and the write-back of the outcome.
#include "engines/inversion/cell_header.h"
#include "engines/inversion/control_record.h"
#include "engines/inversion/inversion_record.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/tests/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace yembotest;

namespace
{

// Each test first calls EnterTempFolder, then writes run.cel for the RowsAndColumns grid and keeps
// that grid's default record.
class RecordTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnterTempFolder();
        layout = RowsAndColumns();
        WriteBytes("run.cel", CellFileBytes(layout));
        record = DefaultRecord(layout);
    }
    CellSpec layout;
    std::vector<unsigned char> record;
};

// The second detail is set to 77 and the echo flag to lower-case y beforehand, so the run visibly
// overwrites them. On success the detail becomes 0, the short text gets 8 '@' markers, the file
// and title texts 40 each, and the echo flag comes back as upper-case Y.
TEST_F(RecordTest, SuccessWritesTheUnsetMarkersAndEchoesTheFlag)
{
    PutI32(record, 2364, 77);
    PutText(record, 2312, "y");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 0);
    EXPECT_EQ(GetI32(record, 2364), 0);
    EXPECT_EQ(GetText(record, 2368, 13), std::string(8, '@'));
    EXPECT_EQ(GetText(record, 2381, 41), std::string(40, '@'));
    EXPECT_EQ(GetText(record, 2422, 41), std::string(40, '@'));
    EXPECT_EQ(GetText(record, 2312, 2), "Y");
    EXPECT_EQ(GetI32(record, 420), 0) << "the longest-ray count is consumed";

    // Lower-case n is echoed the same way, as N.
    PutText(record, 2312, "n");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(GetText(record, 2312, 2), "N");
}

// Each case spoils a copy of the good record. The run still returns 0, and the refusal shows only
// as result 1001 with the fixed text at 2368. The cases refuse flags written as Yes, X or empty
// text, dimensions 0 and 4, methods 3, -2 and 12, constraint kinds 3 and -3, and an evenning
// factor of 0 under method 2.
TEST_F(RecordTest, InvalidFieldsGive1001WithTheRecordText)
{
    struct Case {
        const char* what;
        void (*spoil)(std::vector<unsigned char>&);
    };
    const Case cases[] = {
        {"flag 2310 Yes", [](auto& r) { PutText(r, 2310, "Yes"); }},
        {"flag 2312 X", [](auto& r) { PutText(r, 2312, "X"); }},
        {"threshold flag empty", [](auto& r) { PutText(r, 1814, ""); }},
        {"fix flag Yes", [](auto& r) { PutText(r, 1812, "Yes"); }},
        {"dimension 0", [](auto& r) { PutI32(r, 2348, 0); }},
        {"dimension 4", [](auto& r) { PutI32(r, 2348, 4); }},
        {"method 3", [](auto& r) { PutI32(r, 1820, 3); }},
        {"method -2", [](auto& r) { PutI32(r, 1820, -2); }},
        {"method 12", [](auto& r) { PutI32(r, 1820, 12); }},
        {"constraint 3", [](auto& r) { PutI32(r, 1832, 3); }},
        {"constraint -3", [](auto& r) { PutI32(r, 1832, -3); }},
        {"evenning 0 under method 2",
         [](auto& r) {
             PutI32(r, 1820, 2);
             PutF32(r, 400, 0.0f);
         }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> r = record;
        c.spoil(r);
        ASSERT_EQ(RunRecord(r), 0) << c.what;
        EXPECT_EQ(ResultCode(r), 1001) << c.what;
        EXPECT_EQ(GetText(r, 2368, 13), "{#2_in}.tmp") << c.what;
    }
}

// Only ReadControlRecord is called, with no run and no cell file. Accuracy is held to [0,
// 99.9999], with NaN read as 0. Alpha keeps its sign while its size is held to [0.001, 1000], so 0
// becomes 0.001 and -0.0001 becomes -0.001. One record serves every case because each overwrites
// both fields.
TEST(RecordSettings, AccuracyAndAlphaAreClamped)
{
    CellSpec layout;
    std::vector<unsigned char> r = DefaultRecord(layout);
    struct Case {
        float accuracy, alpha, wantAccuracy, wantAlpha;
    };
    const Case cases[] = {
        {150.0f, 0.0f, 99.9999f, 0.001f},
        {-1.0f, -0.0001f, 0.0f, -0.001f},
        {std::nanf(""), -5000.0f, 0.0f, -1000.0f},
        {0.01f, 5000.0f, 0.01f, 1000.0f},
        {0.5f, -0.5f, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        PutF32(r, 1824, c.accuracy);
        PutF32(r, 1828, c.alpha);
        const yembo::RunSettings s = yembo::ReadControlRecord(r.data());
        EXPECT_FLOAT_EQ(s.accuracy, c.wantAccuracy);
        EXPECT_FLOAT_EQ(s.alpha, c.wantAlpha);
    }
}

// Method 11 reads as method 1 with progress reports off and workspace codes raised. The threshold
// percent is stored as a fraction, so 30 becomes 0.3.
TEST(RecordSettings, Method11IsMethod1WithoutReports)
{
    CellSpec layout;
    std::vector<unsigned char> r = DefaultRecord(layout);
    PutI32(r, 1820, 11);
    PutText(r, 1814, "Y");
    PutF32(r, 1816, 30.0f);
    const yembo::RunSettings s = yembo::ReadControlRecord(r.data());
    EXPECT_EQ(s.method, 1);
    EXPECT_FALSE(s.progressReports);
    EXPECT_TRUE(s.raisedWorkspaceCodes);
    EXPECT_DOUBLE_EQ(s.thresholdFraction, 30.0f * 0.01);
}

TEST_F(RecordTest, WorkspaceShortfallIs205And215UnderMethod11)
{
    // The record sizes the work space for one cell; the file's 30 x 30 grid needs more.
    CellSpec big = RowsAndColumns();
    // Each of the two rays is a single code of 10 units starting at cell 1.
    big.nx = 30, big.ny = 30;
    big.rays = {};
    TestRay a, b;
    a.first = b.first = 1;
    a.codes = b.codes = {Code(7, 10, true)};
    big.rays = {a, b};
    WriteBytes("run.cel", CellFileBytes(big));
    // Offsets 452, 456 and 460 are the record's nx, ny and nz. The same shortfall gives 205
    // normally and 215, ten higher, under method 11.
    for (int i : {452, 456, 460})
        PutI32(record, i, 1);
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 205);
    PutI32(record, 1820, 11);
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 215);
}

// Offset 132 holds the cell file name. Trailing spaces and the tab are trimmed before opening, the
// missing file gives 1007, and the trimmed name goes to the file text at 2381. The rest of its 41
// bytes is zeroed over the 'Z' filler.
TEST_F(RecordTest, FileTextIsTrimmedAndTerminated)
{
    PutText(record, 132, "missing.cel  \t ");
    for (int i = 2381; i < 2422; ++i)
        record[i] = 'Z';
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 1007);
    EXPECT_EQ(GetText(record, 2381, 41), "missing.cel");
    for (int i = 2381 + 11; i < 2422; ++i)
        EXPECT_EQ(record[i], 0);
    // Even on this failure the short text gets the 8 '@' markers.
    EXPECT_EQ(GetText(record, 2368, 13), std::string(8, '@'));
}

// The one table both the library and the program address the record by, against the layout's
// own offsets: each field where the layout puts it, no field running into the next.
TEST(RecordLayout, FieldsLieAtTheirOffsetsWithoutOverlap)
{
    using namespace yembo::record;
    // offset is the library's constant, layout is the byte the layout places the field at, and
    // width is its size in bytes.
    struct Field {
        const char* name;
        int offset;
        int layout;
        int width;
    };
    const Field fields[] = {
        {"tag", kTag, 0, kTagWidth},
        {"version", kVersion, 4, kVersionWidth},
        {"date", kDate, 12, kDateWidth},
        {"data name", kDataName, 92, kNameWidth},
        {"cell file", kCellFileName, 132, kNameWidth},
        {"ray name", kRayName, 172, kNameWidth},
        {"velocity file", kVelocityFileName, 212, kNameWidth},
        {"mdl name", kMdlName, 252, kNameWidth},
        {"tstl name", kTstlName, 292, kNameWidth},
        {"seventh name", kSeventhName, 332, kNameWidth},
        {"reserved int", kReservedInt, 372, 4},
        {"header flags", kHeaderFlags, 376, kHeaderFlagCount * kYesNoWidth},
        {"ray-file flag", kRayFileFlag, 392, 4},
        {"int 396", kInt396, 396, 4},
        {"evenning", kEvenningFactor, 400, 4},
        {"float 404", kFloat404, 404, 4},
        {"float 408", kFloat408, 408, 4},
        {"float 412", kFloat412, 412, 4},
        {"int 416", kInt416, 416, 4},
        {"longest ray", kLongestRay, 420, 4},
        {"float 424", kFloat424, 424, 4},
        {"x0", kX0, 428, 4},
        {"y0", kY0, 432, 4},
        {"z0", kZ0, 436, 4},
        {"x1", kX1, 440, 4},
        {"y1", kY1, 444, 4},
        {"z1", kZ1, 448, 4},
        {"nx", kNx, 452, 4},
        {"ny", kNy, 456, 4},
        {"nz", kNz, 460, 4},
        {"dx", kDx, 464, 4},
        {"dy", kDy, 468, 4},
        {"dz", kDz, 472, 4},
        {"ray count", kRayCount, 476, 4},
        {"ray statistics", kRayStats, 480, kRayStatCount * 4},
        {"model kind", kModelKind, 520, 4},
        {"float 524", kFloat524, 524, 4},
        {"float 528", kFloat528, 528, 4},
        {"tables", kTables, 532, kTableCount * kTableLength * 4},
        {"fix file", kFixFileName, 1732, kNameWidth},
        {"solution file", kSolutionFileName, 1772, kNameWidth},
        {"fix flag", kFixFlag, 1812, kYesNoWidth},
        {"threshold flag", kThresholdFlag, 1814, kYesNoWidth},
        {"threshold", kThresholdPercent, 1816, 4},
        {"method", kMethod, 1820, 4},
        {"accuracy", kAccuracy, 1824, 4},
        {"alpha", kAlpha, 1828, 4},
        {"constraint kind", kConstraintKind, 1832, 4},
        {"constraint 1", kConstraintParam1, 1836, 4},
        {"constraint 2", kConstraintParam2, 1840, 4},
        {"constraint 3", kConstraintParam3, 1844, 4},
        {"rays used", kRaysUsed, 1848, 4},
        {"objective start", kObjectiveStart, 1852, 4},
        {"objective end", kObjectiveEnd, 1856, 4},
        {"name 2150", kName2150, 2150, kNameWidth},
        {"name 2190", kName2190, 2190, kNameWidth},
        {"run flags", kRunFlags, 2310, kRunFlagCount * kYesNoWidth},
        {"ray count copy", kRayCountCopy, 2324, 4},
        {"dimension", kDimension, 2348, 4},
        {"flag 2352", kFlag2352, 2352, kYesNoWidth},
        {"result code", kResultCode, 2356, 4},
        {"error detail", kErrorDetail, 2360, 4},
        {"second detail", kSecondDetail, 2364, 4},
        {"short text", kShortText, 2368, kShortTextWidth},
        {"file text", kFileText, 2381, kFileTextWidth},
        {"title text", kTitleText, 2422, kTitleTextWidth},
    };
    // Rows must stay in rising offset order. end holds where the previous field stopped, and a
    // field may start at or after it because the record has gaps, such as between objective end
    // (1856 to 1860) and name 2150.
    int end = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, f.layout) << f.name;
        EXPECT_GE(f.offset, end) << f.name << " overlaps the field before it";
        end = f.offset + f.width;
        // The header block runs up to float 528, so its end, 532, must equal kHeaderBlockSize.
        if (f.offset == kFloat528) {
            EXPECT_EQ(end, kHeaderBlockSize) << "the header block ends with its last field";
        }
    }
    // The last field, title text at 2422 with 41 bytes, ends at 2463; the record's full size of
    // 2560 lies beyond every field.
    EXPECT_EQ(end, kUsedSize);
    EXPECT_EQ(kUsedSize, 2463);
    EXPECT_EQ(kSize, 2560);
    // The checked and echo flags are the first two two-byte entries of the run flags at 2310.
    EXPECT_EQ(kCheckedFlag, 2310);
    EXPECT_EQ(kEchoFlag, 2312);
}

// The cell file's header as both its writer and its reader address it: each field at its file
// offset, no overlap, and every field taken from the record lying where FileOffset maps it.
TEST(CellHeaderLayout, FieldsLieAtTheirOffsetsWithoutOverlap)
{
    using namespace yembo::cell_header;
    namespace rec = yembo::record;
    // recordOffset is the record field whose bytes FileOffset must map onto this file field.
    struct Field {
        const char* name;
        int offset;
        int layout;
        int width;
        int recordOffset; // -1 for a field not taken by FileOffset
    };
    const Field fields[] = {
        {"tag", kTag, 0, kTagWidth, -1},
        {"version", kVersion, 4, kVersionWidth, -1},
        {"title", kTitle, 12, kTitleWidth, -1},
        {"names", kNames, 92, kNameCount * kNameWidth, -1},
        {"flags", kFlags, 372, kFlagBytes, -1},
        {"ray-file flag", kRayFileFlag, 380, 4, rec::kRayFileFlag},
        {"int 384", kInt384, 384, 4, rec::kInt396},
        {"carried values", kCarried, 388, kCarriedCount * 4, rec::kEvenningFactor},
        {"int 404", kInt404, 404, 4, rec::kInt416},
        {"int 408", kInt408, 408, 4, rec::kLongestRay},
        {"float 412", kFloat412, 412, 4, rec::kFloat424},
        {"x0", kX0, 416, 4, rec::kX0},
        {"y0", kY0, 420, 4, rec::kY0},
        {"z0", kZ0, 424, 4, rec::kZ0},
        {"x1", kX1, 428, 4, rec::kX1},
        {"y1", kY1, 432, 4, rec::kY1},
        {"z1", kZ1, 436, 4, rec::kZ1},
        {"nx", kNx, 440, 4, rec::kNx},
        {"ny", kNy, 444, 4, rec::kNy},
        {"nz", kNz, 448, 4, rec::kNz},
        {"dx", kDx, 452, 4, rec::kDx},
        {"dy", kDy, 456, 4, rec::kDy},
        {"dz", kDz, 460, 4, rec::kDz},
        {"ray count", kRayCount, 464, 4, rec::kRayCount},
        {"ray statistics", kRayStats, 468, kRayStatCount * 4, rec::kRayStats},
        {"reserved", kReserved, 508, kReservedCount * 4, -1},
        {"model kind", kModelKind, 524, 4, rec::kModelKind},
        {"float 528", kFloat528, 528, 4, rec::kFloat524},
        {"float 532", kFloat532, 532, 4, rec::kFloat528},
    };
    // Unlike the record, the file header has no gaps: each field must begin exactly where the
    // previous one ended, and the last must end at kSize.
    int end = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, f.layout) << f.name;
        EXPECT_EQ(f.offset, end) << f.name << " does not follow the field before it";
        end = f.offset + f.width;
        // Both the first and the last byte of the record field must land on the file field's first
        // and last byte, so no mapped field can straddle a change of shift.
        if (f.recordOffset >= 0) {
            EXPECT_EQ(FileOffset(f.recordOffset), f.layout) << f.name;
            EXPECT_EQ(FileOffset(f.recordOffset + f.width - 1), end - 1) << f.name;
        }
    }
    EXPECT_EQ(end, kSize);
    EXPECT_EQ(kSize, 536);
    EXPECT_EQ(kSeventhName, 332);
    EXPECT_EQ(kFEaRms, 492);
    EXPECT_EQ(kFErRms, 504);

    // Values 12 bytes lower, the model block 4 bytes higher, past the four reserved words.
    EXPECT_EQ(FileOffset(392), 380);
    EXPECT_EQ(FileOffset(519), 507);
    EXPECT_EQ(FileOffset(520), 524);
    EXPECT_EQ(FileOffset(531), 535);
    // Record bytes before 392, such as 0, 372 and 391, and bytes from 532 on, such as 532 and
    // 1848, have no place in the file header.
    for (int outside : {0, 372, 391, 532, 1848})
        EXPECT_EQ(FileOffset(outside), -1) << outside;
    // The two mapped spans together cover exactly record bytes 392 to 531, that is 140 bytes.
    EXPECT_EQ(kValuesWidth + kModelWidth, rec::kHeaderBlockSize - rec::kRayFileFlag);

    // The names read from 2150 and 2190 come first, then the five from 92 to 212, and the one at
    // 332 last.
    const int names[kNameCount] = {2150, 2190, 92, 132, 172, 212, 332};
    for (int i = 0; i < kNameCount; ++i)
        EXPECT_EQ(kNameSources[i], names[i]) << "name " << i;
}

} // namespace
