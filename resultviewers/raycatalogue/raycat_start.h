// How a ray catalogue tool was started and whom it reports to, the display formats of its
// grids and the exporter's argument vector; no windows here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCQV2Project;

namespace raycat
{

struct LaunchChoice {
    int programId = 0;        // argument 3: 201 for the project manager
    bool byManager = false;   // reports to the manager (channel 10, signed with the serial)
    int channel = 0;          // channel of 141 and 142
    std::uint16_t sender = 0; // their sender id: the serial, or the caller's program id
    bool editable = false;    // argument 4 non-zero
};

// Decides from the four arguments (node folder, serial or window handle, program id, edit
// flag) whom the tool reports to. Nothing for a wrong count, a program id that is no 16-bit
// number, or (when `needsEditFlag`) an edit flag that is no integer; the serial or handle is
// the session's to check.
std::optional<LaunchChoice> ChooseLauncher(const std::vector<std::string>& args,
                                           bool needsEditFlag);

struct DisplayFormats {
    std::string x; // receiver and source X
    std::string z; // receiver and source Z
    std::string t; // observed time (the viewer)
};
DisplayFormats SetDisplayFormats(const TCQV2Project& project);

// The spread exporter's argument vector: program, node folder, caller's window handle.
std::vector<std::string> SpreadExporterArgs(const std::string& nodeFolder, std::uint32_t handle);

} // namespace raycat
