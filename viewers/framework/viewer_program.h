// The program entry of every viewer built on the base window: the start checks of the module
// session, the application title, the data module and then the main window.
#pragma once

#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/module_session.h"

#include <QApplication>

#include <cstddef>
#include <functional>
#include <string>

namespace viewerfw
{

// Runs the program: two arguments (node folder and launch number) and a live project manager,
// else "Internal error: parameters." and exit code 0; a control folder that cannot be entered
// posts 139 and ends. DM derives from TMavDM, Win from TGridBaseWin (made from the data module
// and the session). A program with more arguments names their count and may check them: a
// check that fails gives the same box and end. An editor (`changesNode`) takes its node for its
// life before it reads anything, and ends after the box when another program holds it.
template <class DM, class Win>
int RunGridViewer(int argc, char** argv, const std::string& acronym, std::size_t expectedArgs = 2,
                  const std::function<bool()>& argumentsValid = {}, bool changesNode = false)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    TCModuleSession session;
    if (!session.Begin(expectedArgs))
        return 0;
    if (argumentsValid && !argumentsValid()) {
        TCSessionCore::ShowParameterError();
        return 0;
    }
    const std::string title = acronym + ": QuorvelRZ";
    if (changesNode && !session.TakeNode(title))
        return 0;
    QApplication::setApplicationDisplayName(QString::fromStdString(title));
    return qvui::RunGuarded(title, [&] {
        DM dm;
        Win window(dm, session);
        window.Initialize();
        window.show();
        return QApplication::exec();
    });
}

} // namespace viewerfw
