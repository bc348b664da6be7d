/*
 * Google Test cases for the wave list: the default entry, Load's checks on colours and
 * identifiers, the Save/Load round trip, type names and kind selectors, the list queries, and
 * reading the external attribute file. Two helpers collect identifiers and write a project list
 * file that already carries its trailing list-level line.
 */
#include "model/project/waves.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace
{

std::vector<int> Ids(const TCQV2Waves& w)
{
    // Returns the identifiers in the list's stored order, so tests can check ordering as well as
    // content.
    std::vector<int> ids;
    w.GetWaveIDs(ids);
    return ids;
}

void WriteWaveList(const std::string& dir, const std::string& body)
{
    // Appends the list-level line that Load expects after the waves. The last case of
    // LoadChecksColoursAndIdentifiers writes a file without it and expects a refusal.
    qvtest::WriteFile(dir + "/qv2waves.wl2", body + "255,13357268,20\r\n");
}

} // namespace

TEST(Waves, DefaultListHoldsTheFirstArrivalOnly)
{
    TCQV2Waves w;
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].GetAsString(), "0,0,1,5,16711680,0,16777215,1,1");
    // The extra copy makes the list longer, so the Load below must reset it to the single default
    // entry for a folder with no file.
    w.push_back(w[0]);
    ASSERT_TRUE(w.Load(qvtest::MakeTempDir("nowl")));
    EXPECT_EQ(Ids(w), (std::vector<int>{0}));
    EXPECT_EQ(w.GetNumOfSecondary(), 0);
}

TEST(Waves, LoadChecksColoursAndIdentifiers)
{
    const std::string dir = qvtest::MakeTempDir("wl");
    TCQV2Waves w;
    // The identifiers come out of order but the colours 3, 1 and 2 are distinct, so Load accepts
    // the file and returns it sorted.
    WriteWaveList(dir, "11,0,1,5,3,0,0,1,1\r\n0,0,1,5,1,0,0,1,1\r\n10,0,1,5,2,0,0,1,1\r\n");
    ASSERT_TRUE(w.Load(dir));
    EXPECT_EQ(Ids(w), (std::vector<int>{0, 10, 11}));

    // The colours are 1, 2, 2; the repeat is refused even though the identifiers differ.
    WriteWaveList(dir, "0,0,1,5,1,0,0,1,1\r\n10,0,1,5,2,0,0,1,1\r\n11,0,1,5,2,0,0,1,1\r\n");
    EXPECT_FALSE(w.Load(dir));
    // Identifier 10 appears twice with different colours, so the identifier check refuses it.
    WriteWaveList(dir, "0,0,1,5,1,0,0,1,1\r\n10,0,1,5,2,0,0,1,1\r\n10,0,1,5,3,0,0,1,1\r\n");
    EXPECT_FALSE(w.Load(dir));
    // A lone wave other than 0 is refused, while a lone wave 0 passes.
    WriteWaveList(dir, "10,0,1,5,2,0,0,1,1\r\n");
    EXPECT_FALSE(w.Load(dir));
    WriteWaveList(dir, "0,0,1,5,2,0,0,1,1\r\n");
    EXPECT_TRUE(w.Load(dir));
    qvtest::WriteFile(dir + "/qv2waves.wl2", "0,0,1,5,2,0,0,1,1\r\n");
    EXPECT_FALSE(w.Load(dir));
}

TEST(Waves, SaveAndLoadBack)
{
    const std::string dir = qvtest::MakeTempDir("wls");
    TCQV2Waves w;
    w[0].ID = 0;
    // The Insert results must pass Load's colour and identifier checks for the round trip to
    // succeed. SelColor is list-level and travels with the file.
    w.Insert(21);
    w.Insert(12);
    w[1].NodeColor = 77;
    w.SelColor = 5;
    ASSERT_TRUE(w.Save(dir));
    TCQV2Waves r;
    ASSERT_TRUE(r.Load(dir));
    EXPECT_EQ(Ids(r), (std::vector<int>{0, 12, 21}));
    EXPECT_EQ(r.GetColor(12), 77);
    EXPECT_EQ(r.GetColor(13), -1);
    EXPECT_EQ(r.SelColor, 5);
}

TEST(Waves, TypesAndKinds)
{
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(12, false), "Head monotype");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(10, false), "Reflected monotype");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(31, true), "Reflected converted");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(93, true), "Head converted");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(14, true), "");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(100, true), "");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(-10, true), "");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(0, true), "First wave");
    EXPECT_EQ(TCQV2Waves::GetWaveTypeStr(0, false), "Diving wave");

    // Wave 13 is kind 3, so it is secondary, head and converted. Selector 5 is outside the
    // enumeration and gives false.
    const bool expected13[] = {false, true, false, true, true, false};
    for (int sel = 0; sel < 6; ++sel)
        EXPECT_EQ(TCQV2Waves::WaveKind(13, sel), expected13[sel]) << sel;
    EXPECT_TRUE(TCQV2Waves::WaveKind(0, TCQV2Waves::wkPrimary));
    EXPECT_FALSE(TCQV2Waves::WaveKind(0, TCQV2Waves::wkReflected));
    EXPECT_TRUE(TCQV2Waves::WaveKind(20, TCQV2Waves::wkReflected));
}

