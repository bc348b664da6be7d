/*
 * Exercises the horizon text form, the list's checks on adding, bands and lookups, and the horizon
 * file as written and read through the grid. The HorizonFile fixture builds a 3 by 12 grid over x
 * 0..100 and z 0..110 in a fresh temporary folder. Its tests check that the file is refused when a
 * link, pipe or device stands in its place, and that a damaged file leaves no horizons. The last
 * test follows the zoom in the walk and the bounds.
 */
#include <gtest/gtest.h>

#include "model/quasigrid/grid_fixture.h"
#include "platform/os/atomic_file.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <filesystem>

TEST(Horizon, TextForm)
{
    BCHor h;
    EXPECT_EQ(h.GetAsString(), "1,1,3,4210816,0");
    EXPECT_FALSE(h.SetFromString("4,2,3,100"));
    EXPECT_FALSE(h.SetFromString("4,x,3,100,0"));
    // The failed parses left the default h-line in place.
    EXPECT_EQ(h.hline, 1);
    // A sixth item is ignored.
    ASSERT_TRUE(h.SetFromString("4,2,5,100,1034,99"));
    EXPECT_EQ(h.GetAsString(), "4,2,5,100,1034");
    // Origin 1034 is wave 34, implanted.
    EXPECT_EQ(h.GetWaveID(), 34);
    EXPECT_EQ(h.StatusAsString(), "Implanted as generating wave 34");
    h.origin = 21;
    EXPECT_EQ(h.StatusAsString(), "Built by inversion of TX-curves of wave 21");
    h.origin = 0;
    EXPECT_EQ(h.GetWaveID(), 0);
    EXPECT_EQ(h.StatusAsString(), "Defined as grid h-line");
}

TEST(HorizonList, CanAddComparesOneNeighbour)
{
    HorVect v;
    // An empty list accepts anything.
    EXPECT_EQ(v.CanAdd(5, 5), 0);
    v.push_back(qgtest::Hor(3, 2));
    v.push_back(qgtest::Hor(8, 5));
    const struct {
        int hline, id, code;
    } cases[] = {{5, 3, 0}, {5, 6, 0}, {1, 4, 3}, {9, 4, 3}, {3, 7, 1}, {6, 5, 2}, {1, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(v.CanAdd(c.hline, c.id), c.code) << c.hline << "," << c.id;
    }
    // The dialog's list already ends with the horizon under edit.
    HorVect e = v;
    e.push_back(qgtest::Hor(12, 9));
    EXPECT_EQ(e.CanAppendList(10, 7), 0);
    // Id 9 belongs to the last entry, which still counts for repeats.
    EXPECT_EQ(e.CanAppendList(10, 9), 2);
    EXPECT_EQ(e.CanAppendList(10, 4), 3);
    BCHor h = qgtest::Hor(1, 4);
    // (1,4) gets code 3, so Add drops it.
    v.Add(h); // refused silently
    EXPECT_EQ(v.size(), 2u);
    h = qgtest::Hor(5, 3);
    v.Add(h);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].hline, 5);
}

TEST(HorizonList, ErrorTexts)
{
    EXPECT_EQ(HorVect::GetAddErrorStr(1, 4, 7),
              "H-Line 4 is already associated with another horizon.");
    EXPECT_EQ(HorVect::GetAddErrorStr(2, 4, 7), "ID = 7 is already used for another horizon.");
    EXPECT_EQ(HorVect::GetAddErrorStr(3, 4, 7),
              "H-Line 4 cannot be a horizon with ID = 7, because it would break horizon list "
              "ordering.");
    EXPECT_EQ(HorVect::GetAddErrorStr(0, 4, 7), "");
}

TEST(HorizonList, BandsAndSkips)
{
    HorVect v;
    EXPECT_TRUE(v.IsBandEmpty(0, 100, true));
    v.push_back(qgtest::Hor(3, 2));
    EXPECT_TRUE(v.IsBandEmpty(3, 8, false));
    EXPECT_FALSE(v.IsBandEmpty(3, 8, true));
    v[0].hline = 8;
    // The upper bound is always inclusive.
    EXPECT_FALSE(v.IsBandEmpty(3, 8, false));
    EXPECT_EQ(v.IndexOf(8, -1), 0);
    // The only match is at the skipped index.
    EXPECT_EQ(v.IndexOf(8, 0), -1);
    EXPECT_EQ(v.IndexOfId(2, 0), -1);
    // An out-of-range index is ignored.
    v.Delete(5);
    v.Delete(0);
    EXPECT_TRUE(v.empty());
}

class HorizonFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = qvtest::MakeTempDir("hor");
        file = dir + "/model2.qhz";
        // Three verticals of 12 nodes, left 0, top 110, right 100, bottom 0, velocity 2000.
        qgtest::Build(g, 3, 12, 0, 110, 100, 0, 2000);
    }
    std::string dir, file;
    qgtest::TestGrid g;
};

