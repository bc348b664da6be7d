// The adapter's conversion on its own: snapping and numbering checked against cells worked
// out by hand, the written text, the refusals with their physical line numbers, and the
// output file left whole by a failure.
#include "impex/srtadapter/srt_adapter.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "impex/srtadapter/selk_texts.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvselk::AdapterGrid;
using qvselk::AdapterOptions;
using qvselk::SrtAdapter;

namespace
{

// The nine-column header that SRT inputs start with and that the written output is expected to
// begin with.
constexpr const char* kHeader =
    R"("Src_ID","Src_X","Src_Z","Rcv_ID","Rcv_X","Rcv_Z","Obs_Time","Wave_ID","Amplitude")";

// A 10 x 10 rectangle, top at 0, resolution 1 in both directions.
const AdapterGrid kGrid{0.0f, 10.0f, 0.0f, -10.0f, 1.0f, 1.0f, {}};

// One working-table record read back by field position; the time field is not read.
struct Record {
    std::int64_t r, ns, nr;
    double xs, zs, xr, zr;
    std::int64_t kx, kz, w;
};

class SrtAdapterTest : public ::testing::Test
{
  protected:
    // Inputs and outputs use one temporary folder and the working table another. The line formats
    // give the three-decimal positions and four-decimal times seen in the expected text.
    SrtAdapterTest()
        : dir(qvtest::MakeTempDir("selk")), adapter(qvtest::MakeTempDir("selktmp")),
          line(*qvimpex::AdapterSrtLine::Make("%8.3f", "%7.4f"))
    {
    }

    std::string File(const std::string& name, const std::string& text)
    {
        // Writes text under dir and returns the path for use as an input or output.
        const std::string path = dir + "/" + name;
        qvtest::WriteFile(path, text);
        return path;
    }
    // An SRT file: the header, then the data lines with CR LF.
    std::string Srt(const std::vector<std::string>& data, const std::string& name = "in.srt")
    {
        // Each line ends with CR LF, like the output the adapter writes.
        std::string text = std::string(kHeader) + "\r\n";
        for (const auto& l : data)
            text += l + "\r\n";
        return File(name, text);
    }
    std::string Convert(const std::string& in, const std::string& out, AdapterOptions options = {})
    {
        // Every conversion here uses the 10 x 10 grid without a surface.
        return adapter.Convert(in, out, kGrid, options, line);
    }
    // The working table in record order, after the steps up to the source numbering.
    std::vector<Record> NumberSources(const std::string& in, AdapterOptions options = {},
                                      const AdapterGrid& grid = kGrid)
    {
        // Runs the steps up to source numbering one by one, so the table can be read before the
        // receivers and the writing change it.
        std::vector<Record> out;
        EXPECT_EQ(adapter.CreateWorkTable(), "");
        EXPECT_EQ(adapter.ReadInput(in, grid), "");
        EXPECT_EQ(adapter.RenumberPoints(true, grid, options), "") << adapter.Detail();
        auto& t = adapter.WorkTable();
        for (t.First(); !t.Eof(); t.Next())
            out.push_back({t.Fields(0).AsInteger(), t.Fields(1).AsInteger(),
                           t.Fields(2).AsInteger(), t.Fields(3).AsFloat(), t.Fields(4).AsFloat(),
                           t.Fields(5).AsFloat(), t.Fields(6).AsFloat(), t.Fields(8).AsInteger(),
                           t.Fields(9).AsInteger(), t.Fields(10).AsInteger()});
        // Closed again so a later step or Convert starts from a closed table.
        t.Close();
        return out;
    }
    std::vector<std::string> Indexes()
    {
        // Reads the index names from the schema on disk, so a leftover temporary index shows up.
        std::vector<std::string> out;
        for (const auto& i :
             qvdb::ReadTableSchema(adapter.TempFolder(), SharedNames::kAdapterSrtTable).indexes)
            out.push_back(i.name);
        return out;
    }

