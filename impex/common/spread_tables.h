// The spread tables "src.db" and "rcv.db" of an observation node: FN (identifier, primary
// key), FX, FZ (position, z an elevation) and the mark FM, null while a point is unmarked;
// the secondary index "XZ" on (FX, FZ) serves the search for a point near a position.
#pragma once

#include "foundation/dbtables/table.h"

#include <cstdint>
#include <string_view>

namespace qvimpex
{

inline constexpr std::string_view kSpreadPositionIndex = "XZ";

// The marks and who sets them.
inline constexpr std::string_view kSpreadMarkDelete = "-";    // the spread editor
inline constexpr std::string_view kSpreadMarkCatalogue = "1"; // the ray catalogue viewer
inline constexpr std::string_view kSpreadMarkSample = "+";    // the forward-problem result viewer

// Appends a point to an open spread table and stands on it. The mark stays null, never "",
// since the filter "FM = NULL" keeps null marks only; the position is stored as the 32-bit
// floats the importers read it into.
void AppendSpreadPoint(qvdb::Table& table, std::int32_t id, float x, float z);

} // namespace qvimpex
