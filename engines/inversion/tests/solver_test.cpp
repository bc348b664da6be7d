// The solver against mathematics: dense reference solves, symmetry of the operator,
// recovery of a known perturbation, back projection and velocity bounds.
#include "engines/inversion/progress.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/tests/problem.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace yembotest;

namespace
{

// Gives +amplitude where ix + iy is even and -amplitude otherwise, in cell order ix + iy * nx; on
// a 6 x 5 grid cell 0 is +a and cell 6 is -a.
std::vector<double> Checkerboard(int nx, int ny, double amplitude)
{
    std::vector<double> x(std::size_t(nx) * ny);
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix)
            x[ix + iy * nx] = ((ix + iy) % 2 == 0 ? amplitude : -amplitude);
    return x;
}

// Writes the problem's layout to run.cel and returns the default record with method (1820), alpha
// (1828) and accuracy (1824) set.
std::vector<unsigned char> RecordFor(const Problem& p, int method, float alpha, float accuracy)
{
    WriteBytes("run.cel", CellFileBytes(p.layout));
    std::vector<unsigned char> r = DefaultRecord(p.layout);
    PutI32(r, 1820, method);
    PutF32(r, 1828, alpha);
    PutF32(r, 1824, accuracy);
    return r;
}

// SetUp empties the progress hooks. TearDown restores the defaults, so later tests in the same
// process get progress again.
class SolverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnterTempFolder();
        // Progress is not under test here: no block, nothing posted.
        yembo::CurrentProgressHooks() = yembo::ProgressHooks{};
    }
    void TearDown() override { yembo::CurrentProgressHooks() = yembo::DefaultProgressHooks(); }
};

// Relative residual of the dense system at x, free cells only.
double RelativeResidual(const Dense& d, const std::vector<double>& x,
                        const std::vector<bool>& fixed)
{
    // Returns the norm of b - Mx over the rows of free cells divided by the norm of b over the
    // same rows. Held rows are left out because the solver replaces their equations with the held
    // values.
    double num = 0, den = 0;
    for (int i = 0; i < d.n; ++i) {
        if (fixed[i])
            continue;
        double r = d.b[i];
        for (int j = 0; j < d.n; ++j)
            r -= d.M[std::size_t(i) * d.n + j] * x[j];
        num += r * r;
        den += d.b[i] * d.b[i];
    }
    return std::sqrt(num / den);
}

// a . (M b) = b . (M a) for one pair of random vectors drawn from `random`; with `dense`, M a is
// also checked against the dense matrix on the way.
void ExpectSymmetric(yembo::InversionRun& run, int n, std::mt19937& random,
                     const Dense* dense = nullptr)
{
    // The vectors are float because ApplyNormalOperator works on float arrays; the products below
    // are summed in double.
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> a(n), b(n), ma(n), mb(n);
    for (int i = 0; i < n; ++i)
        a[i] = u(random), b[i] = u(random);
    run.ApplyNormalOperator(a.data(), ma.data());
    run.ApplyNormalOperator(b.data(), mb.data());
    // scale sums |a_i (Mb)_i|, so the symmetry tolerance does not shrink when the dot product
    // nearly cancels.
    double ab = 0, ba = 0, scale = 0;
    for (int i = 0; i < n; ++i) {
        ab += double(a[i]) * mb[i];
        ba += double(b[i]) * ma[i];
        scale += std::fabs(double(a[i]) * mb[i]);
        if (dense == nullptr)
            continue;
        double m = 0;
        for (int j = 0; j < n; ++j)
            m += dense->M[std::size_t(i) * n + j] * a[j];
        // The tolerance is relative to |m| plus the diagonal entry, so a row whose product is near
        // 0 still allows float rounding.
        EXPECT_NEAR(ma[i], m, 1e-5 * (std::fabs(m) + dense->M[std::size_t(i) * n + i]));
    }
    EXPECT_NEAR(ab, ba, 1e-6 * scale);
}