    std::string dir;
    SrtAdapter adapter;
    qvimpex::AdapterSrtLine line;
};

// Source at (x, z), receiver at (1, -1), time 0.5, wave 0.
std::string At(double x, double z, int wave = 0, double t = 0.5)
{
    // std::to_string writes six decimals, e.g. "0.500000"; the receiver is always at (1, -1).
    return "1," + std::to_string(x) + "," + std::to_string(z) + ",1,1.0,-1.0," + std::to_string(t) +
           "," + std::to_string(wave) + ",0.0";
}

TEST_F(SrtAdapterTest, GainCoarsensTheCellsAndPointsSnapToTheNearestNode)
{
    // dx = (1 x 0.01 + 1) x 1 = 1.01: 0.5 lies below half a cell, 0.51 above it.
    const auto recs = NumberSources(Srt({At(0.0, 0.0), At(0.5, 0.0), At(0.51, 0.0)}));
    ASSERT_EQ(recs.size(), 3u);
    const std::int64_t kx[] = {1, 1, 2};
    const double xs[] = {0.0, 0.0, 1.01};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recs[i].kx, kx[i]) << i;
        EXPECT_NEAR(recs[i].xs, xs[i], 1e-9) << i;
        EXPECT_EQ(recs[i].kz, 1);
        EXPECT_EQ(recs[i].r, static_cast<std::int64_t>(i) + 1);
    }
    EXPECT_EQ(recs[0].ns, recs[1].ns);
    EXPECT_EQ(recs[2].ns, recs[0].ns + 1);
}

TEST_F(SrtAdapterTest, PointsOnTheFarEdgesStayInsideTheRectangle)
{
    // X = 10: the nearest node 10 x 1.01 = 10.1 lies past the right edge, so 9 x 1.01; Z = -10
    // likewise one cell up from -10.1.
    const auto recs = NumberSources(Srt({At(10.0, -10.0), At(10.0, 0.0)}));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].kx, 10);
    EXPECT_NEAR(recs[0].xs, 9.09, 1e-9);
    EXPECT_EQ(recs[0].kz, 10);
    EXPECT_NEAR(recs[0].zs, -9.09, 1e-9);
    EXPECT_EQ(recs[1].kz, 1);
    EXPECT_NEAR(recs[1].zs, 0.0, 1e-12);
}

TEST_F(SrtAdapterTest, RowsHangFromTheSurfaceNotFromTheRectanglesTop)
{
    // The surface falls from (0, 0) to (10, -2) under a rectangle whose top is 5; dx = dz =
    // 1.01. Each point keeps its depth below the surface in whole rows under its new column.
    AdapterGrid grid = kGrid;
    grid.top = 5.0f;
    grid.surfaces = {{{0.0f, 0.0f}, {10.0f, -2.0f}}};
    const struct {
        double x, z;
        double xs, zs;
        std::int64_t kz;
        const char* why;
    } cases[] = {
        {2.4, -0.48, 2.02, -0.404, 1, "on the surface stays on it"},
        {5.0, -4.0, 5.05, -1.01 - 3.03, 4, "three metres down, three rows down"},
        {7.0, -1.0, 7.07, -1.414, 1, "less than half a row above: onto the surface"},
        {1.0, 2.0, 1.01, -0.202 + 2.02, -1, "well above stays above"},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(At(c.x, c.z));
    // Case 1 stays on the surface. In case 3, (-1.4 + 1 + 0.505) / 1.01 floors to 0, which moves
    // it onto the surface at -1.414. In case 4, -1.695 / 1.01 floors to -2, leaving it two rows
    // above with kz = -1.
    const auto recs = NumberSources(Srt(lines), {}, grid);
    ASSERT_EQ(recs.size(), std::size(cases));
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_NEAR(recs[i].xs, cases[i].xs, 1e-6) << cases[i].why;
        EXPECT_NEAR(recs[i].zs, cases[i].zs, 1e-6) << cases[i].why;
        EXPECT_EQ(recs[i].kz, cases[i].kz) << cases[i].why;
    }
}

TEST(AdapterGridTest, TheSurfaceIsTheLowestModelTopUnderTheRectangle)
{
    AdapterGrid grid = kGrid;
    grid.top = 0.5f;
    EXPECT_DOUBLE_EQ(grid.SurfaceZ(3.0), 0.5) << "no model: the rectangle's top";
    grid.surfaces = {{{0.0f, 0.0f}, {10.0f, -2.0f}}, {{0.0f, -1.0f}, {10.0f, 1.0f}}};
    const double expected[][2] = {{-3.0, -1.0}, {0.0, -1.0}, {5.0, -1.0},
                                  {10.0, -2.0}, {7.5, -1.5}, {12.0, -2.0}};
    for (const auto& [x, z] : expected)
        EXPECT_NEAR(grid.SurfaceZ(x), z, 1e-6) << x;
    grid.surfaces = {{{0.0f, 3.0f}, {10.0f, 3.0f}}};
    // A surface above the rectangle is clipped to top.
    EXPECT_DOUBLE_EQ(grid.SurfaceZ(3.0), 0.5) << "never above the rectangle";
}

