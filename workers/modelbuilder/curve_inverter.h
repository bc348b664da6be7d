// One diving-wave TX curve turned into a velocity column by tau-p layer stripping: the curve's
// local slopes dT/dX are the ray parameters of rays turning below, and each slope smaller than
// the last one accepted opens a new layer whose top is where the remaining intercept time puts
// it. Fixed arrays only: nothing is allocated per curve or per trial.
#pragma once

#include <cstdint>

// The block of five values the build thread refills per curve and per trial.
struct TCInvParams {
    std::int32_t R = 2; // smoothing radius: half width of the slope window, in points
    float V0 = 0.0f;    // velocity of the uppermost layer (the curve's Vo)
    float Vmax = 0.0f;  // rough estimate of the largest velocity
    float Xs = 0.0f;    // source x
    float Zs = 0.0f;    // source elevation
};

// Results of a trial that are not a layer count.
enum TrobeTrialCode : int {
    kTrialSlowStart = -10, // the first slope is below 1 / Vmax, or V0 could not be settled
    kTrialFitFailed = -11, // a slope fit failed
    kTrialFewLayers = -15, // fewer than 3 layers
};

struct TCCurveInverter {
    static constexpr int kMaxPoints = 1000;
    static constexpr int kFitCapacity = 31;

    // The point source: x equal to the rewind mark (the largest float) on entry asks for the
    // first point; false after the last one.
    using PointSource = bool (*)(void* context, float& x, float& z, float& t);

    PointSource Source = nullptr;
    void* Context = nullptr;
    std::int32_t R = 2;
    float V0 = 0.0f;
    float Vmax = 0.0f;
    float Xs = 0.0f;
    float Zs = 0.0f;
    int n = 0;
    int nl = 0;
    float eps1 = 0.0f; // slowness margin, 0.0001 / Vmax
    float eps2 = 0.0f; // velocity margin, 0.0001 * Vmax
    float Zmin = 0.0f; // datum: the lowest of the source and all receivers
    bool reversed = false;
    float X[kMaxPoints] = {};
    float T[kMaxPoints] = {};
    double p[kMaxPoints] = {};
    float Z[kMaxPoints] = {}; // receiver elevations while loading, then the layer tops
    float V[kMaxPoints] = {};
    int K[kMaxPoints] = {};
    double fitX[kFitCapacity] = {};
    double fitY[kFitCapacity] = {};

    // Loads the current curve, settles V0 and the first slope; 0 or a TrobeTrialCode.
    int Prepare(const TCInvParams& params);
    // Slopes of points 1 .. n - 2; 0 or kTrialFitFailed.
    int FitSlopes();
    // The layers; nl (at least 3) or kTrialFewLayers.
    int StripLayers();
    // The three steps one after the other: nl or the first failure.
    int Invert(const TCInvParams& params);

  private:
    // All points (timesOnly false) or only their times again, at most kMaxPoints of them.
    void LoadPoints(bool timesOnly);
    void CorrectTimes();
    bool FitSlope(int i);
};
