// The program's texts that its data module's results name by number.
#pragma once

namespace fenno
{

inline constexpr int kStrProjectFile = 2;
inline constexpr int kStrLoadModel = 3;
inline constexpr int kStrOpenCatalog = 4;
inline constexpr int kStrPrepareFailed = 13;
inline constexpr int kStrSolutionStored = 53;
inline constexpr int kStrSolutionOpen = 54;
inline constexpr int kStrSolutionFailed = 55;
inline constexpr int kStrTooFewRays = 71;
inline constexpr int kStrQueryCatalog = 75;

// The text of a string id; empty for an id this table does not hold.
const char* FennoString(int id);

// The log line's string id of a StoreSolution result.
int SolutionResultStringId(int result);

} // namespace fenno