TEST(AdapterGridTest, AModelTableThatCannotBeReadStopsTheConversion)
{
    const std::string project = qvtest::MakeTempDir("Line");
    // Both folders lack the model table, so neither counts as a model, whatever the case of its
    // name.
    fs::create_directories(project + "/model 2"); // a node without its table yet: no surface
    fs::create_directories(project + "/Model 1");
    AdapterGrid grid = kGrid;
    EXPECT_EQ(grid.LoadSurfaces(project), "");
    EXPECT_TRUE(grid.surfaces.empty());
    // Once a table file exists but cannot be read, the load stops with a reason.
    qvtest::WriteFile(project + "/Model 1/model.db", "not a table");
    EXPECT_NE(grid.LoadSurfaces(project), "");
}

TEST_F(SrtAdapterTest, NumbersRiseByColumnThenByRowFromTheTopFromTheStartingNumber)
{
    // Cells (Kx, Kz): (6, 1), (2, 4), (2, 1), (2, 4) again.
    AdapterOptions o;
    o.firstSource = 7;
    const auto recs =
        NumberSources(Srt({At(5.0, 0.0), At(1.0, -3.0), At(1.0, 0.0), At(1.2, -3.1)}), o);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].ns, 9);
    EXPECT_EQ(recs[1].ns, 8);
    EXPECT_EQ(recs[2].ns, 7);
    EXPECT_EQ(recs[3].ns, 8);
    EXPECT_EQ(recs[1].kz, 4);
    EXPECT_NEAR(recs[1].zs, -3.03, 1e-9);
}

TEST_F(SrtAdapterTest, OnePlaceOneNumberAndOneLinePerWaveSourceAndReceiver)
{
    const std::string in = Srt({
        "5, 4.0,0.0, 3, 8.0,-2.0, 0.25, 21",
        "1, 2.0,0.0, 2, 6.0,-1.0, 0.125, 10",
        "2, 2.3,0.0, 2, 6.0,-1.0, 0.5, 10", // same source cell: dropped as a repeat
        "9, 2.0,0.0, 2, 6.0,-1.0, 0.75, 0",
    });
    const std::string out = dir + "/out.srt";
    AdapterOptions o;
    o.firstSource = 1;
    o.firstReceiver = 100;
    // Sources snap to X 2.02 (from 2.0 and 2.3) and 4.04; receivers snap to 6.06 and 8.08, one and
    // two rows down.
    ASSERT_EQ(Convert(in, out, o), "");
    // Sources: X 2.02 (cell 3) is 1, X 4.04 (cell 5) is 2; receivers: X 6.06 is 100, 8.08 101.
    const std::string expected = std::string(kHeader) + "\r\n" +
                                 "        1      2.020      0.000         100      6.060     "
                                 "-1.010    0.7500     0    0.0\r\n"
                                 "        1      2.020      0.000         100      6.060     "
                                 "-1.010    0.1250    10    0.0\r\n"
                                 "        2      4.040      0.000         101      8.080     "
                                 "-2.020    0.2500    21    0.0\r\n";
    EXPECT_EQ(qvtest::ReadFile(out), expected);
    EXPECT_TRUE(Indexes().empty());
}

