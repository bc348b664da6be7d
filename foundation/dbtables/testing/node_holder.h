// Another program that holds a node, for tests of the refusal a second program shows: a child
// process that takes the node as a changing program does at its start (or as a run reads it)
// and keeps it until the holder is destroyed. A hold of the test process itself would be
// handed to the programs it starts, so the holder must be another process. Also a write of
// another program killed in the middle of its transaction.
#pragma once

#include <string>
#include <sys/types.h>

namespace qvdbtest
{

class NodeHeldElsewhere
{
  public:
    // How the child holds the node: as a program that changes it (TakeNode) or as one that
    // reads it for a run (ReadNode).
    enum class Kind { kChanging, kReading };

    explicit NodeHeldElsewhere(const std::string& folder, Kind kind = Kind::kChanging);
    ~NodeHeldElsewhere();
    NodeHeldElsewhere(const NodeHeldElsewhere&) = delete;
    NodeHeldElsewhere& operator=(const NodeHeldElsewhere&) = delete;

    // Whether the child took the node.
    bool Held() const { return held_; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Runs the SQL on the table file in a transaction of a child process that writes the changed
// pages into the file and dies before its commit, as a program killed there would: the file is
// left half written with its rollback journal beside it. True when the journal is there.
bool LeaveHotJournal(const std::string& tableFile, const std::string& sql);

} // namespace qvdbtest
