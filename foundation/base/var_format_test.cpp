/*
 * Checks that Parse accepts only the intended format shapes and that FormatVarValue matches
 * snprintf byte for byte over a grid of formats and values. It also checks integer rounding and
 * clamping, empty output for bad formats, and the round trip through ToString.
 */
#include "foundation/base/var_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

TEST(VarFormat, AcceptsOnlyOneFixedOrIntegerConversion)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The refused rows cover each rule: a missing '%', text around the conversion, other
    // conversions, a length modifier, a '*' width, three digits, a repeated flag, '#' with 'd',
    // and upper-case 'F'.
    const Case cases[] = {
        {"%7.3f", true},    {"%6.3f", true},    {"%5d", true},      {"%.2f", true},
        {"%7.f", true},     {"%f", true},       {"%-10.2f", true},  {"%+08.3f", true},
        {"% 5d", true},     {"%#7.0f", true},   {"7.3f", false},    {"", false},
        {"%", false},       {"%7.3e", false},   {"%s", false},      {"%n", false},
        {"%7.3f%s", false}, {"X=%7.3f", false}, {"%7.3f ", false},  {"%7.3lf", false},
        {"%*d", false},     {"%100f", false},   {"%7.100f", false}, {"%--7.3f", false},
        {"%#5d", false},    {"%7.3F", false},   {"%%", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidVarFormat(c.text), c.valid) << c.text;
}

// Our writer must give printf's text (C locale) for every format it accepts.
TEST(VarFormat, WritesWhatPrintfWrites)
{
    const char* fixed[] = {"%7.3f", "%6.3f", "%5.2f", "%-10.2f", "%+08.3f", "% .1f", "%#7.0f",
                           "%.0f",  "%f",    "%7.f",  "%010.4f", "%-+9.2f", "%3.5f"};
    // The values sit near rounding edges (0.0005 and 0.00049), include inexact decimals (2.675)
    // and negative zeros (-0.0, -0.0001), and 1e20 gives a wide result.
    const double values[] = {0.0,   -0.0,  12.5,    -12.5, 0.0005,   0.00049,  1234567.891,
                             2.675, 0.125, -0.0001, 1e-9,  99999.99, -3.14159, 1e20};
    char buf[256];
    for (const char* f : fixed)
        for (double v : values) {
            std::snprintf(buf, sizeof buf, f, v);
            EXPECT_EQ(FormatVarValue(f, v), buf) << f << " " << v;
        }
    const char* ints[] = {"%5d", "%-6d", "%+d", "%05d", "% d", "%.3d", "%8.4d"};
    const long long ivalues[] = {0, 7, -7, 123456, -42};
    for (const char* f : ints)
        for (long long n : ivalues) {
            // snprintf gets an int, which %d needs, while FormatVarValue gets the same value as a
            // double.
            std::snprintf(buf, sizeof buf, f, static_cast<int>(n));
            EXPECT_EQ(FormatVarValue(f, static_cast<double>(n)), buf) << f << " " << n;
        }
}

TEST(VarFormat, IntegerFormatGetsTheRoundedValue)
{
    // Halves round away from zero in both directions, 1e30 clamps to the long long maximum, and
    // NaN writes 0.
    EXPECT_EQ(FormatVarValue("%5d", 2.5), "    3");
    EXPECT_EQ(FormatVarValue("%5d", -2.5), "   -3");
    EXPECT_EQ(FormatVarValue("%d", 1999.6), "2000");
    EXPECT_EQ(FormatVarValue("%d", 1e30), "9223372036854775807");
    EXPECT_EQ(FormatVarValue("%d", std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(VarFormat, InvalidFormatWritesNothing)
{
    EXPECT_EQ(FormatVarValue("%s", 1.0), "");
    EXPECT_EQ(FormatVarValue("%7.3f%n", 1.0), "");
    EXPECT_EQ(FormatVarValue("7.3f", 1.0), "");
}

TEST(VarFormat, ParsedFormatWritesBackTheSameText)
{
    // The round trip holds only for texts whose flags are in ToString's order: '-', '+', ' ', '0',
    // '#'.
    for (const char* f : {"%7.3f", "%-+10.2f", "%05d", "%.0f", "%f", "%#3.0f"}) {
        const auto p = TCVarFormat::Parse(f);
        ASSERT_TRUE(p) << f;
        EXPECT_EQ(p->ToString(), f);
    }
    EXPECT_EQ(TCVarFormat::Parse("%7.3f")->Decimals(), 3);
    EXPECT_EQ(TCVarFormat::Parse("%f")->Decimals(), 6);
    EXPECT_EQ(TCVarFormat::Parse("%5d")->Decimals(), 0);
}
