// Number texts as files, settings and edit fields hold them: the layer's whole-text parsers,
// the old run-time's conversions and a listing of numbers ("1, 3-5").
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "platform/os/text_core.h"
#include "tests/fuzz/fuzz_support.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qvfuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(qvfuzz::AsText(data, size));

    const auto wide = qvos::ParseInt(text);
    const auto narrow = qvos::ParseInt32(text);
    // The 32-bit reading is the wide one wherever the value fits, and nothing elsewhere.
    const bool fits = wide && *wide >= INT_MIN && *wide <= INT_MAX;
    if (fits != narrow.has_value() || (narrow && *narrow != *wide))
        Broken("ParseInt32 and ParseInt disagree on \"" + text + "\"");
    const auto d = qvos::ParseDouble(text);
    const auto f = qvos::ParseFloat(text);
    if ((d && !std::isfinite(*d)) || (f && !std::isfinite(*f)))
        Broken("a parsed number is not finite: \"" + text + "\"");
    if (wide && !d)
        Broken("an integer text is no number for ParseDouble: \"" + text + "\"");

    if (qvos::Trim(text) != qvos::TrimLeft(qvos::TrimRight(text)))
        Broken("Trim is not TrimLeft of TrimRight");
    const std::string lower = qvos::ToLowerAscii(text);
    if (!qvos::EqualNoCase(text, lower) || qvos::CompareNoCase(text, lower) != 0)
        Broken("a text differs from its lower-case copy without regard to case");
    (void)qvos::StripTrailingSeparators(text);

    try {
        (void)qvbase::StrToInt(text);
    } catch (const qvbase::EConvertError&) {
    }
    try {
        const double v = qvbase::StrToFloat(text);
        (void)qvbase::Round(v);
        // Precision and decimals inside the documented ranges, taken from the input.
        const int precision = 1 + static_cast<int>(size % 18);
        const int digits = static_cast<int>((size > 0 ? data[0] : 0) % 401);
        (void)qvbase::FloatToStrFixed(v, precision, digits);
    } catch (const qvbase::EConvertError&) {
    }
    try {
        (void)S_StrToIntTS(text);
    } catch (const qvbase::EConvertError&) {
    }
    (void)S_IsDigitStr(text);
    (void)S_IsStrInt32(text, false);
    (void)S_IsStrInt32(text, true);

    std::vector<int> listing;
    (void)S_ListingStrToVect(text, ',', listing);
    return 0;
}
