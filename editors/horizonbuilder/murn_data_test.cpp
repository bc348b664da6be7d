// The data module on small node folders written here: the catalogue check, the feasible points
// and their reduction filter, the horizon table as it is saved, reloaded and exported.
#include "editors/horizonbuilder/murn_data.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{

using qvdb::Value;

// One record for WriteFps. Reduced writes "*" into FRed and xt1 writes "1" into FXT1; otherwise
// both are left null. A kind of nullopt leaves FKind null. So a point given as {fn, x, z} is a
// reduced point of kind "n" with a null FXT1.
struct Fps {
    int fn;
    double x;
    double z;
    bool reduced = true;
    bool xt1 = false;
    std::optional<std::string> kind = "n";
};

// Wraps an integer as a table value, so the record literals below store whole numbers rather than
// doubles.
Value I(std::int64_t v)
{
    return Value(v);
}

// SetUp gives each test a fresh temporary folder as its node folder. Tests that need a second node
// assign a new one to folder before building it.
class MurnDataTest : public ::testing::Test
{
  protected:
    void SetUp() override { folder = qvtest::MakeTempDir("murn"); }

    // Creates raytime.db from the sample and appends one ray per entry, with FW set to that
    // entry's wave. FR and FNr count from 1 and the receiver x is 10·r, so {21, 21} gives two rays
    // of the single wave 21 with receivers at x 10 and 20.
    void WriteCatalog(const std::vector<int>& waves)
    {
        ASSERT_TRUE(S2_CreateDBTable(folder, "raytime.db"));
        qvdb::Table t(folder, "raytime.db");
        t.Open();
        int r = 0;
        for (int w : waves) {
            // FR, FNs, FXs, FZs, FNr, FXr, FZr, FTo, FW
            t.AppendRecord({I(++r), I(1), Value(0.0), Value(0.0), I(r), Value(10.0 * r), Value(0.0),
                            Value(0.1), I(w)});
        }
    }

    // Creates fps.db and appends the points in order. FNs is 100+FN, FNr is 200+FN, FHrz is FN%7
    // and FVrt is FN%5, so the copied fields show which feasible point a horizon record came from;
    // FN 3, for example, gives 103, 203, 3 and 3.
    void WriteFps(const std::vector<Fps>& points)
    {
        ASSERT_TRUE(S2_CreateDBTable(folder, "fps.db"));
        qvdb::Table t(folder, "fps.db");
        t.Open();
        for (const Fps& p : points) {
            // FN, FX, FZ, FNs, FNr, FNs1, FNr1, FKind, FHrz, FVrt, FRed, FXT1
            t.AppendRecord({I(p.fn), Value(p.x), Value(p.z), I(100 + p.fn), I(200 + p.fn), I(0),
                            I(0), p.kind ? Value(*p.kind) : Value(), I(p.fn % 7), I(p.fn % 5),
                            p.reduced ? Value(std::string("*")) : Value(),
                            p.xt1 ? Value(std::string("1")) : Value()});
        }
    }

    // A node with one reflected wave 21 and five reduced feasible points FN 1 to 5.
    void StandardNode(TMurnData& dm)
    {
        // Two rays of the same wave 21, so InitNode finds a single secondary wave and names the
        // horizon table hrzn21.db.
        WriteCatalog({21, 21});
        // Point 1 carries FXT1 "1" and point 2 the kind "v". Points 3 to 5 take the defaults:
        // reduced, kind "n", null FXT1.
        WriteFps({{1, 0.0, -10.0, true, true},
                  {2, 5.0, -11.0, true, false, "v"},
                  {3, 10.0, -12.0},
                  {4, 15.0, -11.5},
                  {5, 20.0, -10.5}});
        std::int16_t wave = 0;
        ASSERT_EQ(dm.InitNode(folder, wave), 0);
        // Opens fps.db filtered to its reduced points, which here are all five.
        dm.OpenFps();
    }

    // Builds a curve whose y is -x and whose ident is the given number. SaveHorizon matches that
    // ident against the feasible points' FN, so {0.5f, 1} becomes (0.5, -0.5) tied to feasible
    // point 1.
    static TCQV2Curve Curve(const std::vector<std::pair<float, std::uint32_t>>& pts)
    {
        TCQV2Curve c;
        for (const auto& [x, id] : pts)
            c.Add(x, -x, id);
        return c;
    }

