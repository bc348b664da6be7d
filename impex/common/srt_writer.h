// Writing SRT text: the file (header and data lines with CR LF, replaced as a whole) and the
// data line of the SRT data adapter.
#pragma once

#include "foundation/base/var_format.h"
#include "impex/common/srt_text.h"
#include "platform/os/atomic_file.h"

#include <optional>
#include <string>
#include <string_view>

class TCQV2Project;

namespace qvimpex
{

// The adapter's data line: source number right-aligned in 9, three blanks, source X and Z in
// the resolution format R, each followed by three blanks, the same for the receiver, the time
// in the time format T, the wave right-aligned in 6 and "    0.0". Coordinates and time pass
// through 32-bit floats first, as the adapter keeps them.
class AdapterSrtLine
{
  public:
    // nullopt when a format is not one printf conversion.
    static std::optional<AdapterSrtLine> Make(std::string_view rFormat, std::string_view tFormat);
    // The project's formats of the letters R and T.
    static std::optional<AdapterSrtLine> FromProject(const TCQV2Project& project);

    // The line without line end. A wave of six characters or more gets one blank in front, so
    // that it never runs into the time.
    std::string Format(const SrtObservation& rec) const;

  private:
    AdapterSrtLine(TCVarFormat r, TCVarFormat t) : r_(r), t_(t) {}
    TCVarFormat r_;
    TCVarFormat t_;
};

// An SRT file being written: Open writes the header, every Write one data line, each with
// CR LF; the file takes the new text only at Commit, so a failure on the way leaves an earlier
// file of that name whole (the writer may also replace the file it read from).
class SrtFileWriter
{
  public:
    bool Open(const std::string& path);
    bool Write(std::string_view line);
    bool Commit();
    // Why the last call failed: the step, the path and the system's reason.
    const std::string& Error() const { return file_.Error(); }

  private:
    bool Flush();
    qvos::AtomicFile file_;
    std::string buffer_;
};

} // namespace qvimpex
