// The build over an SRT work folder: trials per curve, the VC file, the table and the log, the
// end results and the stop; the thread's reports are caught by a recording report.
#include "workers/modelbuilder/inverter_thread.h"

#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "platform/os/text_core.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using srtstoragetest::Pick;

// Catches the build's reports. CurveDone and BuildEnded take the mutex because after Resume they
// arrive on the build thread; the tests read the fields only after Execute has returned or WaitFor
// has joined the thread.
class RecordingReport : public TrobeBuildReport
{
  public:
    // Takes no lock: onStart runs on the build thread and may call back into the inverter, as the
    // stop test does with Terminate.
    void CurveStarted(int /*index*/, int handled) override
    {
        if (onStart)
            onStart(handled);
    }
    void CurveDone(int index, int handled) override
    {
        const std::lock_guard lock(mutex);
        // Each pair is (list index, included curves handled so far), so a full build of three
        // curves records (0,1), (1,2), (2,3).
        curves.push_back({index, handled});
    }
    void BuildEnded(int r, int c) override
    {
        const std::lock_guard lock(mutex);
        // Counts the end reports; every test expects exactly one per build, also when the inverter
        // is destroyed while it runs.
        ++ends;
        result = r;
        columns = c;
    }

    std::mutex mutex;
    std::vector<std::pair<int, int>> curves;
    std::function<void(int)> onStart;
    int ends = 0;
    // -1 marks that no end report has arrived; no TrobeBuildResult value and no column count is
    // negative.
    int result = -1;
    int columns = -1;
};

// Diving waves under v = 1000 + 0.5 d m/s: n receivers every 5 m on one side of the source.
void AddGradientLine(std::vector<Pick>& picks, int line, double xs, int n, int side = 1)
{
    // The picks use the diving-wave time of a linear gradient, t = (2/g) asinh(g x / (2 v0)). At
    // the first receiver, x = 5 gives asinh(0.00125) ≈ 0.00125 and t ≈ 0.005 s, the same as 5 m at
    // 1000 m/s.
    const double v0 = 1000.0, g = 0.5;
    std::vector<Pick> one;
    for (int i = 1; i <= n; ++i) {
        const double offset = 5.0 * i;
        one.push_back({line, 0, xs + side * offset, 0.0,
                       2.0 / g * std::asinh(g * offset / (2 * v0)), line, xs, 0.0});
    }
    // Receivers left of the source are made outward with falling x; reversing them gives each
    // line's picks in rising x on both sides.
    if (side < 0)
        std::reverse(one.begin(), one.end());
    picks.insert(picks.end(), one.begin(), one.end());
}

class InverterThreadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The picks and tables go in one folder and the VC file in another, so the log is checked
        // beside the VC file, not the data.
        folder = qvtest::MakeTempDir("usrt");
        out = qvtest::MakeTempDir("out");
    }

    // Lines 1 .. count of 200 receivers, sources 3000 m apart; loads them as the window does.
    void Load(int count, int receivers = 200)
    {
        std::vector<Pick> picks;
        for (int line = 1; line <= count; ++line)
            AddGradientLine(picks, line, 3000.0 * line, receivers, line % 2 ? 1 : -1);
        srtstoragetest::WritePicks(folder, picks);
        srtstoragetest::WriteInfo(folder, "/data/survey.srt", "%8.2f", "%7.3f");
        dm = std::make_unique<TTrobeDM>(folder);
        dm->ProgressPauseMs = 0;
        // BuildTXCurveList fills the fixture's list through this pointer, and the loop below edits
        // the curves in place.
        dm->CurveList = &list;
        ASSERT_TRUE(dm->OpenSRTTable()) << dm->ErrorText();
        ASSERT_TRUE(dm->ReadSRTInfo()) << dm->ErrorText();
        ASSERT_TRUE(dm->CreateVCTable()) << dm->ErrorText();
        bool tooShort = false;
        ASSERT_TRUE(dm->BuildTXCurveList(tooShort)) << dm->ErrorText();
        // Every curve is included with Vo 1000, the model's surface velocity. Vmax 2000 lies above
        // anything the data reach: the farthest pick, 1000 m, turns at about 62 m depth, where v
        // is about 1031 m/s.
        for (TCTXCurve& c : list) {
            c.Included = true;
            c.Vo = 1000.0f;
        }
        info.Vmax = 2000.0f;
        // The log is then expected as model.log in the same folder, which Log reads.
        info.VCFileName = out + "/model.vc";
    }

    std::string Log() const { return qvtest::ReadFile(out + "/model.log"); }

    std::string folder;
    std::string out;
    TCTXCurveList list;
    std::unique_ptr<TTrobeDM> dm;
    TCInvInfo info;
    RecordingReport report;
};

