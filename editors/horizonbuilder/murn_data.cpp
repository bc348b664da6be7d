/*
 * Reads and writes the per-node tables behind a horizon editor: a ray catalogue checked for a
 * single secondary wave, a feasible-point table "fps.db" filtered to reduced records, and a
 * per-wave horizon table of points and boundary velocities. InitNode must come first: it closes
 * whatever was bound before, points both tables at the node folder and names the horizon table
 * after the wave. The horizon table is opened and closed within each call through CloseGuard,
 * while the feasible-point table stays open from OpenFps until CloseTables so it can be stepped
 * through and loaded. Table errors are caught and kept in error_ through Fail, which also lets a
 * method return false in one step.
 */
#include "editors/horizonbuilder/murn_data.h"

#include "foundation/base/text_utils.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/project/shared_functions.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace
{

constexpr const char* kFpsTable = "fps.db";
constexpr const char* kEikTable = "eik.db";
constexpr const char* kCatalog = "raytime.db";
constexpr const char* kHrzSample = "hrzn.db";
// Used by OpenFps: while the table is filtered, only records whose FRed holds '*' are visible.
constexpr const char* kReducedFilter = "FRed = '*'";

using qvdb::Value;

// Closes the table on every way out of a block.
class CloseGuard
{
  public:
    explicit CloseGuard(qvdb::Table& t) : t_(t) {}
    ~CloseGuard() { t_.Close(); }
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

  private:
    qvdb::Table& t_;
};

// Restores a table's filter switch on every way out of a block.
class FilterGuard
{
  public:
    // The switch is remembered as found before it is changed, so a caller's own setting comes back
    // unchanged when the block ends.
    FilterGuard(qvdb::Table& t, bool on) : t_(t), was_(t.Filtered()) { t_.SetFiltered(on); }
    ~FilterGuard()
    {
        // A destructor must not let an exception escape, so a failure to restore is swallowed
        // here.
        try {
            t_.SetFiltered(was_);
        } catch (const qvdb::TableError&) {
            // The table is closed or broken; its next open applies the switch again.
        }
    }
    FilterGuard(const FilterGuard&) = delete;
    FilterGuard& operator=(const FilterGuard&) = delete;

  private:
    qvdb::Table& t_;
    bool was_;
};

// Keeps the low 31 bits of a record number, so the ident fits a non-negative signed 32-bit value;
// 0x80000005 gives 5.
std::uint32_t Ident(std::int64_t fn)
{
    return static_cast<std::uint32_t>(fn) & 0x7FFFFFFFu;
}

// One line of a BLN file: two values each left-padded to 11 characters.
std::string BlnLine(const TCQV2Project& project, float x, float y, char yLetter)
{
    return S_LeftPad(project.GetVarStr(x, 'X'), 11) + S_LeftPad(project.GetVarStr(y, yLetter), 11) +
           "\r\n";
}

} // namespace

// The three InitNode results have fixed texts; any other id is looked up in the table below, and
// an id found in neither gives an empty string.
std::string MurnMessage(int id)
{
    switch (id) {
    case kMurnNoCatalog:
        return "Ray Catalog not found or is empty. Application terminates.";
    case kMurnManyWaves:
        return "Ray Catalog contains data for more than one wave.  Application terminates.";
    case kMurnNotSecondary:
        return "Ray Catalog contains data that are neither reflections nor refractions.  "
               "Application terminates.";
    default:
        break;
    }
    // Texts holding %d are meant to be completed by MurnFillNumbers.
    static const std::pair<int, const char*> texts[] = {
        {301, "Internal error [envelope]."},
        {302, "Wave ID = %d  (Reflected)"},
        {303, "Wave ID = %d  (Head)"},
        {304, "Cannot remove database. Probably, it is busy."},
        {305, "Boundary velocity will be lost and must be computed anew."},
        {306, "Internal error:  overwriting horizon file."},
        {307, "Not all horizon points have been saved ( %d of %d)."},
        {308, "Confirm destroying horizon curve. "},
        {309, "Internal error: saving boundary velocity."},
        {310, "Confirm replacing horizon with curve extracted from horizon file."},
        {311, "If horizon is built, removing this database will free a great amount of disk "
              "space. Proceed?"},
        {312, "Refine Level = "},
        {313, "Confirm exit without saving built or modified horizon curve."},
        {314, "Internal error: reading boundary velocity from database."},
        {315, "Press F1 for detailed explanation"},
        {316, "Refinement cannot help any more. Try manual editing."},
        {317, "BLN Files  (*.bln)|*.bln"},
        {318, ".bln"},
        {319, "Error exporting horizon to ASCII file."},
        {323, "Existing FPS and horizon will be destroyed."},
        {324, "Error launching FPS Calculator."},
        {325, "No change. Refine level increased by 1."},
        {326, "Horizon must be saved before computing boundary velocity."},
        {327, "At least 2 points must be left."},
        {328, "Error launching Boundary Velocity Calculator."},
    };
    for (const auto& [key, text] : texts)
        if (key == id)
            return text;
    return std::string();
}

