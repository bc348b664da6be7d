/*
 * Keeps a project's wave list as a vector of curve draw attributes, with wave 0 (the first
 * arrival) expected at the front. Init seeds the single default entry, and the constructor and
 * Load's missing-file case both use it. Load reads the list through the base class, then sorts by
 * colour and by TCurveDrawAttr's own ordering so that repeats of either end up next to each other
 * and can be spotted. LoadVorlenWaves builds the list instead from a comma-separated attribute
 * file with a three-line trailer. The queries walk the list in its stored order, so some answers
 * depend on Load or Sort having run.
 */
#include "model/project/waves.h"

#include "model/project/detail/project_support.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <array>

using namespace qvproj;

TCQV2Waves::TCQV2Waves()
{
    Init();
}

void TCQV2Waves::Init()
{
    // The list is cleared first, so Init also resets a filled list back to this one entry.
    clear();
    TCurveDrawAttr first;
    first.ID = 0;
    first.NodeColor = 0xFF0000;
    first.BorderColor = 0xFFFFFF;
    push_back(first);
}

void TCQV2Waves::Sort()
{
    // The sort is stable, so entries that compare equal keep their relative order. Load's
    // identifier check and the tests rely on this ordering putting identifiers in ascending order.
    std::stable_sort(begin(), end());
}

void TCQV2Waves::SortByColor()
{
    // Only NodeColor is compared. Load uses this ordering just to bring equal colours next to each
    // other, then re-sorts.
    std::stable_sort(begin(), end(), [](const TCurveDrawAttr& a, const TCurveDrawAttr& b) {
        return a.NodeColor < b.NodeColor;
    });
}

bool TCQV2Waves::Load(const std::string& projectFolder)
{
    const std::string file = qvos::JoinPath(projectFolder, SharedNames::kWaveListFile);
    // A folder without a list file is not an error: the list becomes the default single entry and
    // the call succeeds.
    if (!FileExists(file)) {
        Init();
        return true;
    }
    // Drops the constructor's default entry before the file is read.
    clear();
    if (!TCurveAttrVect::Load(file))
        return false;
    // Only a list of exactly one wave is required to be wave 0; longer lists are not checked for
    // identifier 0 here.
    if (size() == 1 && front().ID != 0)
        return false;
    // After sorting by colour, any repeated colour sits next to its twin. For example, colours
    // 1,2,2 fail at i = 2.
    SortByColor();
    for (std::size_t i = 1; i < size(); ++i)
        if ((*this)[i].NodeColor == (*this)[i - 1].NodeColor)
            return false;
    // Restores the identifier ordering, which the list keeps on success, and makes repeated
    // identifiers adjacent for the loop below.
    Sort();
    for (std::size_t i = 1; i < size(); ++i)
        if ((*this)[i].ID == (*this)[i - 1].ID)
            return false;
    return true;
}

bool TCQV2Waves::Save(const std::string& projectFolder, std::string* error) const
{
    // The project's own file: a pipe or device in its place would hold the writer.
    return TCurveAttrVect::Save(qvos::JoinPath(projectFolder, SharedNames::kWaveListFile), error,
                                qvos::LinkPolicy::kRefuse);
}

bool TCQV2Waves::LoadVorlenWaves(const std::string& fileName)
{
    // Every failure below happens either before anything is pushed or after an explicit clear, so
    // a false result always leaves the list empty.
    clear();
    const auto lines = ReadLines(fileName);
    // The file is the wave lines followed by three integer trailer lines (selection colour,
    // default colour, maximum node size). At least five lines means at least two wave lines.
    if (!lines || lines->size() < 5)
        return false;
    // For example, six lines give three wave lines, and the trailer sits at indices 3, 4 and 5.
    const std::size_t waveLines = lines->size() - 3;
    const auto sel = qvos::ParseInt32((*lines)[waveLines]);
    const auto def = qvos::ParseInt32((*lines)[waveLines + 1]);
    const auto maxSize = qvos::ParseInt32((*lines)[waveLines + 2]);
    if (!sel || !def || !maxSize)
        return false;

    for (std::size_t i = 0; i < waveLines; ++i) {
        const std::vector<std::string> items = Split((*lines)[i], ",");
        // Items beyond the eighth are never parsed, so trailing extra text on a wave line is
        // ignored.
        if (items.size() < 8) {
            clear();
            return false;
        }
        // identifier, colour, shape, size, nodes shown, link width, border shown, border colour
        std::array<int, 8> v{};
        for (std::size_t k = 0; k < v.size(); ++k) {
            const auto n = qvos::ParseInt32(items[k]);
            if (!n) {
                clear();
                return false;
            }
            v[k] = *n;
        }
        // The line has already been fully parsed, so a skipped entry with a negative identifier
        // must still be numeric.
        if (v[0] < 0)
            continue;
        TCurveDrawAttr a;
        a.ID = v[0];
        a.NodeColor = v[1];
        // The narrowing casts keep only the low bits of values outside the field's range.
        a.NodeShape = static_cast<std::int8_t>(v[2]);
        a.NodeSize = static_cast<std::int16_t>(v[3]);
        a.ShowNodes = v[4] != 0;
        a.LinkWidth = static_cast<std::int16_t>(v[5]);
        // Links count as shown exactly when the link width is positive; there is no separate flag
        // for them in the file.
        a.ShowLinks = v[5] > 0;
        a.ShowBorder = v[6] != 0;
        a.BorderColor = v[7];
        push_back(a);
    }
    // After sorting, wave 0 can only be at the front. An empty list means every line had a
    // negative identifier. Duplicate identifiers and colours are not checked here, unlike in Load.
    Sort();
    if (empty() || front().ID != 0) {
        clear();
        return false;
    }
    // The trailer values are stored only once the whole file has been accepted.
    SelColor = *sel;
    DefColor = *def;
    MaxNodeSize = *maxSize;
    return true;
}

