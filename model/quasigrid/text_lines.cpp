#include "text_lines.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace brelk2 {

bool ReadTextLines(const std::string& file, std::vector<std::string>& lines)
{
    lines.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return !in.bad();
}

bool WriteTextLines(const std::string& file, const std::vector<std::string>& lines)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    for (const std::string& l : lines) {
        out << l << "\r\n";
    }
    out.close();
    return !out.fail();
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

namespace {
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

bool ParseInt(const std::string& s, long long& out)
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

bool ParseFloat(const std::string& s, float& out)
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
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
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
