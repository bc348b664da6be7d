// The files of the model exporter: the model as VFT (with its horizon list beside it) or DAT
// through the model table's text writer, and the model top and horizons as BLN or MG curves.
// Qt-free, so that the files can be checked line by line without a window.
#pragma once

#include "impex/exporters/export_texts.h"

#include <array>
#include <ostream>
#include <string>
#include <vector>

class BCQuasiGrid;
struct TCVarFormat;

namespace xombe
{

enum TCXombeKind : int { xkVFT = 0, xkDAT = 1, xkBLN = 2, xkMG = 3 };

using xbs::TCKindInfo;
const TCKindInfo& KindInfo(int kind);
constexpr int kKinds = 4;

// The one number format of every coordinate and velocity written: "%" (largest width + 1)
// "." (largest decimals) "f" over the project's formats of X, Z, T and V, both starting from 1.
// An "f" format gives its width and decimals, a "d" format its width and no decimals; a text
// that is no such format is passed over. The width stays below 100.
std::string NumberFormat(const std::array<std::string, 4>& formats);

// One curve of a BLN or MG file: its number (the horizon's id, 0 for the model top) and the
// h-line it follows.
struct TCCurve {
    int number = 0;
    int hline = 0;
};
// The model top first when asked for, then every horizon in list order.
std::vector<TCCurve> CurvesOf(const BCQuasiGrid& grid, bool withTop);

// The points of the curve's h-line from the leftmost vertical on, as the walk over the zoom
// subgrid gives them (the whole grid after a load).
std::vector<std::pair<float, float>> CurvePoints(const BCQuasiGrid& grid, int hline);

// The BLN text: per curve a line with Nx, then one line per point: four blanks, x, six blanks,
// z. Lines end with CR LF.
void WriteBLN(std::ostream& out, const BCQuasiGrid& grid, const std::vector<TCCurve>& curves,
              const TCVarFormat& number);
// The MG text: the 17-byte header, then one line per point: the curve number in four places and
// a comma, five blanks, x, a comma, five blanks, z. Lines end with CR LF.
void WriteMG(std::ostream& out, const BCQuasiGrid& grid, const std::vector<TCCurve>& curves,
             const TCVarFormat& number);
// The MG header: the column titles with byte 0x94 (a closing typographic quote in the old
// Windows code pages) around the inner ones, as 17 raw bytes.
extern const char kMGHeader[18];

struct TCExportRequest {
    std::string node; // the node folder (model table and horizon list)
    std::string file; // the output file
    int kind = xkVFT;
    bool withTop = false;     // BLN and MG: the model top as curve 0
    bool inverted = false;    // VFT and DAT: the inverted velocities (inverse-problem node)
    std::string numberFormat; // NumberFormat of the project
};

// Writes the file of the request: 0, or the text identifier of the failure (18 the model does
// not load, 19 the file cannot be written, 20 the VFT is written but its horizon list could
// not be copied, 21 no curve to write, 22 a bad horizon list). The file is replaced whole or
// not at all: a failed export leaves what stood there, except the VFT after 20. The system's
// reason, where there is one, goes to *reason.
int ExportModel(const TCExportRequest& request, std::string* reason = nullptr);

} // namespace xombe
