// The old run-time's number rules that stored texts and callers rely on: the process-wide
// decimal and thousands separators, the conversion error of text-to-number reads, fixed
// formatting with a precision that turns to exponent form, and banker's rounding.
// Everything here is independent of the C locale.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qvbase
{

// Raised when a text is not a number of the asked kind.
class EConvertError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Process-wide separators; the programs set the decimal separator to the full stop at start.
char DecimalSeparator();
void SetDecimalSeparator(char c);
char ThousandSeparator();
void SetThousandSeparator(char c);

// A decimal integer in 32 bits: optional leading blanks, optional sign, digits.
int StrToInt(std::string_view s);
// A decimal number with the process decimal separator; optional exponent.
double StrToFloat(std::string_view s);

// Fixed-point text of v with at most `precision` significant digits (1..18) and `digits`
// decimals (0..400), halves rounded away from zero on the exact value; when the integer part has
// more digits than the precision the text is in exponent form ("1.2345E+10").
std::string FloatToStrFixed(double v, int precision, int digits);

// Nearest integer, halves to the even neighbour; saturates outside 64 bits, NaN gives 0.
std::int64_t Round(double v);

} // namespace qvbase
