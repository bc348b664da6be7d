/*
 * Shows per-control hints in one shared frameless window instead of Qt's tooltip. SetHintStyle and
 * SetHintHandler attach a ControlHints child object that filters the control's events: a tooltip
 * request builds a HintRequest, lets the handler change or refuse it, and passes it to ShowHint;
 * mouse moves restart a re-show timer; leaving, clicks, wheel, keys and hiding close the hint.
 * ShowHint creates the window on first use, applies the style and calls showAt, which lays the
 * text out to size the window, keeps it on the screen and starts the hide timer. Painting lays the
 * text out again at the window's current width.
 */
#include "platform/ui/hint_window.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qvui
{

namespace
{

// Frame and space between the frame and the text, in pixels.
constexpr int kFrame = 1;
// The padding counts the frame, so the text starts 3 pixels inside the window's edge.
constexpr int kPad = kFrame + 2;
// A new hint stands about a pointer's height below the pointer.
constexpr int kBelowPointer = 20;

QColor ColorOf(std::uint32_t bgr)
{
    // Red is the lowest byte: 0x00FF0000 gives blue 255, red and green 0.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Lays the text out in lines of at most `width` pixels, breaking between words where it can
// and inside a word too long for a line; returns the extent of the lines.
QSize LayOutText(QTextLayout& layout, const QString& text, int width)
{
    QString t = text;
    // Pairs go first, so that "\r\n" becomes one line break and leaves no stray '\r'.
    t.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    t.replace(QChar('\n'), QChar::LineSeparator);
    layout.setText(t);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Each line may use the full width, but the widest natural width is returned, so a short
        // text gets a narrow window.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(y)));
}

// QPointer turns null once the window is deleted, so Shared creates a new one and HideFor and
// HideHint skip it.
QPointer<HintWindow> g_window;

HintWindow* Shared()
{
    if (!g_window) {
        g_window = new HintWindow();
        // The window has no parent; it goes when the application does.
        qAddPostRoutine([] { delete g_window.data(); });
    }
    return g_window;
}

void HideFor(const QWidget* control)
{
    // Only this control's visible hint is hidden; another control's hint stays.
    if (g_window && g_window->isVisible() && g_window->control() == control)
        g_window->hideHint();
}

// A control's hint settings, kept as a child object of the control so that they go with it.
class ControlHints : public QObject
{
  public:
    explicit ControlHints(QWidget* control) : QObject(control), control_(control)
    {
        control->installEventFilter(this);
        // Without tracking, moves with no button held would not arrive for the re-show timer.
        control->setMouseTracking(true);
        reshow_.setSingleShot(true);
        connect(&reshow_, &QTimer::timeout, this, [this] { ask(lastPointer_); });
    }

    static ControlHints* Of(const QWidget* control)
    {
        // Only direct children are searched, and Ensure adds one only when none is found, so these
        // functions give a control at most one.
        for (QObject* child : control->children())
            if (auto* hints = dynamic_cast<ControlHints*>(child))
                return hints;
        return nullptr;
    }
    static ControlHints* Ensure(QWidget* control)
    {
        ControlHints* hints = Of(control);
        return hints ? hints : new ControlHints(control);
    }

    HintStyle style;
    HintHandler handler;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != control_)
            return false;
        switch (e->type()) {
        case QEvent::ToolTip:
            ask(static_cast<QHelpEvent*>(e)->pos());
            return true; // never Qt's tooltip as well
        case QEvent::MouseMove:
            // The window's style is the one the last shown hint used, handler changes included.
            // Each move restarts the single-shot timer, so several moves within the delay lead to
            // one ask.
            if (g_window && g_window->isVisible() && g_window->control() == control_ &&
                g_window->style().reshowMs > 0) {
                lastPointer_ = static_cast<QMouseEvent*>(e)->position().toPoint();
                reshow_.start(g_window->style().reshowMs);
            }
            return false;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Hide:
            // A pending re-show is stopped so that a hint just hidden does not come back.
            reshow_.stop();
            HideFor(control_);
            return false;
        default:
            return false;
        }
    }

  private:
    void ask(QPoint pointer)
    {
        // Pointer (10, 12) gives a first position of (10, 32).
        HintRequest hint{pointer + QPoint(0, kBelowPointer), pointer, control_->toolTip(), style};
        if ((handler && !handler(control_, hint)) || hint.text.isEmpty()) {
            HideFor(control_);
            return;
        }
        ShowHint(control_, hint.pos, hint.text, hint.style);
    }

    QWidget* control_;
    QTimer reshow_;
    QPoint lastPointer_;
};

} // namespace

