// The travel-time field's state: front records, places, the marching loop and its end.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "engines/forward/test_models.h"
#include "tests/support/test_support.h"

using namespace qvtestfwd;

namespace
{

Model Homog(int columns = 9, int nz = 7, double v = 1000.0)
{
    return Rect(columns, nz, 0.0, 10.0, -10.0 * (nz - 1), 10.0, [=](double, double) { return v; });
}

} // namespace

// The front holds the sentinel at place 0 and four pushed records at places 1..4 with times 0.5,
// 0.25, 0.75 and 0.25, which the calls below search from different starts.
TEST(WaveFront, FindMinPrefersTheLowestPlaceOnEqualTimes)
{
    TCWaveFront f;
    f.Reset();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].time, 0.0f);
    EXPECT_EQ(f[0].node, -1);
    f.push_back({0.5f, 10});
    f.push_back({0.25f, 11});
    f.push_back({0.75f, 12});
    f.push_back({0.25f, 13});
    // From place 1 the least time 0.25 sits at places 2 and 4, so the lower place 2 wins. From
    // place 3 only 0.75 and 0.25 remain, giving 4.
    EXPECT_EQ(f.FindMin(1), 2);
    EXPECT_EQ(f.FindMin(3), 4);
    // A negative start is read as 0, so the sentinel's time 0 is the earliest. A start of 5 leaves
    // an empty range and returns the size, 5.
    EXPECT_EQ(f.FindMin(-5), 0);
    EXPECT_EQ(f.FindMin(5), 5);
    f.Swap(1, 4);
    EXPECT_EQ(f[1].node, 13);
    EXPECT_EQ(f[4].node, 10);
}

TEST(Field, InitSeedsTheFrontAndReportsSourcesOutside)
{
    Model m = Homog();
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    TCEikonal f(&g, true);
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.ActiveNodes, m.N());
    // The model spans x 0..80 and z up to 0. This source lies to the right of it, and the next one
    // lies above it.
    EXPECT_EQ(f.Init(BCFPoint(500.0f, -20.0f, 0.0f)), kEikInitOutside);
    EXPECT_EQ(f.Init(BCFPoint(40.0f, 5.0f, 0.0f)), kEikInitOutside);
    ASSERT_EQ(f.Init(BCFPoint(43.0f, -22.0f, 0.0f)), kEikInitOk);
    EXPECT_EQ(f.Front[0].time, 0.0f);
    EXPECT_EQ(f.Front[0].node, -1);
    std::set<int> onFront;
    for (std::size_t k = 1; k < f.Front.size(); ++k) {
        // Each live record's node points back to its place through W and carries its time in T. W
        // is 0 exactly for nodes with no record, as the loop below checks.
        EXPECT_EQ(f.W[f.Front[k].node], static_cast<int>(k));
        EXPECT_EQ(f.T[f.Front[k].node], f.Front[k].time);
        onFront.insert(f.Front[k].node);
    }
    EXPECT_EQ(onFront.size(), f.Front.size() - 1) << "each node is on the front once";
    for (int i = 0; i < f.N; ++i)
        EXPECT_EQ(f.W[i] == 0, onFront.count(i) == 0) << i;

    // A source below the active part of a reflected wave lies in no active cell.
    Model r = Homog();
    r.horizons = {{3, 1.0f}};
    TCIniGrid rini = Ini(r, 1.0f, 1.0f, 10, 0);
    TCDPGrid rg;
    ASSERT_TRUE(rg.Open(&rini));
    TCEikonal rf(&rg, true);
    EXPECT_EQ(rf.Init(BCFPoint(43.0f, -50.0f, 0.0f)), kEikInitOutside);
    EXPECT_EQ(rf.Init(BCFPoint(43.0f, -12.0f, 0.0f)), kEikInitOk);
}

TEST(Field, BuildFreezesEveryActiveNodeOnceInTimeOrder)
{
    Model m = Homog(9, 7);
    m.horizons = {{4, 1.0f}};
    TCIniGrid ini = Ini(m, 1.0f, 1.0f, 20, 0); // rows 2..6 active
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    TCEikonal f(&g, true);
    ASSERT_EQ(f.Init(BCFPoint(43.0f, -7.0f, 0.0f)), 0);
    ASSERT_EQ(f.Build(), TCBuildStatus::Complete);
    EXPECT_EQ(f.Frozen, f.ActiveNodes);
    EXPECT_EQ(f.Unreached(), 0);
    EXPECT_EQ(f.ActiveNodes, m.columns * 5);
    // After Build, places 1..ActiveNodes hold the frozen records in freezing order. W = -k marks
    // the node frozen at place k.
    for (int k = 1; k <= f.ActiveNodes; ++k) {
        const int node = f.Front[k].node;
        EXPECT_EQ(f.W[node], -k);
        // A frozen record keeps the node's final time: the time never changed after freezing.
        EXPECT_EQ(f.T[node], f.Front[k].time);
        // In constant velocity the front never runs backwards in time.
        EXPECT_GE(f.Front[k].time, f.Front[k - 1].time) << k;
    }
    // Rows below FirstActiveRow belong to no active cell, so Build leaves them at W 0 and T 0.
    for (int c = 0; c < m.columns; ++c) {
        for (int r = 0; r < g.FirstActiveRow; ++r) {
            EXPECT_EQ(f.W[m.Index(c, r)], 0);
            EXPECT_EQ(f.T[m.Index(c, r)], 0.0f);
        }
    }
}

