// The record cursor over one table file.
//
// Rows are read in batches from the current position (keyset seeks on the current index plus
// the rowid as the tie-break), so a forward walk runs at the speed of one SQLite scan while no
// statement stays open between calls: no lock is held on the file between calls, and writes
// through this or another connection never disturb a pending read.
#include "foundation/dbtables/detail/sql_tokens.h"
#include "foundation/dbtables/detail/sqlite_util.h"

#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <new>
#include <span>
#include <utility>

namespace qvdb
{

using detail::Quote;
using detail::Stmt;

namespace
{

// Batch sizes grow from small (cheap FindKey and short walks) to large (fast full scans).
constexpr int kFirstBatch = 16;
// Fetch multiplies the size by four after each read: 16, 64, 256, 1024, and then it stays at 1024.
constexpr int kLargestBatch = 1024;

// One read-ahead row: the rowid from column 0 and the fields in schema order. Take swaps the
// values out, so the vectors are reused by the next Fetch.
struct Row {
    std::int64_t rowid = 0;
    std::vector<Value> values;
};

// Used for text held in an integer field and for integer literals in a filter. Text that
// qvos::ParseInt refuses becomes a Database error naming the field.
std::int64_t ParseInteger(const std::string& s, const std::string& field)
{
    if (const auto v = qvos::ParseInt(s))
        return *v;
    throw TableError(TableError::Kind::Database,
                     "'" + s + "' is not a valid integer value for field " + field);
}

// A lock met while opening: the file and what holds it, not the statement that met it.
TableError InUse(const std::string& path)
{
    return TableError(TableError::Kind::Busy,
                      path + " is in use by another user: the file is locked");
}

double ParseFloat(const std::string& s, const std::string& field)
{
    if (const auto v = qvos::ParseDouble(s))
        return *v;
    throw TableError(TableError::Kind::Database,
                     "'" + s + "' is not a valid floating point value for field " + field);
}

// The integers a field of the type can hold: 16 and 32 bits for the old integer fields, 64
// for the others (a real read as an integer).
std::pair<std::int64_t, std::int64_t> IntegerRange(FieldType type)
{
    // Logical, Number and every other type take the 64-bit range.
    switch (type) {
    case FieldType::Short:
        return {INT16_MIN, INT16_MAX};
    case FieldType::LongInt:
    case FieldType::AutoInc:
        return {INT32_MIN, INT32_MAX};
    default:
        return {INT64_MIN, INT64_MAX};
    }
}

TableError OutOfRange(const std::string& value, const FieldDef& def)
{
    return TableError(TableError::Kind::Database, "the value " + value + " of field " + def.name +
                                                      " is out of the range of its type");
}

// An integer within the field type's range, else refused: a value is never wrapped into
// another one.
std::int64_t CheckedInteger(std::int64_t v, const FieldDef& def)
{
    // Example: a Short field given 40000 throws, since 40000 is above INT16_MAX (32767).
    const auto [lo, hi] = IntegerRange(def.type);
    if (v < lo || v > hi)
        throw OutOfRange(std::to_string(v), def);
    return v;
}

// A real rounded as the old fields rounded it; no number, or one beyond the range, is refused
// (converting it would be undefined).
std::int64_t CheckedInteger(double d, const FieldDef& def)
{
    // nearbyint follows the current rounding mode, which by default rounds to nearest with ties to
    // even: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d);
    // 2^63 is the first double past the 64-bit range; -2^63 is inside it.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw OutOfRange(fmt::format("{}", d), def);
    // A NaN fails both comparisons above and is refused too. Past that check the cast is defined,
    // and the integer overload then applies the field type's narrower range.
    return CheckedInteger(static_cast<std::int64_t>(r), def);
}

} // namespace

// ---------------------------------------------------------------------------------- Field

bool Field::IsNull() const
{
    // Reads through the pointer the field was built with, so it sees the live value in the record.
    return std::holds_alternative<std::monostate>(*value_);
}

const Value& Field::AsValue() const
{
    return *value_;
}

std::int64_t Field::AsInteger() const
{
    // Every stored kind is range-checked against the field type, so a LongInt holding 3e9 throws
    // rather than wrapping. Text is parsed first, and a null gives 0.
    const Value& v = *value_;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return CheckedInteger(*i, def_);
    if (const auto* d = std::get_if<double>(&v))
        return CheckedInteger(*d, def_);
    if (const auto* s = std::get_if<std::string>(&v))
        return CheckedInteger(ParseInteger(*s, def_.name), def_);
    return 0;
}

double Field::AsFloat() const
{
    // Never range-checked: an integer converts to double, text is parsed (throwing if it is no
    // number), and a null gives 0.
    const Value& v = *value_;
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&v))
        return ParseFloat(*s, def_.name);
    return 0;
}

double Field::AsNumber() const
{
    // Unlike AsFloat, a null is an error here, not 0.
    if (IsNull())
        throw TableError(TableError::Kind::Database,
                         "field " + def_.name + " holds no value where a number is required");
    return AsFloat();
}

std::string Field::AsString() const
{
    const Value& v = *value_;
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        // Only Logical integers print as words, and any nonzero value gives "True".
        if (def_.type == FieldType::Logical)
            return *i ? "True" : "False";
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        // Up to 15 significant digits with trailing zeros dropped: 0.1 prints as 0.1 and 1e20 as
        // 1e+20.
        return fmt::format("{:.15g}", *d);
    }
    return {};
}

bool Field::AsBoolean() const
{
    const Value& v = *value_;
    // Text is true when it starts with T, t or 1, so "true" and "1" count but "yes" does not.
    // Every other kind is true when it is nonzero.
    if (const auto* s = std::get_if<std::string>(&v))
        return !s->empty() && (s->front() == 'T' || s->front() == 't' || s->front() == '1');
    if (IsNull())
        return false;
    return AsFloat() != 0;
}

void Field::SetValue(Value v)
{
    // writable_ points at the table's flag, which Edit and Append set and Post and Cancel clear; a
    // field built with a null pointer is never writable.
    if (!writable_ || !*writable_)
        throw TableError(TableError::Kind::State,
                         "field " + def_.name +
                             " cannot be changed: the table is not in edit mode");
    // Logical counts as an integer field, so assigning 0.7 to it stores 1.
    const bool integer = def_.type == FieldType::Short || def_.type == FieldType::LongInt ||
                         def_.type == FieldType::AutoInc || def_.type == FieldType::Logical;
    // Integer fields keep integers, so keys compare and print as the programs expect. SQLite
    // would store a NaN as null (read back as 0): no number is written that is not finite.
    if (const auto* d = std::get_if<double>(&v)) {
        // Checked first, so infinity never reaches CheckedInteger, and a NaN gets this message
        // rather than an out-of-range one.
        if (!std::isfinite(*d))
            throw TableError(TableError::Kind::Database, "the value " + fmt::format("{}", *d) +
                                                             " of field " + def_.name +
                                                             " is not a finite number");
        if (integer)
            v = Value(CheckedInteger(*d, def_));
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
        // An integer field only range-checks an integer. A Number field gets the same value as a
        // double, an Alpha or Memo field gets its decimal text, and any other type keeps the
        // integer.
        if (integer)
            CheckedInteger(*i, def_);
        else if (def_.type == FieldType::Number)
            v = Value(static_cast<double>(*i));
        else if (def_.type == FieldType::Alpha || def_.type == FieldType::Memo)
            v = Value(std::to_string(*i));
    }
    *value_ = std::move(v);
}

// ---------------------------------------------------------------------------------- Table

struct Table::Impl {
    std::string database;
    std::string table;
    bool exclusive = false;
    bool readOnly = false;

    // Non-null exactly while the table is open, which is what Active tests.
    sqlite3* db = nullptr;
    TableSchema schema;
    // Current record, in field order. Its storage never moves while the table is open: the
    // fields point into it.
    std::vector<Value> values;
    std::vector<Value> saved; // record before Edit
    // One Field per schema field, each pointing at its element of values and at writable.
    std::vector<Field> fields;
    bool writable = false;
    // True when values hold a real record; on an empty table or range it is false and values are
    // blanked.
    bool onRow = false;
    // The current record's rowid: the last tie-break of every key, and the target of UPDATE and
    // DELETE.
    std::int64_t rowid = 0;
    // eof is set when a walk found nothing further forward, bof when it found nothing further
    // back; both are true when there is no record.
    bool eof = true;
    bool bof = true;
    TableState state = TableState::Inactive;
    // Position of the first AutoInc field, or -1. InsertRow fills it from nextAutoInc when it is
    // left null.
    int autoInc = -1;
    bool rowidKey = false; // the key is one INTEGER field: SQLite keeps it as the rowid
    // The next value for a null AutoInc field: the maximum read at Open plus one, then raised past
    // each value inserted.
    std::int64_t nextAutoInc = 1;

