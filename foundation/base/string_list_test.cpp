/*
 * Tests BCStringList's editing, search and sort, text conversions, file loading and saving, and
 * sections. List builds the expected lists through Add, so comparisons use the vector's
 * operator==. The file tests write fixtures into a fresh temporary directory. One test forces a
 * write failure with a file-size limit to show that a failed save keeps the old contents.
 */
#include "foundation/base/string_list.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

BCStringList List(std::initializer_list<const char*> items)
{
    BCStringList l;
    for (const char* s : items)
        l.Add(s);
    return l;
}

} // namespace

TEST(StringList, AddFindDeleteInsert)
{
    BCStringList l;
    EXPECT_EQ(l.Add("A"), 0);
    EXPECT_EQ(l.Add("b"), 1);
    EXPECT_EQ(l.IndexOf("x"), -1);
    // IndexOf matches case exactly.
    EXPECT_EQ(l.IndexOf("a"), -1);
    EXPECT_EQ(l.IndexOf_ci("a"), 0);
    // Cyrillic а finds nothing while the list holds only "A" and "b". After АБ is added, lowercase
    // аб matches it case-blind.
    EXPECT_EQ(l.IndexOf_ci("\xD0\xB0"), -1);
    l.Add("\xD0\x90\xD0\x91"); // АБ
    EXPECT_EQ(l.IndexOf_ci("\xD0\xB0\xD0\xB1"), 2);
    l.Insert(1, 2, "z");
    EXPECT_EQ(l, List({"A", "z", "z", "b", "\xD0\x90\xD0\x91"}));
    // The count of 10 is clamped, so everything after the first item goes.
    l.Delete(1, 10);
    EXPECT_EQ(l, List({"A"}));
    l.Insert(1, "end");
    l.Delete(0);
    EXPECT_EQ(l, List({"end"}));
    l.SetCapacity(50);
    l.Clear();
    EXPECT_EQ(l.GetCount(), 0);
    // Clear keeps the capacity reserved by SetCapacity.
    EXPECT_GE(l.GetCapacity(), 50);
    l.SetCount(3);
    EXPECT_EQ(l, List({"", "", ""}));
}

