// The model exporter's files on generated projects: the number format, the curves of BLN and
// MG against lines written by hand and read back, the VFT and DAT through the model table's
// writer, and every failure leaving no file behind.
#include "foundation/base/var_format.h"
#include "foundation/settings/shared_names.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/file_testing.h"
#include "impex/exporters/xombe/model_export.h"
#include "model/project/mg_curves.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// 3 verticals at x = 0, 50, 100 with 3 nodes each at z = -20, -10, 0, velocity 2000.
nazlitest::ModelLayout SmallModel(std::vector<std::pair<int, int>> horizons = {})
{
    nazlitest::ModelLayout m;
    m.left = 0.0f;
    m.right = 100.0f;
    m.top = 0.0f;
    m.bottom = -20.0f;
    m.nx = 3;
    m.nz = 3;
    // One velocity everywhere, so every VFT and DAT line ends in 2000.000, and the inverse test
    // can tell its own 1234.5 from it.
    m.velocity = [](double, double) { return 2000.0; };
    m.horizons = std::move(horizons);
    return m;
}

using xbstest::Crlf;

// The withTop box is off unless asked for, and inverted stays false; the inverse test sets it on
// the result.
xombe::TCExportRequest Request(const std::string& node, const std::string& file, int kind,
                               bool top = false)
{
    xombe::TCExportRequest r;
    r.node = node;
    r.file = file;
    r.kind = kind;
    r.withTop = top;
    // This is what NumberFormat gives for the project's default formats (the first table case),
    // and what the window test reads from a fresh project. The files here therefore match what the
    // window would write.
    r.numberFormat = "%8.3f";
    return r;
}

// Seventeen raw bytes, compared as they stand. Each \x94 escape ends at the next character, since
// none of ',', 'X' or 'Z' is a hex digit.
const std::string kHeader = "\"Curve #\x94,\x94X\x94,\x94Z\"";

} // namespace

TEST(XombeNumberFormat, LargestWidthPlusOneAndLargestDecimals)
{
    struct Case {
        std::array<std::string, 4> formats;
        const char* want;
    };
    // Worked cases. "%9d" is the widest at 9, so the width is 10, and the others give 3 decimals:
    // "%10.3f". All "d" formats give no decimals, so the starting 1 stays: "%6.1f". "%.4f" adds
    // only decimals, and the widest is "%3.0f": "%4.4f". Only "%5.2f" counts in the fifth case.
    // With "%99.3f", 99 + 1 would reach 100, so the width stays at 99.
    const Case cases[] = {
        {{"%7.3f", "%6.3f", "%6.3f", "%5.2f"}, "%8.3f"}, // the project's defaults
        {{"%9d", "%6.3f", "%6.3f", "%5.2f"}, "%10.3f"},
        {{"%5d", "%4d", "%3d", "%2d"}, "%6.1f"}, // decimals never fall below 1
        {{"%.4f", "%3.0f", "%1.1f", "%2.2f"}, "%4.4f"},
        {{"%12.3e", "%s", "", "%5.2f"}, "%6.2f"}, // texts that are no format are passed over
        {{"%99.3f", "%6.3f", "%6.3f", "%5.2f"}, "%99.3f"},
    };
    for (const Case& c : cases) {
        // The first format is streamed only to tell the failing case apart.
        EXPECT_EQ(xombe::NumberFormat(c.formats), c.want) << c.formats[0];
        // The writers take a TCVarFormat, so every result must also parse as one.
        EXPECT_TRUE(TCVarFormat::Parse(xombe::NumberFormat(c.formats)));
    }
}

