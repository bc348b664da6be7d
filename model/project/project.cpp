/*
 * Holds the state of one project and turns its variable formats into display text. Each of X, Z, T
 * and V has a slot in Formats. The letter 'R' derives a resolution format from the X slot and the
 * model rectangle. GetVarStr, GetPrecision, GetVarMask and the hint getters read a format back
 * through TCVarFormat or FormatVarValue, never through printf. The hint strings are copies of the
 * formats, so BuildHints must run after Formats changes; SetDefault, SetVarFormat and Load call
 * it. UpdateVelBounds only ever widens the velocity bounds.
 */
#include "model/project/project.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/var_format.h"
#include "foundation/settings/settings.h"
#include "model/project/detail/project_support.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>

using namespace qvproj;

namespace
{

// Maps a variable letter to its slot in Formats: X 0, Z 1, T 2, V 3. Any other letter gives -1,
// 'R' included, so the resolution format can be read but never stored.
int FormatIndex(char letter)
{
    switch (letter) {
    case 'X':
        return 0;
    case 'Z':
        return 1;
    case 'T':
        return 2;
    case 'V':
        return 3;
    default:
        return -1;
    }
}

} // namespace

TCQV2Project::TCQV2Project()
{
    SetDefault();
}

// The hints are rebuilt last because they copy the formats set just before.
void TCQV2Project::SetDefault()
{
    Kind = pkNone;
    Flags = 0;
    VorlenIMap.clear();
    ProjectDir.clear();
    Scale = FPoint(1.0f, 1.0f);
    ModelRect.Empty();
    VelBounds = FPoint(0.0f, 0.0f);
    Resolution = FPoint(0.0f, 0.0f);
    Formats = {"%7.3f", "%6.3f", "%6.3f", "%5.2f"};
    BuildHints();
}

void TCQV2Project::SetVorlen(bool on)
{
    // Changes only the Vorlen bit and keeps every other bit, even one the class does not name,
    // such as 0x80.
    Flags = on ? (Flags | kFlagVorlen) : (Flags & ~kFlagVorlen);
}

void TCQV2Project::Set2DProfiling(bool on)
{
    Flags = on ? (Flags | kFlag2DProfiling) : (Flags & ~kFlag2DProfiling);
}

std::string TCQV2Project::GetVarFormat(char letter) const
{
    if (const int i = FormatIndex(letter); i >= 0)
        return Formats[static_cast<std::size_t>(i)];
    // Only 'R' gets past this point; any other unknown letter yields an empty format.
    if (letter != 'R')
        return std::string();
    // The X format's flags and width with the decimals of the computation resolution.
    const int decimals = std::max(GetCompResDecimal('X'), GetCompResDecimal('Z'));
    // If the X format does not parse, r keeps TCVarFormat's default fields before the ones below
    // are forced.
    TCVarFormat r;
    if (const auto x = TCVarFormat::Parse(Formats[0]))
        r = *x;
    // Example: X "%7.3f" on a 1000 by 500 rectangle gives steps 0.01 and 0.005, so decimals 3 and
    // 4, and the result is "%7.4f". An X of "%6d" gives "%6.4f" the same way.
    r.AltForm = false;
    r.Conversion = 'f';
    r.Precision = std::min(decimals, 99);
    return r.ToString();
}

bool TCQV2Project::SetVarFormat(char letter, const std::string& format)
{
    const int i = FormatIndex(letter);
    if (i < 0 || !IsValidVarFormat(format))
        return false;
    Formats[static_cast<std::size_t>(i)] = format;
    BuildHints();
    return true;
}

