/*
 * Formats the SRT data adapter's fixed-column line from two printf formats, and streams the header
 * and data lines into a file that is replaced only at Commit. An AdapterSrtLine exists only
 * through Make or FromProject, so it always holds two parsed formats. SrtFileWriter needs Open
 * first, then Write calls, then Commit; text gathers in a buffer and reaches the file in blocks.
 */
#include "impex/common/srt_writer.h"

#include "model/project/project.h"

#include <fmt/format.h>

namespace qvimpex
{

namespace
{

constexpr std::string_view kLineEnd = "\r\n";
// Lines are collected and written in blocks of about this size.
constexpr std::size_t kFlushSize = 1 << 16;
// The width of "{:6d}": from six characters on (100000, or -12345), padding leaves no blank before
// the wave.
constexpr std::size_t kWaveWidth = 6;

} // namespace

std::optional<AdapterSrtLine> AdapterSrtLine::Make(std::string_view rFormat,
                                                   std::string_view tFormat)
{
    const auto r = TCVarFormat::Parse(rFormat);
    const auto t = TCVarFormat::Parse(tFormat);
    if (!r || !t)
        return std::nullopt;
    return AdapterSrtLine(*r, *t);
}

std::optional<AdapterSrtLine> AdapterSrtLine::FromProject(const TCQV2Project& project)
{
    return Make(project.GetVarFormat('R'), project.GetVarFormat('T'));
}

std::string AdapterSrtLine::Format(const SrtObservation& rec) const
{
    const auto r = [this](double v) {
        return FormatVarValue(r_, static_cast<double>(static_cast<float>(v)));
    };
    // "%6d" leaves a blank before the wave only while its text is shorter than six.
    std::string wave = fmt::format("{:6d}", rec.wave);
    // Example: 99999 gives " 99999" and stays; 100000 gives "100000" and becomes " 100000".
    if (fmt::formatted_size("{}", rec.wave) >= kWaveWidth)
        wave.insert(wave.begin(), ' ');
    return fmt::format("{:9d}   {}   {}   {:9d}   {}   {}   {}{}    0.0", rec.srcId, r(rec.srcX),
                       r(rec.srcZ), rec.rcvId, r(rec.rcvX), r(rec.rcvZ),
                       FormatVarValue(t_, static_cast<double>(static_cast<float>(rec.time))), wave);
}

bool SrtFileWriter::Open(const std::string& path)
{
    // A reopened writer starts without text left from an earlier run.
    buffer_.clear();
    return file_.Open(path) && Write(kSrtHeader);
}

bool SrtFileWriter::Write(std::string_view line)
{
    buffer_ += line;
    buffer_ += kLineEnd;
    // Below 64 KiB nothing touches the file, so a write error surfaces only at a later Write or at
    // Commit.
    return buffer_.size() < kFlushSize || Flush();
}

bool SrtFileWriter::Commit()
{
    // A failed last block returns false before the file is committed.
    return Flush() && file_.Commit();
}

bool SrtFileWriter::Flush()
{
    const bool ok = file_.Write(buffer_);
    // Cleared even on failure, so a failed block is dropped, not retried.
    buffer_.clear();
    return ok;
}

} // namespace qvimpex
