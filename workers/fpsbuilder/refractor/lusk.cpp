// Lusk: the refractor feasible-point-set builder, started by the horizon builder with the node
// folder, its main window's handle and the wave identifier; the node holds the reference set
// of reciprocal couples ("*.txs"). Answers the test control as Vesk does.
#include "workers/fpsbuilder/fps_program.h"
#include "workers/fpsbuilder/refractor/lusk_main_win.h"
#include "workers/fpsbuilder/refractor/refractor_dm.h"

int main(int argc, char** argv)
{
    return RunFpsBuilder<THDM, TLuskMainWin>(argc, argv, "LUSKB: QuorvelRZ");
}