// Every method is solved with and without two held cells, and the run must match the dense
// reference.
TEST_F(SolverTest, PcgMatchesTheDenseSolveForEveryMethod)
{
    std::vector<double> truth = Checkerboard(6, 5, 0.05);
    truth[7] = 0.2; // an asymmetric part as well
    const Problem p = StraightRays(6, 5, 40, 11, truth);
    for (int method : {0, 1, 2}) {
        for (bool withFixed : {false, true}) {
            std::vector<unsigned char> record = RecordFor(p, method, 0.1f, 1e-5f);
            std::vector<int> fixed;
            std::vector<double> fixedX;
            if (withFixed) {
                PutText(record, 1812, "Y");
                // Starting velocity 1000 everywhere; 1250 gives x = 1000/1250 - 1 = -0.2.
                qvtest::WriteFile("run.fix", "1 3 1250\n1 18 800\n");
                // The fix file's cells 3 and 18 are 1-based; the dense solve holds the 0-based
                // cells 2 and 17, where 1250 gives -0.2 and 800 gives 0.25.
                fixed = {2, 17};
                fixedX = {1000.0 / 1250 - 1, 1000.0 / 800 - 1};
            }
            Harness h(record);
            ASSERT_EQ(ResultCode(record), 0) << method;
            // The record stores alpha as a float, so the reference uses double(0.1f) to reproduce
            // the run's lambda to 1e-9.
            const Dense d = Assemble(p, method, double(0.1f));
            EXPECT_NEAR(h.run->lambda(), d.lambda, 1e-9 * d.lambda);
            const std::vector<double> ref = DenseSolve(d, fixed, fixedX);
            const std::vector<double> x = h.x();
            std::vector<bool> isFixed(d.n, false);
            for (int c : fixed) {
                isFixed[c] = true;
                EXPECT_FLOAT_EQ(x[c], float(ref[c])) << "fixed cells keep their value";
            }
            // There are two checks: the dense system's residual at the run's x must be below 1e-3
            // of b, and x must agree with the dense solution within 1e-3 of its largest entry.
            EXPECT_LT(RelativeResidual(d, x, isFixed), 1e-3) << "method " << method;
            EXPECT_LT(MaxAbsDiff(x, ref), 1e-3 * MaxAbs(ref)) << "method " << method;
        }
    }
}

// Five random pairs (seed 3) check the method-1 operator against the dense M and for symmetry.
TEST_F(SolverTest, NormalOperatorIsTheDenseMatrixAndSymmetric)
{
    const Problem p = StraightRays(6, 5, 40, 5, Checkerboard(6, 5, 0.05));
    std::vector<unsigned char> record = RecordFor(p, 1, 0.3f, 1e-4f);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    const Dense d = Assemble(p, 1, double(0.3f));
    std::mt19937 random(3);
    for (int trial = 0; trial < 5; ++trial)
        ExpectSymmetric(*h.run, d.n, random, &d);
}

// With 150 rays and alpha 0.001 there is little damping, so the amplitude-0.05 checkerboard must
// come back within 0.0025 in every cell.
TEST_F(SolverTest, RecoversACheckerboardAndFollowsAlphaAndSign)
{
    const std::vector<double> truth = Checkerboard(6, 5, 0.05);
    Problem p = StraightRays(6, 5, 150, 21, truth);

    std::vector<unsigned char> record = RecordFor(p, 0, 0.001f, 1e-6f);
    Harness small(record);
    ASSERT_EQ(ResultCode(record), 0);
    const std::vector<double> x = small.x();
    EXPECT_LT(MaxAbsDiff(x, truth), 0.05 * 0.05) << "recovered within 5 % of the amplitude";

    // With alpha at 1000, every cell must stay below 0.0005.
    record = RecordFor(p, 0, 1000.0f, 1e-6f);
    Harness large(record);
    EXPECT_LT(MaxAbs(large.x()), 0.01 * 0.05) << "strong damping drives the solution to 0";

    // The system is linear in b, so negating every residual must negate the solution to within
    // 5e-6. RecordFor writes the flipped residuals to run.cel again.
    SetResiduals(p, truth, -1.0);
    record = RecordFor(p, 0, 0.001f, 1e-6f);
    Harness flipped(record);
    const std::vector<double> xf = flipped.x();
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(xf[i], -x[i], 1e-4 * 0.05);
}