    // Name of the current index; empty means the primary key.
    std::string index;
    std::vector<int> key; // field positions of the current index
    bool descending = false;
    // Some record has a null in a key field of the current index: seeks then spell the
    // comparison out (null sorts first), since a row-value comparison with a null is unknown.
    bool nullKeys = false;
    // What data_version and total_changes gave at the last null-key scan. CheckNullKeys skips the
    // scan while both are unchanged.
    std::int64_t checkedVersion = -1;
    std::int64_t checkedChanges = -1;
    // Leading key values bounding the walk, inclusive at both ends. Fewer values than key fields
    // bound only a prefix of the key.
    std::vector<Value> rangeStart;
    std::vector<Value> rangeEnd;
    std::string filter;    // as the caller wrote it
    std::string filterSql; // the same as an SQL condition, literals as parameters
    std::vector<Value> filterArgs;
    // Whether filter and recordFilter apply; the filter text is kept even while this is off.
    bool filtered = false;
    Table::RecordFilter recordFilter;
    std::string recordFilterSql; // the call of the callback over every field
    // Cached RecordCount, or -1 when unknown. A change of range, filter, index or the records
    // resets it.
    std::int64_t count = -1;

    std::string columns; // "rowid, "F1", "F2" ..."
    // INSERT, UPDATE of every field and DELETE by rowid are prepared at Open only for a writable
    // table; byRowid rereads one record.
    Stmt insert;
    Stmt update;
    Stmt remove;
    Stmt byRowid;
    std::map<std::uint64_t, Stmt> updates; // UPDATEs by the mask of the fields they set
    std::map<std::string, Stmt> cache;     // statements by their text
    // Key searches by shape (values given, which are null, range sizes): no text is built
    // for a repeated search.
    std::map<std::uint64_t, Stmt> findCache;

    // Read-ahead batch: rows after the current one in the batch's direction.
    std::vector<Row> batch; // storage reused from batch to batch; batchCount rows are valid
    // batchCount is the number of valid rows; batchPos is the next row Step takes.
    std::size_t batchCount = 0;
    std::size_t batchPos = 0;
    // Direction the batch was read in; a Step the other way discards the batch.
    bool batchForward = true;
    bool batchAtEnd = false; // the batch reached the end of the records
    // Size of the next Fetch; DropBatch resets it to kFirstBatch.
    int batchSize = kFirstBatch;

    // Prepares each distinct text once and resets the statement before handing it out. The cache
    // keeps it until Close or an index change clears it. Callers reset it again after stepping.
    Stmt& Cached(const std::string& sql)
    {
        auto it = cache.find(sql);
        if (it == cache.end())
            it = cache.emplace(sql, Stmt(db, sql)).first;
        it->second.Reset();
        return it->second;
    }

    // Forgets the read-ahead rows but keeps their storage, and makes the next Fetch small again.
    void DropBatch()
    {
        batchCount = 0;
        batchPos = 0;
        batchAtEnd = false;
        batchSize = kFirstBatch;
    }

    // The range and the record filter: what every read of records asks besides its own
    // conditions and the filter.
    std::string Bounds() const
    {
        // Example: an ascending key (A, B) with rangeStart {1} and rangeEnd {5, 2} gives (A) >=
        // (?) AND (A, B) <= (?, ?), names quoted. Bind supplies the values in that same order.
        std::string w;
        const auto bound = [&](const std::vector<Value>& vals, const char* op) {
            if (vals.empty())
                return;
            std::string lhs = "(";
            std::string rhs = "(";
            for (std::size_t i = 0; i < vals.size(); ++i) {
                lhs +=
                    (i ? ", " : "") + Quote(schema.fields[static_cast<std::size_t>(key[i])].name);
                rhs += i ? ", ?" : "?";
            }
            w += (w.empty() ? "" : " AND ") + lhs + ") " + op + " " + rhs + ")";
        };
        // On a descending index the start is the larger end, so both operators flip.
        bound(rangeStart, descending ? "<=" : ">=");
        bound(rangeEnd, descending ? ">=" : "<=");
        if (filtered && recordFilter)
            w += (w.empty() ? "" : " AND ") + recordFilterSql;
        return w;
    }

    // WHERE of a read of records: its conditions, then the filter, last and after a leading
    // term, so that SQLite parses the filter at one depth whatever the read adds before it.
    // SetFilter prepares this shape to refuse a filter that a walk could not run.
    static std::string WhereClause(const std::string& conditions, const std::string& filter)
    {
        // Example: conditions x > ? and filter a OR b give WHERE x > ? AND (a OR b); with no
        // conditions the result is WHERE 1 AND (a OR b).
        if (filter.empty())
            return conditions.empty() ? "" : " WHERE " + conditions;
        return " WHERE " + (conditions.empty() ? std::string("1") : conditions) + " AND (" +
               filter + ")";
    }
    std::string WhereClause(const std::string& conditions) const
    {
        return WhereClause(conditions, filtered ? filterSql : std::string());
    }

    // True only when filtering is on and there is something to filter with. UpdateRow uses it to
    // decide whether an edit may change which records are seen.
    bool FilterOn() const { return filtered && (!filterSql.empty() || recordFilter); }