TEST(XombeCurves, TheModelTopAloneInBlnAndMg)
{
    const nazlitest::TestProject p(pkModelling, SmallModel());
    const std::string dir = qvtest::MakeTempDir("out");
    // Without horizons and without the top there is nothing to write.
    for (int kind : {xombe::xkBLN, xombe::xkMG}) {
        // One file name per kind, so one kind's leftover cannot hide another's.
        const std::string file = dir + "/none" + std::to_string(kind);
        EXPECT_EQ(xombe::ExportModel(Request(p.modelNode, file, kind)), xbs::sidNoHorizons);
        EXPECT_FALSE(fs::exists(file));
    }

    const std::string bln = dir + "/top.bln";
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, bln, xombe::xkBLN, true)), 0);
    // BLN of the top: the count 3 (Nx), then four blanks, x in %8.3f, six blanks, z. For example "
    // 0.000" is 4 + 8 characters and "         0.000" is 6 + 8. z is 0 because the model's top is
    // 0.
    EXPECT_EQ(qvtest::ReadFile(bln),
              Crlf({"3", "       0.000         0.000", "      50.000         0.000",
                    "     100.000         0.000"}));

    const std::string mg = dir + "/top.mg";
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, mg, xombe::xkMG, true)), 0);
    // MG: the header, then the curve number in four places and a comma, then five blanks and the
    // %8.3f number twice. "        0.000" is 5 + 8 characters.
    EXPECT_EQ(qvtest::ReadFile(mg),
              Crlf({kHeader, "   0,        0.000,        0.000", "   0,       50.000,        0.000",
                    "   0,      100.000,        0.000"}));
    // substr clips at the end of the text, so this holds only when the file has at least the 17
    // header bytes.
    EXPECT_EQ(qvtest::ReadFile(mg).substr(0, 17).size(), 17u);
    std::vector<TCMGCurve> curves;
    // Read back with the project's MG reader: one curve numbered 0, three points, the middle one
    // at x 50, with z held in y.
    ASSERT_TRUE(MG_ReadCurves(mg, curves).Ok());
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].Number, 0);
    ASSERT_EQ(curves[0].Points.size(), 3u);
    EXPECT_EQ(curves[0].Points[1].x, 50.0f);
    EXPECT_EQ(curves[0].Points[1].y, 0.0f);
}

TEST(XombeCurves, EveryCurveHasNxPointsAndReadsBack)
{
    // 21 verticals, two horizons; the top and both horizons, in list order.
    nazlitest::ModelLayout m;
    // 21 verticals over 0..500 fall every 25. 11 nodes over 0..-100 fall every 10.
    m.right = 500.0f;
    m.bottom = -100.0f;
    m.nx = 21;
    m.nz = 11;
    m.horizons = {{4, 3}, {7, 6}};
    const nazlitest::TestProject p(pkModelling, m);
    BCQuasiGrid grid;
    // The model table and the horizon list are loaded here as well, so that CurvesOf and
    // CurvePoints can be set against what ExportModel writes. LoadHor gives 0 when the list is
    // read.
    ASSERT_TRUE(grid.LoadModelDb(p.modelNode, false, 1, false));
    ASSERT_EQ(grid.LoadHor(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile)), 0);
    // The top comes first as number 0, then horizons 4 and 7 in list order.
    const auto curves = xombe::CurvesOf(grid, true);
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[0].number, 0);
    EXPECT_EQ(curves[1].number, 4);
    EXPECT_EQ(curves[2].number, 7);
    // Every h-line gives one point per vertical: 21.
    for (const auto& c : curves)
        EXPECT_EQ(xombe::CurvePoints(grid, c.hline).size(), 21u) << c.number;

    // Width 8, precision 3: the same as "%8.3f".
    const TCVarFormat f{.Width = 8, .Precision = 3};
    std::ostringstream bln;
    xombe::WriteBLN(bln, grid, curves, f);
    // Each count line agrees with the point lines that follow it.
    std::istringstream in(bln.str());
    std::string line;
    int blocks = 0;
    // getline splits at '\n' only, so each line keeps its CR. stoi stops at that CR and reads the
    // count.
    while (std::getline(in, line)) {
        ASSERT_EQ(line.back(), '\r');
        const int count = std::stoi(line);
        EXPECT_EQ(count, 21);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            // 4 blanks, 8 for x, 6 blanks, 8 for z, plus the CR kept by getline.
            EXPECT_EQ(line.size(), 4u + 8u + 6u + 8u + 1u) << line;
        }
        ++blocks;
    }
    EXPECT_EQ(blocks, 3);

    const std::string dir = qvtest::MakeTempDir("out");
    const std::string mg = dir + "/h.mg";
    // The MG of the same curves goes through the whole export to a file.
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, mg, xombe::xkMG, true)), 0);
    std::vector<TCMGCurve> read;
    ASSERT_TRUE(MG_ReadCurves(mg, read).Ok());
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].Number, curves[i].number);
        const auto want = xombe::CurvePoints(grid, curves[i].hline);
        ASSERT_EQ(read[i].Points.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            // 0.0005 is half the last printed decimal of %8.3f.
            EXPECT_NEAR(read[i].Points[k].x, want[k].first, 0.0005);
            EXPECT_NEAR(read[i].Points[k].y, want[k].second, 0.0005);
        }
    }
    // Horizon 4 lies on h-line 3: 30 below the top of 0 over 100 in 10 rows.
    EXPECT_NEAR(read[1].Points[0].y, -30.0f, 0.0005);
    // Without the top the horizons alone.
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, mg, xombe::xkMG, false)), 0);
    ASSERT_TRUE(MG_ReadCurves(mg, read).Ok());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Number, 4);
}