TEST_F(SolverTest, RaysReReadFromTheFileGiveTheSameSolution)
{
    const Problem p = StraightRays(6, 5, 60, 8, Checkerboard(6, 5, 0.05));
    std::vector<unsigned char> record = RecordFor(p, 1, 0.1f, 1e-5f);
    Harness all(record);
    // Room for the vectors and about a third of the rays.
    const std::int64_t vectors = 1 + yembo::WorkspaceVectors(true, false, false, false) * 30;
    Harness some(record, vectors + 200);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_EQ(all.x(), some.x());
}

// Method -1 is back projection. Ray a starts at 1-based cell 8 (index 7) and steps +x to index 8.
// Ray b starts at index 8 and steps +y to index 14. Each residual is 5 % of its ray's time, so
// every crossed cell gets 0.05, whatever the split of time.
TEST_F(SolverTest, BackProjectionOfEqualRatiosIsThatRatio)
{
    CellSpec layout;
    TestRay a, b;
    a.first = 8;
    a.codes = {Code(7, 120), Code(2, 300, true)};
    a.time = (120 + 300) * a.scale;
    a.residual = 0.05f * a.time;
    b.first = 9;
    b.codes = {Code(7, 700), Code(4, 50, true)};
    b.time = (700 + 50) * b.scale;
    b.residual = 0.05f * b.time;
    layout.rays = {a, b};
    WriteBytes("run.cel", CellFileBytes(layout));
    std::vector<unsigned char> record = DefaultRecord(layout);
    PutI32(record, 1820, -1);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    for (int cell : {7, 8, 14})
        EXPECT_FLOAT_EQ(h.run->solution()[cell], 0.05f) << cell;
    EXPECT_EQ(h.run->solution()[0], 0.0f) << "uncrossed cells stay 0";

    // "racor": the coverage of each cell in seconds.
    PutI32(record, 1820, 1);
    PutText(record, 1812, "Y");
    qvtest::WriteFile("run.fix", "#racor  Y\n");
    Harness coverage(record);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_FLOAT_EQ(coverage.run->solution()[7], 120 * a.scale);
    // Index 8 is crossed by both rays, so its coverage is the sum of their times there.
    EXPECT_FLOAT_EQ(coverage.run->solution()[8], 300 * a.scale + 700 * b.scale);
    EXPECT_FLOAT_EQ(coverage.run->solution()[14], 50 * b.scale);
}

// The checkerboard amplitude of 0.1 exceeds the upper bound 1000/950 - 1, about 0.0526, so some
// cells must stop on it. Bounds are compared as floats because the run keeps x in float.
TEST_F(SolverTest, BoundedCellsEndOnTheirBounds)
{
    const std::vector<double> truth = Checkerboard(6, 5, 0.1);
    const Problem p = StraightRays(6, 5, 80, 4, truth);
    std::vector<unsigned char> record = RecordFor(p, 1, 0.01f, 1e-6f);
    // Velocities between 950 and 1200: x between 1000/1200 - 1 and 1000/950 - 1.
    PutI32(record, 1832, -1);
    PutF32(record, 1836, 950.0f);
    PutF32(record, 1840, 1200.0f);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_EQ(GetI32(record, 2364), 0) << "the active-set loop ended by itself";
    const double lo = 1000.0 / 1200.0 - 1, hi = 1000.0 / 950.0 - 1;
    const Dense d = Assemble(p, 1, double(0.01f));
    const std::vector<double> free = DenseSolve(d, {}, {});
    ASSERT_GT(MaxAbs(free), hi) << "the unconstrained solution must pass a bound";
    const std::vector<double> ref =
        BoxSolve(d, std::vector<double>(d.n, float(lo)), std::vector<double>(d.n, float(hi)));
    const std::vector<double> x = h.x();
    int onBound = 0;
    for (int c = 0; c < d.n; ++c) {
        EXPECT_GE(x[c], float(lo) - 1e-7);
        EXPECT_LE(x[c], float(hi) + 1e-7);
        // Cells the reference puts exactly on a bound must sit on the same bound in the run; the
        // rest are checked only through the overall 2e-3 tolerance.
        if (ref[c] == float(hi) || ref[c] == float(lo)) {
            ++onBound;
            EXPECT_EQ(x[c], ref[c]) << "cell " << c;
        }
    }
    EXPECT_GT(onBound, 0);
    EXPECT_LT(MaxAbsDiff(x, ref), 2e-3 * MaxAbs(ref));
}

