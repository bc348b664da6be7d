// Pause of a run inside the solver library. A thread cannot be suspended from outside on
// Linux, so the run is held where the library reports its progress: the library's post of a
// progress message to a window of this process waits here while the run is paused.
#pragma once

#include <cstdint>

namespace fenno
{

class TFennoPauseGate
{
  public:
    // Takes over the same-process post path of the transport: posts of `message` wait while
    // the gate is closed. Every same-process post then travels through the window's endpoint,
    // so that the order of the progress and end messages is kept.
    static void Install(std::uint32_t message);

    static void Pause();
    // Opens the gate; a held report goes on.
    static void Resume();
    static bool Paused();
};

} // namespace fenno
