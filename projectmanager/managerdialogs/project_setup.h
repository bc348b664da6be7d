// The rules behind the project properties dialog, without any window: the resolution
// sliders' arithmetic, the checks of the format masks and of OK, the Vorlen line arrival maps
// and the folder list files.
#pragma once

#include "outside/geometry/geometry.h"
#include "projectmanager/managerdialogs/hovaux_export.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// ---- Resolution sliders ----

// One axis: computation resolution c, largest physical resolution m, physical resolution r.
struct TResolutionAxis {
    double C = 0;
    double M = 0;
    double R = 0;
};

// After a primary model is built: c = 0.00001 of the extent, m = min(100 c, d), r =
// min(40 c, d), d being the model's smallest node distance along the axis.
HOVAUX_API TResolutionAxis ResolutionAfterModel(double extent, double minDistance);

struct TSliderSetup {
    int Max = 1;          // the track bar's largest position (1 .. 20)
    int Position = 0;     // its position for r
    std::string ResLabel; // 2 c
    std::string MaxLabel; // m, or 2 c again when the bar cannot move
    bool Enabled = false;
};
HOVAUX_API TSliderSetup SetupSlider(const TResolutionAxis& axis);
// r at position p of a bar whose largest position is max: 2 c at 0, m at max, linear between.
HOVAUX_API double SliderResolution(const TResolutionAxis& axis, int position, int max);
// A value in fixed notation with one decimal more than it needs.
HOVAUX_API std::string ResolutionText(double v);
// The decimals a resolution needs: 0 from 1 up, else the place of its first significant digit.
HOVAUX_API int ResolutionDecimals(double v);

// ---- Format masks ----

// A mask of nines with one decimal separator ("9999.99"): width and decimals; the printf
// format made from it ("%7.2f").
HOVAUX_API void MaskParams(const std::string& mask, int& width, int& decimals);
HOVAUX_API std::string MaskFormat(const std::string& mask);
// A key a mask edit takes: a control character, '9' or the decimal separator.
HOVAUX_API bool MaskKeyAllowed(char c);
// value written with the mask's width and decimals, blanks trimmed.
HOVAUX_API std::string MaskText(double value, const std::string& mask);

// The check made when a mask edit of X or Z is left (resolution the axis's physical
// resolution, a and b the rectangle bounds of that axis); for V resolution and bounds are not
// used. Empty text when the mask passes.
HOVAUX_API std::string CheckAxisMask(const std::string& mask, bool axis, double resolution,
                                     double a, double b);

// ---- OK ----

struct TProjectOkInput {
    bool NewProject = false;
    bool Vorlen = false;
    std::string Name;
    std::string Impex;
    std::string VorlenProject;
    std::string Lam;
    bool ModelBuilt = false;
    std::array<std::string, 4> Masks; // X, Z, T, V
    std::string WorkFolder;
    std::string Vmin;
    std::string Vmax;
    BCFPoint Known; // VMin, VMax known so far
};

// The dialog's pages that a fault opens.
enum TProjectPage { ppOptions = 0, ppFolders = 1, ppModel = 2, ppValues = 3 };

struct TProjectOkFault {
    std::string Message; // empty when every check passes
    int Page = -1;
    bool Ok() const { return Message.empty(); }
};
HOVAUX_API TProjectOkFault CheckProjectOk(const TProjectOkInput& in);

// A folder entry of the folder, compared without regard to case (the spelling on disk); the
// name itself when the folder holds no such entry.
HOVAUX_API std::string EntryNoCase(const std::string& folder, const std::string& name);
// The project folder name is taken in the working folder, in any case.
HOVAUX_API bool ProjectFolderTaken(const std::string& workFolder, const std::string& name);

// ---- Vorlen line arrival maps ----

// The map folders of a Vorlen project ("InitialMap*" below its "LineArrivalMap"), sorted.
HOVAUX_API std::vector<std::string> LAM_ListMaps(const std::string& vorlenFolder);
// The caption of a map folder: "Initial Map " and the folder name after its first 'p', in
// lower case ("InitialMapSouth": "Initial Map south").
HOVAUX_API std::string LAM_Caption(const std::string& mapFolderName);
// The folder of a map caption: the project's "LineArrivalMap" folder and the caption without
// blanks, each found without regard to case so that the folder keeps its spelling on disk.
HOVAUX_API std::string LAM_MapFolder(const std::string& vorlenFolder, const std::string& caption);
// ScaleX and ScaleZ of the map's "lam.prm" (section "Shots"); nothing when the file is
// missing or a factor lies outside 9.999e-6 .. 100100.
HOVAUX_API std::optional<BCFPoint> LAM_ReadScale(const std::string& mapFolder);

// ---- Folder lists ----

// The folders of a list file in file order; with dropMissing those that no longer exist are
// left out.
HOVAUX_API std::vector<std::string> LoadFolderList(const std::string& listFile, bool dropMissing);
HOVAUX_API bool SaveFolderList(const std::string& listFile, const std::vector<std::string>& folders,
                               std::string* error = nullptr);
