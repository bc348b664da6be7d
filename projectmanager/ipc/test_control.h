// The test control of the suite's programs: a test drives a real program's main window from
// another process as a user would, and reads back what the user would see.
//
// A program answers only when the environment variable QV_TEST_CONTROL names a file; that
// name is also the base of the files an action writes (<file>.txt, <file>.png). Without it
// the two messages below reach the program's own dispatch, which ignores them.
//
// The test sends or posts kTestQuery or kTestAction to the main window with the code in
// wParam and its argument in lParam, and gets the handler's answer (-1 for a code the program
// does not answer). Queries only read; actions press buttons and may open boxes.
//
// For a program: the module session holds the control (TCModuleSession::TestControl) and
// answers these messages before the program's dispatch sees anything; the main window
// registers one handler per code it answers with Query() and Action(). A program that needs
// a code not listed here adds it to the tables below, so every code has one name for the
// program and its tests.
#pragma once

#include "platform/os/transport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

constexpr std::uint32_t kTestQuery = 0x9300;
constexpr std::uint32_t kTestAction = 0x9301;

// What a test may ask; the argument is in lParam where a code takes one.
enum TCTestQuery : std::uint32_t {
    tqState = 0,        // the window's state bits (nazli2: 1 << TState; fenno2: TFennoRunFlag)
    tqXMax = 1,         // nazli2: the x resolution track bar's maximum,
    tqXPos = 2,         // position
    tqXEnabled = 3,     // and whether it can be moved
    tqZMax = 4,         // nazli2: the z resolution track bar's maximum,
    tqZPos = 5,         // position
    tqZEnabled = 6,     // and whether it can be moved
    tqXRR = 7,          // nazli2: the ray resolution in x, in millionths of a metre
    tqZRR = 8,          // nazli2: the same in z
    tqJobs = 9,         // nazli2: rows of the job list
    tqCC = 10,          // nazli2: the CC of row <arg> in thousandths, -1 for a row without one
    tqPage = 11,        // the page shown
    tqProgress = 12,    // the progress bar's value
    tqProgressMax = 13, // and maximum
    tqChecked = 14,     // nazli2: 1 when row <arg> is checked
    tqControls = 15,    // nazli2: the controls a user can use now (TCTestControlBit)
    tqMenu = 16,        // quib: bit n set for each enabled context-menu item of tag n
};

// What a test may do.
enum TCTestAction : std::uint32_t {
    taCheck = 1,         // nazli2: checks (odd arg) or unchecks row arg / 2
    taStart = 2,         // presses Start
    taPause = 3,         // presses Pause (resume when paused)
    taAbort = 4,         // presses Stop
    taClose = 5,         // closes the main window
    taChangeCC = 6,      // nazli2: types (arg & 0xFFFFFFFF) millionths into the CC dialog of row
                         // arg >> 32; answers 1 when OK could be pressed
    taPauseAtSource = 7, // nazli2: pauses when the job reaches source number <arg>
    taDump = 8,          // nazli2: the texts a user reads, key=value lines, into <file>.txt
    taScreenshot = 9,    // nazli2: the screen with page <arg> (0: Execution) into <file>.png
    taRecord = 10,       // nazli2: the wavefront recording box, on for a non-zero arg
    taMethod = 11,       // fenno2: selects method <arg>; -1 checks back-projection instead
    taMenu = 12,         // quib: runs the context-menu item of tag arg & 0xFF; with bit 8 set
                         // the window is asked to close while the command runs
    taKey = 13,          // quib: a key press on grid cell (row arg >> 40, column (arg >> 32) &
                         // 0xFF): Qt key arg & 0x7FFFFFFF, with Ctrl when bit 31 is set
    taTypeParam = 14,    // vesk, lusk: types value arg & 0xFFFFFFFF (empty when 0xFFFFFFFF) into
                         // field arg >> 32: 0 the degree, 1 the time accuracy in microseconds,
                         // 2 and 3 the lower and upper base bound in thousandths
};

// The bits of the answer to tqControls.
enum TCTestControlBit : std::int64_t {
    tcStart = 1,
    tcPause = 2,
    tcAbort = 4,
    tcClose = 8,
    tcJobs = 16,
    tcResolution = 32,
    tcRecord = 64,
    tcChangeCC = 128,
};

// The test's side: sends a query or an action to a program's main window and waits for the
// handler's answer; -100 when none came within the limit.
inline std::int64_t AskTestControl(qvos::WindowHandle window, TCTestQuery code,
                                   std::int64_t arg = 0,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return qvos::SendMessage(window, kTestQuery, code, static_cast<std::uint64_t>(arg), {}, 0,
                             limit)
        .value_or(-100);
}
inline std::int64_t DoTestControl(qvos::WindowHandle window, TCTestAction code,
                                  std::int64_t arg = 0,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return qvos::SendMessage(window, kTestAction, code, static_cast<std::uint64_t>(arg), {}, 0,
                             limit)
        .value_or(-100);
}

class TCTestControl
{
  public:
    using Handler = std::function<std::int64_t(std::int64_t arg)>;

    // Active when QV_TEST_CONTROL names a file.
    TCTestControl();
    bool Active() const { return !file_.empty(); }
    // The base name of the files that actions write.
    const std::string& File() const { return file_; }

    // The handler of one code (a later one replaces an earlier).
    void Query(TCTestQuery code, Handler handler);
    void Action(TCTestAction code, Handler handler);

    // The answer to a test message while active; nothing for any other message.
    std::optional<std::int64_t> Answer(const qvos::Message& message) const;

  private:
    std::string file_;
    std::map<std::uint64_t, Handler> queries_;
    std::map<std::uint64_t, Handler> actions_;
};
