/*
 * Loads an SRT text file into a pair of temporary database tables, one of rays and one of sources,
 * and keeps the in-memory curve list, plot extent, filter and hidden lines that the viewer asks
 * about. Load first frees the previous pair and creates a fresh numbered pair from the sample
 * templates. ReadSrtFile then parses each line, checks that source identifiers and locations
 * agree, and appends the rays. It numbers the sources by location, splits the rays into curves and
 * indexes them by curve. After that the filter, the wave list and the hidden set decide which
 * curves are drawable, queries pick a curve in a window or fit an apparent velocity, and
 * CopyToStorage copies the rays and an information file into the storage folder.
 */
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_rules.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/var_format.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/srt_text.h"
#include "outside/linefit/linefit.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <set>

namespace wenro
{

namespace
{
namespace sn = SharedNames;
using qvdb::TableError;
using qvdb::Value;

// Unique index on FLn and FNum. It is added to the rays table only after NumberLines has filled
// those fields.
constexpr char kLineIndex[] = "LnNum";
constexpr char kLocationIndex[] = "xz";
// Work tables are named uv_srt1.db to uv_srt15.db, with matching uv_src files, and the first
// unused number is taken.
constexpr int kMaxWorkTables = 15;

Value Int(std::int64_t v)
{
    return Value(v);
}

// A double or an integer value read as a double; any other kind of value reads as 0.
double Num(const Value& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    return 0.0;
}

// A double is rounded to the nearest integer, so 2.6 gives 3; any other non-integer kind gives 0.
std::int64_t IntOf(const Value& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return static_cast<std::int64_t>(std::llround(*d));
    return 0;
}

// The extent as the plot shows it: 2 % of its width on either side, 2 % of its height above.
BCFRect WithMargins(const BCFRect& e)
{
    // Example: left 100 and right 600 give w = 500, so the plot runs from 90 to 610. The bottom is
    // always 0.
    float w = e.right - e.left;
    const float h = e.Height();
    // Stations that all share one X leave no width to plot: they get room around them.
    if (!(w > 0.0f))
        w = 50.0f * std::max(1.0f, 0.02f * std::fabs(e.left));
    BCFRect m = e;
    m.left -= 0.02f * w;
    m.right += 0.02f * w;
    m.top = 1.02f * h;
    m.bottom = 0.0f;
    return m;
}

// The plot works in single precision: its view and the sizes taken from it must stay finite.
bool DrawableExtent(const BCFRect& m)
{
    // The width is tested as well because two finite floats can differ by more than the float
    // range.
    return std::isfinite(m.left) && std::isfinite(m.right) && std::isfinite(m.top) &&
           std::isfinite(m.right - m.left);
}

} // namespace

// Turns a load result code into the message the user sees; line is the 1-based file line held in
// lineNo_ when loading stopped.
std::string LoadErrorText(int code, int line)
{
    switch (code) {
    case kOpenFailed:
    case kNoData:
        return "SRT file open error.";
    case kReadFailed:
        return fmt::format("Error reading SRT file line {} .", line);
    case kFormatError:
        return fmt::format("File format error in line {}.", line);
    case kIllegalWave:
        return fmt::format("File format error: illegal wave ID in line {}.", line);
    case kSourceMoved:
    case kSourceShared:
        return fmt::format("Error in line {}.  Ambiguously defined source: ID matches different "
                           "locations or vice versa.",
                           line);
    case kSameRay:
        return fmt::format("Error:   Line {} and a line read earlier define the same ray.", line);
    case kNoWorkTables:
    case kAllWorkTablesTaken:
        return "Error creating temporary database for file being loaded. Close application.";
    default:
        return "Internal error: filling or processing temporary database.";
    }
}

// Wave 0 is always red. Other waves take a colour by their position in the sorted wave list and
// turn grey from the seventh position on, so with waves {0, 1, 2} wave 1 gets the second colour.
std::int32_t WaveColor(int waveId, std::size_t position)
{
    static constexpr std::int32_t kColors[] = {0x00B900, 0x000080, 0xFF8000,
                                               0x008080, 0x4080FF, 0xFF8080};
    if (waveId == 0)
        return 0xFF0000;
    return position < std::size(kColors) ? kColors[position] : 0x808080;
}

TWenroDM::TWenroDM(std::string tempFolder, std::string sampleFolder, std::string storageFolder)
    : temp_(std::move(tempFolder)), sample_(std::move(sampleFolder)),
      storage_(std::move(storageFolder))
{
    // Both work tables live in the temp folder; only their table names change from one load to the
    // next.
    rays_.SetDatabaseName(temp_);
    sources_.SetDatabaseName(temp_);
    waves_.clear();
}

TWenroDM::TWenroDM() : TWenroDM(S2_GetProjTempDir(), S2_GetDBSampleDir(), S2_GetUSRTTempDir()) {}

TWenroDM::~TWenroDM()
{
    RemoveWorkTables();
}

void TWenroDM::RemoveWorkTables()
{
    // A table that was never named has nothing on disk to remove.
    if (!rays_.TableName().empty())
        RemoveTable(&rays_);
    if (!sources_.TableName().empty())
        RemoveTable(&sources_);
}

// With nothing loaded, no path counts as the loaded one.
bool TWenroDM::SameAsLoaded(const std::string& path) const
{
    return !loaded_.empty() && SamePath(path, loaded_);
}

// Returns kLoadOk, or kNoWorkTables or kAllWorkTablesTaken with reason_ set. A success leaves both
// new tables created and open.
int TWenroDM::PrepareWorkTables()
{
    reason_.clear();
    lines_.clear();
    if (!rays_.TableName().empty() && !RemoveTable(&rays_)) {
        reason_ = qvdb::LastError();
        return kNoWorkTables;
    }
    if (!sources_.TableName().empty() && !RemoveTable(&sources_)) {
        reason_ = qvdb::LastError();
        return kNoWorkTables;
    }
    // The new pair has no "LnNum" yet: open them on the primary key.
    rays_.SetIndexName("");
    sources_.SetIndexName("");
    // Only the rays file is probed: if uv_srt1.db and uv_srt2.db exist, the pair numbered 3 is
    // used.
    int i = 1;
    for (; i <= kMaxWorkTables; ++i)
        if (!DBFileExists(temp_, fmt::format("uv_srt{}.db", i)))
            break;
    if (i > kMaxWorkTables) {
        reason_ = "all " + std::to_string(kMaxWorkTables) + " work tables exist in " + temp_;
        return kAllWorkTablesTaken;
    }
    rays_.SetTableName(fmt::format("uv_srt{}.db", i));
    sources_.SetTableName(fmt::format("uv_src{}.db", i));
    // A sources table left behind alone would make the pair differ.
    if (!RemoveTable(&sources_) ||
        !CreateDBTableN(&rays_, qvos::JoinPath(sample_, sn::kViewerSrtTable))) {
        reason_ = qvdb::LastError();
        return kNoWorkTables;
    }
    if (!CreateDBTableN(&sources_, qvos::JoinPath(sample_, sn::kViewerSrcTable))) {
        reason_ = qvdb::LastError();
        // Removing the rays table here keeps a rays table from being left without its sources
        // table.
        RemoveTable(&rays_);
        return kNoWorkTables;
    }
    if (!OpenDBTable(&rays_, true)) {
        reason_ = qvdb::LastError();
        return kNoWorkTables;
    }
    if (!OpenDBTable(&sources_, true)) {
        reason_ = qvdb::LastError();
        rays_.Close();
        return kNoWorkTables;
    }
    return kLoadOk;
}

// Returns 0 and fills v in the order source id, x, z, receiver id, x, z, time, wave. It returns 1
// for an unreadable line, a non-positive identifier or time, or a value outside the float range,
// and 2 for a wave identifier that is not accepted.
int TWenroDM::ParseSrtLine(const std::string& line, double v[8])
{
    qvimpex::SrtObservation o;
    if (!qvimpex::ReadSrtRecord(line, o))
        return 1;
    if (o.srcId <= 0 || o.rcvId <= 0 || !(o.time > 0.0))
        return 1;
    // The plot works in single precision: a value beyond it, or one that makes the extent
    // with its margins infinite, is refused at its line.
    for (const double a : {o.srcX, o.srcZ, o.rcvX, o.rcvZ, o.time})
        if (!(std::fabs(a) <= std::numeric_limits<float>::max()))
            return 1;
    // The extent is widened on a copy and stored only when the line is accepted, so a refused line
    // leaves extent_ as it was.
    BCFRect widened = extent_;
    widened.left = std::min({widened.left, static_cast<float>(o.srcX), static_cast<float>(o.rcvX)});
    widened.right =
        std::max({widened.right, static_cast<float>(o.srcX), static_cast<float>(o.rcvX)});
    widened.top = std::max(widened.top, static_cast<float>(o.time));
    if (!DrawableExtent(WithMargins(widened)))
        return 1;
    if (!qvimpex::IsAdapterWaveId(o.wave))
        return 2;
    v[0] = o.srcId;
    v[1] = o.srcX;
    v[2] = o.srcZ;
    v[3] = o.rcvId;
    v[4] = o.rcvX;
    v[5] = o.rcvZ;
    v[6] = o.time;
    v[7] = o.wave;
    extent_ = widened;
    return 0;
}

// Returns 0 when the source is consistent or newly added. It returns 1 when a known identifier
// lies more than the resolution away in x or z, and 2 when a new identifier lies within the
// resolution of a known source.
int TWenroDM::CheckSource(int id, double x, double z)
{
    const double r = resolution_;
    if (const auto it = sourceById_.find(id); it != sourceById_.end()) {
        const SourceRec& s = sourceList_[it->second].second;
        return std::fabs(x - s.x) > r || std::fabs(z - s.z) > r ? 1 : 0;
    }
    // Every known source within r, not only the neighbours in location order: one location
    // must never get two identifiers.
    for (auto it = sourceByX_.lower_bound(x - r); it != sourceByX_.end() && it->first <= x + r;
         ++it) {
        const SourceRec& s = sourceList_[it->second].second;
        if (std::fabs(s.x - x) <= r && std::fabs(s.z - z) <= r)
            return 2;
    }
    // A new source is recorded in the table and in all three in-memory structures at the same
    // index; its number stays 0 until NumberSources runs.
    sources_.AppendRecord({Int(id), Value(x), Value(z)});
    sourceById_[id] = sourceList_.size();
    sourceByX_.emplace(x, sourceList_.size());
    sourceList_.push_back({id, {x, z, 0}});
    return 0;
}

// Returns 1 when the table reports a key violation, which is how two lines defining the same ray
// are caught, and 2 for any other table error.
int TWenroDM::AppendRay(const double v[8])
{
    try {
        rays_.AppendRecord({Int(std::llround(v[0])), Int(std::llround(v[7])), Value(v[4]),
                            Value(v[5]), Int(std::llround(v[3])), Value(v[1]), Value(v[2]),
                            Value(v[6])});
    } catch (const TableError& e) {
        reason_ = e.what();
        return e.kind() == TableError::Kind::KeyViolation ? 1 : 2;
    }
    return 0;
}

int TWenroDM::ReadSrtFile()
{
    reason_.clear();
    // The extent starts inverted, with left at the largest float and right at its negative, so the
    // first accepted line sets both.
    extent_ =
        BCFRect(std::numeric_limits<float>::max(), 0.0f, -std::numeric_limits<float>::max(), 0.0f);
    sourceList_.clear();
    sourceById_.clear();
    sourceByX_.clear();
    lines_.clear();
    maxPoints_ = 0;
    sourceCount_ = 0;
    lineNo_ = 0;
    const auto text = qvimpex::ReadSrtTextLines(chosen_);
    if (!text) {
        reason_ = "cannot read " + chosen_;
        return kOpenFailed;
    }
    // The file's first line is never parsed; the loop below starts at its second line, whose line
    // number is 2.
    lineNo_ = 1;
    if (text->empty())
        return kNoData;
    int code = kLoadOk;
    try {
        sources_.SetIndexName("");
        sources_.SetFiltered(false);
        qvdb::Transaction raysTx(rays_);
        qvdb::Transaction srcTx(sources_);
        for (std::size_t i = 1; i < text->size() && code == kLoadOk; ++i) {
            lineNo_ = static_cast<int>(i) + 1;
            double v[8];
            // The helpers' own codes are shifted into load codes: the parser's 1 and 2 become 4
            // and 5, CheckSource's become 6 and 7, and AppendRay's become 8 and 9.
            if (int e = ParseSrtLine((*text)[i], v))
                code = e + 3;
            else if (int e2 = CheckSource(static_cast<int>(std::llround(v[0])), v[1], v[2]))
                code = e2 + 5;
            else if (int e3 = AppendRay(v))
                code = e3 + 7;
        }
        // The first failing line ends the load, which returns before either transaction is
        // committed.
        if (code != kLoadOk)
            return code;
        if (text->size() == 1) {
            lineNo_ = 1;
            return kNoData;
        }
        raysTx.Commit();
        srcTx.Commit();
        // Sources are numbered before the lines because NumberLines copies each source's number
        // into its curves and rays.
        NumberSources();
        if (!NumberLines())
            return kNumberingFailed;
        if (!CreateLineIndex())
            return kIndexFailed;
        sourceCount_ = static_cast<int>(sourceList_.size());
        sources_.SetIndexName(kLocationIndex);
    } catch (const std::exception& e) {
        reason_ = e.what();
        return kReadFailed;
    }
    // Margins are added only after a successful read. The source interval filter then starts out
    // covering the whole widened extent.
    AddExtentMargins();
    filter_.a = extent_.left;
    filter_.b = extent_.right;
    ApplySourceFilter();
    return kLoadOk;
}

// Walks the sources in the order of the location index and writes 1-based numbers into FIs. It
// then copies each number back to sourceList_ by identifier.
void TWenroDM::NumberSources()
{
    std::map<int, int> indexOf;
    sources_.SetIndexName(kLocationIndex);
    qvdb::Transaction tx(sources_);
    int n = 0;
    const int fn = sources_.FieldIndex("FN");
    const int fis = sources_.FieldIndex("FIs");
    for (sources_.First(); !sources_.Eof(); sources_.Next()) {
        sources_.Edit();
        sources_.Fields(fis).SetInteger(++n);
        indexOf[static_cast<int>(sources_.Fields(fn).AsInteger())] = n;
        sources_.Post();
    }
    tx.Commit();
    for (auto& [id, s] : sourceList_)
        s.index = indexOf[id];
    sources_.SetIndexName("");
}

// Walks the rays in primary key order and starts a new curve when the source or the wave changes.
// It also starts one when receivers that began left of the source reach or pass its x. Example: a
// source at 100 with receivers at 80, 90, 110 and 120 gives one left curve of 2 rays and one right
// curve of 2 rays.
bool TWenroDM::NumberLines()
{
    std::map<int, const SourceRec*> byId;
    for (const auto& [id, s] : sourceList_)
        byId[id] = &s;
    try {
        rays_.SetIndexName("");
        qvdb::Transaction tx(rays_);
        const int fNs = rays_.FieldIndex("FNs"), fW = rays_.FieldIndex("FW");
        const int fXr = rays_.FieldIndex("FXr"), fXs = rays_.FieldIndex("FXs");
        const int fZs = rays_.FieldIndex("FZs");
        const int fLn = rays_.FieldIndex("FLn"), fNum = rays_.FieldIndex("FNum");
        const int fIs = rays_.FieldIndex("FIs");
        int points = 0;
        bool left = false;
        for (rays_.First(); !rays_.Eof(); rays_.Next()) {
            const int ns = static_cast<int>(rays_.Fields(fNs).AsInteger());
            const int w = static_cast<int>(rays_.Fields(fW).AsInteger());
            const double xr = rays_.Fields(fXr).AsFloat();
            const double xs = rays_.Fields(fXs).AsFloat();
            bool start = lines_.empty() || lines_.back().sid != ns || lines_.back().wave != w;
            if (start) {
                left = xr < xs;
            } else if (left && xr >= xs) {
                start = true;
                left = false;
            }
            if (start) {
                // maxPoints_ ends as the largest number of rays in any one curve.
                maxPoints_ = std::max(maxPoints_, points);
                points = 0;
                CurveInfo c;
                c.line = static_cast<int>(lines_.size()) + 1;
                c.sid = ns;
                c.wave = w;
                c.xs = xs;
                c.zs = rays_.Fields(fZs).AsFloat();
                c.left = left;
                const auto it = byId.find(ns);
                // A source identifier that is not in the list gives the curve number 0.
                c.sourceIndex = it == byId.end() ? 0 : it->second->index;
                lines_.push_back(c);
            }
            ++points;
            lines_.back().points = points;
            rays_.Edit();
            // Each ray gets its 1-based curve number, its position within that curve and its
            // source's number.
            rays_.Fields(fLn).SetInteger(lines_.back().line);
            rays_.Fields(fNum).SetInteger(points);
            rays_.Fields(fIs).SetInteger(lines_.back().sourceIndex);
            rays_.Post();
        }
        maxPoints_ = std::max(maxPoints_, points);
        tx.Commit();
    } catch (const TableError& e) {
        reason_ = e.what();
        return false;
    }
    return true;
}

bool TWenroDM::CreateLineIndex()
{
    // The index is added while the table is closed, then the table is reopened and switched to the
    // new index.
    rays_.Close();
    try {
        qvdb::AddIndex(temp_, rays_.TableName(), {kLineIndex, {"FLn", "FNum"}, true, false});
    } catch (const TableError& e) {
        reason_ = e.what();
        return false;
    }
    if (!OpenDBTable(&rays_, true)) {
        reason_ = qvdb::LastError();
        return false;
    }
    rays_.SetIndexName(kLineIndex);
    return true;
}

void TWenroDM::AddExtentMargins()
{
    extent_ = WithMargins(extent_);
}

int TWenroDM::Load()
{
    // The old tables go first: a failed load leaves no data behind.
    loaded_.clear();
    // The hidden list holds curve numbers of the previous file, which mean nothing for the new
    // one.
    hidden_.clear();
    int code = PrepareWorkTables();
    if (code == kLoadOk)
        code = ReadSrtFile();
    if (code != kLoadOk)
        return code;
    // loaded_ is set only after a successful load, so it stays empty after any failure.
    loaded_ = chosen_;
    BuildWaveList();
    ResetFilter();
    hidden_.clear();
    return kLoadOk;
}

// If the query fails, reason_ is set and the list keeps the waves read before the failure.
void TWenroDM::BuildWaveList()
{
    // The rays table is held exclusively: its own connection asks for the distinct waves.
    std::vector<int> ids;
    try {
        qvdb::Query q(rays_);
        q.SetSql(fmt::format("SELECT DISTINCT FW FROM  \"{}\"", rays_.TableName()));
        for (q.Open(); !q.Eof(); q.Next())
            ids.push_back(static_cast<int>(q.Fields(0).AsInteger()));
        q.Close();
    } catch (const TableError& e) {
        reason_ = e.what();
    }
    // Sorting makes the colour positions follow the order of the wave identifiers.
    std::sort(ids.begin(), ids.end());
    waves_.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        TCurveDrawAttr a;
        a.SetDefaults();
        a.ID = ids[i];
        a.NodeColor = WaveColor(ids[i], i);
        a.Visible = true;
        waves_.push_back(a);
    }
}

