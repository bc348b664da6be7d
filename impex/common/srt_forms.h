// The four text forms the SRT data adapter reads: SRT (".srt"), SRW (".srw": no identifiers,
// a header line only when line 1 does not start with a digit), #DT (".#dt": no header, no
// identifiers, no wave) and #YB (".#yb": line 1 "#YB 1", comment lines starting with "/").
// A reader takes the file's lines one by one and keeps the line counts its messages and
// records need.
#pragma once

#include "impex/common/srt_text.h"

#include <optional>
#include <string_view>

namespace qvimpex
{

enum class SrtForm { Srt, Srw, Dt, Yb };

// The form of a file by its extension, without regard to case; nullopt for any other.
std::optional<SrtForm> SrtFormOfFile(std::string_view path);
// ".srt", ".srw", ".#dt", ".#yb".
std::string_view SrtFormExtension(SrtForm form);

// What one line of a form turned out to be.
enum class SrtFormLine {
    Data,        // an observation
    Skipped,     // a header or comment line
    FormatError, // wrong token count, or a #YB file whose line 1 is not "#YB 1"
    ReadError,   // a value that does not convert
};

class SrtFormReader
{
  public:
    explicit SrtFormReader(SrtForm form) : form_(form) {}

    // The next line of the file, in file order; the caller stops at the first empty line
    // (ReadSrtTextLines). A data line fills out: positions, time and wave (0 for #DT), with
    // the identifiers 0, since the adapter numbers points itself; the identifier and
    // amplitude tokens of SRT and #YB lines are not read.
    SrtFormLine Take(std::string_view line, SrtObservation& out);

    SrtForm Form() const { return form_; }
    // Physical number of the line taken last (1 for the first line of the file).
    int LineNumber() const { return lineNumber_; }
    // Data lines taken so far.
    int DataLines() const { return dataLines_; }
    // Sequence number of the last data line: its physical line number for SRW and #DT, its
    // running number among the data lines for SRT and #YB.
    int SequenceNumber() const;

  private:
    SrtForm form_;
    int lineNumber_ = 0;
    int dataLines_ = 0;
};

} // namespace qvimpex
