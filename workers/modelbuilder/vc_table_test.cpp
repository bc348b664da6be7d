// The velocity-column table "vc.db" and the VC text file the data module writes from it.
#include "workers/modelbuilder/trobe_dm.h"
#include "workers/modelbuilder/vc_text.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/settings.h"
#include "model/quasigrid/vcfiler.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Each test gets a fresh temporary folder, a data module working in it, and a VC table that SetUp
// has already created. A failed creation stops the test and prints the module's error text.
class VCTableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = qvtest::MakeTempDir("usrt");
        dm = std::make_unique<TTrobeDM>(folder);
        // With one decimal for x and elevations, 120.0 is written as the header "X = 120.0" and
        // 105.5 as "    105.5" in the expected files below. Velocities come out with two decimals,
        // as in "500.00".
        dm->XFmt = "%6.1f";
        ASSERT_TRUE(dm->CreateVCTable()) << dm->ErrorText();
    }

    // The point count is taken from z, so v must be at least as long as z. Every call appends one
    // record per point under column number c.
    void AddColumn(int c, float x, const std::vector<float>& z, const std::vector<float>& v)
    {
        dm->AppendVC(c, static_cast<int>(z.size()), x, z.data(), v.data());
    }

    std::string folder;
    std::unique_ptr<TTrobeDM> dm;
};

// Only a column's first record carries the X value, and its later records leave FX null. The x
// read back through SelectVC comes from that first record.
TEST_F(VCTableTest, AppendStoresPointsWithXInTheFirstOnly)
{
    AddColumn(4, 250.0f, {100.0f, 80.0f, 40.0f}, {600.0f, 900.0f, 1500.0f});
    qvdb::Table& t = dm->p_tabVC;
    t.Refresh();
    ASSERT_EQ(t.RecordCount(), 3);
    t.First();
    for (int n = 1; n <= 3; ++n, t.Next()) {
        EXPECT_EQ(t.FieldByName("FC").AsInteger(), 4);
        EXPECT_EQ(t.FieldByName("FN").AsInteger(), n);
        EXPECT_EQ(t.FieldByName("FX").IsNull(), n != 1);
    }
    float x = 0.0f;
    dm->SelectVC(4, x);
    EXPECT_FLOAT_EQ(x, 250.0f);
    // After seeding x with TrobeRewind(), NextVCPoint walks the selected column and returns
    // velocity in x and elevation in y. The third point therefore holds 1500 and 40.
    BCFPoint p(TrobeRewind(), 0.0f, 0.0f);
    std::vector<BCFPoint> points;
    while (dm->NextVCPoint(p))
        points.push_back(p);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[2].x, 1500.0f);
    EXPECT_FLOAT_EQ(points[2].y, 40.0f);
}

TEST_F(VCTableTest, ColumnNumbersListInAscendingOrder)
{
    // The list starts non-empty, so the test shows that ListVCNumbers clears it and returns false
    // when the table holds no column.
    std::vector<std::string> list{"stale"};
    EXPECT_FALSE(dm->ListVCNumbers(list));
    EXPECT_TRUE(list.empty());
    for (int c : {7, 3, 12})
        AddColumn(c, 10.0f * c, {50.0f, 20.0f, 0.0f}, {500.0f, 700.0f, 900.0f});
    ASSERT_TRUE(dm->ListVCNumbers(list));
    // Numeric order, not text order: as strings, "12" would sort before "3".
    EXPECT_EQ(list, (std::vector<std::string>{"3", "7", "12"}));
}

