/*
 * Gives horizons a text form, keeps them in a list sorted by h-line, and ties that list to the
 * grid. BCHor reads and writes one comma-separated line. HorVect checks each new entry for a
 * repeated h-line (code 1), a repeated id (code 2) or a break in id order (code 3), and loads and
 * saves the list as a text file. BCQuasiGrid loads the list, checks it against its own node count
 * and clips it to the zoom. GetNextHorizon keeps its position in one process-wide HorizonWalk, so
 * walks must not interleave.
 */
#include <algorithm>
#include <fmt/format.h>
#include <limits>

#include "model/quasigrid/detail/text_lines.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

std::string BCHor::GetAsString() const
{
    // Five fields in member order: hline, id, width, colour, origin, which is the order
    // SetFromString reads back.
    return fmt::format("{},{},{},{},{}", hline, id, width, colour, origin);
}

bool BCHor::SetFromString(const std::string& s)
{
    // Items past the fifth are ignored, so "4,2,5,100,1034,99" is accepted.
    const std::vector<std::string> items = brelk2::SplitItems(s, ",");
    if (items.size() < 5) {
        return false;
    }
    // All five items are parsed and range-checked before any member is set, so a refused line
    // leaves the horizon as it was.
    long long v[5];
    for (int i = 0; i < 5; ++i) {
        const auto n = qvos::ParseInt(items[i]);
        if (!n) {
            return false;
        }
        v[i] = *n;
    }
    constexpr long long i16lo = std::numeric_limits<std::int16_t>::min();
    constexpr long long i16hi = std::numeric_limits<std::int16_t>::max();
    constexpr long long i32lo = std::numeric_limits<std::int32_t>::min();
    constexpr long long i32hi = std::numeric_limits<std::int32_t>::max();
    // Each value must fit its field: hline and colour in 32 bits, id, width and origin in 16; an
    // id of 40000 is refused.
    const bool fits = v[0] >= i32lo && v[0] <= i32hi && v[1] >= i16lo && v[1] <= i16hi &&
                      v[2] >= i16lo && v[2] <= i16hi && v[3] >= i32lo && v[3] <= i32hi &&
                      v[4] >= i16lo && v[4] <= i16hi;
    if (!fits) {
        return false;
    }
    hline = static_cast<std::int32_t>(v[0]);
    id = static_cast<std::int16_t>(v[1]);
    width = static_cast<std::int16_t>(v[2]);
    colour = static_cast<std::int32_t>(v[3]);
    origin = static_cast<std::int16_t>(v[4]);
    return true;
}

int BCHor::GetWaveID() const
{
    // The wave code is the origin's last three digits: 1034 gives 34, 21 gives 21.
    return origin == 0 ? 0 : origin % 1000;
}

std::string BCHor::StatusAsString() const
{
    if (origin == 0) {
        return "Defined as grid h-line";
    }
    if (origin < 1000) {
        return fmt::format("Built by inversion of TX-curves of wave {}", origin);
    }
    return fmt::format("Implanted as generating wave {}", origin - 1000);
}

int HorVect::IndexOf(int hline, int skip) const
{
    // The search stops at the first entry with that h-line, and gives -1 when that entry sits at
    // skip.
    for (std::size_t i = 0; i < size(); ++i) {
        if ((*this)[i].hline == hline) {
            return static_cast<int>(i) == skip ? -1 : static_cast<int>(i);
        }
    }
    return -1;
}

