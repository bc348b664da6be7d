// The reflector depth evaluator's data module on generated projects: the minimum-offset fill,
// the To operations, Zo through known velocity models, and the two exports.
#include "workers/reflectordepth/quib_dm.h"

#include "foundation/base/number_formats.h"
#include "foundation/dbtables/dbextrz.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using nazlitest::Station;
using nazlitest::TestProject;

struct Row {
    std::int64_t fr, fns, fnr;
    double fxs, fxr, fto;
    std::optional<double> ft0, fz0;
};

std::optional<double> Opt(const qvdb::Field& f)
{
    return f.IsNull() ? std::nullopt : std::optional<double>(f.AsFloat());
}

std::vector<Row> Rows(qvdb::Table& t)
{
    std::vector<Row> rows;
    for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.FieldByName("FR").AsInteger(), t.FieldByName("FNs").AsInteger(),
                        t.FieldByName("FNr").AsInteger(), t.FieldByName("FXs").AsFloat(),
                        t.FieldByName("FXr").AsFloat(), t.FieldByName("FTo").AsFloat(),
                        Opt(t.FieldByName("FT0")), Opt(t.FieldByName("FZ0"))});
    t.First();
    return rows;
}

class QuibDMTest : public ::testing::Test
{
  protected:
    // A project of constant velocity 2000 m/s over 1000 m x 200 m with the wave 11.
    void MakeProject(const nazlitest::ModelLayout& layout = {})
    {
        tp = std::make_unique<TestProject>(pkRZStudy, layout, std::vector<int>{0, 11});
    }

    void Start(const std::string& wave = "11")
    {
        dm = std::make_unique<TQuibDM>();
        ASSERT_TRUE(dm->SetupTables(tp->obsNode, wave));
        ASSERT_TRUE(dm->LoadProject());
        ASSERT_TRUE(dm->OpenResultTable()) << dm->LastError();
    }

    // Sources at 100, 300, 500 (ids 1, 2, 3) with receivers as the fill cases need; the
    // observed time is the receiver's x / 10000.
    void StandardCatalogue()
    {
        const auto add = [&](int wave, Station s, Station r) {
            tp->AddCouple(wave, s, r, r.x / 10000.0);
        };
        const Station s1{1, 100, 0}, s2{2, 300, 0}, s3{3, 500, 0};
        add(11, s1, {11, 80, 0});  // left, 20 away: nearer
        add(11, s1, {12, 130, 0}); // right, 30 away
        add(11, s1, {13, 10, 0});
        add(11, s2, {21, 280, 0}); // a tie: the right one
        add(11, s2, {22, 320, 0});
        add(11, s3, {31, 600, 0}); // all on the right: the nearest
        add(11, s3, {32, 540, 0});
        add(0, {9, 50, 0}, {91, 60, 0}); // another wave
    }

    std::unique_ptr<TestProject> tp;
    std::unique_ptr<TQuibDM> dm;
};

TEST(QuibNames, TableNameKeepsTheWaveAsTyped)
{
    EXPECT_EQ(QuibTableName("11"), std::optional<std::string>("quib_hrzn-11.db"));
    EXPECT_EQ(QuibTableName("011"), std::optional<std::string>("quib_hrzn-011.db"));
    for (const char* bad : {"", "1x", "+11", " 11", "11 ", "1.5", "-", "99999999999", "1;2"})
        EXPECT_FALSE(QuibTableName(bad).has_value()) << bad;
    EXPECT_EQ(FM_GetDisplayFormat("%7.3f"), "####0.000");
    EXPECT_EQ(FM_GetDisplayFormat("%5.0f"), "#####0");
    EXPECT_EQ(QuibZoCountText(3), "Value of Zo is calculated for 3 points.");
}

