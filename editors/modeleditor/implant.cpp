/*
 * Holds the remesh curve as grid points sorted by column, with at most one point per column. From
 * the curve's state it derives the implant menu and the rules for choosing a fit method. It fits a
 * new h-line through the curve and checks the result against the model. Points enter the curve
 * only through the model's MapForRemesh, whether read from an MG file or from a horizon table.
 * RedefineCurve evaluates the chosen fit at each vertical's x, and CheckNewCurve then tests that
 * result. The base h-line functions decide whether a horizon table found in the folder is offered,
 * and they build the horizon to add.
 */
#include "editors/modeleditor/implant.h"

#include "editors/modeleditor/editor_strings.h"
#include "foundation/approximation/tamsel100.h"
#include "foundation/dbtables/table.h"
#include "model/project/mg_curves.h"
#include "model/project/shared_functions.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

namespace sabo
{

// ---- TRemeshCurve ----

int TRemeshCurve::Find(int col) const
{
    // Binary search: this needs points_ sorted by col, which Put maintains.
    const auto it = std::lower_bound(points_.begin(), points_.end(), col,
                                     [](const TRemeshPoint& p, int c) { return p.col < c; });
    return it != points_.end() && it->col == col ? static_cast<int>(it - points_.begin()) : -1;
}

void TRemeshCurve::Put(int col, int row, bool flag)
{
    // Column and row are narrowed to 16 bits.
    const TRemeshPoint p{static_cast<std::int16_t>(col), static_cast<std::int16_t>(row),
                         static_cast<std::uint8_t>(flag ? 1 : 0)};
    const auto it = std::lower_bound(points_.begin(), points_.end(), col,
                                     [](const TRemeshPoint& q, int c) { return q.col < c; });
    // A column already present has its point replaced, not duplicated.
    if (it != points_.end() && it->col == col)
        *it = p;
    else
        points_.insert(it, p);
}

void TRemeshCurve::Erase(int col)
{
    const int i = Find(col);
    if (i >= 0)
        points_.erase(points_.begin() + i);
}

bool TRemeshCurve::EraseRange(int first, int last)
{
    // The range includes both ends. A range of one column (last == first) or a reversed range
    // erases nothing and returns false.
    if (last <= first)
        return false;
    const auto n = std::erase_if(
        points_, [&](const TRemeshPoint& p) { return p.col >= first && p.col <= last; });
    return n > 0;
}

bool CurveValid(const TRemeshCurve& curve, int nx)
{
    // Example: with nx 20, the curve must start at column 1 and end at column 19.
    return curve.Count() >= 2 && curve[0].col == 1 && curve[curve.Count() - 1].col == nx - 1;
}

TImplantMenu ImplantMenu(int state, int points)
{
    TImplantMenu m;
    // Relies on the order of the remesh state values: editing is possible before the remesh is
    // done.
    m.editEnabled = state < rsRemeshed;
    m.editDown = state == rsEdit;
    m.deleteCurve = state == rsEdit;
    // Interpolating and exporting need two points and are not offered while the curve is being
    // edited.
    m.interpolate = points >= 2 && state != rsEdit;
    m.embed = state == rsAccepted;
    m.exportCurve = points >= 2 && state != rsEdit;
    return m;
}

// ---- Redefinition ----

TMethodRules ChangeMethod(int n, int method, int value)
{
    TMethodRules r;
    r.method = method;
    r.value = value;
    switch (method) {
    case cmPolynomial:
        r.spinEnabled = true;
        r.minimum = 2;
        // Degree range 2 .. min(n - 1, 30). With 8 points this is 2 .. 7.
        r.maximum = std::min(n - 1, 30);
        r.note = sidNotePolynomial;
        break;
    case cmSplineApprox:
        // Fewer than 5 points: the approximating spline is refused and linear is chosen instead.
        // changeSpin false leaves the spin as it is.
        if (n < 5) {
            r.refusal = sidTooFewPoints;
            r.method = cmLinear;
            r.changeSpin = false;
            return r;
        }
        r.spinEnabled = true;
        r.minimum = 1;
        // Joint range 1 .. min(n - 4, 30). With 6 points this is 1 .. 2.
        r.maximum = std::min(n - 4, 30);
        r.note = sidNoteSplineJoints;
        break;
    default:
        // Linear and interpolating spline take no parameter, so the spin is left disabled with
        // value 0.
        r.minimum = 0;
        r.maximum = 0;
        r.value = 0;
        return r;
    }
    // The max guards against a range whose upper end is below its lower end. A polynomial over 2
    // points gives 2 .. 1, and the value is clamped to 2.
    r.value = std::clamp(value, r.minimum, std::max(r.minimum, r.maximum));
    return r;
}

TMethodRules PrepareMethod(int n, int method, int parameter)
{
    // With two points or fewer, only linear is possible, so the method combo is locked.
    if (n <= 2) {
        TMethodRules r = ChangeMethod(n, cmLinear, 0);
        r.comboEnabled = false;
        return r;
    }
    // A stored method outside 0 .. 3 is clamped into range.
    return ChangeMethod(n, std::clamp(method, 0, 3), parameter);
}

int RedefineCurve(const BCEQuasiGrid& model, const TRemeshCurve& curve, int method, int parameter,
                  std::vector<float>& out)
{
    out.clear();
    const int nx = model.GetNx();
    const int n = curve.Count();
    // The fit is evaluated at verticals 0 .. nx - 2. The last vertical is filled afterwards.
    const int m = nx - 1;
    std::vector<float> xs(static_cast<std::size_t>(n));
    // The spline interpolation turns the values into its coefficients in place.
    std::vector<float> zs(static_cast<std::size_t>(method == cmSpline ? 4 * n : n));
    for (int j = 0; j < n; ++j) {
        const TRemeshPoint& p = curve[j];
        const BCFPoint q = model.GetRemeshPoint(p.col, p.row, p.flag != 0);
        xs[static_cast<std::size_t>(j)] = q.x;
        zs[static_cast<std::size_t>(j)] = q.y;
    }
    std::vector<float> xv(static_cast<std::size_t>(nx));
    for (int i = 0; i < nx; ++i)
        xv[static_cast<std::size_t>(i)] = model.GetXXValue(i);
    // The approximations pass the fitted values and two statistics through their output.
    const bool approx = method == cmPolynomial || method == cmSplineApprox;
    // The NaN fill lets the check below detect values the routine never wrote.
    std::vector<float> v(static_cast<std::size_t>(approx ? std::max(n, m + 2) : nx),
                         std::numeric_limits<float>::quiet_NaN());
    int code = 0;
    switch (method) {
    case cmLinear:
        code = AX_linttabf(n, xs.data(), zs.data(), m, xv.data(), v.data());
        break;
    case cmSpline:
        code = AX_intspl3tabf(xs.data(), zs.data(), n, m, xv.data(), v.data(), nullptr, nullptr);
        break;
    case cmPolynomial:
        code = AX_polyapxf(parameter, n, xs.data(), zs.data(), m, xv.data(), v.data(), nullptr,
                           nullptr);
        break;
    case cmSplineApprox:
        code = AX_splvalsf(parameter, n, xs.data(), zs.data(), m, xv.data(), v.data(), nullptr,
                           nullptr);
        break;
    default:
        code = -1;
    }
    // An evaluation stopped by an abscissa outside the fitted range leaves NaN behind it.
    if (code == 0 && std::any_of(v.begin(), v.begin() + m, [](float z) { return std::isnan(z); }))
        code = -6;
    if (code != 0)
        return code;
    v.resize(static_cast<std::size_t>(nx));
    // Example: with nx 5, values come for verticals 0 .. 3, and vertical 4 copies vertical 3.
    v[static_cast<std::size_t>(nx - 1)] = v[static_cast<std::size_t>(nx - 2)];
    out = std::move(v);
    return 0;
}

int CheckNewCurve(const BCEQuasiGrid& model, const std::vector<float>& curve, float zResolution)
{
    // The size is checked first, so the model's tests always receive nx values.
    if (static_cast<int>(curve.size()) != model.GetNx() ||
        !model.CurveInsideRemeshBand(curve.data()))
        return sidOutOfBand;
    if (!model.CurveMeetsResolution(curve.data(), zResolution))
        return sidImplantResolution;
    return 0;
}

// ---- Sources ----

std::string ImportSummary(int taken, int read, bool withLackingNote)
{
    // Example: 3 of 5 points taken. When withLackingNote is set, the note on lacking points is
    // added. Taking 0 points also adds the failure note.
    std::string s = fmt::sprintf(LoadStr(sidImported), taken, read);
    if (withLackingNote && taken < read)
        s += LoadStr(sidLackingPoints);
    if (taken == 0)
        s += LoadStr(sidImportFailed);
    return s;
}

namespace
{

void MapPoint(const BCEQuasiGrid& model, const BCFPoint& p, TRemeshCurve& curve)
{
    int v = 0, line = 0;
    bool mid = false;
    // Points the model cannot map are dropped. Two points mapped to the same column keep the later
    // one.
    if (model.MapForRemesh(p, v, line, mid))
        curve.Put(v, line, mid);
}

TImportReport Finish(const TRemeshCurve& curve, int read, bool withLackingNote)
{
    TImportReport r;
    // Succeeds when at least one point was kept. The summary compares kept points with all points
    // read.
    r.ok = curve.Count() > 0;
    r.message = ImportSummary(curve.Count(), read, withLackingNote);
    return r;
}

} // namespace

TImportReport ImportMgCurve(const BCEQuasiGrid& model, const std::string& path, int wanted,
                            TRemeshCurve& curve)
{
    // The curve is cleared before reading, so a failed read leaves it empty.
    curve.Clear();
    std::vector<BCFPoint> points;
    const TCMGStatus st = MG_ReadCurve(path, wanted, points);
    TImportReport r;
    switch (st.Error) {
    case TCMGError::kNone:
        break;
    case TCMGError::kOpenRead:
        r.error = true;
        r.message = LoadStr(sidMgOpen);
        return r;
    case TCMGError::kFormat:
        r.error = true;
        r.message = FmtLoadStr(sidMgFormat, st.Line);
        return r;
    case TCMGError::kCurveMissing:
        r.error = true;
        r.message = FmtLoadStr(sidMgNoCurve, st.Curve);
        return r;
    }
    for (const BCFPoint& p : points)
        MapPoint(model, p, curve);
    return Finish(curve, static_cast<int>(points.size()), true);
}

TImportReport ImportHorizonTable(const BCEQuasiGrid& model, const std::string& folder,
                                 const std::string& table, TRemeshCurve& curve)
{
    try {
        qvdb::Table t(folder, table);
        t.SetReadOnly(true);
        t.Open();
        // Cleared only after the table opens: a failure to open keeps the old curve. An exception
        // after this line leaves the curve empty or partly filled.
        curve.Clear();
        qvdb::Field& fx = t.FieldByName("FX");
        qvdb::Field& fz = t.FieldByName("FZ");
        int read = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            MapPoint(
                model,
                BCFPoint(static_cast<float>(fx.AsFloat()), static_cast<float>(fz.AsFloat()), 0.0f),
                curve);
            ++read;
        }
        t.Close();
        return Finish(curve, read, false);
    } catch (const std::exception& e) {
        TImportReport r;
        r.error = true;
        // The fixed text and the exception's own text, on separate lines.
        r.message = LoadStr(sidHrzOpen) + "\n" + e.what();
        return r;
    }
}

