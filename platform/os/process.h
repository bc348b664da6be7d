// Processes: the suite's command-line text, starting programs, waiting and exit codes, and
// opening documents.
//
// A command line is built by BuildCommandLine and split by SplitCommandLine; programs are
// started with posix_spawn and an argument vector, never through a shell. A program named
// "x.exe" is the deliverable "x" in the programs' folder, found without regard to case.
// Children inherit the current folder and environment and no descriptors beyond 0, 1, 2.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qvos
{

// One argument of a command line; `quoted` forces double quotes (a folder always has them).
struct CommandArg {
    std::string text;
    bool quoted = false;
    CommandArg(std::string t, bool q = false) : text(std::move(t)), quoted(q) {}
    CommandArg(const char* t, bool q = false) : text(t), quoted(q) {}
};

// The argument in double quotes with inner double quotes doubled ("a""b").
std::string QuoteArgument(std::string_view text);
// Program, then each argument after one blank. An argument is written in quotes when asked,
// or when it is empty or holds a blank, tab or double quote; so is the program.
std::string BuildCommandLine(std::string_view program, const std::vector<CommandArg>& args);
// Splits a command line into arguments (the program first): blanks and tabs separate
// outside quotes, a double quote opens or closes a quoted stretch, and "" inside quotes is
// one double quote. Round-trips BuildCommandLine; bytes beyond ASCII pass unchanged.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Finds the program to start: a name with a '/' is taken as it stands; otherwise a trailing
// ".exe" (any case) is dropped and the name is looked up without regard to case in `dir`
// (default: ProgramSearchDir()), then on $PATH. Empty when not found.
std::string ResolveProgram(std::string_view name, const std::string& dir = {});

// The folder where the suite's programs are looked for: the programs' folder, unless a test
// named another one.
std::string ProgramSearchDir();
// Tests: programs are looked for in `dir` (stand-ins under the programs' names) instead of the
// programs' folder; an empty text returns to the programs' folder.
void SetProgramDirForTesting(const std::string& dir);

// A started child. Destroying it without waiting leaves the child running; it is reaped by
// its pid when it ends.
class Process
{
  public:
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const;
    // A descriptor that becomes readable when the child ends, for an event loop that waits
    // for it (-1 where the system gives none). It stays the Process's.
    int pidfd() const;
    // Waits for the end; with a limit returns false when the child still runs after it.
    bool Wait(std::optional<std::chrono::milliseconds> limit = {});
    bool Running();
    // The exit code once ended normally; nothing while running or when killed by a signal.
    std::optional<int> ExitCode();
    // The signal that ended it, once ended by one.
    std::optional<int> TermSignal();
    // Sends a signal (SIGTERM by default); false when it has already ended.
    bool Kill(int signal = 15);

    struct Impl;
    explicit Process(std::unique_ptr<Impl> impl);

  private:
    std::unique_ptr<Impl> impl_;
};

// Starts argv[0] (resolved by ResolveProgram) with the given arguments. Nothing when the
// program is not found or cannot be started. The node locks this program holds go to the
// child unless handNodeLocks is false (a program that is no tool of the suite).
std::unique_ptr<Process> StartProcess(const std::vector<std::string>& argv,
                                      bool handNodeLocks = true);
// Splits the command line and starts it.
std::unique_ptr<Process> StartCommandLine(std::string_view commandLine);

// Opens a document with the desktop's program for its type (never runs the document itself).
// Returns false when nothing could open it. The default opener runs "xdg-open <absolute path>"
// and learns from its exit code whether a viewer was started. xdg-open ends
// once the desktop has started the viewer, but may run the viewer itself and then lasts as
// long as the viewer: it is waited for kOpenerShortWait when an end watch is installed (a
// window's event loop must not stall), else for kOpenerLimit. Still running then, the
// document is taken as open; should the opener yet fail before kOpenerLimit has passed since
// its start, `lateFailure` runs (on the watch's thread, the GUI thread in the programs).
bool OpenDocument(const std::string& path, std::function<void()> lateFailure = {});
// What the user is told when nothing could open a document: "<what> cannot be shown: no
// <program> is set up to open it. Install a <program>, or choose the default one with
// "<setup>"." (setup: the command that makes an installed program the desktop's default).
std::string NoOpenerText(const std::string& what, const std::string& program,
                         const std::string& setup);
using DocumentOpener = std::function<bool(const std::string& path)>;
// Replaces the opener (tests, headless runs); an empty function restores the default.
void SetDocumentOpener(DocumentOpener opener);

constexpr std::chrono::milliseconds kOpenerShortWait{500};
constexpr std::chrono::milliseconds kOpenerLimit{10000};

// Watches a started child for its end and runs `ended` once it has ended (the child's status
// is then known). The GUI side installs one that watches in its event loop.
using ProcessEndWatch =
    std::function<void(std::unique_ptr<Process> child, std::function<void(Process&)> ended)>;
// An empty function removes the watch: the opener is then waited for to kOpenerLimit.
void SetProcessEndWatch(ProcessEndWatch watch);

} // namespace qvos
