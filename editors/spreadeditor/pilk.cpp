// Pilk: the spread editor, started by the project manager on an observation node with the node
// folder and the launch number. It edits the node's sources and receivers over the model and
// empties the node's ray catalogue whenever the spread changes. It holds the node for its
// life: on a node another program changes it says so and ends.
#include "editors/spreadeditor/pilk_dm.h"
#include "editors/spreadeditor/pilk_main_win.h"
#include "viewers/framework/viewer_program.h"

int main(int argc, char** argv)
{
    return viewerfw::RunGridViewer<TPilkDM, TPilkMainWin>(argc, argv, "PILK", 2, {}, true);
}