bool ExportMgCurve(const BCEQuasiGrid& model, const TCQV2Project& project,
                   const TRemeshCurve& curve, const std::string& path, std::string* error)
{
    TCMGWriter w(TCMGWriter::kEditorWidth);
    for (const TRemeshPoint& p : curve.Points()) {
        // Points are written at model coordinates, formatted by the project's X and Z formats.
        const BCFPoint q = model.GetRemeshPoint(p.col, p.row, p.flag != 0);
        w.Add(1, project.GetVarStr(q.x, 'X'), project.GetVarStr(q.y, 'Z'));
    }
    return w.Save(path, error);
}

std::string MgFileName(const std::string& chosen)
{
    // The extension is replaced, or appended when there is none: "b.txt" becomes "b.mg".
    return std::filesystem::path(chosen).replace_extension(".mg").string();
}

// ---- The base h-line dialog ----

std::string HorizonTableNotice(int wave, int code, int hline)
{
    // Example: wave 23 refers to horizon 2.
    const int horizon = wave / 10;
    std::string s = FmtLoadStr(sidTableDiscovered, wave);
    switch (code) {
    case -1:
        s += LoadStr(sidWaveNotInProject);
        break;
    case 2:
        s += FmtLoadStr(sidHorizonUsed, horizon);
        break;
    case 3:
        s += FmtLoadStr(sidHorizonOrder, horizon, hline);
        break;
    default:
        s += LoadStr(sidTableUnknown);
    }
    return s;
}

