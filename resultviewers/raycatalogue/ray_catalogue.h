// The ray catalogue "raytime.db" of an observation node as the ray catalogue tools edit and
// show it: the default catalogue (every source with every receiver), the deletion by offset,
// the couples of one source of one wave, and the marks of a wave's sources in "src.db".
// Everything here runs without windows; the editor Jorra and the viewer Pindle drive it.
#pragma once

#include "foundation/dbtables/table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCQV2Project;
class TCQV2Waves;

namespace raycat
{

inline constexpr const char* kCatalogueTable = "raytime.db";
inline constexpr const char* kSourceTable = "src.db";
inline constexpr const char* kReceiverTable = "rcv.db";
// (FW, FNs, FXr): the couples of one source of one wave by increasing receiver x.
inline constexpr const char* kCoupleIndex = "WNsXr";
// The upper offset limit that means "none": the largest single-precision float.
inline constexpr float kNoUpperLimit = 3.4028235e38f;

// The texts the tools show.
inline constexpr const char* kMsgNoCatalogue =
    "Ray Catalog does not exist or is empty. To create it, use right-hand table context menu.";
inline constexpr const char* kMsgOpenError = "Error opening Ray Catalog.  Application terminates.";
inline constexpr const char* kMsgCannotCreate =
    "Cannot create Ray Catalog.  Application terminates.";
inline constexpr const char* kMsgCreateError = "Error creating default Ray Catalog.";
inline constexpr const char* kMsgEmptied = "Ray Catalog has been emptied !";
inline constexpr const char* kMsgLauncher =
    "Internal error: launcher handle. Application terminates.";
inline constexpr const char* kMsgProject = "Error opening project file. Application terminates.";
inline constexpr const char* kMsgWaveList =
    "Error loading project wave list. Application terminates.";
inline constexpr const char* kMsgConfirmClear = "Confirm emptying Ray Catalog. ";
inline constexpr const char* kMsgConfirmOffsetAll =
    "Confirm deleting S-R couples satisfying offset condition for ALL sources. ";
inline constexpr const char* kMsgConfirmOffsetOne =
    "Confirm deleting S-R couples satisfying offset condition. ";

// Called after each couple the default catalogue appends, with its FR; raising from it makes
// the creation fail (tests put a failure there).
using CoupleObserver = std::function<void(int fr)>;

// Appends every source of "src.db" with every receiver of "rcv.db" (both in their primary
// order) to the catalogue `table` of `folder`, FR 1, 2, ... source by source, FW 0. All or
// nothing: a failure leaves the catalogue as it was (empty after CreateDBTable) and puts its
// reason in *error.
bool CreateDefaultRayCatalog(const std::string& folder, const std::string& table,
                             std::string* error = nullptr, const CoupleObserver& observer = {});

// Line 2 of the offset deletion (line 1 is 'DELETE  FROM "<table>"'): no source means all
// sources (a source may have the identifier 0, so 0 cannot stand for "all"); XL 0 means no
// lower limit, XU kNoUpperLimit no upper limit; limits are written with the project's X format.
std::string OffsetConditionWhere(std::optional<std::int64_t> source, float xl, float xu,
                                 const TCQV2Project& project);
// Deletes the couples with |offset| < XL or |offset| > XU (of one source, or of all) through
// `query`, whose SQL list is replaced. Returns the number of couples deleted; a failure of
// the table layer raises qvdb::TableError.
std::int64_t ApplyOffsetCondition(qvdb::Query& query, const std::string& table,
                                  std::optional<std::int64_t> source, float xl, float xu,
                                  const TCQV2Project& project);

// Ranges the catalogue (open, index WNsXr) on one source of one wave, stands on its first
// couple and returns how many couples the range holds.
std::int64_t ShowSourceCouples(qvdb::Table& catalogue, int wave, std::int64_t source);
// Deletes the current couple of the ranged catalogue unless it is the source's last one;
// true when it was deleted.
bool DeleteSelectedCouple(qvdb::Table& catalogue);

// ---- The viewer's waves ----

struct WaveItem {
    int wave = 0;
    std::int32_t colour = 0;
    // "<wave>,<colour>", the combo's item text.
    std::string Text() const;
};
// The wave of an item text: the integer before the comma.
std::optional<int> WaveOfItem(std::string_view text);
// The distinct waves of the catalogue in ascending order, each with its colour in the wave
// list (0 for a wave the list lacks). Nothing (with the reason in *error) when the query
// fails or the catalogue holds no couple.
std::optional<std::vector<WaveItem>> ReadWaveItems(const std::string& folder,
                                                   const std::string& table,
                                                   const TCQV2Waves& waves,
                                                   std::string* error = nullptr);
// Empties every mark FM of the open source table, marks "1" the sources that have couples
// of `wave` in the catalogue, and leaves the table filtered on the marks, standing on its
// first source. Returns the number of marked sources; a failure raises qvdb::TableError
// after the marks the table held before have been put back.
std::int64_t MarkWaveSources(qvdb::Table& sources, const std::string& catalogue, int wave);

} // namespace raycat
