/*
 * Exercises the M_ shared-block calls, across two processes and within one. It covers who holds a
 * name while its creator lives, how the name frees up after the creator is killed, texts with and
 * without a NUL, names that do not exist, and the leading size word. The fork test uses a pipe so
 * that the parent checks the block only after the child has published.
 */
#include "foundation/base/shared_memory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::uint32_t ReadHandle(const std::string& name)
{
    unsigned char b[4] = {};
    EXPECT_TRUE(M_ReadSharedBlock(name, b, 4));
    // Assembles the bytes least significant first, the little-endian word that M_PublishHandle
    // stores.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

} // namespace

TEST(SharedMemory, FirstPublisherWinsUntilItDies)
{
    const std::string name = "QvBaseTestPublish";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child publishes, reports over the pipe whether that worked, and pauses so its handle
    // stays alive. Its own test assertions would not reach the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto h = M_PublishHandle(name, 0x01020304);
        const char ok = h ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has written, so the checks below cannot run before the publish.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(ok, '1');

    // While the child lives, a second publish is refused and the child's value stays readable,
    // both as bytes and as the size word.
    EXPECT_EQ(M_PublishHandle(name, 0x0A0B0C0D), nullptr);
    EXPECT_EQ(ReadHandle(name), 0x01020304u);
    EXPECT_EQ(M_GetSharedBlockSize(name), 0x01020304);

    // SIGKILL ends the child without running its handle's destructor, so the block is left behind
    // by a dead creator.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The holder died without closing: its block is stale and the name is free.
    auto mine = M_PublishHandle(name, 0x0A0B0C0D);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(ReadHandle(name), 0x0A0B0C0Du);
    EXPECT_EQ(M_PublishHandle(name, 1), nullptr);
    mine.reset();
    EXPECT_EQ(M_GetSharedBlockSize(name), 0); // closing the handle ends the block
    EXPECT_NE(M_PublishHandle(name, 1), nullptr);
}

TEST(SharedMemory, Texts)
{
    auto empty = M_CreateSharedText("QvBaseTestEmptyText", "");
    ASSERT_NE(empty, nullptr);
    // An empty text still occupies one byte, its NUL.
    EXPECT_EQ(empty->size(), 1u);
    EXPECT_EQ(M_ReadSharedText("QvBaseTestEmptyText"), "");

    auto text = M_CreateSharedText("QvBaseTestText", "\xD0\x9C model 1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(M_ReadSharedText("QvBaseTestText"), "\xD0\x9C model 1");
    EXPECT_EQ(M_CreateSharedText("QvBaseTestText", "other"), nullptr); // only if new
    EXPECT_EQ(M_ReadSharedText("QvBaseTestText"), "\xD0\x9C model 1");

    // A block without its NUL is read up to its size and no further.
    const char raw[3] = {'a', 'b', 'c'};
    auto unterminated = M_CreateSharedBlock("QvBaseTestRaw", raw, 3, true);
    ASSERT_NE(unterminated, nullptr);
    EXPECT_EQ(M_ReadSharedText("QvBaseTestRaw"), "abc");
}

TEST(SharedMemory, MissingNames)
{
    const std::string name = "QvBaseTestMissing";
    char buf[4] = {};
    EXPECT_EQ(M_GetSharedBlockSize(name), 0);
    EXPECT_EQ(M_ReadSharedText(name), "");
    EXPECT_FALSE(M_ReadSharedBlock(name, buf, 4));
    EXPECT_FALSE(M_SaveToSharedBlock(name, buf, 4));
    // Checks that none of the failed calls above created a block under the name.
    EXPECT_FALSE(qvos::SharedBlockSize(name).has_value()); // nothing was created
    // A slash in the name makes creation fail and return null.
    EXPECT_EQ(M_CreateSharedBlock("bad/name", buf, 4, true), nullptr);
}

TEST(SharedMemory, SizeWordReadsAndWrites)
{
    const std::string name = "QvBaseTestSized";
    // The first four bytes, 8 0 0 0, are the little-endian size word 8 that is read back below.
    const unsigned char bytes[8] = {8, 0, 0, 0, 'x', 'y', 'z', 0};
    auto h = M_CreateSharedBlock(name, bytes, sizeof bytes, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(M_GetSharedBlockSize(name), 8);
    unsigned char back[8] = {};
    EXPECT_TRUE(M_ReadSharedBlock(name, back, 8));
    EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
    EXPECT_FALSE(M_ReadSharedBlock(name, back, 9)); // never past the real size

    const unsigned char stop[4] = {1, 0, 0, 0};
    // Replaces only the first four bytes, so the word reads 1 while 'x', 'y' and 'z' stay.
    EXPECT_TRUE(M_SaveToSharedBlock(name, stop, 4));
    // Nine bytes do not fit the eight-byte block, so the write is refused.
    EXPECT_FALSE(M_SaveToSharedBlock(name, bytes, 9));
    EXPECT_FALSE(M_SaveToSharedBlock(name, bytes, -1));
    EXPECT_EQ(M_GetSharedBlockSize(name), 1);

    // Without onlyIfNew an existing block is overwritten from its start.
    const unsigned char other[8] = {2, 0, 0, 0, 'a', 'b', 'c', 0};
    auto second = M_CreateSharedBlock(name, other, sizeof other, false);
    ASSERT_NE(second, nullptr);
    // The text reader starts at byte 0. The bytes now begin 2 0, so it stops at that NUL after one
    // character.
    EXPECT_EQ(M_ReadSharedText(name).size(), 1u);
    EXPECT_EQ(M_GetSharedBlockSize(name), 2);
    second.reset(); // not the creator's handle: the block stays
    EXPECT_EQ(M_GetSharedBlockSize(name), 2);

    // One byte is shorter than the four-byte word, so the size reads as 0.
    auto tiny = M_CreateSharedBlock("QvBaseTestTiny", bytes, 1, true);
    EXPECT_EQ(M_GetSharedBlockSize("QvBaseTestTiny"), 0); // shorter than the size word
}
