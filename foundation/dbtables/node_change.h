// One change of a node's files, all or nothing. Before the first write, the files the change
// may touch are kept in the node's hidden folder ".node-change" with a list of what the node
// held; the program then writes the node's files where they are, and Commit removes the list
// (the one step that makes the change final) and the copies. A change that does not commit,
// because it failed or its program died, is rolled back: every kept file is moved back, every
// file the node did not hold is removed.
//
// A change is made under the node's lock (qvos::HoldNode), so one program changes a node at a
// time. The rollback of a change whose program died runs wherever a program opens the node:
// at the start of a program that changes it (TakeNode) and whenever a table of the node is
// opened, once no living program holds the node.
#pragma once

#include "platform/os/node_lock.h"

#include <string>
#include <vector>

namespace qvdb
{

// The hidden folder of a change's copies.
inline constexpr const char* kNodeChangeFolder = ".node-change";

class NodeChange
{
  public:
    // How a file is kept: a copy when the change writes into the file, a move when the change
    // makes the file anew (a large result table is not copied for nothing).
    enum class Keep { kCopy, kMove };

    explicit NodeChange(std::string nodeFolder);
    // A change neither committed nor rolled back (an exception through the caller) is undone.
    ~NodeChange();
    NodeChange(const NodeChange&) = delete;
    NodeChange& operator=(const NodeChange&) = delete;

    // Call it outside any transaction on the files: copying a file opens and closes it, which
    // drops the POSIX locks a connection of this process holds on it.
    // Takes the node (waiting a moment for a recovery by another program), gives back what a
    // dead program's change left, and keeps the named files of the node folder. False, with
    // the reason in Error() and nothing changed, when the node is in use by another program
    // (Busy()), a file is a link, or a copy cannot be made. A second Begin adds files.
    bool Begin(const std::vector<std::string>& files, Keep keep = Keep::kCopy);
    bool Active() const { return active_; }
    bool Busy() const { return busy_; }
    // Makes the change final. Every table the change wrote must be closed or committed.
    bool Commit();
    // Gives the node back what it held (tables closed first). False with the reason when a
    // file could not be given back; the copies then stay for the next start.
    bool Rollback();

    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return node_; }
    std::string KeepFolder() const;

  private:
    // The change is over: the files are the node's and the lock goes.
    void Finish();

    std::string node_;
    qvos::NodeHold hold_;
    std::vector<std::string> held_;
    std::vector<std::string> absent_;
    bool active_ = false;
    bool busy_ = false;
    std::string error_;
};

// Rolls back the change a program that died left in the folder, unless a living program holds
// the node or this process is making a change there. True when there was nothing to do or the
// node got its files back (*recovered tells which); false with the reason when a file could not
// be given back.
bool RecoverNode(const std::string& folder, std::string* reason = nullptr,
                 bool* recovered = nullptr);

// What a program that changes a node does at its start: takes the node's lock for the
// program's life, rolls back what a dead program's change left, and removes the temporary
// files of writes that died. An empty hold with *message set when the node is in use by
// another program (*busy) or cannot be taken; *notice tells the user that files were given back.
qvos::NodeHold TakeNode(const std::string& folder, std::string* message, std::string* notice,
                        bool* busy = nullptr);

// Whether the folder holds a change that is not final: its kept files and their list, left by a
// program that died or is still making it. A list this user may not look for counts as one.
bool HoldsUnfinishedChange(const std::string& folder);

// What a program that reads another node for a run does before its first read: gives back
// what a dead program's change left there (a reader never reads a change half made), then
// holds the node for reading; keep the hold until the run's results are made final. Programs
// that would change the node are refused meanwhile, with a message that names the reader. An
// empty hold with *message set when another program changes the node (*busy) or it cannot be
// read; *notice tells the user that files were given back. The journals writes that died left
// are played back first, as a reader's open does, so that a copy is of whole tables; one this
// user cannot play back refuses the read with the journal's text (what to do).
qvos::NodeHold ReadNode(const std::string& folder, std::string* message, std::string* notice,
                        bool* busy = nullptr);

// A test may end the program at a named point of a change, as a kill there would: the process
// ends when QV_TEST_KILL_AT names the point ("commit": just before a NodeChange is made final,
// "committed": just after; the manager names the steps of the nodes it makes).
void KillPointForTesting(const char* point);

// The text a program shows when it gave a node back the files of an interrupted change.
inline constexpr const char* kNodeRecoveredText =
    "A change of this node that did not finish (its program ended unexpectedly) was undone: "
    "the node holds its files as they were before that change.";

} // namespace qvdb
