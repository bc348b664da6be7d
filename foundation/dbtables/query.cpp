// SQL texts of the programs on the tables of a folder.
//
// Each table named in the text is a file of its own; the query attaches every file it names
// (path bound as a parameter) and qualifies the name with the file's schema, so tables of
// several folders, and two tables of one name in different folders, meet in one statement.
#include "foundation/dbtables/detail/sql_tokens.h"
#include "foundation/dbtables/detail/sqlite_util.h"

#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>

namespace fs = std::filesystem;

namespace qvdb
{

using detail::Quote;
using detail::Stmt;

namespace
{

// Guards g_trace: SetSqlTraceHook writes the hook under this mutex, and Trace copies it under the
// same mutex.
std::mutex g_traceMutex;
SqlTraceHook g_trace;

// Copies the hook under the lock and calls the copy after the lock is released, so the hook runs
// without holding the mutex. A hook that calls SetSqlTraceHook itself therefore does not wait on
// it.
void Trace(const std::string& database, const std::string& text)
{
    SqlTraceHook hook;
    {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        hook = g_trace;
    }
    if (hook)
        hook(database, text);
}

// Case-insensitive suffix test. A string shorter than the tail is never a match; "a.DB" with ".db"
// matches.
bool EndsWithNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && qvos::EqualNoCase(s.substr(s.size() - tail.size()), tail);
}

// One table file named by a query. Translate keeps one entry per distinct path.
struct TableRef {
    std::string schema; // "main" or the attached name
    std::string path;   // file
    std::string name;   // SQL table inside (the file name)
};

// SELECT DISTINCT without ORDER BY gets the order of its own columns, so the rows come in a
// fixed order (sorted, as the old engine gave them).
std::string OrderDistinct(const std::string& translated)
{
    using detail::SqlTokenKind;
    // Dropping comments here means a keyword inside a comment is never taken for a clause below.
    std::vector<detail::SqlToken> sig; // without white space and comments
    for (const auto& t : detail::TokenizeSql(translated))
        if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment)
            sig.push_back(t);
    // Only a statement that opens with SELECT DISTINCT gets an order; any other text is returned
    // unchanged.
    if (sig.size() < 2 || !sig[0].IsWord("SELECT") || !sig[1].IsWord("DISTINCT"))
        return translated;
    // A nested SELECT, a UNION, a LIMIT or an ORDER BY anywhere later leaves the text as written.
    // They are matched as word tokens, so "ORDER BY" inside a literal does not count.
    for (std::size_t i = 2; i < sig.size(); ++i) {
        if (sig[i].IsWord("SELECT") || sig[i].IsWord("UNION") || sig[i].IsWord("LIMIT") ||
            (sig[i].IsWord("ORDER") && i + 1 < sig.size() && sig[i + 1].IsWord("BY")))
            return translated;
    }
    // Count the select-list items up to FROM at bracket depth 0.
    int depth = 0;
    // A select list has one more item than it has top-level commas. For "a, f(b, c)" the comma
    // inside the brackets is at depth 1, so items is 2. A top-level '*' returns the text
    // unchanged, since its column count is not known here.
    int items = 1;
    for (std::size_t i = 2; i < sig.size(); ++i) {
        const auto& t = sig[i];
        if (t.Is('('))
            ++depth;
        else if (t.Is(')'))
            --depth;
        else if (depth == 0 && t.Is(','))
            ++items;
        else if (depth == 0 && t.Is('*'))
            return translated;
        else if (depth == 0 && t.IsWord("FROM"))
            break;
    }
    // Strips trailing white space and semicolons, repeating, so the appended clause stays inside
    // the statement: "… FROM t ; ;" becomes "… FROM t".
    std::string_view body = translated;
    for (;;) {
        body = qvos::TrimRight(body);
        if (body.empty() || body.back() != ';')
            break;
        body.remove_suffix(1);
    }
    std::string out(body);
    // Ordinals are column positions to SQLite: with 2 items this appends "ORDER BY 1, 2".
    out += "\nORDER BY ";
    for (int i = 1; i <= items; ++i)
        out += (i > 1 ? ", " : "") + std::to_string(i);
    return out;
}

} // namespace

