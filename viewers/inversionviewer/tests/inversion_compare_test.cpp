// The deviations of an inversion node on models worked by hand, the start-up step that reads
// them, and the marking of cell categories.
#include "viewers/inversionviewer/inversion_compare.h"

#include "model/quasigrid/equasigrid.h"
#include "tests/support/test_support.h"
#include "viewers/inversionviewer/compare_settings.h"
#include "viewers/inversionviewer/tests/inversion_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace rudge;
using rudgetest::HandWorked;
using rudgetest::InversionNode;

namespace
{

// sqrt((100² + 100² + 0² + 60²) / 4) and sqrt((100² + 60²) / 2).
const double kRmsAll = std::sqrt(23600.0 / 4.0);
// The formulas give kRmsAll ≈ 76.811 (sqrt 5900) and kRmsCovered ≈ 82.462 (sqrt 6800). Only
// HandWorked's nodes 0 and 3 have a nonzero coverage, so only their dV of 100 and 60 enter the
// second one.
const double kRmsCovered = std::sqrt(13600.0 / 2.0);

// Turns a brace list into a vector, so EXPECT_EQ compares two vectors of float element by element.
std::vector<float> Floats(std::initializer_list<float> v)
{
    return std::vector<float>(v);
}

} // namespace

TEST(Deviations, HandWorkedModel)
{
    const rudgetest::NodeColumns c = HandWorked();
    TDeviations d;
    // Arguments are inverted, initial and coverage, and then the output; 0 means success. dV is
    // inverted minus initial: 1100−1000=100, 1900−2000=−100, 0, 1260−1200=60. rV is dV over the
    // initial velocity in per cent: 100/1000·100=10, −100/2000·100=−5, 0, 60/1200·100=5.
    ASSERT_EQ(ComputeDeviations(c.inverted, c.initial, c.coverage, d), 0);
    EXPECT_EQ(d.dV, Floats({100.0f, -100.0f, 0.0f, 60.0f}));
    ASSERT_EQ(d.rV.size(), 4u);
    EXPECT_FLOAT_EQ(d.rV[0], 10.0f);
    EXPECT_FLOAT_EQ(d.rV[1], -5.0f);
    EXPECT_FLOAT_EQ(d.rV[2], 0.0f);
    EXPECT_FLOAT_EQ(d.rV[3], 5.0f);
    ASSERT_TRUE(d.rmsAll && d.rmsCovered);
    EXPECT_NEAR(*d.rmsAll, kRmsAll, 1e-9);
    EXPECT_NEAR(*d.rmsCovered, kRmsCovered, 1e-9);
    // The coverage column is handed through into the result, so later steps can find it there.
    EXPECT_EQ(d.coverage, c.coverage);

    // As the compare dialog shows them with the V format "%5.2f".
    const auto dv = Range(d.dV);
    const auto rv = Range(d.rV);
    ASSERT_TRUE(dv && rv);
    // Under this format the absolute figures are expected with three decimals, while
    // FormatRelative, which takes no format, gives two.
    EXPECT_EQ(FormatAbsolute("%5.2f", dv->min), "-100.000");
    EXPECT_EQ(FormatAbsolute("%5.2f", dv->max), "100.000");
    EXPECT_EQ(FormatRelative(rv->min), "-5.00");
    EXPECT_EQ(FormatRelative(rv->max), "10.00");
    EXPECT_EQ(FormatAbsolute("%5.2f", *d.rmsAll), "76.811");
    EXPECT_EQ(FormatAbsolute("%5.2f", *d.rmsCovered), "82.462");
}

