/*
 * Starts programs from an argument vector with posix_spawn, first resolving the name against the
 * programs' folder and then $PATH, and wraps each child in a Process that reaps it by its own pid.
 * Command lines convert to and from text with a quoting that doubles inner double quotes.
 * StartProcess hands the node locks this program holds to the child as descriptors from 3 up and
 * names them in two environment variables. Documents open through a replaceable opener; the
 * default runs xdg-open and may pass a still-running opener to the installed end watch. Three
 * mutex-guarded globals hold the opener, the search folder and the end watch; each is copied under
 * its lock and used outside it.
 */
#include "platform/os/process.h"

#include "platform/os/folders.h"
#include "platform/os/node_lock.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvos
{

namespace
{

bool NeedsQuotes(std::string_view s)
{
    // Empty text needs quotes too: written bare it would vanish, and SplitCommandLine would lose
    // the argument.
    return s.empty() || s.find_first_of(" \t\"") != std::string_view::npos;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {
    };
    // stat follows links, so a link to an executable regular file counts, while a folder with its
    // x bit set does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file of `dir` whose name equals `name` without regard to case; an exact match wins.
std::string FindNoCase(const std::string& dir, std::string_view name)
{
    if (dir.empty())
        return {};
    const std::string exact = JoinPath(dir, name);
    if (IsExecutableFile(exact))
        return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return {};
    std::vector<std::string> hits;
    while (const dirent* e = ::readdir(d))
        if (qvos::EqualNoCase(e->d_name, name))
            hits.push_back(JoinPath(dir, e->d_name));
    ::closedir(d);
    // readdir order is unspecified, so sorting makes the pick among case variants repeatable; by
    // byte order "Tool" comes before "tool".
    std::sort(hits.begin(), hits.end());
    for (const std::string& h : hits)
        if (IsExecutableFile(h))
            return h;
    return {};
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // -1 where the kernel has no pidfd_open; Wait then polls by sleeping.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

std::mutex g_openerMutex;
DocumentOpener g_opener;

std::mutex g_searchDirMutex;
std::string g_searchDir;

std::mutex g_endWatchMutex;
ProcessEndWatch g_endWatch;

bool DefaultOpenDocument(const std::string& path, std::function<void()> lateFailure)
{
    std::error_code ec;
    // An absolute path can never be taken for an option of the opener.
    const std::string full = std::filesystem::absolute(path, ec).string();
    if (ec || !std::filesystem::exists(full, ec))
        return false;
    // The viewer may outlive this program: it must not keep this program's node locked.
    auto opener = StartProcess({"xdg-open", full}, false);
    if (!opener)
        return false;
    // Taken after the spawn, so the lateFailure window counts from the opener's start.
    const auto started = std::chrono::steady_clock::now();
    ProcessEndWatch watch;
    {
        std::lock_guard<std::mutex> lock(g_endWatchMutex);
        watch = g_endWatch;
    }
    // xdg-open ends once the viewer is started (or none could be), unless it runs the viewer
    // itself; then the document is open and the viewer is left to run.
    if (opener->Wait(watch ? kOpenerShortWait : kOpenerLimit))
        return opener->ExitCode() == 0;
    if (watch)
        watch(std::move(opener), [started, lateFailure = std::move(lateFailure)](Process& p) {
            // A failure within the limit is the opener's own (it found nothing to start);
            // a later end is that of a viewer the user has seen.
            if (p.ExitCode() != 0 && lateFailure &&
                std::chrono::steady_clock::now() - started < kOpenerLimit)
                lateFailure();
        });
    // Without a watch, an opener still running after kOpenerLimit counts as open; its Process is
    // destroyed here, which leaves it running and reaps it later on a detached thread.
    return true;
}

} // namespace

// Always wraps in quotes, needed or not; for example, a"b becomes "a""b".
std::string QuoteArgument(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string BuildCommandLine(std::string_view program, const std::vector<CommandArg>& args)
{
    // For example, program "my tool" with arguments x and an empty one gives "my tool" x "".
    std::string line = NeedsQuotes(program) ? QuoteArgument(program) : std::string(program);
    for (const CommandArg& a : args) {
        line += ' ';
        line += (a.quoted || NeedsQuotes(a.text)) ? QuoteArgument(a.text) : a.text;
    }
    return line;
}

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        // For example, "a""b" c gives a"b and c: the first quote opens, the inner pair yields one
        // quote, the next quote closes and the blank ends the argument. An unclosed quote runs to
        // the line's end.
        for (; i < n; ++i) {
            const char c = line[i];
            if (c == '"') {
                // A pair only counts as a literal quote inside quotes; outside, it opens and at
                // once closes a stretch, giving an empty argument.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else {
                arg += c;
            }
        }
        // Pushed even when empty, which is how a quoted empty argument ("") survives.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string ResolveProgram(std::string_view name, const std::string& dir)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        return IsExecutableFile(path) ? path : std::string();
    }
    std::string_view base = name;
    // The size must exceed 4, so a name that is just ".exe" is kept whole. "Tool.EXE" becomes
    // "Tool".
    if (base.size() > 4 && qvos::EqualNoCase(base.substr(base.size() - 4), ".exe"))
        base.remove_suffix(4);
    // Only the folder search ignores case; the $PATH search below uses the name exactly.
    if (std::string hit = FindNoCase(dir.empty() ? ProgramSearchDir() : dir, base); !hit.empty())
        return hit;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // Empty $PATH entries are skipped rather than taken as the current folder.
        if (part.empty())
            continue;
        const std::string candidate = JoinPath(part, base);
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

std::string ProgramSearchDir()
{
    {
        std::lock_guard<std::mutex> lock(g_searchDirMutex);
        if (!g_searchDir.empty())
            return g_searchDir;
    }
    return ProgramDir();
}

void SetProgramDirForTesting(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_searchDirMutex);
    // An empty text leaves g_searchDir empty, so ProgramSearchDir falls back to ProgramDir().
    g_searchDir = StripTrailingSeparators(dir);
}

struct Process::Impl {
    pid_t pid = -1;
    int pidfd = -1;
    bool ended = false;
    int status = 0;

    // Collects the child's status if it has ended; never blocks.
    bool Reap()
    {
        if (ended)
            return true;
        int st = 0;
        pid_t r;
        do
            r = ::waitpid(pid, &st, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == pid) {
            ended = true;
            status = st;
        } else if (r < 0 && errno == ECHILD) {
            // Someone else reaped it: it has ended, its code is unknown.
            ended = true;
            status = -1;
        }
        return ended;
    }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process()
{
    if (!impl_)
        return;
    // The pidfd is closed whether or not the child has ended; only the reaping is deferred.
    if (impl_->pidfd >= 0)
        ::close(impl_->pidfd);
    if (!impl_->Reap()) {
        // Nobody waits for it any more: reap it by its own pid when it ends, so no zombie is
        // left and no other child's status is taken.
        const pid_t pid = impl_->pid;
        std::thread([pid] {
            int st;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

pid_t Process::pid() const
{
    return impl_->pid;
}

int Process::pidfd() const
{
    return impl_->pidfd;
}

bool Process::Wait(std::optional<std::chrono::milliseconds> limit)
{
    if (impl_->Reap())
        return true;
    // With no limit, waitpid blocks; any failure other than EINTR still counts as ended, with
    // status -1.
    if (!limit) {
        int st = 0;
        pid_t r;
        do
            r = ::waitpid(impl_->pid, &st, 0);
        while (r < 0 && errno == EINTR);
        impl_->ended = true;
        impl_->status = r == impl_->pid ? st : -1;
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + *limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (impl_->pidfd >= 0) {
            pollfd p{impl_->pidfd, POLLIN, 0};
            // Clamped at 0, because a negative timeout would make poll wait forever.
            const int ms = static_cast<int>(std::max<long long>(0, left.count()));
            // On a real poll error, one last non-blocking reap decides the answer.
            if (::poll(&p, 1, ms) < 0 && errno != EINTR)
                return impl_->Reap();
        } else {
            // Without a pidfd, polls every 5 ms; the min keeps the last sleep from passing the
            // deadline.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
        if (impl_->Reap())
            return true;
        // Checked after the reap, so a child that ended just at the deadline is still reported as
        // ended.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool Process::Running()
{
    return !impl_->Reap();
}

std::optional<int> Process::ExitCode()
{
    // Status -1 is tested first, since its bits would otherwise decode as an exit or a signal.
    if (!impl_->Reap() || impl_->status == -1 || !WIFEXITED(impl_->status))
        return std::nullopt;
    return WEXITSTATUS(impl_->status);
}

std::optional<int> Process::TermSignal()
{
    if (!impl_->Reap() || impl_->status == -1 || !WIFSIGNALED(impl_->status))
        return std::nullopt;
    return WTERMSIG(impl_->status);
}

bool Process::Kill(int signal)
{
    // Once reaped, the pid may belong to another process, so no signal is sent.
    if (impl_->Reap())
        return false;
    return ::kill(impl_->pid, signal) == 0;
}

std::unique_ptr<Process> StartProcess(const std::vector<std::string>& argv, bool handNodeLocks)
{
    if (argv.empty())
        return nullptr;
    const std::string program = ResolveProgram(argv[0]);
    if (program.empty())
        return nullptr;
    std::vector<char*> cargs;
    cargs.reserve(argv.size() + 1);
    // The child's argv[0] is the resolved path, not the name the caller gave.
    cargs.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < argv.size(); ++i)
        cargs.push_back(const_cast<char*>(argv[i].c_str()));
    cargs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The node locks this program holds go to the child as descriptors 3, 4, ...: a tool
    // started on the program's own node works under its lock. Copies above the range keep
    // the moves from overwriting one another. A lock held for reading is named apart: the
    // child may read that node, never change it.
    const auto locks =
        handNodeLocks ? detail::HeldNodeLocks() : std::vector<detail::HeldNodeLock>{};
    std::vector<int> copies;
    std::string lockNames;
    std::string readLockNames;
    for (std::size_t i = 0; i < locks.size(); ++i) {
        // The copies are placed at or above 3 + lock count, above every target, so no dup2
        // overwrites a copy not yet moved. For example, two locks give copies at 5 or higher and
        // targets 3 and 4.
        const int copy = ::fcntl(locks[i].fd, F_DUPFD_CLOEXEC, 3 + static_cast<int>(locks.size()));
        if (copy < 0)
            continue;
        // Targets count the successful copies, not the locks, so they stay dense when a copy
        // fails.
        const int target = 3 + static_cast<int>(copies.size());
        copies.push_back(copy);
        posix_spawn_file_actions_adddup2(&actions, copy, target);
        (locks[i].shared ? readLockNames : lockNames) +=
            std::to_string(target) + ":" + locks[i].folder + "\n";
    }
    // Closing starts just past the last handed lock.
    const int firstClosed = 3 + static_cast<int>(copies.size());
    // Descriptors of libraries that forgot O_CLOEXEC are not handed on either.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
#endif
    // The environment with the handed-on locks named, or without the name when none are.
    std::vector<std::string> envText;
    // Inherited variables of both names are dropped, so the child never sees lock names this
    // program got from its own parent.
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with(std::string(detail::kNodeLocksVariable) + "=") ||
            std::string_view(*e).starts_with(std::string(detail::kNodeReadLocksVariable) + "="))
            continue;
        envText.emplace_back(*e);
    }
    if (!lockNames.empty())
        envText.push_back(std::string(detail::kNodeLocksVariable) + "=" + lockNames);
    if (!readLockNames.empty())
        envText.push_back(std::string(detail::kNodeReadLocksVariable) + "=" + readLockNames);
    std::vector<char*> envp;
    envp.reserve(envText.size() + 1);
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child starts with default signal handling and nothing blocked, whatever the
    // spawning thread had.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, cargs.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child already holds its dup2'ed descriptors (dup2 clears close-on-exec), so the parent's
    // copies go whether or not the spawn succeeded.
    for (const int copy : copies)
        ::close(copy);
    // posix_spawn reports failure through its return value, not errno.
    if (rc != 0)
        return nullptr;
    auto impl = std::make_unique<Process::Impl>();
    impl->pid = pid;
    impl->pidfd = OpenPidFd(pid);
    return std::make_unique<Process>(std::move(impl));
}

std::unique_ptr<Process> StartCommandLine(std::string_view commandLine)
{
    // Hands on the node locks, as StartProcess does by default.
    return StartProcess(SplitCommandLine(commandLine));
}

bool OpenDocument(const std::string& path, std::function<void()> lateFailure)
{
    DocumentOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        opener = g_opener;
    }
    // An installed opener is given no lateFailure; only the default can report a late failure.
    return opener ? opener(path) : DefaultOpenDocument(path, std::move(lateFailure));
}

std::string NoOpenerText(const std::string& what, const std::string& program,
                         const std::string& setup)
{
    return what + " cannot be shown: no " + program + " is set up to open it. Install a " +
           program + ", or choose the default one with \"" + setup + "\".";
}

void SetProcessEndWatch(ProcessEndWatch watch)
{
    std::lock_guard<std::mutex> lock(g_endWatchMutex);
    // A call already in progress keeps the watch it copied.
    g_endWatch = std::move(watch);
}

void SetDocumentOpener(DocumentOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerMutex);
    // As with the watch, a running OpenDocument keeps the opener it copied.
    g_opener = std::move(opener);
}

} // namespace qvos
