// The rollback journal a write to a table file leaves beside it ("<table file>-journal") when
// it dies before its commit: whether SQLite would play it back at the next open, and what keeps
// this user from doing so. The table layer plays journals back; the copies of a node's files
// look here, so that a journal never travels in a copy and a half-written table is never copied.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qvos
{

// The ending of a table file's rollback journal.
inline constexpr std::string_view kJournalSuffix = "-journal";

// Whether the file name is that of a rollback journal: it belongs to its table file alone and
// never goes into a copy (beside a copy of the whole table, SQLite would play it back over it).
bool IsRollbackJournal(std::string_view name);

// The first text `problem` gives for a table file of the folder that has a rollback journal
// beside it (each such table in turn, until one gives a text); empty when none does.
std::string
FirstJournaledTableProblem(const std::string& folder,
                           const std::function<std::string(const std::string&)>& problem);

// Whether SQLite would play back the journal beside the table file (a hot journal): the journal
// is there and not empty, beside a plain table file that is not empty, and its header is not
// zeroed (a write in exclusive locking mode zeroes it at its commit); one that cannot be read
// counts. A journal that is not hot is SQLite's to reuse or drop and never blocks the table.
bool HasHotJournal(const std::string& tableFile);

// The rights of a copy CopyNodeFile makes.
enum class CopyRights {
    kOfTheFile,  // the file's own (a copy that goes back in its place)
    kOfANewFile, // as this user's new file (the umask, the folder's default rights)
};

// Copies the file into the place of `to`, never through a link there, with the system's own
// reason for a failure (the library's copy reports a full disk as an input/output error).
std::error_code CopyNodeFile(const std::string& from, const std::string& to, CopyRights rights);

// Copies a table file (or a file of its table) into the place of `to`, which it makes as this
// user's new file (its rights from the umask and the folder's own, as SQLite makes a table) and
// never through a link; the journal of the file it replaces goes first. The reason of a failure.
std::error_code CopyTableFile(const std::string& from, const std::string& to);

// Why this program may not write the table file (the file, or its folder where the journal
// goes); empty when it may.
std::string TableNotWritableText(const std::string& tableFile);

// Whether the bytes of a table file make a whole table (the table layer asks SQLite).
using WholeTableCheck = std::function<bool(const std::vector<unsigned char>& bytes)>;

// What keeps this program from playing back the hot journal beside the table file, with what to
// do; empty when there is no hot journal or it may be played back. A journal is played back, or
// the user sent to put a file a link in its place leads to there, only when it holds this
// table's journal: that of the table's last write by its page size and the table's first page,
// and, with `whole`, one that played back leaves the table whole.
std::string UnplayableJournalText(const std::string& tableFile, const WholeTableCheck& whole = {});

// The text for a hot journal that stayed although this program may play it back (another
// program has the table open).
std::string JournalNotPlayedBackText(const std::string& tableFile);

// Why the table file is not to be copied: a hot journal beside it (a killed write left the table
// half written), with what keeps this program from playing it back or that it stayed; empty when
// there is none.
std::string HalfWrittenTableText(const std::string& tableFile);

} // namespace qvos
