// The pointer hint and the marker image over a plot.
#include "outside/pointerhints/ptrhints.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <memory>

namespace
{

// A label filled with one colour and no parent yet, so that a pixel read from a grab tells whether
// the marker is drawn there. Init later makes it a child of the surface, which deletes it.
QLabel* Marker(QSize size, QColor color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    return label;
}

} // namespace

TEST(PointerHint, ShowsTextOrNumberAtThePointPlusTheDistance)
{
    qvuitest::App();
    QWidget window;
    // A window away from the screen's origin makes client and global coordinates differ, so the
    // position check below tells them apart.
    window.setGeometry(60, 70, 400, 300);
    window.show();

    TCPtrHint hint;
    hint.MoveTo(QPoint(40, 50), 7); // no parent yet: nothing
    EXPECT_EQ(hint.Window(), nullptr);
    EXPECT_FALSE(hint.IsShown());

    hint.SetParent(&window);
    const struct {
        int distance;
        QPoint point;
        QString text; // empty: the number 7
        QString shown;
    } cases[] = {
        {hint.GetDistance(), QPoint(40, 50), "", "7"},
        {30, QPoint(40, 50), "", "7"},
        {30, QPoint(120, 90), "S 12", "S 12"},
        {0, QPoint(5, 6), "", "7"},
    };
    // Each case sets the distance first. The expected top-left is the point moved by the distance
    // across and down, then mapped to global: (40, 50) with 30 gives client (70, 80).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        hint.SetDistance(c.distance);
        // An empty text selects the int overload, which shows 7 as its decimal text.
        if (c.text.isEmpty())
            hint.MoveTo(c.point, 7);
        else
            hint.MoveTo(c.point, c.text);
        ASSERT_TRUE(hint.IsShown());
        EXPECT_EQ(hint.Window()->text(), c.shown);
        EXPECT_EQ(hint.Window()->pos(),
                  window.mapToGlobal(c.point + QPoint(c.distance, c.distance)));
        // Hiding after each case makes every following MoveTo show the hint again, not only the
        // first.
        hint.MoveTo();
        EXPECT_FALSE(hint.IsShown());
    }
    // It stays until moved or hidden: no hide delay of its own.
    EXPECT_EQ(hint.Window()->style().hideMs, 0);
}

TEST(PointerHint, GoesWithItsParent)
{
    qvuitest::App();
    TCPtrHint hint;
    auto window = std::make_unique<QWidget>();
    window->show();
    hint.SetParent(window.get());
    hint.MoveTo(QPoint(10, 10), 3);
    ASSERT_TRUE(hint.IsShown());
    // Destroying the window takes the hint window with it. The hint's QPointer then reads null,
    // and the calls below skip the deleted widget.
    window.reset();
    EXPECT_EQ(hint.Window(), nullptr);
    EXPECT_FALSE(hint.IsShown());
    hint.MoveTo(QPoint(10, 10), 4); // harmless
    hint.MoveTo();
}

TEST(PointerImage, PlacesKindsZeroAndOneAndHides)
{
    qvuitest::App();
    QWidget surface;
    surface.setGeometry(60, 70, 300, 200);
    // An opaque white background makes a grab white wherever the marker is not.
    surface.setAutoFillBackground(true);
    surface.setPalette(QPalette(Qt::white));
    surface.show();
    QLabel* picture = Marker(QSize(16, 12), Qt::red);

    // The rectangles follow from the 16 x 12 picture: centred at (100, 60) subtracts (8, 6) to
    // give (92, 54), and centred at (8, 6) lands on the corner (0, 0).
    const struct {
        int kind;
        QPoint point;
        QRect placed;
    } cases[] = {
        {TCPtrImage::kCentred, QPoint(100, 60), QRect(92, 54, 16, 12)},
        {TCPtrImage::kTopLeft, QPoint(100, 60), QRect(100, 60, 16, 12)},
        {TCPtrImage::kCentred, QPoint(8, 6), QRect(0, 0, 16, 12)},
        {TCPtrImage::kTopLeft, QPoint(250, 150), QRect(250, 150, 16, 12)},
    };
    TCPtrImage marker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Init is repeated on the same picture each case. It sets the kind anew and hides the
        // picture again, which the IsShown check after it relies on.
        marker.Init(picture, &surface, c.kind, "Fixed cell");
        EXPECT_EQ(picture->parentWidget(), &surface);
        EXPECT_EQ(picture->toolTip(), "Fixed cell");
        EXPECT_FALSE(marker.IsShown());
        marker.MoveTo(c.point);
        ASSERT_TRUE(marker.IsShown());
        EXPECT_EQ(picture->geometry(), c.placed);
        // Drawn there on the surface, and nowhere beside it.
        const QImage image = surface.grab().toImage();
        EXPECT_EQ(image.pixelColor(c.placed.topLeft()), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(c.placed.bottomRight()), QColor(Qt::red));
        // A picture on the left edge has no surface pixel left of it, so that check is skipped
        // there.
        if (c.placed.left() > 0) {
            EXPECT_EQ(image.pixelColor(c.placed.topLeft() - QPoint(1, 0)), QColor(Qt::white));
        }
        // One pixel past the bottom-right corner shows background, so the picture is drawn no
        // larger than its geometry.
        EXPECT_EQ(image.pixelColor(c.placed.bottomRight() + QPoint(1, 1)), QColor(Qt::white));
        marker.MoveTo();
        EXPECT_FALSE(marker.IsShown());
        // Once the picture is hidden, the surface draws its own background in that place.
        EXPECT_EQ(surface.grab().toImage().pixelColor(c.placed.topLeft()), QColor(Qt::white));
    }
}

TEST(PointerImage, RepaintKeepsThePictureOnTop)
{
    qvuitest::App();
    QWidget surface;
    surface.setGeometry(60, 70, 300, 200);
    surface.show();
    QLabel* picture = Marker(QSize(15, 11), Qt::blue);
    TCPtrImage marker;
    marker.Init(picture, &surface, TCPtrImage::kCentred, "");
    marker.MoveTo(QPoint(50, 40));
    EXPECT_EQ(picture->geometry(), QRect(43, 35, 15, 11));
    // Something the surface shows later covers the place; the repaint brings the picture back.
    auto* cover = new QWidget(&surface);
    cover->setGeometry(0, 0, 300, 200);
    cover->show();
    // A child created later stacks above the earlier ones, so childAt finds the cover at the
    // marker's point.
    EXPECT_EQ(surface.childAt(50, 40), cover);
    marker.RepaintImage();
    EXPECT_EQ(surface.childAt(50, 40), picture);
    // A hidden picture stays hidden.
    marker.MoveTo();
    // RepaintImage returns early on a hidden picture instead of raising it.
    marker.RepaintImage();
    EXPECT_FALSE(marker.IsShown());
}
