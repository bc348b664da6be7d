// Straight-line least squares: the line y = a·x + b closest to a set of points.
#pragma once

#include <vector>

// Fits y = a·x + b to the count points (x[i], y[i]): a is the slope, b the intercept and c the
// root mean square of the residuals y[i] - (a·x[i] + b). False, with a, b and c left as they
// were, when no line can be fitted: fewer than two points, all x equal, or a value (or a
// result) that is not finite.
bool M_LinLSQ(const double* x, const double* y, int count, double& a, double& b, double& c);
// The same for float values (summed in double); false also when the vectors differ in length
// or a result does not fit a float.
bool M_LinLSQ(const std::vector<float>& x, const std::vector<float>& y, float& a, float& b,
              float& c);
