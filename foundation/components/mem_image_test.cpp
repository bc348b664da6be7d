// The drawing surface: its start, the rubber band's slack, clamping, inverting drag pen,
// final colour after a repaint and erasing; and the canvas's pixel rules.
#include "foundation/components/mem_image.h"

#include "foundation/base/programs.h"
#include "foundation/components/qt_test_app.h"

#include <gtest/gtest.h>

#include <QScreen>

using qvcomptest::App;
using qvcomptest::SendMouse;

namespace
{

// Reads a screen pixel in TColor form so it can be compared with colour constants.
TColor ScreenAt(const TMemImage& m, int x, int y)
{
    return FromQColor(m.ScreenImage().pixelColor(x, y));
}

bool SameAsMem(TMemImage& m)
{
    // True when the screen picture holds no band or other drawing beyond the memory bitmap.
    return m.ScreenImage() == *m.GetMemCanvas()->Image();
}

class MemImageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        App();
        // Each test starts from an all-white shown picture with the band enabled, black while
        // dragging and red once released.
        img.RubberBand = true;
        img.RBMoveColor = clBlack;
        img.RBDrawColor = clRed;
        img.Clear(clWhite);
        img.ShowMem();
    }
    void Press(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The pressed button and the held buttons are both the left one, which is what starts a
        // band.
        SendMouse(&img, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton,
                  mods);
    }
    void Move(int x, int y)
    {
        // The left button stays held while moving, as in a drag.
        SendMouse(&img, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::LeftButton);
    }
    void Release(int x, int y)
    {
        // No button is held after the release.
        SendMouse(&img, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
    }
    TMemImage img;
};

TEST(MemImageStart, IsASquareOfButtonFace)
{
    App();
    TMemImage m;
    EXPECT_EQ(m.width(), 105);
    EXPECT_EQ(m.height(), 105);
    const QImage& mem = *m.GetMemCanvas()->Image();
    ASSERT_EQ(mem.size(), QSize(105, 105));
    const TColor face = ColorToRGB(clBtnFace);
    // Every 13th pixel is sampled in each direction, and 8 x 13 = 104 reaches the last row and
    // column.
    for (int y = 0; y < 105; y += 13)
        for (int x = 0; x < 105; x += 13)
            ASSERT_EQ(FromQColor(mem.pixelColor(x, y)), face);
    EXPECT_TRUE(SameAsMem(m));
    EXPECT_FALSE(m.RubberBand);
    EXPECT_EQ(m.RBWidth, 1);
    EXPECT_TRUE(m.GetRBEmpty());
}

TEST_F(MemImageTest, SmallMovesLeaveNoBand)
{
    Press(50, 50);
    // A move of 4 in each direction stays within the slack, so no band forms.
    Move(54, 46);
    Release(54, 46);
    EXPECT_TRUE(img.GetRBEmpty());
    EXPECT_TRUE(SameAsMem(img));

    // Out and back within the slack: the band goes again.
    Press(50, 50);
    Move(70, 70);
    EXPECT_FALSE(img.GetRBEmpty());
    // After a band has formed, coming back within the slack empties it again. The inverting pen's
    // second draw leaves the screen identical to memory.
    Move(52, 47);
    Release(52, 47);
    EXPECT_TRUE(img.GetRBEmpty());
    EXPECT_TRUE(SameAsMem(img));
}

TEST_F(MemImageTest, BandIsClampedAndDrawnWithTheInvertingPen)
{
    Press(50, 50);
    // The pointer is clamped: x 200 becomes 105 and y -30 becomes 0, giving the band
    // (50,0,105,50).
    Move(200, -30);
    const TRect r = img.GetRBRect();
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 105);
    EXPECT_EQ(r.bottom, 50);
    // Black under not-xor inverts the white picture; the right edge stays inside.
    EXPECT_EQ(ScreenAt(img, 50, 0), clBlack);
    EXPECT_EQ(ScreenAt(img, 104, 49), clBlack);
    // The inside stays white because the band is drawn with a clear brush.
    EXPECT_EQ(ScreenAt(img, 70, 20), clWhite);
    // Moving on takes the old band off exactly.
    Move(20, 90);
    EXPECT_EQ(ScreenAt(img, 104, 49), clWhite);
    EXPECT_EQ(ScreenAt(img, 20, 50), clBlack);
    const TRect r2 = img.GetRBRect();
    EXPECT_EQ(r2.left, 20);
    EXPECT_EQ(r2.bottom, 90);
}

