/*
 * Carries out the editor's changes to the node's source and receiver tables and keeps the ray
 * catalogue in step with them. Points to delete are first marked in the FM field, hidden by the
 * filter that BindCatalogue sets, and later deleted together. The Unfiltered guard lifts that
 * filter wherever a key search or the last record must see every row. Each add or delete runs in
 * AsOneChange, which begins a node change over both spread tables, runs the table's own
 * transaction, empties the catalogue when rows changed, and on failure gives the files back and
 * reopens the tables. OnCatalogueCleared is called only after a commit that emptied the catalogue.
 */
#include "editors/spreadeditor/pilk_spread.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"

#include <fmt/format.h>

#include <limits>

namespace
{

constexpr char kMarkField[] = "FM";
constexpr char kMark[] = "-";
constexpr char kCatalogueNotCleared[] = "Ray Catalog could not be cleared: ";

std::string Quoted(const qvdb::Table& table)
{
    return "\"" + table.TableName() + "\"";
}

// While the list hides marked records, a record another program marked is hidden too; a key
// search or the last record must still see every record of the table.
class Unfiltered
{
  public:
    explicit Unfiltered(qvdb::Table& table) : table_(table), was_(table.Filtered())
    {
        if (was_)
            table_.SetFiltered(false);
    }
    ~Unfiltered()
    {
        if (!was_)
            return;
        // A failure here leaves the filter off.
        try {
            table_.SetFiltered(true);
        } catch (const qvdb::TableError&) {
            // The table's next read raises the same failure with its reason.
        }
    }
    Unfiltered(const Unfiltered&) = delete;
    Unfiltered& operator=(const Unfiltered&) = delete;

  private:
    qvdb::Table& table_;
    bool was_;
};

} // namespace

// The catalogue table gets only its name here; its database is set by BindCatalogue.
TPilkSpread::TPilkSpread(TDunaiData& data) : data_(data)
{
    for (qvdb::Table* t : {&data_.p_tabSrc, &data_.p_tabRcv})
        t->SetReadOnly(false);
    p_tabCat.SetTableName(SharedNames::kRayTimeTable);
}

void TPilkSpread::BindCatalogue()
{
    // Closed before its database changes. The catalogue is taken from the receiver table's
    // database.
    p_tabCat.Close();
    p_tabCat.SetDatabaseName(data_.p_tabRcv.DatabaseName());
    // The filter is given to open tables; it stays over a later Close and Open.
    for (qvdb::Table* t : {&data_.p_tabSrc, &data_.p_tabRcv})
        if (t->Active())
            t->SetFilter("FM = NULL");
}

// Returns 0 for a closed or empty table. Otherwise it returns the FN of the last record in the
// table's order, with the filter lifted so a marked record still counts: records 1, 2, 7 with 7
// marked give 7.
int TPilkSpread::LastID()
{
    qvdb::Table& table = data_.CurrentTable();
    if (!table.Active())
        return 0;
    const Unfiltered all(table);
    if (table.IsEmpty())
        return 0;
    table.Last();
    return static_cast<int>(table.FieldByName("FN").AsInteger());
}

// The key search also sees marked records. An id that is not found returns false and marks
// nothing.
bool TPilkSpread::MarkDeleted(std::int32_t id)
{
    qvdb::Table& table = data_.CurrentTable();
    const Unfiltered all(table);
    if (!table.FindKey({qvdb::Value(std::int64_t{id})}))
        return false;
    table.Edit();
    try {
        table.FieldByName(kMarkField).SetString(kMark);
        table.Post();
    } catch (const qvdb::TableError&) {
        // A refused mark must not be written by the table's next post.
        table.Cancel();
        throw;
    }
    return true;
}

void TPilkSpread::ClearMarks()
{
    qvdb::Table& table = data_.CurrentTable();
    // A failed NullifyField becomes a TableError carrying the database's last error. The refresh
    // then shows the cleared marks.
    if (!NullifyField(&table, kMarkField))
        throw qvdb::TableError(qvdb::TableError::Kind::Database, qvdb::LastError());
    table.Refresh();
}

// The lines are joined in order into one statement. ExecSql's result is used by callers as the
// number of changed rows.
std::int64_t TPilkSpread::Exec(qvdb::Table& table, const std::vector<std::string>& lines)
{
    qvdb::Query q(table);
    q.ClearSql();
    for (const std::string& l : lines)
        q.AddSql(l);
    return q.ExecSql();
}

