/*
 * Tests Query against table files in temporary folders. They cover the translation of
 * double-quoted texts into attached tables or literals, the order added to DISTINCT selects, bound
 * parameters, the kind of each error, running on an exclusive table's connection, and a read after
 * a dead child program's change. The fixture fills dvc.db with four rows and sets the busy timeout
 * to 0, so a lock held elsewhere fails at once. It also clears the trace hook after each test,
 * since the hook is process-wide.
 */
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/table.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvdb::FieldType;
using qvdb::Query;
using qvdb::Table;
using qvdb::TableError;
using qvdb::Value;

namespace
{

qvdb::TableSchema Points(const char* name)
{
    return {
        name,
        {{"FN", FieldType::LongInt, 0}, {"FX", FieldType::Number, 0}, {"FD", FieldType::Alpha, 1}},
        1,
        {}};
}

// Creates the table file and appends the rows; a null text gives a null FD.
void Fill(const std::string& dir, const char* name,
          std::initializer_list<std::tuple<int, double, const char*>> rows)
{
    qvdb::CreateTableFile(dir, Points(name));
    Table t(dir, name);
    t.Open();
    for (const auto& [n, x, d] : rows)
        t.AppendRecord({Value(std::int64_t(n)), Value(x), d ? Value(std::string(d)) : Value()});
}

// Reads from the current row to the end, which uses the query up; First starts it over.
std::vector<std::int64_t> Column(Query& q, int field)
{
    std::vector<std::int64_t> out;
    for (; !q.Eof(); q.Next())
        out.push_back(q.Fields(field).AsInteger());
    return out;
}

class QueryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = qvtest::MakeTempDir("query");
        qvdb::SetBusyTimeout(0);
        // FD is R, S, R and null in rows 1 to 4.
        Fill(dir, "dvc.db", {{1, 10.0, "R"}, {2, 20.0, "S"}, {3, 30.0, "R"}, {4, 40.0, nullptr}});
    }
    void TearDown() override { qvdb::SetSqlTraceHook(nullptr); }
    std::string dir;
};

// FD = 'R' matches rows 1 and 3, and FX > 15 leaves only row 3.
TEST_F(QueryTest, DoubleQuotedLiteralsBecomeStringsAndTablesStayNamed)
{
    Query q(dir);
    q.AddSql("SELECT FN FROM  \"dvc.db\"");
    q.AddSql("WHERE (FD = \"R\") AND (FX > 15)");
    const std::string t = q.TranslatedSql();
    EXPECT_NE(t.find("'R'"), std::string::npos) << t;
    EXPECT_EQ(t.find("\"R\""), std::string::npos) << t;
    q.Open();
    EXPECT_EQ(Column(q, 0), (std::vector<std::int64_t>{3}));
}

TEST_F(QueryTest, TraceHookSeesTheTextAsWritten)
{
    std::vector<std::pair<std::string, std::string>> seen;
    qvdb::SetSqlTraceHook(
        [&](const std::string& db, const std::string& text) { seen.emplace_back(db, text); });
    Query q(dir);
    q.AddSql("DELETE  FROM \"dvc.db\"");
    q.AddSql("WHERE FD IS NOT NULL");
    // Three rows have a non-null FD. The hook sees the folder and the lines joined by "\n",
    // exactly as written.
    EXPECT_EQ(q.ExecSql(), 3);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, dir);
    EXPECT_EQ(seen[0].second, "DELETE  FROM \"dvc.db\"\nWHERE FD IS NOT NULL");
}

TEST_F(QueryTest, DistinctRowsComeSortedAndCounted)
{
    // The FX values 3, 1, 3, 2, 1 give three distinct values, sorted by the added ORDER BY 1.
    Fill(dir, "ray.db", {{1, 3, "a"}, {2, 1, "b"}, {3, 3, "c"}, {4, 2, "d"}, {5, 1, "e"}});
    Query q(dir);
    q.AddSql("SELECT DISTINCT  FX  FROM \"ray.db\"");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(Column(q, 0), (std::vector<std::int64_t>{1, 2, 3}));
    q.First();
    EXPECT_EQ(q.FieldByName("fx").AsInteger(), 1);
}

