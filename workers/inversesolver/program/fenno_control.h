// The window messages of a run and the run flags of the inverse-problem solver's main window
// (Qt-free, for the tests that drive the program).
#pragma once

#include <cstdint>

// Window messages of a run.
inline constexpr std::uint32_t kFennoPrepStep = 0x802E;
inline constexpr std::uint32_t kFennoRunEnd = 0x802F;
inline constexpr std::uint32_t kFennoProgress = 0x8064;

// The run flags; the test control's tqState answers them (projectmanager/ipc/test_control.h).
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
