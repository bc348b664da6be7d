/*
 * Tests MG point-line parsing, the two readers and the writer. Each reader case writes its bytes
 * to a fresh file with WriteMG, then checks every status field and the points it got back. The
 * output vectors start with one dummy entry, so a successful read also shows that the reader
 * cleared them. The last test round-trips writer output through both readers at the editor and
 * evaluator widths.
 */
#include "model/project/mg_curves.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Short aliases keep each case on one line of the tables.
constexpr TCMGItems kLoose = TCMGItems::kAtLeastThree;
constexpr TCMGItems kExact = TCMGItems::kExactlyThree;

std::string WriteMG(const std::string& bytes)
{
    // The counter gives every call its own file name, so no case reads another case's bytes.
    static int n = 0;
    const std::string path = qvtest::MakeTempDir("mg") + "/c" + std::to_string(++n) + ".mg";
    qvtest::WriteFile(path, bytes);
    return path;
}

std::vector<BCFPoint> Points(std::initializer_list<std::pair<float, float>> xz)
{
    std::vector<BCFPoint> out;
    for (const auto& [x, z] : xz)
        out.push_back(FPoint(x, z));
    return out;
}

void ExpectPoints(const std::vector<BCFPoint>& got, const std::vector<BCFPoint>& want,
                  const std::string& what)
{
    // ASSERT stops here before the loop can index past the shorter vector. The exact float
    // comparison holds because the expected and parsed values come from the same decimal text
    // rounded to float.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
    }
}

} // namespace

TEST(MGCurves, PointLines)
{
    struct Case {
        const char* line;
        TCMGItems items;
        bool ok;
        int curve;
        float x, z;
    };
    // Examples: "1;2;3" fails because a semicolon is no separator and the line is one item.
    // "1,2,5,0" is four items in exact mode because the decimal comma splits 5,0. "+4 1e3 -2.5e-1"
    // shows that signs and exponents are accepted.
    const Case cases[] = {
        {"2  5.0\t7.0", kLoose, true, 2, 5.0f, 7.0f},
        {"1,125.500,-3.25", kLoose, true, 1, 125.5f, -3.25f},
        {"1,         125.5,       -3.25", kLoose, true, 1, 125.5f, -3.25f},
        {" ,1,,\t2 , 3, ", kLoose, true, 1, 2.0f, 3.0f},
        {"+4 1e3 -2.5e-1", kLoose, true, 4, 1000.0f, -0.25f},
        {"1,2,3,4", kLoose, true, 1, 2.0f, 3.0f},
        {"1,2,3,4", kExact, false, 0, 0, 0},
        {"1,2,3", kExact, true, 1, 2.0f, 3.0f},
        {"1;2;3", kLoose, false, 0, 0, 0},
        {"1,2", kLoose, false, 0, 0, 0},
        {"1,a,2", kLoose, false, 0, 0, 0},
        {"1,2,b", kLoose, false, 0, 0, 0},
        {"1.5,2,3", kLoose, false, 0, 0, 0},
        {"1,2,5,0", kExact, false, 0, 0, 0}, // a decimal comma splits the number
        {"1,2;3", kLoose, false, 0, 0, 0},
        {"", kLoose, false, 0, 0, 0},
    };
    for (const Case& t : cases) {
        const auto p = MG_ParsePointLine(t.line, t.items);
        // The line is printed in quotes so leading and trailing blanks are visible when a case
        // fails.
        ASSERT_EQ(p.has_value(), t.ok) << '"' << t.line << '"';
        if (!p)
            continue;
        EXPECT_EQ(p->Curve, t.curve) << t.line;
        EXPECT_EQ(p->X, t.x) << t.line;
        EXPECT_EQ(p->Z, t.z) << t.line;
    }
}

