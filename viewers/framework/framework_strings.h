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

// What the start's box about node settings it could not read says the viewer does.
inline constexpr const char* kOpensWithDefaults =
    "open the view again. Now the view opens with the default settings, and changes to them "
    "are not kept";

// The text of an id; empty for an id the framework does not hold (a derived program's own).
std::string LoadStr(int id);

} // namespace viewerfw