// Each "%d" from the left takes the next number, and the search resumes after the inserted digits.
// Surplus numbers are ignored and surplus markers stay. Example: "( %d of %d)" with {3, 7} gives
// "( 3 of 7)".
std::string MurnFillNumbers(std::string text, std::initializer_list<long long> numbers)
{
    std::size_t at = 0;
    for (long long n : numbers) {
        at = text.find("%d", at);
        if (at == std::string::npos)
            break;
        const std::string s = std::to_string(n);
        text.replace(at, 2, s);
        at += s.size();
    }
    return text;
}

// A dot counts as an extension only if it comes after the last '/': "/a/hrz.bln" drops ".bln"
// before the suffix is added, while "/a.b/hrz" keeps its whole name. Only '/' is treated as a
// separator.
std::string MurnBndVelFileName(const std::string& blnName)
{
    const auto slash = blnName.find_last_of('/');
    const auto dot = blnName.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? blnName.substr(0, dot) : blnName) + kMurnBndVelSuffix;
}

// The horizon table gets its name only in InitNode, because that name depends on the wave.
TMurnData::TMurnData()
{
    p_tabFPS.SetTableName(kFpsTable);
}

TMurnData::~TMurnData()
{
    CloseTables();
}

bool TMurnData::Fail(const std::string& reason)
{
    error_ = reason;
    return false;
}

// Returns 0 with wave set, or one of the kMurn codes with wave left unchanged. error_ is set only
// for a missing catalogue or a table error, not for a rejected wave.
int TMurnData::InitNode(const std::string& nodeFolder, std::int16_t& wave)
{
    error_.clear();
    // Nothing of a node bound before is open or known any more.
    CloseTables();
    hasBndVel_ = false;
    p_tabFPS.SetDatabaseName(nodeFolder);
    p_tabHrz.SetDatabaseName(nodeFolder);
    // Recorded before the catalogue check, so it holds even when initialisation fails.
    eikExists_ = DBFileExists(nodeFolder, kEikTable);
    try {
        if (!DBFileExists(nodeFolder, kCatalog)) {
            Fail("there is no ray catalogue in " + nodeFolder);
            return kMurnNoCatalog;
        }
        qvdb::Query q(nodeFolder);
        q.SetSql(std::string("SELECT DISTINCT FW  FROM \"") + kCatalog + "\"");
        q.Open();
        std::vector<std::int64_t> waves;
        // Reading stops at two distinct waves, because a second one is already enough to reject
        // the catalogue.
        for (; !q.Eof() && waves.size() < 2; q.Next())
            waves.push_back(q.Fields(0).AsInteger());
        q.Close();
        if (waves.empty())
            return kMurnNoCatalog;
        if (waves.size() > 1)
            return kMurnManyWaves;
        // Waves below 10 are rejected as neither reflections nor refractions, and so are values
        // above the int16 range, which also keeps the narrowing cast below exact.
        if (waves[0] < 10 || waves[0] > std::numeric_limits<std::int16_t>::max())
            return kMurnNotSecondary;
        wave = static_cast<std::int16_t>(waves[0]);
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
        return kMurnNoCatalog;
    }
    p_tabHrz.SetTableName(GetHrzDbName(wave));
    return 0;
}

// fpsOpen_ ends true only if the table opened with at least one record. Emptiness is checked
// before the filter is set, so a table with no reduced records still counts as open. An error is
// recorded and leaves the table closed.
void TMurnData::OpenFps()
{
    p_tabFPS.Close();
    fpsOpen_ = false;
    try {
        p_tabFPS.Open();
        if (p_tabFPS.IsEmpty()) {
            p_tabFPS.Close();
            return;
        }
        p_tabFPS.SetFilter(kReducedFilter);
        p_tabFPS.SetFiltered(true);
        fpsOpen_ = true;
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
        p_tabFPS.Close();
    }
}