void TWenroDM::SetFormats(const std::string& xMask, const std::string& tMask)
{
    // Masks become format strings, so the mask "99999.99" becomes "%8.2f".
    xFmt_ = FM_GetFloatFmtStr(xMask, false);
    tFmt_ = FM_GetFloatFmtStr(tMask, false);
}

// 'C' formats a coordinate and 'T' a time, trimmed of padding; any other letter gives an empty
// string.
std::string TWenroDM::FormatValue(char letter, double value) const
{
    if (letter == 'C')
        return std::string(qvos::Trim(FormatVarValue(xFmt_, value)));
    if (letter == 'T')
        return std::string(qvos::Trim(FormatVarValue(tFmt_, value)));
    return "";
}

// The coordinate format turned back into a mask, or an empty string when the format cannot be
// read.
std::string TWenroDM::CoordGridMask() const
{
    int width = 0, decimals = 0;
    try {
        FM_GetFormatParams(xFmt_, width, decimals);
    } catch (const std::exception&) {
        return "";
    }
    return FM_GetCmnFloatMask(width, decimals);
}

void TWenroDM::SetFilter(const Filter& f)
{
    filter_ = f;
    // Raising k and j to at least 1 keeps the modulo in SourcePassesFilter from dividing by zero.
    filter_.k = std::max(1, filter_.k);
    filter_.j = std::max(1, filter_.j);
    ApplySourceFilter();
}

