// The boundary velocity along a refractor: for the horizon points the first reduction kept, the
// observed time continued down to the point (FTb), then source by source the distance between
// successive points over the drop of FTb (FVb), and the points left without a velocity filled
// from their neighbours. Works on the node's horizon table "hrzn<wave>.db".
#pragma once

#include <string>

namespace qvtuskel
{

enum TuskelResult {
    trSuccess = 0,
    trUnknown = 11,
    trOpen = 12,
    trNoRay = 13,
    trNoFieldTime = 14,
    trNoVelocity = 15,
    trWrongTable = 16,
};

struct TuskelRun {
    int result = trUnknown;
    int count = 0;      // points given a velocity by the chains
    int total = 0;      // rows of the horizon table
    std::string detail; // the reason behind a failure, for the log
};

// nz and nx are the model's nodes per vertical and verticals. The table changes only when the
// run succeeds: a failure leaves it as it was.
TuskelRun EvaluateBoundaryVelocity(const std::string& nodeFolder, int wave, int nz, int nx);

// The status text of a run's result.
std::string TuskelResultText(const TuskelRun& run);

} // namespace qvtuskel
