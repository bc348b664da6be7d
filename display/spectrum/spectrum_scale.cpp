// The spectrum drawn as a vertical colour scale, and the value under a pixel of it.
#include "display/spectrum/spectrum.h"

#include "platform/ui/canvas.h"

void TCSpectrum::DrawVertSpect(TCanvas* canvas, const TRect& r)
{
    const int bands = GetStripes();
    const int h = r.bottom - r.top;
    // Bands thinner than 3 pixels (a frame line and a row of colour each) cannot be told apart.
    if (!canvas || bands < 1 || (Mode != 0 && Mode != 1) || bands * 3 > h)
        return;
    const int last = bands;

    canvas->Pen = TPen{};
    canvas->Font.Name = "Tahoma";
    canvas->Font.Color = clBlack;
    canvas->Font.SetStyle(0);
    const TBrush background = canvas->Brush;
    canvas->Rectangle(r);

    // Equal bands whatever the base values: the scale shows order, not distance.
    BandY.assign(Points.size(), 0);
    // Row i is top + i (h - 1) / bands rounded half up, in integers: summing the band height
    // in floating point drifts, and a row that lies exactly half way would go a pixel up.
    BandY.front() = r.top;
    for (int i = 1; i < last; ++i)
        BandY[static_cast<std::size_t>(i)] = r.top + (2 * i * (h - 1) + bands) / (2 * bands);
    BandY.back() = r.bottom - 1;

    if (Mode == 0) {
        canvas->Brush.Style = bsSolid;
        for (int i = 0; i < bands; ++i) {
            canvas->Brush.Color = Points[static_cast<std::size_t>(i)].Color;
            canvas->FillRect(TRect(r.left + 1, BandY[static_cast<std::size_t>(i)] + 1, r.right - 1,
                                   BandY[static_cast<std::size_t>(i) + 1]));
        }
        for (int i = 1; i < last; ++i) {
            canvas->MoveTo(r.left + 1, BandY[static_cast<std::size_t>(i)]);
            canvas->LineTo(r.right - 1, BandY[static_cast<std::size_t>(i)]);
        }
    } else {
        const double perRow = (static_cast<double>(VMax) - VMin) / (h - 2);
        for (int row = r.top + 1; row <= r.bottom - 2; ++row) {
            canvas->Pen.Color = GetContColor(static_cast<float>(VMin + perRow * (row - r.top - 1)));
            canvas->MoveTo(r.left + 1, row);
            canvas->LineTo(r.right - 1, row);
        }
    }
    BandY.front() = r.top + 1;
    BandY.back() = r.bottom - 2;

    // Labels: the last value always; from the first, every k-th value so that labels do not
    // overlap, and none that would run into the last one.
    const int th = canvas->TextHeight("0");
    const int hh = th / 2;
    canvas->Brush = background;
    const auto label = [&](int i) {
        const int row = BandY[static_cast<std::size_t>(i)];
        canvas->MoveTo(r.right, row);
        canvas->LineTo(r.right + 3, row);
        canvas->TextOut(r.right + 5, row - hh, GetBaseValAsStr(i));
    };
    label(last);
    const int lastTop = BandY.back() - hh;
    const int k = th / (BandY[1] - BandY[0] + 1) + 1;
    for (int i = 0; i < last; i += k)
        if (BandY[static_cast<std::size_t>(i)] + hh - 2 < lastTop)
            label(i);

    DrawRect = r;
}

void TCSpectrum::DefaultDraw(TCanvas* canvas, TCSpKind kind)
{
    if (!canvas)
        return;
    if (kind != skKeep)
        Mode = kind;
    const TRect clip = canvas->ClipRect();
    canvas->Brush.Color = clBtnFace;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(clip);
    DrawVertSpect(canvas, TRect(0, 10, 17, clip.bottom - clip.top - 5));
}

bool TCSpectrum::GetCursorVal(const TPoint& p, float& v) const
{
    v = 0;
    // Rows of another spectrum's drawing (a different number of base points) mean nothing here.
    if (Points.size() < 2 || BandY.size() != Points.size())
        return false;
    const TRect& r = DrawRect;
    if (!(p.x > r.left && p.x < r.right - 1 && p.y > r.top && p.y < r.bottom - 1))
        return false;
    int b = -1;
    for (std::size_t i = 0; i < BandY.size(); ++i)
        if (BandY[i] <= p.y)
            b = static_cast<int>(i);
    if (b < 0)
        return false;
    v = GetBaseVal(b);
    if (b < GetStripes()) {
        const int rows =
            BandY[static_cast<std::size_t>(b) + 1] - BandY[static_cast<std::size_t>(b)];
        if (rows > 0)
            v += static_cast<float>(p.y - BandY[static_cast<std::size_t>(b)]) *
                 (GetBaseVal(b + 1) - v) / static_cast<float>(rows);
    }
    return true;
}
