/*
 * Tests the coverage counter on small hand-made rays, and the resolving, labels and interval
 * checks of the coverage mode. Counts feeds every ray into a fresh counter of ten cells by default
 * and reads the three counts of one cell, so each case states whole paths and the counts they must
 * leave.
 */
#include "resultviewers/forwardviewer/ray_coverage.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

namespace
{

struct Point {
    std::int64_t cell;
    double x;
    double z;
};

// The counts (RC, RCh, RCv) of a cell after feeding the rays.
std::tuple<int, int, int> Counts(const std::vector<std::vector<Point>>& rays, std::int64_t cell,
                                 std::int64_t cells = 10)
{
    TCCoverageCounter c(cells);
    for (const auto& ray : rays) {
        c.BeginRay();
        for (const Point& p : ray)
            c.AddPoint(p.cell, p.x, p.z);
    }
    return {c.Count(rckAll, cell), c.Count(rckHorizontal, cell), c.Count(rckVertical, cell)};
}

} // namespace

TEST(CoverageCounter, SegmentsCountInTheLaterPointsCellByTheirSlope)
{
    // (0, 0) -> (3, -1): |dz| 1 < |dx| 3, subhorizontal; (3, -1) -> (4, -4): |dz| 3 > |dx| 1.
    const std::vector<std::vector<Point>> ray = {{{1, 0, 0}, {2, 3, -1}, {3, 4, -4}}};
    // The first point's cell 1 gets nothing; each later point's cell gets the segment that ends
    // there.
    EXPECT_EQ(Counts(ray, 1), std::make_tuple(0, 0, 0));
    EXPECT_EQ(Counts(ray, 2), std::make_tuple(1, 1, 0));
    EXPECT_EQ(Counts(ray, 3), std::make_tuple(1, 0, 1));
}