TEST_F(MemImageTest, ReleasedBandIsRedrawnAfterARepaintAndErased)
{
    bool bandAtMouseUp = false;
    QObject::connect(&img, &TMemImage::OnMouseUp, [&](TMouseButton, TShiftState, int, int) {
        bandAtMouseUp = !img.GetRBEmpty();
    });
    Press(10, 10);
    Move(60, 40);
    Release(60, 40);
    EXPECT_TRUE(bandAtMouseUp);
    // The band (10,10,60,40) is red at its first corner and at (59,39), the last pixel inside.
    EXPECT_EQ(ScreenAt(img, 10, 10), clRed);
    EXPECT_EQ(ScreenAt(img, 59, 39), clRed);

    // ShowMem copies the whole memory picture, which has no band, so the red disappears until
    // Repaint draws the finished band again.
    img.ShowMem(); // something covered the band
    EXPECT_EQ(ScreenAt(img, 10, 10), clWhite);
    img.Repaint();
    EXPECT_EQ(ScreenAt(img, 10, 10), clRed);
    EXPECT_EQ(ScreenAt(img, 30, 10), clRed);
    // (30,10) lies on the top edge and (30,20) inside the hollow band.
    EXPECT_EQ(ScreenAt(img, 30, 20), clWhite);
    // What the widget itself shows.
    EXPECT_EQ(FromQColor(img.grab().toImage().pixelColor(30, 10)), clRed);

    img.RBDestroy(true);
    EXPECT_TRUE(img.GetRBEmpty());
    EXPECT_TRUE(SameAsMem(img));
    // With the band gone, a repaint draws nothing over the memory picture.
    img.Repaint();
    EXPECT_TRUE(SameAsMem(img));
}

TEST_F(MemImageTest, NewPressRemovesTheOldBandAndModifiersStartNone)
{
    img.RBWidth = 3;
    Press(10, 10);
    Move(60, 60);
    Release(60, 60);
    // With RBWidth 3, the pen reaches column 60, one past the band's excluded right edge.
    EXPECT_EQ(ScreenAt(img, 60, 30), clRed); // a wide pen reaches past the right edge
    Press(80, 80, Qt::ShiftModifier);
    EXPECT_FALSE(img.GetRBEmpty()); // Shift+click starts no band and keeps the old one
    Release(80, 80);
    Press(90, 90);
    // A plain press erases the old band, including the margin of the wide pen.
    EXPECT_TRUE(img.GetRBEmpty());
    EXPECT_TRUE(SameAsMem(img));
    Release(90, 90);

    // With the band switched off, a drag leaves no band at all.
    img.RubberBand = false;
    Press(10, 10);
    Move(60, 60);
    Release(60, 60);
    EXPECT_TRUE(img.GetRBEmpty());
}

TEST_F(MemImageTest, ResizingResizesTheBitmap)
{
    int resized = 0;
    QObject::connect(&img, &TMemImage::OnResize, [&] { ++resized; });
    // The widget was never shown, so this depends on SetBounds delivering the resize event itself;
    // OnResize fires once.
    img.SetBounds(0, 0, 200, 150);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(img.GetMemCanvas()->Image()->size(), QSize(200, 150));
    EXPECT_EQ(img.ScreenImage().size(), QSize(200, 150));
    EXPECT_EQ(img.GetMemCanvas()->ClipRect().right, 200);
    // The old picture stays where it was; the program draws the rest.
    EXPECT_EQ(img.GetMemCanvas()->Pixel(10, 10), clWhite);
}

