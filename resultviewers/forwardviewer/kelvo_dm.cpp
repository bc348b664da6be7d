#include "resultviewers/forwardviewer/kelvo_dm.h"

#include "model/quasigrid/equasigrid.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace
{

const QColor kInk(40, 40, 40);
const QColor kRay(30, 90, 210);
const QColor kSource(210, 40, 30);
const QColor kReceiver(20, 130, 50);
// Coverage from few to many rays, as the cells of a coverage display.
const QColor kCoverage[3] = {QColor(255, 236, 150), QColor(250, 160, 50), QColor(210, 50, 30)};

// A picture of the list's size drawn on a transparent ground; the drawing speaks in 16 by 16.
template <class Draw> QImage Drawn(int width, int height, Draw draw)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(width / 16.0, height / 16.0);
    draw(p);
    return image;
}

QPen Pen(const QColor& colour, qreal width = 1.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A magnifying glass with a minus: a zoom out of the TX view.
void Lens(QPainter& p)
{
    p.setPen(Pen(QColor(120, 80, 40), 2.5));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
    p.setPen(Pen(kInk, 1.5));
    p.setBrush(QColor(215, 235, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 4.75, 4.75);
    p.setPen(Pen(kInk, 1.6));
    p.drawLine(QPointF(4.2, 6.5), QPointF(8.8, 6.5));
}

// Corner marks of the whole picture but the lens's handle: all the way out.
void Corners(QPainter& p)
{
    p.setPen(Pen(kRay, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(0.6, 4), QPointF(0.6, 0.6), QPointF(4, 0.6)}));
    p.drawPolyline(QPolygonF({QPointF(12, 0.6), QPointF(15.4, 0.6), QPointF(15.4, 4)}));
    p.drawPolyline(QPolygonF({QPointF(0.6, 12), QPointF(0.6, 15.4), QPointF(4, 15.4)}));
}

// Cells of the model as a grid of 3 by 3; `fill` gives a cell's colour (invalid: white).
template <class Fill> void Cells(QPainter& p, Fill fill)
{
    constexpr qreal side = 14.0 / 3.0;
    p.setPen(Pen(QColor(110, 110, 110), 0.8));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QColor colour = fill(r, c);
            p.setBrush(colour.isValid() ? colour : QColor(Qt::white));
            p.drawRect(QRectF(1 + c * side, 1 + r * side, side, side));
        }
}

QColor CoverageOf(int r, int c)
{
    static const int level[3][3] = {{0, 1, 2}, {1, 2, 1}, {0, 1, 0}};
    return kCoverage[level[r][c]];
}

// A ray bending down through the cells and back to the surface.
void Ray(QPainter& p, QPointF from, QPointF deepest, QPointF to)
{
    QPainterPath path(from);
    path.quadTo(deepest, to);
    p.setPen(Pen(kRay, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A small padlock in the lower right corner: velocity held fixed.
void Lock(QPainter& p)
{
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9.6, 6.6, 4.8, 5.6), 0, 180 * 16);
    p.drawLine(QPointF(9.6, 9.4), QPointF(9.6, 10));
    p.drawLine(QPointF(14.4, 9.4), QPointF(14.4, 10));
    p.setBrush(QColor(235, 180, 30));
    p.drawRoundedRect(QRectF(8.5, 10, 7, 5.5), 1, 1);
}

} // namespace

