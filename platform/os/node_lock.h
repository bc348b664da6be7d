// The lock that lets one program at a time change a node: an advisory lock (flock) on the
// node's file ".node.lock", held while a NodeHold of the node lives in the process. The kernel
// drops it when the holder dies, so a killed program never blocks the node.
//
// A program that reads another node for a run holds that node for reading (a shared flock on
// the same file): any number of readers at once, and no program changes the node meanwhile.
// flock does not tell who holds a shared lock, so each reading process leaves a file
// ".node.read.<pid>" with its name in the node folder; a refused writer names the living ones.
//
// Holds are counted per process, so nested holds of one node never conflict. A child the
// holder starts inherits its held locks (StartProcess hands the descriptors on and names them
// in QUORVEL_NODE_LOCKS, the reading ones in QUORVEL_NODE_READ_LOCKS), so the tools a program
// starts on its own node work under its lock; a child of a reader can only read.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qvos
{

// The lock file inside a node folder.
inline constexpr const char* kNodeLockName = ".node.lock";

// A counted hold of one node's lock; the last hold of a node released frees it.
class NodeHold
{
  public:
    NodeHold() = default;
    ~NodeHold();
    NodeHold(NodeHold&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
    NodeHold& operator=(NodeHold&& other) noexcept;
    NodeHold(const NodeHold&) = delete;
    NodeHold& operator=(const NodeHold&) = delete;

    bool Held() const { return !folder_.empty(); }
    // The node folder, resolved (absolute, no links).
    const std::string& Folder() const { return folder_; }
    void Release();

  private:
    friend NodeHold HoldNode(const std::string&, int, std::string*, bool*);
    friend NodeHold HoldNodeForReading(const std::string&, int, std::string*, bool*);
    explicit NodeHold(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

// Takes the lock of the node folder, trying for up to waitMs milliseconds (another program's
// short recovery may hold it a moment; QUORVEL_NODE_LOCK_WAIT_MS shortens the wait in tests). An
// empty hold when it cannot be had: *reason then says why (the holder's program and process when
// another program holds it), and *busy tells that case apart from a failure (no such folder, the
// lock file is a link or cannot be made).
NodeHold HoldNode(const std::string& folder, int waitMs, std::string* reason, bool* busy = nullptr);

// Holds the node folder for reading: any number of readers share it, and a program that would
// change the node is refused meanwhile (its message names the readers). Waits and answers as
// HoldNode does; refused (busy) while another program changes the node. A node this process
// holds already, for reading or changing, is counted. Call it once the node holds no change
// left by a dead program (qvdb::ReadNode sees to that): readers keep the recovery out.
NodeHold HoldNodeForReading(const std::string& folder, int waitMs, std::string* reason,
                            bool* busy = nullptr);

// Whether this process holds the lock of the folder for changing the node.
bool HoldsNode(const std::string& folder);
// Whether this process holds the folder at all, for reading or for changing.
bool ReadsNode(const std::string& folder);

// The message a program shows when the node is changed by another program.
std::string NodeBusyText(const std::string& folder, const std::string& holder);

// The name of the user who owns the file, never following a link ("the user of uid N" for a
// uid without a name); empty when the file cannot be looked at.
std::string FileOwnerName(const std::string& path);

// The folder absolute, with "." and ".." and links resolved; empty when it is no folder.
std::string ResolveNodeFolder(const std::string& folder);

// The name of a file in which a reading process names itself: kNodeReaderPrefix + its pid.
inline constexpr const char* kNodeReaderPrefix = ".node.read.";

namespace detail
{
struct HeldNodeLock {
    int fd = -1;
    std::string folder;
    bool shared = false; // held for reading
};
// The descriptors of the locks held, with their folders, for StartProcess to hand on.
std::vector<HeldNodeLock> HeldNodeLocks();
// The environment variables that name them to a child: the changing and the reading ones.
inline constexpr const char* kNodeLocksVariable = "QUORVEL_NODE_LOCKS";
inline constexpr const char* kNodeReadLocksVariable = "QUORVEL_NODE_READ_LOCKS";
// Whether the process pid lives: one that ended is gone also while its parent has not collected
// it (a zombie). Its first thread shows as a zombie also when it alone ended and others still
// work, so every thread of it is looked at; one that cannot be looked at lives.
bool ProcessLives(long pid);
// Whether the living process pid holds the node's lock file open (holds the lock, or shares
// it as a tool started under it); a number a dead program left does not count.
bool ProcessHasNodeLockOpen(long pid, const std::string& folder);
} // namespace detail

} // namespace qvos
