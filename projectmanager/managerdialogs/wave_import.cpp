/*
 * Checks a user wave list file before its secondary waves join a wave list. IsUserWaveFileForm
 * checks the raw lines' shape with the local row parser, and CanImportWaves checks the parsed rows
 * after the first against each other and the list, using IsSecondaryWaveID for the identifier
 * range.
 */
#include "projectmanager/managerdialogs/wave_import.h"

#include "platform/os/text_core.h"

#include <string_view>

namespace
{

// The line is `count` integers separated by commas (blanks around each allowed).
bool IsIntegerRow(std::string_view line, int count)
{
    for (int i = 0; i < count; ++i) {
        // Each field but the last must end at a comma and the last must not. For count 3, "1,2,3"
        // passes, "1,2" fails by ending early, and "1,2,3,4" fails by leaving a comma at the last
        // field.
        const std::size_t comma = line.find(',');
        const bool last = i + 1 == count;
        if (last != (comma == std::string_view::npos))
            return false;
        if (!qvos::ParseInt32(line.substr(0, comma)))
            return false;
        if (!last)
            line.remove_prefix(comma + 1);
    }
    return true;
}

} // namespace

bool IsSecondaryWaveID(int id)
{
    // The kind is the last digit: 993 gives horizon 99, kind 3 and passes, while 14 fails on kind
    // 4 and 3 fails on horizon 0.
    const int horizon = id / 10;
    return id > 0 && id % 10 <= 3 && horizon >= kMinWaveHorizon && horizon <= kMaxWaveHorizon;
}

bool CanImportWaves(const TCurveAttrVect& file, const TCurveAttrVect& list)
{
    if (file.size() < 2)
        return false;
    for (std::size_t i = 1; i < file.size(); ++i) {
        const TCurveDrawAttr& a = file[i];
        if (!IsSecondaryWaveID(a.ID) || list.IndexOfID(a.ID) >= 0)
            return false;
        if (a.NodeColor == list.SelColor || a.NodeColor == list.DefColor ||
            list.IndexOfCL(a.NodeColor) >= 0)
            return false;
        for (std::size_t j = 1; j < i; ++j)
            if (file[j].ID == a.ID || file[j].NodeColor == a.NodeColor)
                return false;
    }
    return true;
}

bool IsUserWaveFileForm(const std::vector<std::string>& lines)
{
    if (lines.size() < 2)
        return false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (!IsIntegerRow(lines[i], 9))
            return false;
    return IsIntegerRow(lines.back(), 3);
}
