// hovan2: the project manager, the program a user starts first. One runs per user: a second
// start hands over to the running manager, which comes to the front, and ends.
//
// Tests may set QV_TEST_CONTROL to a file path: the main window then answers the test
// control (projectmanager/ipc/test_control.h): tqState (1 deferred start done, 2 logo done,
// 4 help-kind block held, 8 enabled), taDump (what the user sees, key=value lines, into
// <file>.txt) and taClose.
#include "platform/os/messages.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_startup.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    if (const qvos::WindowHandle running = HovanRunningManager()) {
        HovanHandOver(running);
        return 0;
    }
    if (!HovanEnterFolders())
        return 0;
    QApplication::setApplicationDisplayName(kHovanTitle);
    try {
        THovanDM dm;
        THovanMainWin window(dm);
        if (!window.Published()) {
            // Another manager started at the same moment and published first.
            HovanHandOver(HovanRunningManager());
            return 0;
        }
        window.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        qvos::ShowError(kHovanTitle, e.what());
    }
    return 0;
}
