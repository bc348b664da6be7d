// What leaves the solver: the solution file, the packing, progress and stop, and the entry's
// results for memory and failures.
#include "engines/inversion/inversion_packing.h"
#include "engines/inversion/memory.h"
#include "engines/inversion/progress.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/solution_file.h"
#include "engines/inversion/tests/problem.h"
#include "engines/inversion/yembo.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using namespace yembotest;

namespace
{

// One call made to the post hook, kept for the tests to inspect.
struct Posted {
    std::uint32_t window, message;
    std::uint64_t w, l;
};
// State shared by the fake hooks; SetUp resets all of it before each test.
std::vector<Posted> g_posted;
bool g_blockPresent = true;
std::int32_t g_stop = 0;

// Reports no block when g_blockPresent is false; otherwise it hands back g_stop and a fixed window
// number that the tests then expect in each post.
bool FakeBlock(std::int32_t* stop, std::uint32_t* window)
{
    if (!g_blockPresent)
        return false;
    *stop = g_stop;
    *window = 0x1234501;
    return true;
}
void FakePost(std::uint32_t window, std::uint32_t message, std::uint64_t w, std::uint64_t l)
{
    g_posted.push_back({window, message, w, l});
}

class OutputTest : public ::testing::Test
{
  protected:
    // Routes progress into g_posted; TearDown restores the default hooks and switches allocation
    // failures off, so neither setting carries into the next test.
    void SetUp() override
    {
        EnterTempFolder();
        g_posted.clear();
        g_blockPresent = true;
        g_stop = 0;
        yembo::CurrentProgressHooks() = yembo::ProgressHooks{&FakeBlock, &FakePost};
    }
    void TearDown() override
    {
        yembo::CurrentProgressHooks() = yembo::DefaultProgressHooks();
        qvos::FailAllocationsAfter(-1);
    }
    // Cell codes 1 + 500*c give every cell its own start value, from 1 up to 14501; the method is
    // written at 1820 and a float at 1824 that the solution file repeats at 672 + s.
    std::vector<unsigned char> ProblemRecord(int method = 1)
    {
        problem = StraightRays(6, 5, 40, 9, std::vector<double>(30, 0.03));
        problem.layout.codes.resize(30);
        for (int c = 0; c < 30; ++c)
            problem.layout.codes[c] = static_cast<std::int16_t>(1 + 500 * c);
        WriteBytes("run.cel", CellFileBytes(problem.layout));
        std::vector<unsigned char> r = DefaultRecord(problem.layout);
        PutI32(r, 1820, method);
        PutF32(r, 1824, 1e-4f);
        return r;
    }
    Problem problem;
};

// Every code must fall between 1 and kPackingSteps + 1, and decoding must come back within half a
// step of the input.
TEST(Packing, DecodedValuesStayWithinHalfAStep)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> u(-0.3, 0.7);
    const double vmin = -0.3, vmax = 0.7;
    for (int i = 0; i < 20000; ++i) {
        const double x = u(random);
        const int code = yembo::PackValue(x, vmin, vmax);
        EXPECT_GE(code, 1);
        EXPECT_LE(code, yembo::kPackingSteps + 1);
        EXPECT_LE(std::fabs(yembo::UnpackCode(code, vmin, vmax) - x),
                  (vmax - vmin) / yembo::kPackingSteps / 2 * (1 + 1e-9));
    }
    EXPECT_EQ(yembo::PackValue(vmin, vmin, vmax), 1);
    EXPECT_EQ(yembo::PackValue(vmax, vmin, vmax), yembo::kPackingSteps + 1);
    // When vmin equals vmax the range is empty, and every value packs as 1.
    EXPECT_EQ(yembo::PackValue(5.0, 5.0, 5.0), 1) << "an empty range packs as 1";
}

// Cells are indexed as ix + iy*nx with iy counted from 0, while the messages count it from 1. Only
// the gap between the two crossed cells of column 3 is filled: 3 original cells plus 1 gives the
// total of 4, and column 7 gains nothing from its single cell.
TEST(Packing, CrocrFillsTheGapsOfAColumnBetweenCrossedCells)
{
    yembo::CellHeader h;
    h.dimension = 2, h.nx = 10, h.ny = 5, h.nz = 1;
    std::vector<std::uint8_t> covered(50, 0);
    const int ix = 3;
    covered[ix + 1 * 10] = 1; // iy = 2
    covered[ix + 3 * 10] = 1; // iy = 4
    covered[7 + 0 * 10] = 1;  // another column, a single cell
    yembo::FillColumnGaps(h, covered);
    EXPECT_EQ(covered[ix + 2 * 10], 1) << "iy = 3 lies between crossed cells";
    EXPECT_EQ(covered[ix + 0 * 10], 0) << "iy = 1 stays uncovered";
    EXPECT_EQ(covered[ix + 4 * 10], 0) << "iy = 5 stays uncovered";
    int total = 0;
    for (std::uint8_t c : covered)
        total += c;
    EXPECT_EQ(total, 4);
}

