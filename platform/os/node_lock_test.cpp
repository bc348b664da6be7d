// The node lock held for changing and for reading, with real other processes.
#include "platform/os/node_lock.h"
#include "platform/os/process.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvos;

namespace
{

enum class Kind { kChanging, kReading };

// Another process that holds the node until the object goes.
class HeldElsewhere
{
  public:
    HeldElsewhere(const std::string& folder, Kind kind)
    {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            std::string why;
            NodeHold hold = kind == Kind::kReading ? HoldNodeForReading(folder, 0, &why)
                                                   : HoldNode(folder, 0, &why);
            char c = hold.Held() ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            hold.Release();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 'n';
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~HeldElsewhere()
    {
        ::close(release_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool Held() const { return held_; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The number of a process that has ended.
pid_t DeadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string ReaderFile(const std::string& folder, long pid)
{
    return folder + "/" + kNodeReaderPrefix + std::to_string(pid);
}

std::string Resolved(const std::string& folder)
{
    return ResolveNodeFolder(folder);
}

} // namespace

// Readers share a node; a program that changes it excludes readers and other writers alike,
// and is named in the refusal.
TEST(NodeLock, ReadersShareTheNodeAndChangesExcludeThem)
{
    struct Case {
        Kind other;
        Kind mine;
        bool held;
        const char* named; // in the refusal, beside the other's process number
    };
    const Case cases[] = {
        {Kind::kReading, Kind::kReading, true, ""},
        {Kind::kReading, Kind::kChanging, false, "which reads it for a run"},
        {Kind::kChanging, Kind::kReading, false, "is in use by another program"},
        {Kind::kChanging, Kind::kChanging, false, "is in use by another program"},
    };
    for (const Case& c : cases) {
        const std::string node = qvtest::MakeTempDir("node");
        HeldElsewhere other(node, c.other);
        ASSERT_TRUE(other.Held());
        std::string why;
        bool busy = false;
        NodeHold mine = c.mine == Kind::kReading ? HoldNodeForReading(node, 0, &why, &busy)
                                                 : HoldNode(node, 0, &why, &busy);
        SCOPED_TRACE(testing::Message() << "other " << int(c.other) << ", mine " << int(c.mine));
        EXPECT_EQ(mine.Held(), c.held) << why;
        if (c.held)
            continue;
        EXPECT_TRUE(busy);
        EXPECT_NE(why.find(c.named), std::string::npos) << why;
        EXPECT_NE(why.find("process " + std::to_string(other.Pid())), std::string::npos) << why;
    }
}

// Read holds are counted per process like changing ones; the reader's file goes with the last.
// A process that reads a node does not change it under its own reading; a node it changes it
// may read as well.
TEST(NodeLock, ReadHoldsAreCountedInTheProcess)
{
    const std::string node = qvtest::MakeTempDir("node");
    const std::string mark = ReaderFile(Resolved(node), ::getpid());
    std::string why;
    NodeHold first = HoldNodeForReading(node, 0, &why);
    ASSERT_TRUE(first.Held()) << why;
    NodeHold second = HoldNodeForReading(node, 0, &why);
    ASSERT_TRUE(second.Held()) << why;
    EXPECT_TRUE(ReadsNode(node));
    EXPECT_FALSE(HoldsNode(node));
    EXPECT_TRUE(fs::exists(mark));
    bool busy = false;
    EXPECT_FALSE(HoldNode(node, 0, &why, &busy).Held());
    EXPECT_TRUE(busy);
    EXPECT_NE(why.find("process " + std::to_string(::getpid())), std::string::npos) << why;
    first.Release();
    EXPECT_TRUE(ReadsNode(node));
    EXPECT_FALSE(HeldElsewhere(node, Kind::kChanging).Held()) << "one hold still reads it";
    second.Release();
    EXPECT_FALSE(ReadsNode(node));
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_TRUE(HeldElsewhere(node, Kind::kChanging).Held());

    NodeHold change = HoldNode(node, 0, &why);
    ASSERT_TRUE(change.Held()) << why;
    NodeHold read = HoldNodeForReading(node, 0, &why);
    EXPECT_TRUE(read.Held()) << why;
    EXPECT_FALSE(fs::exists(mark)) << "the changing program is named in the lock file";
    read.Release();
    EXPECT_TRUE(HoldsNode(node));
    change.Release();
    EXPECT_TRUE(HeldElsewhere(node, Kind::kReading).Held());
}

// A refused writer names every living reader; the file of a reader that died (or of a living
// process that does not hold the lock) is not taken for a reader, and a link is never read.
TEST(NodeLock, AWriterNamesTheLivingReadersOnly)
{
    const std::string node = qvtest::MakeTempDir("node");
    const std::string resolved = Resolved(node);
    const pid_t dead = DeadPid();
    qvtest::WriteFile(ReaderFile(resolved, dead), "ghost " + std::to_string(dead) + "\n");
    // The test process lives but holds no lock of the node.
    qvtest::WriteFile(ReaderFile(resolved, ::getppid()), "stranger\n");
    const std::string outside = qvtest::MakeTempDir("outside") + "/name";
    qvtest::WriteFile(outside, "linked 1\n");
    fs::create_symlink(outside, resolved + "/" + kNodeReaderPrefix + "1");

    {
        HeldElsewhere one(node, Kind::kReading);
        HeldElsewhere two(node, Kind::kReading);
        ASSERT_TRUE(one.Held() && two.Held());
        EXPECT_FALSE(fs::exists(ReaderFile(resolved, dead))) << "a dead reader's file is removed";
        std::string why;
        bool busy = false;
        EXPECT_FALSE(HoldNode(node, 0, &why, &busy).Held());
        EXPECT_TRUE(busy);
        for (const pid_t reader : {one.Pid(), two.Pid()})
            EXPECT_NE(why.find("process " + std::to_string(reader) + ", which reads it for a run"),
                      std::string::npos)
                << why;
        for (const std::string& absent : {std::string("ghost"), std::string("stranger"),
                                          std::string("linked"), std::to_string(dead)})
            EXPECT_EQ(why.find(absent), std::string::npos) << absent << " in " << why;
    }
    EXPECT_EQ(qvtest::ReadFile(outside), "linked 1\n");
    // A reader killed before it could remove its file: the next program that changes the node
    // removes it; a link is left as it is.
    qvtest::WriteFile(ReaderFile(resolved, dead), "ghost\n");
    std::string why;
    EXPECT_TRUE(HoldNode(node, 0, &why).Held()) << why;
    EXPECT_FALSE(fs::exists(ReaderFile(resolved, dead)));
    EXPECT_TRUE(fs::is_symlink(resolved + "/" + kNodeReaderPrefix + "1"));
    EXPECT_EQ(qvtest::ReadFile(outside), "linked 1\n");
}

// A reader's files are never links: a linked lock file or reader file is refused and the file
// it names stays as it was.
TEST(NodeLock, LinksAreRefusedForReaders)
{
    const std::string outside = qvtest::MakeTempDir("outside") + "/target";
    qvtest::WriteFile(outside, "kept\n");
    for (const std::string& name :
         {std::string(kNodeLockName), kNodeReaderPrefix + std::to_string(::getpid())}) {
        const std::string node = Resolved(qvtest::MakeTempDir("node"));
        fs::create_symlink(outside, node + "/" + name);
        std::string why;
        bool busy = true;
        EXPECT_FALSE(HoldNodeForReading(node, 0, &why, &busy).Held()) << name;
        EXPECT_FALSE(busy);
        EXPECT_NE(why.find(node + "/" + name + " is a link"), std::string::npos) << why;
        EXPECT_FALSE(ReadsNode(node));
        EXPECT_EQ(qvtest::ReadFile(outside), "kept\n");
        if (name != kNodeLockName) {
            EXPECT_TRUE(HeldElsewhere(node, Kind::kChanging).Held()) << "no lock was left held";
        }
    }
}

// A tool started by a reader is handed the reading lock, named as such: it may read the node,
// never change it.
TEST(NodeLock, AChildOfAReaderInheritsAReadHoldAtMost)
{
    if (ResolveProgram("flock").empty())
        GTEST_SKIP() << "no flock command";
    const std::string node = Resolved(qvtest::MakeTempDir("node"));
    std::string why;
    NodeHold read = HoldNodeForReading(node, 0, &why);
    ASSERT_TRUE(read.Held()) << why;
    const std::string out = qvtest::MakeTempDir("out") + "/child.txt";
    const std::string lock = node + "/" + kNodeLockName;
    const std::string script =
        "{ echo \"changing=$QUORVEL_NODE_LOCKS\"; echo \"reading=$QUORVEL_NODE_READ_LOCKS\"; "
        "flock -s -n '" +
        lock +
        "' true && echo reads; "
        "flock -x -n '" +
        lock + "' true || echo cannot-change; } > '" + out + "'";
    auto child = StartProcess({"/bin/sh", "-c", script});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->Wait(std::chrono::milliseconds(10000)));
    const std::string text = qvtest::ReadFile(out);
    EXPECT_NE(text.find("changing=\n"), std::string::npos) << text;
    EXPECT_NE(text.find("reading=3:" + node + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("reads\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot-change\n"), std::string::npos) << text;
    read.Release();

    // As the child sees it: the handed-on reading descriptor serves a read hold, and a change
    // is refused however the descriptor is asked for.
    const std::string other = Resolved(qvtest::MakeTempDir("node"));
    const int parentFd = ::open((other + "/" + kNodeLockName).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(parentFd, 0);
    ASSERT_EQ(::flock(parentFd, LOCK_SH), 0);
    const int handed = ::dup(parentFd);
    ::setenv(detail::kNodeReadLocksVariable, (std::to_string(handed) + ":" + other).c_str(), 1);
    bool busy = false;
    EXPECT_FALSE(HoldNode(other, 0, &why, &busy).Held());
    EXPECT_TRUE(busy) << why;
    NodeHold inherited = HoldNodeForReading(other, 0, &why);
    EXPECT_TRUE(inherited.Held()) << why;
    EXPECT_TRUE(fs::exists(ReaderFile(other, ::getpid()))) << "the child names itself";
    inherited.Release();
    ::unsetenv(detail::kNodeReadLocksVariable);
    ::close(parentFd);
}
