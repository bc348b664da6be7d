// xkelvo: the ray exporter, started by the forward-problem result viewer with the node folder,
// the caller's window handle in decimal and the sample flag (not 0: the viewer's current
// sample "rtmp.db" instead of the whole catalogue). It writes velocities of ray-crossed cells,
// ray paths, coverage or an SRT file of the computed times, and posts 142 on channel 8 to the
// caller when it closes.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the state query
// (1 once started) and the close and dump actions (projectmanager/ipc/test_control.h).
#include "impex/exporters/xbs_program.h"
#include "impex/exporters/xkelvo/xkelvo_main.h"

int main(int argc, char** argv)
{
    return xbs::RunExporter<TXkelvoMainWin>(argc, argv, 3, "XKELVO: QuorvelRZ");
}
