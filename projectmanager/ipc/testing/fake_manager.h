// A stand-in for the project manager in tests of modules: publishes its window handle where
// modules look for the manager, records what they post and sends them commands.
#pragma once

#include "outside/interproc/interproc.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/transport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TCFakeManager
{
  public:
    struct Received {
        std::uint32_t message = 0;
        qvos::WindowHandle window = 0;
        std::uint16_t sender = 0;
        std::uint16_t code = 0;
        std::uint32_t value = 0;
        bool taken = false; // returned by WaitFor already
    };

    // Opens an endpoint of this process and publishes it as the running manager.
    TCFakeManager();
    ~TCFakeManager();
    TCFakeManager(const TCFakeManager&) = delete;
    TCFakeManager& operator=(const TCFakeManager&) = delete;
    qvos::WindowHandle Handle() const;

    // Starts a program with the manager's command line: node folder, serial, extra arguments.
    std::unique_ptr<qvos::Process> Launch(const std::string& program, const std::string& node,
                                          std::uint16_t serial,
                                          const std::vector<std::string>& extra = {});
    // Holds a started program to limits, so that one that waits or reads without end fails the
    // test in seconds instead of holding it: its address space is capped (it fails on memory
    // before it takes the machine's), it is killed when still running after `limit`, and WaitFor
    // stops waiting once it has ended. Call it right after the start; one program per manager.
    void Limit(const qvos::Process& program, std::chrono::seconds limit);
    // Whether the limited program was still running at its limit and had to be killed.
    bool KilledAtTheLimit() const;
    // Sends a command record (143, 145, 147) on channel 20 with sender 201.
    void Command(qvos::WindowHandle module, std::uint16_t code);

    // Pumps until a record with this code arrived that no earlier WaitFor returned, and
    // returns it; nothing when the time limit passes.
    std::optional<Received> WaitFor(std::uint16_t code,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Pumps for a while, collecting what arrives.
    void PumpFor(std::chrono::milliseconds duration);
    const std::vector<Received>& Records() const { return received_; }

  private:
    std::unique_ptr<qvos::Endpoint> endpoint_;
    std::unique_ptr<qvos::SharedBlock> block_;
    std::vector<Received> received_;
    struct Limited;
    std::shared_ptr<Limited> limited_;
    std::thread limitThread_;
};
