// A node read for a run: what a dead program left is given back before the first read, and no
// program changes the node while it is read.
#include "foundation/dbtables/node_change.h"

#include "foundation/dbtables/testing/node_holder.h"
#include "platform/os/node_lock.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvdbtest::NodeHeldElsewhere;

namespace
{

struct Node {
    std::string folder = qvos::ResolveNodeFolder(qvtest::MakeTempDir("node"));
    Node() { qvtest::WriteFile(folder + "/model2.qhz", "old list\n"); }
    std::string Text() const { return qvtest::ReadFile(folder + "/model2.qhz"); }
};

// The wait for another program, cut for the tests.
struct ShortWait {
    ShortWait() { ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1); }
    ~ShortWait() { ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS"); }
};

} // namespace

// A change whose program died is given back before the reader's first read: it never reads a
// change half made.
TEST(NodeRead, ADeadProgramsChangeIsGivenBackBeforeTheRead)
{
    Node n;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto* change = new qvdb::NodeChange(n.folder); // never destroyed: the process dies
        if (!change->Begin({"model2.qhz", "src.db"}))
            ::_exit(3);
        qvtest::WriteFile(n.folder + "/model2.qhz", "half made\n");
        qvtest::WriteFile(n.folder + "/src.db", "half made\n");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string message, notice;
    const qvos::NodeHold hold = qvdb::ReadNode(n.folder, &message, &notice);
    ASSERT_TRUE(hold.Held()) << message;
    EXPECT_EQ(notice, qvdb::kNodeRecoveredText);
    EXPECT_EQ(n.Text(), "old list\n");
    EXPECT_FALSE(fs::exists(n.folder + "/src.db"));
    EXPECT_FALSE(fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder));
    EXPECT_TRUE(qvos::ReadsNode(n.folder));
    EXPECT_FALSE(qvos::HoldsNode(n.folder)) << "the changing lock went after the recovery";
}

// While another program reads the node, every way of changing it is refused with the reader
// named, and nothing is kept or written; readers read together. While a program changes the
// node, a run cannot start reading it.
TEST(NodeRead, ChangesAreRefusedWhileTheNodeIsReadAndReadsWhileItIsChanged)
{
    const ShortWait wait;
    Node n;
    {
        NodeHeldElsewhere reader(n.folder, NodeHeldElsewhere::Kind::kReading);
        ASSERT_TRUE(reader.Held());
        const std::string named = "process " + std::to_string(reader.Pid()) + ", which reads it";
        qvdb::NodeChange change(n.folder);
        EXPECT_FALSE(change.Begin({"model2.qhz"}));
        EXPECT_TRUE(change.Busy());
        EXPECT_NE(change.Error().find("is in use by another program"), std::string::npos)
            << change.Error();
        EXPECT_NE(change.Error().find(named), std::string::npos) << change.Error();
        std::string message, notice;
        bool busy = false;
        EXPECT_FALSE(qvdb::TakeNode(n.folder, &message, &notice, &busy).Held());
        EXPECT_TRUE(busy);
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(n.folder + "/" + qvdb::kNodeChangeFolder));
        EXPECT_EQ(n.Text(), "old list\n");

        const qvos::NodeHold second = qvdb::ReadNode(n.folder, &message, &notice);
        EXPECT_TRUE(second.Held()) << message;
    }
    {
        NodeHeldElsewhere writer(n.folder);
        ASSERT_TRUE(writer.Held());
        std::string message, notice;
        bool busy = false;
        EXPECT_FALSE(qvdb::ReadNode(n.folder, &message, &notice, &busy).Held());
        EXPECT_TRUE(busy);
        EXPECT_NE(message.find("process " + std::to_string(writer.Pid())), std::string::npos)
            << message;
        EXPECT_FALSE(
            fs::exists(n.folder + "/" + qvos::kNodeReaderPrefix + std::to_string(::getpid())));
    }
    // Both gone: the node can be changed again.
    qvdb::NodeChange change(n.folder);
    EXPECT_TRUE(change.Begin({"model2.qhz"})) << change.Error();
    EXPECT_TRUE(change.Commit());
}
