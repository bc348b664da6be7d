// The field's innermost loop, several targets per call (field_kernels.cpp). Internal to
// the engine.
#pragma once

namespace qvdps
{

// out[j] = the least over the n points (x[i], z[i]) with times t[i] of
// t[i] + |(x[i], z[i]) - (tx[j], tz[j])| / v, for j < m; v > 0, n >= 1.
__attribute__((visibility("hidden"))) void MinTimesViaPoints(const float* t, const float* x,
                                                             const float* z, int n, const float* tx,
                                                             const float* tz, int m, double v,
                                                             double* out);

} // namespace qvdps
