/*
 * Carries out the ray catalogue operations with qvdb tables and SQL queries. It builds the full
 * source-by-receiver catalogue inside one transaction, composes and runs the offset DELETE, and
 * ranges the catalogue on one source of one wave. It also lists the catalogue's distinct waves
 * with their colours and rewrites the source marks for a wave. Failures surface either as false or
 * nullopt with a reason string, or as a thrown qvdb::TableError. MarkWaveSources takes a snapshot
 * of the marks first, so it can put them back before rethrowing.
 */
#include "resultviewers/raycatalogue/ray_catalogue.h"

#include "foundation/dbtables/dbextrz.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <exception>

namespace raycat
{

bool CreateDefaultRayCatalog(const std::string& folder, const std::string& table,
                             std::string* error, const CoupleObserver& observer)
{
    try {
        qvdb::Table catalogue(folder, table);
        qvdb::Table sources(folder, kSourceTable);
        qvdb::Table receivers(folder, kReceiverTable);
        catalogue.Open();
        // Only the catalogue is written; the sources and receivers are opened read-only.
        sources.SetReadOnly(true);
        receivers.SetReadOnly(true);
        sources.Open();
        receivers.Open();
        // One transaction: a catalogue cut short by a failure would be taken for a complete
        // one at the next start.
        qvdb::Transaction transaction(catalogue);
        int n = 0;
        // Example: 3 sources and 2 receivers give 6 couples, FR 1–2 for the first source, 3–4 for
        // the second and 5–6 for the third.
        for (sources.First(); !sources.Eof(); sources.Next()) {
            for (receivers.First(); !receivers.Eof(); receivers.Next()) {
                catalogue.Append();
                catalogue.FieldByName("FR").SetInteger(++n);
                catalogue.FieldByName("FNs").SetValue(sources.FieldByName("FN").AsValue());
                catalogue.FieldByName("FNr").SetValue(receivers.FieldByName("FN").AsValue());
                catalogue.FieldByName("FXs").SetValue(sources.FieldByName("FX").AsValue());
                catalogue.FieldByName("FZs").SetValue(sources.FieldByName("FZ").AsValue());
                catalogue.FieldByName("FXr").SetValue(receivers.FieldByName("FX").AsValue());
                catalogue.FieldByName("FZr").SetValue(receivers.FieldByName("FZ").AsValue());
                // The sample table gives FW no default.
                catalogue.FieldByName("FW").SetInteger(0);
                catalogue.Post();
                // The observer runs inside the transaction, so an exception from it skips Commit
                // just as a table failure does.
                if (observer)
                    observer(n);
            }
        }
        transaction.Commit();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

std::string OffsetConditionWhere(std::optional<std::int64_t> source, float xl, float xu,
                                 const TCQV2Project& project)
{
    // The sentinels XL 0 and XU kNoUpperLimit switch the matching limit off.
    const bool lower = xl > 0;
    const bool upper = xu < kNoUpperLimit;
    // The source restriction must cover both limits, so they get their own parentheses.
    const bool group = source && lower && upper;
    // Example: source 7, XL 10 and XU 500 give "WHERE  (  (FNs = 7)  AND  ((lower)  OR
    // (upper)))". Without the inner parentheses the AND would bind to the lower test alone.
    std::string where = "WHERE  (";
    if (source)
        where += fmt::format("  (FNs = {})  AND  ", *source);
    if (group)
        where += "(";
    if (lower) {
        const std::string l = project.GetVarStr(xl, 'X');
        where += fmt::format("(((FXr - FXs) < {0})  AND  ((FXr - FXs) > -{0}))", l);
    }
    if (lower && upper)
        where += "  OR  ";
    if (upper) {
        const std::string u = project.GetVarStr(xu, 'X');
        where += fmt::format("(((FXr - FXs) > {0})  OR   ((FXr - FXs) < -{0}))", u);
    }
    if (group)
        where += ")";
    where += ")";
    return where;
}

std::int64_t ApplyOffsetCondition(qvdb::Query& query, const std::string& table,
                                  std::optional<std::int64_t> source, float xl, float xu,
                                  const TCQV2Project& project)
{
    query.ClearSql();
    query.AddSql(fmt::format("DELETE  FROM \"{}\"", table));
    query.AddSql(OffsetConditionWhere(source, xl, xu, project));
    // ExecSql's result is the number of couples the DELETE removed.
    return query.ExecSql();
}

std::int64_t ShowSourceCouples(qvdb::Table& catalogue, int wave, std::int64_t source)
{
    // The same key at both ends limits the range to exactly this wave and source; the catalogue
    // must be using the index WNsXr.
    catalogue.SetRange({qvdb::Value(std::int64_t(wave)), qvdb::Value(source)},
                       {qvdb::Value(std::int64_t(wave)), qvdb::Value(source)});
    catalogue.First();
    return catalogue.RecordCount();
}

bool DeleteSelectedCouple(qvdb::Table& catalogue)
{
    // The last couple of a source is never deleted one by one.
    if (catalogue.RecordCount() < 2 || catalogue.Eof())
        return false;
    catalogue.Delete();
    return true;
}

std::string WaveItem::Text() const
{
    // Example: wave 20 with colour 255 gives "20,255".
    return std::to_string(wave) + "," + std::to_string(colour);
}

std::optional<int> WaveOfItem(std::string_view text)
{
    // With no comma, substr gets npos and the whole text is parsed.
    const auto comma = text.find(',');
    const auto value = qvos::ParseInt(text.substr(0, comma));
    // Only waves in the signed 16-bit range are accepted.
    if (!value || *value < -32768 || *value > 32767)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::vector<WaveItem>> ReadWaveItems(const std::string& folder,
                                                   const std::string& table,
                                                   const TCQV2Waves& waves, std::string* error)
{
    try {
        qvdb::Query query(folder);
        query.SetSql(fmt::format("SELECT  DISTINCT  FW  FROM \"{}\"", table));
        query.Open();
        std::vector<WaveItem> items;
        for (query.First(); !query.Eof(); query.Next()) {
            WaveItem item;
            item.wave = static_cast<int>(query.Fields(0).AsInteger());
            const int at = waves.IndexOfID(item.wave);
            // A wave the wave list lacks gets colour 0.
            item.colour = at >= 0 ? waves[static_cast<std::size_t>(at)].NodeColor : 0;
            items.push_back(item);
        }
        query.Close();
        // An empty result is a failure with its own reason, which the viewer's Load reports.
        if (items.empty()) {
            if (error)
                *error = "the ray catalogue holds no couple";
            return std::nullopt;
        }
        return items;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

namespace
{

// The marks of every source, by identifier.
std::vector<std::pair<qvdb::Value, qvdb::Value>> ReadMarks(qvdb::Table& sources)
{
    std::vector<std::pair<qvdb::Value, qvdb::Value>> marks;
    // The field indexes are looked up once, before the walk.
    const int fn = sources.FieldIndex("FN");
    const int fm = sources.FieldIndex("FM");
    for (sources.First(); !sources.Eof(); sources.Next())
        marks.emplace_back(sources.Fields(fn).AsValue(), sources.Fields(fm).AsValue());
    return marks;
}

void RestoreMarks(qvdb::Table& sources,
                  const std::vector<std::pair<qvdb::Value, qvdb::Value>>& marks)
{
    // The refresh makes the table see NullifyField's writes before the old marks are written back.
    sources.Refresh();
    qvdb::Transaction write(sources);
    const int fm = sources.FieldIndex("FM");
    for (const auto& [fn, mark] : marks) {
        // A source that can no longer be found is skipped.
        if (!sources.FindKey({fn}))
            continue;
        sources.Edit();
        sources.Fields(fm).SetValue(mark);
        sources.Post();
    }
    write.Commit();
}

} // namespace

std::int64_t MarkWaveSources(qvdb::Table& sources, const std::string& catalogue, int wave)
{
    // The filter is dropped so that the marks of every source are saved and cleared, not only
    // those of the sources that passed the previous filter.
    sources.SetFiltered(false);
    // The two statements cannot share one transaction (the second one attaches the
    // catalogue), so a failure of the second puts the old marks back.
    const auto before = ReadMarks(sources);
    try {
        // A false result is turned into a TableError, so the catch below restores the marks.
        if (!NullifyField(&sources, "FM"))
            throw qvdb::TableError(qvdb::TableError::Kind::Database, qvdb::LastError());
        qvdb::Query query(sources.DatabaseName());
        query.AddSql(fmt::format("UPDATE  \"{}\"", sources.TableName()));
        // The mark is the text "1", which the filter below and the test's Marks both compare
        // against.
        query.AddSql("SET FM = \"1\"");
        query.AddSql("WHERE  FN  IN  (");
        query.AddSql(fmt::format("   SELECT DISTINCT FNs  FROM \"{}\"", catalogue));
        query.AddSql(fmt::format("   WHERE  (FW = {})", wave));
        query.AddSql(")");
        query.ExecSql();
    } catch (const qvdb::TableError& e) {
        const std::string why = e.what();
        try {
            RestoreMarks(sources, before);
        } catch (const qvdb::TableError& r) {
            // If restoring fails too, the error carries both reasons.
            throw qvdb::TableError(qvdb::TableError::Kind::Database,
                                   why + "; the old marks could not be put back: " + r.what());
        }
        // After a successful restore, the original error is rethrown.
        throw;
    }
    // The refresh makes the UPDATE visible before the filter on the marks is applied.
    sources.Refresh();
    sources.SetFilter("FM = '1'");
    sources.SetFiltered(true);
    std::int64_t marked = 0;
    // The marked sources are counted by walking the filtered records.
    for (sources.First(); !sources.Eof(); sources.Next())
        ++marked;
    // The walk ends at Eof, so the table is moved back to its first marked source.
    sources.First();
    return marked;
}

} // namespace raycat
