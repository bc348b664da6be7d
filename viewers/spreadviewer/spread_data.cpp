/*
 * Keeps the node's source and receiver tables read-only, opens them as a pair and reads point
 * positions from the table the current mode selects. OpenTables closes both tables, then opens
 * sources and receivers in that order, and ends in source mode. A failure closes both and returns
 * the text id of the table that failed. FindPoint searches the current table by identifier.
 * NextPoint walks either table from its first record when point.x holds kFirstPoint. Read errors
 * are caught and kept in readReason_, so callers only see false or 0.
 */
#include "viewers/spreadviewer/spread_data.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "viewers/spreadviewer/spread_strings.h"

TDunaiData::TDunaiData()
{
    p_tabSrc.SetTableName(SharedNames::kSourceTable);
    p_tabRcv.SetTableName(SharedNames::kReceiverTable);
    // Read-only is set once here; OpenTables only changes the folder, so the tables stay read-only
    // across every reopen.
    for (qvdb::Table* t : {&p_tabSrc, &p_tabRcv})
        t->SetReadOnly(true);
}

TDunaiData::~TDunaiData()
{
    CloseTables();
}

int TDunaiData::OpenTables(const std::string& nodeFolder)
{
    openReason_.clear();
    // Closing first lets OpenTables run again on another node without a table left open on the
    // previous folder.
    CloseTables();
    const std::pair<qvdb::Table*, int> steps[] = {{&p_tabSrc, dunai::sidSourceOpen},
                                                  {&p_tabRcv, dunai::sidReceiverOpen}};
    // Sources are opened first, so a node that lacks both tables reports sidSourceOpen (250).
    for (const auto& [table, id] : steps) {
        table->SetDatabaseName(nodeFolder);
        try {
            table->Open();
            // Every read goes by identifier or in identifier order.
            table->SetIndexName("");
            // A table without an identifier or a position would show an empty spread as if
            // the node had none.
            for (const char* field : {"FN", "FX", "FZ"})
                table->FieldByName(field);
        } catch (const qvdb::TableError& e) {
            openReason_ = e.what();
            // When the receiver table fails, the source table that already opened is closed too,
            // so after any error neither table is Active and the reads return false or 0.
            CloseTables();
            return id;
        }
    }
    // Success always returns to source mode, whatever mode was active before the call.
    SetMode('S');
    return 0;
}

void TDunaiData::CloseTables()
{
    p_tabSrc.Close();
    p_tabRcv.Close();
}

void TDunaiData::SetMode(char mode)
{
    // Any character but 'R' gives 'S'; for example, SetMode('x') selects the source table.
    CurMode = mode == 'R' ? 'R' : 'S';
    CurTable = CurMode == 'R' ? &p_tabRcv : &p_tabSrc;
}

BCFPoint TDunaiData::PointOf(qvdb::Table& table)
{
    // FX becomes point.x and FZ becomes point.y; the third coordinate is always 0.
    return BCFPoint(static_cast<float>(table.FieldByName("FX").AsFloat()),
                    static_cast<float>(table.FieldByName("FZ").AsFloat()), 0.0f);
}

bool TDunaiData::FindPoint(std::int32_t id, BCFPoint& point)
{
    qvdb::Table& table = *CurTable;
    if (!table.Active())
        return false;
    try {
        // The identifier is passed as a 64-bit value. When no record matches, point keeps the
        // value it had.
        if (!table.FindKey({qvdb::Value(std::int64_t{id})}))
            return false;
        point = PointOf(table);
        return true;
    } catch (const qvdb::TableError& e) {
        readReason_ = e.what();
        return false;
    }
}

bool TDunaiData::NextPoint(char kind, BCFPoint& point, std::int32_t* id)
{
    qvdb::Table& table = kind == 'S' ? p_tabSrc : p_tabRcv;
    if (!table.Active())
        return false;
    try {
        // The walk works like this: start with point.x set to kFirstPoint, then pass back the
        // point the last call returned. readReason_ is cleared only on the first call, so it keeps
        // any failure met later in the walk.
        if (point.x == kFirstPoint) {
            readReason_.clear();
            table.First();
        } else {
            // The cursor belongs to the table, so another walk started on the same table in
            // between moves where Next continues from.
            table.Next();
        }
        if (table.Eof())
            return false;
        point = PointOf(table);
        // id is optional; a null pointer skips reading FN.
        if (id)
            *id = static_cast<std::int32_t>(table.FieldByName("FN").AsInteger());
        return true;
    } catch (const qvdb::TableError& e) {
        readReason_ = e.what();
        return false;
    }
}

bool TDunaiData::NextPointOfMode(BCFPoint& point, std::int32_t* id)
{
    return NextPoint(CurMode, point, id);
}

bool TDunaiData::HasRayCatalog() const
{
    // The folder is taken from the source table, that is, the node folder last given to
    // OpenTables.
    return DBFileExistsAndFilled(p_tabSrc.DatabaseName(), SharedNames::kRayTimeTable) > 0;
}

std::int64_t TDunaiData::Count(qvdb::Table& table)
{
    if (!table.Active())
        return 0;
    try {
        return table.RecordCount();
    } catch (const qvdb::TableError& e) {
        readReason_ = e.what();
        return 0;
    }
}

namespace dunai
{

bool IsHighlighted(const TSpreadPaint& paint, const BCFPoint& point)
{
    // All three must hold: the set's kind equals the current mode, the rectangle is not empty, and
    // the point lies inside it. With kind 'S' and mode 'R', no source is highlighted even inside
    // the rectangle.
    return paint.kind == paint.mode && !paint.highlight.IsEmpty() && (point & paint.highlight);
}

} // namespace dunai