std::string TCQV2Project::GetVarStr(float value, char letter) const
{
    if (letter != 'R' && FormatIndex(letter) < 0)
        return std::string();
    // Leading blanks are trimmed so the text stands alone. With "%#5.0f", 12 becomes "  12." and
    // then "12".
    std::string s(qvos::TrimLeft(FormatVarValue(GetVarFormat(letter), static_cast<double>(value))));
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

double TCQV2Project::GetPrecision(char letter) const
{
    const auto f = TCVarFormat::Parse(GetVarFormat(letter));
    const int d = f ? f->Decimals() : 0;
    // d decimals give half of 10^-d: "%6.3f" yields 0.0005, and an integer or unparsable format
    // yields 0.5.
    return 0.5 * std::pow(10.0, -d);
}

std::string TCQV2Project::GetVarMask(char letter) const
{
    // Width and decimals are read as the edit fields read them: a format without a point
    // (an integer format) has neither, and so no mask.
    const auto f = TCVarFormat::Parse(GetVarFormat(letter));
    if (!f || f->Precision < 0 || f->Conversion == 'd')
        return std::string();
    const int d = f->Precision;
    // Without a width, the mask is just wide enough for the point and the decimals.
    const int w = f->Width > 0 ? f->Width : d + 1;
    // A precision that leaves no room for the point gives no mask. "%7.3f" has w 7 and d 3, so
    // "999.999".
    if (d < 0 || w <= 0 || d > w - 1)
        return std::string();
    return std::string(static_cast<std::size_t>(w - d - 1), '9') + "." +
           std::string(static_cast<std::size_t>(d), '9');
}

BCFPoint TCQV2Project::GetCompuRes() const
{
    return FPoint(static_cast<float>(S2_GetCompResolution(ModelRect.right, ModelRect.left)),
                  static_cast<float>(S2_GetCompResolution(ModelRect.top, ModelRect.bottom)));
}

int TCQV2Project::GetCompResDecimal(char letter) const
{
    float r = 0.0f;
    if (letter == 'X')
        r = GetCompuRes().x;
    else if (letter == 'Z')
        r = GetCompuRes().y;
    else
        return -1;
    // A step of 1 or more needs no decimals. The test's 1000-wide rectangle gives a step of 0.01
    // and 3 decimals; its 500 height gives 0.005 and 4.
    return r >= 1.0f ? 0 : FM_FloatMinDecimal(static_cast<double>(r)) + 1;
}

std::string TCQV2Project::GetXCompuResAsString() const
{
    return GetVarStr(GetCompuRes().x, 'R');
}

std::string TCQV2Project::GetZCompuResAsString() const
{
    return GetVarStr(GetCompuRes().y, 'R');
}

bool TCQV2Project::IsVValid(float v) const
{
    // Both bounds are inclusive; with inverted bounds no velocity is valid.
    return VelBounds.x <= v && v <= VelBounds.y;
}

bool TCQV2Project::UpdateVelBounds(float vmin, float vmax)
{
    bool changed = false;
    // A minimum of zero or below never lowers VMin, so a VMin of 0 stays 0. From (0, 0), the pair
    // (1.5, 6) only raises VMax.
    if (vmin > 0.0f && vmin < VelBounds.x) {
        VelBounds.x = vmin;
        changed = true;
    }
    if (vmax > VelBounds.y) {
        VelBounds.y = vmax;
        changed = true;
    }
    return changed;
}

float TCQV2Project::TrimVelocity(float v) const
{
    // Clamped to VMax first and to VMin last, so inverted bounds (5, 3) turn every velocity into
    // 5.
    v = std::min(v, VelBounds.y);
    return std::max(v, VelBounds.x);
}

std::string FillVarHint(std::string_view hint, std::initializer_list<double> values)
{
    std::string out;
    const double* next = values.begin();
    std::size_t i = 0;
    while (i < hint.size()) {
        // Text up to the next '%' is copied unchanged, or the whole rest when there is none.
        const std::size_t at = hint.find('%', i);
        out.append(hint.substr(i, at == std::string_view::npos ? std::string_view::npos : at - i));
        if (at == std::string_view::npos)
            break;
        // "%%" writes one '%' and uses no value. A lone '%' as the last character is not taken as
        // "%%".
        if (at + 1 < hint.size() && hint[at + 1] == '%') {
            out += '%';
            i = at + 2;
            continue;
        }
        // The conversion runs up to its letter; what TCVarFormat does not take is written empty.
        std::size_t end = at + 1;
        while (end < hint.size() &&
               std::string_view("-+ #0123456789.").find(hint[end]) != std::string_view::npos)
            ++end;
        // The span includes the conversion letter after the flags, digits and points, cut at the
        // text's end. So "end %" passes just "%", which writes nothing.
        end = std::min(end + 1, hint.size());
        // A value is used up by each conversion even when nothing is written for it: in "%n%5.1f"
        // with 1 and 2, the 2 goes to "%5.1f". Conversions past the last value write nothing.
        if (next != values.end())
            out += FormatVarValue(hint.substr(at, end - at), *next++);
        i = end;
    }
    return out;
}

std::string TCQV2Project::GetHintXZV(double x, double z, double v) const
{
    return FillVarHint(HintXZV, {x, z, v});
}

std::string TCQV2Project::GetHintXT(double x, double t) const
{
    return FillVarHint(HintXT, {x, t});
}

void TCQV2Project::BuildHints()
{
    // V takes Formats[3]; the T format appears only in HintXT.
    HintXZV = "X = " + Formats[0] + "\nZ = " + Formats[1] + "\nV = " + Formats[3];
    HintXT = "X = " + Formats[0] + "\nT = " + Formats[2];
}
