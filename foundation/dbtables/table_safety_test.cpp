// Table files from elsewhere (a project copied from someone else), files that cannot be
// written, and locks: what the table layer refuses, and that its messages name the file.
#include "foundation/dbtables/table.h"

#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using qvdb::FieldType;
using qvdb::Query;
using qvdb::Table;
using qvdb::TableError;
using qvdb::Value;

namespace
{

// Tests what the table layer refuses: table files whose schema holds triggers, views or other
// tables, schema changes over its connections, writes to files or folders that cannot be written,
// and writes held off by another user's lock; every such message must name the file. The helpers
// build a three-row table through the layer, then alter it or count its rows through plain SQLite
// with its defaults, so those checks do not go through the code under test. ErrorOf turns a call
// into the TableError it raised. Each test gets a fresh temporary folder and a zero busy timeout.
qvdb::TableSchema Rays()
{
    // FR alone is the unique primary key (keyFields 1); WTo is a non-unique ascending secondary
    // index on FTo.
    return {"raytime.db",
            {{"FR", FieldType::LongInt, 0}, {"FTo", FieldType::Number, 0}},
            1,
            {{"WTo", {"FTo"}, false, false}}};
}

// A table of three rays, the way the suite writes one.
std::string MakeRays(const std::string& dir)
{
    // CreateTableFile fails when the file exists, so each call needs a folder without one; the
    // first test therefore makes a new folder for every case.
    qvdb::CreateTableFile(dir, Rays());
    Table t(dir, "raytime.db");
    t.Open();
    for (int r = 1; r <= 3; ++r)
        t.AppendRecord({Value(std::int64_t(r)), Value(0.1 * r)});
    return dir + "/raytime.db";
}

// Runs SQL on the file as whoever made it could, with SQLite's defaults.
void Tamper(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // ASSERT_EQ inside a void helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // err is set only when sqlite3_exec fails; freeing a null pointer does nothing.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Rows of the file as SQLite's defaults count them.
int RowsOf(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the open, the prepare or the step fails, so a file SQLite cannot read never
    // counts as a number of rows.
    int n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM \"raytime.db\"", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The error a call raises; a call that raises nothing gives kind Database and "no error".
TableError ErrorOf(const std::function<void()>& f)
{
    // Only TableError is caught: any other exception leaves the test and fails it.
    try {
        f();
    } catch (const TableError& e) {
        return e;
    }
    return TableError(TableError::Kind::Database, "no error");
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class TableSafety : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = qvtest::MakeTempDir("tables");
        // With no wait, a locked file raises Busy at once, which the lock tests rely on.
        qvdb::SetBusyTimeout(0);
    }
    // Resets the timeout that OpeningALockedTableWaitsOnceForTheLock raises, so it does not carry
    // into later tests.
    void TearDown() override { qvdb::SetBusyTimeout(0); }
    std::string dir;
};

TEST_F(TableSafety, FilesWhoseSchemaHoldsMoreThanTheTableAndItsIndexesAreRefused)
{
    const struct {
        const char* what;
        const char* sql;
        const char* named; // the entry the message names
    } cases[] = {
        {"a trigger that deletes on every append",
         "CREATE TRIGGER evil AFTER INSERT ON \"raytime.db\" BEGIN DELETE FROM \"raytime.db\"; END",
         "trigger \"evil\""},
        {"a view", "CREATE VIEW peek AS SELECT * FROM \"raytime.db\"", "view \"peek\""},
        {"another table", "CREATE TABLE extra (a)", "table \"extra\""},
        {"an index of another table", "CREATE TABLE side (a); CREATE INDEX sidex ON side (a)",
         "table \"side\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = qvtest::MakeTempDir("hostile");
        const std::string path = MakeRays(folder);
        Tamper(path, c.sql);
        // A read-only open must be refused too, since reading alone could still run a view's SQL.
        for (bool readOnly : {false, true}) {
            Table t(folder, "raytime.db");
            t.SetReadOnly(readOnly);
            const TableError e = ErrorOf([&] {
                // If the open were allowed, this append would fire the trigger and delete every
                // row; RowsOf below then reports fewer than 3.
                t.Open();
                // Reached only when the file was taken: the append the trigger waits for.
                t.AppendRecord({Value(std::int64_t(4)), Value(0.4)});
            });
            EXPECT_EQ(e.kind(), TableError::Kind::NotATable) << e.what();
            EXPECT_TRUE(Holds(e.what(), path)) << e.what();
            EXPECT_TRUE(Holds(e.what(), c.named)) << e.what();
            EXPECT_FALSE(t.Active());
        }
        // Reading the definition and adding an index refuse the file just as Open does.
        EXPECT_EQ(ErrorOf([&] { qvdb::ReadTableSchema(folder, "raytime.db"); }).kind(),
                  TableError::Kind::NotATable);
        EXPECT_EQ(ErrorOf([&] {
                      qvdb::AddIndex(folder, "raytime.db", {"WFR", {"FR"}, false, false});
                  }).kind(),
                  TableError::Kind::NotATable);
        // A query that names the file, from its own folder and from another one.
        for (const std::string& from : {folder, dir}) {
            Query q(from);
            q.AddSql(from == folder ? "INSERT INTO \"raytime.db\" (FR, FTo) VALUES (5, 0.5)"
                                    : "INSERT INTO \"" + path + "\" (FR, FTo) VALUES (5, 0.5)");
            const TableError e = ErrorOf([&] { q.ExecSql(); });
            EXPECT_EQ(e.kind(), TableError::Kind::NotATable) << e.what();
            EXPECT_TRUE(Holds(e.what(), path)) << e.what();
        }
        EXPECT_EQ(RowsOf(path), 3) << "no row was added or deleted";
    }

    // Its own indexes are the table's, whoever added them.
    const std::string path = MakeRays(dir);
    Tamper(path, "CREATE INDEX byTo ON \"raytime.db\" (FTo DESC)");
    Table t(dir, "raytime.db");
    t.Open();
    t.AppendRecord({Value(std::int64_t(4)), Value(0.4)});
    // Three rows plus the append: the extra index on the table itself did not make the file
    // refused.
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST_F(TableSafety, ConnectionsDoNotTrustTheSchemaAndKeepItWhole)
{
    MakeRays(dir);
    Table t(dir, "raytime.db");
    t.Open();
    Query onTable(t);
    Query own(dir);
    // Both kinds of connection are checked: one borrowed from an open table and one a Query opens
    // on its folder.
    for (Query* q : {&onTable, &own}) {
        q->AddSql("PRAGMA trusted_schema");
        q->Open();
        EXPECT_EQ(q->Fields(0).AsInteger(), 0);
        q->Close();
        // Defensive mode: the schema is not writable, whatever the SQL asks for.
        q->ClearSql();
        q->AddSql("PRAGMA writable_schema = ON");
        q->ExecSql();
        q->ClearSql();
        q->AddSql("UPDATE sqlite_master SET sql = 'CREATE TABLE x (a)' WHERE type = 'index'");
        EXPECT_NE(ErrorOf([&] { q->ExecSql(); }).what(), std::string("no error"));
    }
    // The schema still holds WTo alone, so the failed UPDATE changed nothing.
    EXPECT_EQ(qvdb::ReadTableSchema(dir, "raytime.db").indexes.size(), 1u);
}

// As root every file can be written: the part that opens runs as another user then.
TEST_F(TableSafety, AFileThatCannotBeWrittenFailsWhenOpenedForWriting)
{
    // Empty when no other user is available; the cases then run as the current user.
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    const struct {
        const char* what;
        mode_t file;
        mode_t folder;
        const char* says;
    } cases[] = {
        {"read-only file", 0444, 0755, "cannot be written"},
        {"read-only folder", 0644, 0555, "its folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<qvtest::UserFolder> own;
        std::string folder;
        if (nobody) {
            own = std::make_unique<qvtest::UserFolder>(*nobody, 0755);
            folder = own->path();
        } else {
            folder = qvtest::MakeTempDir("readonly");
        }
        const std::string path = MakeRays(folder);
        if (nobody) {
            // The test process made the file; giving it to the other user leaves the permission
            // bits alone to decide whether it can be written.
            ASSERT_EQ(::chown(path.c_str(), *nobody, *nobody), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        // Returns an empty text on success and a description of the first failure otherwise, so
        // the same body can run as the other user and be compared.
        const auto body = [&]() -> std::string {
            Table t(folder, "raytime.db");
            const TableError e = ErrorOf([&] { t.Open(); });
            if (e.kind() != TableError::Kind::ReadOnly || !Holds(e.what(), path) ||
                !Holds(e.what(), c.says))
                return std::string("opening for writing gave: ") + e.what();
            if (t.Active())
                return "the table stayed open";
            // The same Table is reopened after the failed open, read-only this time; its three
            // rows must still read.
            t.SetReadOnly(true);
            t.Open();
            return t.RecordCount() == 3 ? "" : "the read-only table lost its rows";
        };
        EXPECT_EQ(nobody ? qvtest::RunAsUser(*nobody, body) : body(), "");
        ::chmod(folder.c_str(), 0755);
    }
}

TEST_F(TableSafety, LockedAndReadOnlyMessagesNameTheFile)
{
    const std::string path = MakeRays(dir);
    Table holder(dir, "raytime.db");
    holder.Open();
    // The transaction and its append leave holder with a write pending; tx rolls it back when the
    // test ends.
    qvdb::Transaction tx(holder);
    holder.AppendRecord({Value(std::int64_t(9)), Value(0.9)});

    Table writer(dir, "raytime.db");
    // Both tables open while holder's write is pending; only the writes in the cases below must
    // fail.
    writer.Open();
    Table reader(dir, "raytime.db");
    reader.SetReadOnly(true);
    reader.Open();
    const struct {
        const char* what;
        std::function<void()> call;
        TableError::Kind kind;
    } cases[] = {
        {"append while another writes",
         [&] {
             writer.AppendRecord({Value(std::int64_t(5)), Value(0.5)});
         },
         TableError::Kind::Busy},
        {"SQL while another writes",
         [&] {
             Query q(writer);
             q.AddSql("DELETE FROM \"raytime.db\" WHERE FR = 1");
             q.ExecSql();
         },
         TableError::Kind::Busy},
        {"SQL that writes through a read-only table",
         [&] {
             // reader is read-only, so its DELETE must raise ReadOnly, not Busy, even though
             // holder holds the write.
             Query q(reader);
             q.AddSql("DELETE FROM \"raytime.db\" WHERE FR = 1");
             q.ExecSql();
         },
         TableError::Kind::ReadOnly},
    };
    for (const auto& c : cases) {
        const TableError e = ErrorOf(c.call);
        EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
        EXPECT_TRUE(Holds(e.what(), path)) << c.what << ": " << e.what();
    }
}

TEST_F(TableSafety, OpeningALockedTableWaitsOnceForTheLock)
{
    using Clock = std::chrono::steady_clock;
    const std::string path = MakeRays(dir);
    Table holder(dir, "raytime.db");
    holder.SetExclusive(true);
    holder.Open();
    constexpr auto kTimeout = std::chrono::milliseconds(400);
    // Open then waits up to 400 ms for holder's exclusive lock.
    qvdb::SetBusyTimeout(static_cast<int>(kTimeout.count()));
    Table other(dir, "raytime.db");
    const auto start = Clock::now();
    const TableError e = ErrorOf([&] { other.Open(); });
    const auto waited = Clock::now() - start;
    EXPECT_EQ(e.kind(), TableError::Kind::Busy) << e.what();
    EXPECT_TRUE(Holds(e.what(), path)) << e.what();
    // The bounds are 400 * 3 / 4 = 300 ms and 400 * 7 / 4 = 700 ms; two waits would take at least
    // 800 ms and fail the second check.
    EXPECT_GE(waited, kTimeout * 3 / 4);
    EXPECT_LT(waited, kTimeout * 7 / 4) << "one wait for the lock, not two";
}

} // namespace
