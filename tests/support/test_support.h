// Helpers for tests: the temporary folders the test main set up, and the message log.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace qvtest
{

// Root of this test process's temporary folders (removed at exit).
const std::string& TempRoot();
// A new empty folder below TempRoot().
std::string MakeTempDir(const std::string& hint = "d");
// Lines of the message log ($QUORVEL_MESSAGE_LOG), each "kind<TAB>caption<TAB>text".
std::vector<std::string> MessageLogLines();
// Empties the message log.
void ClearMessageLog();
// Writes a file with the given bytes.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);
// Folder of the built programs (<build>/bin).
std::string BinDir();
// Asks done every few milliseconds until it holds (true) or the limit passes (false): for
// what another process does, which no event of this one announces.
bool PollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs `body` in a forked child and returns the text it returned (by convention empty for
// success), or a text that says the body did not finish within the limit (the child is then
// ended): for a call that must never wait but would wait for good if it did, so that the test
// fails instead of holding the suite.
std::string RunWithin(std::chrono::seconds limit, const std::function<std::string()>& body);
// What the readers of a node's file are tried with in its place: a pipe (a reader that opens it
// waits for a writer) and a link to a device (/dev/zero, read without end).
struct NotPlainFile {
    const char* what;
    bool link;
};
inline constexpr NotPlainFile kNotPlainFiles[] = {{"a pipe", false}, {"a link to /dev/zero", true}};
// Puts it in the place of `path`, after removing what stood there.
void PutNotPlainFile(const std::string& path, bool link);
// While it lives, a reader that waits on the pipe at `path` (in this process or in a program the
// test started) is let go from the limit on: the pipe gets a writer that ends at once, so the
// reader reads an end of file. For a test of a reader that must never wait, so that a reader that
// waits fails the test instead of holding it. A reader that never waits costs no time.
// A watch of writers lets a writer that waits on the pipe go the same way: from the limit on the
// pipe has a reader that takes whatever comes.
class PipeWatch
{
  public:
    enum class Waiter { kReader, kWriter };
    PipeWatch(std::string path, std::chrono::seconds limit, Waiter waiter = Waiter::kReader);
    ~PipeWatch();
    // Whether a reader was found waiting on the pipe and let go (for a pipe only: a device opens
    // for writing at any time).
    bool LetAReaderGo() const;
    // Whether a writer wrote into the pipe after the limit (a watch of writers).
    bool LetAWriterGo() const;
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};
// Sets LC_NUMERIC to a German locale (decimal comma), compiled into a temporary folder when
// the system has none; false when no such locale can be had here.
bool SetCommaLocale();

// Keeps every write of this process below `bytes` while it lives: a longer write fails with
// EFBIG instead of raising SIGXFSZ (a write that fails half way, whoever runs the test).
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Waits (up to 60 s) for the child to end and leaves it uncollected, as a zombie its parent has
// not waited for: its exit code, or -1 when it did not end within the limit or by an exit.
int EndedUncollected(pid_t child);

} // namespace qvtest
