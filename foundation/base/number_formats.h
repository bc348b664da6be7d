// The FM_ family: the suite's printf float formats (%W.Df, %-W.Df) turned into widths,
// edit masks, value limits and short texts. The decimal separator is the process-wide one
// (qvbase::DecimalSeparator), never the C locale's.
#pragma once

#include <string>

// The widest format and the most decimals the family takes: room for every format the
// user-format parser accepts ("%99.99f", and "%.99f", whose width counts as 100). Beyond them
// FM_GetFormatParams raises, the masks are empty and the limits zero.
constexpr int kFmMaxWidth = 100;
constexpr int kFmMaxDecimals = 99;

// Raises qvbase::EConvertError when width or decimals are not integers ("%7.3e"), or are
// negative or beyond kFmMaxWidth / kFmMaxDecimals ("%.2147483647f"); "%.99f" has width 100.
void FM_GetFormatParams(const std::string& fmt, int& width, int& decimals);
void FM_GetFloatFmt(const std::string& numberText, int& length, int& decimals);
std::string FM_GetFloatFmtStr(int width, int decimals, bool leftAlign);
std::string FM_GetFloatFmtStr(const std::string& numberText, bool leftAlign);
std::string FM_GetMinFmtValAsStr(const std::string& fmt);
std::string FM_GetFloatMask(int width, int decimals);
std::string FM_GetCmnFloatMask(int width, int decimals);
void FM_GetFormatLimits(int width, int decimals, float& min, float& max);
bool FM_TestFloat(float v, int width, int decimals);
std::string FM_FloatToStr0(double v, unsigned precision, unsigned digits);
// Short text of a small positive value: as many decimals as it takes not to print zero.
std::string FM_FloatToStr1(double v);
int FM_FloatMinDecimal(double v);
// The grid display format of a printf format: (w - d) '#', then "0", then "." and d zeros
// when d > 0 ("%7.3f" gives "####0.000"). Empty when the format cannot be read.
std::string FM_GetDisplayFormat(const std::string& printfFormat);
// A value shown with a display format made by FM_GetDisplayFormat: its decimals, with the
// full stop; the shortest exact text for an empty format.
std::string FM_FormatForDisplay(double value, const std::string& displayFormat);
