// For the Qt tests of the components and dialogs: one QApplication for the test process,
// beeps counted in the message log, and mouse events sent straight to a widget.
#pragma once

#include "tests/support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace qvcomptest
{

inline QApplication& App()
{
    // One application per test process, whichever helper made it first: a second one would
    // take over Qt's process-wide state and strand the first one's.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char arg0[] = "ulvarcpn110_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline int BeepCount()
{
    int n = 0;
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind("beep", 0) == 0)
            ++n;
    return n;
}

// Whether a line of the message log ends with text (a box's text, say).
inline bool MessageLogged(const std::string& text)
{
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

// Runs act on the first visible modal dialog of type D, from inside its event loop. The watch
// ends after timeoutMs, so that a dialog that never came cannot be taken for a later test's.
template <class D> void WhenModal(std::function<void(D*)> act, int timeoutMs = 20000)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock, timeoutMs] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        const bool late = clock->hasExpired(timeoutMs);
        if (!late && (!d || !d->isVisible()))
            return;
        timer->stop();
        timer->deleteLater();
        if (!late)
            act(d);
    });
    timer->start();
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace qvcomptest
