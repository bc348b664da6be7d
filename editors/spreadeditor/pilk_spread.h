// The spread editor's changes of an observation node's spread, Qt-free: marking and deleting
// sources or receivers, deleting those inside a rectangle or a whole table, and adding points
// whose identifier and place are free. A command that changed a record also empties the node's
// ray catalogue "raytime.db", which no longer matches the spread. Each command is one change
// of the node: a failure (raised as qvdb::TableError), or the program killed in the middle,
// leaves "src.db", "rcv.db" and the catalogue as they were.
#pragma once

#include "foundation/dbtables/table.h"
#include "outside/geometry/geometry.h"
#include "viewers/spreadviewer/spread_data.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TCQV2Project;

namespace qvdb
{
class NodeChange;
}

// One point of an array to add; the identifier is kept in 64 bits so that one beyond the
// 32-bit range is seen and refused instead of wrapping round.
struct TNewSRPoint {
    std::int64_t id = 0;
    BCFPoint point;
};
using TNewSRList = std::vector<TNewSRPoint>;

class TPilkSpread
{
  public:
    // Answers of CheckNewPoint.
    enum TCheck : int { ckFree = 0, ckIdUsed = 1, ckPlaceUsed = 2 };

    // Makes the data's tables writable; call before they are opened.
    explicit TPilkSpread(TDunaiData& data);

    // The node's ray catalogue.
    qvdb::Table p_tabCat;
    // Formats and resolution of the project; set once the project is loaded.
    const TCQV2Project* Project = nullptr;

    // Told after the catalogue was emptied. A catalogue that cannot be read (no table, a
    // link) or emptied undoes the spread change: the command raises.
    std::function<void()> OnCatalogueCleared;

    // The catalogue on the folder of the spread tables, once they are open, and the filter
    // that hides marked records on both (switched on by the caller).
    void BindCatalogue();
    // The largest identifier of the current table; 0 for an empty one.
    int LastID();
    // FM := "-" for the record with the identifier; false when there is none.
    bool MarkDeleted(std::int32_t id);
    // Every mark of the current table removed.
    void ClearMarks();
    // Deletes the marked records of the current table.
    void DeleteMarked();
    // Removes the deletion marks of the current table that an editor left behind when it ended
    // with its list open, so that no later deletion takes rows the user did not choose; the
    // marks of other programs stay. The count removed.
    std::int64_t ClearStaleMarks();
    // "((FX >= l) AND (FX <= r) AND (FZ >= b) AND (FZ <= t))" in the project's formats.
    std::string WindowClause(const BCFRect& r) const;
    std::int64_t CountInWindow(const BCFRect& r);
    TCheck CheckNewPoint(std::int64_t id, const BCFPoint& p);
    void AppendPoint(std::int32_t id, const BCFPoint& p);
    // AppendPoint in a transaction, then the catalogue.
    void AddPoint(std::int32_t id, const BCFPoint& p);
    // Adds, in order, every point whose identifier is free and fits 32 bits and that no point
    // (one added before from the list included) stands within the resolution of; the count
    // added.
    int AddPoints(const TNewSRList& points);
    void DeleteInWindow(const BCFRect& r);
    // The sources for 'S', the receivers otherwise.
    void DeleteAll(char mode);
    // Both tables.
    void DeleteSpread();

  private:
    // Runs the lines as one statement on the table's connection; the changed rows.
    std::int64_t Exec(qvdb::Table& table, const std::vector<std::string>& lines);
    // Runs a command (which answers the rows it changed) and the emptying of the catalogue
    // as one change of the node.
    void AsOneChange(const std::function<std::int64_t()>& command);
    // Empties a catalogue that holds records; true when it did. Raises when it cannot.
    bool EmptyCatalogue(qvdb::NodeChange& change);
    // Gives the node back the files of a failed change; the reason when it could not.
    std::string GiveBack(qvdb::NodeChange& change);

    TDunaiData& data_;
};
