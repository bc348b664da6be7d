/*
 * Gives the model builder its data: it opens the read-only pick table, reads the SRT information
 * file, builds the TX-curve list from first-arrival lines, walks one line's picks for the
 * inversion, and keeps a velocity-column table that is appended to, listed, read back and written
 * out as text. The start steps run in the order OpenSRTTable, ReadSRTInfo, CreateVCTable,
 * BuildTXCurveList. Each step clears error_ first and leaves its reason there when it fails. The
 * curve walk and the column appends go through srt_ and vc_. These point at the window's tables
 * until OpenBuildTables swaps in separate connections, and CloseBuildTables swaps them back.
 * NextPoint and NextVCPoint both take TrobeRewind() as the request to start over.
 */
#include "workers/modelbuilder/trobe_dm.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/var_format.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "workers/modelbuilder/vc_text.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace sn = SharedNames;

namespace
{
// A curve with more picks than this is thinned by x spacing to about this many.
constexpr std::int64_t kMaxCurvePoints = 1000;
// A first-arrival line with fewer picks gives no curve.
constexpr std::int64_t kMinCurvePoints = 10;
// Width 7 with two decimals; FormatValue trims the padding, so 5.0 comes out as "5.00".
constexpr char kVelocityFormat[] = "%7.2f";
// SetRange on a line number needs this index to be current; OpenSRTTable sets it on p_tabSRT and
// OpenBuildTables sets it on the build connection.
constexpr char kLineIndex[] = "LnNum";
} // namespace

// Callers put this value in x (or p.x) to ask for a restart at the first record; any other value
// moves on by one record.
float TrobeRewind()
{
    return std::numeric_limits<float>::max();
}

// An empty work folder falls back to S2_GetUSRTTempDir(). p_tabVC gets an empty database name, so
// the destructor and CloseBuildTables treat the velocity table as not made until CreateVCTable
// names it.
TTrobeDM::TTrobeDM(std::string workFolder, std::string sampleFolder)
    : workFolder_(workFolder.empty() ? S2_GetUSRTTempDir() : std::move(workFolder)),
      sampleFolder_(std::move(sampleFolder))
{
    // Fixes '.' as the decimal separator for the number texts this module formats and parses.
    qvbase::SetDecimalSeparator('.');
    p_tabVC.SetDatabaseName("");
}

TTrobeDM::~TTrobeDM()
{
    DataModuleDestroy();
}

// Closes the build connections first, which reopens the window's velocity table if it has a name.
// It then closes the pick table and deletes the velocity table file only if CreateVCTable gave it
// a name and the file exists.
void TTrobeDM::DataModuleDestroy() noexcept
{
    CloseBuildTables();
    p_tabSRT.Close();
    // The velocity-column table lives only as long as the program.
    if (!p_tabVC.DatabaseName().empty() && DBFileExists(&p_tabVC))
        RemoveTable(&p_tabVC);
}

bool TTrobeDM::OpenSRTTable()
{
    error_.clear();
    p_tabSRT.Close();
    p_tabSRT.SetDatabaseName(workFolder_);
    p_tabSRT.SetTableName(sn::kViewerSrtTable);
    p_tabSRT.SetReadOnly(true);
    if (!OpenDBTable(&p_tabSRT, false)) {
        error_ = qvdb::LastError();
        return false;
    }
    try {
        // An empty table is refused and closed, so no later step walks it.
        if (p_tabSRT.RecordCount() < 1) {
            error_ = "The pick table " + p_tabSRT.FilePath() + " holds no records.";
            p_tabSRT.Close();
            return false;
        }
        p_tabSRT.SetIndexName(kLineIndex);
        p_tabSRT.Last();
        LineCount = static_cast<std::int32_t>(p_tabSRT.FieldByName("FLn").AsInteger());
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        p_tabSRT.Close();
        return false;
    }
    return true;
}

// Name, XFmt and TFmt come from the "SRT" section and must all be non-empty. XFmt must then parse
// as an 'f' conversion. Its width and decimals give VZMaskFZ, and its smallest printable value
// gives MinXValue: "%8.2f" gives 0.01 and "%-8.3f" gives 0.001.
bool TTrobeDM::ReadSRTInfo()
{
    error_.clear();
    const qvset::IniFile ini(qvos::JoinPath(workFolder_, sn::kWenroInfoFile));
    SRTName = ini.ReadString("SRT", "Name", "");
    XFmt = ini.ReadString("SRT", "XFmt", "");
    TFmt = ini.ReadString("SRT", "TFmt", "");
    if (SRTName.empty() || XFmt.empty() || TFmt.empty()) {
        error_ = "The SRT information file " + ini.FileName() + " lacks Name, XFmt or TFmt.";
        return false;
    }
    // The format comes from a file: only one float conversion is taken, and it is never
    // handed to printf.
    const auto fmt = TCVarFormat::Parse(XFmt);
    if (!fmt || fmt->Conversion != 'f') {
        error_ = "The X format \"" + XFmt + "\" is not a float format.";
        return false;
    }
    try {
        int width = 0, decimals = 0;
        FM_GetFormatParams(XFmt, width, decimals);
        VZMaskFZ = FM_GetCmnFloatMask(width, decimals);
        const auto minValue = qvos::ParseDouble(FM_GetMinFmtValAsStr(XFmt));
        if (!minValue) {
            error_ = "The X format \"" + XFmt + "\" gives no smallest value.";
            return false;
        }
        // NextPoint takes half of this value off the thinning step.
        MinXValue = static_cast<float>(*minValue);
    } catch (const qvbase::EConvertError& e) {
        error_ = e.what();
        return false;
    }
    return true;
}

