// Wrenn: the statics calculator, a utility the project manager starts on a model node (the
// node's folder is the one argument); one instance at a time.
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/shared_memory.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/messages.h"
#include "platform/os/transport.h"
#include "platform/ui/platform_ui.h"
#include "workers/statics/statics_texts.h"
#include "workers/statics/wrenn_main.h"

#include <QApplication>

#include <cstdint>

namespace
{

void RefuseSecondInstance(std::uint32_t running)
{
    if (running != 0)
        qvos::PostControl(running, qvos::ControlCode::BringToFront);
    qvos::ShowError("Error", qvstatics::kTextSecondInstance, true);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 0;
    std::uint32_t running = 0;
    if (M_ReadSharedBlock(SharedNames::kWrennWinHandleBlock, &running, sizeof running) &&
        running != 0 && qvos::IsWindowAlive(running)) {
        QApplication app(argc, argv);
        qvui::InitApplication(app, argc, argv);
        RefuseSecondInstance(running);
        return 0;
    }
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    if (!S2_SetCurrentDirToCtrl())
        return 0;
    qvbase::SetDecimalSeparator('.');
    const std::string folder = argv[1];
    return qvui::RunGuarded("WRENN: QuorvelRZ", [&folder] {
        TWrennMainWin window(folder);
        if (!window.Published()) {
            // Another instance started at the same moment and published first.
            std::uint32_t first = 0;
            M_ReadSharedBlock(SharedNames::kWrennWinHandleBlock, &first, sizeof first);
            RefuseSecondInstance(first);
            return 0;
        }
        window.show();
        return QApplication::exec();
    });
}
