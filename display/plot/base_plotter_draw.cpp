// The decorations of a plot: background, coordinate grid, frame, labelled axes, captions and
// the credit line, on the plotter's canvas around and inside its pad.
#include "display/plot/base_plotter.h"

#include "display/plot/detail/axis_text.h"
#include "display/plot/plot_drawing.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// Pixels of a line position, rounded half up as the grid and tick rows are.
int Round(double v)
{
    return static_cast<int>(v + 0.5);
}

// Grid lines every step pixels from first, while the last line stays within half a step of
// end. A step under one pixel puts a line on every pixel, as it would come out anyway; a step
// wider than the frame puts none in it.
template <typename DrawLine> void GridLines(int first, int end, double step, DrawLine draw)
{
    if (!(step > 0.0) || !std::isfinite(step) || step > static_cast<double>(end) - first)
        return;
    if (step < 1.0) {
        for (int p = first + 1; p <= end; ++p)
            draw(p);
        return;
    }
    const int istep = Round(step);
    for (double a = first; static_cast<int>(a) < end - istep / 2;) {
        a += step;
        draw(Round(a));
    }
}

// The n labelled ticks of an axis: value first at pixel p0 + 1 to value last at pixel p1 - 1,
// the values and pixels between accumulated by equal steps. With fewer than two labels there
// is no step: the first tick alone is drawn.
template <typename Tick> void AxisTicks(int n, double first, double last, int p0, int p1, Tick tick)
{
    const double dv = n > 1 ? (last - first) / (n - 1) : 0.0;
    const double dp = n > 1 ? (static_cast<double>(p1) - p0) / (n - 1) : 0.0;
    double value = first;
    double acc = p0 + 1;
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            tick(first, p0 + 1);
        } else if (i == n - 1) {
            tick(last, p1 - 1);
        } else {
            value += dv;
            acc += dp;
            tick(value, Round(acc));
        }
    }
}

void SetThinPen(TCanvas& c, TColor color)
{
    c.Pen.Color = color;
    c.Pen.Width = 1;
    c.Pen.Style = psSolid;
}

} // namespace

void TCBasePlotter1::Clear()
{
    canvas_->Brush.Color = base_.BkColor;
    canvas_->Brush.Style = bsSolid;
    canvas_->FillRect(pad_);
}

void TCBasePlotter1::ClipImage()
{
    canvas_->Brush.Color = clWhite;
    canvas_->Brush.Style = bsSolid;
    // The regions reach the end of any image; they are cut to this one before filling.
    const TRect image = canvas_->ClipRect();
    const TRect regions[] = {
        TRect(0, 0, pad_.left - 1, INT_MAX), TRect(pad_.right, 0, INT_MAX, INT_MAX),
        TRect(0, 0, INT_MAX, pad_.top - 1), TRect(0, pad_.bottom, INT_MAX, INT_MAX)};
    for (const TRect& r : regions) {
        const TRect cut(std::max(r.left, image.left), std::max(r.top, image.top),
                        std::min(r.right, image.right), std::min(r.bottom, image.bottom));
        if (cut.left < cut.right && cut.top < cut.bottom)
            canvas_->FillRect(cut);
    }
}

void TCBasePlotter1::DrawShapedPnt(const BCFPoint& p, TCShapes shape, int size, int fillColor,
                                   int lineColor)
{
    canvas_->Brush.Color = fillColor;
    canvas_->Brush.Style = bsSolid;
    canvas_->Pen.Color = lineColor;
    canvas_->Pen.Width = 1;
    DrawNode1(canvas_, RealToScreen(p), shape, size);
}

void TCBasePlotter1::DrawXZGrid()
{
    if (!base_.Show)
        return;
    SetThinPen(*canvas_, base_.Color);
    const double padW = static_cast<double>(pad_.right) - pad_.left;
    const double padH = static_cast<double>(pad_.bottom) - pad_.top;
    if (base_.XStep != 0)
        GridLines(pad_.left, pad_.right, padW * base_.XStep * 0.01, [&](int x) {
            canvas_->MoveTo(x, pad_.top);
            canvas_->LineTo(x, pad_.bottom);
        });
    if (base_.ZStep != 0)
        GridLines(pad_.top, pad_.bottom, padH * base_.ZStep * 0.01, [&](int y) {
            canvas_->MoveTo(pad_.left, y);
            canvas_->LineTo(pad_.right, y);
        });
}

