// The window messages of a run, the run flags and the test-only control messages of the
// inverse-problem solver's main window (Qt-free, for the tests that drive the program).
#pragma once

#include <cstdint>

// Window messages of a run.
inline constexpr std::uint32_t kFennoPrepStep = 0x802E;
inline constexpr std::uint32_t kFennoRunEnd = 0x802F;
inline constexpr std::uint32_t kFennoProgress = 0x8064;

// Private messages that let a test drive the window from another process; taken only when
// the environment variable QV_TEST_CONTROL is set. Start, Pause and Abort press the buttons;
// Method selects the list index in lParam (-1 checks the back-projection box); Flags returns
// the run flags.
inline constexpr std::uint32_t kTestStart = 0x9F01;
inline constexpr std::uint32_t kTestPause = 0x9F02;
inline constexpr std::uint32_t kTestAbort = 0x9F03;
inline constexpr std::uint32_t kTestMethod = 0x9F04;
inline constexpr std::uint32_t kTestFlags = 0x9F05;

enum TFennoRunFlag : unsigned {
    rfLoaded = 1u << 0,
    rfPrepared = 1u << 1,
    rfRunning = 1u << 2,
    rfPaused = 1u << 3,
    rfShutDown = 1u << 4,
    rfIterLimit = 1u << 5,
    rfStopAsked = 1u << 6,
    rfSolved = 1u << 7,
};
using TFennoRunFlags = unsigned;
