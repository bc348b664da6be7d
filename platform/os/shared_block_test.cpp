#include "platform/os/shared_block.h"

#include "platform/os/folders.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvos;

TEST(SharedBlock, ExactBytesRealSizeAndNoReadsPastIt)
{
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    auto block = SharedBlock::Create("QvTestSix", bytes, sizeof bytes, true);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isCreator());

    // No hidden header: the block is a file of exactly the caller's bytes in the user's
    // runtime folder, private to the user.
    const std::string path = SharedBlockPath("QvTestSix");
    EXPECT_EQ(path, RuntimeDir() + "/shm/QvTestSix");
    struct stat st {
    };
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((RuntimeDir() + "/shm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(qvtest::ReadFile(path), std::string(reinterpret_cast<const char*>(bytes), 6));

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
    EXPECT_FALSE(std::filesystem::exists(path));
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
    // A name ending like a lock file would be another block's lock.
    for (const char* bad : {"", "a/b", "..", ".", "QvTestOne.lock"}) {
        EXPECT_EQ(SharedBlock::Create(bad, buf, 4, false), nullptr) << bad;
        EXPECT_EQ(SharedBlockPath(bad), "") << bad;
    }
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

// Whatever holds a block's name without a live creator (a dead creator's block, a link, a
// file that is not private or not the user's) is replaced by the next creator, and a link's
// target is left alone.
TEST(SharedBlock, WhatHoldsTheNameWithoutALiveCreatorIsReplaced)
{
    const std::string target = qvtest::MakeTempDir("target") + "/kept";
    const struct {
        const char* what;
        std::function<void(const std::string& path)> plant;
        bool needsRoot;
    } cases[] = {
        {"a stale block",
         [](const std::string& p) {
             qvtest::WriteFile(p, "stale");
             ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
         },
         false},
        {"a link",
         [&](const std::string& p) {
             qvtest::WriteFile(target, "kept");
             ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
         },
         false},
        {"a file others may read",
         [](const std::string& p) {
             qvtest::WriteFile(p, "open");
             ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
         },
         false},
        {"another user's file",
         [](const std::string& p) {
             qvtest::WriteFile(p, "theirs");
             ASSERT_EQ(::chown(p.c_str(), qvtest::SecondUserUid(), qvtest::SecondUserUid()), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !qvtest::NobodyUid())
            continue;
        const std::string path = SharedBlockPath("QvTestPlanted");
        ASSERT_FALSE(path.empty());
        c.plant(path);
        EXPECT_EQ(SharedBlock::Open("QvTestPlanted"), nullptr) << "no live creator";
        const std::uint32_t mine = 0xA5A5A5A5u;
        auto block = SharedBlock::Create("QvTestPlanted", &mine, 4, true);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(block->isCreator());
        std::uint32_t seen = 0;
        ASSERT_TRUE(ReadSharedBlock("QvTestPlanted", &seen, 4));
        EXPECT_EQ(seen, mine);
        struct stat st {
        };
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        block.reset();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(qvtest::ReadFile(target), "kept");
}

// Another user who knows a block's name cannot take it before the owner: the owner's blocks
// live in its private runtime folder. Two users besides the test's own are needed, so that
// neither can override the other: only a test running as root has them.
TEST(SharedBlock, ANameTakenFirstByAnotherUserDoesNotStopTheOwner)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    if (!nobody)
        GTEST_SKIP() << "needs root to act as two other users";
    const uid_t owner = qvtest::SecondUserUid();
    qvtest::UserFolder runtime(owner, 0700);
    const std::string name = "QvTestSquat";
    const auto asOwner = [&](const std::function<std::string()>& body) {
        return qvtest::RunAsUser(owner, [&] {
            ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
            return body();
        });
    };
    // The owner's session has begun (its runtime folder exists); the name is no secret.
    const std::string path = asOwner([&] { return SharedBlockPath(name); });
    ASSERT_EQ(path.rfind(runtime.path() + "/", 0), 0u) << path;

    // The other user tries to take the name first: the block and its lock, world-writable.
    const std::string taken = qvtest::RunAsUser(*nobody, [&] {
        std::string made;
        for (const std::string& p : {path, path + ".lock"}) {
            const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                ::fchmod(fd, 0666);
                ::close(fd);
                made += " " + p;
            }
        }
        return made;
    });
    EXPECT_EQ(taken, "") << "another user created" << taken;

    EXPECT_EQ(asOwner([&]() -> std::string {
                  const std::uint64_t handle = 0x0102030405060708ull;
                  auto block = SharedBlock::Create(name, &handle, sizeof handle, true);
                  if (!block || !block->isCreator())
                      return "the owner cannot create its block";
                  std::uint64_t seen = 0;
                  if (!ReadSharedBlock(name, &seen, sizeof seen) || seen != handle)
                      return "the owner cannot read its block";
                  struct stat st {
                  };
                  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid() ||
                      (st.st_mode & 0777) != 0600)
                      return "the block is not the owner's private file";
                  return "";
              }),
              "");
}
