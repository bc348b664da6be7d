// The processing tree's names: captions, folders, numbers, keys and the tree file's lines.
#include "projectmanager/manager/tree_names.h"

#include <gtest/gtest.h>

namespace
{

using namespace hovtree;

// Levels 2 and 3 use different prefixes for captions and folders. Levels on either side of the
// range give empty prefixes.
TEST(TreeNames, CaptionsAndFoldersByLevel)
{
    EXPECT_EQ(NodeCaption(0, 1), "Model 1");
    EXPECT_EQ(NodeCaption(1, 2), "Observations 2");
    EXPECT_EQ(NodeCaption(2, 3), "Forward Problem 3");
    EXPECT_EQ(NodeCaption(3, 4), "Tomography Inversion 4");
    EXPECT_EQ(NodeFolderName(2, 3), "FP 3");
    EXPECT_EQ(NodeFolderName(3, 12), "IP 12");
    EXPECT_EQ(CaptionPrefix(4), "");
    EXPECT_EQ(FolderPrefix(-1), "");
}

// The zero at index 3 makes {1,2,3,0} a level-2 key and adds neither a folder nor a reference
// part. The last two checks show that a sibling {1,3,…} and another model {2,…} are not within
// {1,2,0,0}.
TEST(TreeNames, KeysGiveFoldersAndShortReferences)
{
    const THovanNodeKey fp{1, 2, 3, 0};
    EXPECT_EQ(KeyLevel(fp), 2);
    EXPECT_EQ(NodeFolder("/w/Line 7", fp), "/w/Line 7/Model 1/Observations 2/FP 3");
    EXPECT_EQ(ShortReference(fp), "1/2/3");
    EXPECT_EQ(ShortReference({4, 0, 0, 0}), "4");
    EXPECT_EQ(NodeFolder("/w/p", {1, 1, 1, 1}), "/w/p/Model 1/Observations 1/FP 1/IP 1");
    EXPECT_TRUE(KeyWithin({1, 2, 3, 0}, {1, 2, 0, 0}));
    EXPECT_TRUE(KeyWithin({1, 2, 0, 0}, {1, 2, 0, 0}));
    EXPECT_FALSE(KeyWithin({1, 3, 1, 0}, {1, 2, 0, 0}));
    EXPECT_FALSE(KeyWithin({2, 2, 0, 0}, {1, 2, 0, 0}));
}

TEST(TreeNames, NumbersOfCaptionsAndFolders)
{
    const struct {
        const char* caption;
        int number;
    } cases[] = {{"Model 1", 1},
                 {"Observations 32767", 32767},
                 {"Model 32768", -1},
                 {"Model 0", -1},
                 {"Model ", -1},
                 {"Model", -1},
                 {"Model 1a", -1},
                 {"Model -3", -1},
                 {"Forward Problem 12", 12},
                 {"Model +4", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CaptionNumber(c.caption), c.number) << c.caption;

    EXPECT_EQ(FolderNumber("Model 3", 0), 3);
    EXPECT_EQ(FolderNumber("FP 7", 2), 7);
    // Each name breaks a different rule: the prefix's case, a leading zero, trailing text, a
    // non-digit, no number, or another level's prefix.
    for (const char* name : {"model 3", "Model 03", "Model 3 old", "Model x", "Model ", "IP 1"})
        EXPECT_EQ(FolderNumber(name, 0), -1) << name;
}

TEST(TreeNames, CaptionCheckIsExactPerLevel)
{
    // The prefix must match exactly, in case, spelling and the single blank before the number.
    // Level 4 has no prefix, so nothing passes there.
    EXPECT_TRUE(IsValidCaption("Model 1", 0));
    EXPECT_TRUE(IsValidCaption("Model ", 0)); // an empty number passes the check
    EXPECT_TRUE(IsValidCaption("Tomography Inversion 2", 3));
    EXPECT_FALSE(IsValidCaption("Observation 1", 1));
    EXPECT_FALSE(IsValidCaption("observations 1", 1));
    EXPECT_FALSE(IsValidCaption("Observations 1", 0));
    EXPECT_FALSE(IsValidCaption("Observations 1x", 1));
    EXPECT_FALSE(IsValidCaption("Model  1", 0));
    EXPECT_FALSE(IsValidCaption("Model 1", 4));
}

TEST(TreeNames, TreeFileLines)
{
    // The lines mix an empty line, a jump from two tabs to five, trailing blanks, a root followed
    // by three tabs, and a line of only blanks and a tab.
    const std::vector<std::string> file = {"Model 1",
                                           "\tObservations 1",
                                           "",
                                           "\t\tForward Problem 1",
                                           "\t\t\t\t\tTomography Inversion 1",
                                           "Model 2  ",
                                           "\t\t\tObservations 4",
                                           "  \t"};
    const std::vector<TreeLine> nodes = ReadTreeLines(file);
    const std::vector<TreeLine> want = {{0, "Model 1"},           {1, "Observations 1"},
                                        {2, "Forward Problem 1"}, {3, "Tomography Inversion 1"},
                                        {0, "Model 2"},           {1, "Observations 4"}};
    EXPECT_EQ(nodes, want);
    // Writing emits exactly one tab per level, so the clamped lines come out with fewer tabs than
    // the file had.
    EXPECT_EQ(
        WriteTreeLines(want),
        (std::vector<std::string>{"Model 1", "\tObservations 1", "\t\tForward Problem 1",
                                  "\t\t\tTomography Inversion 1", "Model 2", "\tObservations 4"}));
    EXPECT_TRUE(ReadTreeLines({}).empty());
    // Input made only of blank lines gives no nodes, just like empty input.
    EXPECT_TRUE(ReadTreeLines({"", "\t"}).empty());
    // The first line is a root however far it is indented.
    EXPECT_EQ(ReadTreeLines({"\t\tModel 1"}), (std::vector<TreeLine>{{0, "Model 1"}}));
}

} // namespace
