// A run of the forward-problem solver to its end without a window: the solver's core driven
// the way its window drives it, for the tests of both solvers and for the sample survey's
// generator, which need computed times and rays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDPThread;
class TNazliDM;
class TCJobList;

namespace nazlitest
{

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
    int builders = 0;                      // field builders of a job (TDPThread::Builders)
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
