/*
 * Tests the helpers that make, count, open, empty and remove the table files of a node folder, and
 * that build their SQL texts. Each test gets two fresh temporary folders: a node folder, and a
 * sample folder that holds an empty raytime.db of the small schema below. The fixture turns the
 * busy timeout off, so a locked table fails at once instead of waiting. It also records every SQL
 * text the table layer runs, so tests can compare the exact statements a helper sent, or check
 * that it sent none.
 */
#include "foundation/dbtables/dbextrz.h"

#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using qvdb::FieldType;
using qvdb::Table;
using qvdb::Value;

namespace
{

// A three-field schema (FR, FW, FM) under the given file name; the samples and the node tables in
// these tests all share it.
qvdb::TableSchema Catalogue(const char* name)
{
    return {
        name,
        {{"FR", FieldType::LongInt, 0}, {"FW", FieldType::Short, 0}, {"FM", FieldType::Alpha, 1}},
        1,
        {}};
}

class DbExtrzTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        node = qvtest::MakeTempDir("node");
        samples = qvtest::MakeTempDir("samples");
        qvdb::CreateTableFile(samples, Catalogue("raytime.db"));
        qvdb::SetBusyTimeout(0);
        // The first argument of the hook is ignored; only the statement text is kept, in the order
        // it ran.
        qvdb::SetSqlTraceHook(
            [this](const std::string&, const std::string& text) { sql.push_back(text); });
    }
    // The hook is cleared because its lambda captures this, which no longer exists once the
    // fixture is gone.
    void TearDown() override { qvdb::SetSqlTraceHook(nullptr); }

    // Writes rows straight into the node's raytime.db as (FR, FW, FM); a null pointer for FM
    // stores a null value, not an empty string.
    void FillNode(std::initializer_list<std::tuple<int, int, const char*>> rows)
    {
        Table t(node, "raytime.db");
        t.Open();
        for (const auto& [r, w, m] : rows)
            t.AppendRecord({Value(std::int64_t(r)), Value(std::int64_t(w)),
                            m ? Value(std::string(m)) : Value()});
    }

    std::string node;
    std::string samples;
    std::vector<std::string> sql;
};

// A missing table is made by copying every sample file of its base name, with no SQL run. An
// existing table is emptied in place by a DELETE instead, so the removed index file stays gone. A
// table with no sample fails and leaves no file behind.
TEST_F(DbExtrzTest, CreateCopiesTheSampleOrEmptiesAnExistingTable)
{
    qvtest::WriteFile(samples + "/raytime.px", "index file of the same table");
    Table t(node, "raytime.db");
    EXPECT_FALSE(DBFileExists(&t));
    EXPECT_TRUE(CreateDBTable(&t, samples));
    EXPECT_TRUE(fs::exists(node + "/raytime.db"));
    EXPECT_TRUE(fs::exists(node + "/raytime.px")) << "every file of the base name is copied";
    EXPECT_TRUE(sql.empty());

    FillNode({{1, 0, nullptr}, {2, 0, nullptr}});
    fs::remove(node + "/raytime.px");
    EXPECT_TRUE(CreateDBTable(&t, samples));
    EXPECT_FALSE(fs::exists(node + "/raytime.px")) << "an existing table is not copied over";
    EXPECT_EQ(DBFileExistsAndFilled(node, "raytime.db"), 0);
    // The exact text, two blanks included, that the emptying sends.
    EXPECT_EQ(sql, (std::vector<std::string>{"DELETE  FROM \"raytime.db\""}));

    Table none(node, "video.db");
    EXPECT_FALSE(CreateDBTable(&none, samples));
    EXPECT_FALSE(fs::exists(node + "/video.db"));
}

// A killed write left the journal of a table removed since: the sample copied in takes the
// table's place with its journal gone, so it is read empty, not as the old pages played back.
TEST_F(DbExtrzTest, CreateNeverLeavesTheSampleBesideAnOldJournal)
{
    Table t(node, "raytime.db");
    ASSERT_TRUE(CreateDBTable(&t, samples));
    FillNode({{1, 0, nullptr}, {2, 0, nullptr}});
    const std::string table = node + "/raytime.db";
    // Leaves a journal beside the filled table as if that DELETE had died mid-write. Removing the
    // table then leaves the journal behind with nothing to play back into.
    ASSERT_TRUE(qvdbtest::LeaveHotJournal(table, "DELETE FROM \"raytime.db\";"));
    fs::remove(table);
    ASSERT_TRUE(CreateDBTable(&t, samples)) << qvdb::LastError();
    EXPECT_FALSE(fs::exists(table + "-journal"));
    EXPECT_EQ(DBFileExistsAndFilled(node, "raytime.db"), 0);
}

