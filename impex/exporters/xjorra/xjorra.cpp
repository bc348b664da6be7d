// xjorra: the spread exporter, started by the ray catalogue editor and viewer with the node
// folder and the caller's window handle in decimal. It writes the source-receiver pairs of
// the node's ray catalogue as SR0 text, and posts 142 on channel 8 to the caller when it
// closes.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the state query
// (1 once started) and the close and dump actions (projectmanager/ipc/test_control.h).
#include "impex/exporters/xbs_program.h"
#include "impex/exporters/xjorra/xjorra_main.h"

int main(int argc, char** argv)
{
    return xbs::RunExporter<TXjorraMainWin>(argc, argv, 2, "XJORRA: QuorvelRZ");
}
