// The curve plotter fed by small owner callbacks, drawing into off-screen images. The view
// maps one real unit onto one pixel, so expected pictures are drawn with the canvas's own
// primitives at the points the owner gave.
#include "display/plot/curve_plotter.h"

#include "display/plot/plot_drawing.h"
#include "display/plot/plot_test_pictures.h"
#include "platform/os/alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr int kW = 400;
constexpr int kH = 300;
constexpr TColor kPaper = 0x123456;

// One curve per entry, each started with a pen-up point; a curve stops at the first refused
// point, as an owner does.
struct CurveOwner {
    std::vector<std::vector<BCFPoint>> curves;
    TCBaseAttr1 attr;
    std::vector<bool> firstSeen;
    std::vector<bool> accepted; // AddToBuf's answers, over every curve
    std::size_t next = 0;

    bool Next(TCurvePlotter1* p, TCBaseAttr1& a)
    {
        firstSeen.push_back(p->First);
        if (p->First)
            next = 0;
        if (next >= curves.size())
            return false;
        p->AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f));
        for (const BCFPoint& pt : curves[next]) {
            accepted.push_back(p->AddToBuf(pt));
            if (!accepted.back())
                break;
        }
        ++next;
        a = attr;
        return true;
    }
};

class CurvePlotter : public testing::Test, protected plottest::Pictures
{
  protected:
    CurvePlotter() : Pictures(kW, kH, kPaper) {}

    // x and z map to pixel column x and row kH - z.
    void Setup(TCurvePlotter1& p, int capacity)
    {
        p.Init(&canvas_, capacity);
        p.SetIniClip(BCFRect(0.0f, kH, kW, 0.0f));
        p.SetExClip(); // DrawAll sets it; tests that feed the buffer directly need it too
        p.OnNextCurve = [this](TCurvePlotter1* pl, TCBaseAttr1& a) { return owner_.Next(pl, a); };
    }
    static TPoint Px(const BCFPoint& p)
    {
        return TPoint(static_cast<int>(p.x + 0.5f), static_cast<int>(kH - p.y + 0.5f));
    }
    CurveOwner owner_;
};

TEST_F(CurvePlotter, WithoutBufferDrawAllFailsAndLeavesThePictureAlone)
{
    TCurvePlotter1 p;
    EXPECT_FALSE(p.Init(&canvas_, 0));
    p.SetIniClip(BCFRect(0.0f, kH, kW, 0.0f));
    int calls = 0;
    p.OnNextCurve = [&](TCurvePlotter1*, TCBaseAttr1&) { return ++calls < 3; };
    EXPECT_FALSE(p.DrawAll(true));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(PixelsNot(kPaper), 0); // not even the background
}

TEST_F(CurvePlotter, DrawsLinesAndMarkersAsTheAttributesSay)
{
    struct Case {
        const char* name;
        std::vector<BCFPoint> points;
        std::int16_t lineWidth;
        std::int16_t nodeSize;
        std::int32_t border;
        bool expectLine;
    };
    const std::vector<Case> cases = {
        {"one point: marker only", {FPoint(100, 150)}, 3, 7, 0xFF0000, false},
        {"two points, line and markers", {FPoint(50, 50), FPoint(300, 200)}, 2, 9, 0xFF0000, true},
        {"border from the fill", {FPoint(50, 250), FPoint(350, 20)}, 1, 5, -1, true},
        {"line without markers", {FPoint(20, 20), FPoint(200, 100)}, 1, 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blank();
        TCurvePlotter1 p;
        Setup(p, 16);
        owner_ = CurveOwner();
        owner_.curves = {c.points};
        owner_.attr.Shape = shSquare;
        owner_.attr.NodeSize = c.nodeSize;
        owner_.attr.Color = 0x0000FF;
        owner_.attr.BorderColor = c.border;
        owner_.attr.LineWidth = c.lineWidth;
        ASSERT_TRUE(p.DrawAll(false));

        std::vector<TPoint> px;
        for (const BCFPoint& pt : c.points)
            px.push_back(Px(pt));
        if (c.expectLine) {
            expected_.Pen.Width = c.lineWidth;
            expected_.Pen.Color = 0x0000FF;
            expected_.Polyline(px);
        }
        if (c.nodeSize != 0) {
            expected_.Brush.Color = 0x0000FF;
            expected_.Pen.Width = 1;
            expected_.Pen.Color = c.border >= 0 ? c.border : 0x0000FF;
            for (const TPoint& q : px)
                DrawNode1(&expected_, q, shSquare, c.nodeSize);
        }
        EXPECT_TRUE(SamePicture());
    }
}

TEST_F(CurvePlotter, ColourOverridePaintsEverythingInOneColour)
{
    TCurvePlotter1 p;
    Setup(p, 8);
    p.AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f));
    for (const BCFPoint& pt : {FPoint(40, 40), FPoint(200, 250), FPoint(360, 60)})
        ASSERT_TRUE(p.AddToBuf(pt));
    TCBaseAttr1 attr;
    attr.Shape = shCircle;
    attr.NodeSize = 11;
    attr.Color = 0x0000FF;
    attr.BorderColor = 0xFF0000;
    attr.LineWidth = 3;
    p.DrawCurve(attr, 0x00FF00);
    int green = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TColor c = canvas_.Pixel(x, y);
            ASSERT_TRUE(c == kPaper || c == 0x00FF00) << x << "," << y;
            green += c == 0x00FF00 ? 1 : 0;
        }
    EXPECT_GT(green, 3 * 11 * 11 / 2);

    // An override of 0 is black, not "none".
    p.DrawCurve(attr, 0);
    EXPECT_EQ(canvas_.Pixel(40, kH - 40), clBlack);
}

