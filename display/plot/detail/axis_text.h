// Texts of the plot margins, shared by the axes and the frame layout so that a picture laid out
// beforehand fits what the axes draw.
#pragma once

#include "display/plot/plot_records.h"
#include "outside/geometry/geometry.h"
#include "platform/ui/canvas.h"

#include <string>

namespace wimbel
{

// The value in the axis format, blanks trimmed; empty for a format the formatter refuses.
std::string AxisLabel(const TCAxis1& a, double value);

// Room for the widest label of an axis over the real rectangle r, the canvas font set from
// the axis font: (label width, TW("A")) for a vertical axis, the two swapped for a horizontal
// one, whose labels are turned; (0, 0) for an axis without labels.
TPoint AxisLabelExtent(TCanvas& canvas, const TCAxis1& a, const BCFRect& r);

// The credit line's fixed font and text.
void SetCopyRightStringFont(TCanvas& canvas);
std::string CopyRightText(const std::string& credit);

} // namespace wimbel
