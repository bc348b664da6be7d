/*
 * Holds the fixed module table and the records of modules started from it. Launch advances a
 * shared 16-bit serial, starts the row's program and parks one pending record in the launch gate.
 * A matching 141 moves that record into the running list, and 140 or 142 removes it again.
 * Commands and liveness checks work on the running list by index. The serial drops back to 0 only
 * when no record runs and no launch waits, so every serial names one module from launch to end.
 */
#include "projectmanager/manager/module_table.h"

#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"

#include <algorithm>
#include <limits>

namespace
{

// Programs are the deliverables' names; "sabo2.exe" is the model editor.
constexpr std::array<THovanModule, kHovanModuleCount> kModules = {{
    {"MAVV", 211, "mav.exe", "&View Model..."},
    {"SABO", 223, "sabo2.exe", "&Edit Model..."},
    {"FARN0", 220, "farn0.exe", "Import &Spread from SR0 File..."},
    {"ZENDA0", 219, "zenda0.exe", ""},
    {"FARN", 222, "farn.exe", "Import &Observations from SRT File..."},
    {"ZENDA", 221, "zenda.exe", "Import Observations from Vorlen &LAM..."},
    {"DUNAIV", 212, "dunai.exe", "View Spre&ad..."},
    {"PILK", 214, "pilk.exe", "Edit Sprea&d..."},
    {"JORRAE", 217, "jorra.exe", "Edit &Ray Catalog..."},
    {"PINDLEV", 231, "pindle.exe", "View Ray &Catalog..."},
    {"MURNB", 213, "murn.exe", "Build &Horizon..."},
    {"NAZLI", 232, "nazli2.exe", "Solve &Forward Problem..."},
    {"NAZLI_LOG", 0, "", ""},
    {"KELVO", 224, "kelvo2.exe", "View F&orward Proble&m Solution..."},
    {"CADRO", 225, "cadro2.exe", "Play &Back Propagation Record... "},
    {"FENNOP", 233, "fenno2.exe", "Solve &Tomography Inverse Problem..."},
    {"FENNO_LOG", 0, "", ""},
    {"RUDGEV", 234, "rudge2.exe", "View Inverse Problem Solutio&n..."},
    {"TEBB", 238, "tebb.exe", "Create SRT File for S-Reflections..."},
}};

} // namespace

std::span<const THovanModule> HovanModules()
{
    return kModules;
}

const THovanModule* FindHovanModule(std::uint16_t id)
{
    // Rows without a program carry id 0, so a search for 0 would find the first log row; returning
    // null keeps 0 meaning no module.
    if (id == 0)
        return nullptr;
    const auto it = std::find_if(kModules.begin(), kModules.end(),
                                 [&](const THovanModule& m) { return m.id == id; });
    return it == kModules.end() ? nullptr : &*it;
}

std::string THovanModuleTable::CommandLine(const THovanModule& row, const std::string& folder,
                                           std::int16_t serial, const std::string& arg1,
                                           const std::string& arg2)
{
    // The folder goes in quoted, and the serial comes second. Empty extras are skipped, so with
    // arg1 empty and arg2 "x" the serial is followed by "x" alone.
    std::vector<qvos::CommandArg> args{qvos::CommandArg(folder, true), std::to_string(serial)};
    for (const std::string* extra : {&arg1, &arg2})
        if (!extra->empty())
            args.emplace_back(*extra);
    return qvos::BuildCommandLine(row.program, args);
}

bool THovanModuleTable::Launch(const THovanLaunchReq& request, TProcessHandle* process)
{
    // A bad index or a program-less row fails before the serial moves; only a failed process start
    // uses up a serial.
    if (request.index >= kModules.size() || kModules[request.index].program.empty())
        return false;
    const THovanModule& row = kModules[request.index];
    // Past the largest 16-bit serial the count starts again at 1, passing over the serials
    // of modules still running: a module's serial names it until its end.
    do {
        // For example, a serial of 32767 wraps to 1, and if serial 1 is still running the loop
        // goes on to 2.
        serial_ = serial_ == std::numeric_limits<std::int16_t>::max()
                      ? std::int16_t{1}
                      : static_cast<std::int16_t>(serial_ + 1);
    } while (std::any_of(running_.begin(), running_.end(),
                         [&](const THovanRunRec& r) { return r.serial == serial_; }));
    TProcessHandle started =
        CP_CreateProc(CommandLine(row, request.folder, serial_, request.arg1, request.arg2));
    // A failed start leaves the earlier pending launch and its gate entry as they were.
    if (!started)
        return false;
    // Only one launch waits for its 141: one that never reported is replaced.
    if (pending_.serial >= 0)
        gate_.Forget(static_cast<std::uint16_t>(pending_.serial));
    // The old serial was already forgotten in the gate, so its late 141 is refused by both the
    // serial check and TakeStarted. With table index 11, for example, imageIndex becomes 22.
    pending_ = THovanRunRec{};
    pending_.serial = serial_;
    pending_.moduleId = row.id;
    pending_.node = request.node;
    pending_.state = kRunStateRunning;
    pending_.imageIndex = static_cast<std::uint16_t>(2 * request.index);
    pending_.acronym = std::string(row.acronym);
    pending_.alive = true;
    gate_.Launched(static_cast<std::uint16_t>(serial_));
    if (process)
        *process = std::move(started);
    return true;
}

