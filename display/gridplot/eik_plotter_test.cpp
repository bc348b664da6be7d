// The wavefront plotter over a small quasi-grid, drawing into off-screen images; expected
// pictures are the discs the node states call for, drawn with the canvas's own ellipse.
#include "display/gridplot/eik_plotter.h"

#include "display/plot/plot_test_pictures.h"
#include "model/quasigrid/grid_fixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <vector>

namespace
{

constexpr int kW = 400;
constexpr int kH = 300;
constexpr TColor kPaper = 0xFFFFFF;

constexpr TColor kIncident = 0x0000FF;
constexpr TColor kIncidentFlash = 0x00FFFF;
constexpr TColor kSecondary = 0xFF0000;
constexpr TColor kSecondaryFlash = 0xFFFF00;

bool operator==(const TRect& a, const TRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class EikPlotter : public testing::Test, protected plottest::Pictures
{
  protected:
    EikPlotter() : Pictures(kW, kH, kPaper)
    {
        // 3 verticals at x 0, 100, 200 with nodes at z 0, 100, 200: node n lies at
        // x = 100 (n / 3), z = 100 (n % 3).
        qgtest::Build(grid_, 3, 3, 0.0f, 200.0f, 200.0f, 0.0f, 1000.0f);
        plotter_.Init(&canvas_, &grid_);
        plotter_.SetIniClip(BCFRect(-100.0f, 250.0f, 300.0f, -50.0f)); // one unit per pixel
        TEikPlotPrm p;
        p.IncidentColor = kIncident;
        p.IncidentFlash = kIncidentFlash;
        p.SecondaryColor = kSecondary;
        p.SecondaryFlash = kSecondaryFlash;
        p.FirstSize = 21;
        p.SecondSize = 9;
        plotter_.SetParams(p);
    }

    static TPoint Centre(int node)
    {
        return TPoint(100 * (node / 3) + 100, 250 - 100 * (node % 3));
    }
    static TRect Square(int node, int size)
    {
        const TPoint c = Centre(node);
        const int r = size / 2;
        return TRect(c.x - r, c.y - r, c.x + r, c.y + r);
    }
    void Disc(const TRect& r, TColor c)
    {
        expected_.Pen.Width = 1;
        expected_.Pen.Color = c;
        expected_.Brush.Color = c;
        expected_.Ellipse(r);
    }
    // The settled marker: outer disc in the first leg's colour, inner one in the other's.
    void Marker(int node, TColor outer, TColor inner = -1)
    {
        Disc(Square(node, 21), outer);
        if (inner >= 0)
            Disc(Square(node, 9), inner);
    }
    bool Untouched() const { return PixelsNot(kPaper) == 0; }

    qgtest::TestGrid grid_;
    TEikPlotter plotter_;
};

TEST_F(EikPlotter, AnArrivalFlashesAndThenSettles)
{
    const TRect r = plotter_.HasArrived(4);
    EXPECT_TRUE(r == TRect(190, 140, 210, 160)); // (cx - r, cy - r, cx + r, cy + r), r = 21 / 2
    Disc(Square(4, 21), kIncidentFlash);
    EXPECT_TRUE(SamePicture());

    EXPECT_TRUE(plotter_.DrawPoint(4) == r);
    Marker(4, kIncident);
    EXPECT_TRUE(SamePicture());

    plotter_.HasArrived(-5);
    Disc(Square(5, 21), kSecondaryFlash);
    EXPECT_TRUE(SamePicture());
    plotter_.DrawPoint(-5);
    Marker(5, kSecondary);
    EXPECT_TRUE(SamePicture());
}

TEST_F(EikPlotter, TheLegThatCameFirstIsTheOuterDisc)
{
    struct Case {
        const char* name;
        std::vector<int> codes;
        TColor outer, inner;
    };
    const std::vector<Case> cases = {
        {"incident, then secondary", {4, -4}, kIncident, kSecondary},
        {"secondary, then incident", {-4, 4}, kSecondary, kIncident},
        {"incident twice, then secondary", {4, 4, -4}, kIncident, kSecondary},
        {"secondary, incident, secondary", {-4, 4, -4}, kSecondary, kIncident},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blank();
        plotter_.ResetNodes();
        for (const int code : c.codes) {
            plotter_.HasArrived(code);
            plotter_.DrawPoint(code);
        }
        Marker(4, c.outer, c.inner);
        EXPECT_TRUE(SamePicture());
        // DrawAll gives the same settled picture from the state alone.
        Blank();
        Marker(4, c.outer, c.inner);
        plotter_.DrawAll();
        EXPECT_TRUE(SamePicture());
    }
}

TEST_F(EikPlotter, NodeZeroTakesItsLegFromTheNodeAndLegCall)
{
    // Code 0 cannot be positive: it is a secondary arrival at node 0.
    plotter_.HasArrived(0);
    Disc(Square(0, 21), kSecondaryFlash);
    EXPECT_TRUE(SamePicture());
    plotter_.DrawPoint(0);
    Marker(0, kSecondary);
    EXPECT_TRUE(SamePicture());

    // Said apart, node 0 can be reached by the incident leg.
    Blank();
    plotter_.ResetNodes();
    const TRect r = plotter_.HasArrived(0, TEikLeg::Incident);
    EXPECT_TRUE(r == Square(0, 21));
    Disc(Square(0, 21), kIncidentFlash);
    EXPECT_TRUE(SamePicture());
    EXPECT_TRUE(plotter_.DrawPoint(0, TEikLeg::Incident) == r);
    Marker(0, kIncident);
    EXPECT_TRUE(SamePicture());
    plotter_.HasArrived(0, TEikLeg::Secondary);
    plotter_.DrawPoint(0, TEikLeg::Secondary);
    Marker(0, kIncident, kSecondary);
    EXPECT_TRUE(SamePicture());

    ASSERT_EQ(plotter_.GetArrivals().size(), 2u);
    EXPECT_EQ(plotter_.GetArrivals()[0].Node, 0);
    EXPECT_EQ(plotter_.GetArrivals()[0].Leg, TEikLeg::Incident);
    EXPECT_EQ(plotter_.GetArrivals()[1].Leg, TEikLeg::Secondary);
}

TEST_F(EikPlotter, TheSameNodeTwiceOnOneLegIsListedTwiceWithOnePicture)
{
    plotter_.HasArrived(7);
    plotter_.DrawPoint(7);
    const QImage once = image_;
    plotter_.HasArrived(7);
    plotter_.DrawPoint(7);
    EXPECT_EQ(image_, once);
    ASSERT_EQ(plotter_.GetArrivals().size(), 2u);
    EXPECT_EQ(plotter_.GetArrivals()[1].Node, 7);
    EXPECT_EQ(plotter_.GetArrivals()[1].Leg, TEikLeg::Incident);
}

TEST_F(EikPlotter, CodesWithoutANodeOfTheModelAreIgnored)
{
    // Nine nodes: 0 .. 8. The smallest integer has no absolute value at all.
    for (const int code : {9, -9, 1000000, INT_MAX, INT_MIN, -INT_MAX}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(plotter_.HasArrived(code) == TRect());
        EXPECT_TRUE(plotter_.DrawPoint(code) == TRect());
    }
    for (const int node : {-1, 9, INT_MIN})
        for (const TEikLeg leg : {TEikLeg::Incident, TEikLeg::Secondary}) {
            EXPECT_TRUE(plotter_.HasArrived(node, leg) == TRect());
            EXPECT_TRUE(plotter_.DrawPoint(node, leg) == TRect());
        }
    EXPECT_TRUE(plotter_.GetArrivals().empty());
    plotter_.DrawAll();
    EXPECT_TRUE(Untouched());

    // The last node is still one.
    EXPECT_FALSE(plotter_.HasArrived(-8) == TRect());

    // Without a model there is no node at all.
    TEikPlotter bare;
    bare.Init(&canvas_, nullptr);
    EXPECT_EQ(bare.GetNodeCount(), 0);
    EXPECT_TRUE(bare.HasArrived(1) == TRect());
    EXPECT_TRUE(bare.GetArrivals().empty());
}

TEST_F(EikPlotter, AfterResetNodesDrawAllDrawsNothing)
{
    for (const int code : {1, 4, -4, -7, 8}) {
        plotter_.HasArrived(code);
        plotter_.DrawPoint(code);
    }
    plotter_.ResetNodes();
    EXPECT_TRUE(plotter_.GetArrivals().empty());
    Blank();
    plotter_.DrawAll();
    EXPECT_TRUE(Untouched());
    // The state is gone too: a node reached again settles as if for the first time.
    plotter_.HasArrived(-4);
    plotter_.DrawPoint(-4);
    Marker(4, kSecondary);
    EXPECT_TRUE(SamePicture());
}

TEST_F(EikPlotter, SetParamsTakesTheSixDrawingFieldsOnly)
{
    TEikPlotPrm p;
    p.IncidentColor = 1;
    p.IncidentFlash = 2;
    p.SecondaryColor = 3;
    p.SecondaryFlash = 4;
    p.FirstSize = 5;
    p.SecondSize = 6;
    p.Delay = 777;
    plotter_.SetParams(p);
    const TEikPlotPrm& got = plotter_.GetParams();
    EXPECT_EQ(got.IncidentColor, 1);
    EXPECT_EQ(got.IncidentFlash, 2);
    EXPECT_EQ(got.SecondaryColor, 3);
    EXPECT_EQ(got.SecondaryFlash, 4);
    EXPECT_EQ(got.FirstSize, 5);
    EXPECT_EQ(got.SecondSize, 6);
    EXPECT_EQ(got.Delay, TEikPlotPrm().Delay); // the player's own, never read here
    // A new size takes effect at the next drawing.
    EXPECT_TRUE(plotter_.HasArrived(4) == TRect(198, 148, 202, 152));
}

} // namespace
