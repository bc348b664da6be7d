// Builders of control records, cell files and fix files for the solver's tests, written from
// the byte layouts (not through the library's own writers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace yembotest
{

struct TestRay {
    int first = 0; // 1-based; 0 writes a record without a ray
    float scale = 1e-4f;
    float residual = 0;
    float weight = 1;
    float time = 0;
    std::vector<std::int16_t> codes;
};

struct CellSpec {
    int dimension = 2;
    int nx = 6, ny = 5, nz = 1;
    float x0 = 0, y0 = 0, z0 = 0;
    float dx = 10, dy = 10, dz = 1;
    std::string flags = "YNNNNNN";
    bool rayFile = false;
    float vmin = 1000, vmax = 2000;
    std::vector<std::int16_t> codes; // empty: every cell code 1 (vmin)
    std::vector<TestRay> rays;
    int rayRecords = -1; // -1: the number of rays
    int modelKind = -1;
};

// Ray code: direction and time units.
inline std::int16_t Code(int direction, int units, bool last = false)
{
    const int v = direction * 4096 + units;
    return static_cast<std::int16_t>(last ? -v : v);
}

// A 6 x 5 grid crossed by one ray along every row and every column, `units` per cell.
CellSpec RowsAndColumns(int units = 100);

std::vector<unsigned char> CellHeaderBytes(const CellSpec& layout);
std::vector<unsigned char> CellFileBytes(const CellSpec& layout);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// A record filled as the inverse-problem solver program fills it, for the grid of `layout`.
std::vector<unsigned char> DefaultRecord(const CellSpec& layout);
void PutText(std::vector<unsigned char>& record, int offset, const std::string& text);
void PutI32(std::vector<unsigned char>& record, int offset, std::int32_t v);
void PutF32(std::vector<unsigned char>& record, int offset, float v);
std::int32_t GetI32(const std::vector<unsigned char>& bytes, std::size_t offset);
float GetF32(const std::vector<unsigned char>& bytes, std::size_t offset);
std::int16_t GetI16(const std::vector<unsigned char>& bytes, std::size_t offset);
std::string GetText(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t width);

// Calls the exported entry; returns its result.
std::int32_t RunRecord(std::vector<unsigned char>& record);
std::int32_t ResultCode(const std::vector<unsigned char>& record);
std::int32_t Detail(const std::vector<unsigned char>& record);

// Makes a fresh temporary folder the current one, so the record's short names land there.
void EnterTempFolder();

std::vector<unsigned char> ReadBytes(const std::string& path);

} // namespace yembotest
