// What the spread viewer keeps in the node's settings file (section "SPREAD") and the small
// rules of its list and ray catalogue commands, apart from any window.
#pragma once

#include "model/project/curve_attr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvset
{
class IniFile;
}

namespace dunai
{

inline constexpr char kSpreadSection[] = "SPREAD";
// Items of the spread attribute vector.
inline constexpr int kAttrSources = 0;
inline constexpr int kAttrReceivers = 1;

// Items 0 and 1 from "SAttr" and "RAttr" (source and receiver defaults for a missing key),
// drawn as the viewer draws spreads: sources shape 5, receivers shape 6, markers without
// links; then the vector's own values from "SRAttr". The vector gets at least two items.
void LoadSpreadAttr(const qvset::IniFile& ini, TCurveAttrVect& attr);
void SaveSpreadAttr(qvset::IniFile& ini, const TCurveAttrVect& attr);

// The list dialog's caption by mode and whether it lists an area only.
std::string SRListCaption(char mode, bool area);

// The command line of the ray catalogue tool on a node: the viewer in an inversion project,
// the editor otherwise, with the node folder, the caller's decimal window handle, its program
// id and the flag.
std::vector<std::string> RayToolCommand(bool inversion, const std::string& nodeFolder,
                                        std::uint64_t window, int progId, int flag);

} // namespace dunai
