// Hints styled per control: widths, colours, wrapping, the hide delay and the control's
// hint handler.
#include "platform/ui/hint_window.h"
#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>

#include <functional>

using qvui::HintStyle;
using qvui::HintWindow;

namespace
{

// Runs the Qt event loop until done() or the limit.
bool RunUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The control asks for its hint, as Qt does when the pointer rests on it.
void AskHint(QWidget* control, QPoint pointer)
{
    QHelpEvent e(QEvent::ToolTip, pointer, control->mapToGlobal(pointer));
    QApplication::sendEvent(control, &e);
}

void MovePointer(QWidget* control, QPoint pointer)
{
    QMouseEvent e(QEvent::MouseMove, pointer, control->mapToGlobal(pointer), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &e);
}

// The background inside the frame, where no text is drawn.
QColor Background(HintWindow* w)
{
    return w->grab().toImage().pixelColor(1, 1);
}

QColor Bgr(std::uint32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

const QString kLong =
    "Velocity 1520.5 m/s at X 1250.25 and Z -35.75, cell 17 of column 4, the refractor above";

} // namespace

TEST(HintWindow, TwoControlsKeepTheirWidthsAndColours)
{
    qvuitest::App();
    QWidget top;
    top.setGeometry(40, 40, 420, 200);
    auto* a = new QWidget(&top);
    a->setGeometry(0, 0, 200, 200);
    auto* b = new QWidget(&top);
    b->setGeometry(200, 0, 220, 200);
    a->setToolTip(kLong);
    b->setToolTip(kLong);
    top.show();
    qvui::SetHintStyle(a, {120, 0, 0, 0x00DADADA});
    qvui::SetHintStyle(b, {260, 0, 0, 0x0080FF00});

    const struct {
        QWidget* control;
        int width;
        std::uint32_t color;
    } cases[] = {{a, 120, 0x00DADADA}, {b, 260, 0x0080FF00}, {a, 120, 0x00DADADA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        AskHint(c.control, QPoint(10, 12));
        HintWindow* w = qvui::SharedHintWindow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(w->control(), c.control);
        EXPECT_EQ(w->text(), kLong);
        EXPECT_LE(w->width(), c.width);
        EXPECT_GT(w->width(), c.width * 2 / 3); // wrapped lines fill the width
        EXPECT_GT(w->lineCount(), 1);
        EXPECT_EQ(Background(w), Bgr(c.color));
        // A new hint stands below the pointer.
        EXPECT_EQ(w->pos(), c.control->mapToGlobal(QPoint(10, 32)));
    }
    EXPECT_EQ(qvui::HintStyleOf(a).maxWidth, 120);
    EXPECT_EQ(qvui::HintStyleOf(b).color, 0x0080FF00u);
    qvui::HideHint();
    EXPECT_FALSE(qvui::SharedHintWindow()->isVisible());
}

TEST(HintWindow, LongTextsWrapWithinTheWidth)
{
    qvuitest::App();
    QWidget top;
    top.setGeometry(40, 40, 300, 200);
    top.show();
    const QFontMetrics fm(top.font());
    const struct {
        QString text;
        int maxWidth;
        int lines; // 0: more than one
    } cases[] = {
        {"V: 12", 200, 1},
        {kLong, 100, 0},
        {kLong, 250, 0},
        {"V: 1520.5\nZ: -35.75", 200, 2},
        {QString(120, QChar('W')), 90, 0}, // one word wider than the hint breaks inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        qvui::ShowHint(&top, QPoint(5, 5), c.text, {c.maxWidth, 0, 0, qvui::kDefaultHintColor});
        HintWindow* w = qvui::SharedHintWindow();
        ASSERT_TRUE(w->isVisible());
        EXPECT_LE(w->width(), c.maxWidth);
        if (c.lines == 1) {
            EXPECT_EQ(w->lineCount(), 1);
            EXPECT_LT(w->width(), c.maxWidth); // a short text keeps its own width
        } else if (c.lines > 1) {
            EXPECT_EQ(w->lineCount(), c.lines);
        } else {
            ASSERT_GT(fm.horizontalAdvance(c.text), c.maxWidth);
            EXPECT_GT(w->lineCount(), 1);
        }
        EXPECT_GE(w->height(), w->lineCount() * fm.height());
    }
    // Width 0 is the screen's width: the long text fits on one line.
    qvui::ShowHint(&top, QPoint(5, 5), kLong, {});
    EXPECT_EQ(qvui::SharedHintWindow()->lineCount(), 1);
    qvui::HideHint();
}

TEST(HintWindow, HidesAfterItsDelay)
{
    qvuitest::App();
    QWidget top;
    top.setGeometry(40, 40, 300, 200);
    top.show();
    for (const int delay : {60, 150}) {
        SCOPED_TRACE(delay);
        QElapsedTimer t;
        t.start();
        qvui::ShowHint(&top, QPoint(5, 5), "X: 12.5", {100, 0, delay, 0x00DADADA});
        HintWindow* w = qvui::SharedHintWindow();
        ASSERT_TRUE(w->isVisible());
        ASSERT_TRUE(RunUntil([&] { return !w->isVisible(); }));
        EXPECT_GE(t.elapsed(), delay - 5); // timers may fire a little early
    }
    // A hint shown again before its delay runs out gets the full delay anew.
    int hides = 0;
    HintWindow* w = qvui::SharedHintWindow();
    const auto conn = QObject::connect(w, &HintWindow::hidden, [&] { ++hides; });
    qvui::ShowHint(&top, QPoint(5, 5), "one", {100, 0, 80, 0x00DADADA});
    qvui::ShowHint(&top, QPoint(9, 9), "two", {100, 0, 80, 0x00DADADA});
    ASSERT_TRUE(RunUntil([&] { return hides > 0; }));
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(w->text(), "two");
    QObject::disconnect(conn);
}

TEST(HintWindow, HandlerDecidesAndFollowsThePointer)
{
    qvuitest::App();
    QWidget top;
    top.setGeometry(40, 40, 300, 200);
    auto* graph = new QWidget(&top);
    graph->setGeometry(0, 0, 300, 200);
    top.show();
    qvui::SetHintStyle(graph, {});
    int asked = 0;
    qvui::SetHintHandler(graph, [&](QWidget*, qvui::HintRequest& hint) {
        ++asked;
        if (hint.pointer.x() > 150)
            return false;
        hint.text = QString("X: %1").arg(hint.pointer.x());
        hint.pos -= QPoint(5, 10);
        hint.style = {150, 10, 10000, 0x00DADADA};
        return true;
    });

    AskHint(graph, QPoint(20, 20));
    HintWindow* w = qvui::SharedHintWindow();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->text(), "X: 20");
    EXPECT_EQ(w->pos(), graph->mapToGlobal(QPoint(15, 30)));
    EXPECT_EQ(Background(w), Bgr(0x00DADADA));
    // The handler changed this hint only, not the control's style.
    EXPECT_EQ(qvui::HintStyleOf(graph).maxWidth, 0);

    // With a re-show delay the hint is asked for again after the pointer moved.
    MovePointer(graph, QPoint(30, 20));
    MovePointer(graph, QPoint(40, 20));
    ASSERT_TRUE(RunUntil([&] { return w->text() == "X: 40"; }));
    EXPECT_EQ(w->pos(), graph->mapToGlobal(QPoint(35, 30)));
    EXPECT_EQ(asked, 2); // the two moves within the delay asked once

    // Refused by the handler: hidden.
    MovePointer(graph, QPoint(170, 20));
    ASSERT_TRUE(RunUntil([&] { return !w->isVisible(); }));

    // Leaving the control hides its hint at once; a click does as well.
    for (const QEvent::Type type : {QEvent::Leave, QEvent::MouseButtonPress}) {
        AskHint(graph, QPoint(50, 50));
        ASSERT_TRUE(w->isVisible());
        if (type == QEvent::Leave) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(graph, &leave);
        } else {
            QMouseEvent press(type, QPointF(50, 50), graph->mapToGlobal(QPointF(50, 50)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(graph, &press);
        }
        EXPECT_FALSE(w->isVisible());
    }

    // No text: no hint.
    qvui::SetHintHandler(graph, nullptr);
    AskHint(graph, QPoint(50, 50));
    EXPECT_FALSE(w->isVisible());
}
