// The SRT text: one picked arrival per line (source identifier and position, receiver
// identifier and position, observed time, wave identifier, optional amplitude) under a header
// line. Every reader and writer of the suite goes through these functions, so that the token
// rules, the end of the data and the wave rules are the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvimpex
{

// The header line as it is written (readers skip line 1 whatever it holds).
inline constexpr std::string_view kSrtHeader =
    R"("Src_ID","Src_X","Src_Z","Rcv_ID","Rcv_X","Rcv_Z","Obs_Time","Wave_ID","Amplitude")";
// Characters that separate tokens: blank, comma, tab.
inline constexpr std::string_view kSrtSeparators = " ,\t";
// A data line has at least this many tokens; later ones (the amplitude) are ignored.
inline constexpr std::size_t kSrtColumns = 8;

// One observation of an SRT line, or of a line of the input-only forms (which carry no
// identifiers: they stay 0).
struct SrtObservation {
    std::int32_t srcId = 0;
    double srcX = 0.0;
    double srcZ = 0.0;
    std::int32_t rcvId = 0;
    double rcvX = 0.0;
    double rcvZ = 0.0;
    double time = 0.0; // seconds
    std::int32_t wave = 0;
};

// The maximal runs of non-separator characters, in order; several separators in a row, and
// separators at the ends, give no empty token. A line of blanks has no tokens, and a decimal
// comma splits its number in two, shifting every later column.
std::vector<std::string> SplitSrtLine(std::string_view line);

// A whole token as a decimal integer, or as a real with the full stop whatever the locale; a
// token that does not convert entirely, "inf", "nan" and values out of range give nullopt.
std::optional<std::int32_t> SrtInteger(std::string_view token);
std::optional<double> SrtReal(std::string_view token);

// The lines of a text file up to the first empty line (which ends the data: nothing after it
// is read), line 1 included; CR dropped, UTF-8 or Windows-1251. nullopt when the file cannot
// be read.
std::optional<std::vector<std::string>> ReadSrtTextLines(const std::string& path);
// The same cut applied to lines already read.
void CutAtFirstEmptyLine(std::vector<std::string>& lines);

// The eight columns of an SRT data line; false when it has fewer than eight tokens or one of
// them does not convert. Tokens after the eighth are not looked at.
bool ReadSrtRecord(std::string_view line, SrtObservation& out);

// Wave identifiers the SRT data adapter and the SRT data viewer accept: 0, or at least 10
// with a last decimal digit below 4 (horizon x 10 + kind 0 to 3).
bool IsAdapterWaveId(std::int64_t wave);
// Wave identifiers the observation importer accepts: 0 to 999 with a last decimal digit below
// 4 (its table keeps the wave in 16 bits and the project's waves stay below 1000).
bool IsImporterWaveId(std::int64_t wave);

// A number the 32-bit floats of the tables and the solvers hold (a larger one would be
// infinite to them).
bool FitsFloat(double value);
// An observed travel time every importer takes: seconds, not negative, and FitsFloat.
bool IsObservedTime(double seconds);

// Why the observation importer refuses a data line; checked in this order, each on its own
// tokens: token count, the wave's conversion (Format) and rule (WaveId), the identifiers'
// conversion (Format) and sign (IdNotPositive), the positions and the time (Format), then the
// time's range (Time).
enum class SrtImportLineError { None, Format, WaveId, IdNotPositive, Time };
SrtImportLineError ReadImporterLine(std::string_view line, SrtObservation& out);

} // namespace qvimpex
