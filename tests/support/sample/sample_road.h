// The road a user takes through the sample survey, without windows: the forward problem on
// the starting model, then rounds of damped inversion, each followed by the forward problem on
// the updated model, with the solvers' cores driven as their windows drive them.
#pragma once

#include <string>
#include <vector>

class BCQuasiGrid;

namespace qvsample
{

// RMS of observed minus computed times of the forward node's catalogue; `rays` (may be null)
// gets the number of couples.
double Misfit(const std::string& fpNode, long long* rays = nullptr);

// Runs the road on the sample project of the working folder: `misfits` gets the starting
// model's misfit, then the updated model's after each of `rounds` inversions. Each round
// inverts from the last update; the inversion node keeps its last run's start and result,
// as the result viewer shows them, and `updated` (may be null) gets the last update.
// `scratch` is the solver's folder for its run files. Empty text on success, else the reason.
std::string RunRoad(const std::string& workFolder, const std::string& scratch, int rounds,
                    std::vector<double>& misfits, BCQuasiGrid* updated = nullptr);

} // namespace qvsample
