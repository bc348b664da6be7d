/*
 * Reads a fix file line by line into the caller's fixedVelocity array, region map and FixSettings.
 * Lines starting with '#' set keyword options and are read in fixed columns through the f2c
 * helpers. Other non-blank lines fix a cell's velocity or put a cell in a region; they are split
 * into free fields and parsed as plain decimals. Any malformed line ends the read through
 * LineContext::Refuse with its 1-based line number. After the last line, when strat is on and
 * regions were used, every cell must have a region.
 */
#include "engines/inversion/fix_file.h"

#include "engines/inversion/detail/f2c_io.h"
#include "engines/inversion/run_failure.h"
#include "platform/os/text_core.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <optional>

namespace yembo
{

namespace
{

// Longer lines are refused. Keyword lines are padded to this width, so every fixed-column substr
// below stays inside the string.
constexpr std::size_t kLineLimit = 160;
constexpr std::size_t kFieldLimit = 19;

struct LineContext {
    const std::string& file;
    int line;
    [[noreturn]] void Refuse() const { Fail(result::kBadTextLine, line, file); }
};

// Fields of a data line: blanks and tabs separate them, and commas too after the first.
std::vector<std::string> SplitFields(const std::string& line, const LineContext& at)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        auto separator = [&](char c) {
            return c == ' ' || c == '\t' || (!fields.empty() && c == ',');
        };
        while (i < line.size() && separator(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::size_t j = i;
        // A comma ends every field, the first included, but separates only after it.
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',')
            ++j;
        if (j - i > kFieldLimit)
            at.Refuse();
        fields.push_back(line.substr(i, j - i));
        i = j;
        // A comma right after the first field refuses the line: "1,5,2.0" fails while "1 5,2.0"
        // gives the fields 1, 5 and 2.0.
        if (fields.size() == 1 && i < line.size() && line[i] == ',')
            at.Refuse();
    }
    return fields;
}

// Plain decimal: optional '-', digits and, in a real, at most one '.'; no exponent, no '+'.
bool IsPlainNumber(const std::string& s, bool real)
{
    std::size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    int digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && real)
            ++points;
        else
            return false;
    }
    // "-" and "." alone have no digits and fail; "1.2.3" fails on its second point.
    return digits > 0 && points <= 1;
}

int IntegerField(const std::string& s, const LineContext& at)
{
    if (!IsPlainNumber(s, false))
        at.Refuse();
    const std::optional<int> v = qvos::ParseInt32(s);
    // A plain form that ParseInt32 cannot turn into an int still refuses the line.
    if (!v)
        at.Refuse();
    return *v;
}

// Read as a double and then narrowed, so a value rounds exactly as it always has.
float RealField(const std::string& s, const LineContext& at)
{
    if (!IsPlainNumber(s, true))
        at.Refuse();
    const std::optional<double> v = qvos::ParseDouble(s);
    // Values beyond float range are refused rather than narrowed to infinity.
    if (!v || std::fabs(*v) > std::numeric_limits<float>::max())
        at.Refuse();
    return static_cast<float>(*v);
}

bool YesNoColumn(const std::string& line, const LineContext& at)
{
    std::string letter;
    // The letter sits at index 8, column 9 of the padded line.
    if (!f2c::ReadText(std::string_view(line).substr(8, 1), "(a1)", letter, 1))
        at.Refuse();
    if (letter == "Y" || letter == "y")
        return true;
    if (letter == "N" || letter == "n")
        return false;
    at.Refuse();
}

float RealColumns(const std::string& line, const LineContext& at)
{
    float v = 0;
    // Columns 9 to 28 read with f20.10; a non-finite result refuses the line.
    if (!f2c::ReadReal(std::string_view(line).substr(8, 20), "(f20.10)", v) || !std::isfinite(v))
        at.Refuse();
    return v;
}

// A positive real of an image keyword, allowed only for the matching image kind.
float ImageValue(const std::string& line, const LineContext& at, bool kindMatches)
{
    if (!kindMatches)
        at.Refuse();
    const float v = RealColumns(line, at);
    // Zero, negatives and anything below 1e-30 are refused.
    if (!(v >= 1e-30f))
        at.Refuse();
    return v;
}