TEST(Field, SourceOnANodeKeepsTimeZero)
{
    Model m = Homog();
    Solved s = Solve(m, 1.0f, 1.0f, BCFPoint(40.0f, -20.0f, 0.0f));
    ASSERT_EQ(s.init, 0);
    // Column 4 and row nz-3 put this node at (40, -20), exactly on the source.
    const int node = m.Index(4, m.nz - 1 - 2);
    EXPECT_EQ(s.field->T[node], 0.0f);
    // The source node's record is the first one frozen, at place 1.
    EXPECT_EQ(s.field->W[node], -1) << "frozen first";
    int zeros = 0;
    for (std::size_t k = 1; k < s.field->Front.size(); ++k)
        zeros += s.field->Front[k].node == node;
    EXPECT_EQ(zeros, 1);
}

TEST(Field, FrontRunningEmptyStopsAndReportsUnreachedNodes)
{
    // A column strip without velocity cuts the model in two.
    Model m = Homog(9, 7);
    // Column 5, at x = 50, gets zero velocity in every row. The source at x = 13 is left of it.
    for (int r = 0; r < m.nz; ++r)
        m.v[m.Index(5, r)] = 0.0f;
    Solved s = Solve(m, 1.0f, 1.0f, BCFPoint(13.0f, -22.0f, 0.0f));
    ASSERT_EQ(s.init, 0);
    EXPECT_EQ(s.field->Status, TCBuildStatus::FrontExhausted);
    EXPECT_GT(s.field->Unreached(), 0);
    int unreached = 0;
    for (int i = 0; i < m.N(); ++i) {
        if (s.field->W[i] == 0) {
            ++unreached;
            EXPECT_EQ(s.field->T[i], 0.0f);
            // Only nodes right of the dead strip, in columns at x 60..80, stay unreached with W
            // and T both 0.
            EXPECT_GT(m.x[i], 55.0f);
        } else {
            // Every reached node ended frozen. A positive W would be a live record that the loop
            // abandoned.
            EXPECT_LT(s.field->W[i], 0) << "no live record is left behind";
        }
    }
    EXPECT_EQ(unreached, s.field->Unreached());
    // A source inside the dead strip cannot start at all.
    TCEikonal dead(s.grid.get(), true);
    // x = 55 lies in a cell touching the zero-velocity column, so Init cannot start and reports
    // kEikInitNoVelocity.
    EXPECT_EQ(dead.Init(BCFPoint(55.0f, -22.0f, 0.0f)), kEikInitNoVelocity);
}

TEST(Field, SecondLegStartsFromTheFirstAlongTheReflectorRow)
{
    Model m = Homog(9, 7);
    m.horizons = {{3, 1.0f}};
    TCIniGrid ini = Ini(m, 1.0f, 1.0f, 10, 0);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    TCEikonal first(&g, true), second(&g, false);
    ASSERT_EQ(first.Init(BCFPoint(33.0f, 0.0f, 0.0f)), 0);
    first.Build();
    ASSERT_EQ(second.Init(&first), 0);
    // The seeded front is the sentinel plus one record per column of the first active row, placed
    // in column order.
    ASSERT_EQ(static_cast<int>(second.Front.size()), m.columns + 1);
    for (int c = 0; c < m.columns; ++c) {
        const int i = m.Index(c, g.FirstActiveRow);
        EXPECT_EQ(second.Front[c + 1].node, i);
        EXPECT_EQ(second.Front[c + 1].time, first.T[i]);
        EXPECT_EQ(second.W[i], c + 1);
        // Th is compared only for nodes that have a column to their right.
        if (c + 1 < m.columns) {
            EXPECT_EQ(second.Th[i], first.Th[i]);
        }
    }
    EXPECT_EQ(second.Build(), TCBuildStatus::Complete);
}