TEST(Canvas, RectanglesEllipsesAndLinesLeaveOutRightAndBottom)
{
    App();
    QImage image(20, 20, QImage::Format_RGB32);
    TCanvas c(&image);
    c.Brush.Color = clWhite;
    c.FillRect(c.ClipRect());
    c.Pen.Color = clBlue;
    c.Brush.Color = clYellow;
    c.Rectangle(2, 2, 10, 8);
    EXPECT_EQ(c.Pixel(2, 2), clBlue);
    // The outline covers (9,7) but not column 10 or row 8, the excluded edges of (2,2,10,8).
    EXPECT_EQ(c.Pixel(9, 7), clBlue);
    EXPECT_EQ(c.Pixel(10, 7), clWhite);
    EXPECT_EQ(c.Pixel(9, 8), clWhite);
    EXPECT_EQ(c.Pixel(5, 5), clYellow);

    c.Brush.Color = clWhite;
    c.FillRect(c.ClipRect());
    c.Brush.Color = clRed;
    // The pen is still the blue set for the rectangle above, so the ellipse gets a blue outline.
    c.Ellipse(0, 0, 10, 10);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(c.Pixel(10, i), clWhite) << i;
        EXPECT_EQ(c.Pixel(i, 10), clWhite) << i;
    }
    EXPECT_EQ(c.Pixel(5, 5), clRed);
    // Either of the two pixels may carry the outline at the right edge, depending on rounding.
    EXPECT_TRUE(c.Pixel(9, 4) == clBlue || c.Pixel(9, 5) == clBlue);

    c.Brush.Color = clWhite;
    c.FillRect(c.ClipRect());
    c.Pen.Color = clGreen;
    c.MoveTo(0, 15);
    c.LineTo(10, 15);
    EXPECT_EQ(c.Pixel(0, 15), clGreen);
    EXPECT_EQ(c.Pixel(9, 15), clGreen);
    EXPECT_EQ(c.Pixel(10, 15), clWhite);
    // The line leaves out its end pixel, but the pen position moves to the end point.
    EXPECT_EQ(c.PenPos, TPoint(10, 15));
}

// Corners may come in any order: every order draws the pixels of the ordered rectangle, with
// the right and bottom edges left out, for rectangles and ellipses alike.
TEST(Canvas, SwappedCornersDrawTheSameFigure)
{
    App();
    struct Corners {
        int x1, y1, x2, y2;
    };
    // The cases reach the image borders, lie flat and shrink down to a 1x1 figure.
    const Corners ordered[] = {
        {2, 3, 14, 11}, {0, 0, 20, 20}, {1, 6, 19, 9}, {5, 5, 7, 6}, {4, 4, 5, 5}};
    for (const bool ellipse : {false, true})
        for (const TPenStyle style : {psSolid, psClear})
            for (const Corners& r : ordered) {
                auto draw = [&](int x1, int y1, int x2, int y2) {
                    QImage image(20, 20, QImage::Format_RGB32);
                    TCanvas c(&image);
                    c.Brush.Color = clWhite;
                    c.FillRect(c.ClipRect());
                    c.Pen.Color = clBlue;
                    c.Pen.Style = style;
                    c.Brush.Color = clYellow;
                    if (ellipse)
                        c.Ellipse(x1, y1, x2, y2);
                    else
                        c.Rectangle(x1, y1, x2, y2);
                    return image;
                };
                const QImage normal = draw(r.x1, r.y1, r.x2, r.y2);
                const std::string what = std::string(ellipse ? "ellipse" : "rectangle") +
                                         (style == psClear ? " without pen " : " ") +
                                         std::to_string(r.x1) + "," + std::to_string(r.y1) + "," +
                                         std::to_string(r.x2) + "," + std::to_string(r.y2);
                // Something is drawn (figures of a pixel or two across may come out empty),
                // and nothing on or past the right and bottom edges.
                if (r.x2 - r.x1 >= 3 && r.y2 - r.y1 >= 3) {
                    EXPECT_NE(normal, draw(0, 0, 0, 0)) << what;
                }
                for (int i = 0; i < 20; ++i) {
                    // An edge at 20 lies outside the 20-pixel image, so it has nothing to check.
                    if (r.x2 < 20) {
                        EXPECT_EQ(FromQColor(normal.pixelColor(r.x2, i)), clWhite) << what;
                    }
                    if (r.y2 < 20) {
                        EXPECT_EQ(FromQColor(normal.pixelColor(i, r.y2)), clWhite) << what;
                    }
                }
                EXPECT_EQ(draw(r.x2, r.y2, r.x1, r.y1), normal) << what << " both swapped";
                EXPECT_EQ(draw(r.x2, r.y1, r.x1, r.y2), normal) << what << " x swapped";
                EXPECT_EQ(draw(r.x1, r.y2, r.x2, r.y1), normal) << what << " y swapped";
            }
}