TEST(XombeModel, VftWithItsHorizonListAndDat)
{
    const nazlitest::TestProject p(pkModelling, SmallModel({{5, 1}}));
    const std::string dir = qvtest::MakeTempDir("out");
    const std::string vft =
        dir + "/model.txt"; // the window gives the extension; the copy follows it
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, vft, xombe::xkVFT)), 0);
    // One line per node, vertical by vertical, from the bottom node up: index, x, z, v. The index
    // counts along each row from the bottom row, so for instance node 5 is row 1 (z -10) times 3
    // plus column 2 (x 100).
    EXPECT_EQ(qvtest::ReadFile(vft), Crlf({"        0        0.000      -20.000     2000.000",
                                           "        3        0.000      -10.000     2000.000",
                                           "        6        0.000        0.000     2000.000",
                                           "        1       50.000      -20.000     2000.000",
                                           "        4       50.000      -10.000     2000.000",
                                           "        7       50.000        0.000     2000.000",
                                           "        2      100.000      -20.000     2000.000",
                                           "        5      100.000      -10.000     2000.000",
                                           "        8      100.000        0.000     2000.000"}));
    const std::string list = qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile);
    ASSERT_TRUE(fs::exists(list));
    // The horizon list is copied byte for byte, next to the VFT under its name with .qhz.
    EXPECT_EQ(qvtest::ReadFile(dir + "/model.qhz"), qvtest::ReadFile(list));

    const std::string dat = dir + "/model.dat";
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, dat, xombe::xkDAT)), 0);
    const std::string text = qvtest::ReadFile(dat);
    // The header "X","Z","V" with its CR LF takes 15 bytes, so searching for "\r\n" from 16 finds
    // the end of the first data line. Two whole lines are compared.
    EXPECT_EQ(text.substr(0, text.find("\r\n", 16) + 2),
              Crlf({"\"X\",\"Z\",\"V\"", "   0.000,    -20.000,   2000.000"}));

    // A node without a horizon list: the VFT alone.
    fs::remove(list);
    const std::string alone = dir + "/alone.vft";
    ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, alone, xombe::xkVFT)), 0);
    // Without a list in the node the export still gives 0, and no .qhz is made.
    EXPECT_FALSE(fs::exists(dir + "/alone.qhz"));
}

