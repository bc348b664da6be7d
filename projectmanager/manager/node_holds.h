// The manager's own node operations (copy, paste, delete, Restore Tree, the project's rename,
// copy and delete) hold every node they touch, as a program holds the node it changes: while
// another program holds one of them the operation is refused and changes nothing.
//
// A delete is made as one: the folder is first moved aside under a hidden name in its parent
// folder, the tree is written without it, and only then the aside folder is removed. A new node
// the other way: made and filled aside under that hidden name, the tree written with it, and
// only then moved in with one rename. The manager holds the aside folder meanwhile, as a program
// holds the node it changes, so another manager leaves it alone. An aside folder that a killed
// manager left is settled at the next operation or open once its maker has ended: put back when
// the tree file still names its node and its folder is missing, removed otherwise.
#pragma once

#include "platform/os/node_lock.h"
#include "projectmanager/manager/module_table.h"

#include <string>
#include <utility>
#include <vector>

// Holds of several nodes, all or none.
class THovanNodeHolds
{
  public:
    THovanNodeHolds() = default;
    THovanNodeHolds(const THovanNodeHolds&) = delete;
    THovanNodeHolds& operator=(const THovanNodeHolds&) = delete;

    // What the operation does with the nodes it holds.
    enum class Use {
        kChange, // the nodes are moved, renamed or removed
        kWrite,  // the nodes are written into: a dead program's change is given back first
        kCopy,   // the nodes are copied: a dead program's change is given back first, and
                 // programs that read them for a run go on reading meanwhile
    };

    // Takes the lock of every folder, in the order of their resolved paths so that two
    // operations never wait on each other. False with *message when one cannot be had: the
    // in-use text naming the holder when a program holds it (*busy), else the reason; the
    // locks taken so far are released. A folder nobody can write is copied without its lock:
    // no program can change it either; but while it holds an unfinished change, which only
    // whoever may write it can undo, it is refused with a message that says so.
    bool Take(const std::vector<std::string>& folders, Use use, std::string* message,
              bool* busy = nullptr);
    // The same, each folder for its own use.
    bool Take(const std::vector<std::pair<std::string, Use>>& folders, std::string* message,
              bool* busy = nullptr);
    void Release();
    // Gives back what dead programs' changes left in the folders as Take does for a copy, and
    // holds nothing after: for a program about to read them, which would give them back
    // without a word. A change a living program is making is left to it. False with the
    // reason when a change cannot be given back (also by a user who may not write the node).
    bool GiveBack(const std::vector<std::string>& folders, std::string* message);
    // The folders the last Take or GiveBack gave back a dead program's change of, also when it
    // was then refused: the change is undone either way, and no later program can tell the user.
    const std::vector<std::string>& Recovered() const { return recovered_; }

  private:
    std::vector<qvos::NodeHold> holds_;
    std::vector<std::string> recovered_;
};

// What the user is told of the nodes an operation gave back (THovanNodeHolds::Recovered);
// empty when there were none.
std::string HovanRecoveredNotice(const std::vector<std::string>& folders);

// The node folders from `folder` (a node of the level; -1 for a project folder) down: the
// folder itself (not a project folder) and every folder below it that the manager names as a
// node of its level.
std::vector<std::string> HovanNodeFolders(const std::string& folder, int level);

// The hidden name a deleted folder is moved aside under in its parent folder.
std::string HovanAsideName(const std::string& folderName);
// Whether a folder name is such a name.
bool HovanIsAsideName(const std::string& folderName);

// Why a table in the folder cannot be copied whole: the text (what to do) of the first journal
// beside it that SQLite would play back, a killed write's; empty when there is none.
std::string HovanHalfWrittenTableText(const std::string& folder);

// Removes from a project just copied the files that belong to the source alone: those in which
// the readers of the source's nodes named themselves (they read the source, not the copy), and
// the rollback journals (beside a copy of a whole table, one would be played back over it).
void HovanDropSourceOnlyFiles(const std::string& projectFolder);

// Why the folder cannot be removed whole (an entry that its folder's rights or its own flags
// keep), empty when nothing is known to stand in the way.
std::string HovanRemovalObstacle(const std::string& folder);

// Moves the folder aside in its parent folder; *aside is the hidden folder. False with the reason.
bool HovanMoveAside(const std::string& folder, std::string* aside, std::string* reason);
// Puts a folder moved aside back under its name.
bool HovanPutBack(const std::string& aside, const std::string& folder);
// Removes the folder moved aside; false when some of it stays (removed at the next settling).
bool HovanRemoveAside(const std::string& aside);

// Removes the aside folders left in the folder, except those named in `putBack` (the folders
// the tree still names), which are put back when their folder is missing. An aside is settled
// only once its maker has ended: its maker holds it (qvos::HoldNode) while it makes or deletes
// the node. The folders of the nodes removed that `putBack` does not name.
std::vector<std::string> HovanSettleAsides(const std::string& folder,
                                           const std::vector<std::string>& putBack = {});
// Whether a living program makes (or deletes) the node of the aside folder: it holds the aside.
bool HovanAsideBeingMade(const std::string& aside);
// What the user is told when a living program makes or deletes the node of the folder now.
std::string HovanAsideBusyText(const std::string& folder);
// The keys of the nodes the project's tree file names, in its order (none when it cannot be read).
std::vector<THovanNodeKey> HovanListedNodes(const std::string& projectFolder);
// The same for a whole project: the aside folders in the project folder and in its node
// folders, put back where the project's tree file names the node. The keys of the nodes removed
// that the tree file does not name: their records are left over too.
std::vector<THovanNodeKey> HovanSettleProject(const std::string& projectFolder);