TEST(MGCurves, ReadOneCurve)
{
    const std::string header = "\"Curve #\", \"X\", \"Z\"\r\n";
    struct Case {
        std::string name, bytes;
        int wanted;
        TCMGError error;
        int line, curve;
        std::vector<BCFPoint> points;
    };
    // Line numbers count the header as 0. "bad line before the curve" fails at 2, the "1;1;1"
    // line, even though curve 2 lies after it. "lines after the curve are not read" passes despite
    // the bad "1,zz" after curve 2 has ended.
    const std::vector<Case> cases = {
        {"second of two curves", header + "1,0,0\r\n1,1,1\r\n2  5.0\t7.0\r\n2,6,8\r\n", 2,
         TCMGError::kNone, 0, 0, Points({{5, 7}, {6, 8}})},
        {"ends at another number", header + "1,0,0\r\n1,1,1\r\n2,5,7\r\n1,9,9\r\n", 1,
         TCMGError::kNone, 0, 0, Points({{0, 0}, {1, 1}})},
        {"ends at an empty line", header + "1,0,0\r\n\r\n1,9,9\r\n", 1, TCMGError::kNone, 0, 0,
         Points({{0, 0}})},
        {"ends at a blank line", header + "1,0,0\r\n   \r\n1,9,9\r\n", 1, TCMGError::kNone, 0, 0,
         Points({{0, 0}})},
        {"header only", header, 1, TCMGError::kCurveMissing, 0, 1, {}},
        {"empty header", "\r\n1,0,0\r\n", 1, TCMGError::kFormat, 0, 0, {}},
        {"empty file", "", 1, TCMGError::kFormat, 0, 0, {}},
        {"curve 3 of curves 1, 2",
         header + "1,0,0\r\n2,0,1\r\n",
         3,
         TCMGError::kCurveMissing,
         0,
         3,
         {}},
        {"an empty line ends the search",
         header + "1,0,0\r\n\r\n3,0,1\r\n",
         3,
         TCMGError::kCurveMissing,
         0,
         3,
         {}},
        {"bad line before the curve",
         header + "1,0,0\r\n1;1;1\r\n2,0,1\r\n",
         2,
         TCMGError::kFormat,
         2,
         0,
         {}},
        {"bad line inside the curve",
         header + "1,0,0\r\n2,0,1\r\n2,1,1\r\n2,x,1\r\n",
         2,
         TCMGError::kFormat,
         4,
         0,
         {}},
        {"lines after the curve are not read", header + "2,0,1\r\n1,0,0\r\n1,zz\r\n", 2,
         TCMGError::kNone, 0, 0, Points({{0, 1}})},
        {"fourth item ignored", header + "1,0,0,extra\r\n", 1, TCMGError::kNone, 0, 0,
         Points({{0, 0}})},
        {"LF ends and no last line end", "h\n7 1.5 2.5\n7 2.5 3.5", 7, TCMGError::kNone, 0, 0,
         Points({{1.5f, 2.5f}, {2.5f, 3.5f}})},
        // A header in the old code page is not interpreted.
        {"Windows-1251 header", "\xCA\xF0\xE8\xE2\xE0\xFF\r\n1,0,0\r\n", 1, TCMGError::kNone, 0, 0,
         Points({{0, 0}})},
    };
    for (const Case& t : cases) {
        // The dummy point (-1,-1) would make the size check fail if the reader did not clear
        // points.
        std::vector<BCFPoint> points = Points({{-1, -1}});
        const TCMGStatus s = MG_ReadCurve(WriteMG(t.bytes), t.wanted, points);
        EXPECT_EQ(s.Error, t.error) << t.name;
        EXPECT_EQ(s.Line, t.line) << t.name;
        EXPECT_EQ(s.Curve, t.curve) << t.name;
        EXPECT_EQ(s.Ok(), t.error == TCMGError::kNone) << t.name;
        if (s.Ok())
            ExpectPoints(points, t.points, t.name);
    }

    std::vector<BCFPoint> points = Points({{-1, -1}});
    // A missing file gives kOpenRead and still leaves points empty.
    const TCMGStatus s = MG_ReadCurve(qvtest::MakeTempDir("mgnone") + "/none.mg", 1, points);
    EXPECT_EQ(s.Error, TCMGError::kOpenRead);
    EXPECT_TRUE(points.empty());
    // A folder in place of the file also counts as an open/read failure.
    EXPECT_EQ(MG_ReadCurve(qvtest::MakeTempDir("mgdir"), 1, points).Error, TCMGError::kOpenRead);
    EXPECT_EQ(MG_ReadCurve(WriteMG("h\r\n1,0,0,1\r\n"), 1, points, kExact).Line, 1);
}

