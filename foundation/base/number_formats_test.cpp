/*
 * Tests the FM_ format functions: parsing formats and their caps, building format texts, masks,
 * limits and short texts, and output that stays the same under a C locale with a decimal comma.
 */
#include "foundation/base/number_formats.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(NumberFormats, FormatParams)
{
    struct Case {
        const char* fmt;
        int width, decimals;
    };
    // "%7d" and "" have no separator and read as 0 and 0; "%.2f" counts the separator in its width
    // of 3.
    const Case cases[] = {{"%7.3f", 7, 3}, {"%-10.2f", 10, 2}, {"%.2f", 3, 2},
                          {"%7.f", 7, 0},  {"%7d", 0, 0},      {"", 0, 0}};
    for (const Case& c : cases) {
        // Starting at -1 shows that the function writes both outputs even when the format has no
        // separator.
        int w = -1, d = -1;
        FM_GetFormatParams(c.fmt, w, d);
        EXPECT_EQ(w, c.width) << c.fmt;
        EXPECT_EQ(d, c.decimals) << c.fmt;
    }
    int w = 0, d = 0;
    // The 'e' is not stripped the way an 'f' is, so the decimals text "3e" fails StrToInt.
    EXPECT_THROW(FM_GetFormatParams("%7.3e", w, d), qvbase::EConvertError);
    EXPECT_EQ(FM_GetMinFmtValAsStr("%7.3f"), "0.001");
    EXPECT_EQ(FM_GetMinFmtValAsStr("%7d"), "1");
    EXPECT_EQ(FM_GetMinFmtValAsStr("%7.0f"), "1");
}

