// Packing of per-cell values into 16-bit codes, shared by the inversion solver library and the
// program that writes its cell file and reads its solution file, so that both sides agree on
// the scale: codes 1..kPackingSteps + 1 span [vmin, vmax] in kPackingSteps equal steps.
#pragma once

#include <cmath>
#include <cstdint>

namespace yembo
{

inline constexpr int kPackingSteps = 16382;

// Code of value v: trunc((v - vmin) * steps / (vmax - vmin) + 1.5), so the decoded value is
// within half a step of v. A range narrower than 1e-30 packs every value as 1.
inline std::int16_t PackValue(double v, double vmin, double vmax)
{
    const double range = vmax - vmin;
    const double k = std::fabs(range) < 1e-30 ? 0.0 : kPackingSteps / range;
    double code = std::trunc((v - vmin) * k + 1.5);
    // Values outside [vmin, vmax] stay representable rather than wrapping around.
    if (!(code >= 1.0)) // below the range, or not a number
        code = 1.0;
    if (code > 32767.0)
        code = 32767.0;
    return static_cast<std::int16_t>(code);
}

// Value of a code; the sign of the code (coverage mark in a solution) is ignored.
inline double UnpackCode(int code, double vmin, double vmax)
{
    const int c = code < 0 ? -code : code;
    return vmin + (c - 1) * (vmax - vmin) / kPackingSteps;
}

} // namespace yembo
