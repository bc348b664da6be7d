// The statics calculator's messages, as the user reads them.
#pragma once

namespace qvstatics
{

constexpr const char* kTextLoadModel = "Error loading model.";
constexpr const char* kTextOpenProject = "Error opening project file.";
constexpr const char* kTextUnknownLoad = "Unknown error loading project data.";
// Trailing spaces belong to the texts; the tests compare these messages exactly.
constexpr const char* kTextOpenSls = "Error opening SLS file. ";
// "%d" is filled by WithLine in statics.cpp with the 1-based line number, first occurrence only.
constexpr const char* kTextFormatLine = "Format error in line %d.";
constexpr const char* kTextFewLines = "File must have at least 3 lines.";
constexpr const char* kTextFormatLine1 = "Format error in line 1.";
// Used for the first station that falls outside the model, with its line number and the trailing
// space included.
constexpr const char* kTextOutside = "Station outside model in line %d. ";
constexpr const char* kTextReadLine = "File read error (line %d).";
constexpr const char* kTextRootFolder = "Root directory is not allowed to choose.";
constexpr const char* kTextReadSls = "Error reading SLS file.";
constexpr const char* kTextExport = "Error exporting to SC file.";
constexpr const char* kTextUnknown = "Unknown error.";
constexpr const char* kTextDatumFields = "Error in one of referece datum fields.";
constexpr const char* kTextTopDatum = "Top datum line comes out of model area.";
constexpr const char* kTextBottomDatum = "Bottom datum line comes out of model area.";
constexpr const char* kTextSecondInstance =
    "A utility instance is running. Starting the second one is not allowed.";

constexpr unsigned kWrennHelpContext = 395;

} // namespace qvstatics
