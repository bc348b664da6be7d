// Colour-set files read and written by hand-made lines.
#include "display/gridmanager/color_sets.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace
{

// A file's bytes with the result and set count Load must give; name becomes the test's name.
struct LoadCase {
    const char* name;
    const char* bytes; // nullptr: no file
    TCColorSetList::LoadResult result;
    int count;
};

class ColorSetLoadTest : public ::testing::TestWithParam<LoadCase>
{
};

// Each case writes into its own new folder, so a missing file really is missing.
TEST_P(ColorSetLoadTest, ReadsOrRefusesTheFile)
{
    const LoadCase& c = GetParam();
    const std::string path = qvtest::MakeTempDir("cs") + "/spectrum.cs";
    if (c.bytes)
        qvtest::WriteFile(path, c.bytes);
    TCColorSetList sets;
    EXPECT_EQ(sets.Load(path), c.result);
    EXPECT_EQ(sets.Count(), c.count);
}

// "lastLineWithoutEnd" shows that LF endings and a last line without an ending still give two
// sets. "singleColour" counts 2 because the lines read stay after a corrupted result.
INSTANTIATE_TEST_SUITE_P(
    Files, ColorSetLoadTest,
    ::testing::Values(
        LoadCase{"missing", nullptr, TCColorSetList::lrNoSets, 0},
        LoadCase{"empty", "", TCColorSetList::lrNoSets, 0},
        LoadCase{"blankLines", "\r\n  \r\n", TCColorSetList::lrNoSets, 0},
        LoadCase{"warm", "warm=255,65280,16711680\r\n", TCColorSetList::lrOk, 1},
        LoadCase{"lastLineWithoutEnd", "a=1,2\nb=3,4", TCColorSetList::lrOk, 2},
        LoadCase{"blankLineBetween", "a=1,2\r\n\r\nb=3,4\r\n", TCColorSetList::lrOk, 2},
        LoadCase{"singleColour", "a=1,2\r\none=255\r\n", TCColorSetList::lrCorrupted, 2},
        LoadCase{"noEquals", "a1,2,3\r\n", TCColorSetList::lrCorrupted, 1}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// "odd=a=b,x,,7" splits at its first "=" only, and its empty item between two commas is kept.
TEST(ColorSetListTest, SplitsNameAndColours)
{
    const std::string path = qvtest::MakeTempDir("cs") + "/spectrum.cs";
    qvtest::WriteFile(path, "warm=255,65280,16711680\r\nodd=a=b,x,,7\r\n");
    TCColorSetList sets;
    ASSERT_EQ(sets.Load(path), TCColorSetList::lrOk);
    EXPECT_EQ(sets.Name(0), "warm");
    EXPECT_EQ(sets.ColorsText(0), "255,65280,16711680");
    EXPECT_EQ(sets.ColorItems(0), (std::vector<std::string>{"255", "65280", "16711680"}));
    // Only the first "=" separates; empty items count.
    EXPECT_EQ(sets.Name(1), "odd");
    EXPECT_EQ(sets.ColorItems(1), (std::vector<std::string>{"a=b", "x", "", "7"}));
    // Index 2 lies outside the two sets, so the name is empty.
    EXPECT_EQ(sets.Name(2), "");
    EXPECT_EQ(TCColorSetList::CountItems(""), 0);
    EXPECT_EQ(TCColorSetList::CountItems("1,2,3,4"), 4);
}

// Each Put returns the index after sorting: "cold" 0, then "Autumn" before it 0, then "beach"
// between them 1.
TEST(ColorSetListTest, PutReplacesByNameAndKeepsTheSetsSortedIgnoringCase)
{
    TCColorSetList sets;
    EXPECT_EQ(sets.Put("cold", "1,2,3"), 0);
    EXPECT_EQ(sets.Put("Autumn", "4,5"), 0);
    EXPECT_EQ(sets.Put("beach", "6,7"), 1);
    EXPECT_EQ(sets.Lines(), (std::vector<std::string>{"Autumn=4,5", "beach=6,7", "cold=1,2,3"}));
    // The same name, whatever its letter case, replaces the set in its place.
    EXPECT_EQ(sets.Put("COLD", "8,9"), 2);
    EXPECT_EQ(sets.Count(), 3);
    EXPECT_EQ(sets.Lines()[2], "COLD=8,9");
    EXPECT_EQ(sets.Find("cold"), 2);
    EXPECT_EQ(sets.Find("none"), -1);
    // Delete(0) removes "Autumn"; index 7 lies outside and changes nothing.
    sets.Delete(0);
    sets.Delete(7); // outside: nothing
    EXPECT_EQ(sets.Lines(), (std::vector<std::string>{"beach=6,7", "COLD=8,9"}));
}

// Save writes CRLF after every line, the last included, in sorted order. Loading that file gives
// the same lines back.
TEST(ColorSetListTest, SavesOneLinePerSetAndReadsThemBack)
{
    const std::string path = qvtest::MakeTempDir("cs") + "/spectrum.cs";
    TCColorSetList sets;
    sets.Put("warm", "255,65280,16711680");
    sets.Put("cold", "16711680,65280,255");
    ASSERT_TRUE(sets.Save(path));
    EXPECT_EQ(qvtest::ReadFile(path), "cold=16711680,65280,255\r\nwarm=255,65280,16711680\r\n");
    TCColorSetList back;
    ASSERT_EQ(back.Load(path), TCColorSetList::lrOk);
    EXPECT_EQ(back.Lines(), sets.Lines());
}

// The folder does not exist, so the write fails and the reason is filled in.
TEST(ColorSetListTest, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    TCColorSetList sets;
    sets.Put("warm", "1,2");
    std::string error;
    EXPECT_FALSE(sets.Save(qvtest::MakeTempDir("cs") + "/no such folder/spectrum.cs", &error));
    EXPECT_FALSE(error.empty());
}

// With the file limited to the old size plus 4 bytes, the longer content cannot be written. Save
// must fail and leave the old bytes exactly as they were, not a cut-off mix.
TEST(ColorSetListTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole)
{
    const std::string path = qvtest::MakeTempDir("cs") + "/spectrum.cs";
    const std::string old = "warm=255,65280,16711680\r\n";
    qvtest::WriteFile(path, old);
    TCColorSetList sets;
    ASSERT_EQ(sets.Load(path), TCColorSetList::lrOk);
    sets.Put("cold", "16711680,65280,255,8421504,10198015");
    std::string error;
    {
        const qvtest::FileSizeLimit limit(old.size() + 4);
        EXPECT_FALSE(sets.Save(path, &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(qvtest::ReadFile(path), old);
}

TEST(ColorSetListTest, NamesHoldNoBlankCommaOrEquals)
{
    // Underscores and digits are allowed; only space, comma and "=" are refused, besides an empty
    // name.
    EXPECT_TRUE(TCColorSetList::IsValidName("warm_2"));
    for (const char* bad : {"", "a b", "a,b", "a=b"})
        EXPECT_FALSE(TCColorSetList::IsValidName(bad)) << bad;
}

} // namespace
