// The compare settings: their texts, the colour of a deviation, the legend, and the keys kept
// in the common settings.
#include "viewers/inversionviewer/compare_settings.h"

#include "foundation/settings/ini_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace rudge;

namespace
{

// The colours TComparePrm and LoadCompareSettings give by default. Prm leaves the colours as they
// are, so CompareColor with a Prm yields these.
constexpr std::int32_t kLE = 0x80FFFF;
constexpr std::int32_t kLT = 11058901;
constexpr std::int32_t kGT = 9555104;

TComparePrm Prm(bool relative, float epsA, float epsR)
{
    TComparePrm p;
    p.Relative = relative;
    p.EpsilonA = epsA;
    p.EpsilonR = epsR;
    return p;
}

// A settings file in a new temporary folder. The odd-values test takes one per case, so that only
// the key that case writes is present.
qvset::IniFile FreshIni()
{
    return qvset::IniFile(qvtest::MakeTempDir("ini") + "/common2.set");
}

} // namespace

// The absolute text takes the format's width and decimals plus one, and pads nothing. "%5.2f"
// gives three decimals, turning 76.8114... into "76.811"; "%5d" has no decimals, so 7.26 becomes
// "7.3".
TEST(CompareTexts, AbsoluteTakesOneMorePlaceAndDecimalThanTheVFormat)
{
    struct Case {
        const char* format;
        double x;
        const char* text;
    };
    const Case cases[] = {
        {"%5.2f", 100.0, "100.000"},
        {"%5.2f", -100.0, "-100.000"},
        {"%5.2f", 0.005, "0.005"},
        {"%5.2f", 76.81145747868608, "76.811"},
        {"%5.2f", 82.46211251235321, "82.462"},
        {"%8.3f", 1.5, "1.5000"},
        {"%6.0f", 12.34, "12.3"},
        {"%5d", 7.26, "7.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.x));
        EXPECT_EQ(FormatAbsolute(c.format, c.x), c.text);
    }
}

// Relative texts keep two decimals whatever the format. FormatEpsilon takes 'R' for the relative
// tolerance and any other letter, such as 'x', for the absolute one.
TEST(CompareTexts, RelativeDeviationAndTolerancesFollowTheMeasure)
{
    EXPECT_EQ(FormatRelative(-5.0), "-5.00");
    EXPECT_EQ(FormatRelative(10.0), "10.00");
    EXPECT_EQ(FormatRelative(0.05), "0.05");
    EXPECT_EQ(FormatRelative(123.456), "123.46");

    const TComparePrm abs = Prm(false, 0.005f, 0.05f);
    const TComparePrm rel = Prm(true, 0.005f, 0.05f);
    EXPECT_EQ(FormatDeviation(abs, "%5.2f", -0.2), "-0.200");
    EXPECT_EQ(FormatDeviation(rel, "%5.2f", -0.2), "-0.20");
    EXPECT_EQ(FormatEpsilon(abs, "%5.2f", 'A'), "0.005");
    EXPECT_EQ(FormatEpsilon(abs, "%5.2f", 'R'), "0.05");
    EXPECT_EQ(FormatEpsilon(abs, "%5.2f", 'x'), "0.005");
    EXPECT_EQ(CurrentEpsilonText(abs, "%5.2f"), "0.005");
    EXPECT_EQ(CurrentEpsilonText(rel, "%5.2f"), "0.05");
    EXPECT_EQ(MeasureName(abs), "dV");
    EXPECT_EQ(MeasureName(rel), "rV");
}

TEST(CompareColors, ThreeDomainsAroundTheToleranceOfTheMeasure)
{
    struct Case {
        bool relative;
        float d;
        std::int32_t color;
    };
    // dV with ε 0.1, rV with ε 5 (per cent); the bounds belong to the middle domain.
    const Case cases[] = {
        {false, 0.05f, kLE}, {false, -0.2f, kLT}, {false, 0.3f, kGT}, {false, 0.1f, kLE},
        {false, -0.1f, kLE}, {false, 0.0f, kLE},  {true, 4.9f, kLE},  {true, -5.0f, kLE},
        {true, -5.5f, kLT},  {true, 6.0f, kGT},   {true, 0.3f, kLE},
    };
    // Each case builds its own Prm with the colours at their defaults, so the expected colour
    // names only the domain.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.relative) + " " + std::to_string(c.d));
        EXPECT_EQ(CompareColor(Prm(c.relative, 0.1f, 5.0f), c.d), c.color);
    }
}

