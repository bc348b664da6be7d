// The primary-model methods without their dialogs: parameter checks, the corner, VC, VFT and
// MG models stored in a folder and read back as the solvers will read them.
#include "projectmanager/managerdialogs/primary_model.h"

#include "model/quasigrid/equasigrid.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

TModelParamTexts Params(const char* xmin, const char* xmax, const char* zmin, const char* zmax,
                        const char* m, const char* n, const char* v = "1500")
{
    return {xmin, xmax, zmin, zmax, v, v, v, v, m, n};
}

// The model table of the folder as the solvers load it.
BCQuasiGrid Load(const std::string& folder)
{
    BCQuasiGrid g;
    std::string error;
    EXPECT_TRUE(g.LoadModelDb(folder, false, 1, true, &error)) << error;
    return g;
}

struct MGCase {
    const char* name;
    std::string text; // the lines after the header
    std::string message;
};

// Rectangle 0..1000 x -500..0, n = 4: six verticals 200 apart.
TIniModel MGModel()
{
    TIniModel m;
    const TModelParamFault f =
        CheckModelParams(Params("0", "1000", "-500", "0", "2", "4"), TModelDlgKind::kMG, m);
    EXPECT_TRUE(f.Ok()) << f.Message;
    return m;
}

std::string MGFile(const std::string& lines)
{
    const std::string file = qvtest::MakeTempDir("mg") + "/w.mg";
    qvtest::WriteFile(file, "\"Curve #\", \"X\", \"Z\"\r\n" + lines);
    return file;
}

} // namespace

TEST(PrimaryModel, CornerModelGivesItsSizesDistancesAndTable)
{
    TIniModel m;
    const TModelParamFault f =
        CheckModelParams(Params("0", "1000", "-500", "0", "3", "4"), TModelDlgKind::kCorner, m);
    ASSERT_TRUE(f.Ok()) << f.Message;
    EXPECT_EQ(m.Nx, 6);
    EXPECT_EQ(m.Nz, 5);
    EXPECT_TRUE(m.useApexVels);
    EXPECT_EQ(m.domain, BCFRect(0, 0, 1000, -500));

    const std::string folder = qvtest::MakeTempDir("corner");
    TPrimaryModel out;
    const TModelOutcome r = BuildCornerModel(m, folder, out);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_FLOAT_EQ(out.MinDistance.x, 200.0f);
    EXPECT_FLOAT_EQ(out.MinDistance.y, 125.0f);
    EXPECT_EQ(out.Rect, BCFRect(0, 0, 1000, -500));
    EXPECT_EQ(out.VelBounds, FPoint(1500, 1500));
    EXPECT_TRUE(out.Source.empty());
    const BCQuasiGrid g = Load(folder);
    EXPECT_EQ(g.GetNx(), 6);
    EXPECT_EQ(g.GetNz(), 5);
    EXPECT_FLOAT_EQ(g.GetMinDistanceX(), 200.0f);
    EXPECT_FLOAT_EQ(g.GetMinDistanceZ(), 125.0f);
}