    // One horizon record as read back. tbNull and vbNull tell whether FTb and FVb are null, and
    // xt1 is nullopt for a null FXT1.
    struct HrzRow {
        std::int64_t fn, fnfps, fns, fnr, fhrz, fvrt;
        double fx, fz;
        std::string kind;
        std::optional<std::string> xt1;
        bool tbNull, vbNull;
    };
    // Reads every record of the named table in table order through a Table object of its own,
    // apart from the module's p_tabHrz.
    std::vector<HrzRow> ReadHorizon(const std::string& name = "hrzn21.db")
    {
        std::vector<HrzRow> rows;
        qvdb::Table t(folder, name);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const auto& x = t.FieldByName("FXT1");
            rows.push_back({t.FieldByName("FN").AsInteger(), t.FieldByName("FNfps").AsInteger(),
                            t.FieldByName("FNs").AsInteger(), t.FieldByName("FNr").AsInteger(),
                            t.FieldByName("FHrz").AsInteger(), t.FieldByName("FVrt").AsInteger(),
                            t.FieldByName("FX").AsFloat(), t.FieldByName("FZ").AsFloat(),
                            t.FieldByName("FKind").AsString(),
                            x.IsNull() ? std::nullopt : std::optional<std::string>(x.AsString()),
                            t.FieldByName("FTb").IsNull(), t.FieldByName("FVb").IsNull()});
        }
        return rows;
    }

    std::string folder;
};

TEST_F(MurnDataTest, InitNodeChecksTheCatalogue)
{
    // A case with waves set to nullopt writes no raytime.db at all, which tells a missing
    // catalogue apart from an empty one.
    struct Case {
        std::optional<std::vector<int>> waves; // nullopt: no catalogue
        int result;
    };
    // 320 for no catalogue or an empty one, 322 when wave 0 is the only wave, and 321 for two
    // distinct waves. {0, 11} gives 321 rather than 322, so the count of waves is checked before
    // whether the wave is secondary.
    const Case cases[] = {
        {std::nullopt, 320},
        {std::vector<int>{}, 320},
        {std::vector<int>{0}, 322},
        {std::vector<int>{0, 0}, 322},
        {std::vector<int>{11, 12}, 321},
        {std::vector<int>{0, 11}, 321},
    };
    for (const Case& k : cases) {
        // Each case gets a new folder, so no case sees the catalogue written by the case before
        // it.
        folder = qvtest::MakeTempDir("murn");
        if (k.waves)
            WriteCatalog(*k.waves);
        TMurnData dm;
        std::int16_t wave = -1;
        EXPECT_EQ(dm.InitNode(folder, wave), k.result);
    }
    // The three codes are also the ids of the texts the caller shows for them.
    EXPECT_EQ(MurnMessage(320), "Ray Catalog not found or is empty. Application terminates.");
    EXPECT_EQ(MurnMessage(321),
              "Ray Catalog contains data for more than one wave.  Application terminates.");
    EXPECT_EQ(MurnMessage(322), "Ray Catalog contains data that are neither reflections nor "
                                "refractions.  Application terminates.");
}

TEST_F(MurnDataTest, InitNodeNamesTheHorizonTableAndSeesEik)
{
    // Three rays of wave 21 still count as one wave.
    WriteCatalog({21, 21, 21});
    TMurnData dm;
    std::int16_t wave = 0;
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    EXPECT_EQ(wave, 21);
    EXPECT_EQ(dm.p_tabHrz.TableName(), "hrzn21.db");
    EXPECT_EQ(dm.p_tabHrz.DatabaseName(), folder);
    EXPECT_EQ(dm.p_tabFPS.TableName(), "fps.db");
    EXPECT_FALSE(dm.EikExists());
    // The eik.db made after the first InitNode is seen only at the second call: EikExists keeps
    // the value found when the node was bound.
    ASSERT_TRUE(S2_CreateDBTable(folder, "eik.db"));
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    EXPECT_TRUE(dm.EikExists());
}