    // The record filter runs inside SQLite as a function over the record's fields, so counts,
    // ranges and key searches see only the records it accepts.
    static void CallRecordFilter(sqlite3_context* ctx, int argc, sqlite3_value** argv)
    {
        // The user data is the Impl registered at Open. The arguments are the record's fields in
        // schema order, as recordFilterSql lists them.
        auto* m = static_cast<Impl*>(sqlite3_user_data(ctx));
        // With no callback set, every record passes.
        if (!m->recordFilter) {
            sqlite3_result_int(ctx, 1);
            return;
        }
        try {
            // Built from SQLite's stored types, so a field holds whatever type SQLite returned,
            // not always its declared one. Nulls stay monostate, and any other kind is read as
            // text of its byte length.
            std::vector<Value> rec(static_cast<std::size_t>(argc));
            for (int i = 0; i < argc; ++i) {
                sqlite3_value* v = argv[i];
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    rec[static_cast<std::size_t>(i)] = Value(std::int64_t(sqlite3_value_int64(v)));
                    break;
                case SQLITE_FLOAT:
                    rec[static_cast<std::size_t>(i)] = Value(sqlite3_value_double(v));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    rec[static_cast<std::size_t>(i)] =
                        Value(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                          static_cast<std::size_t>(sqlite3_value_bytes(v))));
                }
            }
            sqlite3_result_int(ctx, m->recordFilter(rec) ? 1 : 0);
        } catch (const std::exception& e) {
            // An exception must not cross into SQLite, so it becomes an SQL error that fails the
            // statement running the filter.
            sqlite3_result_error(ctx, (std::string("record filter failed: ") + e.what()).c_str(),
                                 -1);
        }
    }
    static void RegisterRecordFilter(sqlite3* db, Impl* m)
    {
        // The argument count is -1 because the call lists every field. SQLITE_DIRECTONLY allows
        // the function only in top-level SQL, not in triggers, views or the schema.
        if (sqlite3_create_function(db, "qv_record_filter", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, m,
                                    &CallRecordFilter, nullptr, nullptr) != SQLITE_OK)
            throw TableError(TableError::Kind::Database,
                             std::string("cannot install the record filter: ") +
                                 sqlite3_errmsg(db));
    }

    // Binds the parameters of a read built on Bounds() and WhereClause(): the range, the
    // values of the read's own conditions, the filter's literals.
    void Bind(Stmt& st, std::span<const Value> own) const
    {
        // The order must match the text: Bounds puts the range start and range end first, the
        // read's own conditions follow, and WhereClause places the filter last.
        int pos = 1;
        for (const auto& v : rangeStart)
            st.Bind(pos++, v);
        for (const auto& v : rangeEnd)
            st.Bind(pos++, v);
        for (const auto& v : own)
            st.Bind(pos++, v);
        // Filter literals are bound only when the filter is in the text, the same test WhereClause
        // makes; the record filter takes no parameters.
        if (filtered && !filterSql.empty())
            for (const auto& v : filterArgs)
                st.Bind(pos++, v);
    }

    // ORDER BY of the current index in the walking direction.
    std::string Order(bool forward) const
    {
        // Example: walking forward on a descending index, or backward on an ascending one, sorts
        // DESC. The rowid sorts with the key, so equal keys keep a fixed order.
        const bool asc = forward != descending;
        const char* dir = asc ? "" : " DESC";
        std::string o = " ORDER BY ";
        for (int k : key)
            o += Quote(schema.fields[static_cast<std::size_t>(k)].name) + dir + ", ";
        return o + "rowid" + dir;
    }

    // Key of the current record (index fields, then the rowid).
    std::vector<Value> PositionKey() const
    {
        // One value more than key, the rowid, matching the row value that Fetch and NullAwareAfter
        // compare against.
        std::vector<Value> pos;
        for (int k : key)
            pos.push_back(values[static_cast<std::size_t>(k)]);
        pos.emplace_back(rowid);
        return pos;
    }

    // Rows strictly after (or, inclusive, from) a position in the walking direction, or from
    // the start when pos is empty.
    void Fetch(bool forward, const std::vector<Value>* pos, bool inclusive)
    {
        // Only the count is cleared; the row storage stays for reuse.
        batchCount = 0;
        batchPos = 0;
        batchForward = forward;
        std::string where = Bounds();
        std::vector<Value> args;
        if (pos) {
            const bool asc = forward != descending;
            std::string cond;
            // Example: an ascending key (A) with position {7, 42} gives (A, rowid) > (?, ?) bound
            // to 7 and 42; an inclusive read uses >=.
            if (!nullKeys) {
                std::string lhs = "(";
                std::string rhs = "(";
                for (std::size_t i = 0; i < key.size(); ++i) {
                    lhs += Quote(schema.fields[static_cast<std::size_t>(key[i])].name) + ", ";
                    rhs += "?, ";
                }
                lhs += "rowid)";
                rhs += "?)";
                cond =
                    lhs + (asc ? (inclusive ? " >= " : " > ") : (inclusive ? " <= " : " < ")) + rhs;
                args = *pos;
            } else {
                // Null keys sort first; spell the lexicographic test out with IS.
                cond = NullAwareAfter(*pos, asc, inclusive, args);
            }
            where += (where.empty() ? "" : " AND ") + cond;
        }
        // The LIMIT is part of the text, so each batch size and direction is its own cached
        // statement.
        const std::string sql = "SELECT " + columns + " FROM " + Quote(schema.name) +
                                WhereClause(where) + Order(forward) + " LIMIT " +
                                std::to_string(batchSize);
        Stmt& st = Cached(sql);
        Bind(st, args);
        while (st.Step()) {
            // Row storage grows only when this batch is larger than any earlier one; later batches
            // overwrite the same vectors.
            if (batchCount == batch.size())
                batch.push_back(Row{0, std::vector<Value>(schema.fields.size())});
            Row& r = batch[batchCount++];
            // Column 0 is the rowid, since columns starts with it; the fields follow from column
            // 1.
            r.rowid = sqlite3_column_int64(st.get(), 0);
            for (std::size_t i = 0; i < r.values.size(); ++i)
                detail::ReadColumn(st.get(), static_cast<int>(i) + 1, r.values[i]);
        }
        // Reset before returning, as every read here does, so the statement is not left running
        // between calls.
        st.Reset();
        // A short batch means the query ran out. Example: with batchSize 16 and 10 rows read,
        // batchAtEnd is set and Step does not query again in that direction.
        batchAtEnd = static_cast<int>(batchCount) < batchSize;
        // Grows for the next call only: 16 becomes 64 even when this read came back short.
        batchSize = std::min(batchSize * 4, kLargestBatch);
    }

    // Builds the test from the last key field outwards. Starting from the rowid test, field i
    // wraps it as (field i after v_i) OR (field i IS v_i AND inner test). The args collect in the
    // order the ? marks appear: after's value, then the IS value, then the inner ones.
    std::string NullAwareAfter(const std::vector<Value>& pos, bool asc, bool inclusive,
                               std::vector<Value>& args) const
    {
        // (k1 after v1) OR (k1 IS v1 AND ((k2 after v2) OR (k2 IS v2 AND ...)))
        std::string tail = std::string("rowid ") +
                           (asc ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<")) + " ?";
        // pos.back() is the rowid, the last value PositionKey adds.
        std::vector<Value> tailArgs{pos.back()};
        for (std::size_t i = key.size(); i-- > 0;) {
            const std::string f = Quote(schema.fields[static_cast<std::size_t>(key[i])].name);
            const Value& v = pos[i];
            std::string after;
            std::vector<Value> a;
            // After a null, walking up, every non-null value follows. Walking down nothing does,
            // since nulls sort first and so come last going down; "0" is SQL false.
            if (std::holds_alternative<std::monostate>(v))
                after = asc ? f + " IS NOT NULL" : "0";
            else {
                // Walking down, after a value means smaller, or null, since nulls come last in
                // that direction.
                after = asc ? f + " > ?" : "(" + f + " < ? OR " + f + " IS NULL)";
                a.push_back(v);
            }
            // IS treats a null key and a null position value as equal, where = would give unknown.
            std::string eq = f + " IS ?";
            std::vector<Value> combined = a;
            combined.push_back(v);
            combined.insert(combined.end(), tailArgs.begin(), tailArgs.end());
            tail = "(" + after + " OR (" + eq + " AND " + tail + "))";
            tailArgs = std::move(combined);
        }
        args = std::move(tailArgs);
        return tail;
    }

    // Swaps element by element, so the values vector stays where it is and the Field pointers into
    // it stay valid. The row keeps the old values until the next Fetch overwrites them.
    void Take(Row& r)
    {
        rowid = r.rowid;
        std::swap_ranges(r.values.begin(), r.values.end(), values.begin());
        onRow = true;
    }

    void InsertRow(std::vector<Value>& vals)
    {
        Impl& m = *this;
        // Only a null AutoInc value is filled; a value the caller gave is inserted as it is.
        if (m.autoInc >= 0) {
            auto& v = vals[static_cast<std::size_t>(m.autoInc)];
            if (std::holds_alternative<std::monostate>(v))
                v = Value(m.nextAutoInc);
        }
        Stmt& st = m.insert;
        st.Reset();
        int p = 1;
        for (const auto& v : vals)
            st.Bind(p++, v);
        st.Step();
        st.Reset();
        // Checked on vals before they are moved out: an inserted null key switches later seeks to
        // the null-aware form.
        m.NoteNullKeys(vals);
        if (m.autoInc >= 0) {
            const auto& v = vals[static_cast<std::size_t>(m.autoInc)];
            if (const auto* i = std::get_if<std::int64_t>(&v))
                m.nextAutoInc = std::max(m.nextAutoInc, *i + 1);
        }
        m.rowid = sqlite3_last_insert_rowid(m.db);
        // Moved into the existing elements, keeping the Field pointers valid; vals is left with
        // moved-from values.
        std::move(vals.begin(), vals.end(), m.values.begin());
        m.onRow = true;
        // The new row may land anywhere in the index order, so the read-ahead no longer follows
        // the cursor.
        m.DropBatch();
        // A known count grows by one, except that with a range set it becomes unknown, since the
        // new record may lie outside the range.
        if (m.count >= 0)
            m.count = (!rangeStart.empty() || !rangeEnd.empty()) ? -1 : m.count + 1;
    }

    // Only ever sets nullKeys; clearing it takes the full scan in CheckNullKeys.
    void NoteNullKeys(const std::vector<Value>& vals)
    {
        for (int k : key)
            if (std::holds_alternative<std::monostate>(vals[static_cast<std::size_t>(k)]))
                nullKeys = true;
    }

    // Rechecks when forced (index switch) or when the file changed since the last check.
    void CheckNullKeys(bool force)
    {
        // data_version changes when another connection commits to the file, and total_changes when
        // this one writes. Together they show whether the file may have changed since the last
        // scan.
        Stmt& version = Cached("PRAGMA data_version");
        const std::int64_t v = version.Step() ? sqlite3_column_int64(version.get(), 0) : -1;
        version.Reset();
        const std::int64_t changes = sqlite3_total_changes64(db);
        if (!force && v == checkedVersion && changes == checkedChanges)
            return;
        checkedVersion = v;
        checkedChanges = changes;
        nullKeys = false;
        // With no key fields there is no null key to find.
        if (key.empty())
            return;
        // Example: key (A, B) gives WHERE A IS NULL OR B IS NULL inside EXISTS, which stops at the
        // first match.
        std::string where;
        for (int k : key)
            where += (where.empty() ? "" : " OR ") +
                     Quote(schema.fields[static_cast<std::size_t>(k)].name) + " IS NULL";
        Stmt& st =
            Cached("SELECT EXISTS (SELECT 1 FROM " + Quote(schema.name) + " WHERE " + where + ")");
        nullKeys = st.Step() && sqlite3_column_int(st.get(), 0) != 0;
        st.Reset();
    }

    // Writes the fields of the record being edited that differ from what Edit saw, by rowid.
    // The read-ahead batch holds other rows only, so it stays valid unless the record moved
    // in the current index.
    void UpdateRow()
    {
        const std::size_t n = values.size();
        // Tables of up to 64 fields write only the changed columns. Example: changing fields 0 and
        // 3 gives mask 9 (binary 1001) and SET on those two fields. Wider tables use the UPDATE of
        // every field.
        const bool masked = n <= 64;
        std::uint64_t mask = 0;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i)
            if (Changed(i)) {
                changed = true;
                if (masked)
                    mask |= std::uint64_t(1) << i;
            }
        // Nothing changed, nothing written: posting an Edit that set no field leaves the file
        // untouched.
        if (!changed)
            return;
        Stmt& st = masked ? UpdateOf(mask) : update;
        st.Reset();
        int p = 1;
        // Binds in field order, the same order UpdateOf lists the SET columns, and the rowid goes
        // last.
        for (std::size_t i = 0; i < n; ++i)
            if (!masked || (mask >> i & 1))
                st.Bind(p++, values[i]);
        st.Bind(p, Value(rowid));
        st.Step();
        st.Reset();
        NoteNullKeys(values);
        // The rowid is the single INTEGER key, so a new key value means a new rowid, looked up by
        // that value.
        if (rowidKey && Changed(0))
            RereadRowid();
        // A changed key field may move the record in the walk order, so the read-ahead rows no
        // longer follow it.
        if (std::any_of(key.begin(), key.end(),
                        [&](int k) { return Changed(static_cast<std::size_t>(k)); }))
            DropBatch();
        // The edited record may now pass or fail the filter, so the count is unknown.
        if (FilterOn())
            count = -1;
    }

    // Compares against saved, which Edit and Append set.
    bool Changed(std::size_t field) const { return values[field] != saved[field]; }

    // A single integer key is the rowid itself: a new key is a new rowid, and the cursor
    // must follow it or later posts and deletes would miss the record.
    void RereadRowid()
    {
        // Looked up by the new key value; when no row matches, rowid is left as it was.
        Stmt& st = Cached("SELECT rowid FROM " + Quote(schema.name) + " WHERE " +
                          Quote(schema.fields[0].name) + " = ?");
        st.Bind(1, values[0]);
        if (st.Step())
            rowid = sqlite3_column_int64(st.get(), 0);
        st.Reset();
    }

    // UPDATE of the fields of a mask, prepared once per set of changed fields: fields left
    // alone are not rewritten and indexes over them are not touched.
    Stmt& UpdateOf(std::uint64_t mask)
    {
        // One statement per distinct mask, kept in updates until Close.
        auto it = updates.find(mask);
        if (it == updates.end()) {
            std::string sets;
            for (std::size_t i = 0; i < schema.fields.size(); ++i)
                if (mask >> i & 1)
                    sets += (sets.empty() ? "" : ", ") + Quote(schema.fields[i].name) + " = ?";
            it = updates
                     .emplace(mask, Stmt(db, "UPDATE " + Quote(table) + " SET " + sets +
                                                 " WHERE rowid = ?"))
                     .first;
        }
        return it->second;
    }

    void GoToEnd(bool forward);
    void Step(bool forward);

    // Nulls each field in place, keeping the storage the Fields point into.
    void Blank()
    {
        for (auto& v : values)
            v = Value();
    }
};

