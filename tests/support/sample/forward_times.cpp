/*
 * Runs the forward solver without its window on a forward-problem node and reads the computed
 * times it leaves in the ray-time table, keyed by source and receiver id. WindowRunOptions
 * rebuilds the ray resolution the solver's window starts with, from the project's computational
 * and physical resolutions, so that ForwardTimes can run as the window would. ForwardTimes starts
 * the run, checks every job, then reads the table; each failure ends in an empty map and a message
 * in `error`.
 */
#include "tests/support/sample/forward_times.h"

#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/forward_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace sn = SharedNames;

namespace qvsample
{

namespace
{

// Example: computational 1 and physical 10 give r 10, 8 steps and e 2, so the result is 2 + 2/8 ·
// (10 − 2) = 4.
float WindowRayResolution(float computational, float physical)
{
    // Raising r to at least 2 keeps r − 2 from going negative. With one step the result is e
    // itself.
    const double r = std::max(2.0, double(physical) / computational);
    const int steps = r - 2.0 >= 16.0 ? 16 : std::max(1, int(std::floor(r - 2.0)));
    const double e = 2.0 * computational;
    return steps == 1 ? float(e) : float(e + 2.0 / steps * (physical - e));
}

} // namespace

nazlitest::RunOptions WindowRunOptions(const std::string& fpNode)
{
    nazlitest::RunOptions options;
    TCQV2Project project;
    if (!project.Init(fpNode))
        return options;
    const BCFPoint compu = project.GetCompuRes();
    options.rx = WindowRayResolution(compu.x, project.Resolution.x);
    options.rz = WindowRayResolution(compu.y, project.Resolution.y);
    return options;
}

std::map<std::pair<int, int>, double> ForwardTimes(const std::string& fpNode, std::string& error,
                                                   int wave, const nazlitest::RunOptions& options)
{
    std::map<std::pair<int, int>, double> out;
    error.clear();
    try {
        nazlitest::ForwardRun run(fpNode);
        // StartUp has to succeed before Run. A nonzero code is reported with the solver's own text
        // for it.
        if (const int code = run.StartUp(); code != 0) {
            error = fmt::format("The forward problem of {} cannot start ({}): {} {}", fpNode, code,
                                nazli::NazliString(code), run.DataModule().ErrorText());
            return out;
        }
        const nazlitest::RunOutcome outcome = run.Run(options);
        if (outcome.startUp != 0 || outcome.jobs.empty()) {
            error =
                fmt::format("The forward problem of {} ran no wave ({}).", fpNode, outcome.startUp);
            return out;
        }
        // One unsolved wave fails the whole call, even when it is not the wave asked for.
        for (const nazlitest::JobOutcome& job : outcome.jobs) {
            if (job.result != nazli::trSolved) {
                error = fmt::format("The forward problem of wave {} ended with {}: {}", job.waveId,
                                    job.result, run.DataModule().ErrorText());
                return out;
            }
        }
        qvdb::Table rays(fpNode, sn::kRayTimeTable);
        rays.Open();
        // Only rays of the asked wave that have a computed time are kept. A repeated (source,
        // receiver) pair keeps the last row read.
        for (; !rays.Eof(); rays.Next())
            if (rays.FieldByName("FW").AsInteger() == wave && !rays.FieldByName("FTc").IsNull())
                out[{int(rays.FieldByName("FNs").AsInteger()),
                     int(rays.FieldByName("FNr").AsInteger())}] = rays.FieldByName("FTc").AsFloat();
        rays.Close();
    } catch (const qvdb::TableError& e) {
        error = std::string("A table of the forward problem failed: ") + e.what();
        // Clearing the map keeps a partly read table from passing as a result.
        out.clear();
    }
    return out;
}

} // namespace qvsample
