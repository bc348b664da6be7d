/*
 * Tests the node settings against settings files written into a temporary directory. It covers the
 * KELVO size limits and Missing(), a save and load round trip, the spread attribute layout for
 * inversion and modelling projects, the margin defaults, and the wave check. Ini builds an IniFile
 * over given text, and Waves builds a project wave list from (id, colour) pairs. Each round trip
 * reopens the file by name before reading back, so the values checked are those that were written.
 */
#include "resultviewers/forwardviewer/node_settings.h"

#include "foundation/settings/ini_file.h"
#include "model/project/waves.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace
{

qvset::IniFile Ini(const std::string& text)
{
    const std::string file = qvtest::MakeTempDir("set") + "/local2.set";
    qvtest::WriteFile(file, text);
    return qvset::IniFile(file);
}

TCQV2Waves Waves(std::initializer_list<std::pair<int, int>> idColors)
{
    TCQV2Waves w;
    // Cleared first, so the list holds only the given waves, whatever a new TCQV2Waves starts
    // with.
    w.clear();
    for (const auto& [id, color] : idColors) {
        TCurveDrawAttr a;
        a.ID = id;
        // Only ID and NodeColor are set, since the wave check looks only at ids and their colours.
        a.NodeColor = color;
        w.push_back(a);
    }
    return w;
}

} // namespace

TEST(KelvoNodeValues, KeysReadWithTheirLimits)
{
    struct Case {
        const char* text;
        int rayPix;
        int rayMax;
        int txMax;
        bool missing;
    };
    // The rows cover empty content (defaults, missing), RayPix 7 reset to 1, RayPix 0 kept, a
    // negative RayMax, a zero TXMax, sizes just over and exactly at 1000000, TMax 0 and an empty
    // Waves.
    const Case cases[] = {
        {"", 1, 0, 0, true},
        {"[KELVO]\nWaves=0,10\nTMax=1.5\nRayMax=40\nTXMax=12\nRayPix=7\n", 1, 40, 12, false},
        {"[KELVO]\nWaves=0\nTMax=1.5\nRayMax=40\nTXMax=12\nRayPix=0\n", 0, 40, 12, false},
        {"[KELVO]\nWaves=0\nTMax=1.5\nRayMax=-4\nTXMax=12\nRayPix=3\n", 3, 0, 12, true},
        {"[KELVO]\nWaves=0\nTMax=1.5\nRayMax=4\nTXMax=0\n", 1, 4, 0, true},
        {"[KELVO]\nWaves=0\nTMax=1.5\nRayMax=1000000000\nTXMax=12\n", 1, 0, 12, true},
        {"[KELVO]\nWaves=0\nTMax=1.5\nRayMax=40\nTXMax=1000001\n", 1, 40, 0, true},
        {"[KELVO]\nWaves=0\nTMax=1.5\nRayMax=1000000\nTXMax=1000000\n", 1, 1000000, 1000000, false},
        {"[KELVO]\nWaves=0\nTMax=0\nRayMax=4\nTXMax=5\n", 1, 4, 5, true},
        {"[KELVO]\nWaves=\nTMax=2\nRayMax=4\nTXMax=5\n", 1, 4, 5, true},
    };
    for (const Case& c : cases) {
        // Puts the ini text into any failure message, so the failing row can be seen.
        SCOPED_TRACE(c.text);
        TKelvoNodeValues v;
        v.Load(Ini(c.text));
        EXPECT_EQ(v.RayPix, c.rayPix);
        EXPECT_EQ(v.RayMax, c.rayMax);
        EXPECT_EQ(v.TXMax, c.txMax);
        EXPECT_EQ(v.Missing(), c.missing);
    }
}

TEST(KelvoNodeValues, SavedValuesReadBack)
{
    auto ini = Ini("");
    TKelvoNodeValues v;
    v.Waves = "0,11";
    v.TMax = 0.8125f;
    v.RayMax = 321;
    v.TXMax = 17;
    v.RayPix = 4;
    v.Save(ini);
    TKelvoNodeValues back;
    // Reopened by name, so Load reads what Save put in the file.
    back.Load(qvset::IniFile(ini.FileName()));
    EXPECT_EQ(back.Waves, "0,11");
    // 0.8125 is exactly representable as a float, so an exact comparison is meaningful.
    EXPECT_EQ(back.TMax, 0.8125f);
    EXPECT_EQ(back.RayMax, 321);
    EXPECT_EQ(back.TXMax, 17);
    EXPECT_EQ(back.RayPix, 4);
    // The point buffer starts at the larger size.
    EXPECT_EQ(back.FirstBufferSize(), 321);
}

