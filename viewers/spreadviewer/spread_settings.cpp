/*
 * Reads and writes the spread's two marker sets and the vector-wide values under the SPREAD
 * section, and builds the list caption and the ray tool's argument vector. Loading grows the
 * vector to two items and forces the marker shape and flags. Saving writes nothing for a vector
 * shorter than two.
 */
#include "viewers/spreadviewer/spread_settings.h"

#include "foundation/settings/ini_file.h"

namespace dunai
{

void LoadSpreadAttr(const qvset::IniFile& ini, TCurveAttrVect& attr)
{
    // Two items keep kAttrSources and kAttrReceivers valid indices; a longer vector keeps its
    // extra items untouched.
    if (attr.size() < 2)
        attr.resize(2);
    const struct {
        int item;
        const char* key;
        char kind;
        std::int8_t shape;
    } items[] = {{kAttrSources, "SAttr", 'S', shTriangleOnTip},
                 {kAttrReceivers, "RAttr", 'R', shTriangleOnBase}};
    for (const auto& it : items) {
        TCurveDrawAttr& a = attr[static_cast<std::size_t>(it.item)];
        a.Load(ini, kSpreadSection, it.key, it.kind);
        // These are set after Load, so the shape and the node and link flags stored in the file
        // are overridden. The settings test sees this as a changed shape field after a round trip.
        a.NodeShape = it.shape;
        a.ShowLinks = false;
        a.ShowNodes = true;
    }
    // The vector-wide values come from their own key, read after both items.
    attr.SetFromString(ini.ReadString(kSpreadSection, "SRAttr", ""));
}

void SaveSpreadAttr(qvset::IniFile& ini, const TCurveAttrVect& attr)
{
    if (attr.size() < 2)
        return;
    attr[kAttrSources].Save(ini, kSpreadSection, "SAttr");
    attr[kAttrReceivers].Save(ini, kSpreadSection, "RAttr");
    ini.WriteString(kSpreadSection, "SRAttr", attr.GetAsString());
}

// The area flag adds "Selected" to the caption; any mode but 'R' counts as sources.
std::string SRListCaption(char mode, bool area)
{
    const bool receivers = mode == 'R';
    if (area)
        return receivers ? "List of Selected Receivers" : "List of Selected Sources";
    return receivers ? "List of Receivers" : "List of Sources";
}

std::vector<std::string> RayToolCommand(bool inversion, const std::string& nodeFolder,
                                        std::uint64_t window, int progId, int flag)
{
    // An argument vector: the node folder goes whole to the tool, whatever it holds.
    return {inversion ? "pindle.exe" : "jorra.exe", nodeFolder, std::to_string(window),
            std::to_string(progId), std::to_string(flag)};
}

} // namespace dunai
