/*
 * Keeps a point buffer, either the plotter's own array or the owner's, that holds the screen
 * points of one curve at a time. DrawAll repeatedly asks the owner's OnNextCurve for a curve; the
 * owner starts it with a pen-up point, feeds its points through AddToBuf, and DrawCurve then
 * paints whatever was buffered. AddToBuf tests each point against ExClip, so SetExClip must have
 * run before feeding; DrawAll calls it before its first callback. A pen-up point resets Last,
 * InPiece and Overflow, which is the only way out of an overflow.
 */
#include "display/plot/curve_plotter.h"

#include "display/plot/plot_drawing.h"
#include "platform/os/alloc.h"

#include <algorithm>
#include <vector>

namespace
{

// Copies buffer[0] to buffer[last] inclusive: last 2 gives three points, last -1 an empty vector.
std::vector<TPoint> Points(const TPoint* buffer, int last)
{
    return std::vector<TPoint>(buffer, buffer + last + 1);
}

// Marker outline: the border colour unless it is negative or one colour paints everything.
TColor OutlineOf(const TCBaseAttr1& attr, TColor fill, bool overridden)
{
    return (attr.BorderColor >= 0 && !overridden) ? attr.BorderColor : fill;
}

} // namespace

TCurvePlotter1::~TCurvePlotter1() = default;

bool TCurvePlotter1::Init(TCanvas* canvas, int n)
{
    // SetBuffer only grows, so n = 0 or an n no larger than the current capacity keeps the
    // existing buffer.
    InitBase(canvas);
    if (n != 0)
        SetBuffer(n);
    return Capacity > 0;
}

bool TCurvePlotter1::Init(TCanvas* canvas, TPoint* buffer, int n)
{
    // Any array of the plotter's own is released before adopting the owner's; a null array or a
    // negative n leaves capacity 0.
    InitBase(canvas);
    own_.reset();
    Buffer = buffer;
    Capacity = buffer != nullptr ? std::max(n, 0) : 0;
    ExternalBuffer = true;
    Last = -1;
    InPiece = false;
    Overflow = 0;
    return Capacity > 0;
}

void TCurvePlotter1::SetBuffer(int n)
{
    // A request no larger than the current capacity keeps the buffer and the points already in it.
    if (n <= Capacity)
        return;
    // The owner's array is only let go of, never freed: the new buffer is ours.
    FreeBuffer();
    own_ = qvos::TryAllocateArray<TPoint>(static_cast<std::size_t>(n));
    Buffer = own_.get();
    // When the allocation fails, own_ is null, so Buffer becomes null and Capacity 0; AddToBuf
    // then refuses every point and DrawAll returns false.
    Capacity = own_ ? n : 0;
    Last = -1;
    InPiece = false;
}

void TCurvePlotter1::FreeBuffer()
{
    own_.reset();
    Buffer = nullptr;
    Capacity = 0;
    ExternalBuffer = false;
    Last = -1;
}

void TCurvePlotter1::SetExClip()
{
    const BCFRect view = GetZClip();
    const BCFRect full = GetIClip();
    // The empty check on the full extent keeps the divisions below from running on a zero width or
    // height.
    if (ExMargin == 0 || full.IsEmpty()) {
        ExClip = view;
        return;
    }
    if (ExMargin < 0) {
        ExClip = full;
        return;
    }
    // How far the view is zoomed in; beyond tenfold the margin grows as the view shrinks, so
    // that a curve leaving a small view is still followed far enough to come back into it.
    const double k = std::min(static_cast<double>(view.Width()) / full.Width(),
                              static_cast<double>(view.Height()) / full.Height());
    // k is the smaller of the width and height ratios. At k >= 0.1 the ratio is ExMargin / 100, so
    // 20 gives 0.2; a view 20 wide in a 400 extent gives k = 0.05, so the ratio is 0.05 / 0.05 =
    // 1.0.
    const double ratio = k >= 0.1 ? ExMargin * 0.01 : 0.05 / k;
    ExClip = view;
    ExClip.InflateR(static_cast<float>(ratio));
}

