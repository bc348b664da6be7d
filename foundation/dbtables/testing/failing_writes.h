// A file layer for tests under every table connection opened while it lives: writes into the
// main file of a table whose path ends with a chosen name fail while the layer is armed. The
// statements of a small transaction only touch the page cache and the journal, so the first
// write into the table's own file is its commit: arming before a unit of work makes exactly
// that commit fail, as a full disk would. Armed to die instead, the layer ends the process
// at that point, as a kill would.
#pragma once

#include <functional>
#include <string>

namespace qvdbtest
{

class FailingWrites
{
  public:
    // Becomes the default file layer; the one before it is restored by the destructor. Every
    // connection opened through it must be closed before then.
    explicit FailingWrites(std::string tableFileName);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    void Arm(bool on);
    // Writes refused since the layer was made.
    int Refused() const;

    // Where the process ends at once (exit code kDiedExitCode, no destructor runs): never, at
    // the first write into the table's file (its commit under way, the journal hot), or when
    // the file is closed after it was written (its commit done).
    enum class Death { kNever, kAtCommit, kAfterCommit };
    void DieAt(Death when);
};

// The exit code of a process the layer ended.
inline constexpr int kDiedExitCode = 86;

// Runs `work` in a child process armed to die at `when` on the table; true when the child
// ended there, false when it finished or failed before.
bool DiesAt(const std::string& tableFileName, FailingWrites::Death when,
            const std::function<void()>& work);

} // namespace qvdbtest
