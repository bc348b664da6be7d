// A file layer for tests under every table connection opened while it lives: writes into the
// main file of a table whose path ends with a chosen name fail while the layer is armed. The
// statements of a small transaction only touch the page cache and the journal, so the first
// write into the table's own file is its commit: arming before a unit of work makes exactly
// that commit fail, as a full disk would.
#pragma once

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
};

} // namespace qvdbtest
