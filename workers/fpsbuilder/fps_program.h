// The start of both builder programs: the command line (node folder, the horizon builder's
// window handle, the wave identifier), the data module, then the main window.
#pragma once

#include "foundation/base/runtime_numbers.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/child_session.h"
#include "workers/fpsbuilder/vesk_main_win.h"

#include <QApplication>

#include <cstdint>

template <class Module, class Window> int RunFpsBuilder(int argc, char** argv, const char* title)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    // The wave identifier is a 16-bit number: any other text cannot name the task's wave.
    const auto wave = qvos::ParseInt(qvos::ParamStr(3));
    if (qvos::ParamCount() == 3 && (!wave || *wave < INT16_MIN || *wave > INT16_MAX)) {
        TCSessionCore::ShowParameterError();
        return 0;
    }
    TCChildSession session;
    if (!session.Begin(3) || !session.TakeNode(title))
        return 0;
    qvbase::SetDecimalSeparator('.');
    QApplication::setApplicationDisplayName(title);
    return qvui::RunGuarded(title, [&] {
        Module dm;
        Window window(session, dm);
        window.Open();
        window.show();
        return QApplication::exec();
    });
}