TEST(Field, TimeChoices)
{
    Model m = Homog();
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    TCEikonal f(&g, true);
    ASSERT_EQ(f.Init(BCFPoint(40.0f, -20.0f, 0.0f)), 0);
    // With both candidates kNoTime, the current time 0 stands.
    EXPECT_EQ(f.ChooseAddNodeTime(0.0f, FLT_MAX, FLT_MAX), 0.0f);
    // The candidate 1 is below the current 2, so it wins. In the next call both candidates exceed
    // 2, which is kept.
    EXPECT_EQ(f.ChooseAddNodeTime(2.0f, 1.0f, 3.0f), 1.0f);
    EXPECT_EQ(f.ChooseAddNodeTime(2.0f, 4.0f, 3.0f), 2.0f);
    // The current 0.5e-6 is not above kTimeSet, so it counts as unset and the least candidate 3 is
    // taken.
    EXPECT_EQ(f.ChooseAddNodeTime(0.5e-6f, 4.0f, 3.0f), 3.0f);

    const int far = m.Index(0, 0);
    ASSERT_EQ(f.W[far], 0);
    const std::size_t size = f.Front.size();
    f.ChooseNodeTime(far, FLT_MAX, FLT_MAX);
    EXPECT_EQ(f.Front.size(), size) << "no candidate, no record";
    // The least candidate, 0.25, becomes the node's time, and the node is appended at place size,
    // where W records it.
    f.ChooseNodeTime(far, 0.5f, 0.25f);
    ASSERT_EQ(f.Front.size(), size + 1);
    EXPECT_EQ(f.W[far], static_cast<int>(size));
    EXPECT_EQ(f.T[far], 0.25f);
    // Neither 0.25 nor 0.3 is below the current 0.25, so nothing changes. Then 0.125 lowers the
    // time in place.
    f.ChooseNodeTime(far, 0.25f, 0.3f);
    EXPECT_EQ(f.Front[f.W[far]].time, 0.25f) << "an equal candidate keeps time and place";
    EXPECT_EQ(f.W[far], static_cast<int>(size));
    f.ChooseNodeTime(far, 0.125f, 0.3f);
    EXPECT_EQ(f.T[far], 0.125f);
    EXPECT_EQ(f.Front[f.W[far]].time, 0.125f);
    // The source node on the front at time 0 is never lowered or pushed again.
    const int src = m.Index(4, m.nz - 3);
    ASSERT_GT(f.W[src], 0);
    f.ChooseNodeTime(src, 0.1f, 0.1f);
    EXPECT_EQ(f.T[src], 0.0f);
    EXPECT_EQ(f.Front.size(), size + 1);
    // A frozen node is never changed.
    f.W[far] = -3;
    f.ChooseNodeTime(far, 0.01f, 0.01f);
    EXPECT_EQ(f.T[far], 0.125f);
}

TEST(Field, BuildingAFieldShowsNoMessage)
{
    Model m = Homog();
    qvtest::ClearMessageLog();
    Solved s = Solve(m, 1.0f, 1.0f, BCFPoint(43.0f, -22.0f, 0.0f));
    ASSERT_TRUE(s.field);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(Field, EqualTimesFreezeInPlaceOrderAndTheLoopDoesNotAllocate)
{
    // A second leg seeded with one equal time per column: the seeds freeze column by column.
    Model m = Homog(9, 7);
    TCIniGrid ini = Ini(m, 1.0f, 1.0f);
    TCDPGrid g;
    ASSERT_TRUE(g.Open(&ini));
    TCEikonal first(&g, true), second(&g, false);
    for (int c = 0; c < m.columns; ++c) {
        // Row 0's nodes get the equal time 0.5 and a frozen mark directly, so the second Init has
        // a usable first field without a first Build.
        first.T[m.Index(c, 0)] = 0.5f;
        first.W[m.Index(c, 0)] = -1;
    }
    ASSERT_EQ(second.Init(&first), 0);
    const TCWFRec* data = second.Front.data();
    const std::size_t capacity = second.Front.capacity();
    // One record per active node plus the sentinel is reserved before Build runs.
    ASSERT_GE(capacity, static_cast<std::size_t>(second.ActiveNodes + 1));
    ASSERT_EQ(second.Build(), TCBuildStatus::Complete);
    // With equal times the lowest place freezes first, so places 1..columns keep column order.
    for (int c = 0; c < m.columns; ++c)
        EXPECT_EQ(second.Front[c + 1].node, m.Index(c, 0));
    EXPECT_EQ(second.Front.data(), data) << "the front never grows past its reserve";
    EXPECT_EQ(second.Front.capacity(), capacity);
}

TEST(Field, NotReadyOnAGridThatDidNotOpen)
{
    TCDPGrid g;
    TCIniGrid bad;
    // A default TCIniGrid fails to open, and a field on that grid reports Ok false.
    EXPECT_FALSE(g.Open(&bad));
    TCEikonal f(&g, true);
    EXPECT_FALSE(f.Ok);
}

TEST(Field, GridsOnSeveralThreadsShareNothing)
{
    // Each call makes its own model, grid and field, so the two threads touch no common state.
    auto solve = [](float sx, std::vector<float>& out) {
        Model m = Homog(21, 11);
        Solved s = Solve(m, 0.5f, 0.5f, BCFPoint(sx, -33.0f, 0.0f));
        out.assign(s.field->T, s.field->T + m.N());
    };
    std::vector<float> a1, b1, a2, b2;
    solve(41.0f, a1);
    solve(157.0f, b1);
    std::thread ta(solve, 41.0f, std::ref(a2));
    std::thread tb(solve, 157.0f, std::ref(b2));
    ta.join();
    tb.join();
    // Float vectors are compared exactly, so the threaded fields must match the sequential ones
    // value for value.
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
}