int HorVect::IndexOfId(int id, int skip) const
{
    for (std::size_t i = 0; i < size(); ++i) {
        // Unlike IndexOf, a match at skip is passed over and the search goes on.
        if (static_cast<int>(i) != skip && (*this)[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Ids must grow with the h-line: the new id is compared with its upper neighbour only, or
// with the first horizon when it would go on top.
int HorVect::OrderCode(int hline, int id, int searched) const
{
    int p = 0;
    while (p < searched && (*this)[p].hline < hline) {
        ++p;
    }
    // Going on top, the new id must be below the first id. This needs at least one entry, which
    // both callers ensure.
    if (p == 0) {
        return id < (*this)[0].id ? 0 : 3;
    }
    return id > (*this)[p - 1].id ? 0 : 3;
}

int HorVect::CanAdd(int hline, int id) const
{
    // An empty list takes any horizon.
    if (empty()) {
        return 0;
    }
    if (IndexOf(hline, -1) >= 0) {
        return 1;
    }
    if (IndexOfId(id, -1) >= 0) {
        return 2;
    }
    // Order is tested last, so a repeated h-line or id is what gets reported.
    return OrderCode(hline, id, static_cast<int>(size()));
}

int HorVect::CanAppendList(int hline, int id) const
{
    // The last entry is the horizon under edit. It still counts for repeats but is left out of the
    // order search.
    if (size() < 2) {
        return 0;
    }
    if (IndexOf(hline, -1) >= 0) {
        return 1;
    }
    if (IndexOfId(id, -1) >= 0) {
        return 2;
    }
    return OrderCode(hline, id, static_cast<int>(size()) - 1);
}

void HorVect::Add(BCHor& h)
{
    // A refused horizon is dropped with no report; an accepted one is sorted into place.
    if (CanAdd(h.hline, h.id) == 0) {
        push_back(h);
        Sort();
    }
}

void HorVect::Delete(int i)
{
    if (i >= 0 && i < static_cast<int>(size())) {
        erase(begin() + i);
    }
}

void HorVect::Sort()
{
    // Sorting compares h-lines only, and stable_sort keeps entries with equal h-lines in their
    // order.
    std::stable_sort(begin(), end());
}

bool HorVect::IsBandEmpty(int a, int b, bool inclusive) const
{
    for (const BCHor& h : *this) {
        // The band is (a, b], or [a, b] when inclusive.
        const bool above = inclusive ? h.hline >= a : h.hline > a;
        if (above && h.hline <= b) {
            return false;
        }
    }
    return true;
}

int HorVect::Load(const std::string& file, std::string* refusal)
{
    // Clearing first means every failed load leaves an empty list.
    clear();
    std::vector<std::string> lines;
    // A failed read returns 0 with an empty list; only a bad line gives a nonzero result.
    if (!brelk2::ReadTextLines(file, lines, refusal)) {
        return 0;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        BCHor h;
        if (!h.SetFromString(lines[i])) {
            clear();
            // A one-based line number: a bad third line returns 3.
            return static_cast<int>(i) + 1;
        }
        push_back(h);
    }
    // The file order need not be sorted.
    Sort();
    return 0;
}

bool HorVect::Save(const std::string& file, std::string* error) const
{
    if (empty()) {
        // No file is as good as a removed one (a link goes, the file it names stays).
        if (std::remove(file.c_str()) == 0 || !brelk2::FileExists(file))
            return true;
        brelk2::SetError(error, "cannot remove " + file);
        return false;
    }
    std::vector<std::string> lines;
    lines.reserve(size());
    for (const BCHor& h : *this) {
        lines.push_back(h.GetAsString());
    }
    // Lines are written in list order, not sorted; a link at the path is refused rather than
    // written through.
    return qvos::WriteTextLines(file, lines, true, error, qvos::LinkPolicy::kRefuse);
}

std::string HorVect::GetAddErrorStr(int code, int hline, int id)
{
    // The codes are those of CanAdd and CanAppendList; 0 or any other code gives an empty string.
    switch (code) {
    case 1:
        return fmt::format("H-Line {} is already associated with another horizon.", hline);
    case 2:
        return fmt::format("ID = {} is already used for another horizon.", id);
    case 3:
        return fmt::format("H-Line {} cannot be a horizon with ID = {}, because it would break "
                           "horizon list ordering.",
                           hline, id);
    default:
        return std::string();
    }
}

// ---- The grid's horizon list ----

int BCQuasiGrid::LoadHor(const std::string& file, std::string* refusal)
{
    horizons_.clear();
    std::string refused;
    const int r = horizons_.Load(file, &refused);
    if (refusal != nullptr) {
        *refusal = refused;
    }
    // Load returns 0 for a missing file, so the existence check is what turns it into -1.
    if (!refused.empty() || !brelk2::FileExists(file)) {
        horizons_.clear();
        return -1;
    }
    if (r > 0) {
        return r;
    }
    // The returned index is one-based, so a bad second horizon gives 2.
    const int i = CheckHrznsAtLoading();
    if (i < GetHors()) {
        horizons_.clear();
        return i + 1;
    }
    return 0;
}

int BCQuasiGrid::CheckHrznsAtLoading() const
{
    const int n = GetHors();
    for (int i = 0; i < n; ++i) {
        const BCHor& h = horizons_[i];
        const bool ok = h.hline >= 1 && h.hline <= Nz - 1 && h.id >= 1 && h.id <= 99 &&
                        h.width <= 20 && h.colour >= 0 && h.origin >= 0;
        if (!ok) {
            return i;
        }
    }
    return n;
}

bool BCQuasiGrid::SaveHor(const std::string& file, std::string* error) const
{
    return horizons_.Save(file, error);
}

namespace
{
// One horizon walk at a time in a process.
struct HorizonWalk {
    // Index into the list of the horizon last returned.
    int pos = 0;
    // H-line bounds of the zoom; the first horizon may equal lo, later ones must lie above it, and
    // hi is inclusive.
    int lo = 0;
    int hi = 0;
} g_horWalk;
} // namespace

bool BCQuasiGrid::GetNextHorizon(bool& first, BCHor& h) const
{
    const int n = GetHors();
    if (n == 0) {
        first = false;
        return false;
    }
    HorizonWalk& w = g_horWalk;
    if (first) {
        first = false;
        w.lo = GetIH(zoom_.high);
        // hi is one past the h-line that GetIH gives for the zoom's low side.
        w.hi = GetIH(zoom_.low) + 1;
        w.pos = 0;
        // Horizons above the zoom are skipped; the list is sorted, so the rest come in h-line
        // order.
        while (w.pos < n && horizons_[w.pos].hline < w.lo) {
            ++w.pos;
        }
        if (w.pos >= n || horizons_[w.pos].hline > w.hi) {
            return false;
        }
        h = horizons_[w.pos];
        return true;
    }
    ++w.pos;
    if (w.pos >= n) {
        return false;
    }
    const BCHor& c = horizons_[w.pos];
    if (c.hline > w.lo && c.hline <= w.hi) {
        h = c;
        return true;
    }
    return false;
}

void BCQuasiGrid::GetHorBounds(int n, BCFRect& r) const
{
    // n is one-based; an index outside the list leaves r unchanged.
    if (n < 1 || n > GetHors()) {
        return;
    }
    const int hl = horizons_[n - 1].hline;
    if (hl < 0 || hl >= Nz) {
        return;
    }
    const int row = Nz - 1 - hl;
    float zmin = ZZ[zoom_.left * Nz + row];
    float zmax = zmin;
    for (int c = zoom_.left; c <= zoom_.right; ++c) {
        const float z = ZZ[c * Nz + row];
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
    // The top is the largest z and the bottom the smallest, over the zoomed verticals.
    r = BCFRect(XX[zoom_.left], zmax, XX[zoom_.right], zmin);
}
