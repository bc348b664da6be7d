// Small generated projects for the tests of the forward and inverse solvers: a project
// folder with its project file and wave list, a model node with "model.db" and the horizon
// list, an observation node with "src.db", "rcv.db" and the ray catalogue "raytime.db", and a
// forward-problem node holding the model's copy as the project manager makes it. Also a run
// of the forward-problem solver to its end without a window (the solver's core driven the
// way its window drives it), for tests that need computed times and rays.
#pragma once

#include "model/project/project.h"
#include "model/quasigrid/horizons.h"
#include "model/quasigrid/quasigrid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDPThread;
class TNazliDM;
class TCJobList;

namespace nazlitest
{

// A rectangular quasi-grid; velocity(x, z) is taken at the centre of each cell.
struct ModelSpec {
    float left = 0.0f;
    float right = 1000.0f;
    float bottom = -200.0f;
    float top = 0.0f;
    int nx = 51;
    int nz = 11;
    std::function<double(double x, double z)> velocity = [](double, double) { return 2000.0; };
    // Horizons by (id, h-line counted from the top, 0 = the surface).
    std::vector<std::pair<int, int>> horizons;
};

struct Station {
    int id = 0;
    float x = 0.0f;
    float z = 0.0f;
};

class TestProject
{
  public:
    // Makes the folders "<temp>/Line", "model 1", "observations 2" and "fp 3" with the
    // project file of the kind (resolution xRes, zRes), the wave list, the model and its
    // horizons (copied into the forward-problem node too) and empty observation tables.
    TestProject(TCProjKind kind, const ModelSpec& model, const std::vector<int>& waves = {0},
                float xRes = 1.0f, float zRes = 1.0f);

    std::string project;
    std::string modelNode;
    std::string obsNode;
    std::string fpNode;

    // Writes the spread tables of the observation node.
    void SetSpread(const std::vector<Station>& sources, const std::vector<Station>& receivers);
    // Appends one catalogue record (FR numbered on); an empty observed time stays null.
    void AddCouple(int wave, const Station& source, const Station& receiver,
                   std::optional<double> observed = std::nullopt);
    // Every source with every receiver, observed time by the function when given.
    void AddAllCouples(int wave, const std::vector<Station>& sources,
                       const std::vector<Station>& receivers,
                       const std::function<double(const Station&, const Station&)>& observed = {});
    // Empties the catalogue.
    void ClearCatalogue();

    // The project as a module on the forward-problem node sees it.
    TCQV2Project LoadProject() const;
    const BCQuasiGrid& Grid() const { return grid_; }

  private:
    BCQuasiGrid grid_;
    int nextRecord_ = 1;
};

// Stations every `step` along the surface of the model from x0 to x1, ids from firstId.
std::vector<Station> SurfaceStations(float x0, float x1, float step, int firstId, float z = 0.0f);

// One message a solver thread posted.
struct PostedMessage {
    std::uint32_t message = 0;
    std::uint64_t w = 0;
    std::uint64_t l = 0;
};

struct RunOptions {
    float rx = 0.0f; // ray resolution; 0 takes twice the computational resolution
    float rz = 0.0f;
    bool record = false;                   // wavefront recording
    std::vector<int> onlyWaves;            // when not empty, only these jobs are checked
    std::vector<std::pair<int, float>> cc; // conversion coefficient by horizon id
    // Called for every message as the window receives it, with the thread that posted it
    // (to pause, resume or abort it at a chosen point).
    std::function<void(TDPThread&, const PostedMessage&)> onPost;
};

struct JobOutcome {
    int waveId = 0;
    int result = -1;
    int seconds = 0;
};

struct RunOutcome {
    int startUp = 0;                  // 0, or the string id that stopped the start-up
    std::vector<JobOutcome> jobs;     // the jobs run, in order
    std::vector<PostedMessage> posts; // every thread message, in order
    std::vector<std::string> log;     // the log's lines
    std::vector<float> coverage;      // N cells
    int sources = 0;
    std::string solvedWaves;      // what went into [NAZLI] FENNOWaves, "0,11,21"
    bool coverageWritten = false; // column 7 of the node's model table
};

// Loads the project, the model and the catalogue of the forward-problem node, builds the job
// list, runs every checked job in a solver thread and writes the log, the solved waves of the
// node settings and, after a fully successful run, the ray coverage of the node's model table,
// as the solver's window does. Runs that share a data module (a second run in one program) pass the
// same one.
class ForwardRun
{
  public:
    explicit ForwardRun(const std::string& fpNode);
    ~ForwardRun();
    ForwardRun(const ForwardRun&) = delete;
    ForwardRun& operator=(const ForwardRun&) = delete;

    // 0 or the start-up string id.
    int StartUp();
    RunOutcome Run(const RunOptions& options = {});
    TNazliDM& DataModule();
    TCJobList& Jobs();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// StartUp and one Run.
RunOutcome RunForward(const std::string& fpNode, const RunOptions& options = {});

} // namespace nazlitest
