// The manager's side of the start handshake: a module's 141 is taken only for a launch
// that is still waiting for it, so a stray or replayed record cannot enter the running list.
#pragma once

#include <cstdint>
#include <set>

class TCLaunchGate
{
  public:
    void Launched(std::uint16_t serial) { pending_.insert(serial); }
    // True (once) when the serial names a pending launch.
    bool TakeStarted(std::uint16_t serial) { return pending_.erase(serial) == 1; }
    void Forget(std::uint16_t serial) { pending_.erase(serial); }
    bool IsPending(std::uint16_t serial) const { return pending_.count(serial) != 0; }

  private:
    std::set<std::uint16_t> pending_;
};