bool THovanModuleTable::DropPending(std::int16_t serial)
{
    // All three must hold: a negative serial, a replaced launch or an already-taken 141 leaves the
    // table unchanged.
    if (serial < 0 || pending_.serial != serial ||
        !gate_.IsPending(static_cast<std::uint16_t>(serial)))
        return false;
    gate_.Forget(static_cast<std::uint16_t>(serial));
    pending_.serial = -1;
    // A launch that never ran counts for nothing: with no module running the count restarts.
    if (running_.empty())
        serial_ = 0;
    return true;
}

bool THovanModuleTable::CrackModuleMessage(const qvos::Message& message, THovanRunRec& out)
{
    TCInterProcMes record;
    // TakeRecord runs only when the message parsed as a record.
    return record.CrackMessage(message) && TakeRecord(record, out);
}

bool THovanModuleTable::TakeRecord(const TCInterProcMes& record, THovanRunRec& out)
{
    switch (record.Code()) {
    case mmcStarted: {
        // Only the launch that waits for it: a replayed or stray 141 adds nothing.
        if (pending_.serial < 0 ||
            record.SenderId() != static_cast<std::uint16_t>(pending_.serial) ||
            !gate_.TakeStarted(record.SenderId()))
            return false;
        // The module's window handle arrives as the record's value and is the only way later
        // commands reach it.
        pending_.window = record.Value();
        pending_.state = kRunStateRunning;
        running_.push_back(pending_);
        out = pending_;
        // Resetting puts the pending serial back to -1, so a repeated 141 finds nothing waiting.
        pending_ = THovanRunRec{};
        return true;
    }
    case mmcEndedEmpty:
    case mmcClosed: {
        const auto it = std::find_if(running_.begin(), running_.end(), [&](const THovanRunRec& r) {
            // Serials are kept signed but sender ids are 16-bit unsigned, so the running serial is
            // cast before comparing.
            return static_cast<std::uint16_t>(r.serial) == record.SenderId();
        });
        if (it == running_.end())
            return false;
        out = *it;
        out.window = 0;
        // For 142 the low part of the record is kept as the end state; 140 maps to
        // kRunStateEndedEmpty.
        out.state = record.Code() == mmcEndedEmpty ? kRunStateEndedEmpty : record.Low();
        RemoveAt(static_cast<std::size_t>(it - running_.begin()));
        return true;
    }
    default:
        return false;
    }
}

bool THovanModuleTable::RunsOn(const THovanNodeKey& node) const
{
    return std::any_of(running_.begin(), running_.end(),
                       [&](const THovanRunRec& r) { return r.node == node; });
}

bool THovanModuleTable::RunsOn(const THovanNodeKey& node, std::uint16_t moduleId) const
{
    return std::any_of(running_.begin(), running_.end(), [&](const THovanRunRec& r) {
        return r.node == node && r.moduleId == moduleId;
    });
}

void THovanModuleTable::AppendRunning(const THovanRunRec& record)
{
    running_.push_back(record);
}

bool THovanModuleTable::RemoveRunning(std::int16_t serial)
{
    const auto it = std::find_if(running_.begin(), running_.end(),
                                 [&](const THovanRunRec& r) { return r.serial == serial; });
    if (it == running_.end())
        return false;
    RemoveAt(static_cast<std::size_t>(it - running_.begin()));
    return true;
}

void THovanModuleTable::RemoveAt(std::size_t index)
{
    // Callers pass indices of records known to be in the list.
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(index));
    // A pending launch keeps its serial: the count restarts only when nothing waits either.
    if (running_.empty() && pending_.serial < 0)
        serial_ = 0;
}

void THovanModuleTable::SendCommand(std::size_t index, std::uint16_t code,
                                    qvos::WindowHandle manager) const
{
    if (index >= running_.size())
        return;
    const qvos::WindowHandle module = running_[index].window;
    // Bringing the window to the front is done before the restore command is posted.
    if (code == mmcRestore)
        qvos::PostControl(module, qvos::ControlCode::BringToFront, manager);
    // The command carries the value 0 and goes on the command channel, not the status channel.
    TCInterProcMes(manager, TCIpmSenderId::ProjectManager, code, std::uint32_t{0})
        .Post(module, ipcCommand);
}

void THovanModuleTable::ShutDownAll(qvos::WindowHandle manager) const
{
    // Records are not removed here; each one leaves only when its close record arrives or it is
    // purged as dead.
    for (std::size_t i = 0; i < running_.size(); ++i)
        SendCommand(i, mmcShutDown, manager);
}

std::vector<THovanRunRec> THovanModuleTable::CheckActive()
{
    std::vector<THovanRunRec> dead;
    for (THovanRunRec& r : running_) {
        // A record whose window is 0 counts as dead without asking the system.
        r.alive = r.window != 0 && qvos::IsWindowAlive(r.window);
        if (!r.alive)
            dead.push_back(r);
    }
    return dead;
}

void THovanModuleTable::PurgeDead()
{
    // Going from the back keeps the indices still to be visited valid after each erase, and
    // RemoveAt may reset the serial once the list empties.
    for (std::size_t i = running_.size(); i-- > 0;)
        if (!running_[i].alive)
            RemoveAt(i);
}