TEST(MGCurves, ReadAllCurves)
{
    const std::string header = "\"Curve #\", \"X\", \"Z\"\r\n";
    const std::string wire = header + "0,0,10\r\n0,100,10\r\n1 0 5\r\n1\t50\t4\r\n1,100,5\r\n";
    struct Case {
        std::string name, bytes;
        TCMGItems items;
        TCMGError error;
        int line;
        std::vector<int> numbers, firstLines, sizes;
    };
    const std::vector<Case> cases = {
        {"wireframe", wire, kExact, TCMGError::kNone, 0, {0, 1}, {1, 3}, {2, 3}},
        {"empty last line", wire + "\r\n", kExact, TCMGError::kNone, 0, {0, 1}, {1, 3}, {2, 3}},
        {"empty line inside",
         header + "0,0,10\r\n\r\n1,0,5\r\n",
         kExact,
         TCMGError::kFormat,
         2,
         {},
         {},
         {}},
        {"two empty last lines", wire + "\r\n\r\n", kExact, TCMGError::kFormat, 6, {}, {}, {}},
        {"loose: an empty line ends the data",
         header + "0,0,10\r\n\r\n1,0,5\r\n",
         kLoose,
         TCMGError::kNone,
         0,
         {0},
         {1},
         {1}},
        {"a number met again is another curve",
         header + "1,0,0\r\n2,0,0\r\n1,0,0\r\n",
         kExact,
         TCMGError::kNone,
         0,
         {1, 2, 1},
         {1, 2, 3},
         {1, 1, 1}},
        {"fourth item",
         header + "0,0,10\r\n0,1,10,9\r\n",
         kExact,
         TCMGError::kFormat,
         2,
         {},
         {},
         {}},
        {"fourth item, loose",
         header + "0,0,10\r\n0,1,10,9\r\n",
         kLoose,
         TCMGError::kNone,
         0,
         {0},
         {1},
         {2}},
        {"bad line", wire + "2,1\r\n", kExact, TCMGError::kFormat, 6, {}, {}, {}},
        {"empty header", "  \r\n0,0,10\r\n", kExact, TCMGError::kFormat, 0, {}, {}, {}},
        {"header only", header, kExact, TCMGError::kNone, 0, {}, {}, {}},
    };
    for (const Case& t : cases) {
        // The vector starts with one default curve, so an empty result (header only) shows that
        // the reader cleared it.
        std::vector<TCMGCurve> curves(1);
        const TCMGStatus s = MG_ReadCurves(WriteMG(t.bytes), curves, t.items);
        EXPECT_EQ(s.Error, t.error) << t.name;
        EXPECT_EQ(s.Line, t.line) << t.name;
        if (!s.Ok())
            continue;
        ASSERT_EQ(curves.size(), t.numbers.size()) << t.name;
        for (std::size_t i = 0; i < curves.size(); ++i) {
            EXPECT_EQ(curves[i].Number, t.numbers[i]) << t.name << " curve " << i;
            EXPECT_EQ(curves[i].FirstLine, t.firstLines[i]) << t.name << " curve " << i;
            EXPECT_EQ(curves[i].Points.size(), static_cast<std::size_t>(t.sizes[i]))
                << t.name << " curve " << i;
        }
    }

    std::vector<TCMGCurve> curves;
    ASSERT_TRUE(MG_ReadCurves(WriteMG(wire), curves, kExact).Ok());
    // Curve 1 keeps its points in file order, whichever separators each line used.
    ExpectPoints(curves[1].Points, Points({{0, 5}, {50, 4}, {100, 5}}), "base line");
    EXPECT_EQ(MG_ReadCurves(qvtest::MakeTempDir("mgnone") + "/none.mg", curves).Error,
              TCMGError::kOpenRead);
}

TEST(MGCurves, WriterPadsAndEndsLinesWithCrLf)
{
    struct Case {
        int width;
        const char *x, *z;
        std::string line;
    };
    // "125.500" has 7 characters, so width 12 adds 5 blanks and width 13 adds 6; "-3.25" gets 7
    // and 8. A 12-character text gets no padding; longer texts are kept whole and the line just
    // grows.
    const Case cases[] = {
        {12, "125.500", "-3.25", "1,     125.500,       -3.25"},
        {13, "125.500", "-3.25", "1,      125.500,        -3.25"},
        {12, "123456789012", "1", "1,123456789012,           1"},
        {12, "1234567890123.5", "12345678901234", "1,1234567890123.5,12345678901234"},
    };
    for (const Case& t : cases) {
        TCMGWriter w(t.width);
        w.Add(1, t.x, t.z);
        EXPECT_EQ(w.Text(), "\"Curve #\", \"X\", \"Z\"\r\n" + t.line + "\r\n") << t.x;
        EXPECT_EQ(w.PointCount(), 1);
    }
    // With no point the file holds only the header.
    EXPECT_EQ(TCMGWriter(TCMGWriter::kQuibWidth).Text(), "\"Curve #\", \"X\", \"Z\"\r\n");
}

TEST(MGCurves, WrittenCurvesReadBack)
{
    const std::string dir = qvtest::MakeTempDir("mgw");
    // Both widths must read back the same, because the readers treat runs of blanks and commas as
    // one split.
    for (int width : {TCMGWriter::kEditorWidth, TCMGWriter::kQuibWidth}) {
        TCMGWriter w(width);
        w.Add(1, "125.500", "-3.25");
        w.Add(1, "1234567890123.5", "-0.5"); // wider than the field: kept whole
        w.Add(1, "0", "12345678901234");
        w.Add(2, "7", "8");
        const std::string path = dir + "/w" + std::to_string(width) + ".mg";
        std::string error;
        ASSERT_TRUE(w.Save(path, &error)) << error;
        EXPECT_EQ(qvtest::ReadFile(path), w.Text());

        std::vector<BCFPoint> points;
        ASSERT_TRUE(MG_ReadCurve(path, 1, points).Ok());
        // The large values round to float on both sides, so they compare equal even though floats
        // cannot hold them exactly.
        ExpectPoints(points,
                     Points({{125.5f, -3.25f}, {1234567890123.5f, -0.5f}, {0, 12345678901234.f}}),
                     "curve 1");
        std::vector<TCMGCurve> curves;
        ASSERT_TRUE(MG_ReadCurves(path, curves, kExact).Ok());
        ASSERT_EQ(curves.size(), 2u);
        ExpectPoints(curves[1].Points, Points({{7, 8}}), "curve 2");
    }

    TCMGWriter w(TCMGWriter::kEditorWidth);
    std::string error;
    // Saving into a folder that does not exist fails and leaves a reason in error.
    EXPECT_FALSE(w.Save(dir + "/no/such/folder/x.mg", &error));
    EXPECT_FALSE(error.empty());
}
