// The program start of the plain-text exporters. They are no modules of the project manager:
// a viewer or editor starts them with the node folder, its own window handle in decimal and the
// exporter's integer arguments, and hears from them only when they close.
#pragma once

#include "impex/exporters/xbs_main.h"
#include "platform/ui/platform_ui.h"

#include <QApplication>

#include <cstddef>
#include <optional>
#include <string>

namespace xbs
{

// The steps before any window exists. Nothing means the program ends now (exit code 0): a
// wrong argument count, a caller handle that is not a non-zero window handle or a further
// argument that is no integer has shown "Internal error: parameters." (caption "Error"); a
// runtime folder that cannot be used has shown why; a control folder that cannot be made
// current has posted 139 on channel 10 to the caller. Otherwise the temporary folder is current.
std::optional<TCXbsStart> Begin(std::size_t argumentCount);

// Runs an exporter whose main window is Win (derived from TXbsMainWin).
template <class Win>
int RunExporter(int argc, char** argv, std::size_t argumentCount, const std::string& title)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    const std::optional<TCXbsStart> start = Begin(argumentCount);
    if (!start)
        return 0;
    QApplication::setApplicationDisplayName(QString::fromStdString(title));
    return qvui::RunGuarded(title, [&] {
        Win window(*start);
        window.Initialize();
        window.show();
        return QApplication::exec();
    });
}

} // namespace xbs
