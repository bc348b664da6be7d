// Implanting a new line without a window: the curve container, the redefinition at every
// vertical against hand-worked lines, the re-mesh of a rectangular grid along a straight
// curve, the MG and horizon-table sources with their reports, and the dialogs' rules.
#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/implant.h"
#include "foundation/dbtables/table.h"
#include "model/quasigrid/grid_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace sabo;

namespace
{

// 6 verticals x = 0, 20 .. 100; 6 h-lines z = 50 (top), 40 .. 0. The band is the strip of
// cell rows 2 .. 4 (h-line 1 at z 40 stays, h-line 4 at z 10 is the base); h-line 2 (z 30)
// is the line to replace.
struct Band {
    // The grid under test; the constructor builds it and leaves it with a band and a line to
    // replace.
    qgtest::TestGrid g;
    // With top true the band starts at cell row 1 instead of row 2, and InitRemesh gets the same
    // flag.
    explicit Band(bool top = false)
    {
        // 5 cell columns 20 wide and 5 cell rows 10 high.
        qgtest::Build(g, 6, 6, 0.0f, 50.0f, 100.0f, 0.0f, 1500.0f);
        const int nz = g.GetNz();
        // cells of columns 1 .. 5, rows r1 .. r2 from the top (nodes counted from the bottom)
        auto select = [&](int r1, int r2) { g.SetSelected({0, 5, nz - r2, nz - r1}); };
        // The band has to be set up before the line is picked. InitRemesh works on the strip
        // selected here, then the selection narrows to row 3 alone for SetLineToReplace. With nz
        // 6, select(2, 4) selects {0, 5, 2, 4} and select(3, 3) selects {0, 5, 3, 3}.
        select(top ? 1 : 2, 4);
        EXPECT_TRUE(g.InitRemesh(top));
        select(3, 3);
        EXPECT_TRUE(g.SetLineToReplace());
        EXPECT_EQ(g.GetLineToReplace(), 2);
    }
    float Z(int vertical, int hline) const
    {
        return g.GetZZ()[static_cast<std::size_t>(vertical * g.GetNz() + g.GetNz() - 1 - hline)];
    }
};

// The static counter names each file c1.mg, c2.mg and so on, so one case's file is never
// overwritten by the next.
std::string WriteText(const std::string& text)
{
    static int n = 0;
    const std::string path = qvtest::MakeTempDir("mg") + "/c" + std::to_string(++n) + ".mg";
    qvtest::WriteFile(path, text);
    return path;
}

std::string ReadText(const std::string& path)
{
    // Read in binary mode so the \r\n line ends survive for the exact comparison of exported text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// The curve keeps at most one point per column, sorted by column; the bool of Put is stored as
// flag 0 or 1.
TEST(SaboImplantCurve, OnePointAColumnInOrder)
{
    TRemeshCurve c;
    c.Put(3, 2, false);
    c.Put(1, 4, true);
    c.Put(5, 2, false);
    c.Put(3, 7, true); // replaces the point of column 3
    // Columns 1, 3 and 5 remain: the second point of column 3 replaced the first.
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c[0], (TRemeshPoint{1, 4, 1}));
    EXPECT_EQ(c[1], (TRemeshPoint{3, 7, 1}));
    // Find returns the index in column order, or -1 when the column has no point.
    EXPECT_EQ(c.Find(5), 2);
    EXPECT_EQ(c.Find(4), -1);
    c.Erase(3);
    EXPECT_EQ(c.Find(3), -1);
    EXPECT_FALSE(c.EraseRange(2, 2)) << "a band over a single column";
    EXPECT_FALSE(c.EraseRange(2, 4)) << "no point there";
    // After the erase only columns 1 and 5 hold points; the range 0 .. 4 takes column 1, leaving
    // column 5.
    EXPECT_TRUE(c.EraseRange(0, 4));
    EXPECT_EQ(c.Count(), 1);

    TRemeshCurve v;
    v.Put(1, 3, false);
    v.Put(4, 3, false);
    // With 6 verticals the cell columns run 1 .. 5, and a valid curve needs a point in both the
    // first and the last.
    EXPECT_FALSE(CurveValid(v, 6)) << "the last column of cells is 5";
    v.Put(5, 3, false);
    EXPECT_TRUE(CurveValid(v, 6));
    v.Erase(1);
    // Without column 1 the curve is invalid again, so the first column is required as well as the
    // last.
    EXPECT_FALSE(CurveValid(v, 6));
}

TEST(SaboImplantCurve, MenuByState)
{
    // One row per state: the point count, then the expected menu flags in the order of the checks
    // below.
    struct Case {
        int state, n;
        bool edit, down, del, itpl, embed, exp;
    };
    // With no points only editing is offered; with two, interpolation and export are added.
    // Embedding appears only in rsAccepted, and rsRemeshed no longer allows editing.
    const Case cases[] = {
        {rsDefined, 0, 1, 0, 0, 0, 0, 0},  {rsDefined, 2, 1, 0, 0, 1, 0, 1},
        {rsEdit, 5, 1, 1, 1, 0, 0, 0},     {rsInterpolated, 5, 1, 0, 0, 1, 0, 1},
        {rsAccepted, 5, 1, 0, 0, 1, 1, 1}, {rsRemeshed, 5, 0, 0, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const TImplantMenu m = ImplantMenu(c.state, c.n);
        EXPECT_EQ(m.editEnabled, c.edit) << c.state;
        EXPECT_EQ(m.editDown, c.down) << c.state;
        EXPECT_EQ(m.deleteCurve, c.del) << c.state;
        EXPECT_EQ(m.interpolate, c.itpl) << c.state;
        EXPECT_EQ(m.embed, c.embed) << c.state;
        EXPECT_EQ(m.exportCurve, c.exp) << c.state;
    }
}

TEST(SaboImplantMethod, DialogRules)
{
    // Two points: linear interpolation only.
    TMethodRules r = PrepareMethod(2, cmPolynomial, 5);
    EXPECT_EQ(r.method, cmLinear);
    EXPECT_FALSE(r.comboEnabled);
    EXPECT_FALSE(r.spinEnabled);
    // Four points refuse spline approximation; the spin stays as it was.
    r = ChangeMethod(4, cmSplineApprox, 3);
    EXPECT_EQ(r.refusal, sidTooFewPoints);
    EXPECT_EQ(LoadStr(r.refusal), "Not enough curve points to use this method.");
    EXPECT_EQ(r.method, cmLinear);
    EXPECT_FALSE(r.changeSpin);
    // Forty points: polynomial degrees 2 .. 30, joints 1 .. 30.
    r = ChangeMethod(40, cmPolynomial, 99);
    EXPECT_TRUE(r.spinEnabled);
    EXPECT_EQ(r.minimum, 2);
    EXPECT_EQ(r.maximum, 30);
    EXPECT_EQ(r.value, 30);
    EXPECT_EQ(r.note, sidNotePolynomial);
    // Six points allow 1 .. 2 joints for spline approximation, and the 0 passed in is raised to
    // the minimum of 1.
    r = ChangeMethod(6, cmSplineApprox, 0);
    EXPECT_EQ(r.minimum, 1);
    EXPECT_EQ(r.maximum, 2);
    EXPECT_EQ(r.value, 1);
    // cmSpline takes no parameter: the combo stays enabled, the spin is disabled and its value
    // becomes 0, whatever was passed in.
    r = PrepareMethod(6, cmSpline, 4);
    EXPECT_TRUE(r.comboEnabled);
    EXPECT_FALSE(r.spinEnabled);
    EXPECT_EQ(r.value, 0);
}

TEST(SaboImplantMethod, EveryMethodKeepsAStraightLine)
{
    // Nodes and side midpoints on z = 40 - x / 4 at the verticals x = 0 .. 80.
    Band b;
    TRemeshCurve c;
    c.Put(1, 2, false); // (0, 40)
    c.Put(2, 2, true);  // (20, 35)
    c.Put(3, 3, false); // (40, 30)
    c.Put(4, 3, true);  // (60, 25)
    c.Put(5, 4, false); // (80, 20)
    std::vector<float> out;
    for (int method : {cmLinear, cmSpline, cmPolynomial, cmSplineApprox}) {
        // The polynomial degree starts at 2, the minimum the dialog rules allow; the other methods
        // get 1.
        const int prm = method == cmPolynomial ? 2 : 1;
        // 0 means success, and out then holds one z per vertical, 6 here.
        ASSERT_EQ(RedefineCurve(b.g, c, method, prm, out), 0) << method;
        ASSERT_EQ(out.size(), 6u);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], 40.0f - 5.0f * i, 1e-3f) << method;
        EXPECT_EQ(out[5], out[4]) << "the last vertical repeats the one before";
    }
    // A sloped line: the ends of h-line 2 and the midpoint below its last node.
    TRemeshCurve s;
    s.Put(1, 3, false); // (0, 30)
    s.Put(5, 3, true);  // (80, 25)
    // Linear between (0, 30) and (80, 25) has slope -1/16, so z is 28.75 at x 20 and 26.25 at x
    // 60.
    ASSERT_EQ(RedefineCurve(b.g, s, cmLinear, 0, out), 0);
    const float expected[6] = {30.0f, 28.75f, 27.5f, 26.25f, 25.0f, 25.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(i)], expected[i]) << i;
}

