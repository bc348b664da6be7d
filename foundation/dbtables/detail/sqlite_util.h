// Small RAII helpers over the SQLite C API, shared by the table layer's sources.
#pragma once

#include "foundation/dbtables/table.h"

#include <sqlite3.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace qvdb::detail
{

// Raises the TableError that fits an SQLite result code.
[[noreturn]] void Raise(int code, sqlite3* db, const std::string& context);
// Raises unless code is SQLITE_OK (or, for Step, SQLITE_ROW / SQLITE_DONE).
void Check(int code, sqlite3* db, const std::string& context);

class Stmt
{
  public:
    Stmt() = default;
    Stmt(sqlite3* db, const std::string& sql);
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(Stmt&& o) noexcept : st_(o.st_), db_(o.db_) { o.st_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }
    void Reset();
    // True for a row, false when done; raises on an error.
    bool Step();
    void Bind(int pos, const Value& v);

  private:
    sqlite3_stmt* st_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Runs a statement that returns no rows.
void Exec(sqlite3* db, const std::string& sql);
// A value read from a result column.
Value ColumnValue(sqlite3_stmt* st, int col);
// The same into an existing value, reusing its text buffer.
void ReadColumn(sqlite3_stmt* st, int col, Value& out);
// "name" in double quotes (names are checked plain before they get here).
std::string Quote(std::string_view name);
// Raises Database, naming the path, when the path is too long for SQLite to open.
void CheckPathLength(const std::string& path);
// Gives a node left in the middle of a change by a program that died its files back before a
// table file of it is read (qvdb::RecoverNode); raises Database when they cannot be given back.
void RecoverFolderOf(const std::string& path);
// What keeps the rollback journal a write that died left beside the table file from being
// played back, with what to do; empty when there is no such journal or it can be played back.
std::string UnplayableJournal(const std::string& path);
// Plays back the rollback journal a write that died left beside the table file, so that the
// file holds what it did before that write; empty when done or there was none (SQLite drops
// one that is no journal), else why not (the journal is then where it was).
std::string PlayBackJournal(const std::string& path);
// Opens the table file of the SQL table `table`; raises Missing when there is no such file,
// ReadOnly when it is opened for writing and cannot be written, NotATable when its schema
// holds anything but that table and its indexes, Busy when it is locked.
sqlite3* OpenFile(const std::string& path, const std::string& table, bool readOnly);
// Makes a connection safe for table files from anywhere (a project copied from someone else):
// defensive mode, untrusted schema, no triggers or views run.
void HardenConnection(sqlite3* db);
// Raises NotATable unless the schema `schemaName` of the connection holds the table `table`
// and nothing but its indexes; `path` names the file in the message.
void CheckTableSchema(sqlite3* db, const std::string& schemaName, const std::string& table,
                      const std::string& path);
// Reads the definition of the table named tableName of the schema (main or an attached one).
TableSchema LoadSchema(sqlite3* db, const std::string& tableName);
int BusyTimeout();
std::string DeclaredType(const FieldDef& f);

// Runs an undo step when the scope is left by an exception (and only then); the exception
// goes on unchanged. The step must not throw.
template <class F> class OnUnwind
{
  public:
    explicit OnUnwind(F undo) : undo_(std::move(undo)), before_(std::uncaught_exceptions()) {}
    ~OnUnwind()
    {
        if (std::uncaught_exceptions() > before_)
            undo_();
    }
    OnUnwind(const OnUnwind&) = delete;
    OnUnwind& operator=(const OnUnwind&) = delete;

  private:
    F undo_;
    int before_;
};

} // namespace qvdb::detail