// Width and decimals are capped (kFmMaxWidth, kFmMaxDecimals): a format beyond them raises
// instead of overflowing or asking for gigabytes, and masks and limits of such a pair are
// those of an invalid pair.
TEST(NumberFormats, WidthAndDecimalsAreCapped)
{
    struct Case {
        const char* fmt;
        int width, decimals; // -1: raises
    };
    // "%--5.2f" leaves a width of -5 once one '-' is stripped. "%5.99999999999f" overflows int
    // inside StrToInt. "%.100f" has 100 decimals, one past the cap.
    const Case cases[] = {
        {"%99.99f", 99, 99},       {"%.99f", 100, 99},         {"%100.2f", 100, 2},
        {"%-100.0f", 100, 0},      {"%.100f", -1, -1},         {"%101.2f", -1, -1},
        {"%.2147483647f", -1, -1}, {"%2147483647.2f", -1, -1}, {"%5.99999999999f", -1, -1},
        {"%--5.2f", -1, -1},       {"%5.-2f", -1, -1},
    };
    for (const Case& c : cases) {
        int w = 0, d = 0;
        if (c.width < 0) {
            EXPECT_THROW(FM_GetFormatParams(c.fmt, w, d), qvbase::EConvertError) << c.fmt;
            // FM_GetMinFmtValAsStr lets the parser's error through.
            EXPECT_THROW(FM_GetMinFmtValAsStr(c.fmt), qvbase::EConvertError) << c.fmt;
            continue;
        }
        FM_GetFormatParams(c.fmt, w, d);
        EXPECT_EQ(w, c.width) << c.fmt;
        EXPECT_EQ(d, c.decimals) << c.fmt;
    }
    // 99 decimals give 98 zeros before the final 1.
    EXPECT_EQ(FM_GetMinFmtValAsStr("%.99f"), "0." + std::string(98, '0') + "1");

    // Width 100 with 99 decimals leaves no integer nines, only the separator and 99 nines.
    EXPECT_EQ(FM_GetFloatMask(100, 99), "." + std::string(99, '9'));
    EXPECT_EQ(FM_GetFloatMask(1000, 2), "");
    EXPECT_EQ(FM_GetFloatMask(100, 100), "");
    EXPECT_EQ(FM_GetCmnFloatMask(1000, 2), "");
    // An intPlaces of 98 yields 96 '#' and one '0' before ".00".
    EXPECT_EQ(FM_GetCmnFloatMask(100, 2), std::string(96, '#') + "0.00");
    float lo = -1, hi = -1;
    FM_GetFormatLimits(1000, 2, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    // The capped pair has limits of 0 and 0, so only zero passes.
    EXPECT_FALSE(FM_TestFloat(1.0f, 1000, 2));
    EXPECT_TRUE(FM_TestFloat(0.0f, 1000, 2));
}

TEST(NumberFormats, FormatStrings)
{
    int len = 0, dec = 0;
    FM_GetFloatFmt("12.345", len, dec);
    EXPECT_EQ(len, 6);
    EXPECT_EQ(dec, 3);
    FM_GetFloatFmt("120", len, dec);
    EXPECT_EQ(dec, 0);
    EXPECT_EQ(FM_GetFloatFmtStr(7, 3, false), "%7.3f");
    EXPECT_EQ(FM_GetFloatFmtStr(7, 3, true), "%-7.3f");
    // The width comes from the length of the whole text.
    EXPECT_EQ(FM_GetFloatFmtStr("12.345", false), "%6.3f");
}

TEST(NumberFormats, Masks)
{
    struct Case {
        int width, decimals;
        const char* mask;
        const char* common;
    };
    // (5, 0) keeps a trailing separator in both masks. (3, 3) and (5, -1) fail the decimals check.
    // (1, 0) fails only the common mask's minimum width of 2.
    const Case cases[] = {{7, 3, "999.999", "##0.000"},
                          {5, 0, "9999.", "###0."},
                          {4, 3, ".999", ".000"},
                          {3, 3, "", ""},
                          {1, 0, ".", ""},
                          {5, -1, "", ""},
                          {3, 1, "9.9", "0.0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FM_GetFloatMask(c.width, c.decimals), c.mask) << c.width << "," << c.decimals;
        EXPECT_EQ(FM_GetCmnFloatMask(c.width, c.decimals), c.common)
            << c.width << "," << c.decimals;
    }
}

TEST(NumberFormats, LimitsAndTest)
{
    float mn = -1, mx = -1;
    FM_GetFormatLimits(5, 0, mn, mx);
    EXPECT_EQ(mn, 1.0f);
    EXPECT_EQ(mx, 9999.0f);
    FM_GetFormatLimits(7, 3, mn, mx);
    EXPECT_EQ(mn, 0.001f);
    EXPECT_EQ(mx, 999.999f);
    FM_GetFormatLimits(21, 0, mn, mx);
    // Twenty nines become 1e20 as a float.
    EXPECT_EQ(mx, 1e20f);
    // Five decimals cannot fit a width of 2, so both limits are 0.
    FM_GetFormatLimits(2, 5, mn, mx);
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(mx, 0.0f);

    // 0.0005 lies below 0.001, the smallest value that three decimals show.
    EXPECT_FALSE(FM_TestFloat(0.0005f, 7, 3));
    EXPECT_TRUE(FM_TestFloat(0.001f, 7, 3));
    EXPECT_TRUE(FM_TestFloat(999.999f, 7, 3));
    EXPECT_TRUE(FM_TestFloat(-999.999f, 7, 3));
    EXPECT_FALSE(FM_TestFloat(1000.0f, 7, 3));
    EXPECT_TRUE(FM_TestFloat(0.0f, 2, 5));
    EXPECT_FALSE(FM_TestFloat(1.0f, 2, 5));
}

TEST(NumberFormats, ShortTexts)
{
    EXPECT_EQ(FM_FloatToStr0(12, 15, 3), "12.");
    EXPECT_EQ(FM_FloatToStr0(12.5, 15, 3), "12.5");
    // Eleven integer digits exceed a precision of 3, so the text takes exponent form and its zeros
    // stay.
    EXPECT_EQ(FM_FloatToStr0(1.5e10, 3, 2), "1.5E+10");

    // 0.06 rounds to one decimal because 0.6 already passes one half; 0.25 prints "0.3" because
    // FloatToStrFixed halves away from zero.
    const std::pair<double, const char*> cases[] = {{0.05, "0.05"},     {0.06, "0.1"}, {0.5, "0.5"},
                                                    {0.00123, "0.001"}, {0.25, "0.3"}, {1, ""},
                                                    {7.5, ""}};
    for (auto [v, text] : cases)
        EXPECT_EQ(FM_FloatToStr1(v), text) << v;
    EXPECT_EQ(FM_FloatToStr1(0), "0");
    const std::string tiny = FM_FloatToStr1(1e-300);
    // 302 characters: "0.", then 299 zeros, then the final 1.
    EXPECT_EQ(tiny.size(), 302u);
    EXPECT_EQ(tiny.back(), '1');

    // 1e-8 has no nonzero place within seven decimals; -0.5 and 0 lie outside (0, 1).
    const std::pair<double, int> decimals[] = {{0.05, 2}, {0.5, 1}, {1e-8, 0},     {1, 0},
                                               {-0.5, 0}, {0, 0},   {0.0000123, 5}};
    for (auto [v, n] : decimals)
        EXPECT_EQ(FM_FloatMinDecimal(v), n) << v;
}

// Numbers written by the library never follow the C locale.
TEST(NumberFormats, IndependentOfTheProcessLocale)
{
    if (!qvtest::SetCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    EXPECT_EQ(FM_FloatToStr1(0.05), "0.05");
    EXPECT_EQ(FM_FloatToStr0(12.5, 15, 3), "12.5");
    EXPECT_EQ(FM_GetFloatFmtStr(7, 3, false), "%7.3f");
    EXPECT_EQ(FM_GetFloatMask(7, 3), "999.999");
    EXPECT_EQ(FM_GetMinFmtValAsStr("%7.3f"), "0.001");
    // Under the comma locale the library still prints and reads with its own full stop.
    EXPECT_EQ(qvbase::FloatToStrFixed(1234.5678, 15, 2), "1234.57");
    EXPECT_DOUBLE_EQ(qvbase::StrToFloat("2.5"), 2.5);
    EXPECT_EQ(S_IntToStrTS(1234567), "1,234,567");
    float mn = 0, mx = 0;
    FM_GetFormatLimits(7, 3, mn, mx);
    EXPECT_EQ(mx, 999.999f);
    // Puts LC_NUMERIC back to "C" so later tests run under the usual locale; a failed EXPECT above
    // does not return, so this line still runs.
    std::setlocale(LC_NUMERIC, "C");
}
