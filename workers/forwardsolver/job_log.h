// The run log of the forward-problem solver: the lines of the execution page's memo, written
// line by line during a run and saved as the node's "\log.nazli" at its end.
#pragma once

#include "engines/forward/dp_grid.h"

#include <functional>
#include <string>
#include <vector>

class TCQV2Project;
class TCJobList;
struct TCJobRec;

// What the log's header tells about a run.
struct TCRunHeader {
    std::string nodeName; // the node's full display name
    const TCJobList* jobs = nullptr;
    std::string xResolution; // the ray resolution in the project's resolution format
    std::string zResolution;
    double xRatio = 0.0; // the ray resolution over the project's resolution
    double zRatio = 0.0;
    bool recorded = false;
    int sources = 0;
    int rays = 0;
};

class TCJobLog
{
  public:
    // The window's memo: called for every line added and when the log is cleared.
    void Attach(std::function<void(const std::string&)> onLine, std::function<void()> onClear);

    void Clear();
    void Add(const std::string& line);
    void AddBlank(int n = 1);
    void WriteString(int id);
    void WriteFormat(int id, int value);
    void WriteFormat(int id, const std::string& value);

    // Header of a run, up to "Execution started at ...".
    void WriteHeader(const TCRunHeader& header);
    // "WAVE n" and, for converted waves, the conversion coefficients down to the layer.
    void WriteJob(const TCJobRec& job, const TCCVect& vect, int layer);
    void WriteSource(int ordinal, int sources, int sourceId);
    void WriteRaysToTrace(int rays);
    void WriteRaysTraced(int rays);
    // The end of a job by the thread's result; supervisor tells a shut-down by the project
    // manager from an abort by the user. errorText, the data module's text of the failure, is
    // the database error's text and follows an unidentified error on a line of its own.
    void WriteJobEnd(int waveId, int result, int seconds, bool supervisor,
                     const std::string& errorText);
    // After a job whose picks had no observed time: how many rays got a relative error of 0.
    void WriteZeroTimePicks(int count);
    // The end lines, then the lines saved as the node's log file, replacing a read-only one
    // and made read-only again. False when the file cannot be written.
    bool WriteEndAndSave(int totalSeconds, const std::string& nodeFolder);

    const std::vector<std::string>& Lines() const { return lines_; }

    // "hh:nn:ss" of the local time now.
    static std::string TimeText();

  private:
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> onLine_;
    std::function<void()> onClear_;
};
