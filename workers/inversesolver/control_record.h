// The inversion control record as this program fills it: 2560 bytes handed to the solver
// library by address, whose first 532 bytes also become the cell file's header. Every field is
// read and written by byte offset, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class BCQuasiGrid;

namespace fenno
{

// Byte offsets of the record's fields.
namespace rec
{
inline constexpr int kTag = 0;        // char[4] "#CEL"
inline constexpr int kVersion = 4;    // char[8] " 2.1 -2D"
inline constexpr int kDate = 12;      // text[80]
inline constexpr int kDataName = 92;  // text[40] "data.tmp"
inline constexpr int kCellName = 132; // text[40] base + ".cel"
inline constexpr int kRayName = 172;  // text[40] "ray.tmp"
inline constexpr int kVelName = 212;  // text[40] base + ".vel"
inline constexpr int kMdlName = 252;  // text[40] "mdl.tmp"
inline constexpr int kTstlName = 292; // text[40] "tstl.tmp"
inline constexpr int kSeventhName = 332;
inline constexpr int kReservedInt = 372; // copied four times into the cell file
inline constexpr int kHeaderFlags = 376; // 7 Y/N fields
inline constexpr int kRayFileFlag = 392;
inline constexpr int kInt396 = 396;
inline constexpr int kEvenning = 400;
inline constexpr int kFloat404 = 404;
inline constexpr int kFloat408 = 408;
inline constexpr int kFloat412 = 412;
inline constexpr int kInt416 = 416;
inline constexpr int kLongestRay = 420;
inline constexpr int kFloat424 = 424;
inline constexpr int kX0 = 428;
inline constexpr int kY0 = 432;
inline constexpr int kZ0 = 436;
inline constexpr int kX1 = 440;
inline constexpr int kY1 = 444;
inline constexpr int kZ1 = 448;
inline constexpr int kNx = 452;
inline constexpr int kNz = 456;
inline constexpr int kNThird = 460;
inline constexpr int kDx = 464;
inline constexpr int kDz = 468;
inline constexpr int kDThird = 472;
inline constexpr int kRayCount = 476;
inline constexpr int kStats = 480; // float[10]
inline constexpr int kModelKind = 520;
inline constexpr int kFloat524 = 524;
inline constexpr int kFloat528 = 528;
inline constexpr int kHeaderEnd = 532;
inline constexpr int kArrays = 532; // 3 x float[100]
inline constexpr int kFixName = 1732;
inline constexpr int kSolName = 1772;
inline constexpr int kFixFlag = 1812;
inline constexpr int kThreshFlag = 1814;
inline constexpr int kThreshold = 1816; // percent of the ray's computed time
inline constexpr int kMethod = 1820;
inline constexpr int kAccuracy = 1824;
inline constexpr int kRegPrm = 1828;
inline constexpr int kConstrKind = 1832;
inline constexpr int kConstr1 = 1836;
inline constexpr int kConstr2 = 1840;
inline constexpr int kConstr3 = 1844;
inline constexpr int kRaysUsed = 1848;
inline constexpr int kObjectiveStart = 1852;
inline constexpr int kObjectiveEnd = 1856;
inline constexpr int kName2150 = 2150;
inline constexpr int kName2190 = 2190;
inline constexpr int kRunFlags = 2310; // 6 Y/N fields
inline constexpr int kRayCount2 = 2324;
inline constexpr int kDimension = 2348;
inline constexpr int kFlag2352 = 2352;
inline constexpr int kResultCode = 2356;
inline constexpr int kErrorDetail = 2360;
inline constexpr int kErrorDetail2 = 2364;
inline constexpr int kKindText = 2368;  // text[13]
inline constexpr int kFileText = 2381;  // text[41]
inline constexpr int kTitleText = 2422; // text[41]
inline constexpr int kNameWidth = 40;
} // namespace rec

inline constexpr int kRecordSize = 2560;

// The least and greatest FTc, FTo and FEa, the rms of FEa, the least and greatest FEr and the
// rms of FEr of the forward-problem node's ray table, in the record's order.
struct TCRayTableStats {
    std::array<float, 10> v{};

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
    void SetYesNo(int offset, bool yes) { SetText(offset, 2, yes ? "Y" : "N"); }

  private:
    std::array<unsigned char, kRecordSize> bytes_{};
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
