// sabo2: the model editor, started by the project manager on a model node with the node
// folder, the launch number and a flag: "1" allows touching the model top (a single node in
// the processing tree), "0" forbids it. A flag that is not an integer is a wrong start. It holds
// the node for its life: on a node another program changes it says so and ends.
//
// Tests may set QV_TEST_CONTROL to a file path: the window then answers the test control's
// state query and its close, dump and screenshot actions (projectmanager/ipc/test_control.h).
#include "editors/modeleditor/grid_operations.h"
#include "editors/modeleditor/sabo_dm.h"
#include "editors/modeleditor/sabo_main.h"
#include "platform/os/startup.h"
#include "viewers/framework/viewer_program.h"

int main(int argc, char** argv)
{
    return viewerfw::RunGridViewer<TSaboDM, TSaboMainWin>(
        argc, argv, "SABO", 3, [] { return sabo::ParseTopFlag(qvos::ParamStr(3)).has_value(); },
        true);
}
