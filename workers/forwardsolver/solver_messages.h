// What the forward-problem solver's worker threads post to their window, their result codes,
// and the texts of the solver's string table.
#pragma once

#include <cstdint>
#include <string>

namespace nazli
{

// Private window messages (WM_APP + n).
constexpr std::uint32_t kMsgNextJob = 0x801D; // the window to itself: start the next job
constexpr std::uint32_t kMsgSource = 0x801E;  // w: ordinal of the source, l: source id
constexpr std::uint32_t kMsgStatus = 0x801F;  // w: one of Status, l: its value

enum Status : std::uint32_t {
    stRaysToTrace = 0, // l: catalogue records of the source
    stFieldReady = 1,  // l: 0 first field of a two-leg wave built, 1 fields ready for tracing
    stReceivers = 2,   // l: receivers taken so far, every 40th
    stRaysTraced = 3,  // l: rays traced and written for the source
    stSeconds = 4,     // l: whole seconds of the thread's work
    stResult = 5,      // l: the thread's result code; always the last message
};

// How often the receiver progress is posted.
constexpr int kReceiverReportStep = 40;

enum ThreadResult : int {
    trSolved = 0,
    trNoMemory = 1,   // arrays could not be prepared or a field could not allocate its own
    trNoData = 3,     // the catalogue holds no record for the wave
    trGridError = 4,  // the engine could not open the cell grid
    trTerminated = 5, // aborted by the user or shut down by the project manager
    trOther = 6,      // any other exception
    trDatabase = 7,   // a table error; its text is kept in the data module
};

// Ids of the string table.
enum StringId : int {
    sidProjectFile = 1,
    sidWaveFile = 2,
    sidModel = 3,
    sidHorizonFile = 4,
    sidVideoTable = 6,
    sidEmptyJobList = 7,
    sidNoSources = 9,
    sidConvPointTable = 10,
    sidNoMatchingRecord = 11,
    sidZeroVelocity = 13,
    sidInputLoaded = 14,
    sidNoWaveChecked = 15,
    sidUnidentifiedError = 26,
    sidInterruptedByUser = 27,
    sidWaveSolved = 28,
    sidNoDataForWave = 31,
    sidModelOpenError = 32,
    sidRecorded = 43,
    sidNotRecorded = 44,
    sidMemoryError = 46,
    sidCoverageError = 47,
    sidDatabaseError = 48,
    sidRayTracingTime = 49,
    sidInterruptedBySupervisor = 53,
    sidMemoryAllocation = 60,
    sidOpenCatalogue = 61,
    sidComputedCatalogue = 62,
    sidRayPathTable = 63,
    sidSrtEmpty = 66,
    sidSpreadEmpty = 67,
};

// The text of a string id; empty for an unknown id.
const char* NazliString(int id);

// A string-table format with one integer ("%d") or one text ("%s") put in.
std::string FormatString(int id, int value);
std::string FormatString(int id, const std::string& value);

} // namespace nazli
