// The travel-time axis of the TX panel: its top, the node's largest time rounded by the
// project's T format.
#pragma once

#include <string>

// TMax rounded half away from zero to 10^digit, digit = 1 - decimals of tFormat (1 without
// decimals): "%6.3f" rounds to hundredths. A result not above 0 becomes one rounding step, so
// the axis never has zero height. A format without readable decimals counts as none.
float RoundedTMax(float tmax, const std::string& tFormat);