TEST_F(QuibDMTest, FillTakesTheMinimumOffsetReceiverPerSource)
{
    MakeProject();
    StandardCatalogue();
    Start();
    ASSERT_TRUE(dm->RowCountZero());
    ASSERT_EQ(dm->FillTable(), 0) << dm->LastError();
    EXPECT_TRUE(fs::exists(tp->obsNode + "/quib_hrzn-11.db"));
    const auto rows = Rows(dm->p_tabQuib);
    ASSERT_EQ(rows.size(), 3u);
    const std::int64_t receivers[] = {11, 22, 32};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fr, std::int64_t(i));
        EXPECT_EQ(rows[i].fns, std::int64_t(i + 1));
        EXPECT_EQ(rows[i].fnr, receivers[i]);
        EXPECT_DOUBLE_EQ(rows[i].fto, rows[i].fxr / 10000.0);
        EXPECT_EQ(rows[i].ft0, rows[i].fto);
        EXPECT_FALSE(rows[i].fz0.has_value());
    }
    EXPECT_FALSE(dm->RowCountZero());
    // The grid's offset column: FXr - FXs in the X format.
    dm->p_tabQuib.First();
    EXPECT_EQ(dm->Offset(), std::optional<double>(-20.0));
}

TEST_F(QuibDMTest, SourceWithTwoPositionsIsListedOnce)
{
    MakeProject();
    tp->AddCouple(11, {4, 700, 0}, {41, 720, 0}, 0.1);
    tp->AddCouple(11, {4, 701, 0}, {42, 690, 0}, 0.2);
    tp->AddCouple(11, {5, 900, 0}, {51, 905, 0}, 0.3);
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    const auto rows = Rows(dm->p_tabQuib);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fns, 4);
    EXPECT_EQ(rows[1].fns, 5);
    EXPECT_EQ(rows[1].fr, 1);
}

// A source whose only record lost its receiver position yields no row of unset values; the
// sources after it keep their places in the source list.
TEST_F(QuibDMTest, SourceWithoutUsableReceiverIsSkipped)
{
    MakeProject();
    tp->AddCouple(11, {1, 100, 0}, {11, 110, 0}, 0.1);
    tp->AddCouple(11, {2, 300, 0}, {21, 320, 0}, 0.2);
    tp->AddCouple(11, {3, 500, 0}, {31, 490, 0}, 0.3);
    {
        qvdb::Table cat(tp->obsNode, "raytime.db");
        cat.Open();
        for (cat.First(); !cat.Eof(); cat.Next())
            if (cat.FieldByName("FNs").AsInteger() == 2) {
                cat.Edit();
                cat.FieldByName("FXr").Clear();
                cat.Post();
                break;
            }
    }
    Start();
    ASSERT_EQ(dm->FillTable(), 0) << dm->LastError();
    const auto rows = Rows(dm->p_tabQuib);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fns, 1);
    EXPECT_EQ(rows[0].fr, 0);
    EXPECT_EQ(rows[1].fns, 3);
    EXPECT_EQ(rows[1].fr, 2);
    EXPECT_EQ(rows[1].fnr, 31);
}

TEST_F(QuibDMTest, FillFailures)
{
    MakeProject();
    tp->AddCouple(0, {1, 100, 0}, {2, 120, 0}, 0.1);
    Start();
    EXPECT_EQ(dm->FillTable(), qtNoWave);
    EXPECT_EQ(QuibText(qtNoWave),
              "Cannot find data for current wave in Ray Catalog. Application terminates.");
    EXPECT_TRUE(dm->RowCountZero());

    tp->ClearCatalogue();
    StandardCatalogue();
    // A failure after two rows: the table stays empty, and the fill can run again.
    int posts = 0;
    auto own = dm->p_tabQuib.BeforePost;
    dm->p_tabQuib.BeforePost = [&](qvdb::Table& t) {
        if (++posts > 2)
            throw qvdb::TableError(qvdb::TableError::Kind::Database, "disk full");
        own(t);
    };
    EXPECT_EQ(dm->FillTable(), qtUnknown);
    EXPECT_NE(dm->LastError().find("disk full"), std::string::npos);
    EXPECT_TRUE(dm->RowCountZero());
    dm->p_tabQuib.BeforePost = own;
    EXPECT_EQ(dm->FillTable(), 0);
    EXPECT_EQ(Rows(dm->p_tabQuib).size(), 3u);
}

