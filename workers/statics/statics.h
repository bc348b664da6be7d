// The statics calculator's work without windows: the station list (".sls"), the reference
// datums a range gives, the vertical times through the model and the correction files.
#pragma once

#include <optional>
#include <string>
#include <vector>

class BCQuasiGrid;

namespace qvstatics
{

struct Station {
    int id = 0;
    float x = 0.0f;
    float z = 0.0f;     // an elevation, model units
    int correction = 0; // milliseconds
};

// What a check or a run tells the user: empty when it went well.
struct Outcome {
    std::string message;
    bool ok() const { return message.empty(); }
};

// The station list's first line: an integer, optionally after some text and "=", one of
// ±10000, ±1000, ±100, ±10 or 1.
std::optional<int> ParseZScale(const std::string& line);
// A datum value the user typed (integer, user units) in model units.
float ToModelUnits(int value, int zScale);

struct StationListCheck {
    int stations = 0; // 0 after a failure
    int zScale = 0;
    Outcome outcome;
};
// Reads the list through and checks every station line against the model.
StationListCheck CheckStationList(const std::string& path, const BCQuasiGrid& grid);
// The stations of a checked list, in file order; nothing when the file no longer reads.
std::optional<std::vector<Station>> ReadStationList(const std::string& path);

struct DatumPlan {
    int count = 0; // 0 after a failure
    int z2 = 0;    // the upper datum and the step, user units
    int h = 0;
    float z2Model = 0.0f; // the same in model units
    float hModel = 0.0f;
    bool focusUpper = false; // the failure concerns the upper datum's field
    Outcome outcome;

    int Value(int i) const { return z2 - i * h; }
    float Elevation(int i) const { return z2Model - static_cast<float>(i) * hModel; }
};
// The datums from z2 down to z1 in steps of h, checked against the model's extent.
DatumPlan CheckDatums(int z1, int z2, int h, int zScale, const BCQuasiGrid& grid);

// Milliseconds of a vertical time in seconds, halves to the even neighbour.
int CorrectionMs(double seconds);
// Fills each station's correction for the datum elevation (model units).
void ComputeCorrections(const BCQuasiGrid& grid, float datumElevation,
                        std::vector<Station>& stations);

struct OutputFiles {
    std::string folder;
    std::string prefix;
    std::string extension; // "sc" or "txt"
    bool crlf = true;      // "Windows"; "Unix/Linux" writes LF alone
};
std::string CorrectionFileName(const OutputFiles& out, int datumValue);
std::vector<std::string> CorrectionFileLines(int datumValue, const std::vector<Station>& stations);
// Replaces the datum's file whole; false with the reason in *error.
bool WriteCorrectionFile(const OutputFiles& out, int datumValue,
                         const std::vector<Station>& stations, std::string* error = nullptr);

} // namespace qvstatics
