/*
 * Forks helper processes for tests. NodeHeldElsewhere's child takes or reads the node, reports
 * over the ready pipe whether it holds it, then blocks on the release pipe. The destructor closes
 * the test's end of that pipe, so the child's read returns and the child exits, and then reaps it.
 * LeaveHotJournal's child starts a transaction, spills its pages into the table file and exits
 * without committing. The parent then checks that a non-empty journal was left.
 */
#include "foundation/dbtables/testing/node_holder.h"

#include "foundation/dbtables/node_change.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvdbtest
{

NodeHeldElsewhere::NodeHeldElsewhere(const std::string& folder, Kind kind)
{
    int ready[2];
    int release[2];
    // Close-on-exec: the programs the test starts must not keep the holder waiting.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    // On failure pid_ stays negative and release_ stays -1, so the destructor does nothing.
    pid_ = ::fork();
    if (pid_ < 0) {
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        return;
    }
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        std::string message;
        std::string notice;
        qvos::NodeHold hold = kind == Kind::kReading ? qvdb::ReadNode(folder, &message, &notice)
                                                     : qvdb::TakeNode(folder, &message, &notice);
        char c = hold.Held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        // Holds until the test closes its end.
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 'n';
    // If the child exits before reporting, the read returns 0 and held_ stays false.
    held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
}

NodeHeldElsewhere::~NodeHeldElsewhere()
{
    // Closing the last write end gives the child end-of-file, which releases the hold.
    if (release_ >= 0)
        ::close(release_);
    if (pid_ > 0)
        ::waitpid(pid_, nullptr, 0);
}

bool LeaveHotJournal(const std::string& tableFile, const std::string& sql)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(tableFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, ("BEGIN; " + sql).c_str(), nullptr, nullptr, nullptr);
        // The changed pages go into the file before the commit, as a large write's do.
        sqlite3_exec(db, "PRAGMA cache_spill=1", nullptr, nullptr, nullptr);
        // Writes the dirty pages into the table file while the transaction is open. The journal is
        // written first, so the `_exit` below leaves it hot.
        sqlite3_db_cacheflush(db);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    struct stat st {
    };
    return ::stat((tableFile + "-journal").c_str(), &st) == 0 && st.st_size > 0;
}

} // namespace qvdbtest
