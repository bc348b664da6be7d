// The sample survey as the suite's first start shows it: the generated project through the
// project library, the manager's project list and the observation tables; the forward
// problem on its starting model; the whole road without windows (forward, damped inversion,
// forward on the updated model); and a second generation refused without a change.
#include "tests/support/sample/sample_survey.h"

#include "foundation/dbtables/table.h"
#include "model/project/project.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/text_file.h"
#include "projectmanager/manager/project_list.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/sample_road.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qvsample;

namespace
{

std::int64_t Count(const std::string& folder, const std::string& table)
{
    qvdb::Table t(folder, table);
    t.Open();
    std::int64_t n = 0;
    for (; !t.Eof(); t.Next())
        ++n;
    return n;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[e.path().string()] = e.is_regular_file() ? qvtest::ReadFile(e.path().string()) : "/";
    return out;
}

class SampleSurvey : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        work_ = new std::string(qvtest::MakeTempDir("samplework"));
        error_ = new std::string(MakeSampleSurvey(*work_));
    }
    static void TearDownTestSuite()
    {
        delete work_;
        delete error_;
    }
    void SetUp() override { ASSERT_EQ(*error_, ""); }

    static std::string* work_;
    static std::string* error_;
};
std::string* SampleSurvey::work_ = nullptr;
std::string* SampleSurvey::error_ = nullptr;

TEST_F(SampleSurvey, TheManagerListsItAndItsTablesHoldThePicks)
{
    THovanProjectList list;
    EXPECT_FALSE(list.Fill(*work_)); // nothing else in the folder
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0].name, kProjectName);
    EXPECT_EQ(int(list[0].kind), int(pkFATomography));

    const SampleNodes n = NodesOf(*work_);
    TCQV2Project p;
    ASSERT_TRUE(p.Init(n.forward));
    EXPECT_TRUE(p.IsFPNode());
    EXPECT_EQ(fs::path(p.GetObsrvDir()), fs::path(n.observations));
    const auto lines = qvos::ReadTextLines(p.GetTreeFileName());
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->size(), 4u);
    EXPECT_EQ(Count(n.project, "ptree.db"), 4);

    // 25 shots into 49 receivers, less the receiver at each shot.
    EXPECT_EQ(Count(n.observations, "src.db"), 25);
    EXPECT_EQ(Count(n.observations, "rcv.db"), 49);
    EXPECT_EQ(Count(n.observations, "raytime.db"), 25 * 49 - 25);
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(n.observations, module, source));
    EXPECT_EQ(module, "FARN");

    // The starting model rises with depth in every column (the cells above the lowest row);
    // the stations lie on its surface.
    BCQuasiGrid g;
    ASSERT_TRUE(g.LoadModelDb(n.model, false, 1, false));
    const int nz = g.GetNz();
    for (int c = 0; c < g.GetNx(); ++c)
        for (int r = 2; r + 1 < nz; ++r)
            ASSERT_GT(g.GetVV()[c * nz + r - 1], g.GetVV()[c * nz + r]) << c << ' ' << r;
    qvdb::Table rcv(n.observations, "rcv.db");
    rcv.Open();
    for (; !rcv.Eof(); rcv.Next())
        EXPECT_NEAR(rcv.FieldByName("FZ").AsFloat(),
                    g.GetTopZ(float(rcv.FieldByName("FX").AsFloat())), 1e-3);
}

TEST_F(SampleSurvey, TheWholeRoadRecoversTheSurvey)
{
    const SampleNodes n = NodesOf(*work_);
    std::string error;
    const auto start = ForwardTimes(n.forward, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(start.size(), std::size_t(25 * 49 - 25));

    // One inversion from the smooth start takes most of the misfit; the second, from the
    // first update (the forward problem and the inversion run again on it), reaches the noise.
    std::vector<double> misfit;
    BCQuasiGrid updated;
    ASSERT_EQ(RunRoad(*work_, qvtest::MakeTempDir("ipwork"), 2, misfit, &updated), "");
    ASSERT_EQ(misfit.size(), 3u);
    long long rays = 0;
    Misfit(n.forward, &rays);
    EXPECT_EQ(rays, 25 * 49 - 25);
    std::cout << "misfit: start " << misfit[0] << " s, first update " << misfit[1]
              << " s, second update " << misfit[2] << " s\n";
    EXPECT_GE(misfit[0], 5.0 * kNoiseSeconds);
    EXPECT_LT(misfit[1], 0.5 * misfit[0]);
    EXPECT_LT(misfit[2], 2.0 * kNoiseSeconds);
    // No model explains the noise: a misfit far below it would be fitting the noise itself.
    EXPECT_GT(misfit[2], 0.5 * kNoiseSeconds);

    // The lens's cells against the same layer's cells at its sides, at the same depth.
    const auto& xx = updated.GetXX();
    const auto& zz = updated.GetZZ();
    const auto& vv = updated.GetVV();
    const int nz = updated.GetNz();
    double lens = 0.0, side = 0.0;
    int lensCells = 0, sideCells = 0;
    for (int c = 0; c + 1 < updated.GetNx(); ++c) {
        for (int r = 1; r < nz; ++r) {
            const int i = c * nz + r;
            const double x = 0.5 * (xx[c] + xx[c + 1]);
            const double z = 0.25 * (zz[i] + zz[i - 1] + zz[i + nz] + zz[i + nz - 1]);
            const double depth = SurfaceZ(x) - z;
            if (InLens(x, z)) {
                lens += vv[i];
                ++lensCells;
            } else if (std::fabs(depth - kLensDepth) < kLensHalfHeight &&
                       std::fabs(x - kLensX) > 1.5 * kLensHalfWidth &&
                       std::fabs(x - kLensX) < 3.0 * kLensHalfWidth) {
                side += vv[i];
                ++sideCells;
            }
        }
    }
    ASSERT_GT(lensCells, 5);
    ASSERT_GT(sideCells, 5);
    EXPECT_LT(lens / lensCells, side / sideCells);
}

TEST_F(SampleSurvey, ASecondGenerationIsRefusedAndChangesNothing)
{
    const auto before = Tree(*work_);
    const std::string error = MakeSampleSurvey(*work_);
    EXPECT_NE(error.find("already holds \"Sample line\""), std::string::npos) << error;
    EXPECT_EQ(Tree(*work_), before);

    // Another letter case is the same name to the user.
    const std::string other = qvtest::MakeTempDir("samplecase");
    fs::create_directory(other + "/SAMPLE LINE");
    EXPECT_NE(MakeSampleSurvey(other), "");
    EXPECT_EQ(Tree(other).size(), 1u);
    EXPECT_NE(MakeSampleSurvey(other + "/missing").find("does not exist"), std::string::npos);
}

} // namespace