// A missing or empty horizon table is not an error: true is returned with curve, hasBndVel_ and
// hrzExists_ unchanged. Otherwise the caller's curve is replaced only after every row has been
// read, so an error midway leaves it intact.
bool TMurnData::LoadHorizon(TCQV2Curve& curve)
{
    try {
        if (!DBFileExists(&p_tabHrz))
            return true;
        p_tabHrz.Open();
        CloseGuard close(p_tabHrz);
        if (p_tabHrz.IsEmpty())
            return true;
        TCQV2Curve read;
        p_tabHrz.First();
        // Whether boundary velocities exist is judged from the first row alone.
        const bool bndVel = !p_tabHrz.FieldByName("FVb").IsNull();
        auto& fx = p_tabHrz.FieldByName("FX");
        auto& fz = p_tabHrz.FieldByName("FZ");
        auto& fn = p_tabHrz.FieldByName("FNfps");
        for (; !p_tabHrz.Eof(); p_tabHrz.Next())
            read.Add(static_cast<float>(fx.AsFloat()), static_cast<float>(fz.AsFloat()),
                     Ident(fn.AsInteger()));
        read.cursor = -1;
        curve = std::move(read);
        hasBndVel_ = bndVel;
        hrzExists_ = true;
        return true;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

// Walks the filtered records: an x equal to kCurveRestartX rewinds to the first record, and any
// other x steps on. Because the found FX overwrites p.x, the caller must set the restart value
// again to rewind. Returns false at the end, when fps is not open, or on a recorded error.
bool TMurnData::NextFpsPoint(BCFPoint& p)
{
    if (!fpsOpen_)
        return false;
    try {
        if (p.x == kCurveRestartX)
            p_tabFPS.First();
        else
            p_tabFPS.Next();
        if (p_tabFPS.Eof())
            return false;
        p.x = static_cast<float>(p_tabFPS.FieldByName("FX").AsFloat());
        p.y = static_cast<float>(p_tabFPS.FieldByName("FZ").AsFloat());
        return true;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

// Appends every filtered record to curve rather than replacing its contents. The guard restores
// the earlier filter switch before the table is rewound to its first record.
void TMurnData::LoadFps(TCQV2Curve& curve)
{
    if (!p_tabFPS.Active())
        return;
    try {
        {
            FilterGuard filter(p_tabFPS, true);
            auto& fx = p_tabFPS.FieldByName("FX");
            auto& fz = p_tabFPS.FieldByName("FZ");
            auto& fn = p_tabFPS.FieldByName("FN");
            for (p_tabFPS.First(); !p_tabFPS.Eof(); p_tabFPS.Next())
                curve.Add(static_cast<float>(fx.AsFloat()), static_cast<float>(fz.AsFloat()),
                          Ident(fn.AsInteger()));
        }
        p_tabFPS.First();
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
    }
}

// Returns the number of rows written; 0 when the curve is empty or no point matches a feasible
// record, so the old horizon stays; or -1 with error_ set.
int TMurnData::SaveHorizon(const TCQV2Curve& curve)
{
    error_.clear();
    if (curve.empty())
        return 0;
    try {
        // The records are gathered first: a curve none of whose points has a feasible point
        // any more must not cost the horizon saved before.
        std::vector<std::vector<Value>> records;
        {
            // "fps.db" opened here only for the search is closed again on every way out.
            std::optional<CloseGuard> fpsClose;
            if (!p_tabFPS.Active()) {
                p_tabFPS.Open();
                fpsClose.emplace(p_tabFPS);
            }
            // A key search sees only filtered records; a horizon point may come from any.
            FilterGuard filter(p_tabFPS, false);
            for (const TCFCrvPoint& pt : curve) {
                // Points whose ident has no feasible record are skipped, and FN counts only kept
                // records. For example, a curve of 5 points whose third is unmatched is saved as
                // FN 1 to 4.
                if (!p_tabFPS.FindKey({Value(std::int64_t(pt.GetIdent()))}))
                    continue;
                const auto get = [&](const char* name) {
                    return p_tabFPS.FieldByName(name).AsValue();
                };
                // FXT1 is copied as "1" when the feasible record has any value there, and as null
                // otherwise.
                const bool xt1 = !p_tabFPS.FieldByName("FXT1").IsNull();
                records.push_back({Value(std::int64_t(records.size() + 1)), Value(double(pt.x)),
                                   Value(double(pt.y)), get("FN"), get("FNs"), get("FNr"),
                                   get("FKind"), get("FHrz"), get("FVrt"),
                                   xt1 ? Value(std::string("1")) : Value()});
            }
        }
        if (records.empty())
            return 0;

        // A new table is made from the sample and then filled: one change of the node, so a
        // program killed in between leaves no empty horizon table behind.
        qvdb::NodeChange change(p_tabHrz.DatabaseName());
        if (!change.Begin({p_tabHrz.TableName()})) {
            Fail(change.Error());
            return -1;
        }
        // The table is made from the sample only when it is absent; an existing one is reused and
        // emptied below.
        if (!DBFileExists(&p_tabHrz) &&
            !CreateDBTableN(&p_tabHrz, qvos::JoinPath(S2_GetDBSampleDir(), kHrzSample))) {
            Fail("cannot create " + GetDBFile(&p_tabHrz) + ": " + qvdb::LastError());
            return -1;
        }
        {
            p_tabHrz.Open();
            CloseGuard close(p_tabHrz);
            qvdb::Transaction tx(p_tabHrz);
            ClearTable(&p_tabHrz);
            p_tabHrz.First();
            // The order must match the order in which each record's values were pushed above,
            // because fields and values are paired by index.
            const char* names[] = {"FN",  "FX",    "FZ",   "FNfps", "FNs",
                                   "FNr", "FKind", "FHrz", "FVrt",  "FXT1"};
            std::vector<qvdb::Field*> fields;
            for (const char* n : names)
                fields.push_back(&p_tabHrz.FieldByName(n));
            for (const auto& rec : records) {
                p_tabHrz.Append();
                for (std::size_t i = 0; i < fields.size(); ++i)
                    fields[i]->SetValue(rec[i]);
                p_tabHrz.Post();
            }
            tx.Commit();
        }
        if (!change.Commit()) {
            Fail(change.Error());
            return -1;
        }
        hrzExists_ = true;
        hasBndVel_ = false; // FTb and FVb of a new horizon are not computed yet
        return static_cast<int>(records.size());
    } catch (const qvdb::TableError& e) {
        Fail(e.what());
    } catch (const std::system_error& e) {
        Fail(e.what());
    }
    return -1;
}

// Also forgets that the horizon exists, so RemoveNodeTable('H') does nothing until a load or save
// sets hrzExists_ again; eikExists_ and hasBndVel_ are kept.
void TMurnData::CloseTables()
{
    p_tabFPS.Close();
    p_tabHrz.Close();
    hrzExists_ = false;
    fpsOpen_ = false;
}

// The fps table's folder serves as the node, so before any InitNode the eik table counts as
// absent.
void TMurnData::RecheckEik()
{
    const std::string& node = p_tabFPS.DatabaseName();
    eikExists_ = !node.empty() && DBFileExists(node, kEikTable);
}

// 'E', 'F' and 'H' select the eik, fps and horizon tables. A table whose flag is false, or any
// other letter, counts as success. On failure the flag stays true and error_ takes the library's
// last error. 'F' acts only when OpenFps left the table open with records.
bool TMurnData::RemoveNodeTable(char table)
{
    const auto removed = [this](bool ok) {
        if (!ok)
            Fail(qvdb::LastError());
        return ok;
    };
    switch (table) {
    case 'E':
        if (!eikExists_)
            return true;
        eikExists_ = !removed(RemoveTable(p_tabFPS.DatabaseName(), kEikTable));
        return !eikExists_;
    case 'F':
        if (!fpsOpen_)
            return true;
        fpsOpen_ = !removed(RemoveTable(&p_tabFPS));
        return !fpsOpen_;
    case 'H':
        if (!hrzExists_)
            return true;
        hrzExists_ = !removed(RemoveTable(&p_tabHrz));
        return !hrzExists_;
    default:
        return true;
    }
}

// Builds a curve of x against boundary velocity together with its range. A single null velocity
// fails the whole load and leaves curve, vmin and vmax untouched. lo starts at kCurveRestartX and
// hi at 0, so vmin never exceeds that constant and vmax is never below 0.
bool TMurnData::LoadBndVel(TCQV2Curve& curve, float& vmin, float& vmax)
{
    try {
        if (!DBFileExists(&p_tabHrz))
            return Fail("there is no horizon table " + GetDBFile(&p_tabHrz));
        p_tabHrz.Open();
        CloseGuard close(p_tabHrz);
        if (p_tabHrz.IsEmpty())
            return Fail("the horizon table " + GetDBFile(&p_tabHrz) + " is empty");
        TCQV2Curve read;
        float lo = kCurveRestartX;
        float hi = 0.0f;
        auto& fx = p_tabHrz.FieldByName("FX");
        auto& fv = p_tabHrz.FieldByName("FVb");
        auto& fn = p_tabHrz.FieldByName("FN");
        for (p_tabHrz.First(); !p_tabHrz.Eof(); p_tabHrz.Next()) {
            // A velocity the evaluator has not computed is no 0: drawing or saving it back
            // would make one up.
            if (fv.IsNull())
                return Fail(
                    fmt::format("the horizon point {} has no boundary velocity", fn.AsInteger()));
            const float v = static_cast<float>(fv.AsFloat());
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            read.Add(static_cast<float>(fx.AsFloat()), v, Ident(fn.AsInteger()));
        }
        curve = std::move(read);
        vmin = lo;
        vmax = hi;
        return true;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

// Returns true as soon as any row has a velocity, unlike LoadHorizon, which looks only at the
// first row. Returns false for a missing table, when every velocity is null, or after a recorded
// error.
bool TMurnData::StoredBndVel()
{
    try {
        if (!DBFileExists(&p_tabHrz))
            return false;
        p_tabHrz.Open();
        CloseGuard close(p_tabHrz);
        auto& fv = p_tabHrz.FieldByName("FVb");
        for (p_tabHrz.First(); !p_tabHrz.Eof(); p_tabHrz.Next())
            if (!fv.IsNull())
                return true;
        return false;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

// Pairs curve points with rows by position, not by ident: the i-th point's y goes into FVb of the
// i-th row in table order. hasBndVel_ is not changed here.
bool TMurnData::SaveBndVel(const TCQV2Curve& curve)
{
    try {
        p_tabHrz.Open();
        CloseGuard close(p_tabHrz);
        qvdb::Transaction tx(p_tabHrz);
        auto& fv = p_tabHrz.FieldByName("FVb");
        std::size_t i = 0;
        // Stops when either the rows or the curve run out, so rows beyond the curve keep their old
        // velocities.
        for (p_tabHrz.First(); !p_tabHrz.Eof() && i < curve.size(); ++i) {
            p_tabHrz.Edit();
            fv.SetFloat(curve[i].y);
            p_tabHrz.Next();
        }
        tx.Commit();
        return true;
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
}

// Both texts start with the row count, followed by one line per row; with hasBndVel_ a second
// file, named by MurnBndVelFileName, gets x against velocity. Both texts are built in full before
// anything is written, so a null velocity writes no file.
bool TMurnData::ExportBln(const std::string& fileName, const TCQV2Project& project)
{
    std::string main;
    std::string vb;
    try {
        if (!DBFileExists(&p_tabHrz))
            return Fail("there is no horizon table " + GetDBFile(&p_tabHrz));
        p_tabHrz.Open();
        CloseGuard close(p_tabHrz);
        const auto n = p_tabHrz.RecordCount();
        if (n == 0)
            return Fail("the horizon table " + GetDBFile(&p_tabHrz) + " is empty");
        main = fmt::format("{}\r\n", n);
        vb = main;
        auto& fx = p_tabHrz.FieldByName("FX");
        auto& fz = p_tabHrz.FieldByName("FZ");
        auto& fv = p_tabHrz.FieldByName("FVb");
        for (p_tabHrz.First(); !p_tabHrz.Eof(); p_tabHrz.Next()) {
            const float x = static_cast<float>(fx.AsFloat());
            main += BlnLine(project, x, static_cast<float>(fz.AsFloat()), 'Z');
            if (!hasBndVel_)
                continue;
            // A velocity not computed is not written as 0.
            if (fv.IsNull())
                return Fail(fmt::format("the horizon point {} has no boundary velocity",
                                        p_tabHrz.FieldByName("FN").AsInteger()));
            vb += BlnLine(project, x, static_cast<float>(fv.AsFloat()), 'V');
        }
    } catch (const qvdb::TableError& e) {
        return Fail(e.what());
    }
    std::string why;
    if (!qvos::WriteFileAtomic(fileName, main, &why))
        return Fail(why);
    // The horizon file is already written at this point, so a failure here leaves it in place
    // without its velocity file.
    if (hasBndVel_) {
        const std::string vbName = MurnBndVelFileName(fileName);
        if (!qvos::WriteFileAtomic(vbName, vb, &why))
            return Fail(why);
    }
    return true;
}
