/*
 * Reads a text image of velocities and refuses it unless it describes the cell file's grid. The
 * header is a kind line, then three counts and six extents, each read from its line's first 20
 * columns; these must equal the cell header's, with the z extents compared only in three
 * dimensions. The values that follow are in cell order and may be spread over lines in any way.
 * They must number exactly the cell count, stay finite as floats and span at most a factor 1000
 * above a least value of at least 1e-30.
 */
#include "engines/inversion/image_file.h"

#include "engines/inversion/run_failure.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace yembo
{

namespace
{

// A header value stands in the line's first 20 columns; the rest of the line is not read.
std::string_view HeaderField(const std::string& line)
{
    // A line shorter than 20 characters is taken whole.
    return std::string_view(line).substr(0, 20);
}

bool Near(double a, double b)
{
    // The tolerance is 1e-5 of the larger magnitude, and never less than 1e-5 itself. So 1000 and
    // 1000.005 are near (0.005 <= 0.01), while 0 and 2e-5 are not.
    return std::fabs(a - b) <= 1e-5 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

} // namespace

void ReadGridImage(const std::string& name, const CellHeader& h, float* velocity)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        Fail(result::kCannotOpen, 0, name);
    int lineNumber = 0;
    std::string line;
    // Running out of lines in the header reports the line that would have come next. A trailing
    // carriage return is dropped, so CR LF files read the same.
    auto nextLine = [&]() {
        if (!std::getline(in, line))
            Fail(result::kBadTextLine, lineNumber + 1, name);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    };

    nextLine();
    const std::string_view type = qvos::Trim(line);
    if (type != "V" && type != "v") {
        // These kinds name images of another quantity; they are refused as not velocity rather
        // than as a bad line.
        if (type == "RR" || type == "rr" || type == "RC" || type == "rc" || type == "A" ||
            type == "a")
            Fail(result::kImageNotVelocity, 0, name);
        Fail(result::kBadTextLine, lineNumber, name);
    }
    long long counts[3];
    for (long long& c : counts) {
        nextLine();
        const std::optional<long long> v = qvos::ParseInt(HeaderField(line));
        if (!v)
            Fail(result::kBadTextLine, lineNumber, name);
        c = *v;
    }
    // x and y need at least two cells, z at least one.
    if (counts[0] <= 1 || counts[1] <= 1 || counts[2] <= 0)
        Fail(result::kBadTextLine, lineNumber, name);
    double extent[6];
    for (double& e : extent) {
        nextLine();
        const std::optional<double> v = qvos::ParseDouble(HeaderField(line));
        if (!v)
            Fail(result::kBadTextLine, lineNumber, name);
        e = *v;
    }
    // After the six extents, lineNumber is the z-upper line, so minus 4 and minus 2 name the
    // x-upper and y-upper lines.
    if (!(extent[1] > extent[0]))
        Fail(result::kBadTextLine, lineNumber - 4, name);
    if (!(extent[3] > extent[2]))
        Fail(result::kBadTextLine, lineNumber - 2, name);
    if (h.dimension < 3 && counts[2] != 1)
        Fail(result::kImageLayers, 0, name);

    // The image must describe the very grid it regularises towards.
    bool same = counts[0] == h.nx && counts[1] == h.ny && counts[2] == h.nz &&
                Near(extent[0], h.x0) && Near(extent[1], h.x1) && Near(extent[2], h.y0) &&
                Near(extent[3], h.y1);
    if (h.dimension == 3)
        same = same && Near(extent[4], h.z0) && Near(extent[5], h.z1);
    if (!same)
        Fail(result::kImageGridDiffers, 0, name, {}, name);

    const std::int64_t n = h.cells();
    std::int64_t got = 0;
    double vmin = 0, vmax = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const std::optional<double> parsed = qvos::ParseDouble(word);
            if (!parsed)
                Fail(result::kBadTextLine, lineNumber, name);
            const double v = *parsed;
            // Checked before storing, so velocity is never written past its n cells.
            if (got >= n)
                Fail(result::kImageTooManyValues, 0, name);
            if (got == 0)
                vmin = vmax = v;
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
            // A value beyond float range would reach the solver as inf.
            if (!std::isfinite(static_cast<float>(v)))
                Fail(result::kImageVelocityRange, 0, name);
            velocity[got++] = static_cast<float>(v);
        }
    }
    if (got < n)
        Fail(result::kImageTooFewValues, 0, name);
    // For example, values 2 and 2500 are refused (2500 > 2000), as is any least value below 1e-30,
    // zero and negatives included.
    if (vmin < 1e-30 || vmax > 1000 * vmin)
        Fail(result::kImageVelocityRange, 0, name);
}

} // namespace yembo
