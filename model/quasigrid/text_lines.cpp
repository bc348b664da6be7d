#include "model/quasigrid/detail/text_lines.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/os/text_file.h"

namespace brelk2
{

bool ReadTextLines(const std::string& file, std::vector<std::string>& lines)
{
    auto read = qvos::ReadTextLines(file);
    if (!read) {
        lines.clear();
        return false;
    }
    lines = std::move(*read);
    return true;
}

bool WriteTextLines(const std::string& file, const std::vector<std::string>& lines)
{
    return qvos::WriteTextLines(file, lines, true);
}

std::vector<std::string> SplitItems(const std::string& s, const char* separators)
{
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t j = s.find_first_of(separators, i);
        const std::size_t end = j == std::string::npos ? s.size() : j;
        if (end > i) {
            items.push_back(s.substr(i, end - i));
        }
        if (j == std::string::npos) {
            break;
        }
        i = j + 1;
    }
    return items;
}

namespace
{
void Trim(const char*& b, const char*& e)
{
    while (b < e && (*b == ' ' || *b == '\t')) {
        ++b;
    }
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) {
        --e;
    }
}
} // namespace

namespace
{
// The whole text (blanks around allowed, a leading plus sign too) as one number.
template <class T> bool ParseWhole(const std::string& s, T& out)
{
    const char* b = s.data();
    const char* e = b + s.size();
    Trim(b, e);
    if (b < e && *b == '+') {
        ++b;
    }
    if (b == e) {
        return false;
    }
    const auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}
} // namespace

bool ParseInt(const std::string& s, long long& out)
{
    return ParseWhole(s, out);
}

bool ParseFloat(const std::string& s, float& out)
{
    return ParseWhole(s, out) && std::isfinite(out);
}

std::string Format(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return std::string();
    }
    if (static_cast<std::size_t>(n) < sizeof buf) {
        return std::string(buf, static_cast<std::size_t>(n));
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

bool FileExists(const std::string& file)
{
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace brelk2
