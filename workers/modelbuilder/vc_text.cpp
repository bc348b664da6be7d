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
    return S_LeftPad(zText, kVCFieldWidth) + S_LeftPad(vText, kVCFieldWidth);
}