TEST(PrimaryModel, CornerVelocitiesGoToTheCornerCellsAndVaryLinearlyBetween)
{
    // Cells stand right of verticals 0..4 and below rows 1..4; a cell's velocity is held by
    // its top-left node. Corner cells: top-left (vertical 0, z 0), top-right (vertical 4,
    // z 0), bottom-left (vertical 0, z -375), bottom-right (vertical 4, z -375).
    TIniModel m;
    const TModelParamTexts t = {"0", "1000", "-500", "0", "1000", "2000", "3000", "4000", "3", "4"};
    ASSERT_TRUE(CheckModelParams(t, TModelDlgKind::kCorner, m).Ok());
    const std::string folder = qvtest::MakeTempDir("corners");
    TPrimaryModel out;
    const TModelOutcome r = BuildCornerModel(m, folder, out);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(out.VelBounds, FPoint(1000, 4000));

    const BCQuasiGrid g = Load(folder);
    ASSERT_EQ(g.GetNx(), 6);
    ASSERT_EQ(g.GetNz(), 5);
    std::vector<float> xs(30), zs(30), vs(30);
    g.CopyModelArrays(xs.data(), zs.data(), vs.data());
    // v(x, z) = top(x) + (bottom(x) - top(x)) (0 - z) / 375, top = 1000 + 1000 x / 800,
    // bottom = 3000 + 1000 x / 800.
    const auto expected = [](double x, double z) { return 1000 + 1.25 * x - 2000 * z / 375; };
    for (int c = 0; c < 6; ++c) {
        for (int row = 0; row < 5; ++row) {
            const auto n = static_cast<std::size_t>(c * 5 + row);
            EXPECT_FLOAT_EQ(xs[n], 200.0f * static_cast<float>(c));
            EXPECT_FLOAT_EQ(zs[n], -500.0f + 125.0f * static_cast<float>(row));
            // The bottom row and the last vertical hold no cell: they repeat their neighbour.
            const double x = 200.0 * std::min(c, 4);
            const double z = -500.0 + 125.0 * std::max(row, 1);
            EXPECT_NEAR(vs[n], expected(x, z), 0.01) << "vertical " << c << " row " << row;
        }
    }
}

TEST(PrimaryModel, KindsFillTheModelAsTheirDialogs)
{
    TIniModel corner, mg, vc;
    const TModelParamTexts t = {"0", "10", "-5", "0", "1000", "2000", "3000", "4000", "3", "4"};
    ASSERT_TRUE(CheckModelParams(t, TModelDlgKind::kCorner, corner).Ok());
    ASSERT_TRUE(CheckModelParams(t, TModelDlgKind::kMG, mg).Ok());
    ASSERT_TRUE(CheckModelParams(t, TModelDlgKind::kVC, vc).Ok());
    EXPECT_EQ(corner.Nz, 5);
    EXPECT_EQ(mg.Nz, 3); // m itself: the wireframe adds the base h-lines
    EXPECT_EQ(vc.Nz, 5);
    EXPECT_EQ(corner.vTopLeft, 1000.0f);
    EXPECT_EQ(corner.vTopRight, 2000.0f);
    EXPECT_EQ(corner.vBottomLeft, 3000.0f);
    EXPECT_EQ(corner.vBottomRight, 4000.0f);
    EXPECT_FALSE(vc.useApexVels);
    EXPECT_EQ(vc.vTopLeft, 0.0f);
}

TEST(PrimaryModel, ParameterFaultsNameTheEditInOrder)
{
    struct Case {
        TModelParamTexts texts;
        int edit;
        const char* message;
    };
    const Case cases[] = {
        {Params("", "1000", "", "0", "3", "4"), mpXmin, "Empty field not allowed."},
        {Params("0", "1000", "-500", "0", "3", "4", "0"), mpVtl, "Zero velocity not allowed."},
        {Params("0", "1000", "-500", "0", "0", "4"), mpM, "Zero m or n not allowed."},
        {Params("0", "1000", "-500", "0", "3", "0"), mpN, "Zero m or n not allowed."},
        {Params("0", "1000", "0", "-500", "3", "4"), mpXmin, "Model rectangular is incorrect."},
        {Params("1000", "0", "-500", "0", "3", "4"), mpXmin, "Model rectangular is incorrect."},
        {Params("0", "-", "-500", "0", "3", "4"), mpXmax,
         "'-' is not a valid floating point value."},
    };
    for (const Case& c : cases) {
        TIniModel m;
        const TModelParamFault f = CheckModelParams(c.texts, TModelDlgKind::kCorner, m);
        EXPECT_EQ(f.Edit, c.edit) << c.message;
        EXPECT_EQ(f.Message, c.message);
    }
}

TEST(PrimaryModel, LeavingACornerFillsOnlyTheEmptyOnes)
{
    TModelParamTexts t = {"0", "1", "0", "1", "1800", "", "", "", "3", "4"};
    FillEmptyCorners(t, mpVtl);
    EXPECT_EQ(t[mpVtr], "1800");
    EXPECT_EQ(t[mpVbl], "1800");
    EXPECT_EQ(t[mpVbr], "1800");
    t[mpVbr] = "2500";
    t[mpVtr] = "";
    FillEmptyCorners(t, mpVbr);
    EXPECT_EQ(t[mpVtr], "2500");
    EXPECT_EQ(t[mpVtl], "1800");
    FillEmptyCorners(t, mpM); // not a corner
    EXPECT_EQ(t[mpVtl], "1800");
}