TEST_F(QuibDMTest, ToOperationsAndHandEdits)
{
    MakeProject();
    StandardCatalogue();
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    int count = 0;
    ASSERT_EQ(dm->ComputeZ0(count), 0);
    EXPECT_EQ(count, 3);

    // A To typed by hand clears the row's Zo when posted; the others keep theirs.
    auto& t = dm->p_tabQuib;
    t.First();
    t.Next();
    t.Edit();
    t.FieldByName("FT0").SetFloat(0.5);
    dm->SetEditedByKeyboard(true);
    dm->PostPending();
    EXPECT_FALSE(dm->EditedByKeyboard());
    auto rows = Rows(t);
    EXPECT_EQ(rows[1].ft0, std::optional<double>(0.5));
    EXPECT_FALSE(rows[1].fz0.has_value());
    EXPECT_TRUE(rows[0].fz0.has_value());

    // No row can be appended while a key was typed.
    dm->SetEditedByKeyboard(true);
    EXPECT_THROW(t.Append(), qvdb::TableError);
    dm->SetEditedByKeyboard(false);
    EXPECT_EQ(Rows(t).size(), 3u);

    ASSERT_TRUE(dm->SetToFromT());
    for (const Row& r : Rows(t)) {
        EXPECT_EQ(r.ft0, r.fto);
        EXPECT_FALSE(r.fz0.has_value());
    }
    // A key that only moved the cursor must not void the Zo the computation writes.
    dm->SetEditedByKeyboard(true);
    ASSERT_EQ(dm->ComputeZ0(count), 0);
    EXPECT_EQ(count, 3);
    for (const Row& r : Rows(t))
        EXPECT_TRUE(r.fz0.has_value());
    ASSERT_TRUE(dm->ClearTo());
    for (const Row& r : Rows(t)) {
        EXPECT_FALSE(r.ft0.has_value());
        EXPECT_FALSE(r.fz0.has_value());
    }
}

// A vertical ray at 2000 m/s: a To of 0.1 s is 0.05 s down, 100 m below the source.
TEST_F(QuibDMTest, ZoUnderConstantVelocity)
{
    MakeProject();
    for (int i = 0; i < 4; ++i)
        tp->AddCouple(11, {i + 1, 200.0f + 100.0f * i, -10.0f * i},
                      {100 + i, 200.0f + 100.0f * i, 0}, 0.1);
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    auto& t = dm->p_tabQuib;
    // Row 3 without To but with an old Zo: left alone.
    t.Last();
    t.Edit();
    t.FieldByName("FT0").Clear();
    t.FieldByName("FZ0").SetFloat(123.0);
    t.Post();
    int count = 0;
    ASSERT_EQ(dm->ComputeZ0(count), 0) << dm->LastError();
    EXPECT_EQ(count, 3);
    const auto rows = Rows(t);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(*rows[i].fz0, -10.0 * i - 100.0, 1e-3) << i;
    EXPECT_EQ(rows[3].fz0, std::optional<double>(123.0));
}

// A flat reflector 150 m down under a layer of 1000 m/s (60 m) over 3000 m/s: the zero-offset
// two-way time 2 * (60 / 1000 + 90 / 3000) = 0.18 s gives the reflector back.
TEST_F(QuibDMTest, ZoThroughTwoLayersFindsTheFlatReflector)
{
    nazlitest::ModelLayout layout;
    layout.velocity = [](double, double z) { return z > -60.0 ? 1000.0 : 3000.0; };
    MakeProject(layout);
    const double depth = 150.0;
    const double twoWay = 2.0 * (60.0 / 1000.0 + (depth - 60.0) / 3000.0);
    for (int i = 0; i < 3; ++i)
        tp->AddCouple(11, {i + 1, 300.0f + 200.0f * i, 0}, {10 + i, 300.0f + 200.0f * i, 0},
                      twoWay);
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    int count = 0;
    ASSERT_EQ(dm->ComputeZ0(count), 0) << dm->LastError();
    EXPECT_EQ(count, 3);
    for (const Row& r : Rows(dm->p_tabQuib))
        EXPECT_NEAR(*r.fz0, -depth, 1e-2);
}