TEST(Waves, HorizonsAndQueries)
{
    TCQV2Waves w;
    for (int id : {10, 11, 20})
        w.Insert(id);
    std::vector<int> horizons;
    // Wave 0 plus 10, 11 and 20 give three counted entries and one horizon per entry, not per
    // distinct horizon.
    EXPECT_EQ(w.GetNumOfHorizons(&horizons), 3);
    EXPECT_EQ(horizons, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(w.GetNumOfHorizons(), 3);
    EXPECT_EQ(w.GetNumOfSecondary(), 3);

    TCQV2Waves u;
    u.Insert(11);
    // Copying wave 11 and renumbering the copy to 10 leaves the list unsorted as 0, 11, 10, so
    // GetWaveForHorizon(1) must return 11, the first match in list order.
    u.push_back(u[1]);
    u[2].ID = 10;
    EXPECT_EQ(Ids(u), (std::vector<int>{0, 11, 10}));
    EXPECT_EQ(u.GetWaveForHorizon(1), 11);
    EXPECT_EQ(u.GetWaveForHorizon(4), -1);

    std::vector<TCIntPoint> pairs;
    EXPECT_EQ(u.GetWaveIdColors(pairs, false), 2);
    EXPECT_EQ(pairs[0].x, 11);
    // Expects Insert to have given wave 11 the default colour.
    EXPECT_EQ(pairs[0].y, u.DefColor);
    EXPECT_EQ(u.GetWaveIdColors(pairs, true), 3);
    EXPECT_EQ(pairs[0].x, 0);

    TCBaseAttr1 b;
    b.NodeSize = 99;
    // A miss returns a negative index and leaves the attributes as the caller set them. A hit on
    // wave 0 copies its node colour into Color.
    EXPECT_LT(u.GetBaseDA(55, b), 0);
    EXPECT_EQ(b.NodeSize, 99);
    EXPECT_EQ(u.GetBaseDA(0, b), 0);
    EXPECT_EQ(b.Color, 0xFF0000);

    EXPECT_TRUE(u.IsVisible(11));
    EXPECT_FALSE(u.IsVisible(55));
    for (auto& a : u)
        a.Visible = false;
    EXPECT_FALSE(u.VisibleExists());
    // Index 1 is wave 11, kind 1, which counts as converted.
    EXPECT_TRUE(u.IsWave(1, TCQV2Waves::wkConverted));

    TCQV2Waves empty;
    empty.clear();
    EXPECT_EQ(empty.GetNumOfSecondary(), 0);
}

TEST(Waves, VorlenWaveFile)
{
    const std::string file = qvtest::MakeTempDir("vorlen") + "/waves.atr";
    TCQV2Waves w;
    // The first wave line has a ninth, non-numeric item that is never parsed. The second line has
    // a negative identifier and is skipped. The last three lines are the trailer, read as 1, 2, 3.
    qvtest::WriteFile(file,
                      "10,255,2,7,1,0,1,128,x\r\n-1,1,1,1,1,1,1,1\r\n0,16711680,0,5,0,2,0,0\r\n"
                      "1\r\n2\r\n3\r\n");
    ASSERT_TRUE(w.LoadVorlenWaves(file));
    EXPECT_EQ(Ids(w), (std::vector<int>{0, 10}));
    EXPECT_EQ(w[0].GetAsString(), "0,0,0,5,16711680,0,0,1,2");
    EXPECT_EQ(w[1].GetAsString(), "10,2,1,7,255,1,128,0,0");
    EXPECT_EQ(w.GetAsString(), "1,2,3");

    // Each bad file must make the call fail and leave the list empty. The empty line gives fewer
    // than eight items, and "z" is a non-numeric trailer value.
    for (const char* bad : {"0,1,0,5,0,2,0,0\r\n1\r\n2\r\n3\r\n",                      // four lines
                            "-5,1,0,5,0,2,0,0\r\n-6,2,0,5,0,2,0,0\r\n1\r\n2\r\n3\r\n", // none left
                            "10,1,0,5,0,2,0,0\r\n20,2,0,5,0,2,0,0\r\n1\r\n2\r\n3\r\n", // no wave 0
                            "0,1,0,5,0,2,0\r\n10,2,0,5,0,2,0,0\r\n1\r\n2\r\n3\r\n",    // 7 items
                            "0,1,0,5,0,2,0,0\r\n\r\n1\r\n2\r\n3\r\n",                  // empty line
                            "0,1,0,5,0,2,0,0\r\n10,2,0,5,0,2,0,0\r\n1\r\nz\r\n3\r\n"}) {
        qvtest::WriteFile(file, bad);
        EXPECT_FALSE(w.LoadVorlenWaves(file)) << bad;
        EXPECT_TRUE(w.empty());
    }
}
