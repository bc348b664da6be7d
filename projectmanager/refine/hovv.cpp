// hovv: the project manager runs it on the model node it made from an inverse-problem node, so
// that the new model starts from the refined velocity. One argument, the node folder; exit
// code 0 when the velocity was replaced, 1 otherwise (the reason goes to the error stream).
#include "foundation/dbtables/node_change.h"
#include "platform/os/startup.h"
#include "projectmanager/refine/velocity_refine.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    qvos::InitProgram(argc, argv);
    if (qvos::ParamCount() != 1) {
        std::fprintf(stderr, "hovv: expected one argument, the model node's folder.\n");
        return 1;
    }
    // The model node is not the one the manager started from: it is held while it changes.
    std::string error;
    std::string notice;
    const qvos::NodeHold hold = qvdb::TakeNode(qvos::ParamStr(1), &error, &notice);
    if (!hold.Held()) {
        std::fprintf(stderr, "hovv: %s\n", error.c_str());
        return 1;
    }
    if (!notice.empty())
        std::fprintf(stderr, "hovv: %s\n", notice.c_str());
    if (!ReplaceInitialVelocity(hold.Folder(), &error)) {
        std::fprintf(stderr, "hovv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
