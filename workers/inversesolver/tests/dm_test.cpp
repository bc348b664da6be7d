/*
 * Runs TFennoDM from start-up to stored solution on small projects built by MakeProject. LoadData
 * reads and checks the model and ray tables, and derives the statistics and default settings.
 * PrepareRun writes the cell file, and the fixed-cell file when asked, into the work folder under
 * RunBaseName and fills the control record. The solver library or a hand-made solution file
 * answers, and StoreSolution writes the result into column 8 of the model table. The calls come in
 * that order on one instance, and each refusal is checked by its exact message text and its
 * ErrorText.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numeric>
#include <regex>
#include <unistd.h>

#include <fmt/format.h>

#include "engines/inversion/yembo.h"
#include "foundation/dbtables/table.h"
#include "model/quasigrid/model_table.h"
#include "platform/os/byte_io.h"
#include "tests/support/test_support.h"
#include "workers/inversesolver/cell_file_writer.h"
#include "workers/inversesolver/fenno_dm.h"
#include "workers/inversesolver/fenno_strings.h"
#include "workers/inversesolver/solution_reader.h"
#include "workers/inversesolver/tests/fenno_fixture.h"

using namespace fennotest;
using fenno::TFennoDM;
namespace rec = fenno::rec;

namespace
{

// Two rays along the two rows, each over verticals 0 to 2 with four path points and a computed
// time of 0.15 s. Ray 1 is observed late (0.15 / 0.98 s) and ray 2 early (0.15 / 1.02 s), so their
// FEr are +0.02 and -0.02.
FixtureSpec SmallSpec()
{
    FixtureSpec s;
    s.rays = {RowRay(1, 2, 0, 0, 2, true), RowRay(2, 2, 1, 0, 2, false)};
    return s;
}

// A 6 x 4 grid with two rays along each row, the even rows observed late, the odd ones early.
FixtureSpec RowsObservedLateAndEarly()
{
    FixtureSpec fixture;
    fixture.nx = 6;
    fixture.nz = 4;
    fixture.right = 500.0f;
    fixture.bottom = -150.0f;
    std::int32_t n = 0;
    // Rays are numbered 1 to 8: row k gets one ray over verticals 0 to 5, then one over verticals
    // 1 to 4.
    for (int k = 0; k < 4; ++k) {
        fixture.rays.push_back(RowRay(++n, 4, k, 0, 5, k % 2 == 0));
        fixture.rays.push_back(RowRay(++n, 4, k, 1, 4, k % 2 == 0));
    }
    return fixture;
}

// Columns 0 to 8 of model.db as ModelColumn reads them; comparing a before and an after copy shows
// which columns a call touched.
std::vector<std::vector<double>> AllColumns(const std::string& folder)
{
    std::vector<std::vector<double>> out;
    for (int c = 0; c < 9; ++c)
        out.push_back(ModelColumn(folder, c));
    return out;
}

} // namespace

TEST(FennoData, OneRayStopsTheStartUp)
{
    FixtureSpec s = SmallSpec();
    // Dropping ray 2 leaves a single ray, below the minimum of two.
    s.rays.resize(1);
    const FixtureProject p = MakeProject(s);
    TFennoDM dm(p.ipNode, p.work);
    EXPECT_EQ(dm.LoadData(), fenno::kStrTooFewRays);
    // A second LoadData on the same instance must give the same id again, and its text is checked
    // here.
    EXPECT_STREQ(fenno::FennoString(dm.LoadData()),
                 "Ray catalog database must contain at least 2 rays.");
}

TEST(FennoData, LoadGivesStatisticsAndDerivedDefaults)
{
    const FixtureProject p = MakeProject(SmallSpec());
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    EXPECT_EQ(dm.RayCount(), 2);
    EXPECT_EQ(dm.ParentFolder(), p.fpNode);
    const auto& st = dm.Stats().v;
    // The pairs at 0/1 and 2/3 hold FTc and FTo, the smaller first: FTc is 0.15 for both rays, FTo
    // 0.15 / 1.02 and 0.15 / 0.98.
    EXPECT_FLOAT_EQ(st[0], 0.15f); // FTc
    EXPECT_FLOAT_EQ(st[1], 0.15f);
    EXPECT_FLOAT_EQ(st[2], float(0.15 / 1.02)); // FTo
    EXPECT_FLOAT_EQ(st[3], float(0.15 / 0.98));
    // FEr is (FTo - FTc) / FTo: 1 - 0.98 = +0.02 for the late ray and 1 - 1.02 = -0.02 for the
    // early one, so the rms is 0.02 and the threshold below is 3 × 0.02 × 100 = 6.
    EXPECT_NEAR(st[7], -0.02, 1e-6); // FEr
    EXPECT_NEAR(st[8], 0.02, 1e-6);
    EXPECT_NEAR(dm.Stats().FErRms(), 0.02, 1e-6);
    // Statistic 6 must be the rms of the two values at 4 and 5.
    EXPECT_NEAR(st[6], std::sqrt((st[4] * st[4] + st[5] * st[5]) / 2.0), 1e-6);
    // Three times the rms of FEr, in percent of the ray's time.
    EXPECT_NEAR(dm.DefaultSettings().Threshold, 6.0, 1e-4);
    // The velocity bounds default to the least and greatest loaded velocity in column 4.
    const std::vector<double> v = ModelColumn(p.ipNode, 4);
    EXPECT_EQ(dm.DefaultSettings().V1, float(*std::min_element(v.begin(), v.end())));
    EXPECT_EQ(dm.DefaultSettings().V2, float(*std::max_element(v.begin(), v.end())));
    EXPECT_EQ(dm.NumOfFixes(), 0);
    // The base name carries the numbers of the fixture's folders Model 1, Observations 2, FP 3 and
    // IP 4, then eight hex digits.
    EXPECT_TRUE(std::regex_match(dm.RunBaseName(), std::regex("tmp-1-2-3-4-[0-9a-f]{8}")));
}

TEST(FennoData, ModelOfOneRowOrOneVerticalIsRefused)
{
    // Three verticals of one node, then one vertical of three nodes, written straight into the
    // node's model table.
    const struct {
        std::vector<float> x, z;
    } shapes[] = {{{0, 100, 200}, {0, 0, 0}}, {{0, 0, 0}, {-50, -25, 0}}};
    // Each shape gets a fresh project whose IP model is overwritten with three nodes on one line;
    // the inner braces end the filer before TFennoDM reads the table.
    for (const auto& shape : shapes) {
        const FixtureProject p = MakeProject(SmallSpec());
        std::vector<float> x = shape.x, z = shape.z, v = {1000, 1100, 1200};
        {
            TCModelFiler filer(p.ipNode, false, 'w');
            ASSERT_TRUE(filer.ClearDB());
            // Columns 1, 3 and 4 are set from x, z and v, three values each.
            filer.count = 3;
            filer.SetFloatVectPtr(1, &x);
            filer.SetFloatVectPtr(3, &z);
            filer.SetFloatVectPtr(4, &v);
            ASSERT_TRUE(filer.SaveFV());
        }
        TFennoDM dm(p.ipNode, p.work);
        EXPECT_EQ(dm.LoadData(), fenno::kStrLoadModel);
    }
}

TEST(FennoData, PreparationWritesTheCellFileUnderTheRunName)
{
    const FixtureProject p = MakeProject(SmallSpec());
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    int steps = 0;
    // The sink adds up the step counts reported during PrepareRun; this run must report four in
    // all.
    dm.SetProgressSink([&](int n) { steps += n; });
    fenno::TCFennoSettings s = dm.DefaultSettings();
    s.Method = 0;
    s.FixFlag = true; // no fixed cells: still no fixed-cell file
    ASSERT_EQ(dm.PrepareRun(s), "");
    EXPECT_EQ(steps, 4);
    const std::string cel = p.work + "/" + dm.RunBaseName() + ".cel";
    ASSERT_TRUE(std::filesystem::exists(cel));
    EXPECT_FALSE(std::filesystem::exists(p.work + "/" + dm.RunBaseName() + ".fix"));
    const auto& r = dm.Record();
    // The record names the cell file by its bare name, with no folder.
    EXPECT_EQ(r.Text(rec::kCellFileName, 40), dm.RunBaseName() + ".cel");
    EXPECT_EQ(r.Int(rec::kRayCount), 2);
    EXPECT_EQ(r.Int(rec::kRayCountCopy), 2);
    EXPECT_EQ(r.Int(rec::kLongestRay), 3);
    EXPECT_NEAR(r.Float(rec::kThresholdPercent), 6.0, 1e-4);
    const std::string bytes = qvtest::ReadFile(cel);
    // The size is checked to the byte, so any change in the cell file's layout or in the two rays'
    // paths fails here.
    ASSERT_EQ(bytes.size(), 536u + 8u + 12u + 2u * (16u + 6u));
    EXPECT_EQ(bytes.substr(0, 12), "#CEL 2.1 -2D");
}

TEST(FennoData, FixedCellFileWhenTheModelHasFixedCells)
{
    FixtureSpec fixture = SmallSpec();
    // Node 3 is flagged fixed in column 5 of the IP node's model.
    fixture.fixedNodes = {3};
    const FixtureProject p = MakeProject(fixture);
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    EXPECT_EQ(dm.NumOfFixes(), 1);
    fenno::TCFennoSettings s = dm.DefaultSettings();
    s.Method = 0;
    s.FixFlag = true;
    // With FixFlag set and one fixed node, PrepareRun writes the .fix file; its 1030.000 is node
    // 3's velocity, 1000 + 10 × 3, in the project's %8.3f format.
    ASSERT_EQ(dm.PrepareRun(s), "");
    // Node 3 (vertical 1, row 1) is cell 5.
    EXPECT_EQ(qvtest::ReadFile(p.work + "/" + dm.RunBaseName() + ".fix"),
              "1            5   1030.000\r\n");
}

TEST(FennoData, PreparationWithoutRayPathsNamesTheStep)
{
    const FixtureProject p = MakeProject(SmallSpec());
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    // Removing the forward node's path table lets LoadData pass and makes PrepareRun fail at the
    // step that reads the paths.
    std::filesystem::remove(p.fpNode + "/raypath.db");
    EXPECT_EQ(dm.PrepareRun(dm.DefaultSettings()),
              "Error preparing data for inversion [11].\nInversion failed.");
    // The table's own reason is kept for the message.
    EXPECT_NE(dm.ErrorText().find("raypath.db"), std::string::npos) << dm.ErrorText();
}

TEST(FennoData, ShortSolutionLeavesTheModelTableAlone)
{
    const FixtureProject p = MakeProject(SmallSpec());
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    ASSERT_EQ(dm.PrepareRun(dm.DefaultSettings()), "");
    const auto before = AllColumns(p.ipNode);
    // A complete solution for the 3 × 2 grid; dropping its last byte cuts the last 16-bit code in
    // half.
    const std::string full = SolutionBytes(3, 2, 0.0f, 1.0f, std::vector<std::int16_t>(6, 9000));
    qvtest::WriteFile(dm.RunFilePath(".sol"), full.substr(0, full.size() - 1));
    const int result = dm.StoreSolution();
    // StoreSolution returns a result code; SolutionResultStringId maps it to the string id that
    // FennoString reads.
    EXPECT_EQ(result, fenno::kSolutionRead);
    EXPECT_STREQ(fenno::FennoString(fenno::SolutionResultStringId(result)),
                 "## Error unpacking or storing solution ");
    // All nine columns compare equal, so nothing is written when the solution cannot be read.
    EXPECT_EQ(AllColumns(p.ipNode), before);
}

TEST(FennoData, AModelTableThatCannotBeReadGivesItsReason)
{
    const FixtureProject p = MakeProject(SmallSpec());
    {
        TFennoDM dm(p.ipNode, p.work);
        ASSERT_EQ(dm.LoadData(), 0);
        ASSERT_EQ(dm.PrepareRun(dm.DefaultSettings()), "");
        qvtest::WriteFile(dm.RunFilePath(".sol"),
                          SolutionBytes(3, 2, 0.25f, 0.25f, std::vector<std::int16_t>(6, 1)));
        // The run is prepared and a valid solution is in place, so the only fault left is the
        // model table, overwritten with text that is no table.
        qvtest::WriteFile(p.ipNode + "/model.db", "no table at all");
        EXPECT_EQ(dm.StoreSolution(), fenno::kSolutionTable);
        EXPECT_NE(dm.ErrorText(), "") << "the window logs the table's reason";
    }
    // The first instance ends at the closing brace; a fresh one must refuse start-up on the same
    // broken table.
    TFennoDM dm(p.ipNode, p.work);
    EXPECT_EQ(dm.LoadData(), fenno::kStrLoadModel);
    EXPECT_NE(dm.ErrorText(), "") << "the start-up box shows the table's reason";
}

TEST(FennoData, StoredSolutionChangesOnlyColumn8AndKeepsFixedCells)
{
    FixtureSpec fixture = SmallSpec();
    // Nodes 1 and 4 are fixed, and the loop runs the same project first without and then with
    // FixFlag.
    fixture.fixedNodes = {1, 4};
    const FixtureProject p = MakeProject(fixture);
    for (bool fix : {false, true}) {
        TFennoDM dm(p.ipNode, p.work);
        ASSERT_EQ(dm.LoadData(), 0);
        fenno::TCFennoSettings s = dm.DefaultSettings();
        s.Method = 0;
        s.FixFlag = fix;
        ASSERT_EQ(dm.PrepareRun(s), "");
        const auto before = AllColumns(p.ipNode);
        // Every code decodes to q = 0.25: every velocity falls by a fifth.
        qvtest::WriteFile(dm.RunFilePath(".sol"),
                          SolutionBytes(3, 2, 0.25f, 0.25f, std::vector<std::int16_t>(6, 1)));
        ASSERT_EQ(dm.StoreSolution(), fenno::kSolutionStored);
        const auto after = AllColumns(p.ipNode);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(after[std::size_t(c)], before[std::size_t(c)]) << "column " << c;
        for (std::size_t node = 0; node < 6; ++node) {
            // The expected value comes from column 4, which no run changes, so the first pass's
            // writes to column 8 do not carry into the second.
            const double loaded = before[4][node];
            const bool kept = fix && (node == 1 || node == 4);
            // Node 0, loaded at 1000, must come out at 800, while with FixFlag the fixed nodes 1
            // and 4 keep 1010 and 1040.
            EXPECT_FLOAT_EQ(float(after[8][node]), kept ? float(loaded) : float(loaded / 1.25))
                << node << (fix ? " fixed" : "");
        }
        EXPECT_EQ(dm.Record().Int(rec::kRaysUsed), 7);
    }
}

// The whole road through the solver library: the program's cell file is read, solved and
// answered with a solution file that the program stores.
TEST(FennoData, SolverLibraryRunsOnThePreparedFiles)
{
    const FixtureSpec fixture = RowsObservedLateAndEarly();
    const FixtureProject p = MakeProject(fixture);
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    fenno::TCFennoSettings s = dm.DefaultSettings();
    s.Method = 0;
    ASSERT_EQ(dm.PrepareRun(s), "");
    const auto before = AllColumns(p.ipNode);
    {
        // The record names the run's files by bare names, so the library runs with the work folder
        // current; the scope restores the old folder before the checks below.
        CurrentFolder here(p.work);
        // The control record's bytes are handed to the library as its InvControlRecord.
        ASSERT_EQ(
            YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(dm.Record().data())),
            0);
    }
    // On failure the record's short text, file text and error detail are printed to show the
    // library's reason.
    ASSERT_EQ(dm.Record().Int(rec::kResultCode), 0)
        << dm.Record().Text(rec::kShortText, 13) << " " << dm.Record().Text(rec::kFileText, 41)
        << " " << dm.Record().Int(rec::kErrorDetail);
    ASSERT_EQ(dm.StoreSolution(), fenno::kSolutionStored);
    EXPECT_EQ(dm.Record().Int(rec::kRaysUsed), 8);
    const auto after = AllColumns(p.ipNode);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(after[std::size_t(c)], before[std::size_t(c)]) << "column " << c;
    // Rows observed late come out slower, rows observed early faster.
    for (int k = 0; k < 4; ++k) {
        // Node 2·4 + k is vertical 2 of row k, which both rays of that row cross.
        const std::size_t node = std::size_t(2 * 4 + k);
        const double loaded = before[4][node];
        if (k % 2 == 0)
            EXPECT_LT(after[8][node], loaded) << k;
        else
            EXPECT_GT(after[8][node], loaded) << k;
    }
}

// The run's files go by their full names; a node whose folders give no base name deletes
// nothing, not even files named by the extensions alone.
TEST(FennoData, RunFilesAreDeletedOnlyByTheirOwnNames)
{
    const FixtureProject p = MakeProject(SmallSpec());
    TFennoDM dm(p.ipNode, p.work);
    // The base name comes from the constructor alone; no LoadData is needed before DeleteRunFiles.
    ASSERT_FALSE(dm.RunBaseName().empty());
    // These are the names an empty base name would give.
    for (const char* name : {".cel", ".sol"})
        qvtest::WriteFile(p.work + "/" + name, "x");
    // .keep is not one of the run's extensions and must survive.
    for (const char* ext : {".cel", ".sol", ".fix", ".vel", ".keep"})
        qvtest::WriteFile(dm.RunFilePath(ext), "x");
    dm.DeleteRunFiles();
    for (const char* ext : {".cel", ".sol", ".fix", ".vel"})
        EXPECT_FALSE(std::filesystem::exists(dm.RunFilePath(ext))) << ext;
    EXPECT_TRUE(std::filesystem::exists(dm.RunFilePath(".keep")));

    // A folder outside the project's naming gives an empty base name.
    TFennoDM unnamed(p.work + "/not a node!", p.work);
    ASSERT_TRUE(unnamed.RunBaseName().empty());
    unnamed.DeleteRunFiles();
    EXPECT_TRUE(std::filesystem::exists(p.work + "/.cel"));
    EXPECT_TRUE(std::filesystem::exists(p.work + "/.sol"));
}

// A start model the solver cannot take is refused at start-up with the forward solver's text
// and the cell named; a node that is no inverse-problem node is refused as such.
TEST(FennoData, StartUpRefusesVelocitiesTheSolverCannotTakeAndOtherNodes)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const std::string zero =
        "Grid cell with zero velocity is discovered in grid.   Application terminates.";
    const std::string notFinite = "Grid cell with infinite or undefined velocity is discovered "
                                  "in grid.   Application terminates.";
    // Three verticals at x = 0, 100, 200 of two nodes at z = -50, 0: the cells are nodes 1
    // and 3.
    const struct {
        const char* what;
        std::vector<float> velocity;
        const std::string& text;
        const char* cell;
    } cases[] = {
        {"every velocity zero", std::vector<float>(6, 0.0f), zero,
         "Cell of vertical 0 and h-line 0 (upper-left node x = 0, z = 0), velocity 0."},
        {"a negative velocity",
         {1000, 1000, 1000, -1000, 1000, 1000},
         zero,
         "Cell of vertical 1 and h-line 0 (upper-left node x = 100, z = 0), velocity -1000."},
        {"an infinite velocity",
         {1000, kInf, 1000, 1000, 1000, 1000},
         notFinite,
         "Cell of vertical 0 and h-line 0 (upper-left node x = 0, z = 0), velocity inf."},
        {"a velocity of minus infinity",
         {1000, 1000, 1000, -kInf, 1000, 1000},
         notFinite,
         "Cell of vertical 1 and h-line 0 (upper-left node x = 100, z = 0), velocity -inf."},
    };
    // Each case gets its own project with six velocities in node order, two nodes per vertical. A
    // negative velocity gets the zero-velocity text, and a non-finite one of either sign gets the
    // other text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureSpec s = SmallSpec();
        s.velocity = c.velocity;
        const FixtureProject p = MakeProject(s);
        TFennoDM dm(p.ipNode, p.work);
        const int r = dm.LoadData();
        EXPECT_EQ(fenno::FennoString(r), c.text);
        // ErrorText names the offending cell by vertical, h-line and upper-left node; the -1000 at
        // node 3, for example, lies in the cell of vertical 1.
        EXPECT_EQ(dm.ErrorText(), c.cell);
    }

    const FixtureProject p = MakeProject(SmallSpec());
    // The forward node holds the ray tables but is refused, and ErrorText is then the folder
    // given.
    TFennoDM onForwardNode(p.fpNode, p.work);
    EXPECT_STREQ(fenno::FennoString(onForwardNode.LoadData()),
                 "FENNO must be started on an inverse problem node.   Application terminates.");
    EXPECT_EQ(onForwardNode.ErrorText(), p.fpNode);
}

// Ray paths the solver cannot use are refused before it runs, each with its own message and
// the ray named, not left to the solver's texts of other causes.
TEST(FennoData, PreparationRefusesBadOrTooFewRayPaths)
{
    const struct {
        const char* what;
        const char* sql; // on the forward-problem node's path table
        const char* message;
        const char* reason;
    } cases[] = {
        {"no paths at all", "DELETE FROM \"raypath.db\"",
         "Ray path database must contain paths of at least 2 rays.\nInversion failed.",
         "raypath.db holds paths of 0 of the 2 rays."},
        {"a path of one ray only", "DELETE FROM \"raypath.db\" WHERE FR = 2",
         "Ray path database must contain paths of at least 2 rays.\nInversion failed.",
         "raypath.db holds paths of 1 of the 2 rays."},
        {"a negative time", "UPDATE \"raypath.db\" SET FTi = -0.05 WHERE FR = 2 AND FN = 3",
         "Negative or undefined travel time in Ray path database.\nInversion failed.",
         "Ray 2, path point 3 of 4: travel time -0.05."},
        {"an infinite time", "UPDATE \"raypath.db\" SET FTi = 9e999 WHERE FR = 1 AND FN = 4",
         "Negative or undefined travel time in Ray path database.\nInversion failed.",
         "Ray 1, path point 4 of 4: travel time inf."},
    };
    // Each case edits a fresh project's path table by SQL on the forward node; LoadData still
    // succeeds, and only PrepareRun refuses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FixtureProject p = MakeProject(SmallSpec());
        {
            // The braces end the query before TFennoDM reads the tables.
            qvdb::Query q(p.fpNode);
            q.AddSql(c.sql);
            q.ExecSql();
        }
        TFennoDM dm(p.ipNode, p.work);
        ASSERT_EQ(dm.LoadData(), 0);
        fenno::TCFennoSettings s = dm.DefaultSettings();
        s.Method = 0;
        // The 9e999 at ray 1's fourth point is past the range of a double and is reported as inf.
        EXPECT_EQ(dm.PrepareRun(s), c.message);
        const std::string reason = dm.ErrorText();
        // Only the tail of ErrorText is compared; the min keeps substr in range when the text is
        // shorter than the expected reason.
        EXPECT_EQ(reason.substr(reason.size() - std::min(reason.size(), std::strlen(c.reason))),
                  c.reason);
    }
}

// Rays whose observed time is missing, negative, beyond any travel time or not finite are
// left out of the run and counted: the statistics, the equations and the solution are those
// of the other rays alone, never a "solved" run on times that are not there.
TEST(FennoData, RaysWithoutAUsableObservedTimeAreLeftOutAndCounted)
{
    FixtureSpec fixture = RowsObservedLateAndEarly();
    // n starts at 8, so the added rays are numbered 9 to 14, the FR values that the updates below
    // address as 9 + i.
    std::int32_t n = static_cast<std::int32_t>(fixture.rays.size());
    // The lambda uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function
    // returning void, and this lambda returns the solved column.
    const auto solve = [](const FixtureProject& p, TFennoDM& dm) {
        fenno::TCFennoSettings s = dm.DefaultSettings();
        s.Method = 0;
        EXPECT_EQ(dm.PrepareRun(s), "");
        CurrentFolder here(p.work);
        EXPECT_EQ(
            YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(dm.Record().data())),
            0);
        EXPECT_EQ(dm.StoreSolution(), fenno::kSolutionStored);
        return ModelColumn(p.ipNode, 8);
    };
    // The clean project is built before the extra rays are appended, and it gives the reference
    // statistics and solution.
    const FixtureProject clean = MakeProject(fixture);
    TFennoDM cleanDm(clean.ipNode, clean.work);
    ASSERT_EQ(cleanDm.LoadData(), 0);
    const std::vector<double> expected = solve(clean, cleanDm);

    // Six more rays through the model, their observed or computed times of no use: what the
    // forward solver writes for them (FEa = FTo - FTc) would dominate the equations, and a
    // missing computed time must not read as 0 s.
    const struct {
        const char* field;
        const char* value;
    } bad[] = {{"FTo", "NULL"},  {"FTo", "-0.1"}, {"FTo", "1e30"},
               {"FTo", "1e999"}, {"FTc", "NULL"}, {"FTc", "1e999"}};
    const int nBad = static_cast<int>(std::size(bad));
    for (int i = 0; i < nBad; ++i)
        fixture.rays.push_back(RowRay(++n, 4, 1, 0, 5, true));
    const FixtureProject p = MakeProject(fixture);
    for (int i = 0; i < nBad; ++i) {
        qvdb::Query q(p.fpNode);
        q.SetSql(fmt::format("UPDATE \"raytime.db\" SET {0} = {1}, FEa = FTo - FTc, FEr = NULL "
                             "WHERE FR = {2}",
                             bad[i].field, bad[i].value, 9 + i));
        // ExecSql returning 1 shows the update hit exactly that one ray.
        ASSERT_EQ(q.ExecSql(), 1) << bad[i].field << " = " << bad[i].value;
    }
    TFennoDM dm(p.ipNode, p.work);
    ASSERT_EQ(dm.LoadData(), 0);
    // All 14 rays are counted, 6 of them left out, and the statistics must equal the clean run's.
    EXPECT_EQ(dm.RayCount(), 14);
    EXPECT_EQ(dm.RaysLeftOut(), 6);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(dm.Stats().v[i], cleanDm.Stats().v[i]) << "statistic " << i;
    const std::vector<double> solved = solve(p, dm);
    EXPECT_EQ(dm.Record().Int(rec::kRaysUsed), 8);
    ASSERT_EQ(solved.size(), expected.size());
    for (std::size_t i = 0; i < solved.size(); ++i)
        EXPECT_NEAR(solved[i], expected[i], 1e-3 * std::fabs(expected[i])) << "node " << i;

    // With fewer than two usable rays there is nothing to invert, whichever time is missing:
    // the text does not send the user to observed times that are whole.
    for (const char* field : {"FTc", "FTo"}) {
        SCOPED_TRACE(field);
        qvdb::Query q(p.fpNode);
        // The updates pile up: the FTo pass runs on a table whose rays 2 to 14 already lack FTc,
        // and either way only ray 1 stays usable.
        q.SetSql(fmt::format("UPDATE \"raytime.db\" SET {} = NULL WHERE FR > 1", field));
        q.ExecSql();
        TFennoDM few(p.ipNode, p.work);
        EXPECT_EQ(few.LoadData(), fenno::kStrTooFewRays);
        EXPECT_EQ(few.ErrorText(), "13 of the 14 rays have no usable observed or computed time.");
    }
}
