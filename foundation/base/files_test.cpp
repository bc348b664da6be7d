/*
 * Tests the F_ calls against real temporary folders: mask rules, path joining, sizes and times,
 * listings, renaming, clearing, deleting and copying. SetLocalMTime gives a file a known local
 * modification time, and Listed wraps F_GetFileList so whole lists can be compared. Each test
 * makes its own folders with qvtest::MakeTempDir and checks the disk afterwards as well as the
 * return values.
 */
#include "foundation/base/files.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// mktime reads the fields as local time, and tm_isdst = -1 lets it decide whether summer time
// applies. Both the access and the modification time are set to that instant.
void SetLocalMTime(const std::string& path, int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

BCStringList Listed(const std::string& mask, bool withTime = false, bool withSize = false)
{
    BCStringList l;
    F_GetFileList(mask, &l, withTime, withSize);
    return l;
}

} // namespace

TEST(Files, MaskRules)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // The rows cover several rules: "*.*" takes a name without an extension, and "model.*" rejects
    // another stem but takes a bare "model". '?' takes exactly one letter even when it spans
    // several bytes, and case folding reaches beyond ASCII. "*." takes only names without an
    // extension, "." and ".." never match, and stars back-track.
    const Case cases[] = {{"model.db", "*.*", true},
                          {"model", "*.*", true},
                          {"model2.qhz", "model.*", false},
                          {"MODEL.QHZ", "model.*", true},
                          {"model", "model.*", true},
                          {"hrzn12.db", "hrzn*.*", true},
                          {"a.db", "?.db", true},
                          {"ab.db", "?.db", false},
                          {"\xD1\x8F.db", "?.db", true},
                          {"\xD0\x9C.DB", "\xD0\xBC.db", true}, // я; М vs м
                          {"x.txt", "*.", false},
                          {"x", "*.", true},
                          {".", "*", false},
                          {"..", "*.*", false},
                          {"a.b.c", "*.c", true},
                          {"abc", "a*c*", true}};
    for (const Case& c : cases)
        EXPECT_EQ(qvbase::MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(Files, PathNames)
{
    // A separator is added only when missing, separators leading the name are dropped, and an
    // empty folder throws.
    EXPECT_EQ(F_GetPathName("/a", "b.db"), "/a/b.db");
    EXPECT_EQ(F_GetPathName("/a/", "b.db"), "/a/b.db");
    EXPECT_EQ(F_GetPathName("/a", "\\model.db"), "/a/model.db");
    EXPECT_THROW(F_GetPathName("", "b.db"), std::out_of_range);

    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/x.db", "");
    // Components compare without regard to case, and only whole: "model 1" does not hold "model
    // 10".
    EXPECT_TRUE(F_IsInDir("/p/Model 1/x.db", "/P/model 1"));
    EXPECT_FALSE(F_IsInDir("/p/model 10/x.db", "/p/model 1"));
    // A bare name is looked up on disk in the folder.
    EXPECT_TRUE(F_IsInDir("x.db", dir));
    EXPECT_FALSE(F_IsInDir("y.db", dir));
}

TEST(Files, SizesAndTimes)
{
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/t.db", std::string(2500, 'x'));
    SetLocalMTime(dir + "/t.db", 2007, 3, 12, 14, 5);
    EXPECT_EQ(F_GetFileSize(dir + "/t.db"), 2500u);
    EXPECT_EQ(F_GetFileSize(dir + "/missing"), kUnknownFileSize);
    // A folder has no file size.
    EXPECT_EQ(F_GetFileSize(dir), kUnknownFileSize);
    EXPECT_NE(F_GetAvailDiskSpace(dir), kUnknownFileSize);
    // The 2500 bytes plus the 4096-byte margin must fit in the folder's free space.
    EXPECT_TRUE(F_CanCopyFile(dir + "/t.db", dir));
    EXPECT_FALSE(F_CanCopyFile(dir + "/missing", dir));

    TDateTime t = 0;
    // The day count carries the time of day as a fraction, so 14:05 adds 845 / 1440.
    ASSERT_TRUE(F_GetFileTime(dir + "/t.db", t));
    EXPECT_NEAR(t, 39153 + (14 * 60 + 5) / 1440.0, 1e-9); // 12.03.2007 is day 39153
    std::string text = "untouched";
    // On failure the text is left as it was.
    EXPECT_FALSE(F_GetFileTimeStr(dir + "/missing", text));
    EXPECT_EQ(text, "untouched");
    ASSERT_TRUE(F_GetFileTimeStr(dir + "/t.db", text));
    // File times as text put a dot between hours and minutes.
    EXPECT_EQ(text, "12.03.2007 14.05");

    // A creation time can't be set, so only the shape of the text is checked. dir is a folder and
    // succeeds, while t.db is a file and fails.
    EXPECT_TRUE(F_GetDirCreationTime(dir, text));
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d\.\d\d)"))) << text;
    EXPECT_TRUE(F_GetDirCreationTime(dir, t));
    EXPECT_FALSE(F_GetDirCreationTime(dir + "/t.db", t));
}

