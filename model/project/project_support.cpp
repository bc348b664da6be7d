#include "model/project/detail/project_support.h"

#include "foundation/base/string_list.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvproj
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSeparator(char c)
{
    return c == '/';
}

} // namespace

std::vector<std::string> Split(const std::string& s, const std::string& delimiters)
{
    StringVect out;
    S_StrToStrArray(s, delimiters, out);
    return out;
}

std::string ToLower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    return std::string(s.substr(b));
}

namespace
{

// The whole text, blanks around it and a leading plus sign allowed, as one number of type T.
template <class T> std::optional<T> ParseWhole(std::string_view s)
{
    const std::string t = Trim(s);
    std::string_view v = t;
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return std::nullopt;
    T x = 0;
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    if (ec != std::errc() || ptr != v.data() + v.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(x)) // "inf" and "nan" are no numbers in a settings file
            return std::nullopt;
    }
    return x;
}

} // namespace

std::optional<long long> ParseInt(std::string_view s)
{
    return ParseWhole<long long>(s);
}

std::optional<float> ParseFloat(std::string_view s)
{
    return ParseWhole<float>(s);
}

std::optional<int> ParseInt32(std::string_view s)
{
    const auto n = ParseInt(s);
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(*n);
}

std::string ShortestFloatText(float v)
{
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

std::string StripTrailingSeparators(std::string_view path)
{
    while (path.size() > 1 && IsSeparator(path.back()))
        path.remove_suffix(1);
    return std::string(path);
}

std::string LastName(std::string_view path)
{
    const std::string p = StripTrailingSeparators(path);
    const std::size_t i = p.rfind('/');
    return i == std::string::npos ? p : p.substr(i + 1);
}

std::string ParentDir(std::string_view path)
{
    const std::string p = StripTrailingSeparators(path);
    const std::size_t i = p.rfind('/');
    if (i == std::string::npos)
        return std::string();
    if (i == 0)
        return "/";
    return p.substr(0, i);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path)
{
    if (!FileExists(path))
        return std::nullopt;
    BCStringList lines;
    lines.LoadFromFile(path, true);
    return std::vector<std::string>(std::move(lines));
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const std::string& l : lines)
            out << l << "\r\n";
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path)
{
    std::error_code ec;
    return fs::remove(path, ec) && !ec;
}

} // namespace qvproj
