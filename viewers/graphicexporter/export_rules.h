// The graphic exporter's rules that need no window: its command line, the checks of the size
// page, the axis boxes' reading of an axis side, the export file's extension and the print-size
// arithmetic. The dialog only moves texts between its controls and these functions.
#pragma once

#include "display/plot/plot_records.h"
#include "viewers/framework/picture_task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gorse
{

// The four arguments the viewer starts the exporter with.
struct StartArguments {
    std::int64_t callerHandle = 0;
    std::string blockName;
    std::string pictureFile;
    int decimals = 0;
};

// Exactly four arguments (program name excluded) and a positive caller handle; nullopt
// otherwise. A decimals argument that is no number gives 0 decimals.
std::optional<StartArguments> ParseArguments(const std::vector<std::string>& args);

// A domain value as the size page shows it: fixed, precision 8, `digits` decimals, trimmed.
std::string DomainText(double value, int digits);
// A print-page value: fixed, precision 8, 2 decimals, trimmed.
std::string PrintText(double value);

// The texts of the size page, as typed.
struct SizeFields {
    std::string width;
    std::string height;
    bool auxShown = false;
    std::string auxWidth;
    std::string auxHeight;
    std::string left;
    std::string right;
    std::string bottom;
    std::string top;
};

enum class SizeField { None, Width, Height, AuxWidth, AuxHeight, Left, Right, Bottom, Top };

struct CheckResult {
    SizeField field = SizeField::None; // the edit to focus; None when all is well
    std::string message;
    bool ok() const { return field == SizeField::None; }
};

inline constexpr int kMinImageWidth = 300;
inline constexpr int kMinImageHeight = 200;
inline constexpr int kMinAuxWidth = 10;
inline constexpr int kMinAuxHeight = 140;

// The first failing check of the size page. The domain is checked whether or not the
// auxiliary image is shown, so that an empty or inverted domain never reaches the viewer.
CheckResult CheckSizes(const SizeFields& fields);

// The axis boxes: a side is shown when the axis lies on its own kind of side.
bool HAxisShown(TCAxisSide side);
bool VAxisShown(TCAxisSide side);
TCAxisSide HAxisSide(bool shown, bool top);
TCAxisSide VAxisSide(bool shown, bool left);

// ".bmp", ".jpg", ".emf", ".tif", ".pcx", ".png", ".tga"; empty for an unknown format.
std::string FormatExtension(int format);
// The save dialog's filter: "JPEG files (*.jpg)|*.jpg".
std::string FormatFilter(int format);
// The name with the format's extension in place of its own (added when it has none).
std::string WithFormatExtension(const std::string& name, int format);

// The print page's edits a mode needs filled and non-zero.
struct PrintNeeds {
    bool scaleX = false;
    bool scaleZ = false;
    bool imageWidth = false;
    bool imageHeight = false;
};
PrintNeeds PrintModeNeeds(int mode);
// What "Cancel" empties besides the print size.
struct PrintCancelClears {
    bool imageWidth = false;
    bool imageHeight = false;
};
PrintCancelClears PrintModeCancelClears(int mode);

// The size on paper from the task's mode, scales, image sizes and picture size: fills the
// print image size (modes 0 to 3) and the print size (modes 0 to 4). Any other mode, or a
// task whose sizes or scales would divide by zero, leaves the task as it was: false.
bool ComputePrintSize(TCImageExpPrn& task);

// The job file: the program's own path with ".job" in place of its extension.
std::string JobFilePath(const std::string& programPath);

} // namespace gorse
