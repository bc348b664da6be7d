// The data module's start steps, TX-curve list, point walk and value formats, on a pick table
// written here as the SRT data viewer leaves it.
#include "workers/modelbuilder/trobe_dm.h"

#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "foundation/settings/settings.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using srtstoragetest::Pick;

// Records each reported line number in call order.
class CountingProgress : public TrobeProgress
{
  public:
    void LineProgress(int lineNumber) override { lines.push_back(lineNumber); }
    std::vector<int> lines;
};

class TrobeDMTest : public ::testing::Test
{
  protected:
    // Each test gets a fresh temporary work folder.
    void SetUp() override { folder = qvtest::MakeTempDir("usrt"); }

    void WritePicks(const std::vector<Pick>& picks) { srtstoragetest::WritePicks(folder, picks); }

    void WriteInfo(const std::string& name, const std::string& xfmt, const std::string& tfmt)
    {
        srtstoragetest::WriteInfo(folder, name, xfmt, tfmt);
    }

    // A straight line of n first-arrival picks (x = x0 + i * dx).
    static void AddLine(std::vector<Pick>& picks, int line, int n, double x0, double dx,
                        int wave = 0)
    {
        // For each pick, x steps by dx, elevation drops 0.1, time is x/1000, SID is line × 10, and
        // the source is at x0 − 5 with elevation 51. The list test expects SID 50, Xs 95 and Zs 51
        // from these.
        for (int i = 0; i < n; ++i)
            picks.push_back({line, wave, x0 + i * dx, 50.0 - i * 0.1, (x0 + i * dx) / 1000.0,
                             line * 10, x0 - 5.0, 51.0});
    }

    std::string folder;
};

TEST_F(TrobeDMTest, StartStepsRefuseMissingOrEmptyData)
{
    {
        // The first module is destroyed before WritePicks, so the empty table below is opened by a
        // fresh one.
        TTrobeDM dm(folder);
        EXPECT_FALSE(dm.OpenSRTTable()) << "no pick table";
        EXPECT_FALSE(dm.ReadSRTInfo()) << "no information file";
        EXPECT_FALSE(dm.ErrorText().empty());
    }
    WritePicks({});
    TTrobeDM dm(folder);
    EXPECT_FALSE(dm.OpenSRTTable()) << "pick table without records";

    struct Case {
        const char* name;
        const char* xfmt;
        const char* tfmt;
    };
    // Each case has an empty field or an XFmt that ReadSRTInfo refuses: "%s", "%d" and "%8.2f%n".
    for (const Case& c :
         {Case{"", "%8.2f", "%7.3f"}, Case{"/data/a.srt", "", "%7.3f"},
          Case{"/data/a.srt", "%8.2f", ""}, Case{"/data/a.srt", "%s", "%7.3f"},
          Case{"/data/a.srt", "%d", "%7.3f"}, Case{"/data/a.srt", "%8.2f%n", "%7.3f"}}) {
        WriteInfo(c.name, c.xfmt, c.tfmt);
        EXPECT_FALSE(dm.ReadSRTInfo()) << c.name << " | " << c.xfmt << " | " << c.tfmt;
    }
}

TEST_F(TrobeDMTest, StartStepsReadFormatsAndLineCount)
{
    std::vector<Pick> picks;
    // Lines are written out of order; LineCount still comes out as 7, the last in LnNum order.
    AddLine(picks, 1, 10, 0.0, 10.0);
    AddLine(picks, 7, 10, 0.0, 10.0);
    AddLine(picks, 3, 10, 0.0, 10.0);
    WritePicks(picks);
    WriteInfo("/data/survey.srt", "%8.2f", "%7.3f");

    TTrobeDM dm(folder);
    ASSERT_TRUE(dm.OpenSRTTable()) << dm.ErrorText();
    EXPECT_EQ(dm.LineCount, 7);
    ASSERT_TRUE(dm.ReadSRTInfo()) << dm.ErrorText();
    EXPECT_EQ(dm.SRTName, "/data/survey.srt");
    EXPECT_EQ(dm.TFmt, "%7.3f");
    EXPECT_FLOAT_EQ(dm.MinXValue, 0.01f);

    // A second ReadSRTInfo on the same module overwrites MinXValue from the new decimals.
    WriteInfo("/data/survey.srt", "%-8.3f", "%7.3f");
    ASSERT_TRUE(dm.ReadSRTInfo());
    EXPECT_FLOAT_EQ(dm.MinXValue, 0.001f);
}

