/*
 * Sets up the horizon builder's data module by drawing the horizon commands' pictures at run time
 * into the image list it inherits, replacing the slots named in TMurnDM. Picture makes each 16×16
 * transparent, antialiased image with a black pen and then runs the drawing it is given. Horizon
 * draws the shared broken line that the build, refine, boundary-velocity and display pictures
 * begin with.
 */
#include "editors/horizonbuilder/murn_dm.h"

#include <QPainter>

#include <functional>

namespace
{

QImage Picture(const std::function<void(QPainter&)>& draw)
{
    // The fresh image is filled transparent before the pen is set and draw is called, so a drawing
    // only has to paint its own strokes.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    draw(p);
    return img;
}

// A horizon: a broken line through four points.
void Horizon(QPainter& p, QColor colour)
{
    // Draws a 2-pixel line, with no nodes, in the colour given.
    p.setPen(QPen(colour, 2));
    const QPointF pts[] = {{1, 11}, {5, 7}, {10, 10}, {15, 5}};
    p.drawPolyline(pts, 4);
}

} // namespace

TMurnDM::TMurnDM()
{
    // The list's source rows show the source marker; the receiver rows keep picture 56.
    p_imlMain.Replace(kImgListSource, p_imlMain.Picture(imgSource));
    // Five black dots spread over the square stand for the feasible points.
    p_imlMain.Replace(imgHrzFps, Picture([](QPainter& p) {
                          p.setBrush(Qt::black);
                          for (const QPointF c : {QPointF(3, 4), QPointF(8, 9), QPointF(12, 3),
                                                  QPointF(5, 13), QPointF(13, 12)})
                              p.drawEllipse(c, 1.3, 1.3);
                      }));
    p_imlMain.Replace(imgHrzBuild,
                      Picture([](QPainter& p) { Horizon(p, QColor(0xFC, 0xDA, 0x74)); }));
    // A red cross above the middle of the horizon.
    p_imlMain.Replace(imgHrzRefine, Picture([](QPainter& p) {
                          Horizon(p, QColor(0xFC, 0xDA, 0x74));
                          p.setPen(QPen(Qt::red, 1.5));
                          p.drawLine(7, 1, 11, 5);
                          p.drawLine(11, 1, 7, 5);
                      }));
    p_imlMain.Replace(imgHrzUndo, Picture([](QPainter& p) {
                          p.setPen(QPen(Qt::darkBlue, 2));
                          // Qt measures angles in sixteenths of a degree: the arc starts at 90°
                          // and sweeps 200° clockwise, and a filled arrowhead sits at the top
                          // left.
                          p.drawArc(QRectF(3, 4, 10, 9), 90 * 16, -200 * 16);
                          p.setBrush(Qt::darkBlue);
                          p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(7, 1), QPointF(7, 7)}));
                      }));
    // A green horizon with a black V above its left end.
    p_imlMain.Replace(imgHrzVbnd, Picture([](QPainter& p) {
                          Horizon(p, Qt::darkGreen);
                          p.setPen(QPen(Qt::black, 1.5));
                          p.drawLine(2, 1, 5, 6);
                          p.drawLine(5, 6, 8, 1);
                      }));
    // The green horizon inside a square frame.
    p_imlMain.Replace(imgHrzVbShow, Picture([](QPainter& p) {
                          p.drawRect(1, 1, 14, 14);
                          Horizon(p, Qt::darkGreen);
                      }));
}
