// Xombe: the model exporter, started by a model-based viewer or editor with the node folder
// and the caller's window handle in decimal. It writes the node's model as VFT or DAT, or its
// top and horizons as BLN or MG curves, and posts 142 on channel 8 to the caller when it
// closes.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the state query
// (1 once started) and the close and dump actions (projectmanager/ipc/test_control.h).
#include "impex/exporters/xbs_program.h"
#include "impex/exporters/xombe/xombe_main.h"

int main(int argc, char** argv)
{
    return xbs::RunExporter<TXombeMainWin>(argc, argv, 2, "XOMBE: QuorvelRZ");
}
