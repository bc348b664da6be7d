// Farn: the observation importer from SRT text, a module the project manager starts on an
// observation node with the node folder and the launch serial.
#include "impex/srtimport/farn_main.h"
#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/module_session.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    TCModuleSession session;
    if (!session.Begin(2))
        return 0;
    try {
        TFarnMainWin window(session);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        qvos::ShowError("FARN: QuorvelRZ", e.what());
        return 1;
    }
}