TEST_F(MurnDataTest, OpenFpsNeedsRecords)
{
    WriteCatalog({11});
    TMurnData dm;
    std::int16_t wave = 0;
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    // With no fps.db on disk, OpenFps leaves FpsOpen false.
    dm.OpenFps(); // no table
    EXPECT_FALSE(dm.FpsOpen());
    // An fps.db that exists but holds no record also leaves FpsOpen false, and the table inactive.
    WriteFps({});
    dm.OpenFps();
    EXPECT_FALSE(dm.FpsOpen());
    EXPECT_FALSE(dm.p_tabFPS.Active());
    // With the table inactive, NextFpsPoint yields nothing even when asked to start from the first
    // point.
    BCFPoint p(kCurveRestartX, 0, 0);
    EXPECT_FALSE(dm.NextFpsPoint(p));
}

TEST_F(MurnDataTest, FeasiblePointsUnderTheReductionFilter)
{
    WriteCatalog({11});
    // FN 1 and 3 are written without the FRed mark, so the filter passes only FN 2 and 4.
    WriteFps({{1, 1.0, -1.0, false}, {2, 2.0, -2.0}, {3, 3.0, -3.0, false}, {4, 4.0, -4.0}});
    TMurnData dm;
    std::int16_t wave = 0;
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    dm.OpenFps();
    ASSERT_TRUE(dm.FpsOpen());

    // Setting x to kCurveRestartX starts the walk at the first filtered record. After the walk, p
    // still holds the last point returned, here x = 4.
    BCFPoint p(kCurveRestartX, 0, 0);
    std::vector<float> xs;
    while (dm.NextFpsPoint(p))
        xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<float>{2, 4}));
    EXPECT_EQ(p.x, 4.0f);

    // Turning the filter off on p_tabFPS directly makes the same walk pass all four records.
    dm.p_tabFPS.SetFiltered(false);
    xs.clear();
    p.x = kCurveRestartX;
    while (dm.NextFpsPoint(p))
        xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3, 4}));

    // LoadFps takes the reduced points whatever the switch, and puts the switch back.
    TCQV2Curve c;
    dm.LoadFps(c);
    // The curve holds only FN 2 and FN 4. Each ident is the feasible point's FN and each y is its
    // FZ, so c[1].y is -4.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].GetIdent(), 2u);
    EXPECT_EQ(c[1].y, -4.0f);
    EXPECT_FALSE(dm.p_tabFPS.Filtered());
}

TEST_F(MurnDataTest, SaveHorizonWritesTheFoundPointsNumberedFromOne)
{
    TMurnData dm;
    StandardNode(dm);
    // The third point has no feasible point.
    const TCQV2Curve c = Curve({{0.5f, 1}, {5.5f, 2}, {7.0f, 77}, {10.5f, 3}, {15.5f, 4}});
    // Ident 77 matches no feasible point, so four of the five curve points are written.
    EXPECT_EQ(dm.SaveHorizon(c), 4);
    EXPECT_TRUE(dm.HrzExists());
    const auto rows = ReadHorizon();
    ASSERT_EQ(rows.size(), 4u);
    // FN is renumbered 1 to 4 after point 77 is dropped, while FNfps keeps the curve idents 1, 2,
    // 3 and 4.
    const std::int64_t fnfps[] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fn, std::int64_t(i + 1));
        EXPECT_EQ(rows[i].fnfps, fnfps[i]);
        // FNs, FNr, FHrz and FVrt are copied from the matching fps record; for FNfps 2 they are
        // 102, 202, 2 and 2.
        EXPECT_EQ(rows[i].fns, 100 + fnfps[i]);
        EXPECT_EQ(rows[i].fnr, 200 + fnfps[i]);
        EXPECT_EQ(rows[i].fhrz, fnfps[i] % 7);
        EXPECT_EQ(rows[i].fvrt, fnfps[i] % 5);
        // x and y are the curve's, not the feasible point's
        EXPECT_EQ(rows[i].fz, -rows[i].fx);
        // A new save leaves FTb and FVb null on every record.
        EXPECT_TRUE(rows[i].tbNull);
        EXPECT_TRUE(rows[i].vbNull);
    }
    EXPECT_EQ(rows[0].fx, 0.5);
    // FKind and FXT1 are copied from the feasible point: "v" for point 2, "1" for point 1 and null
    // for point 2.
    EXPECT_EQ(rows[1].kind, "v");
    EXPECT_EQ(rows[0].xt1, std::optional<std::string>("1"));
    EXPECT_EQ(rows[1].xt1, std::nullopt);

    // A second module on the same folder reads the horizon back. HasBndVel is set beforehand to
    // show that LoadHorizon resets it, here to false because no FVb is set.
    TMurnData again;
    std::int16_t wave = 0;
    ASSERT_EQ(again.InitNode(folder, wave), 0);
    again.SetHasBndVel(true);
    TCQV2Curve loaded;
    ASSERT_TRUE(again.LoadHorizon(loaded));
    EXPECT_TRUE(again.HrzExists());
    EXPECT_FALSE(again.HasBndVel());
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[3].x, 15.5f);
    // The loaded ident is FNfps: the fourth record came from feasible point 4.
    EXPECT_EQ(loaded[3].GetIdent(), 4u);
}