// LE leaves blank the room that the legend's less-or-equal sign covers. Eps follows the measure:
// 0.1 absolute under "%5.2f" reads "0.100", and 0.05 relative reads "0.05".
TEST(CompareLegend, NamesTheMeasureAndShowsTheTolerance)
{
    const TLegendTexts abs = LegendTexts(Prm(false, 0.1f, 0.05f), "%5.2f");
    EXPECT_EQ(abs.LE, "|dV|     e");
    EXPECT_EQ(abs.LT, "dV < -e");
    EXPECT_EQ(abs.GT, "dV > e");
    EXPECT_EQ(abs.Eps, "e = 0.100");
    const TLegendTexts rel = LegendTexts(Prm(true, 0.1f, 0.05f), "%5.2f");
    EXPECT_EQ(rel.LE, "|rV|     e");
    EXPECT_EQ(rel.GT, "rV > e");
    EXPECT_EQ(rel.Eps, "e = 0.05");
}

// With no RUDGE section, the absolute tolerance is the precision passed, here 0.005, and the
// relative one is 0.05.
TEST(CompareSettingsFile, MissingSectionReadsTheDefaults)
{
    const qvset::IniFile ini = FreshIni();
    TComparePrm p;
    LoadCompareSettings(p, ini, 0.005);
    EXPECT_EQ(p.ClrLE, 0x80FFFF);
    EXPECT_EQ(p.ClrLT, 11058901);
    EXPECT_EQ(p.ClrGT, 9555104);
    EXPECT_FALSE(p.Relative);
    EXPECT_FLOAT_EQ(p.EpsilonA, 0.005f);
    EXPECT_FLOAT_EQ(p.EpsilonR, 0.05f);
}

// ClrLT, left at its default, is written too. Colours go out as decimal integers and the
// tolerances as their texts, which read back to the same values.
TEST(CompareSettingsFile, WritesIntegersAndToleranceTextsThatReadBack)
{
    qvset::IniFile ini = FreshIni();
    TComparePrm p = Prm(true, 0.25f, 1.5f);
    p.ClrLE = 255;
    p.ClrGT = 0x123456;
    SaveCompareSettings(p, ini, "%5.2f");
    const qvset::IniFile back(ini.FileName());
    EXPECT_EQ(back.ReadString("RUDGE", "ClrLE", "-"), "255");
    EXPECT_EQ(back.ReadString("RUDGE", "ClrLT", "-"), "11058901");
    EXPECT_EQ(back.ReadString("RUDGE", "ClrGT", "-"), std::to_string(0x123456));
    EXPECT_EQ(back.ReadString("RUDGE", "Relative", "-"), "1");
    EXPECT_EQ(back.ReadString("RUDGE", "EpsilonA", "-"), "0.250");
    EXPECT_EQ(back.ReadString("RUDGE", "EpsilonR", "-"), "1.50");
    TComparePrm q;
    LoadCompareSettings(q, back, 0.005);
    EXPECT_EQ(q.ClrLE, 255);
    EXPECT_EQ(q.ClrGT, 0x123456);
    EXPECT_TRUE(q.Relative);
    EXPECT_FLOAT_EQ(q.EpsilonA, 0.25f);
    EXPECT_FLOAT_EQ(q.EpsilonR, 1.5f);
}

TEST(CompareSettingsFile, OddValuesReadAsTheUserWouldExpect)
{
    struct Case {
        const char* key;
        const char* value;
        bool relative;
        float epsA;
        float epsR;
    };
    // Any non-zero "Relative" is true; a tolerance that is no number, negative or infinite
    // falls back to its default.
    const Case cases[] = {
        {"Relative", "7", true, 0.005f, 0.05f},    {"Relative", "yes", false, 0.005f, 0.05f},
        {"EpsilonA", "-1", false, 0.005f, 0.05f},  {"EpsilonA", "0,3", false, 0.005f, 0.05f},
        {"EpsilonR", "inf", false, 0.005f, 0.05f}, {"EpsilonR", "2", false, 0.005f, 2.0f},
    };
    // "yes" reads as false, and "0,3", with a decimal comma, falls back to the default.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        qvset::IniFile ini = FreshIni();
        ini.WriteString("RUDGE", c.key, c.value);
        TComparePrm p;
        LoadCompareSettings(p, ini, 0.005);
        EXPECT_EQ(p.Relative, c.relative);
        EXPECT_FLOAT_EQ(p.EpsilonA, c.epsA);
        EXPECT_FLOAT_EQ(p.EpsilonR, c.epsR);
    }
}

// Skipped where no decimal-comma locale can be set. The numeric locale is put back to "C" before
// reading, so only the written texts are under test.
TEST(CompareSettingsFile, TolerancesKeepTheFullStopUnderACommaLocale)
{
    if (!qvtest::SetCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma here";
    qvset::IniFile ini = FreshIni();
    SaveCompareSettings(Prm(false, 0.005f, 0.05f), ini, "%5.2f");
    std::setlocale(LC_NUMERIC, "C");
    const qvset::IniFile back(ini.FileName());
    EXPECT_EQ(back.ReadString("RUDGE", "EpsilonA", "-"), "0.005");
    EXPECT_EQ(back.ReadString("RUDGE", "EpsilonR", "-"), "0.05");
}