// The size is 724 bytes of fixed fields plus the start model (two floats and N codes) plus N
// solution codes: 724 + 68 + 60 = 852 for N = 30. Every offset after the start model is shifted by
// s = 2N. The values written at 1814 and 1816 come back at 665 + s and 696 + s.
TEST_F(OutputTest, SolutionFileLayout)
{
    std::vector<unsigned char> record = ProblemRecord();
    PutText(record, 1814, "Y");
    PutF32(record, 1816, 400.0f);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    const std::vector<unsigned char> f = ReadBytes("run.sol");
    const std::size_t N = 30;
    ASSERT_EQ(f.size(), 724 + (8 + 2 * N) + 2 * N);
    const std::vector<unsigned char> cell = ReadBytes("run.cel");
    EXPECT_EQ(GetText(f, 0, 4), "#SOL");
    EXPECT_EQ(std::string(f.begin() + 4, f.begin() + 12), " 2.1 -2D");
    EXPECT_TRUE(std::equal(f.begin() + 12, f.begin() + 332, cell.begin() + 12));
    EXPECT_EQ(std::string(f.begin() + 332, f.begin() + 372), std::string(40, ' '));
    EXPECT_EQ(std::string(f.begin() + 372, f.begin() + 380), "YNNNNNNN");
    EXPECT_TRUE(std::equal(f.begin() + 380, f.begin() + 508, cell.begin() + 380));
    EXPECT_TRUE(std::equal(f.begin() + 524, f.begin() + 536, cell.begin() + 524));
    // Starting model, repacked from the decoded velocities.
    EXPECT_FLOAT_EQ(GetF32(f, 536), 1000.0f);
    for (std::size_t c = 0; c < N; ++c)
        EXPECT_NEAR(yembo::UnpackCode(GetI16(f, 544 + 2 * c), GetF32(f, 536), GetF32(f, 540)),
                    h.run->startVelocity()[c], 1000.0 / 16382);
    const std::size_t s = 2 * N;
    EXPECT_EQ(GetText(f, 584 + s, 40).substr(0, 7), "run.sol");
    EXPECT_EQ(f[664 + s], 'N');
    EXPECT_EQ(f[665 + s], 'Y');
    EXPECT_EQ(GetI32(f, 668 + s), 1);
    EXPECT_FLOAT_EQ(GetF32(f, 672 + s), 1e-4f);
    EXPECT_FLOAT_EQ(GetF32(f, 696 + s), 400.0f);
    EXPECT_EQ(GetI32(f, 700 + s), h.run->raysUsed());
    EXPECT_FLOAT_EQ(GetF32(f, 704 + s), float(h.run->startObjective()));
    EXPECT_FLOAT_EQ(GetF32(f, 708 + s), float(h.run->endObjective()));
    EXPECT_LT(h.run->endObjective(), h.run->startObjective());
    const float lo = GetF32(f, 724 + s), hi = GetF32(f, 728 + s);
    int uncovered = 0;
    for (std::size_t c = 0; c < N; ++c) {
        const int code = GetI16(f, 732 + s + 2 * c);
        EXPECT_NEAR(yembo::UnpackCode(code, lo, hi), h.run->solution()[c],
                    (hi - lo) / 16382.0 / 2 * 1.001 + 1e-7);
        // A negative code marks a cell that no ray covers.
        EXPECT_EQ(code < 0, !h.run->covered(c)) << c;
        uncovered += code < 0;
    }
    EXPECT_GT(N - uncovered, 0u);
}

// With method 11 the file stores 1 at 668 + 60, and no progress is posted.
TEST_F(OutputTest, MethodElevenIsWrittenAsOneAndPostsNothing)
{
    std::vector<unsigned char> record = ProblemRecord(11);
    ASSERT_EQ(RunRecord(record), 0);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_EQ(GetI32(ReadBytes("run.sol"), 668 + 60), 1);
    EXPECT_TRUE(g_posted.empty());
}

// An unopenable path gives 1006, and the path is echoed at 2381.
TEST_F(OutputTest, SolutionFileFailures)
{
    std::vector<unsigned char> record = ProblemRecord();
    PutText(record, 1772, "no/such/folder.sol");
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 1006);
    EXPECT_EQ(GetText(record, 2381, 41), "no/such/folder.sol");

    // A file-size limit makes the write itself fail.
    PutText(record, 1772, "run.sol");
    // A 100-byte file-size limit makes the write fail, and ignoring SIGXFSZ keeps the process
    // alive so the write can return its error. The limit and the handler are restored before any
    // assertion, so a failed check cannot leave them set.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &tight);
    const int result = RunRecord(record);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ResultCode(record), 1009);
    EXPECT_NE(access("run.sol", F_OK), 0) << "no partial file is left";
}

