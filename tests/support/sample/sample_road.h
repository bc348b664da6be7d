// The road a user takes through the sample survey, without windows: the forward problem on
// the starting model, then rounds of damped inversion, each followed by the forward problem on
// the updated model, with the solvers' cores driven as their windows drive them.
#pragma once

#include <functional>
#include <string>
#include <vector>

class BCQuasiGrid;

namespace qvsample
{

// Observed minus computed times Ea = To - Tc of a forward node's catalogue, in seconds, as the
// forward viewer's error statistics give them for all rays: their number, mean, population
// standard deviation, and the RMS misfit, sqrt(mean^2 + deviation^2).
struct Residuals {
    long long rays = 0;
    double mean = 0.0;
    double deviation = 0.0;
    double rms = 0.0;
};
Residuals ResidualsOf(const std::string& fpNode);

// RMS of observed minus computed times of the forward node's catalogue; `rays` (may be null)
// gets the number of couples.
double Misfit(const std::string& fpNode, long long* rays = nullptr);

// One damped least-squares inversion of the inversion node as its window runs it with
// Damping & Smoothing and the regularization parameter 0.1, the solution stored in the node's
// model; `log` (may be null) gets the lines its log ends with (the rays used, the decrease of
// the objective). A positive `eo` turns the Parameters page's ray filter on with that Eo (%).
// `scratch` is the solver's folder for its run files. Empty text on success, else the reason.
std::string Invert(const std::string& ipNode, const std::string& scratch,
                   std::vector<std::string>* log = nullptr, float eo = 0.0f);

// What the windows show along the road: the residuals of each forward run and the closing
// lines of each inversion's log.
struct RoadFigures {
    std::vector<Residuals> forward;
    std::vector<std::vector<std::string>> inversions;
};

// Runs the road on the sample project of the working folder: `misfits` gets the starting
// model's misfit, then the updated model's after each of `rounds` inversions. Each round
// inverts from the last update; the inversion node keeps its last run's start and result,
// as the result viewer shows them, and `updated` (may be null) gets the last update; `figures`
// (may be null) gets what the windows show on the way.
// `scratch` is the solver's folder for its run files. Empty text on success, else the reason.
// `looked` (may be empty) is called with the forward node after each forward run, as a user
// looks at its time panel before going on.
std::string RunRoad(const std::string& workFolder, const std::string& scratch, int rounds,
                    std::vector<double>& misfits, BCQuasiGrid* updated = nullptr,
                    RoadFigures* figures = nullptr,
                    const std::function<void(const std::string& fpNode)>& looked = {});

} // namespace qvsample