TBaseSourcePrep PrepareBaseSource(TCProjKind kind, const std::string& folder,
                                  const std::vector<int>& waveIds, const HorVect& horizons,
                                  int hline)
{
    TBaseSourcePrep p;
    // Offered only in RZ study projects that have waves.
    if (waveIds.empty() || kind != pkRZStudy)
        return p;
    int wave = 0;
    // FindHrzDbFile sets wave through its reference. An empty name means no table was found.
    std::string table = FindHrzDbFile(folder, wave);
    if (table.empty())
        return p;
    const auto it = std::find(waveIds.begin(), waveIds.end(), wave);
    const int index = it == waveIds.end() ? -1 : static_cast<int>(it - waveIds.begin());
    // -1 marks a wave missing from the project's list. Otherwise the horizon list decides whether
    // the horizon fits on this h-line.
    const int code = index < 0 ? -1 : horizons.CanAdd(hline, wave / 10);
    if (code == 0) {
        p.tableOffered = true;
        p.table = std::move(table);
        p.tableWave = wave;
        p.tableWaveIndex = index;
    } else {
        p.notice = HorizonTableNotice(wave, code, hline);
    }
    return p;
}

BCHor HorizonToAdd(int hline, bool represents, int wave, bool fromTable)
{
    BCHor h;
    h.hline = hline;
    // Example: wave 32 gives id 3, with origin 32 from a table or 1032 otherwise. A horizon that
    // represents no wave gets 0 for both.
    h.id = static_cast<std::int16_t>(represents ? wave / 10 : 0);
    h.origin = static_cast<std::int16_t>(represents ? (fromTable ? wave : wave + 1000) : 0);
    return h;
}

} // namespace sabo
