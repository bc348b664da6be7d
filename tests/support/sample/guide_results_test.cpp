// The user guide's exporting and text formats for what a user takes out of the suite: the
// forward viewer's export that waits for the ray coverage, the statics calculator's station
// list read as the formats' section lays it out, and the boundary velocity display's spin box
// and text file. Every quote of the guide is the programs' own.
#include "editors/horizonbuilder/murn_bndvel_dlg.h"
#include "editors/horizonbuilder/murn_data.h"
#include "foundation/components/spin_edit.h"
#include "model/project/mg_curves.h"
#include "platform/os/text_file.h"
#include "platform/ui/ui_test_app.h"
#include "resultviewers/forwardviewer/kelvo_strings.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/statics/statics.h"
#include "workers/statics/statics_texts.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// The guide's section from the heading with the id to the next heading of the same level.
std::string Section(const std::string& id, const std::string& level)
{
    return qvguide::SectionText(QV_GUIDE_HTML, id, level);
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The forward viewer refuses its text export until the rays' coverage is computed; the
// exporting section gives the command that computes it and the viewer's words.
TEST(GuideResults, TheForwardViewersExportWaitsForTheRayCoverage)
{
    const std::string refusal = Trimmed(kelvo::LoadStr(kelvo::sidAsciiNeedsCoverage));
    ASSERT_FALSE(refusal.empty());
    const std::string exporting = Section("exporting", "h2");
    EXPECT_NE(exporting.find("until Rays > Compute Ray Coverage has run, File > ASCII Export... "
                             "says \"" +
                             refusal + "\""),
              std::string::npos)
        << refusal;
    // The coverage's command is on a menu that waits for a ray sample.
    EXPECT_NE(exporting.find("the Rays menu stays grey until Sample > Create Ray Sample has made a "
                             "sample (press All Rays in the plan for every ray), and until Rays > "
                             "Compute Ray Coverage has run"),
              std::string::npos);
    EXPECT_NE(exporting.find("chosen with its ... button in a save dialog, not typed"),
              std::string::npos);
}

// The guide's station list and its variants through the statics calculator's own check: the
// example reads whole, a station on line 2 is the header and goes without a word, a last line
// without a line end is read, an empty line ends the list, and a negative scale divides.
TEST(GuideResults, TheStationListReadsAsTheFormatsSectionSays)
{
    nazlitest::ModelLayout layout;
    layout.left = -20.0f;
    layout.right = 200.0f;
    layout.top = 110.0f;
    layout.bottom = 40.0f;
    nazlitest::TestProject project(pkFATomography, layout);
    const std::string dir = qvtest::MakeTempDir("guidesls");
    const auto check = [&](const std::string& text) {
        const std::string path = dir + "/stations.sls";
        qvtest::WriteFile(path, text);
        return qvstatics::CheckStationList(path, project.Grid());
    };
    const std::string example = qvguide::GuideBlock(QV_GUIDE_HTML, "sls-example");
    ASSERT_FALSE(example.empty());
    const auto read = check(example);
    EXPECT_TRUE(read.outcome.ok()) << read.outcome.message;
    EXPECT_EQ(read.stations, 2);
    EXPECT_EQ(read.zScale, 1);

    // Without its header the first station is taken for it.
    const auto noHeader = check("ZScale=1\n101 0.0 100.0\n102 10.0 100.4\n103 20.0 100.8\n");
    EXPECT_TRUE(noHeader.outcome.ok());
    EXPECT_EQ(noHeader.stations, 2);
    // The last line without a line end, and what an empty line leaves out.
    const std::string head = "ZScale=1\n\"Station\", \"X\", \"Z\"\n";
    EXPECT_EQ(check(head + "101 0.0 100.0\n102 10.0 100.4").stations, 2);
    EXPECT_EQ(check(head + "101 0.0 100.0\n\n102 10.0 100.4\n").stations, 1);
    // Datums in tenths: 955 is 95.5 in the model's units.
    EXPECT_FLOAT_EQ(qvstatics::ToModelUnits(955, -10), 95.5f);

    const std::string sls = Section("sls", "h3");
    EXPECT_NE(sls.find("a station put on line 2 is taken for the header and dropped without a "
                       "word"),
              std::string::npos);
    EXPECT_NE(sls.find("the last line is read with or without a line end"), std::string::npos);
    EXPECT_NE(sls.find("-10 for datums in tenths"), std::string::npos);
    EXPECT_NE(Section("exporting", "h2")
                  .find("Tools > Statics Calculator is enabled only while a "
                        "model node is selected"),
              std::string::npos);
}

// The boundary velocity display: its spin box steps by the arrows and ignores typed digits,
// and its text file is the header and two columns of 12 characters the guide gives.
TEST(GuideResults, TheBoundaryVelocityDisplaysSpinBoxAndTextFile)
{
    qvuitest::App();
    nazlitest::TestProject project(pkRZStudy, {});
    const TCQV2Project loaded = project.LoadProject();
    TMurnData data;
    TBndVelDlg dlg(data, loaded, nullptr);
    dlg.show();
    ASSERT_EQ(dlg.p_sedPrm->Value(), 1);
    QLineEdit* editor = dlg.p_sedPrm->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    dlg.p_sedPrm->setFocus();
    QTest::keyClick(editor, Qt::Key_3);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(dlg.p_sedPrm->Value(), 1);
    EXPECT_EQ(editor->text().toStdString(), "1");
    dlg.p_sedPrm->stepUp(); // the up arrow
    EXPECT_EQ(dlg.p_sedPrm->Value(), 2);
    const std::string road = Section("reflector-road", "h2");
    EXPECT_NE(road.find("The spin box takes its arrows only: digits typed into it are ignored"),
              std::string::npos);

    const std::string button = dlg.p_bnAsci->text().toStdString();
    EXPECT_NE(road.find(button + " in the boundary velocity display writes a .txt file, a header "
                                 "line \"X\", \"V\", then per point X and the velocity, each "
                                 "right-aligned in 12 characters"),
              std::string::npos)
        << button;
    TCQV2Curve curve;
    curve.push_back(TCFCrvPoint(50.0f, 2875.5f, 0u));
    curve.push_back(TCFCrvPoint(60.0f, 3010.0f, 0u));
    const std::vector<std::string> lines = qvos::SplitLines(BndVelText(curve, loaded));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\"X\", \"V\"");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 24u) << lines[i];
        EXPECT_NE(lines[i][11], ' ') << lines[i];
        EXPECT_NE(lines[i][23], ' ') << lines[i];
    }
}

