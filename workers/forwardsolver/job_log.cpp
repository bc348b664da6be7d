/*
 * Keeps the solver's log as a list of text lines and passes each added line to an optional
 * observer. The Write methods format the run header, each job with its coefficients, sources and
 * rays, and each job's result through the shared message strings. WriteEndAndSave appends the
 * totals and writes every kept line to the log file in the node folder. After a successful write
 * it removes write permission from that file.
 */
#include "workers/forwardsolver/job_log.h"

#include "foundation/base/runtime_numbers.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/text_file.h"
#include "workers/forwardsolver/job_list.h"
#include "workers/forwardsolver/solver_messages.h"

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

// Either callback may be empty; Add and Clear check before calling.
void TCJobLog::Attach(std::function<void(const std::string&)> onLine, std::function<void()> onClear)
{
    onLine_ = std::move(onLine);
    onClear_ = std::move(onClear);
}

void TCJobLog::Clear()
{
    lines_.clear();
    if (onClear_)
        onClear_();
}

void TCJobLog::Add(const std::string& line)
{
    // The line is stored before the observer is called, so the saved file holds every line the
    // observer was shown.
    lines_.push_back(line);
    if (onLine_)
        onLine_(line);
}

void TCJobLog::AddBlank(int n)
{
    for (int i = 0; i < n; ++i)
        Add(std::string());
}

void TCJobLog::WriteString(int id)
{
    Add(nazli::NazliString(id));
}

void TCJobLog::WriteFormat(int id, int value)
{
    Add(nazli::FormatString(id, value));
}

void TCJobLog::WriteFormat(int id, const std::string& value)
{
    Add(nazli::FormatString(id, value));
}

std::string TCJobLog::TimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a local struct instead of shared static storage. "HH:MM:SS" needs 9 bytes
    // with the terminator, which fits in 16.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

void TCJobLog::WriteHeader(const TCRunHeader& h)
{
    Add("FORWARD PROBLEM SOLVER LOG");
    AddBlank();
    Add("NODE:");
    Add("   " + h.nodeName);
    AddBlank();
    Add("JOB:");
    // A null job list gives a header without job lines, and only checked jobs are listed.
    if (h.jobs != nullptr)
        for (const TCJobRec& job : *h.jobs)
            if (job.Checked)
                Add("   Wave  " + std::to_string(job.WaveId) + ", " + TCJobList::WaveTypeText(job));
    Add("   X-Resolution = " + h.xResolution + " = " + qvbase::FloatToStrFixed(h.xRatio, 8, 2) +
        "Rx");
    Add("   Z-Resolution = " + h.zResolution + " = " + qvbase::FloatToStrFixed(h.zRatio, 8, 2) +
        "Rz");
    WriteString(h.recorded ? nazli::sidRecorded : nazli::sidNotRecorded);
    Add("   Total number of sources:  " + std::to_string(h.sources));
    Add("   Total number of rays to trace:  " + std::to_string(h.rays));
    AddBlank();
    Add("Execution started at " + TimeText());
}

void TCJobLog::WriteJob(const TCJobRec& job, const TCCVect& vect, int layer)
{
    AddBlank();
    Add("WAVE " + std::to_string(job.WaveId));
    // Waves that are not converted end with the WAVE line and get no coefficient line.
    if (!job.Converted())
        return;
    std::string line = "CC: ";
    // Lists entries 0 to layer, bounded by the vector's size. A vector [0.5, 0.75] with layer 1
    // gives "CC: 0.500, 0.750". Layer -1 leaves "CC: " with no values.
    for (int i = 0; i <= layer && i < static_cast<int>(vect.size()); ++i)
        line +=
            (i ? ", " : "") + qvbase::FloatToStrFixed(vect[static_cast<std::size_t>(i)].conv, 6, 3);
    Add(line);
}

void TCJobLog::WriteSource(int ordinal, int sources, int sourceId)
{
    Add("Source  " + std::to_string(ordinal) + "  of  " + std::to_string(sources) +
        ",  ID =  " + std::to_string(sourceId));
}

void TCJobLog::WriteRaysToTrace(int rays)
{
    Add("   Rays to trace:  " + std::to_string(rays));
}

void TCJobLog::WriteRaysTraced(int rays)
{
    Add("   Rays traced:  " + std::to_string(rays));
}

void TCJobLog::WriteJobEnd(int waveId, int result, int seconds, bool supervisor,
                           const std::string& errorText)
{
    using namespace nazli;
    AddBlank();
    // Each known result writes one fixed message, except a solved wave, which writes two. Any
    // other code falls to the default case.
    switch (result) {
    case trSolved:
        WriteFormat(sidWaveSolved, waveId);
        WriteFormat(sidRayTracingTime, seconds);
        return;
    case trNoMemory:
        WriteString(sidMemoryError);
        return;
    case trNoData:
        WriteString(sidNoDataForWave);
        return;
    case trGridError:
        WriteString(sidModelOpenError);
        return;
    case trTerminated:
        WriteString(supervisor ? sidInterruptedBySupervisor : sidInterruptedByUser);
        return;
    case trDatabase:
        WriteFormat(sidDatabaseError, errorText);
        return;
    default:
        WriteString(sidUnidentifiedError);
        if (!errorText.empty())
            Add("   " + errorText);
        return;
    }
}

void TCJobLog::WriteZeroTimePicks(int count)
{
    // Nothing is written when no pick had a zero time.
    if (count > 0)
        Add("   Picks with zero observed time (relative error set to 0):  " +
            std::to_string(count));
}

bool TCJobLog::WriteEndAndSave(int totalSeconds, const std::string& nodeFolder)
{
    AddBlank();
    Add("Total ray tracing time: " + std::to_string(totalSeconds) + " s.");
    Add("Execution terminated at " + TimeText());

    const std::string file = qvos::JoinPath(nodeFolder, SharedNames::kNazliLogFile);
    std::error_code ec;
    // A link in the log's place may lead out of the node: nothing is written through it.
    const auto type = fs::symlink_status(file, ec).type();
    if (type != fs::file_type::regular && type != fs::file_type::not_found)
        return false;
    // An existing log is made writable by its owner first, since an earlier save removed the write
    // bits.
    if (type == fs::file_type::regular)
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    // Text files are UTF-8: a node name in any script reaches the file as it was shown.
    if (!qvos::WriteTextLines(file, lines_))
        return false;
    // Errors here go to ec and are ignored, so a failure to remove the write bits still returns
    // true.
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    return true;
}
