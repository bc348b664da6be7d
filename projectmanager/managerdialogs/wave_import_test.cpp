// Which user wave lists may join a wave list: every refused case would make a list that the
// project refuses at its next opening.
#include "projectmanager/managerdialogs/wave_import.h"

#include "model/project/waves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Row {
    int id;
    int color;
};

// The first row has identifier 0 and colour 0x123456, and CanImportWaves skips it, so each case
// lists only secondary rows and the last case shows that this colour may be reused.
TCurveAttrVect FileOf(const std::vector<Row>& secondary)
{
    TCurveAttrVect file;
    TCurveDrawAttr first;
    first.ID = 0;
    first.NodeColor = 0x123456; // the file's own first wave stays behind
    file.push_back(first);
    for (const Row& r : secondary) {
        TCurveDrawAttr a;
        a.ID = r.id;
        a.NodeColor = r.color;
        file.push_back(a);
    }
    return file;
}

struct Case {
    const char* what;
    std::vector<Row> rows;
    bool accepted;
};

TEST(CanImportWaves, RefusesRowsThatWouldMakeAnUnloadableWaveList)
{
    TCQV2Waves list; // the first-arrival wave, colour 0xFF0000
    ASSERT_EQ(list.size(), 1u);
    // The colours are read from the list rather than written out, so the cases follow whatever the
    // default list holds.
    const int sel = list.SelColor;
    const int def = list.DefColor;
    const int first = list[0].NodeColor;
    // Rows are {identifier, colour}: identifier 23 is horizon 2, kind 3, and identifier 10 is
    // horizon 1, kind 0.
    const std::vector<Case> cases = {
        {"two distinct secondary waves", {{23, 0x00AA00}, {10, 0x0000AA}}, true},
        {"the first wave of the file alone", {}, false},
        {"the selection colour", {{10, 0x00AA00}, {20, sel}}, false},
        {"the default colour", {{10, def}}, false},
        {"the list's first-arrival colour", {{10, 0x00AA00}, {20, first}}, false},
        {"a repeated identifier", {{10, 0x00AA00}, {10, 0x0000AA}}, false},
        {"a repeated colour", {{10, 0x00AA00}, {20, 0x00AA00}}, false},
        {"identifier 0", {{10, 0x00AA00}, {0, 0x0000AA}}, false},
        {"a negative identifier", {{-10, 0x00AA00}}, false},
        // Identifiers no wave can have: a kind above 3, horizon 0 or a horizon above 99.
        {"a kind above head converted", {{14, 0x00AA00}}, false},
        {"horizon 0", {{3, 0x00AA00}}, false},
        {"horizon 100", {{1000, 0x00AA00}}, false},
        {"the last horizon's head converted wave", {{993, 0x00AA00}}, true},
        {"the file's dropped first-wave colour", {{10, 0x123456}}, true},
    };
    // The case's text is streamed into the failure message, so a failing case is named.
    for (const Case& c : cases)
        EXPECT_EQ(CanImportWaves(FileOf(c.rows), list), c.accepted) << c.what;
}

TEST(CanImportWaves, RefusesWhatTheListAlreadyHolds)
{
    TCQV2Waves list;
    // The inserted wave is read back at index 1, after the first-arrival wave, and is given a
    // colour the cases can clash with.
    list.Insert(10);
    list[1].NodeColor = 0x00AA00;
    // Refused on the identifier the list already holds, even though the colour is new.
    EXPECT_FALSE(CanImportWaves(FileOf({{10, 0x0000AA}}), list));
    // Refused on the colour alone.
    EXPECT_FALSE(CanImportWaves(FileOf({{20, 0x00AA00}}), list));
    // Accepted once both the identifier and the colour are new.
    EXPECT_TRUE(CanImportWaves(FileOf({{20, 0x0000AA}}), list));
}

TEST(IsUserWaveFileForm, TakesNineIntegersAWaveAndThreeForTheList)
{
    // first and wave hold nine integers each and tail holds three, so {first, wave, tail} is the
    // accepted shape that the cases vary.
    const std::string first = "0,0,1,5,16711680,0,16777215,1,1";
    const std::string wave = "10,0,1,5,43520,0,12632256,1,1";
    const std::string tail = "255,13357268,20";
    struct FormCase {
        const char* what;
        std::vector<std::string> lines;
        bool accepted;
    };
    // An empty line fails because it is not nine integers, and a single line fails on the two-line
    // minimum before any parsing.
    const std::vector<FormCase> cases = {
        {"an exported file", {first, wave, tail}, true},
        {"blanks around the numbers", {first, " 10 , 0,1,5,43520,0,12632256,1, 1", tail}, true},
        {"the list line missing", {first, wave}, false},
        {"one line", {tail}, false},
        {"a wave of eight numbers", {first, "10,0,1,5,43520,0,12632256,1", tail}, false},
        {"a wave of ten numbers", {first, wave + ",7", tail}, false},
        {"a word in a wave", {first, "10,0,1,five,43520,0,12632256,1,1", tail}, false},
        {"an empty item", {first, "10,,1,5,43520,0,12632256,1,1", tail}, false},
        {"an empty line", {first, "", wave, tail}, false},
        {"a list line of two numbers", {first, wave, "255,13357268"}, false},
        {"a list line of four numbers", {first, wave, tail + ",1"}, false},
    };
    for (const FormCase& c : cases)
        EXPECT_EQ(IsUserWaveFileForm(c.lines), c.accepted) << c.what;
}

} // namespace
