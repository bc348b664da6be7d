// The video record of a forward-problem node read track by track: the lists, the track
// selection and the arrivals it delivers, on rows written here and on a recorded forward run
// whose first-arrival times are checked against t = r / v.
#include "viewers/player/cadro_video.h"

#include "platform/os/folders.h"
#include "viewers/player/cadro_test_video.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using cadrotest::Row;
using cadrotest::WriteVideo;

namespace
{

// A modelling project 100 wide and 20 deep with 5 x 3 nodes, so 15 nodes, which is the default
// node count of Drain. The spread has sources 0, 4 and 7 at x = 0, 40 and 70 and receiver 100 at x
// = 90; the tests read back source 4's position as (40, 0, 0).
nazlitest::TestProject Project()
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 5;
    m.nz = 3;
    nazlitest::TestProject p(pkModelling, m);
    p.SetSpread({{0, 0.0f, 0.0f}, {4, 40.0f, 0.0f}, {7, 70.0f, -1.0f}}, {{100, 90.0f, 0.0f}});
    return p;
}

// Collects every arrival of the selected track by calling NextArrival until it returns false. The
// count `nodes` is passed on each call; the tests below show that a row whose node is 99 is not
// delivered when the count is 15.
std::vector<TCadroArrival> Drain(TCadroVideo& v, int nodes = 15)
{
    std::vector<TCadroArrival> out;
    // One arrival is reused for every call, and each result is copied into `out` before the next
    // call overwrites it.
    TCadroArrival a;
    while (v.NextArrival(a, nodes))
        out.push_back(a);
    return out;
}

// The video table's path inside the forward-problem node folder, which the tests remove and check
// for.
std::string Video(const nazlitest::TestProject& p)
{
    return qvos::JoinPath(p.fpNode, SharedNames::kVideoTable);
}

} // namespace

// Two cases fail to open: no file at all, and a record with no rows. After the second failure,
// selecting a track and reading an arrival both fail too.
TEST(CadroVideo, MissingOrEmptyRecordDoesNotOpen)
{
    const auto p = Project();
    TCadroVideo v;
    std::filesystem::remove(Video(p));
    EXPECT_FALSE(v.OpenVideo(p.fpNode));
    EXPECT_FALSE(v.Reason().empty());
    // A failed open leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(Video(p)));
    WriteVideo(p.fpNode, {});
    EXPECT_FALSE(v.OpenVideo(p.fpNode));
    TCadroArrival a;
    EXPECT_FALSE(v.SelectTrack({0, 0}, p.obsNode));
    EXPECT_FALSE(v.NextArrival(a, 15));
}

// Rows give wave, source, leg, an order number, node and time. The lists keep each distinct value
// once, in ascending order.
TEST(CadroVideo, ListsAreDistinctAndAscending)
{
    const auto p = Project();
    WriteVideo(p.fpNode, {{12, 7, "0", 1, 3, 0.1},
                          {0, 4, "0", 1, 2, 0.1},
                          {12, 4, "0", 1, 3, 0.1},
                          {0, 0, "0", 1, 1, 0.1},
                          {12, 4, "1", 2, 3, 0.2}});
    TCadroVideo v;
    ASSERT_TRUE(v.OpenVideo(p.fpNode));
    std::vector<std::string> list;
    // The waves 12, 0, 12, 0 and 12 give {"0", "12"}. Wave 12 has sources 7, 4 and 4, which give
    // {"4", "7"}.
    ASSERT_TRUE(v.GetWaveList(list));
    EXPECT_EQ(list, (std::vector<std::string>{"0", "12"}));
    ASSERT_TRUE(v.GetSourceList(list, 0));
    EXPECT_EQ(list, (std::vector<std::string>{"0", "4"}));
    ASSERT_TRUE(v.GetSourceList(list, 12));
    EXPECT_EQ(list, (std::vector<std::string>{"4", "7"}));
    // An unknown wave fails and empties the list, even though the list held wave 12's sources
    // before the call.
    EXPECT_FALSE(v.GetSourceList(list, 21));
    EXPECT_TRUE(list.empty());
}

// Rows of leg "1" come out as secondary and rows of leg "0" as primary, merged by time: 0.0, 0.02,
// 0.03, 0.05. The 0.04 row is left out because node 99 ≥ 15, and so is row (10, 0) at 0.001,
// although it is earlier than every row of the track.
TEST(CadroVideo, ATrackDeliversOnlyItsRowsByTimeWithTheLegApart)
{
    const auto p = Project();
    // Track (0, 0) first in key order, next to rows of (0, 4) and (10, 0); the legs of (0, 0)
    // interleave in time. Node 99 lies outside a 15-node model.
    WriteVideo(p.fpNode, {{0, 0, "0", 1, 0, 0.0},
                          {0, 0, "0", 2, 5, 0.03},
                          {0, 0, "0", 3, 99, 0.04},
                          {0, 0, "1", 1, 0, 0.02},
                          {0, 0, "1", 2, 6, 0.05},
                          {0, 4, "0", 1, 7, 0.01},
                          {10, 0, "0", 1, 8, 0.001}});
    TCadroVideo v;
    ASSERT_TRUE(v.OpenVideo(p.fpNode));
    TCadroArrival a;
    // No track selected: nothing.
    EXPECT_FALSE(v.NextArrival(a, 15));

    // The observation node supplies the source position: the station's x and z become the point's
    // first two coordinates.
    ASSERT_TRUE(v.SelectTrack({0, 0}, p.obsNode));
    EXPECT_EQ(v.SourcePos(), BCFPoint(0.0f, 0.0f, 0.0f));
    struct Expected {
        int node;
        bool secondary;
        float time;
    };
    const Expected order[] = {
        {0, false, 0.0f}, {0, true, 0.02f}, {5, false, 0.03f}, {6, true, 0.05f}};
    auto got = Drain(v);
    ASSERT_EQ(got.size(), std::size(order));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].node, order[i].node);
        EXPECT_EQ(got[i].secondary, order[i].secondary);
        EXPECT_FLOAT_EQ(got[i].time, order[i].time);
    }
    // The end stays the end; the same track again starts from its first row.
    EXPECT_FALSE(v.NextArrival(a, 15));
    ASSERT_TRUE(v.SelectTrack({0, 0}, p.obsNode));
    EXPECT_EQ(Drain(v).size(), std::size(order));

    // Switching track gives that track's position and rows: (40, 0, 0) and the single node 7.
    ASSERT_TRUE(v.SelectTrack({0, 4}, p.obsNode));
    EXPECT_EQ(v.SourcePos(), BCFPoint(40.0f, 0.0f, 0.0f));
    got = Drain(v);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].node, 7);
}

