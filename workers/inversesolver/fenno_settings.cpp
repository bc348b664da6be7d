// The run settings in section "FENNO" of a settings file.
#include "foundation/base/number_formats.h"
#include "foundation/settings/ini_file.h"
#include "workers/inversesolver/control_record.h"

using qvset::IniFile;

namespace fenno
{

namespace
{

constexpr const char* kSection = "FENNO";

// Reads the key as an int and keeps the default for any value outside the 16-bit range. For
// example, a stored 40000 yields def and is not wrapped to a negative number.
std::int16_t ReadShort(const IniFile& ini, const char* key, std::int16_t def)
{
    const int v = ini.ReadInteger(kSection, key, def);
    return v < INT16_MIN || v > INT16_MAX ? def : static_cast<std::int16_t>(v);
}

// The file value is narrowed to float, so a stored double keeps only single precision.
float ReadSingle(const IniFile& ini, const char* key, float def)
{
    return static_cast<float>(ini.ReadFloat(kSection, key, def));
}

} // namespace

// A key missing from the file takes its value from a default-constructed settings object. The
// flags differ: ThreshFlag and FixFlag default to off and DelTemp defaults to on. Threshold, V1
// and V2 are not read here, so they keep what this object held before the call.
void TCFennoSettings::Load(const std::string& iniFile)
{
    const IniFile ini(iniFile);
    const TCFennoSettings d;
    Method = ReadShort(ini, "Method", d.Method);
    RegPrm = ReadSingle(ini, "RegPrm", d.RegPrm);
    FlatFact = ReadSingle(ini, "FlatFact", d.FlatFact);
    ThreshFlag = ini.ReadInteger(kSection, "ThreshFlag", 0) != 0;
    Accuracy = ReadSingle(ini, "Accuracy", d.Accuracy);
    Iteration = ReadShort(ini, "Iteration", d.Iteration);
    ConstrKind = ReadShort(ini, "ConstrKind", d.ConstrKind);
    RVInf = ReadSingle(ini, "RVInf", d.RVInf);
    RVSup = ReadSingle(ini, "RVSup", d.RVSup);
    FixFlag = ini.ReadInteger(kSection, "FixFlag", 0) != 0;
    DelTemp = ini.ReadInteger(kSection, "DelTemp", 1) != 0;
}

// The writes between BeginUpdate and EndUpdate form one batch. The floats are stored with fixed
// decimals: 3 for RegPrm and FlatFact, 4 for Accuracy, 2 for RVInf and RVSup. Threshold, V1 and V2
// are not saved.
void TCFennoSettings::Save(const std::string& iniFile) const
{
    IniFile ini(iniFile);
    ini.BeginUpdate();
    ini.WriteInteger(kSection, "Method", Method);
    ini.WriteString(kSection, "RegPrm", FM_FloatToStr0(RegPrm, 6, 3));
    ini.WriteString(kSection, "FlatFact", FM_FloatToStr0(FlatFact, 6, 3));
    ini.WriteString(kSection, "Accuracy", FM_FloatToStr0(Accuracy, 6, 4));
    ini.WriteInteger(kSection, "Iteration", Iteration);
    ini.WriteInteger(kSection, "ConstrKind", ConstrKind);
    ini.WriteString(kSection, "RVInf", FM_FloatToStr0(RVInf, 6, 2));
    ini.WriteString(kSection, "RVSup", FM_FloatToStr0(RVSup, 6, 2));
    ini.WriteInteger(kSection, "FixFlag", FixFlag ? 1 : 0);
    ini.WriteInteger(kSection, "DelTemp", DelTemp ? 1 : 0);
    ini.EndUpdate();
}

} // namespace fenno
