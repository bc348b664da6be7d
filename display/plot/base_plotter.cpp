/*
 * Maps real model coordinates to pixels of a drawing pad and back, through a stack of view
 * rectangles. The first rectangle is the initial clip and the last is the current view. Every
 * change of the stack goes through ChangeStack, which recomputes the scale factors and view size
 * and restores the old stack if the new view can't be scaled. Scrolling moves only the top view,
 * kept inside the initial clip, and the scroll-bar figures come from the same rectangles. Grid
 * parameters are set field by field or from a comma-separated string.
 */
#include "display/plot/base_plotter.h"

#include "foundation/base/text_utils.h"
#include "foundation/base/var_format.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

namespace
{

// Tolerance in real units at scroll edges: a view within it of an edge counts as at the edge.
constexpr float kHair = 1e-5f;

// A pixel coordinate; a value beyond the 32-bit range (extreme zoom) stays at its end.
int ToPixel(double v)
{
    // Casting NaN to int is undefined, so it maps to INT_MIN explicitly.
    if (std::isnan(v))
        return INT_MIN;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v); // toward zero
}

double Span(float a, float b)
{
    return std::abs(static_cast<double>(b) - static_cast<double>(a));
}

// A scroll-bar figure rounded half up and kept in the int range.
int BarUnits(double v)
{
    // The negated test also sends NaN to INT_MAX; callers add 0.5 first, so the truncation rounds
    // half up.
    if (!(v < 2147483647.0))
        return INT_MAX;
    return v <= 0.0 ? 0 : static_cast<int>(v);
}

// A bar over an extent showing a view of the given size at offset from the extent's start: the
// whole extent is 100 units at zoom level 0. An extent without size gives a full bar.
void BarFigures(double extent, double view, double offset, int& range, int& page, int& pos)
{
    range = 100;
    page = 100;
    pos = 0;
    // Also true for NaN, which gets the full bar.
    if (!(extent > 0.0))
        return;
    // Example: extent 1000, view 250, offset 500: k 0.25, range 400, page 100, pos 200.
    const double k = view / extent;
    range = BarUnits(100.0 / k + 0.5);
    page = BarUnits(range * k + 0.5);
    pos = std::min(BarUnits(offset * range / extent + 0.5), range);
}

} // namespace

TCBasePlotter1::TCBasePlotter1()
{
    SetDefBaseParams();
}

void TCBasePlotter1::InitBase(TCanvas* canvas)
{
    canvas_ = canvas;
    // With null the canvas's clip rectangle becomes the pad; with no canvas a default TRect does.
    SizeDrawingPad(nullptr);
}

void TCBasePlotter1::SizeDrawingPad(const TRect* r)
{
    TRect pad;
    if (r)
        pad = *r;
    else if (canvas_)
        pad = canvas_->ClipRect();
    // An unchanged pad skips recomputing the scale.
    if (pad.left == pad_.left && pad.top == pad_.top && pad.right == pad_.right &&
        pad.bottom == pad_.bottom)
        return;
    pad_ = pad;
    CalcScaleCoefs();
}

void TCBasePlotter1::CalcScaleCoefs()
{
    const double padW = static_cast<double>(pad_.right) - pad_.left;
    const double padH = static_cast<double>(pad_.bottom) - pad_.top;
    // With an empty pad or no view sx_ and sz_ keep their old values.
    if (padW == 0.0 || padH == 0.0 || zoom_.empty())
        return;
    const BCFRect& z = zoom_.back();
    const double w = Span(z.left, z.right);
    const double h = Span(z.bottom, z.top);
    // Tested before dividing: nothing traps a floating-point fault here.
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h))
        throw BasePlotError(1);
    const double sx = padW / w;
    const double sz = padH / h;
    if (!std::isfinite(sx) || !std::isfinite(sz))
        throw BasePlotError(1);
    sx_ = sx;
    sz_ = sz;
}

TPoint TCBasePlotter1::RealToScreen(const BCFPoint& p) const
{
    const BCFRect z = GetZClip();
    // Real z grows up and pixel y grows down. Example with clip left -100, top 250 and one unit
    // per pixel on a pad at 0,0: (100, 0) gives 200.5 and 250.5, which truncate to (200, 250).
    return TPoint(ToPixel((static_cast<double>(p.x) - z.left) * sx_ + pad_.left + 0.5),
                  ToPixel((static_cast<double>(z.top) - p.y) * sz_ + pad_.top + 0.5));
}

