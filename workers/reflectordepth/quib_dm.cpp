/*
 * Builds and keeps the per-source table of one reflected wave. FillTable picks, for each source in
 * the ray catalogue, the record whose receiver lies nearest along x and writes it as one row
 * inside a transaction. The user's To on each row then drives a vertical-ray lookup of Zo through
 * the model, and the exports read the table back. Calls must follow the order SetupTables (binds
 * node_ and wave_), LoadProject (formats and import/export folder), OpenResultTable, and only then
 * the commands. Grid edits reach the batch commands through editedByKeyboard_, which the table
 * hooks read and SettlePending resets; failures land in error_ through Fail.
 */
#include "workers/reflectordepth/quib_dm.h"

#include "foundation/base/files.h"
#include "foundation/base/number_formats.h"
#include "foundation/base/text_utils.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/settings.h"
#include "model/project/mg_curves.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// The ray catalogue in the node folder, queried by wave FW for source and receiver positions and
// the observed time.
constexpr const char* kCatalog = "raytime.db";
// The sample table that CreateDBTableN copies only when the result table's file is missing.
constexpr const char* kSample = "quib_hrzn.db";
// Width of every text export column; it matches the 13-digit source id.
constexpr int kTextWidth = 13;

using qvdb::Value;

// Keeps a lone "/" because of size() > 1: "/data/work/" becomes "/data/work", while "/" stays "/".
// Folders are compared as strings, so a trailing separator would make equal folders differ.
std::string WithoutTrailingSeparators(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The folder of a file name, as an absolute path.
std::string FolderOf(const std::string& fileName)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(fileName), ec);
    // When absolute() fails, the name is used as given rather than failing the export check.
    if (ec)
        p = fs::path(fileName);
    // lexically_normal folds "." and ".." without touching the disk, and parent_path of
    // "/a/b/zo.txt" is "/a/b".
    return WithoutTrailingSeparators(p.lexically_normal().parent_path().string());
}

std::string AbsoluteFolder(const std::string& folder)
{
    // An empty folder stays empty instead of becoming the current directory, so PrepareExportFile
    // can still see that no working folder is set.
    if (folder.empty())
        return folder;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(folder), ec);
    if (ec)
        p = fs::path(folder);
    return WithoutTrailingSeparators(p.lexically_normal().string());
}

} // namespace

// One catalogue record. The time is kept as a Value, so a null time is copied into FTo and FT0 as
// null.
struct TQuibDM::Couple {
    double xs = 0, zs = 0, xr = 0, zr = 0;
    std::int64_t nr = 0;
    Value to;
};

std::string QuibText(int id)
{
    switch (id) {
    case qtProject:
        return "Error reading project file.  Application terminates.";
    case qtTable:
        return "Cannot create \"Source-Time\" list.  Application terminates.";
    case qtNoWave:
        return "Cannot find data for current wave in Ray Catalog. Application terminates.";
    case qtUnknown:
        return "Unknown error.  Application terminates.";
    case qtNoModel:
        return "Cannot load model.  Application terminates.";
    case qtZoCount:
        return "Value of Zo is calculated for %d points.";
    case qtFolder:
        return "Either use the project folder for ASCII files or choose it outside Working "
               "directory.";
    case qtWriteError:
        return "File open or write error. Export failed.";
    case qtNoZo:
        return "There are no points with calculated Zo. Output File is empty.";
    case qtSourceIdFmt:
        return "%13d";
    default:
        return std::string();
    }
}

// The fmt form of string 6, so callers never pass a count through the printf-style "%d" text.
std::string QuibZoCountText(int count)
{
    return fmt::format("Value of Zo is calculated for {} points.", count);
}

std::optional<std::string> QuibTableName(std::string_view wave)
{
    std::string_view digits = wave;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // The digit scan runs after the sign is stripped, but ParseInt32 gets the whole argument, so
    // "99999999999" is refused for overflow.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        !qvos::ParseInt32(wave))
        return std::nullopt;
    // The name keeps the argument's spelling: "011" and "11" both give wave 11 but name different
    // tables.
    std::string name = "quib_hrzn-" + std::string(wave) + ".db";
    if (!qvdb::IsPlainTableName(name))
        return std::nullopt;
    return name;
}

