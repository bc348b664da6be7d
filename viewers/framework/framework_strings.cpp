#include "viewers/framework/framework_strings.h"

#include "foundation/settings/shared_names.h"
#include "platform/os/atomic_file.h"

#include <algorithm>
#include <iterator>

namespace viewerfw
{
namespace
{

struct Entry {
    int id;
    const char* text;
};

// Texts with a %d or %s are filled with fmt by their callers, never by printf.
constexpr Entry kStrings[] = {
    {sidProjectRead, "Error reading project file.\nApplication terminates."},
    {sidModelLoad, "Error loading model.\nApplication terminates."},
    {sidHorizonsCorrupted,
     "Horizon file has been found corrupted, horizons removed from the model."},
    {sidTopBottomHorizon, "Grid top or bottom cannot be associated with a seismic horizon."},
    {sidAllHorizonsAdded, "All horizons suggested by Wave List has been added."},
    {sidHLineTaken, "This h-line is already associated with a horizon."},
    {sidDistance, "Distance"},
    {sidElevation, "Elevation"},
    {sidExportMemory, "Internal error, starting Vire: memory file."},
    {sidExportLaunch, "Internal error, launching the Vire application."},
    {sidSpectrumCaption, "(Velocity Spectrum)"},
    {sidCredit, "Quorvel-RZ"},
    {sidColumnHint, "X = %s|Use Alt + Click to change column"},
    {sidLoading, "        LOADING DATA  ..."},
    {sidWaveListUpdate, "Error updating project wave list."},
    {sidWaveListLoad, "Error loading project wave list.\nApplication terminates."},
    {sidMagnification, "Too strong magnification."},
    {sidColumnIncreases, "Velocity increases monotonously top to bottom in column %d."},
    {sidAllColumnsIncrease,
     "Velocity increases monotonously top to bottom in each column of the grid."},
    {sidNegativeGradient,
     "Negative vertical velocity gradient in cell with Column = %d,  Row = %d."},
    {sidNoSecondaryWaves, "Project Wave List does not contain secondary waves."},
    {sidRendering, "        RENDERING ..."},
};

} // namespace

std::string LoadStr(int id)
{
    for (const Entry& e : kStrings)
        if (e.id == id)
            return e.text;
    return std::string();
}

std::string SaveFailureText(const std::vector<std::string>& reasons)
{
    const bool refusals =
        !reasons.empty() && std::all_of(reasons.begin(), reasons.end(), [](const std::string& r) {
            return qvos::IsNodeFileRefusal(r);
        });
    std::string text = refusals ? "Error saving program's data." : SharedNames::kSaveDataError;
    for (const std::string& r : reasons)
        text += "\n" + r;
    return text;
}

} // namespace viewerfw
