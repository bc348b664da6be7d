/*
 * Reads SRT text lines into observations. It splits a line on the separators, converts each token
 * whole and cuts the data at the first empty line. A data line is read either leniently by
 * ReadSrtRecord or through the importer's ordered checks in ReadImporterLine. Both readers share
 * ReadPositionsAndTime for tokens 2, 3, 5, 6 and 7, and they write out only after every check
 * passes, so a refused line leaves the caller's record untouched.
 */
#include "impex/common/srt_text.h"

#include "foundation/base/text_utils.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvimpex
{

std::vector<std::string> SplitSrtLine(std::string_view line)
{
    StringVect tokens;
    S_StrToStrArray(std::string(line), std::string(kSrtSeparators), tokens);
    return tokens;
}

std::optional<std::int32_t> SrtInteger(std::string_view token)
{
    return qvos::ParseInt32(token);
}

std::optional<double> SrtReal(std::string_view token)
{
    return qvos::ParseDouble(token);
}

void CutAtFirstEmptyLine(std::vector<std::string>& lines)
{
    const auto empty = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.empty(); });
    lines.erase(empty, lines.end());
}

std::optional<std::vector<std::string>> ReadSrtTextLines(const std::string& path)
{
    auto lines = qvos::ReadTextLines(path);
    if (lines)
        CutAtFirstEmptyLine(*lines);
    return lines;
}

namespace
{

// Positions and time: tokens 2, 3, 5, 6 and 7.
bool ReadPositionsAndTime(const std::vector<std::string>& t, SrtObservation& out)
{
    const auto sx = SrtReal(t[1]);
    const auto sz = SrtReal(t[2]);
    const auto rx = SrtReal(t[4]);
    const auto rz = SrtReal(t[5]);
    const auto time = SrtReal(t[6]);
    if (!sx || !sz || !rx || !rz || !time)
        return false;
    out.srcX = *sx;
    out.srcZ = *sz;
    out.rcvX = *rx;
    out.rcvZ = *rz;
    out.time = *time;
    return true;
}

// C++ gives a negative wave a remainder of zero or less, which this test alone would pass (-10
// gives 0); both callers require a positive lower bound before it.
bool LastDigitBelow4(std::int64_t wave)
{
    return wave % 10 < 4;
}

} // namespace

bool ReadSrtRecord(std::string_view line, SrtObservation& out)
{
    const auto t = SplitSrtLine(line);
    if (t.size() < kSrtColumns)
        return false;
    const auto src = SrtInteger(t[0]);
    const auto rcv = SrtInteger(t[3]);
    const auto wave = SrtInteger(t[7]);
    SrtObservation rec;
    if (!src || !rcv || !wave || !ReadPositionsAndTime(t, rec))
        return false;
    rec.srcId = *src;
    rec.rcvId = *rcv;
    rec.wave = *wave;
    out = rec;
    return true;
}

bool IsAdapterWaveId(std::int64_t wave)
{
    return wave == 0 || (wave >= 10 && LastDigitBelow4(wave));
}

bool IsImporterWaveId(std::int64_t wave)
{
    // 3 passes here though IsAdapterWaveId refuses it; 999 fails on its last digit and 1000 on the
    // bound.
    return wave == 0 || (wave > 0 && wave < 1000 && LastDigitBelow4(wave));
}

bool FitsFloat(double value)
{
    // 3.4e38 passes; 1e39 is finite as a double but lies above the float maximum, so it fails.
    return std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max();
}

bool IsObservedTime(double seconds)
{
    return FitsFloat(seconds) && seconds >= 0.0;
}

// Returns at the first failing check without touching out: a line with source 0 and wave 14
// reports WaveId, not IdNotPositive.
SrtImportLineError ReadImporterLine(std::string_view line, SrtObservation& out)
{
    const auto t = SplitSrtLine(line);
    if (t.size() < kSrtColumns)
        return SrtImportLineError::Format;
    const auto wave = SrtInteger(t[7]);
    if (!wave)
        return SrtImportLineError::Format;
    if (!IsImporterWaveId(*wave))
        return SrtImportLineError::WaveId;
    const auto src = SrtInteger(t[0]);
    const auto rcv = SrtInteger(t[3]);
    if (!src || !rcv)
        return SrtImportLineError::Format;
    if (*src < 1 || *rcv < 1)
        return SrtImportLineError::IdNotPositive;
    SrtObservation rec;
    if (!ReadPositionsAndTime(t, rec))
        return SrtImportLineError::Format;
    if (!IsObservedTime(rec.time))
        return SrtImportLineError::Time;
    rec.srcId = *src;
    rec.rcvId = *rcv;
    rec.wave = *wave;
    out = rec;
    return SrtImportLineError::None;
}

} // namespace qvimpex
