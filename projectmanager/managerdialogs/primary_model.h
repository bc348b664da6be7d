// The four ways a new project gets its primary velocity model (corner velocities, velocity
// columns, an MG wireframe of base h-lines, a VFT model file), without any window: the
// parameter checks of the model dialogs, the MG wireframe's check and build passes and the
// imports. Each method stores the model table in a folder (the project temporary folder) and
// hands back what the project dialog needs of the model.
#pragma once

#include "model/quasigrid/quasigrid.h"
#include "outside/geometry/geometry.h"
#include "projectmanager/managerdialogs/hovaux_export.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

// What a built primary model gives the project dialog.
struct TPrimaryModel {
    BCFRect Rect;         // left, top, right, bottom (top the higher elevation)
    BCFPoint MinDistance; // smallest distance between verticals (x) and between h-lines (y)
    BCFPoint VelBounds;   // least (x) and greatest (y) velocity
    std::string Source;   // the file the model came from, without folder; empty for corners
};

// The outcome of a method: the error box's text on failure. A failure whose box has been
// shown already (the grid library's own refusal) has an empty text.
struct TModelOutcome {
    bool Ok = false;
    std::string Message;
};

// ---- Parameter dialogs ----

// The edits of the parameter dialogs, in the order they are checked.
enum TModelParam { mpXmin, mpXmax, mpZmin, mpZmax, mpVtl, mpVtr, mpVbl, mpVbr, mpM, mpN, mpCount };
using TModelParamTexts = std::array<std::string, mpCount>;

// Which dialog asks: corner velocities, MG wireframe (m fixed at 2), velocity columns (the
// velocities are not used).
enum class TModelDlgKind { kCorner, kMG, kVC };

struct TModelParamFault {
    int Edit = -1; // the edit the focus returns to; -1 when the texts pass
    std::string Message;
    bool Ok() const { return Edit < 0; }
};

// The checks made when OK is reached: each edit in order (empty, a zero velocity, a zero m or
// n, a text that is not a number), then the rectangle (left Xmin, top Zmax, right Xmax,
// bottom Zmin). On success `model` is filled as the dialog of that kind fills it.
HOVAUX_API TModelParamFault CheckModelParams(const TModelParamTexts& texts, TModelDlgKind kind,
                                             TIniModel& model);

// The text left by a corner edit that the user leaves holding a value: every corner edit still
// empty takes it.
HOVAUX_API void FillEmptyCorners(TModelParamTexts& texts, int from);

// ---- The methods ----

// "%s import error #%d.\nFound when analyzing file line #%d.\nSee Help for details.", or the
// short form when line is 0.
HOVAUX_API std::string ImportErrorText(const std::string& kind, int code, int line);

// Corner velocities: the grid from the model, stored (mask 1, no backup) in folder.
HOVAUX_API TModelOutcome BuildCornerModel(const TIniModel& model, const std::string& folder,
                                          TPrimaryModel& out);
// Velocity columns of a VC file imported into the grid of the model.
HOVAUX_API TModelOutcome BuildVCModel(const TIniModel& model, const std::string& vcFile,
                                      const std::string& folder, TPrimaryModel& out);
// A VFT file imported into the model table of folder, then loaded as a grid.
HOVAUX_API TModelOutcome ImportVFTModel(const std::string& vftFile, const std::string& folder,
                                        TPrimaryModel& out);

// The curves of an MG wireframe, each at the model's verticals.
struct TMGWireframe {
    std::vector<std::pair<int, std::vector<float>>> Lines; // h-line (the curve number), Z
    int BaseCurves = 0;                                    // the curves numbered 1 or more
};

// The check pass: the MG file against the model rectangle and verticals. On success the
// wireframe holds every curve and model.Nz has grown by the base curves (top, base h-lines,
// bottom); on failure the message tells the first fault met.
HOVAUX_API TModelOutcome MG_CheckWireframe(const std::string& mgFile, TIniModel& model,
                                           TMGWireframe& wire);
// The build pass: the regular grid of the model with each curve's h-line moved onto it,
// stored (mask 1, no backup) in folder.
HOVAUX_API TModelOutcome BuildMGModel(const TIniModel& model, const TMGWireframe& wire,
                                      const std::string& mgFile, const std::string& folder,
                                      TPrimaryModel& out);
