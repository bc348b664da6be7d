/*
 * TColorSwatch paints its colour, or the button face when it has none, lighter when disabled, and
 * emits Clicked on a left release inside it. ChooseShapeColor opens the colour question for a
 * swatch and stores the answer.
 */
#include "display/gridmanager/color_shape.h"

#include "platform/os/messages.h"

#include <QMouseEvent>
#include <QPainter>

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setMinimumSize(16, 16);
}

void TColorSwatch::SetColor(std::optional<TColor> color)
{
    color_ = color;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        const QColor fill = color_ ? ToQColor(*color_) : palette().color(QPalette::Button);
        p.fillRect(contentsRect(), isEnabled() ? fill : fill.lighter(130));
    }
    QFrame::paintEvent(e);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the swatch does not count, so dragging away cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Clicked();
    QFrame::mouseReleaseEvent(e);
}

bool ChooseShapeColor(TColorSwatch* shape, const std::string& title)
{
    if (!shape)
        return false;
    // A swatch without a colour starts the question from 0.
    const auto old = static_cast<std::uint32_t>(ColorToRGB(shape->Color().value_or(0)));
    const auto chosen = qvos::AskColor(old, {old}, title);
    if (!chosen)
        return false;
    shape->SetColor(static_cast<TColor>(*chosen));
    return true;
}
