/*
 * Builds SQL condition text from the forward viewer's query plan and checks the plan's typed-in
 * values before they reach SQL. A wave list becomes an FW IN clause rebuilt from parsed integers.
 * A residual window becomes an FEa or FEr clause, chosen by the error mode and by which bounds are
 * given. The Check functions validate text, while GetWaveClause and BuildErrorWindowClause repeat
 * their checks and return empty text on bad input. The plan also packs five show flags into a bit
 * mask and parses source and receiver id lists into ranges, and TCTXCurveKey takes the wave,
 * source and side from the current ray record.
 */
#include "resultviewers/forwardviewer/query_data.h"

#include "foundation/base/text_utils.h"
#include "foundation/dbtables/table.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace
{

// The window texts by mode and by the bounds given. Each argument names the bound put in for
// the next {}: 'L' or 'R'.
struct WindowText {
    const char* text;
    const char* args;
};
struct ModeTexts {
    WindowText onlyL;
    WindowText onlyR;
    WindowText both;
};
// Indexed directly by ErrMode, so the rows must follow the mode values from emEa (row 0) to
// emAbsEr. The absolute rows mirror the window around zero. Example: row 1 with only L = 2 gives
// "(FEa >= 2) OR (FEa <= -2)".
constexpr ModeTexts kWindowTexts[] = {
    {{"   (FEa >= {})", "L"}, {"   (FEa <= {})", "R"}, {"   (FEa BETWEEN {} AND {})", "LR"}},
    {{"   (FEa >= {}) OR (FEa <= -{})", "LL"},
     {"   (FEa BETWEEN -{} AND {})", "RR"},
     {"   (FEa BETWEEN -{} AND -{}) OR (FEa BETWEEN {} AND {})", "RLLR"}},
    {{"   (FEr >= {})", "L"}, {"   (FEr <= {})", "R"}, {"   (FEr BETWEEN {} AND {})", "LR"}},
    {{"   (FEr >= {}) OR (FEr <= -{})", "LL"},
     {"   (FEr BETWEEN -{} AND {})", "RR"},
     {"   (FEr BETWEEN -{} AND -{}) OR (FEr BETWEEN {} AND {})", "RLLR"}},
};

// Replaces each {} in turn with L or R, as args names them. Bound text is appended to out and
// never rescanned. Example: "RR" with R = 3 gives "(FEa BETWEEN -3 AND 3)".
std::string FillWindow(const WindowText& w, const std::string& l, const std::string& r)
{
    std::string out;
    std::string_view text = w.text;
    const char* arg = w.args;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}")) {
        out += text.substr(0, at);
        out += *arg++ == 'L' ? l : r;
        text.remove_prefix(at + 2);
    }
    out += text;
    return out;
}

std::optional<int> WholeInt(std::string_view piece)
{
    // ParseInt allows blanks around the number; an empty piece is no number.
    if (qvos::Trim(piece).empty())
        return std::nullopt;
    return qvos::ParseInt32(piece);
}

// The list is accepted only if every comma-separated piece is a whole integer, so "1,,2", "1," and
// all-blank text give nullopt rather than a partial list.
std::optional<std::vector<int>> ParseWaveList(const std::string& text)
{
    std::vector<int> waves;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const auto id = WholeInt(rest.substr(0, comma));
        if (!id)
            return std::nullopt;
        waves.push_back(*id);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return waves;
}

} // namespace

bool TCQueryData::IsEmpty() const
{
    return !HasWaveCond() && !HasErrorCond() && !HasSourceCond() && !HasReceiverCond() && !Subgrid;
}

std::string TCQueryData::GetWaveClause() const
{
    if (!HasWaveCond())
        return {};
    const auto waves = ParseWaveList(Waves);
    // A wave condition that does not parse gives no clause at all, rather than its raw text.
    if (!waves)
        return {};
    // The list is written from the numbers read, so nothing but digits and commas reaches SQL.
    std::string list;
    for (std::size_t i = 0; i < waves->size(); ++i)
        list += (i ? "," : "") + std::to_string((*waves)[i]);
    // Example: " 1, 10" gives "   FW IN (1,10)".
    return fmt::format("   FW IN ({})", list);
}

void TCQueryData::ParseIdList(const std::string& text, char kind)
{
    // Any kind other than 'S' fills the receiver ranges.
    TIdRanges& ranges = kind == 'S' ? SrcRanges : RcvRanges;
    ranges.clear();
    StringVect pieces;
    S_StrToStrArray(text, ",", pieces);
    for (const std::string& piece : pieces) {
        // A piece with a dash becomes a range, and a single number becomes the range a..a. Unlike
        // CheckIdList, pieces that fail to parse are skipped rather than rejecting the list, and
        // order is not checked.
        const bool interval = piece.find('-') != std::string::npos;
        const auto a = WholeInt(interval ? S_Before(piece, '-') : piece);
        const auto b = interval ? WholeInt(S_After(piece, '-')) : a;
        if (a && b)
            ranges.emplace_back(*a, *b);
    }
}

void TCQueryData::SetShowFlags(bool rays, bool sources, bool receivers, bool computed,
                               bool observed)
{
    Show = {rays, sources, receivers, computed, observed};
}