// Limits srt_ to the records of one line and moves to its first pick. BuildTXCurveList relies on
// RecordCount and Last then applying to that line only.
void TTrobeDM::SelectTXCurve(int lineNumber)
{
    srt_->SetRange({qvdb::Value(std::int64_t(lineNumber))},
                   {qvdb::Value(std::int64_t(lineNumber))});
    srt_->First();
}

// Must run while the build connections are closed: SelectTXCurve ranges srt_, while the fields and
// counts here are read from p_tabSRT. A line is skipped when its first pick has a nonzero FW. A
// line with fewer than 10 picks only sets tooShort. Every other line gives one curve, and the list
// is sorted by Xmin at the end.
bool TTrobeDM::BuildTXCurveList(bool& tooShort)
{
    tooShort = false;
    error_.clear();
    if (!CurveList) {
        error_ = "No curve list to fill.";
        return false;
    }
    try {
        qvdb::Field& fW = p_tabSRT.FieldByName("FW");
        qvdb::Field& fNs = p_tabSRT.FieldByName("FNs");
        qvdb::Field& fXs = p_tabSRT.FieldByName("FXs");
        qvdb::Field& fZs = p_tabSRT.FieldByName("FZs");
        qvdb::Field& fXr = p_tabSRT.FieldByName("FXr");
        // Every number from 1 to LineCount is visited, so a number with no picks gives an empty
        // range and sets tooShort.
        for (int line = 1; line <= LineCount; ++line) {
            SelectTXCurve(line);
            if (Progress)
                Progress->LineProgress(line);
            if (ProgressPauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(ProgressPauseMs));
            // A line without picks reads as first arrivals and counts as too short.
            if (fW.AsInteger() != 0)
                continue;
            const std::int64_t count = p_tabSRT.RecordCount();
            if (count < kMinCurvePoints) {
                tooShort = true;
                continue;
            }
            // SID, Xs and Zs come from the line's first pick, and Xmin and Xmax from its first and
            // last receiver x in index order. Twelve picks from 100 at step 5 give Xmin 100, Xmax
            // 155 and Xvc 127.5.
            TCTXCurve c;
            c.SID = static_cast<std::int32_t>(fNs.AsInteger());
            c.TXNumber = line;
            c.Points = static_cast<std::int32_t>(count);
            c.Xs = static_cast<float>(fXs.AsFloat());
            c.Zs = static_cast<float>(fZs.AsFloat());
            c.Xmin = static_cast<float>(fXr.AsFloat());
            // Leaving the cursor on the last pick does not matter, because SelectTXCurve ranges
            // and rewinds afresh for the next line.
            p_tabSRT.Last();
            c.Xmax = static_cast<float>(fXr.AsFloat());
            c.Xvc = (c.Xmin + c.Xmax) * 0.5f;
            CurveList->push_back(c);
        }
        // Lifts the line range so that p_tabSRT spans every line again.
        p_tabSRT.CancelRange();
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        return false;
    }
    // Orders by Xmin through operator<; std::sort is not stable, so curves with equal Xmin keep no
    // fixed order.
    std::sort(CurveList->begin(), CurveList->end());
    if (CurveList->empty()) {
        error_ = "The pick table holds no first-arrival line of " +
                 std::to_string(kMinCurvePoints) + " picks or more.";
        return false;
    }
    return true;
}

