#include "platform/os/shared_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvos;

TEST(SharedBlock, ExactBytesRealSizeAndNoReadsPastIt)
{
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    auto block = SharedBlock::Create("QvTestSix", bytes, sizeof bytes, true);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isCreator());

    // No hidden header: the object is exactly the caller's bytes, private to the user.
    const std::string object = SharedBlockObjectName("QvTestSix");
    const std::string prefix = "/qv-" + std::to_string(::getuid()) + "-";
    ASSERT_EQ(object.size(), prefix.size() + 9 + 9);
    EXPECT_EQ(object.substr(0, prefix.size()), prefix);
    EXPECT_EQ(object.substr(object.size() - 10), "-QvTestSix");
    const int fd = ::shm_open(object.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {
    };
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_size, 6);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto reader = SharedBlock::Open("QvTestSix");
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->isCreator());
    EXPECT_EQ(reader->size(), 6u);
    EXPECT_EQ(std::memcmp(reader->bytes(), bytes, 6), 0);
    unsigned char out[8] = {};
    EXPECT_TRUE(reader->Read(2, out, 4));
    EXPECT_EQ(out[0], 3);
    EXPECT_FALSE(reader->Read(3, out, 4));
    EXPECT_FALSE(reader->Read(7, out, 0));
    EXPECT_FALSE(reader->Write(0, out, 1)); // read-only
    EXPECT_EQ(SharedBlockSize("QvTestSix"), 6u);

    // A writer changes the bytes every reader sees.
    const unsigned char flag[1] = {9};
    EXPECT_TRUE(WriteSharedBlock("QvTestSix", flag, 1));
    EXPECT_EQ(std::to_integer<int>(reader->bytes()[0]), 9);
    EXPECT_FALSE(WriteSharedBlock("QvTestSix", bytes, 7));

    reader.reset();
    block.reset();
    // The creator removed it when it closed.
    EXPECT_EQ(SharedBlock::Open("QvTestSix"), nullptr);
    EXPECT_FALSE(SharedBlockSize("QvTestSix").has_value());
}

TEST(SharedBlock, FirstCreatorWins)
{
    const std::uint32_t first = 0x11111111, second = 0x22222222;
    auto a = SharedBlock::Create("QvTestHandle", &first, 4, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SharedBlock::Create("QvTestHandle", &second, 4, true), nullptr);
    std::uint32_t v = 0;
    ASSERT_TRUE(ReadSharedBlock("QvTestHandle", &v, 4));
    EXPECT_EQ(v, first);

    // Without only-if-new the existing block is overwritten; the first creator keeps it.
    auto b = SharedBlock::Create("QvTestHandle", &second, 4, false);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->isCreator());
    ASSERT_TRUE(ReadSharedBlock("QvTestHandle", &v, 4));
    EXPECT_EQ(v, second);
    b.reset();
    EXPECT_TRUE(SharedBlockSize("QvTestHandle").has_value());

    a.reset();
    auto c = SharedBlock::Create("QvTestHandle", &second, 4, true);
    EXPECT_NE(c, nullptr);
}

TEST(SharedBlock, MissingBlocksAndBadNames)
{
    unsigned char buf[4];
    EXPECT_FALSE(ReadSharedBlock("QvTestNone", buf, 4));
    EXPECT_FALSE(WriteSharedBlock("QvTestNone", buf, 4));
    EXPECT_EQ(SharedBlock::Open("QvTestNone"), nullptr); // and nothing was created
    for (const char* bad : {"", "a/b", "..", "."})
        EXPECT_EQ(SharedBlock::Create(bad, buf, 4, false), nullptr) << bad;
    EXPECT_EQ(SharedBlock::Create(std::string(300, 'x'), buf, 4, false), nullptr);

    // A block of one NUL byte and an empty block both work.
    auto one = SharedBlock::Create("QvTestOne", "", 1, true);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(SharedBlockSize("QvTestOne"), 1u);
    auto none = SharedBlock::Create("QvTestZero", nullptr, 0, true);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(SharedBlockSize("QvTestZero"), 0u);
}

TEST(SharedBlock, RuntimeFoldersKeepBlocksApart)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const std::uint32_t mine = 1, theirs = 2;
    auto a = SharedBlock::Create("QvTestApart", &mine, 4, true);
    ASSERT_NE(a, nullptr);
    const std::string other = saved + "/other";
    ::mkdir(other.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    auto b = SharedBlock::Create("QvTestApart", &theirs, 4, true);
    const bool created = b != nullptr;
    std::uint32_t seen = 0;
    const bool read = ReadSharedBlock("QvTestApart", &seen, 4);
    b.reset();
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_TRUE(created);
    EXPECT_TRUE(read);
    EXPECT_EQ(seen, theirs);
    ASSERT_TRUE(ReadSharedBlock("QvTestApart", &seen, 4));
    EXPECT_EQ(seen, mine);
}
