#include "viewers/inversionviewer/compare_settings.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/var_format.h"
#include "foundation/settings/ini_file.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace rudge
{

const char* const kSection = "RUDGE";

namespace
{

constexpr double kDefaultEpsR = 0.05;

// A tolerance read back from the settings: a negative or non-finite one would paint every
// cell by its sign alone, so it is taken as missing.
float Tolerance(const qvset::IniFile& ini, const char* key, double def)
{
    const double v = ini.ReadFloat(kSection, key, def);
    return static_cast<float>(std::isfinite(v) && v >= 0.0 ? v : def);
}

std::string Trimmed(const std::string& s)
{
    return std::string(qvos::Trim(s));
}

} // namespace

void LoadCompareSettings(TComparePrm& prm, const qvset::IniFile& ini, double defaultEpsA)
{
    const TComparePrm defaults;
    prm.ClrLE = ini.ReadInteger(kSection, "ClrLE", defaults.ClrLE);
    prm.ClrLT = ini.ReadInteger(kSection, "ClrLT", defaults.ClrLT);
    prm.ClrGT = ini.ReadInteger(kSection, "ClrGT", defaults.ClrGT);
    prm.Relative = ini.ReadInteger(kSection, "Relative", 0) != 0;
    prm.EpsilonA = Tolerance(ini, "EpsilonA", defaultEpsA);
    prm.EpsilonR = Tolerance(ini, "EpsilonR", kDefaultEpsR);
}

void SaveCompareSettings(const TComparePrm& prm, qvset::IniFile& ini, const std::string& vFormat)
{
    // One rename for the six keys, so a failed write leaves the old file whole.
    ini.BeginUpdate();
    ini.WriteInteger(kSection, "ClrLE", prm.ClrLE);
    ini.WriteInteger(kSection, "ClrLT", prm.ClrLT);
    ini.WriteInteger(kSection, "ClrGT", prm.ClrGT);
    ini.WriteInteger(kSection, "Relative", prm.Relative ? 1 : 0);
    ini.WriteString(kSection, "EpsilonA", FormatEpsilon(prm, vFormat, 'A'));
    ini.WriteString(kSection, "EpsilonR", FormatEpsilon(prm, vFormat, 'R'));
    ini.EndUpdate();
}

std::string FormatAbsolute(const std::string& vFormat, double x)
{
    int width = 0;
    int decimals = 0;
    try {
        FM_GetFormatParams(vFormat, width, decimals);
    } catch (const qvbase::EConvertError&) {
        // A format the project could not have saved: the deviation still gets a text.
        width = 0;
        decimals = 0;
    }
    // The deviation is a difference of two values of that format: one more decimal keeps the
    // half step that the rounding of either may hide.
    const int w = std::min(width + 1, kFmMaxWidth);
    const int d = std::min(decimals + 1, kFmMaxDecimals);
    return Trimmed(FormatVarValue(FM_GetFloatFmtStr(w, d, true), x));
}

std::string FormatRelative(double x)
{
    return Trimmed(fmt::format("{:6.2f}", x));
}

std::string FormatDeviation(const TComparePrm& prm, const std::string& vFormat, double x)
{
    return prm.Relative ? FormatRelative(x) : FormatAbsolute(vFormat, x);
}

std::string FormatEpsilon(const TComparePrm& prm, const std::string& vFormat, char kind)
{
    return kind == 'R' ? FormatRelative(prm.EpsilonR) : FormatAbsolute(vFormat, prm.EpsilonA);
}

std::string CurrentEpsilonText(const TComparePrm& prm, const std::string& vFormat)
{
    return FormatEpsilon(prm, vFormat, prm.Relative ? 'R' : 'A');
}

std::string MeasureName(const TComparePrm& prm)
{
    return prm.Relative ? "rV" : "dV";
}

std::int32_t CompareColor(const TComparePrm& prm, float d)
{
    const float eps = prm.Relative ? prm.EpsilonR : prm.EpsilonA;
    if (std::fabs(d) > eps)
        return d < -eps ? prm.ClrLT : prm.ClrGT;
    return prm.ClrLE;
}

TLegendTexts LegendTexts(const TComparePrm& prm, const std::string& vFormat)
{
    const std::string name = MeasureName(prm);
    return {fmt::format("|{}|     e", name), fmt::format("{} < -e", name),
            fmt::format("{} > e", name), fmt::format("e = {}", CurrentEpsilonText(prm, vFormat))};
}

} // namespace rudge