Table::Table() : impl_(std::make_unique<Impl>()) {}

// Only stores the names; no file is touched until Open.
Table::Table(std::string databaseName, std::string tableName) : Table()
{
    impl_->database = std::move(databaseName);
    impl_->table = std::move(tableName);
}

Table::~Table()
{
    // Close rolls back any open transaction and releases the connection.
    Close();
}

void Table::SetDatabaseName(std::string folder)
{
    // The database and table names make up the file path, so they are fixed while the table is
    // open.
    if (Active())
        throw TableError(TableError::Kind::State, "cannot change the database of an open table");
    impl_->database = std::move(folder);
}

void Table::SetTableName(std::string name)
{
    if (Active())
        throw TableError(TableError::Kind::State, "cannot change the name of an open table");
    impl_->table = std::move(name);
}

const std::string& Table::DatabaseName() const
{
    return impl_->database;
}
const std::string& Table::TableName() const
{
    return impl_->table;
}
std::string Table::FilePath() const
{
    // Built from the two names on each call, so it follows the setters.
    return TableFilePath(impl_->database, impl_->table);
}

void Table::SetExclusive(bool on)
{
    // The access flags are read only at Open, so changing them while the table is open is refused.
    if (Active())
        throw TableError(TableError::Kind::State, "cannot change the access of an open table");
    impl_->exclusive = on;
}

void Table::SetReadOnly(bool on)
{
    if (Active())
        throw TableError(TableError::Kind::State, "cannot change the access of an open table");
    impl_->readOnly = on;
}

bool Table::Exclusive() const
{
    return impl_->exclusive;
}
bool Table::ReadOnly() const
{
    return impl_->readOnly;
}
bool Table::Active() const
{
    // Open means holding a connection; Close clears it.
    return impl_->db != nullptr;
}
TableState Table::State() const
{
    return impl_->state;
}
bool Table::Eof() const
{
    return impl_->eof;
}
bool Table::Bof() const
{
    return impl_->bof;
}
int Table::FieldCount() const
{
    return static_cast<int>(impl_->fields.size());
}
const TableSchema& Table::Schema() const
{
    return impl_->schema;
}
const std::string& Table::IndexName() const
{
    return impl_->index;
}
bool Table::HasRange() const
{
    return !impl_->rangeStart.empty() || !impl_->rangeEnd.empty();
}