BCFPoint TCBasePlotter1::ScreenToReal(const TPoint& p) const
{
    const BCFRect z = GetZClip();
    // The last column and row give the view's edges exactly, whatever the rounding.
    float x = z.right;
    if (p.x < pad_.right - 1)
        x = sx_ == 0.0 ? z.left
                       : static_cast<float>(z.left + (static_cast<double>(p.x) - pad_.left) / sx_);
    float y = z.bottom;
    if (p.y < pad_.bottom - 1)
        y = sz_ == 0.0 ? z.top
                       : static_cast<float>(z.top - (static_cast<double>(p.y) - pad_.top) / sz_);
    return BCFPoint(x, y, 0.0f);
}

TRect TCBasePlotter1::RealRectToScr(const BCFRect& r) const
{
    // Code 2: a rectangle the current view doesn't contain is refused rather than mapped off the
    // pad.
    if (!GetZClip().Contains(r))
        throw BasePlotError(2);
    const TPoint lt = RealToScreen(FPoint(r.left, r.top));
    const TPoint rb = RealToScreen(FPoint(r.right, r.bottom));
    return TRect(lt.x, lt.y, rb.x, rb.y);
}

BCFRect TCBasePlotter1::ScrRectToReal(const TRect& r) const
{
    return FRect(ScreenToReal(TPoint(r.left, r.top)), ScreenToReal(TPoint(r.right, r.bottom)));
}

template <typename Change> void TCBasePlotter1::ChangeStack(Change change)
{
    // The copy lets a view that fails CalcScaleCoefs leave the stack as before while the error
    // still reaches the caller.
    std::vector<BCFRect> old = zoom_;
    change();
    try {
        CalcScaleCoefs();
    } catch (const BasePlotError&) {
        zoom_ = std::move(old);
        throw;
    }
    // viewW_ and viewH_ hold the top view's size; scrolling reuses them, so the view keeps its
    // size as it moves.
    if (!zoom_.empty()) {
        viewW_ = Span(zoom_.back().left, zoom_.back().right);
        viewH_ = Span(zoom_.back().bottom, zoom_.back().top);
    }
}

void TCBasePlotter1::SetIniClip(const BCFRect& r)
{
    ChangeStack([&] { zoom_.assign(1, r); });
}

void TCBasePlotter1::IncZoom(const BCFRect& r)
{
    ChangeStack([&] { zoom_.push_back(r); });
}

void TCBasePlotter1::DecZoom()
{
    if (GetZoomLevel() > 0)
        ChangeStack([&] { zoom_.pop_back(); });
}

void TCBasePlotter1::UnZoom()
{
    // Only the first rectangle, the initial clip, remains.
    if (GetZoomLevel() > 0)
        ChangeStack([&] { zoom_.resize(1); });
}

BCFRect TCBasePlotter1::GetZClip() const
{
    return zoom_.empty() ? BCFRect::GetEmpty() : zoom_.back();
}

BCFRect TCBasePlotter1::GetIClip() const
{
    return zoom_.empty() ? BCFRect::GetEmpty() : zoom_.front();
}

int TCBasePlotter1::CanZoomIn(const BCFRect& r, const std::string& xfmt,
                              const std::string& zfmt) const
{
    // Both bits set: at level 0 either axis may be zoomed.
    if (GetZoomLevel() == 0)
        return 3;
    // A format the formatter refuses prints every value as empty text, so both ends alike.
    int result = 0;
    // Bit 1 when the x ends print differently, bit 2 for z; a range too narrow for distinct labels
    // can't be zoomed on that axis.
    if (FormatVarValue(xfmt, r.left) != FormatVarValue(xfmt, r.right))
        result |= 1;
    if (FormatVarValue(zfmt, r.bottom) != FormatVarValue(zfmt, r.top))
        result |= 2;
    return result;
}

void TCBasePlotter1::ReplaceView(double left, double top, double right, double bottom)
{
    // Callers reach this only at zoom level one or more, so the stack has a top; viewW_ and viewH_
    // are left as they are.
    zoom_.back() = BCFRect(static_cast<float>(left), static_cast<float>(top),
                           static_cast<float>(right), static_cast<float>(bottom));
}