TEST_F(HorizonFile, RoundTripSortedWithCrLf)
{
    g.Horizons().push_back(qgtest::Hor(8, 5));
    g.Horizons().push_back(qgtest::Hor(3, 2));
    ASSERT_TRUE(g.SaveHor(file));
    // The file keeps list order, not h-line order, with CRLF line ends.
    EXPECT_EQ(qvtest::ReadFile(file), "8,5,3,4210816,0\r\n3,2,3,4210816,0\r\n");
    qgtest::TestGrid h;
    qgtest::Build(h, 3, 12, 0, 110, 100, 0, 2000);
    ASSERT_EQ(h.LoadHor(file), 0);
    ASSERT_EQ(h.GetHors(), 2);
    EXPECT_EQ(h.Horizons()[0].hline, 3);
    // An empty list removes the file.
    h.Horizons().clear();
    EXPECT_TRUE(h.SaveHor(file));
    // The saved empty list removed the file, so loading reports it missing.
    EXPECT_EQ(h.LoadHor(file), -1);
    // An empty list with no file to remove still succeeds.
    EXPECT_TRUE(h.SaveHor(file));
    // A list that cannot be written says so, and what stood in its place stays.
    const std::string blocked = dir + "/blocked.qhz";
    // A folder in the list's place cannot be written, and it must survive the attempt.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(g.SaveHor(blocked));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
}

// The list is a node's own file: a link in its place, to a file outside, is refused with what to
// do; the file it names keeps its bytes and the link stays.
TEST_F(HorizonFile, ALinkInTheListsPlaceIsNeverWrittenThrough)
{
    const std::string outside = qvtest::MakeTempDir("outside") + "/model2.qhz";
    qvtest::WriteFile(outside, "outside\r\n");
    std::filesystem::create_symlink(outside, file);
    g.Horizons().push_back(qgtest::Hor(8, 5));
    std::string error;
    EXPECT_FALSE(g.SaveHor(file, &error));
    // The error names the file and that a link stands in its place.
    EXPECT_EQ(error, qvos::NodeFileNotPlainText(file, true));
    EXPECT_EQ(qvtest::ReadFile(outside), "outside\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// A pipe or a link to a device in the list's place is neither waited on nor read: no horizons, as
// a missing list, and the refusal says what stands there and what to do.
TEST_F(HorizonFile, APipeOrADeviceInTheListsPlaceIsRefusedNeverWaitedOn)
{
    // Each kind of non-plain file is checked under a five-second RunWithin; the lambda returns an
    // empty string when every check passes.
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        qvtest::PutNotPlainFile(file, c.link);
        EXPECT_EQ(qvtest::RunWithin(std::chrono::seconds(5),
                                    [&]() -> std::string {
                                        // A horizon is added first, so the check shows that
                                        // LoadHor clears a list that was already there.
                                        g.Horizons().push_back(qgtest::Hor(8, 5));
                                        std::string refusal;
                                        if (g.LoadHor(file, &refusal) != -1 || g.GetHors() != 0)
                                            return "the grid's list was read";
                                        if (refusal != qvos::NodeFileNotPlainText(file, c.link))
                                            return "grid refused: " + refusal;
                                        HorVect list;
                                        refusal.clear();
                                        // HorVect::Load reports 0 with an empty list, where the
                                        // grid's LoadHor reports -1.
                                        if (list.Load(file, &refusal) != 0 || !list.empty())
                                            return "the list was read";
                                        if (refusal != qvos::NodeFileNotPlainText(file, c.link))
                                            return "list refused: " + refusal;
                                        return {};
                                    }),
                  "");
    }
}

TEST_F(HorizonFile, DamagedFilesLeaveAnEmptyList)
{
    // A missing file gives -1.
    EXPECT_EQ(g.LoadHor(dir + "/missing.qhz"), -1);
    qvtest::WriteFile(file, "2,1,3,0,0\n5,2,3,0,0\nnot a horizon\n9,3,3,0,0\n");
    // The third line is no horizon: result 3, and the two good lines are dropped too.
    EXPECT_EQ(g.LoadHor(file), 3);
    EXPECT_EQ(g.GetHors(), 0);
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"5,2,3,0,0\r\n0,1,3,0,0\r\n", 1},   // the top h-line is never a horizon
        {"5,2,3,0,0\r\n7,100,3,0,0\r\n", 2}, // id above 99
        {"5,2,21,0,0\r\n", 1},               // too wide
        {"5,2,3,-1,0\r\n", 1},               // negative colour
        {"12,2,3,0,0\r\n", 1},               // below the grid
        {"5,2,3,0,0\r\n11,3,3,0,0\r\n", 0},
    };
    for (const auto& c : cases) {
        qvtest::WriteFile(file, c.text);
        EXPECT_EQ(g.LoadHor(file), c.result) << c.text;
        // Only the valid file keeps its two horizons.
        EXPECT_EQ(g.GetHors(), c.result == 0 ? 2 : 0);
    }
}

TEST_F(HorizonFile, WalkAndBoundsFollowTheZoom)
{
    g.Horizons().push_back(qgtest::Hor(3, 2));
    g.Horizons().push_back(qgtest::Hor(8, 5));
    g.Horizons().push_back(qgtest::Hor(11, 6));
    bool first = true;
    BCHor h;
    std::vector<int> seen;
    while (g.GetNextHorizon(first, h)) {
        seen.push_back(h.hline);
    }
    // Under the grid's zoom after Build, all three horizons are walked.
    EXPECT_EQ(seen, (std::vector<int>{3, 8, 11}));
    BCFRect r(1, 2, 3, 4);
    // There are only three horizons, so index 4 leaves r as it was.
    g.GetHorBounds(4, r);
    EXPECT_EQ(r, BCFRect(1, 2, 3, 4));
    g.Z()[12 + 11 - 8] = 33.0f; // h-line 8 on the middle vertical
    g.GetHorBounds(2, r);
    // The top is the raised 33, the bottom the 30 on the other verticals.
    EXPECT_EQ(r, BCFRect(0, 33, 100, 30));
}
