#include "impex/common/node_table_guard.h"

#include "foundation/dbtables/testing/node_holder.h"
#include "tests/support/test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// A table the importer began to write and died in: real table pages, half written, beside the
// rollback journal of its unfinished transaction.
void LeaveHalfWrittenTable(const std::string& tableFile)
{
    fs::remove(tableFile);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tableFile.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(qvdbtest::LeaveHotJournal(tableFile, "UPDATE t SET a = 2"));
}

TEST(NodeTableGuardTest, RestoreGivesBackWhatTheNodeHeld)
{
    const std::string node = qvtest::MakeTempDir("node");
    qvtest::WriteFile(node + "/src.db", "old sources");
    qvtest::WriteFile(node + "/raytime.db", "old catalogue");
    {
        qvimpex::NodeTableGuard guard(node, qvimpex::kObservationTables);
        EXPECT_TRUE(guard.Restore()) << "nothing put aside: nothing to do";
        ASSERT_TRUE(guard.PutAside()) << guard.Error();
        qvtest::WriteFile(node + "/src.db", "new");
        qvtest::WriteFile(node + "/rcv.db", "new");
        LeaveHalfWrittenTable(node + "/raytime.db");
        ASSERT_TRUE(guard.Restore()) << guard.Error();
    }
    EXPECT_EQ(qvtest::ReadFile(node + "/src.db"), "old sources");
    EXPECT_EQ(qvtest::ReadFile(node + "/raytime.db"), "old catalogue");
    EXPECT_FALSE(fs::exists(node + "/rcv.db"));
    EXPECT_FALSE(fs::exists(node + "/raytime.db-journal"));
    EXPECT_FALSE(fs::exists(node + "/.node-change"));
}

TEST(NodeTableGuardTest, ReleaseKeepsTheNewTablesAndDestructionRestores)
{
    const std::string node = qvtest::MakeTempDir("node");
    qvtest::WriteFile(node + "/src.db", "old");
    {
        qvimpex::NodeTableGuard guard(node, {"src.db"});
        ASSERT_TRUE(guard.PutAside());
        qvtest::WriteFile(node + "/src.db", "new");
        guard.Release();
    }
    EXPECT_EQ(qvtest::ReadFile(node + "/src.db"), "new");
    EXPECT_FALSE(fs::exists(node + "/.node-change"));
    {
        qvimpex::NodeTableGuard guard(node, {"src.db"});
        ASSERT_TRUE(guard.PutAside());
        qvtest::WriteFile(node + "/src.db", "newer");
    }
    EXPECT_EQ(qvtest::ReadFile(node + "/src.db"), "new");
}

// The states an importer that died leaves, made with a second guard whose process "dies":
// its files are copied before it cleans up.
class LeftoverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        node = qvtest::MakeTempDir("node");
        qvtest::WriteFile(node + "/src.db", "old sources");
        qvtest::WriteFile(node + "/raytime.db", "old catalogue");
    }

    // The kept folder as it stood right after the tables were put aside.
    void LeaveASetAside()
    {
        const std::string saved = node + "/saved";
        {
            qvimpex::NodeTableGuard dead(node, qvimpex::kObservationTables);
            ASSERT_TRUE(dead.PutAside()) << dead.Error();
            fs::copy(dead.KeepFolder(), saved);
            dead.Release();
        }
        fs::rename(saved, node + "/.node-change");
        // What the dead importer had written, a journal of its unfinished transaction too.
        LeaveHalfWrittenTable(node + "/src.db");
        qvtest::WriteFile(node + "/rcv.db", "half new");
        qvtest::WriteFile(node + "/raytime.db", "half new");
    }

    void ExpectTheOldTables()
    {
        EXPECT_EQ(qvtest::ReadFile(node + "/src.db"), "old sources");
        EXPECT_EQ(qvtest::ReadFile(node + "/raytime.db"), "old catalogue");
        EXPECT_FALSE(fs::exists(node + "/rcv.db"));
        EXPECT_FALSE(fs::exists(node + "/src.db-journal"));
        EXPECT_FALSE(fs::exists(node + "/.node-change"));
    }

    std::string node;
};

TEST_F(LeftoverTest, ASetLeftAsideIsGivenBackBeforeAnythingElse)
{
    LeaveASetAside();
    qvimpex::NodeTableGuard guard(node, qvimpex::kObservationTables);
    ASSERT_TRUE(guard.RecoverLeftover()) << guard.Error();
    EXPECT_TRUE(guard.Recovered());
    ExpectTheOldTables();
    EXPECT_TRUE(guard.PutAside()) << guard.Error();
    guard.Release();
}

TEST_F(LeftoverTest, PuttingAsideGivesALeftSetBackFirst)
{
    LeaveASetAside();
    qvimpex::NodeTableGuard guard(node, qvimpex::kObservationTables);
    // The only whole copies of the earlier tables are given back, never overwritten.
    ASSERT_TRUE(guard.PutAside()) << guard.Error();
    guard.Restore();
    ExpectTheOldTables();
}

TEST_F(LeftoverTest, ARestoreCutShortIsFinished)
{
    LeaveASetAside();
    // src.db was moved back before the process died; the others were not.
    fs::rename(node + "/.node-change/src.db", node + "/src.db");
    fs::remove(node + "/src.db-journal");
    qvimpex::NodeTableGuard guard(node, qvimpex::kObservationTables);
    ASSERT_TRUE(guard.RecoverLeftover()) << guard.Error();
    ExpectTheOldTables();
}

TEST_F(LeftoverTest, AnUnfinishedPutAsideOrReleaseLeavesTheTablesAlone)
{
    // Died while copying: a copy and a part, no list. The tables were not touched yet.
    fs::create_directories(node + "/.node-change");
    qvtest::WriteFile(node + "/.node-change/src.db", "old sources");
    qvtest::WriteFile(node + "/.node-change/raytime.db.part", "old cat");
    qvimpex::NodeTableGuard guard(node, qvimpex::kObservationTables);
    ASSERT_TRUE(guard.RecoverLeftover()) << guard.Error();
    EXPECT_FALSE(guard.Recovered());
    EXPECT_EQ(qvtest::ReadFile(node + "/raytime.db"), "old catalogue");
    EXPECT_FALSE(fs::exists(node + "/.node-change"));

    // Died while releasing after a completed import: the list goes first, the new tables stay.
    ASSERT_TRUE(guard.PutAside());
    qvtest::WriteFile(node + "/src.db", "new");
    fs::remove(guard.KeepFolder() + "/list");
    qvimpex::NodeTableGuard next(node, qvimpex::kObservationTables);
    ASSERT_TRUE(next.RecoverLeftover()) << next.Error();
    EXPECT_FALSE(next.Recovered());
    EXPECT_EQ(qvtest::ReadFile(node + "/src.db"), "new");
    guard.Release();
}

TEST_F(LeftoverTest, AListItCannotReadKeepsTheSet)
{
    LeaveASetAside();
    qvtest::WriteFile(node + "/.node-change/list", "held ../../elsewhere.db\n");
    qvimpex::NodeTableGuard guard(node, qvimpex::kObservationTables);
    EXPECT_FALSE(guard.RecoverLeftover());
    EXPECT_NE(guard.Error(), "");
    EXPECT_FALSE(guard.Recovered());
    EXPECT_EQ(qvtest::ReadFile(node + "/.node-change/src.db"), "old sources");
    EXPECT_FALSE(guard.PutAside());
}

} // namespace
