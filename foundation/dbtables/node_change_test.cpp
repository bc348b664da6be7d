#include "foundation/dbtables/node_change.h"

#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/settings.h"
#include "platform/os/atomic_file.h"
#include "platform/os/node_lock.h"
#include "platform/os/process.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_file.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvdb::FieldType;
using qvdb::NodeChange;
using qvdb::Table;

namespace
{

qvdb::TableSchema Values(const char* name)
{
    return {name, {{"FA", FieldType::LongInt, 0}, {"FB", FieldType::Number, 0}}, 0, {}};
}

void FillTable(const std::string& folder, const char* name, const std::vector<int>& values)
{
    if (!fs::exists(folder + "/" + name))
        qvdb::CreateTableFile(folder, Values(name));
    Table t(folder, name);
    t.Open();
    t.StartTransaction();
    for (t.First(); !t.Eof();)
        t.Delete();
    for (const int v : values)
        t.AppendRecord({qvdb::Value(std::int64_t(v)), qvdb::Value(double(v) / 2)});
    t.Commit();
    t.Close();
}

std::vector<int> ReadTable(const std::string& folder, const char* name, bool readOnly = true)
{
    Table t(folder, name);
    t.SetReadOnly(readOnly);
    t.Open();
    std::vector<int> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(static_cast<int>(t.FieldByName("FA").AsInteger()));
    return out;
}

// Runs `work` in a child process that ends as a kill would at the point it reaches (QV_TEST_KILL_AT
// set to `killAt` when given); true when the child ended with status 9 (killed there) or, with no
// kill point, 0.
bool DiesIn(const std::function<void()>& work, const char* killAt = nullptr)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (killAt != nullptr)
            ::setenv("QV_TEST_KILL_AT", killAt, 1);
        try {
            work();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == (killAt != nullptr ? 9 : 0);
}

// Runs `work` in a child process that ends at once afterwards, as a program killed at that
// point would: no destructor, no rollback, no commit.
void DieAfter(const std::function<void()>& work)
{
    ASSERT_TRUE(DiesIn(work));
}

struct Node {
    std::string folder = qvtest::MakeTempDir("node");
    Node()
    {
        FillTable(folder, "model.db", {1, 2, 3});
        qvtest::WriteFile(folder + "/model2.qhz", "old list\n");
    }
    std::string Text() const { return qvtest::ReadFile(folder + "/model2.qhz"); }
};

// The two writes of a model save: the table, then the horizon list.
void SaveModel(const std::string& folder, int step)
{
    FillTable(folder, "model.db", {7, 8});
    if (step == 1)
        return;
    std::string reason;
    qvos::WriteFileAtomic(folder + "/model2.qhz", "new list\n", &reason);
}

} // namespace

TEST(NodeChange, CommittedChangeStaysAndFailedOneLeavesTheOldFiles)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        Node n;
        {
            NodeChange change(n.folder);
            ASSERT_TRUE(change.Begin({"model.db", "model2.qhz", "extra.db"})) << change.Error();
            SaveModel(n.folder, 2);
            FillTable(n.folder, "extra.db", {5});
            if (commit) {
                ASSERT_TRUE(change.Commit()) << change.Error();
            }
            // else: the destructor rolls the change back
        }
        const std::vector<int> expected =
            commit ? std::vector<int>{7, 8} : std::vector<int>{1, 2, 3};
        EXPECT_EQ(ReadTable(n.folder, "model.db"), expected);
        EXPECT_EQ(n.Text(), commit ? "new list\n" : "old list\n");
        EXPECT_EQ(fs::exists(n.folder + "/extra.db"), commit);
        EXPECT_FALSE(fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder));
        EXPECT_FALSE(qvos::HoldsNode(n.folder)) << "a finished change keeps no lock";
    }
}

// A program killed at each step of a two-file change: the next program that opens the node
// finds both files old, or (killed after the commit) both new.
TEST(NodeChange, KilledChangeIsAllOldOrAllNewAtTheNextOpen)
{
    struct Case {
        const char* name;
        int stepsDone; // 0: kept only, 1: table written, 2: both written, 3: committed
        bool viaTakeNode;
    };
    const Case cases[] = {{"after keeping", 0, false},
                          {"between table and list", 1, false},
                          {"before commit", 2, false},
                          {"after commit", 3, false},
                          {"between table and list, next start", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node n;
        DieAfter([&] {
            auto* change = new NodeChange(n.folder); // never destroyed: the process dies
            if (!change->Begin({"model.db", "model2.qhz"}))
                throw std::runtime_error(change->Error());
            if (c.stepsDone >= 1)
                SaveModel(n.folder, std::min(c.stepsDone, 2));
            if (c.stepsDone == 3 && !change->Commit())
                throw std::runtime_error(change->Error());
        });
        const bool newFiles = c.stepsDone == 3;
        if (c.viaTakeNode) {
            std::string message, notice;
            qvos::NodeHold hold = qvdb::TakeNode(n.folder, &message, &notice);
            ASSERT_TRUE(hold.Held()) << message;
            EXPECT_EQ(notice, qvdb::kNodeRecoveredText);
            EXPECT_EQ(n.Text(), "old list\n");
        }
        // Opening any table of the node gives the files back (a read-only viewer too).
        const std::vector<int> expected =
            newFiles ? std::vector<int>{7, 8} : std::vector<int>{1, 2, 3};
        EXPECT_EQ(ReadTable(n.folder, "model.db"), expected);
        EXPECT_EQ(n.Text(), newFiles ? "new list\n" : "old list\n");
        EXPECT_FALSE(fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder));
        EXPECT_FALSE(fs::exists(n.folder + "/model.db-journal"));
    }
}

// The tables an importer of an earlier build kept are given back the same way.
TEST(NodeChange, EarlierImportersKeptTablesAreGivenBack)
{
    Node n;
    const std::string kept = qvtest::MakeTempDir("kept") + "/model.db";
    fs::copy_file(n.folder + "/model.db", kept);
    FillTable(n.folder, "model.db", {9});
    FillTable(n.folder, "src.db", {4});
    fs::create_directory(n.folder + "/.import-kept");
    fs::copy_file(kept, n.folder + "/.import-kept/model.db");
    qvtest::WriteFile(n.folder + "/.import-kept/tables.lst", "held model.db\nabsent src.db\n");
    bool recovered = false;
    ASSERT_TRUE(qvdb::RecoverNode(n.folder, nullptr, &recovered));
    EXPECT_TRUE(recovered);
    EXPECT_EQ(ReadTable(n.folder, "model.db"), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(n.folder + "/src.db"));
    EXPECT_FALSE(fs::exists(n.folder + "/.import-kept"));
}

TEST(NodeChange, SecondProgramIsToldTheNodeIsInUseAndChangesNothing)
{
    // The wait for another program's short recovery, cut for the test.
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    Node n;
    NodeChange change(n.folder);
    {
        qvdbtest::NodeHeldElsewhere other(n.folder);
        ASSERT_TRUE(other.Held());
        EXPECT_FALSE(change.Begin({"model.db", "model2.qhz"}));
        EXPECT_TRUE(change.Busy());
        EXPECT_NE(change.Error().find("in use by another program"), std::string::npos)
            << change.Error();
        EXPECT_NE(change.Error().find(std::to_string(other.Pid())), std::string::npos)
            << change.Error();
        std::string message, notice;
        bool busy = false;
        EXPECT_FALSE(qvdb::TakeNode(n.folder, &message, &notice, &busy).Held());
        EXPECT_TRUE(busy);
        EXPECT_FALSE(fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder));
    }
    // The holder gone, the node is free again.
    EXPECT_TRUE(change.Begin({"model.db"})) << change.Error();
    EXPECT_TRUE(change.Commit());
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}

// A tool started by the program that holds the node works under its lock; an unrelated
// process does not get it.
TEST(NodeChange, StartedToolsInheritTheLock)
{
    if (qvos::ResolveProgram("flock").empty())
        GTEST_SKIP() << "no flock command";
    Node n;
    std::string message, notice;
    qvos::NodeHold hold = qvdb::TakeNode(n.folder, &message, &notice);
    ASSERT_TRUE(hold.Held()) << message;
    const std::string out = n.folder + "/../inherit.txt";
    const std::string script =
        "echo \"$QUORVEL_NODE_LOCKS\" > '" + out + "'; flock -n 3 && echo child-has-it >> '" + out +
        "'; flock -n '" + n.folder + "/.node.lock' true || echo other-refused >> '" + out + "'";
    auto child = qvos::StartProcess({"/bin/sh", "-c", script});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->Wait(std::chrono::milliseconds(10000)));
    const std::string text = qvtest::ReadFile(out);
    EXPECT_NE(text.find("3:" + hold.Folder()), std::string::npos) << text;
    EXPECT_NE(text.find("child-has-it"), std::string::npos) << text;
    EXPECT_NE(text.find("other-refused"), std::string::npos) << text;
}

