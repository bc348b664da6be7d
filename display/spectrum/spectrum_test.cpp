// The colour spectrum without a window: colour look-up against values computed by hand, the
// text forms and the spectrum file written and read back, building and changing a spectrum.
#include "display/spectrum/spectrum.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// The short text form of the default spectrum: a mode (0, bands), then position,colour pairs
// joined by '-', the last colour standing alone after the top position 1000000. This gives four
// base points at 0, 333333, 666666 and 1000000, so the range 0 to 1 puts the interior values near
// 0.33 and 0.67.
const std::string kDefaultText = "0,0-65280,333333-32768,666666-16711935,1000000-8388736";

// Reports a refused text as a test failure but still returns the spectrum as it stands, so the
// caller can go on checking it.
TCSpectrum FromText(const std::string& text, float lo, float hi)
{
    TCSpectrum s;
    EXPECT_TRUE(s.SetSpectrum(text, lo, hi)) << text;
    return s;
}

// In band mode a value takes the colour of the base point at or below it, and a value outside
// VMin..VMax gives 0. For example, 0.5 lies past point 1 (0.33), so it gets 0x008000.
TEST(SpectrumLookUp, DefaultSpectrumInBandMode)
{
    const TCSpectrum s;
    ASSERT_EQ(s.Points.size(), 4u);
    struct Case {
        float v;
        TColor color;
    };
    const Case cases[] = {
        {0.0f, 0x00FF00}, {0.5f, 0x008000},
        {0.7f, 0xFF00FF}, {1.0f, 0xFF00FF}, // the last base point's colour is never shown in bands
        {-0.1f, 0},       {1.1f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.GetValueColor(c.v), c.color) << c.v;
    // A value exactly at an interior base position lies in the band that starts there.
    EXPECT_EQ(s.GetValueColor(s.GetBaseVal(1)), 0x008000);
    EXPECT_EQ(s.GetValueColor(s.GetBaseVal(2)), 0xFF00FF);
    // GetValLeftIndex gives the index of the base point that starts the value's band, clamped at
    // both ends: -5 gives 0, and 5 gives 3, the last of the four points.
    EXPECT_EQ(s.GetValLeftIndex(s.GetBaseVal(2)), 2);
    EXPECT_EQ(s.GetValLeftIndex(-5), 0);
    EXPECT_EQ(s.GetValLeftIndex(0.5f), 1);
    EXPECT_EQ(s.GetValLeftIndex(5), 3);
}

TEST(SpectrumLookUp, ContinuousModeInterpolatesEachChannelRoundingHalfUp)
{
    TCSpectrum s;
    s.Mode = 1;
    // At the range ends continuous mode gives exactly the first and last base colours, including
    // 0x800080 (8388736), which band mode never shows.
    EXPECT_EQ(s.GetValueColor(0), 0x00FF00);
    EXPECT_EQ(s.GetValueColor(1), 0x800080);
    // 0.5 lies at t = 166667 / 333333 between 0x008000 and 0xFF00FF:
    // red 255 t + 0.5 = 128.0004 -> 0x80, green 128 - 128 t + 0.5 = 64.4998 -> 0x40,
    // blue as red.
    EXPECT_EQ(s.GetValueColor(0.5f), 0x804080);

    // Halves: a channel from 0 to 1 and one from 255 to 254, half way.
    ASSERT_TRUE(s.SetSpectrum("1,0-16711680,500000-16646145,1000000-0", 0, 1));
    // The leading 1 of the text sets the mode, so the parse switches the spectrum to continuous.
    EXPECT_EQ(s.Mode, 1);
    // red 0 -> 1: 0.5 + 0.5 = 1; blue 255 -> 254: 254.5 + 0.5 = 255.
    EXPECT_EQ(s.GetValueColor(0.25f), 0xFF0001);

    // Halves that binary fractions miss: 0.35 lies at 350000 / 500000 = 0.7 of the first band
    // from 0x00FF00 to red 45, green 210, blue 85 (0x55D22D):
    // red 45 * 0.7 = 31.5 -> 32, green 255 - 45 * 0.7 = 223.5 -> 224, blue 85 * 0.7 = 59.5 -> 60.
    ASSERT_TRUE(s.SetSpectrum("1,0-65280,500000-5624365,1000000-0", 0, 1));
    // TColor holds blue in its high byte and red in its low one, so red 32, green 224 and blue 60
    // read as 0x3CE020.
    EXPECT_EQ(s.GetValueColor(0.35f), 0x3CE020);
}

TEST(SpectrumLookUp, EqualNeighbouringPositionsTakeTheLowerColour)
{
    // Two base points share the top position 1000000; at the value 1.0 both look-ups take the
    // colour of the earlier one (16711680), not the later 0.
    TCSpectrum s = FromText("1,0-255,500000-65280,1000000-16711680,1000000-0", 0, 1);
    EXPECT_EQ(s.GetContColor(1.0f), 16711680);
    EXPECT_EQ(s.GetValueColor(1.0f), 16711680);
}

TEST(SpectrumLookUp, ASpectrumThatCannotColourGivesBlack)
{
    // Replacing the mode digit with 5 keeps every base point, and the parse accepts it, but
    // neither look-up knows the mode.
    TCSpectrum unknownMode = FromText("5," + kDefaultText.substr(2), 0, 1);
    EXPECT_EQ(unknownMode.Mode, 5);
    EXPECT_EQ(unknownMode.GetValueColor(0.5f), 0);

    TCSpectrum emptied;
    // A colour that is not a number fails the parse and leaves Points empty. Every look-up in both
    // modes then gives 0, and the short text is empty.
    EXPECT_FALSE(emptied.SetSpectrum("0,0-1,500000-2,1000000-x", 0, 1));
    EXPECT_TRUE(emptied.Points.empty());
    for (std::int8_t mode : {0, 1}) {
        emptied.Mode = mode;
        for (float v : {0.0f, 0.5f, 1.0f}) {
            EXPECT_EQ(emptied.GetValueColor(v), 0);
            EXPECT_EQ(emptied.GetLineColor(v), 0);
            EXPECT_EQ(emptied.GetContColor(v), 0);
        }
    }
    EXPECT_EQ(emptied.SpectToStr(), "");
}

// The full text puts VMin and VMax with two decimals, the format and the caption before the short
// text, all split by ';'. The defaults are %-7.2f and V.
TEST(SpectrumText, DefaultSpectrumTextForms)
{
    const TCSpectrum s;
    EXPECT_EQ(s.SpectToStr(), kDefaultText);
    EXPECT_EQ(s.SpectToFullStr(), "0.00;1.00;%-7.2f;V;" + kDefaultText);
    EXPECT_EQ(s.GetColorsAsStr(), "65280,32768,16711935,8388736");
    // GetColors replaces the vector's single 7 rather than appending to it, and returns the number
    // of colours.
    std::vector<int> colors{7};
    EXPECT_EQ(s.GetColors(colors), 4);
    EXPECT_EQ(colors, (std::vector<int>{65280, 32768, 16711935, 8388736}));
}

TEST(SpectrumText, ShortTextRoundTripKeepsEveryBasePoint)
{
    // Two interior points share the position 123457, and positions need not be round. The text
    // still comes back character for character, mode 1 included.
    const std::string text = "1,0-255,123457-65280,123457-1,999000-16711680,1000000-0";
    const TCSpectrum s = FromText(text, 10, 20);
    EXPECT_EQ(s.SpectToStr(), text);
    TCSpectrum back;
    ASSERT_TRUE(back.SetSpectrum(s.SpectToStr(), s.VMin, s.VMax));
    EXPECT_EQ(back.Points, s.Points);
    EXPECT_EQ(back.Mode, 1);
}

TEST(SpectrumText, FullTextRoundTripKeepsRangeFormatAndCaption)
{
    // SetFmtStr stores %8.1f as %-8.1f. A caption holding the field separator, as "a;b" does, also
    // reads back unchanged.
    TCSpectrum s = FromText("0,0-255,250000-65280,600000-16711680,1000000-0", 1500, 6000);
    s.SetFmtStr("%8.1f");
    for (const std::string caption : {"Velocity", "", "a;b"}) {
        s.Caption = caption;
        TCSpectrum back;
        ASSERT_TRUE(back.SetSpectrum(s.SpectToFullStr())) << s.SpectToFullStr();
        EXPECT_EQ(back.VMin, 1500);
        EXPECT_EQ(back.VMax, 6000);
        EXPECT_EQ(back.FmtStr, "%-8.1f");
        EXPECT_EQ(back.Caption, caption);
        EXPECT_EQ(back.Points, s.Points);
    }
}

TEST(SpectrumText, MalformedTextsAreRefused)
{
    // Each text breaks one rule: at least three base points, positions from exactly 0 to exactly
    // 1000000 and never decreasing, colours within 0..16777215, and a numeric mode.
    const char* const bad[] = {
        "0,0-255,1000000-65280",                          // two base points
        "0,0-255,500000-65280,999999-16711680",           // does not end at the top
        "0,5-255,500000-65280,1000000-16711680",          // does not start at 0
        "0,0-255,600000-65280,500000-1,1000000-16711680", // positions decrease
        "0,0-255,500000-65280,1000000-16777216",          // beyond plain RGB
        "0,0-255,500000-,1000000-1",                      // no colour
        "0,0-255,500000-1,1000001-1",                     // beyond the top
        "x,0-255,500000-1,1000000-1",                     // no mode
    };
    for (const char* text : bad) {
        TCSpectrum s;
        EXPECT_FALSE(s.SetSpectrum(text, 0, 1)) << text;
    }
    // The range must hold the bands in the format.
    TCSpectrum s;
    // With two decimals, a zero range, or 0.02 spread over three bands (0, 0.0067, 0.0133, 0.02,
    // printing 0.00, 0.01, 0.01, 0.02), gives base values that print alike, so both are refused.
    EXPECT_FALSE(s.SetSpectrum(kDefaultText, 1, 1));
    EXPECT_FALSE(s.SetSpectrum(kDefaultText, 0, 0.02f));
}

TEST(SpectrumText, FullTextRefusesFormatsThatAreNoSingleConversion)
{
    TCSpectrum s;
    EXPECT_FALSE(s.SetSpectrum("0.00;1.00;%n;V;" + kDefaultText));
    EXPECT_FALSE(s.SetSpectrum("0.00;1.00;%s%s;V;" + kDefaultText));
    EXPECT_FALSE(s.SetSpectrum("0.00;1.00;%-7.2f;V"));
    EXPECT_FALSE(s.SetSpectrum("0,00;1.00;%-7.2f;V;" + kDefaultText));
    EXPECT_EQ(s.FmtStr, "%-7.2f");
    EXPECT_EQ(s.Caption, "V");
    // Whole numbers are accepted for the range fields.
    EXPECT_TRUE(s.SetSpectrum("2;4;%-6.1f;Vp;" + kDefaultText));
    EXPECT_EQ(s.FmtStr, "%-6.1f");
    EXPECT_EQ(s.Caption, "Vp");
    EXPECT_EQ(s.VMin, 2);
    EXPECT_EQ(s.VMax, 4);
}

TEST(SpectrumText, FormatIsLeftJustifiedAndMustBeOneConversion)
{
    TCSpectrum s;
    // SetFmtStr inserts the '-' flag after '%' when it is missing, and keeps a format that already
    // has it.
    s.SetFmtStr("%7.3f");
    EXPECT_EQ(s.FmtStr, "%-7.3f");
    s.SetFmtStr("%-5.1f");
    EXPECT_EQ(s.FmtStr, "%-5.1f");
    // Every rejected format throws std::invalid_argument with the same message and keeps the last
    // format that was taken.
    for (const char* bad : {"abc", "%s", "", "%n", "%7.2f%s"}) {
        try {
            s.SetFmtStr(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "TCSpectrum: Empty format string.");
        }
    }
    EXPECT_EQ(s.FmtStr, "%-5.1f");
}

TEST(SpectrumText, ValuesPrintInTheFormat)
{
    TCSpectrum s;
    // GetBaseValAsStr clamps the index (-4 gives the first value, 9 the last) and carries no
    // padding. GetValAsStr pads to the format's width of seven and prints 7, above VMax, as 1.00.
    EXPECT_EQ(s.GetBaseValAsStr(1), "0.33");
    EXPECT_EQ(s.GetBaseValAsStr(-4), "0.00");
    EXPECT_EQ(s.GetBaseValAsStr(9), "1.00");
    EXPECT_EQ(s.GetValAsStr(0.5f), "0.50   ");
    EXPECT_EQ(s.GetValAsStr(7), "1.00   ");
    s.SetFmtStr("%#-5.0f");
    EXPECT_EQ(s.GetBaseValAsStr(3), "1");
}

TEST(SpectrumText, InteriorValueMustLieBetweenItsNeighboursAndPrintUnlikeThem)
{
    // IsValid(i, v) accepts a value for an interior point only strictly between its neighbours and
    // printing unlike both. 0.665 prints 0.67 like point 2, and 0.334 prints 0.33 like point 1.
    // End indices are refused here.
    const TCSpectrum s; // 0.00, 0.33, 0.67, 1.00
    EXPECT_TRUE(s.IsValid(1, 0.5f));
    EXPECT_FALSE(s.IsValid(1, 0.7f));
    EXPECT_FALSE(s.IsValid(1, 0.0f));
    // Between the neighbours, but printed like the upper one.
    EXPECT_FALSE(s.IsValid(1, 0.665f));
    EXPECT_FALSE(s.IsValid(2, 0.334f));
    EXPECT_FALSE(s.IsValid(0, 0.1f));
    EXPECT_FALSE(s.IsValid(3, 0.9f));
}

TEST(SpectrumFile, SaveWritesOneLineThatLoadReadsBack)
{
    // Save writes VMin and VMax with three decimals, then the short text, ending in CR LF. No
    // format or caption is written.
    const std::string path = qvtest::MakeTempDir() + "/spectrum.sp";
    const TCSpectrum s;
    std::string error;
    ASSERT_TRUE(s.Save(path, &error)) << error;
    EXPECT_EQ(qvtest::ReadFile(path), "0.000;1.000;" + kDefaultText + "\r\n");

    // Load replaces the range, mode and points the spectrum held before.
    TCSpectrum other = FromText("1,0-1,500000-2,1000000-3", 5, 9);
    ASSERT_TRUE(other.Load(path));
    EXPECT_EQ(other.VMin, 0);
    EXPECT_EQ(other.VMax, 1);
    EXPECT_EQ(other.Mode, 0);
    EXPECT_EQ(other.SpectToStr(), kDefaultText);

    TCSpectrum wide = FromText("1,0-1,500000-2,1000000-3", 1500.25f, 6000.5f);
    ASSERT_TRUE(wide.Save(path));
    EXPECT_EQ(qvtest::ReadFile(path), "1500.250;6000.500;1,0-1,500000-2,1000000-3\r\n");
    ASSERT_TRUE(other.Load(path));
    EXPECT_EQ(other.Points, wide.Points);
    EXPECT_EQ(other.VMax, 6000.5f);
}

TEST(SpectrumFile, BadFilesAreRefused)
{
    // A missing file, a line with too few fields, an unparsable number or a bad short text each
    // make Load fail.
    const std::string dir = qvtest::MakeTempDir();
    TCSpectrum s;
    EXPECT_FALSE(s.Load(dir + "/missing.sp"));
    const char* const bad[] = {"",
                               "0;1",
                               "0;1;0",
                               "0;1;0-255",
                               "a;1;"
                               "0,0-1,5-2,1000000-3",
                               "0;1;0,0-1,500000-2"};
    for (const char* line : bad) {
        qvtest::WriteFile(dir + "/bad.sp", std::string(line) + "\r\n");
        EXPECT_FALSE(s.Load(dir + "/bad.sp")) << line;
    }
    std::string error;
    // A folder that cannot be opened makes Save fail and fill the error text.
    EXPECT_FALSE(s.Save(dir + "/no/such/folder/s.sp", &error));
    EXPECT_FALSE(error.empty());
}

TEST(SpectrumFile, AFailedSaveLeavesTheOldFileWhole)
{
    const std::string path = qvtest::MakeTempDir() + "/spectrum.sp";
    const std::string old = "0.000;1.000;" + kDefaultText + "\r\n";
    qvtest::WriteFile(path, old);
    TCSpectrum nine;
    ASSERT_TRUE(nine.SetSpectrum(1500.0f, 6000.0f)); // a longer line than the old one
    std::string error;
    {
        // Within the scope of the limit object, set 8 bytes past the old line, saving the longer
        // nine-band line fails. The file still holds the old line, and once the limit is gone the
        // same save succeeds.
        const qvtest::FileSizeLimit limit(old.size() + 8);
        EXPECT_FALSE(nine.Save(path, &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(qvtest::ReadFile(path), old);
    ASSERT_TRUE(nine.Save(path));
    EXPECT_NE(qvtest::ReadFile(path), old);
}

TEST(SpectrumFile, ColourListFillsAtMostSeventeenEntries)
{
    const std::string path = qvtest::MakeTempDir() + "/colors.txt";
    std::string line;
    for (int i = 1; i <= 20; ++i) {
        if (i > 1)
            line += ',';
        line += std::to_string(i * 1000);
    }
    qvtest::WriteFile(path, line + "\r\n");

    TCSpectrum s;
    s.ColorBuf.fill(-1);
    // A count of 18 is refused before ColorBuf is touched. A count of 17 fills entries 0..16 from
    // the twenty-number line.
    EXPECT_FALSE(s.ReadColors(path, 18));
    EXPECT_EQ(s.ColorBuf[0], -1);
    EXPECT_FALSE(s.ReadColors(path + ".missing", 3));
    ASSERT_TRUE(s.ReadColors(path, 17));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(s.ColorBuf[static_cast<std::size_t>(i)], (i + 1) * 1000);

    qvtest::WriteFile(path, "1,2\r\n");
    // A line too short for the count, or one holding a negative number, fails; entry 1 still holds
    // 2000 from the earlier read.
    EXPECT_FALSE(s.ReadColors(path, 3));
    qvtest::WriteFile(path, "1,2,-3\r\n");
    EXPECT_FALSE(s.ReadColors(path, 3));
    EXPECT_EQ(s.ColorBuf[1], 2000);

    // A colour-list file builds a spectrum.
    qvtest::WriteFile(path, "255,65280,16711680,0\r\n");
    // A count of 3 means three bands and so four colours from the file. The range form spaces them
    // evenly over 0..3, while the values form puts base 2 at 5.
    ASSERT_TRUE(s.SetSpectrum(path, 3, 0.0f, 3.0f));
    EXPECT_EQ(s.GetColorsAsStr(), "255,65280,16711680,0");
    const float values[] = {0, 1, 5, 6};
    ASSERT_TRUE(s.SetSpectrum(path, 3, values));
    EXPECT_NEAR(s.GetBaseVal(2), 5, 1e-5);
}

TEST(SpectrumColors, ReplaceColorsTakesOnlyPlainRgbValues)
{
    TCSpectrum s;
    // ReplaceColors needs at least as many colours as base points (four here), each within
    // 0..16777215. A refusal leaves the spectrum unchanged, and a longer list is cut to four.
    EXPECT_FALSE(s.ReplaceColors("1,2,3"));
    EXPECT_FALSE(s.ReplaceColors("1,2,3,-1"));
    EXPECT_FALSE(s.ReplaceColors("1,2,3,4294967295"));
    EXPECT_FALSE(s.ReplaceColors("1,2,x,4"));
    EXPECT_EQ(s.SpectToStr(), kDefaultText);
    ASSERT_TRUE(s.ReplaceColors("1,2,3,16777215,99"));
    EXPECT_EQ(s.GetColorsAsStr(), "1,2,3,16777215");
    // What the text form writes it reads back.
    TCSpectrum back;
    ASSERT_TRUE(back.SetSpectrum(s.SpectToStr(), 0, 1));
    EXPECT_EQ(back.Points, s.Points);
}

TEST(SpectrumBuild, BuiltInSpectrumHasNineEqualBands)
{
    TCSpectrum s;
    s.Mode = 1;
    // The range-only build makes nine equal bands with ten colours, and resets Mode to bands.
    ASSERT_TRUE(s.SetSpectrum(1500.0f, 6000.0f));
    EXPECT_EQ(s.Mode, 0);
    EXPECT_EQ(s.GetStripes(), 9);
    EXPECT_EQ(s.VMin, 1500);
    EXPECT_EQ(s.VMax, 6000);
    EXPECT_EQ(s.Points.front().Pos, 0);
    EXPECT_EQ(s.Points.back().Pos, TCSpectrum::Scale);
    // Point 3 sits at 3/9 of 1000000, which is 333333.
    EXPECT_EQ(s.Points[3].Pos, 333333);
    EXPECT_EQ(s.GetColorsAsStr(), "60652,3014613,8454016,6998636,2201104,5739421,6317211,12925609,"
                                  "7103746,6642536");
    // Bands too narrow for the format, or no range, leave the spectrum as it was.
    const std::string before = s.SpectToStr();
    // A range of 0.05 cannot print nine bands apart with two decimals, a reversed range has no
    // width, two colours are too few, and the values must rise. None of these calls changes the
    // text or the range.
    EXPECT_FALSE(s.SetSpectrum(0.0f, 0.05f));
    EXPECT_FALSE(s.SetSpectrum(2.0f, 1.0f));
    EXPECT_FALSE(s.SetSpectrum(0.0f, 1.0f, std::vector<int>{1, 2}));
    const float descending[] = {0, 2, 1, 3};
    const int colors[] = {1, 2, 3, 4};
    EXPECT_FALSE(s.SetSpectrum(3, descending, colors));
    EXPECT_EQ(s.SpectToStr(), before);
    EXPECT_EQ(s.VMin, 1500);
}

TEST(SpectrumBuild, ValuesAndColoursGiveTheBasePoints)
{
    TCSpectrum s;
    const float values[] = {10, 12, 19, 20};
    const int colors[] = {1, 2, 3, 4};
    ASSERT_TRUE(s.SetSpectrum(3, values, colors));
    // Each position is the value's share of the range scaled to 1000000: in 10..20, 12 gives
    // 200000 and 19 gives 900000.
    EXPECT_EQ(s.SpectToStr(), "0,0-1,200000-2,900000-3,1000000-4");
    ASSERT_TRUE(s.SetSpectrum(0.0f, 2.0f, std::vector<int>{5, 6, 7}));
    EXPECT_EQ(s.SpectToStr(), "0,0-5,500000-6,1000000-7");
}

TEST(SpectrumChange, ChangeEndBandsMovesOnlyTheEnds)
{
    TCSpectrum s; // format step 0.01
    const float v1 = s.GetBaseVal(1), v2 = s.GetBaseVal(2);
    const std::string before = s.SpectToStr();
    // ChangeEndBands sets new ends while keeping the interior values. An end must print apart from
    // its interior neighbour: v2 + 0.01 is accepted, while v2 + 0.009 and v1 - 0.01 are refused.
    EXPECT_FALSE(s.ChangeEndBands(v1 - 0.01f, 2)); // exactly one step below is too close
    EXPECT_FALSE(s.ChangeEndBands(-1, v2 + 0.01f - 0.001f));
    EXPECT_EQ(s.SpectToStr(), before);

    ASSERT_TRUE(s.ChangeEndBands(-1, v2 + 0.01f)); // exactly one step above is enough
    EXPECT_EQ(s.VMin, -1);
    EXPECT_EQ(s.VMax, v2 + 0.01f);
    // The interior positions are recomputed for the new range, so a base value may move by up to
    // one position step, (VMax - VMin) / Scale.
    const float tolerance = (s.VMax - s.VMin) / TCSpectrum::Scale;
    EXPECT_NEAR(s.GetBaseVal(1), v1, tolerance);
    EXPECT_NEAR(s.GetBaseVal(2), v2, tolerance);
    EXPECT_EQ(s.GetColorsAsStr(), "65280,32768,16711935,8388736");
}

TEST(SpectrumChange, RebuildAdjustAndScale)
{
    TCSpectrum s;
    // The interior values do not fit: spread evenly.
    ASSERT_TRUE(s.Rebuild(0.5f, 0.8f));
    EXPECT_EQ(s.VMin, 0.5f);
    EXPECT_EQ(s.VMax, 0.8f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s.GetBaseVal(i), 0.5f + 0.1f * static_cast<float>(i), 1e-6) << i;
    EXPECT_EQ(s.GetColorsAsStr(), "65280,32768,16711935,8388736");

    s = TCSpectrum();
    float lo = 0, hi = 0;
    EXPECT_FALSE(s.Adjust(0.2f, 0.995f, lo, hi)); // inside the range: nothing to do
    // Adjust widens only the side that falls outside the range. -1 lies below 0, so VMin becomes
    // -1.01, while 0.5 lies inside, so VMax stays 1. The interior value 0.333 is kept.
    ASSERT_TRUE(s.Adjust(-1, 0.5f, lo, hi));
    EXPECT_FLOAT_EQ(lo, -1.01f);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(s.VMin, lo);
    EXPECT_NEAR(s.GetBaseVal(1), 0.333333f, 3e-6);

    TCSpectrum t = FromText(kDefaultText, 1, 4);
    std::vector<float> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(t.GetBaseVal(i));
    // ScaleValues multiplies the range and base values by the factor; as the next lines show, a
    // factor of -1 changes nothing.
    t.ScaleValues(2);
    EXPECT_EQ(t.VMin, 2);
    EXPECT_EQ(t.VMax, 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(t.GetBaseVal(i), 2 * before[static_cast<std::size_t>(i)], 1e-5) << i;
    t.ScaleValues(-1);
    EXPECT_EQ(t.VMin, 2);

    // Values out of order are refused.
    const float values[] = {0, 3, 2, 4};
    // A null pointer leaves that part of the spectrum as it is. Values out of order make Change
    // fail.
    EXPECT_FALSE(t.Change(values, nullptr));
    const int colors[] = {9, 8, 7, 6};
    ASSERT_TRUE(t.Change(nullptr, colors));
    EXPECT_EQ(t.GetColorsAsStr(), "9,8,7,6");
}

TEST(SpectrumCopy, CopiesKeepPointsRangeFormatAndCaption)
{
    TCSpectrum s = FromText("1,0-1,250000-2,500000-3,1000000-4", 2, 7);
    s.SetFmtStr("%6.3f");
    s.Caption = "Velocity";
    const TCSpectrum copy(s);
    EXPECT_EQ(copy.SpectToFullStr(), s.SpectToFullStr());

    TCSpectrum target;
    target.DrawRect = TRect(1, 2, 3, 4);
    // Assignment carries the points, range, format and caption, but leaves the target's DrawRect
    // as it was.
    target = s;
    EXPECT_EQ(target.SpectToFullStr(), s.SpectToFullStr());
    EXPECT_EQ(target.DrawRect.right, 3);

    TCSpectrum pointsOnly;
    // SetSpectrum(&s) copies the points and the range, but keeps this spectrum's own format and
    // caption.
    pointsOnly.SetSpectrum(&s);
    EXPECT_EQ(pointsOnly.SpectToStr(), s.SpectToStr());
    EXPECT_EQ(pointsOnly.VMax, 7);
    EXPECT_EQ(pointsOnly.FmtStr, "%-7.2f");
    EXPECT_EQ(pointsOnly.Caption, "V");
}

} // namespace

namespace
{

TEST(SpectrumText, NumbersKeepTheFullStopWhateverTheLocale)
{
    // Under a locale with a decimal comma, parsing, the full text and Save still use a full stop.
    // The locale is set back to C at the end so later tests run as usual.
    if (!qvtest::SetCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma here";
    TCSpectrum s;
    ASSERT_TRUE(s.SetSpectrum("0.50;1.50;%-7.2f;V;" + kDefaultText));
    EXPECT_EQ(s.VMin, 0.5f);
    EXPECT_EQ(s.SpectToFullStr(), "0.50;1.50;%-7.2f;V;" + kDefaultText);
    const std::string path = qvtest::MakeTempDir() + "/comma.sp";
    ASSERT_TRUE(s.Save(path));
    EXPECT_EQ(qvtest::ReadFile(path), "0.500;1.500;" + kDefaultText + "\r\n");
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
