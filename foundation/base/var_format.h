// Number formats that come from the user: a project file or a setting names them. Such text is
// never handed to printf: a format is parsed once and the number is written by our own code,
// always with the full stop as decimal point.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One printf conversion "%[flags][width][.precision]f" or "...d", nothing before or after it.
struct TCVarFormat {
    bool LeftAlign = false; // '-'
    bool PlusSign = false;  // '+'
    bool SpaceSign = false; // ' '
    bool ZeroPad = false;   // '0'
    bool AltForm = false;   // '#': keeps the point of "%#.0f"
    int Width = 0;          // 0 when absent
    int Precision = -1;     // -1 when absent; "%7.f" has precision 0
    char Conversion = 'f';  // 'f' or 'd'

    // nullopt unless text is exactly one such conversion (width and precision at most 2 digits).
    static std::optional<TCVarFormat> Parse(std::string_view text);

    // Decimals the format writes: the precision, 6 when absent, 0 for 'd'.
    int Decimals() const;
    // The format's text, as Parse accepts it.
    std::string ToString() const;
};

bool IsValidVarFormat(std::string_view text);

// The one function through which user-formatted numbers are written: value formatted as printf
// would format it with fmt in the C locale; a 'd' format gets the value rounded to the nearest
// integer (halves away from zero). An invalid format gives empty text.
std::string FormatVarValue(std::string_view fmt, double value);
std::string FormatVarValue(const TCVarFormat& fmt, double value);
