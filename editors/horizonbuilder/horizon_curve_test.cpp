// The curve operations on hand-worked cases: envelopes of small clouds, the fluctuation filter
// on spikes, dips and straight lines, the running median on known sequences.
#include "editors/horizonbuilder/horizon_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace
{

TCQV2Curve FromY(const std::vector<float>& ys)
{
    TCQV2Curve c;
    for (std::size_t i = 0; i < ys.size(); ++i)
        c.Add(static_cast<float>(i), ys[i], static_cast<std::uint32_t>(i));
    return c;
}

std::vector<float> Ys(const TCQV2Curve& c)
{
    std::vector<float> ys;
    for (const auto& p : c)
        ys.push_back(p.y);
    return ys;
}

std::vector<int> Marked(const TCQV2Curve& c)
{
    std::vector<int> m;
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i].IsBadPoint())
            m.push_back(static_cast<int>(i));
    return m;
}

TEST(HorizonCurveTest, AddKeepsIdentifierAndClearIndicator)
{
    TCQV2Curve c;
    c.Add(1.0f, 2.0f, 0xFFFFFFFFu);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FALSE(c[0].IsBadPoint());
    EXPECT_EQ(c[0].GetIdent(), 0x7FFFFFFFu);
    EXPECT_EQ(c.cursor, -1);
}

TEST(HorizonCurveTest, GetNextWalksOnceAndStaysAtTheEnd)
{
    TCQV2Curve c = FromY({5.0f, 6.0f, 7.0f});
    BCFPoint p(kCurveRestartX, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.GetNext(p)) << i;
        EXPECT_EQ(p.x, float(i));
        EXPECT_EQ(p.y, 5.0f + i);
    }
    EXPECT_FALSE(c.GetNext(p));
    EXPECT_FALSE(c.GetNext(p));
    p.x = kCurveRestartX;
    ASSERT_TRUE(c.GetNext(p));
    EXPECT_EQ(p.y, 5.0f);
    TCQV2Curve empty;
    p.x = kCurveRestartX;
    EXPECT_FALSE(empty.GetNext(p));
}

TEST(HorizonCurveTest, EnvelopeKeepsTheDeepestPointOfEachVertical)
{
    TCQV2Curve c;
    c.Add(10, -5, 1);
    c.Add(20, -3, 2);
    c.Add(10, -7, 3);
    c.Add(10, -6, 4);
    c.MarkRunMinima();
    c.RemoveBadPoints();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].x, 10.0f);
    EXPECT_EQ(c[0].y, -7.0f);
    EXPECT_EQ(c[0].GetIdent(), 3u);
    EXPECT_EQ(c[1].x, 20.0f);
    EXPECT_EQ(c[1].y, -3.0f);
}

TEST(HorizonCurveTest, EnvelopeTiesAndFirstLowest)
{
    struct Case {
        std::vector<float> ys; // all on x = 5, identifiers 1, 2, ...
        std::uint32_t kept;
    };
    const Case cases[] = {
        {{-2, -2}, 1},         // equal lowest: the first
        {{-4, -1, -3}, 1},     // the first is the lowest
        {{-1, -4, -4, -2}, 2}, // equal lowest inside the run: the earlier
        {{3}, 1},              // a single point
    };
    for (const Case& k : cases) {
        TCQV2Curve c;
        for (std::size_t i = 0; i < k.ys.size(); ++i)
            c.Add(5.0f, k.ys[i], static_cast<std::uint32_t>(i + 1));
        c.MarkRunMinima();
        c.RemoveBadPoints();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].GetIdent(), k.kept) << k.ys.size();
    }
}

TEST(HorizonCurveTest, EnvelopeOfRandomCloudsIsTheLowerBoundary)
{
    std::mt19937 gen(7);
    for (int round = 0; round < 50; ++round) {
        std::uniform_int_distribution<int> xs(0, 12);
        std::uniform_int_distribution<int> ys(-8, 8);
        TCQV2Curve c;
        // The expected answer from the definition: per x, the least y and the first point
        // (in order of adding) that has it.
        std::map<float, std::pair<float, std::uint32_t>> lowest;
        const int n = 1 + round % 40;
        for (int i = 0; i < n; ++i) {
            const float x = float(xs(gen)) * 2.5f;
            const float y = float(ys(gen));
            c.Add(x, y, static_cast<std::uint32_t>(i));
            auto it = lowest.find(x);
            if (it == lowest.end() || y < it->second.first)
                lowest[x] = {y, static_cast<std::uint32_t>(i)};
        }
        c.MarkRunMinima();
        c.RemoveBadPoints();
        ASSERT_EQ(c.size(), lowest.size());
        std::size_t i = 0;
        for (const auto& [x, best] : lowest) {
            EXPECT_EQ(c[i].x, x);
            EXPECT_EQ(c[i].y, best.first);
            EXPECT_EQ(c[i].GetIdent(), best.second);
            EXPECT_FALSE(c[i].IsBadPoint());
            ++i;
        }
    }
}

TEST(HorizonCurveTest, RemoveBadPoints)
{
    TCQV2Curve c = FromY({0, 1, 2, 3});
    c[3].SetPointIndicator(true);
    c.RemoveBadPoints();
    EXPECT_EQ(Ys(c), (std::vector<float>{0, 1, 2}));
    c[0].SetPointIndicator(true);
    c[1].SetPointIndicator(true);
    c.RemoveBadPoints();
    EXPECT_EQ(Ys(c), (std::vector<float>{2}));
    TCQV2Curve empty;
    empty.RemoveBadPoints();
    EXPECT_TRUE(empty.empty());
}

