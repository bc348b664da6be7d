// The solver's cell file as this program writes it: the record's header block, the start model
// packed into 16-bit codes and one record per ray with the cells it crosses and the time it
// spends in each.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/inversion/cell_header.h"
#include "workers/inversesolver/control_record.h"

namespace fenno
{

inline constexpr int kCellHeaderSize = yembo::cell_header::kSize;
inline constexpr int kTimeCodeMax = 4095;
// Flat models (range below this) pack every node as the top code.
inline constexpr double kFlatModelRange = 0.0001;

// The cell file's header taken from the record.
std::array<unsigned char, kCellHeaderSize> BuildCellHeader(const InvControlRecord& r);

// Code of velocity v of a start model over [vmin, vmax]: 1 at vmin, the top code at vmax.
std::int16_t PackStartVelocity(double v, double vmin, double vmax);

// Cell number (1-based, row by row from the bottom row) of a node index
// (vertical * nz + row).
inline std::int32_t CellNumber(std::int32_t node, int nx, int nz)
{
    return (node % nz) * nx + node / nz + 1;
}

// One traced ray as the forward-problem node holds it: every path point from the source
// (index 0, time 0) to the receiver, with the node index of its cell and the travel time from
// the source.
struct RayPath {
    std::int32_t ray = 0;
    float fea = 0.0f;
    float ftc = 0.0f;
    std::vector<std::int32_t> cells;
    std::vector<float> times;
};

// The rays in the order they are written; Next fills the next one and returns false at the end.
class RaySource
{
  public:
    virtual ~RaySource() = default;
    virtual bool Next(RayPath& ray) = 0;
};

// A ray record's fields. A path of fewer than two points has no entries and is written as the
// single int 0.
struct EncodedRay {
    std::int32_t first = 0;
    float scale = 0.0f;
    std::vector<std::int16_t> entries; // the last one negative
};

// Encodes a ray; false when a point's cell lies outside the nx x nz grid.
bool EncodeRay(const RayPath& ray, int nx, int nz, EncodedRay& out);

// Preparation error codes of the cell file.
enum CellFileError : int {
    kCellOk = 0,
    kCellCreate = 1,
    kCellHeader = 2,
    kCellModel = 3,
    kCellRays = 4,
    kCellOther = -1,
    // A path time below zero or not a finite number: bad input, not a failure to write, so
    // the preparation gives it a message of its own rather than a code in brackets.
    kCellBadTime = 5,
};

// Writes the cell file at path: header, start model (node velocities in node order), rays.
// Stores the largest ray record length into the record (field 420) after the rays. Progress
// steps go to `progress`: one after the header, one after the model, 30 after every 30th ray
// with a path, one after the rays. Errors of the ray source's tables propagate; for any other
// failure `error`, when given, receives the file's path and the reason (for kCellBadTime the
// ray, the point and the time). `raysWithPath`, when given, receives the number of rays written
// with a path.
int WriteCellFile(const std::string& path, InvControlRecord& r, const std::vector<float>& velocity,
                  int nx, int nz, RaySource& rays, const std::function<void(int)>& progress,
                  std::string* error = nullptr, int* raysWithPath = nullptr);

} // namespace fenno
