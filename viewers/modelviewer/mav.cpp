// Mav: the model viewer, started by the project manager on a node with the node folder and
// the launch number. It is the viewer base window with the base data module.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the test control's
// state query and its close, dump and screenshot actions (projectmanager/ipc/test_control.h).
#include "viewers/framework/grid_base_win.h"
#include "viewers/framework/mav_dm.h"
#include "viewers/framework/viewer_program.h"

int main(int argc, char** argv)
{
    return viewerfw::RunGridViewer<TMavDM, TGridBaseWin>(argc, argv, "MAVV");
}
