// The texts of the observation and spread importers, one table for all of them; the ones with
// %d take a line number, an identifier or an error code.
#pragma once

#include <string_view>

namespace qvimpex
{

inline constexpr std::string_view kTextProjectFile =
    "Error reading project file.  Application terminates.";
inline constexpr std::string_view kTextWaveFile =
    "Error reading Vorlen wave file.  Application terminates.";
inline constexpr std::string_view kTextOpenSrt = "Error opening  SRT file.";
inline constexpr std::string_view kTextTitleLine = "Error reading title line.";
inline constexpr std::string_view kTextFileEmpty = "File is empty.";
inline constexpr std::string_view kTextFormat = "File format error  [ line  %d ].";
inline constexpr std::string_view kTextWaveId = "Illegal wave ID ( line %d ).";
inline constexpr std::string_view kTextIdNotPositive =
    "Source or receiver ID must be positive\n( line %d ).";
inline constexpr std::string_view kTextObservedTime =
    "Observed time must be a number of seconds, not negative and within the solvers' range\n"
    "( line %d ).";
inline constexpr std::string_view kTextNumberRange = "Number out of range  [ line  %d ]  in field";
inline constexpr std::string_view kTextInternal = "Internal import error [%d].";
inline constexpr std::string_view kTextNoWaveList =
    "Cannot make up wave list from imported data. Possibly wave IDs are not found in project "
    "wave list.";
inline constexpr std::string_view kTextUnlistedWaves =
    "Not all wave IDs are found in project wave list. Observations of unknown waves will be "
    "ignored. ";
inline constexpr std::string_view kTextUnknownImportError = "Import error due to unknown error.";
inline constexpr std::string_view kTextNoWaveChecked = "No wave is checked for import.";
inline constexpr std::string_view kTextStepTooSmall =
    "Receiver step must exceed  x-resulution value.";
inline constexpr std::string_view kTextTxsQuestion =
    "To build a refractor, the system needs TXS file with TX-curve set structure description. "
    "Continue?";
inline constexpr std::string_view kTextOutsideModel =
    "Source or receiver is located outside model\n( line %d ).";
inline constexpr std::string_view kTextSourcePlaces =
    "Source  %d  has at least two different locations  (line %d).";
inline constexpr std::string_view kTextReceiverPlaces =
    "Receiver  %d  has at least two different locations  (line %d).";
inline constexpr std::string_view kTextSourceResolution =
    "Sources  %d  and  %d  generate  resolution error ( line %d ).";
inline constexpr std::string_view kTextReceiverResolution =
    "Receivers  %d  and  %d  generate  resolution error ( line %d ).";

// An importer that died left the node's earlier observation tables aside; the next start gives
// them back before anything else.
inline constexpr std::string_view kTextKeptRestored =
    "An earlier import on this node did not end. The observation tables the node held before "
    "it have been restored.";
inline constexpr std::string_view kTextKeptNotRestored =
    "An earlier import on this node did not end, and the observation tables the node held "
    "before it cannot be restored.  Application terminates.";

// Codes of "Internal import error [%d].".
enum ImportErrorCode : int {
    kErrCatalogueIndex = 120, // the unique index of the catalogue
    kErrTempTable = 121,      // the temporary table cannot be made
    kErrReadTable = 122,      // reading into the open temporary table
    kErrModel = 123,          // the model of the node's model folder
    kErrNoSources = 124,      // no source left to import
    kErrNodeTables = 125,     // the node's tables cannot be made
    kErrOpenTables = 126,     // the node's tables cannot be opened
    kErrReadOpen = 127,       // opening the temporary table for reading
    kErrTxsCopy = 128,        // the TXS file cannot be copied into the node
};

} // namespace qvimpex
