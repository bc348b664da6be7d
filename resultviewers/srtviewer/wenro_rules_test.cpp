// The formats dialog's mask rules, the filter limits, the apparent velocity list's order and
// the recent files.
#include "resultviewers/srtviewer/wenro_rules.h"

#include "foundation/base/number_formats.h"

#include <gtest/gtest.h>

namespace
{
using namespace wenro;

TEST(WenroRules, ResolutionAndMasks)
{
    EXPECT_EQ(ResolutionDecimals(0.05), 2);
    EXPECT_EQ(AutoCoordMask(0.05), "99999.99");
    EXPECT_EQ(ResolutionDecimals(5), 0);
    EXPECT_EQ(ResolutionText(0.05), "0.050");
    EXPECT_EQ(ResolutionText(5), "5.0");
    // The printf format takes the same width and decimals as MaskParams: "99.999" is width 6 with
    // 3 decimals.
    EXPECT_EQ(FM_GetFloatFmtStr("99.999", false), "%6.3f");
    for (const char* t : {"", "0", "0.0", "-1", "abc"})
        EXPECT_EQ(ResolutionValue(t), 0.0) << t;
    EXPECT_EQ(ResolutionValue(" 0.25 "), 0.25);

    // The second case fails because 1 decimal is under the 2 that 0.05 needs, the fourth passes
    // because r of 5 skips the decimals check, and the fifth fails only on the time mask.
    struct Case {
        const char* coord;
        const char* time;
        double r;
        const char* message;
        char faulty;
    } cases[] = {
        {"99999.99", "99.999", 0.05, "", 0},
        {"999999.9", "99.999", 0.05, kResolutionMismatchText, 'C'},
        {"999", "99.999", 5, kNoPointText, 'C'},
        {"9999.", "99.999", 5, "", 0},
        {"9999.9", "99999", 5, kNoPointText, 'T'},
    };
    for (const auto& c : cases) {
        // Preset to 'x' so each case shows that the function writes faulty, 0 included.
        char faulty = 'x';
        EXPECT_EQ(CheckFormatMasks(c.coord, c.time, c.r, faulty), c.message) << c.coord;
        EXPECT_EQ(faulty, c.faulty) << c.coord;
    }
    EXPECT_TRUE(MaskCharAllowed('9'));
    EXPECT_TRUE(MaskCharAllowed('.'));
    // Backspace passes as a control character.
    EXPECT_TRUE(MaskCharAllowed('\b'));
    EXPECT_FALSE(MaskCharAllowed('8'));
}

TEST(WenroRules, FilterLimitsAndVaOrder)
{
    EXPECT_EQ(FilterLimit(7), 4);
    EXPECT_EQ(FilterLimit(1), 1);
    // Fields are sid, wave, xm: the wave 0 rows come first, sid 3 at Xm 10 before Xm 30, then sid
    // 5, then the wave 10 row.
    std::vector<VaRow> rows = {{5, 0, 20}, {3, 0, 30}, {1, 10, 5}, {3, 0, 10}};
    SortVaRows(rows);
    EXPECT_EQ(rows[0].sid, 3);
    EXPECT_EQ(rows[0].xm, 10);
    EXPECT_EQ(rows[1].sid, 3);
    EXPECT_EQ(rows[2].sid, 5);
    EXPECT_EQ(rows[3].wave, 10);
}

TEST(WenroRules, RecentFiles)
{
    std::vector<std::string> list;
    // Each new file goes first, so the tenth pushes out f1, leaving f10 down to f2.
    for (int i = 1; i <= 10; ++i)
        UpdateRecentFiles(list, "/d/f" + std::to_string(i) + ".srt");
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front(), "/d/f10.srt");
    EXPECT_EQ(list.back(), "/d/f2.srt") << "the oldest is pushed out";
    // f8 is third; it swaps with f10 rather than moving up, so f9 stays second.
    UpdateRecentFiles(list, "/d/f8.srt");
    EXPECT_EQ(list[0], "/d/f8.srt");
    EXPECT_EQ(list[2], "/d/f10.srt") << "the third changes places with the first";
    UpdateRecentFiles(list, "/d/f8.srt");
    EXPECT_EQ(list[0], "/d/f8.srt");
    EXPECT_EQ(list.size(), 9u);
    // This resolves to f9, now second; the stored spelling stays and swaps to the front.
    UpdateRecentFiles(list, "/d/sub/../f9.srt");
    EXPECT_EQ(list[0], "/d/f9.srt") << "the same file by another spelling of its path";
    EXPECT_EQ(list.size(), 9u);
    // Names that differ in case are other files: each keeps its own place.
    UpdateRecentFiles(list, "/D/F8.SRT");
    // The list is f9, f8, f10 and on, so the new name goes first and the old f8 ends third.
    EXPECT_EQ(list[0], "/D/F8.SRT");
    EXPECT_EQ(list[2], "/d/f8.srt");
    EXPECT_EQ(list.size(), 9u);
    EXPECT_TRUE(SamePath("/d/./a.srt", "/d/a.srt"));
    EXPECT_FALSE(SamePath("/d/A.srt", "/d/a.SRT"));
    EXPECT_FALSE(SamePath("/d/a.srt", "/d/b.srt"));
}

} // namespace
