// The texts of a run's log: the job header written at each Start and the lines that turn the
// solver library's return value and the record's result code into words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "workers/inversesolver/control_record.h"
#include "workers/inversesolver/fenno_strings.h"

namespace fenno
{

// What the header says of a run: the controls' texts as the user left them.
struct TCLogJob {
    std::string node; // the node's full name
    int method = -1;
    std::string alpha;
    std::string beta;
    bool thresholdOn = false;
    std::string threshold;
    std::string accuracy;
    int iteration = 0;
    int constrKind = -1;
    std::string v1; // in the project's format of V
    std::string v2;
    float rvInf = 0.0f;
    float rvSup = 0.0f;
    bool fix = false;
    int fixedCells = 0;
    int raysLeftOut = 0;   // rays without a usable observed or computed time
    std::string startTime; // "hh:nn:ss"
};

// The header's lines after the log is emptied, ending with the start time line.
std::vector<std::string> LogHeaderLines(const TCLogJob& job);

// The outcome of a run: its log line or lines and whether it solved the problem.
struct TCRunOutcome {
    std::vector<std::string> lines;
    bool success = false;
    // The run could not read or write its own temporary files: besides the log, the user is
    // told in a box (the fault is the machine's, not the data's or the settings').
    bool ownFiles = false;
};

// r: the library's return value; stopAsked: this window set the stop flag; iterLimit: it did
// so because the limit on the iterations was passed.
TCRunOutcome RunOutcome(std::int32_t r, const InvControlRecord& record, bool stopAsked,
                        bool iterLimit);

// The lines after the outcome of a solved run: the rays used and, for the least-squares
// methods, the decrease of the objective.
std::vector<std::string> SolvedLines(const InvControlRecord& record, int method);

// A string id's text with its fields filled in; the line is kept whole however long.
template <typename... Args> std::string FormatString(int id, const Args&... args)
{
    return fmt::format(fmt::runtime(FennoString(id)), args...);
}

} // namespace fenno
