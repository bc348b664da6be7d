// The table layer: one table per file (SQLite, rollback journal), the SQL table inside named
// exactly as the file ("raytime.db"), reached through a folder (the database name) and the
// file name (the table name). Table gives the record-at-a-time cursor the programs are written
// against; Query runs the programs' SQL texts; Transaction groups the writes of one unit of
// work. A table file may come from anywhere (a project copied from someone else): every
// connection runs in SQLite's defensive mode with an untrusted schema, and a file whose schema
// holds anything but its table and its indexes is refused, so no trigger or view of whoever
// made the file ever runs. Errors inside are TableError, their messages naming the file where
// SQLite's own text names none; a table is used from one thread at a time. A failure that is
// reported by a result instead (the functions of dbextrz.h, a rollback that failed in a
// destructor) leaves its reason in LastError() of the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvdb
{

class TableError : public std::runtime_error
{
  public:
    enum class Kind {
        BadName,      // a table or field name that is not a plain identifier
        Missing,      // no such file, table, field or index
        NotATable,    // the file is not a valid table (garbage, truncated, foreign)
        Busy,         // locked by another user (exclusive open refused)
        ReadOnly,     // opened for writing, but the file or its folder cannot be written
        State,        // the call does not fit the table's state (closed, not editing ...)
        KeyViolation, // a unique key would be repeated
        Database      // any other database failure
    };
    TableError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// Field types of the tables; each maps to an SQLite declared type (and so an affinity).
enum class FieldType {
    Alpha,   // text of at most size characters      CHAR(n)      TEXT
    Short,   // 16-bit integer                        SMALLINT     INTEGER
    LongInt, // 32-bit integer                        INTEGER      INTEGER
    AutoInc, // 32-bit integer counted up on append   INTEGER AUTOINC
    Number,  // double                                FLOAT        REAL
    Logical, // boolean stored as 0/1                 BOOLEAN      NUMERIC
    Memo,    // text without a size limit             MEMO         TEXT
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::LongInt;
    int size = 0; // characters of an Alpha field
};

struct IndexDef {
    std::string name;                // plain identifier; unique within the table
    std::vector<std::string> fields; // key fields in order
    bool unique = false;
    bool descending = false;
};

// A table's definition: fields in order, the primary key (the first keyFields fields, unique),
// the secondary indexes.
struct TableSchema {
    std::string name; // file name, "raytime.db"
    std::vector<FieldDef> fields;
    int keyFields = 0;
    std::vector<IndexDef> indexes;
};

// A field value: null, integer, real or text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Letters, digits and underscore, not starting with a digit.
bool IsPlainIdentifier(std::string_view name);
// A file name of letters, digits, underscores and inner hyphens, with an optional plain
// extension ("raytime.db", "quib_hrzn-11.db"); no blanks, quotes or separators.
bool IsPlainTableName(std::string_view name);
// Throws BadName unless the name passes the test.
void CheckFieldName(std::string_view name);
void CheckTableName(std::string_view name);

// folder + "/" + table.
std::string TableFilePath(std::string_view folder, std::string_view table);

// Creates the table file from its definition (fails when the file exists).
void CreateTableFile(const std::string& folder, const TableSchema& schema);
// Reads the definition of an existing table file.
TableSchema ReadTableSchema(const std::string& folder, const std::string& table);
// Adds or drops a secondary index of a table that nobody has open.
void AddIndex(const std::string& folder, const std::string& table, const IndexDef& index);
void DeleteIndex(const std::string& folder, const std::string& table, const std::string& indexName);
// Renames a table: its file and the SQL table inside.
void RenameTable(const std::string& folder, const std::string& from, const std::string& to);

class Table;

// One field of the current record of a Table (or a row of a Query, read only).
class Field
{
  public:
    const std::string& Name() const { return def_.name; }
    FieldType Type() const { return def_.type; }
    int Size() const { return def_.size; }
    int Index() const { return index_; }

    bool IsNull() const;
    const Value& AsValue() const;
    // Conversions as the old table fields made them: null reads as 0, "" or false; text that
    // is not a number raises.
    // Integers beyond the field type's range (16 or 32 bits for the old integer fields) and
    // reals beyond 64 bits raise instead of wrapping.
    std::int64_t AsInteger() const;
    double AsFloat() const;
    // For values a computation needs (positions, times): null raises instead of reading as 0.
    double AsNumber() const;
    std::string AsString() const;
    bool AsBoolean() const;

    // Only while the table is in Edit or Insert state. A real that is not finite, or a value
    // beyond an integer field's range, raises and leaves the field as it was.
    void SetValue(Value v);
    void SetInteger(std::int64_t v) { SetValue(Value(v)); }
    void SetFloat(double v) { SetValue(Value(v)); }
    void SetString(std::string_view v) { SetValue(Value(std::string(v))); }
    void SetBoolean(bool v) { SetValue(Value(std::int64_t(v ? 1 : 0))); }
    void Clear() { SetValue(Value()); }

  private:
    friend class Table;
    friend class Query;
    Field(FieldDef def, int index, Value* value, const bool* writable)
        : def_(std::move(def)), index_(index), value_(value), writable_(writable)
    {
    }
    FieldDef def_;
    int index_;
    Value* value_;
    const bool* writable_;
};

enum class TableState { Inactive, Browse, Edit, Insert };

// Called before and after Post, on a new record (Append) and before Delete. An event may throw
// (TableError or any exception) to stop the operation; Post then leaves the record in Edit
// or Insert state.
using TableEvent = std::function<void(class Table&)>;

class Table
{
  public:
    Table();
    Table(std::string databaseName, std::string tableName);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Folder and file name; set while the table is closed.
    void SetDatabaseName(std::string folder);
    void SetTableName(std::string name);
    const std::string& DatabaseName() const;
    const std::string& TableName() const;
    std::string FilePath() const;

    // Open options, set while closed. Exclusive takes a lock that keeps every other
    // connection out until Close; ReadOnly opens the file for reading only.
    void SetExclusive(bool on);
    void SetReadOnly(bool on);
    bool Exclusive() const;
    bool ReadOnly() const;

    // Opens the file and goes to the first record. Raises Missing for no file, NotATable for a
    // file that is not a valid table (its schema holds more than the table and its indexes: a
    // trigger, a view, another table), Busy when it is held exclusively by another user,
    // ReadOnly when it is opened for writing and the file or its folder cannot be written.
    void Open();
    // Drops a pending edit and rolls back an open transaction.
    void Close() noexcept;
    bool Active() const;
    TableState State() const;

    // Navigation in index order (insertion order for a table without a key; equal keys in
    // insertion order), within the range and filter when set. First and Last drop a pending
    // edit, Next and Prior post it. Eof is true after Next past the last record, after Last
    // and on an empty table; Bof after Prior before the first one, after First and on an
    // empty table.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty();
    // Records of the table, or of the range when one is set.
    std::int64_t RecordCount();

    // Fields in table order. A Field reference stays valid, and follows the current record,
    // until Close; hot loops take FieldIndex once and use Fields(i).
    int FieldCount() const;
    Field& Fields(int i);
    Field& FieldByName(std::string_view name);   // raises Missing for an unknown name
    Field* FindField(std::string_view name);     // null for an unknown name
    int FieldIndex(std::string_view name) const; // -1 for an unknown name
    const TableSchema& Schema() const;

    // Editing. Append starts a new blank record; Edit starts editing the current one; Post
    // writes the record (the table then stands on it, and Next goes on from its place in the
    // current index; an edit writes only the fields changed since Edit); Cancel drops the
    // changes; Delete removes the current record and stands on the next one (or the new last
    // one).
    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Appends a whole record (values in field order, fewer values leave the rest null) and
    // stands on it: the fast path of bulk writes.
    void AppendRecord(std::span<const Value> values);
    void AppendRecord(std::initializer_list<Value> values)
    {
        AppendRecord(std::span<const Value>(values.begin(), values.size()));
    }

    // Current index: "" is the primary key (or insertion order without one). Switching keeps
    // no range and goes to the first record.
    void SetIndexName(std::string_view name);
    const std::string& IndexName() const;
    // Switches to an index by its key fields ("FLn;FNum"); the primary key when they match it.
    void SetIndexFieldNames(std::string_view fieldList);
    // Key fields of the current index.
    std::vector<std::string> IndexFields() const;
    std::vector<std::string> IndexNames() const;

    // Restricts the records to the keys from start to end (both included) of the current index;
    // fewer values than key fields compare the leading fields only. Goes to the first record.
    void SetRange(std::span<const Value> start, std::span<const Value> end);
    void SetRange(std::initializer_list<Value> start, std::initializer_list<Value> end)
    {
        SetRange(std::span<const Value>(start.begin(), start.size()),
                 std::span<const Value>(end.begin(), end.size()));
    }
    void CancelRange();
    bool HasRange() const;
    // Goes to the first record whose leading key fields equal the values; false (and the
    // position kept) when there is none.
    bool FindKey(std::span<const Value> key);
    bool FindKey(std::initializer_list<Value> key)
    {
        return FindKey(std::span<const Value>(key.begin(), key.size()));
    }
    // Goes to the first record whose key is not less than the values (the last when none).
    void FindNearest(std::span<const Value> key);

    // Shows only the records for which the expression holds (while Filtered is on), in the
    // old filter syntax: fields, numbers, 'text' or "text" (a doubled quote inside stands for
    // one), NULL, = <> < > <= >=, AND, OR, NOT and brackets, over any number of lines;
    // "FM = NULL" keeps the records whose FM is null, and any other comparison with a null
    // field is false. Literals are bound, never copied into SQL; an unknown field, a comment
    // or a malformed expression raises BadName (a number that does not read whole, Database).
    // Counts, ranges and key searches see only the filtered records. Both settings stay
    // over Close and Open.
    void SetFilter(std::string_view expression);
    void SetFiltered(bool on);
    const std::string& Filter() const;
    bool Filtered() const;
    // A rule no expression can state (every J-th record from the K-th): while Filtered is on,
    // only the records the callback accepts are shown, besides the expression filter. It gets
    // the record's values in field order and must not touch the table. Set it again after its
    // rule changes, so counts and the position follow; an empty function removes it. It stays
    // over Close and Open. An exception from it fails the walk with a TableError.
    using RecordFilter = std::function<bool(std::span<const Value> record)>;
    void SetRecordFilter(RecordFilter accept);

    // Rereads the current record (and the count) after changes by queries or other users.
    void Refresh();

    // One transaction per unit of work; Close and the destructor roll back an open one.
    // Outside a transaction every read takes and drops the file lock; a long run of key
    // searches or of edits inside one transaction shares one lock and runs several times
    // faster (a read-only table takes a shared lock that keeps writers out until Commit).
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    TableEvent BeforePost;
    TableEvent AfterPost;
    TableEvent OnNewRecord;
    TableEvent BeforeDelete;

  private:
    friend class Query;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Rolls back on destruction unless committed.
class Transaction
{
  public:
    explicit Transaction(Table& table);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

  private:
    Table& table_;
    bool done_ = false;
};

// Runs an SQL text of the programs on the tables of a folder. Tables are named in double
// quotes ("raytime.db", or a full path for a table of another folder), fields bare; a
// double-quoted text that does not name a table is a string literal ("R"); a doubled quote
// inside a quoted text stands for one, and comments (-- and /* */) pass untouched. Parameters
// (":name" or "?") are bound with SetParam. SELECT DISTINCT without ORDER BY returns its rows
// sorted by its columns. An open query holds a read lock on its tables until Close. A query
// on a table's connection that names tables of other files cannot run inside that table's
// transaction (they are attached for the query).
class Query
{
  public:
    Query();
    explicit Query(std::string databaseName);
    // Runs on the connection of an open table (its folder is the database name), so the SQL
    // also reaches a table held exclusively; the table is refreshed after ExecSql.
    explicit Query(Table& table);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void SetDatabaseName(std::string folder);
    const std::string& DatabaseName() const;

    // The SQL text as lines (joined with line breaks when run).
    void ClearSql();
    void AddSql(std::string line);
    void SetSql(std::string text);
    std::string SqlText() const;
    // The text given to SQLite (tables qualified, literals single-quoted); built on demand.
    std::string TranslatedSql() const;

    void SetParam(std::string_view name, Value v);
    void SetParam(int position, Value v); // 1-based

    // Runs a statement that returns no rows; returns the number of changed rows.
    std::int64_t ExecSql();
    // Runs a SELECT and stands on its first row.
    void Open();
    void Close();
    bool Active() const;
    void First();
    void Next();
    bool Eof() const;
    // Rows of the open result (counted by a separate statement).
    std::int64_t RecordCount();

    int FieldCount() const;
    const Field& Fields(int i) const;
    const Field& FieldByName(std::string_view name) const;

  private:
    static sqlite3* ConnectionOf(Table& table);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A table of another folder named for a Query's SQL text: the path in double quotes with each
// quote in it doubled, so no folder name ends the name early or becomes SQL text.
std::string QuotedTablePath(std::string_view path);

// Every SQL text a Query runs, before translation (tests and the log of the table layer).
using SqlTraceHook = std::function<void(const std::string& database, const std::string& text)>;
void SetSqlTraceHook(SqlTraceHook hook);

// The reason of the latest failure on the calling thread that was reported by a result rather
// than raised: a function of dbextrz.h that returned false (or a failure count) sets it and one
// that succeeded clears it; a Transaction whose rollback failed in its destructor sets it.
std::string LastError();
// Never raises: a text that does not fit in memory is kept as "out of memory".
void SetLastError(std::string_view reason) noexcept;
void ClearLastError() noexcept;

// How long an open or a write waits for another user's lock before it raises Busy.
void SetBusyTimeout(int milliseconds);

} // namespace qvdb
