/*
 * Tests that ExportFile changes the named file only at Commit, fails at Open with a reason when
 * the folder is missing, and writes numbers in classic form under any global locale.
 */
#include "impex/common/export_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <string>

TEST(ExportFile, TheFileTakesTheTextAtCommitOnly)
{
    const std::string path = qvtest::MakeTempDir("export") + "/out.txt";
    qvtest::WriteFile(path, "earlier\r\n");
    {
        // Given up before Commit: the earlier file stands whole, no temporary is left.
        qvimpex::ExportFile f;
        ASSERT_TRUE(f.Open(path)) << f.Error();
        // 200000 bytes exceed the 65536-byte block, so some bytes reached the temporary file
        // before the object was destroyed.
        f.Stream() << std::string(200000, 'a');
    }
    EXPECT_EQ(qvtest::ReadFile(path), "earlier\r\n");
    // Only out.txt is left in the folder, so the temporary file went with the object.
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                  std::filesystem::directory_iterator()),
              1);

    qvimpex::ExportFile f;
    ASSERT_TRUE(f.Open(path));
    const std::string big(150000, 'b');
    // 150000 bytes fill two whole blocks, which overflow drains; the rest is drained by Commit.
    f.Stream() << big << "\r\n" << 42 << "\r\n";
    ASSERT_TRUE(f.Commit()) << f.Error();
    EXPECT_EQ(qvtest::ReadFile(path), big + "\r\n42\r\n");
}

TEST(ExportFile, AFolderThatIsNotThereFailsAtOpenWithItsReason)
{
    qvimpex::ExportFile f;
    EXPECT_FALSE(f.Open(qvtest::MakeTempDir("export") + "/gone/out.txt"));
    EXPECT_FALSE(f.Error().empty());
}

namespace
{
// Digits grouped by threes with a comma, as a user's locale may have them.
struct Grouped : std::numpunct<char> {
    // Under this facet, 1234567 would print as "1,234,567" and 2.5 as "2;5".
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_decimal_point() const override { return ';'; }
};
} // namespace

TEST(ExportFile, NumbersKeepTheFileFormWhateverTheGlobalLocale)
{
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new Grouped));
    const std::string path = qvtest::MakeTempDir("export") + "/n.txt";
    {
        qvimpex::ExportFile f;
        ASSERT_TRUE(f.Open(path));
        f.Stream() << 1234567 << " " << 2.5;
        EXPECT_TRUE(f.Commit()) << f.Error();
    }
    // The earlier global locale is put back so the tests that follow run under it.
    std::locale::global(before);
    EXPECT_EQ(qvtest::ReadFile(path), "1234567 2.5");
}