void TPilkSpread::AsOneChange(const std::function<std::int64_t()>& command)
{
    qvdb::NodeChange change(data_.p_tabSrc.DatabaseName());
    bool cleared = false;
    try {
        // Begin keeps copies of both spread tables. A busy node gets its own error kind.
        if (!change.Begin({SharedNames::kSourceTable, SharedNames::kReceiverTable}))
            throw qvdb::TableError(change.Busy() ? qvdb::TableError::Kind::Busy
                                                 : qvdb::TableError::Kind::Database,
                                   change.Error());
        // A command that changed nothing keeps the catalogue and its observed times.
        if (command() > 0)
            cleared = EmptyCatalogue(change);
        if (!change.Commit())
            throw qvdb::TableError(qvdb::TableError::Kind::Database, change.Error());
    } catch (const qvdb::TableError& e) {
        // When giving back worked, the original error is rethrown unchanged. Otherwise the
        // give-back problem is added as a second line.
        const std::string problem = GiveBack(change);
        if (problem.empty())
            throw;
        throw qvdb::TableError(e.kind(), std::string(e.what()) + "\n" + problem);
    } catch (...) {
        // Any other exception also gives the tables back; the give-back problem is dropped and the
        // exception goes on.
        GiveBack(change);
        throw;
    }
    // Called after the commit and outside the try, so a failing callback cannot roll the change
    // back.
    if (cleared && OnCatalogueCleared)
        OnCatalogueCleared();
}

bool TPilkSpread::EmptyCatalogue(qvdb::NodeChange& change)
{
    // Returns true only when the catalogue held records and was cleared.
    const int records = DBFileExistsAndFilled(&p_tabCat, false);
    // A catalogue that cannot be read (no table, a link out of the node) could still hold the
    // old spread's times: the spread change does not stand without it emptied.
    if (records == kDBUnreadable)
        throw qvdb::TableError(qvdb::TableError::Kind::Database,
                               std::string(kCatalogueNotCleared) + qvdb::LastError() +
                                   "\nThe spread is left as it was.");
    // A readable catalogue with no records needs no change.
    if (records < 1)
        return false;
    // Kept only now: a large catalogue is copied only when it is emptied.
    if (!change.Begin({SharedNames::kRayTimeTable}))
        throw qvdb::TableError(qvdb::TableError::Kind::Database, change.Error());
    try {
        ClearTable(&p_tabCat);
    } catch (const qvdb::TableError& e) {
        throw qvdb::TableError(e.kind(), std::string(kCatalogueNotCleared) + e.what() +
                                             "\nThe spread is left as it was.");
    }
    return true;
}

// Returns the rollback's problem first, else the first reopen failure. It returns an empty string
// when every table came back.
std::string TPilkSpread::GiveBack(qvdb::NodeChange& change)
{
    // A table left open would go on with the file the change replaces: closed for it, opened
    // again on the file given back.
    qvdb::Table* const tables[] = {&data_.p_tabSrc, &data_.p_tabRcv, &p_tabCat};
    bool open[std::size(tables)] = {};
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        open[i] = tables[i]->Active();
        tables[i]->Close();
    }
    std::string problem;
    if (!change.Rollback())
        problem = "The spread tables could not all be given back: " + change.Error();
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        try {
            if (open[i])
                tables[i]->Open();
        } catch (const qvdb::TableError& e) {
            if (problem.empty())
                problem = e.what();
        }
    }
    return problem;
}

// Deletes the current table's rows whose mark field holds the mark. Their count decides whether
// the catalogue is emptied, so a list with nothing marked keeps it.
void TPilkSpread::DeleteMarked()
{
    qvdb::Table& table = data_.CurrentTable();
    AsOneChange([&] {
        qvdb::Transaction tx(table);
        const std::int64_t rows =
            Exec(table, {fmt::format("DELETE FROM {}", Quoted(table)),
                         fmt::format("WHERE  {} = \"{}\"", kMarkField, kMark)});
        tx.Commit();
        return rows;
    });
}

// Runs outside AsOneChange, so no catalogue is touched. Clearing marks changes no point.
std::int64_t TPilkSpread::ClearStaleMarks()
{
    qvdb::Table& table = data_.CurrentTable();
    qvdb::Transaction tx(table);
    const std::int64_t rows = Exec(table, {fmt::format("UPDATE {}", Quoted(table)),
                                           fmt::format("SET {} = NULL", kMarkField),
                                           fmt::format("WHERE  {} = \"{}\"", kMarkField, kMark)});
    tx.Commit();
    return rows;
}

// Without a Project, a rectangle with left 100, right 200, bottom 0 and top 50 gives ((FX >= 100)
// AND (FX <= 200) AND (FZ >= 0) AND (FZ <= 50)). Bottom is the lower Z bound and top the upper
// one.
std::string TPilkSpread::WindowClause(const BCFRect& r) const
{
    auto text = [this](float v, char letter) {
        return Project ? Project->GetVarStr(v, letter) : fmt::format("{}", v);
    };
    return fmt::format("((FX >= {}) AND (FX <= {}) AND (FZ >= {}) AND (FZ <= {}))",
                       text(r.left, 'X'), text(r.right, 'X'), text(r.bottom, 'Z'),
                       text(r.top, 'Z'));
}

