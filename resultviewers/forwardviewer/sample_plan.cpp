/*
 * Converts the ray sample plan between form fields, settings keys, a TCQueryData and descriptive
 * text. LoadPlan reads the stored fields and filters them, and SavePlan writes the same keys back.
 * Validate checks the user's entries, and StorePlan copies them into the query. DescribePlan and
 * DomainLine produce text lines for the active filters and the domain. AddWave, AppendIdRange and
 * DropTrailingSeparators edit comma-separated id lists as plain text.
 */
#include "resultviewers/forwardviewer/sample_plan.h"

#include "foundation/settings/ini_file.h"
#include "model/project/project.h"
#include "platform/os/text_core.h"

#include <array>

namespace sampleplan
{

namespace
{

// Indexed by error mode 0..3, the range that NextErrorMode cycles through.
constexpr std::array<const char*, 4> kModeCaptions = {"Ea", "|Ea|", "Er", "|Er|"};
// The mask keeps the low sfCount bits: with 4 flags it would be 15.
constexpr int kShowBits = (1 << TCQueryData::sfCount) - 1;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// J and K both empty, or J a whole number above 1 with K a whole number.
bool StepPairValid(const std::string& j, const std::string& k)
{
    // Both fields empty means no stepping. A pair needs J of at least 2 and K of at least 0: "3"
    // with "0" passes, while "1" with "0" and "3" with "" fail.
    if (j.empty() && k.empty())
        return true;
    if (j.empty() || k.empty())
        return false;
    const auto jv = qvos::ParseInt32(j);
    const auto kv = qvos::ParseInt32(k);
    return jv && *jv > 1 && kv && *kv >= 0;
}

std::int32_t StepValue(const std::string& text)
{
    // Empty or unparsable text becomes 0, the same value an unset step gets.
    return text.empty() ? 0 : qvos::ParseInt32(text).value_or(0);
}

} // namespace

const char* ErrorModeCaption(int mode)
{
    // Any mode outside 0..3 falls back to the caption of mode 0.
    return mode >= 0 && mode < static_cast<int>(kModeCaptions.size())
               ? kModeCaptions[static_cast<std::size_t>(mode)]
               : kModeCaptions[0];
}

std::int16_t NextErrorMode(std::int16_t mode)
{
    // Cycles 0, 1, 2, 3 and back to 0.
    return static_cast<std::int16_t>((mode + 1) % 4);
}

bool IsAbsoluteMode(int mode)
{
    return mode == TCQueryData::emAbsEa || mode == TCQueryData::emAbsEr;
}

// Checks run in field order and return only the first fault, naming the field it concerns; every
// interval fault names L.
std::optional<TPlanFault> Validate(const TPlanFields& f)
{
    if (!f.Src.empty() && !CheckIdList(f.Src))
        return TPlanFault{kBadSources, TPlanField::Src};
    if (!StepPairValid(f.SrcJ, f.SrcK))
        return TPlanFault{kBadStep, TPlanField::SrcJ};
    if (!f.Rcv.empty() && !CheckIdList(f.Rcv))
        return TPlanFault{kBadReceivers, TPlanField::Rcv};
    if (!StepPairValid(f.RcvJ, f.RcvK))
        return TPlanFault{kBadStep, TPlanField::RcvJ};
    // Bounds reach the query as text: only numbers of the mode's sign pass.
    if (!CheckErrorBound(f.L, f.ErrMode) || !CheckErrorBound(f.R, f.ErrMode))
        return TPlanFault{kBadInterval, TPlanField::L};
    // The interval must rise strictly, so an L of 0.5 with an R of 0.5 fails.
    if (!f.L.empty() && !f.R.empty() && *qvos::ParseDouble(f.L) >= *qvos::ParseDouble(f.R))
        return TPlanFault{kBadInterval, TPlanField::L};
    return std::nullopt;
}

TPlanFields LoadPlan(const qvset::IniFile& ini, bool inversion)
{
    TPlanFields f;
    f.Waves = ini.ReadString(kSection, "IDw", "");
    // The wave list goes into the query as it stands: only wave ids are kept.
    if (!CheckWaveList(f.Waves))
        f.Waves.clear();
    f.Src = ini.ReadString(kSection, "IDs", "");
    f.SrcJ = ini.ReadString(kSection, "SJ", "");
    f.SrcK = ini.ReadString(kSection, "SK", "");
    f.Rcv = ini.ReadString(kSection, "IDr", "");
    f.RcvJ = ini.ReadString(kSection, "RJ", "");
    f.RcvK = ini.ReadString(kSection, "RK", "");
    const int mode = ini.ReadInteger(kSection, "Err", 0);
    // Only stored modes 1..3 are kept; 0, a missing key or any other number becomes emEa.
    f.ErrMode = static_cast<std::int16_t>(mode >= 1 && mode <= 3 ? mode : TCQueryData::emEa);
    f.L = ini.ReadString(kSection, "ErrL", "");
    f.R = ini.ReadString(kSection, "ErrR", "");
    // Stored bits outside kShowBits are dropped.
    f.ShowMask = ini.ReadInteger(kSection, "VFlags", 0) & kShowBits;
    // Observed times exist only in inversion projects.
    if (!inversion)
        f.ShowMask &= ~(1 << TCQueryData::sfObserved);
    return f;
}

void SavePlan(qvset::IniFile& ini, const TPlanFields& f)
{
    // The writes sit between BeginUpdate and EndUpdate and use the same keys LoadPlan reads.
    ini.BeginUpdate();
    ini.WriteString(kSection, "IDw", f.Waves);
    ini.WriteString(kSection, "IDs", f.Src);
    ini.WriteString(kSection, "SJ", f.SrcJ);
    ini.WriteString(kSection, "SK", f.SrcK);
    ini.WriteString(kSection, "IDr", f.Rcv);
    ini.WriteString(kSection, "RJ", f.RcvJ);
    ini.WriteString(kSection, "RK", f.RcvK);
    ini.WriteInteger(kSection, "Err", f.ErrMode);
    ini.WriteString(kSection, "ErrL", f.L);
    ini.WriteString(kSection, "ErrR", f.R);
    ini.WriteInteger(kSection, "VFlags", f.ShowMask);
    ini.EndUpdate();
}

void StorePlan(const TPlanFields& f, bool sample, bool subgrid, TCQueryData& plan)
{
    // When sampling is off, only AllRays and the show flags change, and the other query fields
    // keep their earlier values.
    if (sample) {
        plan.ParseIdList(f.Src, 'S');
        plan.ParseIdList(f.Rcv, 'R');
        plan.Waves = f.Waves;
        plan.SrcJ = StepValue(f.SrcJ);
        plan.SrcK = StepValue(f.SrcK);
        plan.RcvJ = StepValue(f.RcvJ);
        plan.RcvK = StepValue(f.RcvK);
        plan.ErrMode = f.ErrMode;
        plan.L = f.L;
        plan.R = f.R;
        plan.Subgrid = subgrid;
    }
    plan.AllRays = !sample;
    plan.SetShowFlags(f.ShowMask);
}

std::vector<std::string> DescribePlan(const TPlanFields& f, const TRect* subgrid)
{
    std::vector<std::string> lines;
    if (!f.Waves.empty())
        lines.push_back("Waves: " + f.Waves + ".");
    if (!f.Src.empty())
        lines.push_back("Sources: " + f.Src + ".");
    // K is written as stored; Validate allows J only together with K, so J "3" and K "0" read
    // "Sources: each 3-th starting from 0-th."
    if (!f.SrcJ.empty())
        lines.push_back("Sources: each " + f.SrcJ + "-th starting from " + f.SrcK + "-th.");
    if (!f.Rcv.empty())
        lines.push_back("Receivers: " + f.Rcv + ".");
    if (!f.RcvJ.empty())
        lines.push_back("Receivers: each " + f.RcvJ + "-th starting from " + f.RcvK + "-th.");
    // Mode 1 with L "0.1" and R "0.5" gives "Time residuals: |Ea| >= 0.1 and |Ea| <= 0.5".
    if (!f.L.empty() || !f.R.empty()) {
        const std::string e = ErrorModeCaption(f.ErrMode);
        std::string window;
        if (!f.L.empty() && !f.R.empty())
            window = e + " >= " + f.L + " and " + e + " <= " + f.R;
        else if (!f.L.empty())
            window = e + " >= " + f.L;
        else
            window = e + " <= " + f.R;
        lines.push_back("Time residuals: " + window);
    }
    // A null subgrid leaves this line out.
    if (subgrid)
        lines.push_back("Rays pass through subgrid: rows " + std::to_string(subgrid->top) + " - " +
                        std::to_string(subgrid->bottom) + ", columns " +
                        std::to_string(subgrid->left) + " - " + std::to_string(subgrid->right));
    return lines;
}

std::string DomainLine(const TCQV2Project& project, const BCFRect& domain)
{
    return "(X,T) Domain: X between " + project.GetVarStr(domain.left, 'X') + " and " +
           project.GetVarStr(domain.right, 'X') + "; T between " +
           project.GetVarStr(domain.bottom, 'T') + " and " + project.GetVarStr(domain.top, 'T');
}

// Appends the wave to the list unless substring tests find it already there: "1" plus "2" gives
// "1,2", and "1,2" plus "2" stays "1,2".
std::string AddWave(const std::string& list, const std::string& wave)
{
    if (list.empty())
        return wave;
    // A one-item list is compared exactly.
    if (!Contains(list, ","))
        return list == wave ? list : list + "," + wave;
    if (wave != "0") {
        if (!Contains(list, "," + wave) && !Contains(list, wave + ","))
            return list + "," + wave;
        return list;
    }
    // For wave 0, the wave counts as present if ",0" appears anywhere or the list starts with '0'.
    if (!Contains(list, ",0") && list.front() != '0')
        return list + ",0";
    return list;
}

std::string AppendIdRange(const std::string& field, std::int32_t a, std::int32_t b)
{
    // An a of 0 stands for a single id: (2, 5) gives "2-5" and (0, 7) gives "7", joined to a
    // non-empty field by a comma.
    const std::string piece =
        a != 0 ? std::to_string(a) + "-" + std::to_string(b) : std::to_string(b);
    return field.empty() ? piece : field + "," + piece;
}

std::string DropTrailingSeparators(std::string field)
{
    // Strips any run of trailing commas and dashes, so "1,2-," becomes "1,2".
    while (!field.empty() && (field.back() == ',' || field.back() == '-'))
        field.pop_back();
    return field;
}

} // namespace sampleplan
