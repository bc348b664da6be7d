#include "fenno_strings.h"

namespace fenno
{

namespace
{

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    {kStrProjectFile, "Error reading project file.  Application terminates."},
    {kStrLoadModel, "Error loading model.   Application terminates."},
    {kStrOpenCatalog, "Error opening Ray catalog.    Application terminates."},
    {kStrPrepareFailed, "Error preparing data for inversion [%d].\nInversion failed."},
    {kStrSolutionStored, "Solution unpacked and stored"},
    {kStrSolutionOpen, "## Error opening temporary file with packed solution "},
    {kStrSolutionFailed, "## Error unpacking or storing solution "},
    {kStrTooFewRays, "Ray catalog database must contain at least 2 rays."},
    {kStrQueryCatalog, "Error quering Ray Catalog."},
};

} // namespace

const char* FennoString(int id)
{
    for (const StringEntry& e : kStrings) {
        if (e.id == id)
            return e.text;
    }
    return "";
}

int SolutionResultStringId(int result)
{
    switch (result) {
    case 0:
        return kStrSolutionStored;
    case 1:
        return kStrSolutionOpen;
    default:
        return kStrSolutionFailed;
    }
}

} // namespace fenno
