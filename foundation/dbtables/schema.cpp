// Names, table files and their definitions, and the SQLite helpers.
#include "foundation/dbtables/detail/sql_tokens.h"
#include "foundation/dbtables/detail/sqlite_util.h"
#include "foundation/dbtables/node_change.h"

#include "platform/os/folders.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_core.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qvdb
{

namespace
{
std::atomic<int> g_busyTimeout{3000};
thread_local std::string g_lastError;
} // namespace

void SetBusyTimeout(int milliseconds)
{
    g_busyTimeout = std::max(0, milliseconds);
}

std::string LastError()
{
    return g_lastError;
}

void SetLastError(std::string_view reason) noexcept
{
    try {
        g_lastError.assign(reason);
    } catch (const std::bad_alloc&) {
        // Short enough for the string's own buffer: this assignment allocates nothing.
        g_lastError.assign("out of memory");
    }
}

void ClearLastError() noexcept
{
    g_lastError.clear();
}

bool IsPlainIdentifier(std::string_view name)
{
    // The words of the SQL lexer: a plain name reads back as one word.
    return !name.empty() && detail::IsWordStart(name[0]) &&
           std::all_of(name.begin(), name.end(), detail::IsWordChar);
}

bool IsPlainTableName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return IsPlainIdentifier(name);
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = name.substr(dot + 1);
    const auto plain = [](std::string_view s, bool hyphen) {
        return !s.empty() && s.front() != '-' && std::all_of(s.begin(), s.end(), [&](char c) {
            return detail::IsWordChar(c) || (hyphen && c == '-');
        });
    };
    // Result tables carry a wave id after a hyphen ("quib_hrzn-11.db").
    return plain(base, true) && plain(ext, false);
}

void CheckFieldName(std::string_view name)
{
    if (!IsPlainIdentifier(name))
        throw TableError(TableError::Kind::BadName,
                         "\"" + std::string(name) + "\" is not a valid field name");
}

void CheckTableName(std::string_view name)
{
    if (!IsPlainTableName(name))
        throw TableError(TableError::Kind::BadName,
                         "\"" + std::string(name) + "\" is not a valid table name");
}

std::string TableFilePath(std::string_view folder, std::string_view table)
{
    return qvos::JoinPath(folder, table);
}

namespace detail
{

int BusyTimeout()
{
    return g_busyTimeout;
}

namespace
{

// The files of a connection on disk (the main one and every attached one), for messages.
std::string FilesOf(sqlite3* db)
{
    std::string files;
    for (int i = 0; const char* name = sqlite3_db_name(db, i); ++i) {
        const char* file = sqlite3_db_filename(db, name);
        if (file && *file)
            files += (files.empty() ? "" : ", ") + std::string(file);
    }
    return files;
}

} // namespace

void Raise(int code, sqlite3* db, const std::string& context)
{
    std::string msg = context + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    const int primary = code & 0xFF;
    // SQLite's texts for a lock, a read-only file or a failed write name no file.
    if (db && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_READONLY ||
               primary == SQLITE_IOERR || primary == SQLITE_FULL)) {
        const std::string files = FilesOf(db);
        if (!files.empty() && context.find(files) == std::string::npos)
            msg += " (" + files + ")";
    }
    switch (primary) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        throw TableError(TableError::Kind::NotATable, context + ": the file is not a valid table");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw TableError(TableError::Kind::Busy, msg);
    case SQLITE_CANTOPEN:
        throw TableError(TableError::Kind::Missing, msg);
    case SQLITE_READONLY:
        throw TableError(TableError::Kind::ReadOnly, msg);
    case SQLITE_CONSTRAINT:
        throw TableError(TableError::Kind::KeyViolation, msg);
    default:
        throw TableError(TableError::Kind::Database, msg);
    }
}

void Check(int code, sqlite3* db, const std::string& context)
{
    if (code != SQLITE_OK)
        Raise(code, db, context);
}

Stmt::Stmt(sqlite3* db, const std::string& sql) : db_(db)
{
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        Raise(rc, db, "SQL error in \"" + sql + "\"");
    }
}

Stmt& Stmt::operator=(Stmt&& o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(st_);
        st_ = o.st_;
        db_ = o.db_;
        o.st_ = nullptr;
    }
    return *this;
}

