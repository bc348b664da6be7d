/*
 * Checks the tables of an observation node made from the installation's sample tables: the spread
 * tables' layout and position index, their key order, the mark filters, and the ordered range over
 * "raytemp.db". Each test gets a node directory from SetUp and creates open tables there through
 * Make. Walk reads the rows back and honours any filter or range set on the table.
 */
#include "impex/common/spread_tables.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using qvdb::Table;
using qvdb::Value;

// Tables of an observation node made from the installation's sample tables.
class NodeTablesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Tables are made from the sample directory, so a missing src.db stops each test here,
        // with the directory named.
        ASSERT_TRUE(std::filesystem::exists(S2_GetDBSampleDir() + "/src.db"))
            << "sample tables missing in " << S2_GetDBSampleDir();
        // The node directory is the database name of every table and query below.
        node = qvtest::MakeTempDir("node");
    }

    // A table of the node made from its sample, open.
    void Make(Table& t, const char* name)
    {
        t.SetDatabaseName(node);
        t.SetTableName(name);
        ASSERT_TRUE(CreateDBTable(&t)) << qvdb::LastError();
        t.Open();
    }

    // Collects one integer field per row from First to Eof, so the result follows the table's key
    // order and any active filter or range.
    static std::vector<std::int64_t> Walk(Table& t, const char* field)
    {
        std::vector<std::int64_t> ids;
        for (t.First(); !t.Eof(); t.Next())
            ids.push_back(t.FieldByName(field).AsInteger());
        return ids;
    }

    std::string node;
};

TEST_F(NodeTablesTest, SpreadTablesIndexThePosition)
{
    // Both spread tables must share one layout; the trace names the table that failed.
    for (const char* name : {SharedNames::kSourceTable, SharedNames::kReceiverTable}) {
        SCOPED_TRACE(name);
        Table t;
        Make(t, name);
        const qvdb::TableSchema& s = t.Schema();
        ASSERT_EQ(s.fields.size(), 4u);
        EXPECT_EQ(s.keyFields, 1);
        EXPECT_EQ(s.fields[0].name, "FN");
        EXPECT_EQ(s.fields[3].name, "FM");
        // One character is enough for each of the three marks.
        EXPECT_EQ(s.fields[3].size, 1);
        const auto ix = std::find_if(s.indexes.begin(), s.indexes.end(), [](const auto& i) {
            return i.name == qvimpex::kSpreadPositionIndex;
        });
        ASSERT_NE(ix, s.indexes.end());
        EXPECT_EQ(ix->fields, (std::vector<std::string>{"FX", "FZ"}));
        EXPECT_FALSE(ix->unique) << "two points may share a position until an import checks it";

        // The resolution search of the importers, its bounds bound.
        qvimpex::AppendSpreadPoint(t, 4, 100.0f, -5.0f);
        qvimpex::AppendSpreadPoint(t, 9, 100.4f, -5.2f);
        qvimpex::AppendSpreadPoint(t, 2, 300.0f, -5.0f);
        // Bounds of half a unit around (100, -5) take point 4 and point 9, which lies 0.4 and 0.2
        // off, and leave point 2 at x 300 outside.
        qvdb::Query q(node);
        q.SetSql(std::string("SELECT FN, FX, FZ  FROM \"") + name +
                 "\"\nWHERE (FX BETWEEN :x1 AND :x2) AND  (FZ BETWEEN :z1 AND :z2)");
        q.SetParam("x1", Value(99.5));
        q.SetParam("x2", Value(100.5));
        q.SetParam("z1", Value(-5.5));
        q.SetParam("z2", Value(-4.5));
        q.Open();
        std::vector<std::int64_t> found;
        for (; !q.Eof(); q.Next())
            found.push_back(q.FieldByName("FN").AsInteger());
        // Sorted because the query fixes no row order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::int64_t>{4, 9}));
    }
}