TEST_F(DbExtrzTest, CreateFromTheInstallationSamples)
{
    Table t(node, "raytime.db");
    // With no folder given, the sample is taken from the installation's sample folder.
    ASSERT_TRUE(CreateDBTable(&t)) << "sample folder " << S2_GetDBSampleDir();
    ASSERT_TRUE(OpenDBTable(&t, false));
    EXPECT_EQ(t.IndexNames(), (std::vector<std::string>{"WNsXr"}));
    EXPECT_EQ(t.Schema().keyFields, 1);
    EXPECT_EQ(t.Fields(0).Name(), "FR");
}

TEST_F(DbExtrzTest, EveryTableOfTheSuiteHasAnEmptySample)
{
    namespace sn = SharedNames;
    for (const char* name :
         {sn::kProcTreeTable,   sn::kModelTable,     sn::kModelBackupTable, sn::kSourceTable,
          sn::kReceiverTable,   sn::kRayPathTable,   sn::kRayTimeTable,     sn::kRayTempTable,
          sn::kVideoTable,      sn::kFpsTable,       sn::kHorizonTable,     sn::kQuibHorizonTable,
          sn::kDvcTable,        sn::kEikTable,       sn::kRayTmpTable,      sn::kRayCoverageTable,
          sn::kAdapterSrtTable, sn::kViewerSrtTable, sn::kViewerSrcTable,   sn::kVcTable,
          sn::kConvPointTable}) {
        // Each sample is opened read-only, so the installation folder is never written; 0 means
        // the file exists, is readable and holds no record.
        Table t(S2_GetDBSampleDir(), name);
        t.SetReadOnly(true);
        EXPECT_EQ(DBFileExistsAndFilled(&t, false), 0) << name;
    }
    Table video(S2_GetDBSampleDir(), SharedNames::kVideoTable);
    ASSERT_TRUE(OpenDBTable(&video, false));
    // After an index is chosen, IndexFields gives the fields of that index in order.
    video.SetIndexName("WNsT");
    EXPECT_EQ(video.IndexFields(), (std::vector<std::string>{"FW", "FNs", "FT"}));
}

TEST_F(DbExtrzTest, CreateUnderAnotherNameRenamesTheCopy)
{
    qvdb::CreateTableFile(samples, Catalogue("quib_hrzn.db"));
    Table t(node, "quib_hrzn-11.db");
    // The sample is copied under the table's own name, so only quib_hrzn-11.db appears in the
    // node.
    ASSERT_TRUE(CreateDBTableN(&t, samples + "/quib_hrzn.db"));
    EXPECT_EQ(t.TableName(), "quib_hrzn-11.db");
    EXPECT_FALSE(fs::exists(node + "/quib_hrzn.db"));
    ASSERT_TRUE(OpenDBTable(&t, true));
    EXPECT_EQ(t.RecordCount(), 0);
    Table missing(node, "x.db");
    EXPECT_FALSE(CreateDBTableN(&missing, samples + "/none.db"));
}

// The table overload returns -1 for a missing file and -2 for one that is not a table, otherwise
// the record count; its bool leaves the table open when true. The folder-and-name overload reports
// 0 both for a missing file and for a broken one.
TEST_F(DbExtrzTest, ExistsAndFilled)
{
    Table t(node, "raytime.db");
    EXPECT_EQ(DBFileExistsAndFilled(&t, false), -1);
    EXPECT_EQ(DBFileExistsAndFilled(node, "raytime.db"), 0);
    ASSERT_TRUE(CreateDBTable(&t, samples));
    FillNode({{1, 0, nullptr}, {2, 10, nullptr}, {3, 10, nullptr}});
    EXPECT_EQ(DBFileExistsAndFilled(&t, false), 3);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(DBFileExistsAndFilled(&t, true), 3);
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(DBFileExistsAndFilled(node, "raytime.db"), 3);
    t.Close();

    // A 3000-byte file that is not a table file.
    qvtest::WriteFile(node + "/broken.db", std::string(3000, '\x01'));
    Table broken(node, "broken.db");
    EXPECT_EQ(DBFileExistsAndFilled(&broken, false), -2);
    EXPECT_EQ(DBFileExistsAndFilled(node, "broken.db"), 0);
    EXPECT_FALSE(OpenDBTable(&broken, false));
    // GetDBFile joins folder and name even for a table that cannot be opened.
    EXPECT_EQ(GetDBFile(&broken), node + "/broken.db");
}

