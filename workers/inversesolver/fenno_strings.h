// The program's texts that its data module's results name by number.
#pragma once

namespace fenno
{

inline constexpr int kStrDataLoaded = 1;
inline constexpr int kStrProjectFile = 2;
inline constexpr int kStrLoadModel = 3;
inline constexpr int kStrOpenCatalog = 4;
inline constexpr int kStrEmptyField = 5;
inline constexpr int kStrComboRange = 6;
inline constexpr int kStrTempFolder = 7;
inline constexpr int kStrRangeNotInside = 8;
inline constexpr int kStrNarrowInterval = 9;
inline constexpr int kStrRelativeLimit = 10;
inline constexpr int kStrPreparing = 12;
inline constexpr int kStrPrepareFailed = 13;
inline constexpr int kStrIteration = 22;
inline constexpr int kStrDataPrepared = 26;
inline constexpr int kStrSolved = 29;
inline constexpr int kStrNoMemory = 30;
inline constexpr int kStrUserStop = 31;
inline constexpr int kStrComputationTime = 38;
inline constexpr int kStrTerminatedAt = 39;
inline constexpr int kStrUpdating = 52;
inline constexpr int kStrRaysUsed = 59;
inline constexpr int kStrCannotInterrupt = 61;
inline constexpr int kStrNoProgressBlock = 62;
inline constexpr int kStrObjectiveDecrease = 65;
inline constexpr int kStrIterationLimit = 67;
inline constexpr int kStrVelocityRange = 69;
inline constexpr int kStrMethodFirst = 72;
inline constexpr int kStrNoRlsm = 76;
inline constexpr int kStrSolutionStored = 53;
inline constexpr int kStrSolutionOpen = 54;
inline constexpr int kStrSolutionFailed = 55;
inline constexpr int kStrTooFewRays = 71;
inline constexpr int kStrQueryCatalog = 75;
// Texts of this program beyond the old string table, in its words.
inline constexpr int kStrZeroVelocity = 80;      // the forward solver's text for the fault
inline constexpr int kStrVelocityNotFinite = 81; // the forward solver's text for the fault
inline constexpr int kStrNotInverseNode = 82;
inline constexpr int kStrTooFewRayPaths = 83;
inline constexpr int kStrBadPathTime = 84;
inline constexpr int kStrComboNotNumber = 85;
inline constexpr int kStrResultNotKept = 86;

// The text of a string id; empty for an id this table does not hold. A text with fields is a
// {fmt} pattern, filled in by FormatString (run_log.h).
const char* FennoString(int id);

// The log line's string id of a StoreSolution result.
int SolutionResultStringId(int result);

} // namespace fenno