// The percent is 100 times log(reached)/log(target), cut to an integer and capped at 100. For
// example, pow(1e-3, 0.377) gives 37.7 and so 37. A target of 1.0 has a logarithm of 0, and the
// resulting value that is not finite reports 100.
TEST(Progress, PercentFollowsTheLogarithmOfTheAccuracy)
{
    EXPECT_EQ(yembo::ProgressPercent(1.0, 1e-3), 0);
    EXPECT_EQ(yembo::ProgressPercent(1e-3, 1e-3), 100);
    EXPECT_EQ(yembo::ProgressPercent(1e-6, 1e-3), 100) << "capped";
    EXPECT_EQ(yembo::ProgressPercent(std::pow(1e-3, 0.377), 1e-3), 37);
    EXPECT_EQ(yembo::ProgressPercent(0.5, 1.0), 100) << "not a number or infinite";
}

// A post is made only when the percent is a multiple of 5: 40 posts, with w = 0 and l = 40, while
// 37 posts nothing.
TEST_F(OutputTest, ReportsPostOnMultiplesOfFiveAndHonourTheStopFlag)
{
    yembo::ReportProgress(std::pow(1e-3, 0.377), 1e-3);
    EXPECT_TRUE(g_posted.empty()) << "37 posts nothing";
    yembo::ReportProgress(std::pow(1e-3, 0.405), 1e-3);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].window, 0x1234501u);
    EXPECT_EQ(g_posted[0].message, 0x8064u);
    EXPECT_EQ(g_posted[0].w, 0u);
    EXPECT_EQ(g_posted[0].l, 40u);

    g_blockPresent = false;
    yembo::ReportProgress(std::pow(1e-3, 0.405), 1e-3);
    EXPECT_EQ(g_posted.size(), 1u) << "no block, no report";

    g_blockPresent = true;
    g_stop = 1;
    EXPECT_THROW(yembo::ReportProgress(std::pow(1e-3, 0.405), 1e-3), yembo::StopRequested);
    EXPECT_NO_THROW(yembo::ReportProgress(std::pow(1e-3, 0.377), 1e-3))
        << "the flag is read only when a report falls due";

    std::vector<unsigned char> record = ProblemRecord();
    // g_stop is still 1 here, so the whole run stops and returns 2.
    EXPECT_EQ(RunRecord(record), 2);
    PutI32(record, 1820, 11);
    EXPECT_EQ(RunRecord(record), 0) << "method 11 never reads the stop flag";
}

// The entry returns 1 whenever memory cannot be had, including when the grid counts or the longest
// ray length are too large to size.
TEST_F(OutputTest, MemoryResults)
{
    std::vector<unsigned char> record = ProblemRecord();
    qvos::FailAllocationsAfter(0, true);
    EXPECT_EQ(RunRecord(record), 1);
    qvos::FailAllocationsAfter(-1);

    // The first work space fails; the second, of 13 words per cell, is enough here.
    qvos::FailAllocationsAfter(0, false);
    EXPECT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 0);

    // A per-ray array that cannot be had.
    qvos::FailAllocationsAfter(1, false);
    EXPECT_EQ(RunRecord(record), 1);

    std::vector<unsigned char> absurd = record;
    for (int offset : {452, 456, 460})
        PutI32(absurd, offset, 2000000000);
    EXPECT_EQ(RunRecord(absurd), 1);
    absurd = record;
    PutI32(absurd, 420, 2147483647);
    EXPECT_EQ(RunRecord(absurd), 1);
}

bool ThrowingBlock(std::int32_t*, std::uint32_t*)
{
    throw std::runtime_error("broken block");
}

// Any other exception gives the result 0xE0000001, and its message is copied into the text field
// at 2422.
TEST_F(OutputTest, AnyOtherFailureInsideIsTheInternalFailureResult)
{
    yembo::CurrentProgressHooks() = yembo::ProgressHooks{&ThrowingBlock, &FakePost};
    std::vector<unsigned char> record = ProblemRecord();
    EXPECT_EQ(RunRecord(record), static_cast<std::int32_t>(0xE0000001u));
    EXPECT_EQ(GetText(record, 2422, 41), "broken block") << "the reason stays in the title text";
}

TEST(Workspace, SizedFromTheRecordCounts)
{
    // Both sizes fit 1000*(nx+ny+nz) + 13*nx*ny*nz: 3000 + 13 = 3013 and 12000 + 390 = 12390.
    EXPECT_EQ(yembo::WorkspaceWords(1, 1, 1), 3013);
    EXPECT_EQ(yembo::WorkspaceWords(6, 5, 1), 1000 * 12 + 13 * 30);
    EXPECT_EQ(yembo::WorkspaceWords(10000, 10000, 10000), -1) << "absurd sizes are refused";
}

// The fix file turns racor on, and the end objective is still written, as 0 at 708 + 60.
TEST_F(OutputTest, EndObjectiveIsWrittenEvenWhenNoneIsComputed)
{
    std::vector<unsigned char> record = ProblemRecord();
    PutText(record, 1812, "Y");
    qvtest::WriteFile("run.fix", "#racor  Y\n");
    ASSERT_EQ(RunRecord(record), 0);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_EQ(GetF32(ReadBytes("run.sol"), 708 + 60), 0.0f);
}

} // namespace