TEST(SaboImplantMethod, FullCurveAndLibraryCodes)
{
    // A point in every cell column (n = Nx - 1) on a line of slope 1/8 through the midpoints.
    qgtest::TestGrid g;
    // 41 verticals 10 apart give 40 cell columns, one point for each.
    qgtest::Build(g, 41, 6, 0.0f, 50.0f, 400.0f, 0.0f, 1500.0f);
    // With nz 6 this selects cell rows 1 .. 4 from the top across every column, for a model-top
    // band.
    g.SetSelected({0, 40, g.GetNz() - 4, g.GetNz() - 1});
    ASSERT_TRUE(g.InitRemesh(true));
    TRemeshCurve c;
    for (int v = 1; v <= 40; ++v)
        c.Put(v, v % 2 ? 2 : 3, v % 2 == 0);
    std::vector<float> out;
    for (int method : {cmPolynomial, cmSplineApprox}) {
        // Degrees and joint counts of 2, 9 and 30 are all accepted with 40 points.
        for (int prm : {2, 9, 30}) {
            const int code = RedefineCurve(g, c, method, prm, out);
            ASSERT_EQ(code, 0) << method << " " << prm;
            ASSERT_EQ(out.size(), 41u);
            EXPECT_EQ(out[40], out[39]);
        }
    }
    // Too high a degree for the points is the library's refusal, with its code.
    TRemeshCurve three;
    three.Put(1, 2, false);
    three.Put(20, 2, false);
    three.Put(40, 2, false);
    const int code = RedefineCurve(g, three, cmPolynomial, 5, out);
    EXPECT_NE(code, 0);
    // On a refusal out is left empty, not partly filled.
    EXPECT_TRUE(out.empty());
    // The method is printed as the kind, so cmPolynomial shows as 2, followed by the library's own
    // code.
    EXPECT_EQ(FmtLoadStr(sidCurveError, cmPolynomial, code),
              "Curve representation error.\n(kind = 2, code = " + std::to_string(code) + ") ");
}

