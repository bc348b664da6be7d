// The modules the manager starts on a node of the processing tree: the 19-row module table,
// the launch that starts a row's program, and the records of the started modules, kept from
// the launch until the module reports its end. The running list decides whether the manager
// may close, which nodes show the running picture and which modules the commands reach.
#pragma once

#include "foundation/base/programs.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/transport.h"
#include "projectmanager/ipc/launch_gate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TCInterProcMes;

// The key of a processing-tree node: the node numbers of its model, observations,
// forward-problem and inverse-problem ancestors, itself included; 0 beyond its level.
using THovanNodeKey = std::array<std::int16_t, 4>;

// State of a record: running, or ended with 140; any other value is the result reported
// with 142.
constexpr std::uint16_t kRunStateRunning = 32;
constexpr std::uint16_t kRunStateEndedEmpty = 33;

// Module ids that the manager's launch and tracking treat apart: the sender ids of the record
// library and the two solvers.
namespace HovanModuleId
{
using namespace TCIpmSenderId;
constexpr std::uint16_t ForwardSolver = 232;
constexpr std::uint16_t InverseSolver = 233;
} // namespace HovanModuleId

// One row of the module table. The program is a bare file name looked up in the programs'
// folder; a row without one starts nothing (its menu item opens a log instead).
struct THovanModule {
    std::string_view acronym;
    std::uint16_t id;
    std::string_view program;
    std::string_view menuItem; // the tree's context-menu item that starts it; empty: none
};

constexpr std::size_t kHovanModuleCount = 19;
// The rows in table order: the index is the tag of the menu item and half the picture index.
std::span<const THovanModule> HovanModules();
// The row of a module id; null when the table has none.
const THovanModule* FindHovanModule(std::uint16_t id);

struct THovanRunRec {
    std::int16_t serial = -1;
    std::uint16_t moduleId = 0;
    qvos::WindowHandle window = 0; // 0 until the module's 141
    THovanNodeKey node{};
    std::uint16_t state = kRunStateRunning;
    std::uint16_t imageIndex = 0; // twice the table index
    std::string acronym;
    bool alive = true;
};

struct THovanLaunchReq {
    std::size_t index = 0;
    std::string folder;
    std::string arg1; // empty: absent
    std::string arg2;
    THovanNodeKey node{};
};

class THovanModuleTable
{
  public:
    // The command line of a launch: program, quoted node folder, serial, extra arguments.
    static std::string CommandLine(const THovanModule& row, const std::string& folder,
                                   std::int16_t serial, const std::string& arg1,
                                   const std::string& arg2);

    // Starts the row's program with the next serial (the serial counts even when the start
    // fails) and makes it the pending record, which its own 141 moves into the running list.
    // The started process goes to `process` when given (the caller watches its end), else it
    // runs on alone.
    bool Launch(const THovanLaunchReq& request, TProcessHandle* process = nullptr);
    const THovanRunRec& Pending() const { return pending_; }
    // The pending launch ended without its 141: it is forgotten, and a late 141 of it is not
    // taken. False when that serial is not pending (it reported or a later launch replaced it).
    bool DropPending(std::int16_t serial);

    // A status record of channel 10. 141 of the pending launch (sender = its serial) moves the
    // pending record into the running list; 140 and 142 remove the running record with the
    // sender's serial. `out` gets the record as it was taken or removed: window 0 and the end
    // state after 140 or 142. False when nothing was recorded or removed (139, a 141 that no
    // pending launch waits for, an unknown serial, another code).
    bool CrackModuleMessage(const qvos::Message& message, THovanRunRec& out);
    bool TakeRecord(const TCInterProcMes& record, THovanRunRec& out);

    const std::vector<THovanRunRec>& Running() const { return running_; }
    bool AnyRunning() const { return !running_.empty(); }
    bool RunsOn(const THovanNodeKey& node) const;
    bool RunsOn(const THovanNodeKey& node, std::uint16_t moduleId) const;
    // The running list as the records and a launch change it; for callers that stand in for a
    // module's records (tests of the tree's commands).
    void AppendRunning(const THovanRunRec& record);
    // Removes the record with this serial; false when none has it.
    bool RemoveRunning(std::int16_t serial);

    // Posts a command (143, 145, 147) on channel 20 to the module of running-list index
    // `index`, with sender 201 and the manager's window; before 145 the module's window is
    // brought to the front.
    void SendCommand(std::size_t index, std::uint16_t code, qvos::WindowHandle manager) const;
    // 147 to every record, in list order; the records stay until the modules' close records.
    void ShutDownAll(qvos::WindowHandle manager) const;
    // Marks each record alive while its window exists; returns the records found dead.
    std::vector<THovanRunRec> CheckActive();
    // Removes the dead records, last first; the serial starts again once the list is empty.
    void PurgeDead();

    std::int16_t LaunchSerial() const { return serial_; }

  private:
    void RemoveAt(std::size_t index);

    std::int16_t serial_ = 0;
    THovanRunRec pending_;
    TCLaunchGate gate_;
    std::vector<THovanRunRec> running_;
};
