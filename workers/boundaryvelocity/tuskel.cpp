// Tuskel: the boundary velocity evaluator, started by the horizon builder with the node folder,
// its window handle, the wave and the model's Nz and Nx.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the test control
// (projectmanager/ipc/test_control.h: its state, Close, and its texts dumped to that
// path + ".txt").
#include "foundation/base/runtime_numbers.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "projectmanager/ipc/child_session.h"
#include "workers/boundaryvelocity/tuskel_main.h"

#include <QApplication>

#include <optional>

namespace
{

// The wave, Nz and Nx are plain decimal integers.
std::optional<int> Strict(const std::string& text)
{
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '-')
            return std::nullopt;
    return qvos::ParseInt32(text);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);

    std::optional<int> wave, nz, nx;
    if (qvos::ParamCount() == 5) {
        wave = Strict(qvos::ParamStr(3));
        nz = Strict(qvos::ParamStr(4));
        nx = Strict(qvos::ParamStr(5));
        if (!wave || !nz || !nx) {
            TCSessionCore::ShowParameterError();
            return 0;
        }
    }
    TCChildSession session;
    if (!session.Begin(5) || !session.TakeNode("TUSKEL: QuorvelRZ"))
        return 0;
    qvbase::SetDecimalSeparator('.');
    QApplication::setApplicationDisplayName("TUSKEL: QuorvelRZ");
    return qvui::RunGuarded("TUSKEL: QuorvelRZ", [&] {
        TTuskelMainWin window(session, *wave, *nz, *nx);
        window.show();
        return QApplication::exec();
    });
}