TEST_F(QueryTest, OrderByIsFoundAsWordsWhereverTheLinesBreak)
{
    Fill(dir, "ray.db", {{1, 3, "a"}, {2, 1, "b"}, {3, 3, "c"}, {4, 2, "d"}, {5, 1, "e"}});
    // An ORDER BY split over lines, tabs or lowercase still counts, so no column order is added
    // and DESC holds. Text in a comment or a literal does not count, so those cases get exactly
    // one "ORDER BY 1".
    struct Case {
        std::vector<std::string> lines;
        bool columnOrderAdded;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {{"SELECT DISTINCT FX FROM \"ray.db\"", "ORDER", "BY FX DESC"}, false, {3, 2, 1}},
        {{"SELECT DISTINCT FX FROM \"ray.db\" ORDER \t  BY FX DESC"}, false, {3, 2, 1}},
        {{"select distinct FX from \"ray.db\"", "order", "  by FX desc"}, false, {3, 2, 1}},
        {{"SELECT DISTINCT FX FROM \"ray.db\"", "ORDER BY", "FX DESC"}, false, {3, 2, 1}},
        // Neither a comment nor a literal is a keyword: these get the order of their columns.
        {{"SELECT DISTINCT FX FROM \"ray.db\" -- ORDER BY FX DESC"}, true, {1, 2, 3}},
        {{"SELECT DISTINCT FX FROM \"ray.db\"", "WHERE FD <> \"ORDER BY\";"}, true, {1, 2, 3}},
        {{"SELECT DISTINCT FX FROM \"ray.db\"", "WHERE FD <> 'it''s ORDER BY'"}, true, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        Query q(dir);
        for (const auto& l : c.lines)
            q.AddSql(l);
        const std::string t = q.TranslatedSql();
        std::size_t orders = 0;
        for (auto p = t.find("ORDER BY 1"); p != std::string::npos; p = t.find("ORDER BY 1", p + 1))
            ++orders;
        EXPECT_EQ(orders, c.columnOrderAdded ? 1u : 0u) << t;
        q.Open();
        EXPECT_EQ(Column(q, 0), c.rows) << t;
        EXPECT_EQ(q.RecordCount(), 3) << t;
    }
}

// The first file gets t0, and a doubled double quote in a literal becomes one quote. A quoted name
// in a comment is neither attached nor rewritten. One table named twice shares t0.
TEST_F(QueryTest, DoubleQuotedTextsNameTablesOrAreLiterals)
{
    struct Case {
        std::string sql;
        std::string translated;
    } cases[] = {
        {"SELECT FN FROM \"dvc.db\" WHERE FD = \"R\"",
         "SELECT FN FROM t0.\"dvc.db\" WHERE FD = 'R'"},
        {"SELECT FN FROM \"dvc.db\" WHERE FD = \"it's\"",
         "SELECT FN FROM t0.\"dvc.db\" WHERE FD = 'it''s'"},
        {"SELECT FN FROM \"dvc.db\" WHERE FD = \"say \"\"R\"\"\"",
         "SELECT FN FROM t0.\"dvc.db\" WHERE FD = 'say \"R\"'"},
        {"SELECT FN FROM \"dvc.db\" WHERE FD = 'x.db' -- \"nosuch.db\"\nOR FD = \"S\"",
         "SELECT FN FROM t0.\"dvc.db\" WHERE FD = 'x.db' -- \"nosuch.db\"\nOR FD = 'S'"},
        {"SELECT a.FN FROM \"dvc.db\" a, \"dvc.db\" b WHERE a.FN = b.FN",
         "SELECT a.FN FROM t0.\"dvc.db\" a, t0.\"dvc.db\" b WHERE a.FN = b.FN"},
    };
    for (const auto& c : cases) {
        Query q(dir);
        q.SetSql(c.sql);
        EXPECT_EQ(q.TranslatedSql(), c.translated);
        q.Open();
        EXPECT_TRUE(q.Active()) << c.sql;
    }
    Query open(dir);
    // The quote is never closed, so Translate throws a Database error before any connection.
    open.SetSql("SELECT FN FROM \"dvc.db\" WHERE FD = \"R");
    try {
        open.Open();
        ADD_FAILURE();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Database) << e.what();
        EXPECT_NE(std::string(e.what()).find("unterminated quote"), std::string::npos) << e.what();
    }
}

TEST_F(QueryTest, TableOfAnotherFolderByPathAndSameNames)
{
    // Node folders carry blanks ("observations 3").
    const std::string obs = qvtest::MakeTempDir("obs") + "/observations 3";
    fs::create_directories(obs);
    Fill(obs, "dvc.db", {{2, 0, nullptr}, {4, 0, nullptr}, {9, 0, nullptr}});
    Query q(dir);
    q.AddSql("SELECT FN FROM \"dvc.db\"");
    q.AddSql("WHERE FN IN (SELECT FN FROM \"" + obs + "/dvc.db\")");
    q.AddSql("ORDER BY FN");
    q.Open();
    // The rows of dvc.db here have FN 1 to 4, and the other folder has 2, 4 and 9, so only 2 and 4
    // remain.
    EXPECT_EQ(Column(q, 0), (std::vector<std::int64_t>{2, 4}));
    q.Close();
    // A path with old separators reaches the same file.
    Query back(dir);
    // Backslashes become native separators, so this names the same file, which has three rows.
    std::string winPath = obs + "\\dvc.db";
    back.AddSql("SELECT COUNT(*) FROM \"" + winPath + "\"");
    back.Open();
    EXPECT_EQ(back.Fields(0).AsInteger(), 3);
}

