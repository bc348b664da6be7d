#include "resultviewers/raycatalogue/raycat_start.h"

#include "foundation/base/number_formats.h"
#include "model/project/project.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <exception>

namespace raycat
{

std::optional<LaunchChoice> ChooseLauncher(const std::vector<std::string>& args, bool needsEditFlag)
{
    if (args.size() != 4)
        return std::nullopt;
    const auto id = qvos::ParseInt(args[2]);
    if (!id || *id < 0 || *id > 0xFFFF)
        return std::nullopt;
    LaunchChoice c;
    c.programId = static_cast<int>(*id);
    c.byManager = c.programId == TCIpmSenderId::ProjectManager;
    c.channel = c.byManager ? ipcManager : ipcChild;
    if (!c.byManager)
        c.sender = static_cast<std::uint16_t>(c.programId);
    if (needsEditFlag) {
        const auto flag = qvos::ParseInt(args[3]);
        if (!flag)
            return std::nullopt;
        c.editable = *flag != 0;
    }
    return c;
}

std::string DisplayFormatOf(const std::string& printfFormat)
{
    int width = 0, decimals = 0;
    try {
        FM_GetFormatParams(printfFormat, width, decimals);
    } catch (const std::exception&) {
        // An unreadable format leaves the grid's default display.
        return {};
    }
    std::string mask(static_cast<std::size_t>(std::max(width - decimals, 0)), '#');
    mask += "0";
    if (decimals > 0)
        mask += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return mask;
}

std::string FormatForDisplay(double value, const std::string& displayFormat)
{
    if (displayFormat.empty())
        return fmt::format("{}", value);
    const auto point = displayFormat.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(displayFormat.size() - point - 1);
    return fmt::format("{:.{}f}", value, decimals);
}

DisplayFormats SetDisplayFormats(const TCQV2Project& project)
{
    return {DisplayFormatOf(project.GetVarFormat('X')), DisplayFormatOf(project.GetVarFormat('Z')),
            DisplayFormatOf(project.GetVarFormat('T'))};
}

std::vector<std::string> SpreadExporterArgs(const std::string& nodeFolder, std::uint32_t handle)
{
    return {"xjorra.exe", nodeFolder, std::to_string(handle)};
}

} // namespace raycat