// Without thinning, each call yields the next pick of the range. With thinning, a pick is taken
// only when it lies at least step_ − MinXValue/2 beyond the last pick taken. The first pick itself
// is then skipped, because x0_ starts on it.
bool TTrobeDM::NextPoint(float& x, float& z, float& t)
{
    qvdb::Field& fXr = srt_->FieldByName("FXr");
    if (x == TrobeRewind()) {
        // Thinning is decided afresh for every curve walked.
        thinning_ = srt_->RecordCount() > kMaxCurvePoints;
        srt_->First();
        if (thinning_) {
            x0_ = fXr.AsFloat();
            srt_->Last();
            // For 1001 picks spanning 0 to 109, the step is 109 / 999 ≈ 0.10911.
            step_ = (fXr.AsFloat() - x0_) * (1.0 / (kMaxCurvePoints - 1));
            srt_->First();
        }
    } else {
        srt_->Next();
    }
    if (srt_->Eof())
        return false;
    double xr = fXr.AsFloat();
    if (thinning_) {
        // With "%8.2f" (MinXValue 0.01) this is 0.10911 − 0.005 = 0.10411.
        const double least = step_ - 0.5 * MinXValue;
        while (!srt_->Eof() && (xr - x0_) < least) {
            srt_->Next();
            if (!srt_->Eof())
                xr = fXr.AsFloat();
        }
        if (srt_->Eof())
            return false;
        // Gaps are measured from the last pick taken and not from a fixed grid, so the taken x
        // values drift with the data.
        x0_ = xr;
    }
    x = static_cast<float>(xr);
    z = static_cast<float>(srt_->FieldByName("FZr").AsFloat());
    t = static_cast<float>(srt_->FieldByName("FT").AsFloat());
    return true;
}

// 'X' uses XFmt and 'V' uses kVelocityFormat; any other letter gives an empty string. The result
// is trimmed, so 12.3 with "%8.2f" gives "12.30".
std::string TTrobeDM::FormatValue(char letter, double value) const
{
    std::string text;
    if (letter == 'X')
        text = FormatVarValue(XFmt, value);
    else if (letter == 'V')
        text = FormatVarValue(kVelocityFormat, value);
    return std::string(qvos::Trim(text));
}

// Creates the table from the sample in sampleFolder_ when one is given, then opens it writable.
// Setting the database name here is what later lets DataModuleDestroy delete the file.
bool TTrobeDM::CreateVCTable()
{
    error_.clear();
    p_tabVC.Close();
    p_tabVC.SetDatabaseName(workFolder_);
    p_tabVC.SetTableName(sn::kVcTable);
    // An existing table (left by a run that did not end) is emptied.
    const bool made =
        sampleFolder_.empty() ? CreateDBTable(&p_tabVC) : CreateDBTable(&p_tabVC, sampleFolder_);
    if (!made || !OpenDBTable(&p_tabVC, false)) {
        error_ = qvdb::LastError();
        return false;
    }
    return true;
}

// Clears whichever table vc_ points at (the build connection while it is open); Refresh makes its
// cursor see the empty table.
void TTrobeDM::ClearVCTable()
{
    ClearTable(vc_);
    vc_->Refresh();
}

// Writes n records for one column in a single transaction, with values in position order: the
// column cast through int16, the 1-based point index, z[i], v[i], and x on the first record only
// (null after that). z and v must hold at least n values.
void TTrobeDM::AppendVC(int column, int n, float x, const float* z, const float* v)
{
    qvdb::Transaction tx(*vc_);
    for (int i = 0; i < n; ++i) {
        const qvdb::Value fx = i == 0 ? qvdb::Value(double(x)) : qvdb::Value();
        vc_->AppendRecord({qvdb::Value(std::int64_t(std::int16_t(column))),
                           qvdb::Value(std::int64_t(i + 1)), qvdb::Value(double(z[i])),
                           qvdb::Value(double(v[i])), fx});
    }
    tx.Commit();
}

// Reads x from the column's first record, the only record of a column that AppendVC gives an x.
// This works on p_tabVC and not on vc_.
void TTrobeDM::SelectVC(int column, float& x)
{
    p_tabVC.SetRange({qvdb::Value(std::int64_t(column))}, {qvdb::Value(std::int64_t(column))});
    p_tabVC.First();
    x = static_cast<float>(p_tabVC.FieldByName("FX").AsFloat());
}

// Returns false both on a table error and on an empty table; only the error case sets error_.
bool TTrobeDM::ListVCNumbers(std::vector<std::string>& list)
{
    list.clear();
    try {
        qvdb::Query q(p_tabVC.DatabaseName());
        q.AddSql(std::string("SELECT DISTINCT FC FROM \"") + sn::kVcTable + "\"");
        q.AddSql("ORDER BY FC");
        q.Open();
        for (; !q.Eof(); q.Next())
            list.push_back(std::to_string(q.Fields(0).AsInteger()));
        q.Close();
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        list.clear();
        return false;
    }
    return !list.empty();
}

// Walks p_tabVC within whatever range SelectVC last set.
bool TTrobeDM::NextVCPoint(BCFPoint& p)
{
    if (p.x == TrobeRewind())
        p_tabVC.First();
    else
        p_tabVC.Next();
    if (p_tabVC.Eof())
        return false;
    GetVCPoint(p);
    return true;
}

