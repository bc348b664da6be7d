#include "resultviewers/forwardviewer/tx_scale.h"

#include "foundation/base/number_formats.h"

#include <cmath>
#include <stdexcept>

float RoundedTMax(float tmax, const std::string& tFormat)
{
    int width = 0;
    int decimals = 0;
    try {
        FM_GetFormatParams(tFormat, width, decimals);
    } catch (const std::exception&) {
        decimals = 0;
    }
    const int digit = decimals > 0 ? 1 - decimals : 1;
    const double step = std::pow(10.0, digit);
    // Up to the step: the largest pick is the one a user looks for, so it stays on the panel.
    // The steps are compared as the panel's floats, so a time standing on a step keeps that
    // step although its float lies a hair above it.
    const double n = std::ceil(static_cast<double>(tmax) / step);
    float top = static_cast<float>(n * step);
    if (static_cast<float>((n - 1.0) * step) >= tmax)
        top = static_cast<float>((n - 1.0) * step);
    return top > 0.0f ? top : static_cast<float>(step);
}
