// Fixed-column reads and blank-padded string operations through the f2c run-time library.
// Every formatted read runs with error returns on, so a bad field gives false instead of
// ending the process.
#pragma once

#include <string>
#include <string_view>

namespace yembo::f2c
{

// Formatted internal reads of one value from `field` with the Fortran format `format`
// ("(i3)", "(f20.10)", "(a1)" ...). False when the field does not hold such a value.
bool ReadInteger(std::string_view field, const char* format, int& value);
bool ReadReal(std::string_view field, const char* format, float& value);
bool ReadText(std::string_view field, const char* format, std::string& value, int width);

// Blank-padded comparison of a column stretch with a keyword.
bool EqualPadded(std::string_view columns, std::string_view keyword);
// Copy into a field of `width` characters, padded with blanks.
std::string CopyPadded(std::string_view text, int width);

} // namespace yembo::f2c
