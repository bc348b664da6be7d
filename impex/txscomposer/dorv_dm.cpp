/*
 * Holds the SRT work data for the composer: OpenSrtTable reads every pick into per-line lists,
 * ReadSrtInfo takes the SRT name, the X and T formats and the X tolerance from the description
 * file, and LoadHeadWaves lists the waves ending in 2. For the chosen Wave, BuildLists sorts each
 * curve into a normal or reversed list, orders both by source position and pairs curves that reach
 * past each other's sources, taking the reciprocal time from the times each curve reads at the
 * other source. Pairs go into *pairs_ when it is set, and the editing, inclusion and TXS output
 * methods all work on that same list. ReadSrtInfo sets XTolerance and TFmt, which pairing and TXS
 * output use, so it belongs before them.
 */
#include "impex/txscomposer/dorv_dm.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/text_utils.h"
#include "foundation/base/var_format.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/linefit/linefit.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace sn = SharedNames;

namespace qvbrom
{
namespace
{

// A single hook for the whole process, empty until SetPauseHook stores one.
std::function<void(int)>& PauseHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Only one float conversion is taken from the description file; it never reaches printf.
bool IsFloatFormat(const std::string& text)
{
    const auto fmt = TCVarFormat::Parse(text);
    return fmt && fmt->Conversion == 'f';
}

// TXS fields are right-aligned to 10; a longer text keeps one blank before it so the line
// still splits into its three items.
std::string TxsField(const std::string& text)
{
    // Example: "101" becomes seven blanks followed by 101, while a ten-character text gets one
    // blank in front, giving eleven characters.
    return text.size() >= 10 ? " " + text : S_LeftPad(text, 10);
}

} // namespace

// When a hook is set, it runs in place of the sleep; the window tests install one that returns at
// once, so list building has no delays.
void Pause(int milliseconds)
{
    if (PauseHook())
        PauseHook()(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetPauseHook(std::function<void(int)> hook)
{
    PauseHook() = std::move(hook);
}

TDorvDM::TDorvDM(std::string workFolder) : workFolder_(std::move(workFolder)) {}

// Clears the previous error and lines first, so a failed open never leaves old picks behind; an
// empty table counts as a failure with its own message.
bool TDorvDM::OpenSrtTable()
{
    error_.clear();
    lines_.clear();
    try {
        qvdb::Table table(workFolder_, sn::kViewerSrtTable);
        table.SetReadOnly(true);
        if (!OpenDBTable(&table, false)) {
            error_ = qvdb::LastError();
            return false;
        }
        if (table.RecordCount() < 1) {
            error_ = "The SRT storage " + table.FilePath() + " holds no picks.";
            return false;
        }
        // The storage's line index order: by curve, then by pick number inside it.
        qvdb::Query q(table);
        q.SetSql("SELECT FLn, FW, FNs, FXs, FXr, FT FROM \"uv_srt.db\" ORDER BY FLn, FNum");
        for (q.Open(); !q.Eof(); q.Next()) {
            // Only the lines present take room: a stray large number costs nothing.
            const auto line = q.FieldByName("FLn").AsInteger();
            // Lines outside 1 to INT_MAX are skipped, which keeps the cast to int below in range.
            if (line < 1 || line > INT_MAX)
                continue;
            // A pick without its positions or time has no place on a curve: refused, not 0.
            lines_[static_cast<int>(line)].push_back(
                {static_cast<int>(q.FieldByName("FW").AsInteger()),
                 static_cast<int>(q.FieldByName("FNs").AsInteger()),
                 static_cast<float>(q.FieldByName("FXs").AsNumber()),
                 static_cast<float>(q.FieldByName("FXr").AsNumber()),
                 static_cast<float>(q.FieldByName("FT").AsNumber())});
        }
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        // A table error in the middle of the read drops the lines read so far.
        lines_.clear();
        return false;
    }
    return true;
}

// All three keys must be present, and both formats must be a single f conversion. SrtName and the
// formats are assigned before the checks, so they hold what was read even when this returns false.
bool TDorvDM::ReadSrtInfo()
{
    error_.clear();
    const qvset::IniFile ini(qvos::JoinPath(workFolder_, sn::kWenroInfoFile));
    SrtName = ini.ReadString("SRT", "Name", "");
    XFmt = ini.ReadString("SRT", "XFmt", "");
    TFmt = ini.ReadString("SRT", "TFmt", "");
    if (SrtName.empty() || XFmt.empty() || TFmt.empty()) {
        error_ = "The SRT description " + ini.FileName() + " lacks Name, XFmt or TFmt.";
        return false;
    }
    if (!IsFloatFormat(XFmt) || !IsFloatFormat(TFmt)) {
        error_ = "The SRT description's formats \"" + XFmt + "\" and \"" + TFmt +
                 "\" are not both float formats.";
        return false;
    }
    // XTolerance is taken from what FM_GetMinFmtValAsStr gives for the X format, and pairing uses
    // it as its slack.
    const auto tol = qvos::ParseDouble(FM_GetMinFmtValAsStr(XFmt));
    if (!tol) {
        error_ = "No X tolerance follows from the format \"" + XFmt + "\".";
        return false;
    }
    XTolerance = static_cast<float>(*tol);
    return true;
}

// Letters other than T and X give an empty string; the result is trimmed, so callers such as
// TxsField do their own padding.
std::string TDorvDM::FormatValue(char letter, double value) const
{
    if (letter != 'T' && letter != 'X')
        return {};
    const std::string text = FormatVarValue(letter == 'T' ? TFmt : XFmt, value);
    return std::string(qvos::Trim(text));
}

// A failed distinct query leaves the list empty. std::abs covers negative numbers: -12 and 102 are
// kept, while 10 and 13 are not.
void TDorvDM::LoadHeadWaves()
{
    headWaves_.clear();
    std::vector<int> waves;
    if (!GetListOfDistinct(workFolder_, sn::kViewerSrtTable, "FW", waves))
        return;
    // Head waves of the monotype kind end in the digit 2.
    for (int w : waves)
        if (std::abs(w) % 10 == 2)
            headWaves_.push_back(w);
}

// Returns null for a missing or empty line, so callers may use front() and back() on any list it
// returns.
const std::vector<TDorvDM::Pick>* TDorvDM::PicksOf(int line) const
{
    const auto at = lines_.find(line);
    return at == lines_.end() || at->second.empty() ? nullptr : &at->second;
}

// Progress calls: stage 0 with the line count, stage 1 once per step, stage 2 with the normal
// count and stage 3 with the result code. Both lists are sorted by source position because
// PairCurves binary-searches the reversed list, and the stable sort keeps storage order for equal
// positions. Pairing runs only when both lists have curves.
int TDorvDM::BuildLists(const ListProgress& progress)
{
    progress(0, static_cast<int>(lines_.size()));
    int r = MakeCurveLists(progress);
    if (r == lrPairs) {
        progress(2, static_cast<int>(normal_.size()));
        const auto byXs = [](const TTxCurve& a, const TTxCurve& b) { return a.Xs < b.Xs; };
        std::stable_sort(normal_.begin(), normal_.end(), byXs);
        std::stable_sort(reversed_.begin(), reversed_.end(), byXs);
        Pause(400);
        r = PairCurves(progress);
    }
    progress(3, r);
    return r;
}

// Each line whose first pick is on Wave becomes a curve: normal when its first receiver is at or
// past the source, otherwise reversed, so a source at 1000 with receivers from 0 is reversed. With
// no curve of the wave, both lists are empty and lrNoNormal is returned first.
int TDorvDM::MakeCurveLists(const ListProgress& progress)
{
    normal_.clear();
    reversed_.clear();
    // The storage numbers its lines 1 to n without gaps; walking the lines present is the same
    // walk and stays short when a number is out of place.
    for (const auto& entry : lines_) {
        const int line = entry.first;
        progress(1, 0);
        Pause(20);
        const auto* picks = PicksOf(line);
        if (!picks || picks->front().wave != Wave)
            continue;
        TTxCurve c;
        c.line = line;
        c.source = picks->front().source;
        c.points = static_cast<int>(picks->size());
        c.Xs = picks->front().xs;
        c.Xfirst = picks->front().xr;
        c.Xlast = picks->back().xr;
        (c.Xfirst >= c.Xs ? normal_ : reversed_).push_back(c);
    }
    if (normal_.empty())
        return lrNoNormal;
    if (reversed_.empty())
        return lrNoReversed;
    return lrPairs;
}

// With pairs_ null, the pairs go to a local list that is dropped, so only the result code remains.
// Both curves in the loops are copies, so setting Tother never changes normal_ or reversed_.
int TDorvDM::PairCurves(const ListProgress& progress)
{
    TRcpPairs local;
    TRcpPairs& pairs = pairs_ ? *pairs_ : local;
    pairs.clear();
    const float tol = XTolerance;
    for (TTxCurve n : normal_) {
        progress(1, 0);
        Pause(70);
        const auto first =
            std::upper_bound(reversed_.begin(), reversed_.end(), n.Xs + tol,
                             [](float value, const TTxCurve& r) { return value < r.Xs; });
        // The reversed list is sorted: no later normal curve finds a reversed source either.
        if (first == reversed_.end())
            break;
        // A pair needs the reversed source past the normal source, past the normal curve's first
        // receiver, and the normal source before the reversed curve's last receiver, each by more
        // than tol.
        for (auto it = first; it != reversed_.end(); ++it) {
            TTxCurve r = *it;
            if (!(r.Xs - tol > n.Xfirst))
                continue;
            if (n.Xs + tol >= r.Xlast)
                continue;
            // Each curve's time at the other source, or 0 when the curve stops short of it; in the
            // window test's survey, curve 101 reaches x 1000 with time 0.52.
            n.Tother = r.Xs > n.Xlast ? 0.0f : static_cast<float>(TimeAt(n.line, r.Xs));
            r.Tother = n.Xs < r.Xfirst ? 0.0f : static_cast<float>(TimeAt(r.line, n.Xs));
            AddPair(pairs, n, r);
        }
    }
    return pairs.empty() ? lrNoPairs : lrPairs;
}

// With both times, Tr is their mean and Err is half their difference; with one, Tr is that time;
// with none, the pair is excluded. A time of exactly 0 counts as unknown.
void TDorvDM::AddPair(TRcpPairs& pairs, const TTxCurve& normal, const TTxCurve& reversed)
{
    TRcpPair p;
    p.curve1 = normal;
    p.curve2 = reversed;
    const float t1 = normal.Tother;
    const float t2 = reversed.Tother;
    if (t1 != 0.0f && t2 != 0.0f) {
        p.Tr = (t1 + t2) / 2.0f;
        p.Err = std::fabs(t1 - t2) / 2.0f;
    } else if (t1 != 0.0f) {
        p.Tr = t1;
    } else if (t2 != 0.0f) {
        p.Tr = t2;
    } else {
        p.included = false;
    }
    pairs.push_back(p);
}

// Finds the first pick whose receiver is at or past x, so picks are read in ascending receiver
// order. Before the first pick or past the last one, the end time is returned; otherwise the time
// is interpolated, and p0.xr < x <= p1.xr keeps the divisor above 0. Example: picks at 600 with
// 0.32 and at 700 with 0.37 give 0.345 at 650.
double TDorvDM::TimeAt(int line, double x) const
{
    const auto* picks = PicksOf(line);
    if (!picks)
        return 0.0;
    const auto at =
        std::find_if(picks->begin(), picks->end(), [x](const Pick& p) { return p.xr >= x; });
    if (at == picks->end())
        return picks->back().t;
    if (at == picks->begin())
        return at->t;
    const Pick& p0 = *(at - 1);
    const Pick& p1 = *at;
    return p0.t + (x - p0.xr) / (static_cast<double>(p1.xr) - p0.xr) * (p1.t - p0.t);
}

// Fewer than three picks, or a failed M_LinLSQ, give false. The slope is M_LinLSQ's a, and farTime
// is the larger of the first and last pick times.
bool TDorvDM::FitCurve(int line, double& slope, double& farTime) const
{
    const auto* picks = PicksOf(line);
    if (!picks || picks->size() < 3)
        return false;
    std::vector<double> x;
    std::vector<double> t;
    for (const Pick& p : *picks) {
        x.push_back(p.xr);
        t.push_back(p.t);
    }
    double a = 0.0, b = 0.0, c = 0.0;
    if (!M_LinLSQ(x.data(), t.data(), static_cast<int>(x.size()), a, b, c))
        return false;
    slope = a;
    farTime = std::max(t.front(), t.back());
    return true;
}

// Extends each curve from its far time, along its slope, to the other source; Tr is the mean of
// the two results and Err half their difference. Example from the window test: curves at 300 and
// 700, each with five picks on slopes of ±0.0005 and a far time of 0.12, give 0.12 + 0.0005·200
// twice, so Tr is 0.22 and Err is 0.
bool TDorvDM::ExtrapolateTr(TRcpPair& pair) const
{
    double slope1 = 0.0, far1 = 0.0, slope2 = 0.0, far2 = 0.0;
    if (!FitCurve(pair.curve1.line, slope1, far1) || !FitCurve(pair.curve2.line, slope2, far2))
        return false;
    const double t1 = far1 + slope1 * (pair.curve2.Xs - pair.curve1.Xlast);
    const double t2 = far2 + slope2 * (pair.curve1.Xs - pair.curve2.Xfirst);
    pair.Tr = static_cast<float>((t1 + t2) / 2.0);
    pair.Err = static_cast<float>(std::fabs(t1 - t2) / 2.0);
    return true;
}

// Err becomes the larger gap between t and the two measured times when both are known, otherwise
// -1, which the window tests see as an empty Err box.
void TDorvDM::SetTr(TRcpPair& pair, float t)
{
    pair.Tr = t;
    const float t1 = pair.curve1.Tother;
    const float t2 = pair.curve2.Tother;
    pair.Err = (t1 != 0.0f && t2 != 0.0f) ? std::max(std::fabs(t1 - t), std::fabs(t2 - t)) : -1.0f;
}

// Only pairs with a defined Tr change, and pairs without one keep their state; a null pairs_
// changes nothing.
void TDorvDM::SetIncludedForDefined(bool included)
{
    if (!pairs_)
        return;
    for (TRcpPair& p : *pairs_)
        if (p.TrDefined())
            p.included = included;
}

bool TDorvDM::AnyIncluded() const
{
    return pairs_ && std::any_of(pairs_->begin(), pairs_->end(),
                                 [](const TRcpPair& p) { return p.included; });
}

// The header line comes first even when there are no pairs; each included pair adds both source
// numbers and Tr in the T format, each right-aligned to 10.
std::vector<std::string> TDorvDM::TxsLines() const
{
    std::vector<std::string> lines{"\"Src1_ID\",  \"Src2_ID\",  \"Trcp\""};
    if (!pairs_)
        return lines;
    for (const TRcpPair& p : *pairs_)
        if (p.included)
            lines.push_back(TxsField(std::to_string(p.curve1.source)) +
                            TxsField(std::to_string(p.curve2.source)) +
                            TxsField(FormatValue('T', p.Tr)));
    return lines;
}

// Example: the SRT name /data/line1.srt with Wave 12 gives /data/line1#12.txs.
std::string TDorvDM::DefaultTxsName() const
{
    return S_Before(SrtName, '.') + "#" + std::to_string(Wave) + ".txs";
}

} // namespace qvbrom
