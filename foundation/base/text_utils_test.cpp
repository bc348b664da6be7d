/*
 * Tests of the S_ helpers and the qvbase text functions, driven only through their public calls:
 * each TEST feeds literal inputs and compares the result with a literal expectation. The file
 * tests write into a folder from qvtest::MakeTempDir. The key-filter test clears the qvtest
 * message log first and counts its "beep" lines, so the counts start at zero. It also installs a
 * caret source and removes it again, so the filters after that see no source.
 */
#include "foundation/base/text_utils.h"

#include "foundation/base/runtime_numbers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(TextUtils, BeforeAfterAndPadding)
{
    // Both split at the last occurrence of the character. When the character is missing, both
    // sides are empty. When it stands first or last, the side beyond it is empty.
    EXPECT_EQ(S_Before("a.b.c", '.'), "a.b");
    EXPECT_EQ(S_After("a.b.c", '.'), "c");
    EXPECT_EQ(S_Before("abc", 'x'), "");
    EXPECT_EQ(S_After("abc", 'x'), "");
    EXPECT_EQ(S_Before("/abc", '/'), "");
    EXPECT_EQ(S_After("abc/", '/'), "");
    // Padding never cuts: a text wider than the width comes back whole.
    EXPECT_EQ(S_LeftPad("12345", 3, ' '), "12345");
    EXPECT_EQ(S_LeftPad("7", 3, '0'), "007");
    EXPECT_EQ(S_RightPad("ab", 4, '.'), "ab..");
    // A negative count gives empty text.
    EXPECT_EQ(S_Space(-2, 'x'), "");
    // Only the outer quotes are added; a quote inside is not escaped.
    EXPECT_EQ(S_Quote("a\"b"), "\"a\"b\"");
    // Adjacent separators each count, so the result is three.
    EXPECT_EQ(S_CharCount("a,b,,c", ','), 3);
}

TEST(TextUtils, ThousandsSeparators)
{
    // Groups of three are counted from the right, and the minus sign stays outside them: -1234
    // gives "-1,234", and -123 gets no comma.
    const std::pair<int, const char*> cases[] = {{0, "0"},
                                                 {999, "999"},
                                                 {1000, "1,000"},
                                                 {1234567, "1,234,567"},
                                                 {2147483647, "2,147,483,647"},
                                                 {-123, "-123"},
                                                 {-1234, "-1,234"}};
    for (auto [n, text] : cases)
        EXPECT_EQ(S_IntToStrTS(n), text);
    EXPECT_EQ(S_StrToIntTS("1,234,567"), 1234567);
    // A full stop is no thousands separator here, so "1.234" is not an integer.
    EXPECT_THROW(S_StrToIntTS("1.234"), qvbase::EConvertError);
}

TEST(TextUtils, SplittingAndWrapping)
{
    // S_StrToStrArray replaces the vector ("old" is gone) and drops the empty pieces made by
    // leading, doubled and trailing delimiters.
    StringVect parts{"old"};
    S_StrToStrArray(";a;;b c;", ";", parts);
    EXPECT_EQ(parts, (StringVect{"a", "b c"}));

    // S_StrToLines appends, so "kept" stays. With width 5 the break blank stays at the end of its
    // line: "abc " has 4 characters.
    StringVect lines{"kept"};
    S_StrToLines("abc def ghi", lines, 5);
    EXPECT_EQ(lines, (StringVect{"kept", "abc ", "def ", "ghi"}));
    StringVect none;
    // A width of 1 yields no lines at all.
    S_StrToLines("abc def ghi", none, 1);
    EXPECT_TRUE(none.empty());
    StringVect hard;
    S_StrToLines("abcdefgh", hard, 3); // no break character: cut at the width
    EXPECT_EQ(hard, (StringVect{"abc", "def", "gh"}));
}

TEST(TextUtils, Listings)
{
    std::vector<int> out;
    // Blanks after the separator are skipped and ranges are inclusive. The descending "9-7" is
    // appended ascending, as 7, 8, 9.
    EXPECT_TRUE(S_ListingStrToVect("1, 3-5, 9-7", ',', out));
    EXPECT_EQ(out, (std::vector<int>{1, 3, 4, 5, 7, 8, 9}));

    std::vector<int> partial;
    // "-2" is the first bad piece: 4, appended before it, stays, and 6 is never read.
    EXPECT_FALSE(S_ListingStrToVect("4,-2,6", ',', partial));
    EXPECT_EQ(partial, (std::vector<int>{4}));
    std::vector<int> empty;
    // Empty text and a listing of bare separators both count as bad. "1-x" fails without appending
    // the 1.
    EXPECT_FALSE(S_ListingStrToVect("", ',', empty));
    EXPECT_FALSE(S_ListingStrToVect(",,", ',', empty));
    EXPECT_FALSE(S_ListingStrToVect("1-x", ',', empty));
    EXPECT_TRUE(empty.empty());
}

