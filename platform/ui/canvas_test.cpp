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

namespace
{

// Figures one pixel thin and the corners of polygons keep their outline pixels.
TEST(Canvas, ThinFiguresAndPolygonVerticesAreDrawn)
{
    qvuitest::App();
    QImage image(40, 40, QImage::Format_RGB32);
    TCanvas c(&image);
    const auto reset = [&] {
        c.Brush.Color = clWhite;
        c.FillRect(c.ClipRect());
        c.Pen.Color = clRed;
        c.Brush.Color = clBlue;
    };
    reset();
    c.Rectangle(5, 6, 6, 7);
    c.Ellipse(20, 6, 21, 7);
    EXPECT_EQ(c.Pixel(5, 6), clRed);
    EXPECT_EQ(c.Pixel(20, 6), clRed);
    EXPECT_EQ(c.Pixel(6, 6), clWhite);
    EXPECT_EQ(c.Pixel(5, 7), clWhite);
    c.Rectangle(10, 10, 11, 15); // a column of five pixels
    for (int y = 10; y < 15; ++y)
        EXPECT_EQ(c.Pixel(10, y), clRed) << y;
    EXPECT_EQ(c.Pixel(10, 15), clWhite);

    reset();
    const std::vector<TPoint> up = {{10, 30}, {20, 30}, {15, 20}};
    c.Polygon(up);
    for (const TPoint& v : up)
        EXPECT_EQ(c.Pixel(v.x, v.y), clRed) << v.x << "," << v.y;
}

} // namespace