TEST_F(SolverTest, TooFewRaysAndEveryCellFixed)
{
    CellSpec layout = RowsAndColumns();
    // Ray 1's residual is refused under the 50 % threshold, and the rays from index 2 on get start
    // cell 0; the run must end in 212.
    layout.rays[1].residual = 1e3f; // refused by the threshold
    for (std::size_t i = 2; i < layout.rays.size(); ++i)
        layout.rays[i].first = 0;
    WriteBytes("run.cel", CellFileBytes(layout));
    std::vector<unsigned char> record = DefaultRecord(layout);
    PutText(record, 1814, "Y");
    PutF32(record, 1816, 50.0f);
    ASSERT_EQ(RunRecord(record), 0);
    EXPECT_EQ(ResultCode(record), 212);

    // Here the fix file holds all 30 cells at 1000, which leaves nothing free, so the run succeeds
    // after 0 iterations.
    layout = RowsAndColumns();
    WriteBytes("run.cel", CellFileBytes(layout));
    record = DefaultRecord(layout);
    PutText(record, 1812, "Y");
    std::string fix;
    for (int c = 1; c <= 30; ++c)
        fix += "1 " + std::to_string(c) + " 1000\n";
    qvtest::WriteFile("run.fix", fix);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_EQ(h.run->iterations(), 0);
}

} // namespace

namespace
{

// Builds an image file: the letter V, then nx, ny, nz = 1, x0 = 0, x1, y0 = 0, y1, z0 = 0 and z1 =
// 0, each right-aligned in 20 columns on its own line, followed by the given values. The ten
// header lines fit well within 512 bytes.
std::string ImageFile(int nx, int ny, float x1, float y1, const std::string& values)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "V\n%20d\n%20d\n%20d\n%20.6e\n%20.6e\n%20.6e\n%20.6e\n%20.6e\n%20.6e\n", nx, ny,
                  1, 0.0, double(x1), 0.0, double(y1), 0.0, 0.0);
    return buf + values;
}

// Repeats value count times, separated by spaces, with a newline after every sixth; 30 values give
// five lines of six.
std::string Repeat(const std::string& value, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += value + (i % 6 == 5 ? "\n" : " ");
    return s;
}

TEST_F(SolverTest, StrongRegularisationPullsTowardsTheImage)
{
    const Problem p = StraightRays(6, 5, 40, 2, Checkerboard(6, 5, 0.05));
    for (const char* fix : {"#image   0\n#vel_im  1250.\n", "#image  -1\n#fil_im ref.img\n"}) {
        // x1 = 50 and y1 = 40 are (6 - 1) * 10 and (5 - 1) * 10; ImageFileRefusals shows an x1 of
        // 55 refused.
        qvtest::WriteFile("ref.img", ImageFile(6, 5, 50, 40, Repeat("1250", 30)));
        std::vector<unsigned char> record = RecordFor(p, 0, 1000.0f, 1e-6f);
        PutText(record, 1812, "Y");
        qvtest::WriteFile("run.fix", fix);
        Harness h(record);
        ASSERT_EQ(ResultCode(record), 0) << fix;
        // Velocity 1250 over the starting 1000: x = 1000 / 1250 - 1.
        for (double x : h.x())
            EXPECT_NEAR(x, -0.2, 0.002) << fix;
    }
}