void Stmt::Reset()
{
    if (st_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
}

bool Stmt::Step()
{
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int ext = sqlite3_extended_errcode(db_);
    sqlite3_reset(st_);
    Raise(ext ? ext : rc, db_, "table access");
}

void Stmt::Bind(int pos, const Value& v)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v))
        rc = sqlite3_bind_null(st_, pos);
    else if (const auto* i = std::get_if<std::int64_t>(&v))
        rc = sqlite3_bind_int64(st_, pos, *i);
    else if (const auto* d = std::get_if<double>(&v))
        rc = sqlite3_bind_double(st_, pos, *d);
    else {
        const auto& s = std::get<std::string>(v);
        rc = sqlite3_bind_text(st_, pos, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    Check(rc, db_, "binding a value");
}

void Exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        Raise(sqlite3_extended_errcode(db), db, "SQL error in \"" + sql + "\"");
}

Value ColumnValue(sqlite3_stmt* st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, col));
    case SQLITE_NULL:
        return Value();
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return Value(
            std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col))));
    }
    }
}

void ReadColumn(sqlite3_stmt* st, int col, Value& out)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        out = static_cast<std::int64_t>(sqlite3_column_int64(st, col));
        return;
    case SQLITE_FLOAT:
        out = sqlite3_column_double(st, col);
        return;
    case SQLITE_NULL:
        out = std::monostate();
        return;
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, col));
        if (auto* s = std::get_if<std::string>(&out))
            s->assign(p ? p : "", n);
        else
            out = std::string(p ? p : "", n);
    }
    }
}

std::string Quote(std::string_view name)
{
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"')
            q += '"';
    }
    return q + "\"";
}

void CheckPathLength(const std::string& path)
{
    // SQLite refuses a table whose absolute path, with the suffix of its journal ("-journal"),
    // passes the limit of its file layer, as a file it "cannot open"; the user is told why.
    std::size_t length = path.size();
    if (path.empty() || path.front() != '/')
        length += qvos::CurrentDir().size() + 1;
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const std::size_t limit = (vfs ? static_cast<std::size_t>(vfs->mxPathname) : 512) - 8;
    if (length > limit)
        throw TableError(TableError::Kind::Database,
                         "the path of table " + path + " is too long (" + std::to_string(length) +
                             " bytes; at most " + std::to_string(limit) + ")");
}

void HardenConnection(sqlite3* db)
{
    const struct {
        int option;
        int value;
    } settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
    };
    for (const auto& s : settings) {
        int now = -1;
        const int rc = sqlite3_db_config(db, s.option, s.value, &now);
        if (rc != SQLITE_OK || now != s.value)
            Raise(rc != SQLITE_OK ? rc : SQLITE_ERROR, db, "securing a table connection");
    }
}

void CheckTableSchema(sqlite3* db, const std::string& schemaName, const std::string& table,
                      const std::string& path)
{
    struct Entry {
        std::string type, name, table;
    };
    std::vector<Entry> entries;
    // Read by hand rather than through Stmt: the reason goes into a message about the file,
    // not about this SQL text.
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT type, name, tbl_name FROM " + schemaName + ".sqlite_master";
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto text = [&](int c) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            return std::string(p ? p : "");
        };
        entries.push_back({text(0), text(1), text(2)});
        rc = SQLITE_OK;
    }
    const std::string why = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        const int primary = rc & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw TableError(TableError::Kind::Busy,
                             path + " is in use by another user: the file is locked");
        if (primary == SQLITE_NOMEM)
            throw std::bad_alloc();
        throw TableError(TableError::Kind::NotATable, path + " is not a valid table (" + why + ")");
    }
    const auto own = [&](const Entry& e) {
        return (e.type == "table" && qvos::EqualNoCase(e.name, table)) ||
               (e.type == "index" && qvos::EqualNoCase(e.table, table));
    };
    if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.type == "table" && qvos::EqualNoCase(e.name, table);
        }))
        throw TableError(TableError::Kind::NotATable,
                         path + " is not a valid table (the file holds no table \"" + table +
                             "\")");
    // A trigger or a view would run code of whoever made the file, another table is none of
    // the suite's: a table file holds its table and its indexes and nothing else.
    for (const Entry& e : entries)
        if (!own(e))
            throw TableError(TableError::Kind::NotATable,
                             path + " is not a valid table (it holds " + e.type + " \"" + e.name +
                                 "\"; a table file holds only its table and its indexes)");
}

