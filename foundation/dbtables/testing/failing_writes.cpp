/*
 * Puts a file layer in front of SQLite's default one while a FailingWrites object lives, so tests
 * can make the commit into one table file fail or end the process there. The constructor copies
 * the current default layer, replaces its open, delete, access and full-path calls, and registers
 * the copy as the new default. Open marks a file as watched when it is a main database file whose
 * path ends with the chosen name. Every file call then goes to the inner layer's record, except
 * that writes and truncates of watched files are refused while armed. All calls share one global
 * State, so only one layer can exist at a time, and it must exist before the connections it should
 * see are opened.
 */
#include "foundation/dbtables/testing/failing_writes.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qvdbtest
{

namespace
{

// Read by every file call through g_state; the flags are atomics so a test can flip them while
// files are open.
struct State {
    sqlite3_vfs* inner = nullptr;
    sqlite3_vfs shim{};
    std::string name;
    std::atomic<bool> armed{false};
    std::atomic<int> refused{0};
    std::atomic<FailingWrites::Death> death{FailingWrites::Death::kNever};
};
// Set only while a FailingWrites lives; the constructor throws if it is already set.
std::unique_ptr<State> g_state;

// Our file record, followed in the same allocation by the inner layer's record.
struct ShimFile {
    // Must stay the first member, so SQLite's sqlite3_file pointer can be cast straight to
    // ShimFile.
    sqlite3_file base;
    bool watched;
    bool written;
    // The inner record starts right after ShimFile; the shim's szOsFile reserves room for both in
    // one allocation.
    sqlite3_file* Inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
ShimFile* Shim(sqlite3_file* f)
{
    return reinterpret_cast<ShimFile*>(f);
}

int Close(sqlite3_file* f)
{
    sqlite3_file* in = Shim(f)->Inner();
    const int rc = in->pMethods ? in->pMethods->xClose(in) : SQLITE_OK;
    // The inner file is closed first, then the process ends. `written` is also set by a refused
    // write, so a failed commit dies here too.
    if (Shim(f)->written && g_state->death == FailingWrites::Death::kAfterCommit)
        ::_exit(kDiedExitCode);
    return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xRead(in, buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    // Checked before anything reaches the inner layer, so none of the commit's pages land in the
    // table file and its journal stays hot.
    if (Shim(f)->watched && g_state->death == FailingWrites::Death::kAtCommit)
        ::_exit(kDiedExitCode);
    if (Shim(f)->watched)
        Shim(f)->written = true;
    if (Shim(f)->watched && g_state->armed) {
        ++g_state->refused;
        // The caller sees an I/O error for this write, and the table file is left unchanged.
        return SQLITE_IOERR_WRITE;
    }
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xWrite(in, buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    // A refused truncate is counted but does not set `written`.
    if (Shim(f)->watched && g_state->armed) {
        ++g_state->refused;
        return SQLITE_IOERR_TRUNCATE;
    }
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xTruncate(in, size);
}
int Sync(sqlite3_file* f, int flags)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xSync(in, flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xFileSize(in, size);
}
int Lock(sqlite3_file* f, int level)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xLock(in, level);
}
int Unlock(sqlite3_file* f, int level)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xUnlock(in, level);
}
int CheckReservedLock(sqlite3_file* f, int* out)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xCheckReservedLock(in, out);
}
int FileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xFileControl(in, op, arg);
}
int SectorSize(sqlite3_file* f)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xSectorSize(in);
}
int DeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* in = Shim(f)->Inner();
    return in->pMethods->xDeviceCharacteristics(in);
}

// Version 1: no shared memory (the tables keep a rollback journal) and no memory mapping.
const sqlite3_io_methods kMethods = {
    1,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    nullptr, // xShmMap
    nullptr, // xShmLock
    nullptr, // xShmBarrier
    nullptr, // xShmUnmap
    nullptr, // xFetch
    nullptr, // xUnfetch
};

// Matches only a whole last path component: name "uv_srt.db" matches "uv_srt.db" and
// "/a/uv_srt.db", but not "/a/xuv_srt.db".
bool EndsWith(const char* path, const std::string& name)
{
    const std::size_t n = std::strlen(path);
    return n >= name.size() && std::memcmp(path + n - name.size(), name.data(), name.size()) == 0 &&
           (n == name.size() || path[n - name.size() - 1] == '/');
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    ShimFile* s = Shim(f);
    s->base.pMethods = nullptr;
    // Journals and temporary files are opened without SQLITE_OPEN_MAIN_DB, so their writes always
    // pass. A null name means a temporary file.
    s->watched = name && (flags & SQLITE_OPEN_MAIN_DB) && EndsWith(name, g_state->name);
    s->written = false;
    sqlite3_file* in = s->Inner();
    in->pMethods = nullptr;
    const int rc = g_state->inner->xOpen(g_state->inner, name, in, flags, outFlags);
    // Our methods are installed only when the inner layer really opened the file, so SQLite never
    // calls our Close on a failed open.
    if (rc == SQLITE_OK && in->pMethods)
        s->base.pMethods = &kMethods;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_state->inner->xDelete(g_state->inner, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_state->inner->xAccess(g_state->inner, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_state->inner->xFullPathname(g_state->inner, name, n, out);
}

} // namespace

FailingWrites::FailingWrites(std::string tableFileName)
{
    if (g_state)
        throw std::logic_error("one failing file layer at a time");
    // sqlite3_vfs_find below needs the library initialized.
    sqlite3_initialize();
    auto st = std::make_unique<State>();
    // A null name returns the current default layer.
    st->inner = sqlite3_vfs_find(nullptr);
    st->name = std::move(tableFileName);
    // The rest of the inner layer's calls (time, randomness, libraries) ignore the layer
    // they are called through.
    st->shim = *st->inner;
    st->shim.pNext = nullptr;
    st->shim.zName = "qv-failing-writes";
    // Makes SQLite allocate a ShimFile plus the inner record for each open file.
    st->shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + st->inner->szOsFile;
    st->shim.xOpen = Open;
    st->shim.xDelete = Delete;
    st->shim.xAccess = Access;
    st->shim.xFullPathname = FullPathname;
    g_state = std::move(st);
    sqlite3_vfs_register(&g_state->shim, 1);
}

FailingWrites::~FailingWrites()
{
    sqlite3_vfs_unregister(&g_state->shim);
    // Registering the inner layer again with makeDflt=1 makes it the default once more.
    sqlite3_vfs_register(g_state->inner, 1);
    g_state.reset();
}

void FailingWrites::Arm(bool on)
{
    g_state->armed = on;
}

int FailingWrites::Refused() const
{
    return g_state->refused;
}

void FailingWrites::DieAt(Death when)
{
    g_state->death = when;
}

bool DiesAt(const std::string& tableFileName, FailingWrites::Death when,
            const std::function<void()>& work)
{
    // The layer is built in the child, so the parent's default file layer and its connections are
    // untouched.
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        try {
            FailingWrites layer(tableFileName);
            layer.DieAt(when);
            // An exception from `work` is swallowed, and the child exits 0, so the parent reports
            // false.
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return false;
    // Only exit code kDiedExitCode counts: a child that exits 0 or is killed by a signal gives
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == kDiedExitCode;
}

} // namespace qvdbtest
