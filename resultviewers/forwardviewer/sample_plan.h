// The fields of the ray sampling plan as the user types them, free of any window: their
// checks before a sample, their keys in the node settings, the plan record they fill, the text
// that describes them above the statistics, and the small text edits of the wave and ID fields.
#pragma once

#include "outside/geometry/geometry.h"
#include "resultviewers/forwardviewer/query_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCQV2Project;

namespace qvset
{
class IniFile;
}

// The texts of the plan's fields, the residual mode and the show boxes.
struct TPlanFields {
    std::string Waves{}; // comma-separated wave ids, filled from the wave combo
    std::string Src{};   // source ID list, "2,14-20,31"
    std::string SrcJ{};  // each J-th source ...
    std::string SrcK{};  // ... starting from the K-th
    std::string Rcv{};
    std::string RcvJ{};
    std::string RcvK{};
    std::int16_t ErrMode = TCQueryData::emEa;
    std::string L{}; // residual window [L, R]
    std::string R{};
    int ShowMask = 0; // bit i: show flag i of TCQueryData

    bool operator==(const TPlanFields&) const = default;
};

// The field a failed check gives the focus back to.
enum class TPlanField { Src, SrcJ, Rcv, RcvJ, L };

struct TPlanFault {
    std::string Text;
    TPlanField Focus;
};

namespace sampleplan
{

constexpr char kSection[] = "KELVO SAMPLE";
constexpr int kIdListMax = 40; // characters of an ID list the user may type
constexpr int kBoundMax = 8;   // characters of a residual bound

constexpr char kBadSources[] = "Source IDs field is incorrect.";
constexpr char kBadReceivers[] = "Receiver IDs field is incorrect.";
constexpr char kBadStep[] =
    "Fields for J and K must be either both empty or both filled up;  J > 1.  ";
constexpr char kBadInterval[] = "Interval defined incorrectly.";

// The label of a residual mode: "Ea", "|Ea|", "Er", "|Er|"; Ea for a mode outside 0..3.
const char* ErrorModeCaption(int mode);
// The mode after a click on the label.
std::int16_t NextErrorMode(std::int16_t mode);
// Whether the bounds of the mode are unsigned.
bool IsAbsoluteMode(int mode);

// The first check that fails, in the order of the fields; nothing when the plan can be asked
// for. Bounds read from the settings that are no numbers, or signed in an absolute mode, fail
// as an interval.
std::optional<TPlanFault> Validate(const TPlanFields& fields);

// Reads section "KELVO SAMPLE": a wave list that is not wave ids is dropped, an "Err" outside
// 1..3 gives mode Ea, and the observed-times flag is kept only in an inversion project.
TPlanFields LoadPlan(const qvset::IniFile& ini, bool inversion);
// Throws qvset::IniError when the file cannot be written.
void SavePlan(qvset::IniFile& ini, const TPlanFields& fields);

// Fills the plan from checked fields. For a sample every condition is taken (an empty J or K
// is 0); for all rays only the all-rays flag and the show flags change.
void StorePlan(const TPlanFields& fields, bool sample, bool subgrid, TCQueryData& plan);

// The lines that describe a sample's plan, in the statistics report's order; the subgrid's
// columns (left, right) and rows (top, bottom) when the rays must cross it.
std::vector<std::string> DescribePlan(const TPlanFields& fields, const TRect* subgrid);
// "(X,T) Domain: X between %s and %s; T between %s and %s" in the project's formats: left and
// right in X, bottom and top in T.
std::string DomainLine(const TCQV2Project& project, const BCFRect& domain);

// The wave field after a pick of `wave` from the combo: appended unless the list holds it.
std::string AddWave(const std::string& list, const std::string& wave);
// The ID field after the list sent (a, b): "a-b", or "b" alone for a = 0, after a comma when
// the field is not empty.
std::string AppendIdRange(const std::string& field, std::int32_t a, std::int32_t b);
// The ID field without the separators that end it.
std::string DropTrailingSeparators(std::string field);

} // namespace sampleplan