TEST_F(TrobeDMTest, CurveListTakesFirstArrivalLinesOfTenPicks)
{
    std::vector<Pick> picks;
    AddLine(picks, 1, 9, 0.0, 10.0);     // too short
    AddLine(picks, 2, 10, 200.0, 10.0);  // listed
    AddLine(picks, 3, 30, 0.0, 10.0, 2); // secondary wave: never listed
    AddLine(picks, 5, 12, 100.0, 5.0);   // listed, before line 2 by Xmin
    WritePicks(picks);                   // line 4 has no picks: too short

    TTrobeDM dm(folder);
    dm.ProgressPauseMs = 0;
    CountingProgress progress;
    dm.Progress = &progress;
    TCTXCurveList list;
    dm.CurveList = &list;
    ASSERT_TRUE(dm.OpenSRTTable());
    bool tooShort = false;
    ASSERT_TRUE(dm.BuildTXCurveList(tooShort)) << dm.ErrorText();
    EXPECT_TRUE(tooShort);
    EXPECT_EQ(progress.lines, (std::vector<int>{1, 2, 3, 4, 5}));

    ASSERT_EQ(list.size(), 2u);
    const TCTXCurve& c = list[0];
    EXPECT_EQ(c.TXNumber, 5);
    EXPECT_EQ(c.SID, 50);
    EXPECT_EQ(c.Points, 12);
    EXPECT_FLOAT_EQ(c.Xs, 95.0f);
    EXPECT_FLOAT_EQ(c.Zs, 51.0f);
    EXPECT_FLOAT_EQ(c.Xmin, 100.0f);
    EXPECT_FLOAT_EQ(c.Xmax, 155.0f);
    EXPECT_FLOAT_EQ(c.Xvc, 127.5f);
    EXPECT_EQ(c.Vo, 0.0f);
    EXPECT_EQ(c.R, 2);
    EXPECT_FALSE(c.Included);
    EXPECT_EQ(list[1].TXNumber, 2);
    EXPECT_EQ(list[1].Points, 10);
    EXPECT_FLOAT_EQ(list[1].Xmax, 290.0f);
}

TEST_F(TrobeDMTest, SecondaryWavesOnlyGiveNoList)
{
    std::vector<Pick> picks;
    AddLine(picks, 1, 30, 0.0, 10.0, 2);
    AddLine(picks, 2, 5, 0.0, 10.0, 2);
    WritePicks(picks);
    TTrobeDM dm(folder);
    dm.ProgressPauseMs = 0;
    TCTXCurveList list;
    dm.CurveList = &list;
    ASSERT_TRUE(dm.OpenSRTTable());
    bool tooShort = true;
    EXPECT_FALSE(dm.BuildTXCurveList(tooShort));
    EXPECT_FALSE(tooShort);
    EXPECT_TRUE(list.empty());
}

class PointWalkTest : public TrobeDMTest
{
  protected:
    void SetUp() override
    {
        TrobeDMTest::SetUp();
        std::vector<Pick> picks;
        AddLine(picks, 1, 1000, 0.0, 1.0);
        // 900 dense picks 0.01 apart (0 .. 8.99), then 101 picks 1 apart (9 .. 109).
        for (int i = 0; i < 1001; ++i) {
            const double x = i < 900 ? 0.01 * i : 9.0 + (i - 900);
            picks.push_back({2, 0, x, 20.0, x / 500.0});
        }
        WritePicks(picks);
        WriteInfo("/data/a.srt", "%8.2f", "%7.3f");
        // The module is made after the files are written, so its start steps find them.
        dmp = std::make_unique<TTrobeDM>(folder);
        ASSERT_TRUE(dm().OpenSRTTable());
        ASSERT_TRUE(dm().ReadSRTInfo());
    }

