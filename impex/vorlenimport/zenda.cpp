// Zenda: the observation importer from the Vorlen product, a module the project manager starts
// on an observation node with the node folder and the launch serial.
#include "impex/vorlenimport/zenda_main.h"

int main(int argc, char** argv)
{
    return RunImporterProgram(argc, argv, "ZENDA: QuorvelRZ", [](TCModuleSession& session) {
        return std::make_unique<TZendaMainWin>(session);
    });
}
