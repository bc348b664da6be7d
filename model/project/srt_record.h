// One source-receiver-time pick as read from a table record, its SR0 and SRT text lines, and
// the import information of a node.
#pragma once

#include <cstdint>
#include <string>

class TCQV2Project;

struct TCSRTRec {
    std::int16_t Wave = 0;   // "FW"
    std::int32_t SrcNum = 0; // "FNs"
    double SrcX = 0.0;       // "FXs"
    double SrcZ = 0.0;       // "FZs"
    std::int32_t RcvNum = 0; // "FNr"
    double RcvX = 0.0;       // "FXr"
    double RcvZ = 0.0;       // "FZr"
    double ObsTime = 0.0;    // "FTo", seconds
    std::int32_t RayNum = 0; // "FR"

    // Copies the current record of a table or query (anything with FieldByName (name) giving a
    // field with AsInteger and AsFloat); the wave and the time only when geometryOnly is false.
    // A missing field raises the dataset's own error.
    template <class Dataset> void Fill(Dataset& ds, bool geometryOnly)
    {
        SrcNum = static_cast<std::int32_t>(ds.FieldByName("FNs").AsInteger());
        SrcX = ds.FieldByName("FXs").AsFloat();
        SrcZ = ds.FieldByName("FZs").AsFloat();
        RcvNum = static_cast<std::int32_t>(ds.FieldByName("FNr").AsInteger());
        RcvX = ds.FieldByName("FXr").AsFloat();
        RcvZ = ds.FieldByName("FZr").AsFloat();
        RayNum = static_cast<std::int32_t>(ds.FieldByName("FR").AsInteger());
        if (!geometryOnly) {
            Wave = static_cast<std::int16_t>(ds.FieldByName("FW").AsInteger());
            ObsTime = ds.FieldByName("FTo").AsFloat();
        }
    }

    // Source number, X, Z, receiver number, X, Z, each right-aligned in width columns with at
    // least one blank in front, so that a long field never runs into the one before it.
    std::string GetAsSR0String(const TCQV2Project& project, int width) const;
    // The SR0 fields at width 10, then the time, the wave and the amplitude 0.0.
    std::string GetAsSRTString(const TCQV2Project& project, int width) const;
};

// Writes "Module" and "Source" of section "SRIMPORT" into the node's "\local2.set", with
// "Note" (what the import left out) when there is one; a settings file that is a link is not
// written through. On failure the reason goes to *error when given.
bool SaveSRImportInfo(const std::string& nodeFolder, const std::string& module,
                      const std::string& source, std::string* error = nullptr,
                      const std::string& note = {});
// Reads them back; a missing key gives empty text. False when the node has no settings file.
bool LoadImportInfo(const std::string& nodeFolder, std::string& module, std::string& source,
                    std::string* note = nullptr);