TEST_F(MurnDataTest, SaveHorizonWithoutPointsKeepsTheSavedHorizon)
{
    TMurnData dm;
    StandardNode(dm);
    // The first save writes two records, which the next two saves must keep.
    ASSERT_EQ(dm.SaveHorizon(Curve({{1, 1}, {2, 2}})), 2);
    const auto before = ReadHorizon();

    // Idents 50 and 51 match no feasible point, so nothing is written and the two earlier records
    // stay.
    EXPECT_EQ(dm.SaveHorizon(Curve({{1, 50}, {2, 51}})), 0); // none has a feasible point
    EXPECT_EQ(dm.SaveHorizon(TCQV2Curve()), 0);
    const auto after = ReadHorizon();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1].fx, before[1].fx);

    // An empty curve on a node without a horizon creates nothing.
    folder = qvtest::MakeTempDir("murn");
    TMurnData fresh;
    StandardNode(fresh);
    // A second module, bound to the new folder, which has no horizon yet.
    EXPECT_EQ(fresh.SaveHorizon(TCQV2Curve()), 0);
    EXPECT_FALSE(DBFileExists(folder, "hrzn21.db"));
    EXPECT_FALSE(fresh.HrzExists());
}

TEST_F(MurnDataTest, FailedSaveLeavesTheEarlierHorizonWhole)
{
    TMurnData dm;
    StandardNode(dm);
    // Three records stand on disk before the failing save.
    ASSERT_EQ(dm.SaveHorizon(Curve({{1, 1}, {2, 2}, {3, 3}})), 3);
    int posts = 0;
    // The hook throws at the third post, partway through the five-record rewrite.
    dm.p_tabHrz.BeforePost = [&posts](qvdb::Table&) {
        if (++posts > 2)
            throw qvdb::TableError(qvdb::TableError::Kind::Database, "disk full");
    };
    // The save reports -1, and LastError carries the exception's text "disk full".
    EXPECT_EQ(dm.SaveHorizon(Curve({{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 5}})), -1);
    EXPECT_NE(dm.LastError().find("disk full"), std::string::npos);
    // Because the whole save is one transaction, the three earlier records come back with their
    // own x values 1 and 3.
    const auto rows = ReadHorizon();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fx, 1.0);
    EXPECT_EQ(rows[2].fx, 3.0);
}

// The first save of a horizon makes its table from the sample and fills it: a builder killed
// at the fill's commit leaves no empty horizon table for the next start to show.
TEST_F(MurnDataTest, AFirstSaveKilledAtItsCommitLeavesNoHorizonTable)
{
    TMurnData dm;
    StandardNode(dm);
    // Runs the first save of the horizon and requires it to die at the commit of hrzn21.db.
    ASSERT_TRUE(qvdbtest::DiesAt("hrzn21.db", qvdbtest::FailingWrites::Death::kAtCommit, [&] {
        dm.SaveHorizon(Curve({{1, 1}, {2, 2}}));
    }));
    // The tables are closed before the next start takes the node, as a new process would find
    // them.
    dm.CloseTables();
    // The next start of the builder takes the node first.
    std::string message;
    std::string notice;
    // Taking the node reports the recovery through notice; if the node is not held, message holds
    // the reason.
    const qvos::NodeHold hold = qvdb::TakeNode(folder, &message, &notice);
    ASSERT_TRUE(hold.Held()) << message;
    EXPECT_EQ(notice, qvdb::kNodeRecoveredText);
    TMurnData next;
    std::int16_t wave = 0;
    ASSERT_EQ(next.InitNode(folder, wave), 0);
    // After the recovery no hrzn21.db exists, so the new module reports no horizon.
    EXPECT_FALSE(DBFileExists(folder, "hrzn21.db"));
    EXPECT_FALSE(next.HrzExists());
}