TEST(Deviations, NothingToAverageLeavesTheRmsEmpty)
{
    TDeviations d;
    // Both nodes have zero coverage. rmsAll still averages both: sqrt((100² + 100²)/2) = 100.
    // rmsCovered has nothing to average and stays empty.
    ASSERT_EQ(ComputeDeviations(Floats({1100, 900}), Floats({1000, 1000}), Floats({0, 0}), d), 0);
    ASSERT_TRUE(d.rmsAll);
    EXPECT_NEAR(*d.rmsAll, 100.0, 1e-9);
    EXPECT_FALSE(d.rmsCovered);

    // A null coverage tells of no ray either.
    const float null = std::numeric_limits<float>::quiet_NaN();
    // A NaN coverage does not count as a crossed node, so rmsCovered stays empty here too.
    ASSERT_EQ(ComputeDeviations(Floats({1100}), Floats({1000}), Floats({null}), d), 0);
    EXPECT_FALSE(d.rmsCovered);

    // Empty columns are not an error. They return 0, with no RMS value and no range for dV or rV.
    ASSERT_EQ(ComputeDeviations({}, {}, {}, d), 0);
    EXPECT_FALSE(d.rmsAll);
    EXPECT_FALSE(d.rmsCovered);
    EXPECT_FALSE(Range(d.dV));
    EXPECT_FALSE(Range(d.rV));
}

TEST(Deviations, VelocityThatCannotBeComparedStopsAndKeepsWhatWasThere)
{
    struct Case {
        const char* what;
        std::vector<float> initial;
        std::vector<float> refined;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row fails in exactly one way: an initial velocity that is zero, negative or NaN, an
    // inverted velocity that is NaN, or columns of unequal length.
    const Case cases[] = {
        {"zero", {1000, 0}, {1000, 1000}},
        {"negative", {-5, 1000}, {1000, 1000}},
        {"missing", {1000, nan}, {1000, 1000}},
        {"missing refined", {1000, 1000}, {nan, 1000}},
        {"lists of other lengths", {1000, 1000}, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDeviations d;
        // Gives dV a marker value before the call, so the test can see that a refused input leaves
        // the earlier result untouched.
        d.dV = {7.0f};
        // The refined column goes first, as the inverted argument. Every case returns 1, even the
        // one whose coverage has a different length than both velocity lists.
        EXPECT_EQ(ComputeDeviations(c.refined, c.initial, Floats({1, 1}), d), 1);
        EXPECT_EQ(d.dV, Floats({7.0f}));
        EXPECT_FALSE(d.rmsAll);
    }
}

TEST(Deviations, RangeTakesTheSmallestAndTheLargest)
{
    // The repeated −2 and 8 show that duplicates of the extremes change nothing: the result is the
    // smallest and largest value.
    const auto r = Range(Floats({3, -2, 8, -2, 8}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->min, -2.0f);
    EXPECT_EQ(r->max, 8.0f);
}

TEST(LoadingStep, ReadsTheNodesOwnTableWithTheInvertedVelocity)
{
    const InversionNode node(2, 2, HandWorked());
    BCEQuasiGrid model;
    ASSERT_TRUE(model.LoadModelDb(node.ipNode, false, 7, true));
    // The only cell of the 2 x 2 model is owned by node 1: its velocity is the inverted one.
    ASSERT_EQ(model.GetVV().size(), 4u);
    // Index 1 holds 1900, the inverted velocity, not HandWorked's initial 2000. The loaded model
    // therefore takes its V from the inverted column.
    EXPECT_EQ(model.GetVV()[1], 1900.0f);
    TDeviations d;
    std::string reason;
    // On success the result is 0. The reason text is streamed into the failure message, to tell
    // why a load was refused.
    ASSERT_EQ(LoadDeviations(model, node.ipNode, d, &reason), 0) << reason;
    EXPECT_EQ(d.dV, Floats({100.0f, -100.0f, 0.0f, 60.0f}));
    EXPECT_EQ(d.coverage, HandWorked().coverage);
    ASSERT_TRUE(d.rmsCovered);
    EXPECT_NEAR(*d.rmsCovered, kRmsCovered, 1e-9);
}

TEST(LoadingStep, ColumnsThatCannotBeReadGiveTheAdditionalInformationError)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& node)> spoil;
    };
    // Each case spoils model.db after the model has loaded, so only LoadDeviations meets the
    // damaged table.
    const Case cases[] = {
        {"not a table",
         [](const std::string& n) { qvtest::WriteFile(n + "/model.db", "no table at all"); }},
        {"table of another grid",
         [](const std::string& n) {
             BCEQuasiGrid other;
             TIniModel m;
             m.domain = BCFRect(0.0f, 0.0f, 100.0f, -20.0f);
             // A 3 x 2 grid has six nodes, while the 2 x 2 node has four, so its table cannot
             // match the loaded model.
             m.Nx = 3;
             m.Nz = 2;
             ASSERT_TRUE(other.Init(m));
             ASSERT_TRUE(other.SaveModelDb(n, false, 1));
         }},
        {"table gone", [](const std::string& n) { std::filesystem::remove(n + "/model.db"); }},
    };
    EXPECT_EQ(LoadStr(sidAdditionalInfo), "Error loading additional model information. ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InversionNode node(2, 2, HandWorked());
        BCEQuasiGrid model;
        ASSERT_TRUE(model.LoadModelDb(node.ipNode, false, 7, true));
        c.spoil(node.ipNode);
        TDeviations d;
        std::string reason;
        // Every spoiled table gives the string id sidAdditionalInfo, a non-empty reason and an
        // empty dV.
        EXPECT_EQ(LoadDeviations(model, node.ipNode, d, &reason), sidAdditionalInfo);
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(d.dV.empty());
    }
}

