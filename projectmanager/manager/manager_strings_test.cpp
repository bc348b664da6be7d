/*
 * Checks the string table through its public functions. Ids must be unique and every entry found
 * by lookup, while gaps and out-of-range ids give empty text. Selected texts must match character
 * for character, double blanks and misspellings included, and the filling overload must substitute
 * a value literally.
 */
#include "projectmanager/manager/manager_strings.h"

#include <gtest/gtest.h>

#include <set>

TEST(HovanStrings, IdsAreUniqueAndEveryTextIsFound)
{
    std::set<int> seen;
    for (const THovanString& s : HovanStrings()) {
        // insert's second member is false for an id already seen, and the streamed id names the
        // duplicate.
        EXPECT_TRUE(seen.insert(s.id).second) << s.id;
        EXPECT_FALSE(s.text.empty()) << s.id;
        EXPECT_EQ(HovanString(s.id), s.text);
    }
    // Gaps inside the table (15, 41, 47, 65, 66, 73, 74) are mixed with ids beyond either end.
    for (int absent : {0, 1, 15, 41, 47, 65, 66, 73, 74, 77, -1})
        EXPECT_EQ(HovanString(absent), "") << absent;
}

// The texts users and the manager's callers rely on, blanks and spellings as they stand.
TEST(HovanStrings, TextsAsTheUserReadsThem)
{
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {11, "LOADING DATA ..."},
        {19, "Error creating  Processing Tree support database."},
        {20, "Error copying primary model from temporary starage."},
        {22, "Processing Tree file is corrupted.\nInavlid node name:\n\"%s\"    "},
        {25, "Confirm deleting project  \"%s\".\n All project data will be lost."},
        {43, "There is a running Quorvel-RZ module. Project manager will stay active until all "
             "modules are shut down."},
        {54, "Added at rebuilding Processing Tree  "},
        {57, "Error running the text editor."},
        {58, "Error launching the %s  module."},
        {59, "Quorvel-RZ Project Manager"},
        {60, "Quorvel-RZ Project Manager  [%s]"},
        {62, "Cannot find or open registered file. "},
        {64, "Processing Tree with %d nodes is successfully restored. "},
        {70, "There are extraneous folders or files in Working directory. It is strongly "
             "recommended to remove them. "},
        {72, "Error launching the %s  utility."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HovanString(c.id), c.text) << c.id;
}

TEST(HovanStrings, AValueFillsTheTextAndIsNeverAFormat)
{
    EXPECT_EQ(HovanString(60, "Line 7"), "Quorvel-RZ Project Manager  [Line 7]");
    // A value holding placeholders must come out verbatim, which shows the replacement runs once
    // and never as a format.
    EXPECT_EQ(HovanString(60, "a%sb{}%d"), "Quorvel-RZ Project Manager  [a%sb{}%d]");
    EXPECT_EQ(HovanString(72, "SELK"), "Error launching the SELK  utility.");
    // Id 59 has no placeholder, so the value is ignored.
    EXPECT_EQ(HovanString(59, "x"), "Quorvel-RZ Project Manager");
    // A number is passed as text and fills "%d".
    EXPECT_EQ(HovanString(64, "7"), "Processing Tree with 7 nodes is successfully restored. ");
}
