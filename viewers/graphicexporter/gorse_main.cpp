// Gorse: the graphic exporter a viewer starts with its window handle, the picture task's block
// name, the picture file and the decimals of its domain edits.
#include "platform/os/startup.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/graphicexporter/export_rules.h"
#include "viewers/graphicexporter/raster_dlg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    QApplication::setApplicationDisplayName("GORSE: Quorvel-RZ");
    const std::optional<gorse::StartArguments> args =
        gorse::ParseArguments(qvos::ProgramArguments());
    if (!args) {
        TCSessionCore::ShowParameterError();
        return 1;
    }
    return qvui::RunGuarded("GORSE: Quorvel-RZ", [&] {
        TRasterDlg dialog(*args);
        dialog.show();
        return app.exec();
    });
}
