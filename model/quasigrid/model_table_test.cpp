/*
 * Exercises the model table through a test grid's save and load calls and through TCModelFiler
 * directly, then checks the files with the table class or raw SQLite. ColumnOf reads back one
 * stored column, Exec writes to the file behind the library's back to plant values or records it
 * would never write itself, and Shape builds a grid of twenty nodes, five per vertical. Each test
 * works in its own temporary folder. The cases cover the round trip, fixed flags, bit-exact column
 * updates, column loaders, refused tables, a full disk, failing allocation, the record limit and a
 * leftover journal.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "model/quasigrid/grid_fixture.h"
#include "model/quasigrid/model_table.h"
#include "platform/os/alloc.h"
#include "tests/support/test_support.h"

using qgtest::Build;
using qgtest::TestGrid;

namespace
{

// Column c of every record of the folder's model table.
std::vector<double> ColumnOf(const std::string& folder, int c, const char* name = "model.db")
{
    // A fresh table object per call, so the values are what is on disk after the library's call,
    // not what a filer still holds.
    qvdb::Table t(folder, name);
    t.Open();
    std::vector<double> out;
    // Storage order, so position k of the result is record k.
    for (t.First(); !t.Eof(); t.Next()) {
        out.push_back(t.Fields(c).AsFloat());
    }
    return out;
}

// Raw SQLite, so a test can store doubles, nulls or extra records the library would not write; the
// ASSERT returns only from this helper.
void Exec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A sloping grid with distinct velocities and a sloping top.
void Shape(TestGrid& g)
{
    Build(g, 4, 5, 100, 40, 400, -20, 1500);
    for (std::size_t i = 0; i < g.V().size(); ++i) {
        // Distinct velocities 1500, 1510, 1520 and so on, so a swapped or shifted column shows in
        // the comparisons.
        g.V()[i] = 1500.0f + 10.0f * static_cast<float>(i);
        // i / 5 is the vertical of node i, so every node of a vertical rises by the same step:
        // node 7 lies in vertical 1 and goes up 0.25.
        g.Z()[i] += 0.25f * static_cast<float>(i / 5);
    }
    g.TrimVelocity();
}

} // namespace

TEST(ModelTable, FullSaveAndLoadRestoreTheGrid)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    TestGrid h;
    ASSERT_TRUE(h.LoadModelDb(dir, false, 1, true));
    EXPECT_EQ(h.GetXX(), g.GetXX());
    EXPECT_EQ(h.GetZZ(), g.GetZZ());
    EXPECT_EQ(h.GetVV(), g.GetVV());
    EXPECT_EQ(h.GetNz(), 5);
    EXPECT_EQ(h.GetWholeSubgrid(), (BCSubgrid{0, 3, 1, 4}));
    EXPECT_FLOAT_EQ(h.GetXTolerance(), 0.003f);
    EXPECT_EQ(h.GetDomainRect().left, 100.0f);
    EXPECT_EQ(h.GetDomainRect().right, 400.0f);
    EXPECT_EQ(h.GetModelRect(), h.GetDomainRect());
    // A plain save stores zero in these columns for every record.
    for (int c : {2, 5, 6, 7, 8}) {
        for (double v : ColumnOf(dir, c)) {
            ASSERT_EQ(v, 0.0) << c;
        }
    }
    // Column 0 numbers the records 0 to 19 in storage order.
    const std::vector<double> index = ColumnOf(dir, 0);
    ASSERT_EQ(index.size(), 20u);
    EXPECT_EQ(index[19], 19.0);
    // The backup table is a separate table of the same layout.
    ASSERT_TRUE(g.SaveModelDb(dir, true, 1));
    EXPECT_EQ(ColumnOf(dir, 4, "modelbk.db").size(), 20u);
}

TEST(ModelTable, FixedBitsAndInvertedVelocity)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    // Nodes 6 and 13 get the fixed flag, and exactly these two must come back.
    g.F()[6] |= kNodeFixed;
    g.F()[13] |= kNodeFixed;
    ASSERT_TRUE(g.SaveModelDb(dir, false, 3));
    TestGrid h;
    ASSERT_TRUE(h.LoadModelDb(dir, false, 5, false));
    EXPECT_EQ(h.GetNumOfFixes(), 2);
    EXPECT_TRUE(h.GetFlags()[13] & kNodeFixed);
    // Column 8 is empty until the inversion writes it.
    ASSERT_TRUE(h.LoadModelDb(dir, false, 3, false));
    for (float v : h.GetVV()) {
        ASSERT_EQ(v, 0.0f);
    }
    // The fixed threshold, and an update of the fixed column alone.
    TCModelFiler f(dir, false, 'w');
    ASSERT_TRUE(f.opened);
    std::vector<float> fixed(20, 0.0f);
    // Node 6 at 0.00005 reads back as not fixed and node 7 at 0.0001 as fixed, so the threshold
    // lies between these two values.
    fixed[6] = 0.00005f;
    fixed[7] = 0.0001f;
    std::vector<float> inverted(20, 2222.0f);
    f.SetFloatVectPtr(5, &fixed);
    f.SetFloatVectPtr(8, &inverted);
    ASSERT_TRUE(f.UpdateFV());
    // A list one entry short of the 20 records must make both the update and the full save refuse.
    std::vector<float> shortList(19, 1.0f);
    f.SetFloatVectPtr(8, &shortList);
    EXPECT_FALSE(f.UpdateFV());
    EXPECT_FALSE(f.SaveFV());
    // The velocity of node 7 is still 2222, so the refused calls left the earlier update
    // untouched.
    ASSERT_TRUE(h.LoadModelDb(dir, false, 7, false));
    EXPECT_FALSE(h.GetFlags()[6] & kNodeFixed);
    EXPECT_TRUE(h.GetFlags()[7] & kNodeFixed);
    EXPECT_EQ(h.GetVV()[7], 2222.0f);
}

TEST(ModelTable, ColumnUpdateKeepsEveryOtherColumnBitForBit)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    // Values no float can hold, as another program may have written them, and a null.
    Exec(dir + "/model.db", "UPDATE \"model.db\" SET FX = FX + 0.1234567890123, FVi = 1e-300");
    Exec(dir + "/model.db", "UPDATE \"model.db\" SET FRc = NULL WHERE FN = 3");
    auto all = [&] {
        std::vector<std::vector<double>> cols;
        for (int c = 0; c < TCModelFiler::kColumns; ++c) {
            // Column 5 is left out of the comparison because the second save is meant to change
            // it.
            cols.push_back(c == 5 ? std::vector<double>{} : ColumnOf(dir, c));
        }
        return cols;
    };
    const auto before = all();
    g.F()[6] |= kNodeFixed;
    // After this save every other column must still hold the same doubles and the null.
    ASSERT_TRUE(g.SaveModelDb(dir, false, 2));
    EXPECT_EQ(all(), before);
    const std::vector<double> fixed = ColumnOf(dir, 5);
    ASSERT_EQ(fixed.size(), 20u);
    // A fixed node is stored as 1.0 and a free node as 0.0.
    EXPECT_EQ(fixed[6], 1.0);
    EXPECT_EQ(fixed[5], 0.0);
    qvdb::Table t(dir, "model.db");
    t.Open();
    ASSERT_TRUE(t.FindKey({qvdb::Value(std::int64_t(3))}));
    // The null planted in record 3 is still a null, not a zero.
    EXPECT_TRUE(t.Fields(7).IsNull());
}

TEST(ModelTable, ColumnLoadersAndArrays)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    // Starts with three entries, so the equality shows the loader replaces the list rather than
    // adding to it.
    std::vector<float> v{1, 2, 3};
    ASSERT_TRUE(g.LoadIniVelocity(dir, v));
    EXPECT_EQ(v, g.GetVV());
    ASSERT_TRUE(g.LoadRayCoverage(dir, v));
    EXPECT_EQ(v, std::vector<float>(20, 0.0f));
    std::vector<float> coverage(20);
    for (int i = 0; i < 20; ++i) {
        coverage[i] = static_cast<float>(i) * 0.5f;
    }
    {
        TCModelFiler f(dir, false, 'w');
        // Only column 7 comes from an array; UpdateFA still rewrites the whole table and renumbers
        // the key.
        f.fa[7] = coverage.data();
        ASSERT_TRUE(f.UpdateFA());
        std::vector<float> x(20);
        // Clearing slot 7 keeps LoadFA from writing into the coverage array, so only column 1 is
        // read into x.
        f.fa[7] = nullptr;
        f.fa[1] = x.data();
        f.LoadFA();
        EXPECT_EQ(x[5], 200.0f);
    }
    ASSERT_TRUE(g.LoadRayCoverage(dir, v));
    EXPECT_EQ(v, coverage);
    // After the renumbering rewrite the key still runs 0 to 19.
    EXPECT_EQ(ColumnOf(dir, 0)[19], 19.0);
    // A file that is not a table: the loader must fail, leave v empty and give a reason.
    qvtest::WriteFile(dir + "/model.db", "not a table");
    std::string why;
    EXPECT_FALSE(g.LoadIniVelocity(dir, v, &why));
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(why.empty());
}

TEST(ModelTable, RefusedTables)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    const std::vector<float> xx = g.GetXX();
    // A new folder gets the empty sample table, which loads as nothing.
    std::string why;
    // Nothing was saved in this new folder yet, so the load fails with this reason and leaves the
    // grid as it was.
    EXPECT_FALSE(g.LoadModelDb(dir, false, 1, false, &why));
    EXPECT_EQ(why, "The model table is empty.");
    EXPECT_EQ(g.GetXX(), xx);
    EXPECT_FALSE(g.LoadModelDb(dir, false, 0, false));
    // A record count that is not a whole number of verticals.
    TestGrid s;
    Shape(s);
    ASSERT_TRUE(s.SaveModelDb(dir, false, 1));
    // A 21st record: 21 is no whole number of verticals of five nodes, so the load refuses it.
    Exec(dir + "/model.db", "INSERT INTO \"model.db\" VALUES (20, 500, 0, 0, 0, 0, 0, 0, 0)");
    EXPECT_FALSE(g.LoadModelDb(dir, false, 1, false, &why));
    EXPECT_EQ(why, "The model table holds no quasi-grid.");
    EXPECT_EQ(g.GetXX(), xx);
    // A table that is not a table at all: the table's own reason reaches the caller.
    qvtest::WriteFile(dir + "/model.db", "this is not a table");
    std::string opening;
    // The constructor's reason must be the same text that the later load and save report.
    TCModelFiler f(dir, false, 'r', &opening);
    EXPECT_FALSE(f.opened);
    EXPECT_FALSE(opening.empty());
    why.clear();
    EXPECT_FALSE(g.LoadModelDb(dir, false, 1, false, &why));
    EXPECT_EQ(why, opening);
    why.clear();
    EXPECT_FALSE(g.SaveModelDb(dir, false, 1, &why));
    EXPECT_EQ(why, opening);
}

TEST(ModelTable, FailedSaveLeavesTheOldTableWhole)
{
    qvtest::ClearMessageLog();
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    // Snapshot of the velocity column; the velocities are then changed, so a save that got through
    // would alter it.
    const std::vector<double> before = ColumnOf(dir, 4);
    for (float& v : g.V()) {
        v += 1.0f;
    }
    // A full disk: no file may grow past a few hundred bytes, so the rollback journal of the
    // rewrite cannot be written (the message log's one line still can). (A trigger cannot
    // stand in for the failure: a table file that carries one is refused as a table.)
    constexpr rlim_t kFull = 300;
    std::string why;
    {
        // The size limit holds only inside this scope, so the check after it reads the table
        // normally.
        qvtest::FileSizeLimit full(kFull);
        EXPECT_FALSE(g.SaveModelDb(dir, false, 1, &why));
    }
    EXPECT_NE(why.find("disk I/O error"), std::string::npos) << why;
    // The reason names both SQLite's failure and the table file.
    EXPECT_NE(why.find(dir + "/model.db"), std::string::npos) << why;
    EXPECT_EQ(ColumnOf(dir, 4), before);
    const auto log = qvtest::MessageLogLines();
    // A failed save writes exactly one line to the message log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "error\tError\tModel database overflow at saving model.");
    // An update fails alike, with the reason only.
    TCModelFiler f(dir, false, 'w');
    ASSERT_TRUE(f.opened);
    std::vector<float> inverted(20, 2000.0f);
    f.SetFloatVectPtr(8, &inverted);
    why.clear();
    {
        qvtest::FileSizeLimit full(kFull);
        EXPECT_FALSE(f.UpdateFV(&why));
    }
    EXPECT_NE(why.find("disk I/O error"), std::string::npos) << why;
    EXPECT_EQ(ColumnOf(dir, 8), std::vector<double>(before.size(), 0.0));
    // The failed update adds no log line, and column 8 keeps its zeros.
    EXPECT_EQ(qvtest::MessageLogLines().size(), 1u);
}

TEST(ModelTable, MemoryErrorsAreReported)
{
    qvtest::ClearMessageLog();
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    std::string why[3];
    {
        // Allocation fails only inside this scope; each call must report its own reason and write
        // it once to the log.
        qvos::ScopedAllocationFailure fail;
        EXPECT_FALSE(g.SaveModelDb(dir, false, 1, &why[0]));
    }
    // A real save, so the later loads have a table to fail on.
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    {
        qvos::ScopedAllocationFailure fail;
        EXPECT_FALSE(g.LoadModelDb(dir, false, 1, true, &why[1]));
    }
    {
        qvos::ScopedAllocationFailure fail;
        std::vector<float> v;
        EXPECT_FALSE(g.LoadIniVelocity(dir, v, &why[2]));
    }
    EXPECT_EQ(why[0], "Memory allocation error at saving model.");
    EXPECT_EQ(why[1], "Memory allocation error at loading model.");
    EXPECT_EQ(why[2], "Memory allocation error at loading model.");
    const auto log = qvtest::MessageLogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "error\tError\tMemory allocation error at saving model.");
    EXPECT_EQ(log[1], "error\tError\tMemory allocation error at loading model.");
    EXPECT_EQ(log[2], "error\tError\tMemory allocation error at loading model.");
}

TEST(ModelTable, FullTableCannotBeOpened)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    // Adds the records numbered 20 to 2,499,999, so the table holds 2,500,000 records, which
    // equals kModelTableLimit and must be refused.
    Exec(dir + "/model.db", "WITH RECURSIVE c(n) AS (SELECT 20 UNION ALL SELECT n + 1 FROM c "
                            "WHERE n < 2499999) INSERT INTO \"model.db\" (FN) SELECT n FROM c");
    std::string why;
    TCModelFiler f(dir, false, 'r', &why);
    EXPECT_FALSE(f.opened);
    EXPECT_EQ(why, "The model table holds more records than a model can have.");
    EXPECT_FALSE(g.LoadModelDb(dir, false, 1, false));
    // One record fewer, 2,499,999, is the largest table that still opens.
    Exec(dir + "/model.db", "DELETE FROM \"model.db\" WHERE FN = 2499999");
    TCModelFiler f2(dir, false, 'r');
    EXPECT_TRUE(f2.opened);
    EXPECT_EQ(f2.count, 2499999);
}

// A killed write left the journal of a model table removed since: the empty model table made in
// its place is read empty, never as the old pages played back over it.
TEST(ModelTable, AnEmptyModelTableMadeInPlaceOfARemovedOneIsEmpty)
{
    const std::string dir = qvtest::MakeTempDir("model");
    TestGrid g;
    Shape(g);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    // Leaves a journal of an unfinished delete beside the file, then removes the table file it
    // belongs to.
    ASSERT_TRUE(qvdbtest::LeaveHotJournal(dir + "/model.db", "DELETE FROM \"model.db\";"));
    std::filesystem::remove(dir + "/model.db");
    TCModelFiler f(dir, false, 'r');
    EXPECT_TRUE(f.opened);
    // A count of zero shows the journal was not played back over the newly made empty table.
    EXPECT_EQ(f.count, 0);
}
