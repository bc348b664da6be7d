/*
 * Builds the plotter's error text from its numeric code, for the exception message and on request.
 */
#include "display/plot/plot_records.h"

#include <fmt/format.h>

namespace
{

std::string ErrorText(int code)
{
    return fmt::format("Plotter error # {}", code);
}

} // namespace

BasePlotError::BasePlotError(int code) : std::runtime_error(ErrorText(code)), code_(code) {}

std::string BasePlotError::GetErrorMes() const
{
    return ErrorText(code_);
}
