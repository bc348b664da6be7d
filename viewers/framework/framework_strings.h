// The texts of the viewer framework, by the ids that its operations return: every program
// built on the base window shows them.
#pragma once

#include <string>
#include <vector>

namespace viewerfw
{

enum TStringId : int {
    sidProjectRead = 1,
    sidModelLoad = 2,
    sidHorizonsCorrupted = 3,
    sidTopBottomHorizon = 4,
    sidAllHorizonsAdded = 5,
    sidHLineTaken = 6,
    sidDistance = 7,
    sidElevation = 8,
    sidExportMemory = 9,
    sidExportLaunch = 10,
    sidSpectrumCaption = 11,
    sidCredit = 12,
    sidColumnHint = 13,
    sidLoading = 14,
    sidWaveListUpdate = 15,
    sidWaveListLoad = 16,
    sidMagnification = 17,
    sidColumnIncreases = 18,
    sidAllColumnsIncrease = 19,
    sidNegativeGradient = 20,
    sidNoSecondaryWaves = 21,
    sidRendering = 22,
};

// The text of an id; empty for an id the framework does not hold (a derived program's own).
std::string LoadStr(int id);

// What a box tells of a save that failed for the reasons: the suite's save error with the
// reasons below it. Its guess at the user's rights is left out when every reason is a node's
// file refused for what stands in its place: that reason says what is wrong and what to do.
std::string SaveFailureText(const std::vector<std::string>& reasons);

// What the user does about node settings the started window could not read, and what the
// window does meanwhile: it goes on without them (after "then").
inline constexpr char kGoesOnWithoutSettings[] =
    "open this window again. Until then it shows the node without them, and what you set for "
    "this node's view is not kept";

} // namespace viewerfw
