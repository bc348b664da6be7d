// Mapping, zoom stack, scrolling and base parameters of the base plotter. Only the pad is
// needed here: the mapping never touches the canvas.
#include "display/plot/base_plotter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

namespace
{

// A pad of 500 x 300 pixels at (10, 20).
TCBasePlotter1 MakePlotter(const BCFRect& clip)
{
    // The pad is 500 pixels wide and 300 high, and the clip passed in becomes zoom level 0.
    TCBasePlotter1 p;
    const TRect pad(10, 20, 510, 320);
    p.SizeDrawingPad(&pad);
    p.SetIniClip(clip);
    return p;
}

TEST(BasePlotter, EmptyStackIsInertEverywhere)
{
    // Without a view, every getter gives 0, -1 or an empty rectangle, and every zoom and scroll
    // call below must return without any effect or exception.
    TCBasePlotter1 p;
    EXPECT_EQ(p.GetXScale(), 0.0);
    EXPECT_EQ(p.GetZScale(), 0.0);
    const TRect pad(0, 0, 100, 100);
    p.SizeDrawingPad(&pad); // no view yet: nothing to scale, nothing thrown
    EXPECT_EQ(p.GetZoomLevel(), -1);
    EXPECT_EQ(p.GetZClip(), BCFRect::GetEmpty());
    EXPECT_EQ(p.GetIClip(), BCFRect::GetEmpty());
    p.DecZoom();
    p.UnZoom();
    p.ScrollTo(FPoint(5.0f, 5.0f));
    for (const TCScrollArrow a : {saLeft, saUp, saRight, saDown}) {
        p.ScrollToEdge(a);
        EXPECT_FALSE(p.CanScroll(a));
    }
    int pos = 3;
    // With no view, the move is reported as not made, whatever range, page and positions are
    // given.
    EXPECT_FALSE(p.ScrollTo('H', 100, 50, 4, pos));
    EXPECT_FALSE(p.CanScrollH(100, 50));
    EXPECT_EQ(p.GetZoomLevel(), -1);
    EXPECT_EQ(p.GetZClip(), BCFRect::GetEmpty());
}

TEST(BasePlotter, MapsTheViewOntoThePad)
{
    // x 0.1 .. 0.7 and z -0.3 .. 0.9 cannot be written exactly in binary.
    TCBasePlotter1 p = MakePlotter(BCFRect(0.1f, 0.9f, 0.7f, -0.3f));
    const BCFRect z = p.GetZClip();
    EXPECT_EQ(p.GetZoomLevel(), 0);
    // In x, 500 pixels over 0.6 units is about 833.33 pixels per unit; in z, 300 pixels over 1.2
    // units is 250 pixels per unit.
    EXPECT_NEAR(p.GetXScale(), 500.0 / 0.6, 1e-3);
    EXPECT_NEAR(p.GetZScale(), 300.0 / 1.2, 1e-3);
    EXPECT_EQ(p.RealToScreen(FPoint(z.left, z.top)), TPoint(10, 20));
    // Worked: x = 10 + (0.4 - 0.1) * 833.33 = 260, and z = 20 + (0.9 - 0.3) * 250 = 170.
    EXPECT_EQ(p.RealToScreen(FPoint(0.4f, 0.3f)), TPoint(260, 170));
    // The last column and row give the view's edges exactly.
    EXPECT_EQ(p.ScreenToReal(TPoint(509, 100)).x, z.right);
    EXPECT_EQ(p.ScreenToReal(TPoint(100, 319)).y, z.bottom);
    const BCFPoint mid = p.ScreenToReal(TPoint(260, 170));
    EXPECT_NEAR(mid.x, 0.4f, 1e-6);
    EXPECT_NEAR(mid.y, 0.3f, 1e-6);
    EXPECT_EQ(p.ScreenToReal(TPoint(10, 20)), FPoint(z.left, z.top));

    // A rectangle's right edge maps to 510, one past the last column, while mapping back from
    // column 509 must restore the view exactly.
    EXPECT_EQ(p.RealRectToScr(BCFRect(0.4f, 0.3f, 0.7f, -0.3f)).left, 260);
    EXPECT_EQ(p.RealRectToScr(z).right, 510);
    const BCFRect back = p.ScrRectToReal(TRect(10, 20, 509, 319));
    EXPECT_EQ(back, z);
    // The first rectangle starts left of 0.1 and the second reaches above 0.9; each must throw
    // error code 2.
    for (const BCFRect& outside :
         {BCFRect(0.0f, 0.5f, 0.5f, 0.0f), BCFRect(0.2f, 1.0f, 0.5f, 0.0f)}) {
        try {
            p.RealRectToScr(outside);
            ADD_FAILURE() << "no error for a rectangle outside the view";
        } catch (const BasePlotError& e) {
            EXPECT_EQ(e.GetErrorCode(), 2);
        }
    }
}

TEST(BasePlotter, ExtremeZoomClampsPixelsToTheIntRange)
{
    TCBasePlotter1 p = MakePlotter(BCFRect(0.0f, 1000.0f, 1000.0f, -1000.0f));
    // A view 1e-30 wide over 500 pixels gives about 5e32 pixels per unit, so a point 1000 units
    // away lands far outside int and must clamp to INT_MAX or INT_MIN, while the view's own corner
    // still lands on (10, 20).
    p.IncZoom(BCFRect(0.0f, 1e-30f, 1e-30f, 0.0f));
    EXPECT_EQ(p.RealToScreen(FPoint(1000.0f, -1000.0f)), TPoint(INT_MAX, INT_MAX));
    EXPECT_EQ(p.RealToScreen(FPoint(-1000.0f, 1000.0f)), TPoint(INT_MIN, INT_MIN));
    EXPECT_EQ(p.RealToScreen(FPoint(0.0f, 1e-30f)), TPoint(10, 20));
}

TEST(BasePlotter, ViewWithoutSizeThrowsAndKeepsTheOldView)
{
    TCBasePlotter1 p = MakePlotter(BCFRect(0.0f, 30.0f, 1000.0f, -30.0f));
    p.IncZoom(BCFRect(100.0f, 20.0f, 600.0f, -10.0f));
    const double sx = p.GetXScale();
    const double sz = p.GetZScale();
    const BCFRect view = p.GetZClip();
    const float inf = INFINITY;
    // The four views have zero width, zero height, infinite width and a NaN top.
    const BCFRect bad[] = {BCFRect(5.0f, 20.0f, 5.0f, -10.0f), BCFRect(0.0f, 3.0f, 10.0f, 3.0f),
                           BCFRect(0.0f, 3.0f, inf, 0.0f), BCFRect(0.0f, NAN, 10.0f, 0.0f)};
    for (const BCFRect& r : bad) {
        // Both SetIniClip and IncZoom must throw code 1 and leave the scales, level 1 and the
        // current view as they were.
        for (const bool initial : {false, true}) {
            try {
                if (initial)
                    p.SetIniClip(r);
                else
                    p.IncZoom(r);
                ADD_FAILURE() << "no error for a view of width " << r.Width();
            } catch (const BasePlotError& e) {
                EXPECT_EQ(e.GetErrorCode(), 1);
            }
            EXPECT_EQ(p.GetXScale(), sx);
            EXPECT_EQ(p.GetZScale(), sz);
            EXPECT_EQ(p.GetZoomLevel(), 1);
            EXPECT_EQ(p.GetZClip(), view);
        }
    }
    // Returning to level 0 shows the initial extent was never replaced: 500 / 1000 = 0.5 and 300 /
    // 60 = 5.0.
    p.DecZoom();
    EXPECT_EQ(p.GetXScale(), 0.5);
    EXPECT_EQ(p.GetZScale(), 5.0);
}

TEST(BasePlotter, ZoomStackLevels)
{
    const BCFRect full(0.0f, 30.0f, 1000.0f, -30.0f);
    TCBasePlotter1 p = MakePlotter(full);
    // At level 0 neither call goes below the initial extent.
    p.DecZoom();
    p.UnZoom();
    EXPECT_EQ(p.GetZoomLevel(), 0);
    p.IncZoom(BCFRect(0.0f, 30.0f, 500.0f, 0.0f));
    p.IncZoom(BCFRect(0.0f, 30.0f, 250.0f, 15.0f));
    EXPECT_EQ(p.GetZoomLevel(), 2);
    // 500 pixels over 250 units gives 2.0.
    EXPECT_EQ(p.GetXScale(), 2.0);
    p.DecZoom();
    EXPECT_EQ(p.GetZClip(), BCFRect(0.0f, 30.0f, 500.0f, 0.0f));
    // Back at 500 units wide the scale is 1.0.
    EXPECT_EQ(p.GetXScale(), 1.0);
    p.IncZoom(BCFRect(0.0f, 30.0f, 250.0f, 15.0f));
    p.UnZoom();
    EXPECT_EQ(p.GetZoomLevel(), 0);
    EXPECT_EQ(p.GetZClip(), full);
    EXPECT_EQ(p.GetIClip(), full);
    EXPECT_EQ(p.GetXScale(), 0.5);
}

TEST(BasePlotter, CanZoomInComparesPrintedEnds)
{
    TCBasePlotter1 p = MakePlotter(BCFRect(0.0f, 30.0f, 1000.0f, -30.0f));
    const BCFRect tiny(1.01f, 1.04f, 1.02f, 1.03f);
    // At level 0 the answer is 3, whatever is passed in.
    EXPECT_EQ(p.CanZoomIn(tiny, "%.1f", "%.1f"), 3); // the full extent: no test
    p.IncZoom(BCFRect(0.0f, 20.0f, 500.0f, -10.0f));
    struct Case {
        BCFRect r;
        const char* xfmt;
        const char* zfmt;
        int result;
    };
    // The expected results read as 1 when the two x ends print differently and 2 when the z ends
    // do: with %.1f, 1.01 and 1.04 both print 1.0 but 5.0 and 0.0 differ, giving 2; with %.2f, x
    // differs as well, giving 3.
    const Case cases[] = {
        {BCFRect(1.01f, 5.0f, 1.04f, 0.0f), "%.1f", "%.1f", 2},
        {BCFRect(1.01f, 5.0f, 1.04f, 0.0f), "%.2f", "%.1f", 3},
        {BCFRect(1.0f, 5.01f, 2.0f, 5.04f), "%.1f", "%.1f", 1},
        {BCFRect(1.01f, 5.01f, 1.04f, 5.04f), "%.1f", "%8.1f", 0},
        {BCFRect(1.2f, 5.0f, 1.4f, 0.0f), "%d", "%d", 2},
        {BCFRect(1.0f, 5.0f, 9.0f, 0.0f), "%s", "%.1f", 2}, // a refused format prints nothing
        {BCFRect(1.0f, 5.0f, 9.0f, 0.0f), "", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.CanZoomIn(c.r, c.xfmt, c.zfmt), c.result) << c.xfmt << " " << c.zfmt;
}

TEST(BasePlotter, ScrollToEdgeLandsExactlyOnTheEdge)
{
    struct Case {
        BCFRect full;
        BCFRect view;
    };
    const Case cases[] = {
        {BCFRect(0.0f, 100.0f, 200.0f, 0.0f), BCFRect(50.0f, 75.0f, 80.0f, 25.0f)},
        {BCFRect(0.1f, 10.7f, 1000.3f, -3.3f), BCFRect(100.7f, 5.1f, 300.9f, 1.3f)},
        // Survey coordinates far from 0, where the hair alone is lost in float rounding.
        {BCFRect(500000.5f, 1200.25f, 512000.75f, -300.5f),
         BCFRect(503001.3f, 900.1f, 505002.7f, 100.9f)},
    };
    for (const Case& c : cases) {
        for (const TCScrollArrow a : {saLeft, saUp, saRight, saDown}) {
            // Each arrow starts from a fresh plotter zoomed onto the same view, so the cases do
            // not affect one another.
            TCBasePlotter1 p = MakePlotter(c.full);
            p.IncZoom(c.view);
            const double sx = p.GetXScale();
            ASSERT_TRUE(p.CanScroll(a));
            p.ScrollToEdge(a);
            const BCFRect z = p.GetZClip();
            SCOPED_TRACE(testing::Message() << "arrow " << int(a) << " from " << c.view.left);
            // The size may drift by 1e-5 of itself, while the edge that was reached must match
            // exactly.
            EXPECT_NEAR(z.Width(), c.view.Width(), c.view.Width() * 1e-5);
            EXPECT_NEAR(z.Height(), c.view.Height(), c.view.Height() * 1e-5);
            EXPECT_EQ(p.GetXScale(), sx);
            EXPECT_FALSE(p.CanScroll(a));
            switch (a) {
            case saLeft:
                EXPECT_EQ(z.left, c.full.left);
                EXPECT_EQ(z.top, c.view.top);
                break;
            case saUp:
                EXPECT_EQ(z.top, c.full.top);
                EXPECT_EQ(z.left, c.view.left);
                break;
            case saRight:
                EXPECT_EQ(z.right, c.full.right);
                break;
            case saDown:
                EXPECT_EQ(z.bottom, c.full.bottom);
                break;
            }
        }
    }
    // Exactly representable sizes keep the width exactly.
    TCBasePlotter1 p = MakePlotter(cases[0].full);
    p.IncZoom(cases[0].view);
    p.ScrollToEdge(saRight);
    // A view 30 wide pushed against the right edge at 200 starts at 170.
    EXPECT_EQ(p.GetZClip(), BCFRect(170.0f, 75.0f, 200.0f, 25.0f));
}

TEST(BasePlotter, ScrollByAPointStaysInsideTheExtent)
{
    TCBasePlotter1 p = MakePlotter(BCFRect(0.0f, 100.0f, 200.0f, 0.0f));
    // At level 0 the view is the whole extent, so there is nothing to move.
    p.ScrollTo(FPoint(10.0f, 10.0f)); // the full extent does not move
    EXPECT_EQ(p.GetZClip(), BCFRect(0.0f, 100.0f, 200.0f, 0.0f));
    p.IncZoom(BCFRect(50.0f, 75.0f, 80.0f, 25.0f));
    // The point is an offset, not a target: left 50 + 10 = 60, top 75 - 5 = 70.
    p.ScrollTo(FPoint(10.0f, -5.0f));
    EXPECT_EQ(p.GetZClip(), BCFRect(60.0f, 70.0f, 90.0f, 20.0f));
    // A huge offset clamps to the top-left corner, keeping the 30 x 50 size.
    p.ScrollTo(FPoint(-1000.0f, 1000.0f));
    EXPECT_EQ(p.GetZClip(), BCFRect(0.0f, 100.0f, 30.0f, 50.0f));
    p.ScrollTo(FPoint(1000.0f, -1000.0f));
    EXPECT_EQ(p.GetZClip(), BCFRect(170.0f, 50.0f, 200.0f, 0.0f));
}

TEST(BasePlotter, ScrollBarFigures)
{
    struct Case {
        BCFRect view;
        int hRange, hPage, hPos;
        bool canH;
    };
    // Full extent 200 x 100.
    const Case cases[] = {
        {BCFRect(50.0f, 100.0f, 150.0f, 0.0f), 200, 100, 50, true},  // k = 0.5
        {BCFRect(60.0f, 100.0f, 200.0f, 0.0f), 143, 100, 43, false}, // k = 0.7
        {BCFRect(50.0f, 100.0f, 70.0f, 0.0f), 1000, 100, 250, true}, // k = 0.1
        {BCFRect(199.0f, 100.0f, 200.0f, 0.0f), 20000, 100, 19900, true},
    };
    for (const Case& c : cases) {
        TCBasePlotter1 p = MakePlotter(BCFRect(0.0f, 100.0f, 200.0f, 0.0f));
        p.IncZoom(c.view);
        int range = 0, page = 0, pos = 0;
        // With k = view width / full width, range = page / k: 100 / 0.7 = 142.9, which rounds to
        // 143. The position is the left offset's share of the full width times the range: 60 / 200
        // * 143 = 42.9, giving 43, and 199 / 200 * 20000 = 19900.
        p.SetScrollBarH(range, page, pos);
        EXPECT_EQ(range, c.hRange);
        EXPECT_EQ(page, c.hPage);
        EXPECT_EQ(pos, c.hPos);
        EXPECT_EQ(p.CanScrollH(range, page), c.canH);
        // The whole height is shown: nothing to scroll vertically.
        p.SetScrollBarV(range, page, pos);
        EXPECT_EQ(range, 100);
        EXPECT_EQ(page, 100);
        EXPECT_EQ(pos, 0);
        EXPECT_FALSE(p.CanScrollV(range, page));
    }
    TCBasePlotter1 p = MakePlotter(BCFRect(0.0f, 100.0f, 200.0f, 0.0f));
    p.IncZoom(BCFRect(0.0f, 75.0f, 200.0f, 25.0f));
    int range = 0, page = 0, pos = 0;
    // The vertical position counts from the top: range 100 / 0.5 = 200, position (100 - 75) / 100
    // * 200 = 50.
    p.SetScrollBarV(range, page, pos);
    EXPECT_EQ(range, 200);
    EXPECT_EQ(page, 100);
    EXPECT_EQ(pos, 50);
}

TEST(BasePlotter, ScrollBarMoves)
{
    // Full extent 200 wide, view 20 wide: range 1000, page 100, one unit = 0.2, a page = 20.
    struct Case {
        char kind;
        BCFRect view;
        int oldPos, newPos;
        bool moved;
        BCFRect result;
        int posAfter;
    };
    const BCFRect full(0.0f, 200.0f, 200.0f, 0.0f);
    // One unit is 200 / 1000 = 0.2. Moving left one unit shifts by 0.95 * 20 = 19, so 50 becomes
    // 31 and the position becomes 31 / 200 * 1000 = 155; from 2, the same shift would pass 0, so
    // the view stops at 0.
    const Case cases[] = {
        // Right by one unit: exactly one unit.
        {'H', BCFRect(50.0f, 200.0f, 70.0f, 0.0f), 250, 251, true,
         BCFRect(50.2f, 200.0f, 70.2f, 0.0f), 251},
        // Left by one unit: 95 % of a page.
        {'H', BCFRect(50.0f, 200.0f, 70.0f, 0.0f), 250, 249, true,
         BCFRect(31.0f, 200.0f, 51.0f, 0.0f), 155},
        // Within a step of an edge the view snaps to it.
        {'H', BCFRect(2.0f, 200.0f, 22.0f, 0.0f), 10, 9, true, BCFRect(0.0f, 200.0f, 20.0f, 0.0f),
         0},
        {'H', BCFRect(170.0f, 200.0f, 190.0f, 0.0f), 850, 851, true,
         BCFRect(180.0f, 200.0f, 200.0f, 0.0f), 1000},
        // Already at the edge: nothing changes.
        {'H', BCFRect(0.0f, 200.0f, 20.0f, 0.0f), 1, 0, false, BCFRect(0.0f, 200.0f, 20.0f, 0.0f),
         0},
        {'H', BCFRect(50.0f, 200.0f, 70.0f, 0.0f), 250, 250, false,
         BCFRect(50.0f, 200.0f, 70.0f, 0.0f), 250},
        // Vertical: down by one unit exactly, up by 95 % of a page.
        {'V', BCFRect(0.0f, 150.0f, 200.0f, 130.0f), 250, 251, true,
         BCFRect(0.0f, 149.8f, 200.0f, 129.8f), 251},
        {'V', BCFRect(0.0f, 150.0f, 200.0f, 130.0f), 250, 249, true,
         BCFRect(0.0f, 169.0f, 200.0f, 149.0f), 155},
        {'V', BCFRect(0.0f, 30.0f, 200.0f, 10.0f), 850, 851, true,
         BCFRect(0.0f, 20.0f, 200.0f, 0.0f), 1000},
    };
    for (const Case& c : cases) {
        TCBasePlotter1 p = MakePlotter(full);
        p.IncZoom(c.view);
        int pos = c.newPos;
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.oldPos << " -> " << c.newPos);
        // The return value tells whether the view moved, and pos is rewritten to match the view
        // that results.
        EXPECT_EQ(p.ScrollTo(c.kind, 1000, 100, c.oldPos, pos), c.moved);
        const BCFRect z = p.GetZClip();
        EXPECT_NEAR(z.left, c.result.left, 1e-4);
        EXPECT_NEAR(z.right, c.result.right, 1e-4);
        EXPECT_NEAR(z.top, c.result.top, 1e-4);
        EXPECT_NEAR(z.bottom, c.result.bottom, 1e-4);
        EXPECT_EQ(pos, c.posAfter);
    }
}

TEST(BasePlotter, RandomScrollingKeepsTheViewInsideWithItsSize)
{
    const BCFRect full(-1234.5f, 987.25f, 4321.75f, -654.5f);
    TCBasePlotter1 p = MakePlotter(full);
    const BCFRect start(100.3f, 500.7f, 1950.1f, -100.9f);
    p.IncZoom(start);
    // A fixed seed makes the 100000 moves the same on every run.
    std::mt19937 gen(20240611u);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_real_distribution<float> shift(-2000.0f, 2000.0f);
    for (int n = 0; n < 100000; ++n) {
        switch (kind(gen)) {
        case 0:
        case 1: {
            // Values 0 and 1 of the second draw pick H, 2 and 3 pick V, so both bars are equally
            // likely.
            const char bar = kind(gen) < 2 ? 'H' : 'V';
            int range = 0, page = 0, pos = 0;
            if (bar == 'H')
                p.SetScrollBarH(range, page, pos);
            else
                p.SetScrollBarV(range, page, pos);
            std::uniform_int_distribution<int> to(0, range);
            // The new position may be anywhere from 0 to range, including past range - page.
            int newPos = to(gen);
            p.ScrollTo(bar, range, page, pos, newPos);
            break;
        }
        case 2:
            p.ScrollTo(FPoint(shift(gen), shift(gen)));
            break;
        default:
            p.ScrollToEdge(static_cast<TCScrollArrow>(kind(gen)));
            break;
        }
        const BCFRect z = p.GetZClip();
        // Whatever the sequence of moves, the view must stay inside the extent and keep its size
        // within 1e-5 of itself.
        ASSERT_TRUE(full.Contains(z)) << "move " << n;
        ASSERT_NEAR(z.Width(), start.Width(), start.Width() * 1e-5) << "move " << n;
        ASSERT_NEAR(z.Height(), start.Height(), start.Height() * 1e-5) << "move " << n;
    }
}

TEST(BasePlotter, BaseParametersAsText)
{
    TCBasePlotter1 p;
    // The text's field order is show, colour, x step, z step, background.
    EXPECT_EQ(p.GetBaseParamsAsStr(), "1,8421504,10,10,16777215");
    // The argument order is show, colour, background, x step, z step; -1 keeps the current value.
    p.SetBaseParams(-1, -1, 13687003, 20, 10);
    EXPECT_EQ(p.GetBaseParamsAsStr(), "1,8421504,20,10,13687003");
    // The negative background and x step keep their values, but 0 is taken for both show and the z
    // step.
    p.SetBaseParams(0, 255, -5, -1, 0);
    TCXZGrid g;
    p.GetBaseParamCopy(g);
    EXPECT_FALSE(g.Show);
    EXPECT_EQ(g.Color, 255);
    EXPECT_EQ(g.BkColor, 13687003);
    EXPECT_EQ(g.XStep, 20);
    EXPECT_EQ(g.ZStep, 0);

    struct Case {
        const char* text;
        const char* result; // what GetBaseParamsAsStr gives afterwards
    };
    // Each case starts from 0,1,2,3,4. A show value of 7 is stored as 1, and spaces around numbers
    // are accepted; too few fields, empty text, a letter, a fraction or 40000 reset everything to
    // the defaults instead of keeping 0,1,2,3,4.
    const Case cases[] = {
        {"0,255,5,6,65535", "0,255,5,6,65535"},
        {"7, 1 ,2,3,4", "1,1,2,3,4"},
        {"1,255,20", "1,8421504,10,10,16777215"},
        {"", "1,8421504,10,10,16777215"},
        {"1,255,x,6,65535", "1,8421504,10,10,16777215"},
        {"1,255,5.5,6,65535", "1,8421504,10,10,16777215"},
        {"1,255,40000,6,65535", "1,8421504,10,10,16777215"},
    };
    for (const Case& c : cases) {
        p.SetBaseParams(0, 1, 2, 3, 4);
        p.SetBaseParamsFromStr(c.text);
        EXPECT_EQ(p.GetBaseParamsAsStr(), c.result) << '"' << c.text << '"';
    }
    TCBasePlotter1 q;
    p.SetBaseParams(0, 0x123456, 0xABCDEF, 33, 44);
    // Text written by one plotter must read back unchanged into another.
    q.SetBaseParamsFromStr(p.GetBaseParamsAsStr());
    EXPECT_EQ(q.GetBaseParamsAsStr(), p.GetBaseParamsAsStr());
}

} // namespace