TEST(Canvas, NotXorTwiceRestoresAndColoursAreBGR)
{
    App();
    QImage image(30, 30, QImage::Format_RGB32);
    TCanvas c(&image);
    c.Brush.Color = 0x336699;
    c.FillRect(c.ClipRect());
    // TColor stores red in its low byte, so 0x336699 is red 0x99, green 0x66 and blue 0x33.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x99, 0x66, 0x33));
    const QImage before = image.copy();
    c.Pen = TPen{0x00FF80, 3, psSolid, pmNotXor};
    c.Brush.Style = bsClear;
    c.Rectangle(3, 4, 25, 20);
    EXPECT_NE(image, before);
    // Drawing the same not-xor rectangle a second time restores every pixel, which is what lets
    // the band be taken off.
    c.Rectangle(3, 4, 25, 20);
    EXPECT_EQ(image, before);

    EXPECT_EQ(ColorToRGB(0x336699), 0x336699);
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x8000000F)), ColorToRGB(clBtnFace));
    EXPECT_EQ(ColorToRGB(clNone), 0xFFFFFF);
    EXPECT_EQ(FromQColor(QGuiApplication::palette().color(QPalette::Button)),
              ColorToRGB(clBtnFace));

    c.SetPixel(1, 1, clRed);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(c.Pixel(1, 1), clRed);
    // A pixel outside the image reads as -1.
    EXPECT_EQ(c.Pixel(-1, 0), -1);
}

TEST(Canvas, TextSizesComeFromTheFont)
{
    App();
    QImage image(200, 40, QImage::Format_RGB32);
    TCanvas c(&image);
    c.Font.Size = 10;
    const TPoint e = c.TextExtent("Velocity");
    EXPECT_GT(e.x, 20);
    EXPECT_GT(e.y, 8);
    EXPECT_EQ(c.TextWidth("Velocity"), e.x);
    c.Brush.Color = clYellow;
    c.TextOut(5, 5, "Velocity");
    // The text box is filled with the brush first, so its top-left pixel has the brush colour.
    EXPECT_EQ(c.Pixel(5, 5), clYellow); // the box is filled before the letters
    // After TextOut, the pen position moves right by the text width and keeps its y.
    EXPECT_EQ(c.PenPos, TPoint(5 + e.x, 5));
}

} // namespace

namespace
{

TEST(WindowPlacement, CreatedFormsGoBesideTheirOwnerInsideTheScreen)
{
    App();
    QWidget owner;
    owner.setGeometry(50, 60, 400, 300);
    owner.show();
    QWidget form(&owner, Qt::Window);
    form.resize(100, 80);
    form.show();
    // The offsets are measured from the owner's frame corner to the form's frame corner.
    ASSERT_TRUE(W_PosCreatedForm(&owner, &form, 10, 20));
    EXPECT_EQ(form.frameGeometry().topLeft(), owner.frameGeometry().topLeft() + QPoint(10, 20));

    ASSERT_TRUE(W_PosCreatedForm(&owner, &form, qvbase::kCentreOffset, 5));
    // The centring offset centres the form horizontally on its owner, within one pixel of
    // rounding.
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - owner.frameGeometry().center().x()), 1);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A position far outside the screen is moved back inside the primary screen: to its right edge
    // and to the top.
    ASSERT_TRUE(W_PosCreatedForm(&owner, &form, 5000, -5000));
    EXPECT_EQ(form.frameGeometry().right(), screen.right());
    EXPECT_EQ(form.frameGeometry().top(), 0);

    // Without an owner, the placement fails.
    EXPECT_FALSE(W_PosCreatedForm(nullptr, &form, 0, 0));
}

} // namespace