TEST(SaboImplantRemesh, StraightCurveMovesKnownNodes)
{
    Band b;
    TRemeshCurve s;
    s.Put(1, 3, false); // (0, 30)
    s.Put(5, 3, true);  // (80, 25)
    std::vector<float> curve;
    ASSERT_EQ(RedefineCurve(b.g, s, cmLinear, 0, curve), 0);
    // The last argument decides the outcome: 1 passes and 9 is refused with sidImplantResolution.
    // After the re-mesh the thinnest layer, at vertical 4, is 7.5.
    ASSERT_EQ(CheckNewCurve(b.g, curve, 1.0f), 0);
    EXPECT_EQ(CheckNewCurve(b.g, curve, 9.0f), sidImplantResolution);
    // DoRemesh takes the new z for every vertical, in vertical order.
    b.g.DoRemesh(curve.data());
    const float zNew[6] = {30.0f, 28.75f, 27.5f, 26.25f, 25.0f, 25.0f};
    for (int v = 0; v < 6; ++v) {
        EXPECT_FLOAT_EQ(b.Z(v, 2), zNew[v]) << v;
        // h-line 3 (z 20) keeps its place between the base (10) and the new line.
        EXPECT_FLOAT_EQ(b.Z(v, 3), 10.0f + 10.0f * (zNew[v] - 10.0f) / 20.0f) << v;
        EXPECT_FLOAT_EQ(b.Z(v, 1), 40.0f);
        EXPECT_FLOAT_EQ(b.Z(v, 4), 10.0f);
        EXPECT_FLOAT_EQ(b.Z(v, 0), 50.0f);
    }

    // A curve that crosses the band's base is refused.
    Band o;
    // z 5 at every vertical lies below the base at z 10.
    std::vector<float> low(6, 5.0f);
    EXPECT_EQ(CheckNewCurve(o.g, low, 1.0f), sidOutOfBand);
    EXPECT_EQ(LoadStr(sidOutOfBand), "Interpolated curve comes out of remeshing band and cannot "
                                     "be used. Build another one.");
}