TEST(PrimaryModel, ImportErrorTextHasTheLineOnlyWhenKnown)
{
    EXPECT_EQ(ImportErrorText("VC", 4, 12),
              "VC import error #4.\nFound when analyzing file line #12.\nSee Help for details.");
    EXPECT_EQ(ImportErrorText("VFT", 9, 0), "VFT import error #9.\nSee Help for details.");
}

TEST(PrimaryModel, VFTImportGivesTheModelOrTheImportersCode)
{
    const std::string dir = qvtest::MakeTempDir("vft");
    // Three verticals, three nodes each, from the bottom up; the velocity grows with x. The
    // cells are owned by the verticals left of them, so the last vertical's value is no cell's.
    std::string text;
    int n = 0;
    for (const int x : {0, 100, 300})
        for (const char* z : {"-100", "-50", "0"})
            text += fmt::format("{} {} {} {}\r\n", n++, x, z, 1500 + 10 * x);
    qvtest::WriteFile(dir + "/good.vft", text);
    TPrimaryModel out;
    TModelOutcome r = ImportVFTModel(dir + "/good.vft", dir, out);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(out.Rect, BCFRect(0, 0, 300, -100));
    EXPECT_FLOAT_EQ(out.MinDistance.x, 100.0f);
    EXPECT_FLOAT_EQ(out.MinDistance.y, 50.0f);
    EXPECT_EQ(out.VelBounds, FPoint(1500, 2500));
    EXPECT_EQ(out.Source, "good.vft");

    qvtest::WriteFile(dir + "/short.vft", "0 0 0 1500\r\n1 0 1 1500\r\n2 1 0 1500\r\n");
    r = ImportVFTModel(dir + "/short.vft", dir, out);
    EXPECT_FALSE(r.Ok);
    // Too few records is the importer's -3, which the user knows as 9; no line to name.
    EXPECT_EQ(r.Message.rfind("VFT import error #9.\nSee Help for details.", 0), 0u) << r.Message;

    // A model table that cannot be opened is the opening's error 1, shown as 7.
    r = ImportVFTModel(dir + "/good.vft", dir + "/good.vft/model", out);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message.rfind("VFT import error #7.\nSee Help for details.", 0), 0u) << r.Message;

    qvtest::WriteFile(dir + "/bad.vft", "0 0 0\r\n");
    r = ImportVFTModel(dir + "/bad.vft", dir, out);
    EXPECT_EQ(r.Message.rfind("VFT import error #5.\nFound when analyzing file line #1.", 0), 0u)
        << r.Message;
}

TEST(PrimaryModel, VCModelTakesTheColumnsVelocities)
{
    const std::string dir = qvtest::MakeTempDir("vc");
    qvtest::WriteFile(dir + "/cols.vc", "X=0\r\n0 1000\r\n-500 3000\r\nX=1000\r\n0 "
                                        "1000\r\n-500 3000\r\n");
    TIniModel m;
    ASSERT_TRUE(
        CheckModelParams(Params("0", "1000", "-500", "0", "3", "4"), TModelDlgKind::kVC, m).Ok());
    TPrimaryModel out;
    const TModelOutcome r = BuildVCModel(m, dir + "/cols.vc", dir, out);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(out.Source, "cols.vc");
    EXPECT_FLOAT_EQ(out.MinDistance.x, 200.0f);
    EXPECT_FLOAT_EQ(out.MinDistance.y, 125.0f);
    // Both columns give v = 1000 - 4 z; every cell holds the law at its top node (z -375 ..
    // 0), so the model's bounds are 1000 and 2500 though the file reaches 3000 at its foot.
    EXPECT_EQ(out.VelBounds, FPoint(1000, 2500));
    const BCQuasiGrid g = Load(dir);
    ASSERT_EQ(g.GetNx(), 6);
    ASSERT_EQ(g.GetNz(), 5);
    std::vector<float> zs(30), vs(30);
    g.CopyModelArrays(nullptr, zs.data(), vs.data());
    for (int c = 0; c < 6; ++c)
        for (int row = 1; row < 5; ++row) {
            const auto n = static_cast<std::size_t>(c * 5 + row);
            EXPECT_NEAR(vs[n], 1000 - 4 * zs[n], 0.01) << "vertical " << c << " row " << row;
        }

    const TModelOutcome missing = BuildVCModel(m, dir + "/none.vc", dir, out);
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Message.rfind("VC import error #", 0), 0u) << missing.Message;
}