TEST(StringList, MoveAndRangeErrors)
{
    BCStringList l = List({"A", "B", "C", "D"});
    // Move(2, 0) puts C in front of A. Move(0, 4) uses the count as `to`, which sends the item to
    // the end.
    l.Move(2, 0);
    EXPECT_EQ(l, List({"C", "A", "B", "D"}));
    l = List({"A", "B", "C", "D"});
    l.Move(0, 2);
    EXPECT_EQ(l, List({"B", "A", "C", "D"}));
    l.Move(0, 4);
    EXPECT_EQ(l, List({"A", "C", "D", "B"}));
    try {
        l.Move(7, 0);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_THROW(l.Move(0, 9), std::out_of_range);
    // A negative start raises on this non-empty list. The same call on an empty list, further
    // below, returns -1 instead.
    EXPECT_THROW(l.FindPartial("A", -1, false, false), std::out_of_range);
    EXPECT_EQ(l, List({"A", "C", "D", "B"}));
}

TEST(StringList, FindPartialAndSort)
{
    BCStringList l = List({"abc", "bcd"});
    // With atStart the "BC" inside "ABC" is refused, so the match is "BCD" at 1. Without it, "abc"
    // at 0 matches. Case-exact, nothing matches.
    EXPECT_EQ(l.FindPartial("BC", 0, true, true), 1);
    EXPECT_EQ(l.FindPartial("BC", 0, true, false), 0);
    EXPECT_EQ(l.FindPartial("BC", 0, false, false), -1);
    EXPECT_EQ(l.FindPartial("bc", 5, false, false), -1);
    EXPECT_EQ(BCStringList().FindPartial("x", -3, false, false), -1);

    BCStringList s = List({"b", "C", "a", "\xD0\xB1", "\xD0\x90"}); // б, А
    s.Sort();
    // A plain byte sort puts uppercase Latin before lowercase and every two-byte Cyrillic item
    // after ASCII, with А (D0 90) before б (D0 B1).
    EXPECT_EQ(s, List({"C", "a", "b", "\xD0\x90", "\xD0\xB1"}));
    s.SortCI();
    // Sorting on uppercased keys interleaves the cases: a, b, C, then А before б.
    EXPECT_EQ(s, List({"a", "b", "C", "\xD0\x90", "\xD0\xB1"}));
}

TEST(StringList, Text)
{
    std::string out = "q";
    List({"x", "y"}).GetText(out);
    EXPECT_EQ(out, "qx\ny\n");
    BCStringList l = List({"old"});
    // The old item is replaced, and the empty pieces between CR and LF are dropped.
    l.BuildFromText("a\r\n\r\nb\r");
    EXPECT_EQ(l, List({"a", "b"}));
}

TEST(StringList, Files)
{
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/blank.lst", "a\r\n\r\nb\r\n");
    qvtest::WriteFile(dir + "/open.lst", "a\r\nb");
    qvtest::WriteFile(dir + "/empty.lst", "");
    qvtest::WriteFile(dir + "/five.lst", "1\r\n2\r\n3\r\n4\r\n5\r\n");

    BCStringList l = List({"keep"});
    // Unlike BuildFromText, loading keeps the blank line, so three items arrive.
    EXPECT_EQ(l.LoadFromFile(dir + "/blank.lst", true), 3);
    EXPECT_EQ(l, List({"a", "", "b"}));
    // A last line without a line end is still loaded, and clearFirst false appends.
    EXPECT_EQ(l.LoadFromFile(dir + "/open.lst", false), 2);
    EXPECT_EQ(l, List({"a", "", "b", "a", "b"}));
    EXPECT_EQ(l.LoadFromFile(dir + "/empty.lst", true), 0);
    EXPECT_TRUE(l.empty());
    l.Add("x");
    EXPECT_EQ(l.LoadFromFile(dir + "/missing.lst", true), 0);
    EXPECT_TRUE(l.empty()); // cleared even though the file is missing

    EXPECT_EQ(l.NLoadFromFile(dir + "/five.lst", 2, true), 2);
    EXPECT_EQ(l, List({"1", "2"}));
    EXPECT_EQ(l.NLoadFromFile(dir + "/five.lst", -1, true), 0);
    EXPECT_TRUE(l.empty());

    // The file holds single-byte code-page text, and loading decodes it into the UTF-8 that is
    // compared below.
    qvtest::WriteFile(dir + "/cp1251.lst", "\xEC\xEE\xE4\xE5\xEB\xFC 1\r\n"); // old code page
    EXPECT_EQ(l.LoadFromFile(dir + "/cp1251.lst", true), 1);
    EXPECT_EQ(l, List({"\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C 1"})); // модель 1

    const BCStringList w = List({"a", "", "\xD0\xB1"});
    EXPECT_TRUE(w.SaveToFile(dir + "/w.lst", false));
    // Appending writes the old text and then the lines again.
    EXPECT_TRUE(w.SaveToFile(dir + "/w.lst", true));
    EXPECT_EQ(qvtest::ReadFile(dir + "/w.lst"), "a\r\n\r\n\xD0\xB1\r\na\r\n\r\n\xD0\xB1\r\n");
    EXPECT_TRUE(BCStringList().SaveToFile(dir + "/w.lst", false));
    EXPECT_EQ(qvtest::ReadFile(dir + "/w.lst"), "");
    // A missing directory, and a directory in the file's place, both make the save fail.
    EXPECT_FALSE(w.SaveToFile(dir + "/no/such/w.lst", false));
    EXPECT_FALSE(w.SaveToFile(dir, false));
}

TEST(StringList, AFailedSaveLeavesTheOldFileWhole)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string file = dir + "/w.lst";
    qvtest::WriteFile(file, "old line\r\n");
    const BCStringList l = List({"a line longer than the writes may be"});
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "replace");
        std::string why;
        {
            // The limit holds only inside this block, so the write fails as too large and the file
            // is read back after the limit is lifted. Both replace and append must leave the old
            // line.
            qvtest::FileSizeLimit limit(16);
            EXPECT_FALSE(l.SaveToFile(file, append, &why));
        }
        EXPECT_NE(why.find("File too large"), std::string::npos) << why;
        EXPECT_EQ(qvtest::ReadFile(file), "old line\r\n");
    }
}

TEST(StringList, Sections)
{
    BCStringList l;
    l.AddSection(List({"1", "2"}), "#A");
    l.AddSection("3", "#B");
    l.AddSection("", "#E");
    l.AddSection("ignored", "");
    EXPECT_EQ(l, List({"#A", "1", "2", "#B", "3", "#E"}));

    StringVect out{"junk"};
    l.ExtractSection(out, "#A", 1);
    EXPECT_EQ(out, (StringVect{"1", "2"}));
    l.ExtractSection(out, "#B", 1);
    EXPECT_EQ(out, (StringVect{"3"}));
    l.ExtractSection(out, "#C", 1);
    EXPECT_TRUE(out.empty());
    l.ExtractSection(out, "#E", 1);
    EXPECT_TRUE(out.empty());

    std::string one = "junk";
    l.ExtractSection(one, "#A", 1);
    EXPECT_EQ(one, "1");
    l.ExtractSection(one, "#E", 1);
    EXPECT_EQ(one, "");
    one = "kept";
    l.ExtractSection(one, "", 1);
    EXPECT_EQ(one, "kept");

    BCStringList sub;
    // keyLen 0 makes every key empty, so the line after "#A" already ends the section.
    l.ExtractSection(sub, "#A", 0); // every key empty: every section empty
    EXPECT_TRUE(sub.empty());
}
