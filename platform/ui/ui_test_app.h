// For the layer's drawing and dialog tests: one QApplication with the layer's hooks.
#pragma once

#include "platform/ui/platform_ui.h"

#include <QApplication>

#include <chrono>
#include <functional>

namespace qvuitest
{

inline QApplication& App()
{
    static int argc = 1;
    static char arg0[] = "qvplatformui_test_app";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        // The application another test helper made already serves, with the layer's hooks:
        // a second one would take over Qt's process-wide state and strand the first one's.
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a)
            a = new QApplication(argc, argv);
        qvui::InitApplication(*a, argc, argv);
        return a;
    }();
    return *app;
}

// Runs the Qt events and this process's messages until done() holds; false when the limit
// passes first. Windows of the test process get their records this way.
inline bool SpinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        qvos::PumpMessages(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace qvuitest
