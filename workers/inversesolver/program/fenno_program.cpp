// fenno2: the inverse-problem solver, a module the project manager starts on a new
// inverse-problem node with the node folder and the launch serial.
#include <QApplication>

#include "foundation/settings/settings.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/module_session.h"
#include "workers/inversesolver/fenno_dm.h"
#include "workers/inversesolver/program/fenno_main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    TCModuleSession session;
    if (!session.Begin(2) || !session.TakeNode("FENNOP: QuorvelRZ"))
        return 0;
    return qvui::RunGuarded("FENNOP: QuorvelRZ", [&] {
        fenno::TFennoDM dm(session.NodeFolder(), S2_GetTempDir());
        TFennoMainWin window(dm, session);
        window.show();
        return QApplication::exec();
    });
}
