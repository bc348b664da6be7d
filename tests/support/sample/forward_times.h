// The computed first-arrival times of a forward-problem node after the solver's windowless run
// (forward_run.h) to its end on every wave of the catalogue.
#pragma once

#include "workers/forwardsolver/testing/forward_run.h"

#include <map>
#include <string>
#include <utility>

namespace qvsample
{

// Computed time of the wave (0: the first arrival) by (source id, receiver id). On any failure
// the map is empty and `error` holds the reason.
std::map<std::pair<int, int>, double> ForwardTimes(const std::string& fpNode, std::string& error,
                                                   int wave = 0,
                                                   const nazlitest::RunOptions& options = {});

// The run as the solver's window starts it on the node: the ray resolution of each axis at the
// second of up to 16 slider steps from twice the project's computational resolution to its
// physical resolution. The defaults when the project cannot be read.
nazlitest::RunOptions WindowRunOptions(const std::string& fpNode);

} // namespace qvsample
