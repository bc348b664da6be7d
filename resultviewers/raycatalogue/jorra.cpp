// Jorra: the ray catalogue editor, started by the project manager (node folder, launch
// serial, "201", edit flag) or by a program of the spread viewer family (node folder, its
// window handle, its program id, edit flag). Started for editing, it holds the node for its
// life (a tool started by the program that holds the node works under that program's hold).
#include "platform/os/messages.h"
#include "resultviewers/raycatalogue/jorra_main.h"
#include "resultviewers/raycatalogue/raycat_session.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    TRayCatSession session;
    // Only the editing tool changes the node; the viewing one takes nothing.
    if (!session.Begin(true) ||
        (session.Choice().editable && !session.TakeNode("JORRAE: QuorvelRZ")))
        return 0;
    try {
        TJorraMainWin window(session);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        qvos::ShowError("JORRAE: QuorvelRZ", e.what());
        return 1;
    }
}