TEST(TrobeTrials, RadiiAndBestTrial)
{
    struct Case {
        int r;
        int points;
        std::vector<int> radii;
    };
    // A radius is kept while it is at most 15 and 3·r fits the points. For 13 with 45 points: 39,
    // 42 and 45 fit, and 16 is over 15. With 42 points, 45 no longer fits. With 38, even 39 fails,
    // and with 16 points 18 stops the list at {4, 5}.
    for (const Case& c :
         {Case{2, 200, {2, 3, 4, 5, 6, 7}}, Case{13, 45, {13, 14, 15}}, Case{13, 42, {13, 14}},
          Case{13, 38, {}}, Case{16, 500, {}}, Case{4, 16, {4, 5}}})
        EXPECT_EQ(TrialRadii(c.r, c.points), c.radii) << c.r << " " << c.points;

    // Only the first of equal best results counts, so index 1 wins over index 2.
    EXPECT_EQ(BestTrial({5, 7, 7, 3}), 1) << "the smaller radius wins a tie";
    // Results of 0 or less are failed trials; one positive result wins even among worse negatives.
    EXPECT_EQ(BestTrial({-15, 4, -10}), 1);
    EXPECT_EQ(BestTrial({-15, -11, -10}), -1);
    EXPECT_EQ(BestTrial({}), -1);
    EXPECT_EQ(BuildLogName("/a/b/model.vc"), "/a/b/model.log");
}

