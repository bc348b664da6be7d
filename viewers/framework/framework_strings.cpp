/*
 * Maps the framework's string ids to their English texts by a linear search of a constant table.
 * LoadStr returns a copy of the matching text, or an empty string for an id the table does not
 * hold, such as a derived program's own id.
 */
#include "viewers/framework/framework_strings.h"

#include <string>

namespace viewerfw
{
namespace
{

// One id and its text; the table need not be in id order, and on a duplicate id the first entry
// wins because the search stops at the first match.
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
    // An id not found and an entry with empty text would look alike; no entry in the table is
    // empty.
    return std::string();
}

} // namespace viewerfw