HintWindow::HintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideTimer_.setSingleShot(true);
    hideTimer_.setTimerType(Qt::PreciseTimer); // a coarse timer may hide the hint early
    connect(&hideTimer_, &QTimer::timeout, this, &HintWindow::hideHint);
}

void HintWindow::setStyle(const HintStyle& style)
{
    style_ = style;
    if (isVisible()) {
        // A hidden window is not resized here; the next showAt lays it out.
        resize(layOut(style_.maxWidth));
        update();
    }
}

QSize HintWindow::layOut(int maxWidth)
{
    QScreen* s = control_ ? control_->screen() : screen();
    const int width = maxWidth > 0 ? maxWidth : (s ? s->geometry().width() : 1024);
    QTextLayout layout(QString(), font());
    // With maxWidth 120 the text gets 114 pixels, never less than 1.
    const QSize text = LayOutText(layout, text_, std::max(1, width - 2 * kPad));
    lineCount_ = layout.lineCount();
    return QSize(std::min(width, text.width() + 2 * kPad), text.height() + 2 * kPad);
}

void HintWindow::showAt(QWidget* control, QPoint at, const QString& text)
{
    if (text.isEmpty()) {
        hideHint();
        return;
    }
    text_ = text;
    control_ = control;
    const QSize size = layOut(style_.maxWidth);
    QPoint pos = control ? control->mapToGlobal(at) : at;
    // Kept on the screen, as tooltips are.
    if (QScreen* s = control ? control->screen() : screen()) {
        const QRect area = s->availableGeometry();
        // The right edge is kept inside the area; a hint wider than the area keeps its left edge
        // there. With an area from 0 to 1919, width 200 and x 1800, x becomes 1720.
        pos.setX(std::max(area.left(), std::min(pos.x(), area.right() + 1 - size.width())));
        pos.setY(std::max(area.top(), std::min(pos.y(), area.bottom() + 1 - size.height())));
    }
    setGeometry(QRect(pos, size));
    show();
    raise();
    update();
    // Each show restarts the timer, so a hint shown again gets the full delay anew.
    if (style_.hideMs > 0)
        hideTimer_.start(style_.hideMs);
    else
        hideTimer_.stop();
}

void HintWindow::hideHint()
{
    hideTimer_.stop();
    hide();
}

void HintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorOf(style_.color));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QTextLayout layout(QString(), font());
    // The layout is rebuilt at the window's actual width rather than kept from showAt.
    LayOutText(layout, text_, std::max(1, width() - 2 * kPad));
    layout.draw(&p, QPointF(kPad, kPad));
}

void HintWindow::hideEvent(QHideEvent* event)
{
    hideTimer_.stop();
    QWidget::hideEvent(event);
    // Emitted on every hide, whether by timer, hideHint or the control's events.
    emit hidden();
}

void SetHintStyle(QWidget* control, const HintStyle& style)
{
    ControlHints::Ensure(control)->style = style;
}

HintStyle HintStyleOf(const QWidget* control)
{
    const ControlHints* hints = ControlHints::Of(control);
    // A control whose style was never set gets the default style.
    return hints ? hints->style : HintStyle{};
}

void SetHintHandler(QWidget* control, HintHandler handler)
{
    ControlHints::Ensure(control)->handler = std::move(handler);
}

void ShowHint(QWidget* control, QPoint at, const QString& text, const HintStyle& style)
{
    HintWindow* w = Shared();
    w->setStyle(style);
    w->showAt(control, at, text);
}

void HideHint()
{
    if (g_window)
        g_window->hideHint();
}

HintWindow* SharedHintWindow()
{
    return g_window;
}

} // namespace qvui
