// Farn0: the spread importer from SR0 text, a module the project manager starts on an
// observation node with the node folder and the launch serial.
#include "impex/spreadimport/farn0_main.h"

int main(int argc, char** argv)
{
    return RunImporterProgram(argc, argv, "FARN0: QuorvelRZ", [](TCModuleSession& session) {
        return std::make_unique<TFarn0MainWin>(session);
    });
}
