/*
 * Maps the program's message ids to their English texts and maps a StoreSolution result to the id
 * of its log line. The ids come from fenno_strings.h where a named constant exists; the other
 * entries use bare numbers. Callers either show a text as it is or fill its {} fields through
 * FormatString.
 */
#include "workers/inversesolver/fenno_strings.h"

namespace fenno
{

namespace
{

// One id/text pair; the text is a string literal, so it lives for the whole program.
struct StringEntry {
    int id;
    const char* text;
};

// Ids 72 to 74 sit in a row, so kStrMethodFirst plus a method combo index from 0 to 2 picks that
// method's description. For example, index 1 gives entry 73, the Damping & Smoothing text.
constexpr StringEntry kStrings[] = {
    {kStrDataLoaded, "Data loaded"},
    {kStrProjectFile, "Error reading project file.  Application terminates."},
    {kStrLoadModel, "Error loading model.   Application terminates."},
    {kStrOpenCatalog, "Error opening Ray catalog.    Application terminates."},
    {kStrEmptyField, "Required field is empty or contains null value."},
    {kStrComboRange,
     "Value in combobox is outside allowable range. Drop down list to see the range."},
    {kStrTempFolder, "Cannot create a folder for temporary file or set it as current."},
    {kStrRangeNotInside, "Constraint interval [V1, V2] must contain current velocity range."},
    {kStrNarrowInterval, "Too narrow constrain interval."},
    {kStrRelativeLimit, "Values of P1 and P2 cannot exceed  90%."},
    {kStrPreparing, "Preparing data for inversion ..."},
    {kStrPrepareFailed, "Error preparing data for inversion [{}].\nInversion failed."},
    {kStrIteration, "Iteration  "},
    {kStrDataPrepared, "Data prepared for inversion"},
    {kStrSolved, "Inverse problem successfully solved."},
    {kStrNoMemory, "## Error allocating memory for inversion procedure. "},
    {kStrUserStop, "## Error: solving has been interrupted by the user."},
    {32, "## Error: too many rays ignored due to low threashold."},
    {33, "## Error writing temporary file onto disk."},
    {34, "## Error opening  temporary file \"{}\"."},
    {35, "## Error reading  temporary file \"{}\" ."},
    {36, "## Error: unidentified error at inversion time. "},
    {37, "## Error opening or reading  temporary file."},
    {kStrComputationTime, "Computation time:  {} s."},
    {kStrTerminatedAt, "Execution terminated at  {}."},
    {kStrUpdating, "Updating velocity ..."},
    {56, "## Unexpected error of inversion procedure [{}]."},
    {57, "## Error reported by Linux at inversion time :"},
    {kStrRaysUsed, "{} rays of {} has been used for inversion."},
    {60, "## Error: interruption due to access rights violation."},
    {kStrCannotInterrupt, "Internal error: cannot interrupt execution."},
    {kStrNoProgressBlock, "Error creating memory file to communicate with executing thread.  "
                          "Progress of solving will not be displayed."},
    {kStrObjectiveDecrease, "Objective function decrease:  {:<5.1f}%"},
    {kStrIterationLimit, "## Limit number of iterations exceeded. Problem aborted."},
    {kStrVelocityRange, " Current Velocity Range:  [{},   {}]."},
    {70, "## Cannot complete computations: Try to change constraints or parameters."},
    {72, "Damping: the least-squares solution whose velocity changes are kept small. "
         "Suits most surveys."},
    {73, "Damping & Smoothing: the least-squares solution whose velocity changes are kept small "
         "and smooth between neighbouring cells."},
    {74, "Damping & Evenning: the least-squares solution kept small and flattened towards an "
         "even model by the evenning factor."},
    {kStrNoRlsm, "RLSM is not used."},
    {9951, "Attempt of memory access violation"},
    {9952, "Array bounds violation"},
    {9953, "Memory page access or read error"},
    {9954, "Thread stack overflow"},
    {9955, "Attempt to work with illegal memory data"},
    {9956, "Structured exception handling error"},
    {9957, "Attempt to divide by integer or floating point zero"},
    {9958, "Integer overflow"},
    {kStrSolutionStored, "Solution unpacked and stored"},
    {kStrSolutionOpen, "## Error opening temporary file with packed solution "},
    {kStrSolutionFailed, "## Error unpacking or storing solution "},
    {kStrTooFewRays, "Ray catalog database must contain at least 2 rays."},
    {kStrQueryCatalog, "Error quering Ray Catalog."},
    {kStrZeroVelocity,
     "Grid cell with zero velocity is discovered in grid.   Application terminates."},
    {kStrVelocityNotFinite,
     "Grid cell with infinite or undefined velocity is discovered in grid.   Application "
     "terminates."},
    {kStrNotInverseNode, "FENNO must be started on an inverse problem node.   Application "
                         "terminates."},
    {kStrTooFewRayPaths,
     "Ray path database must contain paths of at least 2 rays.\nInversion failed."},
    {kStrBadPathTime, "Negative or undefined travel time in Ray path database.\nInversion failed."},
    {kStrComboNotNumber, "Value in combobox is not a number."},
    {kStrResultNotKept,
     "The result of this inversion was not kept: the node holds its model as before the run."},
};

} // namespace

// Scans the table in order and returns the first entry whose id matches, so for a repeated id the
// earlier entry wins. An id that is not in the table, such as 11, gives an empty text rather than
// null, so callers can show or format the result without a check.
const char* FennoString(int id)
{
    for (const StringEntry& e : kStrings) {
        if (e.id == id)
            return e.text;
    }
    return "";
}

// Only results 0 and 1 have their own lines. Any other value, for example 2 or -1, is logged as
// the general unpacking or storing failure.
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