// Gives a path in the double-quoted form Translate takes as a table name, with an inner quote
// doubled ("a\"b" becomes "\"a\"\"b\"").
std::string QuotedTablePath(std::string_view path)
{
    return detail::Quote(path);
}

void SetSqlTraceHook(SqlTraceHook hook)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace = std::move(hook);
}

// Holds the query's lines and parameters. Once prepared, it also holds the connection used, the
// attached schemas, the statement and the current row.
struct Query::Impl {
    std::string database;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, Value>> named;
    std::vector<std::pair<int, Value>> positional;
    // Not owned. While active, its connection runs the query and its own file is schema "main".
    Table* table = nullptr;

    // In-memory connection opened lazily when no active table is bound. db points at whichever
    // connection Prepare used.
    sqlite3* own = nullptr;
    sqlite3* db = nullptr;
    std::vector<std::string> attached; // "DETACH tN" of each attached file, ready to run
    Stmt stmt;
    std::vector<Field> fields;
    // Buffer of the current row. Each Field keeps a pointer into it, so it is sized once in Open
    // and must not be resized while the fields live.
    std::vector<Value> values;
    bool writable = false;
    // Starts true so a query never opened reads as being at its end.
    bool eof = true;
    // Kept so RecordCount can wrap the same text in a count.
    std::string translatedText;

    ~Impl()
    {
        // Detaches while the connection is still open. Only the query's own connection is then
        // closed, never a table's.
        Release();
        if (own)
            sqlite3_close(own);
    }

    // Joins the lines with "\n" and no trailing newline: {"a", "b"} gives "a\nb".
    std::string Text() const
    {
        std::string t;
        for (std::size_t i = 0; i < lines.size(); ++i)
            t += (i ? "\n" : "") + lines[i];
        return t;
    }

    // A bound table's non-empty folder wins over the query's own folder.
    std::string Folder() const
    {
        if (table && !table->DatabaseName().empty())
            return table->DatabaseName();
        return database;
    }

    // The text for SQLite and the tables it names.
    std::string Translate(std::vector<TableRef>& refs) const
    {
        const std::string text = Text();
        const std::string folder = Folder();
        // Only an active table's own file can be reached as "main".
        const bool bound = table && table->Active();
        std::string out;
        out.reserve(text.size() + 32);
        for (const detail::SqlToken& tok : detail::TokenizeSql(text)) {
            // Every token but a double-quoted one is copied as is, so single-quoted literals and
            // comments pass through untouched.
            if (tok.kind != detail::SqlTokenKind::DoubleQuoted) {
                out += tok.text;
                continue;
            }
            if (!tok.closed)
                throw TableError(TableError::Kind::Database,
                                 "unterminated quote in \"" + text + "\"");
            const std::string inner = tok.Unquoted();
            const bool hasSep =
                inner.find('/') != std::string::npos || inner.find('\\') != std::string::npos;
            // A double-quoted text names a table only if it has a separator or ends in ".db".
            // Otherwise it becomes a single-quoted literal with inner single quotes doubled:
            // "it's" becomes 'it''s'.
            if (!hasSep && !EndsWithNoCase(inner, ".db")) {
                // A double-quoted string literal of the old dialect.
                out += '\'';
                for (char ch : inner) {
                    out += ch;
                    if (ch == '\'')
                        out += '\'';
                }
                out += '\'';
                continue;
            }
            std::string dir = folder;
            std::string name = inner;
            // Splits at the last separator. "/a/b.db" gives dir "/a" and name "b.db"; "/b.db"
            // leaves dir empty, so the root is used; a relative "x/b.db" is joined to the folder.
            if (hasSep) {
                const std::string native = qvos::ToNativeSeparators(inner);
                const auto slash = native.rfind('/');
                dir = native.substr(0, slash);
                name = native.substr(slash + 1);
                if (dir.empty())
                    dir = "/";
                else if (dir[0] != '/')
                    dir = qvos::JoinPath(folder, dir);
            }
            // Throws for a name with a blank or a quote, as the tests show with the BadName kind.
            CheckTableName(name);
            const std::string path = TableFilePath(dir, name);
            std::string schema;
            // The bound table's own file is compared by name and by lexically normalised path; it
            // uses the table's connection as "main" and is never attached.
            if (bound && qvos::EqualNoCase(name, table->TableName()) &&
                fs::path(path).lexically_normal() == fs::path(table->FilePath()).lexically_normal())
                schema = "main";
            else {
                // A path already named reuses its schema, so a table named twice is attached once.
                // Otherwise the schema is "t" plus the current count: the first file gets t0.
                for (const auto& r : refs)
                    if (r.path == path)
                        schema = r.schema;
                if (schema.empty())
                    schema = "t" + std::to_string(refs.size());
            }
            if (std::none_of(refs.begin(), refs.end(),
                             [&](const TableRef& r) { return r.path == path; }))
                refs.push_back({schema, path, name});
            // Only the generated schema and the quoted file name reach SQLite, never the folder
            // text. A folder name containing SQL therefore adds no condition.
            out += schema + "." + Quote(name);
        }
        return OrderDistinct(out);
    }

