/*
 * Checks the text side of the model. VFT text written to a temporary folder is imported into that
 * folder's model table with TCModelImpex in mode 'I'. The table is then exported again in mode 'E'
 * as VFT or DAT, and the VEL, FIX and velocity-column files are written and read back. Most checks
 * compare whole lines split on CRLF, so the expectations fix the field widths, separators and line
 * order. Import failures are checked for both the result code and the line the importer reports.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/dbtables/table.h"
#include "model/quasigrid/grid_fixture.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/model_text.h"
#include "model/quasigrid/vcfiler.h"
#include "tests/support/test_support.h"

using qgtest::Build;
using qgtest::TestGrid;

namespace
{

// VFT lines of a grid of nx verticals at x = 0, 100, ... with nz nodes at z = 0, 10, ...,
// listed vertical by vertical from the lowest node; edit may change a node's z.
std::string Vft(int nx, int nz, float (*edit)(int v, int k, float z) = nullptr)
{
    std::string s;
    for (int v = 0; v < nx; ++v) {
        for (int k = 0; k < nz; ++k) {
            float z = 10.0f * k;
            if (edit) {
                z = edit(v, k, z);
            }
            char buf[128];
            // Numbers are row-major (k * nx + v) while the lines run vertical by vertical, so with
            // nx = 3 vertical 0 is numbered 0, 3, 6, 9. The velocity is 2000 + k, which makes each
            // node's row readable from its value.
            std::snprintf(buf, sizeof buf, "%9d     %12.3f     %12.3f     %12.3f\r\n", k * nx + v,
                          100.0 * v, static_cast<double>(z), 2000.0 + k);
            s += buf;
        }
    }
    return s;
}

struct ImportResult {
    int code;
    int line;
};

// Every import uses spacing 2. The returned line is whatever ImportVFT left in its line argument,
// which the failure cases compare.
ImportResult Import(const std::string& dir, const std::string& text)
{
    const std::string file = dir + "/m.vft";
    qvtest::WriteFile(file, text);
    TCModelImpex imp(file, dir, 'I');
    EXPECT_EQ(imp.stage, 0);
    ImportResult r{0, 0};
    r.code = imp.ImportVFT(2, r.line);
    return r;
}

// A final piece with no CRLF is kept as a line. Text that ends in CRLF adds no empty last line, so
// a count of lines equals the count of records.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t j = text.find("\r\n", i);
        if (j == std::string::npos) {
            out.push_back(text.substr(i));
            break;
        }
        out.push_back(text.substr(i, j - i));
        i = j + 2;
    }
    return out;
}

} // namespace

TEST(ModelText, ImportedVftLoadsAsAGrid)
{
    const std::string dir = qvtest::MakeTempDir("vft");
    const ImportResult r = Import(dir, Vft(3, 4));
    EXPECT_EQ(r.code, 0);
    // Twelve records were read and the reported line is 13.
    EXPECT_EQ(r.line, 13);
    TestGrid g;
    ASSERT_TRUE(g.LoadModelDb(dir, false, 1, false));
    EXPECT_EQ(g.GetNx(), 3);
    EXPECT_EQ(g.GetNz(), 4);
    // Nodes are stored vertical by vertical with Nz = 4, so index 4 + 2 is vertical 1, k = 2,
    // whose velocity is 2000 + 2.
    EXPECT_EQ(g.GetVV()[4 + 2], 2002.0f);
    // Updating a column keeps the fields the import left empty empty.
    std::vector<float> inverted(12, 1900.0f);
    TCModelFiler f(dir, false, 'w');
    f.SetFloatVectPtr(8, &inverted);
    ASSERT_TRUE(f.UpdateFV());
    qvdb::Table t(dir, "model.db");
    t.Open();
    t.Last();
    EXPECT_TRUE(t.Fields(6).IsNull());
    EXPECT_EQ(t.Fields(8).AsFloat(), 1900.0);
    // The last record carries the largest number, 3 * 3 + 2 = 11.
    EXPECT_EQ(t.Fields(0).AsInteger(), 11);
}

TEST(ModelText, ImportFailures)
{
    const std::string dir = qvtest::MakeTempDir("vft");
    const struct {
        std::string text;
        int code, line;
    } cases[] = {
        {Vft(3, 4, [](int, int k, float) { return 30.0f - 10.0f * k; }), 3, 2},
        {Vft(3, 4, [](int v, int, float z) { return v == 1 ? z + 1.0f : z; }), 4, 5},
        {Vft(3, 4, [](int v, int k, float z) { return v == 1 ? 30.0f - 10.0f * k : z; }), 4, 5},
        {"1 0 0 2000\r\n2 0 10 2000\r\n3 0 20 2000\r\n4 0 30 2000\r\n5 0 40 2000\r\n"
         "6 100 0 2000\r\n7 100 10 2000\r\n8 100 20 2000\r\n9 100 30 2000\r\n"
         "10 200 0 2000\r\n11 200 10 2000\r\n12 200 20 2000\r\n",
         -3, 0},
        {"1 0 0 2000\r\n2 0 10\r\n", 5, 2},
        {"1 0 0 2000\r\n2 0 1O 2000\r\n", 5, 3},
        {"", -3, 0},
    };
    for (const auto& c : cases) {
        const ImportResult r = Import(dir, c.text);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
    }
}

TEST(ModelText, ExportsOfTheTable)
{
    const std::string dir = qvtest::MakeTempDir("exp");
    TestGrid g;
    Build(g, 2, 3, 0, 20, 100, 0, 1500);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    const std::string vft = dir + "/out.vft";
    {
        TCModelImpex e(vft, dir, 'E');
        ASSERT_EQ(e.stage, 0);
        EXPECT_EQ(e.GetModelColLength(), 3);
        ASSERT_TRUE(e.ExportVFT(false));
    }
    const auto lines = Lines(qvtest::ReadFile(vft));
    ASSERT_EQ(lines.size(), 6u);
    // The default "%12.3f" is used: the number is 9 wide and every field is preceded by five
    // spaces.
    EXPECT_EQ(lines[0], "        0            0.000            0.000         1500.000");
    std::vector<int> numbers;
    for (const std::string& l : lines) {
        numbers.push_back(std::stoi(l));
    }
    // The lines run vertical by vertical and carry the row-major numbers k * nx + v, so vertical 0
    // holds 0, 2 and 4.
    EXPECT_EQ(numbers, (std::vector<int>{0, 2, 4, 1, 3, 5}));
    // The exported file imports back into the same table.
    const std::string other = qvtest::MakeTempDir("exp");
    EXPECT_EQ(Import(other, qvtest::ReadFile(vft)).code, 0);
    const std::string dat = dir + "/out.dat";
    {
        TCModelImpex e(dat, dir, 'E');
        ASSERT_TRUE(e.ExportDAT(true));
    }
    const auto dl = Lines(qvtest::ReadFile(dat));
    // One header line plus one line per record.
    ASSERT_EQ(dl.size(), 7u);
    EXPECT_EQ(dl[0], "\"X\",\"Z\",\"V\"");
    // With inverted set, the V field is 0.000 although every velocity is 1500, so the flag selects
    // a column that holds zero here.
    EXPECT_EQ(dl[1], "       0.000,          0.000,          0.000");
    // Any mode other than 'E' or 'I' gives stage 2.
    TCModelImpex bad(dat, dir, 'X');
    EXPECT_EQ(bad.stage, 2);
    // A table whose verticals cannot be told apart is not exported (no division by zero), and
    // the file that was there stays as it was.
    const std::string flat = qvtest::MakeTempDir("exp");
    EXPECT_EQ(Import(flat, "1 5 0 2000\r\n2 5 10 2000\r\n3 5 20 2000\r\n4 5 30 2000\r\n").code, -3);
    qvtest::WriteFile(flat + "/flat.vft", "kept\r\n");
    {
        TCModelImpex e(flat + "/flat.vft", flat, 'E');
        EXPECT_EQ(e.GetModelColLength(), 0);
        EXPECT_FALSE(e.ExportVFT(false));
    }
    EXPECT_EQ(qvtest::ReadFile(flat + "/flat.vft"), "kept\r\n");
    // The reasons of a table that cannot be opened and of a file that cannot be written.
    qvtest::WriteFile(flat + "/model.db", "not a table");
    std::string why;
    TCModelImpex broken(flat + "/out.dat", flat, 'E', &why);
    EXPECT_EQ(broken.stage, 1);
    EXPECT_FALSE(why.empty());
    why.clear();
    // An output file that cannot be opened leaves the stage at 0 and only fills the reason, which
    // names the missing folder. The export itself then fails.
    TCModelImpex nowhere(dir + "/no/out.dat", dir, 'E', &why);
    EXPECT_EQ(nowhere.stage, 0);
    EXPECT_NE(why.find(dir + "/no"), std::string::npos) << why;
    EXPECT_FALSE(nowhere.ExportDAT(false));
}

TEST(ModelText, ExportsTakeTheNumberFormatGiven)
{
    const std::string dir = qvtest::MakeTempDir("exp");
    TestGrid g;
    Build(g, 2, 3, 0, 20, 100, 0, 1500);
    ASSERT_TRUE(g.SaveModelDb(dir, false, 1));
    const std::string vft = dir + "/out.vft";
    const std::string dat = dir + "/out.dat";
    {
        TCModelImpex e(vft, dir, 'E');
        // Only one float conversion is taken; a refused text leaves the format as it was.
        for (const char* refused : {"%8d", "%8.3f%s", "x%8.3f", "", "%8.3e", "%123.3f"}) {
            EXPECT_FALSE(e.SetNumberFormat(refused)) << refused;
        }
        EXPECT_TRUE(e.SetNumberFormat("%9.2f"));
        ASSERT_TRUE(e.ExportVFT(false));
    }
    {
        TCModelImpex e(dat, dir, 'E');
        EXPECT_TRUE(e.SetNumberFormat("%8.3f"));
        // The refused "%5.2s" leaves "%8.3f" in force, as the DAT lines below show.
        EXPECT_FALSE(e.SetNumberFormat("%5.2s"));
        ASSERT_TRUE(e.ExportDAT(false));
    }
    const auto lines = Lines(qvtest::ReadFile(vft));
    ASSERT_EQ(lines.size(), 6u);
    // "%9.2f" applies to x, z and velocity alike, while the record number keeps its 9-wide integer
    // field.
    EXPECT_EQ(lines[0], "        0          0.00          0.00       1500.00");
    EXPECT_EQ(lines[5], "        5        100.00         20.00       1500.00");
    const auto dl = Lines(qvtest::ReadFile(dat));
    ASSERT_EQ(dl.size(), 7u);
    // Each field after the first follows a comma and three spaces, at any width.
    EXPECT_EQ(dl[1], "   0.000,      0.000,   1500.000");
    EXPECT_EQ(dl[6], " 100.000,     20.000,   1500.000");
    // The narrower file reads back into the same table.
    EXPECT_EQ(Import(qvtest::MakeTempDir("exp"), qvtest::ReadFile(vft)).code, 0);
}

TEST(ModelText, VelocityGridAndFixFiles)
{
    const std::string dir = qvtest::MakeTempDir("vel");
    TestGrid g;
    Build(g, 2, 3, 0, 20, 100, 0, 1500);
    // With Nz = 3, node 2 is the top node of vertical 0.
    g.V()[2] = 1234.5f;
    ASSERT_TRUE(SaveVelocityToVELfile(dir + "/m.vel", &g));
    const auto lines = Lines(qvtest::ReadFile(dir + "/m.vel"));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "V");
    EXPECT_EQ(lines[1], "2");
    EXPECT_EQ(lines[2], "3");
    EXPECT_EQ(lines[4], "0.000       ");
    // The line holding the changed node lists both verticals' values side by side, nine characters
    // each.
    EXPECT_EQ(lines[10], "  1234.50  1500.00");
    EXPECT_FALSE(SaveVelocityToVELfile(dir + "/no/m.vel", &g));

    TestGrid f;
    Build(f, 4, 3, 0, 20, 30, 0, 2500);
    // No fixed node gives 1, and the file reads back empty.
    EXPECT_EQ(SaveConstraintsToFIXfile(dir + "/m.fix", &f, "%8.1f"), 1);
    EXPECT_EQ(qvtest::ReadFile(dir + "/m.fix"), "");
    // Node 5 is the top node of the second vertical.
    f.F()[5] |= kNodeFixed;
    std::string why;
    // An unwritable folder gives -1 and a reason naming that folder.
    EXPECT_EQ(SaveConstraintsToFIXfile(dir + "/no/m.fix", &f, "%8.1f", &why), -1);
    EXPECT_NE(why.find(dir + "/no"), std::string::npos) << why;
    ASSERT_EQ(SaveConstraintsToFIXfile(dir + "/m.fix", &f, "%8.1f"), 0);
    EXPECT_EQ(qvtest::ReadFile(dir + "/m.fix"), "1           10     2500.0\r\n");
    // A format that is not one number conversion is not handed to printf.
    ASSERT_EQ(SaveConstraintsToFIXfile(dir + "/m.fix", &f, "%s%n"), 0);
    // "%s%n" is not a number format, so the value is written as the shortest decimal that reads
    // back: 2500.
    EXPECT_EQ(qvtest::ReadFile(dir + "/m.fix"), "1           10   2500\r\n");
    // A link in the file's place stays a link: the file it names is replaced.
    ASSERT_EQ(::symlink("m.fix", (dir + "/link.fix").c_str()), 0);
    ASSERT_EQ(SaveConstraintsToFIXfile(dir + "/link.fix", &f, "%8.1f"), 0);
    struct stat st;
    ASSERT_EQ(::lstat((dir + "/link.fix").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(qvtest::ReadFile(dir + "/m.fix"), "1           10     2500.0\r\n");

    // New files get rw-r--r-- whatever else the umask would let through, as the suite's text
    // files always have.
    const mode_t mask = ::umask(002);
    // A umask of 002 would allow group write, yet both files are expected to be 0644.
    const bool velSaved = SaveVelocityToVELfile(dir + "/new.vel", &g);
    const int fixSaved = SaveConstraintsToFIXfile(dir + "/new.fix", &f, "%8.1f");
    ::umask(mask);
    ASSERT_TRUE(velSaved);
    ASSERT_EQ(fixSaved, 0);
    for (const char* name : {"/new.vel", "/new.fix"}) {
        ASSERT_EQ(::stat((dir + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
    }
}

// The value of a fix line is written through the project's velocity format, a whole-number
// format included, and never in exponent form, which the inversion's reader refuses.
TEST(ModelText, FixValuesFollowTheVelocityFormat)
{
    const std::string dir = qvtest::MakeTempDir("fixfmt");
    TestGrid f;
    Build(f, 4, 3, 0, 20, 30, 0, 2500);
    f.F()[5] |= kNodeFixed;
    struct Case {
        const char* format;
        float velocity;
        const char* value;
    };
    // 2500.6 rounds to 2501 and 1499.5 rounds to 1500. 3e20 lies beyond a 64-bit integer, so it is
    // written as that type's largest value. Under "%s%n", 12345678 is written in full without an
    // exponent, and 1234.56f reads back from "1234.56".
    const Case cases[] = {
        {"%5d", 2500.6f, " 2501"},
        {"%d", 1499.5f, "1500"},
        {"%+d", 2500.0f, "+2500"},
        {"%-6d", 3.0f, "3     "},
        {"%d", 12345678.0f, "12345678"},
        {"%d", 3e20f, "9223372036854775807"}, // the integer is range-limited
        {"%8.1f", 2500.0f, "  2500.0"},
        {"%07.2f", 3.14159f, "0003.14"},
        {"%s%n", 2500.0f, "2500"}, // no number conversion: the value in full
        {"%s%n", 12345678.0f, "12345678"},
        {"%s%n", 1234.56f, "1234.56"},
    };
    for (const Case& c : cases) {
        f.V()[5] = c.velocity;
        ASSERT_EQ(SaveConstraintsToFIXfile(dir + "/m.fix", &f, c.format), 0) << c.format;
        EXPECT_EQ(qvtest::ReadFile(dir + "/m.fix"),
                  std::string("1           10   ") + c.value + "\r\n")
            << c.format << " " << c.velocity;
    }
}

TEST(VelocityColumns, AppendAndReadBack)
{
    const std::string file = qvtest::MakeTempDir("vc") + "/cols.vc";
    {
        VCFiler w(file, vcoAppend);
        ASSERT_TRUE(w.Opened());
        // A column needs as many velocities as z values and at least one of each, so the next two
        // calls are refused.
        EXPECT_TRUE(w.AppendCol(250.0f, {100.0f, 50.0f}, {2000.0f, 2500.12345f}));
        EXPECT_FALSE(w.AppendCol(300.0f, {1, 2, 3}, {1, 2}));
        EXPECT_FALSE(w.AppendCol(300.0f, {}, {}));
    }
    {
        // A second append opening adds after the column already in the file.
        VCFiler w(file, vcoAppend);
        EXPECT_TRUE(w.AppendCol(-12.5f, {30.0f}, {1800.0f}));
    }
    // The first column opens with its x in three decimals, followed by CR.
    EXPECT_EQ(qvtest::ReadFile(file).substr(0, 10), "X=250.000\r");
    {
        std::string why;
        // The folder under the file's path does not exist, so the filer stays unopened, gives a
        // reason, and refuses appends.
        VCFiler w(file + ".d/cols.vc", vcoAppend, &why);
        EXPECT_FALSE(w.Opened());
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(w.AppendCol(300.0f, {1}, {1}));
    }
    VCFiler r(file, vcoRead);
    ASSERT_TRUE(r.Opened());
    float x = 0;
    std::vector<float> z, v;
    VCReadPosition pos = vcpStart;
    // 0 is success. The position is vcpWithin after the first column and vcpEnd after the last.
    ASSERT_EQ(r.ReadNextCol(x, z, v, pos), 0);
    EXPECT_EQ(pos, vcpWithin);
    EXPECT_EQ(x, 250.0f);
    EXPECT_EQ(z, (std::vector<float>{100, 50}));
    EXPECT_EQ(v, (std::vector<float>{2000, 2500.124f})); // the float 2500.12345 prints .124
    ASSERT_EQ(r.ReadNextCol(x, z, v, pos), 0);
    EXPECT_EQ(pos, vcpEnd);
    EXPECT_EQ(x, -12.5f);
    EXPECT_EQ(v, (std::vector<float>{1800}));
}

TEST(VelocityColumns, ReadErrors)
{
    const std::string dir = qvtest::MakeTempDir("vc");
    const struct {
        const char* text;
        int code, line;
    } cases[] = {
        {"100 2000\r\n", 1, 1},
        {"X=0\r\n100 2000\r\n50 2000\r\n50 2000\r\n", 2, 4},
        {"X=0\r\n100 2000\r\n50 0\r\n", 3, 3},
        {"X=0\r\nX=10\r\n100 2000\r\n", 1, 2},
        {"X=0\r\n100\r\n", 1, 2},
        {"X=abc\r\n100 2000\r\n", 1, 1},
        {"X=0\r\n100 2000,5\r\n", 0, 2},
    };
    for (const auto& c : cases) {
        const std::string file = dir + "/c.vc";
        qvtest::WriteFile(file, c.text);
        VCFiler r(file, vcoRead);
        float x;
        std::vector<float> z, v;
        VCReadPosition pos = vcpStart;
        EXPECT_EQ(r.ReadNextCol(x, z, v, pos), c.code) << c.text;
        EXPECT_EQ(r.GetLineCount(), c.line) << c.text;
    }
    // A file that does not exist leaves the reader unopened.
    VCFiler missing(dir + "/none.vc", vcoRead);
    EXPECT_FALSE(missing.Opened());
}
