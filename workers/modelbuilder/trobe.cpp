// Trobe: the primary model builder, a utility the project manager starts with the launch
// token; one instance at a time.
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"
#include "workers/modelbuilder/trobe_main.h"
#include "workers/modelbuilder/trobe_texts.h"

#include <QApplication>

#include <string_view>

int main(int argc, char** argv)
{
    // The token only keeps the program from being started by hand by mistake.
    if (argc < 2 || std::string_view(argv[1]) != LaunchToken)
        return 0;
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    if (!S2_SetCurrentDirToCtrl())
        return 0;
    S2_SetCurrentDirToTemp();
    QApplication::setApplicationName("TROBE: Quorvel-RZ");
    return qvui::RunGuarded("TROBE: Quorvel-RZ", [] {
        TTrobeDM dm;
        TTrobeMainWin window(dm);
        if (!window.Published()) {
            qvos::ShowError("Error", std::string(qvtrobe::kTextSecondInstance), true);
            return 0;
        }
        window.show();
        return QApplication::exec();
    });
}
