// The spread tables as the spread viewer reads them, its "SPREAD" settings and the small rules
// of its list and ray catalogue commands, on generated observation nodes.
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"
#include "viewers/spreadviewer/spread_data.h"
#include "viewers/spreadviewer/spread_settings.h"
#include "viewers/spreadviewer/spread_strings.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace
{

namespace sn = SharedNames;

// Source 3 is listed before source 1, so the walk test shows that points come back in identifier
// order rather than in the order they were written.
const std::vector<nazlitest::Station> kSources = {{3, 10.0f, 0.0f}, {1, 30.5f, -1.0f}};
// Receiver 102 sits below the surface at -2.5, so a walk that dropped or zeroed the second
// coordinate would fail.
const std::vector<nazlitest::Station> kReceivers = {
    {101, 5.0f, 0.0f}, {102, 25.0f, -2.5f}, {103, 45.0f, 0.0f}};

// Each call makes a new project, with a model 100 wide and 20 deep on a 5 by 5 grid, and writes
// both station tables into its observation node, so a test that breaks a table cannot disturb
// another test.
nazlitest::TestProject Spread()
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 5;
    m.nz = 5;
    nazlitest::TestProject p(pkModelling, m);
    p.SetSpread(kSources, kReceivers);
    return p;
}

using Walked = std::vector<std::pair<std::int32_t, std::pair<float, float>>>;

// NextPoint is called until it returns false, starting from kFirstPoint, and each identifier and
// position is recorded; p carries the last point between calls, so a walk restarts whenever p is
// reset to kFirstPoint.
Walked Walk(TDunaiData& data, char kind)
{
    Walked out;
    BCFPoint p(TDunaiData::kFirstPoint, 0.0f, 0.0f);
    std::int32_t id = 0;
    while (data.NextPoint(kind, p, &id))
        out.push_back({id, {p.x, p.y}});
    return out;
}

} // namespace

TEST(SpreadData, OpensBothTablesAndWalksEachKindInIdentifierOrder)
{
    const auto p = Spread();
    TDunaiData data;
    ASSERT_EQ(data.OpenTables(p.obsNode), 0) << data.OpenReason();
    EXPECT_EQ(data.GetMode(), 'S');
    EXPECT_EQ(data.SourceCount(), 2);
    EXPECT_EQ(data.ReceiverCount(), 3);
    // Source 1 comes before source 3 even though kSources lists 3 first.
    EXPECT_EQ(Walk(data, 'S'), (Walked{{1, {30.5f, -1.0f}}, {3, {10.0f, 0.0f}}}));
    EXPECT_EQ(Walk(data, 'R'),
              (Walked{{101, {5.0f, 0.0f}}, {102, {25.0f, -2.5f}}, {103, {45.0f, 0.0f}}}));
    // A walk started again begins at the first point.
    EXPECT_EQ(Walk(data, 'S').size(), 2u);

    // The current mode's walk follows the mode; an unknown mode counts as sources.
    for (const auto& [mode, expected, count] :
         {std::tuple{'R', 'R', 3u}, std::tuple{'x', 'S', 2u}, std::tuple{'S', 'S', 2u}}) {
        // Setting 'x' reads back as 'S', so an unknown mode selects the source table for both
        // CurrentCount and the walk.
        data.SetMode(mode);
        EXPECT_EQ(data.GetMode(), expected);
        EXPECT_EQ(data.CurrentCount(), count);
        // Each mode's walk starts again from kFirstPoint and counts its points, which must match
        // CurrentCount for the same mode.
        BCFPoint pt(TDunaiData::kFirstPoint, 0.0f, 0.0f);
        unsigned n = 0;
        while (data.NextPointOfMode(pt))
            ++n;
        EXPECT_EQ(n, count) << mode;
    }
}

TEST(SpreadData, FindsAPointOfTheCurrentModeOnly)
{
    const auto p = Spread();
    TDunaiData data;
    ASSERT_EQ(data.OpenTables(p.obsNode), 0);
    BCFPoint pt;
    // A newly opened table set is in mode 'S', so only source identifiers are found: receiver 102
    // and the absent -7 both miss.
    ASSERT_TRUE(data.FindPoint(1, pt));
    EXPECT_FLOAT_EQ(pt.x, 30.5f);
    EXPECT_FLOAT_EQ(pt.y, -1.0f);
    EXPECT_FALSE(data.FindPoint(102, pt));
    EXPECT_FALSE(data.FindPoint(-7, pt));
    data.SetMode('R');
    ASSERT_TRUE(data.FindPoint(102, pt));
    EXPECT_FLOAT_EQ(pt.x, 25.0f);
    EXPECT_FLOAT_EQ(pt.y, -2.5f);
    // After the switch to 'R' the search looks only at receivers, so source 1 is no longer found.
    EXPECT_FALSE(data.FindPoint(1, pt));
}