TEST_F(CurvePlotter, DashedLineOverOnePointIsASinglePointPolyline)
{
    TCurvePlotter1 p;
    Setup(p, 4);
    canvas_.Pen.Style = psDot;
    canvas_.Pen.Width = 1;
    canvas_.Pen.Color = clBlack;
    p.DrawDashedLine(0x00FF00, psDash, 2); // empty buffer: the pen is not touched
    EXPECT_EQ(canvas_.Pen.Color, clBlack);
    EXPECT_EQ(canvas_.Pen.Width, 1);

    p.AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f));
    ASSERT_TRUE(p.AddToBuf(FPoint(100, 100)));
    p.DrawDashedLine(0x00FF00, psDash, 2);
    EXPECT_EQ(canvas_.Pen.Color, 0x00FF00); // the polyline was set up in its colour and width,
    EXPECT_EQ(canvas_.Pen.Width, 2);
    EXPECT_EQ(canvas_.Pen.Style, psDot); // the style given back,
    EXPECT_EQ(PixelsNot(kPaper), 0);     // and a one-point polyline shows nothing

    ASSERT_TRUE(p.AddToBuf(FPoint(300, 100)));
    p.DrawDashedLine(0x00FF00, psSolid, 1);
    EXPECT_EQ(canvas_.Pixel(200, kH - 100), 0x00FF00);
}

TEST_F(CurvePlotter, PointsOutsideTheExtendedClipEndAPiece)
{
    TCurvePlotter1 p;
    Setup(p, 16);
    p.ExMargin = 0;
    p.SetExClip();
    p.AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f));
    // Not yet in a piece: outside points are skipped and the owner keeps feeding.
    for (const BCFPoint& pt : {FPoint(-50, 10), FPoint(500, 10), FPoint(10, 400)})
        EXPECT_TRUE(p.AddToBuf(pt));
    EXPECT_EQ(p.Last, -1);
    EXPECT_FALSE(p.InPiece);
    EXPECT_TRUE(p.AddToBuf(FPoint(10, 10)));
    EXPECT_TRUE(p.AddToBuf(FPoint(20, 10)));
    EXPECT_FALSE(p.AddToBuf(FPoint(500, 10))); // left the clip: the owner ends the curve
    EXPECT_EQ(p.Last, 1);
    EXPECT_FALSE(p.GetBufErr());
    // A pen-up point starts afresh.
    EXPECT_TRUE(p.AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f)));
    EXPECT_TRUE(p.AddToBuf(FPoint(500, 10)));

    p.ExMargin = -2; // the test is off: every point is taken, however far
    EXPECT_TRUE(p.AddToBuf(FPoint(1e6f, -1e6f)));
    EXPECT_TRUE(p.AddToBuf(FPoint(-1e6f, 1e6f)));
    EXPECT_EQ(p.Last, 1);
}