// A BLN horizon carried into an MG curve as the guide says: its first line kept as the header,
// the curve's number before every point, the deepening added to each Z. The implant's reader
// takes the curve raised; a header put above the number of points is a wrong line.
TEST(GuideResults, ABlnHorizonBecomesAnMgCurveTheGuidesWay)
{
    const std::vector<std::string> bln =
        qvos::SplitLines(qvguide::GuideBlock(QV_GUIDE_HTML, "bln-example"));
    ASSERT_GE(bln.size(), 3u);
    const double deepening = 2.0;
    std::string mg = bln[0] + "\n";
    for (std::size_t i = 1; i < bln.size(); ++i) {
        float x = 0.0f, z = 0.0f;
        ASSERT_EQ(std::sscanf(bln[i].c_str(), "%f %f", &x, &z), 2) << bln[i];
        mg += fmt::format("1 {:.2f} {:.2f}\n", x, z + deepening);
    }
    const std::string dir = qvtest::MakeTempDir("guidebln");
    qvtest::WriteFile(dir + "/horizon.mg", mg);
    std::vector<BCFPoint> points;
    ASSERT_TRUE(MG_ReadCurve(dir + "/horizon.mg", 1, points).Ok()) << mg;
    ASSERT_EQ(points.size(), bln.size() - 1);
    float x0 = 0.0f, z0 = 0.0f;
    ASSERT_EQ(std::sscanf(bln[1].c_str(), "%f %f", &x0, &z0), 2);
    EXPECT_FLOAT_EQ(points[0].x, x0);
    EXPECT_NEAR(points[0].y, z0 + deepening, 1e-4);
    qvtest::WriteFile(dir + "/above.mg", "\"Curve #\",\"X\",\"Z\"\n" + mg);
    EXPECT_EQ(MG_ReadCurve(dir + "/above.mg", 1, points).Error, TCMGError::kFormat);

    const std::string road = Section("reflector-road", "h2");
    EXPECT_NE(road.find("A BLN horizon becomes one when its first line, the number of points, is "
                        "kept as the header line"),
              std::string::npos);
    EXPECT_NE(road.find("with, for a reflector's horizon, its deepening added to each Z"),
              std::string::npos);
    EXPECT_NE(road.find("Raise the horizon by that much before you use it: add it to every Z as "
                        "you take it out"),
              std::string::npos);
}

} // namespace