TEST(SpreadData, ATableThatCannotBeOpenedStopsWithItsTextAndReason)
{
    // The table's file is missing, is not a table, or is a table without a position field.
    enum class Fault { Missing, Garbage, NoPosition };
    struct Case {
        const char* table;
        Fault fault;
        int id;
        const char* name;
    };
    // Each case damages one table of a new spread and expects the open code of that table, whether
    // the source table or the receiver table fails.
    for (const Case c :
         {Case{sn::kSourceTable, Fault::Missing, dunai::sidSourceOpen, "missing"},
          Case{sn::kReceiverTable, Fault::Missing, dunai::sidReceiverOpen, "missing"},
          Case{sn::kSourceTable, Fault::Garbage, dunai::sidSourceOpen, "garbage"},
          Case{sn::kReceiverTable, Fault::Garbage, dunai::sidReceiverOpen, "garbage"},
          Case{sn::kSourceTable, Fault::NoPosition, dunai::sidSourceOpen, "FX"},
          Case{sn::kReceiverTable, Fault::NoPosition, dunai::sidReceiverOpen, "FX"}}) {
        SCOPED_TRACE(std::string(c.table) + " " + c.name);
        const auto p = Spread();
        const std::string file = qvos::JoinPath(p.obsNode, c.table);
        // Removing the file is the whole of the Missing case; the other faults then put something
        // unusable in its place.
        std::filesystem::remove(file);
        if (c.fault == Fault::Garbage)
            std::ofstream(file) << "not a table at all, just some text";
        // The replacement table has FN, FY and FZ but no FX, so the reason must name the missing
        // FX field.
        if (c.fault == Fault::NoPosition)
            qvdb::CreateTableFile(p.obsNode, qvdb::TableSchema{c.table,
                                                               {{"FN", qvdb::FieldType::LongInt},
                                                                {"FY", qvdb::FieldType::Number},
                                                                {"FZ", qvdb::FieldType::Number}},
                                                               1,
                                                               {}});
        TDunaiData data;
        EXPECT_EQ(data.OpenTables(p.obsNode), c.id);
        EXPECT_FALSE(data.OpenReason().empty());
        if (c.fault == Fault::NoPosition) {
            EXPECT_NE(data.OpenReason().find("FX"), std::string::npos) << data.OpenReason();
        }
        // Neither table is left active after a failed open, even the one that could be opened, so
        // walks find nothing and the current count is zero.
        EXPECT_FALSE(data.p_tabSrc.Active());
        EXPECT_FALSE(data.p_tabRcv.Active());
        BCFPoint pt(TDunaiData::kFirstPoint, 0.0f, 0.0f);
        EXPECT_FALSE(data.NextPoint('S', pt));
        EXPECT_EQ(data.CurrentCount(), 0);
    }
    // Both open codes map to texts that say the application terminates.
    EXPECT_EQ(dunai::LoadStr(dunai::sidSourceOpen),
              "Error opening source database. Application terminates.");
    EXPECT_EQ(dunai::LoadStr(dunai::sidReceiverOpen),
              "Error opening receiver database. Application terminates.");
}

// HasRayCatalog is checked without reopening the tables: it turns true when a couple is added
// after OpenTables, and false once the ray time table file is deleted.
TEST(SpreadData, TheRayCatalogCountsOnlyWhenItHoldsRecords)
{
    auto p = Spread();
    TDunaiData data;
    ASSERT_EQ(data.OpenTables(p.obsNode), 0);
    EXPECT_FALSE(data.HasRayCatalog()); // the empty catalogue of a new node
    p.AddCouple(0, kSources[0], kReceivers[0]);
    EXPECT_TRUE(data.HasRayCatalog());
    std::filesystem::remove(qvos::JoinPath(p.obsNode, sn::kRayTimeTable));
    EXPECT_FALSE(data.HasRayCatalog());
}