TEST(PrimaryModel, MGFaultsAreFoundInTheirOrder)
{
    // Lines count from the header (0); verticals from 1.
    const MGCase cases[] = {
        {"numbering",
         "1,0,-100\r\n1,1000,-100\r\n2,0,-200\r\n2,1000,-200\r\n4,0,-300\r\n"
         "4,1000,-300\r\n",
         "Curve numbering error (line 5)."},
        {"first number", "2,0,-100\r\n2,1000,-100\r\n", "Curve numbering error (line 1)."},
        {"top only", "0,0,-10\r\n0,1000,-20\r\n",
         "Model wireframe cannot consist of the top line only."},
        {"one point", "1,0,-100\r\n2,0,-200\r\n2,1000,-200\r\n",
         "Curve #1 contains only one point."},
        {"equal x", "1,0,-100\r\n1,500,-100\r\n1,500,-150\r\n1,1000,-100\r\n",
         "Point #3 of curve #1 is too close to the previous point."},
        {"outside", "1,0,-100\r\n1,1000,-600\r\n",
         "Point #2 of curve #1 falls outside model rectangle."},
        {"top on top", "0,0,0\r\n0,1000,0\r\n1,0,-100\r\n1,1000,-100\r\n",
         "Model top cannot coincide with model rectangle top."},
        // Curve 2 meets curve 1 at x = 400, the third vertical.
        {"touching", "1,0,-100\r\n1,1000,-100\r\n2,0,-300\r\n2,400,-100\r\n2,1000,-300\r\n",
         "Curve #2 is too close to the previous one at vertical #3."},
        // The last curve lies on the model bottom from x = 600: the bottom counts as a curve.
        {"on the bottom", "1,0,-100\r\n1,1000,-100\r\n2,0,-300\r\n2,600,-500\r\n2,1000,-500\r\n",
         "Curve #2 is too close to the previous one at vertical #4."},
        {"format", "1,0,-100\r\n1,1000;-100\r\n", "Format error in file line #2."},
        {"four items", "1,0,-100,7\r\n1,1000,-100\r\n", "Format error in file line #1."},
        {"empty inside", "1,0,-100\r\n\r\n1,1000,-100\r\n", "Format error in file line #2."},
        {"no points", "", "Format error in file line #1."},
    };
    for (const MGCase& c : cases) {
        TIniModel m = MGModel();
        TMGWireframe wire;
        const TModelOutcome r = MG_CheckWireframe(MGFile(c.text), m, wire);
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_EQ(r.Message, c.message) << c.name;
        EXPECT_EQ(m.Nz, 2) << c.name;
    }
    TIniModel m = MGModel();
    TMGWireframe wire;
    EXPECT_EQ(MG_CheckWireframe("/nonexistent/w.mg", m, wire).Message, "File open/read error.");
    const std::string empty = qvtest::MakeTempDir("mg") + "/e.mg";
    qvtest::WriteFile(empty, "\r\n1,0,-100\r\n1,1000,-100\r\n");
    EXPECT_EQ(MG_CheckWireframe(empty, m, wire).Message, "File open/read error.");
}

