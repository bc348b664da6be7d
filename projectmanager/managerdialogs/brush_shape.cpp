/*
 * Draws a framed swatch filled with its colour and reports a mouse release only if it happens
 * inside the widget; the tag given at construction tells swatches apart.
 */
#include "projectmanager/managerdialogs/brush_shape.h"

#include <QMouseEvent>
#include <QPainter>

TBrushShape::TBrushShape(int tag, QWidget* parent) : QFrame(parent), Tag(tag)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
}

void TBrushShape::SetBrushColor(TColor color)
{
    color_ = color;
    // update() schedules a repaint so the new colour shows.
    update();
}

void TBrushShape::paintEvent(QPaintEvent* e)
{
    {
        // The painter is scoped so it ends before QFrame paints the frame over the fill.
        QPainter p(this);
        p.fillRect(contentsRect(), ToQColor(color_));
    }
    QFrame::paintEvent(e);
}

void TBrushShape::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    QFrame::mouseReleaseEvent(e);
    if (rect().contains(at))
        emit MouseUp(this, e->button(), at.x(), at.y());
}
