// Number formats that come from project files and settings: the FM_ family's printf float
// formats and the one user-format formatter (TCVarFormat, FormatVarValue).
// Input: the format text, then optionally a NUL and eight bytes of a double to format.
#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/var_format.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using qvfuzz::Broken;

namespace
{

bool SameFormat(const TCVarFormat& a, const TCVarFormat& b)
{
    return a.LeftAlign == b.LeftAlign && a.PlusSign == b.PlusSign && a.SpaceSign == b.SpaceSign &&
           a.ZeroPad == b.ZeroPad && a.AltForm == b.AltForm && a.Width == b.Width &&
           a.Precision == b.Precision && a.Conversion == b.Conversion;
}

void CheckUserFormat(const std::string& text, double value)
{
    const auto parsed = TCVarFormat::Parse(text);
    if (!parsed) {
        if (IsValidVarFormat(text))
            Broken("IsValidVarFormat takes \"" + text + "\", which Parse refuses");
        if (!FormatVarValue(text, value).empty())
            Broken("an invalid format \"" + text + "\" wrote text");
        return;
    }
    const TCVarFormat& f = *parsed;
    const auto again = TCVarFormat::Parse(f.ToString());
    if (!again || !SameFormat(f, *again))
        Broken("\"" + text + "\" does not read back from its text \"" + f.ToString() + "\"");
    if (f.Decimals() < 0)
        Broken("negative decimals for \"" + text + "\"");
    const double values[] = {value, 0.0, -0.5, 2.5, 1e300, -1e-300, HUGE_VAL, std::nan("")};
    for (double v : values) {
        const std::string out = FormatVarValue(f, v);
        if (out != FormatVarValue(text, v))
            Broken("the parsed and the text form of \"" + text + "\" write differently");
        // A fixed-point format writes what printf writes in the C locale; the text was
        // checked to be one plain conversion, so it can be handed to snprintf here.
        if (f.Conversion == 'f' && std::isfinite(v)) {
            char buf[512];
            std::snprintf(buf, sizeof buf, text.c_str(), v);
            if (out != buf)
                Broken("\"" + text + "\" wrote \"" + out + "\" where printf writes \"" + buf +
                       "\"");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = qvfuzz::AsText(data, size);
    const std::size_t nul = input.find('\0');
    const std::string text(input.substr(0, nul));
    double value = 1234.5678;
    if (nul != std::string_view::npos && input.size() - nul - 1 >= sizeof value)
        std::memcpy(&value, input.data() + nul + 1, sizeof value);

    try {
        int width = 0, decimals = 0;
        FM_GetFormatParams(text, width, decimals);
        // What callers do with the parameters of a format read from a file.
        (void)FM_GetMinFmtValAsStr(text);
        (void)FM_GetFloatMask(width, decimals);
        (void)FM_GetCmnFloatMask(width, decimals);
        float lo = 0, hi = 0;
        FM_GetFormatLimits(width, decimals, lo, hi);
        (void)FM_TestFloat(static_cast<float>(value), width, decimals);
        (void)FM_GetFloatFmtStr(width, decimals, false);
    } catch (const qvbase::EConvertError&) {
    }
    int length = 0, decimals = 0;
    FM_GetFloatFmt(text, length, decimals);
    (void)FM_GetFloatFmtStr(text, true);
    (void)FM_FloatToStr1(value);
    (void)FM_FloatMinDecimal(value);

    CheckUserFormat(text, value);
    return 0;
}
