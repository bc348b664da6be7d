// Pindle: the ray catalogue viewer, started by the project manager (node folder, launch
// serial, "201", unused flag) or by a program of the spread viewer family (node folder, its
// window handle, its program id, unused flag).
#include "platform/os/messages.h"
#include "resultviewers/raycatalogue/pindle_main.h"
#include "resultviewers/raycatalogue/raycat_session.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    TRayCatSession session;
    if (!session.Begin(false))
        return 0;
    try {
        TPindleMainWin window(session);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        qvos::ShowError("PINDLEV: QuorvelRZ", e.what());
        return 1;
    }
}
