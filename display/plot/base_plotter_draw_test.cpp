// The decorations of the base plotter, drawn into off-screen images. Expected pictures are
// built from the canvas's own primitives at the positions the plot layout prescribes, so the
// fonts in use (whatever fontconfig substitutes) give the same text on both sides.
#include "display/plot/base_plotter.h"

#include "display/plot/plot_drawing.h"
#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <string>

namespace
{

// The pad spans columns 120 to 620 and rows 110 to 410 of the 760 by 560 image. With the fixture's
// initial clip of 1000 by 60 units, that is 0.5 pixel per unit across and 5 pixels per unit down,
// and the tests derive their pixel positions from these scales.
constexpr int kPadL = 120;
constexpr int kPadT = 110;
constexpr int kPadR = 620; // 500 pixels wide
constexpr int kPadB = 410; // 300 pixels high

// Each test draws through plotter_ into image_. Tests that compare whole pictures repeat the
// expected primitives on expected_, so both images pass through the same canvas code and fonts.
class PlotPicture : public testing::Test
{
  protected:
    PlotPicture()
        : image_(760, 560, QImage::Format_RGB32), canvas_(&image_),
          expectedImage_(760, 560, QImage::Format_RGB32), expected_(&expectedImage_)
    {
        qvuitest::App();
        // Both images start white, so a call that draws nothing leaves image_ equal to
        // expectedImage_.
        for (TCanvas* c : {&canvas_, &expected_}) {
            c->Brush.Color = clWhite;
            c->FillRect(c->ClipRect());
        }
        plotter_.InitBase(&canvas_);
        const TRect pad(kPadL, kPadT, kPadR, kPadB);
        plotter_.SizeDrawingPad(&pad);
        // Top 30 and bottom -30 because z grows upward: row padT shows 30 and row padB shows -30.
        // This clip is entry 0 of the zoom stack, so the fixture starts at zoom level 0.
        plotter_.SetIniClip(BCFRect(0.0f, 30.0f, 1000.0f, -30.0f));
    }

    // Rows (or columns) of one column (row) that carry the colour.
    std::set<int> RowsOf(int x, TColor c) const
    {
        // Scans the whole height of column x, not just the pad, so lines that stray outside the
        // pad are counted as well.
        std::set<int> rows;
        for (int y = 0; y < image_.height(); ++y)
            if (canvas_.Pixel(x, y) == c)
                rows.insert(y);
        return rows;
    }
    std::set<int> ColumnsOf(int y, TColor c) const
    {
        std::set<int> cols;
        for (int x = 0; x < image_.width(); ++x)
            if (canvas_.Pixel(x, y) == c)
                cols.insert(x);
        return cols;
    }
    // Draws with a one-pixel black pen, the same pen the plotter sets before drawing its ticks.
    void Line(TCanvas& c, int x1, int y1, int x2, int y2)
    {
        c.Pen.Color = clBlack;
        c.Pen.Width = 1;
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    }
    static TCAxis1 Axis(TCAxisSide side, int labels, const char* format)
    {
        TCAxis1 a;
        a.Side = side;
        a.Labels = static_cast<std::int16_t>(labels);
        a.Format = format;
        return a;
    }

