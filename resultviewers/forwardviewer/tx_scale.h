// The travel-time axis of the TX panel: its top, the node's largest time rounded up by the
// project's T format.
#pragma once

#include <string>

// The smallest multiple of 10^digit not below TMax, digit = 1 - decimals of tFormat (1 without
// decimals): "%6.3f" rounds up to hundredths, 0.092 to 0.10 and 0.090 stays. A result not
// above 0 becomes one rounding step, so the axis never has zero height. A format without
// readable decimals counts as none.
float RoundedTMax(float tmax, const std::string& tFormat);
