// Small helpers shared by the field's source files.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

namespace qvdps
{

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Travel time of a straight leg; a cell without velocity is never crossed.
inline double Travel(double dist, double v)
{
    return v > 0.0 ? dist / v : kInf;
}

inline double Dist(double x1, double z1, double x2, double z2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (z1 - z2) * (z1 - z2));
}

// A candidate as a stored time: anything that is not a finite float is "no candidate".
inline float ToTime(double t)
{
    return t < static_cast<double>(FLT_MAX) ? static_cast<float>(t) : FLT_MAX;
}

} // namespace qvdps
