/*
 * Maps the viewer's message ids to their English texts through one lookup table that is built once
 * and then searched by id. Some of the texts are formats with %d fields.
 */
#include "resultviewers/forwardviewer/kelvo_strings.h"

#include <map>

namespace kelvo
{

std::string LoadStr(int id)
{
    // A function-local static, so the table is built on the first call only; since C++11 that
    // first build is thread-safe, and later calls just search it.
    static const std::map<int, std::string> texts = {
        {sidNoWaveKnown, "No wave ID loaded is found in project wave list."},
        {sidSomeWaveUnknown,
         "There is a wave ID loaded that is not identified with project wave list."},
        {sidNodeNeedsInit, "Node data need initialization\neither because it is the first "
                           "session\nor because control data are lost."},
        {sidRayPathOpen, "Error opening ray path database."},
        {sidInitializing, "        INITIALIZING  NODE FOR  KELVO  ..."},
        {sidComputingStats, "        COMPUTING  STATISTICS  ..."},
        {sidNoFixedCell, "No cell with velocity fixed is found."},
        {sidConfirmFreeAll, "Confirm releasing all cells with velocity fixed !"},
        {sidCellsFreed, "%d  cells lost their fix marker."},
        {sidCellsFixed, "%d  cells is marked as having fixed velocity."},
        {sidComputingCoverage, "        COMPUTING  RAY COVERAGE  ..."},
        {sidCoverageFailed, "Error creating ray coverage database."},
        {sidSampleLabel, "%d\nrays in sample\n of total\n%d"},
        {sidComputingErrDistr, "        COMPUTING  RAY--EROR DISTRIBUTIONS  ..."},
        {sidShowNonZeroRC, "Show &Non-zero RC"},
        {sidShowZeroRC, "Show &Zero RC"},
        {sidAsciiNeedsCoverage, "ASCII Export not allowed until ray coverage is computed. "},
    };
    const auto it = texts.find(id);
    // Any id missing from the table gives an empty string rather than an error. Every id of
    // TStringId has an entry.
    return it == texts.end() ? std::string() : it->second;
}

} // namespace kelvo