void TCBasePlotter1::ScrollTo(const BCFPoint& d)
{
    if (GetZoomLevel() < 1)
        return;
    const BCFRect in = zoom_.front();
    const BCFRect z = zoom_.back();
    const double w = viewW_;
    const double h = viewH_;
    double left = static_cast<double>(z.left) + d.x;
    double right = left + w;
    double top = static_cast<double>(z.top) + d.y;
    double bottom = top - h;
    // Later checks win. Example: clip 0 to 1000, view left 900 and width 200, d.x 50: right 1150
    // is pulled to 1000 and left becomes 800.
    if (in.left > left) {
        left = in.left;
        right = left + w;
    }
    if (in.right < right) {
        right = in.right;
        left = right - w;
    }
    if (in.bottom > bottom) {
        bottom = in.bottom;
        top = bottom + h;
    }
    if (in.top < top) {
        top = in.top;
        bottom = top - h;
    }
    ReplaceView(left, top, right, bottom);
}

void TCBasePlotter1::ScrollToEdge(TCScrollArrow a)
{
    if (GetZoomLevel() < 1)
        return;
    const BCFRect in = zoom_.front();
    const BCFRect z = zoom_.back();
    // A hair beyond the edge, so that pulling the view back lands it exactly there; the float
    // shift is widened where the hair alone would be lost in rounding at large coordinates.
    BCFPoint d(0.0f, 0.0f, 0.0f);
    constexpr float kDown = -HUGE_VALF;
    constexpr float kUp = HUGE_VALF;
    constexpr int kNudges = 64;
    switch (a) {
    case saLeft:
        d.x = in.left - z.left - kHair;
        // Each nextafter moves d.x one float further until z.left + d.x really lies below in.left,
        // at most 64 steps.
        for (int i = 0; i < kNudges && static_cast<double>(z.left) + d.x >= in.left; ++i)
            d.x = std::nextafter(d.x, kDown);
        break;
    case saUp:
        d.y = in.top - z.top + kHair;
        for (int i = 0; i < kNudges && static_cast<double>(z.top) + d.y <= in.top; ++i)
            d.y = std::nextafter(d.y, kUp);
        break;
    case saRight:
        d.x = in.right - z.right + kHair;
        for (int i = 0; i < kNudges && static_cast<double>(z.left) + d.x + viewW_ <= in.right; ++i)
            d.x = std::nextafter(d.x, kUp);
        break;
    case saDown:
        d.y = in.bottom - z.bottom - kHair;
        for (int i = 0; i < kNudges && static_cast<double>(z.top) + d.y - viewH_ >= in.bottom; ++i)
            d.y = std::nextafter(d.y, kDown);
        break;
    default:
        return;
    }
    // ScrollTo clamps the overshoot back onto the edge.
    ScrollTo(d);
}

bool TCBasePlotter1::CanScroll(TCScrollArrow a) const
{
    if (GetZoomLevel() < 1)
        return false;
    const BCFRect in = zoom_.front();
    const BCFRect z = zoom_.back();
    switch (a) {
    case saLeft:
        // The hair keeps the overshoot of ScrollToEdge from offering the same move again.
        return z.left > in.left + kHair;
    case saUp:
        return z.top < in.top - kHair;
    case saRight:
        return z.right < in.right - kHair;
    case saDown:
        return z.bottom > in.bottom + kHair;
    default:
        return false;
    }
}

void TCBasePlotter1::SetScrollBarH(int& range, int& page, int& pos) const
{
    if (zoom_.empty()) {
        BarFigures(0.0, 0.0, 0.0, range, page, pos);
        return;
    }
    const BCFRect in = zoom_.front();
    BarFigures(Span(in.left, in.right), viewW_, static_cast<double>(zoom_.back().left) - in.left,
               range, page, pos);
}

void TCBasePlotter1::SetScrollBarV(int& range, int& page, int& pos) const
{
    if (zoom_.empty()) {
        BarFigures(0.0, 0.0, 0.0, range, page, pos);
        return;
    }
    const BCFRect in = zoom_.front();
    // The offset is measured down from the top, since z grows upward.
    BarFigures(Span(in.bottom, in.top), viewH_, static_cast<double>(in.top) - zoom_.back().top,
               range, page, pos);
}

bool TCBasePlotter1::CanScrollH(int range, int page) const
{
    if (range <= 0 || zoom_.empty())
        return false;
    const double iw = Span(zoom_.front().left, zoom_.front().right);
    // Scrolling is offered when the hidden part exceeds 0.6 of a page's share: iw 1000, range 400,
    // page 100 need more than 150 hidden.
    return iw - viewW_ > iw * 0.6 * page / range;
}

bool TCBasePlotter1::CanScrollV(int range, int page) const
{
    if (range <= 0 || zoom_.empty())
        return false;
    const double ih = Span(zoom_.front().bottom, zoom_.front().top);
    return ih - viewH_ > ih * 0.6 * page / range;
}

