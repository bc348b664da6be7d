// Where an exporter may write: the import/export folder, or outside the working folder.
#include "impex/exporters/export_folder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ExportFolder, ImpexFolderOrOutsideTheWorkingFolder)
{
    struct Case {
        const char* folder;
        const char* impex;
        const char* work;
        bool allowed;
    };
    const Case cases[] = {
        {"/data/work/impex", "/data/work/impex", "/data/work", true},
        {"/data/work/impex/", "/data/work/impex", "/data/work", true},
        {"/data/work/Line/model 1", "/data/work/impex", "/data/work", false},
        {"/data/work", "/data/work/impex", "/data/work", false},
        {"/data/work/impex/sub", "/data/work/impex", "/data/work", false},
        {"/data/work2/out", "/data/impex", "/data/work", true}, // a sibling is outside
        {"/data/work2/out", "", "/data/work", true},
        {"/data/out", "/data/impex", "/data/work", true},
        {"/data/Work/x", "/data/impex", "/data/work", true}, // the file system's own case
        {"/data/work/../out", "/data/impex", "/data/work", true},
        {"/data/out/../work/x", "/data/impex", "/data/work", false},
        {"/data/work/x", "", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xbs::IsExportFolderAllowed(c.folder, c.impex, c.work), c.allowed)
            << c.folder << " | " << c.impex << " | " << c.work;
}

TEST(ExportFolder, LinksAreFollowed)
{
    namespace fs = std::filesystem;
    const std::string root = qvtest::MakeTempDir("links");
    fs::create_directories(root + "/work/Line");
    fs::create_directories(root + "/outside");
    fs::create_directory_symlink(root + "/work/Line", root + "/outside/into");
    fs::create_directory_symlink(root + "/outside", root + "/work/out");
    // A link from outside into the working folder leads inside, and one the other way out.
    EXPECT_FALSE(xbs::IsExportFolderAllowed(root + "/outside/into", "", root + "/work"));
    EXPECT_TRUE(xbs::IsExportFolderAllowed(root + "/work/out", "", root + "/work"));
}
