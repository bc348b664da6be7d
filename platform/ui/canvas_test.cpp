// The canvas's text: strike-out draws a line across the text's extent.
#include "platform/ui/canvas.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QImage>

namespace
{

// True when some row inside the text's box is dark along the whole extent (ends spared, since
// glyph edges are not part of the line).
bool HasLineAcross(const TCanvas& c, int x, int y, const std::string& text)
{
    const TPoint extent = c.TextExtent(text);
    for (int row = y; row < y + extent.y; ++row) {
        bool across = true;
        for (int col = x + 2; col < x + extent.x - 2 && across; ++col)
            across = c.Pixel(col, row) != clWhite;
        if (across)
            return true;
    }
    return false;
}

TEST(Canvas, StrikeOutDrawsALineAcrossTheText)
{
    qvuitest::App();
    // Blanks between the letters: without the line no row can be dark from end to end.
    const std::string text = "I I I I";
    for (const unsigned style : {0u, fsBold, fsStrikeOut, fsStrikeOut | fsItalic}) {
        QImage image(200, 60, QImage::Format_RGB32);
        TCanvas c(&image);
        c.Brush.Color = clWhite;
        c.FillRect(c.ClipRect());
        c.Font.Size = 14;
        c.Font.SetStyle(style);
        EXPECT_EQ(c.Font.Style(), style);
        c.TextOut(10, 10, text);
        EXPECT_EQ(HasLineAcross(c, 10, 10, text), (style & fsStrikeOut) != 0) << "style " << style;
    }
}

} // namespace
