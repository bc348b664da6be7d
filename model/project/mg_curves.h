// MG curve files (".mg"): the plain-text exchange form of numbered curves in the model plane.
// A header line, then one point a line: curve number, X, Z. The points of a curve stand on
// consecutive lines in their order along the curve.
#pragma once

#include "outside/geometry/geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many items a point line may hold.
enum class TCMGItems : std::uint8_t {
    kAtLeastThree, // curve, X, Z; further items are ignored (the curve readers)
    kExactlyThree, // curve, X, Z and nothing more (the primary-model wireframe)
};

// Why reading failed; the callers show their own message for each kind.
enum class TCMGError : std::uint8_t {
    kNone = 0,
    kOpenRead,     // the file cannot be opened or read ("File open/read error.")
    kFormat,       // Line does not parse ("File format error: line # %d.")
    kCurveMissing, // no line holds Curve ("File does not contain curve # %d.")
};

struct TCMGStatus {
    TCMGError Error = TCMGError::kNone;
    int Line = 0;  // kFormat: the line at fault; the header is line 0, the first point line 1
    int Curve = 0; // kCurveMissing: the wanted number
    bool Ok() const { return Error == TCMGError::kNone; }
};

struct TCMGPoint {
    int Curve = 0;
    float X = 0.0f;
    float Z = 0.0f;
};

struct TCMGCurve {
    int Number = 0;
    int FirstLine = 0;            // the line of its first point (header = 0)
    std::vector<BCFPoint> Points; // x = X, y = Z
};

// One point line: items split at blanks, commas and tabs (a run of them is one split), the
// curve an integer, X and Z numbers with the full stop. Nothing when it does not parse.
std::optional<TCMGPoint> MG_ParsePointLine(std::string_view line,
                                           TCMGItems items = TCMGItems::kAtLeastThree);

// The readers take the file as text (CR LF or LF ends, UTF-8 or the old Windows-1251 code
// page). A line holding only white space counts as empty, the header included.

// The points of curve `wanted`: the first line with that number and every following line
// with it, up to a line with another number, an empty line or the end of the file. The header
// must not be empty; every line read up to the curve's end must parse. An empty line before
// the curve ends the search as the end of the file does (kCurveMissing). points is cleared
// first.
TCMGStatus MG_ReadCurve(const std::string& path, int wanted, std::vector<BCFPoint>& points,
                        TCMGItems items = TCMGItems::kAtLeastThree);

// Every curve in file order; consecutive lines with one number form a curve, so a number met
// again later starts another curve. With kAtLeastThree an empty line ends the data; with
// kExactlyThree it is allowed only as the last line (elsewhere a format error at its line).
// A file of only the header gives no curve. curves is cleared first.
TCMGStatus MG_ReadCurves(const std::string& path, std::vector<TCMGCurve>& curves,
                         TCMGItems items = TCMGItems::kAtLeastThree);

// Builds an MG file: the header line, then "n," + X + "," + Z for every point added, X and Z
// being the caller's texts left-padded with blanks to the width (a longer text is kept whole).
// Lines end with CR LF.
class TCMGWriter
{
  public:
    static constexpr int kEditorWidth = 12; // the model editor's export
    static constexpr int kQuibWidth = 13;   // the reflector depth evaluator's export

    explicit TCMGWriter(int width);

    void Add(int curve, std::string_view x, std::string_view z);
    int PointCount() const { return points_; }
    const std::string& Text() const { return text_; }
    // Replaces the file with Text() through the layer's atomic writer; on failure the file
    // keeps its old contents and the reason goes to *error when given.
    bool Save(const std::string& path, std::string* error = nullptr) const;

  private:
    int width_;
    int points_ = 0;
    std::string text_;
};