TEST_F(CurvePlotter, ExtendedClipFollowsTheMarginAndTheZoom)
{
    TCurvePlotter1 p;
    Setup(p, 4);
    const BCFRect full = p.GetIClip();
    struct Case {
        const char* name;
        std::int16_t margin;
        BCFRect view; // empty: not zoomed
        double ratio; // inflation of the view; < 0: the full extent
    };
    const std::vector<Case> cases = {
        {"margin 0 is the view", 0, BCFRect(100, 200, 300, 50), 0.0},
        {"negative margin is the full extent", -1, BCFRect(100, 200, 300, 50), -1.0},
        {"at full extent by the margin", 20, BCFRect(), 0.2},
        {"zoomed twofold by the margin", 20, BCFRect(100, 225, 300, 75), 0.2},
        // k = 0.05: the view enlarged by 0.05 / k = 1.0, not by 0.2.
        {"zoomed twentyfold by 0.05 / k", 20, BCFRect(100, 157.5f, 120, 142.5f), 1.0},
        {"zoomed fortyfold by 0.05 / k", 20, BCFRect(100, 153.75f, 110, 146.25f), 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.UnZoom();
        if (!c.view.IsEmpty())
            p.IncZoom(c.view);
        p.ExMargin = c.margin;
        p.SetExtendedClip();
        BCFRect want = c.ratio < 0 ? full : p.GetZClip();
        if (c.ratio > 0)
            want.InflateR(static_cast<float>(c.ratio));
        EXPECT_NEAR(p.ExClip.left, want.left, 1e-3);
        EXPECT_NEAR(p.ExClip.right, want.right, 1e-3);
        EXPECT_NEAR(p.ExClip.top, want.top, 1e-3);
        EXPECT_NEAR(p.ExClip.bottom, want.bottom, 1e-3);
    }
    // Fortyfold (the last case): the clip reaches one view-width beyond each side.
    EXPECT_TRUE(p.IsInsideExClip(FPoint(95, 150)));
    EXPECT_FALSE(p.IsInsideExClip(FPoint(75, 150)));
}

TEST_F(CurvePlotter, ACurveLongerThanTheBufferIsCut)
{
    TCurvePlotter1 p;
    Setup(p, 10);
    std::vector<BCFPoint> longCurve;
    for (int i = 0; i < 15; ++i)
        longCurve.push_back(FPoint(20.0f + 20 * i, 100.0f));
    owner_.curves = {longCurve};
    owner_.attr.LineWidth = 1;
    owner_.attr.Color = 0x0000FF;
    EXPECT_FALSE(p.DrawAll(false));
    EXPECT_TRUE(p.GetBufErr());
    EXPECT_TRUE(p.IsBufferFull());
    ASSERT_EQ(owner_.accepted.size(), 11u); // ten taken, the eleventh refused
    EXPECT_FALSE(owner_.accepted.back());
    EXPECT_FALSE(p.AddToBuf(FPoint(30, 30))); // refused until the next pen-up point
    // The part that fitted is drawn, the rest is not.
    EXPECT_EQ(canvas_.Pixel(150, kH - 100), 0x0000FF);
    EXPECT_EQ(canvas_.Pixel(250, kH - 100), kPaper);
    EXPECT_TRUE(p.AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f)));
    EXPECT_FALSE(p.GetBufErr());
    EXPECT_TRUE(p.AddToBuf(FPoint(30, 30)));

    // A later curve's pen-up clears the overflow, but the pass still reports the cut.
    owner_ = CurveOwner();
    owner_.curves = {longCurve, {FPoint(10, 10), FPoint(50, 50)}};
    EXPECT_FALSE(p.DrawAll(false));
    EXPECT_FALSE(p.GetBufErr());
    owner_ = CurveOwner();
    owner_.curves = {{FPoint(10, 10), FPoint(50, 50)}};
    EXPECT_TRUE(p.DrawAll(false));
}