TEST(Files, FileListings)
{
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/a.db", "");
    qvtest::WriteFile(dir + "/b.dbf", "");
    qvtest::WriteFile(dir + "/c", "");
    fs::create_directory(dir + "/d.db");
    BCStringList l;
    l.Add("kept");
    // Only a.db counts: b.dbf has a longer extension, c has none, and d.db is a folder. "kept"
    // stays because appending does not clear.
    EXPECT_EQ(F_AppendFileList(dir + "/*.db", &l, false, false), 1);
    EXPECT_EQ(l, (StringVect{"kept", "a.db"}));
    // A null list still counts, even with time and size asked for.
    EXPECT_EQ(F_AppendFileList(dir + "/*.db", nullptr, true, true), 1);

    qvtest::WriteFile(dir + "/raytime.db", std::string(2500, 'x'));
    SetLocalMTime(dir + "/raytime.db", 2007, 3, 12, 14, 5);
    qvtest::WriteFile(dir + "/modelBK.db", "");
    qvtest::WriteFile(dir + "/Model.db", "");
    // 2500 bytes gives 2500 / 1024 + 1 = 3 K, and in listings the time uses ':'.
    EXPECT_EQ(Listed(dir + "/raytime.db", true, true)[0], "raytime.db/12.03.2007 14:05/3 K");
    // An empty file lists as 1 K.
    EXPECT_EQ(Listed(dir + "/a.db", false, true)[0], "a.db/1 K");
    // The exclusion after '|' matches "BK" in any case.
    EXPECT_EQ(Listed(dir + "/*.db|bk"), (StringVect{"a.db", "Model.db", "raytime.db"}));
    EXPECT_EQ(Listed(dir + "/*.DB"), (StringVect{"a.db", "Model.db", "modelBK.db", "raytime.db"}));
    // The order ignores case: "c" falls between "b.dbf" and "Model.db".
    EXPECT_EQ(Listed(dir + "/*.*"),
              (StringVect{"a.db", "b.dbf", "c", "Model.db", "modelBK.db", "raytime.db"}));
    // A missing folder lists nothing, and the list is cleared first.
    EXPECT_EQ(F_GetFileList(dir + "/none/*.*", &l, false, false), 0);
    EXPECT_TRUE(l.empty());

    EXPECT_TRUE(F_FileExists(dir + "/*.dbf"));
    EXPECT_FALSE(F_FileExists(dir + "/d.*")); // only a folder matches
    EXPECT_TRUE(F_HasFolderFiles(dir, "model.*"));
    EXPECT_FALSE(F_HasFolderFiles(dir, "*.txt"));
}

