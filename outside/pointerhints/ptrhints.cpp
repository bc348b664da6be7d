/*
 * Places a hint window and a marker picture at points of a parent widget. Both hold QPointer
 * handles, so a widget destroyed elsewhere reads as null and the methods then skip it. Only the
 * hint deletes the widget it holds.
 */
#include "outside/pointerhints/ptrhints.h"

TCPtrHint::~TCPtrHint()
{
    // A window already destroyed along with its parent reads as null here, and deleting null does
    // nothing.
    delete window_.data();
}

void TCPtrHint::SetParent(QWidget* window)
{
    // The same live parent keeps the existing window and its state instead of making a new one.
    if (window == parent_ && window_)
        return;
    delete window_.data();
    parent_ = window;
    if (!window)
        return;
    window_ = new qvui::HintWindow(window);
    // Shown and hidden only by the owner's calls, as wide as the text needs.
    window_->setStyle({0, 0, 0, qvui::kDefaultHintColor});
}

void TCPtrHint::MoveTo(QPoint point, const QString& text)
{
    if (!window_ || !parent_)
        return;
    window_->showAt(parent_, point + QPoint(distance_, distance_), text);
}

void TCPtrHint::MoveTo(QPoint point, int number)
{
    MoveTo(point, QString::number(number));
}

void TCPtrHint::MoveTo()
{
    if (window_)
        window_->hideHint();
}

bool TCPtrHint::IsShown() const
{
    return window_ && window_->isVisible();
}

void TCPtrImage::Init(QWidget* picture, QWidget* parent, int positionKind, const QString& hint)
{
    picture_ = picture;
    kind_ = positionKind;
    if (!picture)
        return;
    if (parent && picture->parentWidget() != parent)
        picture->setParent(parent);
    if (!picture->testAttribute(Qt::WA_Resized) && picture->sizeHint().isValid())
        picture->resize(picture->sizeHint());
    picture->setToolTip(hint);
    picture->hide();
}

void TCPtrImage::MoveTo(QPoint point)
{
    if (!picture_)
        return;
    const QSize size = picture_->size();
    // Halves round down: a centred 16 x 12 picture at (100, 60) goes to (92, 54), and a 15 x 11
    // one at (50, 40) goes to (43, 35).
    picture_->move(kind_ == kTopLeft ? point : point - QPoint(size.width() / 2, size.height() / 2));
    picture_->show();
    picture_->raise();
}

void TCPtrImage::MoveTo()
{
    if (picture_)
        picture_->hide();
}

void TCPtrImage::RepaintImage()
{
    if (!picture_ || picture_->isHidden())
        return;
    picture_->raise();
    picture_->update();
}

bool TCPtrImage::IsShown() const
{
    return picture_ && !picture_->isHidden();
}
