// The computed first-arrival times of a forward-problem node after the solver's windowless run
// (forward_run.h) to its end on every wave of the catalogue.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace qvsample
{

// Computed time of the wave (0: the first arrival) by (source id, receiver id). On any failure
// the map is empty and `error` holds the reason.
std::map<std::pair<int, int>, double> ForwardTimes(const std::string& fpNode, std::string& error,
                                                   int wave = 0);

} // namespace qvsample