std::int64_t TPilkSpread::CountInWindow(const BCFRect& r)
{
    qvdb::Table& table = data_.CurrentTable();
    qvdb::Query q(table);
    q.ClearSql();
    q.AddSql(fmt::format("SELECT FN FROM {}", Quoted(table)));
    q.AddSql("WHERE  " + WindowClause(r));
    q.Open();
    const std::int64_t n = q.RecordCount();
    q.Close();
    return n;
}

TPilkSpread::TCheck TPilkSpread::CheckNewPoint(std::int64_t id, const BCFPoint& p)
{
    qvdb::Table& table = data_.CurrentTable();
    {
        const Unfiltered all(table);
        // The filter is lifted, so the id of a marked record still counts as used.
        if (table.FindKey({qvdb::Value(id)}))
            return ckIdUsed;
    }
    const BCFPoint res = Project ? Project->Resolution : BCFPoint(0.0f, 0.0f, 0.0f);
    // Spans one resolution step each way: with resolution (5, 5) and p (100, 20), FX runs over
    // 95..105 and FZ over 15..25. Without a Project the box shrinks to the point itself, so only
    // an exact match is found.
    const BCFRect near(p.x - res.x, p.y + res.y, p.x + res.x, p.y - res.y);
    return CountInWindow(near) > 0 ? ckPlaceUsed : ckFree;
}

// Writes FN, FX and FZ; the point's y goes to FZ and its third value is not stored.
void TPilkSpread::AppendPoint(std::int32_t id, const BCFPoint& p)
{
    qvdb::Table& table = data_.CurrentTable();
    table.Append();
    table.FieldByName("FN").SetInteger(id);
    table.FieldByName("FX").SetFloat(p.x);
    table.FieldByName("FZ").SetFloat(p.y);
    table.Post();
}

void TPilkSpread::AddPoint(std::int32_t id, const BCFPoint& p)
{
    qvdb::Table& table = data_.CurrentTable();
    AsOneChange([&] {
        qvdb::Transaction tx(table);
        AppendPoint(id, p);
        tx.Commit();
        return std::int64_t{1};
    });
}

// Ids outside 1..INT32_MAX and points that CheckNewPoint refuses are skipped without a message.
// For ids 0, 5, 5 at distinct places, 0 is skipped, the first 5 is added and the second is found
// used, so 1 is returned, and only a nonzero count empties the catalogue.
int TPilkSpread::AddPoints(const TNewSRList& points)
{
    qvdb::Table& table = data_.CurrentTable();
    int added = 0;
    AsOneChange([&] {
        // The checks see the points appended before them: one connection, one transaction.
        qvdb::Transaction tx(table);
        for (const TNewSRPoint& np : points) {
            if (np.id <= 0 || np.id > std::numeric_limits<std::int32_t>::max())
                continue;
            if (CheckNewPoint(np.id, np.point) != ckFree)
                continue;
            AppendPoint(static_cast<std::int32_t>(np.id), np.point);
            ++added;
        }
        tx.Commit();
        return std::int64_t{added};
    });
    return added;
}

void TPilkSpread::DeleteInWindow(const BCFRect& r)
{
    qvdb::Table& table = data_.CurrentTable();
    AsOneChange([&] {
        qvdb::Transaction tx(table);
        const std::int64_t rows = Exec(
            table, {fmt::format("DELETE  FROM {}", Quoted(table)), "WHERE  " + WindowClause(r)});
        tx.Commit();
        return rows;
    });
}

void TPilkSpread::DeleteAll(char mode)
{
    // Any mode but 'S' deletes the receivers.
    qvdb::Table& table = mode == 'S' ? data_.p_tabSrc : data_.p_tabRcv;
    AsOneChange([&] {
        qvdb::Transaction tx(table);
        const std::int64_t rows = Exec(table, {fmt::format("DELETE  FROM {}", Quoted(table))});
        tx.Commit();
        return rows;
    });
}

void TPilkSpread::DeleteSpread()
{
    AsOneChange([&] {
        qvdb::Transaction src(data_.p_tabSrc);
        qvdb::Transaction rcv(data_.p_tabRcv);
        // The rows of both tables are added, so the catalogue is emptied if either table held
        // points.
        const std::int64_t rows =
            Exec(data_.p_tabSrc, {fmt::format("DELETE  FROM {}", Quoted(data_.p_tabSrc))}) +
            Exec(data_.p_tabRcv, {fmt::format("DELETE  FROM {}", Quoted(data_.p_tabRcv))});
        // Each table commits alone; the node change makes the two one.
        src.Commit();
        rcv.Commit();
        return rows;
    });
}
