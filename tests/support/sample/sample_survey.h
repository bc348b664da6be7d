// The sample survey "Sample line": one small, complete first-arrival tomography project that
// the suite's first start shows. A 1,200 m line with gentle topography, 25 shots and 49
// receivers on the surface; a true model of two layers over a faster basement with a dipping
// interface and one slow lens; picks computed by the forward solver on the true model with
// reproducible noise, imported from SRT text by the observation importer; a vertical-gradient
// starting model. Everything is computed here, nothing is read from outside the suite.
#pragma once

#include <random>
#include <string>

namespace qvsample
{

// A standard normal deviate by Box and Muller from the fully specified Mersenne twister, so
// that every standard library gives the same picks.
class Noise
{
  public:
    explicit Noise(unsigned seed) : engine_(seed) {}
    double Next();

  private:
    std::mt19937 engine_;
};

inline constexpr char kProjectName[] = "Sample line";
// The standard deviation of the pick noise, in seconds.
inline constexpr double kNoiseSeconds = 0.002;
inline constexpr unsigned kNoiseSeed = 20240611u;

// The line and the grid: x from kLeft to kRight, columns every kStep (stations lie on columns).
inline constexpr double kLineStart = 0.0;
inline constexpr double kLineEnd = 1200.0;
inline constexpr double kShotStep = 50.0;
inline constexpr double kReceiverStep = 25.0;
inline constexpr int kFirstShot = 1;
inline constexpr int kFirstReceiver = 101;

// Elevation of the surface at x: a few degrees of slope at most.
double SurfaceZ(double x);
// The true medium at (x, z) below the surface: the overburden (two layers, the second with the
// lens) over the basement, whose top dips to the right.
double TrueVelocity(double x, double z);
double OverburdenVelocity(double x, double z);
double BasementZ(double x);
// The basement's velocity at its top and its rise per metre of depth below it.
inline constexpr double kBasementTopVelocity = 2600.0;
inline constexpr double kBasementGradient = 2.0;
// The starting model: velocity rising linearly with depth below the surface.
double StartVelocity(double x, double z);
// The slow lens: (x, z) inside it.
bool InLens(double x, double z);
// The lens's centre, and a point in the same layer beside the lens at either side.
inline constexpr double kLensX = 600.0;
inline constexpr double kLensDepth = 45.0; // below the surface
inline constexpr double kLensHalfWidth = 110.0;
inline constexpr double kLensHalfHeight = 14.0;

// The project's folders below its folder. The sample holds the model and the observations;
// the solver nodes are made as the manager makes them when a solver starts on the parent.
struct SampleNodes {
    std::string project;
    std::string model;        // "Model 1": the starting model
    std::string observations; // "Model 1/Observations 1": the imported picks
    std::string forward;      // "... /FP 1": the forward problem on the starting model
    std::string inversion;    // "... /IP 1": the inversion
};
SampleNodes NodesOf(const std::string& workFolder);

// The layered-model study of the same line, "Sample basement": the true overburden as its model
// and two observation nodes, the basement's reflection (wave 10) and its head wave (wave 12,
// with the TXS file of its reciprocal couples), picked from the suite's forward solution on the
// true model with the same noise; the road of reflectors and refractors runs on it.
inline constexpr char kStudyName[] = "Sample basement";
inline constexpr int kReflectedWave = 10;
inline constexpr int kHeadWave = 12;
struct StudyNodes {
    std::string project;
    std::string model;     // "Model 1": the overburden
    std::string reflected; // "Model 1/Observations 1": the reflection
    std::string head;      // "Model 1/Observations 2": the head wave
};
StudyNodes StudyNodesOf(const std::string& workFolder);

// Make "Forward Problem 1" below "Observations 1" (the model node's model copied in), and
// "Tomography Inversion 1" below it (the forward node's model, with the ray coverage of its
// run, copied in), each with its tree entry; a node that exists is left as it is. Empty text
// on success, else the reason.
std::string AddForwardNode(const std::string& workFolder);
std::string AddInversionNode(const std::string& workFolder);

// Writes both projects into the working folder. Refused, with nothing changed, when the
// folder is missing or already holds an entry of either project's name in any letter case; a
// failure on the way removes what was made. Empty text on success, else the reason.
// `progress` (may be empty) gets one line per step.
std::string MakeSampleSurvey(const std::string& workFolder,
                             void (*progress)(const std::string&) = nullptr);

} // namespace qvsample