void TCBasePlotter1::DrawXZGrid(double dx, double dz)
{
    SetThinPen(*canvas_, base_.Color);
    if (GetZoomLevel() > 0) {
        // The spacing on the screen stays what it is at the full extent.
        const BCFRect in = GetIClip();
        const BCFRect z = GetZClip();
        dx = dx * z.Width() / in.Width();
        dz = dz * z.Height() / in.Height();
    }
    if (dx > 0.0)
        GridLines(pad_.left, pad_.right, dx * sx_, [&](int x) {
            canvas_->MoveTo(x, pad_.top);
            canvas_->LineTo(x, pad_.bottom);
        });
    if (dz > 0.0)
        GridLines(pad_.top, pad_.bottom, dz * sz_, [&](int y) {
            canvas_->MoveTo(pad_.left, y);
            canvas_->LineTo(pad_.right, y);
        });
}

void TCBasePlotter1::DrawHorzLines(int n)
{
    if (n < 3)
        return;
    SetThinPen(*canvas_, base_.Color);
    const double step = (static_cast<double>(pad_.bottom) - pad_.top) * 1.0 / (n - 1);
    double acc = pad_.top + 1;
    for (int i = 1; i <= n - 2; ++i) {
        acc += step;
        const int y = Round(acc);
        canvas_->MoveTo(pad_.left, y);
        canvas_->LineTo(pad_.right, y);
    }
}

void TCBasePlotter1::DrawVertLines(int n)
{
    if (n < 3)
        return;
    SetThinPen(*canvas_, base_.Color);
    const double step = (static_cast<double>(pad_.right) - pad_.left) * 1.0 / (n - 1);
    double acc = pad_.left + 1;
    for (int i = 1; i <= n - 2; ++i) {
        acc += step;
        const int x = Round(acc);
        canvas_->MoveTo(x, pad_.top);
        canvas_->LineTo(x, pad_.bottom);
    }
}

void TCBasePlotter1::DrawMargins(const TCAxis1& h, const TCAxis1& v, const TCaption1& cap)
{
    if (GetZClip().IsEmpty())
        return;
    DrawPlotFrame(h);
    DrawVertAxis(v);
    DrawCaptions(cap);
    DrawHorzAxis(h, cap.Credit);
}

