// Reading the control record's settings (with their checks and clamps) and writing the run's
// outcome back into it.
#pragma once

#include <string>

namespace yembo
{

struct RunSettings {
    bool checkedFlag = false;
    bool echoFlag = false;
    int dimension = 2;
    bool thresholdOn = false;
    float thresholdPercent = 0;
    double thresholdFraction = 0;
    int method = 0; // -1 back projection, 0 damping, 1 smoothing, 2 evenning
    bool progressReports = true;
    bool raisedWorkspaceCodes = false; // method 11: result::Raised workspace codes
    float evenning = 1;
    float accuracy = 0;
    float alpha = 0.001f;
    int constraintKind = 0;
    float constraint[3] = {0, 0, 0};
    bool fixFlag = false;
    std::string cellFile;
    std::string fixFile;
    std::string solutionFile;
};

struct RunOutcome {
    int code = 0;
    int detail = 0;
    int secondDetail = 0;
    std::string shortText = std::string(8, '@');
    std::string fileText = std::string(40, '@');
    std::string titleText = std::string(40, '@');
    bool echoFlag = false;
};

// Reads the settings in the record's order; a bad field throws RunFailure
// result::kRecordInvalid with the short text "{#2_in}.tmp".
RunSettings ReadControlRecord(const unsigned char* record);

void WriteOutcome(unsigned char* record, const RunOutcome& outcome);

// Puts the reason of a failure inside the library (a run that ended with
// kResultInternalFailure) into the record's title text, cut to the field; nothing else of the
// record changes.
void WriteFailureReason(unsigned char* record, const std::string& reason);

// "Y"/"y" -> 1, "N"/"n" -> 0 (one letter and a NUL), anything else -> -1.
int ReadYesNo(const unsigned char* field);

// A file name of the record: 40 characters, trailing blanks, tabs and NULs trimmed.
std::string ReadName(const unsigned char* field);

} // namespace yembo