    void Release()
    {
        // The statement is finalised before any detach, since SQLite does not detach a schema that
        // an unfinished statement still uses.
        stmt = Stmt();
        fields.clear();
        values.clear();
        eof = true;
        if (db)
            for (const auto& detach : attached)
                sqlite3_exec(db, detach.c_str(), nullptr, nullptr, nullptr);
        attached.clear();
    }

    sqlite3* Connection()
    {
        // An active table's connection is used so the query sees that table's locks and
        // uncommitted state.
        if (table && table->Active())
            return ConnectionOf(*table);
        if (!own) {
            const int rc = sqlite3_open_v2(":memory:", &own,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                // The failed handle is closed and nulled before raising, so the destructor does
                // not close it again.
                sqlite3_close(own);
                own = nullptr;
                detail::Raise(rc, nullptr, "opening a query");
            }
            sqlite3_extended_result_codes(own, 1);
            detail::HardenConnection(own);
        }
        // Set on every call, so a changed detail::BusyTimeout applies to the next prepare.
        sqlite3_busy_timeout(own, detail::BusyTimeout());
        return own;
    }

    // Order matters: translate, get the connection, attach each file, check each schema, then
    // compile the statement, which needs the attached schemas to resolve names, then bind.
    void Prepare()
    {
        Release();
        if (lines.empty())
            throw TableError(TableError::Kind::Database, "the query has no SQL text");
        std::vector<TableRef> refs;
        translatedText = Translate(refs);
        db = Connection();
        for (const auto& r : refs) {
            if (r.schema == "main")
                continue;
            detail::CheckPathLength(r.path);
            // A query reads a node as a table's open does: after a dead program's change is undone.
            detail::RecoverFolderOf(r.path);
            std::error_code ec;
            // A missing file is reported as Missing before any attach; a test checks that a query
            // never creates a table.
            if (!fs::is_regular_file(r.path, ec))
                throw TableError(TableError::Kind::Missing, "table " + r.path + " does not exist");
            // The attach plays back a hot journal beside the table, as an open would: only one
            // the open would play back.
            if (std::string why = detail::UnplayableJournal(r.path); !why.empty())
                throw TableError(TableError::Kind::ReadOnly, why);
            // The path is bound as a parameter; the schema name is generated, so no file text is
            // spliced into the statement.
            Stmt attach(db, "ATTACH ?1 AS " + r.schema);
            attach.Bind(1, Value(r.path));
            attach.Step();
            // Recorded only after the attach succeeded, so Release detaches just what was
            // attached.
            attached.push_back("DETACH " + r.schema);
        }
        for (const auto& r : refs) {
            // The file must be a table of the suite: one SQL table named as the file, and
            // nothing but its indexes beside it.
            if (r.schema != "main")
                detail::CheckTableSchema(db, r.schema, r.name, r.path);
        }
        stmt = Stmt(db, translatedText);
        BindParams(stmt);
    }

