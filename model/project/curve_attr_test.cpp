/*
 * Checks the attribute text form, its defaults by kind, its settings keys and its base record for
 * the plotter. It also checks the list's Add, Insert, searches, list values and list file.
 * Settings go through an in-memory key map and through the suite's real settings file.
 */
#include "model/project/curve_attr.h"

#include "foundation/settings/ini_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{

// Stands for the settings file the programs pass.
struct FakeIni {
    std::map<std::string, std::string> values;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const
    {
        // Keys are stored as "section/key" exactly, so this lookup is case-sensitive, unlike the
        // real settings file in the last test.
        auto it = values.find(section + "/" + key);
        return it == values.end() ? def : it->second;
    }
    void WriteString(const std::string& section, const std::string& key, const std::string& v)
    {
        values[section + "/" + key] = v;
    }
};

std::vector<int> Ids(const TCurveAttrVect& v)
{
    std::vector<int> ids;
    for (const auto& a : v)
        ids.push_back(a.ID);
    return ids;
}

} // namespace

TEST(CurveDrawAttr, TextFormParsesAndWritesBack)
{
    TCurveDrawAttr a;
    a.Visible = false;
    a.SetFromString("7,1,1,5,255,0,0,1,2");
    EXPECT_EQ(a.ID, 7);
    EXPECT_EQ(a.NodeShape, 1);
    EXPECT_TRUE(a.ShowNodes);
    EXPECT_EQ(a.NodeSize, 5);
    EXPECT_EQ(a.NodeColor, 255);
    EXPECT_FALSE(a.ShowBorder);
    EXPECT_EQ(a.BorderColor, 0);
    EXPECT_TRUE(a.ShowLinks);
    EXPECT_EQ(a.LinkWidth, 2);
    EXPECT_FALSE(a.Visible); // not part of the text
    EXPECT_EQ(a.GetAsString(), "7,1,1,5,255,0,0,1,2");

    // Ten items: the tenth is ignored, and the flags 5, -7 and 9 are written back as 1.
    a.SetFromString("3,0,5,4,16711680,-7,12632256,9,1,99");
    EXPECT_EQ(a.GetAsString(), "3,0,1,4,16711680,1,12632256,1,1");
}

TEST(CurveDrawAttr, BadTextGivesTheGenericDefaults)
{
    const TCurveDrawAttr defaults;
    // Too few items, a non-number, empty text and a value past 32 bits. Starting from source
    // defaults shows that the generic defaults replace them, not the previous values.
    for (const char* text : {"7,1,1", "7,a,1,5,255,0,0,1,2", "", "1,2,3,4,5,6,7,8,99999999999"}) {
        TCurveDrawAttr a;
        a.SetDefaultsSrc();
        a.Visible = false;
        a.SetFromString(text);
        EXPECT_EQ(a.GetAsString(), defaults.GetAsString()) << text;
        EXPECT_TRUE(a.Visible) << text;
    }
    EXPECT_EQ(defaults.GetAsString(), "0,0,1,5,1,0,12632256,1,1");
}

TEST(CurveDrawAttr, DefaultsByKindAndSettingsKeys)
{
    FakeIni ini;
    TCurveDrawAttr a;
    a.Load(ini, "SPREAD", "SAttr", 'S');
    // With the key missing, kind 'S' gives shape 5, size 8, fill 8421631 (0x8080FF) and border 128
    // (0x000080), with links off.
    EXPECT_EQ(a.GetAsString(), "0,5,1,8,8421631,1,128,0,1");
    a.Load(ini, "SPREAD", "RAttr", 'R');
    EXPECT_EQ(a.GetAsString(), "0,6,1,6,8421504,1,0,0,1");
    a.Load(ini, "SPREAD", "X", 'A');
    EXPECT_EQ(a.GetAsString(), "0,0,1,5,1,0,12632256,1,1");
    a.LoadDef(ini, "KELVO", "ToAttr", 0x808080);
    EXPECT_EQ(a.NodeColor, 0x808080);
    EXPECT_EQ(a.NodeSize, 5);

    a.SetFromString("4,2,0,9,77,1,66,0,3");
    a.Save(ini, "SPREAD", "SAttr");
    EXPECT_EQ(ini.values["SPREAD/SAttr"], "4,2,0,9,77,1,66,0,3");
    TCurveDrawAttr b;
    b.Load(ini, "SPREAD", "SAttr", 'S');
    EXPECT_EQ(b.GetAsString(), a.GetAsString());
    // A present key ignores LoadDef's colour 5: NodeColor comes from the text as 77.
    b.LoadDef(ini, "SPREAD", "SAttr", 5);
    EXPECT_EQ(b.NodeColor, 77);
}

