/*
 * Helpers for axis and credit text. They format a tick value as a trimmed label, estimate a
 * label's extent in the axis font, and set up the italic credit font and its text.
 */
#include "display/plot/detail/axis_text.h"

#include "display/plot/plot_drawing.h"
#include "foundation/base/var_format.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>

namespace wimbel
{

std::string AxisLabel(const TCAxis1& a, double value)
{
    return std::string(qvos::Trim(FormatVarValue(a.Format, value)));
}

TPoint AxisLabelExtent(TCanvas& canvas, const TCAxis1& a, const BCFRect& r)
{
    // An axis on any other side has no labels here, so its extent is zero.
    const bool vertical = a.Side == asLeft || a.Side == asRight;
    const bool horizontal = a.Side == asTop || a.Side == asBottom;
    if (!vertical && !horizontal)
        return TPoint(0, 0);
    // The axis font is set on the canvas before measuring and stays set afterwards.
    Assign1(&canvas.Font, a.Font);
    // The largest magnitude stands for the widest label; " -" leaves room for tick and sign.
    const double m = vertical ? std::max(std::abs(r.top), std::abs(r.bottom))
                              : std::max(std::abs(r.left), std::abs(r.right));
    const int labelW = canvas.TextWidth(FormatVarValue(a.Format, m) + " -");
    const int letterW = canvas.TextWidth("A");
    // For a left or right axis x is the label width and y one letter's width; top and bottom axes
    // get the two swapped.
    return vertical ? TPoint(labelW, letterW) : TPoint(letterW, labelW);
}

void SetCopyRightStringFont(TCanvas& canvas)
{
    TCFont1 f;
    f.Name = "Arial";
    f.Size = 8;
    f.Style = fsItalic;
    f.Color = 0;
    Assign1(&canvas.Font, f);
}

std::string CopyRightText(const std::string& credit)
{
    return "\u00A9 " + credit; // the copyright sign, 0xA9 in Windows-1252
}

} // namespace wimbel