TQuibDM::TQuibDM()
{
    // A hand-edited To makes the row's old Zo void.
    p_tabQuib.BeforePost = [this](qvdb::Table& t) {
        // Only a post made while the flag is set clears FZ0. Batch commands clear the flag first,
        // so the Zo they write survives.
        if (editedByKeyboard_)
            t.FieldByName("FZ0").Clear();
    };
    // The flag lasts only until the first successful post.
    p_tabQuib.AfterPost = [this](qvdb::Table&) { editedByKeyboard_ = false; };
    // The grid never appends rows.
    p_tabQuib.OnNewRecord = [this](qvdb::Table& t) {
        // Throws only while the flag is set. FillTable appends only after SettlePending has
        // cleared it.
        if (editedByKeyboard_)
            throw qvdb::TableError(qvdb::TableError::Kind::State,
                                   "rows cannot be added to " + t.TableName());
    };
}

TQuibDM::~TQuibDM()
{
    p_tabQuib.Close();
}

bool TQuibDM::Fail(const std::string& reason)
{
    // Returns false for bool callers. Int-returning callers ignore the result and return a string
    // id instead.
    error_ = reason;
    return false;
}

bool TQuibDM::SetupTables(const std::string& nodeFolder, std::string_view wave)
{
    // Refusal happens before any state changes, so node_, wave_ and the table binding stay as they
    // were.
    const auto name = QuibTableName(wave);
    if (!name)
        return Fail("the wave \"" + std::string(wave) + "\" is no wave number");
    node_ = nodeFolder;
    wave_ = *qvos::ParseInt32(wave);
    // The table is closed before it is rebound, so a second call never leaves the old table open
    // under the new name.
    p_tabQuib.Close();
    p_tabQuib.SetDatabaseName(nodeFolder);
    p_tabQuib.SetTableName(*name);
    return true;
}

bool TQuibDM::LoadProject()
{
    // Init's own refusal text is preferred; the generic message is used only when that text is
    // empty.
    if (std::string refusal; !project_.Init(node_, &refusal))
        return Fail(refusal.empty() ? "cannot read the project file of " + node_ : refusal);
    // Each display format is derived from the project's printf format, e.g. "%7.3f" gives
    // "####0.000".
    fmtX_ = FM_GetDisplayFormat(project_.GetVarFormat('X'));
    fmtZ_ = FM_GetDisplayFormat(project_.GetVarFormat('Z'));
    fmtT_ = FM_GetDisplayFormat(project_.GetVarFormat('T'));
    impex_ = project_.Impex;
    // The save dialog starts in the import/export folder until PrepareExportFile accepts a folder.
    exportFolder_ = impex_;
    return true;
}