TEST_F(VCTableTest, TableOfKilledRunIsEmptiedAndDeletedAtEnd)
{
    AddColumn(1, 0.0f, {1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 3.0f});
    const std::string path = dm->p_tabVC.FilePath();
    {
        // A second run over the same folder while the file stands: it starts empty.
        TTrobeDM next(folder);
        ASSERT_TRUE(next.CreateVCTable()) << next.ErrorText();
        EXPECT_EQ(next.p_tabVC.RecordCount(), 0);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The file is gone once the second module leaves scope, while the first module still exists.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(VCText, LinesPadToNineCharacters)
{
    EXPECT_EQ(VCHeaderLine("120.0"), "X = 120.0");
    EXPECT_EQ(VCPointLine("105.5", "500.00"), "    105.5   500.00");
    // Both fields are exactly nine characters long, so no padding is added and the two values meet
    // with no blank between them.
    EXPECT_EQ(VCPointLine("-12345.67", "12345.67"), "-12345.67 12345.67");
    // A velocity that fills its field keeps a blank in front: the line must still split.
    EXPECT_EQ(VCPointLine("-1.00", "100000.00"), "    -1.00 100000.00");
    // Values longer than nine characters are written whole and never cut.
    EXPECT_EQ(VCPointLine("12345.6789", "123456.78"), "12345.6789 123456.78");
}

// Velocities of six digits before the point read back from the written file, as the lines of
// the old layout still do.
TEST_F(VCTableTest, FastVelocitiesReadBackAndOldLinesStillRead)
{
    // 99999.99 is written as eight characters and still fits in its field. 100000.0 becomes
    // "100000.00", nine characters, which is the first velocity that fills the field and needs the
    // extra blank.
    AddColumn(5, 120.0f, {0.0f, -1.0f}, {99999.99f, 100000.0f});
    const std::string file = folder + "/fast.vc";
    ASSERT_TRUE(dm->WriteVCFile({5}, file)) << dm->ErrorText();
    EXPECT_EQ(qvtest::ReadFile(file), "X = 120.0\r\n"
                                      "      0.0 99999.99\r\n"
                                      "     -1.0 100000.00\r\n");
    const std::string old = folder + "/old.vc";
    qvtest::WriteFile(old, "X = 7.5\r\n    105.5   500.00\r\n-12345.67 12345.67\r\n");
    const struct {
        std::string path;
        float x;
        std::vector<float> z, v;
    } files[] = {{file, 120.0f, {0.0f, -1.0f}, {99999.99f, 100000.0f}},
                 {old, 7.5f, {105.5f, -12345.67f}, {500.0f, 12345.67f}}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        VCFiler reader(f.path, vcoRead);
        ASSERT_TRUE(reader.Opened());
        float x = 0.0f;
        std::vector<float> z, v;
        VCReadPosition pos = vcpStart;
        ASSERT_EQ(reader.ReadNextCol(x, z, v, pos), 0) << "line " << reader.GetLineCount();
        EXPECT_FLOAT_EQ(x, f.x);
        EXPECT_EQ(z, f.z);
        EXPECT_EQ(v, f.v);
    }
}

// Column 3 is selected before the write, and the write asks for the columns in the order 12 then
// 3.
TEST_F(VCTableTest, WrittenFileHoldsColumnsInOrderAsked)
{
    AddColumn(3, 120.0f, {105.5f, 80.0f}, {500.0f, 800.0f});
    AddColumn(12, 300.0f, {110.0f, 90.0f, 60.0f}, {450.0f, 900.0f, 1800.0f});
    float x = 0.0f;
    dm->SelectVC(3, x);
    const std::string file = folder + "/out.vc";
    ASSERT_TRUE(dm->WriteVCFile({12, 3}, file)) << dm->ErrorText();
    EXPECT_TRUE(dm->VCControlsEnabled());
    // After writing, the table is back on column 3: FC is 3 and two records are visible, which are
    // column 3's two points.
    EXPECT_EQ(dm->p_tabVC.FieldByName("FC").AsInteger(), 3);
    EXPECT_EQ(dm->p_tabVC.RecordCount(), 2);

    EXPECT_EQ(qvtest::ReadFile(file), "X = 300.0\r\n"
                                      "    110.0   450.00\r\n"
                                      "     90.0   900.00\r\n"
                                      "     60.0  1800.00\r\n"
                                      "X = 120.0\r\n"
                                      "    105.5   500.00\r\n"
                                      "     80.0   800.00\r\n");

    VCFiler reader(file, vcoRead);
    ASSERT_TRUE(reader.Opened());
    std::vector<float> z, v;
    VCReadPosition pos = vcpStart;
    ASSERT_EQ(reader.ReadNextCol(x, z, v, pos), 0);
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_EQ(z, (std::vector<float>{110.0f, 90.0f, 60.0f}));
    EXPECT_EQ(v, (std::vector<float>{450.0f, 900.0f, 1800.0f}));
    ASSERT_EQ(reader.ReadNextCol(x, z, v, pos), 0);
    EXPECT_FLOAT_EQ(x, 120.0f);
    EXPECT_EQ(z, (std::vector<float>{105.5f, 80.0f}));
    EXPECT_EQ(v, (std::vector<float>{500.0f, 800.0f}));
}

TEST_F(VCTableTest, UnwritableFolderGivesFalse)
{
    AddColumn(3, 120.0f, {105.5f, 80.0f}, {500.0f, 800.0f});
    bool ok = true;
    // A path inside a folder that does not exist must give false with an error text, not an
    // exception. The controls are switched back on in this case as well.
    EXPECT_NO_THROW(ok = dm->WriteVCFile({3}, folder + "/no/such/folder/out.vc"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(dm->ErrorText().empty());
    EXPECT_TRUE(dm->VCControlsEnabled());
}

} // namespace
