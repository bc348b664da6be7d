// What the forward-problem result viewer keeps of its node in the settings files: the node's
// control values (its waves, the largest time, the largest ray and TX-curve sizes), the
// drawing attributes of the sampled sources, receivers and observed times, and the plotters'
// clip margins; with the check of the node's waves against the project wave list.
#pragma once

#include "model/project/curve_attr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TCQV2Waves;

namespace qvset
{
class IniFile;
}

// The node control values of section "KELVO". A size that is not positive, or beyond any
// catalogue's, counts as missing.
struct TKelvoNodeValues {
    std::string Waves;       // comma-separated wave ids of the node's catalogue
    float TMax = 0.0f;       // 0 = not yet known
    std::int32_t RayMax = 0; // points of the longest ray; 0 = not yet known
    std::int32_t TXMax = 0;  // rays of the largest (wave, source) pair; 0 = not yet known
    std::int32_t RayPix = 1; // ray pixel width, 0 to 5

    void Load(const qvset::IniFile& ini);
    // Throws qvset::IniError when the file cannot be written.
    void Save(qvset::IniFile& ini) const;
    // A value is missing: the node needs initialisation.
    bool Missing() const;
    // The first size of the plotters' point buffer; longer curves grow it.
    int FirstBufferSize() const;
};

// Attribute entries: sources, receivers and, in inversion projects, observed times.
enum : int { kAttrSources = 0, kAttrReceivers = 1, kAttrObserved = 2 };

// Loads the attribute vector; sources always get node shape 5 and receivers shape 6, nodes
// shown and links hidden. "ToAttr" is read only for inversion projects.
void LoadKelvoAttributes(const qvset::IniFile& ini, bool inversion, TCurveAttrVect& attr);
// Throws qvset::IniError when the file cannot be written.
void SaveKelvoAttributes(qvset::IniFile& ini, bool inversion, const TCurveAttrVect& attr);

// The extended-clip margins of the TX and ray plotters, from the common settings.
struct TKelvoMargins {
    std::int16_t TimeDilate = -2;
    std::int16_t RayDilate = 40;

    void Load(const qvset::IniFile& ini);
    void Save(qvset::IniFile& ini) const;
};

// (wave id, colour) of the node's waves that the project wave list knows.
using TWaveColors = std::vector<std::pair<int, int>>;

// Results of CheckNodeWaves.
enum class TWaveCheck { AllKnown, SomeUnknown, NoneKnown };

// Fills the colours of the node's waves from the project wave list, in the node's order.
TWaveCheck CheckNodeWaves(const std::string& waveList, const TCQV2Waves& waves,
                          TWaveColors& colors);