TEST(HorizonCurveTest, MarkFluctuationsHandCases)
{
    struct Case {
        int w;
        std::vector<float> ys;
        std::vector<int> marked;
    };
    const Case cases[] = {
        {1, {0, 0, 5, 0, 0}, {2}},          // a spike goes
        {1, {0, 0, -5, 0, 0}, {}},          // a dip stays
        {1, {10, 0, 1}, {0}},               // the first point jumps: 10 > 1.5 * 1
        {1, {1.5f, 0, 1}, {}},              // 1.5 is not above 1.5
        {1, {1, 0, 10}, {2}},               // the last point jumps
        {2, {0, 9, 0, 0}, {}},              // 4 points: too few for w = 2
        {1, {0, 0, 6, 6, 0, 0, 0}, {}},     // a plateau of two is its own median with w = 1
        {2, {0, 0, 6, 6, 0, 0, 0}, {2, 3}}, // but sticks up within w = 2
    };
    for (const Case& k : cases) {
        TCQV2Curve c = FromY(k.ys);
        c.MarkFluctuations(k.w);
        EXPECT_EQ(Marked(c), k.marked) << "w " << k.w << " n " << k.ys.size();
    }
}

// A straight line, in any slope, has no point above its neighbourhood's median and no end
// point that jumps: nothing is marked and smoothing changes nothing.
TEST(HorizonCurveTest, StraightLinesAreLeftAlone)
{
    for (const float slope : {0.0f, 0.5f, -2.0f}) {
        std::vector<float> ys;
        for (int i = 0; i < 30; ++i)
            ys.push_back(100.0f + slope * float(i * 4));
        for (int w = 1; w <= 10; ++w) {
            TCQV2Curve c = FromY(ys);
            c.MarkFluctuations(w);
            EXPECT_TRUE(Marked(c).empty()) << slope << " " << w;
            EXPECT_FALSE(c.SmoothMedian(w));
            EXPECT_EQ(Ys(c), ys);
        }
    }
}

// Every interior point is compared with the median of the nearest unmarked points on its left
// and as many on its right: the marks follow that rule exactly, and never take a point at or
// below its local median.
TEST(HorizonCurveTest, MarkFluctuationsMarksOnlyPointsAboveTheLocalMedian)
{
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> ys(-20, 20);
    for (int round = 0; round < 200; ++round) {
        const int n = 3 + round % 30;
        const int w = 1 + round % 10;
        std::vector<float> y;
        for (int i = 0; i < n; ++i)
            y.push_back(float(ys(gen)) * 0.5f);
        TCQV2Curve c = FromY(y);
        c.MarkFluctuations(w);
        if (n < 2 * w + 1) {
            EXPECT_TRUE(Marked(c).empty());
            continue;
        }
        for (int i = 1; i <= n - 2; ++i) {
            std::vector<float> win;
            const int limit = std::min(w, n - i - 1);
            // Point 0 can be marked only after the pass, as an end point.
            for (int k = i - 1; k >= 0 && int(win.size()) < limit; --k)
                if (k == 0 || !c[k].IsBadPoint())
                    win.push_back(y[k]);
            const int L = int(win.size());
            for (int j = i; j <= i + L; ++j)
                win.push_back(y[j]);
            std::sort(win.begin(), win.end());
            const float median = win[L];
            EXPECT_EQ(c[i].IsBadPoint(), y[i] > median) << "round " << round << " i " << i;
        }
    }
}

TEST(HorizonCurveTest, SmoothMedianHandCases)
{
    struct Case {
        int m;
        std::vector<float> in;
        std::vector<float> out;
        bool changed;
    };
    const Case cases[] = {
        {1, {1, 9, 2, 8, 3}, {1, 2, 8, 3, 3}, true},
        // m = 10 on 5 points: d = 1, 2, 1 and the ends kept.
        {10, {0, 10, 1, 20, 2}, {0, 1, 2, 2, 2}, true},
        {1, {4, 1}, {4, 1}, false},
        {3, {1, 2, 2, 5, 9, 9, 12}, {1, 2, 2, 5, 9, 9, 12}, false}, // monotone
        // A spike on a line is gone: every median is a value of the line itself.
        {2, {0, 1, 2, 30, 4, 5, 6}, {0, 1, 2, 4, 5, 5, 6}, true},
    };
    for (const Case& k : cases) {
        TCQV2Curve c = FromY(k.in);
        EXPECT_EQ(c.SmoothMedian(k.m), k.changed) << k.m;
        EXPECT_EQ(Ys(c), k.out) << k.m;
    }
}

// The medians come from the values before the call: with a long window a later median must
// not see an earlier one.
TEST(HorizonCurveTest, SmoothMedianUsesTheOriginalValuesOnly)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> ys(-50.0f, 50.0f);
    for (int round = 0; round < 100; ++round) {
        const int n = 3 + round % 40;
        const int m = 1 + round % 10;
        std::vector<float> y;
        for (int i = 0; i < n; ++i)
            y.push_back(ys(gen));
        TCQV2Curve c = FromY(y);
        c.SmoothMedian(m);
        EXPECT_EQ(c.front().y, y.front());
        EXPECT_EQ(c.back().y, y.back());
        for (int j = 1; j <= n - 2; ++j) {
            const int d = std::min({m, j, n - 1 - j});
            std::vector<float> win(y.begin() + (j - d), y.begin() + (j + d + 1));
            std::nth_element(win.begin(), win.begin() + d, win.end());
            EXPECT_EQ(c[j].y, win[d]) << "round " << round << " j " << j;
        }
    }
}

TEST(HorizonCurveTest, SmoothMedianCountsNotANumberAsAChange)
{
    TCQV2Curve c = FromY({0, NAN, 1});
    EXPECT_TRUE(c.SmoothMedian(1));
    EXPECT_EQ(c[1].y, 1.0f); // a not-a-number value sorts last
}

} // namespace
