/*
 * Reads and writes the forward viewer's node values and margins in section "KELVO" and the spread
 * drawing attributes in section "SPREAD" of a settings file, and matches the node's wave ids
 * against the project wave list. Sizes are bounded on load, so a damaged size counts as missing
 * and Missing() then asks for initialisation. The attribute vector is always built in the same
 * order: sources, receivers, then observed times for inversions only. Saving relies on that order
 * through the kAttr indices.
 */
#include "resultviewers/forwardviewer/node_settings.h"

#include "foundation/settings/ini_file.h"
#include "model/project/shared_functions.h"
#include "model/project/waves.h"

#include <algorithm>

namespace
{

constexpr char kKelvo[] = "KELVO";
constexpr char kSpread[] = "SPREAD";
constexpr int kObservedColor = 0x808080;
constexpr std::int8_t kSourceShape = 5;
constexpr std::int8_t kReceiverShape = 6;
// Load resets a stored RayPix above this to 1.
constexpr int kMaxRayPix = 5;
// No catalogue holds more rays than the solvers accept, nor a ray more points: a larger
// stored size is damage, and allocating it would stop the viewer at every start.
constexpr std::int32_t kMaxStoredSize = 1000000;

// A stored size out of 1 .. kMaxStoredSize counts as missing and is computed again.
std::int32_t StoredSize(const qvset::IniFile& ini, const char* key)
{
    const int v = ini.ReadInteger(kKelvo, key, 0);
    // Example: 40 gives 40, while -4, 0, an absent key and 1000000001 all give 0, which Missing()
    // reports.
    return v > 0 && v <= kMaxStoredSize ? v : 0;
}

// The file supplies size, colour and the like, but the shape and show flags are always overwritten
// with the viewer's own, so whatever SAttr or RAttr store there has no effect.
TCurveDrawAttr SpreadEntry(const qvset::IniFile& ini, const char* key, char kind, std::int8_t shape)
{
    TCurveDrawAttr a;
    a.Load(ini, kSpread, key, kind);
    a.NodeShape = shape;
    a.ShowNodes = true;
    a.ShowLinks = false;
    return a;
}

} // namespace

void TKelvoNodeValues::Load(const qvset::IniFile& ini)
{
    Waves = ini.ReadString(kKelvo, "Waves", "");
    TMax = static_cast<float>(ini.ReadFloat(kKelvo, "TMax", 0.0));
    RayMax = StoredSize(ini, "RayMax");
    TXMax = StoredSize(ini, "TXMax");
    RayPix = ini.ReadInteger(kKelvo, "RayPix", 1);
    if (RayPix > kMaxRayPix)
        RayPix = 1;
}

void TKelvoNodeValues::Save(qvset::IniFile& ini) const
{
    ini.WriteString(kKelvo, "Waves", Waves);
    ini.WriteFloat(kKelvo, "TMax", TMax);
    ini.WriteInteger(kKelvo, "RayMax", RayMax);
    ini.WriteInteger(kKelvo, "TXMax", TXMax);
    ini.WriteInteger(kKelvo, "RayPix", RayPix);
}

bool TKelvoNodeValues::Missing() const
{
    // A size is 0 here when StoredSize rejected it, so a damaged size and an absent one both mean
    // missing.
    return Waves.empty() || TMax == 0.0f || RayMax <= 0 || TXMax <= 0;
}

int TKelvoNodeValues::FirstBufferSize() const
{
    // This is the larger of the two sizes and is never below 2. RayMax 321 with TXMax 17 gives
    // 321; both 0 give 2.
    return std::max({RayMax, TXMax, 2});
}

void LoadKelvoAttributes(const qvset::IniFile& ini, bool inversion, TCurveAttrVect& attr)
{
    // Cleared first, so the entries land at kAttrSources, kAttrReceivers and kAttrObserved.
    attr.clear();
    attr.push_back(SpreadEntry(ini, "SAttr", 'S', kSourceShape));
    attr.push_back(SpreadEntry(ini, "RAttr", 'R', kReceiverShape));
    // SRAttr sets fields of the vector itself, such as SelColor and MaxNodeSize, not one entry.
    attr.SetFromString(ini.ReadString(kSpread, "SRAttr", ""));
    if (inversion) {
        TCurveDrawAttr observed;
        // With no ToAttr stored, the observed entry takes the grey default kObservedColor.
        observed.LoadDef(ini, kKelvo, "ToAttr", kObservedColor);
        attr.push_back(observed);
    }
}

void SaveKelvoAttributes(qvset::IniFile& ini, bool inversion, const TCurveAttrVect& attr)
{
    // Each index is checked against the size, so a shorter vector saves only the entries it has.
    // SRAttr is written either way.
    if (attr.size() > kAttrSources)
        attr[kAttrSources].Save(ini, kSpread, "SAttr");
    if (attr.size() > kAttrReceivers)
        attr[kAttrReceivers].Save(ini, kSpread, "RAttr");
    ini.WriteString(kSpread, "SRAttr", attr.GetAsString());
    // Observed times are saved only for inversions, which matches Load.
    if (inversion && attr.size() > kAttrObserved)
        attr[kAttrObserved].Save(ini, kKelvo, "ToAttr");
}

void TKelvoMargins::Load(const qvset::IniFile& ini)
{
    // The defaults equal the struct's initialisers, and the stored integers are narrowed to 16
    // bits.
    TimeDilate = static_cast<std::int16_t>(ini.ReadInteger(kKelvo, "TimeDilate", -2));
    RayDilate = static_cast<std::int16_t>(ini.ReadInteger(kKelvo, "RayDilate", 40));
}

void TKelvoMargins::Save(qvset::IniFile& ini) const
{
    ini.WriteInteger(kKelvo, "TimeDilate", TimeDilate);
    ini.WriteInteger(kKelvo, "RayDilate", RayDilate);
}

// An id whose colour is negative is unknown to the project and is dropped, and the result compares
// the ids kept with those asked for. Example: "10,21" against waves 0 and 10 keeps (10, its
// colour) and gives SomeUnknown.
TWaveCheck CheckNodeWaves(const std::string& waveList, const TCQV2Waves& waves, TWaveColors& colors)
{
    std::vector<int> ids;
    StrToIntVect(waveList, ids);
    colors.clear();
    for (const int id : ids) {
        const int color = waves.GetColor(id);
        if (color > -1)
            colors.emplace_back(id, color);
    }
    if (colors.empty())
        return TWaveCheck::NoneKnown;
    return colors.size() < ids.size() ? TWaveCheck::SomeUnknown : TWaveCheck::AllKnown;
}