TEST_F(QueryTest, QuotedTablePathKeepsAQuoteInAFolderName)
{
    // A folder whose name would close the quote and append a condition.
    const std::string odd = qvtest::MakeTempDir("odd") + "/a\" OR 1=1 --";
    fs::create_directories(odd);
    Fill(odd, "dvc.db", {{2, 0, nullptr}, {4, 0, nullptr}, {9, 0, nullptr}});
    // The inner quote is doubled, so the path stays one quoted name.
    EXPECT_EQ(qvdb::QuotedTablePath("/x/a\"b/t.db"), "\"/x/a\"\"b/t.db\"");
    Query q(dir);
    q.AddSql("SELECT FN FROM " + qvdb::QuotedTablePath(odd + "/dvc.db"));
    q.AddSql("WHERE FN < 5");
    q.AddSql("ORDER BY FN");
    q.Open();
    EXPECT_EQ(Column(q, 0), (std::vector<std::int64_t>{2, 4}));
    // The text SQLite ran names the attached table only: no condition of the folder's name.
    EXPECT_EQ(q.TranslatedSql().find("1=1"), std::string::npos) << q.TranslatedSql();
}

TEST_F(QueryTest, ParametersAreBoundNotPrinted)
{
    Query q(dir);
    // The quotes in :kind's value are compared as plain text and match no FD. ?2 = 4 leaves row 4
    // only.
    q.AddSql("SELECT FN FROM \"dvc.db\" WHERE FD = :kind OR FN = ?2");
    q.SetParam("kind", Value(std::string("S' OR '1'='1")));
    q.SetParam(2, Value(std::int64_t(4)));
    q.Open();
    EXPECT_EQ(Column(q, 0), (std::vector<std::int64_t>{4}));
}

TEST_F(QueryTest, ErrorsAreClear)
{
    struct Case {
        std::string sql;
        TableError::Kind kind;
    } cases[] = {
        {"SELECT * FROM \"nosuch.db\"", TableError::Kind::Missing},
        {"SELECT * FROM \"bad name.db\"", TableError::Kind::BadName},
        {"SELECT * FROM \"x\\\"y.db\"", TableError::Kind::BadName},
        {"SELECT Nope FROM \"dvc.db\"", TableError::Kind::Database},
    };
    for (const auto& c : cases) {
        Query q(dir);
        q.SetSql(c.sql);
        try {
            q.Open();
            ADD_FAILURE() << c.sql;
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.sql << ": " << e.what();
        }
        EXPECT_FALSE(q.Active());
    }
    EXPECT_FALSE(fs::exists(dir + "/nosuch.db")) << "a query never creates a table";
    // 4096 bytes that are not an SQLite file give NotATable.
    qvtest::WriteFile(dir + "/junk.db", std::string(4096, 'j'));
    Query junk(dir);
    junk.SetSql("SELECT * FROM \"junk.db\"");
    try {
        junk.Open();
        ADD_FAILURE();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::NotATable) << e.what();
    }
}

// With the table held exclusively and the busy timeout at 0, a query of its own fails. A query
// bound to the table runs on the table's connection as "main", updates all four rows and refreshes
// the table.
TEST_F(QueryTest, QueryOnAnExclusiveTableRunsOnItsConnection)
{
    Table t(dir, "dvc.db");
    t.SetExclusive(true);
    t.Open();
    Query outside(dir);
    outside.SetSql("UPDATE \"dvc.db\"\nSET FD = NULL");
    EXPECT_THROW(outside.ExecSql(), TableError);
    Query inside(t);
    inside.SetSql("UPDATE \"dvc.db\"\nSET FD = NULL");
    EXPECT_EQ(inside.ExecSql(), 4);
    EXPECT_TRUE(t.FieldByName("FD").IsNull()) << "the table is refreshed";
}

// A query reads a node the way a table's open does: a change whose program died is undone
// before the first row is read.
TEST_F(QueryTest, AQueryReadsANodeAfterADeadProgramsChangeIsUndone)
{
    // The child begins a change, deletes every row and exits without committing. The parent's
    // query undoes that change first, so all four rows return and the change folder is gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A program that changes the table and dies before its change is final.
        auto* change = new qvdb::NodeChange(dir); // never destroyed: the process dies
        if (!change->Begin({"dvc.db"}))
            ::_exit(1);
        Query q(dir);
        q.SetSql("DELETE FROM \"dvc.db\"");
        q.ExecSql();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Query q(dir);
    q.SetSql("SELECT FN FROM \"dvc.db\" ORDER BY FN");
    q.Open();
    EXPECT_EQ(Column(q, 0), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_FALSE(fs::exists(dir + "/" + qvdb::kNodeChangeFolder));
}

} // namespace
