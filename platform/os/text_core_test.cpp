/*
 * Checks the text_core helpers case by case: ParseInt and ParseInt32 against the whole-text rule
 * and their type limits, the real-number parsers twice (under the default locale and, when one can
 * be set, under a locale with a decimal comma), and the case and separator helpers.
 */
#include "platform/os/text_core.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace
{

// One ParseInt input with its expected result; nullopt marks a text that must be refused.
struct IntCase {
    const char* text;
    std::optional<long long> value;
};

TEST(TextCore, ParseIntTakesTheWholeTextOnly)
{
    // Covers surrounding white space, a lone '+', a doubled sign, trailing text, a decimal point,
    // a hex prefix, and the long long maximum with the value one past it.
    const IntCase cases[] = {
        {"42", 42},
        {"  -17\t", -17},
        {"+8", 8},
        {"\r\n7 ", 7},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"+-3", std::nullopt},
        {"12x", std::nullopt},
        {"1 2", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvos::ParseInt(c.text), c.value) << '"' << c.text << '"';
    // ParseInt32 holds to int range: 2147483648 fits long long yet fails here. The minimum is
    // spelled -2147483647 - 1 so that no literal leaves int range.
    EXPECT_EQ(qvos::ParseInt32("2147483647"), 2147483647);
    EXPECT_EQ(qvos::ParseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(qvos::ParseInt32("-2147483648"), -2147483647 - 1);
}

struct RealCase {
    const char* text;
    std::optional<double> value;
};

void ExpectReals()
{
    // Shared by both real-number tests, so the same expectations must hold whatever the numeric
    // locale.
    const RealCase cases[] = {
        {"2.5", 2.5},
        {" -0.125 ", -0.125},
        {"+1e3", 1000.0},
        {".5", 0.5},
        {"3", 3.0},
        {"", std::nullopt},
        {"2,5", std::nullopt},
        {"2.5m", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvos::ParseDouble(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(qvos::ParseFloat("0.1"), 0.1f);
    EXPECT_EQ(qvos::ParseFloat("1e39"), std::nullopt); // beyond float, though a double
    EXPECT_EQ(qvos::ParseFloat("1,5"), std::nullopt);
}

TEST(TextCore, ParseRealsUseTheFullStop)
{
    ExpectReals();
}

TEST(TextCore, ParseRealsIgnoreACommaLocale)
{
    // When no comma locale exists on the machine the test is skipped, not failed.
    if (!qvtest::SetCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    // Confirms the C library really uses a comma now; without it the second run would prove
    // nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ExpectReals();
    // Puts the numeric locale back so later tests run under "C"; EXPECT failures in ExpectReals do
    // not abort, so this still runs after them.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(TextCore, CaseAndSeparators)
{
    EXPECT_TRUE(qvos::EqualNoCase("Model.DB", "model.db"));
    EXPECT_FALSE(qvos::EqualNoCase("model.db", "model.dbf"));
    EXPECT_LT(qvos::CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(qvos::CompareNoCase("b", "A"), 0);
    // Equal prefixes: the shorter text sorts first.
    EXPECT_LT(qvos::CompareNoCase("ab", "AB_"), 0);
    EXPECT_EQ(qvos::ToLowerAscii("FNs_Xr"), "fns_xr");
    EXPECT_EQ(qvos::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(qvos::StripTrailingSeparators("/a/b//"), "/a/b");
    EXPECT_EQ(qvos::StripTrailingSeparators("c:\\x\\"), "c:\\x");
    // A path of separators only keeps one.
    EXPECT_EQ(qvos::StripTrailingSeparators("///"), "/");
    EXPECT_EQ(qvos::StripTrailingSeparators(""), "");
}

} // namespace