// Every refusal names ref.img in the file text. A grid or extent that differs gives 1011; 31
// values give 65 and 29 give 66; 30 values ending in 1 give 67; a value that is not a number gives
// 1002; and a header starting RC instead of V gives 64.
TEST_F(SolverTest, ImageFileRefusals)
{
    const Problem p = StraightRays(6, 5, 40, 2, Checkerboard(6, 5, 0.05));
    struct Case {
        std::string image;
        int code;
    };
    const Case cases[] = {
        {ImageFile(7, 5, 60, 40, Repeat("1250", 35)), 1011},
        {ImageFile(6, 5, 55, 40, Repeat("1250", 30)), 1011},
        {ImageFile(6, 5, 50, 40, Repeat("1250", 31)), 65},
        {ImageFile(6, 5, 50, 40, Repeat("1250", 29)), 66},
        {ImageFile(6, 5, 50, 40, Repeat("1250", 29) + " 1"), 67},
        {ImageFile(6, 5, 50, 40, Repeat("1250", 29) + " 12x"), 1002},
        {"RC\n" + ImageFile(6, 5, 50, 40, "").substr(2), 64},
    };
    for (const Case& c : cases) {
        qvtest::WriteFile("ref.img", c.image);
        std::vector<unsigned char> record = RecordFor(p, 1, 0.1f, 1e-4f);
        PutText(record, 1812, "Y");
        qvtest::WriteFile("run.fix", "#image  -1\n#fil_im ref.img\n");
        ASSERT_EQ(RunRecord(record), 0);
        EXPECT_EQ(ResultCode(record), c.code) << c.image;
        EXPECT_EQ(GetText(record, 2381, 41), "ref.img");
    }
}

// A number may carry a sign, leading spaces or a tab, and anything after column 20 is ignored. The
// integers refuse a fraction such as 6.0. Empty text, doubled or detached signs, inf and a decimal
// comma are refused too, and Detail must give the 1-based line that failed.
TEST_F(SolverTest, ImageHeaderNumbersAreReadFromTheirFirstTwentyColumns)
{
    // Header lines 2..10: nx, ny, nz, then x0, x1, y0, y1, z0, z1; one line changed per case.
    const Problem p = StraightRays(6, 5, 40, 2, Checkerboard(6, 5, 0.05));
    const std::string header[] = {"V", "6", "5", "1", "0", "50", "0", "40", "0", "0"};
    struct Case {
        int line; // 1-based
        std::string text;
        int code;
    };
    const Case cases[] = {
        {2, "+6", 0},       {2, "   6   ", 0},
        {2, "\t6", 0},      {2, "6                   then anything", 0},
        {6, " +5.0e1", 0},  {6, "50.", 0},
        {2, "6x", 1002},    {2, "6.0", 1002},
        {2, "", 1002},      {2, "+-6", 1002},
        {2, "- 6", 1002},   {6, "inf", 1002},
        {6, "5,0e1", 1002},
    };
    for (const Case& c : cases) {
        std::string image;
        // Line c.line gets the case's text; the other lines keep the values of a valid 6 x 5
        // header.
        for (int line = 1; line <= 10; ++line)
            image += (line == c.line ? c.text : header[line - 1]) + "\n";
        qvtest::WriteFile("ref.img", image + Repeat("1250", 30));
        std::vector<unsigned char> record = RecordFor(p, 1, 0.1f, 1e-4f);
        PutText(record, 1812, "Y");
        qvtest::WriteFile("run.fix", "#image  -1\n#fil_im ref.img\n");
        ASSERT_EQ(RunRecord(record), 0);
        EXPECT_EQ(ResultCode(record), c.code) << '"' << c.text << '"';
        if (c.code != 0) {
            EXPECT_EQ(Detail(record), c.line) << '"' << c.text << '"';
        }
    }
}