    // Starts the walk with the given x and collects each x until NextPoint returns false.
    std::vector<float> Walk(int line, float start)
    {
        dm().SelectTXCurve(line);
        std::vector<float> xs;
        float x = start, z = 0.0f, t = 0.0f;
        while (dm().NextPoint(x, z, t))
            xs.push_back(x);
        return xs;
    }

    TTrobeDM& dm() { return *dmp; }
    std::unique_ptr<TTrobeDM> dmp;
};

TEST_F(PointWalkTest, ThousandPicksComeBackOneByOne)
{
    dm().SelectTXCurve(1);
    float x = TrobeRewind(), z = 0.0f, t = 0.0f;
    // The first call after a rewind yields the first pick itself (z 50, t 0), and the second
    // yields x 1 with z 49.9 and t 0.001.
    ASSERT_TRUE(dm().NextPoint(x, z, t));
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(z, 50.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    ASSERT_TRUE(dm().NextPoint(x, z, t));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(z, 49.9f);
    EXPECT_FLOAT_EQ(t, 0.001f);
    EXPECT_EQ(Walk(1, TrobeRewind()).size(), 1000u);
}

TEST_F(PointWalkTest, MoreThanThousandPicksAreThinnedBySpacing)
{
    // step = 109 / 999 = 0.10911, less half an X unit: 0.10411. Dense part: 0.11, 0.22 ..
    // 8.91 (81 picks); 9 lies only 0.09 beyond, so 10, 11 .. 109 follow (100 picks).
    const std::vector<float> xs = Walk(2, TrobeRewind());
    ASSERT_EQ(xs.size(), 181u);
    EXPECT_FLOAT_EQ(xs.front(), 0.11f);
    EXPECT_FLOAT_EQ(xs[80], 8.91f);
    EXPECT_FLOAT_EQ(xs[81], 10.0f);
    EXPECT_FLOAT_EQ(xs.back(), 109.0f);
    // Every gap between taken picks is at least the 0.10411 threshold.
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_GE(xs[i] - xs[i - 1], 0.104f) << i;

    // The decision is taken again: the thin curve after the thick one is walked whole.
    const std::vector<float> thin = Walk(1, TrobeRewind());
    ASSERT_EQ(thin.size(), 1000u);
    EXPECT_FLOAT_EQ(thin.front(), 0.0f);
}

TEST_F(PointWalkTest, WalkWithoutRewindStartsAtSecondPick)
{
    // Without the rewind mark, NextPoint moves on from the pick SelectTXCurve selected, so the
    // first of the 1000 picks is skipped.
    const std::vector<float> xs = Walk(1, 0.0f);
    ASSERT_EQ(xs.size(), 999u);
    EXPECT_FLOAT_EQ(xs.front(), 1.0f);
}

TEST(TrobeFormatValue, VelocityAndXFormats)
{
    // FormatValue needs no open table, only XFmt; 'T' is not a known letter, and "%-9.1f" rounds
    // 7.26 to "7.3" after trimming.
    TTrobeDM dm(qvtest::MakeTempDir("fmt"));
    dm.XFmt = "%8.2f";
    EXPECT_EQ(dm.FormatValue('V', 987.654), "987.65");
    EXPECT_EQ(dm.FormatValue('V', 5.0), "5.00");
    EXPECT_EQ(dm.FormatValue('X', 12.3), "12.30");
    EXPECT_EQ(dm.FormatValue('X', -1234.5), "-1234.50");
    EXPECT_EQ(dm.FormatValue('T', 1.5), "");
    dm.XFmt = "%-9.1f";
    EXPECT_EQ(dm.FormatValue('X', 7.26), "7.3");
}

} // namespace
