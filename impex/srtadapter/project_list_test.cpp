// The list of recent project folders: order, the limit of 20, folders that lost their project,
// and names that cannot stand on one line.
#include "impex/srtadapter/project_list.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace qvselk;

namespace
{

// Creates root/name and, when file is not empty, a project file with a one-line header inside it;
// returns the folder path.
std::string Project(const std::string& root, const std::string& name, const std::string& file)
{
    const std::string folder = root + "/" + name;
    fs::create_directories(folder);
    if (!file.empty())
        qvtest::WriteFile(folder + "/" + file, "[QV2PROJECT]\n");
    return folder;
}

TEST(SelkProjectList, TheTwentyFirstFolderPushesTheOldestOut)
{
    std::vector<std::string> list;
    // Pushes p1 to p21 in order: p21 ends up first and p1 falls off, so the last item is p2.
    for (int i = 1; i <= 21; ++i)
        PushRecentProject(list, "p" + std::to_string(i));
    ASSERT_EQ(list.size(), kMaxProjects);
    EXPECT_EQ(list.front(), "p21");
    EXPECT_EQ(list.back(), "p2");
    // p10 is already listed, so pushing it again moves it to the front, with no duplicate and the
    // size still 20.
    PushRecentProject(list, "p10");
    EXPECT_EQ(list.size(), kMaxProjects);
    EXPECT_EQ(list.front(), "p10");
    EXPECT_EQ(std::count(list.begin(), list.end(), "p10"), 1);
}

TEST(SelkProjectList, OnlyFoldersStillHoldingAnInversionProjectAreListed)
{
    const std::string root = qvtest::MakeTempDir("lst");
    const std::string a = Project(root, "a", "qv2pj.ifa");
    const std::string b = Project(root, "b", "QV2PJ.IRZ");
    const std::string gone = Project(root, "gone", "qv2pj.irz");
    const std::string modelling = Project(root, "m", "qv2pj.mod");
    const std::string file = ProjectListFile(root);
    EXPECT_EQ(file, root + "/selk.lst");
    // The folder with a line break and the empty name are left out of the file. The .mod folder is
    // still written, because saving does not look for a project file.
    ASSERT_TRUE(SaveProjectList(file, {b, gone, "bad\nname", modelling, a, ""}));
    EXPECT_EQ(qvtest::ReadFile(file), b + "\n" + gone + "\n" + modelling + "\n" + a + "\n");
    // With gone removed and m holding only a .mod file, loading keeps b and a in file order.
    fs::remove_all(gone);
    EXPECT_EQ(LoadProjectList(file), (std::vector<std::string>{b, a}));
    EXPECT_TRUE(LoadProjectList(root + "/none.lst").empty());
    EXPECT_TRUE(IsInversionProjectFile("/x/QV2pj.Ifa"));
    EXPECT_FALSE(IsInversionProjectFile("/x/qv2pj.mod"));
    std::string error;
    // The parent folder does not exist, so the save fails and fills error.
    EXPECT_FALSE(SaveProjectList(root + "/no/such/selk.lst", {a}, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
