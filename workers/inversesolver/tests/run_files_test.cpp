#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"
#include "workers/inversesolver/run_files.h"

using fenno::MakeRunBaseName;

namespace
{

std::string Nodes(const std::string& project, const char* model = "Model 1")
{
    return project + "/" + model + "/Observations 2/FP 3/IP 4";
}

} // namespace

TEST(RunBaseName, NodeNumbersThenProjectHash)
{
    const std::string project = qvtest::MakeTempDir("line");
    std::filesystem::create_directories(Nodes(project));
    const std::string base = MakeRunBaseName(Nodes(project));
    EXPECT_TRUE(std::regex_match(base, std::regex("tmp-1-2-3-4-[0-9a-f]{8}"))) << base;
    EXPECT_LE(base.size() + 4, fenno::kMaxRunFileName);

    // One project however its folder is spelled; another project, another name.
    EXPECT_EQ(MakeRunBaseName(Nodes(project) + "/"), base);
    EXPECT_EQ(MakeRunBaseName(Nodes(project + "/.")), base);
    const std::string other = qvtest::MakeTempDir("line");
    EXPECT_NE(MakeRunBaseName(Nodes(other)), base);
    EXPECT_EQ(MakeRunBaseName(Nodes(other)).substr(0, 12), "tmp-1-2-3-4-");

    // A folder name without a blank gives "-" alone.
    EXPECT_EQ(MakeRunBaseName(Nodes(project, "Model")).substr(0, 11), "tmp--2-3-4-");
}

TEST(RunBaseName, EmptyWhenItCannotServeAsAFileName)
{
    const std::string project = qvtest::MakeTempDir("line");
    const std::string refused[] = {
        "FP 3/IP 4",                                   // not four levels
        "/Obs 2/FP 3/IP 4",                            // reaches the root
        project + "/Model 1/Observations 2/FP 3/IP *", // a mask at the end of the run
        project + "/Model 1/Observations 2/FP 3/IP 4.5",
        project + "/Model 123456789/Observations 123456789/FP 3/IP 4", // too long for 40 bytes
    };
    for (const std::string& folder : refused)
        EXPECT_EQ(MakeRunBaseName(folder), "") << folder;
}

TEST(RunFiles, CreatedNewNeverThroughALink)
{
    const std::string dir = qvtest::MakeTempDir("run");
    const std::string path = dir + "/tmp-1-2-3-4-00000000.cel";
    qvtest::WriteFile(path, "old content");
    int fd = fenno::CreateRunFile(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_EQ(qvtest::ReadFile(path), "new");
    struct stat st {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted under the name is removed; its target is never written.
    const std::string target = dir + "/victim";
    qvtest::WriteFile(target, "precious");
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    fd = fenno::CreateRunFile(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(qvtest::ReadFile(target), "precious");
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // A folder in the way is not ours to remove.
    const std::string blocked = dir + "/blocked.cel";
    std::filesystem::create_directory(blocked);
    EXPECT_LT(fenno::CreateRunFile(blocked), 0);
}
