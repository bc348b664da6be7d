// Quib: the reflector depth evaluator, started by the horizon builder on its observation node
// with the node folder, the horizon builder's window handle and the wave id.
//
// Tests may set QV_TEST_CONTROL to a file path: the main window then answers the test control
// (projectmanager/ipc/test_control.h: its state, the context menu's items, running an item,
// key presses on the grid, Close, and the grid's texts dumped to that path + ".txt").
#include "foundation/base/runtime_numbers.h"
#include "platform/os/startup.h"
#include "projectmanager/ipc/child_session.h"
#include "workers/reflectordepth/quib_dm.h"
#include "workers/reflectordepth/quib_main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    // The wave is kept as typed for the table name; only a sign and digits may reach it.
    if (qvos::ParamCount() == 3 && !QuibTableName(qvos::ParamStr(3))) {
        TCSessionCore::ShowParameterError();
        return 0;
    }
    TCChildSession session;
    if (!session.Begin(3) || !session.TakeNode("QUIB: QuorvelRZ"))
        return 0;
    qvbase::SetDecimalSeparator('.');
    QApplication::setApplicationDisplayName("QUIB: QuorvelRZ");
    return qvui::RunGuarded("QUIB: QuorvelRZ", [&] {
        TQuibDM dm;
        dm.SetupTables(session.NodeFolder(), qvos::ParamStr(3));
        TQuibMainWin window(session, dm);
        window.show();
        return QApplication::exec();
    });
}
