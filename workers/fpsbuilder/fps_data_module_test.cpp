/*
 * Tests the data module on a test project's node: the order in which tables open and how a failed
 * open is undone, which tables CheckTables keeps for each state of dvc.db, eik.db, fps.db and the
 * stored fingerprint, what Cleanup removes for each stale flag, and a field's round trip through
 * eik.db. The fixture loads the project, model and curve, hands them to dm and points dm at the
 * node. Make then writes the tables a case needs straight from their samples.
 */
#include "workers/fpsbuilder/fps_data_module.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/fpsbuilder/hfps_params.h"
#include "workers/fpsbuilder/upper_curve.h"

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
        ASSERT_TRUE(project.Init(node));
        ASSERT_TRUE(LoadModelAndCurve(project, model, curve));
        // dm keeps only pointers to these members; dm is declared last, so it is destroyed before
        // them.
        dm.project = &project;
        dm.curve = &curve;
        dm.params = &params;
        dm.SetDatabase(node);
    }
    // A table of the node made from its sample, with `records` rows of zeros (eik.db's fields
    // numbered from 1: identifier 0 holds the fingerprint).
    void Make(const char* table, int records)
    {
        qvdb::Table t(node, table);
        ASSERT_TRUE(CreateDBTable(&t));
        ASSERT_TRUE(OpenDBTable(&t, false));
        for (int i = 0; i < records; ++i) {
            t.Append();
            const bool eik = table == std::string(sn::kEikTable);
            // dvc.db's first field takes a string, the others an integer.
            t.Fields(0).SetValue(table == std::string(sn::kDvcTable)
                                     ? qvdb::Value(std::string("R"))
                                     : qvdb::Value(std::int64_t{eik ? i + 1 : i}));
            t.Fields(1).SetInteger(i);
            t.Post();
        }
        t.Close();
    }
    bool Exists(const char* table) const { return DBFileExists(node, table); }

    nazlitest::TestProject survey{pkRZStudy, nazlitest::ModelLayout{}, {0, 11}};
    std::string node = survey.obsNode;
    TCQV2Project project;
    BCQuasiGrid model;
    TCUpperCurve curve;
    TCHfpsParams params;
    TDM0 dm;
};

TEST_F(DataModuleTest, OpensInTheFixedOrderAndClosesAllOnAFailure)
{
    // Every table except dvc.db is made, empty, so dvc.db is the only one that can fail.
    for (const char* t :
         {sn::kSourceTable, sn::kReceiverTable, sn::kRayTimeTable, sn::kEikTable, sn::kFpsTable})
        Make(t, 0);
    // dvc.db cannot be opened: a file that is no table.
    qvtest::WriteFile(node + "/" + sn::kDvcTable, "not a table at all");
    // Every combination of the six bits. With kTabDev set, the answer is 4, dvc.db's place in the
    // order src, rcv, raytime, dvc, eik, fps. Tables opened before it are closed again: with bits
    // 13 (src, dvc, cat), src and raytime open first and end closed.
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
        // Each combination starts with all six tables closed.
        dm.CloseTables(kTabAll);
    }
    EXPECT_EQ(dm.OpenTables(kTabCat | kTabEik), 0);
    EXPECT_TRUE(dm.p_tabCat.Active());
    EXPECT_TRUE(dm.p_tabEik.Active());
    EXPECT_FALSE(dm.p_tabSrc.Active());
    dm.CloseTables(kTabAll);
    // A missing table answers its place in the order.
    std::filesystem::remove(node + "/" + sn::kFpsTable);
    // fps.db is sixth, so eik.db (fifth) is already open when it fails, and must be closed again.
    EXPECT_EQ(dm.OpenTables(kTabFps | kTabEik), 6);
    EXPECT_FALSE(dm.p_tabEik.Active());
}

