// Wenro: the SRT data viewer, a utility the project manager starts with the launch token.
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/ui/platform_ui.h"
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_main.h"

#include <QApplication>

#include <string_view>

int main(int argc, char** argv)
{
    // The token only keeps the program from being started by hand by mistake.
    if (argc < 2 || std::string_view(argv[1]) != LaunchToken)
        return 0;
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    QApplication::setApplicationName("WENRO: QuorvelRZ");
    if (!S2_SetCurrentDirToCtrl())
        return 0;
    S2_SetCurrentDirToTemp();
    return qvui::RunGuarded("WENRO: QuorvelRZ", [] {
        wenro::TWenroDM dm;
        TWenroMainWin window(dm);
        window.show();
        return QApplication::exec();
    });
}