    void BindParams(Stmt& st)
    {
        for (const auto& [name, v] : named) {
            std::string key = name;
            // A name without a prefix gets ':', so "kind" binds ":kind", while "@x" and "$x" stay
            // as they are. An unknown name throws Missing.
            if (key.empty() || (key[0] != ':' && key[0] != '@' && key[0] != '$'))
                key = ":" + key;
            const int pos = sqlite3_bind_parameter_index(st.get(), key.c_str());
            if (pos == 0)
                throw TableError(TableError::Kind::Missing, "parameter " + name + " not found");
            st.Bind(pos, v);
        }
        for (const auto& [pos, v] : positional)
            st.Bind(pos, v);
    }

    void LoadRow()
    {
        // Reads each column into its slot of values, where the matching Field sees it.
        for (std::size_t i = 0; i < values.size(); ++i)
            detail::ReadColumn(stmt.get(), static_cast<int>(i), values[i]);
    }
};

Query::Query() : impl_(std::make_unique<Impl>()) {}

Query::Query(std::string databaseName) : Query()
{
    impl_->database = std::move(databaseName);
}

// The table is only pointed to, so it must outlive the query.
Query::Query(Table& table) : Query()
{
    impl_->table = &table;
    impl_->database = table.DatabaseName();
}

Query::~Query() = default;

void Query::SetDatabaseName(std::string folder)
{
    // Closes first, so a prepared statement never keeps tables of the old folder attached.
    Close();
    impl_->database = std::move(folder);
}

const std::string& Query::DatabaseName() const
{
    return impl_->database;
}
void Query::ClearSql()
{
    Close();
    impl_->lines.clear();
}
void Query::AddSql(std::string line)
{
    impl_->lines.push_back(std::move(line));
}

// Splits at '\n' and drops one trailing '\r' per line: "a\r\nb" gives {"a", "b"}. A trailing
// newline adds an empty last line, and empty text gives one empty line rather than none.
void Query::SetSql(std::string text)
{
    ClearSql();
    std::size_t b = 0;
    while (b <= text.size()) {
        auto e = text.find('\n', b);
        if (e == std::string::npos)
            e = text.size();
        std::string line = text.substr(b, e - b);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        impl_->lines.push_back(std::move(line));
        b = e + 1;
    }
}

std::string Query::SqlText() const
{
    return impl_->Text();
}

// Translates without opening a connection; it still throws for a bad name or an unterminated
// quote.
std::string Query::TranslatedSql() const
{
    std::vector<TableRef> refs;
    return impl_->Translate(refs);
}

namespace
{

// SQLite binds a NaN as null, which reads back as 0: no value is bound that is not a number.
void CheckParam(const Value& v, const std::string& name)
{
    // Both NaN and the infinities fail std::isfinite, so neither can be bound.
    if (const auto* d = std::get_if<double>(&v); d && !std::isfinite(*d))
        throw TableError(TableError::Kind::Database, "the value " + fmt::format("{}", *d) +
                                                         " of parameter " + name +
                                                         " is not a finite number");
}

} // namespace

void Query::SetParam(std::string_view name, Value v)
{
    CheckParam(v, std::string(name));
    // A name set again replaces its earlier value. Names are compared exactly, so "kind" and
    // ":kind" are kept as two entries.
    for (auto& p : impl_->named)
        if (p.first == name) {
            p.second = std::move(v);
            return;
        }
    impl_->named.emplace_back(std::string(name), std::move(v));
}

void Query::SetParam(int position, Value v)
{
    CheckParam(v, std::to_string(position));
    for (auto& p : impl_->positional)
        if (p.first == position) {
            p.second = std::move(v);
            return;
        }
    impl_->positional.emplace_back(position, std::move(v));
}

std::int64_t Query::ExecSql()
{
    Impl& m = *impl_;
    // Traces the text as written, before translation or any failure.
    Trace(m.Folder(), m.Text());
    std::int64_t changed = 0;
    {
        // The release on unwind leaves a failed statement holding no statement or attached schema.
        detail::OnUnwind release([&m] { m.Release(); });
        m.Prepare();
        while (m.stmt.Step()) {
        }
        // Read before Release resets the statement.
        changed = sqlite3_changes64(m.db);
    }
    m.Release();
    // Refreshes the active bound table so its current record shows what the statement changed.
    if (m.table && m.table->Active())
        m.table->Refresh();
    return changed;
}

