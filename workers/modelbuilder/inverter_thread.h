// The build: every included TX curve of the list is inverted with up to six smoothing radii,
// the trial with the most layers wins, and its column goes to the VC file, the table "vc.db"
// and the log beside the VC file. Runs on its own thread, owned and joined by its window;
// reports through TrobeBuildReport only.
#pragma once

#include "workers/modelbuilder/curve_inverter.h"
#include "workers/modelbuilder/trobe_dm.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The build parameters: Vmax 0 and an empty name mean not defined.
struct TCInvInfo {
    float Vmax = 0.0f;
    std::string VCFileName;
};

// Results of a build (wParam of the end message).
enum TrobeBuildResult : int {
    kBuildDone = 20,
    kBuildFileError = 21,
    kBuildUnknownError = 25,
    kBuildStopped = 26,
    kBuildNothing = 27,
};

// Where the thread reports (the window's messages 0x807B and 0x807C); called on the thread,
// so an implementation posts and never waits for the window.
class TrobeBuildReport
{
  public:
    virtual ~TrobeBuildReport() = default;
    // Before the trials of an included curve of at least 10 points (nothing for the window).
    virtual void CurveStarted(int /*index*/, int /*handled*/) {}
    // After each included curve of at least 10 points: its index in the list and the number
    // of included curves handled so far (short ones counted).
    virtual void CurveDone(int index, int handled) = 0;
    // Once, at the end.
    virtual void BuildEnded(int result, int columns) = 0;
};

// The radii a curve of `points` picks with initial radius r is tried with: r .. r + 5, each
// only when it is at most 15 and three times it is not above the point count.
std::vector<int> TrialRadii(int r, int points);
// Index of the best trial: the first with the largest result above 0; -1 when none.
int BestTrial(const std::vector<int>& results);
// The log's name: the VC file's with the extension ".log".
std::string BuildLogName(const std::string& vcFileName);

class ThdInverter
{
  public:
    // Counts the included curves now, as the log's header reports them.
    ThdInverter(TTrobeDM& dm, TCTXCurveList& curves, TrobeBuildReport& report);
    // Asks the thread to stop and waits for its end.
    ~ThdInverter();
    ThdInverter(const ThdInverter&) = delete;
    ThdInverter& operator=(const ThdInverter&) = delete;

    void SetParams(const TCInvInfo& info);
    // Starts the build on its thread.
    void Resume();
    // Asks the thread to end after the curve it is inverting.
    void Terminate();
    bool Terminated() const { return stop_.load(); }
    // Waits for the thread's end (the end report has been made by then).
    void WaitFor();
    bool Running() const { return running_.load(); }

    // The build itself, on the calling thread; returns the result it reported.
    int Execute();

  private:
    int TryRadius(const TCTXCurve& curve, int radius);

    TTrobeDM& dm_;
    TCTXCurveList& curves_;
    TrobeBuildReport& report_;
    std::unique_ptr<TCCurveInverter> inverter_;
    TCInvParams params_;
    std::string vcFileName_;
    int includedCount_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
