// The eikonal exporter's files: a recording made by hand against lines written by hand (cells
// outside the model passed over), the file names of the legs, the start-up failures, and the
// field of a recorded forward run.
#include "foundation/dbtables/dbextrz.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/file_testing.h"
#include "impex/exporters/xcadro/eikonal_export.h"
#include "model/project/project.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using qvdb::Value;
using xcadro::TCLeg;

namespace
{

// 3 verticals at x = 0, 50, 100, nodes at z = -20, -10, 0; cells 0 to 8, each vertical's
// nodes from the bottom up.
nazlitest::ModelLayout Model()
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 3;
    m.nz = 3;
    return m;
}

using xbstest::Crlf;

void Record(const std::string& node)
{
    qvdb::Table t(node, "video.db");
    ASSERT_TRUE(CreateDBTable(&t)) << qvdb::LastError();
    t.Open();
    // FW, FNs, FIS, FN, FAi, FT
    const std::vector<std::vector<Value>> rows = {
        {Value(0), Value(4), Value("0"), Value(1), Value(2), Value(0.0)},
        {Value(0), Value(4), Value("0"), Value(2), Value(5), Value(0.025)},
        {Value(0), Value(4), Value("0"), Value(3), Value(99), Value(0.5)},
        {Value(0), Value(4), Value("0"), Value(4), Value(-1), Value(0.5)},
        {Value(0), Value(4), Value("0"), Value(5), Value(3), Value(0.0301)},
        {Value(0), Value(5), Value("0"), Value(1), Value(0), Value(1.0)},
        {Value(10), Value(4), Value("0"), Value(1), Value(8), Value(0.1)},
        {Value(10), Value(4), Value("1"), Value(1), Value(6), Value(0.2)},
    };
    for (const auto& r : rows)
        t.AppendRecord(std::span<const Value>(r));
}

const std::string kHeader = R"("X", "Z", "T")";

} // namespace

TEST(XcadroFiles, LegFilesBesideTheChosenOne)
{
    EXPECT_EQ(xcadro::LegFileName("/out/map.dat", TCLeg::Incident), "/out/map_I.dat");
    EXPECT_EQ(xcadro::LegFileName("/out/map.dat", TCLeg::Secondary), "/out/map_S.dat");
    EXPECT_EQ(xcadro::LegFileName("/out.d/a.b.dat", TCLeg::Incident), "/out.d/a.b_I.dat");
}

TEST(XcadroFiles, TheRecordedCellsOfAWaveSourceAndLeg)
{
    const nazlitest::TestProject p(pkModelling, Model());
    Record(p.fpNode);
    const TCQV2Project project = p.LoadProject();
    xcadro::TCEikonalData data;
    std::string reason;
    ASSERT_EQ(data.Open(project, &reason), 0) << reason;
    const std::string out = qvtest::MakeTempDir("out");
    ASSERT_EQ(data.Export(project, out + "/map.dat", 0, 4, TCLeg::Incident, &reason), 0) << reason;
    // Cells 99 and -1 are not in the model: passed over.
    EXPECT_EQ(qvtest::ReadFile(out + "/map_I.dat"),
              Crlf({kHeader, "      0.000      0.000      0.000",
                    "     50.000      0.000      0.025", "     50.000    -20.000      0.030"}));
    EXPECT_FALSE(fs::exists(out + "/map.dat"));
    ASSERT_EQ(data.Export(project, out + "/w10.dat", 10, 4, TCLeg::Incident), 0);
    ASSERT_EQ(data.Export(project, out + "/w10.dat", 10, 4, TCLeg::Secondary), 0);
    EXPECT_EQ(qvtest::ReadFile(out + "/w10_I.dat"),
              Crlf({kHeader, "    100.000      0.000      0.100"}));
    EXPECT_EQ(qvtest::ReadFile(out + "/w10_S.dat"),
              Crlf({kHeader, "    100.000    -20.000      0.200"}));
    // A source without rows: the header alone.
    ASSERT_EQ(data.Export(project, out + "/none.dat", 0, 6, TCLeg::Incident), 0);
    EXPECT_EQ(qvtest::ReadFile(out + "/none_I.dat"), Crlf({kHeader}));
    // A folder that is not there.
    EXPECT_EQ(data.Export(project, out + "/gone/x.dat", 0, 4, TCLeg::Incident, &reason),
              xbs::sidFileWrite);
    EXPECT_FALSE(reason.empty());
}

TEST(XcadroFiles, StartUpFailures)
{
    const nazlitest::TestProject p(pkModelling, Model());
    const TCQV2Project project = p.LoadProject();
    xcadro::TCEikonalData data;
    std::string reason;
    EXPECT_EQ(data.Open(project, &reason), xbs::sidVideoOpen);
    EXPECT_EQ(xbs::Text(xbs::sidVideoOpen), "Error opening video database.");
    Record(p.fpNode);
    ASSERT_TRUE(RemoveTable(p.modelNode, "model.db"));
    EXPECT_EQ(data.Open(project, &reason), xbs::sidModelLoadShort);
    EXPECT_EQ(xbs::Text(xbs::sidModelLoadShort), "Error loading model.");
}

TEST(XcadroFiles, TheFieldOfARecordedForwardRun)
{
    nazlitest::TestProject p(pkModelling, Model());
    const nazlitest::Station source{4, 0.0f, 0.0f};
    p.SetSpread({source}, {{7, 100.0f, 0.0f}});
    p.AddCouple(0, source, {7, 100.0f, 0.0f});
    nazlitest::RunOptions o;
    o.record = true;
    const auto run = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(run.startUp, 0);
    const TCQV2Project project = p.LoadProject();
    xcadro::TCEikonalData data;
    ASSERT_EQ(data.Open(project), 0);
    const std::string out = qvtest::MakeTempDir("out");
    ASSERT_EQ(data.Export(project, out + "/run.dat", 0, 4, TCLeg::Incident), 0);
    std::istringstream text(qvtest::ReadFile(out + "/run_I.dat"));
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, kHeader + "\r");
    // Every node of the first-arrival field, the source's own at time 0, the far corner the
    // latest at about its distance over 2000 m/s.
    int lines = 0;
    double latest = 0.0;
    bool sourceCell = false;
    while (std::getline(text, line)) {
        ++lines;
        ASSERT_EQ(line.size(), 34u) << line;
        const double x = std::stod(line.substr(0, 11));
        const double z = std::stod(line.substr(11, 11));
        const double t = std::stod(line.substr(22, 11));
        if (x == 0.0 && z == 0.0) {
            EXPECT_EQ(t, 0.0);
            sourceCell = true;
        }
        latest = std::max(latest, t);
    }
    EXPECT_EQ(lines, 9);
    EXPECT_TRUE(sourceCell);
    EXPECT_NEAR(latest, std::hypot(100.0, 20.0) / 2000.0, 0.002);
    // The secondary leg of the first arrival holds nothing.
    ASSERT_EQ(data.Export(project, out + "/run.dat", 0, 4, TCLeg::Secondary), 0);
    EXPECT_EQ(qvtest::ReadFile(out + "/run_S.dat"), Crlf({kHeader}));
}