// One listing appends at most kListingMaxCount integers; a piece beyond the cap is a bad
// piece, refused before anything of it is appended.
TEST(TextUtils, ListingsAreCapped)
{
    struct Case {
        const char* listing;
        bool ok;
        long long count; // integers appended
        int first, last; // the first and last appended, when any
    };
    // "0-999999" is exactly the cap; "0-1000000" is one more and is refused whole. In "7,0-999999"
    // the 7 counts against the cap, so the range would reach 1000001 and only 7 stays.
    // "0-999998,5" fills the cap exactly, so the 6 after it is refused.
    const Case cases[] = {
        {"0-999999", true, 1000000, 0, 999999},
        {"999999-0", true, 1000000, 0, 999999},
        {"0-1000000", false, 0, 0, 0},
        {",0-2147483647", false, 0, 0, 0},
        {"2147483647-0", false, 0, 0, 0},
        {"7,0-999999", false, 1, 7, 7},
        {"0-999998,5", true, 1000000, 0, 5},
        {"0-999998,5,6", false, 1000000, 0, 5},
        {"2147483646-2147483647", true, 2, 2147483646, 2147483647},
    };
    for (const Case& c : cases) {
        // The two values already present let the checks see that a call appends: the size must be
        // count + 2, and out[2] is the first appended value.
        std::vector<int> out = {-1, -2}; // a listing appends: what was there stays
        EXPECT_EQ(S_ListingStrToVect(c.listing, ',', out), c.ok) << c.listing;
        ASSERT_EQ(static_cast<long long>(out.size()), c.count + 2) << c.listing;
        EXPECT_EQ(out[0], -1);
        if (c.count > 0) {
            EXPECT_EQ(out[2], c.first) << c.listing;
            EXPECT_EQ(out.back(), c.last) << c.listing;
        }
    }
}

TEST(TextUtils, DigitsAndIntegers)
{
    // The digits are counted wherever they stand: 1, 2 and 4 give 3.
    EXPECT_EQ(S_IsDigitStr("12a4"), 3);
    EXPECT_EQ(S_IsDigitStr(""), 0);
    // unsignedRange raises the upper limit to 4294967295. Text over 10 characters is refused even
    // when its value is 1, and a minus sign is refused.
    EXPECT_FALSE(S_IsStrInt32("2147483648", false));
    EXPECT_TRUE(S_IsStrInt32("2147483648", true));
    EXPECT_TRUE(S_IsStrInt32("4294967295", true));
    EXPECT_FALSE(S_IsStrInt32("4294967296", true));
    EXPECT_FALSE(S_IsStrInt32("00000000001", true)); // 11 characters
    EXPECT_FALSE(S_IsStrInt32("-1", false));
    EXPECT_FALSE(S_IsStrInt32("", true));
    // An empty name passes; each of the nine listed characters is refused after a valid "a".
    EXPECT_TRUE(S_IsValidFileName(""));
    EXPECT_TRUE(S_IsValidFileName("model 1.db"));
    for (char c : std::string("\\/:*?\"<>|"))
        EXPECT_FALSE(S_IsValidFileName(std::string("a") + c)) << c;
}

