// The texts of the SRT data adapter; the ones with %d take the physical line number.
#pragma once

#include <string_view>

namespace qvselk
{

inline constexpr std::string_view kTextBadExtension =
    "Illegal file extension. Do not edit file name when it is selected.";
inline constexpr std::string_view kTextDone = "Operation successfully completed.";
inline constexpr std::string_view kTextRequired = "Required field is empty.";
inline constexpr std::string_view kTextTempTable = "Cannot create or open temporary database.";
inline constexpr std::string_view kTextFormat = "Input file format error (line %d).";
inline constexpr std::string_view kTextBeyondModel =
    "Source or reciever is located beyond the model bounds (line %d).";
inline constexpr std::string_view kTextReadLine = "Error reading input file (line %d).";
inline constexpr std::string_view kTextRead = "Error reading input file.";
inline constexpr std::string_view kTextEmpty = "Input file is empty.";
inline constexpr std::string_view kTextOpenInput = "Cannot open input file.";
inline constexpr std::string_view kTextWaveId = "Illegal wave ID (line %d).";
inline constexpr std::string_view kTextWrite = "Error writting output file.";
inline constexpr std::string_view kTextProjectFile = "Error reading project file.";
inline constexpr std::string_view kTextModel = "Error reading the model of the project.";
inline constexpr std::string_view kTextUnknownFile = "Unknown file has been selected.";
inline constexpr std::string_view kTextOverwrite = "Do you wish to overwrite the input file?  ";
inline constexpr std::string_view kTextSecondInstance =
    "A utility instance is running. Starting the second one is not allowed.";

} // namespace qvselk
