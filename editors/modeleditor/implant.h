// Implanting a new model top or base h-line: the curve the user builds point by point (one
// point a cell column, addressed as the model library maps it into the re-mesh band), its
// sources (an MG curve file, the node's horizon-builder table), its redefinition at every
// vertical with the approximation library, and the rules of the implant's menu and dialogs.
// Nothing here changes the model; the re-mesh itself is the window's last step.
#pragma once

#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sabo
{

// One curve point: the vertical (from 1) and line the model library addresses, and whether it
// is the midpoint of a cell side (the Ctrl key at the double click).
struct TRemeshPoint {
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::uint8_t flag = 0;
    bool operator==(const TRemeshPoint&) const = default;
};

// The implant curve: sorted by column, at most one point a column.
class TRemeshCurve
{
  public:
    // The index of the point in column, or -1.
    int Find(int col) const;
    // Replaces the point of that column or inserts it at its place.
    void Put(int col, int row, bool flag);
    void Erase(int col);
    // Removes every point in columns first .. last; false (nothing removed) unless last > first
    // and one point lies there.
    bool EraseRange(int first, int last);
    void Clear() { points_.clear(); }
    int Count() const { return static_cast<int>(points_.size()); }
    bool Empty() const { return points_.empty(); }
    const TRemeshPoint& operator[](int i) const { return points_[static_cast<std::size_t>(i)]; }
    const std::vector<TRemeshPoint>& Points() const { return points_; }

  private:
    std::vector<TRemeshPoint> points_;
};

// The curve may leave edit mode and be redefined: two points at least, the first in the first
// column of cells and the last in the last one (nx verticals).
bool CurveValid(const TRemeshCurve& curve, int nx);

// ---- Remesh states and the Implant menu ----

enum TRemeshState : std::uint8_t {
    rsBaseRow = 0,
    rsDefined = 1,
    rsEdit = 2,
    rsInterpolated = 3,
    rsAccepted = 4,
    rsRemeshed = 5,
};

struct TImplantMenu {
    bool editEnabled = false, editDown = false;
    bool deleteCurve = false;
    bool interpolate = false;
    bool embed = false;
    bool exportCurve = false;
};
TImplantMenu ImplantMenu(int state, int points);

// ---- Redefinition at every vertical ----

enum TCurveMethod : int { cmLinear = 0, cmSpline = 1, cmPolynomial = 2, cmSplineApprox = 3 };

// The redefinition dialog after a method was chosen for a curve of n points.
struct TMethodRules {
    int method = cmLinear;    // the combo's index after the choice
    bool comboEnabled = true; // only at preparation: false for n <= 2
    bool changeSpin = true;   // false: the spin and the note stay as they were
    bool spinEnabled = false;
    int minimum = 0, maximum = 0, value = 0;
    int note = 0;    // string id of the note, 0 for none
    int refusal = 0; // string id of an information box, 0 for none
};
// At preparation (n, the stored method and parameter).
TMethodRules PrepareMethod(int n, int method, int parameter);
// On a change of the combo to method, the spin holding value.
TMethodRules ChangeMethod(int n, int method, int value);

// The curve's new elevation at every vertical of the model. 0, or the approximation library's
// code (the text 100 with the method); an evaluation that stops early is code -6. On success
// out holds Nx values, the last equal to the one before; on failure it is empty.
int RedefineCurve(const BCEQuasiGrid& model, const TRemeshCurve& curve, int method, int parameter,
                  std::vector<float>& out);

// The checks after a redefinition: 0, or the string id of the failure (101 outside the band,
// 69 resolution).
int CheckNewCurve(const BCEQuasiGrid& model, const std::vector<float>& curve, float zResolution);

// ---- Sources ----

// What a read of a curve source tells the user.
struct TImportReport {
    bool ok = false;     // at least one point was taken
    bool error = false;  // an error box rather than an information box
    std::string message; // the box's text
};
// The import's information text: points taken of records read, with the lacking-points and
// failure notes.
std::string ImportSummary(int taken, int read, bool withLackingNote);

// Curve wanted of the MG file mapped into the re-mesh band (curve cleared first).
TImportReport ImportMgCurve(const BCEQuasiGrid& model, const std::string& path, int wanted,
                            TRemeshCurve& curve);
// Every record (FX, FZ) of the horizon table of the folder mapped into the band.
TImportReport ImportHorizonTable(const BCEQuasiGrid& model, const std::string& folder,
                                 const std::string& table, TRemeshCurve& curve);

// The curve's model points as an MG file of curve 1, X and Z in the project's formats, replaced
// atomically; false with the reason in *error.
bool ExportMgCurve(const BCEQuasiGrid& model, const TCQV2Project& project,
                   const TRemeshCurve& curve, const std::string& path, std::string* error);
// The file name the save dialog's choice stands for: its extension replaced by ".mg".
std::string MgFileName(const std::string& chosen);

// ---- The base h-line dialog ----

struct TBaseSourcePrep {
    bool tableOffered = false; // "Horizon Builder File" enabled and selected
    std::string table;         // the horizon-builder table's name
    int tableWave = 0;         // its wave id
    int tableWaveIndex = -1;   // the combo index of that wave
    std::string notice;        // shown once when the dialog opens
};
// waveIds: the project's waves in combo order; the table is looked for only in a layered-model
// study (kind 2).
TBaseSourcePrep PrepareBaseSource(TCProjKind kind, const std::string& folder,
                                  const std::vector<int>& waveIds, const HorVect& horizons,
                                  int hline);
// The notice for a table of wave w whose horizon cannot be added (code of HorVect::CanAdd, -1
// when the wave is not in the project).
std::string HorizonTableNotice(int wave, int code, int hline);

// The horizon the re-mesh adds: none (id 0) unless the h-line represents the wave's horizon.
BCHor HorizonToAdd(int hline, bool represents, int wave, bool fromTable);

} // namespace sabo
