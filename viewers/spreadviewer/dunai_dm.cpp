/*
 * Fills the spread viewer's picture list. First it pads the list with blank images of the list's
 * own size up to imgSRSources. Then it appends seven drawn pictures in the enum's order. Marker
 * paints a triangle, pointing down or up, ListPicture paints three list rows, and DrawPicture
 * paints a circle and a square.
 */
#include "viewers/spreadviewer/dunai_dm.h"

#include <QPainter>
#include <QPolygonF>

namespace
{

// A source is a red triangle on its tip, a receiver a blue triangle on its base, as the
// viewer draws them.
QImage Marker(QColor fill, bool onTip, QColor border = Qt::black)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // On its tip, the flat side is at y = 3 and the point at y = 14. Otherwise the point is at y =
    // 2 and the base at y = 13.
    const QPolygonF t = onTip ? QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(8, 14)})
                              : QPolygonF({QPointF(8, 2), QPointF(14, 13), QPointF(2, 13)});
    p.drawPolygon(t);
    return img;
}

QImage ListPicture()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    // y takes the values 3, 8 and 13: three rows, each a small square and a line.
    for (int y = 3; y <= 13; y += 5) {
        p.fillRect(2, y - 1, 3, 3, Qt::darkRed);
        p.drawLine(7, y, 14, y);
    }
    return img;
}

QImage DrawPicture()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::yellow);
    p.drawEllipse(QPointF(5, 11), 3, 3);
    p.setBrush(Qt::green);
    p.drawRect(9, 3, 5, 5);
    return img;
}

} // namespace

TDunaiDM::TDunaiDM()
{
    QImage blank(p_imlMain.Width(), p_imlMain.Height(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    // Each Add appends at index Count. Padding up to 56 therefore makes the pictures below land on
    // 56 to 62, as the enum numbers them.
    while (p_imlMain.Count() < imgSRSources)
        p_imlMain.Add(blank);
    p_imlMain.Add(Marker(QColor(0xFF, 0x80, 0x80), true));
    p_imlMain.Add(Marker(QColor(0x80, 0x80, 0x80), false));
    p_imlMain.Add(ListPicture());
    p_imlMain.Add(DrawPicture());
    p_imlMain.Add(Marker(QColor(0xFF, 0x80, 0x80), true));
    // imgSourceMarked differs from imgSource only by its full red fill and red border.
    p_imlMain.Add(Marker(QColor(0xFF, 0x00, 0x00), true, Qt::red));
    p_imlMain.Add(Marker(QColor(0x80, 0x80, 0x80), false));
}
