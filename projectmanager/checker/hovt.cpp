// hovt: the pre-launch checker. The project manager runs it with a node folder and a module id
// and waits for it: exit code 0 lets the module start, 1 stops it. Why a launch is refused is
// told in a box owned by the manager's window; a wrong start or no live manager ends with 1 and
// says nothing, since nobody asked.
#include "foundation/settings/settings.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/checker/launch_checks.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qvos::InitProgram(argc, argv);
    if (qvos::ParamCount() != 2)
        return 1;
    const std::uint32_t manager = S2_RetrieveHovanHandle();
    if (manager == 0)
        return 1;
    const auto id = qvos::ParseInt32(qvos::ParamStr(2));
    if (!id)
        return 1;
    // A box must be seen and answered: the window side is set up only now that one may be
    // needed, so a wrong start never touches the display.
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    return HovtCheckNode(qvos::ParamStr(1), *id, manager);
}