void Table::Open()
{
    // Opening an open table does nothing; the properties it was opened with stay in force.
    if (Active())
        return;
    Impl& m = *impl_;
    CheckTableName(m.table);
    const std::string path = FilePath();
    sqlite3* db = detail::OpenFile(path, m.table, m.readOnly);
    try {
        m.schema = detail::LoadSchema(db, m.table);
        if (m.exclusive) {
            // The lock taken here is kept until the connection closes.
            detail::Exec(db, "PRAGMA locking_mode=EXCLUSIVE");
            // The short transaction with a read takes the lock now, so a file held by another
            // connection makes Open fail with Busy, not some later read. A read-only table asks
            // only for a plain BEGIN.
            detail::Exec(db, m.readOnly ? "BEGIN" : "BEGIN EXCLUSIVE");
            detail::Exec(db, "SELECT count(*) FROM sqlite_master");
            detail::Exec(db, "COMMIT");
        }
    } catch (const TableError& e) {
        // The connection is not yet in m.db, so Close would not release it; it is closed here.
        sqlite3_close(db);
        // A lock becomes the in-use message naming the file; any other failure means the file is
        // not a valid table.
        if (e.kind() == TableError::Kind::Busy)
            throw InUse(path);
        throw TableError(TableError::Kind::NotATable,
                         path + " is not a valid table (" + e.what() + ")");
    }
    // From here on Close can release everything, so later failures go through it.
    m.db = db;
    try {
        Impl::RegisterRecordFilter(db, &m);
        const auto n = m.schema.fields.size();
        // Sized here and never resized while open, because each Field keeps a pointer to its
        // element.
        m.values.assign(n, Value());
        m.fields.clear();
        m.fields.reserve(n);
        m.columns = "rowid";
        m.recordFilterSql.clear();
        m.autoInc = -1;
        m.rowidKey =
            m.schema.keyFields == 1 && detail::DeclaredType(m.schema.fields[0]) == "INTEGER";
        for (std::size_t i = 0; i < n; ++i) {
            m.fields.push_back(
                Field(m.schema.fields[i], static_cast<int>(i), &m.values[i], &m.writable));
            m.columns += ", " + Quote(m.schema.fields[i].name);
            // Example: fields A and B give qv_record_filter(A, B), names quoted.
            m.recordFilterSql += (i ? ", " : "qv_record_filter(") + Quote(m.schema.fields[i].name);
            if (m.schema.fields[i].type == FieldType::AutoInc && m.autoInc < 0)
                m.autoInc = static_cast<int>(i);
        }
        // A table with no fields still gets a call with no arguments.
        m.recordFilterSql += n ? ")" : "qv_record_filter()";
        // Write statements exist only for a writable table; on a read-only one, writes are refused
        // by the readOnly checks first.
        if (!m.readOnly) {
            std::string cols;
            std::string marks;
            std::string sets;
            for (std::size_t i = 0; i < n; ++i) {
                cols += (i ? ", " : "") + Quote(m.schema.fields[i].name);
                marks += i ? ", ?" : "?";
                sets += (i ? ", " : "") + Quote(m.schema.fields[i].name) + " = ?";
            }
            m.insert = Stmt(db, "INSERT INTO " + Quote(m.table) + " (" + cols + ") VALUES (" +
                                    marks + ")");
            m.update = Stmt(db, "UPDATE " + Quote(m.table) + " SET " + sets + " WHERE rowid = ?");
            m.remove = Stmt(db, "DELETE FROM " + Quote(m.table) + " WHERE rowid = ?");
        }
        m.byRowid =
            Stmt(db, "SELECT " + m.columns + " FROM " + Quote(m.table) + " WHERE rowid = ?");
        if (m.autoInc >= 0) {
            Stmt mx(db, "SELECT max(" +
                            Quote(m.schema.fields[static_cast<std::size_t>(m.autoInc)].name) +
                            ") FROM " + Quote(m.table));
            // max() over an empty table is null and reads as 0, so the first value is 1 either
            // way.
            m.nextAutoInc = mx.Step() ? sqlite3_column_int64(mx.get(), 0) + 1 : 1;
        }
        m.state = TableState::Browse;
        if (!m.filter.empty()) {
            // Filter and Filtered outlive a Close, as the old table's properties did.
            const std::string keep = m.filter;
            const bool on = m.filtered;
            // Off while translating, so SetFilter does not walk to First before the index is set;
            // the flag is restored afterwards.
            m.filtered = false;
            SetFilter(keep);
            m.filtered = on;
        }
        // Applies the index kept across Close (or the primary key), scans for null keys and stands
        // on the first record.
        SetIndexName(m.index);
    } catch (const TableError& e) {
        const std::string what = e.what();
        const auto kind = e.kind();
        // Close discards the connection and the half-built state; the error is then rethrown as
        // the same two kinds as a failed load.
        Close();
        if (kind == TableError::Kind::Busy)
            throw InUse(path);
        throw TableError(TableError::Kind::NotATable,
                         path + " is not a valid table (" + what + ")");
    }
}

void Table::Close() noexcept
{
    Impl& m = *impl_;
    if (!m.db)
        return;
    // Every statement is dropped before sqlite3_close, which fails while prepared statements
    // remain.
    m.cache.clear();
    m.findCache.clear();
    m.updates.clear();
    m.insert = Stmt();
    m.update = Stmt();
    m.remove = Stmt();
    m.byRowid = Stmt();
    m.DropBatch();
    // Close cannot throw, so the rollback's result is ignored.
    if (!sqlite3_get_autocommit(m.db))
        sqlite3_exec(m.db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m.db);
    m.db = nullptr;
    m.fields.clear();
    m.values.clear();
    m.saved.clear();
    m.writable = false;
    m.onRow = false;
    m.eof = m.bof = true;
    m.state = TableState::Inactive;
    // The range and the translated filter go, but the filter text, the filtered flag, the record
    // filter and the index name survive for the next Open.
    m.rangeStart.clear();
    m.rangeEnd.clear();
    m.filterSql.clear();
    m.filterArgs.clear();
    m.count = -1;
}

namespace
{
void RequireActive(const Table& t)
{
    if (!t.Active())
        throw TableError(TableError::Kind::State,
                         "cannot perform this operation on a closed table " + t.TableName());
}
} // namespace

namespace
{
// Leaves any pending edit before a move: Next and Prior post it, while First and Last discard it.
void RequireBrowse(Table& t, bool postEdits)
{
    RequireActive(t);
    if (t.State() != TableState::Browse) {
        if (postEdits)
            t.Post();
        else
            t.Cancel();
    }
}
} // namespace

// First (forward) or Last: the first record in the walking direction.
void Table::Impl::GoToEnd(bool forward)
{
    // Always reads afresh from the end, discarding any read-ahead.
    DropBatch();
    Fetch(forward, nullptr, false);
    // An empty table or range: no record, both flags set, and every field null.
    if (batchCount == 0) {
        onRow = false;
        Blank();
        eof = bof = true;
        return;
    }
    Take(batch[0]);
    // batch[0] is now current; the rest stay as read-ahead for Next, or for Prior after Last.
    batchPos = 1;
    // First sets bof and Last sets eof; the other flag is cleared.
    bof = forward;
    eof = !forward;
}

// Next (forward) or Prior: one record on in the walking direction, from the read-ahead batch
// when it runs that way.
void Table::Impl::Step(bool forward)
{
    // The flag for the walking direction: eof for Next, bof for Prior.
    bool& atEnd = forward ? eof : bof;
    // With no current record there is no position to step from.
    if (!onRow) {
        atEnd = true;
        return;
    }
    if (batchForward != forward || batchPos >= batchCount) {
        // The batch is used up and the query that filled it came back short, so there are no more
        // rows this way and no query is made.
        if (batchForward == forward && batchAtEnd && batchCount > 0) {
            atEnd = true;
            return;
        }
        if (batchForward != forward)
            DropBatch();
        // Continues strictly after the current key and rowid, so records written since the last
        // read appear in their place.
        const auto pos = PositionKey();
        Fetch(forward, &pos, false);
    }
    if (batchPos >= batchCount) {
        atEnd = true;
        return;
    }
    Take(batch[batchPos++]);
    // A step that finds a record clears both flags.
    eof = bof = false;
}

void Table::First()
{
    RequireBrowse(*this, false);
    impl_->GoToEnd(true);
}

void Table::Last()
{
    RequireBrowse(*this, false);
    impl_->GoToEnd(false);
}

void Table::Next()
{
    RequireBrowse(*this, true);
    impl_->Step(true);
}

void Table::Prior()
{
    RequireBrowse(*this, true);
    impl_->Step(false);
}

bool Table::IsEmpty()
{
    RequireActive(*this);
    // Goes through the cached count, so repeated checks cost at most one count(*) per change.
    return RecordCount() == 0;
}

std::int64_t Table::RecordCount()
{
    RequireActive(*this);
    Impl& m = *impl_;
    // count(*) over the same range and filters as the walk, so it agrees with what the walk can
    // reach.
    if (m.count < 0) {
        Stmt& st =
            m.Cached("SELECT count(*) FROM " + Quote(m.schema.name) + m.WhereClause(m.Bounds()));
        // No conditions of its own: only the range and the filter's literals are bound.
        m.Bind(st, std::span<const Value>());
        m.count = st.Step() ? sqlite3_column_int64(st.get(), 0) : 0;
        st.Reset();
    }
    return m.count;
}