void TWenroDM::ResetFilter()
{
    const double a = filter_.a, b = filter_.b;
    filter_ = Filter();
    filter_.a = a;
    filter_.b = b;
    for (auto& w : waves_)
        w.Visible = true;
    ApplySourceFilter();
}

void TWenroDM::ApplySourceFilter()
{
    // Without an open sources table there is nothing to filter; the filter is applied again after
    // the next load.
    if (!sources_.Active())
        return;
    const int fx = sources_.FieldIndex("FX");
    const int fis = sources_.FieldIndex("FIs");
    // The predicate calls SourcePassesFilter, which reads filter_ afresh each time it runs.
    sources_.SetRecordFilter([this, fx, fis](std::span<const Value> rec) {
        return SourcePassesFilter(static_cast<int>(IntOf(rec[static_cast<std::size_t>(fis)])),
                                  Num(rec[static_cast<std::size_t>(fx)]));
    });
    sources_.SetFiltered(true);
}

// In interval mode a source passes strictly inside a to b, widened by half the resolution on each
// side: a = 100, b = 200 and resolution 1 let x pass from 99.5 to 200.5 exclusive. Otherwise
// numbers from k in steps of j pass: k = 2 and j = 3 give 2, 5, 8 and so on.
bool TWenroDM::SourcePassesFilter(int sourceIndex, double x) const
{
    if (!filter_.sourceOn)
        return true;
    if (filter_.interval) {
        const double half = resolution_ / 2.0;
        return filter_.a - half < x && x < filter_.b + half;
    }
    return sourceIndex >= filter_.k && (sourceIndex - filter_.k) % filter_.j == 0;
}