TEST(CurveDrawAttr, BaseAttrHidesWhatIsNotShown)
{
    TCurveDrawAttr a;
    // Shape 3 is shTriangleUp. The three flags then decide whether size, border and width pass
    // through or become 0, -1 and 0.
    a.SetFromString("7,3,1,5,255,1,4096,1,2");
    TCBaseAttr1 b;
    a.GetBaseAttr(b);
    EXPECT_EQ(b.Shape, shTriangleUp);
    EXPECT_EQ(b.NodeSize, 5);
    EXPECT_EQ(b.Color, 255);
    EXPECT_EQ(b.BorderColor, 4096);
    EXPECT_EQ(b.LineWidth, 2);
    a.ShowNodes = a.ShowBorder = a.ShowLinks = false;
    a.GetBaseAttr(b);
    EXPECT_EQ(b.NodeSize, 0);
    EXPECT_EQ(b.BorderColor, -1);
    EXPECT_EQ(b.LineWidth, 0);
}

TEST(CurveAttrVect, AddInsertAndSearch)
{
    TCurveAttrVect v;
    // The first text's ID 0 becomes 30, the second keeps 12, and Add keeps insertion order, not ID
    // order.
    v.Add("0,0,1,5,1,0,0,1,1", 30);
    v.Add("12,0,1,5,2,0,0,1,1", 30);
    EXPECT_EQ(Ids(v), (std::vector<int>{30, 12}));

    TCurveAttrVect w;
    // Into 0,10,20, inserting 11 lands at index 2, and inserting 10 again lands before the
    // existing 10, at index 1.
    for (int id : {0, 10, 20})
        w.Insert(id);
    EXPECT_EQ(w.Insert(11), 2);
    EXPECT_EQ(w[2].NodeColor, w.DefColor);
    EXPECT_EQ(w.Insert(10), 1);
    EXPECT_EQ(Ids(w), (std::vector<int>{0, 10, 10, 11, 20}));
    EXPECT_EQ(w.IndexOfID(10), 1);
    EXPECT_EQ(w.IndexOfID(10, 1), -1); // the search stops at the skipped first match
    EXPECT_EQ(w.IndexOfID(99), -1);
    w[3].NodeColor = 42;
    // Only the given index is skipped: with skip 0, the first entry with DefColor found is index
    // 1.
    EXPECT_EQ(w.IndexOfCL(42, -1), 3);
    EXPECT_EQ(w.IndexOfCL(42, 3), -1);
    EXPECT_EQ(w.IndexOfCL(w.DefColor, 0), 1);
}

TEST(CurveAttrVect, ListValues)
{
    TCurveAttrVect v;
    EXPECT_EQ(v.GetAsString(), "255,13357268,20");
    // A fourth item is ignored, while a bad or missing item restores all three defaults.
    v.SetFromString("1,2,3,4");
    EXPECT_EQ(v.GetAsString(), "1,2,3");
    v.SetFromString("1,x,3");
    EXPECT_EQ(v.GetAsString(), "255,13357268,20");
    v.SetFromString("1,2");
    EXPECT_EQ(v.GetAsString(), "255,13357268,20");
}

TEST(CurveAttrVect, ListFile)
{
    const std::string file = qvtest::MakeTempDir() + "/list.uwl";
    TCurveAttrVect v;
    v.SetFromString("9,8,7");
    v.Add("0,0,1,5,16711680,0,0,1,1", 0);
    v.Add("10,1,0,6,255,1,0,0,2", 0);
    // Entries are written first and the list values last, each line ending in CRLF.
    ASSERT_TRUE(v.Save(file));
    EXPECT_EQ(qvtest::ReadFile(file),
              "0,0,1,5,16711680,0,0,1,1\r\n10,1,0,6,255,1,0,0,2\r\n9,8,7\r\n");

    TCurveAttrVect r;
    r.Add("5,0,1,5,1,0,0,1,1", 0); // entries already in the list stay
    ASSERT_TRUE(r.Load(file));
    EXPECT_EQ(Ids(r), (std::vector<int>{5, 0, 10}));
    EXPECT_EQ(r.GetAsString(), "9,8,7");
    EXPECT_EQ(r[2].GetAsString(), "10,1,0,6,255,1,0,0,2");

    // A single-line file has no attribute line, so Load returns false and r is unchanged.
    qvtest::WriteFile(file, "0,0,1,5,1,0,0,1,1\r\n");
    EXPECT_FALSE(r.Load(file));

    TCurveAttrVect empty;
    ASSERT_TRUE(empty.Save(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(r.Load(file));
}

TEST(CurveDrawAttr, SettingsFileOfTheSuite)
{
    const std::string file = qvtest::MakeTempDir("set") + "/local2.set";
    qvset::IniFile ini(file);
    TCurveDrawAttr a;
    a.SetFromString("2,5,1,8,8421631,1,128,0,1");
    a.Save(ini, "SPREAD", "SAttr");
    const qvset::IniFile again(file);
    TCurveDrawAttr b;
    // The real settings file finds lower-case section and key names. A missing key with kind 'R'
    // then gives the receiver shape.
    b.Load(again, "spread", "sattr", 'R');
    EXPECT_EQ(b.GetAsString(), a.GetAsString());
    b.Load(again, "SPREAD", "RAttr", 'R');
    EXPECT_EQ(b.NodeShape, shTriangleOnBase);
}
