/*
 * Reads and writes the four builder parameters in the "VESKO" section of the node's settings; the
 * wave and the two stale flags are neither read nor stored. Load overwrites each parameter and
 * falls back to its default when the key is missing. Save reports a failure through its result
 * instead of throwing.
 */
#include "workers/fpsbuilder/hfps_params.h"

#include "foundation/settings/ini_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace
{
constexpr char kSection[] = "VESKO";
} // namespace

void TCHfpsParams::Load(const std::string& nodeFolder)
{
    const qvset::IniFile ini = qvset::NodeSettings(nodeFolder);
    // Degree is forced into 1..9, so a stored 12 loads as 9 and a 0 loads as 1.
    Degree = static_cast<std::int16_t>(std::clamp(ini.ReadInteger(kSection, "Degree", 5), 1, 9));
    TEps0 = static_cast<float>(ini.ReadFloat(kSection, "TEps0", 0.003));
    BaseL = static_cast<float>(ini.ReadFloat(kSection, "BaseL", 0.0));
    BaseU = static_cast<float>(ini.ReadFloat(kSection, "BaseU", 0.0));
}

bool TCHfpsParams::Save(const std::string& nodeFolder, std::string* error) const
{
    try {
        qvset::IniFile ini = qvset::NodeSettings(nodeFolder);
        ini.BeginUpdate();
        ini.WriteInteger(kSection, "Degree", Degree);
        // The float's own shortest text, so that 0.003 is stored as "0.003".
        ini.WriteString(kSection, "TEps0", fmt::format("{}", TEps0));
        ini.WriteString(kSection, "BaseL", fmt::format("{}", BaseL));
        ini.WriteString(kSection, "BaseU", fmt::format("{}", BaseU));
        ini.EndUpdate();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}
