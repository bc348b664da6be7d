// Reading the solver's packed solution back into node velocities.
#pragma once

#include <string>
#include <vector>

#include "workers/inversesolver/control_record.h"

namespace fenno
{

// Results of storing a solution.
enum SolutionResult : int {
    kSolutionStored = 0,
    kSolutionOpen = 1,  // the solution file cannot be opened
    kSolutionRead = 2,  // a seek or read of it failed (a short file included)
    kSolutionTable = 3, // the model table cannot be opened for writing
    kSolutionOther = 4,
};

// New velocity of a node of loaded velocity u whose slowness changed by the relative amount
// q; q is kept within [-0.67, 2.0], the result is at least x, and a change smaller than x
// keeps u exactly.
float UpdatedVelocity(float u, double q, float x);

// Reads the solution file of an nx x nz grid: the rays used and the two objectives into the
// record (fields 1848..1856), and every node's new velocity into v (node order, vertical * nz
// + row) from the loaded velocities `loaded`. x is the smallest velocity step the project
// shows.
int ReadSolution(const std::string& path, int nx, int nz, const std::vector<float>& loaded, float x,
                 InvControlRecord& r, std::vector<float>& v);

} // namespace fenno