bool TWenroDM::WavePasses(int wave) const
{
    return !filter_.waveOn || waves_.IsVisible(wave);
}

bool TWenroDM::LineDrawable(int line) const
{
    if (line < 1 || line > LineCount())
        return false;
    const CurveInfo& c = lines_[static_cast<std::size_t>(line - 1)];
    return SourcePassesFilter(c.sourceIndex, c.xs) && WavePasses(c.wave) && !IsHidden(line);
}

void TWenroDM::Hide(int line)
{
    if (line > 0 && std::find(hidden_.begin(), hidden_.end(), line) == hidden_.end())
        hidden_.push_back(line);
}

void TWenroDM::Unhide(int line)
{
    hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), line), hidden_.end());
}

bool TWenroDM::IsHidden(int line) const
{
    if (line == 0)
        return !hidden_.empty();
    return std::find(hidden_.begin(), hidden_.end(), line) != hidden_.end();
}

std::vector<TWenroDM::HiddenEntry> TWenroDM::EnumerateHidden() const
{
    std::vector<HiddenEntry> out;
    for (int n : hidden_)
        if (const auto c = Curve(n))
            out.push_back({n, c->wave, c->left ? -c->sid : c->sid});
    return out;
}

std::optional<CurveInfo> TWenroDM::Curve(int line) const
{
    if (line < 1 || line > LineCount())
        return std::nullopt;
    return lines_[static_cast<std::size_t>(line - 1)];
}

