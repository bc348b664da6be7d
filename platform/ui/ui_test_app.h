// For the layer's drawing and dialog tests: one QApplication with the layer's hooks.
#pragma once

#include "platform/ui/platform_ui.h"

#include <QApplication>

namespace qvuitest
{

inline QApplication& App()
{
    static int argc = 1;
    static char arg0[] = "qvplatformui_test_app";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        qvui::InitApplication(*a, argc, argv);
        return a;
    }();
    return *app;
}

} // namespace qvuitest