Field& Table::Fields(int i)
{
    RequireActive(*this);
    if (i < 0 || i >= FieldCount())
        throw TableError(TableError::Kind::Missing,
                         "field index " + std::to_string(i) + " out of range in " + impl_->table);
    return impl_->fields[static_cast<std::size_t>(i)];
}

// Works on a closed table too, once a schema is loaded; names compare without case, and the first
// match wins.
int Table::FieldIndex(std::string_view name) const
{
    const auto& f = impl_->schema.fields;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (qvos::EqualNoCase(f[i].name, name))
            return static_cast<int>(i);
    return -1;
}

Field* Table::FindField(std::string_view name)
{
    const int i = FieldIndex(name);
    // Null when closed as well, since the Field objects exist only while the table is open.
    return (i < 0 || !Active()) ? nullptr : &impl_->fields[static_cast<std::size_t>(i)];
}

Field& Table::FieldByName(std::string_view name)
{
    RequireActive(*this);
    Field* f = FindField(name);
    if (!f)
        throw TableError(TableError::Kind::Missing,
                         "field '" + std::string(name) + "' not found in " + impl_->table);
    return *f;
}

void Table::Append()
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.readOnly)
        throw TableError(TableError::Kind::State, "cannot modify a read-only table " + m.table);
    // A pending edit is posted first, as a move would post it.
    if (m.state != TableState::Browse)
        Post();
    // The record shown before Append is saved, so Cancel brings it back.
    m.saved = m.values;
    m.Blank();
    m.state = TableState::Insert;
    m.writable = true;
    // OnNewRecord runs with the blank record already writable, so it can set defaults.
    if (OnNewRecord) {
        // An event that throws (whatever it throws) leaves no half-made record behind.
        detail::OnUnwind cancel([this] { Cancel(); });
        OnNewRecord(*this);
    }
}

void Table::Edit()
{
    RequireActive(*this);
    Impl& m = *impl_;
    // Already editing or inserting: nothing to do, and the saved record is kept.
    if (m.state != TableState::Browse)
        return;
    if (m.readOnly)
        throw TableError(TableError::Kind::State, "cannot modify a read-only table " + m.table);
    // On an empty table or range, Edit becomes Append.
    if (!m.onRow) {
        Append();
        return;
    }
    m.saved = m.values;
    m.state = TableState::Edit;
    m.writable = true;
}

void Table::Cancel()
{
    Impl& m = *impl_;
    // On a closed table the state is Inactive, so nothing happens.
    if (m.state != TableState::Edit && m.state != TableState::Insert)
        return;
    // Swapped, not copied: nothing allocates, so an undo while an exception unwinds is safe
    // (saved is set afresh by the next Edit or Append).
    std::swap_ranges(m.saved.begin(), m.saved.end(), m.values.begin());
    m.state = TableState::Browse;
    m.writable = false;
}

void Table::Post()
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.state == TableState::Browse)
        return;
    // BeforePost runs while the record is still writable; if it throws, the state stays Edit or
    // Insert and nothing is written.
    if (BeforePost)
        BeforePost(*this);
    if (m.state == TableState::Insert) {
        // InsertRow fills the AutoInc field in its argument and then moves the argument into
        // values, so it is given a copy rather than values itself.
        std::vector<Value> vals = m.values;
        m.InsertRow(vals);
    } else {
        m.UpdateRow();
    }
    m.state = TableState::Browse;
    m.writable = false;
    // After a post the cursor stands on the record just written.
    m.eof = m.bof = false;
    if (AfterPost)
        AfterPost(*this);
}

void Table::AppendRecord(std::span<const Value> values)
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.readOnly)
        throw TableError(TableError::Kind::State, "cannot modify a read-only table " + m.table);
    if (m.state != TableState::Browse)
        Post();
    // Fewer values than fields is fine: the rest stay null, and a null AutoInc field is then
    // filled.
    if (values.size() > m.values.size())
        throw TableError(TableError::Kind::Database, "too many values for a record of " + m.table);
    std::vector<Value> vals(m.values.size());
    // Same conversions and checks as a field assignment, on a flag of its own so that a
    // refused value leaves the table's state as it was.
    const bool writable = true;
    // Each value goes through a temporary Field over vals, so a refused value throws before
    // anything is inserted and the current record is untouched.
    for (std::size_t i = 0; i < values.size(); ++i) {
        Field f(m.schema.fields[i], static_cast<int>(i), &vals[i], &writable);
        f.SetValue(values[i]);
    }
    m.InsertRow(vals);
    m.eof = m.bof = false;
}

void Table::Delete()
{
    RequireActive(*this);
    Impl& m = *impl_;
    // Deleting a record that was never posted just discards it.
    if (m.state == TableState::Insert) {
        Cancel();
        return;
    }
    // A pending Edit is discarded, not posted, before the delete.
    Cancel();
    if (!m.onRow)
        throw TableError(TableError::Kind::State, "cannot delete from an empty table " + m.table);
    if (m.readOnly)
        throw TableError(TableError::Kind::State, "cannot modify a read-only table " + m.table);
    if (BeforeDelete)
        BeforeDelete(*this);
    // Taken before the delete, so the cursor can seek from the removed record's place.
    const auto pos = m.PositionKey();
    m.remove.Reset();
    m.remove.Bind(1, Value(m.rowid));
    m.remove.Step();
    m.remove.Reset();
    m.count = -1;
    m.DropBatch();
    // Stands on the record after the deleted one, or, when none follows, on the one before it.
    m.Fetch(true, &pos, false);
    if (m.batchCount == 0) {
        m.DropBatch();
        m.Fetch(false, &pos, false);
    }
    if (m.batchCount == 0) {
        m.onRow = false;
        m.Blank();
        m.eof = m.bof = true;
        return;
    }
    m.Take(m.batch[m.batchPos++]);
    m.eof = m.bof = false;
    if (!m.batchForward) {
        // Stood on the new last record.
        m.eof = true;
        m.DropBatch();
    }
}

namespace
{

// Turns an expression of the old filter syntax into an SQL condition over the table's fields,
// every literal becoming a parameter.
std::string TranslateFilter(std::string_view text, const Table& table, std::vector<Value>& args)
{
    using detail::SqlTokenKind;
    std::string out;
    std::string pendingEq; // "=" or "<>" waiting to see whether NULL follows
    // Writes a held = or <> once it is clear that NULL does not follow.
    const auto flush = [&] {
        if (!pendingEq.empty()) {
            out += " " + pendingEq + " ";
            pendingEq.clear();
        }
    };
    const auto bad = [&](const std::string& why) {
        return TableError(TableError::Kind::BadName,
                          "invalid filter \"" + std::string(text) + "\": " + why);
    };
    for (const detail::SqlToken& tok : detail::TokenizeSql(text)) {
        switch (tok.kind) {
        case SqlTokenKind::Space:
            break;
        case SqlTokenKind::Comment:
            // The old syntax has none; "--" copied into the condition would cut it off.
            throw bad("comment");
        case SqlTokenKind::Word: {
            const std::string word(tok.text);
            // Example: Name = NULL becomes Name IS NULL and Name <> NULL becomes Name IS NOT NULL,
            // since in SQL a comparison with NULL by = is never true.
            if (tok.IsWord("NULL")) {
                if (pendingEq == "=")
                    out += " IS NULL";
                else if (pendingEq == "<>")
                    out += " IS NOT NULL";
                else {
                    flush();
                    out += "NULL";
                }
                pendingEq.clear();
                break;
            }
            flush();
            // Only these keywords pass through. Any other word must name a field, so no SQL
            // function or clause can be written in a filter.
            if (tok.IsWord("AND") || tok.IsWord("OR") || tok.IsWord("NOT") || tok.IsWord("IS")) {
                out += " " + word + " ";
                break;
            }
            const int f = table.FieldIndex(word);
            if (f < 0)
                throw bad("no field " + word);
            // Uses the name as the schema spells it, so the case used in the filter does not
            // matter.
            out += Quote(table.Schema().fields[static_cast<std::size_t>(f)].name);
            break;
        }
        case SqlTokenKind::Number: {
            const std::string num(tok.text);
            // Example: 42 binds as the integer 42, while 1.5, 5e1 or 1.2.3 go through ParseFloat,
            // which refuses anything that is not a number.
            const bool real = num.find_first_not_of("0123456789") != std::string::npos;
            flush();
            if (real)
                args.emplace_back(ParseFloat(num, "filter"));
            else
                args.emplace_back(ParseInteger(num, "filter"));
            out += "?";
            break;
        }
        case SqlTokenKind::SingleQuoted:
        case SqlTokenKind::DoubleQuoted:
            if (!tok.closed)
                throw bad("unterminated text");
            flush();
            // Both quote kinds are text literals here, never names: "abc" and 'abc' bind the same
            // string.
            args.emplace_back(tok.Unquoted());
            out += "?";
            break;
        case SqlTokenKind::Comparison: {
            std::string op(tok.text);
            if (op == "!=")
                op = "<>";
            // Example: ==, >> and ! come out of the tokenizer but are refused here.
            if (op != "=" && op != "<>" && op != "<" && op != ">" && op != "<=" && op != ">=")
                throw bad("operator " + op);
            flush();
            if (op == "=" || op == "<>")
                pendingEq = op;
            else
                out += " " + op + " ";
            break;
        }
        case SqlTokenKind::Other: {
            const char c = tok.text[0];
            // Only parentheses and the four arithmetic signs pass; characters such as , ; ? : and
            // . throw.
            if (c != '(' && c != ')' && c != '-' && c != '+' && c != '*' && c != '/')
                throw bad(std::string("character '") + c + "'");
            flush();
            // Two minus signs, or a slash and a star, written together would start an SQL
            // comment ("FXr - -5", "FR / * 2").
            if (!out.empty() &&
                ((c == '-' && out.back() == '-') || (c == '*' && out.back() == '/')))
                out += ' ';
            out += c;
            break;
        }
        }
    }
    flush();
    return out;
}

} // namespace