TEST_F(InverterThreadTest, BuildWritesTheSameColumnsToFileTableAndLog)
{
    Load(3);
    // With 200 points, radius 13 gives the trials 13, 14 and 15, and the log head below reports 13
    // as the initial radius.
    list[1].R = 13;
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    EXPECT_EQ(thread.Execute(), kBuildDone);
    EXPECT_EQ(report.ends, 1);
    EXPECT_EQ(report.result, kBuildDone);
    EXPECT_EQ(report.columns, 3);
    ASSERT_EQ(report.curves.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(report.curves[i], std::make_pair(i, i + 1));

    // The VC file holds the table's columns in build (list) order.
    const std::string vc = qvtest::ReadFile(info.VCFileName);
    std::vector<std::string> expected;
    std::vector<std::string> numbers;
    // The VC file must match what WriteVCFile makes from the table in list order, so file and
    // table hold the same columns in the same order.
    ASSERT_TRUE(dm->ListVCNumbers(numbers));
    EXPECT_EQ(numbers.size(), 3u);
    const std::string rewritten = out + "/again.vc";
    std::vector<std::int32_t> order;
    for (const TCTXCurve& c : list)
        order.push_back(c.TXNumber);
    ASSERT_TRUE(dm->WriteVCFile(order, rewritten)) << dm->ErrorText();
    EXPECT_EQ(vc, qvtest::ReadFile(rewritten));

    const std::string log = Log();
    EXPECT_EQ(log.find("BUILDING PRIMARY MODEL. "), 0u);
    EXPECT_NE(log.find("Number of TX-curves to invert: 3.\r\n  \r\n"), std::string::npos);
    char head[120];
    std::snprintf(head, sizeof head,
                  "\r\nTX-Curve %d. Number of points: 200. Initial smoothing radius: 13.\r\n",
                  list[1].TXNumber);
    EXPECT_NE(log.find(head), std::string::npos);
    EXPECT_NE(log.find("   TX-curve Inversion  - OK. VC length - "), std::string::npos);
    EXPECT_NE(log.find("\r\nEND OF BUILD.\r\n   3 TX-curves has been inverted of 3.\r\n"),
              std::string::npos);
    EXPECT_EQ(log.find("General fail"), std::string::npos);
    // Both the log and the VC file must use CRLF line ends throughout.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == '\n') {
            ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    for (std::size_t i = 0; i < vc.size(); ++i) {
        if (vc[i] == '\n') {
            ASSERT_TRUE(i > 0 && vc[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    // Extent and longest column grow with the columns.
    EXPECT_FLOAT_EQ(dm->VZExtent.top, 0.0f);
    // Depth runs negative downward, and the deepest turning point is about 62 m. The columns reach
    // velocities above 1010 m/s, within the roughly 1031 m/s the data reach.
    EXPECT_LT(dm->VZExtent.bottom, -20.0f);
    EXPECT_GT(dm->VZExtent.right, 1010.0f);
    EXPECT_GE(dm->MaxVCLength, 3);
}

TEST_F(InverterThreadTest, CurvesLeftAndRightOfTheirSourcesGiveTheSameColumn)
{
    Load(2);
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    ASSERT_EQ(thread.Execute(), kBuildDone);
    const std::string vc = qvtest::ReadFile(info.VCFileName);
    // Each block after its "X = " line: the same layers.
    const auto block = [&](int n) {
        std::size_t at = 0;
        for (int k = 0; k <= n; ++k)
            at = vc.find("X = ", at) + 1;
        at = vc.find("\r\n", at) + 2;
        const std::size_t end = vc.find("X = ", at);
        return vc.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    EXPECT_FALSE(block(0).empty());
    EXPECT_EQ(block(0), block(1));
}

TEST_F(InverterThreadTest, CurvesWithoutTrialsOrPointsFail)
{
    Load(3);
    // Radius 16 yields no trial, so curve 0 fails. Nine points are below the 10-point minimum, so
    // curve 1 is skipped, and curve 2 is left out of the count of 2 in the header.
    list[0].R = 16;
    list[1].Points = 9;
    list[2].Included = false;
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    EXPECT_EQ(thread.Execute(), kBuildNothing);
    EXPECT_EQ(report.result, kBuildNothing);
    EXPECT_EQ(report.columns, 0);
    ASSERT_EQ(report.curves.size(), 1u) << "a short curve makes no report";
    const std::string log = Log();
    EXPECT_NE(log.find("Number of TX-curves to invert: 2."), std::string::npos);
    EXPECT_NE(log.find("   TX-curve Inversion failed."), std::string::npos);
    EXPECT_NE(log.find("   Skipped - too few points."), std::string::npos);
    EXPECT_NE(log.find("   General fail: no TX-curve has been inverted."), std::string::npos);
    std::vector<std::string> numbers;
    // Nothing was inverted, so the table is expected to list no column at all.
    EXPECT_FALSE(dm->ListVCNumbers(numbers));
}

TEST_F(InverterThreadTest, AllCurvesShortEndsWithNothingAndNoCurveReport)
{
    Load(2);
    // Every curve falls below the 10-point minimum: both are logged as skipped, and neither makes
    // a CurveDone report.
    for (TCTXCurve& c : list)
        c.Points = 9;
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    EXPECT_EQ(thread.Execute(), kBuildNothing);
    EXPECT_EQ(report.columns, 0);
    EXPECT_TRUE(report.curves.empty());
    const std::string log = Log();
    std::size_t skips = 0;
    for (std::size_t at = log.find("Skipped - too few points."); at != std::string::npos;
         at = log.find("Skipped - too few points.", at + 1))
        ++skips;
    EXPECT_EQ(skips, 2u);
}

TEST_F(InverterThreadTest, StopDuringTheThirdCurveEndsAfterIt)
{
    Load(5);
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    // handled is 3 as the third curve starts. Terminate lets that curve finish, so three columns
    // are kept and curves four and five never start.
    report.onStart = [&](int handled) {
        if (handled == 3)
            thread.Terminate();
    };
    // WaitFor returns only after the end report, so the report fields can be read without the
    // lock.
    thread.Resume();
    thread.WaitFor();
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(report.result, kBuildStopped);
    EXPECT_EQ(report.columns, 3);
    EXPECT_EQ(report.curves.size(), 3u);
    EXPECT_NE(Log().find("   Building interrupted by the user."), std::string::npos);
    std::vector<std::string> numbers;
    ASSERT_TRUE(dm->ListVCNumbers(numbers));
    EXPECT_EQ(numbers.size(), 3u);
}

TEST_F(InverterThreadTest, UnwritableVCFolderEndsWithFileError)
{
    Load(2);
    // A folder that is a plain file cannot take the VC file, whatever the user's rights.
    qvtest::WriteFile(out + "/plain", "x");
    info.VCFileName = out + "/plain/model.vc";
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    EXPECT_EQ(thread.Execute(), kBuildFileError);
    EXPECT_EQ(report.result, kBuildFileError);
    EXPECT_EQ(report.columns, 0);
    EXPECT_TRUE(report.curves.empty());
    // The window's connection to the table is back.
    EXPECT_TRUE(dm->p_tabVC.Active());
}

TEST_F(InverterThreadTest, OtherFailureEndsWithUnknownErrorAndItsReasonInTheLog)
{
    Load(2);
    // The pick table went away after the list was built: the build cannot read the curves.
    ASSERT_TRUE(std::filesystem::remove(folder + "/uv_srt.db"));
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    EXPECT_EQ(thread.Execute(), kBuildUnknownError);
    EXPECT_EQ(report.result, kBuildUnknownError);
    EXPECT_EQ(report.columns, 0);
    const std::string log = Log();
    // The error line must name the missing table file after the "Error:" marker.
    const std::size_t error = log.find("\r\n   Error: ");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_NE(log.find("uv_srt.db", error), std::string::npos) << log;
    EXPECT_NE(log.find("   General fail: no TX-curve has been inverted."), std::string::npos);
    EXPECT_TRUE(dm->p_tabVC.Active());
}

TEST_F(InverterThreadTest, FlagsToggledDuringABuildAreReadUnderTheLock)
{
    Load(5);
    ThdInverter thread(*dm, list, report);
    thread.SetParams(info);
    thread.Resume();
    // The window's double click flips the last curve's flag while the build reads the list.
    while (thread.Running()) {
        {
            // Toggles under the list's lock, as the window does, and repeats until the thread
            // ends; the build sees curve 4 either included or not.
            const std::lock_guard lock(list.Lock);
            list.ToggleInclude(4);
        }
        std::this_thread::yield();
    }
    thread.WaitFor();
    EXPECT_EQ(report.result, kBuildDone);
    // Five columns when curve 4 was included as the build reached it, four when not; the table
    // must agree with the reported count.
    EXPECT_TRUE(report.columns == 4 || report.columns == 5) << report.columns;
    std::vector<std::string> numbers;
    ASSERT_TRUE(dm->ListVCNumbers(numbers));
    EXPECT_EQ(static_cast<int>(numbers.size()), report.columns);
}

TEST_F(InverterThreadTest, DestroyingARunningBuildStopsAndWaitsForIt)
{
    Load(4);
    {
        // Leaving the scope destroys a running inverter: the destructor must stop and join it, so
        // exactly one end report has arrived by then.
        ThdInverter thread(*dm, list, report);
        thread.SetParams(info);
        thread.Resume();
    }
    EXPECT_EQ(report.ends, 1);
    // The build may finish before the stop request lands, so either result is valid.
    EXPECT_TRUE(report.result == kBuildStopped || report.result == kBuildDone);
    // The window's connection to the table is back.
    EXPECT_TRUE(dm->p_tabVC.Active());
}

} // namespace