TEST(LoadingStep, ZeroInitialVelocityInTheTableStopsWithTheBaseString)
{
    rudgetest::NodeColumns c = HandWorked();
    // A zero initial velocity in the stored table makes LoadDeviations return 1, the same refusal
    // that ComputeDeviations gives for such input.
    c.initial[2] = 0.0f;
    const InversionNode node(2, 2, c);
    BCEQuasiGrid model;
    ASSERT_TRUE(model.LoadModelDb(node.ipNode, false, 7, true));
    TDeviations d;
    EXPECT_EQ(LoadDeviations(model, node.ipNode, d), 1);
}

TEST(Categories, TagsFlagsAndTheCellsEachTakesIn)
{
    EXPECT_EQ(CategoryFlag(85), vsRayCrossed);
    EXPECT_EQ(CategoryFlag(86), vsRayFree);
    EXPECT_EQ(CategoryFlag(87), vsFixed);
    EXPECT_EQ(CategoryFlag(88), vsFree);
    // Only tags 85 to 88 name a category. Every other tag, 0 among them, gives −1.
    EXPECT_EQ(CategoryFlag(84), -1);
    EXPECT_EQ(CategoryFlag(0), -1);

    struct Case {
        int tag; // 0: none marked
        float coverage;
        bool fixed;
        bool marked;
    };
    // In these rows a ray-crossed cell goes by a nonzero coverage and a ray-free one by a zero
    // coverage. Fixed and free go by the fixed flag. With no category selected (tag 0), no cell is
    // marked.
    const Case cases[] = {
        {0, 3, true, false},   {85, 3, false, true}, {85, 0, false, false},
        {86, 0, true, true},   {86, 2, true, false}, {87, 0, true, true},
        {87, 5, false, false}, {88, 5, false, true}, {88, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " " + std::to_string(c.coverage));
        std::bitset<32> state;
        // Bit 0 is set beforehand, so the check also runs with an unrelated flag already set in
        // the state.
        state.set(0);
        if (c.tag != 0) {
            ASSERT_TRUE(SelectCategory(state, c.tag));
        }
        EXPECT_EQ(IsCategoryCell(state, c.coverage, c.fixed), c.marked);
    }
}

TEST(Categories, AtMostOneIsMarkedAndMarkingItAgainChangesNothing)
{
    std::bitset<32> state;
    state.set(0);
    state.set(vsCompareMap);
    EXPECT_FALSE(AnyCategory(state));
    ASSERT_TRUE(SelectCategory(state, 87));
    // Selecting 85 after 87 leaves only vsRayCrossed set, so each new category replaces the one
    // before it.
    ASSERT_TRUE(SelectCategory(state, 85));
    EXPECT_TRUE(state[vsRayCrossed]);
    EXPECT_FALSE(state[vsFixed]);
    const std::bitset<32> before = state;
    // Selecting the category already set, or an unknown tag, returns false and leaves every bit as
    // it was.
    EXPECT_FALSE(SelectCategory(state, 85));
    EXPECT_FALSE(SelectCategory(state, 99));
    EXPECT_EQ(state, before);
    CancelSelection(state);
    EXPECT_FALSE(AnyCategory(state));
    // The other flags are not the categories'.
    EXPECT_TRUE(state[0]);
    EXPECT_TRUE(state[vsCompareMap]);
}
