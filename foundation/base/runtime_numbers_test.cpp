/*
 * Pins the number rules of runtime_numbers: strict 32-bit integer reads, float reads tied to the
 * process decimal separator, fixed formatting that switches to exponent form, and half-to-even
 * rounding that saturates. The float test changes the process-wide separator and sets it back to
 * the full stop at its end, so the tests after it see the usual separator.
 */
#include "foundation/base/runtime_numbers.h"

#include <gtest/gtest.h>

#include <limits>

using qvbase::EConvertError;

TEST(RuntimeNumbers, StrToIntAcceptsSignAndBlanksOnly)
{
    EXPECT_EQ(qvbase::StrToInt("  -12"), -12);
    EXPECT_EQ(qvbase::StrToInt("+7"), 7);
    EXPECT_EQ(qvbase::StrToInt("2147483647"), std::numeric_limits<int>::max());
    EXPECT_EQ(qvbase::StrToInt("-2147483648"), std::numeric_limits<int>::min());
    // Each bad text fails for its own reason: empty, a sign alone, a trailing letter, an inner
    // blank, one past the 32-bit maximum, a hex prefix and a trailing blank. StrToFloat, by
    // contrast, accepts the blanks around " 1.25 ".
    for (const char* bad : {"", "-", "3e", "1 2", "2147483648", "0x10", "12 "})
        EXPECT_THROW(qvbase::StrToInt(bad), EConvertError) << bad;
}

TEST(RuntimeNumbers, StrToFloatUsesTheProcessSeparator)
{
    EXPECT_DOUBLE_EQ(qvbase::StrToFloat(" 1.25 "), 1.25);
    EXPECT_DOUBLE_EQ(qvbase::StrToFloat("-2.5E3"), -2500);
    EXPECT_THROW(qvbase::StrToFloat("1,25"), EConvertError);
    EXPECT_THROW(qvbase::StrToFloat("abc"), EConvertError);
    // Switching the separator flips which of "1,25" and "1.25" is accepted, so it must be restored
    // or later tests would read with the comma.
    qvbase::SetDecimalSeparator(',');
    EXPECT_DOUBLE_EQ(qvbase::StrToFloat("1,25"), 1.25);
    EXPECT_THROW(qvbase::StrToFloat("1.25"), EConvertError);
    qvbase::SetDecimalSeparator('.');
}

TEST(RuntimeNumbers, FixedFormatting)
{
    struct Case {
        double v;
        int precision, digits;
        const char* text;
    };
    // Precision and decimals act separately: {123.456, 4, 2} keeps four significant digits, 123.5,
    // then fills the two decimals with a zero to give "123.50". {0.06, 3, 1} rounds at the single
    // decimal to "0.1".
    const Case cases[] = {
        {0.00123, 3, 3, "0.001"},
        {0.05, 4, 2, "0.05"},
        {0.06, 3, 1, "0.1"},
        {12.0, 15, 3, "12.000"},
        {0.125, 15, 2, "0.13"}, // an exact half goes away from zero
        {-0.125, 15, 2, "-0.13"},
        {2.5, 15, 0, "3"},
        {-0.001, 15, 2, "0.00"}, // no sign on a text that shows zero
        {0, 5, 2, "0.00"},
        {9.996, 15, 2, "10.00"},
        {123456.789, 4, 2, "1.235E+05"}, // integer part longer than the precision
        {123.456, 4, 2, "123.50"},       // precision limits the digits, zeros fill the decimals
        {1e20, 3, 0, "1E+20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvbase::FloatToStrFixed(c.v, c.precision, c.digits), c.text) << c.v;
}

TEST(RuntimeNumbers, BankersRound)
{
    // Only exact halves go to the even neighbour: 2.5 gives 2 and -1.5 gives -2. 2.4999 and 2.5001
    // go to the nearest integer, and ±1e300 pin at the 64-bit limits.
    const std::pair<double, long long> cases[] = {
        {0.5, 0},    {1.5, 2},   {2.5, 2}, {-0.5, 0},          {-1.5, -2},         {2.4999, 2},
        {2.5001, 3}, {-2.6, -3}, {7, 7},   {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
    for (auto [v, r] : cases)
        EXPECT_EQ(qvbase::Round(v), r) << v;
}