TEST(Files, FolderListings)
{
    const std::string dir = qvtest::MakeTempDir();
    fs::create_directory(dir + "/Model 2");
    fs::create_directory(dir + "/model 1");
    fs::create_directory(dir + "/.hidden");
    qvtest::WriteFile(dir + "/file", "");
    BCStringList l;
    l.Add("old");
    // .hidden and the plain file are left out, the order ignores case, and "old" is cleared.
    EXPECT_EQ(F_GetDirList(dir + "/*.*", &l), 2);
    EXPECT_EQ(l, (StringVect{"model 1", "Model 2"}));
    EXPECT_EQ(F_GetDirList(dir + "/*", nullptr), 2);
    // The same list is refilled with names followed by creation times.
    EXPECT_EQ(F_GetDirListEx(dir + "/model*", l), 2);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(model 1/\d\d\.\d\d\.\d{4} \d\d\.\d\d)")))
        << l[0];
    // With no match the count is 0.
    EXPECT_EQ(F_GetDirListEx(dir + "/x*", l), 0);

    EXPECT_TRUE(F_HasSubFolders(dir));
    const std::string empty = qvtest::MakeTempDir();
    // A folder whose name starts with '.' counts neither as a sub-folder nor as content.
    fs::create_directory(empty + "/.git");
    EXPECT_FALSE(F_HasSubFolders(empty));
    EXPECT_TRUE(F_IsFolderEmpty(empty));
    EXPECT_FALSE(F_IsFolderEmpty(dir));
}

TEST(Files, RenameDirectory)
{
    const std::string dir = qvtest::MakeTempDir();
    fs::create_directories(dir + "/P/Model 1");
    // Names equal apart from case are refused, and nothing moves.
    EXPECT_FALSE(F_RenameDirectory(dir + "/P/Model 1", dir + "/p/model 1"));
    EXPECT_TRUE(fs::is_directory(dir + "/P/Model 1"));
    EXPECT_FALSE(fs::exists(dir + "/p"));

    fs::create_directories(dir + "/P/Model 2");
    EXPECT_FALSE(F_RenameDirectory(dir + "/P/Model 1", dir + "/P/Model 2")); // never over
    // Relative paths are refused.
    EXPECT_FALSE(F_RenameDirectory("P/Model 1", "P/Model 3"));
    // A trailing separator on the source is accepted.
    EXPECT_TRUE(F_RenameDirectory(dir + "/P/Model 1/", dir + "/P/Model 3"));
    EXPECT_TRUE(fs::is_directory(dir + "/P/Model 3"));
    EXPECT_FALSE(fs::exists(dir + "/P/Model 1"));
}