namespace
{

// A table opened for writing that cannot be written fails now, not at its first write: the
// file, and the folder where SQLite puts the rollback journal.
void CheckWritable(const std::string& path)
{
    if (std::string why = qvos::TableNotWritableText(path); !why.empty())
        throw TableError(TableError::Kind::ReadOnly, why);
}

// Whether the bytes make a whole table: SQLite's integrity check of them, in memory.
bool WholeTableBytes(const std::vector<unsigned char>& bytes)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    HardenConnection(db);
    std::string result;
    sqlite3_stmt* st = nullptr;
    // Read only: SQLite never writes the bytes it is lent.
    if (sqlite3_deserialize(db, "main", const_cast<unsigned char*>(bytes.data()),
                            static_cast<sqlite3_int64>(bytes.size()),
                            static_cast<sqlite3_int64>(bytes.size()),
                            SQLITE_DESERIALIZE_READONLY) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr)
        result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result == "ok";
}

// A write that died left its rollback journal; SQLite plays it back at the first read and
// must write the table and the journal to do so. A journal that cannot be played back is told as
// such, with what to do, instead of as a table that is not valid.
void CheckJournalPlayable(const std::string& path)
{
    if (std::string why = UnplayableJournal(path); !why.empty())
        throw TableError(TableError::Kind::ReadOnly, why);
}

} // namespace

namespace
{

// A connection to the file with the open flags, hardened, waiting for locks as set, its schema
// checked: reading the schema is the first access that waits for a lock, and the only one here.
sqlite3* OpenChecked(const std::string& path, const std::string& table, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        Raise(rc, nullptr, "opening table " + path);
    }
    OnUnwind closeOnFailure([&] { sqlite3_close(db); });
    sqlite3_extended_result_codes(db, 1);
    HardenConnection(db);
    sqlite3_busy_timeout(db, BusyTimeout());
    CheckTableSchema(db, "main", table, path);
    return db;
}

// A write that died leaves its rollback journal beside the table; SQLite plays it back at the
// first read, which a read-only connection cannot do. So the table is opened for writing once
// and read, which puts it back as it was before that write.
void RollBackHotJournal(const std::string& path, const std::string& table)
{
    if (!qvos::HasHotJournal(path))
        return;
    CheckJournalPlayable(path);
    // The first read of the schema plays the journal back.
    sqlite3_close(OpenChecked(path, table, SQLITE_OPEN_READWRITE));
}

} // namespace

std::string UnplayableJournal(const std::string& path)
{
    // A journal that played back would leave the table damaged is not of its last write.
    return qvos::UnplayableJournalText(path, WholeTableBytes);
}

