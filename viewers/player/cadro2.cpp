// cadro2: the forward-problem player, started by the project manager on a forward-problem
// node with the node folder and the launch number.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the test control's
// state query and its close, dump and screenshot actions (projectmanager/ipc/test_control.h).
#include "viewers/framework/viewer_program.h"
#include "viewers/player/cadro_dm.h"
#include "viewers/player/cadro_main_win.h"

int main(int argc, char** argv)
{
    return viewerfw::RunGridViewer<TCadroDM, TCadroMainWin>(argc, argv, "CADRO");
}