TEST_F(SrtAdapterTest, WaveRuleAndFormsOfTheInput)
{
    struct Case {
        std::string name;
        std::string text;
        std::string error;     // "" for success
        std::size_t lines = 0; // data lines written on success
        int wave = 0;          // wave of the first written line
    };
    const std::string h = std::string(kHeader) + "\n";
    // Each case pairs an input with the expected message, or with the number of lines written and
    // the first written wave.
    const std::vector<Case> cases = {
        {"w9.srt", h + At(1, -1, 9), "Illegal wave ID (line 2).", 0, 0},
        {"w14.srt", h + At(1, -1, 10) + "\n" + At(1, -1, 14), "Illegal wave ID (line 3).", 0, 0},
        {"w1234.srt", h + At(1, -1, 1234), "Illegal wave ID (line 2).", 0, 0},
        {"w10.srt", h + At(1, -1, 10), "", 1, 10},
        {"w1233.srt", h + At(1, -1, 1233), "", 1, 1233},
        {"d.#dt", "1 -1 2 -2 0.5\n3 -1 4 -2 0.5\n", "", 2, 0},
        {"d.#DT", "1 -1 2 -2 0.5 7\n", "Input file format error (line 1).", 0, 0},
        {"yb.#yb", "#YB 1\n/ comment\n" + At(1, -1, 11) + "\n", "", 1, 11},
        {"yb2.#yb", "#YB 2\n" + At(1, -1, 11) + "\n", "Input file format error (line 1).", 0, 0},
        {"out.srt", h + At(1, -1) + "\n" + At(10.5, -1),
         "Source or reciever is located beyond "
         "the model bounds (line 3).",
         0, 0},
        {"below.srt", h + At(1, -10.01),
         "Source or reciever is located beyond the model "
         "bounds (line 2).",
         0, 0},
        {"edge.srt", h + At(0, 0) + "\n" + At(10, -10), "", 2, 0},
        {"digit.srw", "1 -1 2 -2 0.5 10\n3 -1 4 -2 0.5 10\n", "", 2, 10},
        {"head.srw", "Sx Sz Rx Rz T W\n1 -1 2 -2 0.5 10\n", "", 1, 10},
        {"bad.srw", "1 -1 2 -2 0.5 x\n", "Error reading input file (line 1).", 0, 0},
        {"empty.srt", h + "\n" + At(1, -1), "Input file is empty.", 0, 0},
        {"short.srt", h + "1,1,1,1,1,1,1", "Input file format error (line 2).", 0, 0},
        {"data.txt", h + At(1, -1), std::string(qvselk::kTextBadExtension), 0, 0},
    };
    for (const auto& c : cases) {
        const std::string in = File(c.name, c.text);
        const std::string out = dir + "/result.srt";
        fs::remove(out);
        // Any refusal must leave no output file at all.
        EXPECT_EQ(Convert(in, out), c.error) << c.name;
        if (!c.error.empty()) {
            EXPECT_FALSE(fs::exists(out)) << c.name;
            continue;
        }
        const std::string text = qvtest::ReadFile(out);
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos;
             at = end + 2)
            lines.push_back(text.substr(at, end - at));
        // One header line plus c.lines data lines, each ended by CR LF.
        ASSERT_EQ(lines.size(), c.lines + 1) << c.name;
        qvimpex::SrtObservation o;
        ASSERT_TRUE(qvimpex::ReadSrtRecord(lines[1], o)) << c.name;
        EXPECT_EQ(o.wave, c.wave) << c.name;
    }
    // A missing input fails at opening, before any line is read.
    EXPECT_EQ(Convert(dir + "/missing.srt", dir + "/result.srt"), "Cannot open input file.");
}

TEST_F(SrtAdapterTest, FailuresLeaveTheEarlierOutputByteForByte)
{
    const std::string out = File("out.srt", "earlier output\r\n");
    std::vector<std::string> data;
    // Fifty records with waves 10, 20 and 30, all inside the grid.
    for (int i = 0; i < 50; ++i)
        data.push_back(At(i % 10, -(i / 10), 10 + 10 * (i % 3)));
    const std::string good = Srt(data, "good.srt");
    data.push_back("1,1.0,-1.0,1,1.0,-1.0,0.5,1x,0.0");
    const std::string bad = Srt(data, "bad.srt");

    EXPECT_EQ(Convert(bad, out), "Error reading input file (line 52).");
    EXPECT_EQ(qvtest::ReadFile(out), "earlier output\r\n");

    adapter.SetWriteFailureAfter(5);
    // The sixth data line fails, and the earlier output must survive unchanged.
    EXPECT_EQ(Convert(good, out), "Error writting output file.");
    EXPECT_EQ(qvtest::ReadFile(out), "earlier output\r\n");
    EXPECT_TRUE(Indexes().empty());
    // No stray temporary file may remain beside the output.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "out.srt" || e.path().extension() == ".srt") << e.path();

    adapter.SetWriteFailureAfter(-1);
    EXPECT_EQ(Convert(good, out), "");
    EXPECT_NE(qvtest::ReadFile(out), "earlier output\r\n");
    // Removing the working table deletes its file from the temporary folder.
    EXPECT_TRUE(adapter.RemoveWorkTable());
    EXPECT_FALSE(fs::exists(adapter.TempFolder() + "/" + SharedNames::kAdapterSrtTable));
}

TEST_F(SrtAdapterTest, TheInputItselfMayBeReplaced)
{
    const std::string in = Srt({At(2.0, 0.0, 10), At(2.3, 0.0, 10)});
    // Output and input are the same file, so the input is read in full before it is replaced.
    ASSERT_EQ(Convert(in, in), "");
    const std::string text = qvtest::ReadFile(in);
    EXPECT_EQ(text.rfind(std::string(kHeader) + "\r\n", 0), 0u);
    // Both records fall in one source cell with the same receiver and wave, so only the header and
    // one data line remain.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

} // namespace
