// For the Qt tests of the components and dialogs: one QApplication for the test process,
// beeps counted in the message log, and mouse events sent straight to a widget.
#pragma once

#include "tests/support/test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>

namespace qvcomptest
{

inline QApplication& App()
{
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

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace qvcomptest
