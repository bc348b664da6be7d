/*
 * Looks up the solver's message texts by string id in a fixed table of id and text pairs, and
 * fills a text's single placeholder with a number or a text. NazliString walks the table in order
 * and gives an empty text for an id it does not hold. Both FormatString overloads go through
 * Substitute, which replaces only the first occurrence of the given two-character conversion.
 */
#include "workers/forwardsolver/solver_messages.h"

#include <array>
#include <cstdio>
#include <utility>

namespace nazli
{

namespace
{

// The last entry {0, ""} ends the table, and NazliString skips key 0, so id 0 also gets the empty
// text. The size counts this entry: 30 texts plus the terminator make 31, and a new text must
// raise it.
constexpr std::array<std::pair<int, const char*>, 31> kStrings = {{
    {sidProjectFile, "Error reading project file.  Application terminates."},
    {sidWaveFile, "Error reading project wave file.  Application terminates."},
    {sidModel, "Error loading model.  Application terminates."},
    {sidHorizonFile, "Horizon file is corrupted.  Application terminates."},
    {sidVideoTable, "Cannot manage video record database.  Video recording cancelled."},
    {sidEmptyJobList, "Wave list for NAZLI is empty.   Application terminates."},
    {sidNoSources, "Number of sources in input data is zero.  Application terminates."},
    {sidConvPointTable, "Cannot manage conversion point database.  Application terminates."},
    {sidNoMatchingRecord, "No record matching the model is found in the SRT data."},
    {sidZeroVelocity,
     "Grid cell with zero velocity is discovered in grid.   Application terminates."},
    {sidInputLoaded, "Input data loaded."},
    {sidNoWaveChecked, "No wave is checked in NAZLI Job."},
    {sidUnidentifiedError, "## Solving interrupted: unidentified error."},
    {sidInterruptedByUser, "## Solving interrupted by the user."},
    {sidWaveSolved, "Forward problem for wave %d successfully solved."},
    {sidNoDataForWave, "## Solving cancelled: no data in SRT for this wave ID."},
    {sidModelOpenError, "## Solving cancelled: model file open error."},
    {sidRecorded, "   Wave front eikonal recorded."},
    {sidNotRecorded, "   Wave front eikonal not recorded."},
    {sidMemoryError, "## Memory allocation error."},
    {sidCoverageError, "Error updating model database with ray coverage data !"},
    {sidDatabaseError, "Database error:  %s."},
    {sidRayTracingTime, "Ray tracing time:   %d s."},
    {sidInterruptedBySupervisor, "## Solving interrupted by Quorvel supervisor."},
    {sidMemoryAllocation, "Memory allocation error.   Application terminates."},
    {sidOpenCatalogue, "Error opening Spread or SRT database."},
    {sidComputedCatalogue, "Error creating or opening Ray Catalog."},
    {sidRayPathTable, "Error creating or opening Ray path database."},
    {sidSrtEmpty, "SRT database is empty.   Application terminates."},
    {sidSpreadEmpty, "Spread database is empty.  Application terminates."},
    {0, ""},
}};

// Replaces the first conversion of the format by the text.
std::string Substitute(const std::string& format, const char* conversion, const std::string& text)
{
    const auto at = format.find(conversion);
    // A format without the conversion comes back unchanged. This includes the empty text of an
    // unknown id, so an unknown id formats to an empty string.
    if (at == std::string::npos)
        return format;
    // at + 2 skips exactly the two characters of the conversion; for example "time: %d s." with
    // "12" gives "time: 12 s.".
    return format.substr(0, at) + text + format.substr(at + 2);
}

} // namespace

const char* NazliString(int id)
{
    for (const auto& [key, text] : kStrings)
        if (key == id && key != 0)
            return text;
    return "";
}

std::string FormatString(int id, int value)
{
    // For example, sidRayTracingTime with 7 gives "Ray tracing time:   7 s.".
    return Substitute(NazliString(id), "%d", std::to_string(value));
}

std::string FormatString(int id, const std::string& value)
{
    // Only the first "%s" is replaced; sidDatabaseError with "disk full" gives "Database error:
    // disk full.".
    return Substitute(NazliString(id), "%s", value);
}

} // namespace nazli