TEST(PrimaryModel, MGWireframeMovesTheHLinesOntoTheCurves)
{
    // z = a + b x for the base curve, given by three points; the top a gentle slope.
    const double a = -150;
    const double b = -0.2;
    std::string text = "0,0,-5\r\n0,1000,-15\r\n";
    for (const double x : {0.0, 350.0, 1000.0})
        text += fmt::format("1, {}\t{}\r\n", x, a + b * x);
    TIniModel m = MGModel();
    TMGWireframe wire;
    const std::string file = MGFile(text + "\r\n"); // an empty last line is allowed
    TModelOutcome r = MG_CheckWireframe(file, m, wire);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(m.Nz, 3);
    EXPECT_EQ(wire.BaseCurves, 1);

    const std::string folder = qvtest::MakeTempDir("mgmodel");
    TPrimaryModel out;
    r = BuildMGModel(m, wire, file, folder, out);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(out.Source, "w.mg");
    EXPECT_FLOAT_EQ(out.MinDistance.x, 200.0f);

    const BCQuasiGrid g = Load(folder);
    ASSERT_EQ(g.GetNx(), 6);
    ASSERT_EQ(g.GetNz(), 3);
    std::vector<float> xs(18), zs(18);
    g.CopyModelArrays(xs.data(), zs.data(), nullptr);
    const double tol = 1e-5 * 500;
    double smallest = 1e30;
    for (int i = 0; i < 6; ++i) {
        const double x = 200.0 * i;
        // Row 0 the bottom, row 1 the base h-line, row 2 the top.
        EXPECT_NEAR(zs[static_cast<std::size_t>(i * 3)], -500, tol);
        EXPECT_NEAR(zs[static_cast<std::size_t>(i * 3 + 1)], a + b * x, tol) << "vertical " << i;
        EXPECT_NEAR(zs[static_cast<std::size_t>(i * 3 + 2)], -5 - 0.01 * x, tol);
        smallest = std::min({smallest, zs[static_cast<std::size_t>(i * 3 + 1)] + 500.0,
                             zs[static_cast<std::size_t>(i * 3 + 2)] -
                                 static_cast<double>(zs[static_cast<std::size_t>(i * 3 + 1)])});
    }
    EXPECT_NEAR(out.MinDistance.y, smallest, tol);
}

TEST(PrimaryModel, MGCurvesWithoutATopAreInterpolatedFromTheirStretchedEnds)
{
    // Curve 1 starts at x = 100: its first point is taken to the left side, so the first
    // segment runs from (0, -100) to (500, -200). Curve 2 is z = -300 - 0.12 x.
    const std::string text = "1,100,-100\r\n1,500,-200\r\n1,1000,-100\r\n"
                             "2,0,-300\r\n2,1000,-420\r\n";
    TIniModel m = MGModel();
    TMGWireframe wire;
    const std::string file = MGFile(text);
    TModelOutcome r = MG_CheckWireframe(file, m, wire);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(m.Nz, 4);
    EXPECT_EQ(wire.BaseCurves, 2);

    const std::string folder = qvtest::MakeTempDir("mg2");
    TPrimaryModel out;
    r = BuildMGModel(m, wire, file, folder, out);
    ASSERT_TRUE(r.Ok) << r.Message;
    // The h-lines are 100 apart at the top, 160 apart at x = 400 and 80 above the bottom
    // at x = 1000.
    EXPECT_NEAR(out.MinDistance.y, 80, 1e-3);
    EXPECT_EQ(out.VelBounds, FPoint(1500, 1500));

    const BCQuasiGrid g = Load(folder);
    ASSERT_EQ(g.GetNx(), 6);
    ASSERT_EQ(g.GetNz(), 4);
    std::vector<float> zs(24);
    g.CopyModelArrays(nullptr, zs.data(), nullptr);
    const double curve1[] = {-100, -140, -180, -180, -140, -100};
    for (int i = 0; i < 6; ++i) {
        const auto base = static_cast<std::size_t>(i * 4);
        const double x = 200.0 * i;
        EXPECT_NEAR(zs[base], -500, 1e-3) << i;
        EXPECT_NEAR(zs[base + 1], -300 - 0.12 * x, 1e-3) << i;
        EXPECT_NEAR(zs[base + 2], curve1[i], 1e-3) << i;
        EXPECT_NEAR(zs[base + 3], 0, 1e-3) << i;
    }
}
