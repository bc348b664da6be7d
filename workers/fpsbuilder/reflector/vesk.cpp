// Vesk: the reflector feasible-point-set builder, started by the horizon builder with the node
// folder, its main window's handle and the wave identifier.
//
// Tests may set QV_TEST_CONTROL to a file path: the main window then answers the test control
// (its running state, Start, Stop, Close, typed parameters, its texts dumped to that path +
// ".txt").
#include "workers/fpsbuilder/fps_program.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"

int main(int argc, char** argv)
{
    return RunFpsBuilder<TLDM, TVeskMainWin>(argc, argv, "VESK: QuorvelRZ");
}