std::string PlayBackJournal(const std::string& path)
{
    if (!qvos::HasHotJournal(path))
        return {};
    std::string why;
    try {
        CheckJournalPlayable(path);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(
            path.c_str(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
        OnUnwind closeOnFailure([&] { sqlite3_close(db); });
        if (rc != SQLITE_OK)
            Raise(rc, db, "opening table " + path);
        HardenConnection(db);
        sqlite3_busy_timeout(db, BusyTimeout());
        // The first read plays the journal back.
        Stmt(db, "SELECT count(*) FROM sqlite_schema").Step();
        sqlite3_close(db);
    } catch (const TableError& e) {
        why = e.what();
    }
    // Played back, or dropped by SQLite as no journal at all (the file then tells its own
    // fault when it is opened).
    if (!qvos::HasHotJournal(path))
        return {};
    return !why.empty() ? why : qvos::JournalNotPlayedBackText(path);
}

void RecoverFolderOf(const std::string& path)
{
    std::string recovery;
    if (!RecoverNode(fs::path(path).parent_path().string(), &recovery))
        throw TableError(TableError::Kind::Database,
                         "the folder of table " + path +
                             " holds the files of an interrupted change that could not be "
                             "given back: " +
                             recovery);
}

sqlite3* OpenFile(const std::string& path, const std::string& table, bool readOnly)
{
    CheckPathLength(path);
    // A node left in the middle of a change by a program that died gets its files back first.
    RecoverFolderOf(path);
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw TableError(TableError::Kind::NotATable,
                         "table " + path +
                             " is a link: tables must be plain files in their folder");
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw TableError(TableError::Kind::Missing, "table " + path + " does not exist");
    if (!readOnly) {
        CheckWritable(path);
        CheckJournalPlayable(path);
    } else
        RollBackHotJournal(path, table);
    sqlite3* db = OpenChecked(path, table, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    OnUnwind closeOnFailure([&] { sqlite3_close(db); });
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1)
        throw TableError(TableError::Kind::ReadOnly, "table " + path + " cannot be written");
    // Bulk writes in key order far from insertion order touch pages all over the B-trees; a
    // page cache of up to 16 MB keeps them in memory (about 2.5 times faster at a million rows).
    Exec(db, "PRAGMA cache_size=-16384");
    return db;
}

std::string DeclaredType(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::Alpha:
        return "CHAR(" + std::to_string(f.size > 0 ? f.size : 255) + ")";
    case FieldType::Short:
        return "SMALLINT";
    case FieldType::LongInt:
        return "INTEGER";
    case FieldType::AutoInc:
        return "INTEGER AUTOINC";
    case FieldType::Number:
        return "FLOAT";
    case FieldType::Logical:
        return "BOOLEAN";
    case FieldType::Memo:
        return "MEMO";
    }
    return "INTEGER";
}

namespace
{

FieldDef FieldFromDeclared(std::string name, std::string type)
{
    FieldDef f;
    f.name = std::move(name);
    type = qvos::ToLowerAscii(type);
    if (type.rfind("char(", 0) == 0 || type.rfind("varchar(", 0) == 0) {
        f.type = FieldType::Alpha;
        const auto open = type.find('(');
        int size = 0;
        std::from_chars(type.data() + open + 1, type.data() + type.size(), size);
        f.size = size;
    } else if (type == "smallint")
        f.type = FieldType::Short;
    else if (type == "integer autoinc")
        f.type = FieldType::AutoInc;
    else if (type.find("int") != std::string::npos)
        f.type = FieldType::LongInt;
    else if (type == "boolean")
        f.type = FieldType::Logical;
    else if (type.find("char") != std::string::npos || type.find("text") != std::string::npos ||
             type == "memo")
        f.type = FieldType::Memo;
    else
        f.type = FieldType::Number;
    return f;
}

} // namespace

TableSchema LoadSchema(sqlite3* db, const std::string& tableName)
{
    TableSchema schema;
    schema.name = tableName;
    {
        // A garbage file fails here already (not a database), an SQLite file without the
        // table gives no rows.
        Stmt info(db, "SELECT name, type, pk FROM pragma_table_info(?1)");
        info.Bind(1, Value(tableName));
        std::vector<std::pair<int, int>> keys;
        while (info.Step()) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0));
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            const int pk = sqlite3_column_int(info.get(), 2);
            if (pk > 0)
                keys.emplace_back(pk, static_cast<int>(schema.fields.size()));
            schema.fields.push_back(FieldFromDeclared(n ? n : "", t ? t : ""));
        }
        if (schema.fields.empty())
            throw TableError(TableError::Kind::NotATable,
                             "the file holds no table \"" + tableName + "\"");
        std::sort(keys.begin(), keys.end());
        // The primary key is always the leading fields of the table.
        schema.keyFields = static_cast<int>(keys.size());
        for (int i = 0; i < schema.keyFields; ++i)
            if (keys[static_cast<std::size_t>(i)].second != i)
                throw TableError(TableError::Kind::NotATable,
                                 "the key of \"" + tableName + "\" is not its leading fields");
    }
    Stmt list(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY name");
    list.Bind(1, Value(tableName));
    while (list.Step()) {
        const auto* origin = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 2));
        if (!origin || std::string_view(origin) != "c")
            continue;
        IndexDef index;
        index.name = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0));
        index.unique = sqlite3_column_int(list.get(), 1) != 0;
        Stmt cols(db, "SELECT name, desc FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
        cols.Bind(1, Value(index.name));
        while (cols.Step()) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 0));
            index.fields.emplace_back(n ? n : "");
            index.descending = sqlite3_column_int(cols.get(), 1) != 0;
        }
        schema.indexes.push_back(std::move(index));
    }
    return schema;
}

namespace
{

struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
};

std::string IndexSql(const std::string& table, const IndexDef& index)
{
    std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                      Quote(index.name) + " ON " + Quote(table) + " (";
    for (std::size_t i = 0; i < index.fields.size(); ++i)
        sql += (i ? ", " : "") + Quote(index.fields[i]) + (index.descending ? " DESC" : "");
    return sql + ")";
}

void CheckIndex(const IndexDef& index)
{
    CheckFieldName(index.name);
    if (index.fields.empty())
        throw TableError(TableError::Kind::BadName, "index " + index.name + " has no fields");
    for (const auto& f : index.fields)
        CheckFieldName(f);
}

} // namespace
} // namespace detail