TEST_F(CurvePlotter, DrawAllRestartsTheOwnerAndClearsWhenAsked)
{
    TCurvePlotter1 p;
    Setup(p, 8);
    p.SetBaseParams(0, -1, 0xEEEEEE, -1, -1); // no grid, a background of its own
    owner_.curves = {{FPoint(10, 10), FPoint(60, 60)}, {FPoint(100, 10), FPoint(160, 60)}};
    owner_.attr.LineWidth = 1;
    ASSERT_TRUE(p.DrawAll(true));
    EXPECT_EQ(owner_.firstSeen, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(canvas_.Pixel(300, 200), 0xEEEEEE);
    ASSERT_TRUE(p.DrawAll(false)); // the owner starts over from its first curve
    EXPECT_EQ(owner_.firstSeen, (std::vector<bool>{true, false, false, true, false, false}));

    TCurvePlotter1 none;
    none.Init(&canvas_, 4);
    EXPECT_FALSE(none.DrawAll(false)); // no source
    EXPECT_TRUE(none.First);
}

TEST_F(CurvePlotter, PointSetsStartWithThePenUpPointAndSkipTheClip)
{
    TCurvePlotter1 p;
    Setup(p, 0);
    p.ExMargin = 0;
    std::vector<BCFPoint> seen;
    const std::vector<BCFPoint> points = {FPoint(50, 50), FPoint(200, 150)};
    p.OnNextPoint = [&](TCurvePlotter1*, TCBaseAttr1& a, BCFPoint& pt) {
        seen.push_back(pt);
        if (seen.size() > points.size())
            return false;
        pt = points[seen.size() - 1];
        a.Shape = shDiamond;
        a.NodeSize = 9;
        a.Color = 0x00FFFF;
        a.BorderColor = seen.size() == 1 ? 0x000080 : -1;
        return true;
    };
    p.DrawPointSet(false);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].x, TCurvePlotter1::kPenUp);
    EXPECT_EQ(seen[0].y, 0.0f);
    expected_.Brush.Color = 0x00FFFF;
    expected_.Pen.Width = 1;
    expected_.Pen.Color = 0x000080;
    DrawNode1(&expected_, Px(points[0]), shDiamond, 9);
    expected_.Pen.Color = 0x00FFFF;
    DrawNode1(&expected_, Px(points[1]), shDiamond, 9);
    EXPECT_TRUE(SamePicture());
}

TEST_F(CurvePlotter, BuffersOfTheOwnerAreNeverFreedAndGrowIntoOurOwn)
{
    std::vector<TPoint> owners(4, TPoint(7, 7));
    TCurvePlotter1 p;
    EXPECT_TRUE(p.Init(&canvas_, owners.data(), 4));
    p.SetIniClip(BCFRect(0.0f, kH, kW, 0.0f));
    p.SetExClip();
    EXPECT_TRUE(p.ExternalBuffer);
    EXPECT_EQ(p.Capacity, 4);
    p.AddToBuf(FPoint(TCurvePlotter1::kPenUp, 0.0f));
    ASSERT_TRUE(p.AddToBuf(FPoint(10, 20)));
    EXPECT_EQ(owners[0], TPoint(10, kH - 20));

    p.SetBuffer(3); // not larger: nothing happens
    EXPECT_EQ(p.Buffer, owners.data());
    p.SetBuffer(9);
    EXPECT_NE(p.Buffer, owners.data());
    EXPECT_FALSE(p.ExternalBuffer);
    EXPECT_EQ(p.Capacity, 9);
    EXPECT_EQ(p.Last, -1);
    EXPECT_EQ(owners[1], TPoint(7, 7)); // the owner's array is left as it was

    // Out of memory: no buffer, and DrawAll says so.
    {
        qvos::ScopedAllocationFailure fail;
        p.SetBuffer(100);
    }
    EXPECT_EQ(p.Capacity, 0);
    EXPECT_EQ(p.Buffer, nullptr);
    EXPECT_FALSE(p.AddToBuf(FPoint(10, 10)));
    EXPECT_FALSE(p.DrawAll(false));

    TCurvePlotter1 q;
    {
        qvos::ScopedAllocationFailure fail;
        EXPECT_FALSE(q.Init(&canvas_, 50));
    }
    EXPECT_TRUE(q.Init(&canvas_, 50));
    EXPECT_EQ(q.Capacity, 50);
}

} // namespace
