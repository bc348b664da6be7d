// Dunai: the spread viewer, started by the project manager on an observation node with the node
// folder and the launch number. It shows the node's sources and receivers over the model and
// starts the node's ray catalogue editor or viewer.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the test control's
// state query and its close, dump and screenshot actions (projectmanager/ipc/test_control.h).
#include "viewers/framework/viewer_program.h"
#include "viewers/spreadviewer/dunai_dm.h"
#include "viewers/spreadviewer/dunai_main_win.h"

int main(int argc, char** argv)
{
    return viewerfw::RunGridViewer<TDunaiDM, TDunaiMainWin>(argc, argv, "DUNAIV");
}
