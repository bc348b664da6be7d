#include "platform/os/text_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qvos;

TEST(TextFile, Utf8IsKeptAndCp1251IsConverted)
{
    const std::string dir = qvtest::MakeTempDir("text");
    // "Профиль 1" in UTF-8 and in Windows-1251, both with CR LF line ends.
    qvtest::WriteFile(dir + "/u.txt",
                      "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x84\xD0\xB8\xD0\xBB\xD1\x8C 1\r\nx\r\n");
    qvtest::WriteFile(dir + "/w.txt", "\xCF\xF0\xEE\xF4\xE8\xEB\xFC 1\r\nx\r\n");
    const std::vector<std::string> want = {"Профиль 1", "x"};
    EXPECT_EQ(ReadTextLines(dir + "/u.txt").value(), want);
    EXPECT_EQ(ReadTextLines(dir + "/w.txt").value(), want);
    EXPECT_FALSE(ReadTextLines(dir + "/missing.txt").has_value());
}

TEST(TextFile, Cp1251TableEdges)
{
    EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9\x88\xC0\xFF"), "Ёё№€Ая");
    EXPECT_EQ(Utf8ToCp1251("Ёё№€Ая z"), "\xA8\xB8\xB9\x88\xC0\xFF z");
    EXPECT_EQ(Utf8ToCp1251("中"), "?");
    // A byte-order mark is not part of the text.
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                         "abc"),
              "abc");
}

TEST(TextFile, ValidUtf8)
{
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true}, {"\xD0\x9F", true},  {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
        {"\xD0", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextFile, WritesCrLfAndReadsBack)
{
    const std::string path = qvtest::MakeTempDir("text") + "/out.txt";
    ASSERT_TRUE(WriteTextLines(path, {"a b", "", "Ж"}));
    EXPECT_EQ(qvtest::ReadFile(path), "a b\r\n\r\n\xD0\x96\r\n");
    EXPECT_EQ(ReadTextLines(path).value(), (std::vector<std::string>{"a b", "", "Ж"}));
    ASSERT_TRUE(WriteTextLines(path, {"x"}, false));
    EXPECT_EQ(qvtest::ReadFile(path), "x\n");
    // A last line without its line end is still a line.
    qvtest::WriteFile(path, "one\r\ntwo");
    EXPECT_EQ(ReadTextLines(path).value(), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(WriteTextLines(qvtest::TempRoot() + "/no/such/folder/f.txt", {"x"}));
    // A first line that starts with U+FEFF (read from a file whose mark stood after a CR)
    // is not taken for a byte-order mark when read again.
    const std::vector<std::string> marked = {"\xEF\xBB\xBF,=1", "b"};
    ASSERT_TRUE(WriteTextLines(path, marked));
    EXPECT_EQ(ReadTextLines(path).value(), marked);
}

// A user who links a file elsewhere keeps the link; the file it names gets the new text.
TEST(TextFile, WritesThroughALinkAndKeepsIt)
{
    const std::string dir = qvtest::MakeTempDir("link");
    qvtest::WriteFile(dir + "/target.txt", "keep");
    ASSERT_EQ(::symlink((dir + "/target.txt").c_str(), (dir + "/out.fix").c_str()), 0);
    ASSERT_TRUE(WriteTextFile(dir + "/out.fix", "new"));
    EXPECT_EQ(qvtest::ReadFile(dir + "/target.txt"), "new");
    struct stat st {
    };
    ASSERT_EQ(::lstat((dir + "/out.fix").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(TextFile, WriterKeepsModeAndTellsWhy)
{
    const std::string dir = qvtest::MakeTempDir("text");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {
    };
    ASSERT_TRUE(WriteTextFile(dir + "/new.txt", "a"));
    ASSERT_EQ(::stat((dir + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
    ASSERT_EQ(::chmod((dir + "/new.txt").c_str(), 0600), 0);
    ASSERT_TRUE(WriteTextLines(dir + "/new.txt", {"b"}));
    ASSERT_EQ(::stat((dir + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(qvtest::ReadFile(dir + "/new.txt"), "b\r\n");

    std::string why;
    EXPECT_FALSE(WriteTextLines(dir + "/no/such/f.txt", {"x"}, true, &why));
    EXPECT_NE(why.find(dir + "/no/such/f.txt"), std::string::npos) << why;
}
