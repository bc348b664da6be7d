// The import from the Vorlen product driven directly on a generated project and generated
// product tables: the T-maps and their waves, the geometry checks in x order, the receiver
// step, the horizon mode's TX-curve set file, the tables written, and the node kept as it was
// by every import that does not complete.
#include "impex/common/vorlen_import.h"

#include "foundation/dbtables/table.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/testing/srt_test_data.h"
#include "impex/common/testing/vorlen_test_data.h"
#include "model/project/srt_record.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvimpex::ImportStep;
using qvimpex::VorlenImport;
using srttest::Snapshot;
using vorlentest::Pick;
using vorlentest::Place;

namespace
{

class VorlenImportTest : public ::testing::Test
{
  protected:
    // Model 0..1000 by -200..0, resolution 1.
    VorlenImportTest() : project(pkFATomography, {}) {}

    void SetUp() override
    {
        node = project.obsNode;
        // An earlier spread with its catalogue, and an earlier import record.
        project.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
        project.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
        qvtest::WriteFile(node + "/local2.set", "[SRIMPORT]\r\nModule=FARN\r\nSource=old.srt\r\n");
    }

    // The product under root with the usual map "T1": shots 1 and 2, stations 11..14, wave 0
    // and the head wave 12.
    vorlentest::Product MakeProduct(const std::string& root, float scaleX = 1.0f,
                                    float scaleZ = 1.0f)
    {
        vorlentest::Product product(root, {0, 10, 12});
        product.AddMap("T1", DefaultPicks());
        product.SetGeometry({{1, 50, 0}, {2, 200, 0}}, DefaultStations());
        vorlentest::MakeVorlenProject(project.project, product.MapFolder(), scaleX, scaleZ);
        return product;
    }

    static std::vector<Place> DefaultStations()
    {
        return {{11, 100, 0}, {12, 110, 0}, {13, 130, 0}, {14, 300, 0}};
    }

    static std::vector<Pick> DefaultPicks()
    {
        return {{1, 11, 100, 0, 0.10, 0}, {1, 12, 110, 0, 0.11, 0},  {1, 13, 130, 0, 0.13, 0},
                {2, 14, 300, 0, 0.05, 0}, {2, 11, 100, 0, 0.07, 12}, {9, 11, 100, 0, 0.2, 0}};
    }

    std::string Started(VorlenImport& imp)
    {
        const std::string error = imp.Start();
        EXPECT_EQ(error, "");
        return error;
    }

    VorlenImport::Request Tomo(std::vector<int> waves, float step = 0.0f)
    {
        VorlenImport::Request r;
        r.map = "T1";
        r.waves = std::move(waves);
        r.step = step;
        return r;
    }

