// Brom: the TX-curve set composer, a utility the project manager starts with the launch token;
// one instance at a time. It reads the SRT storage the SRT data viewer left in the SRT work
// folder.
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/shared_memory.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/txscomposer/brom_main.h"
#include "impex/txscomposer/brom_texts.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/messages.h"
#include "platform/os/transport.h"
#include "platform/ui/platform_ui.h"

#include <QApplication>

#include <cstdint>
#include <string_view>

int main(int argc, char** argv)
{
    // The token only keeps the program from being started by hand by mistake.
    if (argc != 2 || std::string_view(argv[1]) != LaunchToken)
        return 0;
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    std::uint32_t running = 0;
    if (M_ReadSharedBlock(SharedNames::kBromWinHandleBlock, &running, sizeof running) &&
        running != 0 && qvos::IsWindowAlive(running)) {
        qvos::ShowError("Error", qvbrom::kTextSecondInstance, true);
        return 0;
    }
    if (!S2_SetCurrentDirToCtrl())
        return 0;
    S2_SetCurrentDirToTemp();
    qvbase::SetDecimalSeparator('.');
    return qvui::RunGuarded("BROM: Quorvel-RZ", [] {
        qvbrom::TDorvDM dm(S2_GetUSRTTempDir());
        qvbrom::TDorvMainWin window(dm);
        if (!window.Published()) {
            // Another instance started at the same moment and published first.
            qvos::ShowError("Error", qvbrom::kTextSecondInstance, true);
            return 0;
        }
        window.show();
        return QApplication::exec();
    });
}