TEST(SaboImplantMg, ReadsOneCurveIntoTheBand)
{
    Band b;
    struct Case {
        const char* text;
        int wanted;
        bool ok, error;
        const char* message;
        int points;
    };
    const Case cases[] = {
        {"\r\n1,0,30\r\n", 1, false, true, "File format error: line # 0.", 0},
        {"\"Curve #\", \"X\", \"Z\"\r\n1,0,30\r\n2,20,30\r\n", 3, false, true,
         "File does not contain curve # 3.", 0},
        {"h\r\n1;0;30\r\n", 1, false, true, "File format error: line # 1.", 0},
        {"h\r\n1,0,30\r\n2  1.0\t29.0\r\n2,99,31\r\n", 2, true, false,
         "2 points of 2 has been imported. ", 2},
        // z 45 lies above h-line 1, outside the band
        {"h\n1,1,29\n1,40,45\n1,60,31\n", 1, true, false,
         "2 points of 3 has been imported. Lacking points, probably, missed the strip.", 2},
        {"h\n1,1,49\n1,40,45\n", 1, false, false,
         "0 points of 2 has been imported. Lacking points, probably, missed the strip.\nImport "
         "failed.",
         0},
        // two points of one column: the later stays
        {"h\n1,1,29\n1,2,25\n", 1, true, false,
         "1 points of 2 has been imported. Lacking points, probably, missed the strip.", 1},
    };
    for (const Case& c : cases) {
        TRemeshCurve curve;
        // A stale point is planted before each import; the point counts checked below show that a
        // successful read replaces the curve's contents.
        curve.Put(9, 1, false);
        const TImportReport r = ImportMgCurve(b.g, WriteText(c.text), c.wanted, curve);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        // The curve is checked only when the read itself succeeded.
        if (!c.error) {
            EXPECT_EQ(curve.Count(), c.points) << c.text;
        }
    }
    TRemeshCurve curve;
    ImportMgCurve(b.g, WriteText("h\n1,1,29\n1,2,25\n"), 1, curve);
    ASSERT_EQ(curve.Count(), 1);
    // Both rows fall in column 1. The later one, at z 25, is stored as the side midpoint on
    // vertical 0 between z 30 and z 20 rather than as a node.
    const BCFPoint q = b.g.GetRemeshPoint(curve[0].col, curve[0].row, curve[0].flag != 0);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 25.0f) << "the midpoint below h-line 2";
    // A file that cannot be opened gives error and the fixed message, with no point count.
    const TImportReport missing = ImportMgCurve(b.g, "/nonexistent/x.mg", 1, curve);
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(missing.message, "File open/read error.");
}

