// The exporters' files as the tests expect them, written out line by line.
#pragma once

#include <string>
#include <vector>

namespace xbstest
{

// The lines, each ended with CR LF as the exporters end them.
inline std::string Crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace xbstest