void Table::SetFilter(std::string_view expression)
{
    RequireActive(*this);
    Impl& m = *impl_;
    std::vector<Value> args;
    std::string sql = TranslateFilter(expression, *this, args);
    // An empty or all-space expression translates to nothing, and then nothing is filtered.
    if (!sql.empty()) {
        // Prepared once here, in the shape every read gives it, so a malformed expression
        // (or one nested deeper than SQLite parses) fails now, not at the next walk.
        try {
            // The probe is discarded at once; only whether it prepares matters.
            detail::Stmt probe(m.db, "SELECT 1 FROM " + Quote(m.schema.name) +
                                         Impl::WhereClause("", sql) + " LIMIT 0");
        } catch (const TableError&) {
            throw TableError(TableError::Kind::BadName, "invalid filter \"" +
                                                            std::string(expression) +
                                                            "\": " + sqlite3_errmsg(m.db));
        }
    }
    // Edits are cancelled only after the new filter proved valid, so a refused filter leaves
    // everything as it was.
    if (m.state != TableState::Browse)
        Cancel();
    m.filter = std::string(expression);
    m.filterSql = std::move(sql);
    m.filterArgs = std::move(args);
    m.count = -1;
    m.findCache.clear();
    // Applied at once only while filtering is on; otherwise the filter waits for
    // SetFiltered(true).
    if (m.filtered)
        First();
}

void Table::SetRecordFilter(RecordFilter accept)
{
    Impl& m = *impl_;
    // Works on a closed table too: the callback is kept in Impl and is called once the function is
    // registered at Open.
    if (Active() && m.state != TableState::Browse)
        Cancel();
    m.recordFilter = std::move(accept);
    m.count = -1;
    m.findCache.clear();
    m.DropBatch();
    if (Active() && m.filtered)
        First();
}

void Table::SetFiltered(bool on)
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.filtered == on)
        return;
    if (m.state != TableState::Browse)
        Cancel();
    m.filtered = on;
    m.count = -1;
    m.findCache.clear();
    // Switching either way goes back to the first record.
    First();
}

const std::string& Table::Filter() const
{
    return impl_->filter;
}
bool Table::Filtered() const
{
    return impl_->filtered;
}

void Table::SetIndexName(std::string_view name)
{
    Impl& m = *impl_;
    // On a closed table the name is only stored; Open applies and checks it.
    if (!Active()) {
        m.index = std::string(name);
        return;
    }
    std::vector<int> key;
    bool desc = false;
    std::string chosen;
    if (name.empty()) {
        // The empty name means the primary key, whose fields are the first keyFields fields of the
        // schema.
        for (int i = 0; i < m.schema.keyFields; ++i)
            key.push_back(i);
    } else {
        const auto it =
            std::find_if(m.schema.indexes.begin(), m.schema.indexes.end(),
                         [&](const IndexDef& d) { return qvos::EqualNoCase(d.name, name); });
        if (it == m.schema.indexes.end())
            throw TableError(TableError::Kind::Missing,
                             "index '" + std::string(name) + "' not found in " + m.table);
        for (const auto& f : it->fields) {
            // Index fields are looked up by name, so an index naming a missing field makes the
            // table NotATable.
            const int i = FieldIndex(f);
            if (i < 0)
                throw TableError(TableError::Kind::NotATable,
                                 "index " + it->name + " names no field " + f);
            key.push_back(i);
        }
        desc = it->descending;
        chosen = it->name;
    }
    // Edits are cancelled only once the index is known to be valid.
    if (m.state != TableState::Browse)
        Cancel();
    m.key = std::move(key);
    m.descending = desc;
    m.index = chosen;
    // A range is given in terms of the old key fields, so it is cleared.
    m.rangeStart.clear();
    m.rangeEnd.clear();
    m.count = -1;
    // Cached reads contain the old key columns and ORDER BY, so they are all dropped.
    m.cache.clear();
    m.findCache.clear();
    // Forced, since the null-key flag was found for the old key fields.
    m.CheckNullKeys(true);
    First();
}

void Table::SetIndexFieldNames(std::string_view fieldList)
{
    std::vector<std::string> want;
    std::size_t b = 0;
    // Splits on ';' and skips empty parts: "A;;B;" gives {A, B}.
    while (b <= fieldList.size()) {
        auto e = fieldList.find(';', b);
        if (e == std::string_view::npos)
            e = fieldList.size();
        if (e > b)
            want.emplace_back(fieldList.substr(b, e - b));
        b = e + 1;
    }
    // Same fields in the same order, case ignored; a prefix of an index does not match.
    const auto matches = [&](const std::vector<std::string>& fields) {
        return fields.size() == want.size() &&
               std::equal(fields.begin(), fields.end(), want.begin(),
                          [](const std::string& a, const std::string& c) {
                              return qvos::EqualNoCase(a, c);
                          });
    };
    const TableSchema& s = impl_->schema;
    std::vector<std::string> primary;
    for (int i = 0; i < s.keyFields; ++i)
        primary.push_back(s.fields[static_cast<std::size_t>(i)].name);
    // The primary key wins over a secondary index on the same fields.
    if (want.empty() || matches(primary)) {
        SetIndexName("");
        return;
    }
    for (const auto& ix : s.indexes)
        if (matches(ix.fields)) {
            SetIndexName(ix.name);
            return;
        }
    throw TableError(TableError::Kind::Missing,
                     "no index on '" + std::string(fieldList) + "' in " + impl_->table);
}

std::vector<std::string> Table::IndexFields() const
{
    std::vector<std::string> out;
    for (int k : impl_->key)
        out.push_back(impl_->schema.fields[static_cast<std::size_t>(k)].name);
    return out;
}

std::vector<std::string> Table::IndexNames() const
{
    std::vector<std::string> out;
    for (const auto& ix : impl_->schema.indexes)
        out.push_back(ix.name);
    return out;
}

void Table::SetRange(std::span<const Value> start, std::span<const Value> end)
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.key.empty())
        throw TableError(TableError::Kind::State, "table " + m.table + " has no index for a range");
    // Up to one value per key field; fewer values bound only the leading fields.
    if (start.size() > m.key.size() || end.size() > m.key.size())
        throw TableError(TableError::Kind::Database,
                         "too many range values for the index of " + m.table);
    if (m.state != TableState::Browse)
        Cancel();
    // Values are stored as given and bound as parameters, not converted to the key fields' types.
    m.rangeStart.assign(start.begin(), start.end());
    m.rangeEnd.assign(end.begin(), end.end());
    m.count = -1;
    First();
}

