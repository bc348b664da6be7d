/*
 * Computes the margins around a plot area of fixed pixel size from the axis and caption records.
 * It measures text heights on a borrowed canvas and turns the margins into the plot rectangle and
 * the total picture size. Each margin getter reads the referenced records again, so later edits to
 * them show in the next answer. SetData must come before any margin that needs a measurement.
 * Measuring changes the canvas font.
 */
#include "display/plot/frame_layout.h"

#include "display/plot/detail/axis_text.h"
#include "display/plot/plot_drawing.h"

#include <stdexcept>

TCFrameLayout::TCFrameLayout(const TCAxis1& h, const TCAxis1& v, const TCaption1& c,
                             const TPoint& size)
    : size_(size), h_(h), v_(v), c_(c)
{
}

void TCFrameLayout::SetData(TCanvas* canvas, const BCFRect& r)
{
    canvas_ = canvas;
    rect_ = r;
}

void TCFrameLayout::CalcLayout(TRect& plot, TPoint& total)
{
    const int r = GetRightMarginWidth();
    const int b = GetBotMarginHeight();
    const int l = GetLeftMarginWidth();
    const int t = GetTopMarginHeight();
    // With the fixture's 200x100 size and margins l = 7, t = 18, r = b = 7: plot is (7, 18, 208,
    // 119) and total is (215, 126).
    plot = TRect(l, t, size_.x + l + 1, size_.y + t + 1);
    total = TPoint(size_.x + l + 1 + r, size_.y + t + 1 + b);
    result_ = plot;
}

int TCFrameLayout::GetRightMarginWidth()
{
    // With the axis on the left, the right side needs only the axis width plus 3. On any other
    // side, asNone included, this side is sized as the labelled one.
    return v_.Side == asLeft ? v_.Width + 3 : GetLabeledSideMarginWidth();
}

int TCFrameLayout::GetLeftMarginWidth()
{
    return v_.Side == asRight ? v_.Width + 3 : GetLabeledSideMarginWidth();
}

int TCFrameLayout::GetLabeledSideMarginWidth()
{
    int w = v_.Width;
    // The title is written turned, so its text height is its width on the page.
    if (!v_.Title.empty())
        w += LetterHeight(v_.Font) + 8;
    // A vertical axis gives its label width in x; with asNone no label room is added, leaving
    // width + title + 4.
    const TPoint e =
        v_.Side != asNone ? wimbel::AxisLabelExtent(Canvas(), v_, rect_) : TPoint(0, 0);
    return w + e.x + 4;
}

int TCFrameLayout::GetTopMarginHeight()
{
    // Stacked from top to bottom: axis width, caption title, subtitle plus 6, a fixed 16, and the
    // turned labels plus 4 when the axis sits on top.
    int h = h_.Width;
    if (!c_.Title.empty())
        h += LetterHeight(c_.TitleFont);
    if (!c_.SubTitle.empty())
        h += LetterHeight(c_.SubTitleFont) + 6;
    h += 16;
    if (h_.Side == asTop)
        h += wimbel::AxisLabelExtent(Canvas(), h_, rect_).y + 4;
    return h;
}

int TCFrameLayout::GetBotMarginHeight()
{
    int h = h_.Width;
    if (h_.Side == asBottom) {
        h += wimbel::AxisLabelExtent(Canvas(), h_, rect_).y + 4;
        // The title goes under the labels, and a credit line under the title; without this
        // row the title would fall off the picture.
        if (!h_.Title.empty())
            h += LetterHeight(h_.Font);
    }
    h += 5;
    // The credit is measured in its own font whatever side the horizontal axis is on.
    if (!c_.Credit.empty()) {
        SetCopyRightStringFont();
        h += Canvas().TextHeight("A");
    }
    return h;
}

void TCFrameLayout::SetCopyRightStringFont()
{
    wimbel::SetCopyRightStringFont(Canvas());
}

TCanvas& TCFrameLayout::Canvas() const
{
    // Only reached when a text must be measured, so a layout with nothing to measure works without
    // SetData.
    if (canvas_ == nullptr)
        throw std::logic_error("The plot layout has no canvas to measure its texts with.");
    return *canvas_;
}

int TCFrameLayout::LetterHeight(const TCFont1& f)
{
    TCanvas& c = Canvas();
    // Leaves f as the canvas font; each later measurement sets its own font first.
    Assign1(&c.Font, f);
    return c.TextHeight("A");
}
