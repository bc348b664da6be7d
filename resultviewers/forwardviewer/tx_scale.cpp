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
    // The value is taken as the text a user reads, so 1.2345f rounds as 1.2345 does.
    const double v = std::stod(std::to_string(static_cast<double>(tmax)));
    const double rounded = std::copysign(std::floor(std::fabs(v) / step + 0.5), v) * step;
    return static_cast<float>(rounded > 0.0 ? rounded : step);
}