// One arrival of (0, 0) is read, which leaves a second one unread. A failed selection, for a
// source missing from the spread or a track missing from the record, must clear the current track
// so that this second row never comes out.
TEST(CadroVideo, AFailedSelectionDeliversNothingOfTheTrackBefore)
{
    const auto p = Project();
    // Source 9 is recorded but not in the spread.
    WriteVideo(p.fpNode, {{0, 0, "0", 1, 1, 0.0}, {0, 0, "0", 2, 2, 0.1}, {0, 9, "0", 1, 3, 0.0}});
    TCadroVideo v;
    ASSERT_TRUE(v.OpenVideo(p.fpNode));
    ASSERT_TRUE(v.SelectTrack({0, 0}, p.obsNode));
    TCadroArrival a;
    ASSERT_TRUE(v.NextArrival(a, 15));
    for (const TCadroTrack& bad : {TCadroTrack{0, 9}, TCadroTrack{3, 3}}) {
        SCOPED_TRACE(bad.source);
        EXPECT_FALSE(v.SelectTrack(bad, p.obsNode));
        EXPECT_FALSE(v.Reason().empty());
        EXPECT_FALSE(v.CurrentTrack().has_value());
        EXPECT_FALSE(v.NextArrival(a, 15));
    }
}

// The video is closed when it leaves the inner block. With DeleteOnClose false the file stays;
// with true it is gone. The record is written again on each pass.
TEST(CadroVideo, DeleteOnCloseRemovesTheRecord)
{
    const auto p = Project();
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        WriteVideo(p.fpNode, {{0, 0, "0", 1, 1, 0.0}});
        {
            TCadroVideo v;
            ASSERT_TRUE(v.OpenVideo(p.fpNode));
            v.DeleteOnClose = remove;
        }
        EXPECT_EQ(std::filesystem::exists(Video(p)), !remove);
    }
}

// A recorded forward run is checked against straight-ray times. For example, the receiver node at
// x = 800, z = 0 lies 300 from the source, which gives 300 / 2000 = 0.15 s with a tolerance of
// 0.0015 + 1e-5. At the source node the exact time is 0, so only the 1e-5 is allowed.
TEST(CadroVideo, RecordedFirstArrivalsOfAHomogeneousModelAreDistanceOverVelocity)
{
    // 1000 x 200 at 2000 m/s, 51 x 11 nodes; source 4 on the surface at x = 500.
    constexpr double kV = 2000.0;
    nazlitest::TestProject p(pkModelling, {});
    const nazlitest::Station source{4, 500.0f, 0.0f};
    const nazlitest::Station receiver{100, 800.0f, 0.0f};
    p.SetSpread({source}, {receiver});
    p.AddAllCouples(0, {source}, {receiver});
    nazlitest::RunOptions o;
    o.rx = 2.0f;
    o.rz = 2.0f;
    // Without `record`, the run writes no video for OpenVideo to read.
    o.record = true;
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.startUp, 0);

    const BCQuasiGrid& g = p.Grid();
    // 51 x 11 gives 561 nodes. Each node must get exactly one primary arrival, and the arrivals
    // come in non-decreasing time.
    const int nodes = g.GetGridSize().x * g.GetGridSize().y;
    TCadroVideo v;
    ASSERT_TRUE(v.OpenVideo(p.fpNode));
    ASSERT_TRUE(v.SelectTrack({0, 4}, p.obsNode)) << v.Reason();
    EXPECT_EQ(v.SourcePos(), BCFPoint(source.x, source.z, 0.0f));
    const auto got = Drain(v, nodes);
    ASSERT_EQ(static_cast<int>(got.size()), nodes);
    float last = -1.0f;
    for (const TCadroArrival& a : got) {
        SCOPED_TRACE(a.node);
        EXPECT_FALSE(a.secondary);
        EXPECT_GE(a.time, last);
        last = a.time;
        // Nodes are numbered with z fastest, so node / Nz is the column whose x value is looked
        // up, while z is read per node.
        const double x = g.GetXXValue(a.node / g.GetNz());
        const double z = g.GetZZ()[static_cast<std::size_t>(a.node)];
        const double exact = std::hypot(x - source.x, z - source.z) / kV;
        EXPECT_NEAR(a.time, exact, 0.01 * exact + 1e-5);
    }
}