// An image file is named relative to the run folder; anything that could reach elsewhere is
// refused.
bool IsPlainFileName(const std::string& name)
{
    // Path separators, a drive colon and control characters are refused along with "." and "..".
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

void KeywordLine(const std::string& raw, const LineContext& at, FixSettings& s)
{
    const std::string line = f2c::CopyPadded(raw, static_cast<int>(kLineLimit));
    const std::string_view columns(line);
    // "#add" takes a region of 1..255 in columns 5 to 7 and a non-negative weight in columns 9 to
    // 28. A later line for the same region replaces its weight.
    if (f2c::EqualPadded(columns.substr(1, 3), "add")) {
        int region = 0;
        if (!f2c::ReadInteger(columns.substr(4, 3), "(i3)", region) || region < 1 || region > 255)
            at.Refuse();
        const float weight = RealColumns(line, at);
        if (weight < 0)
            at.Refuse();
        s.regionWeight[region] = weight;
        return;
    }
    // Columns 2 to 7 compared blank-padded, so "#strat Y" matches "strat".
    const std::string_view keyword = columns.substr(1, 6);
    if (f2c::EqualPadded(keyword, "crocr")) {
        s.crocr = YesNoColumn(line, at);
    } else if (f2c::EqualPadded(keyword, "racor")) {
        s.racor = YesNoColumn(line, at);
    } else if (f2c::EqualPadded(keyword, "strat")) {
        s.strat = YesNoColumn(line, at);
    } else if (f2c::EqualPadded(keyword, "divreg")) {
        s.divreg = YesNoColumn(line, at);
    } else if (f2c::EqualPadded(keyword, "image")) {
        int kind = 0;
        if (!f2c::ReadInteger(columns.substr(8, 20), "(i20)", kind))
            at.Refuse();
        // The points-file image has no settled format; only grid and constant images are read.
        if (kind != -1 && kind != 0)
            at.Refuse();
        s.image = static_cast<ImageKind>(kind);
    } else if (f2c::EqualPadded(keyword, "fil_im")) {
        // Accepted only after an image line has set one of these kinds, so the image line must
        // come first.
        if (s.image != ImageKind::Grid && s.image != ImageKind::Points)
            at.Refuse();
        std::string name;
        if (!f2c::ReadText(columns.substr(8, 40), "(a40)", name, 40))
            at.Refuse();
        // ReadText has already removed the trailing blanks; this removes the leading ones.
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.erase(name.begin());
        if (!IsPlainFileName(name))
            at.Refuse();
        s.imageFile = name;
    } else if (f2c::EqualPadded(keyword, "vel_im")) {
        s.imageVelocity = ImageValue(line, at, s.image == ImageKind::Constant);
    } else if (f2c::EqualPadded(keyword, "cor_im")) {
        s.imageScale = ImageValue(line, at, s.image == ImageKind::Points);
    } else {
        at.Refuse();
    }
}

void DataLine(const std::string& line, const LineContext& at, int dimension, std::int64_t cells,
              float* fixedVelocity, std::vector<std::uint8_t>& region, FixSettings& s)
{
    const std::vector<std::string> f = SplitFields(line, at);
    // f[0] exists because blank lines never reach here and a leading comma is refused in
    // SplitFields.
    const int kind = IntegerField(f[0], at);
    auto cellField = [&](const std::string& text) {
        const int cell = IntegerField(text, at);
        if (cell < 1 || cell > cells)
            at.Refuse();
        return cell;
    };
    if (kind == 1) {
        if (f.size() < 3)
            at.Refuse();
        const int cell = cellField(f[1]);
        const float v = RealField(f[2], at);
        if (!(v > 0))
            at.Refuse();
        // The first velocity for a cell wins; repeated lines for it neither change it nor count it
        // again.
        if (fixedVelocity[cell - 1] == 0) {
            fixedVelocity[cell - 1] = v;
            ++s.fixedCells;
        }
    } else if (kind == -1) {
        // -1, region 1..255, cell.
        if (f.size() < 3)
            at.Refuse();
        const int number = IntegerField(f[1], at);
        if (number < 1 || number > 255)
            at.Refuse();
        const int cell = cellField(f[2]);
        // The region map is allocated, all zeros, only at the first region line; an allocation
        // failure becomes OutOfMemory.
        if (region.empty()) {
            try {
                region.assign(static_cast<std::size_t>(cells), 0);
            } catch (const std::bad_alloc&) {
                throw OutOfMemory{};
            }
        }
        // As with velocities, the first region given for a cell is kept.
        if (region[cell - 1] == 0)
            region[cell - 1] = static_cast<std::uint8_t>(number);
        s.regionsUsed = true;
    } else {
        // Column-range lines (kinds 2 and -2) have no settled field layout; they are refused
        // rather than silently ignored.
        (void)dimension;
        at.Refuse();
    }
}

} // namespace

void ReadFixFile(const std::string& name, int dimension, std::int64_t cells, float* fixedVelocity,
                 std::vector<std::uint8_t>& region, FixSettings& s)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        Fail(result::kCannotOpen, 0, name);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A trailing CR is dropped, so CRLF files read like LF files and the length check counts
        // no CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const LineContext at{name, number};
        if (line.size() > kLineLimit)
            at.Refuse();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        // Only a '#' in column 1 marks a keyword line.
        if (line[0] == '#')
            KeywordLine(line, at, s);
        else
            DataLine(line, at, dimension, cells, fixedVelocity, region, s);
    }
    // region has cells entries here, because regionsUsed is set only after the map is allocated.
    if (s.regionsUsed && s.strat)
        for (std::int64_t c = 0; c < cells; ++c)
            if (region[c] == 0)
                Fail(result::kCellsWithoutRegion, 0, name);
}

} // namespace yembo
