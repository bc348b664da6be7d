/*
 * Reads and appends velocity-column files. A read filer steps through the file one column per
 * ReadNextCol call, and the pos argument carries its place between calls. An append filer keeps
 * the whole text in memory. Each AppendCol writes that text plus the new block atomically and
 * keeps the longer text only after the write succeeds.
 */
#include "model/quasigrid/vcfiler.h"

#include <cerrno>
#include <cfloat>
#include <fmt/format.h>
#include <iterator>
#include <sys/stat.h>

#include "model/quasigrid/detail/text_lines.h"
#include "platform/os/atomic_file.h"
#include "platform/os/text_core.h"

namespace
{
// The file's bytes; a file that is not there is empty.
bool ReadExisting(const std::string& file, std::string& out, std::string* error)
{
    out.clear();
    struct stat st;
    // A stat failure for any reason other than a missing file falls through to the open attempt
    // below.
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (in.is_open()) {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in.is_open() || in.bad()) {
        brelk2::SetError(error, "cannot read " + file);
        return false;
    }
    return true;
}
} // namespace

VCFiler::VCFiler(const std::string& file, VCOperation op, std::string* error) : path_(file)
{
    if (op == vcoRead) {
        in_.open(file, std::ios::binary);
        opened_ = in_.is_open();
        if (!opened_) {
            brelk2::SetError(error, "cannot open " + file);
        }
    } else if (op == vcoAppend) {
        // The folder must take the temporary file that an append writes first.
        qvos::AtomicFile probe;
        // The file's current text must be read before the probe runs, because every append
        // rewrites the file from text_.
        opened_ = ReadExisting(file, text_, error) && probe.Open(file);
        if (!opened_ && !probe.Error().empty()) {
            brelk2::SetError(error, probe.Error());
        }
    }
}

VCFiler::~VCFiler() = default;

bool VCFiler::AppendCol(float x, const std::vector<float>& z, const std::vector<float>& v,
                        std::string* error)
{
    if (!opened_ || z.empty() || z.size() != v.size()) {
        return false;
    }
    // Width 12 with 3 decimals, leading blanks stripped: x = 5 gives the header "X=5.000".
    std::string text = fmt::format("{:>12.3f}", static_cast<double>(x));
    text.erase(0, text.find_first_not_of(' '));
    std::string block = "X=" + text + "\r\n";
    for (std::size_t i = 0; i < z.size(); ++i) {
        block += fmt::format("{:>12.3f} {:>12.3f}\r\n", static_cast<double>(z[i]),
                             static_cast<double>(v[i]));
    }
    // text_ changes only after a successful write, so a failed append leaves both the file and the
    // text for the next append as they were.
    std::string whole = text_ + block;
    if (!qvos::WriteFileAtomic(path_, whole, error)) {
        return false;
    }
    text_ = std::move(whole);
    return true;
}

bool VCFiler::ReadLine(std::string& line)
{
    if (!std::getline(in_, line)) {
        line.clear();
        return false;
    }
    // Strips the CR of CRLF lines, such as those AppendCol writes.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    ++lines_;
    return true;
}

bool VCFiler::HeaderX(const std::string& line, float& x)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    // Only the text after the first '=' is parsed; whatever comes before it is not checked.
    const auto value = qvos::ParseFloat(std::string_view(line).substr(eq + 1));
    if (value) {
        x = *value;
    }
    return value.has_value();
}

int VCFiler::ReadNextCol(float& x, std::vector<float>& z, std::vector<float>& v,
                         VCReadPosition& pos)
{
    z.clear();
    v.clear();
    if (!opened_ || !in_.is_open()) {
        return 1;
    }
    std::string line;
    if (pos == vcpStart) {
        if (!ReadLine(line)) {
            // Counts the missing line, so GetLineCount names the line where a header was expected.
            ++lines_;
            return 1;
        }
        if (line.empty() || !HeaderX(line, x)) {
            return 1;
        }
    } else {
        // Later columns use the header that ended the previous call's column.
        x = pendingX_;
    }
    pos = vcpWithin;
    // FLT_MAX lets any smaller first elevation through; after that each elevation must be strictly
    // lower, so 10 followed by 10 returns 2.
    float zprev = FLT_MAX;
    for (;;) {
        if (in_.peek() == std::char_traits<char>::eof()) {
            break;
        }
        ReadLine(line);
        if (line.empty()) {
            // A blank line ends both the column and the reading.
            pos = vcpEnd;
            break;
        }
        if (line.find('=') != std::string::npos) {
            // A line holding '=' is the next column's header. Its x is kept for the next call, and
            // this column stops before it.
            if (!HeaderX(line, pendingX_)) {
                return 1;
            }
            break;
        }
        // Items may be separated by commas, blanks or tabs. Only the first two are used, and any
        // items after them are ignored.
        const std::vector<std::string> items = brelk2::SplitItems(line, ", \t");
        if (items.size() < 2) {
            return 1;
        }
        const auto zi = qvos::ParseFloat(items[0]);
        const auto vi = qvos::ParseFloat(items[1]);
        if (!zi || !vi) {
            return 1;
        }
        const float ze = *zi;
        const float ve = *vi;
        if (ze >= zprev) {
            return 2;
        }
        zprev = ze;
        if (ve <= 0.0f) {
            return 3;
        }
        z.push_back(ze);
        v.push_back(ve);
    }
    // A header with no node lines after it counts as a format error.
    if (z.empty()) {
        return 1;
    }
    if (in_.peek() == std::char_traits<char>::eof()) {
        pos = vcpEnd;
    }
    return 0;
}