TEST_F(MurnDataTest, ANullKindStaysNullInTheHorizon)
{
    WriteCatalog({21});
    // Point 1 has a null FKind and point 2 the default "n".
    WriteFps({{1, 0.0, -10.0, true, false, std::nullopt}, {2, 5.0, -11.0}});
    TMurnData dm;
    std::int16_t wave = 0;
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    dm.OpenFps();
    ASSERT_EQ(dm.SaveHorizon(Curve({{0.0f, 1}, {5.0f, 2}})), 2);
    qvdb::Table t(folder, "hrzn21.db");
    t.Open();
    t.First();
    // The null kind is copied as a null, not as an empty string.
    EXPECT_TRUE(t.FieldByName("FKind").IsNull());
    t.Next();
    EXPECT_EQ(t.FieldByName("FKind").AsString(), "n");
}

TEST_F(MurnDataTest, ASecondInitNodeForgetsTheOpenTables)
{
    TMurnData dm;
    StandardNode(dm);
    ASSERT_TRUE(dm.FpsOpen());
    ASSERT_EQ(dm.SaveHorizon(Curve({{1, 1}, {2, 2}})), 2);
    ASSERT_TRUE(dm.HrzExists());
    std::int16_t wave = 0;
    // Binding the same node again leaves fps.db inactive and FpsOpen false, so no feasible point
    // is given until OpenFps runs again.
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    EXPECT_FALSE(dm.p_tabFPS.Active());
    EXPECT_FALSE(dm.FpsOpen());
    BCFPoint p(kCurveRestartX, 0, 0);
    EXPECT_FALSE(dm.NextFpsPoint(p));
    dm.OpenFps();
    EXPECT_TRUE(dm.FpsOpen());
}

TEST_F(MurnDataTest, LoadHorizonWithoutAReadableTableKeepsTheCurveAndFlags)
{
    // Missing means no file, Empty is a table made from the sample hrzn.db with no record, and
    // Garbage is a plain text file under the table's name.
    enum class Table { Missing, Empty, Garbage };
    for (const Table kind : {Table::Missing, Table::Empty, Table::Garbage}) {
        SCOPED_TRACE(static_cast<int>(kind));
        folder = qvtest::MakeTempDir("murn");
        WriteCatalog({21});
        TMurnData dm;
        std::int16_t wave = 0;
        ASSERT_EQ(dm.InitNode(folder, wave), 0);
        if (kind == Table::Empty) {
            // CreateDBTableN makes the empty horizon table from the sample hrzn.db, using the name
            // and folder p_tabHrz is bound to.
            ASSERT_TRUE(
                CreateDBTableN(&dm.p_tabHrz, qvos::JoinPath(S2_GetDBSampleDir(), "hrzn.db")));
        }
        if (kind == Table::Garbage) {
            std::FILE* f = std::fopen((folder + "/hrzn21.db").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("this is no table at all, only some text long enough to be read", f);
            std::fclose(f);
        }
        dm.SetHasBndVel(true);
        TCQV2Curve curve = Curve({{1, 1}, {2, 2}, {3, 3}});
        // Missing and Empty count as nothing to load and return true. Only Garbage is a read
        // failure: it returns false and sets LastError.
        EXPECT_EQ(dm.LoadHorizon(curve), kind != Table::Garbage);
        if (kind == Table::Garbage) {
            EXPECT_FALSE(dm.LastError().empty());
        }
        // In all three cases the curve keeps its three points, HasBndVel stays true and HrzExists
        // stays false.
        ASSERT_EQ(curve.size(), 3u);
        EXPECT_EQ(curve[2].x, 3.0f);
        EXPECT_TRUE(dm.HasBndVel());
        EXPECT_FALSE(dm.HrzExists());
    }
}

TEST_F(MurnDataTest, AFailedBoundaryVelocitySaveLeavesTheStoredOnes)
{
    TMurnData dm;
    StandardNode(dm);
    ASSERT_EQ(dm.SaveHorizon(Curve({{1, 1}, {2, 2}, {3, 3}})), 3);
    TCQV2Curve v;
    v.Add(1, 900, 1);
    v.Add(2, 1200, 2);
    v.Add(3, 1100, 3);
    // The stored velocities are 900, 1200 and 1100, one for each of the three horizon records.
    ASSERT_TRUE(dm.SaveBndVel(v));
    int posts = 0;
    // The hook lets the first post through and throws at the second, so the smoothed save fails
    // after rewriting record one.
    dm.p_tabHrz.BeforePost = [&posts](qvdb::Table&) {
        if (++posts > 1)
            throw qvdb::TableError(qvdb::TableError::Kind::Database, "disk full");
    };
    TCQV2Curve smoothed;
    smoothed.Add(1, 1000, 1);
    smoothed.Add(2, 1000, 2);
    smoothed.Add(3, 1000, 3);
    EXPECT_FALSE(dm.SaveBndVel(smoothed));
    EXPECT_NE(dm.LastError().find("disk full"), std::string::npos);
    // Two posts show that the save stopped at the first post that failed.
    EXPECT_EQ(posts, 2);
    dm.p_tabHrz.BeforePost = nullptr;
    TCQV2Curve back;
    float vmin = 0, vmax = 0;
    // All three stored velocities come back, so the rewrite of record one was undone as well.
    ASSERT_TRUE(dm.LoadBndVel(back, vmin, vmax));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].y, 900.0f);
    EXPECT_EQ(back[1].y, 1200.0f);
    EXPECT_EQ(back[2].y, 1100.0f);
}

