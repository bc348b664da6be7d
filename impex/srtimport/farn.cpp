// Farn: the observation importer from SRT text, a module the project manager starts on an
// observation node with the node folder and the launch serial.
#include "impex/srtimport/farn_main.h"

int main(int argc, char** argv)
{
    return RunImporterProgram(argc, argv, "FARN: QuorvelRZ", [](TCModuleSession& session) {
        return std::make_unique<TFarnMainWin>(session);
    });
}
