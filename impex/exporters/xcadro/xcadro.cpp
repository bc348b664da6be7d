// xcadro: the eikonal exporter, started by the forward-problem player with the node folder,
// the caller's window handle in decimal, the wave code and the source identifier. It writes
// the recorded travel-time field of that wave and source, and posts 142 on channel 8 to the
// caller when it closes.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the state query
// (1 once started) and the close and dump actions (projectmanager/ipc/test_control.h).
#include "impex/exporters/xbs_program.h"
#include "impex/exporters/xcadro/xcadro_main.h"

int main(int argc, char** argv)
{
    return xbs::RunExporter<TXcadroMainWin>(argc, argv, 4, "XCADRO: Quorvel");
}
