/*
 * Tests the folder helpers. The cases cover how names join to folders, which paths the destructive
 * guard refuses, and that the data and runtime folders follow the environment. Each kind of
 * unusable runtime folder must fail with a message that names that folder and says what is wrong
 * with it.
 */
#include "platform/os/folders.h"

#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TEST(Folders, JoinPathDropsLeadingBackslash)
{
    // Only the name's backslashes change and the folder's stay, e.g. "/p/a\" and "\Help\*.chm"
    // keep "a\" and gain a '/', since the folder does not end in one.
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
        // A backslash of the folder belongs to a folder's name.
        {"/p/a\\b", "\\qv2pj.ifa", "/p/a\\b/qv2pj.ifa"},
        {"/p/a\\", "\\Help\\*.chm", "/p/a\\/Help/*.chm"},
        {"\\p", "model.db", "\\p/model.db"},
        {"/p/a\\b/", "", "/p/a\\b/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvos::JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(Folders, DestructiveGuard)
{
    // "//", "/./" and "/.." all normalise to the root and are refused like "/".
    for (const char* bad : {"", "relative/dir", "/", "//", "/./", "/.."})
        EXPECT_FALSE(qvos::IsSafeDestructivePath(bad)) << bad;
    EXPECT_TRUE(qvos::IsSafeDestructivePath("/tmp/x"));
}

TEST(Folders, DataFolderFollowsEnvironment)
{
    // Expects both variables to be set when the test runs: QUORVEL_DATA wins over every other
    // source, and the runtime folder sits under XDG_RUNTIME_DIR.
    EXPECT_EQ(qvos::AppDataDir(), std::getenv("QUORVEL_DATA"));
    std::string rt = qvos::RuntimeDir();
    EXPECT_EQ(rt, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quorvel-rz");
}

// A runtime folder that cannot be used is reported with the folder and what is wrong with it,
// for the box the user sees.
TEST(Folders, UnusableRuntimeFolderSaysWhichAndWhy)
{
    // The runtime variable is saved and put back after each case, since every case points it at
    // its own temporary base.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const struct {
        const char* what;
        std::function<void(const std::string& dir)> make;
        const char* sub; // below the runtime folder, or "" for the folder itself
        const char* says;
        // Marks the case that gives the folder to another user; the loop skips it when
        // qvtest::NobodyUid() gives nothing.
        bool needsRoot;
    } cases[] = {
        {"a link",
         [](const std::string& d) {
             std::filesystem::create_directory(d + "-elsewhere");
             ASSERT_EQ(::symlink((d + "-elsewhere").c_str(), d.c_str()), 0);
         },
         "", "is a link", false},
        {"a plain file", [](const std::string& d) { qvtest::WriteFile(d, "x"); }, "",
         "is not a folder", false},
        {"another user's folder",
         [](const std::string& d) {
             std::filesystem::create_directory(d);
             ASSERT_EQ(::chown(d.c_str(), qvtest::SecondUserUid(), qvtest::SecondUserUid()), 0);
         },
         "", "belongs to another user", true},
        {"a link below it",
         [](const std::string& d) {
             std::filesystem::create_directories(d);
             ASSERT_EQ(::chmod(d.c_str(), 0700), 0);
             ASSERT_EQ(::symlink("/tmp", (d + "/w").c_str()), 0);
         },
         "w", "is a link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !qvtest::NobodyUid())
            continue;
        const std::string base = qvtest::MakeTempDir("xdg");
        const std::string dir = base + "/quorvel-rz";
        // The folder the message must name: the runtime folder itself, or for the "w" case the
        // subfolder below it.
        const std::string bad = *c.sub ? dir + "/" + c.sub : dir;
        // The bad folder exists before the variable points at its base, so RuntimeDir finds it
        // already in place.
        c.make(dir);
        ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        try {
            if (*c.sub)
                qvos::RuntimeSubDir(c.sub);
            else
                qvos::RuntimeDir();
            // Reached only when nothing was thrown, that is, when the unusable folder was
            // accepted.
            ADD_FAILURE() << "the folder was taken";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            // The message must quote the folder's full path and contain the case's phrase.
            EXPECT_NE(text.find("\"" + bad + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
}