bool TCBasePlotter1::ScrollTo(char kind, int range, int page, int oldPos, int& newPos)
{
    if (GetZoomLevel() < 1 || range <= 0)
        return false;
    // A bar never reports a position outside its range; one that does is held at the end.
    newPos = std::clamp(newPos, 0, range);
    const bool back = oldPos > newPos; // toward the left or the top
    const BCFRect in = zoom_.front();
    const BCFRect z = zoom_.back();
    const double w = viewW_;
    const double h = viewH_;
    const double part = static_cast<double>(page) / range;
    double left = z.left;
    double right = z.right;
    double top = z.top;
    double bottom = z.bottom;
    if (kind == 'H') {
        const double iw = Span(in.left, in.right);
        // Example: in.left 0, iw 1000, range 400, page 100, newPos 200: l 500, s 237.5; with w 250
        // the view end 750 stays below 762.5, so left becomes 500.
        double l = in.left + iw * newPos / range;
        const double s = iw * part * 0.95; // a move back is at least 95 % of a page
        if (back) {
            // A move back goes at least s and snaps to in.left when within s of it; newPos is
            // recomputed from where the view ended.
            l = std::min(l, z.left - s);
            left = in.left + s > l ? static_cast<double>(in.left) : l;
            right = left + w;
            newPos = BarUnits((left - in.left) * range / iw + 0.5);
        } else if (l + w > in.right - s) {
            right = in.right;
            left = right - w;
            newPos = range;
        } else {
            left = l;
            right = l + w;
        }
    } else {
        const double ih = Span(in.bottom, in.top);
        double t = in.top - ih * newPos / range;
        const double s = ih * part * 0.95;
        if (back) {
            t = std::max(t, z.top + s);
            top = in.top - s < t ? static_cast<double>(in.top) : t;
            bottom = top - h;
            newPos = BarUnits((in.top - top) * range / ih + 0.5);
        } else if (t - h < in.bottom + s) {
            bottom = in.bottom;
            top = bottom + h;
            newPos = range;
        } else {
            top = t;
            bottom = t - h;
        }
    }
    const BCFRect moved(static_cast<float>(left), static_cast<float>(top),
                        static_cast<float>(right), static_cast<float>(bottom));
    // False tells the caller the view is unchanged.
    if (moved == z)
        return false;
    zoom_.back() = moved;
    return true;
}

void TCBasePlotter1::SetDefBaseParams()
{
    base_ = TCXZGrid();
}

void TCBasePlotter1::SetBaseParams(int show, int color, int bkColor, int xStep, int zStep)
{
    // Any negative argument leaves its field unchanged.
    if (show > -1)
        base_.Show = show != 0;
    if (color > -1)
        base_.Color = color;
    if (bkColor > -1)
        base_.BkColor = bkColor;
    // Steps are percent of the pad, held within the field's width.
    if (xStep > -1)
        base_.XStep = static_cast<std::int16_t>(std::min(xStep, 32767));
    if (zStep > -1)
        base_.ZStep = static_cast<std::int16_t>(std::min(zStep, 32767));
}

std::string TCBasePlotter1::GetBaseParamsAsStr() const
{
    // The order is show, colour, x step, z step, background colour; SetBaseParamsFromStr reads the
    // same order.
    return fmt::format("{},{},{},{},{}", base_.Show ? 1 : 0, base_.Color, base_.XStep, base_.ZStep,
                       base_.BkColor);
}

void TCBasePlotter1::SetBaseParamsFromStr(const std::string& s)
{
    StringVect items;
    S_StrToStrArray(s, ",", items);
    std::optional<int> v[5];
    bool ok = items.size() >= 5;
    for (int i = 0; ok && i < 5; ++i) {
        v[i] = qvos::ParseInt32(items[i]);
        ok = v[i].has_value();
    }
    // A missing or unparsable item, or a step outside int16, resets every field to defaults
    // instead of applying part; items past the fifth are ignored.
    ok = ok && *v[2] >= -32768 && *v[2] <= 32767 && *v[3] >= -32768 && *v[3] <= 32767;
    if (!ok) {
        SetDefBaseParams();
        return;
    }
    base_.Show = *v[0] != 0;
    base_.Color = *v[1];
    base_.XStep = static_cast<std::int16_t>(*v[2]);
    base_.ZStep = static_cast<std::int16_t>(*v[3]);
    base_.BkColor = *v[4];
}
