// Node markers, turned text, the font record and the plotter's error, drawn into off-screen
// images.
#include "display/plot/plot_drawing.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <climits>
#include <vector>

namespace
{

// Three distinct colours let Painted find all ink against the paper and let vertex checks tell the
// outline from the fill.
constexpr TColor kPaper = clWhite;
constexpr TColor kPen = clRed;
constexpr TColor kFill = clBlue;

struct Box {
    // Starts inverted, so a box that meets no ink stays Empty (left > right); edges are inclusive.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // inclusive
    bool Empty() const { return left > right; }
    bool operator==(const Box& o) const = default;
};

// The smallest box around every pixel that is not the paper.
Box Painted(const TCanvas& c)
{
    Box b;
    for (int y = 0; y < c.Image()->height(); ++y)
        for (int x = 0; x < c.Image()->width(); ++x)
            if (c.Pixel(x, y) != kPaper) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class Paper
{
  public:
    // image_ is declared before canvas_, so it is built first, as canvas_ needs its address.
    Paper(int w, int h) : image_(w, h, QImage::Format_RGB32), canvas_(&image_)
    {
        qvuitest::App();
        canvas_.Brush.Color = kPaper;
        canvas_.FillRect(canvas_.ClipRect());
    }
    TCanvas& Canvas() { return canvas_; }
    const QImage& Image() const { return image_; }

  private:
    QImage image_;
    TCanvas canvas_;
};

TEST(DrawNode1, ShapesAndSizesCoverTheirVertices)
{
    // Marker at (50, 50). Vertices worked out by hand from h = size / 2, h1 = (size + 1) / 2
    // and (size - 1) / 2, all rounded toward zero.
    struct Case {
        TCShapes shape;
        int size;
        Box painted;
        std::vector<TPoint> vertices;
    };
    // Square size 6 gives h = h1 = 3: pixels 47..52. Diamond size 7 reaches 46 and 54 through its
    // extra pixel on each side.
    const Case cases[] = {
        {shCircle, 1, {50, 50, 50, 50}, {}},
        {shSquare, 1, {50, 50, 50, 50}, {{50, 50}}},
        {shCircle, 7, {47, 47, 53, 53}, {}},
        {shSquare, 6, {47, 47, 52, 52}, {{47, 47}, {52, 52}}},
        {shSquare, 7, {47, 47, 53, 53}, {{47, 47}, {53, 53}}},
        {shDiamond, 7, {46, 47, 54, 53}, {{46, 50}, {50, 47}, {54, 50}, {50, 53}}},
        {shTriangleUp, 7, {47, 47, 53, 53}, {{47, 53}, {53, 53}, {50, 47}}},
        {shTriangleUp, 6, {47, 47, 53, 52}, {{47, 52}, {53, 52}, {50, 47}}},
        {shTriangleDown, 6, {47, 48, 53, 53}, {{47, 48}, {53, 48}, {50, 53}}},
        {shTriangleOnTip, 7, {47, 44, 53, 50}, {{50, 50}, {53, 44}, {47, 44}}},
        {shTriangleOnBase, 7, {47, 44, 53, 50}, {{47, 50}, {53, 50}, {50, 44}}},
        // A negative size: the halves round toward zero (-1), not down (-2).
        {shTriangleUp, -3, {49, 48, 51, 51}, {{51, 48}, {49, 48}, {50, 51}}},
    };
    for (const Case& c : cases) {
        Paper paper(100, 100);
        TCanvas& canvas = paper.Canvas();
        canvas.Pen.Color = kPen;
        canvas.Brush.Color = kFill;
        DrawNode1(&canvas, TPoint(50, 50), c.shape, c.size);
        SCOPED_TRACE(testing::Message() << "shape " << int(c.shape) << " size " << c.size);
        // The box checks the extent; each vertex must carry the pen colour, showing the outline
        // passes through it.
        EXPECT_EQ(Painted(canvas), c.painted);
        for (const TPoint& v : c.vertices)
            EXPECT_EQ(canvas.Pixel(v.x, v.y), kPen) << v.x << "," << v.y;
    }
}

TEST(DrawNode1, SizeOneIsOnePixelAndUnknownShapesDrawNothing)
{
    for (const TCShapes shape : {shCircle, shSquare}) {
        Paper paper(20, 20);
        paper.Canvas().Pen.Color = kPen;
        paper.Canvas().Brush.Color = kPen;
        DrawNode1(&paper.Canvas(), TPoint(7, 9), shape, 1);
        EXPECT_EQ(Painted(paper.Canvas()), (Box{7, 9, 7, 9})) << int(shape);
    }
    // Values outside the handled shapes fall to the default branch and must leave the image equal
    // to its copy.
    for (const int shape : {7, 8, 100, -1}) {
        Paper paper(20, 20);
        const QImage before = paper.Image();
        DrawNode1(&paper.Canvas(), TPoint(10, 10), static_cast<TCShapes>(shape), 9);
        EXPECT_EQ(paper.Image(), before) << shape;
    }
}

TEST(TextOutVert1, EmptyTextLeavesTheCanvasUntouched)
{
    Paper paper(50, 50);
    int changes = 0;
    // The early return comes before any drawing, so no change notification may fire.
    paper.Canvas().OnChange = [&] { ++changes; };
    const QImage before = paper.Image();
    TextOutVert1(&paper.Canvas(), 10, 40, "", true);
    TextOutVert1(&paper.Canvas(), 10, 10, "", false);
    EXPECT_EQ(paper.Image(), before);
    EXPECT_EQ(changes, 0);
}

TEST(TextOutVert1, TurnsTheTextOnABoxOfTheBrushColour)
{
    const std::string text = "Depth 12";
    for (const bool up : {true, false}) {
        Paper paper(120, 160);
        TCanvas& canvas = paper.Canvas();
        canvas.Font.Size = 10;
        canvas.Font.Color = clBlack;
        canvas.Brush.Color = clYellow;
        const TPoint e = canvas.TextExtent(text);
        const int w = e.x;
        const int h = e.y;
        // A box longer than it is tall makes a missed turn fail the box check.
        ASSERT_GT(w, h);

        // The same text written flat, on the same box, is what gets turned.
        QImage flatImage(w, h, QImage::Format_RGB32);
        TCanvas flat(&flatImage);
        flat.Font = canvas.Font;
        flat.Brush.Color = clYellow;
        flat.FillRect(flat.ClipRect());
        flat.TextOut(0, 0, text);

        const int x = 30;
        // Up starts low at 140 because the text rises w - 1 rows above y; down starts at 10 and
        // grows downward.
        const int y = up ? 140 : 10;
        TextOutVert1(&canvas, x, y, text, up);
        SCOPED_TRACE(up ? "up" : "down");
        const Box expected = up ? Box{x, y - w + 1, x + h - 1, y} : Box{x, y, x + h - 1, y + w - 1};
        EXPECT_EQ(Painted(canvas), expected);
        int ink = 0;
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) {
                const TColor want = flat.Pixel(i, j);
                // Counting non-yellow pixels shows the text drew ink; an all-yellow box would
                // otherwise pass.
                ink += want != clYellow;
                const TColor got =
                    up ? canvas.Pixel(x + j, y - i) : canvas.Pixel(x + h - 1 - j, y + i);
                ASSERT_EQ(got, want) << i << "," << j;
            }
        EXPECT_GT(ink, 0);
    }
}

TEST(FontRecord, RoundTripsThroughTheCanvasFont)
{
    const TCFont1 fonts[] = {
        TCFont1(),
        {0x123456, "Arial", 12, 1},
        {0x00FF00, "Courier New", 9, 2 | 8},
        {0x0000FF, "Times New Roman", 20, 1 | 2 | 4 | 8},
    };
    for (const TCFont1& f : fonts) {
        const std::unique_ptr<TFont> font = CreateVCLFont1(f);
        TCFont1 back;
        // Style preset to all ones, so a conversion that left Style untouched would fail.
        back.Style = 0xFFFF;
        GetFontInfo1(back, font.get());
        EXPECT_EQ(back.Name, f.Name);
        EXPECT_EQ(back.Size, f.Size);
        EXPECT_EQ(back.Color, f.Color);
        EXPECT_EQ(back.Style, f.Style);

        TFont assigned;
        Assign1(&assigned, f);
        TCFont1 again;
        GetFontInfo1(again, &assigned);
        EXPECT_EQ(again.Style, f.Style);
        EXPECT_EQ(again.Name, f.Name);
    }
    // Bits beyond the four styles mean nothing and do not come back.
    TCFont1 extra;
    // 0x00F3 keeps 3 in the low four bits; the 0xF0 bits are dropped.
    extra.Style = 0x00F3;
    TCFont1 back;
    GetFontInfo1(back, CreateVCLFont1(extra).get());
    EXPECT_EQ(back.Style, 3);

    // The default record's fields, as the conversions above start from them.
    const TCFont1 def;
    EXPECT_EQ(def.Name, "Tahoma");
    EXPECT_EQ(def.Size, 8);
    EXPECT_EQ(def.Color, 0);
    EXPECT_EQ(def.Style, 0);
}

TEST(BasePlotError, NamesItsCode)
{
    const BasePlotError e(1);
    EXPECT_EQ(e.GetErrorCode(), 1);
    // Both the message and what() give the code after "Plotter error # ".
    EXPECT_EQ(e.GetErrorMes(), "Plotter error # 1");
    EXPECT_STREQ(e.what(), "Plotter error # 1");
    EXPECT_EQ(BasePlotError(2).GetErrorMes(), "Plotter error # 2");
}

} // namespace
