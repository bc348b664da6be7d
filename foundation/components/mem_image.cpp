/*
 * Implements a widget with two RGB32 pictures: a memory bitmap the program draws into, and a
 * screen picture that paintEvent copies to the widget. ShowMem copies memory to screen and asks
 * for an update of that area. Paint, run at once or on the next paint after Invalidate, rebuilds
 * the whole screen picture from memory and redraws a finished band. The rubber band follows the
 * mouse handlers. A left press with no modifiers anchors it and sets an inverting pen. Each move
 * draws the old band again to take it off and then draws the new one. Release redraws it once in
 * RBDrawColor with the copy pen.
 */
#include "foundation/components/mem_image.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int kDefaultSide = 105;
// The pointer must leave the anchor by more than this in x or y before a band appears.
constexpr int kBandSlack = 4;

TMouseButton ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        // Any other button, including none, is reported as the left button.
        return mbLeft;
    }
}

void CopyPart(QImage& to, const QImage& from, const QRect& r)
{
    // The rectangle is normalised and clipped to both images, so corners in any order or outside
    // the pictures are allowed; nothing is drawn when the overlap is empty.
    const QRect part = r.normalized() & to.rect() & from.rect();
    if (part.isEmpty())
        return;
    QPainter p(&to);
    // Source mode copies the pixels as they are, with no blending.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(part.topLeft(), from, part);
}

QImage NewBitmap(const QSize& size)
{
    // The size is kept at no less than 1x1, so the bitmap never comes out null for a zero-sized
    // widget.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(ToQColor(clBtnFace));
    return img;
}

} // namespace

// The canvases point at the two image members. Later assignments to mem_ and screen_ replace their
// contents in place, so the canvases stay attached.
TMemImage::TMemImage(QWidget* parent) : QWidget(parent), memCanvas_(&mem_), screenCanvas_(&screen_)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    mem_ = NewBitmap(QSize(kDefaultSide, kDefaultSide));
    screen_ = mem_.copy();
    // Drawing on the screen canvas schedules a repaint, so it shows without a ShowMem.
    screenCanvas_.OnChange = [this] { update(); };
    resize(kDefaultSide, kDefaultSide);
}

void TMemImage::ShowMem()
{
    ShowMem(TRect(0, 0, mem_.width(), mem_.height()));
}

void TMemImage::ShowMem(const TRect& r)
{
    showing_ = true;
    CopyPart(screen_, mem_, ToQRect(r));
    showing_ = false;
    // Only the copied area is scheduled for repainting.
    update(ToQRect(r).normalized());
}

void TMemImage::CopyToMem()
{
    CopyToMem(TRect(0, 0, screen_.width(), screen_.height()));
}

void TMemImage::CopyToMem(const TRect& r)
{
    showing_ = true;
    // Nothing is scheduled here, since the picture on the screen does not change.
    CopyPart(mem_, screen_, ToQRect(r));
    showing_ = false;
}

void TMemImage::Clear(TColor color)
{
    // Only the memory bitmap changes; the screen shows it after ShowMem or Paint.
    mem_.fill(ToQColor(color));
}

void TMemImage::DrawBand()
{
    screenCanvas_.Brush.Style = bsClear;
    // The band is hollow and drawn with whatever pen is current. With the not-xor pen, a second
    // identical draw restores the pixels beneath.
    screenCanvas_.Rectangle(band_);
}

void TMemImage::RBDestroy(bool erase)
{
    if (GetRBEmpty())
        return;
    if (erase) {
        const int w = RBWidth;
        // The area is widened by the pen width on every side, since a wide pen reaches past the
        // band's edges. With width 3, a band of (10,10,60,60) restores (7,7,63,63).
        ShowMem(TRect(band_.left - w, band_.top - w, band_.right + w, band_.bottom + w));
    }
    band_ = TRect();
}

void TMemImage::RBDrawTo(const TPoint& p)
{
    // The slack is measured on the unclamped pointer, before it is limited to the widget.
    const bool moved =
        std::abs(p.x - anchor_.x) > kBandSlack || std::abs(p.y - anchor_.y) > kBandSlack;
    if (GetRBEmpty() && !moved)
        return;
    // The upper bound is the width itself because a band's right and bottom edges are excluded. A
    // pointer at x 200 on a 105-wide control gives a right edge of 105.
    const int x = std::clamp(p.x, 0, width());
    const int y = std::clamp(p.y, 0, height());
    if (!GetRBEmpty())
        DrawBand(); // the inverting pen takes the old band off
    if (!moved) {
        // Back within the slack, the band shrinks to the anchor point, which makes it empty.
        band_ = TRect(anchor_.x, anchor_.y, anchor_.x, anchor_.y);
        return;
    }
    band_ = TRect(std::min(anchor_.x, x), std::min(anchor_.y, y), std::max(anchor_.x, x),
                  std::max(anchor_.y, y));
    DrawBand();
}