TEST_F(SolverTest, StratRegionsAreNotCoupledBySmoothing)
{
    const Problem p = StraightRays(6, 5, 40, 6, Checkerboard(6, 5, 0.05));
    std::vector<unsigned char> record = RecordFor(p, 1, 0.1f, 1e-4f);
    PutText(record, 1812, "Y");
    // Region 1 the left three columns, region 2 the right three.
    std::string fix = "#strat  Y\n";
    for (int c = 0; c < 30; ++c)
        fix += "-1 " + std::to_string(c % 6 < 3 ? 1 : 2) + " " + std::to_string(c + 1) + "\n";
    qvtest::WriteFile("run.fix", fix);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    const Dense d = Assemble(p, 1, double(0.1f));
    // u is the indicator of region 1. In the dense matrix, the coupling of columns 2 and 3 (weight
    // wx = vol / dx² = 1) adds +wx to the rows of column 2 and -wx to those of column 3. With
    // those terms removed, the rest must match the run's operator.
    std::vector<float> u(30), mu(30);
    for (int c = 0; c < 30; ++c)
        u[c] = c % 6 < 3 ? 1.0f : 0.0f;
    h.run->ApplyNormalOperator(u.data(), mu.data());
    const double wx = 100.0 / (10.0 * 10.0);
    for (int c = 0; c < 30; ++c) {
        double dense = 0;
        for (int j = 0; j < 30; ++j)
            dense += d.M[std::size_t(c) * 30 + j] * u[j];
        // Take out the smoothing across the border between columns 3 and 4.
        if (c % 6 == 2)
            dense -= wx;
        if (c % 6 == 3)
            dense += wx;
        EXPECT_NEAR(mu[c], dense, 1e-5 * (std::fabs(dense) + d.M[std::size_t(c) * 30 + c])) << c;
    }
}

} // namespace

namespace
{

// Rays 0, 4, ..., 36 (10 of the 40) get a residual of half their time. The rest carry checkerboard
// residuals of at most 5 % of their time, so a 20 % threshold keeps exactly 30.
TEST_F(SolverTest, ThresholdKeepsRaysWithinTheirPercentOfTime)
{
    Problem p = StraightRays(6, 5, 40, 12, Checkerboard(6, 5, 0.05));
    // Spoil every fourth ray with a residual of half its time.
    int kept = 0;
    for (std::size_t r = 0; r < p.layout.rays.size(); ++r) {
        if (r % 4 == 0)
            p.layout.rays[r].residual = 0.5f * p.layout.rays[r].time;
        kept += std::fabs(p.layout.rays[r].residual) <= 0.2 * p.layout.rays[r].time;
    }
    std::vector<unsigned char> record = RecordFor(p, 1, 0.1f, 1e-4f);
    PutText(record, 1814, "Y");
    PutF32(record, 1816, 20.0f);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    EXPECT_EQ(kept, 30);
    EXPECT_EQ(h.run->raysUsed(), kept);
    // The solution file must hold the used ray count as an integer at byte 760.
    EXPECT_EQ(GetI32(ReadBytes("run.sol"), 700 + 60), kept);
}

TEST_F(SolverTest, ThreeDimensionalOperatorIsSymmetric)
{
    CellSpec layout;
    layout.dimension = 3;
    layout.nx = 4, layout.ny = 3, layout.nz = 3;
    layout.dz = 10;
    const int n = 36;
    std::mt19937 random(17);
    // There are 36 cells of 4 x 3 x 3. Each ray starts at a random cell with a direction-7 code,
    // then tries six random steps. Directions 1 and 2 move in x, 3 and 4 in y, and 5 and 6 in z,
    // odd ones down and even ones up. A step that would leave the grid is dropped.
    for (int r = 0; r < 60; ++r) {
        TestRay ray;
        int ix = int(random() % 4), iy = int(random() % 3), iz = int(random() % 3);
        ray.first = 1 + ix + 4 * iy + 12 * iz;
        ray.codes.push_back(Code(7, 100 + int(random() % 900)));
        for (int k = 0; k < 6; ++k) {
            const int direction = 1 + int(random() % 6);
            int nix = ix, niy = iy, niz = iz;
            (direction == 1   ? nix
             : direction == 2 ? nix
             : direction <= 4 ? niy
                              : niz) += direction % 2 == 1 ? -1 : 1;
            if (nix < 0 || nix > 3 || niy < 0 || niy > 2 || niz < 0 || niz > 2)
                continue;
            ix = nix, iy = niy, iz = niz;
            ray.codes.push_back(Code(direction, 100 + int(random() % 900)));
        }
        // The ray's last code is negated, which is why the units check below takes the absolute
        // value of each code.
        ray.codes.back() = static_cast<std::int16_t>(-ray.codes.back());
        ray.time = 0.05f;
        ray.residual = 0.001f * float(int(random() % 11) - 5);
        layout.rays.push_back(ray);
    }
    WriteBytes("run.cel", CellFileBytes(layout));
    std::vector<unsigned char> record = DefaultRecord(layout);
    PutI32(record, 1820, 2);
    Harness h(record);
    ASSERT_EQ(ResultCode(record), 0);
    ExpectSymmetric(*h.run, n, random);
    // The smoothing leaves a constant alone, so only the rays act on it:
    // sum over cells of M 1 = sum over rays of (sum of t)^2 / lambda.
    std::vector<float> one(n, 1.0f), m1(n);
    h.run->ApplyNormalOperator(one.data(), m1.data());
    double got = 0, want = 0;
    for (float v : m1)
        got += v;
    for (const TestRay& ray : layout.rays) {
        double total = 0;
        // Each code's units are |c| mod 4096, and its time is those units times the ray's scale.
        for (std::int16_t c : ray.codes)
            total += float((c < 0 ? -c : c) % 4096) * ray.scale;
        want += total * total / h.run->lambda();
    }
    EXPECT_NEAR(got, want, 1e-5 * want);
}

} // namespace

