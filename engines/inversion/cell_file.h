// The cell file: header, packed starting model and the ray records, read through one buffer.
// A solution file repeats the header, so its writer takes the raw header bytes from here.
#pragma once

#include "engines/inversion/cell_header.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace yembo
{

inline constexpr int kHeaderSize = cell_header::kSize;
inline constexpr int kAxisLimit = 10000;
inline constexpr int kLayerLimit = 200;

struct CellHeader {
    unsigned char raw[kHeaderSize] = {};
    int dimension = 2;
    bool flags[cell_header::kFlagCount] = {};
    int rayFileFlag = 0;
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    int nx = 1, ny = 1, nz = 1;
    float dx = 0, dy = 0, dz = 0;
    int rayRecords = 0;
    int modelKind = -1;

    std::int64_t cells() const { return std::int64_t(nx) * ny * nz; }
    bool rayWeights() const { return flags[3]; }
    bool layeredModel() const { return flags[2]; }
};

// The version text of a dimension, " 2.1 -2D".
std::string VersionText(int dimension);

// One decoded ray: its cells (0-based) and the time spent in each.
struct Ray {
    int first = 0; // 1-based, as in the file
    float scale = 0;
    float residual = 0;
    float weight = 1;
    float time = 0;
    int count = 0; // cells visited
    const std::int16_t* codes = nullptr;
    const std::int32_t* cells = nullptr;
    const float* times = nullptr;
};

// The three per-ray arrays, sized by the caller; a ray with more codes is refused.
struct RayScratch {
    std::int64_t capacity = 0;
    std::int16_t* codes = nullptr;
    std::int32_t* cells = nullptr;
    float* times = nullptr;
};

// Decodes the cell steps of a ray into scratch.cells and scratch.times; a code of 0, a
// direction outside 1..7 or a cell outside the grid throws result::kBadCellFile (position =
// byte offset of the first code, reported as detail).
void DecodeRayCodes(int first, float scale, const std::int16_t* codes, int count, int nx, int nxy,
                    std::int64_t cells, std::int32_t* outCells, float* outTimes,
                    const std::string& fileName, std::int64_t position);

class CellFile
{
  public:
    // Opens the file for binary reading; result::kCannotOpen with the name when it cannot be.
    explicit CellFile(std::string name);
    ~CellFile();
    CellFile(const CellFile&) = delete;
    CellFile& operator=(const CellFile&) = delete;

    const std::string& name() const { return name_; }

    // Reads and checks the header; `workspaceWords` is the capacity the grid's cells must fit.
    CellHeader ReadHeader(int dimension, std::int64_t workspaceWords);
    // Reads the packed starting model into `velocity` (cell magnitudes); stores vmin/vmax.
    void ReadModel(const CellHeader& header, float* velocity);
    // Moves to the first ray record (a re-read of the file counts past header and model).
    void RewindToRays();
    // Reads the next ray record. False for a record without a ray (first cell 0 or less).
    bool NextRay(const CellHeader& header, const RayScratch& scratch, Ray& ray, bool raisedCodes);

    float modelMin() const { return vmin_; }
    float modelMax() const { return vmax_; }

  private:
    // Reads n bytes; false when the file ends first.
    bool Read(void* target, std::size_t n);
    [[noreturn]] void Bad(std::int64_t position) const;
    void Seek(std::int64_t position);

    std::string name_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t bufferFill_ = 0;
    std::size_t bufferPos_ = 0;
    std::int64_t position_ = 0;
    std::int64_t raysStart_ = 0;
    float vmin_ = 0, vmax_ = 0;
};

} // namespace yembo
