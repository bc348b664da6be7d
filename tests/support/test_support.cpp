/*
 * Implements the test helpers: a per-process temporary root stored once by the test main through
 * SetTempRoot, file and message-log access, a locale switch, and process-level guards. MakeTempDir
 * and SetCommaLocale build on g_root, so they need SetTempRoot to have run first. RunWithin runs a
 * body in a forked child that sends its text back through a pipe and is ended by SIGALRM at the
 * limit. FileSizeLimit and PipeWatch are scoped guards whose destructors undo their effect;
 * PipeWatch shares a mutex-guarded State with a background thread.
 */
#include "tests/support/test_support.h"

#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvtest
{

namespace
{
std::string g_root;
// Pre-incremented in MakeTempDir, so the first call with "d" gives <root>/d-1 and the next d-2;
// numbers never repeat within a process, even across hints.
int g_counter = 0;
} // namespace

void SetTempRoot(const std::string& root)
{
    g_root = root;
}

const std::string& TempRoot()
{
    return g_root;
}

std::string MakeTempDir(const std::string& hint)
{
    fs::path p = fs::path(g_root) / (hint + "-" + std::to_string(++g_counter));
    fs::create_directories(p);
    return p.string();
}

std::vector<std::string> MessageLogLines()
{
    std::vector<std::string> lines;
    const char* log = std::getenv("QUORVEL_MESSAGE_LOG");
    if (!log)
        return lines;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void ClearMessageLog()
{
    const char* log = std::getenv("QUORVEL_MESSAGE_LOG");
    if (log)
        std::ofstream(log, std::ios::trunc);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives no characters, so the result is the empty string.
    ss << in.rdbuf();
    return ss.str();
}

std::string BinDir()
{
    const char* dir = std::getenv("QV_BIN_DIR");
    return dir ? dir : "";
}

bool SetCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    // Compiled once per test process into its temporary root.
    const std::string dir = g_root + "/locale";
    // A locale already compiled under the root is reused, so localedef runs once per process while
    // it succeeds.
    if (!fs::exists(dir + "/de_DE.UTF-8")) {
        fs::create_directories(dir);
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return false;
    }
    // LOCPATH makes setlocale search the temporary folder, so the name resolves to the compiled
    // locale.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // SIGXFSZ is ignored so an over-long write fails with EFBIG instead of ending the process; the
    // old handler is kept for the destructor.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    // Only the soft limit changes; the hard limit is kept from old_.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string RunWithin(std::chrono::seconds limit, const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "cannot make a pipe for the child";
    // The body runs only in the child, so nothing it changes in memory reaches the parent; only
    // its returned text comes back through the pipe.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "cannot fork";
    }
    if (child == 0) {
        ::close(fds[0]);
        // SIGALRM's default ends the child when the body is still waiting at the limit.
        ::alarm(static_cast<unsigned>(limit.count()));
#if !defined(__SANITIZE_ADDRESS__)
        // A body that reads a device without end fails on memory before it takes the machine's
        // (the sanitizer's shadow memory needs more address space than this).
        const rlimit cap{rlim_t{4} << 30, rlim_t{4} << 30};
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("the body raised: ") + e.what();
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    // Reads until end of file, which comes once the child exits or is killed and its write end
    // closes; EINTR retries, and any other error keeps what was read so far.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by its own alarm reports the timeout, e.g. a limit of 5 gives "did not finish
    // within 5 s"; any other signal is named by its number.
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM
                   ? "did not finish within " + std::to_string(limit.count()) + " s"
                   : "the child ended by signal " + std::to_string(WTERMSIG(status));
    return text;
}

void PutNotPlainFile(const std::string& path, bool link)
{
    std::error_code ec;
    fs::remove(path, ec);
    if (link)
        fs::create_symlink("/dev/zero", path);
    else if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the pipe " + path);
}

struct PipeWatch::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool letGo = false;
    bool writers = false;
    int reader = -1; // a watch of writers' reader, from the limit on

    // Takes what came into the pipe (under the mutex).
    void Drain()
    {
        char bytes[4096];
        // Non-blocking reads until the pipe is empty; any byte read sets letGo. With reader below
        // 0 nothing is read.
        while (reader >= 0 && ::read(reader, bytes, sizeof bytes) > 0)
            letGo = true;
    }
};

PipeWatch::PipeWatch(std::string path, std::chrono::seconds limit, Waiter waiter)
    : state_(std::make_shared<State>())
{
    state_->writers = waiter == Waiter::kWriter;
    thread_ = std::thread([state = state_, path = std::move(path), limit] {
        std::unique_lock lock(state->mutex);
        // If the destructor sets done within the limit, the thread returns without opening the
        // pipe, so a reader or writer that never waits costs no time.
        if (state->ended.wait_for(lock, limit, [&] { return state->done; }))
            return;
        if (state->writers) {
            // Held open to the end, so that a writer let go never writes into a pipe without a
            // reader (which would end this process).
            state->reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            do
                state->Drain();
            while (!state->ended.wait_for(lock, std::chrono::milliseconds(20),
                                          [&] { return state->done; }));
            if (state->reader >= 0)
                ::close(state->reader);
            return;
        }
        // Opened and closed again: a reader waiting in its open or its read gets an end of file.
        // Opening without waiting succeeds only while a reader has the pipe open; a reader that
        // comes later (a program still starting) is let go at a later round.
        do {
            // A non-blocking open for writing fails while no reader has the pipe open, so a
            // success means a reader was there to be let go.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                state->letGo = true;
                ::close(writer);
            }
        } while (!state->ended.wait_for(lock, std::chrono::milliseconds(20),
                                        [&] { return state->done; }));
    });
}

bool PipeWatch::LetAReaderGo() const
{
    std::lock_guard lock(state_->mutex);
    // Always false for a watch of writers, whose letGo records bytes written instead.
    return state_->letGo && !state_->writers;
}

bool PipeWatch::LetAWriterGo() const
{
    std::lock_guard lock(state_->mutex);
    // Drains first, so bytes written since the thread's last round count now.
    state_->Drain();
    return state_->letGo && state_->writers;
}

PipeWatch::~PipeWatch()
{
    {
        std::lock_guard lock(state_->mutex);
        // done is set under the mutex before the notify, so the thread's wait predicate sees it in
        // whichever wait it is; join then waits for its descriptor to close.
        state_->done = true;
    }
    state_->ended.notify_all();
    thread_.join();
}

int EndedUncollected(pid_t child)
{
    // 6000 rounds of 10 ms make the 60 s limit.
    for (int i = 0; i < 6000; ++i) {
        siginfo_t info{};
        // WNOWAIT leaves the child waitable, so it stays a zombie; with WNOHANG a running child
        // leaves si_pid at the 0 it was cleared to.
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return -1;
        // An end by a signal gives -1, the same as a timeout.
        if (info.si_pid == child)
            return info.si_code == CLD_EXITED ? info.si_status : -1;
        ::usleep(10000);
    }
    return -1;
}

} // namespace qvtest