int TCQV2Waves::GetWaveIDs(std::vector<int>& ids) const
{
    ids.clear();
    // Identifiers are listed in the list's current order.
    for (const TCurveDrawAttr& a : *this)
        ids.push_back(a.ID);
    return static_cast<int>(ids.size());
}

int TCQV2Waves::GetWaveIdColors(std::vector<TCIntPoint>& list, bool withFirst) const
{
    list.clear();
    // Skipping index 0 drops the first arrival only when the list starts with wave 0. Each pair
    // holds x = identifier and y = node colour.
    for (std::size_t i = withFirst ? 0 : 1; i < size(); ++i)
        list.push_back(TCIntPoint{(*this)[i].ID, (*this)[i].NodeColor});
    return static_cast<int>(list.size());
}

int TCQV2Waves::GetColor(int id) const
{
    const int i = IndexOfID(id);
    // Returns -1 when the identifier is absent.
    return i < 0 ? -1 : (*this)[static_cast<std::size_t>(i)].NodeColor;
}

int TCQV2Waves::GetNumOfSecondary() const
{
    if (empty())
        return 0;
    // Counts every entry except wave 0, if it is present. An empty list gives 0.
    return static_cast<int>(size()) - (IndexOfID(0) >= 0 ? 1 : 0);
}

int TCQV2Waves::GetNumOfHorizons(std::vector<int>* horizons) const
{
    int count = 0;
    // Because prev starts at 0, a leading wave 0 is skipped. After that, an entry is skipped only
    // when its identifier equals the one just before it. So this counts secondary waves, not
    // distinct horizons: 10, 11, 20 give 3 and append horizons 1, 1, 2.
    int prev = 0;
    for (const TCurveDrawAttr& a : *this) {
        if (a.ID == prev)
            continue;
        prev = a.ID;
        ++count;
        // Horizons are appended and the vector is never cleared, so the caller passes an empty
        // one.
        if (horizons)
            horizons->push_back(a.ID / 10);
    }
    return count;
}

int TCQV2Waves::GetWaveForHorizon(int horizon) const
{
    // Returns the first match in list order. A horizon of 0 also matches identifier 0, since 0 /
    // 10 == 0.
    for (const TCurveDrawAttr& a : *this)
        if (a.ID / 10 == horizon)
            return a.ID;
    return -1;
}

int TCQV2Waves::GetBaseDA(int id, TCBaseAttr1& attr) const
{
    const int i = IndexOfID(id);
    // A missing identifier returns -1 and leaves attr untouched.
    if (i >= 0)
        (*this)[static_cast<std::size_t>(i)].GetBaseAttr(attr);
    return i;
}

std::string TCQV2Waves::GetWaveTypeStr(int id, bool firstArrival)
{
    // Only identifiers 0..99 have a name. The horizon (id / 10) does not change the text.
    if (id < 0 || id >= 100)
        return std::string();
    if (id == 0)
        return firstArrival ? "First wave" : "Diving wave";
    static constexpr std::array<const char*, 4> kTypes = {
        "Reflected monotype", "Reflected converted", "Head monotype", "Head converted"};
    // For example, 93 gives kind 3, "Head converted". Kinds 4..9 give an empty string.
    const int kind = id % 10;
    return kind < 4 ? kTypes[static_cast<std::size_t>(kind)] : std::string();
}

bool TCQV2Waves::WaveKind(int id, int selector)
{
    // A negative id gives a non-positive remainder, so it can match only wkSecondary.
    const int kind = id % 10;
    switch (selector) {
    case wkPrimary:
        return id == 0;
    case wkSecondary:
        return id != 0;
    case wkReflected:
        return id != 0 && (kind == 0 || kind == 1);
    case wkHead:
        return id != 0 && (kind == 2 || kind == 3);
    case wkConverted:
        return id != 0 && (kind == 1 || kind == 3);
    // Any selector outside 0..4 is false.
    default:
        return false;
    }
}

bool TCQV2Waves::IsWave(int index, int selector) const
{
    // at() throws std::out_of_range for a bad index; a negative index becomes a huge size_t and
    // throws too.
    return WaveKind(at(static_cast<std::size_t>(index)).ID, selector);
}

bool TCQV2Waves::VisibleExists() const
{
    return std::any_of(begin(), end(), [](const TCurveDrawAttr& a) { return a.Visible; });
}

bool TCQV2Waves::IsVisible(int id) const
{
    const int i = IndexOfID(id);
    // An absent identifier counts as not visible.
    return i >= 0 && (*this)[static_cast<std::size_t>(i)].Visible;
}
