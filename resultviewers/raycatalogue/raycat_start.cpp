/*
 * Pure helpers with no windows. ChooseLauncher turns the four launch arguments into a
 * LaunchChoice. SetDisplayFormats maps the project's X, Z and T printf formats to grid display
 * formats. SpreadExporterArgs builds the exporter's argument vector.
 */
#include "resultviewers/raycatalogue/raycat_start.h"

#include "foundation/base/number_formats.h"
#include "model/project/project.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/text_core.h"

namespace raycat
{

std::optional<LaunchChoice> ChooseLauncher(const std::vector<std::string>& args, bool needsEditFlag)
{
    if (args.size() != 4)
        return std::nullopt;
    const auto id = qvos::ParseInt(args[2]);
    // Limiting the id to 0..0xFFFF makes the later cast of a child's id to the 16-bit sender
    // lossless.
    if (!id || *id < 0 || *id > 0xFFFF)
        return std::nullopt;
    LaunchChoice c;
    c.programId = static_cast<int>(*id);
    // Only the project manager's id selects the manager channel; any other valid id is treated as
    // a calling program.
    c.byManager = c.programId == TCIpmSenderId::ProjectManager;
    c.channel = c.byManager ? ipcManager : ipcChild;
    if (!c.byManager)
        c.sender = static_cast<std::uint16_t>(c.programId);
    // When the flag is not needed it is not parsed at all, so a non-numeric fourth argument still
    // passes.
    if (needsEditFlag) {
        const auto flag = qvos::ParseInt(args[3]);
        if (!flag)
            return std::nullopt;
        // Any non-zero integer, such as 2 or -1, makes the tool editable.
        c.editable = *flag != 0;
    }
    return c;
}

DisplayFormats SetDisplayFormats(const TCQV2Project& project)
{
    return {FM_GetDisplayFormat(project.GetVarFormat('X')),
            FM_GetDisplayFormat(project.GetVarFormat('Z')),
            FM_GetDisplayFormat(project.GetVarFormat('T'))};
}

std::vector<std::string> SpreadExporterArgs(const std::string& nodeFolder, std::uint32_t handle)
{
    return {"xjorra.exe", nodeFolder, std::to_string(handle)};
}

} // namespace raycat