TEST_F(MurnDataTest, BoundaryVelocitiesRoundTrip)
{
    TMurnData dm;
    StandardNode(dm);
    ASSERT_EQ(dm.SaveHorizon(Curve({{1, 1}, {2, 2}, {3, 3}})), 3);
    TCQV2Curve vb;
    float vmin = 0, vmax = 0;
    // FVb is still null after SaveHorizon, so LoadBndVel fails and leaves vb empty, and
    // StoredBndVel finds no velocity.
    EXPECT_FALSE(dm.LoadBndVel(vb, vmin, vmax)); // not computed yet
    EXPECT_TRUE(vb.empty());
    EXPECT_FALSE(dm.StoredBndVel());

    TCQV2Curve v;
    v.Add(1, 900, 1);
    v.Add(2, 1200, 2);
    v.Add(3, 1100, 3);
    ASSERT_TRUE(dm.SaveBndVel(v));
    EXPECT_TRUE(dm.StoredBndVel());
    // vmin and vmax are the smallest and largest FVb: 900 and 1200.
    ASSERT_TRUE(dm.LoadBndVel(vb, vmin, vmax));
    EXPECT_EQ(vmin, 900.0f);
    EXPECT_EQ(vmax, 1200.0f);
    ASSERT_EQ(vb.size(), 3u);
    EXPECT_EQ(vb[1].y, 1200.0f);
    // Each point takes FX as x, FVb as y and the record's FN as ident.
    EXPECT_EQ(vb[2].GetIdent(), 3u); // FN of the horizon record
    EXPECT_EQ(vb[2].x, 3.0f);

    // One velocity cleared again: false, and the curve read before is kept.
    {
        // A separate Table clears FVb on the last record, so only two of the three velocities are
        // set.
        qvdb::Table t(folder, "hrzn21.db");
        t.Open();
        t.Last();
        t.Edit();
        t.FieldByName("FVb").Clear();
        t.Post();
    }
    // A single null velocity fails the whole load, and vb keeps the three points read before.
    EXPECT_FALSE(dm.LoadBndVel(vb, vmin, vmax));
    EXPECT_EQ(vb.size(), 3u);
}