void CreateTableFile(const std::string& folder, const TableSchema& schema)
{
    using namespace detail;
    CheckTableName(schema.name);
    if (schema.fields.empty())
        throw TableError(TableError::Kind::BadName, "table " + schema.name + " has no fields");
    for (const auto& f : schema.fields)
        CheckFieldName(f.name);
    for (const auto& ix : schema.indexes)
        CheckIndex(ix);
    const std::string path = TableFilePath(folder, schema.name);
    CheckPathLength(path);
    std::error_code ec;
    if (fs::exists(path, ec))
        throw TableError(TableError::Kind::Database, "table " + path + " already exists");

    std::string sql = "CREATE TABLE " + Quote(schema.name) + " (";
    for (std::size_t i = 0; i < schema.fields.size(); ++i)
        sql +=
            (i ? ", " : "") + Quote(schema.fields[i].name) + " " + DeclaredType(schema.fields[i]);
    if (schema.keyFields > 0) {
        sql += ", PRIMARY KEY (";
        for (int i = 0; i < schema.keyFields; ++i)
            sql += (i ? ", " : "") + Quote(schema.fields[static_cast<std::size_t>(i)].name);
        sql += ")";
    }
    sql += ")";

    Db db;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        Raise(rc, db.db, "creating table " + path);
    // A failed creation leaves no file behind.
    OnUnwind removeFile([&] {
        sqlite3_close(db.db);
        db.db = nullptr;
        fs::remove(path, ec);
    });
    HardenConnection(db.db);
    Exec(db.db, "PRAGMA journal_mode=DELETE");
    Exec(db.db, "BEGIN");
    Exec(db.db, sql);
    for (const auto& ix : schema.indexes)
        Exec(db.db, IndexSql(schema.name, ix));
    Exec(db.db, "COMMIT");
}

TableSchema ReadTableSchema(const std::string& folder, const std::string& table)
{
    using namespace detail;
    CheckTableName(table);
    Db db;
    db.db = OpenFile(TableFilePath(folder, table), table, true);
    return LoadSchema(db.db, table);
}

void AddIndex(const std::string& folder, const std::string& table, const IndexDef& index)
{
    using namespace detail;
    CheckTableName(table);
    CheckIndex(index);
    Db db;
    db.db = OpenFile(TableFilePath(folder, table), table, false);
    const TableSchema schema = LoadSchema(db.db, table);
    for (const auto& f : index.fields)
        if (std::none_of(schema.fields.begin(), schema.fields.end(),
                         [&](const FieldDef& d) { return qvos::EqualNoCase(d.name, f); }))
            throw TableError(TableError::Kind::Missing, "table " + table + " has no field " + f);
    Exec(db.db, IndexSql(table, index));
}

void DeleteIndex(const std::string& folder, const std::string& table, const std::string& indexName)
{
    using namespace detail;
    CheckTableName(table);
    CheckFieldName(indexName);
    Db db;
    db.db = OpenFile(TableFilePath(folder, table), table, false);
    const TableSchema schema = LoadSchema(db.db, table);
    if (std::none_of(schema.indexes.begin(), schema.indexes.end(),
                     [&](const IndexDef& d) { return qvos::EqualNoCase(d.name, indexName); }))
        throw TableError(TableError::Kind::Missing,
                         "table " + table + " has no index " + indexName);
    Exec(db.db, "DROP INDEX " + Quote(indexName));
}

void RenameTable(const std::string& folder, const std::string& from, const std::string& to)
{
    using namespace detail;
    CheckTableName(from);
    CheckTableName(to);
    const std::string src = TableFilePath(folder, from);
    const std::string dst = TableFilePath(folder, to);
    std::error_code ec;
    if (fs::exists(dst, ec) && !qvos::EqualNoCase(from, to))
        throw TableError(TableError::Kind::Database, "table " + dst + " already exists");
    {
        Db db;
        db.db = OpenFile(src, from, false);
        LoadSchema(db.db, from);
        Exec(db.db, "ALTER TABLE " + Quote(from) + " RENAME TO " + Quote(to));
    }
    fs::rename(src, dst, ec);
    if (ec) {
        // Put the inner name back so the file stays usable under its old name.
        Db db;
        db.db = OpenFile(src, to, false);
        Exec(db.db, "ALTER TABLE " + Quote(to) + " RENAME TO " + Quote(from));
        throw TableError(TableError::Kind::Database, "cannot rename " + src + ": " + ec.message());
    }
}

} // namespace qvdb
