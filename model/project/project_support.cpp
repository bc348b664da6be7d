/*
 * Gathers small helpers for the project code. They write a float as text that reads back exactly,
 * split '/'-separated paths, and resolve dot names and test for regular files through
 * std::filesystem. They also read node files as lines and write lines atomically. The filesystem
 * calls take an error_code and report failure in their result instead of throwing.
 */
#include "model/project/detail/project_support.h"

#include "foundation/base/string_list.h"
#include "platform/os/atomic_file.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace qvproj
{

std::vector<std::string> Split(const std::string& s, const std::string& delimiters)
{
    StringVect out;
    S_StrToStrArray(s, delimiters, out);
    return out;
}

std::string ShortestFloatText(float v)
{
    char buf[128];
    // Fixed notation without a precision gives the shortest text that reads back to the same
    // float: 0.25f gives "0.25" and 1e-7f gives "0.0000001". The buffer is large enough for the
    // longest fixed float.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

std::string LastName(std::string_view path)
{
    const std::string_view p = qvos::StripTrailingSeparators(path);
    const std::size_t i = p.rfind('/');
    return std::string(i == std::string_view::npos ? p : p.substr(i + 1));
}

std::string ParentDir(std::string_view path)
{
    const std::string_view p = qvos::StripTrailingSeparators(path);
    const std::size_t i = p.rfind('/');
    if (i == std::string_view::npos)
        return std::string();
    if (i == 0)
        return "/";
    return std::string(p.substr(0, i));
}

std::string ResolveDotNames(const std::string& path)
{
    const fs::path p(path);
    // A path without "." or ".." names is returned exactly as given, trailing separators included.
    if (std::none_of(p.begin(), p.end(),
                     [](const fs::path& part) { return part == "." || part == ".."; }))
        return path;
    // The names up to the last existing folder are resolved by the system; what lies below it
    // cannot hold a link and is resolved as text.
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(p, ec);
    // When the system cannot resolve the path, it is returned unresolved.
    if (ec)
        return path;
    return std::string(qvos::StripTrailingSeparators(resolved.string()));
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    // Returns false for folders, missing paths, pipes and devices. is_regular_file follows a link
    // to its target.
    return fs::is_regular_file(path, ec);
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path, std::string* refusal)
{
    const auto bytes = qvos::ReadNodeFile(path, refusal);
    if (!bytes)
        return std::nullopt;
    std::istringstream in(qvos::DecodeText(*bytes));
    BCStringList lines;
    lines.LoadFromStream(in, 0);
    return std::vector<std::string>(std::move(lines));
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines, std::string* error,
                qvos::LinkPolicy links)
{
    std::string bytes;
    for (const std::string& l : lines) {
        bytes += l;
        // Every line ends in CRLF, the last one included.
        bytes += "\r\n";
    }
    qvos::AtomicFileOptions options;
    options.links = links;
    return qvos::WriteFileAtomic(path, bytes, options, error);
}

bool RemoveFile(const std::string& path)
{
    std::error_code ec;
    // True only when a file was actually removed; a missing file gives false.
    return fs::remove(path, ec) && !ec;
}

} // namespace qvproj