TEST(NodeChange, LinksAreRefusedAndTheirTargetsUntouched)
{
    Node n;
    const std::string outside = qvtest::MakeTempDir("outside");
    FillTable(outside, "model.db", {20, 21});
    fs::remove(n.folder + "/model.db");
    fs::create_symlink(outside + "/model.db", n.folder + "/model.db");

    NodeChange change(n.folder);
    EXPECT_FALSE(change.Begin({"model.db", "model2.qhz"}));
    // The words every writer of a node file uses, with what to do.
    EXPECT_EQ(change.Error(), qvos::NodeFileNotPlainText(n.folder + "/model.db", true));
    try {
        ReadTable(n.folder, "model.db", false);
        ADD_FAILURE() << "a linked table was opened";
    } catch (const qvdb::TableError& e) {
        EXPECT_NE(std::string(e.what()).find("is a link"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadTable(outside, "model.db"), (std::vector<int>{20, 21}));
}

// A write killed inside its transaction leaves the table's journal; a read-only open plays it
// back instead of refusing the table for ever.
TEST(NodeChange, ReadOnlyOpenRollsBackAJournalLeftByAKilledWrite)
{
    Node n;
    DieAfter([&] {
        sqlite3* db = nullptr;
        sqlite3_open((n.folder + "/model.db").c_str(), &db);
        sqlite3_exec(db, "BEGIN; DELETE FROM \"model.db\"; INSERT INTO \"model.db\" VALUES (9, 9);",
                     nullptr, nullptr, nullptr);
        // Spill the change into the file, as a large write does before it commits.
        sqlite3_exec(db, "PRAGMA cache_spill=1", nullptr, nullptr, nullptr);
        sqlite3_db_cacheflush(db);
    });
    ASSERT_TRUE(fs::exists(n.folder + "/model.db-journal"));
    EXPECT_EQ(ReadTable(n.folder, "model.db", true), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(n.folder + "/model.db-journal") &&
                 fs::file_size(n.folder + "/model.db-journal") > 0);

    // When nobody may write the table, the message says what to do.
    if (::geteuid() != 0) {
        DieAfter([&] {
            sqlite3* db = nullptr;
            sqlite3_open((n.folder + "/model.db").c_str(), &db);
            sqlite3_exec(db, "BEGIN; DELETE FROM \"model.db\";", nullptr, nullptr, nullptr);
            sqlite3_db_cacheflush(db);
        });
        fs::permissions(n.folder, fs::perms::owner_write, fs::perm_options::remove);
        try {
            ReadTable(n.folder, "model.db", true);
            ADD_FAILURE() << "opened";
        } catch (const qvdb::TableError& e) {
            EXPECT_NE(std::string(e.what()).find("writable"), std::string::npos) << e.what();
        }
        fs::permissions(n.folder, fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST(NodeChange, NextStartRemovesTemporaryFilesOfDeadWritesOnly)
{
    Node n;
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadTemp = n.folder + "/.local2.set.tmp" + std::to_string(dead) + "-0";
    const std::string liveTemp = n.folder + "/.model2.qhz.tmp" + std::to_string(::getppid()) + "-3";
    const std::string userFile = n.folder + "/.notes.tmp";
    for (const auto& f : {deadTemp, liveTemp, userFile})
        qvtest::WriteFile(f, "x");
    std::string message, notice;
    qvos::NodeHold hold = qvdb::TakeNode(n.folder, &message, &notice);
    ASSERT_TRUE(hold.Held()) << message;
    EXPECT_FALSE(fs::exists(deadTemp));
    EXPECT_TRUE(fs::exists(liveTemp));
    EXPECT_TRUE(fs::exists(userFile));
}

namespace
{

// Another process in the middle of an atomic write of the node's settings; with
// `firstThreadEnds` its first thread ends and a second one stays, as a program whose main
// thread ended while a worker writes. Killed and collected when the test is done with it.
struct SettingsWriter {
    pid_t pid = -1;
    std::string folder;

    SettingsWriter(const std::string& node, bool firstThreadEnds) : folder(node)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            static qvos::AtomicFile file;
            const char c = file.Open(folder + "/local2.set") && file.Write("[X]\r\n") ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            if (firstThreadEnds) {
                pthread_t other;
                ::pthread_create(
                    &other, nullptr,
                    [](void*) -> void* {
                        for (;;)
                            ::pause();
                    },
                    nullptr);
                // The first thread alone ends, as pthread_exit would end it, without unwinding
                // the test.
                ::syscall(SYS_exit, 0);
            }
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 'n';
        if (pid < 0 || ::read(ready[0], &c, 1) != 1 || c != 'y')
            pid = -1;
        ::close(ready[0]);
    }
    ~SettingsWriter()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // How many temporary files of this writer are in the node.
    int Temps() const
    {
        const std::string prefix = ".local2.set.tmp" + std::to_string(pid) + "-";
        int count = 0;
        for (const auto& e : fs::directory_iterator(folder))
            count += e.path().filename().string().starts_with(prefix) ? 1 : 0;
        return count;
    }
    // Whether the first thread's state reads as a zombie's.
    bool ShowsAsZombie() const
    {
        const auto stat = qvos::ReadTextLines("/proc/" + std::to_string(pid) + "/stat");
        const std::string line = stat && !stat->empty() ? stat->front() : std::string();
        const auto name = line.rfind(')');
        return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
    }
    // How many temporary files of this writer a program that takes the node leaves.
    int TempsAfterTheNextStart() const
    {
        std::string message, notice;
        const qvos::NodeHold hold = qvdb::TakeNode(folder, &message, &notice);
        EXPECT_TRUE(hold.Held()) << message;
        return Temps();
    }
};

} // namespace

// A write of the node's settings killed midway leaves the atomic writer's temporary file: the
// next start removes it, also while the parent of the killed program has not collected its end.
TEST(NodeChange, NextStartRemovesTheTemporaryFileOfAKilledWrite)
{
    Node n;
    SettingsWriter writer(n.folder, false);
    ASSERT_GT(writer.pid, 0);
    ASSERT_EQ(::kill(writer.pid, SIGKILL), 0);
    // Ended, but not collected yet.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(writer.pid), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(writer.Temps(), 1);
    EXPECT_EQ(writer.TempsAfterTheNextStart(), 0);
}

// A writer whose first thread has ended while another still writes shows as a zombie in its
// first thread's state: its temporary file is kept, as the write is still under way.
TEST(NodeChange, NextStartKeepsTheTemporaryFileOfAWriterWhoseFirstThreadEnded)
{
    Node n;
    const SettingsWriter writer(n.folder, true);
    ASSERT_GT(writer.pid, 0);
    // Until the first thread's end shows.
    for (int i = 0; i < 5000 && !writer.ShowsAsZombie(); ++i)
        ::usleep(1000);
    ASSERT_TRUE(writer.ShowsAsZombie());
    ASSERT_EQ(writer.Temps(), 1);
    EXPECT_EQ(writer.TempsAfterTheNextStart(), 1)
        << "the temporary file of a living writer was removed";
}

// A killed program's process number is given to an unrelated living process (a restart, a
// long session): its change is still rolled back, and a new change never takes the half
// written files for the node's old ones.
TEST(NodeChange, KilledChangeWhoseProcessNumberLivesAgainIsStillRolledBack)
{
    for (const bool byBegin : {false, true}) {
        SCOPED_TRACE(byBegin ? "next change" : "next open");
        Node n;
        DieAfter([&] {
            auto* change = new NodeChange(n.folder);
            if (!change->Begin({"model.db", "model2.qhz"}))
                throw std::runtime_error(change->Error());
            SaveModel(n.folder, 1);
        });
        // The dead owner's number now names a living process that has nothing to do with the
        // node: the test runner's parent.
        const std::string list = n.folder + "/" + qvdb::kNodeChangeFolder + "/list";
        std::string text = qvtest::ReadFile(list);
        text = "owner " + std::to_string(::getppid()) + text.substr(text.find('\n'));
        qvtest::WriteFile(list, text);
        if (byBegin) {
            NodeChange next(n.folder);
            ASSERT_TRUE(next.Begin({"model.db", "model2.qhz"})) << next.Error();
            ASSERT_TRUE(next.Rollback()) << next.Error();
        }
        EXPECT_EQ(ReadTable(n.folder, "model.db"), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(n.Text(), "old list\n");
        EXPECT_FALSE(fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder));
    }
}

// The change's hidden folder replaced by a link: nothing is written through it, and a list
// found there never removes or replaces the node's files.
TEST(NodeChange, LinkedChangeFolderIsRefusedAndNothingOutsideIsWritten)
{
    Node n;
    const std::string outside = qvtest::MakeTempDir("outside");
    qvtest::WriteFile(outside + "/list", "owner 1\nabsent model2.qhz\n");
    fs::create_directory_symlink(outside, n.folder + "/" + qvdb::kNodeChangeFolder);

    EXPECT_EQ(ReadTable(n.folder, "model.db"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(n.Text(), "old list\n");
    NodeChange change(n.folder);
    EXPECT_FALSE(change.Begin({"model.db", "model2.qhz"}));
    EXPECT_NE(change.Error().find(qvdb::kNodeChangeFolder), std::string::npos) << change.Error();
    EXPECT_FALSE(fs::exists(outside + "/model.db"));
    EXPECT_FALSE(fs::exists(outside + "/model2.qhz"));
    EXPECT_EQ(n.Text(), "old list\n");
}

// A kept set someone tampered with: a copy replaced by a link, or a list naming what is not
// a file of the node. Nothing is moved into the node or removed from it; the reason is told.
TEST(NodeChange, TamperedKeptSetsAreNotGivenBack)
{
    struct Case {
        const char* name;
        std::string list;   // empty: the dead change's own list
        bool linkCopy;      // the kept model.db replaced by a link to a file outside
        bool linkList;      // the list replaced by a link
        const char* reason; // part of the reason told
    };
    const Case cases[] = {
        {"copy is a link", "", true, false, "is a link"},
        {"list names the change folder", "owner 1\nabsent .node-change\n", false, false,
         "unexpected line"},
        {"list names the legacy folder", "owner 1\nheld .import-kept\n", false, false,
         "unexpected line"},
        {"list names the lock", "owner 1\nheld .node.lock\n", false, false, "unexpected line"},
        {"list leaves the node", "owner 1\nabsent ../model2.qhz\n", false, false,
         "unexpected line"},
        {"list names a sub-folder", "owner 1\nheld sub/model.db\n", false, false,
         "unexpected line"},
        {"list is a link", "", false, true, "not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node n;
        DieAfter([&] {
            auto* change = new NodeChange(n.folder);
            if (!change->Begin({"model.db", "model2.qhz"}))
                throw std::runtime_error(change->Error());
            SaveModel(n.folder, 2);
        });
        const std::string keep = n.folder + "/" + qvdb::kNodeChangeFolder;
        const std::string outside = qvtest::MakeTempDir("outside");
        FillTable(outside, "model.db", {20});
        if (c.linkCopy) {
            fs::remove(keep + "/model.db");
            fs::create_symlink(outside + "/model.db", keep + "/model.db");
        }
        if (!c.list.empty())
            qvtest::WriteFile(keep + "/list", c.list);
        if (c.linkList) {
            fs::rename(keep + "/list", outside + "/list");
            fs::create_symlink(outside + "/list", keep + "/list");
        }
        std::string reason;
        EXPECT_FALSE(qvdb::RecoverNode(n.folder, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_FALSE(fs::is_symlink(n.folder + "/model.db"));
        EXPECT_EQ(n.Text(), "new list\n") << "nothing was moved";
        EXPECT_TRUE(fs::exists(n.folder + "/.node.lock"));
        EXPECT_EQ(ReadTable(outside, "model.db"), (std::vector<int>{20}));
    }
}

// A program that changes its node rewrites the node's settings in place: a settings file that
// is a link ends its start before anything is written through it.
TEST(NodeChange, TakingANodeWhoseSettingsAreALinkIsRefused)
{
    Node n;
    const std::string outside = qvtest::MakeTempDir("outside") + "/local2.set";
    qvtest::WriteFile(outside, "[X]\r\nA=1\r\n");
    fs::create_symlink(outside, n.folder + "/local2.set");
    std::string message, notice;
    EXPECT_FALSE(qvdb::TakeNode(n.folder, &message, &notice).Held());
    EXPECT_NE(message.find("local2.set is a link"), std::string::npos) << message;
    EXPECT_EQ(qvtest::ReadFile(outside), "[X]\r\nA=1\r\n");

    fs::remove(n.folder + "/local2.set");
    fs::copy_file(outside, n.folder + "/local2.set");
    EXPECT_TRUE(qvdb::TakeNode(n.folder, &message, &notice).Held()) << message;
}

namespace
{

// A write of another program killed in the middle of its transaction: the table half written
// (its rows replaced by one row 9), its rollback journal beside it.
void LeaveHotJournal(const std::string& folder)
{
    ASSERT_TRUE(qvdbtest::LeaveHotJournal(
        folder + "/model.db", "DELETE FROM \"model.db\"; INSERT INTO \"model.db\" VALUES (9, 9);"));
}

// A node of a user whose program meets a journal another user's killed write left, which it may
// not write. As root the node is nobody's and the checks run as nobody (root writes any file);
// otherwise the node is this user's and a read-only journal keeps it out the same way.
struct OtherUsersJournal {
    std::optional<uid_t> user = qvtest::NobodyUid();
    std::unique_ptr<qvtest::UserFolder> own;
    std::string folder;
    std::string journal;

    OtherUsersJournal()
    {
        if (user) {
            own = std::make_unique<qvtest::UserFolder>(*user, 0755);
            folder = own->path();
        } else {
            folder = qvtest::MakeTempDir("node");
        }
        FillTable(folder, "model.db", {1, 2, 3});
        qvtest::WriteFile(folder + "/model2.qhz", "old list\n");
        if (user) {
            for (const char* name : {"model.db", "model2.qhz"})
                EXPECT_EQ(::chown((folder + "/" + name).c_str(), *user, *user), 0);
        }
        LeaveHotJournal(folder);
        journal = folder + "/model.db-journal";
        EXPECT_TRUE(fs::exists(journal));
        fs::permissions(journal,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    std::string Run(const std::function<std::string()>& body) const
    {
        return user ? qvtest::RunAsUser(*user, body) : body();
    }
    // The journal becomes a writable file of the table's owner, as the message says to do.
    void Mend() const
    {
        if (user) {
            EXPECT_EQ(::chown(journal.c_str(), *user, *user), 0);
        }
        fs::permissions(journal, fs::perms::owner_write, fs::perm_options::add);
    }
    // The bytes of the table and its journal.
    std::string Bytes() const
    {
        return qvtest::ReadFile(folder + "/model.db") + "|" + qvtest::ReadFile(journal);
    }
};

// The text that says a journal cannot be played back and what to do, or what was said instead.
std::string ToldWhatToDo(const std::string& what)
{
    const bool told = what.find("model.db-journal cannot be played back") != std::string::npos &&
                      what.find("Make the journal a writable file") != std::string::npos &&
                      what.find("not a valid table") == std::string::npos;
    return told ? std::string() : "told: " + what;
}

} // namespace

// A journal a killed write left that cannot be written (read-only) cannot be played back: the
// open says so and what to do, for readers and writers, instead of "not a valid table"; a
// program that takes the node and a change of the node are refused with the same text before
// anything is written, and the table and its journal stay as they were.
TEST(NodeChange, AJournalThatCannotBePlayedBackIsToldWithWhatToDo)
{
    const OtherUsersJournal n;
    const std::string before = n.Bytes();
    const std::string result = n.Run([&]() -> std::string {
        for (const bool readOnly : {true, false}) {
            try {
                ReadTable(n.folder, "model.db", readOnly);
                return readOnly ? "the reader opened" : "the writer opened";
            } catch (const qvdb::TableError& e) {
                if (std::string wrong = ToldWhatToDo(e.what()); !wrong.empty())
                    return (readOnly ? "reader " : "writer ") + wrong;
            }
        }
        std::string message, notice;
        if (qvdb::TakeNode(n.folder, &message, &notice).Held())
            return "the node was taken";
        if (std::string wrong = ToldWhatToDo(message); !wrong.empty())
            return "take " + wrong;
        NodeChange change(n.folder);
        if (change.Begin({"model.db", "model2.qhz"}))
            return "the change began";
        if (std::string wrong = ToldWhatToDo(change.Error()); !wrong.empty())
            return "change " + wrong;
        return fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder + "/model.db")
                   ? "the half-written table was kept"
                   : "";
    });
    EXPECT_EQ(result, "");
    EXPECT_TRUE(n.Bytes() == before) << "the table and its journal as they were";

    n.Mend();
    EXPECT_EQ(n.Run([&] {
        return ReadTable(n.folder, "model.db") == std::vector<int>{1, 2, 3}
                   ? std::string()
                   : std::string("the table was not played back");
    }),
              "");
    EXPECT_FALSE(fs::exists(n.journal));
}

// A rollback never removes a journal it did not play back, nor moves a kept copy over a table
// whose journal stays: the set that an earlier build kept of a half-written table is left whole,
// with the same text of what to do; the owner's rollback later plays the journal back.
TEST(NodeChange, ARollbackLeavesAJournalItCannotPlayBack)
{
    const OtherUsersJournal n;
    const std::string keep = n.folder + "/" + qvdb::kNodeChangeFolder;
    fs::create_directory(keep);
    fs::copy_file(n.folder + "/model.db", keep + "/model.db");
    // No owner: the program that kept it is gone.
    qvtest::WriteFile(keep + "/list", "held model.db\n");
    if (n.user) {
        for (const std::string& path : {keep, keep + "/model.db", keep + "/list"})
            ASSERT_EQ(::chown(path.c_str(), *n.user, *n.user), 0);
    }
    const std::string before = n.Bytes();
    EXPECT_EQ(n.Run([&] {
        std::string reason;
        if (qvdb::RecoverNode(n.folder, &reason))
            return std::string("the change was given back");
        return ToldWhatToDo(reason);
    }),
              "");
    EXPECT_TRUE(n.Bytes() == before) << "the table and its journal as they were";
    EXPECT_TRUE(fs::exists(keep + "/list")) << "the set stays for another try";
    EXPECT_TRUE(fs::exists(keep + "/model.db"));

    // Once the journal can be played back, the table it makes whole stays: the copy kept in the
    // middle of that write does not go back over it.
    n.Mend();
    EXPECT_EQ(n.Run([&] {
        std::string reason;
        if (!qvdb::RecoverNode(n.folder, &reason))
            return "not given back: " + reason;
        return ReadTable(n.folder, "model.db") == std::vector<int>{1, 2, 3}
                   ? std::string()
                   : std::string("the table was given back half written");
    }),
              "");
    EXPECT_FALSE(fs::exists(n.journal));
    EXPECT_FALSE(fs::exists(keep));
}

// A change of a table a killed write left half written, whose journal this program may play back:
// played back before the copy is kept, so that the change undone gives back the whole table.
TEST(NodeChange, AHalfWrittenTableIsPlayedBackBeforeItIsKept)
{
    for (const NodeChange::Keep keep : {NodeChange::Keep::kCopy, NodeChange::Keep::kMove}) {
        SCOPED_TRACE(keep == NodeChange::Keep::kCopy ? "copy" : "move");
        Node n;
        LeaveHotJournal(n.folder);
        ASSERT_TRUE(fs::exists(n.folder + "/model.db-journal"));
        {
            NodeChange change(n.folder);
            ASSERT_TRUE(change.Begin({"model.db"}, keep)) << change.Error();
            if (keep == NodeChange::Keep::kMove)
                FillTable(n.folder, "model.db", {5});
            ASSERT_TRUE(change.Rollback()) << change.Error();
        }
        EXPECT_EQ(ReadTable(n.folder, "model.db"), (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(fs::exists(n.folder + "/model.db-journal"));
    }
}

// A journal beside a table the change moved away, or beside a link put in the table's place,
// belongs to no table of the node: it goes before the kept table comes back, which SQLite would
// otherwise play it back over.
TEST(NodeChange, AJournalWithoutItsTableDoesNotMeetTheKeptTable)
{
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link in the table's place" : "the table moved away");
        Node n;
        Node other;
        FillTable(other.folder, "model.db", {4, 5});
        LeaveHotJournal(other.folder);
        NodeChange change(n.folder);
        ASSERT_TRUE(
            change.Begin({"model.db"}, link ? NodeChange::Keep::kCopy : NodeChange::Keep::kMove))
            << change.Error();
        if (link) {
            fs::remove(n.folder + "/model.db");
            fs::create_symlink(other.folder + "/model.db", n.folder + "/model.db");
        }
        fs::copy_file(other.folder + "/model.db-journal", n.folder + "/model.db-journal");
        ASSERT_TRUE(change.Rollback()) << change.Error();
        EXPECT_FALSE(fs::exists(n.folder + "/model.db-journal"));
        EXPECT_FALSE(fs::is_symlink(n.folder + "/model.db"));
        EXPECT_EQ(ReadTable(n.folder, "model.db"), (std::vector<int>{1, 2, 3}));
    }
}

// A disk that fills while a change keeps its copies: the change is refused with "the disk is
// full", nothing of the node changes. The small disk is a private tmpfs of a child process; where
// none can be made the test is skipped.
TEST(NodeChange, AFullDiskWhileKeepingCopiesIsToldAsSuch)
{
    const std::string root = qvtest::MakeTempDir("smalldisk");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", root.c_str(), "tmpfs", 0, "size=256k") != 0)
            ::_exit(77);
        const std::string node = root + "/node";
        fs::create_directory(node);
        const std::string big(150 * 1024, 'x');
        qvtest::WriteFile(node + "/big.bin", big);
        NodeChange change(node);
        const bool begun = change.Begin({"big.bin"});
        const std::string text = (begun ? "begun" : change.Error()) + "\n" +
                                 (qvtest::ReadFile(node + "/big.bin") == big ? "same" : "changed");
        if (::write(fds[1], text.data(), text.size()) < 0)
            ::_exit(3);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private tmpfs here";
    EXPECT_NE(text.find("big.bin aside: the disk is full"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsame"), std::string::npos) << text;
}

namespace
{

// What a case run in a child process found wrong, or empty.
struct Faults {
    std::string text;
    void Check(bool ok, const std::string& what)
    {
        if (!ok)
            text += (text.empty() ? "" : "; ") + what;
    }
    // What a check of its own found wrong, if anything.
    void Add(const std::string& wrong) { Check(wrong.empty(), wrong); }
};

std::string Listed(const std::vector<int>& values)
{
    std::string text = "{";
    for (const int v : values) {
        if (text.size() > 1)
            text += ',';
        text += std::to_string(v);
    }
    return text + "}";
}

// The rows of the table, or what the open said.
std::string RowsOf(const std::string& folder, const char* name)
{
    try {
        return Listed(ReadTable(folder, name));
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
}

// While it lives, the tables' samples are taken from a copy in `folder` that other users can
// read: the build may lie in a folder closed to them, as a clone in a private temporary folder is.
class ReachableSamples
{
  public:
    explicit ReachableSamples(const std::string& folder)
    {
        const fs::path root = fs::path(folder) / "installation";
        fs::create_directories(root / "bin");
        fs::copy(S2_GetDBSampleDir(), root / "Db", fs::copy_options::recursive);
        semra2::SetProgramDirForTesting((root / "bin").string());
    }
    ~ReachableSamples() { semra2::SetProgramDirForTesting(""); }
    ReachableSamples(const ReachableSamples&) = delete;
    ReachableSamples& operator=(const ReachableSamples&) = delete;
};

// Runs the case as root in a folder of its own, and as a second user in a folder of that user's;
// the case says what it found wrong.
void AsRootAndSecondUser(const std::function<std::string(const std::string&)>& body)
{
    {
        SCOPED_TRACE("as root");
        EXPECT_EQ(body(qvtest::MakeTempDir("node")), "");
    }
    if (qvtest::NobodyUid()) {
        SCOPED_TRACE("as a second user");
        const uid_t user = qvtest::SecondUserUid();
        const qvtest::UserFolder home(user, 0755);
        const ReachableSamples samples(home.path());
        EXPECT_EQ(qvtest::RunAsUser(user,
                                    [&] {
                                        const std::string folder = home.path() + "/node";
                                        fs::create_directory(folder);
                                        return body(folder);
                                    }),
                  "");
    }
}

// Makes the folder one the group shares (the group's, group-writable, setgid); true when done.
bool ShareWithGroup(const std::string& folder, uid_t owner, gid_t group)
{
    return ::chown(folder.c_str(), owner, group) == 0 && ::chmod(folder.c_str(), 02775) == 0;
}

// What a program of the node does with it: takes it at its start, reads it for a run (with
// `read`), changes model.db to {4} and makes that final; what went wrong, or empty.
std::string TakesReadsAndChanges(const std::string& folder, bool read)
{
    Faults f;
    std::string message, notice;
    {
        const qvos::NodeHold hold = qvdb::TakeNode(folder, &message, &notice);
        f.Check(hold.Held(), "the take was refused: " + message);
    }
    if (read) {
        const qvos::NodeHold hold = qvdb::ReadNode(folder, &message, &notice);
        f.Check(hold.Held(), "the read was refused: " + message);
    }
    NodeChange change(folder);
    const bool begun = change.Begin({"model.db"});
    f.Check(begun, "the change was refused: " + change.Error());
    FillTable(folder, "model.db", {4});
    const bool committed = change.Commit();
    f.Check(committed, "the change was not made final: " + change.Error());
    f.Check(RowsOf(folder, "model.db") == "{4}", "the table holds " + RowsOf(folder, "model.db"));
    return f.text;
}

// The first bytes of the file.
std::string Head(const std::string& path, std::size_t n)
{
    return qvtest::ReadFile(path).substr(0, n);
}

} // namespace

// A write in exclusive locking mode keeps its journal with a zeroed header after the commit: a
// program killed right after it made its change final leaves that journal, which SQLite does
// not play back. It never blocks the node: the next start takes and changes it, the table holds
// the rows that were made final.
TEST(NodeChange, AJournalSQLiteDoesNotPlayBackNeverBlocksTheNode)
{
    AsRootAndSecondUser([](const std::string& folder) -> std::string {
        Faults f;
        FillTable(folder, "model.db", {1, 2, 3});
        const std::string journal = folder + "/model.db-journal";
        f.Check(DiesIn(
                    [&] {
                        auto* change = new NodeChange(folder); // never destroyed: killed
                        if (!change->Begin({"model.db"}))
                            throw std::runtime_error(change->Error());
                        auto* t = new Table(folder, "model.db");
                        t->SetExclusive(true);
                        t->Open();
                        t->StartTransaction();
                        for (t->First(); !t->Eof();)
                            t->Delete();
                        for (const int v : {7, 8})
                            t->AppendRecord({qvdb::Value(std::int64_t(v)), qvdb::Value(1.0)});
                        t->Commit();
                        change->Commit(); // killed right after
                    },
                    "committed"),
                "the writer was not killed after its commit");
        f.Check(fs::exists(journal) && fs::file_size(journal) > 0 &&
                    Head(journal, 28) == std::string(28, '\0'),
                "no journal with a zeroed header was left");
        f.Check(!qvos::HasHotJournal(folder + "/model.db"), "the zeroed journal was taken for hot");
        const std::string next = TakesReadsAndChanges(folder, false);
        f.Check(next.empty(), "the next start: " + next);
        return f.text;
    });
}

// Which journals SQLite plays back, and what a program that reads or takes the node does with
// each: a zeroed header or an empty journal is left to SQLite (the table as the file holds it,
// the node taken); a real hot one is played back; one this user cannot read counts as hot and
// refuses with what to do. A journal beside a link is none of the table the link leads to (SQLite
// looks beside that file): the node is read and taken, the table as its file holds it. A link or
// a pipe in the journal's place, which SQLite would follow or wait on, refuses the node as what it
// is, never as a write to undo.
TEST(NodeChange, AJournalIsHotExactlyWhenSQLiteWouldPlayItBack)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& journal)> make;
        bool hot;
        const char* rows;        // after the read and the take; nullptr: both are refused
        const char* rowsIn = ""; // the sub-folder whose model.db holds the rows
        const char* told = "";   // what a refusal says
        bool secondUserOnly = false;
        // What the user does as the refusal says, and the rows the read and the take then give.
        std::function<void(const std::string& journal)> mend = nullptr;
        const char* rowsMended = "";
    };
    const auto replaceBy = [](const std::function<void(const std::string&)>& make) {
        return [make](const std::string& j) {
            fs::remove(j);
            make(j);
        };
    };
    const Case cases[] = {
        {"header zeroed",
         [](const std::string& j) {
             std::string bytes = qvtest::ReadFile(j);
             std::fill(bytes.begin(), bytes.begin() + 28, '\0');
             qvtest::WriteFile(j, bytes);
         },
         false, "{9}"},
        {"empty", [](const std::string& j) { qvtest::WriteFile(j, ""); }, false, "{9}"},
        {"hot", [](const std::string&) {}, true, "{1,2,3}"},
        // Root reads any file: an unreadable journal is a case of the second user only.
        {.name = "unreadable",
         .make = [](const std::string& j) { fs::permissions(j, fs::perms::none); },
         .hot = true,
         .rows = nullptr,
         .told = "model.db-journal cannot be played back (Permission denied). Make the journal",
         .secondUserOnly = true},
        {.name = "beside a table that is a link",
         .make =
             [](const std::string& j) {
                 const fs::path table = j.substr(0, j.size() - qvos::kJournalSuffix.size());
                 fs::create_directory(table.parent_path() / "real");
                 fs::rename(table, table.parent_path() / "real" / table.filename());
                 fs::create_symlink("real" / table.filename(), table);
             },
         .hot = false,
         .rows = "{9}",
         .rowsIn = "real"},
        {.name = "a link to a device in its place",
         .make = replaceBy([](const std::string& j) { fs::create_symlink("/dev/zero", j); }),
         .hot = true,
         .rows = nullptr,
         .told = "model.db-journal is a link to /dev/zero, which holds no journal of this "
                 "table's last write and which no write of the table leaves (the node's files "
                 "must be plain files inside the node folder). Remove the link, then open the "
                 "table again",
         .mend = [](const std::string& j) { fs::remove(j); },
         .rowsMended = "{9}"},
        {.name = "a pipe in its place",
         .make = replaceBy([](const std::string& j) { ASSERT_EQ(::mkfifo(j.c_str(), 0600), 0); }),
         .hot = true,
         .rows = nullptr,
         .told = "model.db-journal is not a file, which no write of the table leaves",
         .mend = [](const std::string& j) { fs::remove(j); },
         .rowsMended = "{9}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsRootAndSecondUser([&](const std::string& folder) -> std::string {
            if (c.secondUserOnly && ::geteuid() == 0)
                return {};
            Faults f;
            FillTable(folder, "model.db", {1, 2, 3});
            LeaveHotJournal(folder);
            const std::string table = folder + "/model.db";
            c.make(table + "-journal");
            f.Check(qvos::HasHotJournal(table) == c.hot, "hot is not " + std::to_string(c.hot));
            // In a child with a time limit: a table opened beside a pipe in its journal's place
            // would wait on it for good.
            const std::string held = qvtest::RunWithin(std::chrono::seconds(20), [&] {
                Faults f;
                for (const auto& [what, hold] :
                     {std::pair{"read", &qvdb::ReadNode}, std::pair{"take", &qvdb::TakeNode}}) {
                    std::string message, notice;
                    const bool taken = hold(folder, &message, &notice, nullptr).Held();
                    if (c.rows == nullptr) {
                        f.Check(!taken, std::string("the ") + what + " went through");
                        f.Check(message.find(c.told) != std::string::npos,
                                std::string(what) + " told: " + message);
                    } else {
                        f.Check(taken, std::string("the ") + what + " was refused: " + message);
                    }
                }
                return f.text;
            });
            f.Check(held.empty(), held);
            // Nothing opens a table beside a refused journal: a pipe there would hold the test.
            if (c.rows == nullptr && !c.mend)
                return f.text;
            if (c.rows == nullptr) {
                c.mend(table + "-journal");
                for (const auto& hold : {&qvdb::ReadNode, &qvdb::TakeNode}) {
                    std::string message, notice;
                    f.Check(hold(folder, &message, &notice, nullptr).Held(),
                            "refused after the mend: " + message);
                }
                f.Check(RowsOf(folder, "model.db") == c.rowsMended,
                        "after the mend the table holds " + RowsOf(folder, "model.db"));
                return f.text;
            }
            const std::string rowsFolder = (fs::path(folder) / c.rowsIn).string();
            f.Check(RowsOf(rowsFolder, "model.db") == c.rows,
                    "the table holds " + RowsOf(rowsFolder, "model.db"));
            return f.text;
        });
    }
    // Beside a table file with no page SQLite drops the journal.
    const std::string folder = qvtest::MakeTempDir("node");
    qvtest::WriteFile(folder + "/empty.db", "");
    qvtest::WriteFile(folder + "/empty.db-journal", std::string(512, '\xd9'));
    EXPECT_FALSE(qvos::HasHotJournal(folder + "/empty.db"));
}

namespace
{

// What SQLite's integrity check says of the table file.
std::string IntegrityOf(const std::string& table)
{
    sqlite3* db = nullptr;
    std::string said = "cannot open";
    if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        said = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                       sqlite3_step(st) == SQLITE_ROW
                   ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                   : sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return said;
}

// Whether the read and the take of the node are refused, each with a text that holds every part;
// what was wrong, or empty.
std::string ReadAndTakeTell(const std::string& folder, const std::vector<const char*>& parts)
{
    Faults f;
    for (const auto& [what, hold] :
         {std::pair{"read", &qvdb::ReadNode}, std::pair{"take", &qvdb::TakeNode}}) {
        std::string message, notice;
        f.Check(!hold(folder, &message, &notice, nullptr).Held(),
                std::string("the ") + what + " went through");
        for (const char* part : parts)
            f.Check(message.find(part) != std::string::npos,
                    std::string(what) + " told: " + message);
    }
    return f.text;
}

// Whether model.db of the node holds its rows {1,2,3} and SQLite finds it whole; what it found.
std::string WholeWithItsRows(const std::string& folder)
{
    Faults f;
    f.Check(RowsOf(folder, "model.db") == "{1,2,3}",
            "the table holds " + RowsOf(folder, "model.db"));
    const std::string integrity = IntegrityOf(folder + "/model.db");
    f.Check(integrity == "ok", "the integrity check says " + integrity);
    return f.text;
}

// Another node "other" beside `outside` whose model.db (of `rows` rows, filled `writes` times) a
// killed write of 400 rows anew left half written; the path of its hot journal.
std::string OtherNodesJournal(const std::string& outside, int rows, int writes)
{
    const std::string other = outside + "/other";
    fs::create_directories(other);
    for (int w = 0; w < writes; ++w) {
        std::vector<int> values(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i)
            values[static_cast<std::size_t>(i)] = 1000 + 7 * i + w;
        FillTable(other, "model.db", values);
    }
    EXPECT_TRUE(qvdbtest::LeaveHotJournal(
        other + "/model.db", "DELETE FROM \"model.db\"; WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                             "ALL SELECT i + 1 FROM n WHERE i < 400) INSERT INTO \"model.db\" "
                             "SELECT i, i FROM n;"));
    return other + "/model.db-journal";
}

// The big-endian number of four bytes at `at`, as the journal keeps its numbers.
std::uint32_t Big32At(const std::string& b, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) |
           (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// Puts the table's first page into the journal's record of its first page, with the checksum
// the journal's nonce gives it: a journal of a table made as this one was holds such a page.
void GiveJournalTheFirstPageOf(const std::string& journal, const std::string& table)
{
    std::string bytes = qvtest::ReadFile(journal);
    const std::uint32_t nonce = Big32At(bytes, 12);
    const std::size_t sector = Big32At(bytes, 20);
    const std::size_t page = Big32At(bytes, 24);
    const std::string first = qvtest::ReadFile(table).substr(0, page);
    for (std::size_t at = sector; at + page + 8 <= bytes.size(); at += page + 8) {
        if (Big32At(bytes, at) != 1)
            continue;
        bytes.replace(at + 4, page, first);
        std::uint32_t sum = nonce;
        for (std::size_t i = page - 200; i > 0 && i < page; i -= 200)
            sum += std::uint8_t(first[i]);
        for (int k = 0; k < 4; ++k)
            bytes[at + 4 + page + std::size_t(k)] = char((sum >> (24 - 8 * k)) & 0xff);
        qvtest::WriteFile(journal, bytes);
        return;
    }
    ADD_FAILURE() << "the journal holds no first page";
}

} // namespace

// A link in the journal's place, which SQLite never plays back through, or a file put there by
// hand. A link's text sends the user to put a copy of the file it leads to in the link's place
// only when that file holds the journal of the table's last write: its own, moved away, which
// put back returns the table to what it held before that write. For anything else (another node's
// journal of a table of the same name, larger, as large but written another time, or holding this
// table's very first page, which played back would leave the table damaged; a text file; a
// zeroed or an empty journal) it says to remove the link and leaves that file as it is. Such a
// file put in the journal's place is never played back (SQLite would remove a text file): it is
// to be moved out. The read, the take and the open refuse with that text and change nothing;
// each case followed as its text says, the table is whole and the file outside untouched.
TEST(NodeChange, WhatStandsInTheJournalsPlaceIsFollowedAsItsTextSays)
{
    enum class Told { kPutItBack, kRemoveTheLink, kMoveItOut };
    struct Case {
        const char* name;
        // Makes a file in the folder `outside`, beside the node `folder`; its path.
        std::function<std::string(const std::string& folder, const std::string& outside)> make;
        Told told; // a link in the journal's place leads to the file, but for kMoveItOut
    };
    const auto aFile = [](const char* name, const char* bytes) {
        return [=](const std::string&, const std::string& outside) {
            qvtest::WriteFile(outside + "/" + name, bytes);
            return outside + "/" + name;
        };
    };
    const auto ownJournal = [](const std::string& folder, const std::string& outside) {
        LeaveHotJournal(folder);
        fs::rename(folder + "/model.db-journal", outside + "/model.db-journal");
        return outside + "/model.db-journal";
    };
    const auto withOurFirstPage = [](const std::string& folder, const std::string& outside) {
        const std::string journal = OtherNodesJournal(outside, 300, 1);
        GiveJournalTheFirstPageOf(journal, folder + "/model.db");
        return journal;
    };
    const Case cases[] = {
        {"the table's own journal, moved away", ownJournal, Told::kPutItBack},
        {"another node's journal of a larger table of the same name",
         [](const std::string&, const std::string& outside) {
             return OtherNodesJournal(outside, 300, 1);
         },
         Told::kRemoveTheLink},
        {"another node's journal of a table as large, written another time",
         [](const std::string&, const std::string& outside) {
             return OtherNodesJournal(outside, 3, 2);
         },
         Told::kRemoveTheLink},
        {"another node's journal holding this table's first page", withOurFirstPage,
         Told::kRemoveTheLink},
        {"a text file", aFile("notes.txt", "Line 4, shots 1-25\n"), Told::kRemoveTheLink},
        {"a zeroed journal",
         [](const std::string&, const std::string& outside) {
             const std::string journal = OtherNodesJournal(outside, 3, 2);
             std::string bytes = qvtest::ReadFile(journal);
             std::fill(bytes.begin(), bytes.begin() + 28, '\0');
             qvtest::WriteFile(journal, bytes);
             return journal;
         },
         Told::kRemoveTheLink},
        {"an empty journal", aFile("empty-journal", ""), Told::kRemoveTheLink},
        {"in its place, another node's journal holding this table's first page", withOurFirstPage,
         Told::kMoveItOut},
        {"in its place, a text file", aFile("notes.txt", "Line 4, shots 1-25\n"), Told::kMoveItOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsRootAndSecondUser([&](const std::string& folder) -> std::string {
            Faults f;
            const std::string outside = folder + "-outside";
            fs::create_directory(outside);
            FillTable(folder, "model.db", {1, 2, 3});
            const std::string table = folder + "/model.db";
            const std::string journal = table + "-journal";
            const std::string made = c.make(folder, outside);
            if (c.told == Told::kMoveItOut)
                fs::copy_file(made, journal);
            else
                fs::create_symlink(made, journal);
            const std::string content = qvtest::ReadFile(journal);
            const std::string before = qvtest::ReadFile(table);
            std::vector<const char*> told;
            switch (c.told) {
            case Told::kPutItBack:
                told = {"which holds the journal of this table's last write",
                        "Remove the link and put a copy of that file in its place",
                        "The file the link leads to is left as it is."};
                break;
            case Told::kRemoveTheLink:
                told = {"which holds no journal of this table's last write",
                        "Remove the link, then open the table again",
                        "The file the link leads to is left as it is."};
                break;
            case Told::kMoveItOut:
                told = {"holds no journal of this table's last write",
                        "Move it out of the node folder"};
                break;
            }
            f.Add(ReadAndTakeTell(folder, told));
            for (const bool readOnly : {true, false}) {
                std::string opened;
                try {
                    ReadTable(folder, "model.db", readOnly);
                } catch (const std::exception& e) {
                    opened = e.what();
                }
                f.Check(opened.find(told[0]) != std::string::npos, "the open told: " + opened);
            }
            // A copy of the node's files tells its text without the trial play-back, so a twin
            // of this table's journal may pass there: what it sends to the link's place is a copy.
            const std::string copyText = qvos::HalfWrittenTableText(table);
            f.Check(c.told == Told::kMoveItOut ||
                        copyText.find("The file the link leads to is left as it is.") !=
                            std::string::npos,
                    "the copy told: " + copyText);
            // A query attaches the table as an open does.
            std::string queried;
            try {
                qvdb::Query query(folder);
                query.AddSql("SELECT count(*) FROM \"model.db\"");
                query.Open();
            } catch (const std::exception& e) {
                queried = e.what();
            }
            f.Check(queried.find(told[0]) != std::string::npos, "the query told: " + queried);
            f.Check(qvtest::ReadFile(table) == before && fs::exists(journal) &&
                        qvtest::ReadFile(journal) == content,
                    "the table or what stands in its journal's place changed");
            // As the text says.
            fs::remove(journal);
            if (c.told == Told::kPutItBack)
                fs::copy_file(made, journal);
            for (const auto& hold : {&qvdb::ReadNode, &qvdb::TakeNode}) {
                std::string message, notice;
                f.Check(hold(folder, &message, &notice, nullptr).Held(),
                        "refused once followed: " + message);
            }
            f.Add(WholeWithItsRows(folder));
            f.Check(qvtest::ReadFile(made) == content, "the file outside changed");
            return f.text;
        });
    }
}

// A node read for a copy (Copy + Paste, a new node made from it) while a write that died left a
// table half written: the journal this user may play back is played back before the read, and
// the copy is of the whole table without a journal; one this user may not read or play back
// refuses the read with the journal's text, and the copy takes nothing. A node this user may
// only read is copied without its hold (nothing can change it meanwhile), and refused the same.
TEST(NodeChange, ANodeReadForACopyIsCopiedWholeAndWithoutItsJournal)
{
    struct Case {
        const char* name;
        bool asRoot;           // the node root's and read by root
        bool journalOfAnother; // the journal is root's, 0600
        bool folderOfAnother;  // the node folder and its tables are root's, 0755
        bool zeroed;           // the journal's header zeroed: SQLite drops it
    };
    const Case cases[] = {{"a journal root plays back", true, false, false, false},
                          {"a journal this user plays back", false, false, false, false},
                          {"a journal SQLite drops", false, false, false, true},
                          {"a journal this user may not read", false, true, false, false},
                          {"a node this user may only read", false, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool refused = c.journalOfAnother;
        const std::optional<uid_t> user = c.asRoot ? std::nullopt : qvtest::NobodyUid();
        if (!c.asRoot && !user)
            continue; // only root can become another user
        const uid_t other = qvtest::SecondUserUid();
        const qvtest::UserFolder home(user ? other : ::geteuid(), 0755);
        const std::string node = home.path() + "/node";
        const std::string target = home.path() + "/copy";
        fs::create_directory(node);
        fs::create_directory(target);
        const auto setUp = [&] {
            FillTable(node, "model.db", {1, 2, 3});
            LeaveHotJournal(node);
            if (c.zeroed) {
                std::string bytes = qvtest::ReadFile(node + "/model.db-journal");
                std::fill(bytes.begin(), bytes.begin() + 28, '\0');
                qvtest::WriteFile(node + "/model.db-journal", bytes);
            }
            return std::string();
        };
        if (user) {
            ASSERT_EQ(::chown(target.c_str(), other, other), 0);
            if (!c.folderOfAnother) {
                ASSERT_EQ(::chown(node.c_str(), other, other), 0);
            }
        }
        ASSERT_EQ(user && !c.folderOfAnother ? qvtest::RunAsUser(other, setUp) : setUp(), "");
        if (c.journalOfAnother) {
            ASSERT_EQ(::chown((node + "/model.db-journal").c_str(), 0, 0), 0);
            fs::permissions(node + "/model.db-journal",
                            fs::perms::owner_read | fs::perms::owner_write);
        }
        const std::function<std::string()> readAndCopy = [&]() {
            Faults f;
            std::string message, notice;
            const qvos::NodeHold hold = qvdb::ReadNode(node, &message, &notice);
            if (!c.folderOfAnother) {
                f.Check(hold.Held() != refused,
                        refused ? "the node was read" : "the read was refused: " + message);
                if (refused)
                    f.Check(message.find("model.db-journal cannot be played back") !=
                                std::string::npos,
                            "the read was refused with: " + message);
            }
            std::string error;
            const bool copied = S2_CopyDBTable(node, "model.db", target, false, &error);
            f.Check(copied != refused, refused ? "the table was copied" : "not copied: " + error);
            if (refused) {
                f.Check(error.find("model.db-journal") != std::string::npos &&
                            error.find("cannot") != std::string::npos,
                        "the copy was refused with: " + error);
                f.Check(!fs::exists(target + "/model.db"), "a file of the table was copied");
            } else {
                // A journal SQLite drops leaves the table as its file holds it.
                const char* rows = c.zeroed ? "{9}" : "{1,2,3}";
                f.Check(RowsOf(target, "model.db") == rows,
                        "the copy holds " + RowsOf(target, "model.db"));
            }
            f.Check(!fs::exists(target + "/model.db-journal"), "the journal was copied");
            return f.text;
        };
        EXPECT_EQ(user ? qvtest::RunAsUser(other, readAndCopy) : readAndCopy(), "");
        // A journal nobody played back stays where it was, the table half written beside it.
        EXPECT_EQ(fs::exists(node + "/model.db-journal"), refused || c.zeroed);
    }
}

// The tables of an observation node are copied together: one a killed write left half written
// (its journal not played back) leaves the others uncopied too, so the copy is never a node of
// some new tables and some missing.
TEST(NodeChange, AnObservationCopyIsOfAllItsTablesOrNone)
{
    const std::string source = qvtest::MakeTempDir("source");
    const std::string target = qvtest::MakeTempDir("target");
    for (const char* name : {"src.db", "rcv.db", "raytime.db"})
        FillTable(source, name, {1, 2});
    ASSERT_TRUE(qvdbtest::LeaveHotJournal(source + "/raytime.db", "DELETE FROM \"raytime.db\";"));
    std::string error;
    EXPECT_FALSE(S2_CopyObsrv(source, target, &error));
    EXPECT_NE(error.find("raytime.db-journal"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(target)) << "a table was copied";
}

// A table copied into a folder where a killed write left the journal of a file of that name
// now gone or empty (SQLite drops such a journal at the next open of that file): the copy takes
// the file's place and the journal goes with the file it replaces, so the copy reads its own rows,
// never the old pages played back over it.
TEST(NodeChange, ATableCopiedInNeverMeetsTheJournalOfTheFileItReplaces)
{
    struct Case {
        const char* name;
        bool emptied; // the table file left empty, else removed
        bool sample;  // the installation's empty sample copied in, else another node's table
    };
    const Case cases[] = {{"a copy beside the journal of a removed table", false, false},
                          {"a copy beside the journal of an empty table", true, false},
                          {"a sample beside the journal of a removed table", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsRootAndSecondUser([&](const std::string& folder) -> std::string {
            Faults f;
            const std::string node = folder + "/node";
            const std::string source = folder + "/source";
            fs::create_directory(node);
            fs::create_directory(source);
            FillTable(node, "model.db", {1, 2, 3});
            LeaveHotJournal(node);
            fs::remove(node + "/model.db");
            if (c.emptied)
                qvtest::WriteFile(node + "/model.db", "");
            FillTable(source, "model.db", {4, 5});
            std::string error;
            const bool copied = c.sample ? S2_CreateDBTable(node, "model.db", &error)
                                         : S2_CopyDBTable(source, "model.db", node, false, &error);
            f.Check(copied, "not copied: " + error);
            f.Check(!fs::exists(node + "/model.db-journal"), "the old journal stayed");
            if (c.sample) {
                try {
                    Table t(node, "model.db");
                    t.Open();
                    f.Check(t.RecordCount() == 0, "the sample holds rows");
                } catch (const std::exception& e) {
                    f.Check(false, std::string("the sample is refused: ") + e.what());
                }
            } else {
                f.Check(RowsOf(node, "model.db") == "{4,5}",
                        "the copy holds " + RowsOf(node, "model.db"));
            }
            return f.text;
        });
    }
}

// A project folder a group shares (setgid, group-writable): its owner made the node, a second
// member's change of it was killed before its commit, and a third member opens the node. The
// third member is never shut out by the lock file and never reads the half-made tables: with the
// group's rights on the kept files (umask 002) the change is given back and every take, read and
// change of the third member works; with kept files only their maker may move (umask 022) the
// third member is refused, told whose change it is and what to do, until its maker's next open.
// A user outside the group, who may only read the project, is refused the same way.
TEST(NodeChange, AGroupsMembersNeverReadAnotherMembersHalfMadeChange)
{
    ASSERT_TRUE(qvtest::NobodyUid())
        << "the members of a group are other users: the test runs as root, as in CI";
    const uid_t owner = qvtest::SecondUserUid();
    const uid_t second = owner == 54321 ? 54322 : 54321;
    const uid_t third = qvtest::ThirdUserUid();
    ASSERT_NE(second, third);
    const gid_t group = qvtest::SharedGroupGid();
    for (const mode_t keptMask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE(keptMask == 002 ? "kept files the group's" : "kept files their maker's");
        const qvtest::UserFolder project(owner, 0755);
        ASSERT_TRUE(ShareWithGroup(project.path(), owner, group));
        const std::string node = project.path() + "/node";
        const auto as = [&](uid_t user, mode_t mask, const std::function<std::string()>& body) {
            return qvtest::RunAsGroupMember(user, group, mask, body);
        };
        // The owner makes the node and works in it once (its lock file made), as a member that
        // keeps the default mask.
        ASSERT_EQ(as(owner, 022,
                     [&] {
                         fs::create_directory(node);
                         FillTable(node, "model.db", {1, 2, 3});
                         fs::permissions(node, fs::perms::group_write, fs::perm_options::add);
                         fs::permissions(node + "/model.db", fs::perms::group_write,
                                         fs::perm_options::add);
                         std::string message, notice;
                         return qvdb::TakeNode(node, &message, &notice).Held() ? std::string()
                                                                               : message;
                     }),
                  "");
        // The second member's change, killed before its commit.
        ASSERT_EQ(as(second, keptMask,
                     [&] {
                         return DiesIn([&] {
                             auto* change = new NodeChange(node); // killed: never destroyed
                             if (!change->Begin({"model.db", "new.db"}))
                                 throw std::runtime_error(change->Error());
                             FillTable(node, "model.db", {7, 8});
                             FillTable(node, "new.db", {5});
                         })
                                    ? std::string()
                                    : "the change was not made";
                     }),
                  "");
        ASSERT_TRUE(fs::exists(node + "/" + qvdb::kNodeChangeFolder + "/list"));
        // A user outside the group may read the project but not take the node: refused, told
        // whose change it is.
        const std::string outside =
            qvtest::RunAsUser(*qvtest::NobodyUid(), [&] { return RowsOf(node, "model.db"); });
        EXPECT_NE(outside.find("refused: "), std::string::npos) << outside;
        EXPECT_NE(outside.find("a change of the user of uid " + std::to_string(second)),
                  std::string::npos)
            << outside;
        const std::string seen = as(third, 002, [&] { return RowsOf(node, "model.db"); });
        if (keptMask == 002) {
            EXPECT_EQ(seen, "{1,2,3}");
        } else {
            EXPECT_NE(seen.find("refused: "), std::string::npos) << seen;
            EXPECT_NE(seen.find("a change of the user of uid " + std::to_string(second)),
                      std::string::npos)
                << seen;
            EXPECT_NE(seen.find("to open the node with any of its programs"), std::string::npos)
                << seen;
            // Its maker's next open gives the change back.
            EXPECT_EQ(as(second, keptMask, [&] { return RowsOf(node, "model.db"); }), "{1,2,3}");
        }
        EXPECT_FALSE(fs::exists(node + "/new.db"));
        // Every way the third member uses the node.
        EXPECT_EQ(as(third, 002, [&] { return TakesReadsAndChanges(node, true); }), "");
    }
}

// A project folder a group shares: a table one member copies into a node (another node's, or the
// installation's empty sample) is made as that member's new files are, so the other members
// write it as they write the tables SQLite made; never with the rights of the file it copies.
TEST(NodeChange, ATableAGroupsMemberCopiesIntoANodeIsWrittenByTheOthers)
{
    ASSERT_TRUE(qvtest::NobodyUid())
        << "the members of a group are other users: the test runs as root, as in CI";
    const uid_t maker = qvtest::SecondUserUid();
    const uid_t member = qvtest::ThirdUserUid();
    const gid_t group = qvtest::SharedGroupGid();
    const qvtest::UserFolder project(maker, 0755);
    const qvtest::UserFolder installation(maker, 0755);
    const ReachableSamples samples(installation.path());
    ASSERT_TRUE(ShareWithGroup(project.path(), maker, group));
    const std::string node = project.path() + "/node";
    const std::string source = project.path() + "/source";
    ASSERT_EQ(qvtest::RunAsGroupMember(
                  maker, group, 002,
                  [&] {
                      Faults f;
                      fs::create_directory(node);
                      fs::create_directory(source);
                      FillTable(source, "x.db", {1});
                      // The source's own rights: its maker's alone.
                      fs::permissions(source + "/x.db",
                                      fs::perms::owner_read | fs::perms::owner_write);
                      std::string error;
                      f.Check(S2_CopyDBTable(source, "x.db", node, false, &error),
                              "not copied: " + error);
                      f.Check(S2_CreateDBTable(node, "model.db", &error), "no sample: " + error);
                      return f.text;
                  }),
              "");
    EXPECT_EQ(qvtest::RunAsGroupMember(member, group, 002,
                                       [&] {
                                           FillTable(node, "x.db", {2});
                                           Faults f;
                                           f.Check(RowsOf(node, "x.db") == "{2}",
                                                   "the copy holds " + RowsOf(node, "x.db"));
                                           f.Check(::access((node + "/model.db").c_str(), W_OK) ==
                                                       0,
                                                   "the sample cannot be written");
                                           return f.text;
                                       }),
              "");
}

// A project folder a group shares, where an earlier build made a node's lock file for its owner
// alone: another member is refused the node, told whose lock file it is and what to do; the
// owner's next open gives it to the group, and the member then takes the node.
TEST(NodeChange, AGroupsMemberShutOutByALockFileOfItsOwnerAloneIsToldWhatToDo)
{
    ASSERT_TRUE(qvtest::NobodyUid())
        << "the members of a group are other users: the test runs as root, as in CI";
    const uid_t owner = qvtest::SecondUserUid();
    const uid_t member = qvtest::ThirdUserUid();
    const gid_t group = qvtest::SharedGroupGid();
    const qvtest::UserFolder project(owner, 0755);
    ASSERT_TRUE(ShareWithGroup(project.path(), owner, group));
    const std::string node = project.path() + "/node";
    const auto take = [&](uid_t user) {
        return qvtest::RunAsGroupMember(user, group, 002, [&] {
            std::string message, notice;
            return qvdb::TakeNode(node, &message, &notice).Held() ? std::string() : message;
        });
    };
    ASSERT_EQ(qvtest::RunAsGroupMember(owner, group, 002,
                                       [&] {
                                           fs::create_directory(node);
                                           const int fd =
                                               ::open((node + "/" + qvos::kNodeLockName).c_str(),
                                                      O_RDWR | O_CREAT, 0600);
                                           ::close(fd);
                                           return fd >= 0 ? std::string() : "no lock file";
                                       }),
              "");
    const std::string refused = take(member);
    EXPECT_NE(refused.find("It is the user of uid " + std::to_string(owner) + "'s"),
              std::string::npos)
        << refused;
    EXPECT_NE(refused.find("to open the node once with any of its programs"), std::string::npos)
        << refused;
    EXPECT_EQ(take(owner), "");
    EXPECT_EQ(take(member), "");
}

// A user who cannot take the node (a node this user may only read) while another user's
// program makes a change of it: that change is under way, not left by a program that died, so
// the reader reads on as it does while that program holds the node, and is not told of a change
// that did not finish.
TEST(NodeChange, AReaderThatCannotTakeTheNodeReadsOnWhileTheChangeIsUnderWay)
{
    const std::optional<uid_t> reader = qvtest::NobodyUid();
    const qvtest::UserFolder home(::geteuid(), 0755);
    const std::string node = home.path() + "/node";
    fs::create_directory(node);
    FillTable(node, "model.db", {1, 2, 3});
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        NodeChange change(node);
        char c = change.Begin({"model.db"}) ? 'y' : 'n';
        FillTable(node, "model.db", {7, 8});
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1); // until the reader has read
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char begun = 'n';
    ASSERT_EQ(::read(ready[0], &begun, 1), 1);
    EXPECT_EQ(begun, 'y');
    // Root opens any lock file: as root the reader is nobody; otherwise the lock file is closed
    // to its owner too.
    if (!reader)
        fs::permissions(node + "/" + qvos::kNodeLockName, fs::perms::none);
    const std::string seen =
        reader ? qvtest::RunAsUser(*reader, [&] { return RowsOf(node, "model.db"); })
               : RowsOf(node, "model.db");
    ::close(done[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(seen.find("did not finish"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("refused"), std::string::npos) << seen;
}

// A writer killed in its change whose parent has not collected it yet (it shows as a zombie):
// it holds the node no more, as root and as a second user, whose own zombie's descriptors are
// closed to it. The next take, or the next reader, gives the change back; for each kind of
// writer, its tables as before it.
TEST(NodeChange, AKilledWriterNotYetCollectedLeavesNoHalfMadeTablesToRead)
{
    struct Case {
        const char* name;
        std::vector<std::string> tables; // filled {1,2,3} before
        std::vector<std::string> made;   // tables the change makes
    };
    const Case cases[] = {
        {"an import", {"src.db", "rcv.db", "raytime.db"}, {}},
        {"a module run", {"model.db"}, {"rays.db", "ytimes.db"}},
        {"an editor", {"model.db", "hrzn21.db"}, {"hrzn22.db"}},
    };
    for (const Case& c : cases) {
        for (const bool taken : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (taken ? ", then a take" : ", then a reader"));
            AsRootAndSecondUser([&](const std::string& node) {
                Faults f;
                for (const std::string& t : c.tables)
                    FillTable(node, t.c_str(), {1, 2, 3});
                std::vector<std::string> files = c.tables;
                files.insert(files.end(), c.made.begin(), c.made.end());
                const pid_t writer = ::fork();
                if (writer == 0) {
                    auto* change = new NodeChange(node); // killed: never destroyed
                    if (!change->Begin(files))
                        ::_exit(3);
                    for (const std::string& t : c.tables)
                        FillTable(node, t.c_str(), {});
                    for (const std::string& t : c.made)
                        FillTable(node, t.c_str(), {5});
                    ::raise(SIGKILL);
                }
                // Ended, but not collected.
                siginfo_t info{};
                f.Check(::waitid(P_PID, static_cast<id_t>(writer), &info, WEXITED | WNOWAIT) == 0 &&
                            info.si_code == CLD_KILLED,
                        "the writer was not killed in its change");
                if (taken) {
                    std::string message, notice;
                    const qvos::NodeHold hold = qvdb::TakeNode(node, &message, &notice);
                    f.Check(hold.Held(), "the take was refused: " + message);
                    f.Check(notice == qvdb::kNodeRecoveredText, "the take said \"" + notice + "\"");
                }
                for (const std::string& t : c.tables)
                    f.Check(RowsOf(node, t.c_str()) == "{1,2,3}",
                            t + " holds " + RowsOf(node, t.c_str()));
                for (const std::string& t : c.made)
                    f.Check(!fs::exists(node + "/" + t), t + " is left");
                ::waitpid(writer, nullptr, 0);
                return f.text;
            });
        }
    }
}

// A change that made a table and was killed in the middle of a write to it: the rollback
// removes the table with its journal, so a table of the same name put there later (a copy, an
// import) reads its own rows, never the pages of the old journal played back over it.
TEST(NodeChange, ARollbackRemovesTheJournalOfATableTheChangeMade)
{
    AsRootAndSecondUser([](const std::string& folder) -> std::string {
        Faults f;
        FillTable(folder, "model.db", {1, 2, 3});
        f.Check(DiesIn([&] {
                    auto* change = new NodeChange(folder); // never destroyed: killed
                    if (!change->Begin({"model.db", "new.db"}))
                        throw std::runtime_error(change->Error());
                    qvdb::CreateTableFile(folder, Values("new.db"));
                    Table t(folder, "new.db");
                    t.Open();
                    t.StartTransaction();
                    for (int v = 1; v <= 200; ++v)
                        t.AppendRecord({qvdb::Value(std::int64_t(v)), qvdb::Value(1.0)});
                    t.Commit();
                    t.Close();
                    // Killed in the middle of the next write to it.
                    if (!qvdbtest::LeaveHotJournal(folder + "/new.db",
                                                   "DELETE FROM \"new.db\" WHERE FA > 100;"))
                        throw std::runtime_error("no journal");
                }),
                "the change was not made");
        std::string message, notice;
        {
            const qvos::NodeHold hold = qvdb::TakeNode(folder, &message, &notice);
            f.Check(hold.Held(), "the next start was refused: " + message);
        }
        f.Check(!fs::exists(folder + "/new.db"), "the table the change made stayed");
        // A table of that name copied in later.
        const std::string other = folder + "/../other";
        fs::create_directory(other);
        FillTable(other, "new.db", {1, 2, 3});
        fs::copy_file(other + "/new.db", folder + "/new.db");
        f.Check(RowsOf(folder, "new.db") == "{1,2,3}",
                "the table copied in holds " + std::to_string(ReadTable(folder, "new.db").size()) +
                    " rows");
        return f.text;
    });
}

// A rollback that cannot give back one file of its kept set (a folder in its place) stays for
// the next try; a kept copy of a table a write before the change left half written goes on the
// first try, once the table's journal made it whole, so the next try never puts that half-written
// copy over the whole table.
TEST(NodeChange, ARollbackLeftForTheNextTryKeepsNoCopyOfAHalfWrittenTable)
{
    AsRootAndSecondUser([](const std::string& folder) -> std::string {
        Faults f;
        FillTable(folder, "model.db", {1, 2, 3});
        qvtest::WriteFile(folder + "/model2.qhz", "old list\n");
        LeaveHotJournal(folder);
        const std::string keep = folder + "/" + qvdb::kNodeChangeFolder;
        fs::create_directory(keep);
        fs::copy_file(folder + "/model.db", keep + "/model.db"); // half written, as its table
        fs::copy_file(folder + "/model2.qhz", keep + "/model2.qhz");
        // No owner: the program that kept it is gone.
        qvtest::WriteFile(keep + "/list", "held model.db\nheld model2.qhz\n");
        fs::remove(folder + "/model2.qhz");
        fs::create_directories(folder + "/model2.qhz/in the way");
        std::string reason;
        f.Check(!qvdb::RecoverNode(folder, &reason), "the set was given back over a folder");
        f.Check(fs::exists(keep + "/list"), "the set did not stay for the next try");
        fs::remove_all(folder + "/model2.qhz");
        bool recovered = false;
        const bool given = qvdb::RecoverNode(folder, &reason, &recovered);
        f.Check(given && recovered, "the next try did not give the set back: " + reason);
        f.Check(RowsOf(folder, "model.db") == "{1,2,3}",
                "the table holds " + RowsOf(folder, "model.db"));
        f.Check(qvtest::ReadFile(folder + "/model2.qhz") == "old list\n", "the list is not back");
        return f.text;
    });
}
