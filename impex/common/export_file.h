// The text file an export writes through a stream. The bytes go to a temporary file beside it
// and take the file's place only at Commit, so an export that fails on the way leaves what
// stood under that name before, and never half a file.
#pragma once

#include "platform/os/atomic_file.h"

#include <memory>
#include <ostream>
#include <string>

namespace qvimpex
{

class ExportFile
{
  public:
    ExportFile();
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Creates the temporary file; false (see Error()) when it cannot.
    bool Open(const std::string& path);
    // The stream onto the file; it turns bad at the first failed write.
    std::ostream& Stream() { return stream_; }
    // Writes what is buffered and puts the file in place; false (see Error()) when the stream
    // went bad or a step failed, the earlier file then left whole.
    bool Commit();
    // Why Open, a write or Commit failed: the step, the path and the system's reason.
    const std::string& Error() const;

  private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
};

} // namespace qvimpex