void TCBasePlotter1::DrawPlotFrame(const TCAxis1& h)
{
    const int w = h.Width;
    canvas_->Pen.Color = h.Color;
    canvas_->Pen.Width = w;
    canvas_->Pen.Style = psSolid;
    // The pen is centred on the line: odd widths sit evenly, even ones lean outward.
    const int d = (w % 2 != 0) ? w / 2 : w / 2 - 1;
    const int e = (w % 2 != 0) ? d : d + 1;
    const int l = pad_.left - 1 - d;
    const int t = pad_.top - 1 - d;
    const int r = pad_.right + e;
    const int b = pad_.bottom + e;
    canvas_->Polyline({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
    if (w > 2) {
        // A wide pen rounds its joins; black squares make the corners sharp again.
        canvas_->Brush.Color = clBlack;
        canvas_->Brush.Style = bsSolid;
        const TRect corners[] = {TRect(pad_.left - w, pad_.top - w, pad_.left, pad_.top),
                                 TRect(pad_.right, pad_.top - w, pad_.right + w, pad_.top + 1),
                                 TRect(pad_.right, pad_.bottom, pad_.right + w, pad_.bottom + w),
                                 TRect(pad_.left - w, pad_.bottom, pad_.left, pad_.bottom + w)};
        for (const TRect& c : corners)
            canvas_->FillRect(c);
    }
}

void TCBasePlotter1::DrawCaptions(const TCaption1& cap)
{
    canvas_->Brush.Color = base_.BkColor;
    canvas_->Brush.Style = bsSolid;
    const int padW = pad_.right - pad_.left;
    int y = 0;
    if (!cap.Title.empty()) {
        Assign1(&canvas_->Font, cap.TitleFont);
        canvas_->TextOut(pad_.left + (padW - canvas_->TextWidth(cap.Title)) / 2, y, cap.Title);
        y += canvas_->TextHeight("A");
    }
    if (!cap.SubTitle.empty()) {
        Assign1(&canvas_->Font, cap.SubTitleFont);
        canvas_->TextOut(pad_.left + (padW - canvas_->TextWidth(cap.SubTitle)) / 2, y + 6,
                         cap.SubTitle);
    }
}

void TCBasePlotter1::DrawVertAxis(const TCAxis1& a)
{
    if (a.Side != asLeft && a.Side != asRight)
        return;
    Assign1(&canvas_->Font, a.Font);
    const bool left = a.Side == asLeft;
    const int n = a.Labels;
    const BCFRect z = GetZClip();
    const int padH = pad_.bottom - pad_.top;
    const int w = a.Width;
    const int x0 = left ? pad_.left - w - 1 : pad_.right + w;
    const int x1 = left ? x0 - 4 : x0 + 5;
    const int hh = canvas_->TextHeight("0") / 2;
    SetThinPen(*canvas_, clBlack);
    canvas_->Brush.Color = base_.BkColor;
    canvas_->Brush.Style = bsSolid;

    AxisTicks(n, z.top, z.bottom, pad_.top, pad_.bottom, [&](double value, int y) {
        canvas_->MoveTo(x0, y);
        canvas_->LineTo(x1, y);
        const std::string label = wimbel::AxisLabel(a, value);
        if (!label.empty())
            canvas_->TextOut(left ? x1 - canvas_->TextWidth(label) - 2 : x1 + 2, y - hh, label);
    });

    if (!a.Title.empty()) {
        const TPoint e = wimbel::AxisLabelExtent(*canvas_, a, z);
        const int x = left ? x0 - 4 - e.x - 10 : x0 + e.x + 12;
        TextOutVert1(canvas_, x, pad_.top + (canvas_->TextWidth(a.Title) + padH) / 2, a.Title,
                     true);
    }
}

void TCBasePlotter1::DrawHorzAxis(const TCAxis1& a, const std::string& credit)
{
    if (a.Side != asTop && a.Side != asBottom)
        return;
    Assign1(&canvas_->Font, a.Font);
    const bool top = a.Side == asTop;
    const int n = a.Labels;
    const BCFRect z = GetZClip();
    const int padW = pad_.right - pad_.left;
    const int w = a.Width;
    const int y0 = top ? pad_.top - w - 1 : pad_.bottom + w;
    const int y1 = top ? y0 - 4 : y0 + 5;
    const int hh = canvas_->TextHeight("0") / 2;
    SetThinPen(*canvas_, clBlack);
    canvas_->Brush.Color = base_.BkColor;
    canvas_->Brush.Style = bsSolid;

    AxisTicks(n, z.left, z.right, pad_.left, pad_.right, [&](double value, int x) {
        canvas_->MoveTo(x, y0);
        canvas_->LineTo(x, y1);
        const std::string label = wimbel::AxisLabel(a, value);
        if (!label.empty())
            TextOutVert1(canvas_, x - hh, top ? y1 - 2 : y1 + 2, label, top);
    });

    const TPoint e = wimbel::AxisLabelExtent(*canvas_, a, z);
    int yt = top ? y0 - 4 - e.y - 8 : y0 + e.y + 4;
    if (!a.Title.empty()) {
        canvas_->TextOut(pad_.left + (padW - canvas_->TextWidth(a.Title)) / 2, yt, a.Title);
        // Under the plot the credit line takes the row below the title, which the frame
        // layout keeps for it: on one row the credit's box would wipe out part of the title.
        if (!top)
            yt += canvas_->TextHeight("A");
    }

    if (!credit.empty()) {
        wimbel::SetCopyRightStringFont(*canvas_);
        if (top)
            yt = pad_.bottom + 2; // the credit always goes under the plot
        const std::string text = wimbel::CopyRightText(credit);
        canvas_->TextOut(pad_.right - canvas_->TextWidth(text), yt, text);
        Assign1(&canvas_->Font, TCFont1());
    }
}