void TMemImage::RBDrawFinally()
{
    if (GetRBEmpty())
        return;
    // Switches to the copy pen in the final colour and draws over the inverted band once. From
    // then on Paint redraws it.
    screenCanvas_.Pen.Mode = pmCopy;
    screenCanvas_.Pen.Color = RBDrawColor;
    DrawBand();
    finalDrawn_ = true;
}

void TMemImage::Paint()
{
    paintPending_ = false;
    screen_ = mem_.copy();
    // A band still being dragged is not redrawn here; only a released band survives a repaint.
    if (!GetRBEmpty() && finalDrawn_) {
        screenCanvas_.Pen = TPen{RBDrawColor, RBWidth, psSolid, pmCopy};
        DrawBand();
    }
}

void TMemImage::Repaint()
{
    Paint();
    repaint();
}

void TMemImage::Invalidate()
{
    paintPending_ = true;
    update();
}

void TMemImage::SetBounds(int left, int top, int width, int height)
{
    const QSize old = size();
    setGeometry(left, top, width, height);
    // A hidden widget gets its resize event only when shown; the bitmap follows at once.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent e(size(), old);
        QCoreApplication::sendEvent(this, &e);
    }
}

void TMemImage::paintEvent(QPaintEvent*)
{
    if (paintPending_)
        Paint();
    QPainter p(this);
    p.drawImage(0, 0, screen_);
}

void TMemImage::ResizeBitmaps(const QSize& size)
{
    // The comparison uses the same 1x1 floor as NewBitmap, so an unchanged or zero size keeps the
    // current bitmap.
    if (size.expandedTo(QSize(1, 1)) == mem_.size())
        return;
    // The old picture stays at the top left until the program draws the new one.
    QImage bigger = NewBitmap(size);
    // Clipped by CopyPart, so a smaller bitmap keeps just the top-left part of the old picture.
    CopyPart(bigger, mem_, mem_.rect());
    mem_ = bigger;
}

void TMemImage::resizeEvent(QResizeEvent* e)
{
    ResizeBitmaps(e->size());
    // The screen picture is rebuilt at the new size before OnResize, so handlers drawing into
    // memory find both pictures sized.
    Paint();
    emit OnResize();
    QWidget::resizeEvent(e);
}

void TMemImage::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Only a left press can become a click on release.
    pressed_ = e->button() == Qt::LeftButton;
    emit OnMouseDown(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), pos.x(),
                     pos.y());
    // A band starts only with the left button alone and no modifiers. A Shift press emits
    // OnMouseDown but keeps the old band.
    if (RubberBand && e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier &&
        !showing_) {
        // Any earlier band is erased from the screen before the new anchor is set.
        RBDestroy(true);
        dragging_ = true;
        finalDrawn_ = false;
        anchor_ = TPoint(pos.x(), pos.y());
        band_ = TRect(anchor_.x, anchor_.y, anchor_.x, anchor_.y);
        screenCanvas_.Pen = TPen{RBMoveColor, RBWidth, psSolid, pmNotXor};
        screenCanvas_.Brush.Style = bsClear;
    }
}

void TMemImage::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (dragging_ && !showing_)
        RBDrawTo(TPoint(pos.x(), pos.y()));
    emit OnMouseMove(ShiftStateOf(e->modifiers(), e->buttons()), pos.x(), pos.y());
}

void TMemImage::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (dragging_) {
        // The final draw happens before OnMouseUp, so handlers of that signal still see the band.
        if (RubberBand && !GetRBEmpty())
            RBDrawFinally();
        dragging_ = false;
    }
    emit OnMouseUp(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), pos.x(),
                   pos.y());
    // A click needs the release inside the control after a left press; pressed_ is cleared so one
    // press gives at most one click.
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(pos)) {
        pressed_ = false;
        emit OnClick();
    }
}

void TMemImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    emit OnDblClick();
    // A double click also emits OnMouseDown, marked with ssDouble, after OnDblClick.
    emit OnMouseDown(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()) | ssDouble,
                     pos.x(), pos.y());
}
