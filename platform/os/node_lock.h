// The lock that lets one program at a time change a node: an advisory lock (flock) on the
// node's file ".node.lock", held while a NodeHold of the node lives in the process. The kernel
// drops it when the holder dies, so a killed program never blocks the node.
//
// Holds are counted per process, so nested holds of one node never conflict. A child the
// holder starts inherits its held locks (StartProcess hands the descriptors on and names them
// in QUORVEL_NODE_LOCKS), so the tools a program starts on its own node work under its lock.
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
    explicit NodeHold(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

// Takes the lock of the node folder, trying for up to waitMs milliseconds (another program's
// short recovery may hold it a moment; QUORVEL_NODE_LOCK_WAIT_MS shortens the wait in tests). An
// empty hold when it cannot be had: *reason then says why (the holder's program and process when
// another program holds it), and *busy tells that case apart from a failure (no such folder, the
// lock file is a link or cannot be made).
NodeHold HoldNode(const std::string& folder, int waitMs, std::string* reason, bool* busy = nullptr);

// Whether this process holds the lock of the folder.
bool HoldsNode(const std::string& folder);

// The message a program shows when the node is changed by another program.
std::string NodeBusyText(const std::string& folder, const std::string& holder);

// The folder absolute, with "." and ".." and links resolved; empty when it is no folder.
std::string ResolveNodeFolder(const std::string& folder);

namespace detail
{
// The descriptors of the locks held, with their folders, for StartProcess to hand on.
std::vector<std::pair<int, std::string>> HeldNodeLocks();
// The environment variable that names them to a child.
inline constexpr const char* kNodeLocksVariable = "QUORVEL_NODE_LOCKS";
} // namespace detail

} // namespace qvos