TEST(TextUtils, LineReaderDropsCarriageReturnBeforeLineFeed)
{
    // Only a carriage return directly before a line feed is dropped, so "b\rc" keeps its inner
    // one. "last" has no line feed: S_ReadLn returns false yet still delivers it, so a reader must
    // use s even on false. The call after that gives empty text.
    std::istringstream in("a\r\n\r\nb\rc\nlast");
    std::string s;
    EXPECT_TRUE(S_ReadLn(in, s));
    EXPECT_EQ(s, "a");
    EXPECT_TRUE(S_ReadLn(in, s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(S_ReadLn(in, s));
    EXPECT_EQ(s, "b\rc");
    EXPECT_FALSE(S_ReadLn(in, s));
    EXPECT_EQ(s, "last");
    EXPECT_FALSE(S_ReadLn(in, s));
    EXPECT_EQ(s, "");

    std::ostringstream out;
    S_WriteLn(out, "x");
    EXPECT_EQ(out.str(), "x\r\n");
}

TEST(TextUtils, StringFiles)
{
    const std::string dir = qvtest::MakeTempDir();
    std::string s = "junk";
    // Saving writes the string followed by CR LF.
    EXPECT_TRUE(S_SaveStringToFile(dir + "/s.txt", "x"));
    EXPECT_EQ(qvtest::ReadFile(dir + "/s.txt"), "x\r\n");
    EXPECT_TRUE(S_LoadStringFromFile(dir + "/s.txt", s));
    EXPECT_EQ(s, "x");
    // A missing file gives false and leaves s empty.
    EXPECT_FALSE(S_LoadStringFromFile(dir + "/missing.txt", s));
    EXPECT_EQ(s, "");
    // A file whose first line is empty loads as false, even with text after it.
    qvtest::WriteFile(dir + "/e.txt", "\r\nsecond\r\n");
    EXPECT_FALSE(S_LoadStringFromFile(dir + "/e.txt", s));
    EXPECT_FALSE(S_SaveStringToFile(dir + "/no/such/folder.txt", "x"));

    // A save that fails half way leaves the old file whole and says why.
    std::string why;
    {
        // Inside this block the save of "longer" must fail and report "File too large", and
        // afterwards the earlier "x\r\n" must still be whole.
        qvtest::FileSizeLimit limit(2);
        EXPECT_FALSE(S_SaveStringToFile(dir + "/s.txt", "longer", &why));
    }
    EXPECT_NE(why.find("File too large"), std::string::npos) << why;
    EXPECT_EQ(qvtest::ReadFile(dir + "/s.txt"), "x\r\n");
}

namespace
{

// rfind at position 0 is a prefix test. The count runs since the last ClearMessageLog, so the
// expected numbers below only grow.
int Beeps()
{
    int n = 0;
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.rfind("beep", 0) == 0;
    return n;
}

} // namespace

TEST(TextUtils, KeyFilters)
{
    qvtest::ClearMessageLog();
    // Each row: accepted, beeps.
    EXPECT_TRUE(S_ValidUINT('7'));
    EXPECT_TRUE(S_ValidUINT('\b'));
    EXPECT_EQ(Beeps(), 0);
    EXPECT_FALSE(S_ValidUINT('a'));
    EXPECT_EQ(Beeps(), 1);

    // The lambda captures caret by reference, so each change of caret is what the next filter
    // reads. A minus sign is accepted only at caret 0; at 5 it is refused with a beep, for
    // S_ValidFloat too.
    int caret = 0;
    qvbase::SetCaretXSource([&caret] { return caret; });
    EXPECT_TRUE(S_ValidInt('-', 1));
    caret = 5;
    EXPECT_FALSE(S_ValidInt('-', 1));
    EXPECT_EQ(Beeps(), 2);
    EXPECT_FALSE(S_ValidFloat('-', "12", '.', false));
    caret = 0;
    EXPECT_TRUE(S_ValidFloat('-', "", '.', false));
    // unsignedOnly refuses the minus sign even at the left edge.
    EXPECT_FALSE(S_ValidFloat('-', "", '.', true));
    EXPECT_EQ(Beeps(), 4);
    qvbase::SetCaretXSource(nullptr);

    // The separator is refused in empty text and after one already present, and accepted after
    // digits. The separator passed in decides which character counts: here ',' is accepted.
    EXPECT_FALSE(S_ValidFloat('.', "", '.', false));
    EXPECT_TRUE(S_ValidFloat('.', "12", '.', false));
    EXPECT_FALSE(S_ValidFloat('.', "1.2", '.', false));
    EXPECT_TRUE(S_ValidFloat(',', "12", ',', true));
    EXPECT_EQ(Beeps(), 6);

    qvtest::ClearMessageLog();
    // Control characters, and high bytes unless allowed, are refused without a beep, while
    // backspace passes. Only a refused printable character such as '*' beeps.
    EXPECT_FALSE(S_ValidFileChar('\x01', true)); // control: silent
    EXPECT_TRUE(S_ValidFileChar('\b', false));
    EXPECT_FALSE(S_ValidFileChar('\xD0', false)); // high byte: silent unless allowed
    EXPECT_TRUE(S_ValidFileChar('\xD0', true));
    EXPECT_EQ(Beeps(), 0);
    EXPECT_FALSE(S_ValidFileChar('*', true));
    EXPECT_TRUE(S_ValidFileChar('a', false));
    EXPECT_EQ(Beeps(), 1);
}

TEST(TextUtils, UpperCaseFoldsAsciiAndCyrillic)
{
    // Digits, blanks and the full stop are kept.
    EXPECT_EQ(qvbase::UpperCase("model 1.db"), "MODEL 1.DB");
    EXPECT_EQ(qvbase::UpperCase("\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C"), // модель
              "\xD0\x9C\xD0\x9E\xD0\x94\xD0\x95\xD0\x9B\xD0\xAC");                   // МОДЕЛЬ
    EXPECT_EQ(qvbase::UpperCase("\xD1\x8F\xD1\x91"), "\xD0\xAF\xD0\x81");            // яё -> ЯЁ
    // Letters outside ASCII and Cyrillic stay as they are.
    EXPECT_EQ(qvbase::UpperCase("\xC3\xA9"), "\xC3\xA9"); // é is left alone
}
