#include "platform/os/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Folders, JoinPathDropsLeadingBackslash)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/p/ctrl", "\\common2.set", "/p/ctrl/common2.set"},
        {"/p/ctrl/", "\\common2.set", "/p/ctrl/common2.set"},
        {"/p", "Dalmere\\Quorvel-RZ\\Ctrl", "/p/Dalmere/Quorvel-RZ/Ctrl"},
        {"/p", "model.db", "/p/model.db"},
        {"", "\\x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvos::JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(Folders, DestructiveGuard)
{
    for (const char* bad : {"", "relative/dir", "/", "//", "/./", "/.."})
        EXPECT_FALSE(qvos::IsSafeDestructivePath(bad)) << bad;
    EXPECT_TRUE(qvos::IsSafeDestructivePath("/tmp/x"));
}

TEST(Folders, DataFolderFollowsEnvironment)
{
    EXPECT_EQ(qvos::AppDataDir(), std::getenv("QUORVEL_DATA"));
    std::string rt = qvos::RuntimeDir();
    EXPECT_EQ(rt, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quorvel-rz");
}
