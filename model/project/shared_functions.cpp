/*
 * Derives horizon table names from SharedNames::kHorizonTable, turns comma-separated integer lists
 * to and from text, and fills hint settings. The horizon functions split that constant at '.' into
 * a base ("hrzn" per the tests) and an extension ("db").
 */
#include "model/project/shared_functions.h"

#include "foundation/base/files.h"
#include "model/project/detail/project_support.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

using namespace qvproj;

namespace
{

std::string HrznBase()
{
    return S_Before(SharedNames::kHorizonTable, '.');
}

} // namespace

std::string GetHrzDbName(int n)
{
    return HrznBase() + std::to_string(n) + ".db";
}

std::string FindHrzDbFile(const std::string& folder, int& n)
{
    const std::string base = HrznBase();
    BCStringList files;
    // The pattern is base + "*." + extension. Per the tests, matching ignores case and excludes
    // "hrzn13.dbf" and "xhrzn21.db".
    F_AppendFileList(qvos::JoinPath(folder, base + "*." + S_After(SharedNames::kHorizonTable, '.')),
                     &files, false, false);
    if (files.size() != 1) {
        n = -10;
        return std::string();
    }
    const std::string stem = S_Before(files.front(), '.');
    // Takes at most four characters after the base. For "hrzn.db" the stem is empty, parsing fails
    // and n is -11.
    const auto id = qvos::ParseInt32(stem.substr(base.size(), 4));
    // Identifier 24 fails on its last digit and 0 on the lower bound. Identifier 993 passes.
    if (!id || *id < 1 || *id > 993 || *id % 10 > 3) {
        n = -11;
        return std::string();
    }
    n = *id;
    return files.front();
}

std::string FindHrzDbFile(const std::string& folder)
{
    // For callers who need only the name; the identifier is discarded.
    int n = 0;
    return FindHrzDbFile(folder, n);
}

bool StrToIntVect(const std::string& text, std::vector<int>& list)
{
    list.clear();
    // Split drops empty items: "1,2,,3" gives 1, 2, 3. The list is cleared first, so on failure it
    // holds only the integers before the bad item.
    for (const std::string& item : Split(text, ",")) {
        const auto v = qvos::ParseInt32(item);
        if (!v)
            return false;
        list.push_back(*v);
    }
    return true;
}

std::string IntVectToStr(const std::vector<int>& list)
{
    std::string s;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            s += ',';
        s += std::to_string(list[i]);
    }
    return s;
}

void SetHintProperties(TCHintInfo& info, int maxWidth, int screenWidth, int appHidePause)
{
    // A maxWidth of 0 selects the screen width and the application's hide pause.
    info.HintMaxWidth = maxWidth != 0 ? maxWidth : screenWidth;
    info.ReshowTimeout = maxWidth != 0 ? 10 : 0;
    info.HideTimeout = maxWidth != 0 ? 10000 : appHidePause;
}