TEST_F(DataModuleTest, CheckTablesKeepsOnlyWhatIsValid)
{
    // What the fields were computed from, as eik.db keeps it: the fingerprint of the node's
    // inputs, none (a run that did not finish), or another one.
    enum Inputs { kSame, kNone, kOther };
    struct Case {
        int dvc, eik, fps; // records; -1 no file
        Inputs inputs;
        int fieldsStale, pointsStale;
        bool dvcKept, eikKept, fpsKept;
    };
    // Fields are stale when dvc.db is empty, eik.db is missing, or its fingerprint is absent or
    // differs. Points are stale then too, and also when fps.db is empty or missing. An empty
    // eik.db that holds the matching fingerprint is valid.
    const Case cases[] = {
        {0, 3, 3, kSame, 1, 1, false, false, false},  // empty dvc.db
        {3, -1, 3, kSame, 1, 1, false, false, false}, // no eik.db
        {3, 3, 0, kSame, 0, 1, true, true, false},    // empty fps.db
        {3, 3, -1, kSame, 0, 1, true, true, false},   // no fps.db
        {3, 3, 3, kSame, 0, 0, true, true, true},     // all valid
        {3, 3, 3, kNone, 1, 1, false, false, false},  // fields without their fingerprint
        {3, 3, 3, kOther, 1, 1, false, false, false}, // fields of other inputs
        {3, 0, 3, kSame, 0, 0, true, true, true},     // no point got a field
    };
    // Computed once: the cases change only dvc.db, eik.db and fps.db, none of which is an input of
    // the fields.
    const std::optional<std::uint64_t> inputs = dm.FieldInputs();
    ASSERT_TRUE(inputs) << qvdb::LastError();
    for (const Case& c : cases) {
        for (const char* t : {sn::kDvcTable, sn::kEikTable, sn::kFpsTable})
            RemoveTable(node, t);
        if (c.dvc >= 0)
            Make(sn::kDvcTable, c.dvc);
        if (c.eik >= 0) {
            Make(sn::kEikTable, c.eik);
            if (c.inputs != kNone) {
                ASSERT_EQ(dm.OpenTables(kTabEik), 0);
                // kOther stores a fingerprint one off from the real one.
                ASSERT_TRUE(dm.StoreFieldInputs(*inputs + (c.inputs == kOther ? 1 : 0)));
                dm.CloseTables(kTabAll);
            }
        }
        if (c.fps >= 0)
            Make(sn::kFpsTable, c.fps);
        // 7 is neither 0 nor 1, so each expectation shows that CheckTables set the flag itself.
        params.fieldsStale = params.pointsStale = 7;
        dm.CheckTables();
        const std::string at = std::to_string(c.dvc) + "/" + std::to_string(c.eik) + "/" +
                               std::to_string(c.fps) + " inputs " + std::to_string(c.inputs);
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
    // Stale points remove only fps.db; stale fields remove all three tables.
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
    // A second Cleanup runs with all three tables already gone.
    EXPECT_NO_THROW(dm.Cleanup()) << "missing tables are no failure";

    makeAll();
    params.fieldsStale = params.pointsStale = 0;
    dm.Cleanup();
    EXPECT_TRUE(Exists(sn::kFpsTable));
}

TEST_F(DataModuleTest, FieldRowsAreWholeOrMissing)
{
    // 0 means eik.db was created and left open for the stores below.
    ASSERT_EQ(dm.CreateFieldTable(), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Eight times, the 2N rows of a field with N = 4. The NaNs go in as null and must come back as
    // NaN.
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
    // Field 3 was never stored.
    EXPECT_EQ(dm.LoadTimeField(3, back), FieldLoad::Missing);
    std::vector<float> longer(10);
    // A buffer of 10 asks for more rows than the 8 stored; the answer is Missing, not a partial
    // fill.
    EXPECT_EQ(dm.LoadTimeField(-12, longer), FieldLoad::Missing);
    // CreateFieldTable left eik.db open.
    dm.CloseTables(kTabAll);
}

} // namespace
