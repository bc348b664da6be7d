// The inversion control record as this program fills it: rec::kSize bytes handed to the solver
// library by address, whose header block also becomes the cell file's header. Every field is
// read and written by byte offset, little-endian, at the offsets of the library's own table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engines/inversion/inversion_record.h"

class BCQuasiGrid;

namespace fenno
{

namespace rec = yembo::record;

// The least and greatest FTc, FTo and FEa, the rms of FEa, the least and greatest FEr and the
// rms of FEr of the forward-problem node's ray table, in the record's order.
struct TCRayTableStats {
    std::array<float, rec::kRayStatCount> v{};

    float FErRms() const { return v[9]; }
};

// The user's choices for a run. The threshold is in percent of a ray's computed time, the
// unit in which the library tests it.
struct TCFennoSettings {
    std::int16_t Method = 3; // -1 back projection, 0..2 least squares; 3 selects none
    float RegPrm = 0.1f;
    float FlatFact = 10.0f;
    bool ThreshFlag = false;
    float Threshold = 0.0f;
    float Accuracy = 0.001f;
    std::int16_t Iteration = 200;
    std::int16_t ConstrKind = -1; // -1 none, 0 absolute, 1 relative
    float V1 = 0.0f;
    float V2 = 0.0f;
    float RVInf = 20.0f;
    float RVSup = 20.0f;
    bool FixFlag = false;
    bool DelTemp = true;

    // Section "FENNO" of a settings file: Load fills the keyed fields (a missing or malformed
    // key keeps its default; Threshold, V1 and V2 are not keyed), Save writes every key but
    // ThreshFlag.
    void Load(const std::string& iniFile);
    void Save(const std::string& iniFile) const;
};

class InvControlRecord
{
  public:
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }

    std::int32_t Int(int offset) const;
    float Float(int offset) const;
    // The text of a field up to its first NUL (at most width bytes).
    std::string Text(int offset, int width) const;
    bool YesNo(int offset) const { return bytes_[offset] == 'Y' || bytes_[offset] == 'y'; }

    void SetInt(int offset, std::int32_t v);
    void SetFloat(int offset, float v);
    // A zero-terminated copy, cut to width - 1 characters; the rest of the field is cleared.
    void SetText(int offset, int width, std::string_view text);
    void SetYesNo(int offset, bool yes) { SetText(offset, rec::kYesNoWidth, yes ? "Y" : "N"); }

  private:
    std::array<unsigned char, rec::kSize> bytes_{};
};

// The four filling steps, in the order a run applies them.
void FillDefaults(InvControlRecord& r, const std::string& baseName, const std::string& dateText);
// False (and the record's geometry untouched) for a grid with fewer than two verticals or two
// node rows: the steps would divide by zero.
bool FillGeometry(InvControlRecord& r, BCQuasiGrid& grid);
void FillRays(InvControlRecord& r, int rayCount, const TCRayTableStats& stats);
void FillSettings(InvControlRecord& r, const TCFennoSettings& s);

// The date and time of the run's preparation as the record's title.
std::string RunDateText();

} // namespace fenno
