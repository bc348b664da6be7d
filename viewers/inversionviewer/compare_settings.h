// The compare settings of the inversion result viewer: the colours of the compare map, the
// measure it shows (absolute dV = V - Vo or relative rV = dV / Vo in per cent) and the
// tolerance ε of each measure, kept in section "RUDGE" of the common settings; and the texts in
// which the viewer shows deviations and tolerances.
#pragma once

#include <cstdint>
#include <string>

namespace qvset
{
class IniFile;
}

namespace rudge
{

struct TComparePrm {
    std::int32_t ClrLE = 0x80FFFF; // |D| <= ε
    std::int32_t ClrLT = 11058901; // D < -ε
    std::int32_t ClrGT = 9555104;  // D > ε
    bool Relative = false;         // the map shows rV, else dV
    float EpsilonA = 0.0f;         // ε of dV, in velocity units
    float EpsilonR = 0.0f;         // ε of rV, in per cent
};

// The section and its keys.
extern const char* const kSection;

// Reads the six keys; a missing or unusable key takes its default. defaultEpsA is the ε of dV
// when none is stored (half the smallest step of the project's V format).
void LoadCompareSettings(TComparePrm& prm, const qvset::IniFile& ini, double defaultEpsA);
// Writes the colours and the measure as integers and the two ε as their texts. Raises
// qvset::IniError when the file cannot be written.
void SaveCompareSettings(const TComparePrm& prm, qvset::IniFile& ini, const std::string& vFormat);

// A dV: one more place, and one more decimal, than the project's V format gives; no blanks.
std::string FormatAbsolute(const std::string& vFormat, double x);
// An rV: "%6.2f" without blanks.
std::string FormatRelative(double x);
// A deviation in the measure of the settings.
std::string FormatDeviation(const TComparePrm& prm, const std::string& vFormat, double x);
// The ε of rV for kind 'R', that of dV for any other kind.
std::string FormatEpsilon(const TComparePrm& prm, const std::string& vFormat, char kind);
std::string CurrentEpsilonText(const TComparePrm& prm, const std::string& vFormat);
// "rV" or "dV".
std::string MeasureName(const TComparePrm& prm);

// The map colour of a deviation in the measure of the settings.
std::int32_t CompareColor(const TComparePrm& prm, float d);

// The legend of a compare map: the three colour domains and the tolerance.
struct TLegendTexts {
    std::string LE; // "|dV|     e": the gap takes the sign less-or-equal
    std::string LT;
    std::string GT;
    std::string Eps;
};
TLegendTexts LegendTexts(const TComparePrm& prm, const std::string& vFormat);

} // namespace rudge
