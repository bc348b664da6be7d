/*
 * Keeps reference couples in the vector base and moves them to and from one text file per set in a
 * node folder. Save writes the SetID line, then one "first,second,time" line per couple, or
 * deletes the file when the set is empty. Load takes SetID from the first matching file's name,
 * skips that file's own first line and rebuilds the couples through Add.
 */
#include "model/project/ref_curve_set.h"

#include "foundation/base/files.h"
#include "model/project/detail/project_support.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

using namespace qvproj;

void TCRefCurveSet::Add(int first, int second, float time)
{
    push_back(TCRcpCouple{first, second, time});
}

// Narrows to float, so a time saved and read back equals static_cast<float>(time). For example,
// 1.0 / 3.0 comes back as the float nearest to it, not the double.
void TCRefCurveSet::Add(int first, int second, double time)
{
    Add(first, second, static_cast<float>(time));
}

bool TCRefCurveSet::Save(const std::string& folder, std::string* error) const
{
    const std::string file = qvos::JoinPath(folder, std::to_string(SetID) + ".txs");
    // An empty set removes the file instead of writing only the identifier line, because Load
    // rejects a file with fewer than two lines.
    if (empty()) {
        RemoveFile(file);
        return true;
    }
    std::vector<std::string> lines;
    // One line for the identifier plus one per couple.
    lines.reserve(size() + 1);
    lines.push_back(std::to_string(SetID));
    for (const TCRcpCouple& c : *this)
        lines.push_back(std::to_string(c.FirstID) + "," + std::to_string(c.SecondID) + "," +
                        ShortestFloatText(c.RcpTime));
    return qvos::WriteTextLines(file, lines, true, error, qvos::LinkPolicy::kRefuse);
}

bool TCRefCurveSet::Load(const std::string& folder, std::string* refusal)
{
    BCStringList files;
    // With no ".txs" file, Load fails before SetID or the couples change.
    if (F_GetFileList(qvos::JoinPath(folder, "*.txs"), &files, false, false) == 0)
        return false;
    // A name that is no 16-bit identifier could not be written back under the same name.
    const auto id = qvos::ParseInt(S_Before(files.front(), '.'));
    if (!id || *id < INT16_MIN || *id > INT16_MAX)
        return false;
    // SetID is set before the file is read. A failed read then leaves the new SetID with the old
    // couples.
    SetID = static_cast<std::int16_t>(*id);
    const auto lines = ReadLines(qvos::JoinPath(folder, files.front()), refusal);
    if (!lines || lines->size() < 2)
        return false;
    // Clears only after the file was read. A bad line further on returns false and keeps the
    // couples added from the lines before it.
    clear();
    for (std::size_t i = 1; i < lines->size(); ++i) {
        // Empty items are dropped, so " 5 ,7,,0.125 " gives three items. "5,7,0,125" gives four
        // items and is rejected.
        const std::vector<std::string> items = Split((*lines)[i], " ,\t");
        if (items.size() != 3)
            return false;
        const auto time = qvos::ParseFloat(items[2]);
        const auto second = qvos::ParseInt32(items[1]);
        const auto first = qvos::ParseInt32(items[0]);
        if (!time || !second || !first)
            return false;
        Add(*first, *second, *time);
    }
    return true;
}