TEST(SpreadSettings, AttributesRoundTripAndKeepTheViewersMarkers)
{
    const std::string file = qvtest::MakeTempDir("spreadset") + "/local2.set";
    TCurveAttrVect saved;
    saved.resize(2);
    // Each attribute string is written under its key exactly as SetFromString received it.
    saved[0].SetFromString("0,1,0,9,16711680,1,255,1,3");
    saved[1].SetFromString("1,2,1,4,65280,0,0,0,1");
    saved.SelColor = 0x00FFFF;
    saved.DefColor = 1234;
    saved.MaxNodeSize = 15;
    {
        qvset::IniFile ini(file);
        dunai::SaveSpreadAttr(ini, saved);
    }
    qvset::IniFile ini(file);
    EXPECT_EQ(ini.ReadString("SPREAD", "SAttr", ""), "0,1,0,9,16711680,1,255,1,3");
    EXPECT_EQ(ini.ReadString("SPREAD", "RAttr", ""), "1,2,1,4,65280,0,0,0,1");
    // SRAttr holds SelColor, DefColor and MaxNodeSize in decimal, so 0x00FFFF is stored as 65535.
    EXPECT_EQ(ini.ReadString("SPREAD", "SRAttr", ""), "65535,1234,15");

    TCurveAttrVect loaded;
    dunai::LoadSpreadAttr(ini, loaded);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.SelColor, 0x00FFFF);
    EXPECT_EQ(loaded.DefColor, 1234);
    EXPECT_EQ(loaded.MaxNodeSize, 15);
    // Sizes, colours and borders come back; shape, links and nodes are the viewer's own.
    EXPECT_EQ(loaded[0].NodeSize, 9);
    EXPECT_EQ(loaded[0].NodeColor, 16711680);
    EXPECT_TRUE(loaded[0].ShowBorder);
    EXPECT_EQ(loaded[0].BorderColor, 255);
    EXPECT_EQ(loaded[1].NodeSize, 4);
    EXPECT_EQ(loaded[1].NodeColor, 65280);
    // Item 0 (sources) always loads with shape 5 and item 1 (receivers) with shape 6, links off
    // and nodes on, whatever the saved strings contained.
    for (const auto& [item, shape] : {std::pair{0, 5}, std::pair{1, 6}}) {
        EXPECT_EQ(loaded[static_cast<std::size_t>(item)].NodeShape, shape);
        EXPECT_FALSE(loaded[static_cast<std::size_t>(item)].ShowLinks);
        EXPECT_TRUE(loaded[static_cast<std::size_t>(item)].ShowNodes);
    }
}

TEST(SpreadSettings, ANodeWithoutSettingsGetsTheSourceAndReceiverDefaults)
{
    const std::string file = qvtest::MakeTempDir("spreadset") + "/local2.set";
    // The file is in a new temporary folder, so the "SPREAD" section has no keys and every value
    // comes from the defaults.
    qvset::IniFile ini(file);
    TCurveAttrVect loaded;
    dunai::LoadSpreadAttr(ini, loaded);
    ASSERT_EQ(loaded.size(), 2u);
    TCurveDrawAttr src;
    src.SetDefaultsSrc();
    TCurveDrawAttr rcv;
    rcv.SetDefaultsRcv();
    EXPECT_EQ(loaded[0].NodeColor, src.NodeColor);
    EXPECT_EQ(loaded[0].NodeSize, src.NodeSize);
    EXPECT_EQ(loaded[1].NodeColor, rcv.NodeColor);
    EXPECT_EQ(loaded[1].NodeSize, rcv.NodeSize);
    // The default shapes are the same 5 and 6 that loading forces on saved attributes, and the
    // default selection colour is 255.
    EXPECT_EQ(loaded[0].NodeShape, 5);
    EXPECT_EQ(loaded[1].NodeShape, 6);
    EXPECT_EQ(loaded.SelColor, 255);
    EXPECT_TRUE(loaded[0].Visible);
    EXPECT_TRUE(loaded[1].Visible);
}

TEST(SpreadRules, ListCaptionsToolCommandsAndHighlight)
{
    EXPECT_EQ(dunai::SRListCaption('S', false), "List of Sources");
    EXPECT_EQ(dunai::SRListCaption('S', true), "List of Selected Sources");
    EXPECT_EQ(dunai::SRListCaption('R', false), "List of Receivers");
    EXPECT_EQ(dunai::SRListCaption('R', true), "List of Selected Receivers");

    // A node folder with blanks and quotes stays one argument.
    const std::string node = "/data/my \"line\" 2/obs 2";
    // The command is returned as separate arguments, so the folder with blanks and quotes is one
    // element with no added quoting; the first flag picks the tool, and the numbers are written in
    // decimal.
    EXPECT_EQ(dunai::RayToolCommand(false, node, 4660, 212, 0),
              (std::vector<std::string>{"jorra.exe", node, "4660", "212", "0"}));
    EXPECT_EQ(dunai::RayToolCommand(true, node, 4660, 212, 1),
              (std::vector<std::string>{"pindle.exe", node, "4660", "212", "1"}));

    // The box spans x from 10 to 20 and y from 0 to -5; (15, -2) lies inside it and (25, -2) lies
    // to its right.
    const BCFRect box(10.0f, 0.0f, 20.0f, -5.0f);
    const BCFPoint inside(15.0f, -2.0f, 0.0f);
    const BCFPoint outside(25.0f, -2.0f, 0.0f);
    struct Case {
        char kind, mode;
        BCFRect rect;
        BCFPoint p;
        bool lit;
    };
    // A point is highlighted only when the painted kind matches the current mode and the point
    // lies in the rectangle; a default BCFRect highlights nothing, even at a point inside the box.
    for (const Case& c : {Case{'S', 'S', box, inside, true}, Case{'S', 'S', box, outside, false},
                          Case{'R', 'S', box, inside, false}, Case{'R', 'R', box, inside, true},
                          Case{'S', 'S', BCFRect(), inside, false}}) {
        const dunai::TSpreadPaint paint{c.kind, c.mode, c.rect, 255};
        EXPECT_EQ(dunai::IsHighlighted(paint, c.p), c.lit) << c.kind << c.mode << c.p.x;
    }
}
