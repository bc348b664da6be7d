#include "engines/inversion/image_file.h"

#include "engines/inversion/run_failure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace yembo
{

namespace
{

std::string Trimmed(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool ParseInteger(const std::string& text, long& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(t.c_str(), &end, 10);
    return errno == 0 && *end == 0;
}

bool ParseReal(const std::string& text, double& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return *end == 0 && std::isfinite(value);
}

bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-5 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

} // namespace

void ReadGridImage(const std::string& name, const CellHeader& h, float* velocity)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        Fail(1007, 0, name);
    int lineNumber = 0;
    std::string line;
    auto nextLine = [&]() {
        if (!std::getline(in, line))
            Fail(1002, lineNumber + 1, name);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    };

    nextLine();
    const std::string type = Trimmed(line);
    if (type != "V" && type != "v") {
        if (type == "RR" || type == "rr" || type == "RC" || type == "rc" || type == "A" ||
            type == "a")
            Fail(64, 0, name);
        Fail(1002, lineNumber, name);
    }
    long counts[3];
    for (long& c : counts) {
        nextLine();
        if (!ParseInteger(line.substr(0, 20), c))
            Fail(1002, lineNumber, name);
    }
    if (counts[0] <= 1 || counts[1] <= 1 || counts[2] <= 0)
        Fail(1002, lineNumber, name);
    double extent[6];
    for (double& e : extent) {
        nextLine();
        if (!ParseReal(line.substr(0, 20), e))
            Fail(1002, lineNumber, name);
    }
    if (!(extent[1] > extent[0]))
        Fail(1002, lineNumber - 4, name);
    if (!(extent[3] > extent[2]))
        Fail(1002, lineNumber - 2, name);
    if (h.dimension < 3 && counts[2] != 1)
        Fail(63, 0, name);

    // The image must describe the very grid it regularises towards.
    bool same = counts[0] == h.nx && counts[1] == h.ny && counts[2] == h.nz &&
                Near(extent[0], h.x0) && Near(extent[1], h.x1) && Near(extent[2], h.y0) &&
                Near(extent[3], h.y1);
    if (h.dimension == 3)
        same = same && Near(extent[4], h.z0) && Near(extent[5], h.z1);
    if (!same)
        Fail(1011, 0, name, {}, name);

    const std::int64_t n = h.cells();
    std::int64_t got = 0;
    double vmin = 0, vmax = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            double v;
            if (!ParseReal(word, v))
                Fail(1002, lineNumber, name);
            if (got >= n)
                Fail(65, 0, name);
            if (got == 0)
                vmin = vmax = v;
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
            velocity[got++] = static_cast<float>(v);
        }
    }
    if (got < n)
        Fail(66, 0, name);
    if (vmin < 1e-30 || vmax > 1000 * vmin)
        Fail(67, 0, name);
}

} // namespace yembo
