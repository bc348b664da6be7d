// qv2: the start-up logo. The project manager runs it with a caption; it shows its picture
// for four seconds and meanwhile prepares the temporary folder. Without a caption it ends at
// once and touches nothing.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers taDump (its title,
// caption and size, key=value lines, into <file>.txt). They may also set QV_LOGO_SHOW_MS to a
// number of milliseconds (0 to 4000) that replaces the four seconds, so that a test waits for
// the logo's own close without sitting through them; read only here, at the program's start.
#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "projectmanager/logo/logo_main.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace
{

std::chrono::milliseconds ShowTime()
{
    const char* text = std::getenv("QV_LOGO_SHOW_MS");
    if (!text)
        return kQv2ShowTime;
    const std::optional<int> ms = qvos::ParseInt32(text);
    if (!ms || *ms < 0 || *ms > kQv2ShowTime.count())
        return kQv2ShowTime;
    return std::chrono::milliseconds(*ms);
}

} // namespace

int main(int argc, char** argv)
{
    // Decided before any window system is asked for anything.
    qvos::InitProgram(argc, argv);
    if (qvos::ParamCount() < 1 || qvos::ParamStr(1).empty())
        return 0;
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    QApplication::setApplicationDisplayName(kQv2Title);
    TQv2MainWin window(QString::fromStdString(qvos::ParamStr(1)), ShowTime());
    window.show();
    QApplication::exec();
    return 0;
}