int TCQueryData::GetShowFlags() const
{
    // Bit i holds flag i, so the mask depends on the order of the sf constants. SetShowFlags(int)
    // reverses this.
    int mask = 0;
    for (int i = 0; i < sfCount; ++i)
        if (Show[static_cast<std::size_t>(i)])
            mask |= 1 << i;
    return mask;
}

void TCQueryData::SetShowFlags(int mask)
{
    for (int i = 0; i < sfCount; ++i)
        Show[static_cast<std::size_t>(i)] = (mask & (1 << i)) != 0;
}

int TCQueryData::GetShowKind() const
{
    const bool geometry = Show[sfRays] || Show[sfSources] || Show[sfReceivers];
    const bool times = Show[sfComputed] || Show[sfObserved];
    // The result is 1 when any geometry is shown, 2 when any time is shown, 3 for both and 0 for
    // none.
    return (geometry ? 1 : 0) | (times ? 2 : 0);
}

bool TCQueryData::CheckSqlValues(std::string* reason) const
{
    // Stores the failure text in reason when one is given, then returns false.
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!CheckWaveList(Waves))
        return fail("the wave list \"" + Waves + "\" is not a list of wave ids");
    // The mode matters only to a residual window; a plan without one samples whatever it says.
    if (!HasErrorCond())
        return true;
    if (ErrMode < emEa || ErrMode > emAbsEr)
        return fail(fmt::format("the residual mode {} is unknown", ErrMode));
    // An empty bound passes, because the window can leave that side open.
    for (const std::string* bound : {&L, &R})
        if (!CheckErrorBound(*bound, ErrMode))
            return fail("the residual bound \"" + *bound + "\" is not a number the window can use");
    return true;
}

std::string BuildErrorWindowClause(const TCQueryData& plan)
{
    if (!plan.HasErrorCond() || plan.ErrMode < TCQueryData::emEa ||
        plan.ErrMode > TCQueryData::emAbsEr)
        return {};
    if (!CheckErrorBound(plan.L, plan.ErrMode) || !CheckErrorBound(plan.R, plan.ErrMode))
        return {};
    const ModeTexts& texts = kWindowTexts[plan.ErrMode];
    // Trimmed copies are used, so blanks around a number do not reach SQL. After CheckErrorBound,
    // each bound is either empty or a finite number.
    const std::string l(qvos::Trim(plan.L));
    const std::string r(qvos::Trim(plan.R));
    // When R is empty only L is used, otherwise when L is empty only R, otherwise both.
    const WindowText& w = r.empty() ? texts.onlyL : l.empty() ? texts.onlyR : texts.both;
    return FillWindow(w, l, r);
}

bool CheckErrorBound(const std::string& bound, std::int16_t errMode)
{
    // An empty bound means that side is open.
    if (bound.empty())
        return true;
    // A bound of blanks counts as given (the window uses it) and holds no number.
    const std::string_view text = qvos::Trim(bound);
    if (text.empty())
        return false;
    const auto value = qvos::ParseDouble(text);
    if (!value || !std::isfinite(*value))
        return false;
    const bool absolute = errMode == TCQueryData::emAbsEa || errMode == TCQueryData::emAbsEr;
    // Absolute modes bound magnitudes, so a leading minus is refused there. "-0.5" passes under
    // emEa but not under emAbsEr.
    return !(absolute && text.front() == '-');
}

bool CheckWaveList(const std::string& text)
{
    // Blanks alone make a wave condition too (the list is not empty), without a wave in it.
    return text.empty() || ParseWaveList(text).has_value();
}

bool CheckIdList(const std::string& text)
{
    if (text.empty())
        return true;
    // Numbers must rise strictly across the whole list, range ends included, and starting at -1
    // lets the first be 0. Example: "1-5,7" passes, while "5-1", "3,3" and "1-5,4" fail.
    long long previous = -1;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        const std::size_t dash = piece.find('-');
        // One number, or two joined by one dash: "-3", "3-", "1-5-9" and "" are no pieces.
        const auto a = WholeInt(piece.substr(0, dash));
        if (!a || *a <= previous)
            return false;
        previous = *a;
        if (dash != std::string_view::npos) {
            const auto b = WholeInt(piece.substr(dash + 1));
            if (!b || *b <= previous)
                return false;
            previous = *b;
        }
        if (comma == std::string_view::npos)
            return true;
        rest.remove_prefix(comma + 1);
    }
}

void TCTXCurveKey::SetFromRecord(qvdb::Table& rays)
{
    // At end of table the key is reset instead of reading fields from no record.
    if (rays.Eof()) {
        Reset();
        return;
    }
    Wave = static_cast<std::int32_t>(rays.FieldByName("FW").AsInteger());
    Source = static_cast<std::int32_t>(rays.FieldByName("FNs").AsInteger());
    const float xr = static_cast<float>(rays.FieldByName("FXr").AsFloat());
    const float xs = static_cast<float>(rays.FieldByName("FXs").AsFloat());
    // Side is 0 when the receiver's X is at or above the source's, otherwise 1.
    Side = xr >= xs ? 0 : 1;
}