TKelvoDM::TKelvoDM()
{
    const int w = p_imlMain.Width();
    const int h = p_imlMain.Height();
    // imgTXZoomOutStep, imgTXZoomOut.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) { Lens(p); }));
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        Corners(p);
        Lens(p);
    }));
    // imgTXPanel: the window with its TX band (a travel-time curve) above the model.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setPen(Pen(kInk, 1));
        p.setBrush(QColor(210, 230, 250));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(QColor(255, 250, 215));
        p.drawRect(QRectF(1.5, 1.5, 13, 6));
        p.setPen(Pen(kSource, 1.3));
        p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(6, 5.5), QPointF(8, 6)}));
        p.setPen(Pen(kRay, 1.3));
        p.drawPolyline(QPolygonF({QPointF(8, 6), QPointF(10, 5.5), QPointF(13, 3)}));
        p.setPen(Pen(QColor(120, 150, 190), 0.8));
        p.drawLine(QPointF(6, 7.5), QPointF(6, 14.5));
        p.drawLine(QPointF(10, 7.5), QPointF(10, 14.5));
        p.drawLine(QPointF(1.5, 11), QPointF(14.5, 11));
    }));
    // imgRaySample: rays from a source to receivers on the surface.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setPen(Pen(QColor(120, 90, 60), 1));
        p.drawLine(QPointF(0.5, 3.5), QPointF(15.5, 3.5));
        Ray(p, QPointF(3, 3.5), QPointF(5.5, 11), QPointF(8.5, 3.5));
        Ray(p, QPointF(3, 3.5), QPointF(7.5, 20), QPointF(13.5, 3.5));
        p.setPen(Pen(kSource.darker(130), 0.8));
        p.setBrush(kSource);
        p.drawEllipse(QPointF(3, 3.5), 2.4, 2.4);
        p.setPen(Pen(kReceiver.darker(130), 0.8));
        p.setBrush(kReceiver);
        for (qreal x : {8.5, 13.5})
            p.drawPolygon(
                QPolygonF({QPointF(x - 2.2, 0.8), QPointF(x + 2.2, 0.8), QPointF(x, 4.4)}));
    }));
    // imgErrorStats: a sum sign.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setPen(Pen(QColor(20, 60, 150), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(
            QPolygonF({QPointF(12.5, 4), QPointF(12.5, 2), QPointF(3.5, 2), QPointF(8.5, 8),
                       QPointF(3.5, 14), QPointF(12.5, 14), QPointF(12.5, 12)}));
    }));
    // imgErrorDistr: a histogram.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setPen(Pen(kInk, 0.9));
        p.setBrush(QColor(250, 160, 50));
        const qreal tops[4] = {10.5, 4.5, 2, 8};
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(1.5 + i * 3.3, tops[i], 3.3, 14.5 - tops[i]));
        p.setPen(Pen(kInk, 1.2));
        p.drawLine(QPointF(0.5, 14.8), QPointF(15.5, 14.8));
    }));
    // imgComputeRC: a ray through the cells, still to be counted.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        Cells(p, [](int, int) { return QColor(); });
        Ray(p, QPointF(1, 1.5), QPointF(8, 22), QPointF(15, 1.5));
        Ray(p, QPointF(1, 1.5), QPointF(5, 12), QPointF(9.5, 1.5));
    }));
    // imgViewRC: cells coloured by their coverage.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) { Cells(p, CoverageOf); }));
    // imgHideRC: the coloured cells faded and struck out.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setOpacity(0.45);
        Cells(p, CoverageOf);
        p.setOpacity(1);
        p.setPen(Pen(QColor(200, 0, 0), 2.2));
        p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }));
    // imgRCHint: the pointer over coloured cells.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setOpacity(0.7);
        Cells(p, CoverageOf);
        p.setOpacity(1);
        p.setPen(Pen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(
            QPolygonF({QPointF(5, 3), QPointF(5, 14), QPointF(7.6, 11.5), QPointF(9.6, 15.4),
                       QPointF(11.4, 14.5), QPointF(9.4, 10.6), QPointF(12.8, 10.4)}));
    }));
    // imgFixShow: cells with their velocity fixed, marked, and the lock.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        Cells(p, [](int r, int c) {
            return (r == 0 && c == 1) || (r == 1 && c == 0) ? QColor(70, 110, 170) : QColor();
        });
        Lock(p);
    }));
    // imgFixList: a list with the lock.
    p_imlMain.Add(Drawn(w, h, [](QPainter& p) {
        p.setPen(Pen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 0.5, 11, 15));
        for (int i = 0; i < 4; ++i) {
            const qreal y = 3 + i * 3;
            p.setPen(Pen(QColor(70, 110, 170), 1.6));
            p.drawLine(QPointF(3.5, y), QPointF(4.5, y));
            p.setPen(Pen(kInk, 1));
            p.drawLine(QPointF(6, y), QPointF(i < 2 ? 10.5 : 7.5, y));
        }
        Lock(p);
    }));
}

bool TKelvoDM::OpenTables()
{
    Attach(Project, Model);
    return TKelvoData::OpenTables();
}