void TTrobeDM::GetVCPoint(BCFPoint& p)
{
    p.x = static_cast<float>(p_tabVC.FieldByName("FV").AsFloat());
    p.y = static_cast<float>(p_tabVC.FieldByName("FZ").AsFloat());
}

void TTrobeDM::EnableVCControls(bool enable)
{
    vcControlsEnabled_ = enable;
}

// Controls are disabled for the whole write. Each column gives a header line with its x, then one
// line per point with z formatted as 'X' and v as 'V'. All lines are written in one call.
bool TTrobeDM::WriteVCFile(const std::vector<std::int32_t>& columns, const std::string& fileName)
{
    error_.clear();
    EnableVCControls(false);
    bool ok = true;
    try {
        const bool hadRecord = p_tabVC.RecordCount() > 0;
        // The current column is read before the loop, because SelectVC moves the range away from
        // it.
        const std::int64_t current = hadRecord ? p_tabVC.FieldByName("FC").AsInteger() : 0;
        std::vector<std::string> lines;
        qvdb::Field& fZ = p_tabVC.FieldByName("FZ");
        qvdb::Field& fV = p_tabVC.FieldByName("FV");
        for (const std::int32_t column : columns) {
            float x = 0.0f;
            SelectVC(column, x);
            lines.push_back(VCHeaderLine(FormatValue('X', x)));
            for (; !p_tabVC.Eof(); p_tabVC.Next())
                lines.push_back(
                    VCPointLine(FormatValue('X', fZ.AsFloat()), FormatValue('V', fV.AsFloat())));
        }
        // The whole file or none of it: a failed write keeps what stood there before.
        ok = qvos::WriteTextLines(fileName, lines, true, &error_);
        if (hadRecord) {
            float x = 0.0f;
            SelectVC(static_cast<int>(current), x);
        }
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        ok = false;
    }
    EnableVCControls(true);
    return ok;
}

// Both new connections are opened before anything is swapped, so a failure leaves p_tabVC open and
// srt_ and vc_ unchanged.
bool TTrobeDM::OpenBuildTables()
{
    error_.clear();
    CloseBuildTables();
    try {
        auto srt = std::make_unique<qvdb::Table>(workFolder_, sn::kViewerSrtTable);
        srt->SetReadOnly(true);
        srt->Open();
        srt->SetIndexName(kLineIndex);
        auto vc = std::make_unique<qvdb::Table>(workFolder_, sn::kVcTable);
        vc->Open();
        // The window's connection holds no lock while the build writes.
        p_tabVC.Close();
        buildSRT_ = std::move(srt);
        buildVC_ = std::move(vc);
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        return false;
    }
    srt_ = buildSRT_.get();
    vc_ = buildVC_.get();
    return true;
}

// Does nothing when no build connection is open. The pointers go back to the window's tables
// before the connections are destroyed, so they never point at freed tables. A failed reopen is
// only recorded in error_.
void TTrobeDM::CloseBuildTables() noexcept
{
    if (!buildSRT_ && !buildVC_)
        return;
    srt_ = &p_tabSRT;
    vc_ = &p_tabVC;
    buildSRT_.reset();
    buildVC_.reset();
    // The window's connection comes back with the columns of the build.
    if (!p_tabVC.DatabaseName().empty() && !OpenDBTable(&p_tabVC, false))
        error_ = qvdb::LastError();
}

// Relies on the Xmin order from BuildTXCurveList. Curves [0,90], [50,150] and [100,200] include
// the first and third (100 > 90) but not the second (50 ≤ 90), giving 2. An empty list gives 0.
int TCTXCurveList::SetDefaultSample()
{
    int count = 0;
    float lastXmax = 0.0f;
    for (std::size_t i = 0; i < size(); ++i) {
        TCTXCurve& c = (*this)[i];
        c.Included = i == 0 || c.Xmin > lastXmax;
        if (c.Included) {
            lastXmax = c.Xmax;
            ++count;
        }
    }
    return count;
}

int TCTXCurveList::CountIncluded() const
{
    return static_cast<int>(
        std::count_if(begin(), end(), [](const TCTXCurve& c) { return c.Included; }));
}

bool TCTXCurveList::ToggleInclude(std::size_t index)
{
    // at() throws std::out_of_range for an index past the end.
    TCTXCurve& c = at(index);
    c.Included = !c.Included;
    return c.Included;
}

// Vo 0 means undefined, so with vmax 3000 an included curve with Vo 0 or Vo 3500 is returned.
int TCTXCurveList::FindBadVo(float vmax) const
{
    for (std::size_t i = 0; i < size(); ++i) {
        const TCTXCurve& c = (*this)[i];
        if (c.Included && (c.Vo == 0.0f || c.Vo > vmax))
            return static_cast<int>(i);
    }
    return -1;
}