TEST(Files, ClearAndDelete)
{
    // This folder is reached only through the link inside dir and must survive every clear.
    const std::string outside = qvtest::MakeTempDir();
    qvtest::WriteFile(outside + "/precious", "x");
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/a.db", "");
    qvtest::WriteFile(dir + "/b", "");
    fs::create_directories(dir + "/sub/deeper");
    qvtest::WriteFile(dir + "/sub/c", "");
    fs::create_directory_symlink(outside, dir + "/link");

    // With filesOnly, sub and link stay: the link resolves to a folder and is listed as one.
    EXPECT_TRUE(F_ClearDirectory(dir, true, true));
    EXPECT_FALSE(fs::exists(dir + "/a.db"));
    EXPECT_FALSE(fs::exists(dir + "/b"));
    EXPECT_TRUE(fs::exists(dir + "/sub/c"));
    EXPECT_TRUE(fs::exists(dir + "/link"));

    // Clearing everything removes sub and link too, and the link goes as a link.
    EXPECT_TRUE(F_ClearDirectory(dir + "/", false, true));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(fs::exists(outside + "/precious")); // the link went, not what it named

    // All three calls refuse an empty path, the root, a root of doubled separators, a relative
    // path and a path with "..".
    for (const std::string& bad : {std::string(), std::string("/"), std::string("//"),
                                   std::string("relative"), dir + "/../x"}) {
        EXPECT_FALSE(F_ClearDirectory(bad, false, true)) << bad;
        EXPECT_FALSE(F_DeleteDirectory(bad, true)) << bad;
        EXPECT_FALSE(F_DeleteFiles(bad.empty() ? bad : bad + "/*")) << bad;
    }
    // A bare mask lies in ".", which is relative, so it is refused.
    EXPECT_FALSE(F_DeleteFiles("*.db"));

    qvtest::WriteFile(dir + "/x.tmp", "");
    qvtest::WriteFile(dir + "/y.TMP", "");
    qvtest::WriteFile(dir + "/z.dat", "");
    // Deleting by mask ignores case, so y.TMP goes too.
    EXPECT_TRUE(F_DeleteFiles(dir + "/*.tmp"));
    EXPECT_EQ(Listed(dir + "/*.*"), (StringVect{"z.dat"}));

    fs::create_directories(dir + "/gone/inner");
    // A trailing separator still deletes the folder itself.
    EXPECT_TRUE(F_DeleteDirectory(dir + "/gone/", false));
    EXPECT_FALSE(fs::exists(dir + "/gone"));
    // Deleting a folder that is already gone fails and touches nothing else.
    EXPECT_FALSE(F_DeleteDirectories(dir + "/gone", true));
    EXPECT_TRUE(fs::exists(dir + "/z.dat"));
}

TEST(Files, Copies)
{
    const std::string src = qvtest::MakeTempDir();
    qvtest::WriteFile(src + "/model.db", "m");
    qvtest::WriteFile(src + "/model.txt", "t");
    fs::create_directories(src + "/sub");
    qvtest::WriteFile(src + "/sub/in", "i");
    const std::string root = qvtest::MakeTempDir();

    // With filesOnly only files are copied, and the missing target folder is created.
    EXPECT_TRUE(F_CopyDirFiles(src, root + "/files", true));
    EXPECT_EQ(qvtest::ReadFile(root + "/files/model.db"), "m");
    EXPECT_FALSE(fs::exists(root + "/files/sub"));
    // The mask picks the entries, so only model.db is copied.
    EXPECT_TRUE(F_CopyDirFiles(src + "/*.db", root + "/dbs", false));
    EXPECT_EQ(Listed(root + "/dbs/*.*"), (StringVect{"model.db"}));
    // Without filesOnly, sub-folders are copied with their contents.
    EXPECT_TRUE(F_CopyDirFiles(src, root + "/all", false));
    EXPECT_EQ(qvtest::ReadFile(root + "/all/sub/in"), "i");

    EXPECT_TRUE(F_CopyDirectory(src, root + "/copy")); // new target: the copy itself
    EXPECT_EQ(qvtest::ReadFile(root + "/copy/sub/in"), "i");
    EXPECT_TRUE(F_CopyDirectory(src, root + "/copy")); // existing target: copied inside
    EXPECT_EQ(qvtest::ReadFile(root + "/copy/" + fs::path(src).filename().string() + "/sub/in"),
              "i");
    EXPECT_FALSE(F_CopyDirectory(src, src + "/sub")); // never into itself
    EXPECT_FALSE(F_CopyDirectory(src + "/missing", root));

    qvtest::WriteFile(root + "/model.db", "old");
    // An existing file of the same name is overwritten.
    EXPECT_TRUE(F_CopyFile(src + "/model.db", root));
    EXPECT_EQ(qvtest::ReadFile(root + "/model.db"), "m");
    EXPECT_FALSE(F_CopyFile(src + "/missing.db", root));
    // Copying a file into its own folder fails and leaves the file unchanged.
    EXPECT_FALSE(F_CopyFile(src + "/model.db", src)); // onto itself
    EXPECT_EQ(qvtest::ReadFile(src + "/model.db"), "m");
}
