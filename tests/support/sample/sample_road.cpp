/*
 * Drives the sample project's solvers without windows and measures how well each model fits the
 * picks. RunRoad makes the forward node and solves it, makes the inversion node, then in each
 * round inverts, writes the inverted model into the forward node and solves the forward problem
 * again. Residuals are read from the forward node's ray-time table after every forward run. Invert
 * sets up one damped run and calls the solver library with the current folder switched to the
 * scratch folder. Failures come back as text, and RunRoad also turns table and filesystem
 * exceptions into text.
 */
#include "tests/support/sample/sample_road.h"

#include "engines/inversion/yembo.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/quasigrid/quasigrid.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/sample_survey.h"
#include "workers/inversesolver/fenno_dm.h"
#include "workers/inversesolver/run_log.h"
#include "workers/inversesolver/solution_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
namespace sn = SharedNames;

namespace qvsample
{

namespace
{

// The solver library writes its files into the current folder, as the program's own
// temporary folder is current while it runs.
class CurrentFolder
{
  public:
    // If the folder cannot be entered this throws and the process's current folder is left as it
    // was.
    explicit CurrentFolder(const std::string& dir) : old_(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~CurrentFolder()
    {
        // The error_code overload keeps the destructor from throwing while an exception unwinds.
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    // A copy would restore the old folder a second time from its own destructor.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    fs::path old_;
};

} // namespace

std::string Invert(const std::string& ipNode, const std::string& scratch,
                   std::vector<std::string>* log, float eo)
{
    fenno::TFennoDM dm(ipNode, scratch);
    // A load failure returns before any settings are made, with the load code and the node's error
    // text.
    if (const int code = dm.LoadData(); code != 0)
        return fmt::format("The inversion of {} cannot start ({}): {}", ipNode, code,
                           dm.ErrorText());
    fenno::TCFennoSettings s = dm.DefaultSettings();
    s.Method = 1;
    s.RegPrm = 0.1f;
    // An eo of zero or below leaves the ray filter off and the threshold at its default.
    s.ThreshFlag = eo > 0.0f;
    if (s.ThreshFlag)
        s.Threshold = eo;
    if (std::string error = dm.PrepareRun(s); !error.empty())
        return "The inversion cannot be prepared: " + error;
    int code = 0;
    {
        // The folder is switched only around the solver call and is restored before the result is
        // checked.
        CurrentFolder here(scratch);
        code =
            YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(dm.Record().data()));
    }
    // Both the call's return and the record's result code must be zero; on failure the message
    // shows both.
    if (code != 0 || dm.Record().Int(fenno::rec::kResultCode) != 0)
        return fmt::format("The inversion solver failed ({}, {}).", code,
                           dm.Record().Int(fenno::rec::kResultCode));
    if (const int stored = dm.StoreSolution(); stored != fenno::kSolutionStored)
        return fmt::format("The inversion's solution was not stored ({}): {}", stored,
                           dm.ErrorText());
    // The log is filled only after the solution is stored, so on any failure the caller's vector
    // stays as it was.
    if (log)
        *log = fenno::SolvedLines(dm.Record(), s.Method);
    return {};
}

Residuals ResidualsOf(const std::string& fpNode)
{
    qvdb::Table t(fpNode, sn::kRayTimeTable);
    t.Open();
    std::vector<double> ea;
    for (; !t.Eof(); t.Next())
        ea.push_back(t.FieldByName("FTo").AsFloat() - t.FieldByName("FTc").AsFloat());
    Residuals r;
    r.rays = static_cast<long long>(ea.size());
    // An empty catalogue returns all zeros and avoids dividing by zero.
    if (ea.empty())
        return r;
    for (const double d : ea)
        r.mean += d;
    r.mean /= double(ea.size());
    for (const double d : ea)
        r.deviation += (d - r.mean) * (d - r.mean);
    r.deviation = std::sqrt(r.deviation / double(ea.size()));
    // The hypotenuse of mean and population deviation equals the root mean square of the
    // residuals: for 0.001 and 0.003 s the mean is 0.002, the deviation 0.001, and the RMS is
    // sqrt(0.000005), about 0.00224 s.
    r.rms = std::hypot(r.mean, r.deviation);
    return r;
}

double Misfit(const std::string& fpNode, long long* rays)
{
    const Residuals r = ResidualsOf(fpNode);
    if (rays)
        *rays = r.rays;
    return r.rms;
}

std::string RunRoad(const std::string& workFolder, const std::string& scratch, int rounds,
                    std::vector<double>& misfits, BCQuasiGrid* updated, RoadFigures* figures,
                    const std::function<void(const std::string& fpNode)>& looked)
{
    // Both outputs are cleared first, so after a failure they hold only the steps that finished.
    misfits.clear();
    if (figures)
        *figures = RoadFigures{};
    // Called after each successful forward run, so a full road leaves rounds + 1 misfits.
    const auto forwardDone = [&](const std::string& fpNode) {
        const Residuals r = ResidualsOf(fpNode);
        misfits.push_back(r.rms);
        if (figures)
            figures->forward.push_back(r);
        if (looked)
            looked(fpNode);
    };
    const SampleNodes n = NodesOf(workFolder);
    try {
        std::string error = AddForwardNode(workFolder);
        if (!error.empty())
            return error;
        // ForwardTimes reports failure through error, and the times it returns are not used here.
        ForwardTimes(n.forward, error, 0, WindowRunOptions(n.forward));
        if (!error.empty())
            return error;
        forwardDone(n.forward);
        if (error = AddInversionNode(workFolder); !error.empty())
            return error;
        BCQuasiGrid update;
        for (int round = 0; round < rounds; ++round) {
            // The next round starts from the last update with the coverage of its forward run,
            // as a new model node with the refined velocities and its solver nodes would.
            if (round > 0 && !S2_CopyModel(n.forward, n.inversion, false, &error))
                return "Cannot store the next start: " + error;
            std::vector<std::string> log;
            if (error = Invert(n.inversion, scratch, &log); !error.empty())
                return error;
            if (figures)
                figures->inversions.push_back(log);
            // The inverted model goes from the inversion node into the forward node, so the next
            // forward run and the next round start from it.
            if (!update.LoadModelDb(n.inversion, false, 3, false, &error))
                return "Cannot read the updated model: " + error;
            if (!update.SaveModelDb(n.forward, false, 1, &error))
                return "Cannot store the updated model: " + error;
            ForwardTimes(n.forward, error, 0, WindowRunOptions(n.forward));
            if (!error.empty())
                return error;
            forwardDone(n.forward);
        }
        // With zero rounds this reads the model the inversion node was created with.
        if (updated && !updated->LoadModelDb(n.inversion, false, 3, false, &error))
            return "Cannot read the updated model: " + error;
    } catch (const qvdb::TableError& e) {
        return std::string("A table failed: ") + e.what();
    } catch (const fs::filesystem_error& e) {
        return e.what();
    }
    return {};
}

} // namespace qvsample
