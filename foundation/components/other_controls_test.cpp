// The smaller controls: the drop-down button's arrow and colour glyph, the key-value list's
// row bounds and title row, and the colour combo's item texts.
#include "foundation/components/other_controls.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/components/qt_test_app.h"

#include <gtest/gtest.h>

#include <QPainter>

using qvcomptest::App;

namespace
{

// The expected rows and colours repeat kArrowRows and kArrowColors digit by digit, so the two must
// change together. The pixels are compared as RGB values.
TEST(DDButton, ArrowBitmapFollowsItsDigitRows)
{
    App();
    TDDButton b;
    // The default size is 36 by 22, with the drop part fixed at 13 pixels wide.
    EXPECT_EQ(b.width(), 36);
    EXPECT_EQ(b.height(), 22);
    EXPECT_EQ(b.DropPart()->width(), 13);
    const QImage& a = b.ArrowBitmap();
    ASSERT_EQ(a.size(), QSize(12, 4));
    const char* rows[4] = {"111110222220", "011100022233", "001000002330", "000000000300"};
    const TColor colours[4] = {0xFF00FF, 0x000000, 0xAAAAAA, 0xFFFFFF};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(FromQColor(a.pixelColor(x, y)), colours[rows[y][x] - '0']) << x << "," << y;
}

TEST(DDButton, ColourGlyph)
{
    App();
    TDDButton b;
    EXPECT_EQ(b.Glyph().size(), QSize(32, 16));
    // Before SetColorImage is called, the whole glyph is button face.
    EXPECT_EQ(FromQColor(b.Glyph().pixelColor(20, 8)), ColorToRGB(clBtnFace));
    b.SetColorImage(0x2040C0);
    const QImage& g = b.Glyph();
    // 0x2040C0 inverted in all 24 bits gives 0xDFBF3F.
    EXPECT_EQ(FromQColor(g.pixelColor(0, 0)), 0xDFBF3F); // the inverse frames the swatch
    EXPECT_EQ(FromQColor(g.pixelColor(2, 2)), clWhite);
    EXPECT_EQ(FromQColor(g.pixelColor(7, 8)), 0x2040C0);
    // Column 13 lies past the swatch rectangle, whose right edge at 13 is exclusive.
    EXPECT_EQ(FromQColor(g.pixelColor(13, 8)), 0xDFBF3F);
    // The point 19,3 is the corner of the white outline on the disabled half, and 18,2 is where
    // the grey bevel line starts.
    EXPECT_EQ(FromQColor(g.pixelColor(19, 3)), clWhite);
    EXPECT_EQ(FromQColor(g.pixelColor(18, 2)), 0xC0C0C0);
    EXPECT_EQ(FromQColor(g.pixelColor(25, 8)), ColorToRGB(clBtnFace));
}

TEST(KeyValueList, RowsOutsideTheGridAreIgnored)
{
    App();
    TKeyValueList l;
    l.InsertRow("Drag", "0");
    l.InsertRow("Draw", "");
    l.InsertRow("Width", "1");
    // The three inserted rows plus the title row give 4.
    ASSERT_EQ(l.RowCount(), 4); // the title row counts
    // Row 0 reads the header label of the value column.
    EXPECT_EQ(l.GetIValues(0), "Value");
    EXPECT_EQ(l.GetIValues(1), "0");
    EXPECT_EQ(l.GetIValues(-1), "");
    EXPECT_EQ(l.GetIValues(4), "");
    l.SetIValues(-1, "x");
    l.SetIValues(4, "x");
    std::vector<std::string> all;
    l.GetAllValues(all, 0);
    // The writes to rows -1 and 4 left every value unchanged.
    EXPECT_EQ(all, (std::vector<std::string>{"Value", "0", "", "1"}));
    EXPECT_EQ(l.FindFirstEmptyValue(), 2);
    EXPECT_TRUE(l.IsEmptyValue());

    // Rows(99) gives 4, but the list holds only three strings, so row 3 keeps "1".
    l.SetAllValues({"Colour", "255", "65280"}, 99); // stops at the end of the list
    all.clear();
    l.GetAllValues(all, 2);
    EXPECT_EQ(all, (std::vector<std::string>{"Colour", "255"}));
    EXPECT_EQ(l.GetIValues(3), "1");
    EXPECT_EQ(l.FindFirstEmptyValue(), -1);

    l.ClearValues();
    // ClearValues blanks the title too, yet FindFirstEmptyValue skips it and reports row 1.
    EXPECT_EQ(l.GetIValues(0), "");
    EXPECT_EQ(l.FindFirstEmptyValue(), 1);

    l.SetTitleRow(false);
    // With the title off, row 0 is the first grid row, "Drag".
    EXPECT_EQ(l.RowCount(), 3);
    l.SetIValues(0, "7");
    EXPECT_EQ(l.GetIValues(0), "7");
    EXPECT_EQ(l.FindFirstEmptyValue(), 1);
}

TEST(ColorCombo, ItemsAreCaptionHatColour)
{
    App();
    TColorCombo c;
    EXPECT_EQ(c.ColorRectWidth, c.ItemHeight - 4);
    EXPECT_EQ(c.BorderColor, clWhite);
    c.AddColorItem("12", 255);
    c.AddColorItem("Sky", 0xFF8000);
    c.addItem("Plain^");
    c.addItem("Bad^x");
    EXPECT_EQ(c.itemText(0).toStdString(), "12^255");
    std::string caption;
    EXPECT_EQ(c.Extract(1, caption), 0xFF8000);
    EXPECT_EQ(caption, "Sky");
    // "Plain^" ends with "^", so its colour is 0.
    EXPECT_EQ(c.Extract(2, caption), 0);
    EXPECT_EQ(caption, "Plain");
    // "Bad^x" has a colour part that is not a number.
    EXPECT_THROW(c.Extract(3, caption), qvbase::EConvertError);
    c.setCurrentIndex(0);
    // GetAsInt parses the caption and not the colour, so "12" gives 12 and "Sky" throws.
    EXPECT_EQ(c.GetAsInt(), 12);
    c.setCurrentIndex(1);
    EXPECT_THROW(c.GetAsInt(), qvbase::EConvertError);
}

TEST(ColorCombo, DrawsSwatchAndCaption)
{
    App();
    TColorCombo c;
    c.AddColorItem("Red", clRed);
    QImage img(120, 16, QImage::Format_RGB32);
    QPainter p(&img);
    c.DrawItem(p, 0, img.rect(), true, false);
    p.end();
    // With ItemHeight 16, the swatch starts at 1,2, so that pixel is its white border.
    EXPECT_EQ(FromQColor(img.pixelColor(1, 2)), clWhite); // the swatch frame
    EXPECT_EQ(FromQColor(img.pixelColor(6, 8)), clRed);
    EXPECT_EQ(FromQColor(img.pixelColor(0, 8)), ColorToRGB(clWindow));
    // Column 118 is in the caption area, which is highlighted because the row is drawn selected
    // and enabled.
    EXPECT_EQ(FromQColor(img.pixelColor(118, 1)), ColorToRGB(clHighlight));
}

} // namespace