namespace
{

// A diagonal step is written as a move of no time into the row cell and then the step into the
// diagonal cell; the ray visits the row cell all the same.
TEST_F(SolverTest, CellsVisitedWithoutTimeAreCovered)
{
    // Covered cells must show a positive 16-bit code in the solution file and uncovered ones a
    // negative code. These per-cell codes start at byte 732 + 60.
    CellSpec layout; // 6 x 5, cell i = ix + (iy - 1) * 6
    TestRay a, b;
    a.first = 8; // (2, 2) -> row move to (2, 3) with no time -> (3, 3)
    a.codes = {Code(7, 400), Code(4, 0), Code(2, 300, true)};
    a.time = 700 * a.scale;
    a.residual = 0.02f * a.time;
    b.first = 1; // along the first row
    b.codes = {Code(7, 200), Code(2, 200), Code(2, 200, true)};
    b.time = 600 * b.scale;
    b.residual = -0.01f * b.time;
    layout.rays = {a, b};
    WriteBytes("run.cel", CellFileBytes(layout));
    // Back projection (-1) and method 1 must both count cell 13, crossed with no time, as covered.
    for (int method : {-1, 1}) {
        std::vector<unsigned char> record = DefaultRecord(layout);
        PutI32(record, 1820, method);
        PutF32(record, 1824, 1e-5f);
        Harness h(record);
        ASSERT_EQ(ResultCode(record), 0) << method;
        const std::vector<unsigned char> f = ReadBytes("run.sol");
        const std::size_t codes = 732 + 2 * 30;
        for (int cell : {0, 1, 2, 7, 13, 14}) {
            EXPECT_TRUE(h.run->covered(cell)) << method << " cell " << cell;
            EXPECT_GT(GetI16(f, codes + 2 * cell), 0) << method << " cell " << cell;
        }
        for (int cell : {3, 6, 8, 20, 29}) {
            EXPECT_FALSE(h.run->covered(cell)) << method << " cell " << cell;
            EXPECT_LT(GetI16(f, codes + 2 * cell), 0) << method << " cell " << cell;
        }
    }
}

} // namespace

namespace
{

// An image that names no velocity has nothing to pull towards; it must not divide by zero and
// end in a solution of no numbers reported as success.
TEST_F(SolverTest, AnImageWithoutItsVelocityOrFileIsRefused)
{
    // Each fix text asks for an image but gives no velocity under #image 0 or no file under #image
    // -1; the last names a file, then sets #image 0 without a velocity. All must end in 1002 with
    // run.fix as the file text.
    const Problem p = StraightRays(6, 5, 40, 2, Checkerboard(6, 5, 0.05));
    for (const char* fix :
         {"#image   0\n", "#image  -1\n", "#image  -1\n#fil_im ref.img\n#image   0\n"}) {
        std::vector<unsigned char> record = RecordFor(p, 1, 0.1f, 1e-4f);
        PutText(record, 1812, "Y");
        qvtest::WriteFile("run.fix", fix);
        ASSERT_EQ(RunRecord(record), 0) << fix;
        EXPECT_EQ(ResultCode(record), 1002) << fix;
        EXPECT_EQ(GetText(record, 2381, 41), "run.fix") << fix;
    }
}

} // namespace
