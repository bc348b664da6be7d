#include "tests/support/sample/sample_road.h"

#include "engines/inversion/yembo.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/quasigrid/quasigrid.h"
#include "tests/support/sample/forward_times.h"
#include "tests/support/sample/sample_survey.h"
#include "workers/inversesolver/fenno_dm.h"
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
    explicit CurrentFolder(const std::string& dir) : old_(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~CurrentFolder()
    {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    fs::path old_;
};

// One damped least-squares inversion of the node, its solution stored in the node's model.
std::string Invert(const std::string& ipNode, const std::string& scratch)
{
    fenno::TFennoDM dm(ipNode, scratch);
    if (const int code = dm.LoadData(); code != 0)
        return fmt::format("The inversion of {} cannot start ({}): {}", ipNode, code,
                           dm.ErrorText());
    fenno::TCFennoSettings s = dm.DefaultSettings();
    s.Method = 1;
    s.RegPrm = 0.1f;
    if (std::string error = dm.PrepareRun(s); !error.empty())
        return "The inversion cannot be prepared: " + error;
    int code = 0;
    {
        CurrentFolder here(scratch);
        code =
            YB_GetInverseProblemSolution(reinterpret_cast<InvControlRecord*>(dm.Record().data()));
    }
    if (code != 0 || dm.Record().Int(fenno::rec::kResultCode) != 0)
        return fmt::format("The inversion solver failed ({}, {}).", code,
                           dm.Record().Int(fenno::rec::kResultCode));
    if (const int stored = dm.StoreSolution(); stored != fenno::kSolutionStored)
        return fmt::format("The inversion's solution was not stored ({}): {}", stored,
                           dm.ErrorText());
    return {};
}

} // namespace

double Misfit(const std::string& fpNode, long long* rays)
{
    qvdb::Table t(fpNode, sn::kRayTimeTable);
    t.Open();
    double sum = 0.0;
    long long n = 0;
    for (; !t.Eof(); t.Next()) {
        const double d = t.FieldByName("FTo").AsFloat() - t.FieldByName("FTc").AsFloat();
        sum += d * d;
        ++n;
    }
    if (rays)
        *rays = n;
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

std::string RunRoad(const std::string& workFolder, const std::string& scratch, int rounds,
                    std::vector<double>& misfits, BCQuasiGrid* updated)
{
    misfits.clear();
    const SampleNodes n = NodesOf(workFolder);
    try {
        std::string error = AddForwardNode(workFolder);
        if (!error.empty())
            return error;
        ForwardTimes(n.forward, error);
        if (!error.empty())
            return error;
        misfits.push_back(Misfit(n.forward));
        if (error = AddInversionNode(workFolder); !error.empty())
            return error;
        BCQuasiGrid update;
        for (int round = 0; round < rounds; ++round) {
            // The next round starts from the last update with the coverage of its forward run,
            // as a new model node with the refined velocities and its solver nodes would.
            if (round > 0 && !S2_CopyModel(n.forward, n.inversion, false, &error))
                return "Cannot store the next start: " + error;
            if (error = Invert(n.inversion, scratch); !error.empty())
                return error;
            if (!update.LoadModelDb(n.inversion, false, 3, false, &error))
                return "Cannot read the updated model: " + error;
            if (!update.SaveModelDb(n.forward, false, 1, &error))
                return "Cannot store the updated model: " + error;
            ForwardTimes(n.forward, error);
            if (!error.empty())
                return error;
            misfits.push_back(Misfit(n.forward));
        }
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