TEST_F(MurnDataTest, ExportBlnLayout)
{
    TMurnData dm;
    StandardNode(dm);
    TCQV2Curve c;
    c.Add(12.5f, -3.25f, 1);
    c.Add(20.0f, -4.0f, 2);
    ASSERT_EQ(dm.SaveHorizon(c), 2);
    TCQV2Project project;
    // These formats are used for the x, z and velocity columns of the export.
    ASSERT_TRUE(project.SetVarFormat('X', "%7.3f"));
    ASSERT_TRUE(project.SetVarFormat('Z', "%6.3f"));
    ASSERT_TRUE(project.SetVarFormat('V', "%6.0f"));
    const std::string out = qvtest::MakeTempDir("bln");
    const std::string name = out + "/h.bln";
    ASSERT_TRUE(dm.ExportBln(name, project)) << dm.LastError();
    // The first line is the point count, then one "x z" line per point, with CRLF line ends. Each
    // value takes 11 columns here: %7.3f of 12.5 gives " 12.500" after four spaces, and %6.3f of
    // -3.25 gives "-3.250" after five.
    EXPECT_EQ(qvtest::ReadFile(name), "2\r\n     12.500     -3.250\r\n     20.000     -4.000\r\n");
    // HasBndVel is false, so no _vb file is written.
    EXPECT_FALSE(std::filesystem::exists(out + "/h_vb.bln"));

    // Velocities said to be there but not computed: no file with made-up zeros.
    dm.SetHasBndVel(true);
    EXPECT_FALSE(dm.ExportBln(out + "/n.bln", project));
    EXPECT_FALSE(std::filesystem::exists(out + "/n_vb.bln"));
    dm.SetHasBndVel(false);

    TCQV2Curve v;
    v.Add(12.5f, 1500, 1);
    v.Add(20.0f, 1750, 2);
    // Once FVb is stored and the flag is set, the export also writes h_vb.bln.
    ASSERT_TRUE(dm.SaveBndVel(v));
    dm.SetHasBndVel(true);
    ASSERT_TRUE(dm.ExportBln(name, project));
    // The velocity uses the V format: %6.0f of 1500 is "  1500", again in 11 columns.
    EXPECT_EQ(qvtest::ReadFile(out + "/h_vb.bln"),
              "2\r\n     12.500       1500\r\n     20.000       1750\r\n");

    // A folder that does not exist fails with a reason.
    EXPECT_FALSE(dm.ExportBln(out + "/missing/h.bln", project));
    EXPECT_FALSE(dm.LastError().empty());
    // A dot in a folder name is not read as the extension, and only the last dot of the file name
    // is replaced: "h.x.bln" becomes "h.x_vb.bln".
    EXPECT_EQ(MurnBndVelFileName("/a.b/h"), "/a.b/h_vb.bln");
    EXPECT_EQ(MurnBndVelFileName("/a/h.x.bln"), "/a/h.x_vb.bln");
}

TEST_F(MurnDataTest, RemoveNodeTableFollowsTheFlags)
{
    TMurnData dm;
    StandardNode(dm);
    ASSERT_EQ(dm.SaveHorizon(Curve({{1, 1}})), 1);

    TMurnData other;
    std::int16_t wave = 0;
    // This module never saved or loaded the horizon, so its HrzExists is false even though
    // hrzn21.db is on disk.
    ASSERT_EQ(other.InitNode(folder, wave), 0);
    EXPECT_FALSE(other.HrzExists());
    // 'H' goes by the module's flag, not by the disk: it returns true and the file stays.
    EXPECT_TRUE(other.RemoveNodeTable('H'));
    EXPECT_TRUE(DBFileExists(folder, "hrzn21.db"));
    // An unknown letter also returns true.
    EXPECT_TRUE(other.RemoveNodeTable('X'));

    // dm saved the horizon itself, so its 'H' deletes the file and clears the flag.
    EXPECT_TRUE(dm.RemoveNodeTable('H'));
    EXPECT_FALSE(dm.HrzExists());
    EXPECT_FALSE(DBFileExists(folder, "hrzn21.db"));
    // 'F' deletes fps.db and clears FpsOpen.
    EXPECT_TRUE(dm.RemoveNodeTable('F'));
    EXPECT_FALSE(dm.FpsOpen());
    EXPECT_FALSE(DBFileExists(folder, "fps.db"));

    ASSERT_TRUE(S2_CreateDBTable(folder, "eik.db"));
    // eik.db is seen only once InitNode runs again.
    ASSERT_EQ(dm.InitNode(folder, wave), 0);
    EXPECT_TRUE(dm.EikExists());
    EXPECT_TRUE(dm.RemoveNodeTable('E'));
    EXPECT_FALSE(dm.EikExists());
    EXPECT_FALSE(DBFileExists(folder, "eik.db"));
}

} // namespace
