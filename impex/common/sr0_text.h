// The SR0 text: a spread with its source-receiver pairing, one line per pair (source
// identifier and position, receiver identifier and position, no times) under a header line.
// The spread exporter writes it and the spread importer reads it through these functions.
// Coordinates are written rounded to the project's display formats, so a point on the model's
// surface may read back above it by up to half the step it was written with; the reader keeps the
// steps of each point, and the importer places such a point on the surface (OntoSurface).
#pragma once

#include "foundation/dbtables/table.h"
#include "impex/common/observation_tables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TCQV2Project;

namespace qvimpex
{

// The header line as it is written (the reader skips line 1 whatever it holds).
inline constexpr std::string_view kSr0Header =
    R"("Src_ID", "Src_X", "Src_Z", "Rcv_ID", "Rcv_X", "Rcv_Z")";
// A data line has at least this many tokens; later ones are ignored.
inline constexpr std::size_t kSr0Columns = 6;

struct Sr0Pair {
    std::int32_t srcId = 0;
    double srcX = 0.0;
    double srcZ = 0.0;
    std::int32_t rcvId = 0;
    double rcvX = 0.0;
    double rcvZ = 0.0;
    int line = 0;    // the line of the file it was read from (the header is line 1)
    PickSteps steps; // how precisely the positions were written
};

// The pair of the current row of a ray catalogue ("raytime.db" or a table of its layout):
// FNs, FXs, FZs, FNr, FXr, FZr. The fields are looked up once; the table must stay open.
class CataloguePairReader
{
  public:
    explicit CataloguePairReader(qvdb::Table& catalogue);
    // Raises qvdb::TableError for a null position.
    Sr0Pair Read() const;

  private:
    const qvdb::Field& fns_;
    const qvdb::Field& fxs_;
    const qvdb::Field& fzs_;
    const qvdb::Field& fnr_;
    const qvdb::Field& fxr_;
    const qvdb::Field& fzr_;
};

// The text padded on the left with blanks to the width; a text as wide as the width or wider
// gets one blank in front, so that padded fields written one after the other stay tokens.
std::string PadField(std::string_view text, int width);

// The data line: each identifier right-aligned in 12, each coordinate as the project's display
// text of X or Z right-aligned in 13, with nothing between the fields. The coordinates pass
// through 32-bit floats.
std::string Sr0Line(const TCQV2Project& project, const Sr0Pair& pair);

enum class Sr0Error {
    None,
    Open,          // the file cannot be read
    TitleLine,     // no header line, or an empty one
    Format,        // fewer than six tokens, or one that does not convert
    IdNotPositive, // an identifier below 1
    Range,         // a coordinate beyond what the spread tables' 32-bit floats hold
    Empty,         // no data line
};

// One data line: the six tokens are converted first, then the identifiers checked, then the
// coordinates' range (the field out of range goes to *field when given).
Sr0Error ReadSr0Line(std::string_view line, Sr0Pair& out, std::string* field = nullptr);

struct Sr0File {
    Sr0Error error = Sr0Error::None;
    int line = 0;               // the line of a Format, IdNotPositive or Range error
    std::string field;          // the field of a Range error
    std::vector<Sr0Pair> pairs; // the data lines up to the first empty line, when no error
};

// Reads the file: line 1 is skipped but must exist and not be empty; data lines follow up to
// the first empty line or the end of the file; the first bad line stops the reading.
Sr0File ReadSr0File(const std::string& path);

// The importers' text of a failed read, with the line number where there is one.
std::string Sr0ErrorText(const Sr0File& file);

} // namespace qvimpex
