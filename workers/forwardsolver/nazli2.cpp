// nazli2: the forward-problem solver, started by the project manager on a new forward-problem
// node with the node folder and the launch serial.
//
// Tests may set QV_TEST_CONTROL to a file path: the main window then answers the queries and
// actions of the test control (projectmanager/ipc/test_control.h: check a job, Start, Pause,
// Abort, Close, change a CC, pause at a source, dump its texts or a screenshot to that path +
// ".txt" or ".png", the recording check box), so that a test can drive it as a user would.
// Without it they are ignored.
#include "platform/os/messages.h"
#include "projectmanager/ipc/module_session.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/nazli_main.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    TCModuleSession session;
    if (!session.Begin(2) || !session.TakeNode("NAZLI: QuorvelRZ"))
        return 0;
    QApplication::setApplicationDisplayName("NAZLI: QuorvelRZ");
    try {
        TNazliDM dm;
        TNazliMainWin window(session, dm);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        qvos::ShowError("NAZLI: QuorvelRZ", e.what());
        return 1;
    }
}