void Query::Open()
{
    Impl& m = *impl_;
    Trace(m.Folder(), m.Text());
    // A query that fails to open holds no statement and no attached table.
    detail::OnUnwind release([&m] { m.Release(); });
    m.Prepare();
    const int n = sqlite3_column_count(m.stmt.get());
    // A statement without result columns, such as an UPDATE, is refused; use ExecSql for those.
    if (n == 0)
        throw TableError(TableError::Kind::Database, "the query returns no result set");
    m.values.assign(static_cast<std::size_t>(n), Value());
    m.fields.clear();
    m.fields.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        FieldDef def;
        const char* name = sqlite3_column_name(m.stmt.get(), i);
        def.name = name ? name : "";
        const char* decl = sqlite3_column_decltype(m.stmt.get(), i);
        const std::string d = decl ? qvos::ToLowerAscii(decl) : "";
        // Maps the declared type, lowercased. "VARCHAR(20)" gives Alpha and "BIGINT" gives
        // LongInt. "smallint" is tested before the general "int" match that would also catch it.
        // An expression column has no declared type and gives Number.
        def.type = d.empty()                                            ? FieldType::Number
                   : d.find("char") != std::string::npos || d == "memo" ? FieldType::Alpha
                   : d == "smallint"                                    ? FieldType::Short
                   : d.find("int") != std::string::npos                 ? FieldType::LongInt
                   : d == "boolean"                                     ? FieldType::Logical
                                                                        : FieldType::Number;
        // Each Field points into values, which was sized once above, so no pointer moves.
        m.fields.push_back(Field(def, i, &m.values[static_cast<std::size_t>(i)], &m.writable));
    }
    m.eof = !m.stmt.Step();
    if (!m.eof)
        m.LoadRow();
}

void Query::Close()
{
    impl_->Release();
}
bool Query::Active() const
{
    return static_cast<bool>(impl_->stmt);
}
bool Query::Eof() const
{
    return impl_->eof;
}
int Query::FieldCount() const
{
    return static_cast<int>(impl_->fields.size());
}

void Query::First()
{
    Impl& m = *impl_;
    if (!m.stmt)
        throw TableError(TableError::Kind::State, "the query is not open");
    // A reset keeps the bindings, so the same parameters run again from the first row.
    sqlite3_reset(m.stmt.get());
    m.eof = !m.stmt.Step();
    if (!m.eof)
        m.LoadRow();
}

void Query::Next()
{
    Impl& m = *impl_;
    if (!m.stmt)
        throw TableError(TableError::Kind::State, "the query is not open");
    // Next at the end is a no-op rather than an error.
    if (m.eof)
        return;
    m.eof = !m.stmt.Step();
    if (!m.eof)
        m.LoadRow();
}

std::int64_t Query::RecordCount()
{
    Impl& m = *impl_;
    if (!m.stmt)
        throw TableError(TableError::Kind::State, "the query is not open");
    // A separate statement on the same connection sees the same attached schemas and binds the
    // same parameters. The cursor of the open statement does not move.
    Stmt count(m.db, "SELECT count(*) FROM (" + m.translatedText + ")");
    m.BindParams(count);
    return count.Step() ? sqlite3_column_int64(count.get(), 0) : 0;
}

const Field& Query::Fields(int i) const
{
    if (i < 0 || i >= FieldCount())
        throw TableError(TableError::Kind::Missing,
                         "field index " + std::to_string(i) + " out of range");
    return impl_->fields[static_cast<std::size_t>(i)];
}

const Field& Query::FieldByName(std::string_view name) const
{
    // Case-insensitive, and the first field with that name wins.
    for (const auto& f : impl_->fields)
        if (qvos::EqualNoCase(f.Name(), name))
            return f;
    throw TableError(TableError::Kind::Missing, "field '" + std::string(name) + "' not found");
}

} // namespace qvdb