TEST(XombeModel, InverseProblemNodeWritesTheInvertedVelocities)
{
    const nazlitest::TestProject p(pkFATomography, SmallModel());
    // A folder under the forward-problem node, holding a copy of its model table.
    const std::string ip = p.fpNode + "/ip 4";
    fs::create_directory(ip);
    fs::copy_file(p.fpNode + "/model.db", ip + "/model.db");
    {
        TCModelFiler f(ip, false, 'w');
        ASSERT_TRUE(f.opened);
        // One value for each of the 3 × 3 nodes.
        std::vector<float> inverted(9, 1234.5f);
        f.SetFloatVectPtr(8, &inverted);
        ASSERT_TRUE(f.UpdateFV());
    }
    TCQV2Project project;
    // The folder must count as an inverse-problem node for the inverted velocities to be asked
    // for.
    ASSERT_TRUE(project.Init(ip));
    ASSERT_TRUE(project.IsIPNode());
    const std::string dir = qvtest::MakeTempDir("out");
    for (int kind : {xombe::xkVFT, xombe::xkDAT}) {
        auto r = Request(ip, dir + "/inv" + std::to_string(kind), kind);
        r.inverted = true;
        ASSERT_EQ(xombe::ExportModel(r), 0);
        const std::string text = qvtest::ReadFile(r.file);
        // 1234.5 is printed as 1234.500 and the velocity is the last column, so it ends a line. No
        // 2000.000 anywhere means none of the model's own velocities went out.
        EXPECT_NE(text.find("1234.500\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("2000.000"), std::string::npos) << text;
    }
}

TEST(XombeModel, FailuresLeaveNoFile)
{
    const std::string dir = qvtest::MakeTempDir("out");
    struct Case {
        const char* what;
        std::function<void(const nazlitest::TestProject&)> spoil;
        std::vector<int> kinds;
        int id;
    };
    // Only BLN and MG read the horizon list, so a bad list fails only those. A model table that
    // does not open fails all four kinds.
    const Case cases[] = {
        {"a horizon list that does not parse",
         [](const nazlitest::TestProject& p) {
             qvtest::WriteFile(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile),
                               "not a horizon\r\n");
         },
         {xombe::xkBLN, xombe::xkMG},
         xbs::sidCorrupted},
        {"a model table that does not open",
         [](const nazlitest::TestProject& p) {
             qvtest::WriteFile(p.modelNode + "/model.db", "no table");
         },
         {xombe::xkVFT, xombe::xkDAT, xombe::xkBLN, xombe::xkMG},
         xbs::sidModelLoad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh project per case, since spoil damages its node.
        const nazlitest::TestProject p(pkModelling, SmallModel({{5, 1}}));
        c.spoil(p);
        for (int kind : c.kinds) {
            const std::string file = dir + "/f" + std::to_string(kind);
            std::string reason;
            // Every kind is asked with the top, so the curve kinds always have a curve to write.
            EXPECT_EQ(xombe::ExportModel(Request(p.modelNode, file, kind, true), &reason), c.id)
                << kind;
            EXPECT_FALSE(fs::exists(file)) << kind;
        }
    }

    // A file that cannot be written: a missing folder, and a write cut short; a file that
    // stood there keeps its bytes.
    const nazlitest::TestProject p(pkModelling, SmallModel({{5, 1}}));
    for (int kind : {xombe::xkVFT, xombe::xkDAT, xombe::xkBLN, xombe::xkMG}) {
        SCOPED_TRACE(kind);
        std::string reason;
        // A folder that does not exist: the reason names it.
        EXPECT_EQ(xombe::ExportModel(Request(p.modelNode, dir + "/no/f", kind, true), &reason),
                  xbs::sidFileWrite);
        EXPECT_NE(reason.find(dir + "/no"), std::string::npos) << reason;
        const std::string kept = dir + "/kept" + std::to_string(kind);
        qvtest::WriteFile(kept, "old");
        {
            // Every file of this model with the top runs past 40 bytes (the BLN top block alone is
            // 3 + 3 × 28 bytes with CR LF), so under this limit none can be written whole.
            qvtest::FileSizeLimit limit(40);
            EXPECT_EQ(xombe::ExportModel(Request(p.modelNode, kept, kind, true)),
                      xbs::sidFileWrite);
        }
        // The file is replaced whole or not at all, so the old bytes stay.
        EXPECT_EQ(qvtest::ReadFile(kept), "old");
    }
}

// A pipe or a link to a device in the horizon list's place is neither waited on nor read: the
// curves are refused as for a bad list, the VFT is written without its list, and the reason is
// the node file's refusal. Each export runs in a child with a time limit, so a wait fails.
TEST(XombeModel, APipeOrADeviceInTheListsPlaceIsRefusedNeverWaitedOn)
{
    const std::string dir = qvtest::MakeTempDir("out");
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        const nazlitest::TestProject p(pkModelling, SmallModel({{5, 1}}));
        const std::string list = qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile);
        // c.link picks the kind of link made in the list's place.
        qvtest::PutNotPlainFile(list, c.link);
        for (const auto& [kind, id] :
             {std::pair{xombe::xkBLN, xbs::sidCorrupted}, std::pair{xombe::xkMG, xbs::sidCorrupted},
              std::pair{xombe::xkVFT, xbs::sidHorizonCopy}}) {
            SCOPED_TRACE(kind);
            const std::string file = dir + "/f" + std::to_string(kind);
            // The checks run in the child and come back only as its returned text. Empty text
            // means both the result and the reason matched; a wait would run past the five
            // seconds.
            EXPECT_EQ(qvtest::RunWithin(std::chrono::seconds(5),
                                        [&]() -> std::string {
                                            std::string reason;
                                            const int got = xombe::ExportModel(
                                                Request(p.modelNode, file, kind, true), &reason);
                                            if (got != id)
                                                return "result " + std::to_string(got);
                                            if (reason != qvos::NodeFileNotPlainText(list, c.link))
                                                return "told: " + reason;
                                            return {};
                                        }),
                      "");
            // Only the VFT is written, without its list; the file is removed so the next pass
            // starts without it again.
            EXPECT_EQ(fs::exists(file), kind == xombe::xkVFT);
            fs::remove(file);
        }
    }
}

