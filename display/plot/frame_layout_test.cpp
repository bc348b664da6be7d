// The frame layout against the margin arithmetic, with text sizes measured on a canvas of
// our own in the fonts the decorations use, and against what DrawMargins really draws.
#include "display/plot/frame_layout.h"

#include "display/plot/base_plotter.h"
#include "display/plot/plot_drawing.h"
#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QImage>

#include <stdexcept>
#include <type_traits>
#include <vector>

namespace
{

// Each test edits these members and then builds a layout that refers to them, so edits made after
// Layout() still reach its getters.
class FrameLayout : public testing::Test
{
  protected:
    FrameLayout() : measureImage_(10, 10, QImage::Format_RGB32), measure_(&measureImage_)
    {
        qvuitest::App();
        // Distinct widths (2 for the horizontal axis, 3 for the vertical one) show in each
        // expected sum which axis supplied it.
        h_.Width = 2;
        v_.Width = 3;
        size_ = TPoint(200, 100);
    }

    // The returned layout still refers to the fixture's members, which outlive it within each
    // test.
    TCFrameLayout Layout()
    {
        TCFrameLayout l(h_, v_, cap_, size_);
        l.SetData(&measure_, rect_);
        return l;
    }
    // TH and TW set the font the same way LetterHeight does, so expected sums use the layout's own
    // measurements.
    int TH(const TCFont1& f)
    {
        Assign1(&measure_.Font, f);
        return measure_.TextHeight("A");
    }
    int TW(const TCFont1& f, const char* text)
    {
        Assign1(&measure_.Font, f);
        return measure_.TextWidth(text);
    }
    static TCFont1 Font(const char* name, int size, unsigned style)
    {
        TCFont1 f;
        f.Name = name;
        f.Size = static_cast<std::int16_t>(size);
        f.Style = static_cast<std::uint16_t>(style);
        return f;
    }