    nazlitest::TestProject project;
    std::string node;
};

TEST_F(VorlenImportTest, MapsAreListedByNameAndEmptyOrUnreadableMapsAreLocked)
{
    const std::string root = qvtest::MakeTempDir("vorlen");
    {
        vorlentest::Product product(root, {0, 10});
        vorlentest::MakeVorlenProject(project.project, product.MapFolder());
        fs::create_directories(product.MapFolder() + "/Other");
        VorlenImport imp(node);
        EXPECT_EQ(imp.Start(), qvimpex::kTextNoTMap);
    }
    vorlentest::Product product(root, {0, 10});
    product.AddMap("t2", {});
    product.AddMap("T1", DefaultPicks());
    fs::create_directories(product.MapFolder() + "/T3");
    qvtest::WriteFile(product.MapFolder() + "/T3/lam.db", "not a table");
    VorlenImport imp(node);
    ASSERT_EQ(Started(imp), "");
    EXPECT_EQ(imp.Maps(), (std::vector<std::string>{"T1", "t2", "T3"}));
    EXPECT_EQ(imp.MapWaves("T1"), (std::vector<int>{0, 12}));
    EXPECT_FALSE(imp.MapWaves("t2"));
    EXPECT_FALSE(imp.MapWaves("T3"));
    EXPECT_EQ(imp.Waves().size(), 2u);
}

TEST_F(VorlenImportTest, ImportWritesScaledSnappedTablesAndOneCouplePerPick)
{
    const std::string root = qvtest::MakeTempDir("vorlen");
    vorlentest::Product product = MakeProduct(root, 2.0f, 1.0f);
    // A repeated pick of shot 1 at station 11: the first time stands.
    std::vector<Pick> picks = DefaultPicks();
    picks.push_back({1, 11, 100, 0, 0.99, 0});
    fs::remove_all(product.MapFolder() + "/T1");
    product.AddMap("T1", picks);
    VorlenImport imp(node);
    ASSERT_EQ(Started(imp), "");
    const ImportStep step = imp.Import(Tomo({0}));
    ASSERT_TRUE(step.ok) << step.message;
    EXPECT_EQ(imp.GetResult(), VorlenImport::kImported);
    // The pick of shot 9, which the geometry lacks, is left out and told.
    const std::string leftOut = "1 of 6 picks left out: their shot is not in the shot table.";
    EXPECT_EQ(step.message, leftOut);

    // Geometry scaled by ScaleX; the pick's own station position is taken unscaled.
    EXPECT_EQ(nazlitest::TableRecords(node, "src.db"),
              (std::vector<std::string>{"1|100|0|null|", "2|400|0|null|"}));
    EXPECT_EQ(imp.ReceiverCount(), 4);
    const auto couples = nazlitest::TableRecords(node, "raytime.db");
    ASSERT_EQ(couples.size(), 4u); // shot 9 has no geometry; the repeat is dropped
    qvdb::Table cat(node, "raytime.db");
    cat.Open();
    bool seen = false;
    for (; !cat.Eof(); cat.Next())
        if (cat.FieldByName("FNs").AsInteger() == 1 && cat.FieldByName("FNr").AsInteger() == 11) {
            EXPECT_FLOAT_EQ(static_cast<float>(cat.FieldByName("FTo").AsFloat()), 0.10f);
            EXPECT_FLOAT_EQ(static_cast<float>(cat.FieldByName("FXs").AsFloat()), 100.0f);
            EXPECT_FLOAT_EQ(static_cast<float>(cat.FieldByName("FXr").AsFloat()), 100.0f);
            seen = true;
        }
    cat.Close();
    EXPECT_TRUE(seen);

    EXPECT_EQ(imp.Close(), VorlenImport::kImported);
    std::string module, source, note;
    ASSERT_TRUE(LoadImportInfo(node, module, source, &note));
    EXPECT_EQ(module, "ZENDA");
    EXPECT_EQ(source, "T1");
    EXPECT_EQ(note, leftOut);
}

// Picks of stations the geometry lacks are counted apart from those of missing shots; picks of
// stations the receiver step skips are not "left out", and a complete import leaves no note.
TEST_F(VorlenImportTest, PicksWithoutTheirShotOrStationAreCountedAndTold)
{
    const std::string root = qvtest::MakeTempDir("vorlen");
    vorlentest::Product product = MakeProduct(root);
    struct Case {
        const char* what;
        std::vector<Pick> picks;
        float step;
        std::string told;
    };
    const Case cases[] = {
        {"shot and station missing",
         {{1, 11, 100, 0, 0.10, 0},
          {9, 11, 100, 0, 0.2, 0},
          {8, 12, 110, 0, 0.2, 0},
          {2, 77, 300, 0, 0.05, 0},
          {2, 14, 300, 0, 0.05, 0}},
         0.0f,
         "2 of 5 picks left out: their shot is not in the shot table. 1 of 5 picks left out: "
         "their station is not in the station table."},
        {"stepped stations only", {{1, 11, 100, 0, 0.10, 0}, {1, 12, 110, 0, 0.11, 0}}, 15.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(product.MapFolder() + "/T1");
        product.AddMap("T1", c.picks);
        VorlenImport imp(node);
        ASSERT_EQ(Started(imp), "");
        const ImportStep step = imp.Import(Tomo({0}, c.step));
        ASSERT_TRUE(step.ok) << step.message;
        EXPECT_EQ(step.message, c.told);
        EXPECT_EQ(imp.Close(), VorlenImport::kImported);
        std::string module, source, note;
        ASSERT_TRUE(LoadImportInfo(node, module, source, &note));
        EXPECT_EQ(note, c.told);
    }
}

// The import record is part of the import's change: a kill just before the commit leaves the
// earlier tables with the earlier record, a kill just after it the new tables with the new one.
TEST_F(VorlenImportTest, AKillAtTheCommitPointLeavesTablesAndRecordTogether)
{
    MakeProduct(qvtest::MakeTempDir("vorlen"));
    for (const char* point : {"commit", "committed"}) {
        SCOPED_TRACE(point);
        const auto before = Snapshot(node);
        ASSERT_EQ(srttest::DieAt(point,
                                 [&] {
                                     VorlenImport imp(node);
                                     return imp.Start().empty() && imp.Import(Tomo({0})).ok;
                                 }),
                  9);
        VorlenImport imp(node);
        EXPECT_EQ(Started(imp), "");
        std::string module, source;
        ASSERT_TRUE(LoadImportInfo(node, module, source));
        if (std::string_view(point) == "commit") {
            EXPECT_EQ(Snapshot(node), before);
            EXPECT_EQ(source, "old.srt");
        } else {
            EXPECT_EQ(nazlitest::TableRecords(node, "raytime.db").size(), 4u);
            EXPECT_EQ(source, "T1");
        }
    }
}

// Values of the product's tables that are no pick time, identifier or position are refused,
// naming the pick or the row, and the node keeps its tables: a missing time is never 0 s.
TEST_F(VorlenImportTest, BadValuesOfTheProductsTablesAreRefused)
{
    const std::string root = qvtest::MakeTempDir("vorlen");
    vorlentest::Product product = MakeProduct(root);
    const auto before = Snapshot(node);
    using qvdb::Value;
    const auto id = [](int v) { return Value(std::int64_t{v}); };
    const auto picksWith = [&](Value time, Value x) {
        return std::vector<std::vector<Value>>{
            {id(1), id(11), Value(100.0), Value(0.0), Value(0.10), id(0)},
            {id(1), id(12), x, Value(0.0), time, id(0)},
            {id(2), id(14), Value(300.0), Value(0.0), Value(0.05), id(0)}};
    };
    // The default picks with one value of station 12's pick changed.
    const auto picksSetting = [&](const std::string& set) {
        product.AddMap("T1", DefaultPicks());
        qvdb::Query q(product.MapFolder() + "/T1");
        q.SetSql("UPDATE \"lam.db\" SET " + set + " WHERE FNp = 12");
        q.ExecSql();
    };
    const std::string badTime =
        "A pick found without a valid time\n( source ID = 1, receiver ID = 12 ).\n";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool fatal;
        std::string start;
        std::string holds;
    } cases[] = {
        {"null time", [&] { product.AddMapRows("T1", picksWith(Value(), Value(110.0))); }, false,
         badTime, "( no time )"},
        {"negative time", [&] { product.AddMapRows("T1", picksWith(Value(-0.1), Value(110.0))); },
         false, badTime, "( time = -0.1 )"},
        {"huge time", [&] { product.AddMapRows("T1", picksWith(Value(1e300), Value(110.0))); },
         false, badTime, "( time = 1e+300 )"},
        {"infinite time",
         [&] {
             product.AddMapRows("T1", picksWith(Value(0.2), Value(110.0)));
             qvdb::Query q(product.MapFolder() + "/T1");
             q.SetSql("UPDATE \"lam.db\" SET FT = 1e999 WHERE FNp = 12");
             q.ExecSql();
         },
         false, badTime, "( time = inf )"},
        {"null pick position", [&] { product.AddMapRows("T1", picksWith(Value(0.2), Value())); },
         false, "A pick found with a position that has no value\n", "( row 1: FX )."},
        {"pick position no number", [&] { picksSetting("FZ = 'deep'"); }, false,
         "A pick found with a position that is not a number\n", "( row 2: FZ = deep )."},
        {"pick time no number", [&] { picksSetting("FT = 'late'"); }, false,
         "A pick found with a time that is not a number\n", "( row 2: FT = late )."},
        {"pick without shot identifier", [&] { picksSetting("FFid = NULL"); }, false,
         "A pick found with an ID that has no value\n", "( row 1: FFid )."},
        {"pick without station identifier", [&] { picksSetting("FNp = NULL"); }, false,
         "A pick found with an ID that has no value\n", "( row 2: FNp )."},
        {"pick's shot identifier past 64 bits", [&] { picksSetting("FFid = 2e30"); }, false,
         "A pick found with an ID that is out of the range of an identifier\n",
         "( row 5: FFid = 2e+30 )."},
        {"pick's station identifier past 32 bits", [&] { picksSetting("FNp = 4294967296"); }, false,
         "A pick found with an ID that is out of the range of an identifier\n",
         "( row 2: FNp = 4294967296 )."},
        // An ID of 3.5 names no shot: never rounded onto shot 4 (nor 12.5 onto station 12).
        {"pick's shot identifier not whole", [&] { picksSetting("FFid = 3.5"); }, false,
         "A pick found with an ID that is not a whole number\n", "( row 4: FFid = 3.5 )."},
        {"pick's station identifier not whole", [&] { picksSetting("FNp = 12.5"); }, false,
         "A pick found with an ID that is not a whole number\n", "( row 2: FNp = 12.5 )."},
        // A position no table's float holds is the product's to mend, as its other bad values.
        {"infinite pick position", [&] { picksSetting("FX = 1e999"); }, false,
         "A pick found with a position that is out of the range of a position\n",
         "( row 3: FX = inf )."},
        {"huge pick position", [&] { picksSetting("FZ = 1e300"); }, false,
         "A pick found with a position that is out of the range of a position\n",
         "( row 2: FZ = 1e+300 )."},
        {"infinite station position",
         [&] {
             product.SetGeometryRows(
                 {{id(1), Value(50.0), Value(0.0)}},
                 {{id(11), Value(100.0), Value(0.0)}, {id(12), Value(110.0), Value(0.0)}});
             // The table layer writes no infinity: the product's own tables may hold one.
             qvdb::Query q(
                 (fs::path(product.MapFolder()).parent_path().parent_path() / "Geometry").string());
             q.SetSql("UPDATE \"stations.db\" SET FXp = 1e999 WHERE FNp = 12");
             q.ExecSql();
         },
         false, "A receiver found with a position that is out of the range of a position\n",
         "( row 2: FXp = inf )."},
        {"huge source position",
         [&] {
             product.SetGeometryRows({{id(1), Value(1e300), Value(0.0)}},
                                     {{id(11), Value(100.0), Value(0.0)}});
         },
         false, "A source found with a position that is out of the range of a position\n",
         "( row 1: FXs = 1e+300 )."},
        {"huge time of Farn's rule",
         [&] { product.AddMapRows("T1", picksWith(Value(1e39), Value(110.0))); }, false, badTime,
         "( time = 1e+39 )"},
        {"null station position",
         [&] {
             product.SetGeometryRows(
                 {{id(1), Value(50.0), Value(0.0)}},
                 {{id(11), Value(100.0), Value(0.0)}, {id(12), Value(), Value(0.0)}});
         },
         false, "A receiver found with a position that has no value\n", "( row 1: FXp )."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        product.SetGeometry({{1, 50, 0}, {2, 200, 0}}, DefaultStations());
        c.make();
        VorlenImport imp(node);
        ASSERT_EQ(Started(imp), "");
        const ImportStep step = imp.Import(Tomo({0}));
        EXPECT_FALSE(step.ok);
        EXPECT_EQ(step.fatal, c.fatal);
        EXPECT_EQ(step.message.rfind(c.start, 0), 0u) << step.message;
        EXPECT_NE(step.message.find(c.holds), std::string::npos) << step.message;
        EXPECT_NE(imp.Close(), VorlenImport::kImported);
        EXPECT_EQ(Snapshot(node), before);
    }
}

// What the node holds that the import cannot go past (a journal to play back, its settings a
// link) is told as it stands, with what to do, not as an internal import error; the node keeps
// what it held.
TEST_F(VorlenImportTest, WhatTheNodeHoldsIsToldAsItStandsNotAsAnInternalError)
{
    MakeProduct(qvtest::MakeTempDir("vorlen"));
    for (const auto kind : srttest::NodeBlock::kKinds) {
        const srttest::NodeBlock block(node, kind);
        SCOPED_TRACE(block.Holds());
        const auto before = Snapshot(node);
        VorlenImport imp(node);
        ASSERT_EQ(Started(imp), "");
        const ImportStep step = imp.Import(Tomo({0}));
        EXPECT_TRUE(step.fatal);
        EXPECT_EQ(step.message.find("Internal import error"), std::string::npos) << step.message;
        EXPECT_NE(step.message.find(block.Holds()), std::string::npos) << step.message;
        EXPECT_EQ(imp.Close(), VorlenImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
    }
}

} // namespace
