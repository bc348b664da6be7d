// The control record: its checks, clamps and the write-back of the outcome.
#include "control_record.h"
#include "fixtures.h"
#include "run_failure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace yembotest;

namespace
{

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

    PutText(record, 2312, "n");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(GetText(record, 2312, 2), "N");
}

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
    big.nx = 30, big.ny = 30;
    big.rays = {};
    TestRay a, b;
    a.first = b.first = 1;
    a.codes = b.codes = {Code(7, 10, true)};
    big.rays = {a, b};
    WriteBytes("run.cel", CellFileBytes(big));
    for (int i : {452, 456, 460})
        PutI32(record, i, 1);
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 205);
    PutI32(record, 1820, 11);
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 215);
}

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
    EXPECT_EQ(GetText(record, 2368, 13), std::string(8, '@'));
}

} // namespace