void Table::CancelRange()
{
    RequireActive(*this);
    Impl& m = *impl_;
    m.rangeStart.clear();
    m.rangeEnd.clear();
    m.count = -1;
    First();
}

bool Table::FindKey(std::span<const Value> keyValues)
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.key.empty())
        throw TableError(TableError::Kind::State, "table " + m.table + " has no index to search");
    if (keyValues.empty() || keyValues.size() > m.key.size())
        throw TableError(TableError::Kind::Database, "wrong number of key values for " + m.table);
    if (m.state != TableState::Browse)
        Post();
    // Example: two values, the second null, with a one-value start range and no filter, give 2 |
    // 1<<40 | 1<<9. The low byte counts the values, and null flags start at bit 8.
    std::uint64_t shape = keyValues.size() | (m.rangeStart.size() << 40) |
                          (m.rangeEnd.size() << 48) |
                          (std::uint64_t(m.filtered && !m.filterSql.empty()) << 56) |
                          (std::uint64_t(m.filtered && bool(m.recordFilter)) << 57);
    for (std::size_t i = 0; i < keyValues.size(); ++i)
        if (std::holds_alternative<std::monostate>(keyValues[i]))
            shape |= std::uint64_t(1) << (8 + i);
    auto it = m.findCache.find(shape);
    if (it == m.findCache.end()) {
        // Example: key (A, B) and values {3, null} add A = ? AND B IS NULL after the range and
        // record filter from Bounds.
        std::string where = m.Bounds();
        for (std::size_t i = 0; i < keyValues.size(); ++i) {
            const std::string f = Quote(m.schema.fields[static_cast<std::size_t>(m.key[i])].name);
            where += (where.empty() ? "" : " AND ") +
                     (std::holds_alternative<std::monostate>(keyValues[i]) ? f + " IS NULL"
                                                                           : f + " = ?");
        }
        // The first match in index order, with the rowid breaking ties.
        it =
            m.findCache
                .emplace(shape, Stmt(m.db, "SELECT " + m.columns + " FROM " + Quote(m.schema.name) +
                                               m.WhereClause(where) + m.Order(true) + " LIMIT 1"))
                .first;
    }
    Stmt& st = it->second;
    st.Reset();
    // A null key value is spelled IS NULL, without a parameter.
    std::vector<Value> bound;
    for (const Value& v : keyValues)
        if (!std::holds_alternative<std::monostate>(v))
            bound.push_back(v);
    m.Bind(st, bound);
    // Not found: the cursor stays where it was.
    if (!st.Step()) {
        st.Reset();
        return false;
    }
    m.rowid = sqlite3_column_int64(st.get(), 0);
    for (std::size_t i = 0; i < m.values.size(); ++i)
        detail::ReadColumn(st.get(), static_cast<int>(i) + 1, m.values[i]);
    st.Reset();
    m.onRow = true;
    m.eof = m.bof = false;
    // The read-ahead belonged to the old position.
    m.DropBatch();
    return true;
}

void Table::FindNearest(std::span<const Value> keyValues)
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.key.empty())
        throw TableError(TableError::Kind::State, "table " + m.table + " has no index to search");
    if (m.state != TableState::Browse)
        Post();
    // Position just before the key: the key values, the rest of the key as the smallest.
    std::vector<Value> pos(keyValues.begin(), keyValues.end());
    // Extra values are cut off here, where FindKey refuses them.
    if (pos.size() > m.key.size())
        pos.resize(m.key.size());
    // Example: an ascending key (A, B) and values {5} read the first record with (A) >= (?) bound
    // to 5; a descending index uses <=.
    std::string where = m.Bounds();
    std::string lhs = "(";
    std::string rhs = "(";
    for (std::size_t i = 0; i < pos.size(); ++i) {
        lhs += (i ? ", " : "") + Quote(m.schema.fields[static_cast<std::size_t>(m.key[i])].name);
        rhs += i ? ", ?" : "?";
    }
    where += (where.empty() ? "" : " AND ") + lhs + ") " + (m.descending ? "<=" : ">=") + " " +
             rhs + ")";
    m.DropBatch();
    Stmt& st = m.Cached("SELECT " + m.columns + " FROM " + Quote(m.schema.name) +
                        m.WhereClause(where) + m.Order(true) + " LIMIT 1");
    m.Bind(st, pos);
    if (st.Step()) {
        m.rowid = sqlite3_column_int64(st.get(), 0);
        for (std::size_t i = 0; i < m.values.size(); ++i)
            detail::ReadColumn(st.get(), static_cast<int>(i) + 1, m.values[i]);
        st.Reset();
        m.onRow = true;
        m.eof = m.bof = false;
        return;
    }
    st.Reset();
    // Nothing at or past the key: stand on the last record, or on none.
    Last();
}

void Table::Refresh()
{
    RequireActive(*this);
    Impl& m = *impl_;
    if (m.state != TableState::Browse)
        Cancel();
    m.count = -1;
    m.DropBatch();
    // Not forced: the scan runs only if the file or this connection changed since the last one.
    m.CheckNullKeys(false);
    if (m.onRow) {
        // Rereads the current record by rowid, keeping the position.
        Stmt& st = m.byRowid;
        st.Reset();
        st.Bind(1, Value(m.rowid));
        if (st.Step()) {
            for (std::size_t i = 0; i < m.values.size(); ++i)
                detail::ReadColumn(st.get(), static_cast<int>(i) + 1, m.values[i]);
            st.Reset();
            return;
        }
        st.Reset();
        // The record is gone: stand on the one that follows it.
        const auto pos = m.PositionKey();
        // values still hold the vanished record, so its key finds the one after it; when none
        // follows, the cursor goes to First.
        m.Fetch(true, &pos, false);
        if (m.batchCount > 0) {
            m.Take(m.batch[m.batchPos++]);
            m.eof = m.bof = false;
            return;
        }
    }
    First();
}

void Table::StartTransaction()
{
    RequireActive(*this);
    if (InTransaction())
        throw TableError(TableError::Kind::State,
                         "a transaction is already active on " + impl_->table);
    // IMMEDIATE takes the write lock at once, so a write that cannot get it fails here and not at
    // the first post.
    detail::Exec(impl_->db, impl_->readOnly ? "BEGIN" : "BEGIN IMMEDIATE");
}

void Table::Commit()
{
    RequireActive(*this);
    // A pending edit is posted inside the transaction before it commits.
    if (impl_->state != TableState::Browse)
        Post();
    impl_->DropBatch();
    detail::Exec(impl_->db, "COMMIT");
}

void Table::Rollback()
{
    RequireActive(*this);
    // Edits are discarded and the transaction undone, then Refresh rereads the record, which the
    // rollback may have changed or removed.
    Cancel();
    if (InTransaction())
        detail::Exec(impl_->db, "ROLLBACK");
    Refresh();
}

bool Table::InTransaction() const
{
    // Asks SQLite whether this connection has a transaction open; false when the table is closed.
    return impl_->db && !sqlite3_get_autocommit(impl_->db);
}

namespace
{
void NoteRollbackFailure(const std::string& table, const char* why) noexcept
{
    // Building the message can throw bad_alloc; that is caught and reported with a fixed text,
    // keeping the function noexcept.
    try {
        SetLastError("rollback of " + table + " failed: " + why);
    } catch (const std::bad_alloc&) {
        SetLastError("out of memory");
    }
}
} // namespace

Transaction::Transaction(Table& table) : table_(table)
{
    // The transaction starts here; the destructor rolls it back unless Commit ran.
    table_.StartTransaction();
}

Transaction::~Transaction()
{
    // A closed table has rolled back already (Close does).
    if (done_ || !table_.Active())
        return;
    // Failures are recorded with SetLastError instead of thrown, because a destructor may run
    // while another exception unwinds.
    try {
        table_.Rollback();
    } catch (const TableError& e) {
        NoteRollbackFailure(table_.TableName(), e.what());
    } catch (const std::bad_alloc&) {
        SetLastError("out of memory");
    }
}

void Transaction::Commit()
{
    table_.Commit();
    // Set only after Commit returns, so a commit that throws is still rolled back by the
    // destructor.
    done_ = true;
}

sqlite3* Query::ConnectionOf(Table& table)
{
    // Hands Query the table's own connection; it is null while the table is closed.
    return table.impl_->db;
}

} // namespace qvdb
