// The texts of the forward-problem result viewer by the ids its operations return.
#pragma once

#include <string>

namespace kelvo
{

enum TStringId : int {
    sidNoWaveKnown = 53,
    sidSomeWaveUnknown = 54,
    sidNodeNeedsInit = 57,
    sidRayPathOpen = 60,
    sidInitializing = 61,
    sidComputingStats = 65,
    sidNoFixedCell = 78,
    sidConfirmFreeAll = 79,
    sidCellsFreed = 80,
    sidCellsFixed = 81,
    sidComputingCoverage = 83,
    sidCoverageFailed = 84,
    sidSampleLabel = 85,
    sidComputingErrDistr = 86,
    sidShowNonZeroRC = 92,
    sidShowZeroRC = 93,
    sidAsciiNeedsCoverage = 100,
};

// The viewer's own text of an id; empty for an id it does not hold.
std::string LoadStr(int id);

} // namespace kelvo