bool TQuibDM::OpenResultTable()
{
    // A table that already exists is opened as it is, with its rows.
    if (!DBFileExists(&p_tabQuib) &&
        !CreateDBTableN(&p_tabQuib, qvos::JoinPath(S2_GetDBSampleDir(), kSample)))
        return Fail(qvdb::LastError());
    try {
        p_tabQuib.Open();
        return true;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

bool TQuibDM::RowCountZero()
{
    try {
        // An inactive table counts as empty, and so does one that throws, after the reason is
        // recorded.
        return !p_tabQuib.Active() || p_tabQuib.IsEmpty();
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
        return true;
    }
}

std::optional<TQuibDM::Couple> TQuibDM::NearestReceiver(int source, bool right)
{
    qvdb::Query q(node_);
    q.AddSql(std::string("SELECT FXs, FZs, FNr, FXr, FZr, FTo FROM  \"") + kCatalog + "\"");
    // right selects receivers at or to the right of the source, in ascending FXr; left mirrors
    // this with DESC. Either way the first record is the nearest, and a receiver exactly at the
    // source matches both sides.
    q.AddSql(right ? "WHERE FNs = :s AND FW = :w AND FXs <= FXr"
                   : "WHERE FNs = :s AND FW = :w AND FXs >= FXr");
    q.AddSql(right ? "ORDER BY FXr" : "ORDER BY FXr DESC");
    q.SetParam("s", Value(std::int64_t(source)));
    q.SetParam("w", Value(std::int64_t(wave_)));
    q.Open();
    std::optional<Couple> c;
    if (!q.Eof()) {
        // The Couple fields come in the order xs, zs, xr, zr, nr, to, hence the column indexes 0,
        // 1, 3, 4, 2, 5.
        c = Couple{q.Fields(0).AsFloat(), q.Fields(1).AsFloat(),   q.Fields(3).AsFloat(),
                   q.Fields(4).AsFloat(), q.Fields(2).AsInteger(), q.Fields(5).AsValue()};
    }
    q.Close();
    return c;
}

int TQuibDM::FillTable()
{
    // Cleared so that LastError describes this run only.
    error_.clear();
    try {
        SettlePending();
        sources_.clear();
        {
            qvdb::Query q(node_);
            q.AddSql(std::string("SELECT DISTINCT FNs, FXs FROM  \"") + kCatalog + "\"");
            q.AddSql("WHERE FW = :w");
            q.AddSql("ORDER BY FXs");
            q.SetParam("w", Value(std::int64_t(wave_)));
            q.Open();
            for (; !q.Eof(); q.Next()) {
                const int s = static_cast<int>(q.Fields(0).AsInteger());
                // Rows come sorted by FXs, and a source id is dropped only when it repeats the
                // previous one. A source at 700 and at 701 with no other source between is listed
                // once.
                if (sources_.empty() || sources_.back() != s)
                    sources_.push_back(s);
            }
            q.Close();
        }
        if (sources_.empty()) {
            Fail(fmt::format("the ray catalogue of {} holds no record of the wave {}", node_,
                             wave_));
            // With no sources found, the table is left untouched.
            return qtNoWave;
        }
        // One transaction: a fill that fails leaves the table empty, so it can run again.
        qvdb::Transaction tx(p_tabQuib);
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const int s = sources_[i];
            const auto r = NearestReceiver(s, true);
            auto chosen = r;
            if (const auto l = NearestReceiver(s, false)) {
                // Left replaces right only when strictly nearer, so a tie keeps the right
                // receiver. Source 100 with receivers 80 (20 away) and 130 (30 away) takes 80;
                // source 300 with 280 and 320 takes 320.
                if (!r || std::fabs(l->xs - l->xr) < std::fabs(r->xs - r->xr))
                    chosen = l;
            }
            if (!chosen)
                continue; // no usable receiver: no row of unset values
            p_tabQuib.Append();
            const auto set = [&](const char* f, Value v) { p_tabQuib.FieldByName(f).SetValue(v); };
            set("FR", Value(std::int64_t(i)));
            set("FNs", Value(std::int64_t(s)));
            set("FXs", Value(chosen->xs));
            set("FZs", Value(chosen->zs));
            set("FNr", Value(chosen->nr));
            set("FXr", Value(chosen->xr));
            set("FZr", Value(chosen->zr));
            set("FTo", chosen->to);
            set("FT0", chosen->to);
            p_tabQuib.Post();
        }
        tx.Commit();
        p_tabQuib.First();
        return 0;
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
    } catch (const std::system_error& e) {
        Fail(e.what());
    }
    try {
        // Re-reads the table after the failure so that the cursor shows its current contents.
        p_tabQuib.Refresh();
        p_tabQuib.First();
    } catch (const qvdb::TableError&) {
        // The table stays as the rollback left it; the window closes after string 4.
    }
    return qtUnknown;
}

bool TQuibDM::RunUpdate(const char* set)
{
    try {
        // A pending grid edit is posted first, so it is not left open across the UPDATE.
        SettlePending();
        qvdb::Query q(p_tabQuib);
        // There is no WHERE clause, so every row is rewritten; Refresh then shows the new values.
        q.AddSql("UPDATE \"" + p_tabQuib.TableName() + "\"");
        q.AddSql(set);
        q.ExecSql();
        p_tabQuib.Refresh();
        p_tabQuib.First();
        return true;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

bool TQuibDM::SetToFromT()
{
    // Zo is cleared together with To because each Zo was computed from the old To.
    return RunUpdate("SET FT0 = FTo, FZ0 = NULL");
}

bool TQuibDM::ClearTo()
{
    return RunUpdate("SET FT0 = NULL, FZ0 = NULL");
}

int TQuibDM::ComputeZ0(int& count)
{
    count = 0;
    if (!modelLoaded_) {
        const std::string modelNode =
            fs::path(WithoutTrailingSeparators(node_)).parent_path().string();
        std::string why;
        if (!model_.LoadModelDb(modelNode, false, 1, false, &why)) {
            Fail(why);
            // Returns before any row is touched, with count left at 0.
            return qtNoModel;
        }
        modelLoaded_ = true;
    }
    try {
        SettlePending();
        qvdb::Transaction tx(p_tabQuib);
        auto& xs = p_tabQuib.FieldByName("FXs");
        auto& zs = p_tabQuib.FieldByName("FZs");
        auto& t0 = p_tabQuib.FieldByName("FT0");
        auto& z0 = p_tabQuib.FieldByName("FZ0");
        int computed = 0;
        for (p_tabQuib.First(); !p_tabQuib.Eof(); p_tabQuib.Next()) {
            // A row without To is skipped and keeps any old Zo; a cleared To with Zo 123 still
            // shows 123.
            if (t0.IsNull())
                continue;
            // The vertical ray starts at the source (xs, zs). At 2000 m/s, a To of 0.1 s ends 100
            // m below the source.
            BCFPoint p(static_cast<float>(xs.AsFloat()), static_cast<float>(zs.AsFloat()), 0.0f);
            float depth = 0.0f;
            const bool ok = model_.CalcZ0(p, static_cast<float>(t0.AsFloat()), depth);
            p_tabQuib.Edit();
            if (ok) {
                z0.SetFloat(depth);
                ++computed;
            } else {
                // A failed lookup, e.g. a time that runs past the model's bottom, clears Zo and is
                // not counted.
                z0.Clear();
            }
            p_tabQuib.Post();
        }
        tx.Commit();
        p_tabQuib.First();
        // Set only after the commit, so a thrown error leaves count at 0.
        count = computed;
        return 0;
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
        return qtUnknown;
    }
}

void TQuibDM::PostPending()
{
    // Only the Edit state is posted, which is enough since the grid cannot append rows.
    if (p_tabQuib.Active() && p_tabQuib.State() == qvdb::TableState::Edit)
        p_tabQuib.Post();
}

void TQuibDM::SettlePending()
{
    PostPending();
    // A key that moved the cursor without an edit must not void the Zo of the rows this
    // command writes, nor stop it from appending rows.
    editedByKeyboard_ = false;
}

int TQuibDM::PrepareExportFile(std::string& fileName, const std::string& extension)
{
    const std::string folder = FolderOf(fileName);
    const std::string impex = AbsoluteFolder(impex_);
    const std::string work = AbsoluteFolder(project_.GetWorkDir());
    // Whole components, case kept: "/data/work2" is not inside "/data/work".
    if (folder != impex && !work.empty() && F_IsInDir(folder + "/", work)) {
        Fail("the folder " + folder + " lies inside the working folder " + work);
        return qtFolder;
    }
    fs::path p(fileName);
    // "zo.txt" becomes "zo.mg", and "table" becomes "table.txt".
    p.replace_extension(extension);
    fileName = p.string();
    exportFolder_ = folder;
    return 0;
}

int TQuibDM::ExportMG(const std::string& fileName)
{
    TCMGWriter mg(TCMGWriter::kQuibWidth);
    try {
        PostPending();
        auto& xs = p_tabQuib.FieldByName("FXs");
        auto& z0 = p_tabQuib.FieldByName("FZ0");
        for (p_tabQuib.First(); !p_tabQuib.Eof(); p_tabQuib.Next()) {
            // Only rows with a Zo are written, each as the point (source x, Zo) on curve 1.
            if (z0.IsNull())
                continue;
            mg.Add(1, project_.GetVarStr(static_cast<float>(xs.AsFloat()), 'X'),
                   project_.GetVarStr(static_cast<float>(z0.AsFloat()), 'Z'));
        }
        p_tabQuib.First();
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
        return qtWriteError;
    }
    std::string why;
    if (!mg.Save(fileName, &why)) {
        Fail(why);
        return qtWriteError;
    }
    // The file is written even when it has no points, holding just the header, and the result is
    // then qtNoZo.
    return mg.PointCount() == 0 ? qtNoZo : 0;
}

int TQuibDM::ExportTXT(const std::string& fileName)
{
    std::string text = "\"Source_ID\",\"Source_X\",\"To\",\"Zo\",\"Offset\",\"T\"\r\n";
    try {
        PostPending();
        auto& ns = p_tabQuib.FieldByName("FNs");
        auto& xs = p_tabQuib.FieldByName("FXs");
        auto& xr = p_tabQuib.FieldByName("FXr");
        auto& to = p_tabQuib.FieldByName("FTo");
        auto& t0 = p_tabQuib.FieldByName("FT0");
        auto& z0 = p_tabQuib.FieldByName("FZ0");
        const auto num = [&](const qvdb::Field& f, char letter) {
            if (f.IsNull())
                return std::string(kTextWidth, ' ');
            return S_LeftPad(project_.GetVarStr(static_cast<float>(f.AsFloat()), letter),
                             kTextWidth);
        };
        for (p_tabQuib.First(); !p_tabQuib.Eof(); p_tabQuib.Next()) {
            text += fmt::format("{:13d}", ns.AsInteger());
            text += num(xs, 'X');
            text += num(t0, 'T');
            text += num(z0, 'Z');
            text +=
                S_LeftPad(project_.GetVarStr(static_cast<float>(xr.AsFloat() - xs.AsFloat()), 'X'),
                          kTextWidth);
            text += num(to, 'T');
            text += "\r\n";
        }
        p_tabQuib.First();
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
        return qtWriteError;
    }
    std::string why;
    // The whole text is built in memory and written in one call, so a table error never leaves a
    // partial file.
    if (!qvos::WriteFileAtomic(fileName, text, &why)) {
        Fail(why);
        return qtWriteError;
    }
    return 0;
}

const std::string& TQuibDM::DisplayFormat(TCQuibField field) const
{
    // Returned for columns without a display format: FR, FNs, FZs, FNr, FXr and FZr.
    static const std::string none;
    switch (field) {
    case TCQuibField::FXs:
    case TCQuibField::FOff:
        return fmtX_;
    case TCQuibField::FZ0:
        return fmtZ_;
    case TCQuibField::FTo:
    case TCQuibField::FT0:
        return fmtT_;
    default:
        return none;
    }
}

std::optional<double> TQuibDM::Offset()
{
    const auto& xs = p_tabQuib.FieldByName("FXs");
    const auto& xr = p_tabQuib.FieldByName("FXr");
    if (xs.IsNull() || xr.IsNull())
        return std::nullopt;
    return xr.AsFloat() - xs.AsFloat();
}

std::string TQuibDM::DisplayText(TCQuibField field)
{
    // The offset is not a table field, so it is computed from the current row and is blank when
    // either x is null.
    if (field == TCQuibField::FOff) {
        const auto off = Offset();
        return off ? FM_FormatForDisplay(*off, fmtX_) : std::string();
    }
    // Indexes the field by the enum's value, which depends on TCQuibField listing the table's
    // fields in order.
    const qvdb::Field& f = p_tabQuib.Fields(static_cast<int>(field));
    if (f.IsNull())
        return std::string();
    switch (field) {
    case TCQuibField::FR:
    case TCQuibField::FNs:
    case TCQuibField::FNr:
        return std::to_string(f.AsInteger());
    default:
        return FM_FormatForDisplay(f.AsFloat(), DisplayFormat(field));
    }
}