// Removal closes an open table first and deletes every file of its base name; a file that merely
// starts with the same letters, such as raytimes.db, stays. Having nothing to delete counts as
// success.
TEST_F(DbExtrzTest, RemoveDeletesEveryFileOfTheTable)
{
    Table t(node, "raytime.db");
    EXPECT_TRUE(RemoveTable(&t)) << "nothing to delete is success";
    ASSERT_TRUE(CreateDBTable(&t, samples));
    qvtest::WriteFile(node + "/raytime.px", "x");
    qvtest::WriteFile(node + "/raytimes.db", "another table");
    ASSERT_TRUE(OpenDBTable(&t, true));
    EXPECT_TRUE(RemoveTable(&t));
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(fs::exists(node + "/raytime.db"));
    EXPECT_FALSE(fs::exists(node + "/raytime.px"));
    EXPECT_TRUE(fs::exists(node + "/raytimes.db"));
    EXPECT_TRUE(RemoveTable(node, "raytime.db"));
}

// A backslash in a folder's name is part of the name: a table is made, and removed, in that
// folder and nowhere else; a folder that does not exist is not made.
TEST_F(DbExtrzTest, FoldersWithABackslashAreTakenAsTheyStand)
{
    const std::string root = qvtest::MakeTempDir("root");
    const std::string odd = root + "/x\\y";
    fs::create_directory(odd);
    fs::create_directories(root + "/x/y");
    qvtest::WriteFile(root + "/x/y/raytime.db", "not ours"); // where a converted path would point
    Table t(odd, "raytime.db");
    ASSERT_TRUE(CreateDBTable(&t, samples)) << qvdb::LastError();
    EXPECT_TRUE(fs::is_regular_file(odd + "/raytime.db"));
    EXPECT_TRUE(RemoveTable(&t)) << qvdb::LastError();
    EXPECT_FALSE(fs::exists(odd + "/raytime.db"));
    EXPECT_EQ(qvtest::ReadFile(root + "/x/y/raytime.db"), "not ours");

    // A folder path that does not exist is refused with "no such folder"; nothing is created,
    // whether the backslash is read as a separator or not.
    Table missing(root + "/a\\b/c", "raytime.db");
    EXPECT_FALSE(CreateDBTable(&missing, samples));
    EXPECT_NE(qvdb::LastError().find("no such folder"), std::string::npos) << qvdb::LastError();
    EXPECT_FALSE(fs::exists(root + "/a")) << "a converted path would have been made";
    EXPECT_FALSE(fs::exists(root + "/a\\b"));
}

TEST_F(DbExtrzTest, SqlTextsAndTheirResults)
{
    Table t(node, "raytime.db");
    ASSERT_TRUE(CreateDBTable(&t, samples));
    FillNode({{1, 10, "-"}, {2, 0, nullptr}, {3, 10, nullptr}, {4, 20, "-"}});
    sql.clear();

    // The list is replaced, not appended to: the 99 is gone. The FW values 10, 0, 10 and 20 give
    // 0, 10 and 20.
    std::vector<int> values{99};
    EXPECT_TRUE(GetListOfDistinct(node, "raytime.db", "FW", values));
    EXPECT_EQ(values, (std::vector<int>{0, 10, 20}));

    // Removes the rows whose FM is not null, rows 1 and 4, so 2 of the 4 rows remain.
    EXPECT_TRUE(DeleteMarkedRecords(&t, "FM"));
    EXPECT_EQ(DBFileExistsAndFilled(node, "raytime.db"), 2);

    ASSERT_TRUE(OpenDBTable(&t, false));
    t.First();
    t.Edit();
    t.FieldByName("FM").SetString("+");
    t.Post();
    // Sets FM to null in every row through SQL; the already open table t still reads the new
    // value.
    EXPECT_TRUE(NullifyField(&t, "FM"));
    EXPECT_TRUE(t.FieldByName("FM").IsNull()) << "the open table sees the change";

    // FNope is a plain name, so its UPDATE reaches SQLite and fails there; "FM = 1, FW" is refused
    // before any SQL text is built.
    EXPECT_FALSE(NullifyField(&t, "FNope"));
    EXPECT_FALSE(NullifyField(&t, "FM = 1, FW"));
    ClearTable(&t);
    EXPECT_EQ(t.RecordCount(), 0);

    EXPECT_EQ(sql, (std::vector<std::string>{
                       "SELECT DISTINCT FW FROM \"raytime.db\"",
                       "DELETE  FROM \"raytime.db\"\nWHERE FM IS NOT NULL",
                       "UPDATE \"raytime.db\"\nSET FM = NULL",
                       "UPDATE \"raytime.db\"\nSET FNope = NULL",
                       "DELETE  FROM \"raytime.db\"",
                   }))
        << "a field name that is not plain never reaches an SQL text";

    // On an empty table the list comes back empty. A missing table or a name with a blank fails,
    // and a failed query leaves the list as it was.
    values = {7};
    EXPECT_TRUE(GetListOfDistinct(node, "raytime.db", "FW", values));
    EXPECT_TRUE(values.empty());
    values = {7};
    EXPECT_FALSE(GetListOfDistinct(node, "nosuch.db", "FW", values));
    EXPECT_EQ(values, (std::vector<int>{7})) << "a failed query leaves the list";
    EXPECT_FALSE(GetListOfDistinct(node, "raytime.db", "F W", values));
}

