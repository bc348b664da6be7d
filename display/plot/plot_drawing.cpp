/*
 * Draws node markers and turned text on a TCanvas and converts between the TCFont1 record and the
 * canvas font. DrawNode1 picks one primitive per shape from halves of the size. TextOutVert1
 * writes the text flat on an off-screen image and copies it turned. Assign1 goes through
 * CreateVCLFont1, so both conversions to a canvas font agree.
 */
#include "display/plot/plot_drawing.h"

#include <QImage>

#include <algorithm>

void DrawNode1(TCanvas* canvas, const TPoint& p, TCShapes shape, int size)
{
    // h is the part left of and above the centre and h1 the rest. For size 7, x - 3 .. x + 4 with
    // the right edge exclusive covers 47..53 around 50; for size 6 it covers 47..52.
    const int h = size / 2;
    const int h1 = (size + 1) / 2;
    const int x = p.x;
    const int y = p.y;
    // Integer division rounds toward zero, as the marker tables are written.
    const int half = (size - 1) / 2;
    switch (shape) {
    case shCircle:
        canvas->Ellipse(x - h, y - h, x + h1, y + h1);
        break;
    case shSquare:
        canvas->Rectangle(x - h, y - h, x + h1, y + h1);
        break;
    case shDiamond:
        // The diamond reaches one pixel further sideways: size 7 spans 46..54 across but 47..53
        // down.
        canvas->Polygon({{x - h - 1, y}, {x, y - h}, {x + h + 1, y}, {x, y + h}});
        break;
    case shTriangleUp:
        canvas->Polygon({{x - h, y + half}, {x + h, y + half}, {x, y - h}});
        break;
    case shTriangleDown:
        canvas->Polygon({{x - h, y - half}, {x + h, y - half}, {x, y + h}});
        break;
    case shTriangleOnTip:
        // p is the lower tip, with the base size - 1 rows above it (y - 6 for size 7).
        canvas->Polygon({{x, y}, {x + h, y - size + 1}, {x - h, y - size + 1}});
        break;
    case shTriangleOnBase:
        canvas->Polygon({{x - h, y}, {x + h, y}, {x, y - size + 1}});
        break;
    // Any other shape value draws nothing.
    default:
        break;
    }
}

void TextOutVert1(TCanvas* canvas, int x, int y, const std::string& text, bool up)
{
    if (text.empty())
        return;
    const TPoint extent = canvas->TextExtent(text);
    const int w = extent.x;
    const int h = extent.y;
    // A text with no extent leaves the canvas untouched.
    if (w <= 0 || h <= 0)
        return;

    // The text on its own box of the brush colour, then turned pixel by pixel.
    QImage flat(w, h, QImage::Format_RGB32);
    TCanvas flatCanvas(&flat);
    flatCanvas.Font = canvas->Font;
    flatCanvas.Brush.Color = canvas->Brush.Color;
    flatCanvas.Brush.Style = bsSolid;
    flatCanvas.FillRect(flatCanvas.ClipRect());
    flatCanvas.TextOut(0, 0, text);

    // The turned image is h wide and w tall; up sends flat column i to row w - 1 - i, so the text
    // reads bottom to top and its last row lands on y.
    QImage turned(h, w, QImage::Format_RGB32);
    for (int j = 0; j < h; ++j) {
        const auto* row = reinterpret_cast<const QRgb*>(flat.constScanLine(j));
        for (int i = 0; i < w; ++i) {
            if (up)
                turned.setPixel(j, w - 1 - i, row[i]); // to (x + j, y - i)
            else
                turned.setPixel(h - 1 - j, i, row[i]); // to (x + h - 1 - j, y + i)
        }
    }
    // One copy, so a control that repaints on every change repaints once.
    canvas->Draw(x, up ? y - w + 1 : y, turned);
}

std::unique_ptr<TFont> CreateVCLFont1(const TCFont1& f)
{
    auto font = std::make_unique<TFont>();
    font->Color = f.Color;
    font->Name = f.Name;
    font->Size = f.Size;
    font->SetStyle(f.Style);
    return font;
}

// Copies a whole font built by CreateVCLFont1, so colour, name, size and style come from one
// place.
void Assign1(TFont* font, const TCFont1& f)
{
    *font = *CreateVCLFont1(f);
}

void GetFontInfo1(TCFont1& f, const TFont* font)
{
    f.Color = font->Color;
    f.Name = font->Name;
    // Size is clamped into the int16 range before narrowing: 40000 becomes 32767.
    f.Size = static_cast<std::int16_t>(std::clamp(font->Size, -32768, 32767));
    f.Style = static_cast<std::uint16_t>(font->Style());
}
