/*
 * Checks how the version strings are read. They come out as a list of ten fields when taken from
 * the library built with the tests. Files that lack them are refused and leave the list empty.
 * They can also be parsed straight from a section of NUL-separated keys and values.
 */
#include "foundation/base/version_info.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

TEST(VersionInfo, EmbeddedInTheLibrary)
{
    BCStringList out;
    // The stale entry shows that a successful call replaces the list rather than appending to it.
    out.Add("old");
    ASSERT_TRUE(VI_GetVersionInfoStrings(QV_CORIL110_FILE, out));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], "Dalmere");
    EXPECT_EQ(out[2], QV_PROJECT_VERSION);
    EXPECT_EQ(out[3], "coril110");
    EXPECT_EQ(out[6], "libcoril110.so");
    EXPECT_EQ(out[7], "Quorvel-RZ");
    EXPECT_EQ(out[8], QV_PROJECT_VERSION);
}

TEST(VersionInfo, FilesWithout)
{
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/plain.txt", "not a program");
    // The literal is split in two so the hex escape stops after 7F instead of also taking the hex
    // digit E that follows.
    qvtest::WriteFile(dir + "/short", "\x7F"
                                      "ELF");
    for (const std::string& name :
         {dir + "/plain.txt", dir + "/short", dir + "/missing", std::string("/proc/self/exe")}) {
        BCStringList out;
        out.Add("old");
        EXPECT_FALSE(VI_GetVersionInfoStrings(name, out)) << name;
        EXPECT_TRUE(out.empty()) << name;
    }
}

TEST(VersionInfo, OnlyFileVersion)
{
    BCStringList out;
    // The length must be given because the literal holds NULs: eleven letters, a NUL, three
    // characters and a NUL make 16.
    const std::string section("FileVersion\0"
                              "1.2\0",
                              16);
    EXPECT_TRUE(qvbase::ParseVersionInfo(section, out));
    ASSERT_EQ(out.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], i == 2 ? "1.2" : "") << i;
    // A key with an empty value gives false, and the list still has the ten entries of the
    // previous call.
    EXPECT_FALSE(qvbase::ParseVersionInfo(std::string("Comments\0\0", 10), out));
    EXPECT_EQ(out.size(), 10u);
}