// The same two layers under sources at different elevations: each zero-offset time
// 2 * ((zs + 60) / 1000 + (depth - 60) / 3000) comes from one flat reflector at -170 and every
// Zo finds it; a time that ends exactly at the interface gives -60; a time that runs out below
// the model's bottom (-200) has no Zo and is not counted.
TEST_F(QuibDMTest, ZoOfAFlatReflectorUnderUnevenSourcesThroughTwoLayers)
{
    nazlitest::ModelLayout layout;
    layout.velocity = [](double, double z) { return z > -60.0 ? 1000.0 : 3000.0; };
    MakeProject(layout);
    const auto twoWay = [](double zs, double zr) {
        return 2.0 * ((zs + 60.0) / 1000.0 + (std::max(-zr, 60.0) - 60.0) / 3000.0);
    };
    const double sourceZ[] = {0.0, -10.0, -30.0, -50.0};
    for (int i = 0; i < 4; ++i)
        tp->AddCouple(11, {i + 1, 100.0f + 100.0f * i, float(sourceZ[i])},
                      {10 + i, 100.0f + 100.0f * i, 0}, twoWay(sourceZ[i], -170.0));
    tp->AddCouple(11, {5, 600, -10}, {15, 600, 0}, twoWay(-10.0, -60.0));
    tp->AddCouple(11, {6, 700, -10}, {16, 700, 0}, twoWay(-10.0, -230.0));
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    int count = 0;
    ASSERT_EQ(dm->ComputeZ0(count), 0) << dm->LastError();
    EXPECT_EQ(count, 5);
    const auto rows = Rows(dm->p_tabQuib);
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rows[i].fz0.has_value()) << i;
        EXPECT_NEAR(*rows[i].fz0, -170.0, 1e-2) << i;
    }
    ASSERT_TRUE(rows[4].fz0.has_value());
    EXPECT_NEAR(*rows[4].fz0, -60.0, 1e-2);
    EXPECT_FALSE(rows[5].fz0.has_value());
}

TEST_F(QuibDMTest, ZoWithoutModel)
{
    MakeProject();
    StandardCatalogue();
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    for (const auto& e : fs::directory_iterator(tp->modelNode))
        if (e.path().filename().string().rfind("model", 0) == 0 && e.is_regular_file())
            fs::remove(e.path());
    int count = -1;
    EXPECT_EQ(dm->ComputeZ0(count), qtNoModel);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QuibText(qtNoModel), "Cannot load model.  Application terminates.");
}