TEST(CoverageCounter, EqualAndZeroLengthsAreSubvertical)
{
    struct Case {
        double dx, dz;
        std::tuple<int, int, int> expected;
    };
    // Every ray starts at (10, 10) in cell 4 and ends in cell 5, so only the slope decides: |dz|
    // equal to |dx|, or zero length, is subvertical, while 2 against 1.999 is just subhorizontal.
    const Case cases[] = {
        {2, 2, {1, 0, 1}},     {-2, 2, {1, 0, 1}}, {0, 0, {1, 0, 1}},
        {2, 1.999, {1, 1, 0}}, {0, -5, {1, 0, 1}}, {-7, 0, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<std::vector<Point>> ray = {{{4, 10, 10}, {5, 10 + c.dx, 10 + c.dz}}};
        EXPECT_EQ(Counts(ray, 5), c.expected) << c.dx << ", " << c.dz;
    }
}

TEST(CoverageCounter, RaysStartAfreshAndCellsOutsideTheModelGetNothing)
{
    // A ray of one point adds nothing, and the next ray's first point is no segment's end.
    const std::vector<std::vector<Point>> rays = {
        {{6, 0, 0}}, {{6, 100, 0}}, {{7, 0, 0}, {6, 1, 0}, {12, 2, 0}, {-1, 3, 0}, {6, 4, 0}}};
    // Cell 6 gets the flat step from (0, 0) to (1, 0) and, after cell 12 beyond the ten cells and
    // cell -1, the flat step from (3, 0) to (4, 0): 2, 2, 0. The one-point rays in cell 6 add
    // nothing.
    EXPECT_EQ(Counts(rays, 6), std::make_tuple(2, 2, 0));
    // Cell 7 holds only a ray's first point.
    EXPECT_EQ(Counts(rays, 7), std::make_tuple(0, 0, 0));
    EXPECT_EQ(Counts({{{3, 0, 0}}}, 3), std::make_tuple(0, 0, 0));
}

TEST(RayCovMode, ResolvesTheIntervalInForceByModeAndKind)
{
    const std::array<std::int32_t, 3> maxima = {40, 25, 17};
    struct Case {
        std::int8_t mode, kind;
        std::int32_t n1, n2;
        std::int32_t lower, upper, storedN2;
    };
    // With maxima {40, 25, 17}, missing bounds give 1 to the kind's maximum, and N2 1000 is
    // lowered and stored as 40 or 17. The positive and zero modes ignore N1 and N2 and leave N2
    // stored as typed.
    const Case cases[] = {
        {TCRayCovMode::mInterval, rckAll, -1, -1, 1, 40, -1},
        {TCRayCovMode::mInterval, rckAll, 3, 1000, 3, 40, 40},
        {TCRayCovMode::mInterval, rckHorizontal, 5, 9, 5, 9, 9},
        {TCRayCovMode::mInterval, rckVertical, -1, 1000, 1, 17, 17},
        {TCRayCovMode::mInterval, rckAll, 7, 7, 7, 7, 7},
        {TCRayCovMode::mPositive, rckHorizontal, 5, 9, 1, 25, 9},
        {TCRayCovMode::mZero, rckVertical, 5, 9, -1, 0, 9},
    };
    for (const Case& c : cases) {
        TCRayCovMode m;
        m.Mode = c.mode;
        m.Kind = c.kind;
        m.N1 = c.n1;
        m.N2 = c.n2;
        m.Resolve(maxima);
        EXPECT_EQ(m.Lower, c.lower) << int(c.mode) << "/" << int(c.kind);
        EXPECT_EQ(m.Upper, c.upper) << int(c.mode) << "/" << int(c.kind);
        EXPECT_EQ(m.N2, c.storedN2) << int(c.mode) << "/" << int(c.kind);
    }
    // The zero mode matches only a count of 0.
    TCRayCovMode zero;
    zero.Mode = TCRayCovMode::mZero;
    zero.Resolve(maxima);
    EXPECT_TRUE(zero.Contains(0));
    EXPECT_FALSE(zero.Contains(1));
}

TEST(RayCovMode, NoModeKeepsItsBoundsAndQuickCommandsSetTheirOwn)
{
    TCRayCovMode m;
    EXPECT_EQ(m.Mode, TCRayCovMode::mNone);
    EXPECT_EQ(m.N1, -1);
    EXPECT_EQ(m.N2, -1);
    // mNone leaves an interval set by hand as it was.
    m.Lower = 4;
    m.Upper = 9;
    m.Resolve({40, 25, 17});
    EXPECT_EQ(m.Lower, 4);
    EXPECT_EQ(m.Upper, 9);

    m.SetQuick(true);
    EXPECT_EQ(m.Lower, 1);
    EXPECT_EQ(m.Upper, std::numeric_limits<std::int32_t>::max());
    m.SetQuick(false);
    EXPECT_EQ(m.Lower, 0);
    EXPECT_EQ(m.Upper, 0);

    m.Mode = TCRayCovMode::mZero;
    m.Kind = rckVertical;
    // Reset restores the defaults of mode, kind and N1.
    m.N1 = 3;
    m.Reset();
    EXPECT_EQ(m.Mode, TCRayCovMode::mNone);
    EXPECT_EQ(m.Kind, rckAll);
    EXPECT_EQ(m.N1, -1);
}

TEST(RayCovMode, LabelsSymbolsAndIntervalChecks)
{
    TCRayCovMode m;
    const char* labels[] = {"RC: ", "RCh: ", "RCv: "};
    const char* symbols[] = {"RC  ", "RCh", "RCv"};
    for (int k = 0; k < 3; ++k) {
        m.Kind = static_cast<std::int8_t>(k);
        EXPECT_STREQ(m.GetKindLabel(), labels[k]);
        EXPECT_STREQ(TCRayCovMode::KindSymbol(k), symbols[k]);
    }
    // N1 5 above the maximum 3 and N1 3 above N2 2 are refused. -1 means not given, and N2 1000
    // above the maximum passes, since Resolve would lower it to the maximum.
    EXPECT_FALSE(TCRayCovMode::IntervalAcceptable(5, -1, 3));
    EXPECT_FALSE(TCRayCovMode::IntervalAcceptable(3, 2, 10));
    EXPECT_TRUE(TCRayCovMode::IntervalAcceptable(3, 3, 10));
    EXPECT_TRUE(TCRayCovMode::IntervalAcceptable(-1, -1, 0));
    EXPECT_TRUE(TCRayCovMode::IntervalAcceptable(3, 1000, 3));
    EXPECT_EQ(CoverageText(3, 1, 2), "RC:   3\nRCh: 1\nRCv: 2");
}
