/*
 * Checks the horizon table name helpers against empty files in fresh temporary folders. It also
 * checks the integer list round trip, and both branches of SetHintProperties with concrete values.
 */
#include "model/project/shared_functions.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

TEST(SharedFunctions, HorizonTableNames)
{
    EXPECT_EQ(GetHrzDbName(21), "hrzn21.db");

    struct Case {
        std::vector<const char*> files;
        int n;
        const char* name;
    };
    // Each case lists the files to create, the expected identifier n and the expected name.
    const Case cases[] = {
        {{"hrzn21.db"}, 21, "hrzn21.db"},
        {{"hrzn24.db"}, -11, ""},
        {{"hrzn21.db", "hrzn31.db"}, -10, ""},
        {{}, -10, ""},
        {{"hrzn0.db"}, -11, ""},
        {{"hrzn993.db"}, 993, "hrzn993.db"},
        {{"hrzn994.db"}, -11, ""},
        {{"hrzn.db"}, -11, ""},
        {{"hrznab.db"}, -11, ""},
        {{"HRZN12.DB", "model.db", "hrzn13.dbf", "xhrzn21.db"}, 12, "HRZN12.DB"},
    };
    // Each case gets its own folder so that files from earlier cases do not count as extra
    // matches. Both overloads must return the same name.
    for (const Case& c : cases) {
        const std::string dir = qvtest::MakeTempDir("hrz");
        for (const char* f : c.files)
            qvtest::WriteFile(dir + "/" + f, "");
        int n = 0;
        EXPECT_EQ(FindHrzDbFile(dir, n), c.name);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(FindHrzDbFile(dir), c.name);
    }
}

TEST(SharedFunctions, IntegerLists)
{
    // v starts non-empty to show that StrToIntVect clears it.
    std::vector<int> v{9};
    EXPECT_TRUE(StrToIntVect("1,2,,3", v));
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(StrToIntVect("1,a,3", v));
    // The failure keeps 1, the integer before "a".
    EXPECT_EQ(v, (std::vector<int>{1}));
    EXPECT_TRUE(StrToIntVect("", v));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(IntVectToStr({4, 5}), "4,5");
    EXPECT_EQ(IntVectToStr({}), "");
    // Negative numbers and zero survive the round trip through text.
    EXPECT_TRUE(StrToIntVect(IntVectToStr({-3, 0, 21}), v));
    EXPECT_EQ(v, (std::vector<int>{-3, 0, 21}));
}

TEST(SharedFunctions, HintProperties)
{
    TCHintInfo h;
    SetHintProperties(h, 300, 1920, 2500);
    EXPECT_EQ(h.HintMaxWidth, 300);
    EXPECT_EQ(h.ReshowTimeout, 10);
    EXPECT_EQ(h.HideTimeout, 10000);
    SetHintProperties(h, 0, 1920, 2500);
    EXPECT_EQ(h.HintMaxWidth, 1920);
    EXPECT_EQ(h.ReshowTimeout, 0);
    EXPECT_EQ(h.HideTimeout, 2500);
}