int TWenroDM::NextDrawableLine(int after) const
{
    for (int n = std::max(after, 0) + 1; n <= LineCount(); ++n)
        if (LineDrawable(n))
            return n;
    return 0;
}

// Reads one curve's rays through the line index as receiver x, z, time and receiver identifier,
// then cancels the range. The line index stays selected afterwards.
std::vector<Ray> TWenroDM::CurveRays(int line)
{
    std::vector<Ray> out;
    if (!rays_.Active())
        return out;
    rays_.SetIndexName(kLineIndex);
    rays_.SetRange({Int(line)}, {Int(line)});
    const int fXr = rays_.FieldIndex("FXr"), fZr = rays_.FieldIndex("FZr");
    const int fT = rays_.FieldIndex("FT"), fNr = rays_.FieldIndex("FNr");
    for (rays_.First(); !rays_.Eof(); rays_.Next())
        out.push_back({rays_.Fields(fXr).AsFloat(), rays_.Fields(fZr).AsFloat(),
                       rays_.Fields(fT).AsFloat(),
                       static_cast<int>(rays_.Fields(fNr).AsInteger())});
    rays_.CancelRange();
    return out;
}

// Returns the first curve with a ray in the window, ordered by receiver x, later time first, then
// curve number. If the query fails, reason_ is set and what was found so far is returned.
std::optional<CurveInfo> TWenroDM::FindCurveInWindow(double x1, double t2, double x2, double t1)
{
    if (!rays_.Active())
        return std::nullopt;
    qvdb::Query q(rays_);
    q.AddSql(
        fmt::format("SELECT FXs, FZs, FXr, FT, FLn, FIs, FNs, FW FROM  \"{}\"", rays_.TableName()));
    q.AddSql("WHERE FXr >= :x1 AND FXr <= :x2 AND FT >= :t1 AND FT <= :t2");
    q.AddSql("ORDER BY FXr, FT DESC, FLn");
    q.SetParam("x1", Value(x1));
    q.SetParam("x2", Value(x2));
    q.SetParam("t1", Value(t1));
    q.SetParam("t2", Value(t2));
    std::optional<CurveInfo> found;
    try {
        q.Open();
        // With no filter on and nothing hidden, the first row wins at once. Otherwise each curve
        // is tested once and undrawable curves are skipped.
        const bool narrowed = AnyFilterOn() || IsHidden(0);
        std::set<int> tested;
        for (; !q.Eof(); q.Next()) {
            const int n = static_cast<int>(q.FieldByName("FLn").AsInteger());
            if (narrowed) {
                if (!tested.insert(n).second || !LineDrawable(n))
                    continue;
            }
            found = Curve(n);
            break;
        }
    } catch (const TableError& e) {
        reason_ = e.what();
    }
    q.Close();
    return found;
}

