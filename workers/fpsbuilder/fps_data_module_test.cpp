#include "workers/fpsbuilder/fps_data_module.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "tests/support/test_support.h"
#include "workers/fpsbuilder/hfps_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace sn = SharedNames;

namespace
{

class DataModuleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dm.params = &params;
        dm.SetDatabase(node);
    }
    // A table of the node made from its sample, with `records` rows of zeros.
    void Make(const char* table, int records)
    {
        qvdb::Table t(node, table);
        ASSERT_TRUE(CreateDBTable(&t));
        ASSERT_TRUE(OpenDBTable(&t, false));
        for (int i = 0; i < records; ++i) {
            t.Append();
            t.Fields(0).SetValue(table == std::string(sn::kDvcTable)
                                     ? qvdb::Value(std::string("R"))
                                     : qvdb::Value(std::int64_t{i}));
            t.Fields(1).SetInteger(i);
            t.Post();
        }
        t.Close();
    }
    bool Exists(const char* table) const { return DBFileExists(node, table); }

    std::string node = qvtest::MakeTempDir("node");
    TCHfpsParams params;
    TDM0 dm;
};

TEST_F(DataModuleTest, OpensInTheFixedOrderAndClosesAllOnAFailure)
{
    for (const char* t :
         {sn::kSourceTable, sn::kReceiverTable, sn::kRayTimeTable, sn::kEikTable, sn::kFpsTable})
        Make(t, 0);
    // dvc.db cannot be opened: a file that is no table.
    qvtest::WriteFile(node + "/" + sn::kDvcTable, "not a table at all");
    for (int bits = 1; bits <= 63; ++bits) {
        const int r = dm.OpenTables(static_cast<std::uint8_t>(bits));
        if (bits & kTabDev) {
            EXPECT_EQ(r, 4) << bits;
            for (qvdb::Table* t : {&dm.p_tabSrc, &dm.p_tabRcv, &dm.p_tabCat, &dm.p_tabDev,
                                   &dm.p_tabEik, &dm.p_tabFPS})
                EXPECT_FALSE(t->Active()) << bits << " " << t->TableName();
        } else {
            EXPECT_EQ(r, 0) << bits;
        }
        dm.CloseTables(kTabAll);
    }
    EXPECT_EQ(dm.OpenTables(kTabCat | kTabEik), 0);
    EXPECT_TRUE(dm.p_tabCat.Active());
    EXPECT_TRUE(dm.p_tabEik.Active());
    EXPECT_FALSE(dm.p_tabSrc.Active());
    dm.CloseTables(kTabAll);
    // A missing table answers its place in the order.
    std::filesystem::remove(node + "/" + sn::kFpsTable);
    EXPECT_EQ(dm.OpenTables(kTabFps | kTabEik), 6);
    EXPECT_FALSE(dm.p_tabEik.Active());
}

TEST_F(DataModuleTest, CheckTablesKeepsOnlyWhatIsValid)
{
    struct Case {
        int dvc, eik, fps; // records; -1 no file
        int fieldsStale, pointsStale;
        bool dvcKept, eikKept, fpsKept;
    };
    const Case cases[] = {
        {0, 3, 3, 1, 1, false, false, false},  // empty dvc.db
        {3, -1, 3, 1, 1, false, false, false}, // no eik.db
        {3, 3, 0, 0, 1, true, true, false},    // empty fps.db
        {3, 3, -1, 0, 1, true, true, false},   // no fps.db
        {3, 3, 3, 0, 0, true, true, true},     // all valid
    };
    for (const Case& c : cases) {
        for (const char* t : {sn::kDvcTable, sn::kEikTable, sn::kFpsTable})
            RemoveTable(node, t);
        if (c.dvc >= 0)
            Make(sn::kDvcTable, c.dvc);
        if (c.eik >= 0)
            Make(sn::kEikTable, c.eik);
        if (c.fps >= 0)
            Make(sn::kFpsTable, c.fps);
        params.fieldsStale = params.pointsStale = 7;
        dm.CheckTables();
        const std::string at =
            std::to_string(c.dvc) + "/" + std::to_string(c.eik) + "/" + std::to_string(c.fps);
        EXPECT_EQ(params.fieldsStale, c.fieldsStale) << at;
        EXPECT_EQ(params.pointsStale, c.pointsStale) << at;
        EXPECT_EQ(Exists(sn::kDvcTable), c.dvcKept) << at;
        EXPECT_EQ(Exists(sn::kEikTable), c.eikKept) << at;
        EXPECT_EQ(Exists(sn::kFpsTable), c.fpsKept) << at;
    }
}

TEST_F(DataModuleTest, CleanupRemovesWhatTheFlagsCallStale)
{
    auto makeAll = [&] {
        for (const char* t : {sn::kDvcTable, sn::kEikTable, sn::kFpsTable})
            Make(t, 2);
    };
    makeAll();
    params.fieldsStale = 0;
    params.pointsStale = 1;
    dm.Cleanup();
    EXPECT_TRUE(Exists(sn::kDvcTable));
    EXPECT_TRUE(Exists(sn::kEikTable));
    EXPECT_FALSE(Exists(sn::kFpsTable));

    makeAll();
    params.fieldsStale = 1;
    dm.Cleanup();
    EXPECT_FALSE(Exists(sn::kDvcTable));
    EXPECT_FALSE(Exists(sn::kEikTable));
    EXPECT_FALSE(Exists(sn::kFpsTable));
    EXPECT_NO_THROW(dm.Cleanup()) << "missing tables are no failure";

    makeAll();
    params.fieldsStale = params.pointsStale = 0;
    dm.Cleanup();
    EXPECT_TRUE(Exists(sn::kFpsTable));
}

TEST_F(DataModuleTest, FieldRowsAreWholeOrMissing)
{
    ASSERT_EQ(dm.CreateFieldTable(), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> times = {0.0f, 1.5f, nan, 2.5f, 0.0f, 1.0f, nan, 2.0f};
    ASSERT_TRUE(dm.StoreTimeField(-12, times));
    std::vector<float> back(8, -1.0f);
    ASSERT_EQ(dm.LoadTimeField(-12, back), FieldLoad::Loaded);
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (std::isnan(times[i]))
            EXPECT_TRUE(std::isnan(back[i])) << i;
        else
            EXPECT_EQ(back[i], times[i]) << i;
    }
    EXPECT_EQ(dm.LoadTimeField(3, back), FieldLoad::Missing);
    std::vector<float> longer(10);
    EXPECT_EQ(dm.LoadTimeField(-12, longer), FieldLoad::Missing);
    dm.CloseTables(kTabAll);
}

} // namespace