// Each failing call must leave a reason in LastError that contains the given fragment. A
// successful OpenDBTable right after must clear it, and the table is then closed so the next case
// starts the same way.
TEST_F(DbExtrzTest, AFailureLeavesItsReasonAndASuccessClearsIt)
{
    Table t(node, "raytime.db");
    ASSERT_TRUE(CreateDBTable(&t, samples));
    EXPECT_EQ(qvdb::LastError(), "");
    qvtest::WriteFile(node + "/broken.db", std::string(3000, '\x01'));
    Table broken(node, "broken.db");
    Table none(node, "video.db");
    Table badName(node, "bad name.db");
    std::vector<int> values;
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* reason; // a part of the text
    } cases[] = {
        {"open a broken file", [&] { return OpenDBTable(&broken, false); }, "broken.db"},
        {"count a broken file", [&] { return DBFileExistsAndFilled(&broken, false) >= 0; },
         "not a valid table"},
        {"count a missing file", [&] { return DBFileExistsAndFilled(node, "nosuch.db") > 0; },
         "does not exist"},
        {"create without a sample", [&] { return CreateDBTable(&none, samples); },
         "no sample table"},
        {"create by an unknown sample", [&] { return CreateDBTableN(&none, samples + "/x.db"); },
         "no sample table"},
        {"null a missing field", [&] { return NullifyField(&t, "FNope"); }, "FNope"},
        {"null a name that is not plain", [&] { return NullifyField(&t, "FM = 1"); },
         "not a valid field name"},
        {"delete marks of a table with a bad name",
         [&] { return DeleteMarkedRecords(&badName, "FM"); }, "not a valid table name"},
        {"list a missing table", [&] { return GetListOfDistinct(node, "nosuch.db", "FW", values); },
         "nosuch.db"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_NE(qvdb::LastError().find(c.reason), std::string::npos)
            << c.what << ": " << qvdb::LastError();
        EXPECT_TRUE(OpenDBTable(&t, false));
        EXPECT_EQ(qvdb::LastError(), "") << "a success clears the reason";
        t.Close();
    }
    // Once t is open exclusively, asking for shared access on the same table fails with an
    // "exclusive access" reason. The two count codes equal the named constants kDBNoFile and
    // kDBUnreadable.
    ASSERT_TRUE(OpenDBTable(&t, true));
    EXPECT_FALSE(OpenDBTable(&t, false));
    EXPECT_NE(qvdb::LastError().find("exclusive access"), std::string::npos) << qvdb::LastError();
    EXPECT_EQ(DBFileExistsAndFilled(&none, false), kDBNoFile);
    EXPECT_EQ(DBFileExistsAndFilled(&broken, false), kDBUnreadable);
}

// ClearTable reports failure by throwing TableError rather than returning false: both for a
// missing file and for a table name with a blank.
TEST_F(DbExtrzTest, ClearTableRaisesToItsCaller)
{
    Table t(node, "raytime.db");
    EXPECT_THROW(ClearTable(&t), qvdb::TableError);
    Table bad(node, "bad name.db");
    EXPECT_THROW(ClearTable(&bad), qvdb::TableError);
}

// An exclusive open shuts out a second Table on the same file. Asking again for the access a table
// already has succeeds and changes nothing. Asking for the other access fails but leaves the table
// open. Shared opens may be held by two users at once.
TEST_F(DbExtrzTest, OpenExclusiveAndShared)
{
    Table t(node, "raytime.db");
    ASSERT_TRUE(CreateDBTable(&t, samples));
    ASSERT_TRUE(OpenDBTable(&t, true));
    EXPECT_TRUE(t.Exclusive());
    Table other(node, "raytime.db");
    EXPECT_FALSE(OpenDBTable(&other, false));
    EXPECT_TRUE(OpenDBTable(&t, true)) << "already open as asked";
    EXPECT_FALSE(OpenDBTable(&t, false)) << "the access of an open table does not change";
    EXPECT_TRUE(t.Active());
    t.Close();
    EXPECT_TRUE(OpenDBTable(&t, false));
    EXPECT_TRUE(OpenDBTable(&other, false)) << "two shared users";
}

} // namespace