TEST_F(QuibDMTest, Exports)
{
    MakeProject();
    {
        TCQV2Project p = tp->LoadProject();
        p.Impex = fs::path(tp->project).parent_path().string() + "/impex";
        ASSERT_TRUE(p.SetVarFormat('X', "%7.2f"));
        ASSERT_TRUE(p.SetVarFormat('Z', "%7.3f"));
        ASSERT_TRUE(p.SetVarFormat('T', "%6.4f"));
        ASSERT_TRUE(p.Save());
        fs::create_directories(p.Impex);
    }
    for (int i = 0; i < 10; ++i)
        tp->AddCouple(11, {i + 1, 100.0f + 50.0f * i, 0}, {100 + i, 110.0f + 50.0f * i, 0}, 0.1);
    Start();
    ASSERT_EQ(dm->FillTable(), 0);
    const std::string impex = dm->Project().Impex;
    EXPECT_EQ(dm->ExportFolder(), impex);

    // No Zo yet: the MG file holds the header only.
    std::string mg = impex + "/zo.txt";
    ASSERT_EQ(dm->PrepareExportFile(mg, ".mg"), 0);
    EXPECT_EQ(mg, impex + "/zo.mg");
    EXPECT_EQ(dm->ExportMG(mg), qtNoZo);
    EXPECT_EQ(qvtest::ReadFile(mg), "\"Curve #\", \"X\", \"Z\"\r\n");

    // Zo for rows 0, 4 and 9 only.
    ASSERT_TRUE(dm->ClearTo());
    auto& t = dm->p_tabQuib;
    int row = 0;
    for (t.First(); !t.Eof(); t.Next(), ++row)
        if (row == 0 || row == 4 || row == 9) {
            t.Edit();
            t.FieldByName("FT0").SetFloat(0.1);
            t.Post();
        }
    int count = 0;
    ASSERT_EQ(dm->ComputeZ0(count), 0);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(dm->ExportMG(mg), 0);
    EXPECT_EQ(qvtest::ReadFile(mg), "\"Curve #\", \"X\", \"Z\"\r\n"
                                    "1,       100.00,     -100.000\r\n"
                                    "1,       300.00,     -100.000\r\n"
                                    "1,       550.00,     -100.000\r\n");

    std::string txt = impex + "/table";
    ASSERT_EQ(dm->PrepareExportFile(txt, ".txt"), 0);
    ASSERT_EQ(dm->ExportTXT(txt), 0);
    const std::string text = qvtest::ReadFile(txt);
    const std::string header = "\"Source_ID\",\"Source_X\",\"To\",\"Zo\",\"Offset\",\"T\"\r\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    const std::string first =
        "            1       100.00       0.1000     -100.000        10.00       0.1000\r\n";
    EXPECT_EQ(text.substr(header.size(), first.size()), first);
    const std::string second =
        "            2       150.00" + std::string(26, ' ') + "        10.00       0.1000\r\n";
    EXPECT_EQ(text.substr(header.size() + first.size(), second.size()), second);
}

TEST_F(QuibDMTest, ExportFolderRule)
{
    MakeProject();
    {
        TCQV2Project p = tp->LoadProject();
        p.Impex = tp->project + "/ascii";
        ASSERT_TRUE(p.Save());
    }
    Start();
    const std::string work = dm->Project().GetWorkDir();
    ASSERT_FALSE(work.empty());
    struct Case {
        std::string file;
        int result;
    };
    const std::string outside = qvtest::MakeTempDir("outside");
    const Case cases[] = {
        {tp->project + "/other/a.mg", qtFolder},
        {work + "/a.mg", qtFolder},
        {tp->obsNode + "/a.mg", qtFolder},
        {tp->project + "/ascii/a.mg", 0},
        {outside + "/a.mg", 0},
        {work + "2/a.mg", 0}, // a sibling whose name starts with the working folder's
    };
    for (const Case& k : cases) {
        std::string f = k.file;
        EXPECT_EQ(dm->PrepareExportFile(f, ".mg"), k.result) << k.file;
    }
    EXPECT_EQ(dm->ExportFolder(), work + "2");
    EXPECT_EQ(QuibText(qtFolder), "Either use the project folder for ASCII files or choose it "
                                  "outside Working directory.");
}

TEST_F(QuibDMTest, WaveArgumentNamesTheTable)
{
    MakeProject();
    tp->AddCouple(11, {1, 100, 0}, {2, 100, 0}, 0.1);
    Start("011");
    EXPECT_EQ(dm->Wave(), 11);
    ASSERT_EQ(dm->FillTable(), 0);
    EXPECT_TRUE(fs::exists(tp->obsNode + "/quib_hrzn-011.db"));
    EXPECT_FALSE(fs::exists(tp->obsNode + "/quib_hrzn-11.db"));
    TQuibDM bad;
    EXPECT_FALSE(bad.SetupTables(tp->obsNode, "1x"));
}

} // namespace