    QImage measureImage_;
    TCanvas measure_;
    TCAxis1 h_;
    TCAxis1 v_;
    TCaption1 cap_;
    TPoint size_;
    // Corners -250 and 800 horizontally and 1500 and -20 vertically make 800.00 and 1500.0 the
    // widest labels.
    BCFRect rect_ = BCFRect(-250.0f, 1500.0f, 800.0f, -20.0f);
};

TEST_F(FrameLayout, WithoutLabelsTitlesOrCaptionOnlyTheFixedGapsRemain)
{
    TCFrameLayout l = Layout();
    // The default sides put labels on no margin, so left and right take the labelled-side sum with
    // no title or labels: 3 + 4.
    EXPECT_EQ(l.GetLeftMarginWidth(), 3 + 4);
    EXPECT_EQ(l.GetRightMarginWidth(), 3 + 4);
    EXPECT_EQ(l.GetTopMarginHeight(), 2 + 16);
    EXPECT_EQ(l.GetBotMarginHeight(), 2 + 5);
    TRect plot;
    TPoint total;
    l.CalcLayout(plot, total);
    // Left and top margins 7 and 18: plot (7, 18, 208, 119), picture 215 by 126.
    EXPECT_EQ(plot.left, 7);
    EXPECT_EQ(plot.top, 18);
    EXPECT_EQ(plot.right, 200 + 7 + 1);
    EXPECT_EQ(plot.bottom, 100 + 18 + 1);
    EXPECT_EQ(total, TPoint(200 + 7 + 1 + 7, 100 + 18 + 1 + 7));
    EXPECT_EQ(l.GetLayout().right, plot.right);

    // Nothing to measure, so no canvas is needed; once a text must be measured it is.
    TCFrameLayout bare(h_, v_, cap_, size_);
    // No SetData was called, yet 18 comes back because nothing needs measuring.
    EXPECT_EQ(bare.GetTopMarginHeight(), 18);
    cap_.Title = "Section";
    // The title set after construction reaches bare through its reference, and measuring it needs
    // the missing canvas.
    EXPECT_THROW(bare.GetTopMarginHeight(), std::logic_error);
}

TEST_F(FrameLayout, TheLabelledSideHoldsLabelsAndTitle)
{
    v_.Format = "%.1f";
    v_.Title = "Elevation, m";
    v_.Font = Font("Arial", 11, 1);
    // The largest of |top| and |bottom| stands for the widest label; " -" adds tick and sign.
    const int labels = TW(v_.Font, "1500.0 -");
    const int title = TH(v_.Font) + 8;

    v_.Side = asLeft;
    TCFrameLayout l = Layout();
    // With the axis on the left the right side keeps only width + 3.
    EXPECT_EQ(l.GetRightMarginWidth(), 3 + 3);
    EXPECT_EQ(l.GetLeftMarginWidth(), 3 + title + labels + 4);

    v_.Side = asRight;
    EXPECT_EQ(l.GetLeftMarginWidth(), 3 + 3);
    EXPECT_EQ(l.GetRightMarginWidth(), 3 + title + labels + 4);

    // l refers to v_, so clearing the title drops TH + 8 from the labelled side without a new
    // layout.
    v_.Title.clear();
    EXPECT_EQ(l.GetRightMarginWidth(), 3 + labels + 4);
}

TEST_F(FrameLayout, TopMarginStacksCaptionsAndTurnedLabels)
{
    cap_.Title = "Line 12";
    cap_.TitleFont = Font("Arial", 14, 1);
    cap_.SubTitle = "first arrivals";
    cap_.SubTitleFont = Font("Tahoma", 9, 2);
    h_.Side = asTop;
    h_.Format = "%.2f";
    h_.Font = Font("Tahoma", 10, 0);
    // Horizontal labels are turned: their width is the margin's height.
    const int labels = TW(h_.Font, "800.00 -");
    TCFrameLayout l = Layout();
    // Caption title, subtitle plus 6, the fixed 16, then the turned labels plus 4.
    EXPECT_EQ(l.GetTopMarginHeight(),
              2 + TH(cap_.TitleFont) + TH(cap_.SubTitleFont) + 6 + 16 + labels + 4);
    EXPECT_EQ(l.GetBotMarginHeight(), 2 + 5);

    // Moving the axis below takes labels + 4 from the top margin to the bottom one.
    h_.Side = asBottom;
    EXPECT_EQ(l.GetTopMarginHeight(), 2 + TH(cap_.TitleFont) + TH(cap_.SubTitleFont) + 6 + 16);
    EXPECT_EQ(l.GetBotMarginHeight(), 2 + labels + 4 + 5);
    // Under the plot the axis title takes a row of its own below the labels.
    h_.Title = "Distance, m";
    EXPECT_EQ(l.GetBotMarginHeight(), 2 + labels + 4 + TH(h_.Font) + 5);
}

// The layout keeps references: a temporary record or size would be gone before it is read.
static_assert(std::is_constructible_v<TCFrameLayout, TCAxis1&, TCAxis1&, TCaption1&, TPoint&>);
// A prvalue in any position picks a deleted overload, so construction fails; only lvalues bind to
// the const& constructor.
static_assert(!std::is_constructible_v<TCFrameLayout, TCAxis1, TCAxis1&, TCaption1&, TPoint&>);
static_assert(!std::is_constructible_v<TCFrameLayout, TCAxis1&, TCAxis1, TCaption1&, TPoint&>);
static_assert(!std::is_constructible_v<TCFrameLayout, TCAxis1&, TCAxis1&, TCaption1, TPoint&>);
static_assert(!std::is_constructible_v<TCFrameLayout, TCAxis1&, TCAxis1&, TCaption1&, TPoint>);
static_assert(!std::is_constructible_v<TCFrameLayout, TCAxis1, TCAxis1, TCaption1, TPoint>);

TEST_F(FrameLayout, ACreditLineAddsTheHeightOfItsOwnFont)
{
    // Arial 8 italic is the credit font, as checked at the end of this test.
    const int credit = TH(Font("Arial", 8, fsItalic));
    h_.Format = "%.0f";
    h_.Font = Font("Tahoma", 20, 1); // the axis font plays no part in it
    // The credit adds the same height whichever side holds the axis, asNone included.
    for (const TCAxisSide side : {asTop, asBottom, asNone}) {
        SCOPED_TRACE(static_cast<int>(side));
        h_.Side = side;
        cap_.Credit.clear();
        TCFrameLayout l = Layout();
        const int without = l.GetBotMarginHeight();
        cap_.Credit = "Dalmere survey";
        EXPECT_EQ(l.GetBotMarginHeight(), without + credit);
    }
    // SetCopyRightStringFont writes to the measuring canvas, so its font shows what was set.
    TCFrameLayout l = Layout();
    l.SetCopyRightStringFont();
    EXPECT_EQ(measure_.Font.Name, "Arial");
    EXPECT_EQ(measure_.Font.Size, 8);
    EXPECT_TRUE(measure_.Font.Italic);
    EXPECT_EQ(measure_.Font.Color, clBlack);
}

// DrawMargins on a picture laid out here, drawn with the plot rectangle as the pad and the
// whole picture shifted by an offset, leaves no ink outside the picture.
TEST_F(FrameLayout, WhatDrawMarginsDrawsFitsThePicture)
{
    struct Case {
        const char* name;
        TCAxisSide hSide, vSide;
        const char* hTitle;
        const char* vTitle;
        const char* credit;
        int width;
    };
    const std::vector<Case> cases = {
        {"top and left with titles", asTop, asLeft, "Distance, m", "Elevation, m", "", 1},
        {"bottom and right with titles", asBottom, asRight, "Distance, m", "Elevation, m", "", 3},
        {"bottom with title and credit", asBottom, asLeft, "Distance, m", "", "Dalmere", 2},
        {"top with credit under the plot", asTop, asRight, "", "Elevation", "Dalmere", 4},
        {"no labels, credit only", asNone, asNone, "", "", "Dalmere", 1},
    };
    // The picture sits 40 pixels inside an image 80 larger each way, so ink spilling past the
    // picture lands on the image and is counted.
    constexpr int kOff = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh records each case, so fields from an earlier case do not carry over.
        h_ = TCAxis1();
        v_ = TCAxis1();
        h_.Side = c.hSide;
        v_.Side = c.vSide;
        h_.Width = v_.Width = static_cast<std::int16_t>(c.width);
        h_.Labels = 6;
        v_.Labels = 4;
        h_.Format = "%.1f";
        v_.Format = "%.0f";
        h_.Title = c.hTitle;
        v_.Title = c.vTitle;
        h_.Font = Font("Tahoma", 9, 0);
        v_.Font = Font("Arial", 10, 1);
        cap_ = TCaption1();
        cap_.Credit = c.credit;

        TCFrameLayout l = Layout();
        TRect plot;
        TPoint total;
        l.CalcLayout(plot, total);

        QImage image(total.x + 2 * kOff, total.y + 2 * kOff, QImage::Format_RGB32);
        image.fill(Qt::white);
        TCanvas canvas(&image);
        TCBasePlotter1 plotter;
        plotter.InitBase(&canvas);
        // The pad is the plot rectangle shifted by the same offset as the picture.
        const TRect pad(plot.left + kOff, plot.top + kOff, plot.right + kOff, plot.bottom + kOff);
        plotter.SizeDrawingPad(&pad);
        // The same data rectangle the layout measured with, so the labels drawn match the labels
        // measured.
        plotter.SetIniClip(rect_);
        plotter.DrawMargins(h_, v_, cap_);

        int inside = 0;
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // The image was filled white; any other pixel is ink.
                if (canvas.Pixel(x, y) == clWhite)
                    continue;
                const bool inPicture =
                    x >= kOff && x < kOff + total.x && y >= kOff && y < kOff + total.y;
                (inPicture ? inside : outside) += 1;
            }
        EXPECT_EQ(outside, 0);
        // Guards against a drawing that paints nothing, which would also pass the outside check.
        EXPECT_GT(inside, 0);
    }
}

} // namespace