TEST(XombeModel, FailedHorizonCopyKeepsTheVft)
{
    const nazlitest::TestProject p(pkModelling, SmallModel({{5, 1}}));
    const std::string dir = qvtest::MakeTempDir("out");
    // A folder in the place of m.qhz cannot be replaced by the copy.
    fs::create_directory(dir + "/m.qhz"); // a folder where the copy should go
    EXPECT_EQ(xombe::ExportModel(Request(p.modelNode, dir + "/m.vft", xombe::xkVFT)),
              xbs::sidHorizonCopy);
    EXPECT_TRUE(fs::is_regular_file(dir + "/m.vft"));
    // The VFT is whole, not just present: it holds the velocities.
    EXPECT_NE(qvtest::ReadFile(dir + "/m.vft").find("2000.000"), std::string::npos);
}

TEST(XombeModel, NumbersKeepTheFullStopUnderACommaLocale)
{
    if (!qvtest::SetCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma here";
    const nazlitest::TestProject p(pkModelling, SmallModel({{5, 1}}));
    const std::string dir = qvtest::MakeTempDir("out");
    for (int kind : {xombe::xkVFT, xombe::xkDAT, xombe::xkBLN, xombe::xkMG}) {
        const std::string file = dir + "/c" + std::to_string(kind);
        ASSERT_EQ(xombe::ExportModel(Request(p.modelNode, file, kind, true)), 0);
        const std::string text = qvtest::ReadFile(file);
        // 50.000 is the middle vertical's x, which every kind writes when the top is included.
        EXPECT_NE(text.find("50.000"), std::string::npos) << kind;
        EXPECT_EQ(text.find("50,000"), std::string::npos) << kind;
    }
    // The locale is set back so later tests in this process print with a full stop.
    std::setlocale(LC_NUMERIC, "C");
}