// Only the lower bound is widened by half the resolution; the upper bound is used as given.
std::vector<Source> TWenroDM::SourcesInView(double x1, double x2)
{
    std::vector<Source> out;
    for (const auto& s : SourcesShown())
        if (s.x >= x1 - resolution_ / 2.0 && s.x <= x2)
            out.push_back(s);
    return out;
}

// Sources that pass the source filter, ordered by their location numbers.
std::vector<Source> TWenroDM::SourcesShown()
{
    std::vector<Source> out;
    for (const auto& [id, s] : sourceList_)
        if (SourcePassesFilter(s.index, s.x))
            out.push_back({id, s.x, s.z, s.index});
    std::sort(out.begin(), out.end(),
              [](const Source& a, const Source& b) { return a.index < b.index; });
    return out;
}

bool TWenroDM::ComputeApparentVelocity(ApparentVelocity& va)
{
    if (!rays_.Active())
        return false;
    qvdb::Query q(rays_);
    q.AddSql(fmt::format("SELECT FXr, FT, FXs FROM  \"{}\"", rays_.TableName()));
    q.AddSql("WHERE FLn = :n AND FXr >= :x1 AND FXr <= :x2");
    q.AddSql("ORDER BY FXr, FT");
    q.SetParam("n", Int(va.line));
    q.SetParam("x1", Value(va.x1));
    q.SetParam("x2", Value(va.x2));
    std::vector<double> x, t, xr;
    try {
        q.Open();
        double xs = 0.0;
        for (; !q.Eof(); q.Next()) {
            if (x.empty())
                xs = q.Fields(2).AsFloat();
            xr.push_back(q.Fields(0).AsFloat());
            x.push_back(std::fabs(xr.back() - xs));
            t.push_back(q.Fields(1).AsFloat());
        }
    } catch (const TableError& e) {
        reason_ = e.what();
        q.Close();
        return false;
    }
    q.Close();
    // At least two rays are needed to fit a line.
    if (x.size() < 2)
        return false;
    double a = 0, b = 0, c = 0;
    if (!M_LinLSQ(x.data(), t.data(), static_cast<int>(x.size()), a, b, c))
        return false;
    // Equal times give no slope: an infinite velocity would be no answer.
    if (a == 0.0 || !std::isfinite(1.0 / a))
        return false;
    va.va = std::fabs(1.0 / a);
    va.intercept = b;
    // x1 and x2 are narrowed to the receivers actually used in the fit.
    va.x1 = xr.front();
    va.x2 = xr.back();
    return true;
}