TEST(KelvoAttributes, SpreadEntriesKeepTheViewersShapesAndObservedOnlyForInversions)
{
    auto ini = Ini("[SPREAD]\nSAttr=0,3,0,7,255,0,0,1,2\nRAttr=0,1,0,6,65280,0,0,1,2\n"
                   "SRAttr=111,222,15\n[KELVO]\nToAttr=0,2,1,4,16711680,0,0,1,3\n");
    TCurveAttrVect attr;
    LoadKelvoAttributes(ini, true, attr);
    ASSERT_EQ(attr.size(), 3u);
    // Sources get shape 5 whatever SAttr stores, while size and colour still come from the file.
    EXPECT_EQ(attr[0].NodeShape, 5);
    EXPECT_EQ(attr[0].NodeSize, 7);
    EXPECT_EQ(attr[0].NodeColor, 255);
    EXPECT_TRUE(attr[0].ShowNodes);
    EXPECT_FALSE(attr[0].ShowLinks);
    EXPECT_EQ(attr[1].NodeShape, 6);
    EXPECT_TRUE(attr[1].ShowNodes);
    EXPECT_FALSE(attr[1].ShowLinks);
    EXPECT_EQ(attr[2].NodeColor, 16711680);
    // These two come from SRAttr, not from an entry.
    EXPECT_EQ(attr.SelColor, 111);
    EXPECT_EQ(attr.MaxNodeSize, 15);

    TCurveAttrVect modelling;
    LoadKelvoAttributes(ini, false, modelling);
    // A modelling project gets no observed-times entry.
    EXPECT_EQ(modelling.size(), 2u);
    auto out = Ini("");
    SaveKelvoAttributes(out, false, modelling);
    // Saving a modelling vector writes no ToAttr but still writes the spread entries.
    EXPECT_FALSE(out.ValueExists("KELVO", "ToAttr"));
    EXPECT_TRUE(out.ValueExists("SPREAD", "SAttr"));

    // An empty "ToAttr" takes grey observed times.
    TCurveAttrVect fresh;
    // With nothing stored at all, the observed entry still exists and takes the default colour.
    LoadKelvoAttributes(Ini(""), true, fresh);
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[2].NodeColor, 0x808080);
}

TEST(KelvoMargins, DefaultsAndRoundTrip)
{
    auto ini = Ini("");
    TKelvoMargins m;
    m.Load(ini);
    EXPECT_EQ(m.TimeDilate, -2);
    EXPECT_EQ(m.RayDilate, 40);
    m.TimeDilate = 5;
    m.Save(ini);
    // RayDilate kept its loaded default of 40 and is still written by Save.
    EXPECT_EQ(qvset::IniFile(ini.FileName()).ReadInteger("KELVO", "TimeDilate", 0), 5);
    EXPECT_EQ(qvset::IniFile(ini.FileName()).ReadInteger("KELVO", "RayDilate", 0), 40);
}

TEST(KelvoWaves, NodeWavesCheckedAgainstTheProjectList)
{
    const TCQV2Waves waves = Waves({{0, 255}, {10, 65280}});
    TWaveColors colors;
    EXPECT_EQ(CheckNodeWaves("0,10", waves, colors), TWaveCheck::AllKnown);
    EXPECT_EQ(colors, (TWaveColors{{0, 255}, {10, 65280}}));
    // The colour vector is cleared on each call, so the earlier pairs do not linger.
    EXPECT_EQ(CheckNodeWaves("10,21", waves, colors), TWaveCheck::SomeUnknown);
    EXPECT_EQ(colors, (TWaveColors{{10, 65280}}));
    EXPECT_EQ(CheckNodeWaves("21,33", waves, colors), TWaveCheck::NoneKnown);
    EXPECT_TRUE(colors.empty());
    // An empty list has no ids and nothing kept, so it counts as NoneKnown rather than AllKnown.
    EXPECT_EQ(CheckNodeWaves("", waves, colors), TWaveCheck::NoneKnown);
}