bool TCurvePlotter1::IsInsideExClip(const BCFPoint& p) const
{
    return ExMargin == -2 || (p & ExClip);
}

bool TCurvePlotter1::AddToBuf(const BCFPoint& p)
{
    // Pen-up is checked before the overflow, so it starts a new piece even after a cut.
    if (p.x == kPenUp) {
        Last = -1;
        InPiece = false;
        Overflow = 0;
        return true;
    }
    if (Overflow != 0)
        return false;
    // Before a piece has begun, an outside point is skipped and the owner is told to keep feeding;
    // after a piece has begun, it ends the curve.
    if (!IsInsideExClip(p))
        return !InPiece;
    // With capacity 10 the first ten points are taken and the eleventh sets Overflow and is
    // refused.
    if (Last + 1 >= Capacity) {
        Overflow = 1;
        return false;
    }
    Buffer[++Last] = RealToScreen(p);
    InPiece = true;
    return true;
}

bool TCurvePlotter1::DrawAll(bool clear)
{
    // Returns before Clear, so without a buffer even the background is left untouched.
    if (Capacity == 0)
        return false;
    if (clear) {
        Clear();
        DrawXZGrid();
    }
    SetExClip();
    GetCanvas()->Pen.Style = psSolid;
    First = true;
    if (!OnNextCurve)
        return false;
    // A pen-up point of a later curve clears the overflow, so a cut is remembered for the pass.
    bool cut = false;
    TCBaseAttr1 attr;
    while (OnNextCurve(this, attr)) {
        // Overflow is read after each curve, before the next curve's pen-up point can clear it.
        cut = cut || Overflow != 0;
        First = false;
        DrawCurve(attr, -1);
    }
    return !cut && Overflow == 0;
}

void TCurvePlotter1::DrawCurve(TCBaseAttr1& attr, int color)
{
    if (Last < 0)
        return;
    TCanvas* c = GetCanvas();
    c->Pen.Style = psSolid;
    const bool overridden = color >= 0;
    // A line needs at least two buffered points; a single point gets only its marker. A color of 0
    // counts as an override and gives black.
    if (attr.LineWidth != 0 && Last >= 1) {
        c->Pen.Width = attr.LineWidth;
        c->Pen.Color = overridden ? color : attr.Color;
        c->Polyline(Points(Buffer, Last));
    }
    if (attr.NodeSize != 0) {
        const TColor fill = overridden ? color : attr.Color;
        c->Brush.Color = fill;
        c->Brush.Style = bsSolid;
        c->Pen.Width = 1;
        c->Pen.Color = OutlineOf(attr, fill, overridden);
        for (int i = 0; i <= Last; ++i)
            DrawNode1(c, Buffer[i], attr.Shape, attr.NodeSize);
    }
}

void TCurvePlotter1::DrawPointSet(bool clear)
{
    if (clear) {
        Clear();
        DrawXZGrid();
    }
    TCanvas* c = GetCanvas();
    c->Pen.Style = psSolid;
    if (!OnNextPoint)
        return;
    // The first call of a pass receives a pen-up x; the points are not tested against the clip.
    BCFPoint p(kPenUp, 0.0f, 0.0f);
    TCBaseAttr1 attr;
    c->Pen.Width = 1;
    while (OnNextPoint(this, attr, p)) {
        c->Brush.Color = attr.Color;
        c->Brush.Style = bsSolid;
        c->Pen.Color = OutlineOf(attr, attr.Color, false);
        DrawNode1(c, RealToScreen(p), attr.Shape, attr.NodeSize);
    }
}

void TCurvePlotter1::DrawDashedLine(int color, TPenStyle style, int width)
{
    if (Last < 0)
        return;
    TCanvas* c = GetCanvas();
    const TPenStyle old = c->Pen.Style;
    c->Pen.Style = style;
    c->Pen.Width = width;
    c->Pen.Color = color;
    c->Polyline(Points(Buffer, Last));
    // Only the style is restored; the pen's width and colour stay as they were set here.
    c->Pen.Style = old;
}