// Replaces the storage rays table with the loaded rays and then puts the new information file in
// place. It returns false and sets reason_, and *error when given, on any failure.
bool TWenroDM::CopyToStorage(std::string* error)
{
    const auto fail = [&](const std::string& why) {
        reason_ = why;
        if (error)
            *error = why;
        return false;
    };
    if (!rays_.Active())
        return fail("no SRT file is loaded");
    // The information names the file and formats of the rays. It is written beside its place
    // before the rays are committed and moved into place only after the commit, so a failed
    // copy keeps the previous rays with their own information.
    const std::string info = qvos::JoinPath(storage_, sn::kWenroInfoFile);
    const std::string staged = info + ".new";
    // The guard removes the staged file on every return; after a successful rename it finds
    // nothing, and its error is ignored.
    struct StagedFile {
        const std::string& path;
        ~StagedFile()
        {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } stagedGuard{staged};
    {
        std::error_code ec;
        // A staged file left over from an earlier attempt is removed before writing a new one.
        std::filesystem::remove(staged, ec);
    }
    if (!WriteInfoFile(staged, error))
        return false;
    qvdb::Table dst(storage_, sn::kViewerSrtTable);
    try {
        // A missing storage table is created from the sample template, and the line index is added
        // if the storage table lacks it.
        if (!DBFileExists(&dst) &&
            !CreateDBTableN(&dst, qvos::JoinPath(sample_, sn::kViewerSrtTable)))
            return fail(qvdb::LastError());
        const auto schema = qvdb::ReadTableSchema(storage_, sn::kViewerSrtTable);
        if (std::none_of(schema.indexes.begin(), schema.indexes.end(),
                         [](const qvdb::IndexDef& i) { return i.name == kLineIndex; }))
            qvdb::AddIndex(storage_, sn::kViewerSrtTable,
                           {kLineIndex, {"FLn", "FNum"}, true, false});
        if (!OpenDBTable(&dst, true))
            return fail(qvdb::LastError());
        const auto& fields = rays_.Schema().fields;
        std::vector<int> to;
        std::string cols;
        // Fields are matched by name; a loaded field the storage table lacks gets -1 and is
        // skipped, and storage fields with no match stay empty values.
        for (const auto& f : fields) {
            to.push_back(dst.FieldIndex(f.name));
            cols += (cols.empty() ? "" : ", ") + f.name;
        }
        std::int64_t moved = 0;
        {
            qvdb::Transaction tx(dst);
            qvdb::Query del(dst);
            // Old rows are deleted in the same transaction that appends the new ones, and it is
            // committed only when the count matches.
            del.SetSql(fmt::format("DELETE  FROM \"{}\"", sn::kViewerSrtTable));
            del.ExecSql();
            qvdb::Query src(rays_);
            src.SetSql(fmt::format("SELECT {} FROM  \"{}\"", cols, rays_.TableName()));
            src.Open();
            std::vector<Value> rec(static_cast<std::size_t>(dst.FieldCount()));
            for (; !src.Eof(); src.Next()) {
                std::fill(rec.begin(), rec.end(), Value());
                for (std::size_t i = 0; i < to.size(); ++i)
                    if (to[i] >= 0)
                        rec[static_cast<std::size_t>(to[i])] =
                            src.Fields(static_cast<int>(i)).AsValue();
                dst.AppendRecord(rec);
                ++moved;
            }
            src.Close();
            // The expected count is the sum of the curves' ray counts. A mismatch returns before
            // the commit.
            std::int64_t total = 0;
            for (const auto& c : lines_)
                total += c.points;
            if (moved != total)
                return fail(fmt::format("{} of {} rays were copied", moved, total));
            tx.Commit();
        }
        dst.Close();
    } catch (const TableError& e) {
        dst.Close();
        return fail(e.what());
    }
    std::error_code ec;
    // The rename happens only after the rays are committed.
    std::filesystem::rename(staged, info, ec);
    if (ec) {
        // New rays under the previous information would be taken for the previous file's:
        // without information the readers refuse the storage instead.
        std::error_code ignored;
        std::filesystem::remove(info, ignored);
        return fail("the information file " + info + " could not be replaced: " + ec.message());
    }
    return true;
}

bool TWenroDM::WriteStorageInfo(std::string* error)
{
    return WriteInfoFile(qvos::JoinPath(storage_, sn::kWenroInfoFile), error);
}

// Writes the loaded file's path and both format strings to the SRT section; on an exception
// reason_ and *error are set.
bool TWenroDM::WriteInfoFile(const std::string& path, std::string* error)
{
    try {
        qvset::IniFile ini(path);
        ini.BeginUpdate();
        ini.WriteString("SRT", "Name", loaded_);
        ini.WriteString("SRT", "XFmt", xFmt_);
        ini.WriteString("SRT", "TFmt", tFmt_);
        ini.EndUpdate();
    } catch (const std::exception& e) {
        reason_ = e.what();
        if (error)
            *error = reason_;
        return false;
    }
    return true;
}

} // namespace wenro
