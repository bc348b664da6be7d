#include "workers/modelbuilder/vc_text.h"

#include "foundation/base/text_utils.h"

namespace
{
constexpr int kVCFieldWidth = 9;
}

std::string VCHeaderLine(const std::string& xText)
{
    return "X = " + xText;
}

std::string VCPointLine(const std::string& zText, const std::string& vText)
{
    // A velocity of 100000.00 or more fills its field: the blank in front keeps it apart from
    // the elevation, which the model library's reader needs.
    return S_LeftPad(zText, kVCFieldWidth) + S_FieldPad(vText, kVCFieldWidth);
}