    QImage image_;
    TCanvas canvas_;
    QImage expectedImage_;
    TCanvas expected_;
    TCBasePlotter1 plotter_;
};

// With width 1, DrawPlotFrame gets d = e = 0. The frame lies on row padT - 1 and column padL - 1,
// and on row padB and column padR. The four corner checks show that the polyline closes.
TEST_F(PlotPicture, FrameOfWidthOneLiesJustOutsideThePad)
{
    TCAxis1 h;
    h.Width = 1;
    h.Color = clRed;
    plotter_.DrawPlotFrame(h);
    const std::set<int> frameRows = {kPadT - 1, kPadB};
    const std::set<int> frameCols = {kPadL - 1, kPadR};
    EXPECT_EQ(RowsOf((kPadL + kPadR) / 2, clRed), frameRows);
    EXPECT_EQ(ColumnsOf((kPadT + kPadB) / 2, clRed), frameCols);
    for (const int x : {kPadL - 1, kPadR})
        for (const int y : {kPadT - 1, kPadB})
            EXPECT_EQ(canvas_.Pixel(x, y), clRed) << x << "," << y;
}

// With width 3, d = e = 1. The line centred on padT - 2 covers rows padT - 3 to padT - 1, and
// likewise on the other sides. Because the pen is wider than 2, the 3 by 3 corner squares are
// painted black.
TEST_F(PlotPicture, WideFrameHasBlackSquareCorners)
{
    TCAxis1 h;
    h.Width = 3;
    h.Color = clRed;
    plotter_.DrawPlotFrame(h);
    const std::set<int> rows = {kPadT - 3, kPadT - 2, kPadT - 1, kPadB, kPadB + 1, kPadB + 2};
    EXPECT_EQ(RowsOf((kPadL + kPadR) / 2, clRed), rows);
    const std::set<int> cols = {kPadL - 3, kPadL - 2, kPadL - 1, kPadR, kPadR + 1, kPadR + 2};
    EXPECT_EQ(ColumnsOf((kPadT + kPadB) / 2, clRed), cols);
    const TRect corners[] = {
        TRect(kPadL - 3, kPadT - 3, kPadL, kPadT), TRect(kPadR, kPadT - 3, kPadR + 3, kPadT),
        TRect(kPadR, kPadB, kPadR + 3, kPadB + 3), TRect(kPadL - 3, kPadB, kPadL, kPadB + 3)};
    for (const TRect& c : corners)
        for (int x = c.left; x < c.right; ++x)
            for (int y = c.top; y < c.bottom; ++y)
                EXPECT_EQ(canvas_.Pixel(x, y), clBlack) << x << "," << y;
    // The black corner squares stop at the pad, so the pad's first pixel stays white.
    EXPECT_EQ(canvas_.Pixel(kPadL, kPadT), clWhite);
}

TEST_F(PlotPicture, InteriorLinesOfAnAxis)
{
    // With fewer than three lines there are only the two edges, which are not drawn, so the
    // picture stays blank.
    plotter_.DrawHorzLines(2);
    plotter_.DrawVertLines(2);
    plotter_.DrawHorzLines(1);
    EXPECT_EQ(image_, expectedImage_);

    // The step is 300 / 10 = 30. The accumulator starts at 111, so the nine lines fall on rows 141
    // to 381 and both edges are skipped.
    plotter_.DrawHorzLines(11); // step 30 from padT + 1
    std::set<int> rows;
    for (int i = 1; i <= 9; ++i)
        rows.insert(kPadT + 1 + 30 * i);
    EXPECT_EQ(RowsOf(kPadL + 7, clGray), rows);
    plotter_.DrawVertLines(6); // step 100 from padL + 1
    // The lines run only from padT to padB, so a row below the pad crosses none of them.
    EXPECT_EQ(ColumnsOf(kPadB + 5, clGray), std::set<int>());
    EXPECT_EQ(ColumnsOf(kPadT + 5, clGray),
              (std::set<int>{kPadL + 101, kPadL + 201, kPadL + 301, kPadL + 401}));
}

TEST_F(PlotPicture, CoordinateGridInScreenProportion)
{
    // Show 0 makes DrawXZGrid() return before it draws anything.
    plotter_.SetBaseParams(0, -1, -1, -1, -1);
    plotter_.DrawXZGrid();
    EXPECT_EQ(image_, expectedImage_);

    // An XStep of 10 percent of 500 pixels is 50 pixels. The loop runs while the position is below
    // 620 - 25, so the last line lands on padR itself, giving ten columns from 170 to 620. ZStep 0
    // draws no rows.
    plotter_.SetBaseParams(1, -1, -1, 10, 0);
    plotter_.DrawXZGrid();
    std::set<int> cols;
    for (int k = 1; k <= 10; ++k)
        cols.insert(kPadL + 50 * k);
    EXPECT_EQ(ColumnsOf(kPadT + 3, clGray), cols);
    EXPECT_EQ(RowsOf(kPadL + 3, clGray), std::set<int>());

    // Spacing in real units ignores Show, and zooming keeps it on the screen.
    plotter_.SetBaseParams(0, 0x00FF00, -1, -1, -1);
    // Zooming to the left half gives 1 pixel per unit across. DrawXZGrid scales dx by 500/1000 to
    // 50 units, which is 50 pixels, so the columns come out the same as at the full extent.
    plotter_.IncZoom(BCFRect(0.0f, 30.0f, 500.0f, -30.0f));
    plotter_.DrawXZGrid(100.0, 10.0); // 50 pixels, and 10 of 60 in 300 pixels
    EXPECT_EQ(ColumnsOf(kPadT + 3, 0x00FF00), cols);
    std::set<int> rows;
    for (int k = 1; k <= 6; ++k)
        rows.insert(kPadT + 50 * k);
    EXPECT_EQ(RowsOf(kPadL + 3, 0x00FF00), rows);
}

TEST_F(PlotPicture, GridStepsWiderThanTheFrameDrawNothingInIt)
{
    // Half a pixel per unit across, 5 pixels per unit down (500 x 300 pixels for 1000 x 60).
    struct Case {
        double dx, dz;
        std::set<int> cols, rows;
    };
    // In the first case, 500 pixels equals the frame width and is not greater than it, so one line
    // is drawn at the far edge. In the last case, 200-pixel steps land at 320 and 520, and the
    // loop stops because 520 is not below 620 - 100.
    const Case cases[] = {
        {1000.0, 60.0, {kPadR}, {kPadB}},          // one step is the whole frame
        {1200.0, 70.0, {}, {}},                    // a step a little wider
        {4294967296.0 * 2.0, 429496729.6, {}, {}}, // steps of 2^31 pixels and more
        {1e300, 1e300, {}, {}},
        {400.0, 1e12, {kPadL + 200, kPadL + 400}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dz));
        // Each case starts from a white canvas and sets the colour again, so lines left over from
        // an earlier case cannot be counted.
        canvas_.Brush.Color = clWhite;
        canvas_.FillRect(canvas_.ClipRect());
        plotter_.SetBaseParams(0, 0x00FF00, -1, -1, -1);
        plotter_.DrawXZGrid(c.dx, c.dz);
        std::set<int> cols = ColumnsOf(kPadT + 3, 0x00FF00), rows = RowsOf(kPadL + 3, 0x00FF00);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(PlotPicture, AxesWithoutPlaceDrawNothing)
{
    // A side of asNone makes both axis calls return before they change the font or draw anything.
    TCAxis1 none = Axis(asNone, 11, "%.0f");
    none.Title = "Depth";
    plotter_.DrawVertAxis(none);
    plotter_.DrawHorzAxis(none, "Dalmere");
    for (const TCAxisSide side : {asLeft, asRight})
        plotter_.DrawHorzAxis(Axis(side, 11, "%.0f"), "Dalmere");
    for (const TCAxisSide side : {asTop, asBottom})
        plotter_.DrawVertAxis(Axis(side, 11, "%.0f"));
    EXPECT_EQ(image_, expectedImage_);

    // An empty view draws no margins at all.
    TCBasePlotter1 empty;
    empty.InitBase(&canvas_);
    TCaption1 cap;
    cap.Title = "Line 7";
    cap.Credit = "Dalmere";
    empty.DrawMargins(Axis(asTop, 5, "%.0f"), Axis(asLeft, 5, "%.0f"), cap);
    EXPECT_EQ(image_, expectedImage_);
}

TEST_F(PlotPicture, TwoLabelsMarkTheEndsOfTheVerticalAxis)
{
    // The tick column x0 = padL - a.Width - 1 equals padL - 2 only when the default axis width is
    // 1, and this test relies on that.
    plotter_.DrawVertAxis(Axis(asLeft, 2, "%.0f"));
    // Ticks from padL - 2 toward padL - 6 (the end left out), labels right-aligned before them.
    const int x0 = kPadL - 2;
    const int x1 = x0 - 4;
    const int hh = expected_.TextHeight("0") / 2;
    expected_.Brush.Color = clWhite;
    // With two labels, no steps are accumulated: the view's top value 30 sits at padT + 1 and its
    // bottom value -30 at padB - 1.
    for (const auto& [y, label] : {std::pair{kPadT + 1, "30"}, std::pair{kPadB - 1, "-30"}}) {
        Line(expected_, x0, y, x1, y);
        expected_.TextOut(x1 - expected_.TextWidth(label) - 2, y - hh, label);
    }
    EXPECT_EQ(image_, expectedImage_);
}

TEST_F(PlotPicture, TwoLabelsMarkTheEndsOfTheHorizontalAxis)
{
    // On a top axis the labels are turned text. Each one starts at x - hh, 2 pixels above the
    // tick's end, and they read from the view's left value 0 to its right value 1000.
    plotter_.DrawHorzAxis(Axis(asTop, 2, "%.0f"), "");
    const int y0 = kPadT - 2;
    const int y1 = y0 - 4;
    const int hh = expected_.TextHeight("0") / 2;
    expected_.Brush.Color = clWhite;
    for (const auto& [x, label] : {std::pair{kPadL + 1, "0"}, std::pair{kPadR - 1, "1000"}}) {
        Line(expected_, x, y0, x, y1);
        TextOutVert1(&expected_, x - hh, y1 - 2, label, true);
    }
    EXPECT_EQ(image_, expectedImage_);
}

TEST_F(PlotPicture, RefusedLabelFormatGivesTicksOnly)
{
    // The "%s" format yields no label text, so only ticks are drawn. Bottom ticks run from padB +
    // 1 toward padB + 6 and right ticks from padR + 1 toward padR + 6. Each middle tick sits one
    // step, 250 or 150 pixels, past the first.
    plotter_.DrawHorzAxis(Axis(asBottom, 3, "%s"), "");
    plotter_.DrawVertAxis(Axis(asRight, 3, "%s"));
    for (const int x : {kPadL + 1, kPadL + 1 + 250, kPadR - 1})
        Line(expected_, x, kPadB + 1, x, kPadB + 6);
    for (const int y : {kPadT + 1, kPadT + 1 + 150, kPadB - 1})
        Line(expected_, kPadR + 1, y, kPadR + 6, y);
    EXPECT_EQ(image_, expectedImage_);
}

TEST_F(PlotPicture, CreditLineStandsRightAlignedUnderThePlot)
{
    // Both sides place the credit under the plot. For the top axis that is padB + 2. For the
    // bottom axis it is the title row computed from the label room, and with no title the credit
    // stays on that row.
    for (const TCAxisSide side : {asBottom, asTop}) {
        canvas_.Brush.Color = clWhite;
        canvas_.FillRect(canvas_.ClipRect());
        expected_.FillRect(expected_.ClipRect());
        const TCAxis1 a = Axis(side, 2, "%s");
        plotter_.DrawHorzAxis(a, "Dalmere Geo");

        const bool top = side == asTop;
        const int y0 = top ? kPadT - 2 : kPadB + 1;
        const int y1 = top ? y0 - 4 : y0 + 5;
        for (const int x : {kPadL + 1, kPadR - 1})
            Line(expected_, x, y0, x, y1);
        // Below the room of the bottom labels: the widest label turned, here empty, and " -".
        const int labelRoom = expected_.TextWidth(" -");
        const int yt = top ? kPadB + 2 : y0 + labelRoom + 4;
        expected_.Font.Name = "Arial";
        expected_.Font.Size = 8;
        expected_.Font.SetStyle(fsItalic);
        const std::string text = "\xC2\xA9 Dalmere Geo";
        expected_.TextOut(kPadR - expected_.TextWidth(text), yt, text);
        EXPECT_EQ(image_, expectedImage_) << (top ? "top" : "bottom");

        TCFont1 after;
        // Style is preset to 99 so that the check shows GetFontInfo1 really read style 0 from the
        // canvas. This proves that DrawHorzAxis restores the default font after writing the
        // credit.
        after.Style = 99;
        GetFontInfo1(after, &canvas_.Font);
        EXPECT_EQ(after.Name, "Tahoma");
        EXPECT_EQ(after.Size, 8);
        EXPECT_EQ(after.Color, 0);
        EXPECT_EQ(after.Style, 0);
        // Resets the expected font so the second pass starts the way the first did.
        expected_.Font = TFont();
    }
}

TEST_F(PlotPicture, CaptionLinesAreCentredOverThePlot)
{
    TCaption1 cap;
    cap.Title = "Line 12";
    cap.TitleFont.Name = "Arial";
    cap.TitleFont.Size = 14;
    cap.TitleFont.Style = fsBold;
    cap.SubTitle = "first arrivals, picked";
    cap.SubTitleFont.Size = 9;
    plotter_.DrawCaptions(cap);

    expected_.Brush.Color = clWhite;
    Assign1(&expected_.Font, cap.TitleFont);
    expected_.TextOut(kPadL + (500 - expected_.TextWidth(cap.Title)) / 2, 0, cap.Title);
    // The row height is measured while the title font is still set, as in DrawCaptions, and the
    // subtitle then goes 6 pixels further down.
    const int below = expected_.TextHeight("A") + 6;
    Assign1(&expected_.Font, cap.SubTitleFont);
    expected_.TextOut(kPadL + (500 - expected_.TextWidth(cap.SubTitle)) / 2, below, cap.SubTitle);
    EXPECT_EQ(image_, expectedImage_);
}

TEST_F(PlotPicture, VerticalAxisTitleStandsBeyondTheWidestLabel)
{
    for (const TCAxisSide side : {asLeft, asRight}) {
        SCOPED_TRACE(side == asLeft ? "left" : "right");
        for (TCanvas* c : {&canvas_, &expected_}) {
            c->Brush.Color = clWhite;
            c->FillRect(c->ClipRect());
        }
        TCAxis1 a = Axis(side, 3, "%.0f");
        // Width 2 moves the tick column to padL - 3 on the left and to padR + 2 on the right.
        a.Width = 2;
        a.Title = "Elevation, m";
        plotter_.DrawVertAxis(a);

        const bool left = side == asLeft;
        const int x0 = left ? kPadL - 3 : kPadR + 2;
        const int x1 = left ? x0 - 4 : x0 + 5;
        const int hh = expected_.TextHeight("0") / 2;
        for (const auto& [y, label] : {std::pair{kPadT + 1, "30"}, std::pair{kPadT + 151, "0"},
                                       std::pair{kPadB - 1, "-30"}}) {
            Line(expected_, x0, y, x1, y);
            expected_.TextOut(left ? x1 - expected_.TextWidth(label) - 2 : x1 + 2, y - hh, label);
        }
        // The widest label is that of the largest magnitude, with room for tick and sign.
        const int room = expected_.TextWidth("30 -");
        // The gap beyond the label room is 10 pixels on the left side and 12 on the right.
        const int x = left ? x0 - 4 - room - 10 : x0 + room + 12;
        // The start row padT + (width + 300) / 2 places the title's start half its width below the
        // pad's middle row, padT + 150.
        TextOutVert1(&expected_, x, kPadT + (expected_.TextWidth(a.Title) + 300) / 2, a.Title,
                     true);
        EXPECT_EQ(image_, expectedImage_);
    }
}

TEST_F(PlotPicture, HorizontalAxisTitleStandsBeyondTheTurnedLabels)
{
    TCAxis1 a = Axis(asTop, 3, "%.0f");
    a.Title = "Distance, m";
    plotter_.DrawHorzAxis(a, "");
    const int y0 = kPadT - 2;
    const int y1 = y0 - 4;
    const int hh = expected_.TextHeight("0") / 2;
    expected_.Brush.Color = clWhite;
    for (const auto& [x, label] :
         {std::pair{kPadL + 1, "0"}, std::pair{kPadL + 251, "500"}, std::pair{kPadR - 1, "1000"}}) {
        Line(expected_, x, y0, x, y1);
        TextOutVert1(&expected_, x - hh, y1 - 2, label, true);
    }
    // Turned labels stand upright, so their room is measured as the text width of the widest one,
    // "1000", plus " -".
    const int yt = y0 - 4 - expected_.TextWidth("1000 -") - 8;
    expected_.TextOut(kPadL + (500 - expected_.TextWidth(a.Title)) / 2, yt, a.Title);
    EXPECT_EQ(image_, expectedImage_);
}

// Under the plot a long title and a long credit would overlap on one row: the credit's box
// would wipe out the end of the title. The credit takes the row below the title.
TEST_F(PlotPicture, UnderThePlotTheCreditLineGoesBelowTheAxisTitle)
{
    TCAxis1 a = Axis(asBottom, 2, "%s");
    a.Title = "Distance along the survey line from the first shot point, m";
    const std::string credit = "Dalmere Geophysical Survey, processing centre, 2024";
    plotter_.DrawHorzAxis(a, credit);

    const int y0 = kPadB + 1;
    const int y1 = y0 + 5;
    for (const int x : {kPadL + 1, kPadR - 1})
        Line(expected_, x, y0, x, y1);
    expected_.Brush.Color = clWhite;
    // The title row comes after the room of the empty turned labels. The credit goes one row
    // lower, and that row is measured in the axis font before the credit font is set, as
    // DrawHorzAxis does.
    const int yt = y0 + expected_.TextWidth(" -") + 4;
    const int titleX = kPadL + (500 - expected_.TextWidth(a.Title)) / 2;
    expected_.TextOut(titleX, yt, a.Title);
    const int titleEnd = titleX + expected_.TextWidth(a.Title);
    const int row = expected_.TextHeight("A");
    expected_.Font.Name = "Arial";
    expected_.Font.SetStyle(fsItalic);
    const std::string text = "\xC2\xA9 " + credit;
    const int creditX = kPadR - expected_.TextWidth(text);
    // Stops the test when the credit would not reach back into the title, because then the two
    // rows would prove nothing.
    ASSERT_LT(creditX, titleEnd); // side by side they would overlap
    expected_.TextOut(creditX, yt + row, text);
    EXPECT_EQ(image_, expectedImage_);
}

TEST_F(PlotPicture, ClearClipAndPointMarkers)
{
    // Only the background changes; each -1 argument keeps its field.
    plotter_.SetBaseParams(-1, -1, 0xD0D8DB, -1, -1);
    canvas_.Brush.Color = clBlue;
    canvas_.FillRect(canvas_.ClipRect());
    plotter_.Clear();
    // The left and top regions of ClipImage end one pixel short of the pad. Column padL - 1 and
    // row padT - 1 therefore keep the canvas blue, as the next checks show.
    plotter_.ClipImage();
    EXPECT_EQ(canvas_.Pixel(kPadL, kPadT), 0xD0D8DB);
    EXPECT_EQ(canvas_.Pixel(kPadR - 1, kPadB - 1), 0xD0D8DB);
    // The frame's column and row survive; everything else outside the pad is white.
    EXPECT_EQ(canvas_.Pixel(kPadL - 1, kPadT - 1), clBlue);
    EXPECT_EQ(canvas_.Pixel(kPadL - 1, kPadB - 1), clBlue);
    // The image's own corners turn white too, because the regions that reach INT_MAX are first cut
    // to the image's clip rectangle.
    for (const TPoint p : {TPoint(kPadL - 2, kPadT), TPoint(kPadR, kPadT), TPoint(kPadL, kPadT - 2),
                           TPoint(kPadL, kPadB), TPoint(0, 0), TPoint(759, 559)})
        EXPECT_EQ(canvas_.Pixel(p.x, p.y), clWhite) << p.x << "," << p.y;

    // (500, 0) is the pad's centre column and row.
    plotter_.DrawShapedPnt(FPoint(500.0f, 0.0f), shSquare, 5, clRed, clBlack);
    // Here x = 120 + 500 × 0.5 = 370 and y = 110 + (30 - 0) × 5 = 260.
    const int cx = kPadL + 250;
    const int cy = kPadT + 150;
    EXPECT_EQ(canvas_.Pixel(cx, cy), clRed);
    // A size-5 square has its outline 2 pixels from the centre in the line colour, with the
    // background showing 3 pixels away.
    EXPECT_EQ(canvas_.Pixel(cx - 2, cy - 2), clBlack);
    EXPECT_EQ(canvas_.Pixel(cx + 2, cy + 2), clBlack);
    EXPECT_EQ(canvas_.Pixel(cx + 3, cy), 0xD0D8DB);
}

} // namespace