TEST_F(NodeTablesTest, SourcesWalkInIdentifierOrderAndTheLastHoldsTheLargest)
{
    Table t;
    Make(t, SharedNames::kSourceTable);
    // Appended out of key order; the walk must still return them ascending by FN.
    for (int id : {40, 3, 17, 1000, 8})
        qvimpex::AppendSpreadPoint(t, id, static_cast<float>(id) * 0.1f, 0.0f);
    EXPECT_EQ(Walk(t, "FN"), (std::vector<std::int64_t>{3, 8, 17, 40, 1000}));
    t.Last();
    EXPECT_EQ(t.FieldByName("FN").AsInteger(), 1000);
    // Point 1000 went in with x 1000 * 0.1f, about 100, so Last stands on the largest key's own
    // row.
    EXPECT_FLOAT_EQ(static_cast<float>(t.FieldByName("FX").AsFloat()), 100.0f);
}

TEST_F(NodeTablesTest, MarkFiltersSeeNullMarksAndTheMarksOfEachProgram)
{
    Table t;
    Make(t, SharedNames::kSourceTable);
    for (int id = 1; id <= 6; ++id)
        qvimpex::AppendSpreadPoint(t, id, static_cast<float>(id), 0.0f);
    ASSERT_TRUE(t.FindKey({Value(std::int64_t{1})}));
    EXPECT_TRUE(t.FieldByName("FM").IsNull()) << "an appended point carries a null mark";

    const auto mark = [&t](int id, std::string_view m) {
        ASSERT_TRUE(t.FindKey({Value(std::int64_t{id})}));
        t.Edit();
        t.FieldByName("FM").SetString(m);
        t.Post();
    };
    mark(2, qvimpex::kSpreadMarkCatalogue);
    mark(3, qvimpex::kSpreadMarkSample);
    // Clearing FM after marking 2 and 3 must make their marks null again, as the first filter
    // below shows.
    ASSERT_TRUE(NullifyField(&t, "FM")) << qvdb::LastError();
    t.Open();
    mark(4, qvimpex::kSpreadMarkDelete);
    mark(5, qvimpex::kSpreadMarkCatalogue);
    mark(6, qvimpex::kSpreadMarkSample);

    t.SetFilter("FM = NULL");
    t.SetFiltered(true);
    EXPECT_EQ(Walk(t, "FN"), (std::vector<std::int64_t>{1, 2, 3}));
    // Only 5 carries '1', since the catalogue mark of 2 was cleared.
    t.SetFilter("FM = '1'");
    EXPECT_EQ(Walk(t, "FN"), (std::vector<std::int64_t>{5}));
    t.SetFiltered(false);
    EXPECT_EQ(Walk(t, "FN").size(), 6u);
}

TEST_F(NodeTablesTest, RayTempDeliversAWaveAndSourceByReceiverXThenLine)
{
    Table t;
    Make(t, "raytemp.db");
    // Four key fields; the walk shows them ordering rows by wave, source, receiver x and line.
    ASSERT_EQ(t.Schema().keyFields, 4);
    // (line, wave, source, receiver, receiver x) in file order; lines 6 and 9 repeat one ray.
    struct Row {
        int line, wave, src, rcv;
        double xr;
    };
    const Row rows[] = {{2, 0, 5, 1, 300}, {3, 0, 5, 2, 100}, {4, 11, 5, 3, 50}, {5, 0, 6, 1, 10},
                        {6, 0, 5, 3, 200}, {7, 0, 5, 4, -20}, {8, 0, 4, 9, 0},   {9, 0, 5, 3, 200}};
    // Each row goes in as wave, source, receiver x, line, receiver, three zeros and 0.1 times the
    // line.
    for (const auto& r : rows)
        t.AppendRecord({Value(std::int64_t{r.wave}), Value(std::int64_t{r.src}), Value(r.xr),
                        Value(std::int64_t{r.line}), Value(std::int64_t{r.rcv}), Value(0.0),
                        Value(0.0), Value(0.0), Value(0.1 * r.line)});
    t.SetRange({Value(std::int64_t{0}), Value(std::int64_t{5})},
               {Value(std::int64_t{0}), Value(std::int64_t{5})});
    // The rest come by receiver x, -20, 100, 200, 200, 300, with the line ordering 6 before 9 at
    // 200.
    EXPECT_EQ(Walk(t, "FR"), (std::vector<std::int64_t>{7, 3, 6, 9, 2}));
    EXPECT_EQ(Walk(t, "FNr"), (std::vector<std::int64_t>{4, 2, 3, 3, 1}));
}

} // namespace