TEST(SaboImplantMg, WritesPaddedLinesAndReadsThemBack)
{
    Band b;
    TCQV2Project p;
    ASSERT_TRUE(p.SetVarFormat('X', "%7.3f"));
    ASSERT_TRUE(p.SetVarFormat('Z', "%7.3f"));
    TRemeshCurve c;
    c.Put(1, 3, false);
    c.Put(5, 3, true);
    const std::string path = qvtest::MakeTempDir("mgw") + "/out.mg";
    std::string error;
    ASSERT_TRUE(ExportMgCurve(b.g, p, c, path, &error)) << error;
    // Each value is right-aligned in 12 characters after the comma: "0.000" gets 7 spaces and
    // "30.000" gets 6.
    EXPECT_EQ(ReadText(path), "\"Curve #\", \"X\", \"Z\"\r\n"
                              "1,       0.000,      30.000\r\n"
                              "1,      80.000,      25.000\r\n");
    TRemeshCurve back;
    EXPECT_TRUE(ImportMgCurve(b.g, path, 1, back).ok);
    // Reading the file back gives the same column, row and flag for every point.
    EXPECT_EQ(back.Points(), c.Points());

    // Wider than 12 characters: written whole, still read.
    TCQV2Project wide;
    ASSERT_TRUE(wide.SetVarFormat('X', "%16.10f"));
    ASSERT_TRUE(wide.SetVarFormat('Z', "%16.10f"));
    ASSERT_TRUE(ExportMgCurve(b.g, wide, c, path, &error)) << error;
    EXPECT_NE(ReadText(path).find("1,80.0000000000,25.0000000000\r\n"), std::string::npos)
        << ReadText(path);
    EXPECT_TRUE(ImportMgCurve(b.g, path, 1, back).ok);
    EXPECT_EQ(back.Points(), c.Points());

    // A failed write leaves the file as it was.
    const std::string before = ReadText(path);
    // A missing folder makes the export fail and fills the error text.
    EXPECT_FALSE(ExportMgCurve(b.g, p, c, "/nonexistent/dir/x.mg", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(path), before);
    // The extension is replaced, or added when there is none.
    EXPECT_EQ(MgFileName("/a/b/curve.txt"), "/a/b/curve.mg");
    EXPECT_EQ(MgFileName("/a/b/curve"), "/a/b/curve.mg");
}

TEST(SaboImplantSources, HorizonTable)
{
    Band b;
    const std::string dir = qvtest::MakeTempDir("hrz");
    // The same layout the window test uses for a horizon table: point number, x and z.
    qvdb::TableSchema s{"hrzn21.db",
                        {{"FN", qvdb::FieldType::LongInt},
                         {"FX", qvdb::FieldType::Number},
                         {"FZ", qvdb::FieldType::Number}},
                        1,
                        {}};
    qvdb::CreateTableFile(dir, s);
    {
        qvdb::Table t(dir, "hrzn21.db");
        t.Open();
        const qvdb::Value rows[][3] = {{std::int64_t(1), 1.0, 49.0}, {std::int64_t(2), 41.0, 48.0}};
        for (const auto& r : rows)
            t.AppendRecord(r);
        t.Close();
    }
    TRemeshCurve curve;
    TImportReport r = ImportHorizonTable(b.g, dir, "hrzn21.db", curve);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error);
    // Unlike the MG report, the table report adds no strip hint before "Import failed."
    EXPECT_EQ(r.message, "0 points of 2 has been imported. \nImport failed.");
    {
        qvdb::Table t(dir, "hrzn21.db");
        t.Open();
        // A third row at z 29, inside the band, is the one point that gets taken.
        const qvdb::Value row[3] = {std::int64_t(3), 1.0, 29.0};
        t.AppendRecord(row);
        t.Close();
    }
    r = ImportHorizonTable(b.g, dir, "hrzn21.db", curve);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "1 points of 3 has been imported. ");
    // No table was created for wave 11, so opening it is an error, and the message begins with a
    // fixed prefix.
    r = ImportHorizonTable(b.g, dir, "hrzn11.db", curve);
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.message.starts_with("Error opening horizon file. ")) << r.message;

    // Which table the base h-line dialog offers.
    HorVect none;
    // A tomography project is never offered the table and gets no notice.
    EXPECT_FALSE(PrepareBaseSource(pkFATomography, dir, {21}, none, 2).tableOffered);
    EXPECT_TRUE(PrepareBaseSource(pkFATomography, dir, {21}, none, 2).notice.empty());
    // With waves {11, 21} the table of wave 21 is offered, and 1 is that wave's index in the list.
    TBaseSourcePrep p = PrepareBaseSource(pkRZStudy, dir, {11, 21}, none, 2);
    EXPECT_TRUE(p.tableOffered);
    EXPECT_EQ(p.tableWave, 21);
    EXPECT_EQ(p.tableWaveIndex, 1);
    EXPECT_EQ(p.table, "hrzn21.db");
    HorVect used;
    BCHor h;
    h.hline = 4;
    h.id = 2;
    used.push_back(h);
    // Horizon id 2, the last argument, is already used in the model, so the table is withheld and
    // the notice says why.
    p = PrepareBaseSource(pkRZStudy, dir, {21}, used, 2);
    EXPECT_FALSE(p.tableOffered);
    EXPECT_EQ(p.notice, "Horizon Builder file is discovered relating to wave 21. \nThe wave "
                        "refers to horizon 2 that is already used in this model. ");
    // The table's wave 21 is not in the wave list {11}, so only the notice is given.
    p = PrepareBaseSource(pkRZStudy, dir, {11}, none, 2);
    EXPECT_EQ(p.notice, "Horizon Builder file is discovered relating to wave 21. This wave is "
                        "not contained in project wave list.");
}

TEST(SaboImplantSources, HorizonToAdd)
{
    struct Case {
        bool represents, table;
        int id, origin;
    };
    // An h-line that represents no horizon gets id 0 and origin 0. A horizon from the table keeps
    // the wave, 21, as its origin, and one entered by hand gets 1021.
    const Case cases[] = {{false, true, 0, 0}, {true, true, 2, 21}, {true, false, 2, 1021}};
    for (const Case& c : cases) {
        const BCHor h = HorizonToAdd(3, c.represents, 21, c.table);
        EXPECT_EQ(h.hline, 3);
        EXPECT_EQ(h.id, c.id);
        EXPECT_EQ(h.origin, c.origin);
    }
}
