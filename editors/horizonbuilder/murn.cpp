// Murn: the horizon builder, started by the project manager on an observation node whose ray
// catalogue holds one secondary wave, with the node folder and the launch number. It builds the
// horizon of that wave from the feasible points its child programs compute. It holds the node
// for its life; the children it starts work under its hold.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the test control's
// state query and its close, dump and screenshot actions (projectmanager/ipc/test_control.h).
#include "editors/horizonbuilder/murn_dm.h"
#include "editors/horizonbuilder/murn_main_win.h"
#include "viewers/framework/viewer_program.h"

int main(int argc, char** argv)
{
    return viewerfw::RunGridViewer<TMurnDM, TMurnMainWin>(argc, argv, "MURNB", 2, {}, true);
}
