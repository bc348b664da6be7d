/*
 * Pure rules the viewers apply: how a model cell is filled and outlined, whether a cell meets the
 * clip, whether a plot rectangle has size, which magnify items are enabled, and how slider actions
 * become scroll codes and which codes move the view. Only TakeScrollCode keeps state, in the
 * caller's TScrollMemory between calls.
 */
#include "viewers/framework/view_rules.h"

#include "display/spectrum/spectrum.h"

#include <QAbstractSlider>

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewerfw
{

namespace
{

// Velocities are stored in single precision and reach the viewers through float sums and
// quotients: one a few units in the last place off a limit (399.99997 for 400) is that limit.
float AtLimit(float v, float limit)
{
    constexpr float kUlps = 4.0f;
    const float tolerance = kUlps * std::numeric_limits<float>::epsilon() * std::fabs(limit);
    return std::fabs(v - limit) <= tolerance ? limit : v;
}

} // namespace

TCellPaint PaintCell(const TCellColorRule& rule, float v, bool marked, std::optional<TColor> own)
{
    TCellPaint paint;
    if (rule.cells) {
        // Snapping to both limits makes, for example, 399.99997 against vmax 400 count as 400,
        // painted from the spectrum instead of black.
        v = AtLimit(AtLimit(v, rule.vmin), rule.vmax);
        // A mark wins over the cell's own colour, which wins over the velocity; a value under vmin
        // that is zero or negative falls through to white.
        if (marked)
            paint.fill = rule.markColor;
        else if (own)
            paint.fill = *own;
        else if (v > rule.vmax || (v < rule.vmin && v > 0.0f))
            paint.fill = clBlack;
        else if (v >= rule.vmin && v <= rule.vmax)
            paint.fill = rule.spectrum ? rule.spectrum->GetValueColor(v) : clBlack;
        else
            paint.fill = clWhite;
    }
    // Without lines the border takes the fill, so no outline shows.
    paint.border = rule.lines ? rule.lineColor : paint.fill;
    return paint;
}

bool IsCellVisible(const BCDrawCell& cell, const BCFRect& clip)
{
    // The widened box lets a cell that only touches the clip's edge count as visible.
    constexpr float kWiden = 0.0001f;
    const BCFRect box(cell.tl.x - kWiden, std::max(cell.tl.y, cell.tr.y) + kWiden,
                      cell.tr.x + kWiden, std::min(cell.br.y, cell.bl.y) - kWiden);
    return !(box * clip).IsEmpty();
}

bool PlotRectHasSize(const BCFRect& r)
{
    const float w = r.Width();
    const float h = r.Height();
    // NaN or infinite sizes fail here as well as empty ones.
    return std::isfinite(w) && std::isfinite(h) && w > 0.0f && h > 0.0f;
}

TMagnifyItems MagnifyItems(int canZoomIn)
{
    // 3 enables all three items, 1 only the second, 2 only the third; any other value none.
    return {canZoomIn == 3, canZoomIn == 1 || canZoomIn == 3, canZoomIn == 2 || canZoomIn == 3};
}

TScrollTake TakeScrollCode(TScrollMemory& memory, int bar, int code, int current, int newPos)
{
    // -1 means no position is known yet for this bar.
    int& last = memory.last[bar == 0 ? 0 : 1];
    if (last == -1)
        last = current;
    switch (code) {
    case scLineUp:
        if (last == 0 && newPos == 0)
            return TScrollTake::HandledBeep;
        break;
    case scPosition:
        // A position code ends any tracking; landing where the view already is moves nothing.
        memory.tracking = false;
        if (newPos == last)
            return TScrollTake::Handled;
        break;
    case scTrack:
        // The view follows the thumb only when it is let go.
        if (!memory.tracking) {
            // Only the first track code records the thumb's place; later ones are swallowed until
            // a position code arrives.
            last = newPos;
            memory.tracking = true;
        }
        return TScrollTake::Handled;
    case scEndScroll:
        return TScrollTake::Handled;
    default:
        break;
    }
    return TScrollTake::Scroll;
}

int ScrollCodeOfAction(int action, bool sliderDown)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return scLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return scLineDown;
    case QAbstractSlider::SliderPageStepSub:
        return scPageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return scPageDown;
    case QAbstractSlider::SliderToMinimum:
        return scTop;
    case QAbstractSlider::SliderToMaximum:
        return scBottom;
    default:
        return sliderDown ? scTrack : scPosition;
    }
}

} // namespace viewerfw
