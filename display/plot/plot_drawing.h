// Node markers, turned text and the conversion between the font record and a canvas font:
// the drawing functions every plot and several dialogs share.
#pragma once

#include "display/plot/plot_records.h"
#include "display/plot/wimbel100_export.h"
#include "platform/ui/canvas.h"

#include <memory>
#include <string>

// One marker centred on p with the canvas's pen and brush; size is the width in pixels.
// A shape outside TCShapes draws nothing.
WIMBEL100_API void DrawNode1(TCanvas* canvas, const TPoint& p, TCShapes shape, int size);

// The text turned by a quarter turn on a box of the brush colour, in the columns
// x .. x + h - 1 (h the text height): reading upward from row y when up, else downward.
WIMBEL100_API void TextOutVert1(TCanvas* canvas, int x, int y, const std::string& text, bool up);

WIMBEL100_API std::unique_ptr<TFont> CreateVCLFont1(const TCFont1& f);
WIMBEL100_API void Assign1(TFont* font, const TCFont1& f);
WIMBEL100_API void GetFontInfo1(TCFont1& f, const TFont* font);
