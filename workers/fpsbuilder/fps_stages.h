// The three stage threads of the feasible-point-set builders: travel-time fields (sender
// 100), feasible points (200) and their reduction (300). Each runs once in a std::thread,
// opens the tables it needs on its own connection, and reports to the builder's window only
// by records posted on channel 0 (window 0, its sender, a code, its number in the high half),
// ending with its end record (137, 145 or 148) and the result.
#pragma once

#include "engines/forward/dp_grid.h"
#include "platform/os/transport.h"
#include "platform/os/worker_control.h"
#include "workers/fpsbuilder/fps_data_module.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class BCEQuasiGrid;

class TCStageThread
{
  public:
    TCStageThread(TDM0& dm, qvos::WindowHandle window, std::uint16_t sender, std::uint16_t endCode,
                  int unexpected);
    // Asks the thread to stop and waits for it.
    virtual ~TCStageThread();
    TCStageThread(const TCStageThread&) = delete;
    TCStageThread& operator=(const TCStageThread&) = delete;

    void Start();
    // Cooperative: stages 1 and 2 notice it at their check points, stage 3 does not.
    void Terminate() { control_.Stop(); }
    bool Terminated() const { return control_.IsStopped(); }
    // Waits until the thread has posted its end record and ended.
    void WaitFor();
    int Result() const { return result_; }
    // The reason behind an unexpected end, for a log.
    const std::string& ErrorText() const { return error_; }

  protected:
    // The stage's work; its result.
    virtual int Run() = 0;
    // Releases what the stage holds and closes its tables; runs after Run in any case.
    virtual void Finish() {}
    void Post(std::uint16_t code, int number) const;
    // Posts the percent when it is greater than the last one posted.
    void Progress(std::uint16_t code, int percent);
    void SetError(std::string text) { error_ = std::move(text); }

    // Every derived destructor calls it first, so the thread never runs on half an object.
    void Stop();

    TDM0& dm_;

  private:
    void Execute();

    qvos::WindowHandle window_;
    std::uint16_t sender_;
    std::uint16_t endCode_;
    int unexpected_;
    qvos::WorkerControl control_;
    std::thread thread_;
    int lastPercent_ = 0;
    int result_ = 0;
    std::string error_;
};

// Stage 1: continues the velocities below the boundary curve, writes the points that get a
// field into dvc.db and their fields into eik.db.
class TCEikThread final : public TCStageThread
{
  public:
    TCEikThread(TDM0& dm, qvos::WindowHandle window);
    ~TCEikThread() override { Stop(); }

    // Below min(Ho(x), top) every node of a vertical takes the velocity of the cell there.
    static void ContinueDown(BCEQuasiGrid& grid, const TCUpperCurve& curve);

  protected:
    int Run() override;
    void Finish() override;

  private:
    int LoadModel();
    int MakePointTable();
    int BuildFields();

    std::optional<std::uint64_t> inputs_; // the fingerprint stored with the fields
    TCIniGrid ini_;
    TCCVect horizons_;
    std::vector<float> block_; // X, then V, then Z
};

// Stage 2's equation solver: the nodes and vertical-edge midpoints where two fields add up
// to a time within TEps0, inside an x window and at or below the boundary curve.
class TCHorEqSolver
{
  public:
    bool LoadModel(const std::string& modelFolder, const TCHfpsParams* params,
                   const TCUpperCurve* curve, std::string* error);
    void SelectPoints(float x1, float x2, float t);
    void TestPoint(int i);

    const TCHfpsParams* Params = nullptr;
    const TCUpperCurve* Curve = nullptr;
    TCEllipse List;
    std::vector<float> X, Z;
    const float* F1 = nullptr;
    const float* F2 = nullptr;
    int Nz = 0;
    int N = 0;
    float XMin = 0.0f, XMax = 0.0f;
};

// Stage 2 with the reflector's rule: per observed ray, the source's and the receiver's
// fields add up to the observed time.
class TCFpsThreadR : public TCStageThread
{
  public:
    TCFpsThreadR(TDM0& dm, qvos::WindowHandle window);
    ~TCFpsThreadR() override { Stop(); }

  protected:
    int Run() override;
    void Finish() override;
    int Prepare();
    virtual int BuildPointSets();
    // Stop requested (for the derived loop).
    bool StopAsked() const { return Terminated(); }
    // The end of the loop: 0 when fps.db holds a point, else 27.
    int EndResult();

    TCHorEqSolver solver_;
    std::vector<float> f1_, f2_;
};

// Stage 3: per ray, the deepest points, one per vertical and at most Degree, marked "*".
class TCEnvThread : public TCStageThread
{
  public:
    TCEnvThread(TDM0& dm, qvos::WindowHandle window);
    ~TCEnvThread() override { Stop(); }

  protected:
    int Run() override;
    void Finish() override;
    // The tables the stage opens and the number of marking passes.
    virtual std::uint8_t OpenBits() const { return kTabSrc | kTabRcv | kTabFps; }
    virtual int PassCount() const { return 1; }

  private:
    int Reduce();
};
