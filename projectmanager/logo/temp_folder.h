// The logo's work on the temporary folder: fresh sample model tables for the primary-model
// dialogs, and an empty folder when no other program of the suite can be using it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

enum class TQv2TempWork {
    Cleared,   // emptied, then the sample model tables copied in
    ModelOnly, // another program runs: only the model tables were replaced
    Refused,   // the folder is not one the logo may touch: nothing done
};

// True when the folder may be emptied: an absolute folder strictly below the application-data
// folder (links resolved).
bool Qv2TempFolderClearable(const std::string& temp, const std::string& appData);

// True while a window of a suite program lives whose process is none of `ignored`.
bool Qv2OtherProgramRuns(const std::vector<pid_t>& ignored);

// Prepares `temp` from the sample folder: empties it when no other suite program runs (its
// files may be a running solver's), then copies the sample "model.*" files into it.
TQv2TempWork Qv2PrepareTempFolder(const std::string& temp, const std::string& appData,
                                  const std::string& samples, bool otherProgramRuns);
